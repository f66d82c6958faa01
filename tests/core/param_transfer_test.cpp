// Read and Write of all parameters against the simulated drive over Modbus
// TCP (and over CAN), checked on the drive's journal: the order of the objects, the guard
// writes and their waits, the store, the protections switched on again when
// a write fails, refused objects in the report, and the commands around them.
#include "app/param_transfer.h"

#include "common/language.h"
#include "app/param_lists.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "tests/support/can_bus_fixture.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using sim::Fault;
using sim::JournalEntry;
using sim::Outcome;

// Short waits keep the tests quick, and the journal must still show them. It stamps entries in
// microseconds, so a check for 25 ms compares against 25 * 1000. The clock/direction wait is
// shorter, 15 ms, so on its own it cannot satisfy a check for the guard wait.
constexpr int kGuardWaitMs = 25;
constexpr int kCkDirWaitMs = 15;
constexpr int kStoreReg = 0x2300;
constexpr int kDirectCmdReg = 0x4105;
constexpr int kWsReg = 0x2202;
constexpr int kWseReg = 0x2203;
constexpr int kStepAngleReg = 0x1026;
// A user long variable takes two registers, so number n starts at 2 * n: variable 127 is at 254,
// which is 0x00FE.
constexpr int kUserLong0Reg = 0x0000;
constexpr int kUserLong127Reg = 0x00FE;

// Configuration codes: Modbus without DS402, CANopen with DS402, a DS402
// fieldbus that is not CANopen.
constexpr int32_t kPlainConfig = 0x400;
constexpr int32_t kCanOpenDs402Config = 0x380;
constexpr int32_t kOtherBusDs402Config = 0x680;

// One register access as the drive saw it.
struct Access {
  char op; // 'R' or 'W'
  int reg;
  int count;
  // Equality covers direction, register and count, but not the values sent. A test that cares
  // about a value checks it separately on the journal entry.
  bool operator==(const Access &) const = default;
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Access. A failed comparison then prints lines such as "W 2202 n=1" instead of raw bytes.
void PrintTo(const Access &a, std::ostream *os) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c %04X n=%d", a.op, a.reg, a.count);
  *os << buf;
}

// Modbus function 6 writes a single register and 16 writes several. Any other function code counts
// as a read in these tests.
bool IsWrite(const JournalEntry &e) { return e.function == 6 || e.function == 16; }

// The result keeps one element per journal entry in the same order, refused requests included.
// Once the list has been compared with the expected one, an index in it is also valid for the
// journal, where the values and times are.
std::vector<Access> Accesses(const std::vector<JournalEntry> &journal) {
  std::vector<Access> out;
  for (const JournalEntry &e : journal)
    out.push_back({IsWrite(e) ? 'W' : 'R', e.reg, e.count});
  return out;
}

// What a read or write of one object sends: its registers, or the tunnel.
void AddObject(std::vector<Access> &out, char op, int row) {
  const DRV_OBJ &o = DrvObjTable[row];
  // An object without a register of its own is reached by writing its index and subindex and then
  // accessing the data registers. Reading such an object therefore leaves two writes and one read
  // in the journal, so a 'W' does not by itself mean that a parameter was changed.
  if (o.ModbusReg == kNoRegister) {
    out.push_back({'W', kTunnelIndexReg, 1});
    out.push_back({'W', kTunnelSubReg, 1});
    out.push_back({op, kTunnelDataReg, 2});
  } else {
    out.push_back({op, o.ModbusReg, ObjRegisterCount(row)});
  }
}
// Groups and the rows within them are added in the order given. The comparison with the journal is
// exact, so a test must name the groups in the order in which the transfer sends them.
void AddGroups(std::vector<Access> &out, char op, const std::vector<ParamGroup> &groups) {
  for (ParamGroup g : groups)
    for (int row : ParamGroupRows(g))
      AddObject(out, op, row);
}
// This counts objects, not journal entries: a tunnelled object is one here but three accesses in
// the journal. Progress and the number left by a cancel are in the same unit.
int RowCount(const std::vector<ParamGroup> &groups) {
  int n = 0;
  for (ParamGroup g : groups)
    n += static_cast<int>(ParamGroupRows(g).size());
  return n;
}

// These groups go out in every drive write tested here, whatever the options. User variables and
// the fieldbus lists are added by the tests whose configuration asks for them.
const std::vector<ParamGroup> kPageGroups = {ParamGroup::Motor, ParamGroup::Feedback,
                                             ParamGroup::WorkingSettings, ParamGroup::Gear,
                                             ParamGroup::Io};

// The high word comes first, the order in which the drive expects a 32-bit value: 0x01020304
// becomes {0x0102, 0x0304}, and 1 becomes {0, 1}.
std::vector<uint16_t> Words32(uint32_t v) {
  return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
}

// The first entry from `from` on that writes `reg`; journal size when none.
size_t FindWrite(const std::vector<JournalEntry> &j, int reg, size_t from = 0) {
  // Callers test the result against the journal size, for "was sent" as well as for "was not
  // sent". Before it is used as an index, it has to be checked to be below that size.
  for (size_t i = from; i < j.size(); ++i)
    if (IsWrite(j[i]) && j[i].reg == reg)
      return i;
  return j.size();
}

struct Shown {
  std::string text, caption;
  TransferIcon icon;
};

// The fixture joins a simulated drive to a transfer context whose hooks only record. The tests
// then compare three places: the drive's objects, the cached values on the program's side, and the
// messages that would have reached the user. GoogleTest builds a new fixture for each test, but
// the configuration and the value cache are global, so they are set again here.
class ParamTransferTest : public ::testing::Test {
protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without an
    // open link.
    ASSERT_TRUE(link.Open(2));
    link.drive.SetStoreReplyDelay(0);
    Config.Language = LangEnglish;
    Config.ConfigCode = kPlainConfig;
    Config.WarningOnUnavailableObjects = 0;
    Config.CheckSendUserVars = 0;
    Config.StoreParametersOnWrite = 0;
    Config.NoParametersCheck = 0;
    SetAllObjValuesToDefault(); // the drive starts with the same defaults
    SuppressDs402Refresh = 0;

