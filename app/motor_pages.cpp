/*
 * Turns cached object values into page states and back. The FromCache functions build a plain
 * state struct, the caller edits it, and the ToCache functions store it. MotorGridToCache relies
 * on the Filled texts that MotorGridFromCache left in the state, so a grid state has to come from
 * a fill before it is stored. The working-settings and clock/direction pages share four bits of
 * the same objects, so when both states are stored the later call decides those bits.
 * ShowStepsFactors works apart from the pages and publishes two unit factors in globals.
 */
#include "app/motor_pages.h"

#include <charconv>
#include <cmath>

#include "common/drive_info.h"
#include "common/model_adaptation.h"
#include "common/page_text.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin {

// --- Choice lists ---------------------------------------------------------------

const ChoiceList MotorTypeList[] = {
    {u"0 - Stepper 2P", 0},
    {u"1 - Stepper 3P", 1},
    {u"2 - Brushless AC", 2},
    {u"3 - Brushless DC", 3},
    {u"4 - Brushed DC", 4},
    {u"5 - Stepper 5P", 5},
    {u"", -1},
};

namespace {

bool BitOf(int row, int bit) { return (static_cast<uint32_t>(GetObjValue(row)) >> bit) & 1u; }

// Sets or clears one bit of the cached word, the rest kept.
void PutBit(int row, int bit, bool on) {
  // The word is read afresh on each call, so several boxes of one object can be stored in turn:
  // 0x0010 with bit 10 set becomes 0x0410.
  const uint32_t mask = 1u << bit;
  const uint32_t v = static_cast<uint32_t>(GetObjValue(row));
  SetObjValue(row, static_cast<int32_t>(on ? v | mask : v & ~mask));
}

// Replaces the low half and keeps bits 16 to 31 of the cached word: 0x00050014 with v = 11 becomes
// 0x0005000B.
void PutLow16(int row, int32_t v) {
  const uint32_t old = static_cast<uint32_t>(GetObjValue(row));
  SetObjValue(row,
              static_cast<int32_t>((old & 0xFFFF0000u) | (static_cast<uint32_t>(v) & 0xFFFFu)));
}

std::string Low16Text(int row) {
  return std::to_string(static_cast<uint32_t>(GetObjValue(row)) & 0xFFFFu);
}

// A value without a row in the list gives an empty text, which MotorGridToCache later takes as a
// cell the fill could not express.
std::string ListText(const ChoiceList *list, int value) {
  const int i = FindKeyIndex(list, value);
  return i < 0 ? std::string() : Ascii(list[i].Text);
}

// Grid rows count from 1, so these two stand for entries 0 and 26 of MotorGridObjects and must
// follow any reordering there.
constexpr int kGridRowStep = 1;
constexpr int kGridRowMotorType = 27;

} // namespace

MotorPageContext CurrentMotorPageContext() {
  MotorPageContext ctx;
  ctx.MotorKind = MotorKind;
  ctx.StepperDrive = StepperDrive != 0;
  ctx.BldcDrive = BldcDrive != 0;
  ctx.BlacDrive = BlacDrive != 0;
  ctx.Ds402Mode = Ds402Mode != 0;
  // A SelectedModel outside the table gives code 0, which ModelLacksFeedbackCheck does not match.
  ctx.ModelDriveCode = SelectedModel >= 0 && SelectedModel < DriveModelCount()
                           ? DriveModelTable[SelectedModel].DriveCode
                           : 0;
  ctx.DriveMotorType = DriveMotorType;
  return ctx;
}

// --- Working settings --------------------------------------------------------------

