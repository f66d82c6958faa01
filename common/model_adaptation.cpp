// Capability flags, unit texts and the view plan of the selected drive
// model and configuration; the configurations offered for a model; the
// model detection from a drive's identity.
#include "common/model_adaptation.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace tavrin {

// These globals hold the flags of the plan that was last passed to StoreCapabilityFlags.
// PlanDriveModel fills its own CapabilityFlags instead, so making a plan does not change them
// until that copy is made.
int32_t SelectedModel = 0;
uint8_t StepperDrive = 1;
uint8_t BldcDrive = 0;
uint8_t BlacDrive = 0;
uint8_t MotorKind = 0;
uint8_t Ds402Mode = 0;
uint8_t PDriveMode = 0;
uint8_t CkDirApplication = 0;
uint8_t InvertedIoApplication = 0;
uint8_t PlcOnlyDrive = 0;
uint8_t PlcToolDrive = 0;
uint8_t SwapRotarySwitches = 0;

// The start values are those of a non-BLDC drive with speed in Hz and current in mA. DeriveUnits
// needs nothing but its arguments and a compile-time constant, so it can run during static
// initialisation.
UnitTexts ModelUnits = DeriveUnits(false, false, 0, false, 0);

const char *const MotorWizardCurrentUnitLabels[5] = {"Label3", "Label9", "Label11", "Label26",
                                                     "Label28"};

namespace {

// The array length is deduced, so a list can grow without a change at its callers. T is deduced
// from both parameters, so the value must have exactly the element type.
template <class T, size_t N> bool In(const T (&set)[N], T v) {
  return std::find(std::begin(set), std::end(set), v) != std::end(set);
}

constexpr int32_t kPlcToolDriveCodes[] = {68, 90, 94, 132};
// Model drive codes of BLDC drives that report a stepper motor kind: a motor
// letter "D" makes them BLDC.
constexpr int32_t kLetterDBldcCodes[] = {93,  100, 106, 107, 116, 125, 126, 129, 131,
                                         135, 136, 138, 61,  101, 137, 144, 145, 97};
// Models without the motor feedback check and its tab.
constexpr int32_t kNoFeedbackCodes[] = {70, 102, 134};
// Models whose rotary digits are labelled the other way round.
constexpr int32_t kSwappedRotaryCaptionCodes[] = {93, 100, 106, 107, 116, 126, 136, 138, 144, 145};
constexpr int32_t kCentiAmpereDriveCode = 121;

constexpr int32_t kCanopenConfig = 0x300;
constexpr int32_t kModbusConfig = 0x400;

const char *const kDirectMoveControls[] = {"ButtonMove", "ButtonStop", "Mov_Par0",
                                           "Stop_Par0",  "Mov_Par1",   "Stop_Par1"};
const char *const kAppControls[] = {"APPL_UPDATE", "ATO_USER_COMMENT", "Label280"};
const char *const kModuleGroups[] = {"GroupBox18", "GroupBox19", "GroupBox7"};
// Parameter pages of the ordinary (not user-application-only) drives.
const char *const kPlcOnlyHiddenTabs[] = {"TabCKDIRWS", "DISABLE_CKDIR", "TabSheet1",
                                          "TabSheet3",  "TabSheet5",     "TabSheet6",
                                          "TabSheet7",  "TabSheet8",     "TabVarAlias"};
// The direct commands, the right-hand pages and the drive buttons.
const char *const kRightHandControls[] = {"GroupBox2", "PageControlTabs", "Panel4",
                                          kDriveInfoScrollBar, "ButtonDiag", "BitBtn19",
                                          "BitBtn16"};
const char *const kSpeedUnitControls[] = {"SPEED_MU", "SPEED_MU_HZ", "SPEED_MU_RPM"};
const char *const kSecondAnalogInput[] = {"LabelIN_AN1",     "AN1",         "LabelIN_AN1MV",
                                          "LabelIN_AN1TYPE", "AN1_TYPE",    "LabelIN_AN1K",
                                          "AN1KFILTER"};

std::string Num(int n) { return std::to_string(n); }

} // namespace

bool IsPlcToolDriveCode(int driveCode) { return In(kPlcToolDriveCodes, driveCode); }