    ctx.GuardWaitMs = kGuardWaitMs;
    ctx.CkDirWaitMs = kCkDirWaitMs;
    ctx.CheckConnected = [] { return true; };
    ctx.Message = [this](const TransferMessage &m) {
      shown.push_back({Utf16ToUtf8(m.Text), Utf16ToUtf8(m.Caption), m.Icon});
    };
    // Only the last call is kept. After a transfer that ran to its end, both numbers must equal
    // the count of objects in its lists.
    ctx.Progress = [this](int done, int total) {
      lastDone = done;
      lastTotal = total;
    };
    ctx.RefreshDs402State = [this] { ++ds402Refreshes; };
  }
  // The cached values are global and outlive the fixture, so they are put back for whatever test
  // runs next.
  void TearDown() override { ResetObjValuesToInitial(); }

  // Cached working-settings words with both protections on, and a drive
  // whose step angle differs from the cached one.
  void ProtectionsOnAngleChanged() {
    SetObjValue(Row::Drive_Working_Settings, kWs);
    SetObjValue(Row::Drive_Working_Settings_Extended, kWse);
    // This difference makes the write take its longer path: it reads the drive's step angle, finds
    // it unlike the cached one, and sends the stop command before going on. A completed write
    // evens the two out, so a loop has to call this again in each round.
    link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle) + 8);
  }

  std::vector<JournalEntry> Journal() const { return link.drive.Journal(); }
  // Refused requests and those without a normal reply stay in the full journal. This keeps only
  // the entries that the drive carried out and answered, which is what counts when a fault has
  // been injected.
  std::vector<JournalEntry> Executed() const {
    std::vector<JournalEntry> out;
    for (const JournalEntry &e : link.drive.Journal())
      if (e.outcome == Outcome::Replied)
        out.push_back(e);
    return out;
  }

  // With bit 4 (0x10) cleared this word becomes 0x0840. The extended word 0x220B without bit 13
  // (0x2000) becomes 0x020B. The other bits are set to a mixed pattern, so a guard write that
  // disturbed them would show.
  static constexpr int32_t kWs = 0x0850;      // bit 4 set
  static constexpr int32_t kWse = 0x220B;     // bit 13 set

  test::SimLink link;
  TransferContext ctx;
  std::vector<Shown> shown;
  int lastDone = 0, lastTotal = 0, ds402Refreshes = 0;
  // Set once the drive has begun to refuse writes, so that the hook, which runs repeatedly during
  // the waits, injects its faults a single time.
  bool refusing = false;
};

// --- Read ----------------------------------------------------------------------

