// Drive identification: the model tables, their lookups, the shared helpers
// and the identification reads against the simulated drive.
#include "link/drive_ident.h"

#include "link/comm.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/sim_drive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavrin {
namespace {

// Folds only A to Z and passes other characters through unchanged. The argument is a copy, so the
// caller's name keeps its case and can be compared with the result.
std::u16string Lower(std::u16string s) {
  for (auto &c : s)
    if (c >= u'A' && c <= u'Z')
      c = char16_t(c - u'A' + u'a');
  return s;
}

// The whole field is zeroed before the copy, so a shorter name leaves nothing of the one before
// it. At most 48 characters are taken; a longer name is cut without notice.
void SetConfigModel(std::u16string_view name) {
  std::fill(std::begin(Config.DriveModel), std::end(Config.DriveModel), u'\0');
  std::copy_n(name.data(), std::min<size_t>(name.size(), 48), Config.DriveModel);
}

// Reads up to the first NUL, so the field must hold one. The test that fills the field with X to
// its last character must not call this.
std::u16string ConfigModel() { return std::u16string(Config.DriveModel); }

// A miss gives -2 because -1 is what the lookups under test return for no row. A sample name that
// has left the table is then told apart from an expected miss.
int RowNamed(std::u16string_view name) {
  for (int i = 0; i < DriveModelCount(); ++i)
    if (name == DriveModelTable[i].Name)
      return i;
  return -2;
}

// Config is one global record that other tests share. The tests built on this fixture overwrite
// its model name, so the whole record is saved before each test and put back after it.
class DriveIdentTables : public ::testing::Test {
protected:
  void SetUp() override { saved_ = Config; }
  void TearDown() override { Config = saved_; }
  Struct_CONFIG saved_{};
};

// A mask with one bit gives that bit's position counted from 1: 0x80 is bit 7 and gives 8. No bits
// give 0, all 32 bits give 33, and other mixtures such as 6 (bits 1 and 2) give -1.
TEST(DriveIdentHelpers, BitIndex) {
  const struct {
    uint32_t mask;
    int index;
  } cases[] = {
      {0, 0},           {0xFFFFFFFFu, 33}, {1, 1},           {0x80, 8},
      {0x80000000u, 32}, {6, -1},          {0x7FFFFFFF, -1}, {0xFFFFFFFEu, -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BitIndex(c.mask), c.index) << std::hex << c.mask;
}

// The row with the empty name ends the list. The "after" row stands behind it so that a walk
// running past the end would find key 12 and fail here.
TEST(DriveIdentHelpers, ChoiceListLookupsStopAtTheEndRow) {
  const ChoiceList list[] = {
      {u"ABC", 5}, {u"Def", 7}, {u"abc", 9}, {u"", 11}, {u"after", 12},
  };
  EXPECT_EQ(FindKeyIndex(list, 5), 0);
  EXPECT_EQ(FindKeyIndex(list, 9), 2);
  EXPECT_EQ(FindKeyIndex(list, 11), -1); // the end row is no entry
  EXPECT_EQ(FindKeyIndex(list, 12), -1);
  EXPECT_EQ(FindKeyIndex(nullptr, 5), -1);

  EXPECT_EQ(FindNameIndex(list, u"abc"), 0); // case ignored, first match
  EXPECT_EQ(FindNameIndex(list, u"DEF"), 1);
  // Both a shorter and a longer text than "abc" must miss, so the whole length has to match and
  // not just a common prefix.
  EXPECT_EQ(FindNameIndex(list, u"ab"), -1);
  EXPECT_EQ(FindNameIndex(list, u"abcd"), -1);
  EXPECT_EQ(FindNameIndex(list, u""), -1);
  EXPECT_EQ(FindNameIndex(list, u"after"), -1);
  EXPECT_EQ(FindNameIndex(nullptr, u"abc"), -1);
}

// The callback runs only when the lamp changes state, so repeated calls with the same state cost
// no redraw. The return value says the same: true for a change, false for a repeat.
TEST(DriveIdentHelpers, LampPictureChangesOnlyWithItsState) {
  LedState led;
  int copies = 0;
  auto show = [&](bool) { ++copies; };
  SetLedImage(led, false, show); // a new lamp already shows off
  EXPECT_EQ(copies, 0);
  SetLedImage(led, true, show);
  SetLedImage(led, true, show);
  EXPECT_EQ(copies, 1);
  EXPECT_EQ(led.Tag, 1);
  EXPECT_TRUE(SetLedImage(led, false));
  EXPECT_FALSE(SetLedImage(led, false));
  EXPECT_EQ(led.Tag, 0);
}

TEST(DriveIdentConfigTable, RowsAndLookups) {
  ASSERT_EQ(DriveConfigCount(), 22);
  for (int i = 0; i < DriveConfigCount(); ++i) {
    const Struct_DRIVE_CONFIG &c = DriveConfigTable[i];
    char text[8];
    // %X writes capitals without prefix or padding, so code 0xB90 must have the text "B90". The
    // digits are plain ASCII, which lets the next check widen them character by character.
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(c.Code));
    EXPECT_EQ(std::u16string(c.Text), std::u16string(text, text + std::strlen(text))) << i;
  }
  // Two neighbouring rows carry code 0x490 and the lookup returns the first. Their order therefore
  // matters: swapping them would change the bus kind found from 0 to -1.
  const int first490 = FindDriveConfig(0x490);
  ASSERT_GE(first490, 0);
  EXPECT_EQ(DriveConfigTable[first490].BusKind, 0);
  EXPECT_EQ(DriveConfigTable[first490 + 1].Code, 0x490);
  EXPECT_EQ(DriveConfigTable[first490 + 1].BusKind, -1);

  // The samples cover each of the four flags both set and clear, so a column shifted in the table
  // shows up in at least one row.
  const struct {
    int code, bus, ds402, directMove, plc, plcOnly;
  } rows[] = {
      {0x200, -1, 0, 0, 0, 1}, {0x382, 1, 1, 1, 0, 0}, {0x390, 1, 0, 1, 1, 0},
      {0x680, 4, 1, 1, 0, 0},  {0x981, 7, 1, 1, 0, 0}, {0xB90, 9, 0, 1, 1, 0},
  };
  for (const auto &r : rows) {
    const int i = FindDriveConfig(r.code);
    ASSERT_GE(i, 0) << std::hex << r.code;
    const Struct_DRIVE_CONFIG &c = DriveConfigTable[i];
    EXPECT_EQ(c.BusKind, r.bus) << std::hex << r.code;
    EXPECT_EQ(c.Ds402, r.ds402) << std::hex << r.code;
    EXPECT_EQ(c.DirectMove, r.directMove) << std::hex << r.code;
    EXPECT_EQ(c.PlcApplication, r.plc) << std::hex << r.code;
    EXPECT_EQ(c.PlcOnly, r.plcOnly) << std::hex << r.code;
  }
  EXPECT_EQ(FindDriveConfig(0x123), -1);
  EXPECT_EQ(FindDriveConfig(0), -1); // the end row is no configuration
}

// What any product data put in the tables must keep for the lookups and the
// settings record to work.
TEST_F(DriveIdentTables, ModelRowsFitTheLookupsAndTheSettings) {
  const int n = DriveModelCount();
  ASSERT_GT(n, 0);
  // Indexed by BusKind + 1, because -1 stands for no bus: kind 4 reads entry 5, "EtherCAT". Kinds
  // 2 and 3 share a text, and the empty entry belongs to kind 6, which no row may use.
  const std::u16string busText[] = {u"No FieldBus", u"Modbus RTU", u"CANopen",
                                    u"Modbus RTU-CANopen", u"Modbus RTU-CANopen", u"EtherCAT",
                                    u"Ethernet", u"", u"ProfiNET", u"Powerlink", u"EtherNET-IP"};
  std::set<std::u16string> names;
  for (int i = 0; i < n; ++i) {
    const Struct_DRIVE_MODEL &m = DriveModelTable[i];
    const std::u16string name(m.Name);
    EXPECT_LE(name.size(), static_cast<size_t>(kModelNameMax)) << i;
    // The settings hold only the name, and the lookup returns one row for it. With a duplicate
    // name the second of the two rows could not be selected.
    EXPECT_TRUE(names.insert(name).second) << "duplicate name in row " << i;
    // This must stop the test and not just report, as the next line uses the kind as an array
    // index.
    ASSERT_TRUE(m.BusKind >= -1 && m.BusKind <= 9 && m.BusKind != 6) << i;
    EXPECT_EQ(std::u16string(m.BusText), busText[m.BusKind + 1]) << i;
    EXPECT_TRUE(m.MotorKind >= 0 && m.MotorKind <= 2) << i;
    EXPECT_TRUE(m.DriveCode >= 50 && m.DriveCode <= 147) << i;
    EXPECT_TRUE(m.Inputs0 >= 0 && m.Inputs0 <= 12) << i;
    for (int count : {m.Outputs0, m.Inputs1, m.Outputs1})
      EXPECT_TRUE(count >= 0 && count <= 8) << i;
    EXPECT_TRUE(m.AnalogInputs >= 0 && m.AnalogInputs <= 2) << i;
    EXPECT_TRUE(m.AnalogOutputs == 0 || m.AnalogOutputs == 2) << i;
    EXPECT_TRUE(m.RotarySwitches >= 0 && m.RotarySwitches <= 2) << i;
    // The length 6 is given because the list starts with a NUL byte. Without it the string would
    // end there and be empty, and the search would fail for each row.
    EXPECT_NE(std::string("\x00\x03\x04\x06\x08\x0C", 6).find(static_cast<char>(m.DipSwitchType)),
              std::string::npos)
        << i;
    // Each row is selectable by its name as the settings hold it.
    SetConfigModel(name);
    // The name has gone through the settings field by now, so a name cut on the way or equal to an
    // earlier row's fails here as well.
    EXPECT_EQ(FindSelectedModel(), i);
  }
  // This table has no count function here; its end is the row with drive code -1.
  for (int i = 0; DriveTypeNameTable[i].DriveCode != -1; ++i) {
    const DRIVE_TYPE_NAME &t = DriveTypeNameTable[i];
    EXPECT_TRUE(t.DriveCode >= 48 && t.DriveCode <= 147) << t.DriveCode;
    const std::string name(t.Name);
    // The size is checked first because size() - 2 would wrap round for a name of one character
    // and make substr throw. The names end with an open bracket, as in "SD90 (".
    EXPECT_TRUE(name.size() >= 2 && name.substr(name.size() - 2) == " (") << name;
  }
}

TEST_F(DriveIdentTables, FindSelectedModelMatchesExactly) {
  const std::u16string name = DriveModelTable[3].Name;
  SetConfigModel(name);
  EXPECT_EQ(FindSelectedModel(), 3);
  SetConfigModel(Lower(name));
  // If row 3's name had no capitals, its lower case form would be the same name and the next check
  // would fail for the wrong reason.
  ASSERT_NE(Lower(name), name);
  EXPECT_EQ(FindSelectedModel(), -1);
  SetConfigModel(name + u" ");
  EXPECT_EQ(FindSelectedModel(), -1);
  SetConfigModel(u""); // the end row's empty name is no model
  EXPECT_EQ(FindSelectedModel(), -1);
  // A settings record whose name fills the field without a NUL.
  std::fill(std::begin(Config.DriveModel), std::end(Config.DriveModel), u'X');
  // No NUL ends the name here, so the lookup has to stop at the size of the field.
  EXPECT_EQ(FindSelectedModel(), -1);
}

// SelectModelIndex gives the row for a pair of keys. SelectModelByKeys stores that row's name in
// the settings and returns 0, or returns -1 and leaves the stored name as it was. Variant 0x41 is
// 65 in decimal, which is how it appears in the name P1796-65.
TEST_F(DriveIdentTables, SelectModelByKeys) {
  const struct {
    int product, variant;
    const char16_t *name; // nullptr: no row
  } cases[] = {
      {1540, 1, u"P1540-1 MB"},
      {1540, 2, u"P1540-2 CO"},
      {1432, 1, u"P1432 Stepper CO"}, // several rows share the keys: the first
      {1796, 0x41, u"P1796-65"},
      {1540, 3, nullptr},
      {9999, 1, nullptr},
      {0, 0, nullptr}, // the end row's keys
  };
  for (const auto &c : cases) {
    const int expected = c.name ? RowNamed(c.name) : -1;
    ASSERT_NE(expected, -2) << "sample row missing";
    EXPECT_EQ(SelectModelIndex(c.product, c.variant), expected) << c.product << "/" << c.variant;

    // A longer name selected before must not leave its tail behind.
    SetConfigModel(u"A previously selected model with a long name");
    // Taken after the long name is stored, so for keys without a row the check proves that this
    // name survived untouched.
    const std::u16string before = ConfigModel();
    EXPECT_EQ(SelectModelByKeys(c.product, c.variant), c.name ? 0 : -1);
    EXPECT_EQ(ConfigModel(), c.name ? std::u16string(c.name) : before);
    if (c.name) {
      // Closes the circle: the stored name must lead back to the row that the keys selected.
      EXPECT_EQ(FindSelectedModel(), expected);
    }
  }
}

TEST(DriveIdentTypeTables, DriveTypeNameAndProductNumber) {
  // A start value that is neither 0 nor 1 shows that the lookup wrote the result and did not leave
  // the old one in place.
  uint8_t button = 0xEE;
  EXPECT_STREQ(DriveTypeName(90, &button), "SD90 (");
  EXPECT_EQ(button, 0);
  EXPECT_STREQ(DriveTypeName(66, &button), "SD66 (");
  EXPECT_EQ(button, 1);
  // The codes lie just below and just above the table's range, in a gap within it, and on the end
  // row's own code. The flag is preset to 1 because an unknown code must clear it.
  for (int code : {47, 91, 148, -1}) {
    button = 1;
    EXPECT_STREQ(DriveTypeName(code, &button), "Unknown (") << code;
    EXPECT_EQ(button, 0) << code;
  }
  EXPECT_STREQ(DriveTypeName(90, nullptr), "SD90 (");

  // Drive code 50 has two rows and the first one counts. A code without a row and the end row's
  // code 0 both give -1.
  const struct {
    int driveCode, product;
  } products[] = {
      {90, 1796}, {132, 1801}, {50, 3}, // first of two rows
      {95, -1},   {0, -1},              // the end row's code
  };
  for (const auto &p : products)
    EXPECT_EQ(ProductNumberForDriveCode(p.driveCode), p.product) << p.driveCode;
}

TEST(DriveIdentTypeTables, BissDriveCodes) {
  // The loop runs from 0 to 160, past both ends of the set, so a code wrongly added fails just as
  // one that is missing.
  const std::set<int> biss = {52, 63, 76, 87, 97, 98, 101, 118, 121, 130, 133, 137};
  for (int code = 0; code <= 160; ++code)
    EXPECT_EQ(DriveCodeHasBiSS(code), biss.count(code) == 1) << code;
}

// --- Identification reads against the simulated drive over Modbus TCP -------

class DriveIdentSim : public ::testing::Test {
protected:
  static constexpr int kNode = 5;