const std::array<BitBox, kWorkingSettingsBoxCount> WorkingSettingsBoxes = {{
    {"WS_FLSW", "Forward Limit Switch Check", Row::Drive_Working_Settings, 0},
    {"WS_BLSW", "Backward Limit Switch Check", Row::Drive_Working_Settings, 1},
    {"WS_FSFI", "Fast Stop from Input", Row::Drive_Working_Settings, 2},
    {"WS_LSMA", "Limit Switches Motor Action", Row::Drive_Working_Settings, 3},
    {"WS_MFC", "Motor Feedback Check", Row::Drive_Working_Settings, 4},
    {"WS_MIC", "Motor Impact Check", Row::Drive_Working_Settings, 5},
    {"WS_DDOFH", "Disable Digital Outputs Firmware Handling", Row::Drive_Working_Settings, 7},
    {"WS_MRD", "Motor Rotation Direction", Row::Drive_Working_Settings, 10},
    {"WS_MEG", "Motor Electric Gear", Row::Drive_Working_Settings, 12},
    {"WSE_BIT1", "SS Regulation", Row::Drive_Working_Settings_Extended, 1},
    {"WSE_BIT7", "Encoder #1 Rotation Direction", Row::Drive_Working_Settings_Extended, 7},
    {"WSE_BIT9", "Motor RL Detection", Row::Drive_Working_Settings_Extended, 9},
    {"WSE_BIT10", "Enable I2T Protection", Row::Drive_Working_Settings_Extended, 10},
    {"WSE_BIT13", "Motor Stall Detection", Row::Drive_Working_Settings_Extended, 13},
    {"WSE_BIT14", "Voltage Controlled Brake", Row::Drive_Working_Settings_Extended, 14},
    {"WSA_B3", "Absolute Encoder Auto Restore", Row::Drive_Working_Settings_Additional, 3},
    {"WSA_B4", "FOC", Row::Drive_Working_Settings_Additional, 4},
}};

const std::array<const char *, 4> DutyCycleItems = {"0: 95%", "1: 90%", "2: 85%", "3: 80%"};

bool ModelLacksFeedbackCheck(int modelDriveCode) {
  return modelDriveCode == 70 || modelDriveCode == 102 || modelDriveCode == 134;
}

WorkingSettingsState WorkingSettingsFromCache(const MotorPageContext &ctx) {
  WorkingSettingsState s;
  // Box i of the state is entry i of WorkingSettingsBoxes, so that table must keep the order of
  // the WsBox enum.
  for (size_t i = 0; i < WorkingSettingsBoxes.size(); ++i)
    s.Checked[i] = BitOf(WorkingSettingsBoxes[i].Row, WorkingSettingsBoxes[i].Bit);
  s.DutyCycleIndex = static_cast<int>(
      static_cast<uint32_t>(GetObjValue(Row::Drive_Working_Settings_Additional)) & 3u);
  // Display only: the cached bit stays until the page is read back.
  if (ModelLacksFeedbackCheck(ctx.ModelDriveCode))
    s.Checked[WsBox::WS_MFC] = false;
  // Taken after the model override above, so a model without the check also hides the Feedback
  // tab.
  s.FeedbackTabVisible = s.Checked[WsBox::WS_MFC];
  return s;
}

void WorkingSettingsToCache(const WorkingSettingsState &s) {
  // The word starts from the combo alone, not from the cache. Index 2 with both WSA boxes ticked
  // gives 2 + 8 + 16 = 26.
  uint32_t additional = static_cast<uint32_t>(s.DutyCycleIndex) & 3u;
  for (size_t i = 0; i < WorkingSettingsBoxes.size(); ++i) {
    const BitBox &b = WorkingSettingsBoxes[i];
    if (b.Row == Row::Drive_Working_Settings_Additional) {
      if (s.Checked[i])
        additional |= 1u << b.Bit;
    } else {
      PutBit(b.Row, b.Bit, s.Checked[i]);
    }
  }
  SetObjValue(Row::Drive_Working_Settings_Additional, static_cast<int32_t>(additional));
}

// --- Clock/direction working settings -----------------------------------------------

const std::array<BitBox, kMotorOptionsBoxCount> MotorOptionsBoxes = {{
    {"MOT_FDB_EN", "Motor Feedback", Row::Drive_Working_Settings, 4},
    {"MOT_DIR_COMPL", "Invert Motor Direction", Row::Drive_Working_Settings, 10},
    {"B0_IN1_POLARITY", "Invert Enable Input Level", Row::B0_Digital_Inputs_Polarity, 1},
    {"MOT_MSD_EN", "Motor Stall Detection", Row::Drive_Working_Settings_Extended, 13},
    {"MOT_RL_DET", "Motor RL Detection", Row::Drive_Working_Settings_Extended, 9},
}};

const std::array<const char *, 3> ModalityItems = {"Clock & Direction", "Clock Up & Clock Down",
                                                   "Electric Gear"};

namespace {
struct ModalityPair {
  int32_t CounterConfig;
  int32_t GearType;
};
// The order is that of ModalityItems and of the results of ModalityIndexFor; the three have to
// change together. Entries 0 and 2 share counter value 2, so the gear type tells them apart.
constexpr ModalityPair kModalityPairs[3] = {{2, 20}, {10, 30}, {2, 11}};
} // namespace