// --- Units -------------------------------------------------------------------

UnitTexts DeriveUnits(bool ds402, bool bldc, int motorType, bool speedRpmTicked,
                      int modelDriveCode) {
  UnitTexts u;
  // The order of the tests sets the precedence: CiA 402 mode wins over the motor, and the motor
  // over the rpm tick. With bldc true, or a reported motor type of 3, speedRpmTicked changes
  // nothing.
  if (ds402) {
    u = {"a.u.", "v.u.", "p.u.", "v.u.", ""};
  } else if (bldc || motorType == 3) {
    u = {"ms", "0.01 rpm", "steps", "0.01 rpm", ""};
  } else {
    u = {"ms", "Hz", "steps", speedRpmTicked ? "rpm" : "Hz", ""};
  }
  // The current unit depends on the drive code alone, so it is set after the branches and holds in
  // CiA 402 mode too.
  u.Current = modelDriveCode == kCentiAmpereDriveCode ? "0.01 A" : "mA";
  return u;
}

std::string UnitKey(std::string_view objectName, std::string_view unit) {
  // "Max_Current" with "mA" gives "Max_Current (mA)". The unit is part of the key, so a change of
  // unit yields a different key for the same object.
  std::string key(objectName);
  key += " (";
  key += unit;
  key += ')';
  return key;
}

std::vector<std::string> WiringCheckUnitCaptions(const UnitTexts &units) {
  static const char *const kCurrentCaptions[] = {
      "Nominal Current [", "Feedback Boost Current[", "Calibration Current[", "Min Current[",
      "I2T Peak Current[", "Boost Current[",          "Max Current["};
  // The order is fixed: seven current captions, then the one in position units. With mA the first
  // reads "Nominal Current [mA]: ".
  std::vector<std::string> out;
  for (const char *c : kCurrentCaptions)
    out.push_back(std::string(c) + units.Current + "]: ");
  out.push_back("Motor Start Delay Pulses[" + units.Position + "]: ");
  return out;
}

// --- The view plan ----------------------------------------------------------

void ModelViewPlan::Set(std::string_view name, ControlProp prop, bool on) {
  // Name and property together identify a setting, so a repeated Set overwrites the earlier value
  // instead of adding a second one. The planning steps rely on this last-write-wins rule, for
  // instance when lamps are first hidden and then shown.
  for (ControlSetting &c : Controls) {
    if (c.Name == name && c.Prop == prop) {
      c.On = on;
      return;
    }
  }
  Controls.push_back({std::string(name), prop, on});
}

void ModelViewPlan::SetCaption(std::string_view name, std::string_view text) {
  for (CaptionSetting &c : Captions) {
    if (c.Name == name) {
      c.Text = text;
      return;
    }
  }
  Captions.push_back({std::string(name), std::string(text)});
}

std::optional<bool> ModelViewPlan::Get(std::string_view name, ControlProp prop) const {
  for (const ControlSetting &c : Controls)
    if (c.Name == name && c.Prop == prop)
      return c.On;
  // No value means that the plan says nothing about this property, which differs from false. Step
  // 19 of PlanDriveModel tests for both.
  return std::nullopt;
}

// The pointer refers to a string held by the plan, so use it before the plan is changed again:
// adding or replacing a caption may invalidate it or alter the text.
const std::string *ModelViewPlan::Caption(std::string_view name) const {
  for (const CaptionSetting &c : Captions)
    if (c.Name == name)
      return &c.Text;
  return nullptr;
}

