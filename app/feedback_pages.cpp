#include "app/feedback_pages.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>

#include "app/motor_pages.h"
#include "control/direct_commands.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

using F = CellFormat;

// --- Feedback grid ------------------------------------------------------------------

const std::array<GridRowSpec, kFeedbackGridRows> FeedbackGridRows = {{
    {"Feedback_Kp", Row::Feedback_Kp, F::Int, nullptr},
    {"Feedback_Kv", Row::Feedback_Kv, F::Int, nullptr},
    {"Feedback_Ki", Row::Feedback_Ki, F::Int, nullptr},
    {"Feedback_Ki_Limit", Row::Feedback_Ki_Limit, F::Unsigned16, nullptr},
    {"Feedback_Kt", Row::Feedback_Kt, F::Unsigned16, nullptr},
    {"Feedback_Kalfas", Row::Feedback_Kalfas, F::Unsigned16, nullptr},
    {"Feedback_Encoder_Filter_Time (uS)", Row::Feedback_Encoder_Filter_Time, F::Unsigned16,
     nullptr},
    {"Feedback_Kffw_Acc", Row::Feedback_Kffw_Acc, F::Int, nullptr},
    {"Feedback_Kffw_Dec", Row::Feedback_Kffw_Dec, F::Int, nullptr},
    {"Feedback_Kfbw_Acc", Row::Feedback_Kfbw_Acc, F::Int, nullptr},
    {"Feedback_Kfbw_Dec", Row::Feedback_Kfbw_Dec, F::Int, nullptr},
    {"Feedback_Iq_Min (mA)", Row::Feedback_Iq_Min, F::Unsigned16, nullptr},
    {"Feedback_Boost_Current (mA)", Row::Feedback_Boost_Current, F::Unsigned16, nullptr},
    {"Feedback_Current_Filter_Time (uS)", Row::Feedback_Current_Filter_Time, F::Unsigned16,
     nullptr},
    {"Feedback_Switch_Kff", Row::Feedback_Switch_Kff, F::Unsigned16, nullptr},
    {"Feedback_Position_Error_Limit", Row::Feedback_Position_Error_Limit, F::Int, nullptr},
    {"Feedback_Enc_PPR", Row::Feedback_Enc_PPR, F::Int, nullptr},
    {"Feedback_Over_Current (%)", Row::Feedback_Over_Current, F::Unsigned16, nullptr},
    {"Feedback_Tmax_Over_Current (ms)", Row::Feedback_TMax_Over_Current, F::Int, nullptr},
    {"Feedback_Calibration_Speed (0.01 RPM)", Row::Feedback_Calibration_Speed, F::Unsigned16,
     nullptr},
    {"Feedback_Limit_Speed (RPM)", Row::Feedback_Limit_Speed, F::Unsigned16, nullptr},
    {"Feedback_Calibration_Current (mA)", Row::Feedback_Calibration_Current, F::Unsigned16,
     nullptr},
    {"Feedback_Velocity_Error_Limit (0.01 RPM)", Row::Feedback_Velocity_Error_Limit, F::Int,
     nullptr},
    {"Target_Torque (\u2030 Nominal_Current)", Row::Target_Torque, F::Signed16, nullptr},
    {"Max_Torque (\u2030 Nominal_Current)", Row::Max_Torque, F::Unsigned16, nullptr},
    {"Torque_Slope (\u2030 Nominal_Current/s)", Row::Torque_Slope, F::Int, nullptr},
    {"Feedback_Iq_Min_Threshold (0.01 RPM)", Row::Feedback_Iq_Min_Threshold, F::Int, nullptr},
}};

// Row r stands for FeedbackGridRows[r - 1], so 16 is Feedback_Position_Error_Limit. The rows
// picked hold the same sixteen objects as FeedbackEdits. Inserting or moving a row in the table
// shifts these numbers, and the ranges must then follow.
bool FeedbackGridGainRow(int r) {
  return (r >= 1 && r <= 4) || (r >= 7 && r <= 13) || r == 16 || (r >= 20 && r <= 23);
}

// --- Feedback settings group ------------------------------------------------------

const std::array<const char *, 5> FdbCtrlItems = {"Position Control", "Velocity Control",
                                                  "Torque Control", "Hybrid Position Control",
                                                  "Peristaltic Pump Control"};
const std::array<const char *, 2> FdbSetErrItems = {"Disable Feedback on error",
                                                    "Keep Feedback enabled on error"};
const std::array<const char *, 2> FdbSetOpt1Items = {"Full Calibration", "Light Calibration"};
const std::array<const char *, 2> FdbSetOpt2Items = {"Calibrate at every Enable",
                                                     "Calibrate just at drive startup"};
