// The feedback page and its dialogs as data (grid, settings group, advanced
// dialog, absolute-encoder word, the value editors' texts), and the drive
// steps of the encoder tools, the mode change and the status read against
// the simulated drive.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/feedback_pages.h"
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/feedback_model.h"
#include "tests/support/obj_table.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

class FeedbackPagesTest : public test::DefaultObjTableTest {
protected:
  static uint32_t U(int row) { return static_cast<uint32_t>(GetObjValue(row)); }
  static void SetSettings(uint32_t v) {
    SetObjValue(Row::Feedback_Settings, static_cast<int32_t>(v));
  }
};

TEST(FeedbackRows, NamedRowsMatchTheTable) {
  for (const GridRowSpec &r : FeedbackGridRows) {
    const std::string key = r.Key;
    const std::string name = DrvObjTable[r.Row].Name;
    // "Feedback_Tmax_Over_Current" names Feedback_TMax_Over_Current.
    std::string a = key.substr(0, key.find(' ')), b = name;
    for (auto *s : {&a, &b})
      for (char &c : *s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(a, b) << key;
  }
  for (const FeedbackEdit &e : FeedbackEdits)
    EXPECT_EQ(DrvObjTable[e.Row].Size == 4, e.Wide) << e.Name;
}

TEST_F(FeedbackPagesTest, GridRoundTripsEveryShowableValue) {
  for (const uint32_t p : {0u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xBEEF1234u}) {
    for (const GridRowSpec &r : FeedbackGridRows)
      SetObjValue(r.Row, static_cast<int32_t>(p));
    std::vector<int32_t> before;
    for (const GridRowSpec &r : FeedbackGridRows)
      before.push_back(GetObjValue(r.Row));
    ValueGridState g = FeedbackGridFromCache();
    g.Filled.assign(g.Filled.size(), "\x01");
    FeedbackGridToCache(g);
    for (size_t i = 0; i < FeedbackGridRows.size(); ++i)
      EXPECT_EQ(GetObjValue(FeedbackGridRows[i].Row), before[i])
          << FeedbackGridRows[i].Key << " " << std::hex << p;
  }
  SetObjValue(Row::Target_Torque, 0xFE0C);
  EXPECT_EQ(FeedbackGridFromCache().Cells[23], "-500");
}

TEST_F(FeedbackPagesTest, SettingsGroupShowsTheModeTable) {
  struct Case {
    uint32_t code;
    int ctrl, err;
    bool errVisible;
  };
  for (const Case c : {Case{0, FdbPosition, 0, true}, Case{1, FdbPosition, 0, true},
                       Case{2, FdbPosition, 1, true}, Case{3, FdbVelocity, 0, true},
                       Case{4, FdbVelocity, 1, true}, Case{5, FdbTorque, 1, false},
                       Case{6, FdbPeristaltic, 1, true}, Case{7, FdbHybrid, 1, true},
                       Case{9, -1, 0, true}}) {
    SetSettings(c.code);
    const FeedbackSettingsState s = FeedbackSettingsFromCache();
    EXPECT_EQ(s.CtrlIndex, c.ctrl) << c.code;
    EXPECT_EQ(s.ErrIndex, c.err) << c.code;
    EXPECT_EQ(s.ErrVisible, c.errVisible) << c.code;
    EXPECT_EQ(s.TorqueLimitVisible, !c.errVisible) << c.code;
  }
  SetSettings(0x301);
  EXPECT_EQ(FeedbackSettingsFromCache().Caption, "Feedback Settings (0301H)");
}

TEST_F(FeedbackPagesTest, SettingsGroupReadsBackItsBits) {
  // Mode 0 and 1 both read back as 1.
  SetSettings(0);
  FeedbackSettingsToCache(FeedbackSettingsFromCache());
  EXPECT_EQ(U(Row::Feedback_Settings), 1u);

  // Every control's bit, and the round trip of a full word.
  SetSettings(0xFFFF0000u | 0x7A84u); // velocity/keep, sensor 10, bits 7, 12-14
  FeedbackSettingsState s = FeedbackSettingsFromCache();
  FeedbackSettingsToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0xFFFF7A84u);

  // Torque control stores 5 whatever the hidden error combo holds.
  SetSettings(0x2005);
  s = FeedbackSettingsFromCache();
  s.ErrIndex = 0;
  FeedbackSettingsToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x2005u);
}

