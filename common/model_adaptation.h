#pragma once
// The drive model and configuration the main window works for, and what
// follows from them: the capability flags the rest of the program reads, the
// unit texts of every value, and which tabs, controls, I/O lamps and
// switches the window shows. Everything here is plain data and decisions;
// the main window applies a ModelViewPlan to its widgets.
//
// Also the model detection from the identity a connected drive reports, and
// the configurations offered for a model.
//
// Threads: the flags are written and read on the GUI thread, except
// PlcApplication (link/capabilities.h), which the link reads too.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "link/capabilities.h"
#include "link/drive_ident.h"

namespace tavrin {

// --- Capability flags --------------------------------------------------------

// The DriveModel item index, the same as the DriveModelTable row.
extern int32_t SelectedModel;
// Motor family of the selected model, overridden by the connected drive's
// motor letter and type. MotorKind: 0 stepper, 1 BLDC, 2 BLAC.
extern uint8_t StepperDrive;
extern uint8_t BldcDrive;
extern uint8_t BlacDrive;
extern uint8_t MotorKind;
// The configuration follows the CiA 402 profile.
extern uint8_t Ds402Mode;
// CiA 402 over ProfiNET: the PROFIdrive pages stand in for the DS402 page.
extern uint8_t PDriveMode;
// The drive runs the clock/direction application. Set at connect from the
// user-application marker and by the model's own flag.
extern uint8_t CkDirApplication;
// The user application works with inverted I/O (set at connect).
extern uint8_t InvertedIoApplication;
// The drive only runs the user application: set at connect from the drive
// code, replaced by the selected model's flag.
extern uint8_t PlcOnlyDrive;
// A user-application drive with its own tool pages (drive codes 68, 90, 94,
// 132).
extern uint8_t PlcToolDrive;
// The I/O panel shows the two rotary digits in swapped order.
extern uint8_t SwapRotarySwitches;

// True for the drive codes of the user-application tool drives.
bool IsPlcToolDriveCode(int driveCode);

// --- Units -------------------------------------------------------------------

struct UnitTexts {
  std::string Acceleration; // A
  std::string Velocity;     // V
  std::string Position;     // P
  std::string Speed;        // S
  std::string Current;      // C
};

// The units for the given mode: DS402 "a.u."/"v.u."/"p.u."; a BLDC drive or
// motor type 3 "0.01 rpm"; otherwise "Hz" (speed "rpm" when the rpm button
// is ticked). The current is "0.01 A" for model drive code 121, else "mA".
UnitTexts DeriveUnits(bool ds402, bool bldc, int motorType, bool speedRpmTicked,
                      int modelDriveCode);

// The units in force, kept by the main window's last adaptation: the motor
// wizard and the wiring check take their unit captions from here.
extern UnitTexts ModelUnits;

// A grid key: "Max_Current (mA)".
std::string UnitKey(std::string_view objectName, std::string_view unit);
// The wiring check's current captions, each "<caption><C>]: ", in the order
// Nominal, Feedback Boost, Calibration, Min, I2T Peak, Boost, Max, and last
// the start delay caption with the position unit.
std::vector<std::string> WiringCheckUnitCaptions(const UnitTexts &units);
// Names of the motor wizard's labels that show the current unit.
extern const char *const MotorWizardCurrentUnitLabels[5];

// --- The view plan ----------------------------------------------------------

enum class ControlProp { Visible, Enabled, Checked };

// The plan's name for the horizontal scroll bar of the drive-info scroll box
// (the scroll area named "ScrollBox1").
inline constexpr const char *kDriveInfoScrollBar = "ScrollBox1.HorzScrollBar";

struct ControlSetting {
  std::string Name; // objectName of the control (tab pages included)
  ControlProp Prop;
  bool On;
};

struct CaptionSetting {
  std::string Name;
  std::string Text;
};

struct GridKeySetting {
  std::string Grid;   // "MOT_Grid" or "FDB_Grid"
  std::string Object; // the object name whose row it is
  std::string Key;    // the key text to show
};

struct CapabilityFlags {
  int32_t SelectedModel = -1;
  bool StepperDrive = false;
  bool BldcDrive = false;
  bool BlacDrive = false;
  int MotorKind = 0;
  bool Ds402Mode = false;
  bool PDriveMode = false;
  bool PlcApplication = false;
  bool CkDirApplication = false;
  bool PlcOnlyDrive = false;
  bool PlcToolDrive = false;
  bool SwapRotarySwitches = false;
};

// How many entries of each I/O lamp table show.
struct IoLampCounts {
  int Inputs0 = 0;  // of 12
  int Inputs1 = 0;  // of 8
  int Outputs0 = 0; // of 8
  int Outputs1 = 0; // of 8
};

// What the window must show for one model and configuration. Controls not
// named are left as they are. A name appears at most once per property.
struct ModelViewPlan {
  int ModelRow = -1;  // the DriveModelTable row used
  int ConfigRow = -1; // the DriveConfigTable row used (after the fallback)
  CapabilityFlags Flags;
  UnitTexts Units;
  std::u16string BusText; // into the DriveBus label
  // Set when the plan holds the I/O tab layout (Lamps included).
  bool IoLayout = false;
  IoLampCounts Lamps;
  // Row 1 of MOT_Grid: the editable Motor_Resolution cell (BLDC and BLAC)
  // instead of the Motor_Step_Angle pick list.
  bool MotorResolutionRow = false;
  // The DS402 unit factors are shown, else the steps factors.
  bool Ds402Factors = false;
  std::vector<ControlSetting> Controls;
  std::vector<CaptionSetting> Captions;
  std::vector<GridKeySetting> GridKeys;