int ModalityIndexFor(int32_t counterConfig, int32_t gearType) {
  // The gear type is not looked at here: a cached (10, 20) also shows as modality 1 and is stored
  // back as (10, 30).
  if (counterConfig == 10)
    return 1;
  if (counterConfig == 2 && gearType == 11)
    return 2;
  // A pair not matched above shows as Clock & Direction, and storing the page then replaces it
  // with (2, 20).
  return 0;
}

MotorOptionsState MotorOptionsFromCache() {
  MotorOptionsState s;
  s.ModalityIndex =
      ModalityIndexFor(ObjValueAsInt(Row::Counter_Config_1), ObjValueAsInt(Row::Motor_Gear_Type));
  for (size_t i = 0; i < MotorOptionsBoxes.size(); ++i)
    s.Checked[i] = BitOf(MotorOptionsBoxes[i].Row, MotorOptionsBoxes[i].Bit);
  s.FeedbackTabVisible = s.Checked[MoBox::MOT_FDB_EN];
  return s;
}

void MotorOptionsToCache(const MotorOptionsState &s) {
  const int i = s.ModalityIndex >= 0 && s.ModalityIndex < 3 ? s.ModalityIndex : 0;
  PutLow16(Row::Counter_Config_1, kModalityPairs[i].CounterConfig);
  PutLow16(Row::Motor_Gear_Type, kModalityPairs[i].GearType);
  for (size_t b = 0; b < MotorOptionsBoxes.size(); ++b)
    PutBit(MotorOptionsBoxes[b].Row, MotorOptionsBoxes[b].Bit, s.Checked[b]);
}

// --- Exclusion -------------------------------------------------------------------------

void ApplyFeedbackStallExclusion(ExclusionSource source, WorkingSettingsState &ws,
                                 MotorOptionsState &mo, bool &feedbackTabVisible) {
  // A feedback box unticked here runs its own handler as a user's untick
  // would: the Feedback tab hides. Stall boxes unticked here do nothing more.
  auto untickFeedback = [&](bool &box) {
    if (box) {
      box = false;
      feedbackTabVisible = false;
    }
  };
  switch (source) {
  case ExclusionSource::WS_MFC:
  case ExclusionSource::MOT_FDB_EN: {
    const bool on = source == ExclusionSource::WS_MFC ? ws.Checked[WsBox::WS_MFC]
                                                      : mo.Checked[MoBox::MOT_FDB_EN];
    feedbackTabVisible = on;
    if (on) {
      // Both stall boxes are cleared whichever page the change came from, because either page may
      // be stored next and would write bit 13 again.
      mo.Checked[MoBox::MOT_MSD_EN] = false;
      ws.Checked[WsBox::WSE_BIT13] = false;
    }
    break;
  }
  case ExclusionSource::MOT_MSD_EN:
  case ExclusionSource::MOT_RL_DET:
    // Both sources are judged by the stall box, so a change of MOT_RL_DET unticks nothing while
    // MOT_MSD_EN is clear.
    if (mo.Checked[MoBox::MOT_MSD_EN]) {
      untickFeedback(mo.Checked[MoBox::MOT_FDB_EN]);
      untickFeedback(ws.Checked[WsBox::WS_MFC]);
    }
    break;
  case ExclusionSource::WSE_BIT13:
    if (ws.Checked[WsBox::WSE_BIT13]) {
      untickFeedback(ws.Checked[WsBox::WS_MFC]);
      untickFeedback(mo.Checked[MoBox::MOT_FDB_EN]);
    }
    break;
  }
  ws.FeedbackTabVisible = feedbackTabVisible;
  mo.FeedbackTabVisible = feedbackTabVisible;
}

// --- Motor grid ----------------------------------------------------------------------------

const std::array<int, kMotorGridRows> MotorGridObjects = {
    Row::Motor_Step_Angle,
    Row::Motor_Pole_Pairs,
    Row::Min_Current,
    Row::Max_Current,
    Row::Boost_Current,
    Row::Nominal_Current,
    Row::Min_Profile_Velocity,
    Row::Max_Profile_Velocity,
    Row::Profile_Velocity,
    Row::Profile_Acceleration,
    Row::Profile_Deceleration,
    Row::Motor_Start_Delay,
    Row::Motor_Start_Delay_Pulses,
    Row::Motor_R,
    Row::Motor_L,
    Row::I2T_Peak_Current,
    Row::I2T_TMax_Peak_Current,
    Row::Position_Window,
    Row::Position_Window_Time,
    Row::Motor_Stall_Filter_Time,
    Row::Motor_Stall_Max_Err_Angle,
    Row::Braking_Resistor_Value,
    Row::Braking_Resistor_Power,
    Row::Braking_Threshold_ON,
    Row::Braking_Threshold_OFF,
    Row::Braking_Resistor_Overload_Time,
    Row::Motor_Type,
    Row::Time_Gear_RWC,
};