void PlanUnitLabels(ModelViewPlan &plan, const UnitTexts &u) {
  plan.Units = u;
  for (const char *l : {"Label272", "Label273", "Label291", "Label294"})
    plan.SetCaption(l, u.Speed);
  for (const char *l : {"Label292", "Label293"})
    plan.SetCaption(l, u.Acceleration);
  plan.SetCaption("Label296", u.Current);
  for (const char *l : {"Label297", "Label298", "Label295", "Label66", "Label68"})
    plan.SetCaption(l, u.Position);

  // The keys are appended, so without this a second call would leave keys with the old units
  // beside the new ones. The labels need no such step because SetCaption replaces by name.
  plan.GridKeys.clear();
  auto key = [&](const char *grid, const char *object, const std::string &unit) {
    plan.GridKeys.push_back({grid, object, UnitKey(object, unit)});
  };
  for (const char *o :
       {"Min_Current", "Max_Current", "Boost_Current", "Nominal_Current", "I2T_Peak_Current"})
    key("MOT_Grid", o, u.Current);
  for (const char *o : {"Min_Profile_Velocity", "Max_Profile_Velocity", "Profile_Velocity"})
    key("MOT_Grid", o, u.Velocity);
  for (const char *o : {"Profile_Acceleration", "Profile_Deceleration"})
    key("MOT_Grid", o, u.Acceleration);
  key("MOT_Grid", "Position_Window", u.Position);
  for (const char *o : {"Feedback_Iq_Min", "Feedback_Boost_Current", "Feedback_Calibration_Current"})
    key("FDB_Grid", o, u.Current);
}

void PlanSwitchesLayout(ModelViewPlan &plan, int dipType, int rotaryCount, bool reversed,
                        int modelDriveCode) {
  plan.Set("GroupBoxDips", ControlProp::Visible, dipType != 0);
  plan.Set("GroupBoxRoto", ControlProp::Visible, rotaryCount != 0);

  // A count of 1 shows the first switch and its label, 2 or more shows both pairs, and 0 hides
  // them along with the group.
  plan.Set("LabelR1", ControlProp::Visible, rotaryCount >= 1);
  plan.Set("SW1", ControlProp::Visible, rotaryCount >= 1);
  plan.Set("LabelR2", ControlProp::Visible, rotaryCount >= 2);
  plan.Set("SW2", ControlProp::Visible, rotaryCount >= 2);
  if (In(kSwappedRotaryCaptionCodes, modelDriveCode)) {
    plan.SetCaption("LabelR1", "R2");
    plan.SetCaption("LabelR2", "R1");
    // PlanIoLayout has already set Label69 from the input count when it calls this function, and
    // this later write wins. Setting Label69 after the call would show it again for these models.
    plan.Set("Label69", ControlProp::Visible, false);
  } else {
    plan.SetCaption("LabelR1", "R1");
    plan.SetCaption("LabelR2", "R2");
  }

  // Every lamp hidden first, then the block of the type.
  for (int i = 11; i <= 18; ++i) {
    // Hidden lamps are written into the plan explicitly, so applying it does not depend on which
    // lamps the previous model left visible.
    plan.Set("DIP" + Num(i), ControlProp::Visible, false);
    plan.Set("LabelD" + Num(i), ControlProp::Visible, false);
  }
  for (int i = 21; i <= 24; ++i) {
    plan.Set("DIP" + Num(i), ControlProp::Visible, false);
    plan.Set("LabelD" + Num(i), ControlProp::Visible, false);
  }
  plan.Set("LabelD1", ControlProp::Visible, false);
  plan.Set("LabelD2", ControlProp::Visible, false);

  // Bank 1 lamps DIP(19-n)..DIP18 numbered 1..n (n..1 reversed).
  auto bank1 = [&](int n, bool rev) {
    for (int k = 0; k < n; ++k) {
      // The block is aligned to its right end. For n = 4 it covers lamps 15 to 18, captioned 1, 2,
      // 3, 4 or, reversed, 4, 3, 2, 1. For n = 8 it starts at lamp 11, the lowest one hidden
      // above, so n must not exceed 8.
      const int lamp = 19 - n + k;
      plan.Set("DIP" + Num(lamp), ControlProp::Visible, true);
      plan.Set("LabelD" + Num(lamp), ControlProp::Visible, true);
      plan.SetCaption("LabelD" + Num(lamp), Num(rev ? n - k : k + 1));
    }
  };
  switch (dipType) {
  case 3:
    bank1(3, reversed);
    break;
  case 4:
    bank1(4, reversed);
    break;
  case 6:
    // Reversed numbering applies to types 3 and 4. The larger types pass false and count upwards
    // whatever the model says.
    bank1(6, false);
    break;
  case 8:
    bank1(8, false);
    break;
  case 12:
    // Twelve switches form two banks, eight on lamps 11 to 18 and four on 21 to 24. Both are
    // numbered from 1, so the captions "DIP1" and "DIP2" are needed to tell them apart.
    bank1(8, false);
    for (int k = 0; k < 4; ++k) {
      plan.Set("DIP" + Num(21 + k), ControlProp::Visible, true);
      plan.Set("LabelD" + Num(21 + k), ControlProp::Visible, true);
      plan.SetCaption("LabelD" + Num(21 + k), Num(k + 1));
    }
    plan.Set("LabelD1", ControlProp::Visible, true);
    plan.Set("LabelD2", ControlProp::Visible, true);
    plan.SetCaption("LabelD1", "DIP1");
    plan.SetCaption("LabelD2", "DIP2");
    break;
  // Type 0 and types not listed end here with all lamps hidden.
  default:
    break;
  }
}

