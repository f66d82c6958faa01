#pragma once
// Drive identification and the model tables: what the program knows about
// the maker's drive models and configurations, the reads that identify the
// connected drive (drive type, configuration code, CiA 301 identity, working
// time), the lookups that turn those keys into table rows, and three small
// helpers used all over the program (choice lists, lamps, single-bit index).
//
// The model, type-name and drive-code tables are product data kept in
// link/drive_model_data.cpp; the configuration table is fixed and lives in
// drive_ident.cpp.
//
// Threads: the identification results are written and read on the GUI
// thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace tavrin {

// --- Identification results --------------------------------------------------

// The raw Drive_Type word read last; a read writes only its low 16 bits.
extern int32_t DriveTypeWord;
// DriveTypeWord >> 8: the drive code (below kFirstSupportedDriveCode the drive
// is not supported).
extern int32_t DriveCode;
// DriveTypeWord & 0xFF: the hardware version.
extern int32_t DriveHwVer;
// Drive_Configuration_Code of Config.NodeId, 0 when that read failed.
extern int32_t NodeConfigCode;
// Low 16 bits of Drive_Configuration_Code as read at connect (0 until then);
// written by the connect workflow, read here by ReadDriveIdentity.
extern int32_t DriveConfigCode;

struct DRIVE_IDENTITY {
  int32_t ProductCode;    // product number in the high 16 bits, variant in the low byte
  int32_t RevisionNumber;
  int32_t SerialNumber;
  int32_t Reserved;
};
extern DRIVE_IDENTITY DriveIdentity;

inline int32_t IdentityProductNumber(const DRIVE_IDENTITY &id) {
  return static_cast<int32_t>((static_cast<uint32_t>(id.ProductCode) >> 16) & 0xFFFF);
}
inline int32_t IdentityVariant(const DRIVE_IDENTITY &id) { return id.ProductCode & 0xFF; }

constexpr int kDomainBufferSize = 32;
// The last Domain_Working_Parameters block read.
extern uint8_t DomainBuffer[kDomainBufferSize];
// Working time in seconds: DomainBuffer bytes 8-11, little-endian.
extern uint32_t WorkingSeconds;

constexpr int32_t kFirstSupportedDriveCode = 48;
// Drives of this code have no working-parameters block.
constexpr int32_t kNoWorkingParamsDriveCode = 128;
// The configuration whose identity objects are unlocked through Simulated_IO.
constexpr int32_t kLockedIdentityConfigCode = 0x382;
// The value that configuration's firmware expects in Simulated_IO while the
// identity objects are read.
constexpr uint16_t kSimulatedIoAccessValue = 0xA55A;

// --- Tables ----------------------------------------------------------------

// Fieldbus kinds of model and configuration rows.
enum BusKindCode : int32_t {
  kBusNone = -1,
  kBusModbusRtu = 0,
  kBusCanopen = 1,
  kBusModbusCanopen = 2,  // takes every Modbus RTU and CANopen configuration
  kBusModbusCanopenB = 3, // the same, without the bus-2 configurations
  kBusEtherCat = 4,
  kBusEthernet = 5, // Modbus TCP
  kBusProfinet = 7,
  kBusPowerlink = 8,
  kBusEthernetIp = 9,
};

enum MotorKindCode : int32_t { kMotorStepper = 0, kMotorBldc = 1, kMotorBlac = 2 };

constexpr int kModelNameMax = 48; // characters, without the NUL

struct Struct_DRIVE_MODEL {
  const char16_t *Name;    // empty in the end row
  const char16_t *BusText; // "Modbus RTU", "CANopen", ... "No FieldBus"
  int32_t MotorKind;
  int32_t DriveCode;
  int32_t ProductNumber;
  int32_t Variant;
  int32_t BusKind;
  uint8_t EtherCatTab;
  uint8_t EthernetTab;
  uint8_t Reserved1; // carried with the row, not read
  uint8_t Reserved2;
  uint8_t CkDir;
  uint8_t NoModuleUpdate;
  uint8_t SwapRotarySwitches;
  uint8_t SwitchLayout; // 1 = dip lamps numbered in reverse
  uint8_t PlcOnly;
  int32_t DipSwitchType; // 0 none, 3, 4, 6, 8 or 12
  int32_t RotarySwitches; // 0-2
  int32_t Inputs0;
  int32_t Outputs0;
  int32_t Inputs1;
  int32_t Outputs1;
  int32_t AnalogInputs;  // 0-2
  int32_t AnalogOutputs; // 0 or 2
};

struct Struct_DRIVE_CONFIG {
  int32_t Code;    // 0 in the end row
  char16_t Text[8]; // the code as upper-case hexadecimal
  int32_t BusKind;
  uint8_t Ds402;
  uint8_t DirectMove;
  uint8_t PlcApplication;
  uint8_t PlcOnly;
};

struct DRIVE_TYPE_NAME {
  int32_t DriveCode; // -1 in the end row
  uint8_t ConfButton;
  const char *Name; // model family followed by " ("
};

