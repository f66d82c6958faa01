/*
 * Turns a motor chosen from a catalogue, or typed values, into drive parameters.
 * CurrentMotorWizardContext gathers the drive and settings, and Fill loads the object table into a
 * working copy and sets up three pages: stepper, BLDC (kind 1) and BLAC (kind 2). Searches refill
 * a page's list; taking a listed motor fills the page and, for the active motor kind, puts its
 * loop gains in the working copy. Compute checks the active page and stores its values there.
 * Commit then writes the object table and the motor names, so the order is Fill, edits, Compute,
 * Commit.
 */
#include "wizards/motor_wizard.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "common/language.h"
#include "common/model_adaptation.h"
#include "common/motor_lists.h"
#include "control/direct_commands.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "wizards/wiring_check.h"

namespace tavrin {


int32_t WizardHallGains[3] = {0, 0, 0};

// Sample motors of this program's own: the real catalogues are product data
// that replaces these rows. Loop fields: Kp, Kv, Ki, IqMin, KiLimit, Kt, Kalfas,
// PositionErrorLimit, VelocityErrorLimit, FilterTime, MotorR, MotorL.
// clang-format off
const Struct_MOTOR_STEP StepperCatalogueA[] = {
    {u"Generic Stepper", 1, 50, 1000, 0, 255, 0, 0, 0, 0,
     65000, 35000, 15000, 500, 2000, 1000, 60000, 10000, 100000, 300, 1000, 2000},
    {u"QJ45WD0303", 0, 50, 2000, 1, 6, 0, 17, 16, 2000,
     65000, 35000, 15000, 500, 2000, 1000, 60000, 10000, 100000, 300, 1000, 2000},
    {u"QJ42SA0101", 0, 50, 1200, 0, 255, 0, 0, 0, 0,
     60000, 30000, 12000, 400, 1500, 1000, 60000, 10000, 100000, 300, 2400, 3100},
    {u"QJ57EN0202", 0, 50, 3000, 1, 3, 4000, 0, 0, 0,
     70000, 40000, 18000, 600, 3000, 1000, 60000, 12000, 100000, 300, 700, 2600},
    {u"QJ86EN0404", 0, 50, 6000, 1, 0, 1000, 0, 0, 0,
     80000, 45000, 20000, 800, 6000, 1000, 60000, 15000, 100000, 300, 400, 3900},
    {u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const Struct_MOTOR_STEP StepperCatalogueB[] = {
    {u"Generic Stepper", 1, 50, 1000, 0, 255, 0, 0, 0, 0,
     65000, 35000, 15000, 500, 2000, 1000, 60000, 10000, 100000, 300, 1000, 2000},
    {u"QJ28SB0101", 0, 50, 670, 0, 255, 0, 0, 0, 0,
     50000, 25000, 10000, 300, 1000, 1000, 60000, 8000, 100000, 300, 3400, 2400},
    {u"QJ42EB0202", 0, 50, 1500, 1, 3, 1000, 0, 0, 0,
     60000, 30000, 12000, 400, 1500, 1000, 60000, 10000, 100000, 300, 1800, 2900},
    {u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const Struct_MOTOR_BL BlacCatalogue[] = {
    {u"Generic Brushless AC", 1, 4, 2000, 6000, 1000, 2, 4000, 0, 0, 0, 645132,
     195000, 50000, 35000, 0, 2000, 1000, 0, 10000, 100000, 300, 0, 0},
    {u"KR77TN0101", 0, 3, 2750, 8700, 1000, 2, 8192, 0, 0, 0, 645132,
     195000, 50000, 35000, 0, 2750, 1000, 0, 10000, 100000, 300, 4673, 30343},
    {u"KR60BS0202", 0, 4, 1800, 5400, 500, 6, 0, 17, 12, 2000, 645132,
     150000, 45000, 30000, 0, 1800, 1000, 0, 10000, 100000, 300, 6100, 18200},
    {u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

const Struct_MOTOR_BL BldcCatalogue[] = {
    {u"Generic Brushless DC", 1, 4, 3000, 9000, 1000, 1, 0, 0, 0, 0, 154623,
     0, 1000, 1000, 0, 3000, 1000, 0, 10000, 100000, 1000, 0, 0},
    {u"DN42HL0101", 0, 4, 3500, 10500, 1000, 1, 0, 0, 0, 0, 154623,
     0, 1000, 1000, 0, 3500, 1000, 0, 10000, 100000, 1000, 800, 1200},
    {u"DN57HE0202", 0, 4, 6000, 18000, 1000, 2, 1000, 0, 0, 0, 132645,
     120000, 40000, 30000, 0, 6000, 1000, 0, 10000, 100000, 300, 350, 900},
    {u"DN57EZ0303", 0, 2, 5000, 15000, 1000, 3, 2500, 0, 0, 0, 0,
     110000, 40000, 28000, 0, 5000, 1000, 0, 10000, 100000, 300, 420, 1100},
    {u"", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};
// clang-format on

const char *const StepperEncoderItems[3] = {"Incremental", "Incremental + Zero", "BiSS"};
// The index is the sensor code itself: Fill takes it from bits 8-11 of Feedback_Settings and
// ComputeBl writes it back unmapped, so reordering these entries would change what is stored.
const char *const BlEncoderItems[9] = {
    "Incremental Encoder",
    "Hall Sensor",
    "Incremental Encoder + Hall Sensor",
    "Incremental Encoder + Zero",
    "Multiturn Absolute Encoder SSI",
    "Multiturn Abs. Enc. SSI + Inc. Enc.",
    "Multiturn Absolute Encoder BiSS",
    "Multiturn Abs. Enc. BiSS + Inc. Enc.",
    "Singleturn Magnetic",
};

namespace {

constexpr int kDriveCodeTenthCurrents = 121;
constexpr int kHallSensorItem = 1;
constexpr int kBlEncoderItems = 9;
constexpr int kTextParameterErrors = 264;

bool IsEnd(const Struct_MOTOR_STEP &r) { return !r.Name || !r.Name[0]; }
bool IsEnd(const Struct_MOTOR_BL &r) { return !r.Name[0]; }

char16_t Upper(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool NameHolds(std::u16string_view name, std::u16string_view search) {
  if (search.empty())
    return true;
  std::u16string n(name), s(search);
  std::transform(n.begin(), n.end(), n.begin(), Upper);
  std::transform(s.begin(), s.end(), s.begin(), Upper);
  return n.find(s) != std::u16string::npos;
}

// Returns catalogue indexes, not rows, in catalogue order. Stops at the row with an empty name or
// once kMaxListedMotors matches are collected, whichever comes first.
template <typename Row>
std::vector<int> Filter(const Row *catalogue, std::u16string_view search) {
  std::vector<int> rows;
  for (int i = 0; !IsEnd(catalogue[i]) && static_cast<int>(rows.size()) < kMaxListedMotors; ++i)
    if (NameHolds(catalogue[i].Name, search))
      rows.push_back(i);
  return rows;
}

// Returns the position within `rows`, which is what PartNumber holds, not the catalogue index:
// with rows {1, 3} the name of catalogue row 3 gives 1. The match is exact and case-sensitive, and
// a motor hidden by the search text gives -1.
template <typename Row>
int FindListed(const Row *catalogue, const std::vector<int> &rows, std::u16string_view name) {
  if (name.empty())
    return -1;
  for (size_t i = 0; i < rows.size(); ++i)
    if (std::u16string_view(catalogue[rows[i]].Name) == name)
      return static_cast<int>(i);
  return -1;
}

std::string Dec(int64_t v) { return std::to_string(v); }

uint32_t Bits(int32_t v, int shift, uint32_t mask) {
  return (static_cast<uint32_t>(v) >> shift) & mask;
}
// Replaces only the masked field; excess bits of `bits` are cut off. For example 0x0301 with shift
// 8, mask 0xF and bits 6 gives 0x0601.
int32_t WithBits(int32_t v, int shift, uint32_t mask, uint32_t bits) {
  const uint32_t u = static_cast<uint32_t>(v) & ~(mask << shift);
  return static_cast<int32_t>(u | ((bits & mask) << shift));
}
int32_t WithBit(int32_t v, int bit, bool on) { return WithBits(v, bit, 1u, on ? 1u : 0u); }

std::u16string Fail() { return LangText(kTextParameterErrors); }

// The stepper page's encoder item (0 incremental, 1 with zero, 2 BiSS) and the
// Feedback_Settings sensor code it stands for.
int StepperEncoderItem(int code) { return code == 3 ? 1 : code == 6 ? 2 : 0; }
// Codes other than 3 and 6 show as item 0, so ComputeStepper stores 0 for them unless another item
// is chosen.
uint32_t StepperEncoderCode(int item) { return item == 1 ? 3u : item == 2 ? 6u : 0u; }

// The catalogue row behind listed item `item`, nullptr when there is none.
template <typename Row>
const Row *ListedRow(const Row *catalogue, const std::vector<int> &rows, int item) {
  if (item < 0 || item >= static_cast<int>(rows.size()))
    return nullptr;
  return &catalogue[rows[static_cast<size_t>(item)]];
}

// A typed value of a row: the text scans and the value fits the row's type.
std::optional<int32_t> RowValue(const WizardField &f, int row) {
  const auto v = ParseDecimalInt(f.Text);
  if (!v || !FitsObjectType(row, *v))
    return std::nullopt;
  return v;
}

} // namespace

const Struct_MOTOR_STEP *StepperCatalogueFor(int driveCode) {
  // Drive codes outside this list use catalogue A. Stepper.Rows holds indexes into whichever
  // catalogue was chosen, so each lookup must use the same drive code as the fill.
  static constexpr int kCodesB[] = {93,  100, 106, 107, 116, 125, 126,
                                    129, 131, 135, 136, 138, 144, 145};
  return std::find(std::begin(kCodesB), std::end(kCodesB), driveCode) != std::end(kCodesB)
             ? StepperCatalogueB
             : StepperCatalogueA;
}

std::vector<int> FilterCatalogue(const Struct_MOTOR_STEP *c, std::u16string_view s) {
  return Filter(c, s);
}
std::vector<int> FilterCatalogue(const Struct_MOTOR_BL *c, std::u16string_view s) {
  return Filter(c, s);
}

std::string StepAngleText(int32_t value) {
  const int micro = static_cast<int>(static_cast<uint32_t>(value) & 0xFFFFu);
  // The low 16 bits divide a 1.8° step: 16 gives 0.11250°. Zero would divide by zero, and the
  // empty text it yields is also how ComputeStepper recognises an unusable entry.
  if (micro == 0)
    return {};
  char buf[48];
  std::snprintf(buf, sizeof buf, "= %.5f° per step", 1.8 / micro);
  return buf;
}

std::optional<uint32_t> ParseWizardHex(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  if (text.empty() || text.size() > 8)
    return std::nullopt;
  uint32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
  // The whole text must be consumed: "0x12" fails because from_chars takes no prefix and stops at
  // the x.
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return v;
}

MotorWizardContext CurrentMotorWizardContext(int comboRow) {
  MotorWizardContext c;
  c.MotorKind = MotorKind;
  const int models = DriveModelCount();
  if (SelectedModel >= 0 && SelectedModel < models)
    c.CatalogueDriveCode = DriveModelTable[SelectedModel].DriveCode;
  if (comboRow >= 0 && comboRow < models)
    c.ComboDriveCode = DriveModelTable[comboRow].DriveCode;
  const int cfg = FindDriveConfig(Config.ConfigCode);
  c.Ds402 = cfg >= 0 && DriveConfigTable[cfg].Ds402 != 0;
  c.StepperMotor = Config.StepperMotor;
  c.BldcMotor = Config.BldcMotor;
  c.BlacMotor = Config.BlacMotor;
  return c;
}

// ---------------------------------------------------------------------------
// Filling

const Struct_MOTOR_BL *MotorWizard::BlCatalogue(int kind) const {
  return kind == 2 ? BlacCatalogue : BldcCatalogue;
}

void MotorWizard::FillStepperList() {
  Stepper.Rows = FilterCatalogue(StepperCatalogueFor(ctx_.CatalogueDriveCode), Stepper.Search);
  Stepper.PartNumber = -1;
}

void MotorWizard::FillBlList(int kind) {
  BlPage &p = Bl(kind);
  p.Rows = FilterCatalogue(BlCatalogue(kind), p.Search);
  p.PartNumber = -1;
}

void MotorWizard::StepperSearch(std::u16string_view text) {
  Stepper.Search = text;
  FillStepperList();
}

void MotorWizard::BlSearch(int kind, std::u16string_view text) {
  Bl(kind).Search = text;
  FillBlList(kind);
}

void MotorWizard::Fill(const MotorWizardContext &ctx) {
  ctx_ = ctx;
  // Rows that are not parameters stay 0 here; Changed and Commit skip the same rows, so Commit
  // never writes those zeros to the object table.
  snapshot_.assign(kDrvObjRows, 0);
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row)
    if (DrvObjTable[row].IsParam == 1)
      snapshot_[static_cast<size_t>(row)] = GetObjValue(row);

  FillStepperList();
  Stepper.PartNumber =
      FindListed(StepperCatalogueFor(ctx_.CatalogueDriveCode), Stepper.Rows, ctx_.StepperMotor);

  const std::string nominal = Dec(Working(Row::Nominal_Current));
  const std::string peak = Dec(Working(Row::I2T_Peak_Current));
  Stepper.NominalCurrent.Text = Bldc.NominalCurrent.Text = Blac.NominalCurrent.Text = nominal;
  Bldc.PeakCurrent.Text = Blac.PeakCurrent.Text = peak;
  Blac.PeakTime.Text = Dec(Bits(Working(Row::I2T_TMax_Peak_Current), 0, 0xFFFFu));

  const int poles = FindKeyIndex(PolePairsList, Working(Row::Motor_Pole_Pairs));
  Bldc.PolePairs = Blac.PolePairs = poles;
  for (int kind : {2, 1}) {
    FillBlList(kind);
    Bl(kind).PartNumber = FindListed(BlCatalogue(kind), Bl(kind).Rows,
                                     kind == 2 ? ctx_.BlacMotor : ctx_.BldcMotor);
  }
  Stepper.StepAngle = FindKeyIndex(StepResolutionList, Working(Row::Motor_Step_Angle));
  Stepper.Feedback = Bits(Working(Row::Drive_Working_Settings), 4, 1u) != 0;

  const std::string ppr = Dec(Working(Row::Feedback_Enc_PPR));
  Stepper.Resolution.Text = Bldc.Resolution.Text = Blac.Resolution.Text = ppr;
  // Bits 8-11 hold the sensor code. Settings of 0x0301 give code 3: item 1 on the stepper page,
  // item 3 on the brushless pages. Codes without a brushless item give -1, which ComputeBl rejects
  // until a motor or item is chosen.
  const int code = static_cast<int>(Bits(Working(Row::Feedback_Settings), 8, 0xFu));
  Stepper.EncoderType = StepperEncoderItem(code);
  Bldc.EncoderType = Blac.EncoderType = code < kBlEncoderItems ? code : -1;

  char hall[16];
  std::snprintf(hall, sizeof hall, "%04X",
                static_cast<unsigned>(Working(Row::Hall_Sensors_Sequence_Settings)));
  Bldc.Hall.Text = Blac.Hall.Text = hall;

  // Bits 0-7 are the ST field, 8-15 the MT field and 16-27 the clock; bits 28-31, the encoder
  // type, are not loaded into a field. 0x07D01011 splits into 17, 16 and 2000.
  const int32_t abs = Working(Row::Abs_Encoder_Config);
  for (WizardField *f : {&Stepper.BissSt, &Bldc.BissSt, &Blac.BissSt})
    f->Text = Dec(Bits(abs, 0, 0xFFu));
  for (WizardField *f : {&Stepper.BissMt, &Bldc.BissMt, &Blac.BissMt})
    f->Text = Dec(Bits(abs, 8, 0xFFu));
  for (WizardField *f : {&Stepper.BissClock, &Bldc.BissClock, &Blac.BissClock})
    f->Text = Dec(Bits(abs, 16, 0xFFFu));

  // Visibility and the angle text are derived first, then the stored motors are applied, because a
  // listed motor overrides what was read from the object table. For the active kind this also
  // replaces the loop gains, so Changed can be true before any edit.
  StepAngleChanged(Stepper.StepAngle);
  StepperFeedbackChanged(Stepper.Feedback);
  BlEncoderChanged(1, Bldc.EncoderType);
  BlEncoderChanged(2, Blac.EncoderType);
  TakeBlRow(2, Blac.PartNumber);
  TakeBlRow(1, Bldc.PartNumber);
  TakeStepperRow(Stepper.PartNumber);
}

void MotorWizard::StepAngleChanged(int item) {
  Stepper.StepAngle = item;
  if (item >= 0 && item < 17)
    Stepper.StepAngleDesc = StepAngleText(StepResolutionList[item].Value);
}

void MotorWizard::StepperFeedbackChanged(bool on) {
  Stepper.Feedback = on;
  StepperEncoderChanged(Stepper.EncoderType);
}

void MotorWizard::StepperEncoderChanged(int item) {
  Stepper.EncoderType = item;
  if (item < 0 || item > 2)
    return;
  Stepper.ResolutionVisible = item != 2;
  Stepper.BissVisible = item == 2;
}

void MotorWizard::BlEncoderChanged(int kind, int item) {
  BlPage &p = Bl(kind);
  p.EncoderType = item;
  if (item < 0 || item >= kBlEncoderItems)
    return;
  // The groups overlap: item 7 shows resolution and BiSS, item 2 resolution and Hall, and item 4
  // none of the three. An item outside the list leaves them as they were.
  p.ResolutionVisible = item == 0 || item == 2 || item == 3 || item == 5 || item == 7 || item == 8;
  p.HallVisible = item == 1 || item == 2;
  p.BissVisible = item == 6 || item == 7;
}

// The loop values of a catalogue row into the working copy, with the ramps.
void MotorWizard::TakeLoopValues(int32_t nominal, const int32_t *loop) {
  // Entry i receives loop[i], and callers pass &r.Kp, so this order must match the twelve loop
  // fields from Kp to MotorL in both catalogue structs. A field moved in one place alone would put
  // gains in the wrong rows.
  static constexpr int kLoopRows[12] = {
      Row::Feedback_Kp,     Row::Feedback_Kv,
      Row::Feedback_Ki,     Row::Feedback_Iq_Min,
      Row::Feedback_Ki_Limit, Row::Feedback_Kt,
      Row::Feedback_Kalfas, Row::Feedback_Position_Error_Limit,
      Row::Feedback_Velocity_Error_Limit, Row::Feedback_Encoder_Filter_Time,
      Row::Motor_R,         Row::Motor_L};
  // Only provisional: a successful Compute overwrites this row with the nominal or peak current
  // typed on the page.
  SetWorking(Row::Feedback_Boost_Current, nominal);
  for (int i = 0; i < 12; ++i)
    SetWorking(kLoopRows[i], loop[i]);
  const int32_t ramp = ctx_.Ds402 ? 33920 : 500;
  SetWorking(Row::Profile_Acceleration, ramp);
  SetWorking(Row::Profile_Deceleration, ramp);
}

void MotorWizard::TakeStepperRow(int item) {
  Stepper.PartNumber = item;
  const Struct_MOTOR_STEP *row =
      ListedRow(StepperCatalogueFor(ctx_.CatalogueDriveCode), Stepper.Rows, item);
  if (!row)
    return;
  const Struct_MOTOR_STEP &r = *row;
  if (r.IsGeneric == 1) {
    Stepper.NominalCurrent.Enabled = true;
  } else {
    Stepper.NominalCurrent.Text = CurrentText(r.NominalCurrent);
    Stepper.NominalCurrent.Enabled = false;
  }
  // A motor with its own encoder fixes the encoder fields and forces feedback on. Without one the
  // fields are unlocked and keep their contents, including those of a motor selected before.
  const bool fixed = r.HasFeedback == 1;
  if (fixed) {
    Stepper.EncoderType = StepperEncoderItem(r.EncoderType);
    Stepper.Resolution.Text = Dec(r.EncoderPpr);
    Stepper.BissSt.Text = Dec(r.BissStBits);
    Stepper.BissMt.Text = Dec(r.BissMtBits);
    Stepper.BissClock.Text = Dec(r.BissClock);
  }
  Stepper.EncoderTypeEnabled = !fixed;
  for (WizardField *f : {&Stepper.Resolution, &Stepper.BissSt, &Stepper.BissMt, &Stepper.BissClock})
    f->Enabled = !fixed;
  if (fixed)
    StepperFeedbackChanged(true);
  // Each page fills its controls, but only the page of the active motor kind may touch the loop
  // gains; otherwise Fill, which applies a row on all three pages, would let the last one win.
  if (ctx_.MotorKind == 0)
    TakeLoopValues(r.NominalCurrent, &r.Kp);
  StepperEncoderChanged(Stepper.EncoderType);
}

void MotorWizard::TakeBlRow(int kind, int item) {
  BlPage &p = Bl(kind);
  p.PartNumber = item;
  const Struct_MOTOR_BL *row = ListedRow(BlCatalogue(kind), p.Rows, item);
  if (!row)
    return;
  const Struct_MOTOR_BL &r = *row;
  p.EncoderType = r.EncoderType;
  // The catalogue keeps the sequence as decimal digits, while ComputeBl reads this text as hex.
  // 645132 becomes the text "645132" and then 0x645132, so each digit lands in its own four bits.
  p.Hall.Text = Dec(r.HallSequence);
  p.Resolution.Text = Dec(r.EncoderPpr);
  p.BissSt.Text = Dec(r.BissStBits);
  p.BissMt.Text = Dec(r.BissMtBits);
  // Generic or not, the encoder type, Hall, resolution and ST/MT fields come from the row and are
  // locked below. A generic row only leaves pole pairs, currents, peak time and clock open, with
  // the texts they had.
  if (r.IsGeneric == 1) {
    p.PolePairsEnabled = true;
    for (WizardField *f : {&p.NominalCurrent, &p.PeakCurrent, &p.BissClock, &p.PeakTime})
      f->Enabled = true;
  } else {
    p.PolePairs = FindKeyIndex(PolePairsList, r.PolePairs);
    p.NominalCurrent.Text = CurrentText(r.NominalCurrent);
    p.PeakCurrent.Text = CurrentText(r.PeakCurrent);
    p.PeakTime.Text = Dec(r.PeakTime);
    p.BissClock.Text = Dec(r.BissClock);
    p.PolePairsEnabled = false;
    for (WizardField *f : {&p.NominalCurrent, &p.PeakCurrent, &p.BissClock, &p.PeakTime})
      f->Enabled = false;
    BlEncoderChanged(kind, p.EncoderType);
  }
  p.EncoderTypeEnabled = false;
  for (WizardField *f : {&p.Hall, &p.Resolution, &p.BissSt, &p.BissMt})
    f->Enabled = false;
  // The low four bits become 3 for the Hall sensor item and 1 for the others: 0x0101 turns into
  // 0x0103 for a Hall motor. The sensor code in bits 8-11 is left for ComputeBl.
  if (kind == 1)
    SetWorking(Row::Feedback_Settings, WithBits(Working(Row::Feedback_Settings), 0, 0xFu,
                                               p.EncoderType == kHallSensorItem ? 3u : 1u));
  if (ctx_.MotorKind == kind)
    TakeLoopValues(r.NominalCurrent, &r.Kp);
  BlEncoderChanged(kind, p.EncoderType);
}

// Drive code 121 shows catalogue currents divided by ten, with the remainder dropped: 2750 becomes
// "275".
std::string MotorWizard::CurrentText(int32_t catalogued) const {
  return Dec(ctx_.ComboDriveCode == kDriveCodeTenthCurrents ? catalogued / 10 : catalogued);
}

bool MotorWizard::CanAccept() const {
  switch (ctx_.MotorKind) {
  case 0:
    return Stepper.PartNumber >= 0;
  case 1:
    return Bldc.PartNumber >= 0;
  case 2:
    return Blac.PartNumber >= 0;
  default:
    return false;
  }
}

// ---------------------------------------------------------------------------
// The check

namespace {

// The absolute-encoder word from the three fields; the encoder type in bits
// 28-31 stays as it was. nullopt when a field does not scan or does not fit
// its bits.
std::optional<int32_t> AbsEncoderWord(const WizardField &st, const WizardField &mt,
                                      const WizardField &clock, int32_t old) {
  const int type = static_cast<int>(static_cast<uint32_t>(old) >> 28);
  const auto w = AbsWordFrom({st.Text, mt.Text, clock.Text, type});
  if (!w)
    return std::nullopt;
  return static_cast<int32_t>(*w);
}

} // namespace

// nullopt means the page passed; otherwise the result is the text to show. Values are stored as
// the checks go, so a failure can leave the working copy partly updated. Commit checks nothing
// itself, so call it only after a pass.
std::optional<std::u16string> MotorWizard::Compute() {
  switch (ctx_.MotorKind) {
  case 0:
    return ComputeStepper();
  case 1:
  case 2:
    return ComputeBl(ctx_.MotorKind);
  default:
    return std::nullopt;
  }
}

std::optional<std::u16string> MotorWizard::ComputeStepper() {
  const StepperPage &p = Stepper;
  if (p.StepAngle < 0 || p.StepAngle >= 17 || StepAngleText(StepResolutionList[p.StepAngle].Value).empty())
    return Fail();
  SetWorking(Row::Motor_Step_Angle, StepResolutionList[p.StepAngle].Value);
  const auto n = RowValue(p.NominalCurrent, Row::Nominal_Current);
  if (!n || *n == 0)
    return Fail();
  for (int row : {Row::Feedback_Calibration_Current, Row::Feedback_Boost_Current, Row::Boost_Current,
                  Row::Max_Current, Row::Nominal_Current})
    SetWorking(row, *n);
  // Thirty percent, multiplied first so that less is lost to truncation: 675 gives 202, while
  // dividing first would give 201.
  SetWorking(Row::Min_Current, *n * 3 / 10);
  SetWorking(Row::Drive_Working_Settings, WithBit(Working(Row::Drive_Working_Settings), 4, p.Feedback));
  const auto ppr = RowValue(p.Resolution, Row::Feedback_Enc_PPR);
  if (!ppr)
    return Fail();
  SetWorking(Row::Feedback_Enc_PPR, *ppr);
  const auto abs = AbsEncoderWord(p.BissSt, p.BissMt, p.BissClock, Working(Row::Abs_Encoder_Config));
  if (!abs)
    return Fail();
  SetWorking(Row::Abs_Encoder_Config, *abs);
  const uint32_t code = StepperEncoderCode(p.EncoderType);
  SetWorking(Row::Feedback_Settings, WithBits(Working(Row::Feedback_Settings), 8, 0xFu, code));
  // BiSS needs at least one nonzero bit below the encoder type, so a word with only the type set
  // fails. The other two sensors need a nonzero resolution instead; 0 is accepted for BiSS, whose
  // resolution field is hidden.
  if (code == 6u ? (*abs & 0x0FFFFFFF) == 0 : *ppr == 0)
    return Fail();
  return std::nullopt;
}

std::optional<std::u16string> MotorWizard::ComputeBl(int kind) {
  const BlPage &p = Bl(kind);
  if (p.PolePairs < 0 || p.PolePairs >= 18)
    return Fail();
  SetWorking(Row::Motor_Pole_Pairs, PolePairsList[p.PolePairs].Value);
  const auto n = RowValue(p.NominalCurrent, Row::Nominal_Current);
  if (!n || (kind == 1 && *n == 0))
    return Fail();
  // Bit 10 decides which current becomes the boost current. With nominal 2000 and peak 6000 it is
  // 6000 when the bit is set and 2000 when clear; in the latter case the peak row is left alone,
  // though its text must still parse.
  const bool i2t = Bits(Working(Row::Drive_Working_Settings_Extended), 10, 1u) != 0;
  SetWorking(Row::Nominal_Current, *n);
  SetWorking(Row::Feedback_Calibration_Current, *n);
  if (!i2t)
    SetWorking(Row::Feedback_Boost_Current, *n);
  if (*n == 0)
    return Fail();
  const auto peak = RowValue(p.PeakCurrent, Row::I2T_Peak_Current);
  if (!peak)
    return Fail();
  if (i2t) {
    SetWorking(Row::I2T_Peak_Current, *peak);
    SetWorking(Row::Feedback_Boost_Current, *peak);
  }
  // Peak time is stored for BLAC alone; for BLDC the row keeps its value, and Fill likewise loads
  // the text only on the BLAC page.
  if (kind == 2) {
    const auto t = RowValue(p.PeakTime, Row::I2T_TMax_Peak_Current);
    if (!t || *t < 0)
      return Fail();
    SetWorking(Row::I2T_TMax_Peak_Current, *t);
  }
  if (p.EncoderType < 0 || p.EncoderType >= kBlEncoderItems)
    return Fail();
  SetWorking(Row::Feedback_Settings, WithBits(Working(Row::Feedback_Settings), 8, 0xFu,
                                             static_cast<uint32_t>(p.EncoderType)));
  // All three texts must parse before any of these rows is stored, even those the chosen sensor
  // hides. Hidden fields therefore need valid contents too, such as "0".
  const auto ppr = RowValue(p.Resolution, Row::Feedback_Enc_PPR);
  const auto hall = ParseWizardHex(p.Hall.Text);
  const auto abs = AbsEncoderWord(p.BissSt, p.BissMt, p.BissClock, Working(Row::Abs_Encoder_Config));
  if (!ppr || !hall || !abs)
    return Fail();
  SetWorking(Row::Feedback_Enc_PPR, *ppr);
  SetWorking(Row::Hall_Sensors_Sequence_Settings, static_cast<int32_t>(*hall));
  SetWorking(Row::Abs_Encoder_Config, *abs);
  // Bit 4, which the stepper page takes from its feedback box, is set for brushless motors
  // whatever the page says.
  SetWorking(Row::Drive_Working_Settings, WithBit(Working(Row::Drive_Working_Settings), 4, true));
  SetWorking(Row::Drive_Working_Settings_Extended,
             WithBit(Working(Row::Drive_Working_Settings_Extended), 9, true));
  return std::nullopt;
}

// Compares parameters only, and sees typed texts only once Compute has stored them; before that an
// edited field does not count.
bool MotorWizard::Changed() const {
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row)
    if (DrvObjTable[row].IsParam == 1 && GetObjValue(row) != Working(row))
      return true;
  return false;
}

void MotorWizard::Commit(Struct_CONFIG &config) const {
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row)
    if (DrvObjTable[row].IsParam == 1)
      SetObjValue(row, Working(row));
  // Read back after the rows were written, so this tests the sensor code just committed. Only code
  // 1, the Hall sensor, refreshes the saved gains.
  if (Bits(GetObjValue(Row::Feedback_Settings), 8, 0xFu) == 1) {
    WizardHallGains[0] = GetObjValue(Row::Feedback_Kp);
    WizardHallGains[1] = GetObjValue(Row::Feedback_Kv);
    WizardHallGains[2] = GetObjValue(Row::Feedback_Ki);
  }
  // Cuts the name to 47 characters so that the 48-element field keeps a terminator, and clears the
  // field first so that nothing of a longer old name remains.
  auto put = [](char16_t (&field)[48], const char16_t *name) {
    std::u16string_view n(name);
    n = n.substr(0, 47);
    std::fill(std::begin(field), std::end(field), u'\0');
    std::copy(n.begin(), n.end(), field);
  };
  // All three pages save their motor, not just the active kind. A page with nothing selected keeps
  // the name already in the settings, and Fill later looks motors up by such names.
  if (const auto *r = ListedRow(StepperCatalogueFor(ctx_.CatalogueDriveCode), Stepper.Rows,
                                Stepper.PartNumber))
    put(config.StepperMotor, r->Name);
  if (const auto *r = ListedRow(BlacCatalogue, Blac.Rows, Blac.PartNumber))
    put(config.BlacMotor, r->Name);
  if (const auto *r = ListedRow(BldcCatalogue, Bldc.Rows, Bldc.PartNumber))
    put(config.BldcMotor, r->Name);
}

} // namespace tavrin