bool MotorGridRowIsWide(int gridRow) {
  // The labels are 1-based rows tied to the order of MotorGridObjects: row 8 is entry 7,
  // Max_Profile_Velocity. Row 1 is absent because its callers handle its width themselves.
  switch (gridRow) {
  case 8:
  case 9:
  case 10:
  case 11:
  case 12:
  case 14:
  case 15:
  case 17:
  case 18:
    return true;
  default:
    return false;
  }
}

int MotorGridRowObject(int gridRow, int motorKind) {
  if (gridRow == kGridRowStep && MotorResolutionRow(motorKind))
    return Row::Motor_Resolution;
  return MotorGridObjects.at(static_cast<size_t>(gridRow - 1));
}

std::string MotorGridCellFromCache(int gridRow, const MotorPageContext &ctx) {
  const int row = MotorGridRowObject(gridRow, ctx.MotorKind);
  if (gridRow == kGridRowStep) {
    if (MotorResolutionRow(ctx.MotorKind))
      return std::to_string(GetObjValue(row));
    return ListText(StepResolutionList, GetObjValue(row));
  }
  if (gridRow == kGridRowMotorType) {
    // Bits 8 to 15 are cleared in the cache itself, so a marked 0xA502 becomes 0x0002; bits 16 to
    // 31 stay.
    PutLow16(row, GetObjValue(row) & 0xFF);
    return ListText(MotorTypeList, GetObjValue(row) & 0xFF);
  }
  return MotorGridRowIsWide(gridRow) ? std::to_string(GetObjValue(row)) : Low16Text(row);
}

MotorGridState MotorGridFromCache(const MotorPageContext &ctx) {
  MotorGridState s;
  for (int r = 1; r <= kMotorGridRows; ++r)
    s.Cells[static_cast<size_t>(r - 1)] = MotorGridCellFromCache(r, ctx);
  // The copy lets MotorGridToCache tell a cell the fill left empty from one the user emptied.
  s.Filled = s.Cells;
  return s;
}

namespace {

// The motor types a drive family accepts. Just the first Count entries of Allowed mean anything;
// the zeros after them are padding, so {3, 4, 0, 0} with Count 2 must not accept type 0.
struct MotorFamily {
  bool Set;
  std::array<int, 4> Allowed;
  int Count;
  int Default;
  bool Allows(int n) const {
    for (int i = 0; i < Count; ++i)
      if (Allowed[static_cast<size_t>(i)] == n)
        return true;
    return false;
  }
};

// Puts the marker in bits 8 to 15 above the type: type 2 is stored as 0xA502.
void PutMotorType(int type) {
  PutLow16(Row::Motor_Type, (MotorTypeWriteMarker << 8) | (type & 0xFF));
}

} // namespace

void StoreMotorTypeChoice(std::optional<int32_t> n, const MotorPageContext &ctx) {
  const MotorFamily families[3] = {
      {ctx.StepperDrive, {0, 1, 4, 5}, 4, 0},
      {ctx.BldcDrive, {3, 4, 0, 0}, 2, 3},
      {ctx.BlacDrive, {2, 3, 0, 0}, 2, 2},
  };
  // Families whose flag is set are applied in turn, so with several flags a later one has the last
  // word; with none, nothing is written.
  for (const MotorFamily &f : families) {
    if (!f.Set)
      continue;
    if (n && f.Allows(*n)) {
      PutMotorType(*n);
      continue;
    }
    // A refused or missing choice falls back to the cached type, which also goes on to the next
    // family. On a stepper drive, choice 3 with cached type 4 writes nothing, while cached type 2
    // leads to the default 0.
    n = GetObjValue(Row::Motor_Type) & 0xFF;
    if (!f.Allows(*n))
      PutMotorType(f.Default);
  }
}