TEST_F(FeedbackPagesTest, SettingsGroupKeepsWhatItCannotShow) {
  // A mode the combo lacks, and the bits no control stands for (the
  // schematic's feed-forward switch, bit 6, among them).
  SetSettings(0x80F9u);
  FeedbackSettingsState s = FeedbackSettingsFromCache();
  EXPECT_EQ(s.CtrlIndex, -1);
  s.Opt1Index = 1;
  FeedbackSettingsToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x80F9u | 0x1000u);

  // The user picks a mode: bits 4-6 and 15 still stay.
  s.CtrlIndex = FdbVelocity;
  s.ErrIndex = 1;
  s.SensIndex = -1; // no item: the sensor code stays
  SetSettings(0x8C79u);
  FeedbackSettingsToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x9CF4u);
}

TEST(FeedbackType, IndexIsTheModeWhenTheListHasIt) {
  EXPECT_EQ(FdbTypeIndex(0x1234, 7), 4);
  EXPECT_EQ(FdbTypeIndex(6, 7), 6);
  EXPECT_EQ(FdbTypeIndex(7, 7), -1); // hybrid: not shown as "MODE 0"
}

TEST(AbsEncoderWord, SplitsAndPacksItsFields) {
  AbsEncoderFields f;
  f.SingleTurn = "13";
  f.MultiTurn = "12";
  f.Speed = "2000";
  f.Type = 1;
  EXPECT_EQ(AbsEncoderConfigFrom(f, 0), 0x17D00C0Du);
  const AbsEncoderFields back = AbsEncoderFieldsFrom(0x17D00C0Du);
  EXPECT_EQ(back.SingleTurn, "13");
  EXPECT_EQ(back.MultiTurn, "12");
  EXPECT_EQ(back.Speed, "2000");
  EXPECT_EQ(back.Type, 1);
  // Masked to their widths: a clock of 4096 does not spill into the type;
  // a field that does not scan keeps its bits.
  f.Speed = "4097";
  f.SingleTurn = "300";
  f.MultiTurn = "";
  EXPECT_EQ(AbsEncoderConfigFrom(f, 0x00003300u), 0x1001332Cu);
  f.Type = -1;
  EXPECT_EQ(AbsEncoderConfigFrom(f, 0xF0000000u) >> 28, 0xFu);
  EXPECT_EQ(AbsEncoderTypeItems()[15], "15 - Reserved");
}

TEST(NewPosition, OnlyAWholeNumberIsTaken) {
  EXPECT_EQ(ParseNewPosition(" -1200 "), -1200);
  EXPECT_EQ(ParseNewPosition("+7"), 7);
  EXPECT_EQ(ParseNewPosition("2147483647"), 2147483647);
  for (const char *bad : {"", "  ", "12ab", "1.5", "2147483648", "0x10", "--1"})
    EXPECT_FALSE(ParseNewPosition(bad).has_value()) << bad;
}

TEST(ValueEditors, TextsReadAsTheirKind) {
  const int kp = Row::Feedback_Kp;       // 32-bit integer
  const int ki = Row::Feedback_Ki_Limit; // 16-bit unsigned
  const int fl = Row::Impact_Factor;     // float
  auto bits = [](float f) {
    int32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
  };
  EXPECT_EQ(ParseFeedbackValue("1f4h", kp), 500);
  EXPECT_EQ(ParseFeedbackValue("1EH", kp), 0x1E); // hex before "E"
  EXPECT_EQ(ParseFeedbackValue("2,5", fl), bits(2.5f));
  EXPECT_EQ(ParseFeedbackValue("2500", fl), bits(2500.0f));
  EXPECT_EQ(ParseFeedbackValue("1e3", fl), bits(1000.0f));
  EXPECT_EQ(ParseFeedbackValue("-40", kp), -40);
  EXPECT_EQ(ParseFeedbackValue("65535", ki), 65535);
  // An integer object takes no real number and no value wider than itself;
  // text that does not read is refused.
  for (const char *bad : {"2.5", "1E3", "65536", "-1", "12ab", "", "h", "10000H"})
    EXPECT_FALSE(ParseFeedbackValue(bad, ki).has_value()) << bad;
  EXPECT_FALSE(ParseFeedbackValue("1.5.2", fl).has_value());

  EXPECT_EQ(ParseFeedbackBit("3"), true);
  EXPECT_EQ(ParseFeedbackBit("2"), false);
  EXPECT_FALSE(ParseFeedbackBit("x").has_value());
}

