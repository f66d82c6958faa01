#pragma once
// The motor and working-settings pages as plain data: what their controls
// show for the cached object values, and how what the controls hold goes
// back into the cache. The main window copies these states into its
// widgets and back (app/ui/main_form_motor.cpp); nothing here talks to the
// drive.
//
// The pages:
//   working settings     the option bits of the three working-settings
//                        objects (check boxes and the duty-cycle combo)
//   clock/direction      the reduced working settings of clock/direction
//                        applications: the modality combo (the pair
//                        Counter_Config[1], Motor_Gear_Type) and five boxes
//   motor                the 28-row value grid of the motor objects
// and the steps label with the two unit factors VelUnitsPerRpm and
// PosUnitsPerTurn.
//
// What a page cannot show is kept: a Motor_Step_Angle that no row of
// StepResolutionList has, and a Motor_Type that MotorTypeList lacks, show an
// empty cell; while the user leaves such a cell as the fill made it, the
// read leaves the cached value as it is.
//
// Numbers are shown and scanned the same whatever the locale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/motor_lists.h"
#include "link/drive_ident.h"

namespace tavrin {

// --- Choice lists --------------------------------------------------------------
// Each ends with a row whose Text is empty.

// StepResolutionList and PolePairsList: common/motor_lists.h.
// "0 - Stepper 2P" ... "5 - Stepper 5P". 6 rows.
extern const ChoiceList MotorTypeList[];

// The high byte of every motor type this page writes (the drive takes a
// Motor_Type write with it as a deliberate choice of type).
constexpr uint8_t MotorTypeWriteMarker = 0xA5;

// --- What the pages depend on ------------------------------------------------

// The drive the pages work for (the capability flags of the model
// adaptation, and what the connect read).
struct MotorPageContext {
  int MotorKind = 0; // 0 stepper, 1 BLDC, 2 BLAC
  bool StepperDrive = true;
  bool BldcDrive = false;
  bool BlacDrive = false;
  bool Ds402Mode = false;
  int ModelDriveCode = 0;     // DriveCode of the selected model row
  int32_t DriveMotorType = 0; // Motor_Type as read at connect
};

// The context from the capability flags, the selected model row and
// DriveMotorType as they stand.
MotorPageContext CurrentMotorPageContext();

// --- Working settings tab ----------------------------------------------------

// A check box standing for one bit of an object.
struct BitBox {
  const char *Name;    // the control's name
  const char *Caption; // English caption
  int Row;             // object row
  int Bit;
};

// Indexes of the working-settings boxes (WsBox::WS_MFC ...).
struct WsBox {
  enum : int {
    WS_FLSW,
    WS_BLSW,
    WS_FSFI,
    WS_LSMA,
    WS_MFC,
    WS_MIC,
    WS_DDOFH,
    WS_MRD,
    WS_MEG,
    WSE_BIT1,
    WSE_BIT7,
    WSE_BIT9,
    WSE_BIT10,
    WSE_BIT13,
    WSE_BIT14,
    WSA_B3,
    WSA_B4,
    Count
  };
};
constexpr int kWorkingSettingsBoxCount = WsBox::Count;
extern const std::array<BitBox, kWorkingSettingsBoxCount> WorkingSettingsBoxes;
// Items of WSA_B0B1 (bits 0-1 of Drive_Working_Settings_Additional).
extern const std::array<const char *, 4> DutyCycleItems;

struct WorkingSettingsState {
  std::array<bool, kWorkingSettingsBoxCount> Checked{};
  int DutyCycleIndex = 0; // WSA_B0B1
  // The Feedback parameter tab (TabSheet3) shows.
  bool FeedbackTabVisible = false;
};

// The drive codes of the models without the motor feedback check: their
// WS_MFC shows unticked whatever the cache holds.
bool ModelLacksFeedbackCheck(int modelDriveCode);

WorkingSettingsState WorkingSettingsFromCache(const MotorPageContext &ctx);
// The 16-bit objects keep their bits that no box stands for;
// Drive_Working_Settings_Additional is built anew from the combo and its
// two boxes (its other bits become 0).
void WorkingSettingsToCache(const WorkingSettingsState &state);

// --- Clock/direction working settings tab -------------------------------------

// Indexes of the clock/direction tab's boxes (MoBox::MOT_FDB_EN ...).
struct MoBox {
  enum : int { MOT_FDB_EN, MOT_DIR_COMPL, B0_IN1_POLARITY, MOT_MSD_EN, MOT_RL_DET, Count };
};
constexpr int kMotorOptionsBoxCount = MoBox::Count;
extern const std::array<BitBox, kMotorOptionsBoxCount> MotorOptionsBoxes;
// Items of COUNTER_CONFIG1.
extern const std::array<const char *, 3> ModalityItems;

struct MotorOptionsState {
  std::array<bool, kMotorOptionsBoxCount> Checked{};
  int ModalityIndex = 0; // COUNTER_CONFIG1
  bool FeedbackTabVisible = false;
};

// The modality shown for a pair: 1 when Counter_Config[1] is 10, 2 for
// (2, 11), else 0.
int ModalityIndexFor(int32_t counterConfig, int32_t gearType);
MotorOptionsState MotorOptionsFromCache();
// Writes the modality's pair (0: 2, 20; 1: 10, 30; 2: 2, 11) and the boxes'
// bits (the other bits of each object kept).
void MotorOptionsToCache(const MotorOptionsState &state);

// --- Feedback and stall detection exclude each other --------------------------

// The box the user changed.
enum class ExclusionSource { WS_MFC, MOT_FDB_EN, MOT_MSD_EN, MOT_RL_DET, WSE_BIT13 };

// What follows the user's change of `source` (already in the states): the
// opposite boxes unticked, and the Feedback tab shown or hidden. Unticking
// a feedback box (WS_MFC, MOT_FDB_EN) hides the Feedback tab as the user's
// own untick does. `feedbackTabVisible` is changed only where a rule says.
void ApplyFeedbackStallExclusion(ExclusionSource source, WorkingSettingsState &ws,
                                 MotorOptionsState &mo, bool &feedbackTabVisible);

// --- Motor grid -----------------------------------------------------------------

constexpr int kMotorGridRows = 28;
// Row r (1-based) of the grid shows object MotorGridObjects[r - 1]; row 1 is
// Motor_Step_Angle on a stepper and Motor_Resolution on BLDC and BLAC.
extern const std::array<int, kMotorGridRows> MotorGridObjects;
// 32-bit rows ("%i", stored whole); the others show and store the low 16
// bits ("%hu").
bool MotorGridRowIsWide(int gridRow);
// Row 1 is the editable Motor_Resolution cell (else the step-angle list).
inline bool MotorResolutionRow(int motorKind) { return motorKind == 1 || motorKind == 2; }
// The object row 1 stands for.
int MotorGridRowObject(int gridRow, int motorKind);

struct MotorGridState {
  std::array<std::string, kMotorGridRows> Cells;  // value column, rows 1-28
  std::array<std::string, kMotorGridRows> Filled; // what the fill put there
};

// The cell text of one row. Row 27 first reduces the cached Motor_Type to
// its low byte (the cache changes).
std::string MotorGridCellFromCache(int gridRow, const MotorPageContext &ctx);
MotorGridState MotorGridFromCache(const MotorPageContext &ctx);
// A cell that does not begin with a number leaves its object as it is.
void MotorGridToCache(const MotorGridState &state, const MotorPageContext &ctx);

// The motor type rule of row 27: Motor_Type after the choice of type n
// (nullopt when the cell gave no number), tested against the drive's motor
// family.
void StoreMotorTypeChoice(std::optional<int32_t> n, const MotorPageContext &ctx);

// --- Steps label and unit factors ----------------------------------------------

// VelUnitsPerRpm and PosUnitsPerTurn: common/motor_lists.h.

struct StepsFactors {
  std::string Label; // LabelDS402Factors
  int32_t VelUnitsPerRpm = 0;
  int32_t PosUnitsPerTurn = 0;
};
// From Motor_Actual_Resolution and Motor_SPR (values given).
StepsFactors ComputeStepsFactors(int32_t actualResolution, int32_t spr,
                                 const MotorPageContext &ctx);
// From the cache; sets VelUnitsPerRpm and PosUnitsPerTurn and returns the
// label text.
std::string ShowStepsFactors(const MotorPageContext &ctx);

// --- Number texts ------------------------------------------------------------------

// "%d" on a cell: leading blanks, an optional sign, digits up to the first
// other character. False when there is no number or it does not fit 32 bits
// (values up to 4294967295 are taken as their 32-bit pattern).
bool ScanCellInt(std::string_view text, int32_t *value);
// Fixed notation with `decimals` digits after a point.
std::string FormatFixed(double value, int decimals);

} // namespace tavrin