void PlanIoLayout(ModelViewPlan &plan, const Struct_DRIVE_MODEL &m) {
  plan.IoLayout = true;
  // The counts are limited to 12 for the first input group and 8 for the other three: 16 inputs in
  // the first group become 12, and a negative count becomes 0.
  plan.Lamps = {std::clamp(m.Inputs0, 0, 12), std::clamp(m.Inputs1, 0, 8),
                std::clamp(m.Outputs0, 0, 8), std::clamp(m.Outputs1, 0, 8)};

  plan.Set("GroupANIN", ControlProp::Visible, m.AnalogInputs != 0);
  // Without analog inputs the plan holds no settings for the second input's controls, and Get
  // returns no value for them.
  if (m.AnalogInputs != 0)
    for (const char *c : kSecondAnalogInput)
      plan.Set(c, ControlProp::Visible, m.AnalogInputs > 1);

  plan.Set("GroupANOUT", ControlProp::Visible, m.AnalogOutputs != 0);
  plan.Set("Label69", ControlProp::Visible, m.Inputs0 != 0);
  plan.Set("GroupBox9", ControlProp::Visible, m.Inputs0 != 0 || m.Inputs1 != 0);
  plan.Set("GroupBox10", ControlProp::Visible, m.Outputs0 != 0 || m.Outputs1 != 0);

  PlanSwitchesLayout(plan, m.DipSwitchType, m.RotarySwitches, m.SwitchLayout != 0, m.DriveCode);
  // This flag is filled here and not in step 10, so plan.Flags is complete only once PlanIoLayout
  // has run.
  plan.Flags.SwapRotarySwitches = m.SwapRotarySwitches != 0;
  plan.Set("GroupBoxBiSS", ControlProp::Visible, DriveCodeHasBiSS(m.DriveCode));
}

