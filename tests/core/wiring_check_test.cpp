// The wiring check against the simulated drive over Modbus TCP: the whole
// walk, and that the drive's settings after the end, Abort, the close box, a
// lost link and a drive emergency are those it had before; a failed read
// after a run command still stops the motor; the helpers' worked examples.
#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <string>
#include <vector>

#include "common/language.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/motion_model.h"
#include "sim/wiring_model.h"
#include "tests/support/obj_table.h"
#include "tests/support/sim_link.h"
#include "wizards/motor_wizard.h"
#include "wizards/wiring_check.h"

namespace tavrin {
namespace {


TEST(WiringHelpersTest, SpeedConversions) {
  // BLDC without the profile: 100 units a rpm; the way back drops the rest.
  EXPECT_EQ(RpmToDriveVelocity(1500.0f, false, 1, 7), 150000);
  EXPECT_EQ(DriveVelocityToRpm(150099, false, 1, 7), 1500.0f);
  EXPECT_EQ(RpmToDriveVelocity(1500.0f, true, 1, 7), 10500);
  EXPECT_EQ(RpmToDriveVelocity(2.9f, false, 0, 10), 29);
  EXPECT_EQ(DriveVelocityToRpm(29, false, 0, 10), 2.0f);
  EXPECT_EQ(DriveVelocityToRpm(1234, false, 0, 0), 0.0f); // no unit factor: no division
  EXPECT_EQ(RpmToDriveVelocity(1e30f, false, 1, 0), INT32_MAX);
}

TEST(WiringHelpersTest, LineCountAndHallSequence) {
  struct Case {
    double measured;
    int32_t nearest;
  };
  for (const Case c : {Case{1010, 1000}, {1012, 1024}, {100, 400}, {70000, 65536}, {4050, 4096},
                       {400, 400}})
    EXPECT_EQ(NearestStandardPpr(StandardPprTable, 16, c.measured), c.nearest) << c.measured;
  // position = measured x gearbox x 20
  const auto a = MeasureLineCount(4080 * 3 * 20, 3);
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->Accepted);
  EXPECT_EQ(a->Nearest, 4096);
  const auto r = MeasureLineCount(4050 * 20, 1);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Accepted); // 1 % off
  EXPECT_FALSE(MeasureLineCount(1000, 0).has_value());
  EXPECT_FALSE(MeasureLineCount(1000, -2).has_value());

  EXPECT_FALSE(HallSequenceIsInvalid(0x132645));
  EXPECT_FALSE(HallSequenceIsInvalid(0xFF132645)); // bits 24-31 do not count
  for (uint32_t bad : {0x132605u, 0x732645u, 0x132655u, 0u})
    EXPECT_TRUE(HallSequenceIsInvalid(bad)) << std::hex << bad;
}

TEST(WiringHelpersTest, AbsEncoderWordKeepsClockAndTypeApart) {
  AbsEncoderWordFields f{"13", "12", "2000", 1};
  EXPECT_EQ(AbsWordFrom(f), 13u | 12u << 8 | 2000u << 16 | 1u << 28);
  f.Clock = "5000"; // would spill into the type bits
  EXPECT_FALSE(AbsWordFrom(f).has_value());
  f.Clock = "x";
  EXPECT_FALSE(AbsWordFrom(f).has_value());
  const auto back = AbsWordFields(13u | 12u << 8 | 2000u << 16 | 1u << 28);
  EXPECT_EQ(back.Clock, "2000");
  EXPECT_EQ(back.Type, 1);
}

// The rows the check changes for the test only.
const int kTestSettingRows[] = {
    Row::Drive_Working_Settings, Row::Drive_Working_Settings_Extended, Row::RealTime_Modules_Enable,
    Row::Motor_Step_Angle,       Row::Motor_Start_Delay,  Row::Motor_Start_Delay_Pulses,
    Row::Profile_Acceleration,   Row::Profile_Deceleration, Row::Profile_Velocity,
    Row::Min_Profile_Velocity,   Row::Feedback_Kalfas,    Row::Feedback_Iq_Min,
    Row::Quarlo_Master_Register, Row::Master_Register,    Row::Nominal_Current,
    Row::DS402_VelocityFactorNum, Row::DS402_VelocityFactorDen, Row::DS402_AccelerationFactorNum,
    Row::DS402_AccelerationFactorDen, Row::RX_PDO1_Cob_Id, Row::RX_PDO1_Cob_Id + 3,
};