TEST_F(FeedbackPagesTest, AdvancedDialogStoresItsFieldsOnly) {
  SetSettings(0x0075u); // mode 5, bits 4-6
  SetObjValue(Row::Drive_Working_Settings, 0);
  AdvFdbState s = AdvFdbFromCache();
  EXPECT_EQ(s.TypeIndex, 5);
  EXPECT_FALSE(s.MfeaVisible);
  s.TypeIndex = 0; // "MODE 0: Reserved" stores mode 1
  s.SensIndex = 6;
  s.CalibMode = s.StrongCalibType = s.TorqueLimitSpeed = s.AbsCalibrated = true;
  s.Mfea = true;
  AdvFdbToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x76F1u);
  EXPECT_EQ(U(Row::Drive_Working_Settings), 1u << 13);

  // Values the combos lack stay.
  SetSettings(0x8F0Cu);
  s = AdvFdbFromCache();
  EXPECT_EQ(s.TypeIndex, -1);
  EXPECT_EQ(s.SensIndex, -1);
  AdvFdbToCache(s);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x8F0Cu);
}

// --- Against the simulated drive -------------------------------------------------

class FeedbackDriveTest : public FeedbackPagesTest {
protected:
  void SetUp() override {
    FeedbackPagesTest::SetUp();
    ASSERT_TRUE(link_.Open(0));
    Connected = true;
    link_.drive.ClearJournal();
  }
  void TearDown() override {
    Connected = false;
    FeedbackPagesTest::TearDown();
  }
  // The registers written, in order.
  std::vector<int> WrittenRegs() const {
    std::vector<int> regs;
    for (const auto &e : link_.drive.Journal())
      if ((e.function == 6 || e.function == 16) && e.outcome == sim::Outcome::Replied)
        regs.push_back(e.reg);
    return regs;
  }
  test::SimLink link_;
};

TEST_F(FeedbackDriveTest, EncoderCommandsWriteTheirSequence) {
  ASSERT_FALSE(AbsEncoderSetPosition(-123456));
  EXPECT_EQ(WrittenRegs(), (std::vector<int>{0x4101, 0x4102, 0x4104, 0x4105}));
  EXPECT_EQ(link_.models.feedback->SetPositionCommands(), 1);
  EXPECT_EQ(link_.models.feedback->LastNewPosition(), -123456);
  EXPECT_EQ(GetObjValue(Row::Direct_CMD_Par2), -123456); // cached as written

  link_.drive.ClearJournal();
  ASSERT_FALSE(AbsEncoderGetPosition());
  EXPECT_EQ(link_.models.feedback->GetPositionCommands(), 1);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Direct_CMD_Par1) & 0xFF, 2u);

  link_.drive.Objects().Set(Row::Abs_Encoder_RxErr, 17);
  ASSERT_FALSE(ClearAbsEncoderRxErr());
  EXPECT_EQ(link_.drive.Objects().Get(Row::Abs_Encoder_RxErr), 0u);
}

TEST_F(FeedbackDriveTest, EncoderCommandStopsAtTheFirstRefusedWrite) {
  link_.drive.InjectFault(test::Refusal(Row::Direct_CMD_Par2));
  SetObjValue(Row::Direct_CMD_Par2, 99);
  EXPECT_TRUE(AbsEncoderSetPosition(5));
  EXPECT_EQ(WrittenRegs(), std::vector<int>{0x4101}); // Par3 and CMD never sent
  EXPECT_EQ(link_.models.feedback->SetPositionCommands(), 0);
  EXPECT_EQ(GetObjValue(Row::Direct_CMD_Par2), 99); // the refused value is not cached
}