ModelViewPlan PlanDriveModel(const AdaptationInputs &in) {
  ModelViewPlan plan;
  const int models = DriveModelCount();
  // With an empty model table there is no row 0 to fall back on, so the plan goes back as
  // constructed.
  if (models == 0)
    return plan;
  // Both -1 and a row equal to the count select the first model. plan.ModelRow then records the
  // row really used, not the one asked for.
  const int row = in.ModelRow < 0 || in.ModelRow >= models ? 0 : in.ModelRow;
  const Struct_DRIVE_MODEL &m = DriveModelTable[row];
  // A reference into the plan: later steps read flags that earlier ones set, so the steps cannot
  // be reordered freely. Step 14 needs PlcOnlyDrive from step 10, and step 16 needs the motor
  // family from step 3.
  CapabilityFlags &f = plan.Flags;

  // 1. The model and its fieldbus.
  plan.ModelRow = row;
  f.SelectedModel = row;
  plan.BusText = m.BusText ? m.BusText : u"";

  // 2. Fieldbus tabs.
  plan.Set("TabEtherCAT", ControlProp::Visible, m.EtherCatTab != 0);
  plan.Set("TabEthernet", ControlProp::Visible, m.EthernetTab != 0);
  plan.Set("TabProfiNET", ControlProp::Visible, m.BusKind == kBusProfinet);
  plan.Set("TabPowerlink", ControlProp::Visible, m.BusKind == kBusPowerlink);

  // 3. Motor family, then what the drive itself reports.
  f.MotorKind = m.MotorKind;
  // The family from the model table is the starting point and stands if none of the rules below
  // matches.
  f.StepperDrive = m.MotorKind == kMotorStepper;
  f.BldcDrive = m.MotorKind == kMotorBldc;
  f.BlacDrive = m.MotorKind == kMotorBlac;
  // Changes the kind and its three flags together, so that they cannot disagree after an override.
  auto family = [&f](int kind) {
    f.MotorKind = kind;
    f.StepperDrive = kind == kMotorStepper;
    f.BldcDrive = kind == kMotorBldc;
    f.BlacDrive = kind == kMotorBlac;
  };
  const char letter = in.Drive.MotorLetter;
  const int32_t type = in.Drive.MotorType;
  // The first match decides. Letter 'B' gives BLDC with type 3 and BLAC with type 2, and with
  // another type keeps the table's family. Letter 'R' needs no type, while 'D' counts just for the
  // listed models, so a 'D' on another model changes nothing.
  if (letter == 'D' && In(kLetterDBldcCodes, m.DriveCode))
    family(kMotorBldc);
  else if (letter == 'B' && type == 3)
    family(kMotorBldc);
  else if (letter == 'B' && type == 2)
    family(kMotorBlac);
  else if (letter == 'R')
    family(kMotorBldc);
  else if (letter == 'U' && type == 0)
    family(kMotorStepper);
  else if (letter == 'U' && type == 4)
    family(kMotorBldc);

  // 4. The configuration, or the model's default one.
  int k = FindDriveConfig(in.ConfigCode);
  // A code without a row falls back by fieldbus: configuration 0x300 for a CANopen model, 0x400
  // for the others. The second search can fail too, which leaves k negative.
  if (k < 0)
    k = FindDriveConfig(m.BusKind == kBusCanopen ? kCanopenConfig : kModbusConfig);
  plan.ConfigRow = k;
  // With no row found, the steps below read zeros from this empty configuration and need no test
  // of their own. plan.ConfigRow keeps the negative number, so a caller must check it before using
  // it as an index.
  static const Struct_DRIVE_CONFIG kNoConfig{};
  const Struct_DRIVE_CONFIG &c = k >= 0 ? DriveConfigTable[k] : kNoConfig;
  const bool ds402 = c.Ds402 != 0;
  const bool app = c.PlcApplication != 0;

  // 5-9. Pages and controls of the configuration.
  plan.Set("WSA_B4", ControlProp::Visible, true);
  // In CiA 402 mode the bus of the configuration, not that of the model, picks one of these two
  // pages. Outside that mode both are hidden.
  plan.Set("TabDS402", ControlProp::Visible, ds402 && c.BusKind != kBusProfinet);
  plan.Set("TabProfiDrive", ControlProp::Visible, ds402 && c.BusKind == kBusProfinet);
  for (const char *n : kDirectMoveControls)
    plan.Set(n, ControlProp::Enabled, c.DirectMove != 0);
  plan.Set("TabSheet2", ControlProp::Visible, c.BusKind == kBusCanopen);
  for (const char *n : kAppControls)
    plan.Set(n, ControlProp::Visible, app);

  // 10. Flags of the configuration and the model.
  f.Ds402Mode = ds402;
  f.PlcApplication = app;
  f.PDriveMode = ds402 && c.BusKind == kBusProfinet;
  // Three cases: a model with CkDir set turns the flag on, a configuration without a user
  // application turns it off, and otherwise the caller's value counts. So in.CkDirApplication
  // matters only when the configuration has an application and the model does not settle the
  // question.
  if (m.CkDir)
    f.CkDirApplication = true;
  else if (!app)
    f.CkDirApplication = false;
  else
    f.CkDirApplication = in.CkDirApplication;
  f.PlcOnlyDrive = m.PlcOnly != 0;
  f.PlcToolDrive = IsPlcToolDriveCode(m.DriveCode);

  // 11. Motor feedback check.
  if (In(kNoFeedbackCodes, m.DriveCode)) {
    // The box is unticked as well as disabled, because disabling alone would leave an earlier tick
    // in place. The other branch enables the box and leaves its tick as it is.
    plan.Set("WS_MFC", ControlProp::Checked, false);
    plan.Set("WS_MFC", ControlProp::Enabled, false);
    plan.Set("TabFeedback", ControlProp::Visible, false);
  } else {
    plan.Set("WS_MFC", ControlProp::Enabled, true);
    plan.Set("TabFeedback", ControlProp::Visible, true);
  }

  // 12. The EtherCAT module's update groups.
  if (m.EtherCatTab)
    for (const char *n : kModuleGroups)
      plan.Set(n, ControlProp::Visible, m.NoModuleUpdate == 0);

  // 13. Customer pages and the transfer buttons.
  const int32_t drive = in.Drive.DriveCode;
  plan.Set("TabSheetKZ8", ControlProp::Visible,
           f.PlcOnlyDrive && (!f.PlcToolDrive || drive == 90));
  plan.Set("TabSheetZRN00", ControlProp::Visible, f.PlcOnlyDrive && drive == 132);
  // Hidden only for a PLC-tool model whose drive reports neither 90 nor 132. With such a model, a
  // reported 68 hides the panel and 90 shows it.
  plan.Set("Panel5", ControlProp::Visible, !(f.PlcToolDrive && drive != 90 && drive != 132));

  // 14. Parameter pages.
  if (f.PlcOnlyDrive) {
    for (const char *n : kPlcOnlyHiddenTabs)
      plan.Set(n, ControlProp::Visible, false);
    for (const char *n : kRightHandControls)
      plan.Set(n, ControlProp::Visible, false);
  } else {
    const bool ck = f.CkDirApplication;
    plan.Set("TabCKDIRWS", ControlProp::Visible, ck);
    plan.Set("DISABLE_CKDIR", ControlProp::Visible, ck);
    plan.Set("TabSheet1", ControlProp::Visible, !ck);
    plan.Set("TabSheet5", ControlProp::Visible, true);
    plan.Set("TabSheet6", ControlProp::Visible, true);
    plan.Set("TabSheet7", ControlProp::Visible, !ck);
    plan.Set("TabSheet8", ControlProp::Visible, !ck);
    plan.Set("TabVarAlias", ControlProp::Visible, !ck);
    for (const char *n : kRightHandControls)
      plan.Set(n, ControlProp::Visible, true);
  }

  // 15. RxPDO switch of the CiA 402 drives.
  plan.Set("DISABLE_RXPDO", ControlProp::Visible, ds402);

  // 16. Speed unit choice.
  if (f.BldcDrive || type == 3) {
    for (const char *n : kSpeedUnitControls)
      plan.Set(n, ControlProp::Visible, false);
    // The hidden choice is also set to Hz, and step 19 reads this setting back. Without it, an rpm
    // tick left from another drive would still reach DeriveUnits.
    plan.Set("SPEED_MU_HZ", ControlProp::Checked, true);
  } else {
    for (const char *n : kSpeedUnitControls)
      plan.Set(n, ControlProp::Visible, !ds402 && (f.StepperDrive || f.BlacDrive));
  }

  // 17. BLDC hall sensors.
  plan.Set("TabBLDCHall", ControlProp::Visible, f.MotorKind == kMotorBldc);

  // 18. Speed unit and unit factors of the CiA 402 drives.
  if (ds402)
    plan.Set("SPEED_MU_HZ", ControlProp::Checked, true);
  plan.Ds402Factors = ds402;

  // 19. Units and the I/O tab.
  const std::optional<bool> hz = plan.Get("SPEED_MU_HZ", ControlProp::Checked);
  // SpeedRpmTicked is the caller's input, and a Hz setting planned in step 16 or 18 overrides it.
  // With CiA 402 mode and the rpm tick both on, rpm becomes false. If neither step ticked Hz, hz
  // has no value and the caller's choice stands.
  const bool rpm = in.SpeedRpmTicked && !(hz && *hz);
  PlanUnitLabels(plan, DeriveUnits(ds402, f.BldcDrive, type, rpm, m.DriveCode));
  PlanIoLayout(plan, m);

  // 20. First motor grid row.
  plan.MotorResolutionRow = f.MotorKind == kMotorBldc || f.MotorKind == kMotorBlac;
  return plan;
}