const std::array<const char *, 2> FdbAbsCalibItems = {"No", "Yes"};

namespace {

// The cached value as unsigned, so that right shifts bring in zeros instead of copies of the sign
// bit.
uint32_t U(int row) { return static_cast<uint32_t>(GetObjValue(row)); }

// Bits of Feedback_Settings that no control of the group stands for.
constexpr uint32_t kUnshownBits = 0x0070u | 0x8000u; // 4-6, 15

} // namespace

FeedbackSettingsState FeedbackSettingsFromCache() {
  const uint32_t v = U(Row::Feedback_Settings) & 0xFFFFu;
  FeedbackSettingsState s;
  s.Caption = "Feedback Settings (" + HexText(v, 4) + "H)";
  struct Mode {
    int Ctrl, Err;
  };
  static constexpr std::array<Mode, 8> kModes = {{{FdbPosition, 0},
                                                  {FdbPosition, 0},
                                                  {FdbPosition, 1},
                                                  {FdbVelocity, 0},
                                                  {FdbVelocity, 1},
                                                  {FdbTorque, 1},
                                                  {FdbPeristaltic, 1},
                                                  {FdbHybrid, 1}}};
  const uint32_t code = v & 0xFu;
  if (code < kModes.size()) {
    s.CtrlIndex = kModes[code].Ctrl;
    s.ErrIndex = kModes[code].Err;
  } else {
    s.CtrlIndex = -1;
    s.ErrIndex = 0;
  }
  s.ErrVisible = s.CtrlIndex != FdbTorque;
  s.TorqueLimitVisible = s.CtrlIndex == FdbTorque;
  s.TorqueLimitSpeed = (v >> 13) & 1u;
  s.Opt1Index = static_cast<int>((v >> 12) & 1u);
  s.Opt2Index = static_cast<int>((v >> 7) & 1u);
  s.AbsCalibIndex = static_cast<int>((v >> 14) & 1u);
  s.SensIndex = static_cast<int>((v >> 8) & 0xFu);
  return s;
}

void FeedbackSettingsToCache(const FeedbackSettingsState &s) {
  const uint32_t old = U(Row::Feedback_Settings);
  uint32_t v = old & kUnshownBits;
  const bool keep = s.ErrIndex == 1;
  switch (s.CtrlIndex) {
  case FdbPosition:
    v |= keep ? 2u : 1u;
    break;
  case FdbVelocity:
    v |= keep ? 4u : 3u;
    break;
  case FdbTorque:
    v |= 5u;
    break;
  case FdbHybrid:
    v |= 7u;
    break;
  case FdbPeristaltic:
    v |= 6u;
    break;
  default:
    // A mode the combo cannot show stays as it is.
    v |= old & 0xFu;
    break;
  }
  if (s.TorqueLimitSpeed)
    v |= 1u << 13;
  if (s.Opt2Index == 1)
    v |= 1u << 7;
  if (s.Opt1Index == 1)
    v |= 1u << 12;
  if (s.AbsCalibIndex == 1)
    v |= 1u << 14;
  v |= s.SensIndex < 0 ? old & 0x0F00u : (static_cast<uint32_t>(s.SensIndex) & 0xFu) << 8;
  StoreObjInt(Row::Feedback_Settings, static_cast<int32_t>(v));
}

// The code can be 0 to 15 whatever the sign of the argument. With a list of 7 items, code 6
// selects the last one and code 7 gives -1.
int FdbTypeIndex(int32_t feedbackSettings, int itemCount) {
  const int code = feedbackSettings & 0xF;
  return code < itemCount ? code : -1;
}

// --- Edits of the scope tab -----------------------------------------------------

const std::array<FeedbackEdit, kFeedbackEditCount> FeedbackEdits = {{
    {"FDB_KP", Row::Feedback_Kp, true},
    {"FDB_KV", Row::Feedback_Kv, true},
    {"FDB_KI", Row::Feedback_Ki, true},
    {"FDB_KFFW_ACC", Row::Feedback_Kffw_Acc, true},
    {"FDB_KFFW_DEC", Row::Feedback_Kffw_Dec, true},
    {"FDB_KFBW_ACC", Row::Feedback_Kfbw_Acc, true},
    {"FDB_KFBW_DEC", Row::Feedback_Kfbw_Dec, true},
    {"FDB_POS_ERR_LIM", Row::Feedback_Position_Error_Limit, true},
    {"FDB_VEL_ERR_LIM", Row::Feedback_Velocity_Error_Limit, true},
    {"FDB_CALIB_SPEED", Row::Feedback_Calibration_Speed, false},
    {"FDB_CALIB_CURRENT", Row::Feedback_Calibration_Current, false},
    {"FDB_LIMIT_SPEED", Row::Feedback_Limit_Speed, false},
    {"FDB_KI_LIMIT", Row::Feedback_Ki_Limit, false},
    {"FDB_IQ_MIN", Row::Feedback_Iq_Min, false},
    {"FDB_BOOST_CURRENT", Row::Feedback_Boost_Current, false},
    {"FDB_ENC_FILTER_TIME", Row::Feedback_Encoder_Filter_Time, false},
}};

