/*
 * Runs one timer tick of the main window: reads status, motion, profile and watch values from the
 * active drive and hands them as text or flags to the callbacks in PollView. PollTick guards
 * against re-entry and runs a Tick, whose Run calls the steps in order and reports where the tick
 * ended. Status words and registers go into globals that later steps rely on, such as the alarm
 * lamp. While a scope acquisition runs, five of six ticks stop early and the sixth does a reduced
 * round.
 */
#include "control/poll.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/watch_state.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "common/model_adaptation.h"

namespace tavrin {

uint8_t Timer1Busy = 0;
// Counts the ticks skipped during an acquisition, from 0 to 5.
int32_t ScopePollDivider = 0;
uint8_t BlinkPhase = 0;
// The watch entry at which the next thinned tick resumes.
int32_t WatchPollIndex = 0;
// Divisor for speeds in rpm; Motion replaces a 0 with 65536.
int32_t ActualResolution = 65536;
uint32_t LastDriveRegisterExt = 0;
uint16_t LastErrorRegister = 0;
std::atomic<bool> ScopeAcquisitionRunning{false};

namespace {

constexpr int kScopeTab = 0;
constexpr int kStatusTickEvery = 6; // with an acquisition: the status part every sixth tick
constexpr int kWatchEntriesPerThinnedTick = 4;
constexpr int32_t kKz8ConfigCode = 0x205;
constexpr int kVrq07DriveCode = 90;
constexpr int kGeneratorDriveCode = 132;
// In CANopen, bit 31 of a PDO's COB-ID marks the PDO as not valid.
constexpr uint32_t kRxPdoInvalidBit = 1u << 31;

std::string Hex(uint32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", v);
  return buf;
}

// Callbacks in the view may be empty: Call then does nothing, and Ask answers false.
template <class F, class... A> void Call(const F &f, A &&...a) {
  if (f)
    f(std::forward<A>(a)...);
}
template <class F> bool Ask(const F &f) { return f ? f() : false; }

// Reads `row` of the active node into a value preset to 0 (the low Size
// bytes, zero-extended); false on failure.
bool Read(int row, uint32_t &out) {
  // Cleared first, so out is 0 after a failed read and callers can tell failure only by the
  // result.
  out = 0;
  if (IsBlockObj(row)) {
    std::vector<uint8_t> block(static_cast<size_t>(DrvObjTable[row].Size));
    if (ReadObj(ActiveNodeId, row, block.data()))
      return false;
    std::memcpy(&out, block.data(), sizeof out);
    return true;
  }
  uint32_t v = 0;
  if (ReadObj(ActiveNodeId, row, &v))
    return false;
  out = v;
  return true;
}

std::string Dec(int64_t v) { return std::to_string(v); }
// Reads the low half as signed: 0xFFF6 gives -10.
int16_t Low16(uint32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v & 0xFFFF)); }

// The steps of a tick that may end it; `false` means "lost link".
class Tick {
public:
  explicit Tick(const PollView &v) : v_(v) {}

  PollEnd Run();

private:
  bool Generator();
  bool StatusWords(bool &bootMode);
  void Registers();
  void AlarmLamp();
  bool Values(); // temperature, voltage; false on a lost link
  bool Motion(); // resolution, speed, position, current
  bool Profile();
  bool RefreshPage();
  bool Watch(bool thinned); // true: the tick continues
  void CustomerPage();
  PollEnd Lost();

  std::string Speed(int32_t raw) const {
    return rpm_ ? RpmText(raw, ActualResolution) : Dec(raw);
  }

  const PollView &v_;
  // Set in Run before any speed is formatted; Speed then picks rpm or the raw number.
  bool rpm_ = false;
};

// The callback is skipped when Connected is already 0, but the tick still ends as LinkLost.
PollEnd Tick::Lost() {
  // Connected goes to 0 before the user is told, and Timer1Busy stays set
  // until the box has closed: a tick from the box's message loop ends at once.
  if (Connected.load())
    Call(v_.LinkLost);
  return PollEnd::LinkLost;
}