class WiringCheckTest : public test::DefaultObjTableTest {
protected:
  void SetUp() override {
    test::DefaultObjTableTest::SetUp();
    ASSERT_TRUE(link.Open(2));
    Connected = true;
    sim::ObjectStore &s = link.drive.Objects();
    // A drive that is not at its defaults everywhere, so that a value put
    // back is told apart from a default.
    s.Set(Row::Drive_Working_Settings, 0x0417); // limit switches, fast stop, direction
    s.Set(Row::Motor_Step_Angle, 16);
    s.Set(Row::Motor_Start_Delay, 250);
    s.Set(Row::Motor_Start_Delay_Pulses, 40);
    s.Set(Row::RealTime_Modules_Enable, 3);
    s.Set(Row::Quarlo_Master_Register, 1);
    s.Set(Row::Motor_Resolution, 4000);
    s.Set(Row::Motor_Type, 3); // BLDC
    link.models.motion->SetEnableSource(sim::MotionModel::EnableSource::Always);
    link.models.motion->SetClock([this] { return clockUs.load(); });
    before = DriveSettings();
  }
  void TearDown() override {
    Connected = false;
    test::DefaultObjTableTest::TearDown();
  }

  std::vector<uint32_t> DriveSettings() {
    std::vector<uint32_t> v;
    for (int row : kTestSettingRows)
      v.push_back(link.drive.Objects().Get(row));
    return v;
  }
  uint32_t Drive(int row) { return link.drive.Objects().Get(row); }

  WiringSteps Steps() {
    WiringSteps s;
    s.io = LinkDirectSteps();
    s.io.pause = [this](int ms) { clockUs += int64_t{ms} * 1000; };
    s.io.ask = [this](const std::u16string &text, const std::u16string &) {
      asked.push_back(Utf16ToUtf8(text));
      if (text.find(u"Non Valotile") != std::u16string::npos)
        return storeAnswer;
      if (text.find(u"reset Drive") != std::u16string::npos)
        return resetAnswer;
      if (text.find(u"stop the execution") != std::u16string::npos)
        return stopAppAnswer;
      return true;
    };
    s.io.message = [this](const std::u16string &text, const std::u16string &, MessageKind) {
      boxes.push_back(Utf16ToUtf8(text));
    };
    s.connected = [this] { return online; };
    s.lostLink = [this] { online = false; };
    s.pulseAlarms = [] { return PulseMasterRegisterBit2(ActiveNodeId.load()); };
    s.input = [this](const std::string &) -> std::optional<std::string> {
      if (inputs.empty())
        return std::nullopt;
      std::string t = inputs.front();
      inputs.pop_front();
      return t;
    };
    return s;
  }
  WiringContext Context() {
    WiringContext c;
    c.ConfigCode = configCode;
    c.ConfCodeText = configCode == 0x380 ? "380" : "300";
    c.VelUnitsPerRpm = 10;
    c.PosUnitsPerTurn = 4000;
    return c;
  }

  // A check on this drive, with the fixture's steps unless told others.
  WiringCheck NewCheck() { return NewCheck(Steps()); }
  WiringCheck NewCheck(WiringSteps steps) {
    return WiringCheck(std::move(steps), [this] { return Context(); });
  }