// Copies the tail of FeedbackEdits, entries 7 to 15, which run from FDB_POS_ERR_LIM to
// FDB_ENC_FILTER_TIME. The selection rests on the order of that table, so a new entry must go
// where it leaves the last nine right. FeedbackEdits has to stay defined above this line, because
// the initializer reads it.
const std::array<FeedbackEdit, kFeedbackParamEditCount> FeedbackParamEdits = [] {
  std::array<FeedbackEdit, kFeedbackParamEditCount> edits{};
  std::copy(FeedbackEdits.end() - kFeedbackParamEditCount, FeedbackEdits.end(), edits.begin());
  return edits;
}();

// For a narrow edit the upper half of the cached value is dropped and the rest read as unsigned: a
// cached -1 is shown as 65535.
std::string FeedbackEditText(const FeedbackEdit &e) {
  return e.Wide ? std::to_string(GetObjValue(e.Row)) : std::to_string(U(e.Row) & 0xFFFFu);
}

// --- Status ------------------------------------------------------------------------

const std::array<const char *, 16> FeedbackStatusLabels = {
    "Calibration Execution", "Calibration Error",     "Encoder Direction",
    "Encoder not Present",   "Hall Sensors Fail",     "Calibration Aborted",
    "Torque Limit Speed Reached", "Absolute Encoder Not Calibrated", "Encoder Fault",
    "Following Error",       "Motor Stall Detected",  "Gain out of Range",
    "Calibration Attained",  "Absolute Encoder Error", "Motor Stall Conflict",
    "Feedback Enabled"};

bool ReadFeedbackStatus(FeedbackStatusView *view) {
  const DriveOperation op;
  FeedbackStatusView v;
  if (!ReadDriveObj(Row::Feedback_Status)) {
    v.StatusKnown = true;
    v.Status = static_cast<uint16_t>(U(Row::Feedback_Status) & 0xFFFFu);
  }
  if (!ReadDriveObj(Row::Feedback_Calibration_Phase))
    v.CalibrationPhase =
        std::to_string(static_cast<int8_t>(U(Row::Feedback_Calibration_Phase) & 0xFFu));
  if (ReadDriveObj(Row::Feedback_Actual_Position_Error)) {
    *view = v;
    return true;
  }
  v.PositionError = std::to_string(GetObjValue(Row::Feedback_Actual_Position_Error));
  if (!ReadDriveObj(Row::Feedback_Actual_Velocity_Error))
    v.VelocityError = std::to_string(GetObjValue(Row::Feedback_Actual_Velocity_Error));
  *view = v;
  return false;
}

// --- Absolute encoder -----------------------------------------------------------

std::array<std::string, 16> AbsEncoderTypeItems() {
  // The item position is the four-bit type code. Sixteen items cover each value the field can
  // take, so AbsEncoderFieldsFrom needs no range check on the type.
  std::array<std::string, 16> items;
  items[0] = "0 - BiSS";
  items[1] = "1 - SSI Posital S10xB";
  items[2] = "2 - RS485";
  for (int i = 3; i < 16; ++i)
    items[static_cast<size_t>(i)] = std::to_string(i) + " - Reserved";
  return items;
}

// For 0x1FA00C0D the fields are single turn 13, multiturn 12, speed 4000 and type 1.
AbsEncoderFields AbsEncoderFieldsFrom(uint32_t config) {
  AbsEncoderFields f;
  f.SingleTurn = std::to_string(config & 0xFFu);
  f.MultiTurn = std::to_string((config >> 8) & 0xFFu);
  f.Speed = std::to_string((config >> 16) & 0xFFFu);
  f.Type = static_cast<int>((config >> 28) & 0xFu);
  return f;
}