TEST_F(ParamTransferTest, ReadFollowsTheListsAndTheConfiguration) {
  struct Case {
    const char *name;
    int32_t config;
    bool ckDir;
    bool plcOnly;
    std::vector<ParamGroup> groups;
  };
  const Case cases[] = {
      {"plain Modbus", kPlainConfig, false, false,
       {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings, ParamGroup::Gear,
        ParamGroup::Io, ParamGroup::UserVars}},
      {"CANopen with DS402", kCanOpenDs402Config, false, false,
       {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings, ParamGroup::Gear,
        ParamGroup::Io, ParamGroup::UserVars, ParamGroup::Ds402, ParamGroup::Ds301}},
      {"DS402 on another bus, clock/direction", kOtherBusDs402Config, true, false,
       {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings, ParamGroup::Gear,
        ParamGroup::Io, ParamGroup::Ds402}},
      {"user application only", kCanOpenDs402Config, false, true, {ParamGroup::AppVars}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    link.drive.ClearJournal();
    ds402Refreshes = 0;
    Config.ConfigCode = c.config;
    ctx.CkDirApplication = c.ckDir;
    ctx.PlcOnlyDrive = c.plcOnly;
    // The drive gets recognisable values and the cache gets zeros. After the read, a zero in the
    // cache means that the object was not in the lists of this case. One object goes by register,
    // one through the tunnel, and one belongs to the user variables.
    link.drive.Objects().Set(Row::Max_Current, 1234);
    link.drive.Objects().Set(Row::DS402_HomingMethod /* tunnel */, 0x23);
    link.drive.Objects().Set(Row::User_Long_Var_0, 0xCAFE);
    SetObjValue(Row::Max_Current, 0);
    SetObjValue(Row::DS402_HomingMethod, 0);
    SetObjValue(Row::User_Long_Var_0, 0);

    // The transfer functions return true on failure, so false is the good result here and in the
    // tests below.
    EXPECT_FALSE(ReadAllParameters(ctx));
    std::vector<Access> expected;
    AddGroups(expected, 'R', c.groups);
    EXPECT_EQ(Accesses(Journal()), expected);
    // The DS402 list depends on the configuration code, but a drive that runs only a user
    // application skips it even with a DS402 code. The last case has such a code and still expects
    // neither the homing method nor a state refresh.
    const bool motor = !c.plcOnly, ds402 = !c.plcOnly && c.config != kPlainConfig;
    EXPECT_EQ(GetObjValue(Row::Max_Current), motor ? 1234 : 0);
    EXPECT_EQ(GetObjValue(Row::DS402_HomingMethod), ds402 ? 0x23 : 0);
    // The variable arrives in two ways: through the user variables, or through the application's
    // own list in the last case. Only the clock/direction case has neither, so its zero stays.
    EXPECT_EQ(GetObjValue(Row::User_Long_Var_0), c.ckDir ? 0 : 0xCAFE);
    EXPECT_EQ(ds402Refreshes, ds402 ? 1 : 0);
    EXPECT_EQ(lastDone, RowCount(c.groups));
    EXPECT_EQ(lastTotal, RowCount(c.groups));
    EXPECT_TRUE(MissingObjectRows.empty());
    EXPECT_TRUE(shown.empty());
  }
}

TEST_F(ParamTransferTest, RefusedObjectsGoOnTheReportAndTheReadGoesOn) {
  Config.ConfigCode = kCanOpenDs402Config; // report in CANopen style
  for (int warn : {0, 1}) {
    SCOPED_TRACE(warn);
    shown.clear();
    link.drive.ClearFaults();
    link.drive.ClearJournal();
    Config.WarningOnUnavailableObjects = warn;
    // A count of -1 keeps the fault active for the whole round, so repeated attempts are refused
    // as well. Exception code 2 is the Modbus "illegal data address", the answer for an object
    // that the drive does not have.
    link.drive.InjectFault(
        {.kind = Fault::Exception, .count = -1, .row = Row::Max_Current, .exceptionCode = 2});
    // Row 309 is DS402_HomingMethod, as its line in the expected report shows. It goes through the
    // tunnel, so this covers a refusal for an object that has no register of its own.
    link.drive.InjectFault({.kind = Fault::Exception, .count = -1, .row = 309, .exceptionCode = 2});
    SetObjValue(Row::Max_Current, 4321);
    link.drive.Objects().Set(Row::Boost_Current, 777);

    EXPECT_FALSE(ReadAllParameters(ctx));
    EXPECT_EQ(GetObjValue(Row::Max_Current), 4321);  // left as it was
    EXPECT_EQ(GetObjValue(Row::Boost_Current), 777); // the next object was read
    // The rows are listed in the order in which the read met them, and the report text follows the
    // same order.
    EXPECT_EQ(MissingObjectRows, (std::vector<int>{Row::Max_Current, 309}));
    const std::u16string report =
        LangText(188) + u"2005.02 Max_Current\r\n" + u"6098.00 DS402_HomingMethod\r\n";
    EXPECT_EQ(MissingObjectsReport, report);
    // The rows and the report text are filled in both rounds. The warning option decides only
    // whether the flag is raised and the box shown.
    EXPECT_EQ(MissingObjectsFlag, warn);
    // The last DS301 object was still read.
    const auto j = Journal();
    ASSERT_FALSE(j.empty());
    EXPECT_EQ(j.back().index, 0x1800 + 3) << "TX_PDO4_Transmission_Type";
    if (warn) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, Utf16ToUtf8(report));
      EXPECT_EQ(shown[0].caption, "System Message");
      EXPECT_EQ(shown[0].icon, TransferIcon::Warning);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
}

TEST_F(ParamTransferTest, AReadInWhichEveryObjectFailedIsAFailure) {
  for (bool plcOnly : {false, true}) {
    SCOPED_TRACE(plcOnly);
    ctx.PlcOnlyDrive = plcOnly;
    ctx.Coherence.PlcOnlyDrive = plcOnly;
    link.drive.ClearFaults();
    // Without a row, a register or a function, the fault matches any request, so not a single
    // object gets through.
    link.drive.InjectFault({.kind = Fault::Exception, .count = -1, .exceptionCode = 4});
    Config.WarningOnUnavailableObjects = 1;
    shown.clear();
    SetObjValue(Row::Max_Current, 4321);
    SetObjValue(Row::User_Long_Var_0, 99);
    int refreshes = 0, fills = 0;
    ctx.RefreshPages = [&refreshes] { ++refreshes; };
    ctx.FillMessageList = [&fills](const std::vector<CoherenceLine> &) { ++fills; };

    // The plain transfer only returns the failure and shows nothing; the command around it turns
    // that into one error box. Showing it in both places would give the user two boxes for one
    // failure.
    EXPECT_TRUE(ReadAllParameters(ctx));
    EXPECT_TRUE(shown.empty()); // the caller reports it
    ReadParametersCommand(ctx);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Unable to read data!");
    EXPECT_EQ(shown[0].icon, TransferIcon::Error);
    // After a failed read the pages are not refreshed and the message list is not filled, because
    // the cache still holds the values from before.
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(fills, 0);
    EXPECT_EQ(GetObjValue(Row::Max_Current), 4321);
    EXPECT_EQ(GetObjValue(Row::User_Long_Var_0), 99);
  }
  // A write command sends nothing when its read got nothing back.
  ctx.PlcOnlyDrive = ctx.Coherence.PlcOnlyDrive = false;
  link.drive.ClearJournal();
  shown.clear();
  // The fault from the loop is still active, so the command's own read fails. It returns false all
  // the same: true is kept for a write that was started and did not complete, and here only the
  // message tells that nothing was sent.
  EXPECT_FALSE(WriteParametersCommand(ctx));
  for (const JournalEntry &e : Executed())
    ADD_FAILURE() << "executed: " << sim::FormatEntry(e);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to read data!");
}

// --- Write ---------------------------------------------------------------------

TEST_F(ParamTransferTest, WriteGuardsTheMotorThenSendsTheListsAndStores) {
  for (bool angleChanged : {true, false}) {
    SCOPED_TRACE(angleChanged);
    link.drive.ClearJournal();
    Config.StoreParametersOnWrite = 1;
    ProtectionsOnAngleChanged();
    if (!angleChanged)
      link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle));
    SetObjValue(Row::Max_Current, 1800);
    // The store counter runs on through both rounds, so the test looks at the increase.
    const int storesBefore = link.drive.Stores();

    EXPECT_FALSE(WriteAllParameters(ctx));
    std::vector<Access> expected = {{'W', kWsReg, 1}, {'W', kWseReg, 1}, {'R', kStepAngleReg, 1}};
    if (angleChanged)
      expected.insert(expected.end(), {{'W', kDirectCmdReg, 1}, {'R', kWsReg, 1}, {'W', kWsReg, 1}});
    AddGroups(expected, 'W', kPageGroups); // no user variables, no fieldbus lists
    expected.push_back({'W', kStoreReg, 2});
    const auto j = Journal();
    // The checks below index the journal directly. They rely on this comparison having fixed its
    // length and order, so it has to end the test when it fails.
    ASSERT_EQ(Accesses(j), expected);

    // Protections off first, each followed by the wait.
    EXPECT_EQ(j[0].values, (std::vector<uint16_t>{kWs & ~0x10}));
    EXPECT_EQ(j[1].values, (std::vector<uint16_t>{kWse & ~0x2000}));
    // Each wait shows as the gap between a guard write and the request after it. The second gap
    // ends at the step angle read, so the drive has had time to take over both words before
    // anything else is asked of it.
    EXPECT_GE(j[1].timeUs - j[0].timeUs, kGuardWaitMs * 1000);
    EXPECT_GE(j[2].timeUs - j[1].timeUs, kGuardWaitMs * 1000);
    if (angleChanged) {
      EXPECT_EQ(j[3].values, (std::vector<uint16_t>{0}));
      // The drive's word as read back, bit 4 clear.
      EXPECT_EQ(j[5].values, (std::vector<uint16_t>{kWs & ~0x10}));
      // The stop command is followed by the same wait, so the drive's settings word is read back
      // only after the motor has had time to stop.
      EXPECT_GE(j[4].timeUs - j[3].timeUs, kGuardWaitMs * 1000);
    }
    // The trio brings both back; the cache keeps them too.
    const size_t trio = FindWrite(j, kWsReg, angleChanged ? 6 : 3);
    // This covers both the "not found" result, which equals the size, and a match on the very last
    // entry, where the second word would lie beyond the end.
    ASSERT_LT(trio + 1, j.size());
    EXPECT_EQ(j[trio].values, (std::vector<uint16_t>{kWs}));
    EXPECT_EQ(j[trio + 1].values, (std::vector<uint16_t>{kWse}));
    EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings), kWs);
    EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings_Extended), kWse);
    EXPECT_EQ(j.back().values, Words32(kStoreSignature));
    EXPECT_EQ(link.drive.Stores(), storesBefore + 1);
    EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), 1800u);
    EXPECT_EQ(lastDone, RowCount(kPageGroups));
    EXPECT_TRUE(shown.empty()); // a store without message
  }
}