  // The opening, the initial page's watch and "Next".
  void StartTest(WiringCheck &w) {
    ASSERT_TRUE(w.Open());
    w.FormShow();
    w.Tick2();
    ASSERT_TRUE(w.View().Next0) << w.View().Message;
    EXPECT_EQ(w.TestedMotor(), 1);
    w.Start();
  }
  // From the opening to the direction check turning the motor.
  void WalkToDirectionCheck(WiringCheck &w) {
    StartTest(w);
    ASSERT_EQ(w.View().Page, PageRl) << (boxes.empty() ? "" : boxes.back());
    ASSERT_TRUE(w.View().Timer1);
    EXPECT_EQ(Drive(Row::Motor_Step_Angle), 0xFFFFu);
    EXPECT_EQ(Drive(Row::Drive_Working_Settings) & 0x1417u, 0u);
    EXPECT_EQ(Drive(Row::Master_Register), 1u); // the opening's write holds for the test
    w.PolePairsChanged(3); // 4 pairs
    w.Tick1();
    ASSERT_TRUE(w.View().TestRl);
    w.TestRl();
    EXPECT_EQ(Drive(Row::Motor_R), 1250u);
    EXPECT_EQ(Drive(Row::Nominal_Current), before[14]);
    w.Tick1();
    ASSERT_TRUE(w.View().RlNext);
    w.RlNext();
    ASSERT_EQ(w.View().Page, PageDirection);
    clockUs += 100000;
    EXPECT_TRUE(link.models.motion->Moving());
  }

  // On to the sensor page through the direction and one-turn checks.
  void WalkToSensorPage(WiringCheck &w) {
    WalkToDirectionCheck(w);
    w.DirectionNext();
    EXPECT_FALSE(link.models.motion->Moving());
    w.OneTurn();
    ASSERT_TRUE(w.View().OneTurnNext);
    clockUs += 2000000;
    w.OneTurnNext();
  }

  test::SimLink link;
  std::atomic<int64_t> clockUs{1000000};
  std::vector<uint32_t> before;
  std::vector<std::string> boxes, asked;
  std::deque<std::string> inputs;
  bool online = true;
  bool storeAnswer = false;
  bool resetAnswer = false;
  bool stopAppAnswer = true;
  int32_t configCode = 0x300;
};

TEST_F(WiringCheckTest, FullWalkStoresOnlyAfterPuttingTheDriveBack) {
  WiringCheck w = NewCheck();
  WalkToSensorPage(w);
  ASSERT_EQ(w.View().Page, PageSensor);
  EXPECT_EQ(w.View().Sensor, 0); // incremental encoder
  w.VerifySensor();
  ASSERT_EQ(w.View().Page, PageLineCount) << w.View().Message;
  EXPECT_FALSE(link.models.motion->Moving());
  w.LineCountStart();
  w.Tick2();
  EXPECT_EQ(w.View().Message, "Test in execution, please wait...");
  clockUs += 60000000; // 20 turns of 4000 units at 20000 units/s, and more
  w.Tick2();
  EXPECT_EQ(w.View().Edit6, "1000") << w.View().Message;
  EXPECT_EQ(Drive(Row::Feedback_Enc_PPR), 1000u);
  EXPECT_EQ(GetObjValue(Row::Feedback_Enc_PPR), 1000);
  w.LineCountBack();

  storeAnswer = true;
  const int storesBefore = link.drive.Stores();
  w.EndTest();
  EXPECT_TRUE(w.View().Closed);
  EXPECT_EQ(w.PendingRestores(), 0u);
  ASSERT_EQ(link.drive.Stores(), storesBefore + 1);
  // What the drive stored: its own settings back, with the feedback check
  // on and RL detection off as the end of the test leaves them.
  auto stored = [this](int row) {
    const auto b = link.drive.StoredBytes(row);
    uint32_t v = 0;
    for (size_t i = 0; i < b.size() && i < 4; ++i)
      v |= uint32_t{b[i]} << (8 * i);
    return v;
  };
  EXPECT_EQ(stored(Row::Drive_Working_Settings), before[0] | 0x10u);
  EXPECT_EQ(stored(Row::Motor_Step_Angle), 16u);
  EXPECT_EQ(stored(Row::Motor_Start_Delay), 250u);
  EXPECT_EQ(stored(Row::Profile_Acceleration), before[6]);
  auto after = DriveSettings();
  EXPECT_EQ(after[0], before[0] | 0x10u);
  EXPECT_EQ(after[1], before[1] & ~0x200u);
  after[0] = before[0];
  after[1] = before[1];
  EXPECT_EQ(after, before);
  EXPECT_EQ(Drive(Row::Motor_R), 1250u); // the results stay
}