constexpr int32_t kDriveCodeProductEnd = 0xFFFF;
struct DRIVE_CODE_PRODUCT {
  int32_t ProductNumber; // kDriveCodeProductEnd in the end row
  int32_t DriveCode;
};

// Each ended by its end row.
extern const Struct_DRIVE_MODEL DriveModelTable[];
extern const Struct_DRIVE_CONFIG DriveConfigTable[];
extern const DRIVE_TYPE_NAME DriveTypeNameTable[];
extern const DRIVE_CODE_PRODUCT DriveCodeProductTable[];

// Rows before the end row.
int DriveModelCount();
int DriveConfigCount();

// --- Identification reads ----------------------------------------------------

// Reads Drive_Type of `node` into DriveTypeWord and sets DriveHwVer and
// DriveCode from it, also after a failed read. 0 success, 1 failure.
int ReadDriveType(int node);
// Reads Drive_Type of Config.NodeId; on failure returns true with nothing
// changed. Otherwise sets DriveHwVer and DriveCode, reads
// Drive_Configuration_Code into NodeConfigCode (0 when that fails) and returns
// false.
bool ReadConfiguredDriveType();
// The identity reads of configuration kLockedIdentityConfigCode: `reads` of
// `node` run between two writes of kSimulatedIoAccessValue to Simulated_IO,
// and then the value the drive held before (read first; when that read fails,
// the cached low 16 bits) is written back; once the drive took it, the cached
// low 16 bits hold it too. Reports which writes the drive refused.
struct IdentityUnlockResult {
  bool unlockFailed = false;  // the first access write
  bool restoreFailed = false; // the second access write or the write-back
};
IdentityUnlockResult ReadUnlockedIdentity(int node, const std::function<void()> &reads);
// DriveIdentity and the cached values of Serial_Number, Product_Code and
// Revision_Number back to their defaults, so that an identity object the next
// drive does not answer reads as unknown, not as the last drive's.
void ClearDriveIdentity();
// Reads Serial_Number, Product_Code and Revision_Number of ActiveNodeId (the
// argument is not used) into DriveIdentity; a failed read copies the value the
// row holds. For configuration 0x382 the reads go through
// ReadUnlockedIdentity. 0, or 1 when the drive's Simulated_IO could not be
// put back (the identity is read all the same).
int ReadDriveIdentity(int node);
// Shown when ReadDriveIdentity returns 1.
constexpr const char *kTextSimulatedIoNotRestored =
    "Unable to restore the drive's Simulated_IO value after reading its identity!";
// 1 without reading when DriveCode is below 48 or is 128; otherwise reads
// Domain_Working_Parameters into DomainBuffer (a failed read keeps it and is
// told through `readFailed` when given), takes WorkingSeconds from it and
// returns 0.
int ReadWorkingParameters(bool *readFailed = nullptr);

// --- Lookups ---------------------------------------------------------------

// The DriveModelTable row whose Name equals Config.DriveModel exactly, or -1.
int FindSelectedModel();
// The first row with these keys, or -1.
int SelectModelIndex(int productNumber, int variant);
// Copies the matching row's Name into Config.DriveModel and returns 0; -1 with
// nothing changed when no row matches.
int SelectModelByKeys(int productNumber, int variant);
// The first DriveConfigTable row with this code, or -1.
int FindDriveConfig(int code);
// The family name of a drive code (ending in " (") and, when confButton is
// given, its ConfButton byte; "Unknown (" and 0 for a code not in the table.
const char *DriveTypeName(int driveCode, uint8_t *confButton);
// The product number of the first DriveCodeProductTable row with this drive
// code, or -1.
int ProductNumberForDriveCode(int driveCode);
// The drive code's models carry an absolute (BiSS) encoder input.
bool DriveCodeHasBiSS(int driveCode);

// --- Shared helpers ----------------------------------------------------------

// A choice list: rows up to the first one with an empty Text.
struct ChoiceList {
  std::u16string Text;
  int32_t Value;
};
// Index of the first row whose Value equals `value`, or -1.
int FindKeyIndex(const ChoiceList *list, int value);
// Index of the first row whose Text equals `text` ignoring the case of
// ASCII letters, or -1.
int FindNameIndex(const ChoiceList *list, std::u16string_view text);

// The state a lamp shows, as its Tag: 1 on, 0 off (a new lamp shows off).
struct LedState {
  int Tag = 0;
};
// Records `on` as the lamp's state; true when it changed, that is when the
// caller must show the other picture.
bool SetLedImage(LedState &led, bool on);
// The same, calling show(on) only when the state changes.
template <class ShowFn> void SetLedImage(LedState &led, bool on, ShowFn &&show) {
  if (SetLedImage(led, on))
    show(on);
}

// 0 for 0, 33 for 0xFFFFFFFF, i + 1 when only bit i is set, else -1.
int BitIndex(uint32_t mask);

} // namespace tavrin