TEST_F(FeedbackDriveTest, ModeChangeWritesTheDriveWordAndCachesIt) {
  link_.drive.Objects().Set(Row::Feedback_Settings, 0x2341);
  SetSettings(0x0001);
  ASSERT_EQ(WriteFeedbackMode(3), ModeWriteResult::Ok);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Settings), 0x2343u);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x2343u); // a later Write does not undo it

  sim::Fault refuse = test::Refusal(Row::Feedback_Settings, 16); // the write
  link_.drive.InjectFault(refuse);
  EXPECT_EQ(WriteFeedbackMode(4), ModeWriteResult::WriteFailed);
  EXPECT_EQ(U(Row::Feedback_Settings), 0x2343u);
  link_.drive.ClearFaults();
  refuse.function = 3;
  link_.drive.InjectFault(refuse);
  EXPECT_EQ(WriteFeedbackMode(4), ModeWriteResult::ReadFailed);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Settings), 0x2343u);
}

TEST_F(FeedbackDriveTest, StatusReadReportsWhatFailed) {
  link_.drive.Objects().Set(Row::Feedback_Status, 0x8102);
  link_.drive.Objects().Set(Row::Feedback_Calibration_Phase, 0xFF);
  link_.drive.Objects().Set(Row::Feedback_Actual_Position_Error, static_cast<uint32_t>(-12));
  link_.drive.Objects().Set(Row::Feedback_Actual_Velocity_Error, 345);
  FeedbackStatusView v;
  ASSERT_FALSE(ReadFeedbackStatus(&v));
  EXPECT_TRUE(v.StatusKnown);
  EXPECT_EQ(v.Status, 0x8102);
  EXPECT_EQ(v.CalibrationPhase, "-1");
  EXPECT_EQ(v.PositionError, "-12");
  EXPECT_EQ(v.VelocityError, "345");

  // A failed status read is not an all-clear and keeps the cache; a failed
  // velocity read shows "????".
  sim::Fault refuse;
  refuse.kind = sim::Fault::Exception;
  refuse.exceptionCode = 2;
  refuse.count = -1;
  refuse.row = Row::Feedback_Status;
  link_.drive.InjectFault(refuse);
  refuse.row = Row::Feedback_Actual_Velocity_Error;
  link_.drive.InjectFault(refuse);
  ASSERT_FALSE(ReadFeedbackStatus(&v));
  EXPECT_FALSE(v.StatusKnown);
  EXPECT_EQ(U(Row::Feedback_Status) & 0xFFFF, 0x8102u);
  EXPECT_EQ(v.VelocityError, "????");

  // A failed position-error read ends the refresh with a failure.
  link_.drive.ClearFaults();
  refuse.row = Row::Feedback_Actual_Position_Error;
  link_.drive.InjectFault(refuse);
  link_.drive.ClearJournal();
  EXPECT_TRUE(ReadFeedbackStatus(&v));
  EXPECT_FALSE(v.PositionError.has_value());
  for (const auto &e : link_.drive.Journal())
    EXPECT_NE(e.reg, 0x2830) << "velocity error read after the failure";
}

TEST_F(FeedbackDriveTest, SimulatedCalibrationRunsThroughTheStatusBits) {
  ASSERT_FALSE(StartFeedbackCalibration());
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
  FeedbackStatusView v;
  ASSERT_FALSE(ReadFeedbackStatus(&v));
  EXPECT_TRUE(v.Status & 1u); // "Calibration Execution"
  for (int i = 0; i < 3; ++i)
    ASSERT_FALSE(ReadFeedbackStatus(&v));
  EXPECT_FALSE(v.Status & 1u);
  EXPECT_TRUE(v.Status & (1u << 12)); // "Calibration Attained"
}

} // namespace
} // namespace tavrin