TEST_F(ParamTransferTest, WriteSendsUserVariablesAndFieldbusListsWhenAsked) {
  Config.ConfigCode = kCanOpenDs402Config;
  Config.CheckSendUserVars = 1;
  // With equal step angles the write needs no stop command, so the expected prefix ends with the
  // read of the angle.
  link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle));
  SetObjValue(Row::User_Long_Var_127, 0x01020304);
  EXPECT_FALSE(WriteAllParameters(ctx));
  std::vector<Access> expected = {{'W', kWsReg, 1}, {'W', kWseReg, 1}, {'R', kStepAngleReg, 1}};
  std::vector<ParamGroup> groups = kPageGroups;
  // The user variables go before the two fieldbus lists, the same order as in a read.
  groups.insert(groups.end(), {ParamGroup::UserVars, ParamGroup::Ds402, ParamGroup::Ds301});
  AddGroups(expected, 'W', groups);
  EXPECT_EQ(Accesses(Journal()), expected);
  EXPECT_EQ(link.drive.Objects().Get(Row::User_Long_Var_127), 0x01020304u);
  // The store option is 0 from SetUp, so the list of accesses ends without a store and the counter
  // is still at its starting value.
  EXPECT_EQ(link.drive.Stores(), 0);
}

TEST_F(ParamTransferTest, ClockDirectionWriteStopsTheApplicationAndStoresWithMessage) {
  ctx.CkDirApplication = true;
  for (bool disabled : {false, true}) {
    SCOPED_TRACE(disabled);
    link.drive.ClearJournal();
    shown.clear();
    // The two rounds differ only in whether there is a running application to stop. Running,
    // User_Long_Var_0 is set to 1 before the lists and to 0 after the store; disabled, the
    // variable is left alone and keeps its 7.
    ctx.CkDirDisabled = disabled;
    link.drive.Objects().Set(Row::User_Long_Var_0, 7);
    EXPECT_FALSE(WriteAllParameters(ctx));
    const auto j = Journal();
    std::vector<Access> expected = {{'W', kWsReg, 1}, {'W', kWseReg, 1}};
    if (!disabled)
      expected.push_back({'W', kUserLong0Reg, 2});
    expected.push_back({'W', kDirectCmdReg, 1});
    AddGroups(expected, 'W', kPageGroups);
    // The store is sent although the store option is 0 here: a clock/direction write stores in any
    // case and, unlike the store done by option, shows a message.
    expected.push_back({'W', kStoreReg, 2});
    if (!disabled)
      expected.push_back({'W', kUserLong0Reg, 2});
    ASSERT_EQ(Accesses(j), expected);
    if (!disabled) {
      EXPECT_EQ(j[2].values, Words32(1));
      // Two different waits follow each other: 15 ms after the application is told to stop, and
      // then the guard wait after the stop command, before the first list object.
      EXPECT_GE(j[3].timeUs - j[2].timeUs, kCkDirWaitMs * 1000);
      EXPECT_EQ(j.back().values, Words32(0));
    }
    // Without the write to User_Long_Var_0 everything after the guard words moves up by one. The
    // stop command is then entry 2 instead of 3, and the first list object is entry 3 instead of
    // 4.
    EXPECT_GE(j[disabled ? 3 : 4].timeUs - j[disabled ? 2 : 3].timeUs, kGuardWaitMs * 1000);
    EXPECT_EQ(link.drive.Objects().Get(Row::User_Long_Var_0), disabled ? 7u : 0u);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Parameters stored in non volatile RAM");
    EXPECT_EQ(shown[0].icon, TransferIcon::Information);
  }
}

TEST_F(ParamTransferTest, UserApplicationWriteSendsItsVariablesAndTheMarker) {
  ctx.PlcOnlyDrive = true;
  for (int driveCode : {90, kNoMarkerDriveCode}) {
    SCOPED_TRACE(driveCode);
    link.drive.ClearJournal();
    shown.clear();
    ctx.DriveCode = driveCode;
    EXPECT_FALSE(WriteAllParameters(ctx));
    // A user application has no motor protections to guard, so the expected list starts directly
    // with its variables.
    std::vector<Access> expected;
    AddGroups(expected, 'W', {ParamGroup::AppVars});
    // The marker goes last before the store, so it is written only after the variables have been
    // sent. One particular drive code gets no marker.
    if (driveCode != kNoMarkerDriveCode)
      expected.push_back({'W', kUserLong127Reg, 2});
    expected.push_back({'W', kStoreReg, 2});
    const auto j = Journal();
    ASSERT_EQ(Accesses(j), expected);
    if (driveCode != kNoMarkerDriveCode) {
      // The store is the last entry, so the marker is the one before it.
      EXPECT_EQ(j[j.size() - 2].values, Words32(kParamWriteMarker));
    }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, "Parameters stored in non volatile RAM");
  }
  // A refused marker fails the write before the store.
  link.drive.ClearJournal();
  ctx.DriveCode = 90;
  // This test leaves the retries on, so the fault has to go on for as long as the write tries; a
  // single refusal could be made good by the next attempt.
  link.drive.InjectFault({.kind = Fault::Exception, .count = -1, .firstReg = kUserLong127Reg,
                          .exceptionCode = 4});
  EXPECT_TRUE(WriteAllParameters(ctx));
  EXPECT_EQ(FindWrite(Journal(), kStoreReg), Journal().size());
}

// A guard step that fails ends the write, but only after the protections
// (and a stopped clock/direction application) are switched on again.
TEST_F(ParamTransferTest, AFailedGuardStepSwitchesTheProtectionsBackOn) {
  struct Case {
    const char *name;
    bool ckDir;
    Fault fault;
  };
  // The faults have to hit one exact step. Register 0x2202 is written before it is read, so the
  // case for its read is limited to function 3; otherwise the first guard write would use up the
  // fault. Each fault acts once, so the writes that switch things back on meet a drive that
  // answers again.
  const Case cases[] = {
      {"stall detection write", false, {.kind = Fault::Exception, .firstReg = kWseReg}},
      {"step angle read", false, {.kind = Fault::Exception, .function = 3, .firstReg = kStepAngleReg}},
      {"stop command", false, {.kind = Fault::Exception, .firstReg = kDirectCmdReg}},
      {"drive's working settings read", false,
       {.kind = Fault::Exception, .function = 3, .firstReg = kWsReg}},
      {"lost reply of the stop command", false, {.kind = Fault::Silence, .firstReg = kDirectCmdReg}},
      {"clock/direction stop command", true, {.kind = Fault::Exception, .firstReg = kDirectCmdReg}},
  };
  AbortRetries = true; // one attempt per transaction: a fault of count 1 fails it
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    link.drive.ClearFaults();
    link.drive.ClearJournal();
    ctx.CkDirApplication = c.ckDir;
    ProtectionsOnAngleChanged();
    link.drive.Objects().Set(Row::User_Long_Var_0, 5);
    Fault f = c.fault;
    f.exceptionCode = 4;
    link.drive.InjectFault(f);

    EXPECT_TRUE(WriteAllParameters(ctx));
    // The failed request itself is in the full journal but was not carried out. Only what the
    // drive did execute tells in which state it was left.
    const auto j = Executed();
    ASSERT_GE(j.size(), 2u);
    // Nothing of the lists went out, and the last writes switch everything on.
    EXPECT_EQ(FindWrite(j, kStepAngleReg), j.size());
    // The tail is the pair of protection words, plus the write of 0 to User_Long_Var_0 when a
    // clock/direction application was stopped. That third write comes last, so the application
    // starts again only with the protections on.
    const size_t tail = j.size() - (c.ckDir ? 3 : 2);
    EXPECT_EQ(Accesses({j.begin() + static_cast<long>(tail), j.begin() + static_cast<long>(tail) + 2}),
              (std::vector<Access>{{'W', kWsReg, 1}, {'W', kWseReg, 1}}));
    EXPECT_EQ(link.drive.Objects().Get(Row::Drive_Working_Settings), static_cast<uint32_t>(kWs));
    EXPECT_EQ(link.drive.Objects().Get(Row::Drive_Working_Settings_Extended),
              static_cast<uint32_t>(kWse));
    if (c.ckDir) {
      EXPECT_EQ(j.back().reg, kUserLong0Reg);
      EXPECT_EQ(link.drive.Objects().Get(Row::User_Long_Var_0), 0u);
    }
    // The guard words without their bits go to the drive only. The cache keeps the full values,
    // since these are what the protections are restored from.
    EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings), kWs);
    EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings_Extended), kWse);
  }
}

