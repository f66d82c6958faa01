// The motor and working-settings pages as data: fill from the cache and read
// back, the values the pages cannot show, the motor-type rules, the
// feedback/stall exclusion and the steps label with its unit factors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/filling_controls.h"
#include "app/motor_pages.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "tests/support/obj_table.h"

namespace tavrin {
namespace {

// Checks the conversions between cached drive objects and page state by setting object rows,
// filling a state struct, sometimes editing it as a user would, writing it back and comparing the
// rows. The fixture tests go through one shared object table, so a fill must come after the rows
// it reads are set, and an expectation after the write it judges. The two settings pages overlap
// in that table, because some boxes on both show the same bits. The remaining tests need no cached
// rows: they pin table names, list contents, the nesting guard, the exclusion rules and number
// scanning.
constexpr int32_t kMarker = MotorTypeWriteMarker << 8;

// Relies on the default context already being the stepper one: MotorKind 0 with StepperDrive set.
// That is why the other two builders have to clear StepperDrive before setting their own flag.
MotorPageContext Stepper() { return {}; }
MotorPageContext Bldc() {
  MotorPageContext c;
  c.MotorKind = 1;
  c.StepperDrive = false;
  c.BldcDrive = true;
  return c;
}
// DriveMotorType matters for the steps label: with 2 the RPM part is shown, with 3 it is left out,
// as the StepsFactors cases check.
MotorPageContext Blac(int32_t driveMotorType = 2) {
  MotorPageContext c;
  c.MotorKind = 2;
  c.StepperDrive = false;
  c.BlacDrive = true;
  c.DriveMotorType = driveMotorType;
  return c;
}

class MotorPagesTest : public test::DefaultObjTableTest {
protected:
  // Reads the table directly, so an expectation sees what a write really stored and not what a
  // page state holds.
  static int32_t V(int row) { return GetObjValue(row); }
};

TEST(MotorPageRows, GridRowsAreTheTableRowsInOrder) {
  const char *grid[kMotorGridRows] = {"Motor_Step_Angle",
                                      "Motor_Pole_Pairs",
                                      "Min_Current",
                                      "Max_Current",
                                      "Boost_Current",
                                      "Nominal_Current",
                                      "Min_Profile_Velocity",
                                      "Max_Profile_Velocity",
                                      "Profile_Velocity",
                                      "Profile_Acceleration",
                                      "Profile_Deceleration",
                                      "Motor_Start_Delay",
                                      "Motor_Start_Delay_Pulses",
                                      "Motor_R",
                                      "Motor_L",
                                      "I2T_Peak_Current",
                                      "I2T_TMax_Peak_Current",
                                      "Position_Window",
                                      "Position_Window_Time",
                                      "Motor_Stall_Filter_Time",
                                      "Motor_Stall_Max_Err_Angle",
                                      "Braking_Resistor_Value",
                                      "Braking_Resistor_Power",
                                      "Braking_Threshold_ON",
                                      "Braking_Threshold_OFF",
                                      "Braking_Resistor_Overload_Time",
                                      "Motor_Type",
                                      "Time_Gear_RWC"};
  for (int r = 1; r <= kMotorGridRows; ++r) {
    const int obj = MotorGridObjects[static_cast<size_t>(r - 1)];
    EXPECT_STREQ(DrvObjTable[obj].Name, grid[r - 1]) << "grid row " << r;
    // 32-bit rows are exactly the 4-byte objects (row 1 and 27 aside).
    if (r != 1 && r != 27) {
      EXPECT_EQ(MotorGridRowIsWide(r), DrvObjTable[obj].Size == 4) << "grid row " << r;
    }
  }
}

TEST(MotorPageLists, TextsAndValues) {
  int n = 0;
  // The lists carry no length. An entry with empty text ends them, so a real entry may not have an
  // empty text and the terminator may not be dropped.
  while (!StepResolutionList[n].Text.empty())
    ++n;
  EXPECT_EQ(n, 17);
  EXPECT_EQ(StepResolutionList[0].Text, u"1  - 1/1");
  // A search by text and a search by value must land on the same entry, since the fill goes from
  // value to text and the write goes back from text to value.
  EXPECT_EQ(FindNameIndex(StepResolutionList, u"250 - 1/250"),
            FindKeyIndex(StepResolutionList, 250));
  EXPECT_EQ(StepResolutionList[FindKeyIndex(StepResolutionList, 65535)].Text, u"65535 - 65536");
  n = 0;
  while (!PolePairsList[n].Text.empty()) {
    // The row is shown as a number and scanned back as one.
    int32_t v = 0;
    // Copying char16_t units into a narrow string keeps the text intact only because these entries
    // are plain ASCII digits.
    std::string t(PolePairsList[n].Text.begin(), PolePairsList[n].Text.end());
    EXPECT_TRUE(ScanCellInt(t, &v));
    EXPECT_EQ(v, PolePairsList[n].Value);
    ++n;
  }
  EXPECT_EQ(n, 18);
  for (int i = 0; i < 6; ++i) {
    // Position, value and leading digit agree for the six types, so the number scanned from a cell
    // such as "3 - Brushless DC" is itself the type value.
    EXPECT_EQ(MotorTypeList[i].Value, i);
    EXPECT_EQ(static_cast<int>(MotorTypeList[i].Text[0] - u'0'), i);
  }
  EXPECT_TRUE(MotorTypeList[6].Text.empty());
}

TEST(FillingControlsCounter, NestedFillsKeepTheMarker) {
  // Starts from zero on purpose: a guard still held from elsewhere would keep the marker set and
  // make the final check fail for an unrelated reason.
  ASSERT_EQ(FillingControls, 0);
  {
    const FillingGuard outer;
    {
      const FillingGuard inner;
      // The nesting depth matters, not just on or off. With a simple flag, leaving this scope
      // would mark the outer fill as finished while it is still running.
      EXPECT_TRUE(FillingControls);
    }
    EXPECT_TRUE(FillingControls) << "an inner fill cleared the outer one's marker";
  }
  EXPECT_FALSE(FillingControls);
}

// --- Working settings ------------------------------------------------------------

// Every value of the two 16-bit objects, and every value of the additional
// word the page shows, come back bit for bit (bits no box stands for and
// the upper half of the slot included).
TEST_F(MotorPagesTest, WorkingSettingsRoundTripEveryValue) {
  for (int row : {Row::Drive_Working_Settings, Row::Drive_Working_Settings_Extended}) {
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
      const int32_t cached = static_cast<int32_t>(v | 0x5A5A0000u);
      SetObjValue(row, cached);
      WorkingSettingsToCache(WorkingSettingsFromCache(Stepper()));
      ASSERT_EQ(V(row), cached) << DrvObjTable[row].Name << " " << v;
    }
  }
  for (uint32_t v = 0; v < 32; ++v) {
    if (v & 4)
      continue; // bit 2 is not on the page
    SetObjValue(Row::Drive_Working_Settings_Additional, static_cast<int32_t>(v));
    const WorkingSettingsState s = WorkingSettingsFromCache(Stepper());
    EXPECT_EQ(s.DutyCycleIndex, static_cast<int>(v & 3));
    WorkingSettingsToCache(s);
    EXPECT_EQ(V(Row::Drive_Working_Settings_Additional), static_cast<int32_t>(v));
  }
}

TEST_F(MotorPagesTest, WorkingSettingsBoxesFollowTheirBits) {
  SetObjValue(Row::Drive_Working_Settings, 0);
  SetObjValue(Row::Drive_Working_Settings_Extended, 0);
  SetObjValue(Row::Drive_Working_Settings_Additional, 0);
  const struct {
    int box;
    int row;
    uint32_t value;
  } cases[] = {
      {WsBox::WS_FLSW, Row::Drive_Working_Settings, 1u << 0},
      {WsBox::WS_MFC, Row::Drive_Working_Settings, 1u << 4},
      {WsBox::WS_DDOFH, Row::Drive_Working_Settings, 1u << 7},
      {WsBox::WS_MEG, Row::Drive_Working_Settings, 1u << 12},
      {WsBox::WSE_BIT1, Row::Drive_Working_Settings_Extended, 1u << 1},
      {WsBox::WSE_BIT13, Row::Drive_Working_Settings_Extended, 1u << 13},
      {WsBox::WSE_BIT14, Row::Drive_Working_Settings_Extended, 1u << 14},
      {WsBox::WSA_B3, Row::Drive_Working_Settings_Additional, 1u << 3},
      {WsBox::WSA_B4, Row::Drive_Working_Settings_Additional, 1u << 4},
  };
  for (const auto &c : cases) {
    WorkingSettingsState s;
    s.Checked[c.box] = true;
    WorkingSettingsToCache(s);
    EXPECT_EQ(static_cast<uint32_t>(V(c.row)), c.value) << WorkingSettingsBoxes[c.box].Name;
    SetObjValue(c.row, 0);
  }
  WorkingSettingsState s;
  s.DutyCycleIndex = 3;
  WorkingSettingsToCache(s);
  EXPECT_EQ(V(Row::Drive_Working_Settings_Additional), 3);
}

TEST_F(MotorPagesTest, ReadClearsTheAdditionalBitsThePageLacks) {
  SetObjValue(Row::Drive_Working_Settings_Additional, static_cast<int32_t>(0xFFFFFFFFu));
  WorkingSettingsToCache(WorkingSettingsFromCache(Stepper()));
  EXPECT_EQ(V(Row::Drive_Working_Settings_Additional), 0x1B);
}

TEST_F(MotorPagesTest, ModelsWithoutFeedbackCheckShowItUntickedAndClearItOnRead) {
  for (int code : {70, 102, 134, 71}) {
    SetObjValue(Row::Drive_Working_Settings, 0x10);
    MotorPageContext ctx;
    ctx.ModelDriveCode = code;
    const WorkingSettingsState s = WorkingSettingsFromCache(ctx);
    const bool lacks = code != 71;
    EXPECT_EQ(s.Checked[WsBox::WS_MFC], !lacks) << code;
    EXPECT_EQ(s.FeedbackTabVisible, !lacks) << code;
    EXPECT_EQ(V(Row::Drive_Working_Settings), 0x10) << "the fill changed the cache";
    WorkingSettingsToCache(s);
    EXPECT_EQ(V(Row::Drive_Working_Settings), lacks ? 0 : 0x10) << code;
  }
}

// --- Clock/direction tab -------------------------------------------------------------

TEST_F(MotorPagesTest, ModalityPairs) {
  const struct {
    int32_t counter, gear;
    int index;
    int32_t counterOut, gearOut;
  } cases[] = {
      {10, 0, 1, 10, 30}, {10, 77, 1, 10, 30}, {2, 11, 2, 2, 11},
      {2, 20, 0, 2, 20},  {0, 11, 0, 2, 20},   {2, 30, 0, 2, 20},
  };
  for (const auto &c : cases) {
    SetObjValue(Row::Counter_Config_1, c.counter);
    SetObjValue(Row::Motor_Gear_Type, c.gear);
    const MotorOptionsState s = MotorOptionsFromCache();
    EXPECT_EQ(s.ModalityIndex, c.index) << c.counter << "," << c.gear;
    MotorOptionsToCache(s);
    EXPECT_EQ(V(Row::Counter_Config_1), c.counterOut);
    EXPECT_EQ(V(Row::Motor_Gear_Type), c.gearOut);
  }
}

TEST_F(MotorPagesTest, MotorOptionsRoundTripEveryValue) {
  SetObjValue(Row::Counter_Config_1, 2);
  SetObjValue(Row::Motor_Gear_Type, 20);
  for (int row : {Row::Drive_Working_Settings, Row::Drive_Working_Settings_Extended,
                  Row::B0_Digital_Inputs_Polarity}) {
    for (uint32_t v = 0; v <= 0xFFFF; ++v) {
      SetObjValue(row, static_cast<int32_t>(v));
      MotorOptionsToCache(MotorOptionsFromCache());
      ASSERT_EQ(V(row), static_cast<int32_t>(v)) << DrvObjTable[row].Name;
    }
  }
  SetObjValue(Row::Drive_Working_Settings, 0x10);
  EXPECT_TRUE(MotorOptionsFromCache().FeedbackTabVisible);
  SetObjValue(Row::Drive_Working_Settings, 0);
  EXPECT_FALSE(MotorOptionsFromCache().FeedbackTabVisible);
}

// --- Feedback and stall detection ------------------------------------------------------

TEST(FeedbackStallExclusion, TickingOneSideUnticksTheOther) {
  // Boxes: WsBox::WS_MFC, MoBox::MOT_FDB_EN, MoBox::MOT_MSD_EN, WsBox::WSE_BIT13 before and after;
  // the Feedback tab before and after.
  const struct {
    // The box that was just changed. Its new value must already be in the state before the call,
    // because the rule looks at whether it is now ticked or unticked.
    ExclusionSource source;
    // Digits stand for the boxes in the order given above. In the first case "1011" has WS_MFC
    // newly ticked, so both stall boxes are cleared, the tab appears and MOT_FDB_EN stays as it
    // was, giving "1000".
    const char *before;
    bool tabBefore;
    const char *after;
    bool tabAfter;
  } cases[] = {
      {ExclusionSource::WS_MFC, "1011", false, "1000", true},
      {ExclusionSource::WS_MFC, "0011", true, "0011", false}, // unticked: only the tab
      {ExclusionSource::MOT_FDB_EN, "0111", false, "0100", true},
      {ExclusionSource::MOT_MSD_EN, "1110", true, "0010", false},
      {ExclusionSource::MOT_MSD_EN, "1101", true, "1101", true}, // unticked: nothing
      {ExclusionSource::MOT_RL_DET, "0110", true, "0010", false},
      {ExclusionSource::WSE_BIT13, "1101", true, "0001", false},
      {ExclusionSource::WSE_BIT13, "0001", true, "0001", true}, // no feedback box to untick
      {ExclusionSource::WSE_BIT13, "1100", true, "1100", true}, // unticked: nothing
  };
  for (const auto &c : cases) {
    WorkingSettingsState ws;
    MotorOptionsState mo;
    ws.Checked[WsBox::WS_MFC] = c.before[0] == '1';
    mo.Checked[MoBox::MOT_FDB_EN] = c.before[1] == '1';
    mo.Checked[MoBox::MOT_MSD_EN] = c.before[2] == '1';
    ws.Checked[WsBox::WSE_BIT13] = c.before[3] == '1';
    bool tab = c.tabBefore;
    // Changes both states and the tab flag in place. MOT_RL_DET is not among the four boxes
    // compared, yet with MOT_MSD_EN ticked it unticks the feedback side just as the stall box
    // does.
    ApplyFeedbackStallExclusion(c.source, ws, mo, tab);
    const std::string after = {
        ws.Checked[WsBox::WS_MFC] ? '1' : '0', mo.Checked[MoBox::MOT_FDB_EN] ? '1' : '0',
        mo.Checked[MoBox::MOT_MSD_EN] ? '1' : '0', ws.Checked[WsBox::WSE_BIT13] ? '1' : '0'};
    EXPECT_EQ(after, c.after) << static_cast<int>(c.source) << " " << c.before;
    EXPECT_EQ(tab, c.tabAfter) << static_cast<int>(c.source) << " " << c.before;
  }
}

// Both bits set in the cache (the drive allows it): the fill shows them as
// they are and a read gives both back; the exclusion is the user's clicks'.
TEST_F(MotorPagesTest, FillDoesNotResolveFeedbackAgainstStall) {
  SetObjValue(Row::Drive_Working_Settings, 0x10);
  SetObjValue(Row::Drive_Working_Settings_Extended, 1 << 13);
  const WorkingSettingsState ws = WorkingSettingsFromCache(Stepper());
  const MotorOptionsState mo = MotorOptionsFromCache();
  EXPECT_TRUE(ws.Checked[WsBox::WS_MFC] && ws.Checked[WsBox::WSE_BIT13]);
  EXPECT_TRUE(mo.Checked[MoBox::MOT_FDB_EN] && mo.Checked[MoBox::MOT_MSD_EN]);
  WorkingSettingsToCache(ws);
  MotorOptionsToCache(mo);
  EXPECT_EQ(V(Row::Drive_Working_Settings), 0x10);
  EXPECT_EQ(V(Row::Drive_Working_Settings_Extended), 1 << 13);
}

// --- Motor grid ------------------------------------------------------------------------------

TEST_F(MotorPagesTest, GridRoundTripKeepsEveryValueItShows) {
  // Awkward values: upper halves in 16-bit slots, sign bits, extremes.
  const int32_t values[] = {
      0, 1, 0x7FFF, 0x8000, 0xFFFF, static_cast<int32_t>(0xABCD1234), -1, INT32_MIN, INT32_MAX};
  for (const MotorPageContext &ctx : {Stepper(), Bldc(), Blac()}) {
    for (int32_t v : values) {
      for (int r = 2; r <= kMotorGridRows; ++r)
        if (r != 27)
          SetObjValue(MotorGridObjects[static_cast<size_t>(r - 1)], v);
      if (MotorResolutionRow(ctx.MotorKind))
        SetObjValue(Row::Motor_Resolution, v);
      const std::vector<int32_t> before = Snapshot();
      MotorGridToCache(MotorGridFromCache(ctx), ctx);
      const std::vector<int32_t> after = Snapshot();
      for (int row = 0; row < kDrvObjRows; ++row)
        if (row != Row::Motor_Type) {
          ASSERT_EQ(after[static_cast<size_t>(row)], before[static_cast<size_t>(row)])
              << DrvObjTable[row].Name << " value " << v << " kind " << ctx.MotorKind;
        }
    }
  }
}

TEST_F(MotorPagesTest, GridFormats) {
  SetObjValue(Row::Max_Current, static_cast<int32_t>(0x0001FFFF)); // %hu
  SetObjValue(Row::Motor_R, -5);                                   // %i
  const MotorGridState s = MotorGridFromCache(Stepper());
  EXPECT_EQ(s.Cells[3], "65535");
  EXPECT_EQ(s.Cells[13], "-5");
}

TEST_F(MotorPagesTest, EveryStepResolutionRowRoundTrips) {
  for (int i = 0; !StepResolutionList[i].Text.empty(); ++i) {
    SetObjValue(Row::Motor_Step_Angle, StepResolutionList[i].Value);
    MotorGridState s = MotorGridFromCache(Stepper());
    EXPECT_EQ(s.Cells[0],
              std::string(StepResolutionList[i].Text.begin(), StepResolutionList[i].Text.end()));
    SetObjValue(Row::Motor_Step_Angle, 0);
    MotorGridToCache(s, Stepper());
    EXPECT_EQ(V(Row::Motor_Step_Angle), StepResolutionList[i].Value);
  }
}

TEST_F(MotorPagesTest, StepAngleTheListLacks) {
  // Shown empty; kept while the user leaves the cell alone.
  SetObjValue(Row::Motor_Step_Angle, 0x00030007);
  MotorGridState s = MotorGridFromCache(Stepper());
  EXPECT_EQ(s.Cells[0], "");
  MotorGridToCache(s, Stepper());
  EXPECT_EQ(V(Row::Motor_Step_Angle), 0x00030007);
  // A text not in the list clears the low 16 bits.
  s.Cells[0] = "3 - 1/3";
  MotorGridToCache(s, Stepper());
  EXPECT_EQ(V(Row::Motor_Step_Angle), 0x00030000);
  // A list text, any case, takes the row's value (32 bits).
  s.Cells[0] = "16 - 1/16";
  MotorGridToCache(s, Stepper());
  EXPECT_EQ(V(Row::Motor_Step_Angle), 16);
  // A shown value the user empties is cleared as well.
  SetObjValue(Row::Motor_Step_Angle, 8);
  s = MotorGridFromCache(Stepper());
  s.Cells[0].clear();
  MotorGridToCache(s, Stepper());
  EXPECT_EQ(V(Row::Motor_Step_Angle), 0);
}

TEST_F(MotorPagesTest, StepperOnCiA402ClearsTheResolution) {
  SetObjValue(Row::Motor_Resolution, 4000);
  MotorPageContext ctx = Stepper();
  MotorGridToCache(MotorGridFromCache(ctx), ctx);
  EXPECT_EQ(V(Row::Motor_Resolution), 4000);
  ctx.Ds402Mode = true;
  MotorGridToCache(MotorGridFromCache(ctx), ctx);
  EXPECT_EQ(V(Row::Motor_Resolution), 0);
}

TEST_F(MotorPagesTest, ACellWithoutANumberKeepsItsObject) {
  SetObjValue(Row::Max_Current, 1000);
  SetObjValue(Row::Min_Current, 300);
  SetObjValue(Row::Profile_Velocity, 20000);
  MotorGridState s = MotorGridFromCache(Stepper());
  s.Cells[2] = "400";  // Min_Current
  s.Cells[3] = "abc";  // Max_Current: does not take the row above's value
  s.Cells[8] = " 12x"; // Profile_Velocity: the leading number
  MotorGridToCache(s, Stepper());
  EXPECT_EQ(V(Row::Min_Current), 400);
  EXPECT_EQ(V(Row::Max_Current), 1000);
  EXPECT_EQ(V(Row::Profile_Velocity), 12);
}

// --- Motor type -------------------------------------------------------------------------------

TEST_F(MotorPagesTest, MotorTypeFillDropsTheHighByteAndShowsTheListText) {
  SetObjValue(Row::Motor_Type, static_cast<int32_t>(0x0001A503));
  EXPECT_EQ(MotorGridFromCache(Bldc()).Cells[26], "3 - Brushless DC");
  EXPECT_EQ(V(Row::Motor_Type), 0x00010003);
}

TEST_F(MotorPagesTest, MotorTypeRules) {
  const struct {
    const char *family;
    int32_t cached; // low byte
    const char *cell;
    int32_t stored; // low 16 bits after the read
  } cases[] = {
      {"stepper", 0, "5 - Stepper 5P", kMarker | 5},
      {"stepper", 1, "3 - Brushless DC", 1}, // not allowed: the cached allowed type stays
      {"stepper", 3, "2 - Brushless AC", kMarker | 0},
      {"bldc", 3, "0 - Stepper 2P", 3},
      {"bldc", 4, "0 - Stepper 2P", 4},
      {"bldc", 0, "0 - Stepper 2P", kMarker | 3},
      {"bldc", 2, "4 - Brushed DC", kMarker | 4},
      {"blac", 1, "3 - Brushless DC", kMarker | 3},
      {"blac", 5, "1 - Stepper 3P", kMarker | 2},
      {"blac", 2, "", 2},           // emptied by the user, no number: the cached allowed stays
      {"bldc", 0, "", kMarker | 3}, // ... or the family's default
  };
  for (const auto &c : cases) {
    const std::string fam = c.family;
    const MotorPageContext ctx = fam == "stepper" ? Stepper() : fam == "bldc" ? Bldc() : Blac();
    SetObjValue(Row::Motor_Type, 0x00070000 | c.cached);
    MotorGridState s = MotorGridFromCache(ctx);
    s.Cells[26] = c.cell;
    MotorGridToCache(s, ctx);
    EXPECT_EQ(V(Row::Motor_Type), 0x00070000 | c.stored)
        << c.family << " cached " << c.cached << " cell '" << c.cell << "'";
  }
}

TEST_F(MotorPagesTest, MotorTypeRoundTripOfEveryListRow) {
  for (const MotorPageContext &ctx : {Stepper(), Bldc(), Blac()}) {
    for (int t = 0; t < 6; ++t) {
      SetObjValue(Row::Motor_Type, t);
      MotorGridToCache(MotorGridFromCache(ctx), ctx);
      const int32_t v = V(Row::Motor_Type);
      // An allowed type goes back with the marker; another becomes the
      // family's default.
      EXPECT_EQ(v >> 8, MotorTypeWriteMarker) << ctx.MotorKind << " " << t;
      const bool allowed = ctx.MotorKind == 0   ? (t == 0 || t == 1 || t == 4 || t == 5)
                           : ctx.MotorKind == 1 ? (t == 3 || t == 4)
                                                : (t == 2 || t == 3);
      EXPECT_EQ(v & 0xFF, allowed ? t
                                  : (ctx.MotorKind == 0   ? 0
                                     : ctx.MotorKind == 1 ? 3
                                                          : 2))
          << ctx.MotorKind << " " << t;
    }
  }
}

TEST_F(MotorPagesTest, MotorTypeTheListLacksIsKept) {
  SetObjValue(Row::Motor_Type, 0x0009);
  const MotorGridState s = MotorGridFromCache(Bldc());
  EXPECT_EQ(s.Cells[26], "");
  MotorGridToCache(s, Bldc());
  EXPECT_EQ(V(Row::Motor_Type), 0x0009);
}

TEST_F(MotorPagesTest, NoFamilyFlagLeavesTheTypeAlone) {
  MotorPageContext ctx = Stepper();
  ctx.StepperDrive = false;
  SetObjValue(Row::Motor_Type, 2);
  MotorGridToCache(MotorGridFromCache(ctx), ctx);
  EXPECT_EQ(V(Row::Motor_Type), 2);
}

// --- Steps label and factors ------------------------------------------------------------------

TEST_F(MotorPagesTest, StepsFactors) {
  const struct {
    int32_t actual, spr;
    MotorPageContext ctx;
    const char *label;
    int32_t vel, pos;
  } cases[] = {
      {0, 0, Stepper(), "1 motor turn = 65536 steps, 1 RPM = 1092.27 Hz", 1092, 65536},
      {0, 1600, Stepper(), "1 motor turn = 1600 steps, 1 RPM = 26.67 Hz", 26, 1600},
      {4000, 1600, Stepper(), "1 motor turn = 4000 steps, 1 RPM = 66.67 Hz", 66, 4000},
      {0, 0x10640, Stepper(), "1 motor turn = 1600 steps, 1 RPM = 26.67 Hz", 26, 1600},
      {0, 1600, Bldc(), "1 motor turn = 1600 steps", 26, 1600},
      {0, 1600, Blac(3), "1 motor turn = 1600 steps", 26, 1600},
      {0, 1600, Blac(2), "1 motor turn = 1600 steps, 1 RPM = 26.67 Hz", 26, 1600},
      // Fewer than 60 steps a turn: VelUnitsPerRpm is 0.
      {50, 0, Stepper(), "1 motor turn = 50 steps, 1 RPM = 0.83 Hz", 0, 50},
  };
  for (const auto &c : cases) {
    SetObjValue(Row::Motor_Actual_Resolution, c.actual);
    SetObjValue(Row::Motor_SPR, c.spr);
    EXPECT_EQ(ShowStepsFactors(c.ctx), c.label);
    EXPECT_EQ(VelUnitsPerRpm, c.vel) << c.label;
    EXPECT_EQ(PosUnitsPerTurn, c.pos) << c.label;
  }
}

TEST(CellNumbers, ScanLikePercentD) {
  const struct {
    // Accepted numbers run from INT32_MIN up to the largest unsigned 32-bit value, which wraps:
    // 4294967295 gives -1. One step beyond either end is refused, and "1,5" stops at the comma.
    const char *text;
    bool ok;
    int32_t value;
  } cases[] = {
      {"12", true, 12},         {"  -5", true, -5},
      {"+7", true, 7},          {"12ab", true, 12},
      {"1,5", true, 1},         {"", false, 0},
      {"abc", false, 0},        {"-", false, 0},
      {"4294967295", true, -1}, {"-2147483648", true, INT32_MIN},
      {"4294967296", false, 0}, {"-2147483649", false, 0},
  };
  for (const auto &c : cases) {
    // 99 is none of the expected values, so it reveals a failed scan that still writes its output.
    // Callers depend on the output staying untouched.
    int32_t v = 99;
    EXPECT_EQ(ScanCellInt(c.text, &v), c.ok) << c.text;
    EXPECT_EQ(v, c.ok ? c.value : 99) << c.text;
  }
}

} // namespace
} // namespace tavrin