// A failed read shows "...." and does not end the tick. The flags come from comparing the text, so
// the words in GeneratorStatusText must match those here. Value 0 passes true and true, 1 false
// and false, and others false and true.
bool Tick::Generator() {
  uint32_t v = 0;
  const char *text =
      Read(Row::User_Long_Var_0, v) ? GeneratorStatusText(static_cast<int32_t>(v)) : "....";
  const bool standby = std::strcmp(text, "STANDBY") == 0;
  const bool emission = std::strcmp(text, "EMISSION") == 0;
  Call(v_.Generator, std::string(text), standby, !emission);
  return true;
}

// Only the Driver_Status read can end the tick. The extended word fills the upper half, so 0x0021
// with extension 0x0003 gives 0x00030021; it counts as 0 when its read fails, or when it is not
// asked for, as in boot mode.
bool Tick::StatusWords(bool &bootMode) {
  uint32_t status = 0;
  if (!Read(Row::Driver_Status, status))
    return false;
  LastDriverStatus = status & 0xFFFF;
  bootMode = (LastDriverStatus & kPollBootModeBit) != 0;
  if (!bootMode && (!PlcOnlyDrive || DriveCode == kGeneratorDriveCode)) {
    uint32_t ext = 0;
    if (!Read(Row::Driver_Status_Ext, ext))
      ext = 0;
    LastDriverStatus |= (ext & 0xFFFF) << 16;
  }
  Call(v_.Field, PollField::DrvStatus, DriverStatusText(LastDriverStatus));
  // The error register is read only while the status window is open, so LastErrorRegister can hold
  // an older value otherwise.
  if (Ask(v_.StatusWindowVisible)) {
    if (!bootMode && !PlcOnlyDrive) {
      uint32_t reg = 0;
      LastErrorRegister = Read(Row::Error_Register, reg) ? static_cast<uint16_t>(reg) : 0;
    }
    Call(v_.UpdateDrvStatusLeds);
  }
  return true;
}

// A failed read gives 0 here and does not count as a lost link. A PLC-only drive has its emergency
// bit derived from LastDriverStatus, so AlarmLamp can test the same word for both kinds of drive.
void Tick::Registers() {
  if (!PlcOnlyDrive) {
    uint32_t reg = 0;
    LastDriveRegister = Read(Row::Drive_Register, reg) ? reg : 0;
    LastDriveRegisterExt = Read(Row::Drive_Register_Extended, reg) ? reg : 0;
  } else {
    LastDriveRegister = 0;
    LastDriveRegisterExt = 0;
    if ((LastDriverStatus & kPlcOnlyEmergencyBits) != 0)
      LastDriveRegister |= kPollEmergencyBit;
  }
}

void Tick::AlarmLamp() {
  // Flips on each call, so the lamp and its text blink in step, and the text is empty in the dark
  // half.
  BlinkPhase = BlinkPhase ? 0 : 1;
  const bool lit = BlinkPhase != 0;
  const bool emergency = (LastDriveRegister & (kPollEmergencyBit | kPollSecondAlarmBit)) != 0;
  Call(v_.AlarmLamp, emergency, lit);
  Call(v_.AlarmText, std::string(emergency && lit ? "Drive is in Emergency Condition!" : ""));
}

bool Tick::Values() {
  uint32_t t = 0, u = 0;
  if (!Read(Row::Drive_Temperature_Actual_Value, t))
    return false;
  Call(v_.Field, PollField::DrvTemp, Dec(Low16(t)));
  if (!Read(Row::Drive_Voltage_Actual_Value, u))
    return false;
  Call(v_.Field, PollField::DrvVolts, Dec(u & 0xFFFF));
  return true;
}

