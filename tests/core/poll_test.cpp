// The 500 ms poll against the simulated drive over Modbus TCP (and one tick
// over RTU): the reads of a tick as the drive's journal shows them, their
// conditions, the thinning while an acquisition runs, the lost link on an
// essential read and the fallbacks of the optional ones; FormatObjectValue
// and RxPdoDisabled.
#include "control/poll.h"

#include "common/model_adaptation.h"
#include "control/watch_state.h"
#include "link/capabilities.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/object_store.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using sim::Fault;
using test::SimLink;

// The rows the drive was asked for, in order (register reads by their
// register, tunnel value reads by the object selected).
std::vector<int> ReadRows(const sim::SimDrive &drive) {
  // The result is compared as a whole vector, so a missing, an extra or a swapped read all fail a
  // test.
  std::vector<int> rows;
  for (const auto &e : drive.Journal()) {
    // Modbus function 3 reads holding registers; other entries, such as the writes that select a
    // tunnel object, are not reads of a value and are left out.
    if (e.function != 3)
      continue;
    // Tunnel reads share one register, so the register alone can't tell the object; the index and
    // sub-index kept with the entry do.
    if (e.reg == sim::kTunnelValueReg) {
      rows.push_back(sim::ObjectStore::FindRow(e.index, e.sub));
      continue;
    }
    // A register without a row in DrvObjTable stays -1 and is still pushed, so an unexpected read
    // breaks the comparison instead of vanishing from it.
    int found = -1;
    for (int row = 0; row < kDrvObjRows && found < 0; ++row)
      if (DrvObjTable[row].ModbusReg == e.reg)
        found = row;
    rows.push_back(found);
  }
  return rows;
}