// The inverse of AbsEncoderFieldsFrom. `old` supplies the bits of a field whose text does not
// scan, so one bad entry does not disturb the other fields.
uint32_t AbsEncoderConfigFrom(const AbsEncoderFields &f, uint32_t old) {
  // Works on a field already moved down to bit 0, and so `oldBits` must be passed shifted and
  // masked. The caller shifts the result back up. A number too wide for its field loses its upper
  // bits: 300 under the mask 0xFF becomes 44.
  auto field = [](const std::string &text, uint32_t oldBits, uint32_t mask) {
    int32_t v = 0;
    return ScanCellInt(text, &v) ? static_cast<uint32_t>(v) & mask : oldBits;
  };
  uint32_t out = 0;
  out |= field(f.SingleTurn, old & 0xFFu, 0xFFu);
  out |= field(f.MultiTurn, (old >> 8) & 0xFFu, 0xFFu) << 8;
  out |= field(f.Speed, (old >> 16) & 0xFFFu, 0xFFFu) << 16;
  const uint32_t type = f.Type < 0 ? (old >> 28) & 0xFu : static_cast<uint32_t>(f.Type) & 0xFu;
  out |= type << 28;
  return out;
}

std::optional<int32_t> ParseNewPosition(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
    --e;
  text = text.substr(b, e - b);
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is taken off first.
  if (!text.empty() && text[0] == '+')
    text.remove_prefix(1);
  int32_t v = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // The end pointer check refuses trailing text such as "12a", and the error code refuses numbers
  // beyond 32 bits such as 3000000000.
  if (text.empty() || r.ec != std::errc() || r.ptr != text.data() + text.size())
    return std::nullopt;
  return v;
}

namespace {

// Writes each (row, value) in turn; the cache takes each value written.
bool WriteSteps(std::initializer_list<std::pair<int, int32_t>> steps) {
  const DriveOperation op;
  // The node is read once, so all steps go to the same drive even if ActiveNodeId changes in
  // between.
  const int node = ActiveNodeId.load();
  for (const auto &[row, value] : steps) {
    const int32_t v = value;
    // Stopping here means that no later step is sent and the cache keeps its old value for the
    // failed row.
    if (WriteObj(node, row, &v))
      return true;
    StoreObjInt(row, v);
  }
  return false;
}

} // namespace

bool AbsEncoderGetPosition() {
  return WriteSteps({{Row::Direct_CMD_Par1, 2},
                     {Row::Direct_CMD_Par2, 0},
                     {Row::Direct_CMD_Par3, 0},
                     {Row::Direct_CMD_CMD, 3}});
}

bool AbsEncoderSetPosition(int32_t position) {
  return WriteSteps({{Row::Direct_CMD_Par1, 1},
                     {Row::Direct_CMD_Par2, position},
                     {Row::Direct_CMD_Par3, 0},
                     {Row::Direct_CMD_CMD, 3}});
}

bool ClearAbsEncoderRxErr() { return WriteSteps({{Row::Abs_Encoder_RxErr, 0}}); }

ModeWriteResult WriteFeedbackMode(int mode, int32_t *driveValue) {
  const DriveOperation op;
  const int node = ActiveNodeId.load();
  uint32_t v = 0;
  if (ReadObj(node, Row::Feedback_Settings, &v))
    return ModeWriteResult::ReadFailed;
  if (driveValue)
    *driveValue = static_cast<int32_t>(v);
  v = (v & 0xFFF0u) | (static_cast<uint32_t>(mode) & 0xFu);
  if (WriteObj(node, Row::Feedback_Settings, &v))
    return ModeWriteResult::WriteFailed;
  StoreObjInt(Row::Feedback_Settings, static_cast<int32_t>(v));
  return ModeWriteResult::Ok;
}

// --- Advanced settings dialog ---------------------------------------------------

const std::array<const char *, 8> AdvFdbTypeItems = {
    "MODE 0: Reserved (Don't use)", "MODE 1: Position Control", "MODE 2: Position Control ",
    "MODE 3: Velocity Control",     "MODE 4: Velocity Control", "MODE 5: Torque Control",
    "MODE 6: Peristaltic Pump Control", "MODE 7: Hybrid Position Control"};

AdvFdbState AdvFdbFromCache() {
  const uint32_t v = U(Row::Feedback_Settings);
  AdvFdbState s;
  const int type = static_cast<int>(v & 0xFu);
  s.TypeIndex = type < static_cast<int>(AdvFdbTypeItems.size()) ? type : -1;
  const int sens = static_cast<int>((v >> 8) & 0xFu);
  s.SensIndex = sens < static_cast<int>(FdbSensorItems.size()) ? sens : -1;
  s.CalibMode = (v >> 7) & 1u;
  s.StrongCalibType = (v >> 12) & 1u;
  s.TorqueLimitSpeed = (v >> 13) & 1u;
  s.AbsCalibrated = (v >> 14) & 1u;
  s.MfeaVisible = s.TypeIndex == 0;
  s.Mfea = (U(Row::Drive_Working_Settings) >> 13) & 1u;
  return s;
}