// The resolution comes first because Speed divides by it. When the actual resolution cannot be
// read, its cached value is cleared and the low 16 bits of Motor_SPR are used; 65536 does not fit
// in them and appears as 0.
bool Tick::Motion() {
  if (!ReadDriveObj(Row::Motor_Actual_Resolution)) {
    ActualResolution = GetObjValue(Row::Motor_Actual_Resolution);
  } else {
    SetObjValue(Row::Motor_Actual_Resolution, 0);
    if (ReadDriveObj(Row::Motor_SPR))
      return false;
    ActualResolution = GetObjValue(Row::Motor_SPR) & 0xFFFF;
  }
  if (ActualResolution == 0)
    ActualResolution = 65536;
  if (!Ds402Mode)
    Call(v_.ShowStepsFactors);

  uint32_t vel = 0, pos = 0, cur = 0;
  if (!Read(Row::Velocity_Actual_Value, vel))
    return false;
  Call(v_.Field, PollField::CurrVel, Speed(static_cast<int32_t>(vel)));
  if (!Read(Ds402Mode ? Row::DS402_PositionActualValue : Row::Position_Actual_Value, pos))
    return false;
  Call(v_.Field, PollField::CurrPos, Dec(static_cast<int32_t>(pos)));
  if (!Read(Row::Current_Actual_Value, cur))
    return false;
  Call(v_.Field, PollField::CurrCur, Dec(Low16(cur)));
  return true;
}

bool Tick::Profile() {
  uint32_t v = 0;
  if (!Read(Row::Min_Profile_Velocity, v))
    return false;
  Call(v_.Field, PollField::MinVel, Speed(static_cast<int32_t>(v & 0xFFFF)));
  if (!Read(Row::Max_Profile_Velocity, v))
    return false;
  Call(v_.Field, PollField::MaxVel, Speed(static_cast<int32_t>(v)));
  if (!Read(Row::Profile_Velocity, v))
    return false;
  Call(v_.Field, PollField::ProfVel, Speed(static_cast<int32_t>(v)));
  if (!Read(Row::Profile_Acceleration, v))
    return false;
  Call(v_.Field, PollField::Acc, Dec(static_cast<int32_t>(v)));
  if (!Read(Row::Profile_Deceleration, v))
    return false;
  Call(v_.Field, PollField::Dec, Dec(static_cast<int32_t>(v)));

  if (PlcApplication.load()) {
    Call(v_.Field, PollField::AutoMin, std::string("???"));
    Call(v_.Field, PollField::AutoMax, std::string("???"));
  } else {
    Call(v_.Field, PollField::AutoMin,
         Read(Row::Auto_Min_Position, v) ? Dec(static_cast<int32_t>(v)) : std::string("???"));
    Call(v_.Field, PollField::AutoMax,
         Read(Row::Auto_Max_Position, v) ? Dec(static_cast<int32_t>(v)) : std::string("???"));
  }
  if (CkDirApplication) {
    if (!Read(Row::User_Long_Var_0, v))
      return false;
    Call(v_.MoveEnableByCkDir, v != 0);
  }
  // Not an alternative to the clock/direction case: with both flags set, both callbacks run.
  if (Ds402Mode)
    Call(v_.MoveEnableByRxPdo, RxPdoDisabled());
  return true;
}

bool Tick::RefreshPage() {
  const int tab = v_.FrontTab ? v_.FrontTab() : -1;
  // Just these tabs are refreshed by the tick. The callback returns true on failure, so its result
  // is inverted.
  if (tab == 2 || tab == 3 || tab == 4 || tab == 11)
    return !(v_.RefreshPage && v_.RefreshPage(tab));
  return true;
}

// A full pass handles the whole list. A thinned pass handles four entries and remembers the next:
// with 10 entries, three passes cover 0-3, 4-7 and 8-9. The first two return false, and the third
// resets the index and returns true.
bool Tick::Watch(bool thinned) {
  const int count = std::clamp<int32_t>(WatchCount, 0, kWatchListSize);
  int i = 0;
  if (thinned) {
    // Starts over when the list has shrunk below the remembered index.
    i = WatchPollIndex < count && WatchPollIndex >= 0 ? WatchPollIndex : 0;
  } else {
    // The early return in the loop applies to thinned passes only, so a full pass reaches the
    // matching unfreeze below.
    Call(v_.FreezeWatchList, true);
  }
  int handled = 0;
  for (; i < count; ++i) {
    if (thinned && handled == kWatchEntriesPerThinnedTick) {
      WatchPollIndex = i;
      return false;
    }
    const int row = WatchList[static_cast<size_t>(i)];
    uint32_t v = 0;
    std::string line = ObjDisplayText(row);
    if (IsValidRow(row) && Read(row, v))
      line += " = " + FormatObjectValue(row, v);
    else
      line += " = ????";
    Call(v_.WatchLine, i, line);
    ++handled;
  }
  if (thinned)
    WatchPollIndex = 0;
  else
    Call(v_.FreezeWatchList, false);
  return true;
}