TEST_F(WiringCheckTest, EndCanRestartTheDrive) {
  WiringCheck w = NewCheck();
  StartTest(w);
  ASSERT_EQ(w.View().Page, PageRl);
  w.GoSetup();
  w.SetupOk();
  resetAnswer = true;
  w.EndTest();
  EXPECT_TRUE(w.View().Closed);
  EXPECT_EQ(link.drive.Resets(), 1);
  EXPECT_EQ(w.PendingRestores(), 0u);
}

TEST_F(WiringCheckTest, AbortCloseEmergencyAndLostLinkPutTheDriveBack) {
  enum Ending { Abort, Close, Emergency, LostLink };
  for (Ending ending : {Abort, Close, Emergency, LostLink}) {
    SCOPED_TRACE(ending);
    WiringCheck w = NewCheck();
    WalkToDirectionCheck(w);
    switch (ending) {
    case Abort:
      w.Abort();
      break;
    case Close:
      w.FormClose();
      break;
    case Emergency:
      link.models.wiring->SetEmergency(true);
      w.Tick1();
      link.models.wiring->SetEmergency(false);
      EXPECT_TRUE(w.TestErrorFlag());
      EXPECT_EQ(w.View().Page, PageInitial);
      w.Tick2(); // the initial page refuses to go on
      EXPECT_FALSE(w.View().Next0);
      break;
    case LostLink: {
      sim::Fault f;
      f.kind = sim::Fault::Silence;
      f.count = -1;
      link.drive.InjectFault(f);
      w.Tick1();
      EXPECT_FALSE(online);
      EXPECT_GT(w.PendingRestores(), 0u);
      EXPECT_EQ(w.View().Page, PageInitial);
      EXPECT_TRUE(w.View().Timer2); // its ticks put the rest back
      link.drive.ClearFaults();
      // The motor was left turning by the lost link; the drive stops it
      // itself in real life, the test stops the simulation.
      online = true;
      w.Tick2(); // the drive answers again: what was kept goes back
      break;
    }
    }
    EXPECT_EQ(w.PendingRestores(), 0u);
    EXPECT_EQ(DriveSettings(), before);
    if (ending != LostLink) {
      EXPECT_FALSE(link.models.motion->Moving());
    }
    link.models.motion->SetClock([this] { return clockUs.load(); });
    boxes.clear();
  }
}

TEST_F(WiringCheckTest, FailedReadAfterRunStillStopsTheMotor) {
  WiringCheck w = NewCheck();
  WalkToSensorPage(w);
  ASSERT_EQ(w.View().Page, PageSensor);
  const int stops = link.models.motion->Stops();
  link.drive.InjectFault(test::Refusal(Row::Encoder_Actual_Value_0));
  w.VerifySensor();
  link.drive.ClearFaults();
  EXPECT_EQ(link.models.motion->Stops(), stops + 1);
  EXPECT_FALSE(link.models.motion->Moving());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), "Unable to read data!");
  w.FormClose();
  EXPECT_EQ(DriveSettings(), before);
}