// The working-settings words of the trio bring the protections back; a
// drive that misses them gets them once more, and a write that cannot switch
// them on fails.
TEST_F(ParamTransferTest, AMissedProtectionWordIsSentAgainOrFailsTheWrite) {
  AbortRetries = true;
  Config.StoreParametersOnWrite = 1;
  for (int misses : {1, 2}) {
    SCOPED_TRACE(misses);
    link.drive.ClearFaults();
    link.drive.ClearJournal();
    ProtectionsOnAngleChanged();
    // The guard writes are done once the first list object is.
    ctx.Progress = [this, misses](int done, int) {
      if (done == 1)
        link.drive.InjectFault(
            {.kind = Fault::Exception, .count = misses, .firstReg = kWsReg, .exceptionCode = 4});
    };
    const int storesBefore = link.drive.Stores();
    // With one refusal the second sending succeeds and the write returns false. With two, both
    // sendings are refused, bit 4 stays clear as the guard write left it, and the write fails
    // without a store.
    EXPECT_EQ(WriteAllParameters(ctx), misses == 2);
    // The row is reported once in both rounds, even when the second sending went through.
    EXPECT_EQ(MissingObjectRows, (std::vector<int>{Row::Drive_Working_Settings}));
    const bool on = (link.drive.Objects().Get(Row::Drive_Working_Settings) & 0x10) != 0;
    EXPECT_EQ(on, misses == 1);
    EXPECT_EQ(link.drive.Stores(), storesBefore + (misses == 1 ? 1 : 0));
  }
}

// The drive refuses every object of the lists (the guard steps went
// through): the write has not configured anything and says so.
TEST_F(ParamTransferTest, AWriteTheDriveRefusedEntirelyFails) {
  AbortRetries = true;
  link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle));
  // The hook runs during the guard waits. Finding the extended word in the journal means that both
  // guard writes are through, which is the last moment before the lists at which the drive can be
  // turned to refusing.
  ctx.KeepAlive = [this] {
    // The second guard wait: from here on every write is refused.
    if (FindWrite(Journal(), kWseReg) < Journal().size() && !refusing) {
      refusing = true;
      // Both write functions are refused but reads are not, so the step angle can still be read
      // and the write reaches its lists.
      for (int fn : {6, 16})
        link.drive.InjectFault(
            {.kind = Fault::Exception, .count = -1, .function = fn, .exceptionCode = 4});
    }
  };
  EXPECT_TRUE(WriteAllParameters(ctx));
  EXPECT_TRUE(refusing);
  // Each object of the lists is reported once. The protection words belong to the lists, so
  // sending them again does not add them a second time.
  EXPECT_EQ(static_cast<int>(MissingObjectRows.size()), RowCount(kPageGroups));
}

// Objects that no page holds take the drive's values in the write's own
// read; one the drive did not give there is not sent (the cache holds only
// an old value or the default for it), and the report says so whatever the
// warning option. What a page holds is sent all the same.
TEST_F(ParamTransferTest, AWriteSendsNoObjectItsReadDidNotGetUnlessAPageHoldsIt) {
  Config.ConfigCode = kCanOpenDs402Config;
  Config.WarningOnUnavailableObjects = 0;
  Config.NoParametersCheck = 1;
  constexpr int kHoming = Row::DS402_HomingMethod; // through the tunnel
  link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle));
  link.drive.Objects().Set(Row::Boost_Current, 333);
  link.drive.Objects().Set(kHoming, 0x23);
  link.drive.Objects().Set(Row::Max_Current, 900);
  SetObjValue(Row::Boost_Current, 5); // stale
  SetObjValue(kHoming, 0);
  // Only function 3 is refused: the command's read of these three objects fails, while a write to
  // them would go through. An object sent by mistake would therefore change the value on the drive
  // and be noticed.
  for (int row : {int(Row::Boost_Current), kHoming, int(Row::Max_Current)})
    link.drive.InjectFault(
        {.kind = Fault::Exception, .count = -1, .function = 3, .row = row, .exceptionCode = 2});
  // The page holds Max_Current, so its value comes from the user and not from the read. The
  // command reads first, then lets the pages put their values into the cache, and sends 1700
  // although its read of that object was refused.
  ctx.PageRows = [] { return std::vector<int>{Row::Max_Current}; };
  ctx.CollectPages = [] { SetObjValue(Row::Max_Current, 1700); };

  EXPECT_FALSE(WriteParametersCommand(ctx));
  EXPECT_EQ(link.drive.Objects().Get(Row::Boost_Current), 333u);
  EXPECT_EQ(link.drive.Objects().Get(kHoming), 0x23u);
  EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), 1700u); // the page wins
  const auto j = Journal();
  // The drive's unchanged value alone would not show an attempt that was refused, so the journal
  // is searched for a write as well.
  EXPECT_EQ(FindWrite(j, DrvObjTable[Row::Boost_Current].ModbusReg), j.size());
  EXPECT_EQ(MissingObjectRows, (std::vector<int>{Row::Boost_Current, kHoming}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, Utf16ToUtf8(LangText(189)) + "2005.03 Boost_Current\r\n" +
                               "6098.00 DS402_HomingMethod\r\n");
  EXPECT_EQ(shown[0].icon, TransferIcon::Warning);
}

// --- Cancel --------------------------------------------------------------------------

