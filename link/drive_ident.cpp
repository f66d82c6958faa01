// Drive identification reads, the configuration table and the lookups over
// the model tables.
#include "link/drive_ident.h"

#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace tavrin {

int32_t DriveTypeWord = 0;
int32_t DriveCode = 0;
int32_t DriveHwVer = 0;
int32_t NodeConfigCode = 0;
int32_t DriveConfigCode = 0;
DRIVE_IDENTITY DriveIdentity{};
uint8_t DomainBuffer[kDomainBufferSize] = {};
uint32_t WorkingSeconds = 0;

// Columns: Code, Text, BusKind, Ds402, DirectMove, PlcApplication, PlcOnly.
// 0x490 has a Modbus RTU row and a row without fieldbus; lookups by code find
// the first.
// clang-format off
const Struct_DRIVE_CONFIG DriveConfigTable[] = {
    {0x200, u"200", -1, 0, 0, 0, 1},
    {0x300, u"300", 1, 0, 1, 0, 0},
    {0x380, u"380", 1, 1, 1, 0, 0},
    {0x382, u"382", 1, 1, 1, 0, 0},
    {0x390, u"390", 1, 0, 1, 1, 0},
    {0x400, u"400", 0, 0, 1, 0, 0},
    {0x419, u"419", 0, 0, 1, 0, 0},
    {0x490, u"490", 0, 0, 1, 1, 0},
    {0x490, u"490", -1, 0, 1, 1, 0},
    {0x700, u"700", 2, 0, 1, 0, 0},
    {0x680, u"680", 4, 1, 1, 0, 0},
    {0x690, u"690", 4, 0, 1, 1, 0},
    {0x790, u"790", 2, 0, 1, 1, 0},
    {0x800, u"800", 5, 0, 1, 0, 0},
    {0x890, u"890", 5, 0, 1, 1, 0},
    {0x900, u"900", 7, 0, 1, 0, 0},
    {0x981, u"981", 7, 1, 1, 0, 0},
    {0x990, u"990", 7, 0, 1, 1, 0},
    {0xA80, u"A80", 8, 1, 1, 0, 0},
    {0xA90, u"A90", 8, 0, 1, 1, 0},
    {0xB00, u"B00", 9, 0, 1, 0, 0},
    {0xB90, u"B90", 9, 0, 1, 1, 0},
    {0, u"", 0, 0, 0, 0, 0},
};
// clang-format on

namespace {

// Drive codes whose models carry an absolute (BiSS) encoder input.
constexpr int32_t kBissDriveCodes[] = {52, 63, 76, 87, 97, 98, 101, 118, 121, 130, 133, 137};

// Ends in " (" as the names in DriveTypeNameTable do, so a caller can treat a known and an unknown
// code alike.
const char *const kUnknownDriveType = "Unknown (";

// Null is tested before the first character is read, so an end row may hold either a null Name or
// an empty one.
bool IsModelEnd(const Struct_DRIVE_MODEL &m) { return !m.Name || m.Name[0] == u'\0'; }

// The drive code and hardware version in DriveTypeWord.
void SplitDriveTypeWord() {
  // A word of 0x3402 gives drive code 52 (0x34) and hardware version 2.
  DriveCode = DriveTypeWord >> 8;
  DriveHwVer = DriveTypeWord & 0xFF;
}

// Only A to Z change; every other character, accented letters included, is compared as it stands,
// whatever the locale.
char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c - u'A' + u'a') : c; }

} // namespace

int DriveModelCount() {
  int n = 0;
  while (!IsModelEnd(DriveModelTable[n]))
    ++n;
  return n;
}

int DriveConfigCount() {
  int n = 0;
  while (DriveConfigTable[n].Code != 0)
    ++n;
  return n;
}

int ReadDriveType(int node) {
  const bool failed = ReadObj(node, Row::Drive_Type, &DriveTypeWord);
  SplitDriveTypeWord();
  return failed ? 1 : 0;
}

bool ReadConfiguredDriveType() {
  const int node = Config.NodeId;
  if (ReadObj(node, Row::Drive_Type, &DriveTypeWord))
    return true;
  SplitDriveTypeWord();
  int32_t code = 0;
  NodeConfigCode = ReadObj(node, Row::Drive_Configuration_Code, &code) ? 0 : code;
  return false;
}

void ClearDriveIdentity() {
  DriveIdentity = DRIVE_IDENTITY{};
  for (int row : {Row::Serial_Number, Row::Product_Code, Row::Revision_Number})
    SetObjValue(row, DrvObjTable[row].Default);
}

IdentityUnlockResult ReadUnlockedIdentity(int node, const std::function<void()> &reads) {
  uint32_t before = static_cast<uint32_t>(GetObjValue(Row::Simulated_IO)) & 0xFFFFu;
  uint32_t drive = 0;
  if (!ReadObj(node, Row::Simulated_IO, &drive))
    before = drive & 0xFFFFu;
  const uint32_t key = kSimulatedIoAccessValue;
  IdentityUnlockResult r;
  r.unlockFailed = WriteObj(node, Row::Simulated_IO, &key);
  reads();
  const bool relockFailed = WriteObj(node, Row::Simulated_IO, &key);
  const bool writeBackFailed = WriteObj(node, Row::Simulated_IO, &before);
  if (!writeBackFailed)
    SetObjValue(Row::Simulated_IO,
                static_cast<int32_t>((static_cast<uint32_t>(GetObjValue(Row::Simulated_IO)) &
                                      0xFFFF0000u) |
                                     before));
  r.restoreFailed = writeBackFailed || relockFailed;
  return r;
}