  // Sets (or replaces) a control's property.
  void Set(std::string_view name, ControlProp prop, bool on);
  void SetCaption(std::string_view name, std::string_view text);
  // The planned value, if the plan touches it.
  std::optional<bool> Get(std::string_view name, ControlProp prop) const;
  std::optional<bool> Visible(std::string_view name) const {
    return Get(name, ControlProp::Visible);
  }
  const std::string *Caption(std::string_view name) const;
};

// The connected drive's own data that the adaptation reads: what the last
// connect found (all zero before any connect).
struct DriveFacts {
  char MotorLetter = 0; // low byte of Firmware_Motor_Supported
  int32_t MotorType = 0;
  int32_t DriveCode = 0;
};

struct AdaptationInputs {
  int ModelRow = 0;       // the DriveModel item index
  int32_t ConfigCode = 0; // Config.ConfigCode
  DriveFacts Drive;
  bool CkDirApplication = false; // as kept from the connect
  bool SpeedRpmTicked = false;   // SPEED_MU_RPM
};

// The whole adaptation for one model row and configuration code. A model
// row outside the table uses row 0; an unknown configuration code the
// CANopen configuration 0x300 on a CANopen model, else 0x400. With an empty
// model table the plan has ModelRow -1 and touches nothing.
ModelViewPlan PlanDriveModel(const AdaptationInputs &in);

// The unit labels, grid keys and their units (into plan.Captions and
// plan.GridKeys, replacing earlier unit entries).
void PlanUnitLabels(ModelViewPlan &plan, const UnitTexts &units);
// The I/O tab of a model: lamp counts, analog groups, switches, and the
// rotary-digit order flag.
void PlanIoLayout(ModelViewPlan &plan, const Struct_DRIVE_MODEL &model);
// The dip-switch block (type 0, 3, 4, 6, 8 or 12, `reversed` numbering for
// 3 and 4) and the rotary digits (0-2) of a model with drive code
// `modelDriveCode`.
void PlanSwitchesLayout(ModelViewPlan &plan, int dipType, int rotaryCount, bool reversed,
                        int modelDriveCode);

// Stores the plan's flags in the global capability flags.
void StoreCapabilityFlags(const CapabilityFlags &flags);

// --- Configuration choice ----------------------------------------------------

// DriveConfigTable rows offered for a model, in table order.
std::vector<int> OfferedConfigRows(const Struct_DRIVE_MODEL &model);
// A configuration code as the combo shows it: three upper-case hexadecimal
// digits ("200", "A80"); longer codes keep all their digits.
std::string ConfigCodeText(int32_t code);

// --- Model detection --------------------------------------------------------

// What the connect read from the drive.
struct DriveIdentityValues {
  int32_t ProductCode = 0; // DriveIdentity.ProductCode (number << 16 | variant)
  char MotorLetter = 'C';  // DriveMotorLetter
  int32_t MotorType = 0;   // DriveMotorType
  int32_t ConfigCode = 0;  // DriveConfigCode
  int32_t DriveCode = 0;
  int32_t DriveHwVer = 0;
  bool PlcOnlyDrive = false;
};

enum class ModelEntryKind { None, Keys, FixedRule };

// The decision table's entry kind for a product number.
ModelEntryKind ModelEntryFor(int productNumber);

struct ModelDecision {
  ModelEntryKind Kind = ModelEntryKind::None;
  // The model name chosen; empty when the entry matched nothing.
  std::u16string Name;
};
// One decision for these keys (the motor letter, type and configuration
// class come from `drive`).
ModelDecision DecideDriveModel(int productNumber, int variant, const DriveIdentityValues &drive);

struct DetectionResult {
  bool Failed = true; // no model could be chosen: nothing changes
  // The name for Config.DriveModel; empty when the one chosen before stays.
  std::u16string Name;
};
// The detection from the identity: the product number and variant of
// ProductCode, and for a drive that only runs the user application and
// whose product number has no entry, a second try with the product number
// of its drive code and its hardware version as the variant.
DetectionResult DetectModelFromIdentity(const DriveIdentityValues &drive);

// The names that fixed rules can yield (for checking the product data).
std::vector<std::u16string> FixedRuleModelNames();

} // namespace tavrin
