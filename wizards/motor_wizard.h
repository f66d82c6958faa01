#pragma once
// The motor wizard as plain data: the motor catalogues, the three pages
// (stepper, BLDC, BLAC) with what their fields hold, the search filters, the
// fields a catalogue row fills, and the check that turns the page of the
// drive's motor kind into object values. Everything works on a private
// working copy of the object cache; only Commit touches the cache, and
// nothing here talks to the drive (the user writes the parameters later).
//
// The form (wizards/ui/motor_wizard_form.cpp) copies the pages into its
// widgets and the user's entries back, and calls the steps below.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin {
struct Struct_CONFIG;
}

namespace tavrin {

// --- Catalogues ----------------------------------------------------------------

struct Struct_MOTOR_STEP {
  const char16_t *Name; // empty in the end row
  int32_t IsGeneric;    // 1: the nominal current is typed by the user
  int32_t Spare;        // 50 in every row; not read
  int32_t NominalCurrent; // mA
  int32_t HasFeedback;
  int32_t EncoderType; // 3 incremental with zero, 6 BiSS, else incremental
  int32_t EncoderPpr;
  int32_t BissStBits, BissMtBits, BissClock;
  int32_t Kp, Kv, Ki, IqMin, KiLimit, Kt, Kalfas, PositionErrorLimit, VelocityErrorLimit,
      FilterTime, MotorR, MotorL;
};

struct Struct_MOTOR_BL {
  char16_t Name[48]; // zero-padded; empty in the end row
  int32_t IsGeneric; // 1: currents, pole pairs and BiSS clock are typed
  int32_t PolePairs;
  int32_t NominalCurrent, PeakCurrent; // mA
  int32_t PeakTime;                    // ms, BLAC only
  int32_t EncoderType;                 // sensor selection code 0-8
  int32_t EncoderPpr;
  int32_t BissStBits, BissMtBits, BissClock;
  int32_t HallSequence; // six decimal digits, one Hall state each
  int32_t Kp, Kv, Ki, IqMin, KiLimit, Kt, Kalfas, PositionErrorLimit, VelocityErrorLimit,
      FilterTime, MotorR, MotorL;
};

extern const Struct_MOTOR_STEP StepperCatalogueA[];
extern const Struct_MOTOR_STEP StepperCatalogueB[];
extern const Struct_MOTOR_BL BlacCatalogue[];
extern const Struct_MOTOR_BL BldcCatalogue[];

// Catalogue B for the drive codes that take it, A otherwise.
const Struct_MOTOR_STEP *StepperCatalogueFor(int driveCode);
// The rows whose names hold `search` ignoring the case of ASCII letters (all
// rows for an empty search), in catalogue order, at most kMaxListedMotors.
inline constexpr int kMaxListedMotors = 300;
std::vector<int> FilterCatalogue(const Struct_MOTOR_STEP *catalogue, std::u16string_view search);
std::vector<int> FilterCatalogue(const Struct_MOTOR_BL *catalogue, std::u16string_view search);

// Items of the encoder combos.
extern const char *const StepperEncoderItems[3];
extern const char *const BlEncoderItems[9];

// "= 0.11250° per step" for the StepResolutionList value; "" when the
// value holds no microsteps.
std::string StepAngleText(int32_t stepResolutionValue);

// --- Pages ---------------------------------------------------------------------

struct WizardField {
  std::string Text;
  bool Enabled = true;
};

struct StepperPage {
  std::u16string Search;
  std::vector<int> Rows; // StepperRows: item n of the part-number combo is row Rows[n]
  int PartNumber = -1;
  int StepAngle = -1; // StepResolutionList row
  std::string StepAngleDesc = "= 1.8° per step";
  WizardField NominalCurrent;
  bool Feedback = false; // MOT_STEP_FDB
  int EncoderType = -1;  // 0 incremental, 1 with zero, 2 BiSS
  bool EncoderTypeEnabled = true;
  WizardField Resolution, BissSt, BissMt, BissClock;
  bool ResolutionVisible = true, BissVisible = false;
};

struct BlPage {
  std::u16string Search;
  std::vector<int> Rows; // BldcRows / BlacRows
  int PartNumber = -1;
  int PolePairs = -1; // PolePairsList row
  bool PolePairsEnabled = true;
  WizardField NominalCurrent, PeakCurrent, PeakTime;
  int EncoderType = -1; // sensor selection code
  bool EncoderTypeEnabled = true;
  WizardField Resolution, Hall, BissSt, BissMt, BissClock;
  bool ResolutionVisible = true, HallVisible = false, BissVisible = false;
};

// What the wizard needs to know of the drive and the window.
struct MotorWizardContext {
  int MotorKind = 0;          // 0 stepper, 1 BLDC, 2 BLAC
  int CatalogueDriveCode = 0; // DriveCode of SelectedModel
  int ComboDriveCode = 0;     // DriveCode of the main window's DriveModel item
  bool Ds402 = false;
  std::u16string StepperMotor, BldcMotor, BlacMotor; // the saved part numbers
};
// From the model tables, the capability flags and Config.
MotorWizardContext CurrentMotorWizardContext(int driveModelComboRow);

// The three feedback gains remembered by the last commit with Hall
// feedback (Kp, Kv, Ki); all 0 until then.
extern int32_t WizardHallGains[3];

class MotorWizard {
public:
  // FillMotorWizard: the working copy from the cache and the pages from it.
  void Fill(const MotorWizardContext &ctx);