// A drive that stops answering: the user cancels between two objects; what
// was read is in the cache, the rest keeps its values.
TEST_F(ParamTransferTest, ACancelledReadKeepsWhatItDidNotRead) {
  AbortRetries = true;
  std::atomic<bool> cancel{false};
  ctx.Cancel = &cancel;
  const std::vector<int> motor = ParamGroupRows(ParamGroup::Motor);
  ASSERT_GE(motor.size(), 6u);
  // From the fourth object on the drive is silent, and the cancel comes after the fifth. Objects
  // four and five are thus requested without success, and the sixth is never requested.
  ctx.Progress = [&](int done, int) {
    if (done == 3)
      link.drive.InjectFault({.kind = Fault::Silence, .count = -1});
    if (done == 5)
      cancel = true;
  };
  link.drive.Objects().Set(motor[1], 41);
  link.drive.Objects().Set(motor[5], 42);
  SetObjValue(motor[1], 1);
  SetObjValue(motor[5], 2);
  const int total = RowCount({ParamGroup::Motor, ParamGroup::Feedback,
                              ParamGroup::WorkingSettings, ParamGroup::Gear, ParamGroup::Io,
                              ParamGroup::UserVars});

  // For a read a cancel is not a failure, so the result is false. The number of objects left tells
  // the caller that the read was incomplete.
  EXPECT_FALSE(ReadAllParameters(ctx));
  // Only the three objects that were answered count as read. The two that got no reply are left
  // over just like those never requested, although the progress had reached five.
  EXPECT_EQ(ObjectsLeftByCancel, total - 3);
  std::vector<Access> expected;
  for (size_t i = 0; i < 5; ++i)
    AddObject(expected, 'R', motor[i]);
  EXPECT_EQ(Accesses(Journal()), expected);
  EXPECT_EQ(GetObjValue(motor[1]), 41);
  EXPECT_EQ(GetObjValue(motor[5]), 2);

  // The command says so and shows the cache; no coherence check.
  link.drive.ClearFaults();
  cancel = false;
  // The flag is assigned at each call, so it is set after two objects and nowhere else. The hook
  // stays in place for the write command further down, whose own read is cancelled at the same
  // point.
  ctx.Progress = [&](int done, int) { cancel = done == 2; };
  int refreshes = 0, fills = 0;
  ctx.RefreshPages = [&refreshes] { ++refreshes; };
  ctx.FillMessageList = [&fills](const std::vector<CoherenceLine> &) { ++fills; };
  ReadParametersCommand(ctx);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Read cancelled: " + std::to_string(total - 2) + " objects not read");
  // What was read before the cancel is already in the cache, so the pages are refreshed. A
  // coherence check on a mix of new and old values would mean little, so the message list stays as
  // it is.
  EXPECT_EQ(refreshes, 1);
  EXPECT_EQ(fills, 0);

  // Cancelled in the write's own read: nothing is sent.
  link.drive.ClearJournal();
  shown.clear();
  cancel = false;
  EXPECT_FALSE(WriteParametersCommand(ctx));
  const auto j = Journal();
  EXPECT_FALSE(j.empty());
  // Reading a tunnelled object would itself show as writes. This check holds because the read ends
  // after two motor objects, which have registers of their own.
  EXPECT_TRUE(std::none_of(j.begin(), j.end(), IsWrite));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Write cancelled: nothing was sent to the drive");
}

// A cancelled write stops between two objects and ends as a failed guard
// step does: the protections (and the clock/direction application) on again,
// no store.
TEST_F(ParamTransferTest, ACancelledWriteSwitchesTheProtectionsBackOn) {
  Config.StoreParametersOnWrite = 1;
  std::atomic<bool> cancel{false};
  ctx.Cancel = &cancel;
  ctx.Progress = [&cancel](int done, int) { cancel = done == 2; };
  const std::vector<int> motor = ParamGroupRows(ParamGroup::Motor);
  for (bool ckDir : {false, true}) {
    SCOPED_TRACE(ckDir);
    link.drive.ClearJournal();
    cancel = false;
    ctx.CkDirApplication = ckDir;
    ProtectionsOnAngleChanged();
    link.drive.Objects().Set(Row::User_Long_Var_0, 5);
    const int storesBefore = link.drive.Stores();

    // Unlike a read, a cancelled write returns true: the drive has been given only part of its
    // parameters.
    EXPECT_TRUE(WriteAllParameters(ctx));
    EXPECT_EQ(ObjectsLeftByCancel, RowCount(kPageGroups) - 2);
    std::vector<Access> expected = {{'W', kWsReg, 1}, {'W', kWseReg, 1}};
    if (ckDir)
      expected.insert(expected.end(), {{'W', kUserLong0Reg, 2}, {'W', kDirectCmdReg, 1}});
    else
      expected.insert(expected.end(), {{'R', kStepAngleReg, 1}, {'W', kDirectCmdReg, 1},
                                       {'R', kWsReg, 1}, {'W', kWsReg, 1}});
    AddObject(expected, 'W', motor[0]);
    AddObject(expected, 'W', motor[1]);
    // After the second object the remaining lists are skipped and the same restoring writes follow
    // as after a failed guard step.
    expected.insert(expected.end(), {{'W', kWsReg, 1}, {'W', kWseReg, 1}});
    if (ckDir)
      expected.push_back({'W', kUserLong0Reg, 2});
    EXPECT_EQ(Accesses(Journal()), expected);
    EXPECT_EQ(link.drive.Objects().Get(Row::Drive_Working_Settings), static_cast<uint32_t>(kWs));
    EXPECT_EQ(link.drive.Objects().Get(Row::Drive_Working_Settings_Extended),
              static_cast<uint32_t>(kWse));
    EXPECT_EQ(link.drive.Objects().Get(Row::User_Long_Var_0), ckDir ? 0u : 5u);
    // The store option is on in this test, so an unchanged counter shows that the cancel keeps a
    // half-written set out of the non-volatile memory.
    EXPECT_EQ(link.drive.Stores(), storesBefore);
  }
}