void Tick::CustomerPage() {
  Call(v_.CustomerPage, DriveConfigCode == kKz8ConfigCode, DriveCode == kVrq07DriveCode);
}

PollEnd Tick::Run() {
  // 2.
  Call(v_.CountersText, "TX #: " + Dec(CommTxCount.load()) + "  Err #: " + Dec(CommErrCount.load()));
  // Never inside another handler's drive operation.
  if (DriveOperation::Active() || Ask(v_.OperationRunning))
    return PollEnd::Deferred;
  // 3.
  if (!Connected.load())
    return PollEnd::Offline;
  // 4.
  const bool acquiring = ScopeAcquisitionRunning.load();
  // During an acquisition the status words are not read, so the steps below work with the
  // LastDriverStatus already stored.
  if (acquiring) {
    if (ScopePollDivider < kStatusTickEvery - 1) {
      ++ScopePollDivider;
      return PollEnd::Thinned;
    }
    ScopePollDivider = 0;
  } else {
    // 5.
    if (PlcOnlyDrive)
      Generator();
    // 6.
    bool bootMode = false;
    if (!StatusWords(bootMode))
      return Lost();
    // In boot mode the registers, motion and profile are left alone; the watch list still runs for
    // drive codes from 48 up, except 128.
    if (bootMode) {
      if (DriveCode >= 48 && DriveCode != 128 && !Watch(false))
        return PollEnd::WatchPart;
      CustomerPage();
      return PollEnd::Done;
    }
  }
  rpm_ = Ask(v_.SpeedInRpm);
  // 7, 8.
  Registers();
  AlarmLamp();
  // 9.
  if (!Values())
    return Lost();
  if (!PlcOnlyDrive) {
    // 10.
    if (!Motion())
      return Lost();
    // 11.
    if (acquiring) {
      // Ask turns the tab number into a bool, so the comparison works because kScopeTab is 0: tab
      // 0 gives false, which equals 0, and other tabs give 1. A missing FrontTab counts as the
      // scope tab too.
      if (Config.RefreshWatchData == 0 && Ask(v_.FrontTab) == kScopeTab)
        return PollEnd::ScopeOnly;
    } else if (!Profile()) {
      return Lost();
    }
    // 12.
    if (!RefreshPage())
      return Lost();
  }
  // 13.
  if (!Watch(acquiring))
    return PollEnd::WatchPart;
  // 14.
  CustomerPage();
  return PollEnd::Done;
}

} // namespace

const char *GeneratorStatusText(int32_t value) {
  switch (value) {
  case 0:
    return "STANDBY";
  case 1:
    return "EMISSION";
  case 2:
    return "COOLING";
  case 3:
    return "ERROR";
  case 4:
    return "INIT";
  default:
    return "....";
  }
}