  // The search edits.
  void StepperSearch(std::u16string_view text);
  void BlSearch(int kind, std::u16string_view text); // kind 1 BLDC, 2 BLAC
  // The part-number combos: take row `item` of the listed rows (-1: none).
  void TakeStepperRow(int item);
  void TakeBlRow(int kind, int item);
  // The combos and check box that decide which fields show.
  void StepperFeedbackChanged(bool on);
  void StepperEncoderChanged(int item);
  void BlEncoderChanged(int kind, int item);
  void StepAngleChanged(int item);

  // OK is possible: the page of the motor kind has a part number chosen.
  bool CanAccept() const;
  // ComputeWizardValues: nullopt on success, else the message (entry 264).
  // A failed check leaves the working copy as the steps before the failing
  // one made it (it is discarded unless a later check passes).
  std::optional<std::u16string> Compute();
  // WorkingCopyChanged.
  bool Changed() const;
  // CommitWorkingCopy: the cache, WizardHallGains and the part numbers.
  void Commit(Struct_CONFIG &config) const;

  StepperPage Stepper;
  BlPage Bldc, Blac;
  BlPage &Bl(int kind) { return kind == 2 ? Blac : Bldc; }
  const MotorWizardContext &Context() const { return ctx_; }
  int32_t Working(int row) const { return snapshot_[static_cast<size_t>(row)]; }
  void SetWorking(int row, int32_t v) { snapshot_[static_cast<size_t>(row)] = v; }

private:
  void FillStepperList();
  void FillBlList(int kind);
  void TakeLoopValues(int32_t nominal, const int32_t *loop);
  // A catalogued current as the chosen drive model takes it.
  std::string CurrentText(int32_t catalogued) const;
  const Struct_MOTOR_BL *BlCatalogue(int kind) const;
  std::optional<std::u16string> ComputeStepper();
  std::optional<std::u16string> ComputeBl(int kind);

  MotorWizardContext ctx_;
  std::vector<int32_t> snapshot_;
};

// The Hall sequence as typed: hexadecimal digits (at most 8) with optional
// blanks around them; nullopt otherwise. The other edits are read with
// ParseDecimalInt (control/direct_commands.h).
std::optional<uint32_t> ParseWizardHex(std::string_view text);

} // namespace tavrin