// The Write command cancelled while it sends says so once the protections
// are on again, with the objects it did not write; a protection the drive
// did not take back is named, and the box is then an error.
TEST_F(ParamTransferTest, ACancelledWriteCommandSaysWhatItDidNotWrite) {
  Config.NoParametersCheck = 1;
  std::atomic<bool> cancel{false};
  ctx.Cancel = &cancel;
  std::vector<TransferStage> stages;
  ctx.Stage = [&stages](TransferStage st) { stages.push_back(st); };
  bool refuseRestore = false;
  ctx.Progress = [&](int done, int) {
    // The hook runs during the command's own read too. The stage tells the two passes apart, so
    // the cancel falls after the second object written and not after the second one read.
    if (stages.back() == TransferStage::Writing && done == 2) {
      cancel = true;
      // The refusal is injected only now, after the guard write to the same register has passed,
      // so it can affect nothing but the restoring.
      if (refuseRestore)
        link.drive.InjectFault(test::Refusal(Row::Drive_Working_Settings));
    }
  };
  uint32_t wseWhenShown = 0;
  ctx.Message = [&](const TransferMessage &m) {
    // The drive's word is taken at the moment the box appears. A check after the command has
    // returned could not tell whether the protections were on again before the user had to answer.
    wseWhenShown = link.drive.Objects().Get(Row::Drive_Working_Settings_Extended);
    shown.push_back({Utf16ToUtf8(m.Text), Utf16ToUtf8(m.Caption), m.Icon});
  };
  const std::string cancelled =
      "Write cancelled: " + std::to_string(RowCount(kPageGroups) - 2) + " objects not written";
  for (bool refuse : {false, true}) {
    SCOPED_TRACE(refuse);
    refuseRestore = refuse;
    link.drive.ClearFaults();
    // The words are set on the drive and not in the cache, because the command reads the drive
    // first and restores the protections from what it read.
    link.drive.Objects().Set(Row::Drive_Working_Settings, kWs);
    link.drive.Objects().Set(Row::Drive_Working_Settings_Extended, kWse);
    cancel = false;
    stages.clear();
    shown.clear();

    EXPECT_TRUE(WriteParametersCommand(ctx));
    EXPECT_EQ(stages, (std::vector<TransferStage>{TransferStage::Reading, TransferStage::Writing}));
    ASSERT_EQ(shown.size(), 1u);
    // This holds in both rounds: a refusal of the first word does not keep the second from being
    // sent.
    EXPECT_EQ(wseWhenShown, static_cast<uint32_t>(kWse));
    if (!refuse) {
      EXPECT_EQ(shown[0].text, cancelled);
      EXPECT_EQ(shown[0].icon, TransferIcon::Warning);
      EXPECT_EQ(link.drive.Objects().Get(Row::Drive_Working_Settings), static_cast<uint32_t>(kWs));
    } else {
      EXPECT_EQ(shown[0].text, cancelled + "\r\nCould not be switched back on: Motor Feedback Check");
      EXPECT_EQ(shown[0].icon, TransferIcon::Error);
      EXPECT_EQ(ProtectionsLeftOff, kLeftOffFeedbackCheck);
    }
  }
}

// --- Commands --------------------------------------------------------------------

TEST_F(ParamTransferTest, ReadCommandShowsCoherenceProblemsUnlessSwitchedOff) {
  std::vector<int> filled;
  std::vector<bool> listShown;
  ctx.FillMessageList = [&filled](const std::vector<CoherenceLine> &lines) {
    filled.clear();
    for (const auto &l : lines)
      filled.push_back(l.Entry);
  };
  ctx.ShowMessageList = [&listShown](bool show) { listShown.push_back(show); };
  int refreshes = 0;
  ctx.RefreshPages = [&refreshes] { ++refreshes; };
  ctx.Coherence = {.StepperDrive = true};
  // These values, with the defaults for the rest, make the drive pass the check, so the first
  // command shows a result without problems.
  link.drive.Objects().Set(Row::Motor_R, 10);
  link.drive.Objects().Set(Row::Motor_L, 10);
  link.drive.Objects().Set(Row::Min_Current, 600);

  ReadParametersCommand(ctx); // drive defaults: coherent
  // Without problems the list is still filled, with no lines, and hidden. This removes entries
  // left over from an earlier check.
  EXPECT_EQ(filled, std::vector<int>{});
  EXPECT_EQ(listShown, std::vector<bool>{false});
  EXPECT_TRUE(shown.empty());

  link.drive.Objects().Set(Row::Max_Current, 0);
  for (int noCheck : {0, 1}) {
    SCOPED_TRACE(noCheck);
    Config.NoParametersCheck = noCheck;
    listShown.clear();
    shown.clear();
    ReadParametersCommand(ctx);
    // The check runs and fills the list with either setting. The option only suppresses the box
    // and keeps the list hidden.
    EXPECT_EQ(filled, std::vector<int>{105});
    EXPECT_EQ(listShown, std::vector<bool>{noCheck == 0});
    if (noCheck == 0) {
      ASSERT_EQ(shown.size(), 1u);
      EXPECT_EQ(shown[0].text, "Coherence problems found on objects value");
      EXPECT_EQ(shown[0].caption, "System Information");
      EXPECT_EQ(shown[0].icon, TransferIcon::Warning);
    } else {
      EXPECT_TRUE(shown.empty());
    }
  }
  // One refresh for the coherent read and one for each round of the loop: coherence problems do
  // not keep the values from the pages.
  EXPECT_EQ(refreshes, 3);
}

TEST_F(ParamTransferTest, WriteCommandAsksAboutCoherenceProblemsAndThePagesWin) {
  Config.ConfigCode = kCanOpenDs402Config;
  ctx.Coherence = {.StepperDrive = true};
  link.drive.Objects().Set(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle));
  link.drive.Objects().Set(Row::Max_Current, 900);
  std::vector<bool> listShown;
  ctx.ShowMessageList = [&listShown](bool show) { listShown.push_back(show); };
  // The drive holds 900 and the page 1700. The pages are collected after the command's read,
  // otherwise 900 would overwrite the user's entry.
  ctx.CollectPages = [] { SetObjValue(Row::Max_Current, 1700); }; // the page holds 1700
  std::vector<std::string> asked;
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    link.drive.ClearJournal();
    listShown.clear();
    asked.clear();
    ds402Refreshes = 0;
    ctx.Ask = [&asked, yes](const TransferMessage &m) {
      asked.push_back(Utf16ToUtf8(m.Text) + " | " + Utf16ToUtf8(m.Caption));
      return yes;
    };
    // Answering "no" ends the command without a write and returns false, the same as a write that
    // succeeded. The journal and the drive's value tell the two apart.
    EXPECT_FALSE(WriteParametersCommand(ctx)); // Motor_R is 0 on the drive: a problem
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Coherence problems found on objects value. Do you want to send them to "
                        "drive anyway? | System Request");
    EXPECT_EQ(ds402Refreshes, 0); // the write's read skips the state refresh
    // The flag that holds back the refresh is global, so it has to be cleared again by the
    // command; a later read would otherwise skip its refresh.
    EXPECT_EQ(SuppressDs402Refresh, 0);
    EXPECT_EQ(listShown, std::vector<bool>{true});
    const auto j = Journal();
    const bool wrote = FindWrite(j, 0x1011 /* Max_Current */) < j.size();
    EXPECT_EQ(wrote, yes);
    EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), yes ? 1700u : 900u);
  }

  // A failed write says so.
  shown.clear();
  AbortRetries = true;
  ctx.Ask = [](const TransferMessage &) { return true; };
  // Limiting the fault to function 16 lets the command's own read of this register pass. The fault
  // then meets the guard write, and the write fails after it has begun.
  link.drive.InjectFault({.kind = Fault::Exception, .function = 16, .firstReg = kWseReg,
                          .exceptionCode = 4});
  EXPECT_TRUE(WriteParametersCommand(ctx));
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().text, "Unable to write data!");
  EXPECT_EQ(shown.back().caption, "System Message");
  EXPECT_EQ(shown.back().icon, TransferIcon::Error);
}

