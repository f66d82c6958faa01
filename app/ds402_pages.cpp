#include "app/ds402_pages.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/motor_pages.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

using G = Ds402Group;
using F = FieldFormat;

// The same numbers serve as the page of each edit field and as the index Ds402LiveFields takes, so
// both uses have to change together.
constexpr int kTabHoming = 2, kTabPosition = 3, kTabVelocity = 4, kTabTorque = 5, kTabVl = 6,
              kTabInterpolation = 7, kTabFactors = 8, kTabTouchProbe = 9;

bool IsHex(FieldFormat f) { return f == F::Hex4 || f == F::Hex8; }

// The value of a 32-bit factor term as a double.
double D(int32_t v) { return static_cast<double>(v); }

// Truncated toward zero; 0 for what is no finite 32-bit number.
int32_t Trunc32(double v) {
  // The test comes first because converting a NaN, an infinity or an out-of-range double to an
  // integer is undefined in C++.
  if (!std::isfinite(v))
    return 0;
  // Truncating before the range test lets 2147483647.9 through as 2147483647, while 2147483648.0
  // gives 0.
  const double t = std::trunc(v);
  if (t > static_cast<double>(std::numeric_limits<int32_t>::max()) ||
      t < static_cast<double>(std::numeric_limits<int32_t>::min()))
    return 0;
  return static_cast<int32_t>(t);
}

} // namespace

// --- Edit fields --------------------------------------------------------------------