// The sensor page against the drive's motor: each outcome leaves the motor
// standing and the test speed as it was.
TEST_F(WiringCheckTest, SensorOutcomes) {
  struct Case {
    const char *what;
    int sensorCode; // Feedback_Settings bits 8-11
    sim::WiringModel::Motor motor;
    const char *message; // the message area afterwards
    int page;
  };
  sim::WiringModel::Motor good, open, swapped, badHall;
  open.encoderConnected = false;
  swapped.swappedPhases = true;
  badHall.hallSequence = 0x132655;
  const Case cases[] = {
      {"encoder not connected", 0, open, "ERROR! Encoder not connected!", PageSensor},
      {"swapped phases", 0, swapped,
       "ERROR! Negative Encoder Frequency! Switch off the driver and swap the encoder phases A -> B",
       PageSensor},
      {"BiSS", 6, good, "Press Start to check the encoder pulses count", PageLineCount},
      {"Hall", 1, good,
       "Test executed with success. press'End Test' to end wiring check or test another sensor",
       PageSensor},
      {"Hall miswired", 1, badHall, "ERROR! Please switch of the driver and check the wiring",
       PageSensor},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    link.models.wiring->SetMotor(c.motor);
    const uint32_t fs = Drive(Row::Feedback_Settings);
    link.drive.Objects().Set(Row::Feedback_Settings, (fs & ~0xF00u) | uint32_t(c.sensorCode) << 8);
    link.drive.Objects().Set(Row::Hall_Sensors_Sequence_Settings, 0);
    const uint32_t velocity = Drive(Row::Profile_Velocity);
    WiringCheck w = NewCheck();
    WalkToSensorPage(w);
    ASSERT_TRUE(w.View().Verify || w.View().Sensor >= 0) << w.View().Message;
    w.VerifySensor();
    EXPECT_EQ(w.View().Message, c.message);
    EXPECT_EQ(w.View().Page, c.page);
    EXPECT_FALSE(link.models.motion->Moving());
    EXPECT_EQ(Drive(Row::Profile_Velocity), velocity);
    if (c.page == PageLineCount) {
      // The BiSS encoder's line count: 20 turns from the offset just set.
      link.drive.Objects().Set(Row::Abs_Encoder_Config, 17u | 16u << 8 | 2000u << 16);
      link.drive.Objects().Set(Row::Feedback_Enc_PPR, 0);
      w.LineCountStart();
      clockUs += 60000000;
      w.Tick2();
      EXPECT_EQ(w.View().Edit6, "1000") << w.View().Message;
      EXPECT_EQ(Drive(Row::Feedback_Enc_PPR), 1000u);
      EXPECT_FALSE(w.View().Timer2);
    }
    // Only a good sequence is taken as the Hall settings.
    const bool goodHall = c.sensorCode == 1 && c.motor.hallSequence == good.hallSequence;
    EXPECT_EQ(Drive(Row::Hall_Sensors_Sequence_Settings), goodHall ? 0x132645u : 0u);
    w.FormClose();
    EXPECT_EQ(DriveSettings(), before);
    link.drive.Objects().Set(Row::Feedback_Settings, fs);
  }
}

TEST_F(WiringCheckTest, SetupEditorsRefuseBadEntriesAndWriteOnChange) {
  WiringCheck w = NewCheck();
  StartTest(w);
  ASSERT_EQ(w.View().Page, PageRl);
  w.GoSetup();
  for (const char *bad : {"0", "-3", "two"}) {
    inputs = {bad};
    boxes.clear();
    w.EditGearbox();
    EXPECT_EQ(w.TestGearbox(), 1) << bad;
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Gearbox cannot be zero!");
  }
  inputs = {"3"};
  w.EditGearbox();
  EXPECT_EQ(w.TestGearbox(), 3);

  inputs = {"2500"};
  w.EditNominalCurrent();
  EXPECT_EQ(Drive(Row::Nominal_Current), 2500u);
  EXPECT_EQ(Drive(Row::Min_Current), 250u);
  EXPECT_EQ(Drive(Row::Feedback_Boost_Current), 2500u);
  inputs = {"25x"};
  w.EditNominalCurrent(); // no number: nothing written
  EXPECT_EQ(Drive(Row::Nominal_Current), 2500u);

  link.drive.ClearJournal();
  for (int i = 0; i < 3; ++i)
    w.Tick1();
  EXPECT_EQ(test::WritesTo(link.drive, Row::Feedback_Limit_Speed), 1);
  EXPECT_EQ(test::WritesTo(link.drive, Row::Abs_Encoder_Config), 1);

  // "1 : Hall Sensor": the sensor code, then the Hall mode, and the default
  // Hall gains while the motor wizard remembered none.
  WizardHallGains[0] = WizardHallGains[1] = WizardHallGains[2] = 0;
  link.drive.ClearJournal();
  w.FeedbackChanged(1);
  EXPECT_EQ(test::WritesTo(link.drive, Row::Feedback_Settings), 2);
  EXPECT_EQ(Drive(Row::Feedback_Settings) & 0xF0Fu, 0x103u);
  EXPECT_EQ(Drive(Row::Feedback_Kv), 1000u);
  EXPECT_EQ(Drive(Row::Feedback_Velocity_Error_Limit), 100000u);

  // The BiSS word: packed with the type in bits 28-31 and cached.
  WiringSteps s = Steps();
  s.editAbsEncoder = [](AbsEncoderWordFields &f) {
    f = {"13", "12", "2000", 2};
    return true;
  };
  WiringCheck b = NewCheck(s);
  b.BissClicked();
  EXPECT_EQ(Drive(Row::Abs_Encoder_Config), 13u | 12u << 8 | 2000u << 16 | 2u << 28);
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Abs_Encoder_Config)),
            13u | 12u << 8 | 2000u << 16 | 2u << 28);
  w.FormClose();
  EXPECT_EQ(Drive(Row::Motor_Step_Angle), 16u);
}