  void SetUp() override {
    savedConfig_ = Config;
    savedActive_ = ActiveNodeId.load();
    savedTimeout_ = TcpReplyTimeout.load();
    TcpReplyTimeout = 1000; // room for the replies on a loaded machine
    const int port = drive.StartTcp(0);
    ASSERT_GT(port, 0);
    Config.Interface = 2;
    Config.CommLog = 0;
    std::snprintf(Config.IpAddress, sizeof Config.IpAddress, "127.0.0.1");
    Config.TcpPort = port;
    Config.NodeId = kNode;
    ActiveNodeId = kNode;
    ASSERT_FALSE(OpenCommunication());
    DriveTypeWord = DriveCode = DriveHwVer = NodeConfigCode = DriveConfigCode = 0;
    DriveIdentity = {};
    std::memset(DomainBuffer, 0, sizeof DomainBuffer);
    WorkingSeconds = 0;
    drive.ClearJournal();
  }
  void TearDown() override {
    CloseCommunication(false);
    drive.Stop();
    TcpReplyTimeout = savedTimeout_;
    ActiveNodeId = savedActive_;
    Config = savedConfig_;
    for (int row : {Row::Simulated_IO, Row::Product_Code, Row::Revision_Number, Row::Serial_Number})
      SetObjValue(row, 0);
  }