// Copies the flags and nothing else: the control settings and captions of the plan are not applied
// here. Pass the flags of a finished plan, since all of these globals are overwritten at once.
void StoreCapabilityFlags(const CapabilityFlags &f) {
  SelectedModel = f.SelectedModel;
  StepperDrive = f.StepperDrive;
  BldcDrive = f.BldcDrive;
  BlacDrive = f.BlacDrive;
  // The global is one byte wide, so a motor kind has to stay below 256 to survive the cast.
  MotorKind = static_cast<uint8_t>(f.MotorKind);
  Ds402Mode = f.Ds402Mode;
  PDriveMode = f.PDriveMode;
  PlcApplication = f.PlcApplication;
  CkDirApplication = f.CkDirApplication;
  PlcOnlyDrive = f.PlcOnlyDrive;
  PlcToolDrive = f.PlcToolDrive;
  SwapRotarySwitches = f.SwapRotarySwitches;
}

// --- Configuration choice ----------------------------------------------------

std::vector<int> OfferedConfigRows(const Struct_DRIVE_MODEL &model) {
  // Holds positions in DriveConfigTable, in table order, not configuration codes.
  std::vector<int> rows;
  const int32_t b = model.BusKind;
  // A row with code 0 ends the table, so it must stay last and no real configuration can use 0 as
  // its code.
  for (int i = 0; DriveConfigTable[i].Code != 0; ++i) {
    const Struct_DRIVE_CONFIG &c = DriveConfigTable[i];
    const bool rtuOrCan = c.BusKind == kBusModbusRtu || c.BusKind == kBusCanopen;
    const bool samePlc = c.PlcOnly == model.PlcOnly;
    bool offer;
    // A kBusModbusCanopen model accepts RTU and CANopen rows whatever their PlcOnly value, but
    // combined rows only if PlcOnly agrees. A kBusModbusCanopenB model accepts just the RTU and
    // CANopen rows. For the other buses both the bus and PlcOnly must match.
    if (b == kBusModbusCanopen)
      offer = rtuOrCan || (c.BusKind == kBusModbusCanopen && samePlc);
    else if (b == kBusModbusCanopenB)
      offer = rtuOrCan;
    else
      offer = c.BusKind == b && samePlc;
    if (offer)
      rows.push_back(i);
  }
  return rows;
}