TEST_F(WiringCheckTest, NoReentryNoSecondSaveAndOnlyWrittenValuesCached) {
  // A tick while a box of the check is open does nothing.
  WiringSteps s = Steps();
  WiringCheck *self = nullptr;
  size_t readsInBox = 0;
  s.io.message = [&](const std::u16string &, const std::u16string &, MessageKind) {
    const size_t n = link.drive.Journal().size();
    self->Tick1();
    self->Tick2();
    readsInBox += link.drive.Journal().size() - n;
  };
  WiringCheck w = NewCheck(s);
  self = &w;
  ASSERT_TRUE(w.Open()); // its warning box
  EXPECT_EQ(readsInBox, 0u);

  w.FormShow();
  w.Tick2();
  w.Start();
  ASSERT_EQ(w.View().Page, PageRl);
  // Back to the first page and on again: the test settings now in the drive
  // must not be taken for the drive's own.
  w.RlBack();
  w.Start();
  ASSERT_EQ(w.View().Page, PageRl);

  // A refused write is not cached.
  const int32_t cached = GetObjValue(Row::Feedback_Limit_Speed);
  link.drive.InjectFault(test::Refusal(Row::Feedback_Limit_Speed));
  inputs = {"123"};
  w.EditRatedSpeed();
  link.drive.ClearFaults();
  EXPECT_EQ(GetObjValue(Row::Feedback_Limit_Speed), cached);

  // The position-error field shows the position-error limit.
  SetObjValue(Row::Feedback_Position_Error_Limit, 4321);
  SetObjValue(Row::Feedback_Velocity_Error_Limit, 100000);
  w.ShowValues();
  EXPECT_EQ(w.View().ReadBack.PositionError, "4321");
  EXPECT_EQ(w.View().ReadBack.VelocityError, "1000");

  w.FormClose();
  EXPECT_EQ(DriveSettings(), before);
}