const std::array<Ds402Field, kDs402FieldCount> Ds402Fields = {{
    {"DS402_HOME_OFFSET", Row::DS402_HomeOffset, F::Dec, G::Homing, kTabHoming},
    {"DS402_HOMING_METHOD", Row::DS402_HomingMethod, F::LowByteI8, G::Homing, kTabHoming},
    {"DS402_HOMING_SFS", Row::DS402_HomingSpeedSFS, F::Dec, G::Homing, kTabHoming},
    {"DS402_HOMING_SFZ", Row::DS402_HomingSpeedSFZ, F::Dec, G::Homing, kTabHoming},
    {"DS402_HOME_ACC", Row::DS402_HomingAcceleration, F::Dec, G::Homing, kTabHoming},
    {"DS402_PRESET_HOMING_POS", Row::DS402_HomingPresetPosition, F::Dec, G::Homing, kTabHoming},
    {"DS402_HOMING_INPUT_SETTINGS", Row::DS402_HomingInputsSettings, F::Hex8, G::Homing,
     kTabHoming},
    {"DS402_DIGITAL_INPUTS", Row::DS402_Digital_Inputs, F::Hex8, G::Display, kTabHoming},
    {"DS402_TARGET_POSITION", Row::DS402_TargetPosition, F::Dec, G::Position, kTabPosition},
    {"DS402_POSITION_WINDOW", Row::DS402_PositionWindow, F::Dec, G::Position, kTabPosition},
    {"DS402_POSITION_WINDOW_TIME", Row::DS402_PositionWindowTime, F::Dec, G::Position,
     kTabPosition},
    {"DS402_FOLLOWING_ERROR_WINDOW", Row::DS402_FollowingErrorWindow, F::Dec, G::Position,
     kTabPosition},
    {"DS402_FOLLOWING_ERROR_TIMEOUT", Row::DS402_FollowingErrorTimeout, F::Dec, G::Position,
     kTabPosition},
    {"DS402_QUICK_STOP_DECEL", Row::DS402_QuickStopDeceleration, F::Dec, G::Position, kTabPosition},
    {"DS402_MOTION_PROFILE_TYPE", Row::DS402_MotionProfileType, F::Dec, G::Position, kTabPosition},
    {"DS402_TARGET_VELOCITY", Row::DS402_TargetVelocity, F::Dec, G::Velocity, kTabVelocity},
    {"DS402_VELOCITY_WINDOW", Row::DS402_VelocityWindow, F::Dec, G::Velocity, kTabVelocity},
    {"DS402_VELOCITY_WINDOW_TIME", Row::DS402_VelocityWindowTime, F::Dec, G::Velocity,
     kTabVelocity},
    {"DS402_TARGET_TORQUE", Row::Target_Torque, F::Hd, G::Display, kTabTorque},
    {"DS402_TORQUE_WINDOW", Row::DS402_Torque_Window, F::Hu, G::TorqueWindow, kTabTorque},
    {"DS402_TORQUE_WINDOW_TIME", Row::DS402_Torque_Window_Time, F::Hu, G::TorqueWindow, kTabTorque},
    {"DS402_VL_TARGET_VELOCITY", Row::DS402_vl_TargetVelocity, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VELOCITY_MIN_AMOUNT", Row::DS402_VelocityMinAmount, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VELOCITY_MAX_AMOUNT", Row::DS402_VelocityMaxAmount, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VEL_ACC_DELTA_SPEED", Row::DS402_VelocityAccDeltaSpeed, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VEL_ACC_DELTA_TIME", Row::DS402_VelocityAccDeltaTime, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VEL_DEC_DELTA_SPEED", Row::DS402_VelocityDecDeltaSpeed, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_VEL_DEC_DELTA_TIME", Row::DS402_VelocityDecDeltaTime, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_DIM_FACTOR_NUM", Row::DS402_VelocityDimFactorNum, F::Dec, G::VlMode, kTabVl},
    {"DS402_VL_DIM_FACTOR_DEN", Row::DS402_VelocityDimFactorDen, F::Dec, G::VlMode, kTabVl},
    {"DS402_IP_DATA_RECORD", Row::DS402_InterpolationDataRecord, F::Dec, G::Interpolation,
     kTabInterpolation},
    {"DS402_IP_TIME_PERIOD", Row::DS402_InterpolationTimePeriodTU, F::Dec, G::Interpolation,
     kTabInterpolation},
    {"DS402_IP_SYNC_DEFINITION", Row::DS402_InterpolationIpSynch, F::Dec, G::Interpolation,
     kTabInterpolation},
    {"DS402_POSITION_ENC_RES_ENC", Row::DS402_PositionEncoderRes_EI, F::Dec, G::Factors,
     kTabFactors},
    {"DS402_POSITION_ENC_RES_MOTOR", Row::DS402_PositionEncoderRes_MR, F::Dec, G::Factors,
     kTabFactors},
    {"DS402_FEED_CONSTANT_FEED", Row::DS402_FeedConstantFeed, F::Dec, G::Factors, kTabFactors},
    {"DS402_FEED_CONSTANT_SHAFT", Row::DS402_FeedConstantShaftRevs, F::Dec, G::Factors,
     kTabFactors},
    {"DS402_GEAR_RATIO_MOTOR", Row::DS402_GearRatioMR, F::Dec, G::Factors, kTabFactors},
    {"DS402_GEAR_RATIO_SHAFT", Row::DS402_GearRatioSR, F::Dec, G::Factors, kTabFactors},
    {"DS402_VEL_FACTOR_NUM", Row::DS402_VelocityFactorNum, F::Dec, G::Factors, kTabFactors},
    {"DS402_VEL_FACTOR_DEN", Row::DS402_VelocityFactorDen, F::Dec, G::Factors, kTabFactors},
    {"DS402_ACCEL_FACTOR_NUM", Row::DS402_AccelerationFactorNum, F::Dec, G::Factors, kTabFactors},
    {"DS402_ACCEL_FACTOR_DEN", Row::DS402_AccelerationFactorDen, F::Dec, G::Factors, kTabFactors},
    {"DS402_TP_FUNCTION", Row::DS402_TouchProbeFunction, F::Hex4, G::TouchProbe, kTabTouchProbe},
    {"DS402_TP_1_SOURCE", Row::DS402_TouchProbe1Source, F::Dec, G::TouchProbe, kTabTouchProbe},
    {"DS402_TP_2_SOURCE", Row::DS402_TouchProbe2Source, F::Dec, G::TouchProbe, kTabTouchProbe},
    {"DS402_TP_1_FILTER", Row::DS402_TouchProbe1Filter, F::Hex8, G::TouchProbe, kTabTouchProbe},
    {"DS402_TP_2_FILTER", Row::DS402_TouchProbe2Filter, F::Hex8, G::TouchProbe, kTabTouchProbe},
}};

// The result is also the index of the field's text in Ds402PageState. The name has to match
// exactly, case included; -1 means no such field.
int Ds402FieldIndex(std::string_view name) {
  for (size_t i = 0; i < Ds402Fields.size(); ++i)
    if (name == Ds402Fields[i].Name)
      return static_cast<int>(i);
  return -1;
}

std::string FieldTextFromCache(int row, FieldFormat fmt) {
  const auto raw = static_cast<uint32_t>(GetObjValue(row));
  switch (fmt) {
  case F::Dec: // "%i": the whole 32-bit slot, whatever the object's size
    return std::to_string(GetObjValue(row));
  case F::LowByteI8:
    return std::to_string(static_cast<int8_t>(raw & 0xFFu));
  case F::Hd:
    return std::to_string(static_cast<int16_t>(raw & 0xFFFFu));
  case F::Hu:
    return std::to_string(raw & 0xFFFFu);
  case F::Hex4:
    return HexText(static_cast<uint32_t>(ObjValueAsInt(row)), 4);
  case F::Hex8:
    return HexText(static_cast<uint32_t>(ObjValueAsInt(row)), 8);
  }
  return {};
}

bool StoreFieldText(int row, FieldFormat fmt, std::string_view text) {
  int32_t v = 0;
  if (IsHex(fmt)) {
    uint32_t u = 0;
    if (!ScanCellHex(text, &u))
      return false;
    v = static_cast<int32_t>(u);
  } else if (!ScanCellInt(text, &v)) {
    return false;
  }
  if (fmt == F::Dec)
    SetObjValue(row, v); // "%d" is stored as the whole 32-bit value
  else
    StoreObjValueFromDrive(row, v); // 1- and 2-byte objects: their low bytes
  return true;
}

namespace {
constexpr int kHomingRows[] = {Row::DS402_HomeOffset,          Row::DS402_HomingMethod,
                               Row::DS402_HomingSpeedSFS,      Row::DS402_HomingSpeedSFZ,
                               Row::DS402_HomingAcceleration,  Row::DS402_HomingPresetPosition,
                               Row::DS402_HomingInputsSettings};
constexpr int kPositionRows[] = {Row::DS402_TargetPosition,        Row::DS402_PositionWindow,
                                 Row::DS402_PositionWindowTime,    Row::DS402_FollowingErrorWindow,
                                 Row::DS402_FollowingErrorTimeout, Row::DS402_QuickStopDeceleration,
                                 Row::DS402_MotionProfileType};
constexpr int kVelocityRows[] = {Row::DS402_TargetVelocity, Row::DS402_VelocityWindow,
                                 Row::DS402_VelocityWindowTime};
constexpr int kTorqueRows[] = {Row::Target_Torque, Row::DS402_Torque_Window,
                               Row::DS402_Torque_Window_Time};
constexpr int kVlRows[] = {Row::DS402_vl_TargetVelocity,    Row::DS402_VelocityMinAmount,
                           Row::DS402_VelocityMaxAmount,    Row::DS402_VelocityAccDeltaSpeed,
                           Row::DS402_VelocityAccDeltaTime, Row::DS402_VelocityDecDeltaSpeed,
                           Row::DS402_VelocityDecDeltaTime, Row::DS402_VelocityDimFactorNum,
                           Row::DS402_VelocityDimFactorDen};
constexpr int kInterpolationRows[] = {Row::DS402_InterpolationDataRecord,
                                      Row::DS402_InterpolationTimePeriodTU,
                                      Row::DS402_InterpolationIpSynch};
constexpr int kFactorRows[] = {Row::DS402_PositionEncoderRes_EI, Row::DS402_PositionEncoderRes_MR,
                               Row::DS402_FeedConstantFeed,      Row::DS402_FeedConstantShaftRevs,
                               Row::DS402_GearRatioMR,           Row::DS402_GearRatioSR,
                               Row::DS402_VelocityFactorNum,     Row::DS402_VelocityFactorDen,
                               Row::DS402_AccelerationFactorNum, Row::DS402_AccelerationFactorDen};
constexpr int kTouchProbeRows[] = {Row::DS402_TouchProbeFunction, Row::DS402_TouchProbe1Source,
                                   Row::DS402_TouchProbe2Source, Row::DS402_TouchProbe1Filter,
                                   Row::DS402_TouchProbe2Filter};
} // namespace

// Gives the rows that go with a group's edits, in list order. The spans point at constant arrays
// with static lifetime, so a caller may keep them. Display has no rows and gives an empty span.
std::span<const int> Ds402SendRows(Ds402Group group) {
  switch (group) {
  case G::Homing: return kHomingRows;
  case G::Position: return kPositionRows;
  case G::Velocity: return kVelocityRows;
  case G::TorqueWindow: return kTorqueRows;
  case G::VlMode: return kVlRows;
  case G::Interpolation: return kInterpolationRows;
  case G::Factors: return kFactorRows;
  case G::TouchProbe: return kTouchProbeRows;
  case G::Display: break;
  }
  return {};
}

// --- Option codes -------------------------------------------------------------------

namespace {
// The item texts are data as well as captions: StoreOptionCode scans the number each begins with
// and stores it. Changing that number changes what is cached, and the position has to stay in step
// with OptionCodeItem, where codes 0, 2 and 6 are items 0, 1 and 2.
constexpr const char *kQsocItems[] = {"0 - Disable drive function", "2 - Slow down QSR&Disable",
                                      "6 - Slow down QSR&Stay"};
// Item n stands for code -n, which is how OptionCodeItem finds the position; inserting or
// reordering items breaks that link.
constexpr const char *kSscItems[] = {"0  - Encoder Used (#0)", "-1 - No Encoder",
                                     "-2 - Encoder Used (#1)", "-3 - Encoder Used (Biss)"};
// Here and in the next list the position equals the code, and OptionCodeItem returns the code
// itself as the item.
constexpr const char *kFrocItems[] = {"0  - Disable Drive", "1  - Slow down s.d. ramp ",
                                      "2 -  Slow down q.s. ramp"};
constexpr const char *kAcocItems[] = {"0  - No action", "1  - Fault signal",
                                      "2 -  Disable voltage comm.", "3 -  Quick stop command"};
} // namespace

const std::array<OptionCodeCombo, kOptionCodeCount> OptionCodeCombos = {{
    {"QSOC", Row::DS402_QuickStopOptionCode, kQsocItems},
    {"SSC", Row::DS402_SensorSelectionCode, kSscItems},
    {"FROC", Row::DS402_FaultReactionOptionCode, kFrocItems},
    {"ACOC", Row::DS402_AbortConnectionOptionCode, kAcocItems},
}};

// The leading codes and their order are those of the sensor selection list above; just the wording
// of -1 differs. An item index found for one list is therefore good for the other.
const std::array<const char *, 4> PDriveSensorItems = {
    "0  - Encoder Used (#0)", "-1 - See note below", "-2 - Encoder Used (#1)",
    "-3 - Encoder Used (Biss)"};

// Finds the list position for a cached option code, the reverse of StoreOptionCode. It gives -1
// for a code that has no item and for an unknown combo, which leaves the selection empty instead
// of showing a code the drive does not hold.
int OptionCodeItem(int combo, int32_t cached) {
  // Only the low word counts, so the result is the same whether a 16-bit code was cached
  // sign-extended or not: 65534 and -2 both read as -2.
  const auto low = static_cast<uint32_t>(cached) & 0xFFFFu;
  const int16_t s = static_cast<int16_t>(low);
  switch (combo) {
  case OptQuickStop:
    return s == 0 ? 0 : s == 2 ? 1 : s == 6 ? 2 : -1;
  case OptSensorSelection:
    // The codes run downward from 0, so negating one gives its position: -2 is item 2. A code of 1
    // or -4 has no item.
    return s <= 0 && s >= -3 ? -s : -1;
  case OptFaultReaction:
  case OptAbortConnection: {
    const auto n = OptionCodeCombos[static_cast<size_t>(combo)].Items.size();
    // The unsigned comparison also shuts out negative codes: -1 reads as 65535, which is beyond
    // the list.
    return low < n ? static_cast<int>(low) : -1;
  }
  default:
    return -1;
  }
}

std::optional<int32_t> LeadingCode(std::string_view text) {
  int32_t v = 0;
  if (!ScanCellInt(text, &v))
    return std::nullopt;
  return v;
}

bool StoreOptionCode(int combo, std::string_view itemText) {
  // The combo number is checked before it is used as an index. A number out of range, or a text
  // with no leading code, returns false before anything is stored.
  if (combo < 0 || combo >= kOptionCodeCount)
    return false;
  const std::optional<int32_t> code = LeadingCode(itemText);
  if (!code)
    return false;
  StoreObjValueFromDrive(OptionCodeCombos[static_cast<size_t>(combo)].Row, *code);
  return true;
}

// --- Working settings --------------------------------------------------------------------

namespace {
// The position of an item is the value of its bits, here bits 0 and 1 together and in the lists
// below a single bit. The reserved items have to stay, so that values 2 and 3 can be shown and
// written back.
constexpr const char *kWsB0B1[] = {"0 - Not align position",
                                   "1 - Align position demand to actual before start",
                                   "2 - Reserved", "3 - Reserved"};
constexpr const char *kWsB2[] = {"0 - STO/Torque Enable handled as Fault",
                                 "1 - STO/Torque Enable not handled as Fault"};
constexpr const char *kWsB3[] = {"0 - Fault on Limit Switch", "1 - No Fault on Limit Switch"};
constexpr const char *kWsB4[] = {"0 - Filtered and polarized on bit 16\u00F731 of 60FD Obj",
                                 "1 - Direct value on bit 16\u00F731 of 60FD Obj"};
constexpr const char *kWsB5[] = {"0 - No Homing offset executed",
                                 "1 - Preset Homing Position offset executed"};
} // namespace

const std::array<const char *, 5> WorkingSettingsComboNames = {
    "DS402_WS_B0_B1", "DS402_WS_B2", "DS402_WS_B3", "DS402_WS_B4", "DS402_WS_B5"};
const std::array<std::span<const char *const>, 5> WorkingSettingsComboItems = {
    kWsB0B1, kWsB2, kWsB3, kWsB4, kWsB5};
// Caption i belongs to bit i + 6, the same offset the two conversions below use for the boxes.
const std::array<const char *, 10> WorkingSettingsBoxCaptions = {
    "6:",  "7: Disable UnderVoltage Fault in Power Disabled State:", "8:",  "9:", "10:",
    "11:", "12:", "13:", "14:", "15:"};

// Splits the value into five combos and ten boxes. For 0x85, with bits 0, 2 and 7 set, combo 0
// shows item 1, combo 1 (bit 2) shows item 1, combos 2 to 4 show item 0, and box 1 (bit 7) is
// ticked.
Ds402WorkingSettingsState Ds402WorkingSettingsFromValue(uint32_t v) {
  Ds402WorkingSettingsState s;
  s.Combos[0] = static_cast<int>(v & 3u);
  // Combo 0 takes up two bits, so combo i from 1 on reads bit i + 1: combo 1 is bit 2 and combo 4
  // is bit 5.
  for (int i = 1; i < 5; ++i)
    s.Combos[static_cast<size_t>(i)] = static_cast<int>((v >> (i + 1)) & 1u);
  for (int b = 6; b <= 15; ++b)
    s.Boxes[static_cast<size_t>(b - 6)] = (v >> b) & 1u;
  return s;
}

// Reverses Ds402WorkingSettingsFromValue for bits 0 to 15, the ones that have a control. The
// result starts from the controls alone and holds 0 in the upper 16 bits.
uint32_t Ds402WorkingSettingsValue(const Ds402WorkingSettingsState &s) {
  // A combo with no item counts as item 0.
  auto item = [&](int i) { return static_cast<uint32_t>(std::max(0, s.Combos[static_cast<size_t>(i)])); };
  // Masking keeps an item index that is too large from spilling into the bits of the next combo.
  uint32_t v = item(0) & 3u;
  for (int i = 1; i < 5; ++i)
    v |= (item(i) & 1u) << (i + 1);
  for (int b = 6; b <= 15; ++b)
    if (s.Boxes[static_cast<size_t>(b - 6)])
      v |= 1u << b;
  return v;
}

// --- The page as a whole ---------------------------------------------------------------

Ds402PageState Ds402PageFromCache() {
  Ds402PageState s;
  for (size_t i = 0; i < Ds402Fields.size(); ++i)
    s.Texts[i] = FieldTextFromCache(Ds402Fields[i].Row, Ds402Fields[i].Fill);
  for (int c = 0; c < kOptionCodeCount; ++c)
    s.OptionItems[static_cast<size_t>(c)] =
        OptionCodeItem(c, GetObjValue(OptionCodeCombos[static_cast<size_t>(c)].Row));
  const auto ws = static_cast<uint32_t>(GetObjValue(Row::DS402_Working_Settings));
  s.WorkingSettings = Ds402WorkingSettingsFromValue(ws);
  s.WorkingSettingsText = HexText(ws, 8);
  return s;
}

void Ds402GroupToCache(const Ds402PageState &s, Ds402Group group) {
  // Display fields show values and are not read back; without this return the loop below would
  // store their texts over the cached objects.
  if (group == G::Display)
    return;
  // Each field is stored on its own. A text that does not scan keeps the old cached value, and the
  // fields after it are still taken, because the result of StoreFieldText is not used.
  for (size_t i = 0; i < Ds402Fields.size(); ++i)
    if (Ds402Fields[i].Group == group)
      StoreFieldText(Ds402Fields[i].Row, Ds402Fields[i].Fill, s.Texts[i]);
}

void Ds402OptionCodesToCache(const Ds402PageState &s) {
  for (int c = 0; c < kOptionCodeCount; ++c) {
    const OptionCodeCombo &combo = OptionCodeCombos[static_cast<size_t>(c)];
    const int item = s.OptionItems[static_cast<size_t>(c)];
    // An empty selection is skipped, so a code the list does not know survives a round trip
    // through the page. Passing the item's own text on lets StoreOptionCode take the code from it.
    if (item >= 0 && static_cast<size_t>(item) < combo.Items.size())
      StoreOptionCode(c, combo.Items[static_cast<size_t>(item)]);
  }
}

std::string Ds402WorkingSettingsToCache(const Ds402WorkingSettingsState &state) {
  const uint32_t v = Ds402WorkingSettingsValue(state);
  SetObjValue(Row::DS402_Working_Settings, static_cast<int32_t>(v));
  return HexText(v, 8);
}

// --- Unit factors ----------------------------------------------------------------------

Ds402Factors ComputeDs402Factors(const Ds402FactorInputs &in) {
  const uint32_t spr16 = static_cast<uint32_t>(in.Spr) & 0xFFFFu;
  // Counts per motor turn: the actual resolution if it is not zero, else the low 16 bits of the
  // steps value, else 65536. The last choice fits a 16-bit zero, which is what 65536 becomes when
  // cut to 16 bits.
  const double q = in.ActualResolution != 0 ? D(in.ActualResolution)
                   : spr16 != 0             ? static_cast<double>(spr16)
                                            : 65536.0;
  // v = q / (num / den) / 60: a zero denominator, or a zero ratio divided
  // by, gives 0.
  double v = 0;
  // The quotient is counts per minute turned into counts per second. With q = 65536 and a factor
  // of 1/1, 65536 / 60 = 1092.27, which is cut to 1092 below. Doubles keep the fraction of num /
  // den that integer division would lose.
  if (in.VelDen != 0 && in.VelNum != 0)
    v = q / (D(in.VelNum) / D(in.VelDen)) / 60.0;
  double p = 0;
  // This is the feed per shaft turn divided by the motor turns per shaft turn. A feed of 10000
  // over 1 turn with a 2:1 gear gives 5000 per motor turn. The feed itself may be zero and then
  // gives 0; the other three terms are divided by and may not.
  if (in.ShaftRevs != 0 && in.GearMR != 0 && in.GearSR != 0)
    p = (D(in.Feed) / D(in.ShaftRevs)) / (D(in.GearMR) / D(in.GearSR));
  Ds402Factors out;
  // The fraction is dropped here, and the label is built from these whole numbers, so it shows the
  // same figures that callers get.
  out.VelUnitsPerRpm = Trunc32(v);
  out.PosUnitsPerTurn = Trunc32(p);
  out.Label = "1 motor turn = " + std::to_string(out.PosUnitsPerTurn) + " p.u., 1 RPM = " +
              std::to_string(out.VelUnitsPerRpm) + " v.u.";
  return out;
}

Ds402FactorInputs Ds402FactorInputsFromCache() {
  Ds402FactorInputs in;
  in.ActualResolution = GetObjValue(Row::Motor_Actual_Resolution);
  in.Spr = GetObjValue(Row::Motor_SPR);
  in.VelNum = GetObjValue(Row::DS402_VelocityFactorNum);
  in.VelDen = GetObjValue(Row::DS402_VelocityFactorDen);
  in.Feed = GetObjValue(Row::DS402_FeedConstantFeed);
  in.ShaftRevs = GetObjValue(Row::DS402_FeedConstantShaftRevs);
  in.GearMR = GetObjValue(Row::DS402_GearRatioMR);
  in.GearSR = GetObjValue(Row::DS402_GearRatioSR);
  return in;
}

// Besides returning the label it updates the globals VelUnitsPerRpm and PosUnitsPerTurn. After a
// factor or resolution changes in the cache, it has to be called again for the two globals to
// follow.
std::string ShowDs402FactorsFromCache() {
  const Ds402Factors f = ComputeDs402Factors(Ds402FactorInputsFromCache());
  VelUnitsPerRpm = f.VelUnitsPerRpm;
  PosUnitsPerTurn = f.PosUnitsPerTurn;
  return f.Label;
}

// --- DS301 grid --------------------------------------------------------------------------

const std::array<Ds301Line, kDs301Rows> Ds301Lines = {{
    {"Drive_CANopen_Config (hex)", Row::Drive_CANopen_Config, true},
    {"Drive_CANopen_Config_Extended (hex)", Row::Drive_CANopen_Config_Extended, true},
    {"Producer_Heartbeat_Time (ms)", Row::Producer_Heartbeat_Time, false},
    {"RX_PDO1_Transmission_Type", Row::RX_PDO1_Transmission_Type, false},
    {"RX_PDO2_Transmission_Type", Row::RX_PDO2_Transmission_Type, false},
    {"RX_PDO3_Transmission_Type", Row::RX_PDO3_Transmission_Type, false},
    {"RX_PDO4_Transmission_Type", Row::RX_PDO4_Transmission_Type, false},
    {"TX_PDO1_Event_Timer (ms)", Row::TX_PDO1_Event_Timer, false},
    {"TX_PDO2_Event_Timer (ms)", Row::TX_PDO2_Event_Timer, false},
    {"TX_PDO3_Event_Timer (ms)", Row::TX_PDO3_Event_Timer, false},
    {"TX_PDO4_Event_Timer (ms)", Row::TX_PDO4_Event_Timer, false},
    {"TX_PDO1_Transmission_Type", Row::TX_PDO1_Transmission_Type, false},
    {"TX_PDO2_Transmission_Type", Row::TX_PDO2_Transmission_Type, false},
    {"TX_PDO3_Transmission_Type", Row::TX_PDO3_Transmission_Type, false},
    {"TX_PDO4_Transmission_Type", Row::TX_PDO4_Transmission_Type, false},
}};

// Cell i always belongs to line i of the table. The lines for PDO 2 to 4 take the row of PDO 1
// plus 1 to 3, which relies on those objects lying next to each other in the object table.
std::array<std::string, kDs301Rows> Ds301FromCache() {
  std::array<std::string, kDs301Rows> cells;
  for (size_t i = 0; i < Ds301Lines.size(); ++i)
    cells[i] = FieldTextFromCache(Ds301Lines[i].Row, Ds301Lines[i].Hex ? F::Hex4 : F::Dec);
  return cells;
}

void Ds301ToCache(const std::array<std::string, kDs301Rows> &cells) {
  // Uses the same choice of hex or decimal as the fill, so an unedited cell scans the way it was
  // written. A cell that does not scan keeps its object and does not stop the others.
  for (size_t i = 0; i < Ds301Lines.size(); ++i)
    StoreFieldText(Ds301Lines[i].Row, Ds301Lines[i].Hex ? F::Hex4 : F::Dec, cells[i]);
}

// --- PROFIdrive factor group ----------------------------------------------------------------

const std::array<PDriveFactorEdit, 10> PDriveFactorEdits = {{
    {"PDRIVE_POSITION_ENC_RES_ENC", Row::DS402_PositionEncoderRes_EI},
    {"PDRIVE_POSITION_ENC_RES_MOTOR", Row::DS402_PositionEncoderRes_MR},
    {"PDRIVE_FEED_CONSTANT_FEED", Row::DS402_FeedConstantFeed},
    {"PDRIVE_FEED_CONSTANT_SHAFT", Row::DS402_FeedConstantShaftRevs},
    {"PDRIVE_GEAR_RATIO_MOTOR", Row::DS402_GearRatioMR},
    {"PDRIVE_GEAR_RATIO_SHAFT", Row::DS402_GearRatioSR},
    {"PDRIVE_VEL_FACTOR_NUM", Row::DS402_VelocityFactorNum},
    {"PDRIVE_VEL_FACTOR_DEN", Row::DS402_VelocityFactorDen},
    {"PDRIVE_ACCEL_FACTOR_NUM", Row::DS402_AccelerationFactorNum},
    {"PDRIVE_ACCEL_FACTOR_DEN", Row::DS402_AccelerationFactorDen},
}};

// --- The PLC master's receive PDOs --------------------------------------------------------

ObjPort DriveObjPort() {
  ObjPort port;
  // In both functions true means failure. A failed read leaves the caller's value untouched. The
  // node id is loaded at every call, so a port made earlier follows a change of the active node.
  port.Read = [](int row, int32_t *value) {
    int32_t v = 0;
    if (ReadObj(ActiveNodeId.load(), row, &v))
      return true;
    *value = v;
    return false;
  };
  port.Write = [](int row, int32_t value) { return WriteObj(ActiveNodeId.load(), row, &value); };
  return port;
}

bool SetPLCMasterRxPDO(bool disable, bool pdriveMode, const ObjPort &port) {
  // Every value the drive took is cached too, so that a later parameter
  // write does not undo it.
  auto write = [&](int row, int32_t v) {
    if (port.Write(row, v))
      return true;
    StoreObjValueFromDrive(row, v);
    return false;
  };
  int32_t v = 0;
  if (pdriveMode) {
    if (port.Read(Row::Program_Exe, &v))
      return true;
    v = disable ? (v | 1) : (v & ~1);
    return write(Row::Program_Exe, v);
  }
  for (int row : {Row::Drive_CANopen_Config, Row::Drive_CANopen_Config_Extended}) {
    if (port.Read(row, &v))
      return true;
    if ((static_cast<uint32_t>(v) & 0xFFFFu) == 0xFFFFu && write(row, 0))
      return true;
  }
  for (int row :
       {Row::RX_PDO1_Cob_Id, Row::RX_PDO2_Cob_Id, Row::RX_PDO3_Cob_Id, Row::RX_PDO4_Cob_Id}) {
    if (port.Read(row, &v))
      return true;
    const uint32_t bit31 = 1u << 31;
    const uint32_t u = disable ? (static_cast<uint32_t>(v) | bit31)
                               : (static_cast<uint32_t>(v) & ~bit31);
    if (write(row, static_cast<int32_t>(u)))
      return true;
  }
  return false;
}

// --- Live values ---------------------------------------------------------------------------

namespace {
using LF = LiveFormat;
constexpr LiveField kLiveHoming[] = {{"DS402_DIGITAL_INPUTS", Row::DS402_Digital_Inputs, LF::Hex8}};
constexpr LiveField kLivePosition[] = {
    {"DS402_TARGET_POSITION_READ", Row::DS402_TargetPosition, LF::Signed},
    {"DS402_POSITION_ACT_VALUE", Row::DS402_PositionActualValue, LF::Signed},
    {"DS402_POSITION_ACT_INTERNAL", Row::Position_Actual_Value, LF::Signed},
    {"DS402_POSITION_DEMAND_VALUE", Row::DS402_PositionDemandValue, LF::Signed},
    {"DS402_VELOCITY_ACTUAL_VALUE", Row::DS402_VelocityActualValue, LF::Signed},
    {"DS402_FOLLOWING_ERR_ACTUAL", Row::DS402_FollowingErrorActualValue, LF::Signed}};
constexpr LiveField kLiveVelocity[] = {
    {"DS402_TARGET_VELOCITY_READ", Row::DS402_TargetVelocity, LF::Signed},
    {"DS402_VELOCITY_ACTUAL", Row::DS402_VelocityActualValue, LF::Signed},
    {"DS402_VELOCITY_DEMAND_VALUE", Row::DS402_VelocityDemandValue, LF::Signed}};
constexpr LiveField kLiveTorque[] = {
    {"DS402_TORQUE_DEMAND", Row::Torque_Demand, LF::Signed},
    {"DS402_TORQUE_ACTUAL_VALUE", Row::Torque_Actual_Value, LF::Signed},
    {"DS402_TARGET_TORQUE_READ", Row::Target_Torque, LF::Hd},
    {"DS402_TORQUE_WINDOW_READ", Row::DS402_Torque_Window, LF::Hu},
    {"DS402_TORQUE_WINDOW_TIME_READ", Row::DS402_Torque_Window_Time, LF::Hu}};
constexpr LiveField kLiveVl[] = {
    {"DS402_VL_VELOCITY_DEMAND", Row::DS402_VelocityDemand, LF::Signed},
    {"DS402_VL_CONTROL_EFFORT", Row::DS402_ControlEffort, LF::Signed}};
constexpr LiveField kLiveTouchProbe[] = {
    {"DS402_TP_STATUS", Row::DS402_TouchProbeStatus, LF::Hex4},
    {"DS402_TP_1_POS_EDGE", Row::DS402_TouchProbe1PosEdgePos, LF::Signed},
    {"DS402_TP_1_NEG_EDGE", Row::DS402_TouchProbe1NegEdgePos, LF::Signed},
    {"DS402_TP_2_POS_EDGE", Row::DS402_TouchProbe2PosEdgePos, LF::Signed},
    {"DS402_TP_2_NEG_EDGE", Row::DS402_TouchProbe2NegEdgePos, LF::Signed},
    {"DS402_TP_1_POS_EDGE_CNT", Row::DS402_TouchProbe1PosEdgeCnt, LF::Signed},
    {"DS402_TP_1_NEG_EDGE_CNT", Row::DS402_TouchProbe1NegEdgeCnt, LF::Signed},
    {"DS402_TP_2_POS_EDGE_CNT", Row::DS402_TouchProbe2PosEdgeCnt, LF::Signed},
    {"DS402_TP_2_NEG_EDGE_CNT", Row::DS402_TouchProbe2NegEdgeCnt, LF::Signed}};
// This is the torque tab. On it a value that cannot be read shows as question marks, and the
// refresh goes on with the next one.
constexpr int kLiveTolerantPage = 5;
} // namespace

// Tabs without live values, such as interpolation and factors, give an empty span;
// RefreshDs402Live then reads nothing and reports success.
std::span<const LiveField> Ds402LiveFields(int index) {
  switch (index) {
  case kTabHoming: return kLiveHoming;
  case kTabPosition: return kLivePosition;
  case kTabVelocity: return kLiveVelocity;
  case kTabTorque: return kLiveTorque;
  case kTabVl: return kLiveVl;
  case kTabTouchProbe: return kLiveTouchProbe;
  default: return {};
  }
}

std::string LiveText(int row, LiveFormat fmt) {
  // Hex4, Hd and Hu take the low word of the raw cached value, so anything above bit 15 does not
  // show: 0x12348001 gives 8001 in hex, -32767 as Hd and 32769 as Hu.
  const auto raw = static_cast<uint32_t>(GetObjValue(row));
  switch (fmt) {
  case LF::Signed: return std::to_string(ObjValueAsInt(row));
  case LF::Hex4: return HexText(raw & 0xFFFFu, 4);
  case LF::Hex8: return HexText(static_cast<uint32_t>(ObjValueAsInt(row)), 8);
  case LF::Hd: return std::to_string(static_cast<int16_t>(raw & 0xFFFFu));
  case LF::Hu: return std::to_string(raw & 0xFFFFu);
  }
  return {};
}

bool RefreshDs402Live(int index, const std::function<bool(int row)> &read,
                      const std::function<void(const char *name, const std::string &text)> &show) {
  // The value shown comes from the cache through LiveText, not from read itself, so read has to
  // store what it fetched before it returns false.
  for (const LiveField &f : Ds402LiveFields(index)) {
    if (read(f.Row)) {
      // On the other tabs the first failure ends the refresh and is reported to the caller. Fields
      // already shown keep their new text, and the rest keep the old one.
      if (index != kLiveTolerantPage)
        return true;
      show(f.Name, "????");
      continue;
    }
    show(f.Name, LiveText(f.Row, f.Format));
  }
  return false;
}

} // namespace tavrin