void MotorGridToCache(const MotorGridState &s, const MotorPageContext &ctx) {
  for (int r = 1; r <= kMotorGridRows; ++r) {
    const size_t i = static_cast<size_t>(r - 1);
    const std::string &cell = s.Cells[i];
    // An empty cell the fill made (a value the list cannot show) that the
    // user left alone keeps the cached value.
    const bool unshownKept = cell.empty() && s.Filled[i].empty();
    const int row = MotorGridRowObject(r, ctx.MotorKind);
    int32_t v = 0;
    if (r == kGridRowStep && !MotorResolutionRow(ctx.MotorKind)) {
      if (!unshownKept) {
        // A listed text stores the list's whole value. An unknown text, or a cell the user
        // emptied, clears the low 16 bits and keeps the upper half.
        const int k = cell.empty() ? -1 : FindNameIndex(StepResolutionList, Wide(cell));
        if (k >= 0)
          SetObjValue(row, StepResolutionList[k].Value);
        else
          PutLow16(row, 0);
      }
      if (ctx.Ds402Mode)
        SetObjValue(Row::Motor_Resolution, 0);
      continue;
    }
    if (r == kGridRowMotorType) {
      // No marker is written either, so an untouched unknown type does not turn into a deliberate
      // choice.
      if (unshownKept)
        continue;
      std::optional<int32_t> n;
      // The number is taken from the front of the list text: "2 - Brushless AC" scans as 2.
      if (ScanCellInt(cell, &v))
        n = v;
      StoreMotorTypeChoice(n, ctx);
      continue;
    }
    if (!ScanCellInt(cell, &v))
      continue;
    // Narrow rows keep the low 16 bits of the number: 70000 is stored as 4464 and -1 as 65535.
    if (r == kGridRowStep || MotorGridRowIsWide(r))
      SetObjValue(row, v);
    else
      PutLow16(row, v);
  }
}

// --- Steps label and unit factors -------------------------------------------------------

StepsFactors ComputeStepsFactors(int32_t actualResolution, int32_t spr,
                                 const MotorPageContext &ctx) {
  const uint32_t spr16 = static_cast<uint32_t>(spr) & 0xFFFFu;
  // The first nonzero source wins: the actual resolution, then the low half of SPR, then 65536, so
  // q is never 0.
  const double q = actualResolution != 0 ? static_cast<double>(actualResolution)
                   : spr16 != 0          ? static_cast<double>(spr16)
                                         : 65536.0;
  // At 1 RPM a turn takes 60 seconds, so this is steps per second. For q = 51200 the stored factor
  // is 853 while the label shows 853.33 Hz; below 60 steps per turn the stored factor is 0.
  const double f = q / 60.0;
  StepsFactors out;
  out.PosUnitsPerTurn = static_cast<int32_t>(std::trunc(q));
  out.VelUnitsPerRpm = static_cast<int32_t>(std::trunc(f));
  out.Label = "1 motor turn = " + std::to_string(out.PosUnitsPerTurn) + " steps";
  if (ctx.StepperDrive || (ctx.BlacDrive && ctx.DriveMotorType != 3))
    out.Label += ", 1 RPM = " + FormatFixed(f, 2) + " Hz";
  return out;
}

std::string ShowStepsFactors(const MotorPageContext &ctx) {
  const StepsFactors f = ComputeStepsFactors(GetObjValue(Row::Motor_Actual_Resolution),
                                             GetObjValue(Row::Motor_SPR), ctx);
  VelUnitsPerRpm = f.VelUnitsPerRpm;
  PosUnitsPerTurn = f.PosUnitsPerTurn;
  return f.Label;
}

// --- Number texts ------------------------------------------------------------------------------

bool ScanCellInt(std::string_view text, int32_t *value) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const size_t first = i;
  int64_t n = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    // The limit is tested after every digit, so n is at most 4294967295 before the next
    // multiplication and cannot overflow 64 bits, however long the text.
    n = n * 10 + (text[i] - '0');
    if (n > 0xFFFFFFFFll)
      return false;
    ++i;
  }
  if (i == first)
    return false;
  if (negative) {
    // One more than the largest positive int32_t is allowed, so -2147483648 still scans.
    if (n > 0x80000000ll)
      return false;
    n = -n;
  }
  *value = static_cast<int32_t>(static_cast<uint32_t>(n & 0xFFFFFFFFll));
  return true;
}

std::string FormatFixed(double value, int decimals) {
  char buf[64];
  // std::to_chars ignores the locale. A result that does not fit the 64-byte buffer gives an empty
  // string.
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

} // namespace tavrin