TEST_F(ParamTransferTest, StoreAndRestoreCommandsReportTheirResult) {
  AbortRetries = true;
  struct Case {
    bool restore;
    bool refused;
    const char *text;
    TransferIcon icon;
  };
  const Case cases[] = {
      {false, false, "Parameters stored in non volatile RAM", TransferIcon::Information},
      {false, true, "Unable to store parameters in non volatile RAM!", TransferIcon::Error},
      {true, false, "Default parameters restored in non volatile RAM", TransferIcon::Information},
      {true, true, "Unable to restore default parameters in non volatile RAM!",
       TransferIcon::Error},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    shown.clear();
    link.drive.ClearJournal();
    link.drive.ClearFaults();
    if (c.refused)
      link.drive.InjectFault({.kind = Fault::Exception, .count = -1, .exceptionCode = 4});
    // The counter to watch depends on the command, and the drive keeps its counts from one case to
    // the next, so the starting number is taken each time.
    const int before = c.restore ? link.drive.Restores() : link.drive.Stores();
    if (c.restore)
      RestoreParametersCommand(ctx);
    else
      StoreParametersCommand(ctx);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, "System Message");
    EXPECT_EQ(shown[0].icon, c.icon);
    EXPECT_EQ(c.restore ? link.drive.Restores() : link.drive.Stores(), before + (c.refused ? 0 : 1));
    // With retries off, a refused request is sent just once as well, so one entry is right for
    // both outcomes.
    EXPECT_EQ(Journal().size(), 1u); // nothing is read back
  }
  // Not connected: nothing happens.
  shown.clear();
  link.drive.ClearJournal();
  // All four commands ask for the connection first and end there, without a request to the drive
  // and without a message of their own.
  ctx.CheckConnected = [] { return false; };
  StoreParametersCommand(ctx);
  RestoreParametersCommand(ctx);
  ReadParametersCommand(ctx);
  WriteParametersCommand(ctx);
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(Journal().empty());
}

// --- Over CAN ----------------------------------------------------------------------

// One SDO request as the drive saw it: upload ('R') or download ('W') of
// index and subindex.
struct SdoAccess {
  char op;
  int index;
  int sub;
  bool operator==(const SdoAccess &) const = default;
};
void PrintTo(const SdoAccess &a, std::ostream *os) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%c %04X.%02X", a.op, a.index, a.sub);
  *os << buf;
}

class ParamTransferCanTest : public test::CanNodeTest {
protected:
  void SetUp() override {
    // A fatal failure in the base class only returns from its own SetUp. The check that follows is
    // needed to stop this one from using a node that did not start.
    test::CanNodeTest::SetUp();
    if (HasFatalFailure())
      return;
    Config.Language = LangEnglish;
    Config.ConfigCode = kCanOpenDs402Config;
    Config.StoreParametersOnWrite = 1;
    Config.CheckSendUserVars = 0;
    drive.SetStoreReplyDelay(0);
    SetAllObjValuesToDefault();
    // No waits are measured over CAN, so they are cut to the minimum here.
    ctx.GuardWaitMs = 1;
    ctx.CkDirWaitMs = 1;
  }
  void TearDown() override {
    test::CanNodeTest::TearDown();
    ResetObjValuesToInitial();
  }

  std::vector<SdoAccess> Accesses() const {
    std::vector<SdoAccess> out;
    for (const JournalEntry &e : drive.Journal())
      out.push_back({(e.request.at(0) & 0xE0) == 0x40 ? 'R' : 'W', e.index, e.sub});
    return out;
  }
  // SDO addresses an object directly by index and subindex, so each object is a single request.
  // The tunnel that Modbus needs for some of them does not occur here.
  static void Add(std::vector<SdoAccess> &out, char op, const std::vector<ParamGroup> &groups) {
    for (ParamGroup g : groups)
      for (int row : ParamGroupRows(g))
        out.push_back({op, DrvObjTable[row].Index, DrvObjTable[row].SubIndex});
  }
  static SdoAccess Obj(char op, int row) {
    return {op, DrvObjTable[row].Index, DrvObjTable[row].SubIndex};
  }

  TransferContext ctx;
};

TEST_F(ParamTransferCanTest, ReadAndWriteBySdo) {
  drive.Objects().Set(Row::Max_Current, 1234);
  ASSERT_FALSE(ReadAllParameters(ctx));
  std::vector<SdoAccess> expected;
  Add(expected, 'R',
      {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings, ParamGroup::Gear,
       ParamGroup::Io, ParamGroup::UserVars, ParamGroup::Ds402, ParamGroup::Ds301});
  EXPECT_EQ(Accesses(), expected);
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1234);
  EXPECT_TRUE(MissingObjectRows.empty());

  drive.ClearJournal();
  SetObjValue(Row::Drive_Working_Settings, 0x0850);
  SetObjValue(Row::Drive_Working_Settings_Extended, 0x220B);
  // Here the cache is changed and the drive keeps its default, the reverse of the Modbus helper.
  // The difference is enough for the write to send the stop command.
  SetObjValue(Row::Motor_Step_Angle, GetObjValue(Row::Motor_Step_Angle) + 8);
  SetObjValue(Row::Max_Current, 1600);
  ASSERT_FALSE(WriteAllParameters(ctx));
  expected = {Obj('W', Row::Drive_Working_Settings), Obj('W', Row::Drive_Working_Settings_Extended),
              Obj('R', Row::Motor_Step_Angle),       Obj('W', Row::Direct_CMD_CMD),
              Obj('R', Row::Drive_Working_Settings), Obj('W', Row::Drive_Working_Settings)};
  Add(expected, 'W', kPageGroups);
  // The configuration brings in both fieldbus lists. The user variables were read above but are
  // not written, since their option is off.
  Add(expected, 'W', {ParamGroup::Ds402, ParamGroup::Ds301});
  expected.push_back(Obj('W', Row::Store_Parameters));
  const auto j = drive.Journal();
  ASSERT_EQ(Accesses(), expected);
  // The guard words without their bits (little-endian data bytes).
  EXPECT_EQ(j[0].request[4] | j[0].request[5] << 8, 0x0840);
  // An SDO frame carries the command in byte 0, index and subindex in bytes 1 to 3, and the data
  // from byte 4 on, low byte first. Here 0x0B and 0x02 give 0x0B | 0x02 << 8 = 0x020B.
  EXPECT_EQ(j[1].request[4] | j[1].request[5] << 8, 0x020B);
  EXPECT_EQ(drive.Objects().Get(Row::Drive_Working_Settings), 0x0850u);
  EXPECT_EQ(drive.Objects().Get(Row::Drive_Working_Settings_Extended), 0x220Bu);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 1600u);
  EXPECT_EQ(drive.Stores(), 1);
}

} // namespace
} // namespace tavrin