// Values whose rounded exponent is from -5 to 4 are written plainly, others with a four-digit
// exponent: 0.5 gives "0.5" and 123456 gives "1.2346E+0005".
std::string FormatFloatGeneral(float f) {
  const double d = f;
  if (std::isnan(d))
    return "NAN";
  if (std::isinf(d))
    return d < 0 ? "-INF" : "INF";
  if (d == 0)
    return "0";
  // Five significant digits, rounded once.
  char sci[32];
  // The exponent is taken after rounding, so 99999.6 becomes 1.0000e+05 and gets the exponent
  // form. to_chars writes no terminator, which strchr and atoi need.
  auto r = std::to_chars(sci, sci + sizeof sci, d, std::chars_format::scientific, 4);
  *r.ptr = '\0';
  const char *e = std::strchr(sci, 'e');
  const int exp = std::atoi(e + 1);
  auto trim = [](std::string s) {
    // Without a decimal point the zeros are part of the number, so 12000 must keep them.
    if (s.find('.') != std::string::npos) {
      while (!s.empty() && s.back() == '0')
        s.pop_back();
      if (!s.empty() && s.back() == '.')
        s.pop_back();
    }
    return s;
  };
  if (exp >= 5 || exp < -5) {
    std::string mant = trim(std::string(sci, static_cast<size_t>(e - sci)));
    char tail[16];
    std::snprintf(tail, sizeof tail, "E%c%04d", exp < 0 ? '-' : '+', exp < 0 ? -exp : exp);
    return mant + tail;
  }
  char fix[48];
  // The exponent is -5 to 4 here, so the precision runs from 9 down to 0 and is never negative.
  r = std::to_chars(fix, fix + sizeof fix, d, std::chars_format::fixed, 4 - exp);
  return trim(std::string(fix, r.ptr));
}

std::string RpmText(int32_t value, int32_t resolution) {
  if (resolution == 0)
    resolution = 65536;
  // The value is in steps per second: 32768 at a resolution of 65536 gives 30.00. Working in
  // double avoids integer division and overflow.
  const double rpm = static_cast<double>(value) / resolution * 60.0;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, rpm, std::chars_format::fixed, 2);
  std::string s(buf, r.ptr);
  // Small negative speeds round to "-0.00"; a value of -1 at 65536 is one.
  if (s == "-0.00")
    s = "0.00";
  return s;
}

std::string FormatObjectValue(int row, uint32_t value) {
  // A stored 0 stands for 65536 steps, as in Motion.
  if (row == Row::Motor_SPR && (value & 0xFFFF) == 0)
    return "65536 (10000H)";
  const int32_t type = IsValidRow(row) ? DrvObjTable[row].Type : kTypeI32;
  std::string dec;
  // The hex part is cut to the type's width, so an I8 of 0xFF reads "-1 (FFH)". Floats return
  // without a hex part, and an invalid row is shown as a signed 32-bit number.
  uint32_t hex = value;
  switch (type) {
  case kTypeI8:
    dec = Dec(static_cast<int8_t>(value & 0xFF));
    hex = value & 0xFF;
    break;
  case kTypeU8:
    dec = Dec(value & 0xFF);
    hex = value & 0xFF;
    break;
  case kTypeI16:
    dec = Dec(Low16(value));
    hex = value & 0xFFFF;
    break;
  case kTypeU16:
    dec = Dec(value & 0xFFFF);
    hex = value & 0xFFFF;
    break;
  case kTypeF32: {
    float f;
    std::memcpy(&f, &value, sizeof f);
    return FormatFloatGeneral(f);
  }
  default:
    dec = Dec(static_cast<int32_t>(value));
    break;
  }
  return dec + " (" + Hex(hex) + "H)";
}

// Outside PDriveMode, all four receive PDOs must have bit 31 set; one enabled PDO or one failed
// read gives false.
bool RxPdoDisabled() {
  uint32_t v = 0;
  if (PDriveMode)
    return Read(Row::Program_Exe, v) && (v & 1) != 0;
  for (int row :
       {Row::RX_PDO1_Cob_Id, Row::RX_PDO2_Cob_Id, Row::RX_PDO3_Cob_Id, Row::RX_PDO4_Cob_Id}) {
    if (!Read(row, v) || (v & kRxPdoInvalidBit) == 0)
      return false;
  }
  return true;
}

PollEnd PollTick(const PollView &view) {
  // 1.
  if (Timer1Busy)
    return PollEnd::Busy;
  // Callbacks can run a message loop that fires the timer again; the nested tick then returns
  // Busy. The flag is a plain byte, so it guards re-entry on one thread, not calls from several.
  Timer1Busy = 1;
  const PollEnd end = Tick(view).Run();
  Timer1Busy = 0;
  return end;
}

} // namespace tavrin