  void FailRow(int row, sim::Fault::Kind kind = sim::Fault::Exception, int count = -1,
               int function = 0) {
    sim::Fault f;
    f.kind = kind;
    f.count = count;
    f.row = row;
    f.function = function;
    f.exceptionCode = 4;
    drive.InjectFault(f);
  }
  // Registers the drive was asked for, in order ('R' read, 'W' write).
  std::vector<std::pair<char, int>> Requests() {
    std::vector<std::pair<char, int>> out;
    for (const auto &e : drive.Journal())
      out.emplace_back(e.function == 3 ? 'R' : 'W', e.reg);
    return out;
  }

  sim::SimDrive drive{kNode};

private:
  Struct_CONFIG savedConfig_{};
  int savedActive_ = 1;
  int32_t savedTimeout_ = 0;
};

TEST_F(DriveIdentSim, DriveTypeGivesCodeAndHardwareVersion) {
  drive.Objects().Set(Row::Drive_Type, 0x5A41);
  EXPECT_EQ(ReadDriveType(kNode), 0);
  EXPECT_EQ(DriveTypeWord, 0x5A41);
  EXPECT_EQ(DriveCode, 90);
  EXPECT_EQ(DriveHwVer, 0x41);

  // A failed read keeps the word and derives both from it again.
  drive.Objects().Set(Row::Drive_Type, 0x3001);
  for (auto kind : {sim::Fault::Exception, sim::Fault::Silence}) {
    drive.ClearFaults();
    FailRow(Row::Drive_Type, kind);
    DriveCode = 0;
    DriveHwVer = 0;
    EXPECT_EQ(ReadDriveType(kNode), 1);
    EXPECT_EQ(DriveTypeWord, 0x5A41);
    EXPECT_EQ(DriveCode, 90);
    EXPECT_EQ(DriveHwVer, 0x41);
  }
}

TEST_F(DriveIdentSim, ConfiguredDriveTypeReadsTheConfiguredNode) {
  ActiveNodeId = kNode + 1; // nobody answers there
  drive.Objects().Set(Row::Drive_Type, 0x8C02);
  drive.Objects().Set(Row::Drive_Configuration_Code, 0x8A3);
  EXPECT_FALSE(ReadConfiguredDriveType());
  EXPECT_EQ(DriveCode, 140);
  EXPECT_EQ(DriveHwVer, 2);
  EXPECT_EQ(NodeConfigCode, 0x8A3);

  // Configuration code unreadable: 0, and still a success.
  drive.Objects().Set(Row::Drive_Type, 0x7401);
  FailRow(Row::Drive_Configuration_Code);
  EXPECT_FALSE(ReadConfiguredDriveType());
  EXPECT_EQ(DriveCode, 0x74);
  EXPECT_EQ(DriveHwVer, 1);
  EXPECT_EQ(NodeConfigCode, 0);

  // Drive type unreadable: failure, nothing changed, no configuration read.
  drive.ClearFaults();
  NodeConfigCode = 0x123;
  drive.Objects().Set(Row::Drive_Type, 0x3305);
  FailRow(Row::Drive_Type);
  drive.ClearJournal();
  EXPECT_TRUE(ReadConfiguredDriveType());
  EXPECT_EQ(DriveTypeWord, 0x7401);
  EXPECT_EQ(DriveCode, 0x74);
  EXPECT_EQ(DriveHwVer, 1);
  EXPECT_EQ(NodeConfigCode, 0x123);
  for (const auto &r : Requests())
    EXPECT_NE(r.second, DrvObjTable[Row::Drive_Configuration_Code].ModbusReg);
}

TEST_F(DriveIdentSim, IdentityOfTheActiveNode) {
  drive.Objects().Set(Row::Serial_Number, 0x12345678);
  drive.Objects().Set(Row::Product_Code, (1796u << 16) | 0x41);
  drive.Objects().Set(Row::Revision_Number, 0x00020003);
  DriveConfigCode = 0x300;
  EXPECT_EQ(ReadDriveIdentity(kNode + 7), 0); // the argument is not used
  EXPECT_EQ(DriveIdentity.SerialNumber, 0x12345678);
  EXPECT_EQ(DriveIdentity.ProductCode, int32_t((1796u << 16) | 0x41));
  EXPECT_EQ(DriveIdentity.RevisionNumber, 0x00020003);
  EXPECT_EQ(IdentityProductNumber(DriveIdentity), 1796);
  EXPECT_EQ(IdentityVariant(DriveIdentity), 0x41);
  const std::vector<std::pair<char, int>> order = {{'R', 0x40A2}, {'R', 0x40B4}, {'R', 0x40B6}};
  EXPECT_EQ(Requests(), order); // no Simulated_IO write for other configurations

  // A failed read takes what the row holds; the others are still read.
  SetObjValue(Row::Product_Code, 0x0001FF02);
  drive.Objects().Set(Row::Serial_Number, 0x0BADCAFE);
  drive.Objects().Set(Row::Product_Code, 0x7777);
  FailRow(Row::Product_Code);
  EXPECT_EQ(ReadDriveIdentity(kNode), 0);
  EXPECT_EQ(DriveIdentity.SerialNumber, 0x0BADCAFE);
  EXPECT_EQ(DriveIdentity.ProductCode, 0x0001FF02);
  EXPECT_EQ(DriveIdentity.RevisionNumber, 0x00020003);

  // Cleared before the read (as before each connect), the silent object
  // reads as unknown: nothing of the drive before.
  ClearDriveIdentity();
  EXPECT_EQ(DriveIdentity.ProductCode, 0);
  EXPECT_EQ(DriveIdentity.SerialNumber, 0);
  EXPECT_EQ(ReadDriveIdentity(kNode), 0);
  EXPECT_EQ(DriveIdentity.ProductCode, 0);
  EXPECT_EQ(GetObjValue(Row::Product_Code), 0);
  EXPECT_EQ(DriveIdentity.SerialNumber, 0x0BADCAFE);
}

TEST_F(DriveIdentSim, LockedConfigurationUnlocksAndPutsTheDriveValueBack) {
  drive.Objects().Set(Row::Serial_Number, 77);
  drive.Objects().Set(Row::Product_Code, 1552u << 16 | 17);
  drive.Objects().Set(Row::Revision_Number, 5);
  drive.Objects().Set(Row::Simulated_IO, 0x1234);
  DriveConfigCode = kLockedIdentityConfigCode;
  SetObjValue(Row::Simulated_IO, 0x7F000001);
  EXPECT_EQ(ReadDriveIdentity(kNode), 0);
  const std::vector<std::pair<char, int>> order = {{'R', 0x4013}, {'W', 0x4013}, {'R', 0x40A2},
                                                   {'R', 0x40B4}, {'R', 0x40B6}, {'W', 0x4013},
                                                   {'W', 0x4013}};
  ASSERT_EQ(Requests(), order);
  std::vector<uint16_t> written;
  for (const auto &e : drive.Journal())
    if (e.function != 3) {
      ASSERT_EQ(e.values.size(), 1u);
      written.push_back(e.values[0]);
    }
  EXPECT_EQ(written, (std::vector<uint16_t>{kSimulatedIoAccessValue, kSimulatedIoAccessValue,
                                            0x1234}));
  EXPECT_EQ(drive.Objects().Get(Row::Simulated_IO), 0x1234u) << "the drive's own value again";
  EXPECT_EQ(GetObjValue(Row::Simulated_IO), 0x7F001234);
  EXPECT_EQ(DriveIdentity.SerialNumber, 77);
  EXPECT_EQ(DriveIdentity.ProductCode, int32_t(1552u << 16 | 17));
  EXPECT_EQ(DriveIdentity.RevisionNumber, 5);

  // A drive that refuses the writes is reported; the identity is read all
  // the same and the cached value stays as it was.
  for (int function : {6, 16})
    FailRow(Row::Simulated_IO, sim::Fault::Exception, -1, function);
  drive.Objects().Set(Row::Serial_Number, 78);
  EXPECT_EQ(ReadDriveIdentity(kNode), 1);
  EXPECT_EQ(GetObjValue(Row::Simulated_IO), 0x7F001234);
  EXPECT_EQ(DriveIdentity.SerialNumber, 78);

  // Unreadable as well: the cached low bits stand in for the drive's value.
  FailRow(Row::Simulated_IO);
  EXPECT_EQ(ReadDriveIdentity(kNode), 1);
  EXPECT_EQ(GetObjValue(Row::Simulated_IO), 0x7F001234);
}

TEST_F(DriveIdentSim, WorkingParameters) {
  std::vector<uint8_t> block(kDomainBufferSize);
  for (int i = 0; i < kDomainBufferSize; ++i)
    block[i] = static_cast<uint8_t>(0xA0 + i);
  block[8] = 0x10, block[9] = 0x0E, block[10] = 0x00, block[11] = 0x80;
  drive.Objects().SetBytes(Row::Domain_Working_Parameters, block);
  DriveCode = 90;
  EXPECT_EQ(ReadWorkingParameters(), 0);
  EXPECT_EQ(std::vector<uint8_t>(DomainBuffer, DomainBuffer + kDomainBufferSize), block);
  EXPECT_EQ(WorkingSeconds, 0x80000E10u);

  // Drives without the block: nothing is asked.
  drive.ClearJournal();
  for (int code : {kNoWorkingParamsDriveCode, kFirstSupportedDriveCode - 1, 0}) {
    DriveCode = code;
    EXPECT_EQ(ReadWorkingParameters(), 1) << code;
  }
  EXPECT_TRUE(drive.Journal().empty());

  // A refused, short or missing reply leaves the block as it was.
  DriveCode = 90;
  drive.Objects().SetBytes(Row::Domain_Working_Parameters, std::vector<uint8_t>(32, 0x55));
  for (auto kind : {sim::Fault::Exception, sim::Fault::WrongCount, sim::Fault::ShortReply,
                    sim::Fault::Silence}) {
    drive.ClearFaults();
    FailRow(Row::Domain_Working_Parameters, kind);
    WorkingSeconds = 1;
    EXPECT_EQ(ReadWorkingParameters(), 0);
    EXPECT_EQ(std::vector<uint8_t>(DomainBuffer, DomainBuffer + kDomainBufferSize), block)
        << static_cast<int>(kind);
    EXPECT_EQ(WorkingSeconds, 0x80000E10u);
  }
}

} // namespace
} // namespace tavrin