int ReadDriveIdentity(int /*node*/) {
  auto reads = [] {
    ReadDriveObj(Row::Serial_Number);
    DriveIdentity.SerialNumber = GetObjValue(Row::Serial_Number);
    ReadDriveObj(Row::Product_Code);
    DriveIdentity.ProductCode = GetObjValue(Row::Product_Code);
    ReadDriveObj(Row::Revision_Number);
    DriveIdentity.RevisionNumber = GetObjValue(Row::Revision_Number);
  };
  if (DriveConfigCode != kLockedIdentityConfigCode) {
    reads();
    return 0;
  }
  return ReadUnlockedIdentity(ActiveNodeId.load(), reads).restoreFailed ? 1 : 0;
}

int ReadWorkingParameters(bool *readFailed) {
  if (DriveCode < kFirstSupportedDriveCode || DriveCode == kNoWorkingParamsDriveCode)
    return 1;
  uint8_t block[kDomainBufferSize];
  const bool failed = ReadObj(ActiveNodeId.load(), Row::Domain_Working_Parameters, block);
  if (!failed)
    std::memcpy(DomainBuffer, block, sizeof block);
  WorkingSeconds = GetLe<uint32_t>(DomainBuffer + 8);
  if (readFailed)
    *readFailed = failed;
  return 0;
}

int FindSelectedModel() {
  // Config.DriveModel comes from the settings file: never read past it, NUL
  // or not.
  const std::u16string_view selected(
      Config.DriveModel,
      std::find(std::begin(Config.DriveModel), std::end(Config.DriveModel), u'\0') -
          std::begin(Config.DriveModel));
  // Whole names are compared with case significant. An empty setting matches no row, since the
  // scan stops before the empty end row is compared.
  for (int i = 0; !IsModelEnd(DriveModelTable[i]); ++i)
    if (selected == DriveModelTable[i].Name)
      return i;
  return -1;
}

int SelectModelIndex(int productNumber, int variant) {
  for (int i = 0; !IsModelEnd(DriveModelTable[i]); ++i)
    if (DriveModelTable[i].ProductNumber == productNumber && DriveModelTable[i].Variant == variant)
      return i;
  return -1;
}

// Only the name is kept, not the keys or the row index: FindSelectedModel later finds the row by
// that name, so names must be unique for both to agree.
int SelectModelByKeys(int productNumber, int variant) {
  const int row = SelectModelIndex(productNumber, variant);
  if (row < 0)
    return -1;
  // Cut at 48 characters and NUL-filled: no tail of a longer earlier name.
  SetFieldText(Config.DriveModel, std::u16string(DriveModelTable[row].Name));
  return 0;
}

int FindDriveConfig(int code) {
  // Code 0 marks the end and so can never be found. For 0x490 the result is row 7, the Modbus RTU
  // one.
  for (int i = 0; DriveConfigTable[i].Code != 0; ++i)
    if (DriveConfigTable[i].Code == code)
      return i;
  return -1;
}

const char *DriveTypeName(int driveCode, uint8_t *confButton) {
  for (int i = 0; DriveTypeNameTable[i].DriveCode != -1; ++i) {
    if (DriveTypeNameTable[i].DriveCode == driveCode) {
      if (confButton)
        *confButton = DriveTypeNameTable[i].ConfButton;
      return DriveTypeNameTable[i].Name;
    }
  }
  // Written on a miss too, so the caller's byte is set on every path.
  if (confButton)
    *confButton = 0;
  return kUnknownDriveType;
}

int ProductNumberForDriveCode(int driveCode) {
  // The end mark sits in the ProductNumber column, not in the DriveCode column that is searched.
  for (int i = 0; DriveCodeProductTable[i].ProductNumber != kDriveCodeProductEnd; ++i)
    if (DriveCodeProductTable[i].DriveCode == driveCode)
      return DriveCodeProductTable[i].ProductNumber;
  return -1;
}

bool DriveCodeHasBiSS(int driveCode) {
  return std::find(std::begin(kBissDriveCodes), std::end(kBissDriveCodes), driveCode) !=
         std::end(kBissDriveCodes);
}

int FindKeyIndex(const ChoiceList *list, int value) {
  if (!list)
    return -1;
  // An empty Text ends the list before its Value is looked at, so a matching Value in the end row
  // is not found.
  for (int i = 0; !list[i].Text.empty(); ++i)
    if (list[i].Value == value)
      return i;
  return -1;
}

int FindNameIndex(const ChoiceList *list, std::u16string_view text) {
  if (!list)
    return -1;
  for (int i = 0; !list[i].Text.empty(); ++i) {
    const std::u16string &t = list[i].Text;
    // The size test must come first: std::equal takes its length from t and would read past a
    // shorter text.
    if (t.size() == text.size() &&
        std::equal(t.begin(), t.end(), text.begin(),
                   [](char16_t a, char16_t b) { return FoldAscii(a) == FoldAscii(b); }))
      return i;
  }
  return -1;
}

bool SetLedImage(LedState &led, bool on) {
  const int tag = on ? 1 : 0;
  if (led.Tag == tag)
    return false;
  led.Tag = tag;
  return true;
}

int BitIndex(uint32_t mask) {
  // Must precede the single-bit test: 0 would pass it, and countr_zero(0) + 1 would give 33, the
  // result kept for a full mask.
  if (mask == 0)
    return 0;
  if (mask == 0xFFFFFFFFu)
    return 33;
  // Clearing the lowest set bit leaves something only when several are set: 6 & 5 is 4, so the
  // result is -1, while 8 & 7 is 0.
  if ((mask & (mask - 1)) != 0)
    return -1;
  // The index counts from 1: mask 0x01 gives 1, 0x80 gives 8 and 0x80000000 gives 32.
  return std::countr_zero(mask) + 1;
}

} // namespace tavrin