// Takes a by value because it is extended in place and returned; the calls can then be nested to
// chain several lists.
std::vector<int> Cat(std::vector<int> a, const std::vector<int> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<int> kStatus = {Row::Driver_Status, Row::Driver_Status_Ext};
const std::vector<int> kValues = {Row::Drive_Register, Row::Drive_Register_Extended,
                                  Row::Drive_Temperature_Actual_Value,
                                  Row::Drive_Voltage_Actual_Value};
const std::vector<int> kMotion = {Row::Motor_Actual_Resolution, Row::Velocity_Actual_Value,
                                  Row::Position_Actual_Value, Row::Current_Actual_Value};
const std::vector<int> kProfile = {Row::Min_Profile_Velocity, Row::Max_Profile_Velocity,
                                   Row::Profile_Velocity,     Row::Profile_Acceleration,
                                   Row::Profile_Deceleration, Row::Auto_Min_Position,
                                   Row::Auto_Max_Position};
const std::vector<int> kFullTick = Cat(Cat(Cat(kStatus, kValues), kMotion), kProfile);

// The drive connected over TCP (or RTU), the poll's flags and state as at a
// fresh connect, and a view that records what the tick shows.
class PollTest : public ::testing::Test {
protected:
  void SetUp() override { Open(2); }
  void Open(int iface) {
    ASSERT_TRUE(link_.Open(iface));
    TcpReplyTimeout = 60;
    FirstByteTimeout = 60;
    auto &o = link_.drive.Objects();
    o.Set(Row::Driver_Status, 0x0237);
    o.Set(Row::Driver_Status_Ext, 0x0012);
    o.Set(Row::Motor_Actual_Resolution, 6400);
    o.Set(Row::Current_Actual_Value, 0xFFFE);           // -2
    o.Set(Row::Drive_Temperature_Actual_Value, 0xFFF6); // -10
    o.Set(Row::Drive_Voltage_Actual_Value, 48000);
    Connected = true;
    view_.CountersText = [this](const std::string &t) { counters_ = t; };
    view_.AlarmText = [this](const std::string &t) { alarmText_.push_back(t); };
    view_.AlarmLamp = [this](bool emergency, bool lit) { lamp_.push_back({emergency, lit}); };
    view_.Field = [this](PollField f, const std::string &t) { fields_[f] = t; };
    view_.SpeedInRpm = [this] { return rpm_; };
    view_.FrontTab = [this] { return frontTab_; };
    view_.WatchLine = [this](int line, const std::string &t) { watch_.push_back({line, t}); };
    view_.LinkLost = [this] {
      ++lost_;
      Connected = false; // SetDisconnectedState comes first
      // A tick from the box's message loop: nothing, not even a second box.
      EXPECT_EQ(PollTick(view_), PollEnd::Busy);
    };
    link_.drive.ClearJournal();
  }
  void TearDown() override {
    Connected = false;
    PlcOnlyDrive = Ds402Mode = PDriveMode = CkDirApplication = 0;
    PlcApplication = false;
    DriveCode = DriveConfigCode = 0;
    WatchCount = 0;
    ScopeAcquisitionRunning = false;
    ScopePollDivider = WatchPollIndex = 0;
    Timer1Busy = 0;
    LastDriverStatus = LastDriveRegister = LastDriveRegisterExt = 0;
    LastErrorRegister = 0;
  }
  void SetWatch(int n) {
    WatchCount = n;
    for (int i = 0; i < n; ++i)
      WatchList[static_cast<size_t>(i)] = kFirstUserLongRow + i; // User_Long_Var[i]
  }
  std::vector<int> WatchRows(int first, int last) const {
    std::vector<int> rows;
    for (int i = first; i <= last; ++i)
      rows.push_back(kFirstUserLongRow + i);
    return rows;
  }

  SimLink link_;
  PollView view_;
  std::string counters_;
  std::vector<std::string> alarmText_;
  std::vector<std::pair<bool, bool>> lamp_;
  // Keeps only the last text of each field, while the alarm, lamp and watch vectors grow with each
  // call until a test clears them.
  std::map<PollField, std::string> fields_;
  std::vector<std::pair<int, std::string>> watch_;
  bool rpm_ = false;
  int frontTab_ = 1;
  int lost_ = 0;
};

TEST_F(PollTest, FullTickReadsInOrderAndShowsTheValues) {
  SetWatch(2);
  link_.drive.Objects().Set(kFirstUserLongRow + 1, static_cast<uint32_t>(-5));
  // Zeroed so that the counter text of the first tick can be compared literally.
  CommTxCount = 0;
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(ReadRows(link_.drive), Cat(kFullTick, WatchRows(0, 1)));
  EXPECT_EQ(counters_, "TX #: 0  Err #: 0"); // shown before the tick's traffic
  // The extended status forms the upper 16 bits and the basic status the lower: 0x0012 and 0x0237
  // give 0x00120237.
  EXPECT_EQ(LastDriverStatus, 0x00120237u);
  EXPECT_EQ(fields_[PollField::DrvStatus], "00120237H");
  EXPECT_EQ(fields_[PollField::DrvTemp], "-10");
  // 48000 lies above 32767; taken as a signed 16-bit value it would show as -17536.
  EXPECT_EQ(fields_[PollField::DrvVolts], "48000");
  // Speed and position come from the drive's motion (standing still).
  EXPECT_EQ(fields_[PollField::CurrVel], "0");
  EXPECT_FALSE(fields_[PollField::CurrPos].empty());
  EXPECT_EQ(fields_[PollField::CurrCur], "-2");
  EXPECT_EQ(fields_[PollField::MinVel], "1600"); // the drive's defaults
  EXPECT_EQ(fields_[PollField::MaxVel], "40000");
  EXPECT_EQ(fields_[PollField::AutoMin], "0");
  EXPECT_EQ(ActualResolution, 6400);
  ASSERT_EQ(watch_.size(), 2u);
  EXPECT_EQ(watch_[0], (std::pair<int, std::string>{0, "0000 User_Long_Var[0] = 0 (0H)"}));
  // The stored bits of -5 are FFFFFFFB; the line shows them as signed decimal and again as hex.
  EXPECT_EQ(watch_[1], (std::pair<int, std::string>{1, "0002 User_Long_Var[1] = -5 (FFFFFFFBH)"}));
  EXPECT_EQ(Timer1Busy, 0);

  // rpm: value / 6400 * 60; Min_Profile_Velocity as unsigned 16 bits.
  rpm_ = true;
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(fields_[PollField::CurrVel], "0.00");
  // With 6400 steps per turn, 1600 / 6400 * 60 = 15 and, for the maximum, 40000 / 6400 * 60 = 375.
  EXPECT_EQ(fields_[PollField::MinVel], "15.00");
  EXPECT_EQ(fields_[PollField::MaxVel], "375.00");
  // The text is set at the start of a tick, so the traffic of the first tick becomes visible only
  // in this second one.
  EXPECT_NE(counters_, "TX #: 0  Err #: 0");
}

TEST_F(PollTest, AlarmLampBlinksGreenOrRedWithTheEmergencyText) {
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  link_.drive.Objects().Set(Row::Drive_Register, 0x0004); // second alarm bit
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  ASSERT_EQ(lamp_.size(), 4u);
  EXPECT_NE(lamp_[0].second, lamp_[1].second); // the phase flips every tick
  EXPECT_FALSE(lamp_[0].first);
  EXPECT_FALSE(lamp_[1].first);
  EXPECT_TRUE(lamp_[2].first);
  EXPECT_TRUE(lamp_[3].first);
  for (size_t i = 0; i < 4; ++i)
    EXPECT_EQ(alarmText_[i], lamp_[i].first && lamp_[i].second
                                 ? "Drive is in Emergency Condition!" : "") << i;
}

// The reads of one tick by the drive's kind and state.
TEST_F(PollTest, ConditionsChooseTheReads) {
  const std::vector<int> watch0 = WatchRows(0, 0);
  struct Case {
    const char *what;
    uint8_t plcOnly, ds402, ckDir;
    int driveCode;
    uint32_t status;
    bool statusWindow;
    std::vector<int> rows;
  };
  const std::vector<int> ds402Motion = {Row::Motor_Actual_Resolution, Row::Velocity_Actual_Value,
                                        Row::DS402_PositionActualValue, Row::Current_Actual_Value};
  const std::vector<int> rxPdo = {Row::RX_PDO1_Cob_Id}; // bit 31 clear: stops at the first
  const Case cases[] = {
      {"PLC-only", 1, 0, 0, 51, 0x0001, false,
       Cat({Row::User_Long_Var_0, Row::Driver_Status, Row::Drive_Temperature_Actual_Value,
            Row::Drive_Voltage_Actual_Value},
           watch0)},
      {"PLC-only generator", 1, 0, 0, 132, 0x0001, false,
       Cat({Row::User_Long_Var_0, Row::Driver_Status, Row::Driver_Status_Ext,
            Row::Drive_Temperature_Actual_Value, Row::Drive_Voltage_Actual_Value},
           watch0)},
      {"CiA 402", 0, 1, 0, 0, 0, false,
       Cat(Cat(Cat(Cat(kStatus, kValues), ds402Motion), kProfile), Cat(rxPdo, watch0))},
      {"clock/direction", 0, 0, 1, 0, 0, false,
       Cat(Cat(kFullTick, {Row::User_Long_Var_0}), watch0)},
      {"status window", 0, 0, 0, 0, 0, true,
       Cat(Cat(Cat(Cat(kStatus, {Row::Error_Register}), kValues), kMotion), Cat(kProfile, watch0))},
      {"boot, code 47", 0, 0, 0, 47, kPollBootModeBit, true, {Row::Driver_Status}},
      {"boot, code 48", 0, 0, 0, 48, kPollBootModeBit, true, Cat({Row::Driver_Status}, watch0)},
      {"boot, code 128", 0, 0, 0, 128, kPollBootModeBit, false, {Row::Driver_Status}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    PlcOnlyDrive = c.plcOnly;
    Ds402Mode = c.ds402;
    CkDirApplication = c.ckDir;
    DriveCode = c.driveCode;
    SetWatch(1);
    link_.drive.Objects().Set(Row::Driver_Status, c.status);
    int leds = 0, customer = 0;
    view_.StatusWindowVisible = [&] { return c.statusWindow; };
    view_.UpdateDrvStatusLeds = [&] { ++leds; };
    view_.CustomerPage = [&](bool, bool) { ++customer; };
    bool ckDirMove = false;
    view_.MoveEnableByCkDir = [&](bool on) { ckDirMove = on; };
    link_.drive.Objects().Set(Row::User_Long_Var_0, 7);
    link_.drive.ClearJournal();
    lamp_.clear();
    EXPECT_EQ(PollTick(view_), PollEnd::Done);
    EXPECT_EQ(ReadRows(link_.drive), c.rows);
    EXPECT_EQ(leds, c.statusWindow ? 1 : 0);
    EXPECT_EQ(customer, 1);
    EXPECT_EQ(ckDirMove, c.ckDir != 0);
    // A drive in boot mode: no registers, no lamp.
    EXPECT_EQ(lamp_.empty(), (c.status & kPollBootModeBit) != 0);
    if (c.plcOnly) { // bit 0 of the status word is an emergency of a PLC-only drive
      EXPECT_EQ(LastDriveRegister, kPollEmergencyBit);
    }
  }
}

TEST_F(PollTest, AcquisitionThinsTheTickAndResumesTheWatchList) {
  // Ten entries are not a multiple of the four lines shown per working tick, which brings the
  // short remainder and the wrap to the start into the test.
  SetWatch(10);
  ScopeAcquisitionRunning = true;
  Config.RefreshWatchData = 1;
  // Tab 0 is the scope page. With RefreshWatchData on, the watch list is still read while that
  // page is in front.
  frontTab_ = 0;
  std::vector<std::vector<int>> lines; // watch lines of each status tick
  for (int tick = 0; tick < 24; ++tick) {
    link_.drive.ClearJournal();
    watch_.clear();
    const PollEnd end = PollTick(view_);
    // One tick in six does work: of the 24, these are 5, 11, 17 and 23. The others must return
    // without touching the link.
    if (tick % 6 != 5) {
      EXPECT_EQ(end, PollEnd::Thinned) << tick;
      EXPECT_TRUE(link_.drive.Journal().empty()) << tick;
      continue;
    }
    std::vector<int> shown;
    for (const auto &w : watch_)
      shown.push_back(w.first);
    lines.push_back(shown);
    // No status words, no profile; the watch part at the end.
    const std::vector<int> first = shown.empty() ? std::vector<int>{} : WatchRows(shown.front(), shown.back());
    EXPECT_EQ(ReadRows(link_.drive), Cat(Cat(kValues, kMotion), first)) << tick;
  }
  // Four lines per working tick, resuming where the last one stopped: 0 to 3, 4 to 7, then only 8
  // and 9, then from 0 again.
  EXPECT_EQ(lines, (std::vector<std::vector<int>>{{0, 1, 2, 3}, {4, 5, 6, 7}, {8, 9}, {0, 1, 2, 3}}));

  // Without RefreshWatchData the scope page in front ends the tick before
  // the page and the watch list.
  Config.RefreshWatchData = 0;
  // Puts the divider where five thinned ticks would leave it, so the next tick is a working one.
  ScopePollDivider = 5;
  watch_.clear();
  EXPECT_EQ(PollTick(view_), PollEnd::ScopeOnly);
  EXPECT_TRUE(watch_.empty());
  // TearDown does not touch Config, so the flag is switched back on here for the tests that
  // follow.
  Config.RefreshWatchData = 1;
}

TEST_F(PollTest, NothingIsSentOfflineOrInsideAnotherOperation) {
  Connected = false;
  counters_.clear();
  CommTxCount = 12;
  CommErrCount = 3;
  EXPECT_EQ(PollTick(view_), PollEnd::Offline);
  // The counters are refreshed even off line, while fields and lamp stay as they are.
  EXPECT_EQ(counters_, "TX #: 12  Err #: 3");
  EXPECT_TRUE(fields_.empty());
  EXPECT_TRUE(lamp_.empty());

  Connected = true;
  {
    // The tick is deferred for as long as this object lives; the inner scope ends it before the
    // next check.
    DriveOperation op;
    EXPECT_EQ(PollTick(view_), PollEnd::Deferred);
  }
  bool longOperation = true;
  // The second way to hold off a tick: the view itself reports a running operation.
  view_.OperationRunning = [&] { return longOperation; };
  EXPECT_EQ(PollTick(view_), PollEnd::Deferred);
  // Covers the three ticks above together, since the journal has not been cleared in between.
  EXPECT_TRUE(link_.drive.Journal().empty());
  // A deferred tick must release the guard too, or the next ticks would all end as Busy.
  EXPECT_EQ(Timer1Busy, 0);
  longOperation = false;
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
}

// A silent drive on any essential read: the link is lost, once.
TEST_F(PollTest, EssentialReadFailureIsALostLink) {
  struct Case {
    int row;
    uint8_t ckDir;
  };
  const Case cases[] = {
      {Row::Driver_Status, 0},
      {Row::Drive_Temperature_Actual_Value, 0},
      {Row::Drive_Voltage_Actual_Value, 0},
      {Row::Motor_SPR, 0},
      {Row::Velocity_Actual_Value, 0},
      {Row::Position_Actual_Value, 0},
      {Row::Current_Actual_Value, 0},
      {Row::Min_Profile_Velocity, 0},
      {Row::Max_Profile_Velocity, 0},
      {Row::Profile_Velocity, 0},
      {Row::Profile_Acceleration, 0},
      {Row::Profile_Deceleration, 0},
      {Row::User_Long_Var_0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(DrvObjTable[c.row].Name);
    CkDirApplication = c.ckDir;
    Connected = true;
    lost_ = 0;
    link_.drive.ClearFaults();
    Fault silent;
    silent.kind = Fault::Silence;
    silent.count = -1;
    silent.row = c.row;
    link_.drive.InjectFault(silent);
    if (c.row == Row::Motor_SPR) { // the fallback of an unreadable resolution
      Fault none;
      none.kind = Fault::Exception;
      none.exceptionCode = 2;
      none.count = -1;
      none.row = Row::Motor_Actual_Resolution;
      link_.drive.InjectFault(none);
    }
    EXPECT_EQ(PollTick(view_), PollEnd::LinkLost);
    EXPECT_EQ(lost_, 1);
    EXPECT_EQ(Timer1Busy, 0);
    // Already off line: the next tick sends nothing and loses nothing.
    link_.drive.ClearJournal();
    EXPECT_EQ(PollTick(view_), PollEnd::Offline);
    EXPECT_TRUE(link_.drive.Journal().empty());
    EXPECT_EQ(lost_, 1);
  }
  link_.drive.ClearFaults();
}

TEST_F(PollTest, OptionalReadsFallBack) {
  auto refuse = [this](int row) {
    Fault f;
    f.kind = Fault::Exception;
    f.exceptionCode = 2;
    f.count = -1;
    f.row = row;
    link_.drive.InjectFault(f);
  };
  for (int row : {Row::Driver_Status_Ext, Row::Error_Register, Row::Drive_Register,
                  Row::Drive_Register_Extended, Row::Motor_Actual_Resolution,
                  Row::Auto_Min_Position, Row::Auto_Max_Position})
    refuse(row);
  SetWatch(1);
  refuse(WatchList[0]);
  link_.drive.Objects().Set(Row::Motor_SPR, 0); // 65536 steps per turn
  link_.drive.Objects().Set(Row::Max_Profile_Velocity, 65536);
  SetObjValue(Row::Motor_Actual_Resolution, 1234);
  LastDriveRegister = LastDriveRegisterExt = 0xFFFF;
  LastErrorRegister = 0xFFFF;
  view_.StatusWindowVisible = [] { return true; };
  rpm_ = true;
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(lost_, 0);
  EXPECT_EQ(LastDriverStatus, 0x0237u);
  EXPECT_EQ(LastErrorRegister, 0);
  EXPECT_EQ(LastDriveRegister, 0u);
  EXPECT_EQ(LastDriveRegisterExt, 0u);
  EXPECT_EQ(GetObjValue(Row::Motor_Actual_Resolution), 0);
  EXPECT_EQ(ActualResolution, 65536);
  EXPECT_EQ(fields_[PollField::MaxVel], "60.00");
  EXPECT_EQ(fields_[PollField::AutoMin], "???");
  EXPECT_EQ(fields_[PollField::AutoMax], "???");
  ASSERT_EQ(watch_.size(), 1u);
  EXPECT_EQ(watch_[0].second, "0000 User_Long_Var[0] = ????");
  link_.drive.ClearFaults();

  // A user application: both auto positions "???" without a read.
  PlcApplication = true;
  link_.drive.ClearJournal();
  EXPECT_EQ(PollTick(view_), PollEnd::Done);
  EXPECT_EQ(fields_[PollField::AutoMin], "???");
  for (int row : ReadRows(link_.drive))
    EXPECT_TRUE(row != Row::Auto_Min_Position && row != Row::Auto_Max_Position);
}

TEST_F(PollTest, GeneratorStatusOfAPlcOnlyDrive) {
  PlcOnlyDrive = 1;
  DriveCode = 132;
  struct Case {
    int value; // -1: the read fails
    const char *text;
    bool start, readWrite;
  };
  const Case cases[] = {{0, "STANDBY", true, true},  {1, "EMISSION", false, false},
                        {2, "COOLING", false, true}, {3, "ERROR", false, true},
                        {4, "INIT", false, true},    {7, "....", false, true},
                        {-1, "....", false, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    link_.drive.ClearFaults();
    if (c.value < 0) {
      Fault f;
      f.kind = Fault::Exception;
      f.exceptionCode = 2;
      f.count = 1;
      f.row = Row::User_Long_Var_0;
      link_.drive.InjectFault(f);
    } else {
      link_.drive.Objects().Set(Row::User_Long_Var_0, static_cast<uint32_t>(c.value));
    }
    std::string text;
    bool start = true, readWrite = false;
    view_.Generator = [&](const std::string &t, bool s, bool rw) {
      text = t;
      start = s;
      readWrite = rw;
    };
    EXPECT_EQ(PollTick(view_), PollEnd::Done);
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(readWrite, c.readWrite);
  }
}

TEST_F(PollTest, RxPdoDisabledNeedsBit31OfAllFour) {
  auto &o = link_.drive.Objects();
  const int pdo[] = {Row::RX_PDO1_Cob_Id, Row::RX_PDO2_Cob_Id, Row::RX_PDO3_Cob_Id,
                     Row::RX_PDO4_Cob_Id};
  for (int row : pdo)
    o.Set(row, 0x80000200u);
  EXPECT_TRUE(RxPdoDisabled());
  o.Set(pdo[2], 0x00000400u);
  link_.drive.ClearJournal();
  EXPECT_FALSE(RxPdoDisabled());
  EXPECT_EQ(ReadRows(link_.drive), (std::vector<int>{pdo[0], pdo[1], pdo[2]}));
  o.Set(pdo[2], 0x80000400u);
  Fault f;
  f.kind = Fault::Exception;
  f.exceptionCode = 2;
  f.row = pdo[3];
  link_.drive.InjectFault(f);
  EXPECT_FALSE(RxPdoDisabled());

  PDriveMode = 1;
  o.Set(Row::Program_Exe, 1);
  EXPECT_TRUE(RxPdoDisabled());
  o.Set(Row::Program_Exe, 2);
  EXPECT_FALSE(RxPdoDisabled());
}

TEST(PollRtuTest, OneFullTickOverRtu) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  Connected = true;
  WatchCount = 0;
  PollView view;
  std::string volts;
  view.Field = [&](PollField f, const std::string &t) {
    if (f == PollField::DrvVolts)
      volts = t;
  };
  link.drive.Objects().Set(Row::Drive_Voltage_Actual_Value, 1234);
  EXPECT_EQ(PollTick(view), PollEnd::Done);
  Connected = false;
  EXPECT_EQ(ReadRows(link.drive), kFullTick);
  EXPECT_EQ(volts, "1234");
}

// First row of the table with this type (not Motor_SPR).
int RowOfType(int type) {
  for (int row = 0; row < kDrvObjRows; ++row)
    if (DrvObjTable[row].Type == type && row != Row::Motor_SPR)
      return row;
  return -1;
}

TEST(FormatObjectValueTest, ByTheRowsType) {
  struct Case {
    int type; // -1: Motor_SPR
    uint32_t value;
    const char *text;
  };
  const Case cases[] = {
      {kTypeI16, 0xFFFF, "-1 (FFFFH)"},
      {kTypeI16, 0x12348000, "-32768 (8000H)"},
      {kTypeU16, 0xFFFF, "65535 (FFFFH)"},
      {kTypeI8, 0x180, "-128 (80H)"},
      {kTypeU8, 0x1FF, "255 (FFH)"},
      {kTypeI32, 0xFFFFFFFF, "-1 (FFFFFFFFH)"},
      {kTypeI32, 0, "0 (0H)"},
      {kTypeBlock, 0x0000ABCD, "43981 (ABCDH)"},
      {kTypeF32, std::bit_cast<uint32_t>(1.5f), "1.5"},
      {kTypeF32, std::bit_cast<uint32_t>(-0.1f), "-0.1"},
      {kTypeF32, std::bit_cast<uint32_t>(123456.0f), "1.2346E+0005"},
      {kTypeF32, std::bit_cast<uint32_t>(99999.0f), "99999"},
      {kTypeF32, std::bit_cast<uint32_t>(3.14159265f), "3.1416"},
      {kTypeF32, std::bit_cast<uint32_t>(2.5e-7f), "2.5E-0007"},
      {kTypeF32, 0, "0"},
      {-1, 0, "65536 (10000H)"},
      {-1, 0x00010000, "65536 (10000H)"},
      {-1, 1600, "1600 (640H)"},
  };
  for (const Case &c : cases) {
    const int row = c.type < 0 ? Row::Motor_SPR : RowOfType(c.type);
    ASSERT_GE(row, 0) << c.type;
    EXPECT_EQ(FormatObjectValue(row, c.value), c.text) << c.type << " " << c.value;
  }
  EXPECT_EQ(RpmText(-3200, 6400), "-30.00");
  EXPECT_EQ(RpmText(1, 0), "0.00"); // 0 steps per turn count as 65536
}

} // namespace
} // namespace tavrin