std::string ConfigCodeText(int32_t code) {
  char buf[16];
  // Three digits are the minimum: 0x300 gives "300" and 0x1300 gives "1300". The longest result,
  // eight digits, fits the buffer.
  std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(code));
  return buf;
}

// --- Model detection --------------------------------------------------------

DetectionResult DetectModelFromIdentity(const DriveIdentityValues &drive) {
  // Failed is cleared at the very end, so the early returns hand back the result as constructed.
  DetectionResult r;
  const uint32_t productCode = static_cast<uint32_t>(drive.ProductCode);
  // The upper half of the product code is the product number, and the low byte goes where the
  // second attempt passes DriveHwVer. 0x00630012 gives 99 and 18, and bits 8 to 15 are ignored.
  ModelDecision d = DecideDriveModel(static_cast<int>((productCode >> 16) & 0xFFFF),
                                     static_cast<int>(productCode & 0xFF), drive);
  if (d.Kind == ModelEntryKind::None) {
    // The second attempt is reserved for PLC-only drives. It derives the product number from the
    // drive code instead of the product code, and a negative number means that there is none to
    // try.
    if (!drive.PlcOnlyDrive)
      return r;
    const int product = ProductNumberForDriveCode(drive.DriveCode);
    if (product < 0)
      return r;
    d = DecideDriveModel(product, drive.DriveHwVer, drive);
    if (d.Kind == ModelEntryKind::None)
      return r;
  }
  // A Keys decision without a name counts as a failure. The other kinds go through with the name
  // they carry, even an empty one.
  if (d.Kind == ModelEntryKind::Keys && d.Name.empty())
    return r;
  r.Failed = false;
  r.Name = std::move(d.Name);
  return r;
}

} // namespace tavrin