void AdvFdbToCache(const AdvFdbState &s) {
  const uint32_t ws = U(Row::Drive_Working_Settings);
  SetObjValue(Row::Drive_Working_Settings,
              static_cast<int32_t>(s.Mfea ? ws | (1u << 13) : ws & ~(1u << 13)));
  const uint32_t old = U(Row::Feedback_Settings);
  uint32_t v = old & kUnshownBits;
  v |= s.TypeIndex < 0 ? old & 0xFu : s.TypeIndex == 0 ? 1u : static_cast<uint32_t>(s.TypeIndex);
  v |= s.SensIndex < 0 ? old & 0x0F00u : (static_cast<uint32_t>(s.SensIndex) & 0xFu) << 8;
  if (s.CalibMode)
    v |= 1u << 7;
  if (s.StrongCalibType)
    v |= 1u << 12;
  if (s.TorqueLimitSpeed)
    v |= 1u << 13;
  if (s.AbsCalibrated)
    v |= 1u << 14;
  StoreObjInt(Row::Feedback_Settings, static_cast<int32_t>(v));
}

// --- Value editors ---------------------------------------------------------------

namespace {

// Copies the bit pattern without converting the number: 1.0 gives 0x3F800000. memcpy does this
// without breaking the aliasing rules.
int32_t FloatBits(float f) {
  int32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

} // namespace

std::string FeedbackValueText(int row) {
  if (DrvObjTable[row].Type == kTypeF32) {
    char buf[64];
    // Without a format or precision, std::to_chars writes the shortest text that reads back as the
    // same float. It adds no terminating zero, so the string is built from the end pointer.
    const auto r = std::to_chars(buf, buf + sizeof buf, GetObjFloat(row));
    return std::string(buf, r.ptr);
  }
  return std::to_string(ObjValueAsInt(row));
}

// Tries hexadecimal, then real, then decimal integer. Upper-casing comes first, so that the tests
// for "H" and "E" also catch small letters.
std::optional<int32_t> ParseFeedbackValue(std::string_view typed, int row) {
  std::string t(typed);
  for (char &c : t)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  t = CommaToPoint(t);
  while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back())))
    t.pop_back();
  size_t b = 0;
  while (b < t.size() && std::isspace(static_cast<unsigned char>(t[b])))
    ++b;
  t.erase(0, b);
  if (t.empty())
    return std::nullopt;
  const bool isFloat = DrvObjTable[row].Type == kTypeF32;
  // This must come before the search for "E": "1EH" is hexadecimal 30, not a real number. For a
  // float object the digits are its raw pattern, so "3F800000H" means 1.0.
  if (t.back() == 'H') {
    const std::string digits = t.substr(0, t.size() - 1);
    uint32_t v = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
    if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size())
      return std::nullopt;
    const int size = DrvObjTable[row].Size;
    if (size < 4 && v > (size == 1 ? 0xFFu : 0xFFFFu))
      return std::nullopt; // wider than the object
    return static_cast<int32_t>(v);
  }
  std::string_view num(t);
  if (num[0] == '+')
    num.remove_prefix(1);
  if (t.find_first_of(".E") != std::string::npos) {
    if (!isFloat)
      return std::nullopt; // an integer object takes no real number
    float f = 0;
    const auto r = std::from_chars(num.data(), num.data() + num.size(), f);
    if (r.ec != std::errc() || r.ptr != num.data() + num.size())
      return std::nullopt;
    return FloatBits(f);
  }
  // Parsed in 64 bits so that unsigned values above 2147483647 are not refused before
  // FitsObjectType has judged them.
  int64_t n = 0;
  const auto r = std::from_chars(num.data(), num.data() + num.size(), n, 10);
  if (r.ec != std::errc() || r.ptr != num.data() + num.size())
    return std::nullopt;
  if (isFloat)
    return FloatBits(static_cast<float>(n));
  if (!FitsObjectType(row, n))
    return std::nullopt;
  // Keeps the low 32 bits as the pattern. If 4000000000 fits the object, it is returned as
  // -294967296, which has the same bits.
  return static_cast<int32_t>(static_cast<uint32_t>(n & 0xFFFFFFFF));
}

// Shares the strict parsing of ParseNewPosition, so "3" gives true, "2" gives false and "1x" gives
// nullopt.
std::optional<bool> ParseFeedbackBit(std::string_view text) {
  const std::optional<int32_t> v = ParseNewPosition(text);
  if (!v)
    return std::nullopt;
  return (*v & 1) != 0;
}

} // namespace tavrin
