// The window's adaptation to a drive model and configuration (flags, units,
// pages, lamps, switches), the configurations offered per model, and the
// model detection from a drive's identity.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/model_adaptation.h"
#include "link/drive_ident.h"

namespace tavrin {
namespace {

// Looks a model up by its exact name and returns its index in DriveModelTable. An unknown name
// records a failure without stopping the test and yields row 0, so mismatches reported after "no
// model row of that name" may only follow from the first model having been used instead.
int Row(std::u16string_view name) {
  for (int i = 0; i < DriveModelCount(); ++i)
    if (name == DriveModelTable[i].Name)
      return i;
  ADD_FAILURE() << "no model row of that name";
  return 0;
}

// Runs PlanDriveModel on a named model, with defaults that stand for no data from a connected
// drive. The Drive member is filled by position, and type and driveCode are both integers, so
// swapping those two would still compile and quietly test the wrong case.
ModelViewPlan Plan(std::u16string_view model, int32_t config, char letter = 0, int type = 0,
                   bool rpm = false, int32_t driveCode = 0, bool ckDir = false) {
  AdaptationInputs in;
  in.ModelRow = Row(model);
  in.ConfigCode = config;
  in.Drive = {letter, type, driveCode};
  in.SpeedRpmTicked = rpm;
  in.CkDirApplication = ckDir;
  return PlanDriveModel(in);
}

// "1" visible, "0" hidden, "-" untouched.
std::string Vis(const ModelViewPlan &p, std::initializer_list<const char *> names) {
  // The result has one character per name in the order given, so an expected string is tied to the
  // name list at its call: reordering the names means reordering the digits.
  std::string s;
  for (const char *n : names) {
    // Two questions are asked of the optional: whether the plan decides on this control, and if
    // so, whether it shows it. Keeping "-" apart from "0" matters because a control the plan does
    // not touch keeps whatever state it had before.
    const std::optional<bool> v = p.Visible(n);
    s += v ? (*v ? '1' : '0') : '-';
  }
  return s;
}

// The rows below fill this struct by position. The first five fields are the input to Plan, the
// rest is the expected plan.
struct FamilyCase {
  const char16_t *model;
  int32_t config;
  char letter;
  int type;
  bool rpm;
  // Expected: kind, ds402, pdrive, speed, velocity, position, accel, current
  int kind;
  // ds402 is also the expected value of Ds402Factors and of the visibility of DISABLE_RXPDO, so
  // one column checks three results.
  bool ds402, pdrive;
  const char *speed, *velocity, *position, *accel, *current;
  // TabDS402, TabProfiDrive, TabBLDCHall, TabSheet2, TabProfiNET, SPEED_MU
  const char *tabs;
  // True in exactly the rows whose kind is not 0.
  bool resolutionRow;
};

TEST(ModelAdaptation, FlagsUnitsAndPagesFollowModelConfigurationAndDrive) {
  const FamilyCase cases[] = {
      // Stepper on CANopen, plain and CiA 402, and with rpm ticked.
      {u"P3-1 CO", 0x300, 0, 0, false, 0, false, false, "Hz", "Hz", "steps", "ms", "mA", "000101", false},
      {u"P3-1 CO", 0x300, 0, 0, true, 0, false, false, "rpm", "Hz", "steps", "ms", "mA", "000101", false},
      {u"P3-1 CO", 0x380, 0, 0, true, 0, true, false, "v.u.", "v.u.", "p.u.", "a.u.", "mA", "100100", false},
      // CiA 402 over ProfiNET: PROFIdrive page instead of the DS402 page.
      {u"P1609-1 PN", 0x981, 0, 0, false, 0, true, true, "v.u.", "v.u.", "p.u.", "a.u.", "mA", "010010", false},
      {u"P1609-1 PN", 0x900, 0, 0, false, 0, false, false, "Hz", "Hz", "steps", "ms", "mA", "000011", false},
      // BLDC model: hall tab, no speed unit choice.
      {u"P1808-1 CO", 0x300, 0, 0, true, 1, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "mA", "001100", true},
      // BLAC model with drive code 121: current in 0.01 A.
      {u"P1832-1 CO", 0x300, 0, 0, false, 2, false, false, "Hz", "Hz", "steps", "ms", "0.01 A", "000101", true},
      // A stepper model whose drive reports letter B, type 2: BLAC.
      {u"P3-1 CO", 0x300, 'B', 2, false, 2, false, false, "Hz", "Hz", "steps", "ms", "mA", "000101", true},
      {u"P3-1 CO", 0x300, 'B', 3, false, 1, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "mA", "001100", true},
      // Letter D makes only the listed drive codes BLDC (93 yes, 50 no).
      {u"P1652-1 CO", 0x300, 'D', 0, false, 1, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "mA", "001100", true},
      {u"P3-1 CO", 0x300, 'D', 0, false, 0, false, false, "Hz", "Hz", "steps", "ms", "mA", "000101", false},
      {u"P1832-1 CO", 0x300, 'R', 0, false, 1, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "0.01 A", "001100", true},
      {u"P1832-1 CO", 0x300, 'U', 0, false, 0, false, false, "Hz", "Hz", "steps", "ms", "0.01 A", "000101", false},
      {u"P3-1 CO", 0x300, 'U', 4, false, 1, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "mA", "001100", true},
      // Motor type 3 on a stepper: BLDC units, stepper still.
      {u"P3-1 CO", 0x300, 'C', 3, true, 0, false, false, "0.01 rpm", "0.01 rpm", "steps", "ms", "mA", "000100", false},
  };
  for (const FamilyCase &c : cases) {
    // The model name is copied character by character, which suits the plain ASCII names used
    // here. The configuration appears in decimal, so 0x300 is reported as 768.
    SCOPED_TRACE(std::string(c.model, c.model + std::char_traits<char16_t>::length(c.model)) +
                 " config " + std::to_string(c.config) + " letter " + std::string(1, c.letter));
    const ModelViewPlan p = Plan(c.model, c.config, c.letter, c.type, c.rpm);
    // Kind 0 is a stepper, 1 is BLDC and 2 is BLAC. Checking the three flags against the same
    // number also proves that exactly one of them is set.
    EXPECT_EQ(p.Flags.MotorKind, c.kind);
    EXPECT_EQ(p.Flags.StepperDrive, c.kind == 0);
    EXPECT_EQ(p.Flags.BldcDrive, c.kind == 1);
    EXPECT_EQ(p.Flags.BlacDrive, c.kind == 2);
    EXPECT_EQ(p.Flags.Ds402Mode, c.ds402);
    EXPECT_EQ(p.Flags.PDriveMode, c.pdrive);
    EXPECT_EQ(p.Units.Speed, c.speed);
    EXPECT_EQ(p.Units.Velocity, c.velocity);
    EXPECT_EQ(p.Units.Position, c.position);
    EXPECT_EQ(p.Units.Acceleration, c.accel);
    EXPECT_EQ(p.Units.Current, c.current);
    EXPECT_EQ(Vis(p, {"TabDS402", "TabProfiDrive", "TabBLDCHall", "TabSheet2", "TabProfiNET",
                      "SPEED_MU"}),
              c.tabs);
    EXPECT_EQ(p.MotorResolutionRow, c.resolutionRow);
    EXPECT_EQ(p.Ds402Factors, c.ds402);
    // An empty optional is not equal to false, so this fails if the plan leaves the control
    // untouched: it must be hidden explicitly outside CiA 402 mode.
    EXPECT_EQ(p.Get("DISABLE_RXPDO", ControlProp::Visible), c.ds402);
    // The speed unit is forced to Hz wherever the rpm choice does not apply.
    EXPECT_EQ(p.Get("SPEED_MU_HZ", ControlProp::Checked).value_or(false),
              c.ds402 || c.kind == 1 || c.type == 3);
  }
}

TEST(ModelAdaptation, UnitLabelsGridKeysAndWiringCaptions) {
  // This model is used because its current unit is 0.01 A, unlike the mA of the P3-1 CO, so a
  // caption with a fixed mA in it would be noticed.
  const ModelViewPlan p = Plan(u"P1832-1 CO", 0x300);
  EXPECT_EQ(*p.Caption("Label296"), "0.01 A");
  EXPECT_EQ(*p.Caption("Label272"), "Hz");
  EXPECT_EQ(*p.Caption("Label292"), "ms");
  EXPECT_EQ(*p.Caption("Label66"), "steps");
  // Finds the key text planned for one object of one grid. A missing entry returns "absent", which
  // shows up in the failure message and cannot equal an expected key.
  auto key = [&](const char *grid, const char *object) {
    for (const GridKeySetting &k : p.GridKeys)
      if (k.Grid == grid && k.Object == object)
        return k.Key;
    return std::string("absent");
  };
  EXPECT_EQ(key("MOT_Grid", "Max_Current"), "Max_Current (0.01 A)");
  EXPECT_EQ(key("MOT_Grid", "Profile_Velocity"), "Profile_Velocity (Hz)");
  EXPECT_EQ(key("MOT_Grid", "Profile_Deceleration"), "Profile_Deceleration (ms)");
  EXPECT_EQ(key("MOT_Grid", "Position_Window"), "Position_Window (steps)");
  EXPECT_EQ(key("FDB_Grid", "Feedback_Calibration_Current"), "Feedback_Calibration_Current (0.01 A)");
  // Five keys are compared by text above; the total catches an entry that was added, lost or
  // duplicated among the others.
  EXPECT_EQ(p.GridKeys.size(), 14u);

  const std::vector<std::string> captions = WiringCheckUnitCaptions(p.Units);
  // Must stop the test on a mismatch, since the lines below index up to element 7. The captions
  // are compared exactly, including the blank before the bracket that the first has and the last
  // two lack.
  ASSERT_EQ(captions.size(), 8u);
  EXPECT_EQ(captions[0], "Nominal Current [0.01 A]: ");
  EXPECT_EQ(captions[6], "Max Current[0.01 A]: ");
  EXPECT_EQ(captions[7], "Motor Start Delay Pulses[steps]: ");
}

// 0x123 and 0 stand for codes without a table row. The expected rows are looked up by code rather
// than written as numbers, so inserting configurations into the table does not break the test. The
// EC model falls back to 0x400 even though only 0x680 and 0x690 are offered for it.
TEST(ModelAdaptation, UnknownConfigurationFallsBackByTheModelsBus) {
  EXPECT_EQ(Plan(u"P3-1 CO", 0x123).ConfigRow, FindDriveConfig(0x300));
  EXPECT_EQ(Plan(u"P4-1 MB", 0x123).ConfigRow, FindDriveConfig(0x400));
  EXPECT_EQ(Plan(u"P5-1 MB-CO", 0x123).ConfigRow, FindDriveConfig(0x400));
  EXPECT_EQ(Plan(u"P1574-1 EC", 0).ConfigRow, FindDriveConfig(0x400));
  // A code in the table is used as it is, whatever the model.
  EXPECT_EQ(Plan(u"P4-1 MB", 0x380).ConfigRow, FindDriveConfig(0x380));
  // A row outside the table adapts to the first model.
  AdaptationInputs in;
  // Valid rows run from 0 to DriveModelCount() - 1, so this index lies past the end whatever the
  // size of the table.
  in.ModelRow = DriveModelCount() + 3;
  EXPECT_EQ(PlanDriveModel(in).ModelRow, 0);
}

TEST(ModelAdaptation, ClockDirectionAndUserApplicationPages) {
  struct Case {
    const char16_t *model;
    int32_t config;
    // The clock-direction flag going into the plan; ckDir below is the flag that comes out. They
    // differ in two rows: P16-1 sets it by itself, and configuration 0x300 clears it.
    bool ckDirFromConnect;
    bool ckDir, app;
    // TabCKDIRWS, DISABLE_CKDIR, TabSheet1, TabSheet7, TabSheet8, TabVarAlias,
    // TabSheet5, TabSheet6, APPL_UPDATE, Label280
    const char *pages;
  };
  const Case cases[] = {
      {u"P16-1", 0x490, false, true, true, "1100001111"}, // the model runs it
      {u"P3-1 CO", 0x300, true, false, false, "0011111100"}, // cleared: no application
      {u"P3-1 CO", 0x390, true, true, true, "1100001111"},  // kept from the connect
      {u"P3-1 CO", 0x390, false, false, true, "0011111111"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.pages);
    const ModelViewPlan p = Plan(c.model, c.config, 0, 0, false, 0, c.ckDirFromConnect);
    EXPECT_EQ(p.Flags.CkDirApplication, c.ckDir);
    EXPECT_EQ(p.Flags.PlcApplication, c.app);
    // In the expected strings the first two characters follow ckDir and the next four are their
    // opposite, because the clock-direction page replaces those sheets. TabSheet5 and TabSheet6
    // stay visible in each row, and the last two characters follow app.
    EXPECT_EQ(Vis(p, {"TabCKDIRWS", "DISABLE_CKDIR", "TabSheet1", "TabSheet7", "TabSheet8",
                      "TabVarAlias", "TabSheet5", "TabSheet6", "APPL_UPDATE", "Label280"}),
              c.pages);
  }
}

// The two P1801-65 rows differ only in the drive code: 132 brings up TabSheetZRN00 and Panel5, 0
// brings up neither. The customer pages therefore depend on what the drive reported and not on the
// chosen model alone.
TEST(ModelAdaptation, UserApplicationOnlyDrivesShowTheirCustomerPagesOnly) {
  struct Case {
    const char16_t *model;
    int32_t driveCode; // what the connected drive reported
    bool tool;
    // TabSheetKZ8, TabSheetZRN00, Panel5
    const char *custom;
  };
  const Case cases[] = {
      {u"P1793-65", 51, false, "101"},
      {u"P1795-65", 68, true, "000"},
      {u"P1796-65", 90, true, "101"},
      {u"P1801-65", 132, true, "011"},
      {u"P1801-65", 0, true, "000"}, // chosen off line: no drive code yet
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.custom);
    const ModelViewPlan p = Plan(c.model, 0x200, 0, 0, false, c.driveCode);
    EXPECT_TRUE(p.Flags.PlcOnlyDrive);
    EXPECT_EQ(p.Flags.PlcToolDrive, c.tool);
    EXPECT_EQ(Vis(p, {"TabSheetKZ8", "TabSheetZRN00", "Panel5"}), c.custom);
    // Thirteen zeros for thirteen controls. A "-" would not do here, as a page shown for the
    // previously chosen model would then remain on the window.
    EXPECT_EQ(Vis(p, {"TabSheet1", "TabCKDIRWS", "TabSheet3", "TabSheet5", "TabSheet6",
                      "TabVarAlias", "GroupBox2", "PageControlTabs", "Panel4", "ButtonDiag",
                      "BitBtn19", "BitBtn16", kDriveInfoScrollBar}),
              "0000000000000");
  }
  // An ordinary drive: no customer pages, everything else shown.
  const ModelViewPlan p = Plan(u"P3-1 CO", 0x300, 0, 0, false, 50);
  EXPECT_FALSE(p.Flags.PlcOnlyDrive);
  EXPECT_EQ(Vis(p, {"TabSheetKZ8", "TabSheetZRN00", "Panel5", "PageControlTabs", "Panel4"}),
            "00111");
}

TEST(ModelAdaptation, FeedbackCheckModuleGroupsAndDirectMove) {
  const ModelViewPlan noFdb = Plan(u"P1633-1 MB", 0x400); // drive code 70
  // Without feedback the check is both unticked and disabled. With feedback the plan only enables
  // it and leaves the tick alone, hence the nullopt below, so the present setting survives a
  // change of model.
  EXPECT_EQ(noFdb.Get("WS_MFC", ControlProp::Checked), false);
  EXPECT_EQ(noFdb.Get("WS_MFC", ControlProp::Enabled), false);
  EXPECT_EQ(noFdb.Visible("TabFeedback"), false);
  const ModelViewPlan fdb = Plan(u"P4-1 MB", 0x400);
  EXPECT_EQ(fdb.Get("WS_MFC", ControlProp::Checked), std::nullopt);
  EXPECT_EQ(fdb.Get("WS_MFC", ControlProp::Enabled), true);
  EXPECT_EQ(fdb.Visible("TabFeedback"), true);

  // Both EtherCAT models run with configuration 0x680, so the difference in the three group boxes
  // comes from the model. On the Ethernet model the EtherCAT page is hidden and GroupBox18 is left
  // untouched.
  EXPECT_EQ(Vis(Plan(u"P1574-1 EC", 0x680), {"TabEtherCAT", "GroupBox18", "GroupBox19", "GroupBox7"}),
            "1111");
  EXPECT_EQ(Vis(Plan(u"P1591-1 EC", 0x680), {"TabEtherCAT", "GroupBox18", "GroupBox19", "GroupBox7"}),
            "1000");
  EXPECT_EQ(Vis(Plan(u"P1608-1 ETH", 0x800), {"TabEtherCAT", "TabEthernet", "GroupBox18"}), "01-");
  EXPECT_EQ(Vis(Plan(u"P1621-1 PL", 0xA80), {"TabPowerlink", "TabProfiNET"}), "10");

  // The configuration without direct moves disables the move controls.
  EXPECT_EQ(Plan(u"P1793-65", 0x200).Get("Mov_Par1", ControlProp::Enabled), false);
  EXPECT_EQ(Plan(u"P3-1 CO", 0x300).Get("ButtonMove", ControlProp::Enabled), true);
}

TEST(ModelAdaptation, IoLampsAnalogGroupsAndEncoder) {
  struct Case {
    const char16_t *model;
    IoLampCounts lamps;
    // GroupANIN, AN1, GroupANOUT, Label69, GroupBox9, GroupBox10, GroupBoxBiSS
    const char *groups;
  };
  const Case cases[] = {
      {u"P1540-1 MB", {8, 4, 4, 4}, "1111110"},
      {u"P3-1 CO", {4, 0, 2, 0}, "1001110"},
      {u"P5-1 MB-CO", {3, 0, 1, 0}, "0-01110"},
      {u"P1574-1 EC", {12, 8, 8, 8}, "1111111"}, // drive code 63: absolute encoder
      {u"P1652-1 CO", {6, 0, 4, 0}, "1000110"},  // rotary captions swapped: no encoder note
  };
  // A single configuration serves for all rows, including Modbus and EtherCAT models, so the lamps
  // and groups can differ only through the model. For P5-1 MB-CO the analog input group is hidden
  // and AN1 inside the check list is left untouched, giving "0-".
  for (const Case &c : cases) {
    SCOPED_TRACE(c.groups);
    const ModelViewPlan p = Plan(c.model, 0x300);
    EXPECT_TRUE(p.IoLayout);
    EXPECT_EQ(p.Lamps.Inputs0, c.lamps.Inputs0);
    EXPECT_EQ(p.Lamps.Inputs1, c.lamps.Inputs1);
    EXPECT_EQ(p.Lamps.Outputs0, c.lamps.Outputs0);
    EXPECT_EQ(p.Lamps.Outputs1, c.lamps.Outputs1);
    EXPECT_EQ(Vis(p, {"GroupANIN", "AN1", "GroupANOUT", "Label69", "GroupBox9", "GroupBox10",
                      "GroupBoxBiSS"}),
              c.groups);
  }
  EXPECT_TRUE(Plan(u"P1540-1 MB", 0x400).Flags.SwapRotarySwitches);
  EXPECT_FALSE(Plan(u"P4-1 MB", 0x400).Flags.SwapRotarySwitches);
}

// The visible dip lamps from left (DIP11) to right (DIP18), then DIP21-24,
// each as its label's caption; "." for a hidden lamp.
std::string Dips(const ModelViewPlan &p) {
  std::string s;
  auto lamp = [&](int i) {
    const std::string n = std::to_string(i);
    // A lamp the plan does not mention counts as visible, but the next check then demands an
    // explicitly shown label. Lamp and label therefore cannot drift apart unnoticed.
    if (p.Visible("DIP" + n).value_or(true)) {
      EXPECT_EQ(p.Visible("LabelD" + n), true);
      const std::string *caption = p.Caption("LabelD" + n);
      // Caption gives a pointer that is null when no text was planned. The "?" stands in for it
      // and matches none of the expected strings.
      s += caption ? *caption : "?";
    } else {
      s += '.';
    }
  };
  for (int i = 11; i <= 18; ++i)
    lamp(i);
  s += '|';
  for (int i = 21; i <= 24; ++i)
    lamp(i);
  return s;
}

// Blocks of up to eight switches are aligned to the right end of the first bank: type 3 uses DIP16
// to DIP18 and reads ".....123". Reversed turns this into "321" for types 3 and 4, while type 6
// still counts upwards with the flag set. Type 12 fills the first bank and starts again from 1 in
// the second.
TEST(ModelAdaptation, DipSwitchBlocksAndRotaryDigits) {
  struct Case {
    int type;
    bool reversed;
    const char *dips;
    bool bankLabels;
  };
  const Case cases[] = {
      {0, false, "........|....", false}, {3, false, ".....123|....", false},
      {3, true, ".....321|....", false},  {4, true, "....4321|....", false},
      {4, false, "....1234|....", false}, {6, true, "..123456|....", false},
      {8, false, "12345678|....", false}, {12, false, "12345678|1234", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.dips);
    // Starts from an empty plan and calls the layout step directly, so what is read back was put
    // there by this step and no model row is involved.
    ModelViewPlan p;
    PlanSwitchesLayout(p, c.type, 0, c.reversed, 50);
    EXPECT_EQ(Dips(p), c.dips);
    EXPECT_EQ(p.Visible("GroupBoxDips"), c.type != 0);
    EXPECT_EQ(p.Visible("LabelD1"), c.bankLabels);
    EXPECT_EQ(p.Visible("LabelD2"), c.bankLabels);
    if (c.bankLabels) {
      EXPECT_EQ(*p.Caption("LabelD2"), "DIP2");
    }
  }

  ModelViewPlan one;
  PlanSwitchesLayout(one, 0, 1, false, 50);
  EXPECT_EQ(Vis(one, {"GroupBoxRoto", "LabelR1", "SW1", "LabelR2", "SW2", "Label69"}), "11100-");
  EXPECT_EQ(*one.Caption("LabelR1"), "R1");
  ModelViewPlan swapped;
  PlanSwitchesLayout(swapped, 0, 2, false, 93);
  // With two switches and 93 as the last argument the captions change places, LabelR1 reading
  // "R2", and Label69 is explicitly hidden. The single switch above leaves Label69 untouched.
  EXPECT_EQ(Vis(swapped, {"GroupBoxRoto", "LabelR1", "SW1", "LabelR2", "SW2", "Label69"}),
            "111110");
  EXPECT_EQ(*swapped.Caption("LabelR1"), "R2");
  EXPECT_EQ(*swapped.Caption("LabelR2"), "R1");
}

// Every sample model with every configuration it is offered: a consistent
// window whatever the row.
TEST(ModelAdaptation, EveryModelRowWithEveryOfferedConfiguration) {
  // With an empty table the loops would run zero times and the test would pass without checking
  // anything.
  ASSERT_GT(DriveModelCount(), 0);
  for (int row = 0; row < DriveModelCount(); ++row) {
    const Struct_DRIVE_MODEL &m = DriveModelTable[row];
    const std::vector<int> offered = OfferedConfigRows(m);
    EXPECT_FALSE(offered.empty()) << "model row " << row << " is offered no configuration";
    for (int k : offered) {
      SCOPED_TRACE("model row " + std::to_string(row) + " config " +
                   ConfigCodeText(DriveConfigTable[k].Code));
      AdaptationInputs in;
      in.ModelRow = row;
      in.ConfigCode = DriveConfigTable[k].Code;
      const ModelViewPlan p = PlanDriveModel(in);
      EXPECT_EQ(p.ModelRow, row);
      // Compares codes and not row numbers, because a code can occur twice: 0x490 has a second
      // row, which is the one offered to P16-1.
      EXPECT_EQ(DriveConfigTable[p.ConfigRow].Code, DriveConfigTable[k].Code);
      EXPECT_EQ(p.BusText, m.BusText);
      // value() throws if the plan left a page undecided, so each model must decide on both pages
      // as well as never show them together.
      EXPECT_FALSE(p.Visible("TabDS402").value() && p.Visible("TabProfiDrive").value());
      if (!p.Flags.PlcOnlyDrive) {
        // Exactly one of the two pages is shown. Drives limited to a user application are left out
        // because they hide both.
        EXPECT_NE(p.Visible("TabSheet1").value(), p.Visible("TabCKDIRWS").value());
      }
      EXPECT_EQ(p.Lamps.Inputs0, m.Inputs0);
      EXPECT_EQ(p.Lamps.Outputs1, m.Outputs1);
      EXPECT_EQ(p.Flags.PlcOnlyDrive, m.PlcOnly != 0);
    }
  }
}

std::vector<std::string> Offered(std::u16string_view model) {
  // The order of OfferedConfigRows is kept, so the comparisons with V below check the sequence as
  // well as the set of codes.
  std::vector<std::string> codes;
  for (int k : OfferedConfigRows(DriveModelTable[Row(model)]))
    codes.push_back(ConfigCodeText(DriveConfigTable[k].Code));
  return codes;
}

TEST(ModelConfigurations, OfferedByBusKindAndUserApplicationFlag) {
  using V = std::vector<std::string>;
  EXPECT_EQ(Offered(u"P3-1 CO"), (V{"300", "380", "382", "390"}));
  EXPECT_EQ(Offered(u"P4-1 MB"), (V{"400", "419", "490"}));
  // This model and P7-1 MB-CO carry the same bus suffix, yet only this one is offered 700 and 790,
  // so the suffix alone does not decide the list.
  EXPECT_EQ(Offered(u"P5-1 MB-CO"), (V{"300", "380", "382", "390", "400", "419", "490", "700", "790"}));
  EXPECT_EQ(Offered(u"P7-1 MB-CO"), (V{"300", "380", "382", "390", "400", "419", "490"}));
  EXPECT_EQ(Offered(u"P16-1"), (V{"490"}));
  EXPECT_EQ(Offered(u"P1793-65"), (V{"200"}));
  EXPECT_EQ(Offered(u"P1574-1 EC"), (V{"680", "690"}));
  EXPECT_EQ(Offered(u"P1621-1 PL"), (V{"A80", "A90"}));
  // The no-fieldbus model is offered the second 0x490 row.
  EXPECT_EQ(OfferedConfigRows(DriveModelTable[Row(u"P16-1")]).front(), FindDriveConfig(0x490) + 1);
  // Codes are written as upper-case hexadecimal, padded to at least three digits and never cut to
  // three.
  EXPECT_EQ(ConfigCodeText(0x9), "009");
  EXPECT_EQ(ConfigCodeText(0x1382), "1382");
}

// --- Detection --------------------------------------------------------------

DriveIdentityValues Identity(int product, int variant, int32_t config = 0x300, char letter = 'C',
                             int type = 0) {
  DriveIdentityValues v;
  // The product number goes into the upper 16 bits and the variant into the lower: 1540 and 2 give
  // 0x06040002. The shift is done unsigned because 0x8123 would not fit a signed int after it;
  // that product code ends up negative, which the detection has to cope with.
  v.ProductCode = static_cast<int32_t>((static_cast<uint32_t>(product) << 16) |
                                       static_cast<uint32_t>(variant));
  v.ConfigCode = config;
  v.MotorLetter = letter;
  v.MotorType = type;
  return v;
}

TEST(ModelDetection, DecisionTableByProductNumber) {
  struct Case {
    DriveIdentityValues id;
    // Failed and an empty name are separate results. Product 1393 with configuration 0x800 has an
    // entry, so detection does not fail, but it names no model either.
    bool failed;
    const char16_t *name; // "" keeps the model chosen before
  };
  const Case cases[] = {
      {Identity(1540, 2), false, u"P1540-2 CO"},
      {Identity(1540, 9), true, u""}, // key entry, no such row
      {Identity(1393, 1, 0x400), false, u"P1393 MB"},
      {Identity(1393, 1, 0x382), false, u"P1393 CO"}, // by the configuration class
      {Identity(1393, 1, 0x800), false, u""},         // the rule matches nothing
      {Identity(1413, 68), false, u"P1413-B CO"},
      {Identity(1552, 84), false, u"P1552-B CO"},
      {Identity(1576, 65, 0x400), false, u"P1576-A MB"},
      {Identity(1576, 4, 0x400), false, u"P1576-B CO"}, // variant before class
      {Identity(1432, 1, 0x300, 'A'), false, u"P1432 BLAC CO"},
      {Identity(1433, 1, 0x400, 'C', 3), false, u"P1433 BLDC MB"},
      {Identity(9999, 1), true, u""},   // no entry
      {Identity(0x8123, 1), true, u""}, // product code with the top bit set
  };
  for (const Case &c : cases) {
    // Prints the packed code in decimal, so product 1540 variant 2 appears as 100925442.
    SCOPED_TRACE(c.id.ProductCode);
    const DetectionResult r = DetectModelFromIdentity(c.id);
    EXPECT_EQ(r.Failed, c.failed);
    EXPECT_EQ(r.Name, c.name);
  }
}

TEST(ModelDetection, UserApplicationDrivesFallBackToTheirDriveCode) {
  // The product code is zero, so the name can only come from the drive code and hardware version:
  // 90 and 65 give P1796-65. One identity is changed step by step, and PlcOnlyDrive stays set for
  // the last two calls, which therefore fail because of their drive codes.
  DriveIdentityValues v = Identity(0, 0);
  v.DriveCode = 90;
  v.DriveHwVer = 65;
  EXPECT_TRUE(DetectModelFromIdentity(v).Failed); // not a user-application drive
  v.PlcOnlyDrive = true;
  DetectionResult r = DetectModelFromIdentity(v);
  EXPECT_FALSE(r.Failed);
  EXPECT_EQ(r.Name, u"P1796-65");
  v.DriveCode = 95; // no product number for this drive code
  EXPECT_TRUE(DetectModelFromIdentity(v).Failed);
  v.DriveCode = 50; // product 3 has no row of variant 65
  EXPECT_TRUE(DetectModelFromIdentity(v).Failed);
}

TEST(ModelDetection, FixedRulesNameModelRows) {
  // The fixed rules hold model names as text, apart from the table. This catches a table row being
  // renamed or removed while a rule still produces its old name.
  for (const std::u16string &name : FixedRuleModelNames()) {
    bool found = false;
    for (int i = 0; i < DriveModelCount() && !found; ++i)
      found = name == DriveModelTable[i].Name;
    EXPECT_TRUE(found) << std::string(name.begin(), name.end());
  }
}

} // namespace
} // namespace tavrin