TEST_F(WiringCheckTest, OpeningAndInitialPageEdgeCases) {
  auto masterWrites = [this] { return test::WritesTo(link.drive, Row::Master_Register); };
  {
    // A master register already set is left alone; one that cannot be read
    // keeps the window closed.
    link.drive.Objects().Set(Row::Master_Register, 5);
    link.drive.ClearJournal();
    WiringCheck w = NewCheck();
    EXPECT_TRUE(w.Open());
    EXPECT_EQ(masterWrites(), 0);
    link.drive.InjectFault(test::Refusal(Row::Master_Register));
    EXPECT_FALSE(w.Open());
    link.drive.ClearFaults();
    link.drive.Objects().Set(Row::Master_Register, 0);
  }
  {
    // No to stopping the application: the alarms are reset, but the drive
    // is not prepared and the first page stays.
    stopAppAnswer = false;
    WiringCheck w = NewCheck();
    StartTest(w);
    EXPECT_EQ(w.View().Page, PageInitial);
    EXPECT_EQ(Drive(Row::Motor_Step_Angle), 16u);
    EXPECT_GE(masterWrites(), 2); // the opening's, and the alarm pulse
    EXPECT_EQ(w.View().Edit1, std::to_string(Drive(Row::Nominal_Current)));
    w.FormClose();
    stopAppAnswer = true;
  }
  // An error register of 0x80 lets the test go on only on a CiA 402 drive.
  link.drive.Objects().Set(Row::Error_Register, 0x80);
  for (int32_t code : {0x300, 0x380}) {
    configCode = code;
    WiringCheck w = NewCheck();
    w.FormShow();
    w.Tick2();
    EXPECT_EQ(w.View().Next0, code == 0x380) << std::hex << code;
  }
  link.drive.Objects().Set(Row::Error_Register, 0);
  configCode = 0x300;
  EXPECT_EQ(DriveSettings(), before);
}

TEST_F(WiringCheckTest, GatesAndSpeedsOfThePages) {
  WiringCheck w = NewCheck();
  StartTest(w);
  ASSERT_EQ(w.View().Page, PageRl);
  // BiSS chosen while the drive holds no absolute-encoder settings: no OK
  // on the setup page, but the RL test may run.
  w.PolePairsChanged(3);
  w.Tick1(); // the speeds come up from the drive
  link.drive.Objects().Set(Row::Abs_Encoder_Config, 0);
  w.FeedbackChanged(6);
  w.Tick1();
  EXPECT_FALSE(w.View().SetupOk);
  EXPECT_TRUE(w.View().TestRl) << w.View().Edit4;
  w.FeedbackChanged(0);
  w.Tick1();
  EXPECT_TRUE(w.View().SetupOk);

  // Test speed 0: the direction check turns at a fortieth of the rated speed.
  w.TestRl();
  link.drive.Objects().Set(Row::Profile_Velocity, 0);
  link.drive.Objects().Set(Row::Max_Profile_Velocity, 40000);
  w.RlNext();
  EXPECT_EQ(Drive(Row::Profile_Velocity), 1000u);
  // A sensor code without a test: nothing to verify.
  w.DirectionNext();
  link.drive.Objects().Set(Row::Feedback_Settings, 3u << 8 | 1u);
  w.OneTurn();
  w.OneTurnNext();
  EXPECT_EQ(w.View().Message, "Terminate the test");
  EXPECT_FALSE(w.View().SensorEnabled[0] || w.View().SensorEnabled[1] ||
               w.View().SensorEnabled[2]);
  w.Abort();
  EXPECT_EQ(DriveSettings(), before);
}

TEST_F(WiringCheckTest, CiA402StartRampsFromTheVelocity) {
  configCode = 0x380;
  link.drive.Objects().Set(Row::Profile_Velocity, 20000);
  before = DriveSettings();
  WiringCheck w = NewCheck();
  StartTest(w);
  ASSERT_EQ(w.View().Page, PageRl);
  // (the table's Profile_Acceleration shares a register with the
  // deceleration, so the drive shows the one written last)
  EXPECT_EQ(Drive(Row::Profile_Deceleration), 40000u);
  EXPECT_EQ(GetObjValue(Row::Profile_Acceleration), 40000);
  EXPECT_EQ(Drive(Row::DS402_VelocityFactorDen), 60u);
  EXPECT_EQ(Drive(Row::RX_PDO1_Cob_Id) >> 31, 1u);
  w.FormClose();
  EXPECT_EQ(DriveSettings(), before);

  // A drive that may not be put into Operation Enabled: nothing stays changed.
  WiringSteps refused = Steps();
  refused.enableManualMove = [] { return true; };
  WiringCheck r = NewCheck(refused);
  StartTest(r);
  EXPECT_EQ(r.View().Page, PageInitial);
  EXPECT_EQ(r.PendingRestores(), 0u);
  EXPECT_EQ(DriveSettings(), before);
}

} // namespace
} // namespace tavrin
