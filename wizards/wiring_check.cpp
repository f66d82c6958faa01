/*
 * Runs the wiring test on a drive through the callbacks in WiringSteps and leaves what the window
 * has to show in view_. Start saves and changes drive settings through Prepare, the page handlers
 * command motion, and Tick1 and Tick2 poll the drive and unlock the buttons. RestoreDrive puts the
 * saved values back when the test ends, is closed, loses the link or meets an emergency. A row
 * must go through SaveOnce before the test changes it, because saved_ is all that RestoreDrive
 * knows. Most helpers that talk to the drive return true on failure.
 */
#include "wizards/wiring_check.h"

#include <cmath>
#include <cstdio>
#include <iterator>

#include "common/language.h"
#include "common/motor_lists.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "wizards/motor_wizard.h"

namespace tavrin {


namespace {

constexpr int kTextNotRead = 186;
constexpr int kTextNotWritten = 191;
constexpr int kTextLinkLost = 207;

// These item numbers serve both as indexes in the setup page's sensor combo and as the sensor code
// in bits 8 to 11 of Feedback_Settings. 10 is also the highest code accepted.
constexpr int kSensorlessItem = 10;
constexpr int kHallItem = 1;
constexpr int kBissItem = 6;
constexpr int kBissIncItem = 7;
constexpr int kEmergencyBit = 8;
// Used for the length of the move in LineCountStart and for the division in MeasureLineCount. Both
// must use the same number, or the measured count is scaled wrongly.
constexpr int kLineCountTurns = 20;

// The bits of the working settings the test changes for itself.
constexpr uint32_t kWorkingTestBits = 1u << 0 | 1u << 1 | 1u << 2 | 1u << 4 | 1u << 10 | 1u << 12;
// Also one of kWorkingTestBits, so RestoreDrive gives it its old value; EndTest has to set it
// after the restore for it to last.
constexpr uint32_t kFeedbackCheckBit = 1u << 4;
// The test's own bit in the extended settings. The I2T bit below lies in the same register but is
// the user's entry, which is why the register is saved with a mask.
constexpr uint32_t kRlDetectionBit = 1u << 9;
constexpr uint32_t kI2tBit = 1u << 10;
// In a CANopen PDO's COB-ID, bit 31 set means the PDO is not valid and the drive ignores it.
constexpr uint32_t kPdoInvalidBit = 1u << 31;

std::u16string U16(const char *text) { return Utf8ToUtf16(text); }
std::string Dec(int64_t v) { return std::to_string(v); }
std::string Fmt0(float v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.0f", static_cast<double>(v));
  return b;
}
// Up to 15 significant digits without trailing zeros: 1500.0 becomes "1500" and 2047.5 stays
// "2047.5".
std::string General(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%.15g", v);
  return b;
}
// Register words are masked and shifted as unsigned values, so bit 31 does not bring sign
// problems.
uint32_t U(int32_t v) { return static_cast<uint32_t>(v); }

} // namespace

// ---------------------------------------------------------------------------
// Helpers

bool WiringDs402(int32_t configCode) {
  // A configuration code that is not in the table gives a negative index and counts as a drive
  // without DS402.
  const int cfg = FindDriveConfig(configCode);
  return cfg >= 0 && DriveConfigTable[cfg].Ds402 != 0;
}

// A BLDC motor (1) on a drive without DS402 uses hundredths of an rpm, whatever the units setting:
// 1500 rpm gives 150000. In the other cases the factor is velUnitsPerRpm, so with 10 units the
// same speed gives 15000.
int32_t RpmToDriveVelocity(float rpm, bool ds402, int testedMotor, int32_t velUnitsPerRpm) {
  const double v = !ds402 && testedMotor == 1 ? static_cast<double>(rpm) * 100.0
                                               : static_cast<double>(rpm) * velUnitsPerRpm;
  // Casting a double outside the int32 range is undefined, so such values are clamped first. The
  // condition is written as a negation so that NaN is caught too; it ends up as INT32_MIN.
  if (!(v > -2147483648.0 && v < 2147483648.0))
    return v > 0 ? INT32_MAX : INT32_MIN;
  return static_cast<int32_t>(std::trunc(v));
}

// The inverse of RpmToDriveVelocity, with integer division: 150099 in hundredths gives 1500 rpm
// and the fraction is dropped.
float DriveVelocityToRpm(int32_t value, bool ds402, int testedMotor, int32_t velUnitsPerRpm) {
  const int32_t div = !ds402 && testedMotor == 1 ? 100 : velUnitsPerRpm;
  // Both cases would break the integer division: a zero unit setting, and INT32_MIN / -1, whose
  // result does not fit.
  if (div == 0 || (div == -1 && value == INT32_MIN))
    return 0.0f;
  return static_cast<float>(value / div);
}

// Returns true on failure, like the write callback itself. A value the drive has accepted goes
// into the object cache, so the other pages see it without reading again; after a failure the
// cache keeps its old value.
bool WriteObjOrWarn(const DirectSteps &steps, int32_t value, int row) {
  if (!steps.write(row, value)) {
    StoreObjValueFromDrive(row, value);
    return false;
  }
  if (steps.message)
    steps.message(LangText(kTextNotWritten), LangText(kTextSystemMessage), MessageKind::Error);
  return true;
}

// Takes six Hall states of four bits each, lowest nibble first. A state of 0 or 7 (all three lines
// at one level) or a repeated state makes the sequence invalid. 0x546231 gives 1, 3, 2, 6, 4, 5
// and passes; 0x546331 fails at the second 3.
bool HallSequenceIsInvalid(uint32_t word) {
  uint32_t seen = 0;
  for (int i = 0; i < 6; ++i) {
    const uint32_t s = (word >> (4 * i)) & 0xFu;
    if (s == 0 || s == 7 || (seen & (1u << s)))
      return true;
    seen |= 1u << s;
  }
  return false;
}

// Must stay in ascending order, because NearestStandardPpr searches it by halving.
// MeasureLineCount passes the length as a literal 16.
const int32_t StandardPprTable[16] = {400,  500,  800,  1000, 1024,  1600,  2000,  2048,
                                      4000, 4096, 8000, 8192, 10000, 20000, 40000, 65536};
const int32_t TestPolePairs[15] = {1, 2, 3, 4, 5, 6, 8, 10, 11, 12, 15, 25, 45, 50, 100};

// Turns a pole pair count into the index of the combo item: 8 gives 6. A count not in the list
// gives -1, which shows as no choice and keeps the setup page incomplete.
int TestPolePairsItem(int32_t pairs) {
  for (int i = 0; i < static_cast<int>(std::size(TestPolePairs)); ++i)
    if (TestPolePairs[i] == pairs)
      return i;
  return -1;
}

// A tie goes to the upper value: 900 between 800 and 1000 gives 1000.
int32_t CloserOfTwo(int32_t lower, int32_t upper, double x) {
  return (upper - x) <= (x - lower) ? upper : lower;
}

// Needs an ascending table with at least one entry. Values beyond either end get the end entry, so
// a negative measurement gives the first one.
int32_t NearestStandardPpr(const int32_t *t, int n, double x) {
  if (t[0] >= x)
    return t[0];
  if (t[n - 1] <= x)
    return t[n - 1];
  // Halves the range until x lies between two neighbours. For 2030 in the standard table the
  // middles are 4000, 1024 and 2000; the neighbour of 2000 is 2048, and CloserOfTwo picks 2048
  // because 18 is less than 30.
  int low = 0, high = n, mid = 0;
  while (low < high) {
    mid = (low + high) / 2;
    if (t[mid] == x)
      return t[mid];
    if (t[mid] > x) {
      if (mid > 0 && t[mid - 1] < x)
        return CloserOfTwo(t[mid - 1], t[mid], x);
      high = mid;
    } else {
      if (mid < n - 1 && t[mid + 1] > x)
        return CloserOfTwo(t[mid], t[mid + 1], x);
      low = mid + 1;
    }
  }
  return t[mid];
}

std::optional<LineCount> MeasureLineCount(int32_t position, int32_t gearbox) {
  // A ratio below 1 gives no result, which also rules out a division by zero.
  if (gearbox < 1)
    return std::nullopt;
  LineCount r;
  // The move covers kLineCountTurns turns of the output shaft, so the motor makes that many times
  // the gearbox ratio. A position of 81920 with a ratio of 2 gives 81920 / 40 = 2048 pulses per
  // revolution.
  r.Measured = static_cast<double>(position) / (static_cast<double>(gearbox) * kLineCountTurns);
  r.Nearest = NearestStandardPpr(StandardPprTable, 16, r.Measured);
  const double dev = std::trunc(std::fabs(r.Measured - r.Nearest) * 100.0 / r.Nearest);
  r.Accepted = dev < 0.25;
  return r;
}

// Splits the word from the low end: 8 bits single turn, 8 bits multi turn, 12 bits clock, 4 bits
// type. 0x13E80C0D gives "13", "12", "1000" and type 1.
AbsEncoderWordFields AbsWordFields(uint32_t w) {
  AbsEncoderWordFields f;
  f.SingleTurn = Dec(w & 0xFFu);
  f.MultiTurn = Dec((w >> 8) & 0xFFu);
  f.Clock = Dec((w >> 16) & 0xFFFu);
  f.Type = static_cast<int>(w >> 28);
  return f;
}

// The inverse of AbsWordFields. Each field is checked against its width before it is shifted,
// since a larger number would spill into its neighbour: a single-turn value of 256 would add 1 to
// the multi-turn field. A text that does not parse or is out of range yields no word at all.
std::optional<uint32_t> AbsWordFrom(const AbsEncoderWordFields &f) {
  const auto s = ParseDecimalInt(f.SingleTurn);
  const auto m = ParseDecimalInt(f.MultiTurn);
  const auto c = ParseDecimalInt(f.Clock);
  if (!s || !m || !c || *s < 0 || *s > 0xFF || *m < 0 || *m > 0xFF || *c < 0 || *c > 0xFFF ||
      f.Type < 0 || f.Type > 15)
    return std::nullopt;
  return U(*s) | U(*m) << 8 | U(*c) << 16 | U(f.Type) << 28;
}

// Takes the values from the object cache, not from the drive, so they are as fresh as the last
// read or accepted write of each row. The motor kind and the units matter for the three profile
// velocities alone.
WiringReadBack ReadBackFromCache(bool ds402, int tested, int32_t units) {
  auto v = [](int row) { return ObjValueAsInt(row); };
  auto rpm = [&](int row) { return Fmt0(DriveVelocityToRpm(v(row), ds402, tested, units)); };
  WiringReadBack r;
  r.StepAngle = Dec(v(Row::Motor_Step_Angle));
  r.StartDelay = Dec(v(Row::Motor_Start_Delay));
  r.StartDelayPulses = Dec(v(Row::Motor_Start_Delay_Pulses));
  r.BoostCurrent = Dec(v(Row::Boost_Current));
  r.MaxCurrent = Dec(v(Row::Max_Current));
  r.NominalCurrent = Dec(v(Row::Nominal_Current));
  r.MinCurrent = Dec(v(Row::Min_Current));
  r.I2tPeak = Dec(v(Row::I2T_Peak_Current));
  r.I2tTime = Dec(v(Row::I2T_TMax_Peak_Current));
  r.PolePairs = TestPolePairsItem(v(Row::Motor_Pole_Pairs));
  r.MaxVelocity = rpm(Row::Max_Profile_Velocity);
  r.MinVelocity = rpm(Row::Min_Profile_Velocity);
  r.Velocity = rpm(Row::Profile_Velocity);
  r.Acceleration = Dec(v(Row::Profile_Acceleration));
  r.Deceleration = Dec(v(Row::Profile_Deceleration));
  const uint32_t fs = U(v(Row::Feedback_Settings));
  const int sensor = static_cast<int>((fs >> 8) & 0xFu);
  // Codes 11 to 15 fit the four bits but have no item in the list, so the combo is left blank for
  // them.
  r.Sensor = sensor <= kSensorlessItem ? sensor : -1;
  const uint32_t ws = U(v(Row::Drive_Working_Settings));
  const uint32_t ext = U(v(Row::Drive_Working_Settings_Extended));
  r.ElectricGear = ws >> 12 & 1u;
  r.Direction = ws >> 10 & 1u;
  r.RlDetection = ext >> 9 & 1u;
  r.I2t = ext >> 10 & 1u;
  r.RealTime = v(Row::RealTime_Modules_Enable) != 0;
  r.FeedbackCheck = ws >> 4 & 1u;
  r.FeedbackType = "MODE " + Dec(fs & 0xFu);
  r.Ppr = Dec(v(Row::Feedback_Enc_PPR));
  r.FeedbackBoost = Dec(v(Row::Feedback_Boost_Current));
  r.Calibration = Dec(v(Row::Feedback_Calibration_Current));
  r.IqMin = Dec(v(Row::Feedback_Iq_Min));
  r.LimitSpeed = Dec(v(Row::Feedback_Limit_Speed));
  // This row is held in hundredths of an rpm here, so 100000 shows as 1000.
  r.VelocityError = Dec(v(Row::Feedback_Velocity_Error_Limit) / 100);
  r.PositionError = Dec(v(Row::Feedback_Position_Error_Limit));
  r.FilterTime = Dec(v(Row::Feedback_Encoder_Filter_Time));
  r.Ki = Dec(v(Row::Feedback_Ki));
  r.Kp = Dec(v(Row::Feedback_Kp));
  r.Kv = Dec(v(Row::Feedback_Kv));
  r.KiLimit = Dec(v(Row::Feedback_Ki_Limit));
  r.KffwAcc = Dec(v(Row::Feedback_Kffw_Acc));
  r.KffwDec = Dec(v(Row::Feedback_Kffw_Dec));
  r.KfbwAcc = Dec(v(Row::Feedback_Kfbw_Acc));
  r.KfbwDec = Dec(v(Row::Feedback_Kfbw_Dec));
  r.Kalfas = Dec(v(Row::Feedback_Kalfas));
  return r;
}

// ---------------------------------------------------------------------------
// The check: plumbing

// Held by every handler and tick: a tick that finds it held does nothing.
class WiringCheck::Busy {
public:
  // A counter and not a flag, because handlers nest: Start calls I2tClicked, which takes its own
  // Busy. The inner one ending must not let the ticks in while the outer handler still runs, for
  // example while it waits in a pause or a message box that processes events.
  explicit Busy(WiringCheck &w) : w_(w) { ++w_.busy_; }
  ~Busy() { --w_.busy_; }
  Busy(const Busy &) = delete;
  Busy &operator=(const Busy &) = delete;

private:
  WiringCheck &w_;
};

// The context callback is called here and later without a test, and so are io.read and io.write,
// so these three must be set. A missing message, cursor or pause callback is simply skipped.
WiringCheck::WiringCheck(WiringSteps steps, std::function<WiringContext()> context)
    : steps_(std::move(steps)), context_(std::move(context)) {
  ctx_ = context_();
}

bool WiringCheck::Ds402() const { return WiringDs402(ctx_.ConfigCode); }

void WiringCheck::Tell(const std::u16string &text, MessageKind kind) {
  if (steps_.io.message)
    steps_.io.message(text, LangText(kTextSystemMessage), kind);
}
void WiringCheck::TellEntry(int entry, MessageKind kind) { Tell(LangText(entry), kind); }

// Returns true on failure, as the callback does, so calls can be chained with || and stop at the
// first failed row. With report off the caller deals with the failure itself.
bool WiringCheck::Read(int row, int32_t *value, bool report) {
  if (!steps_.io.read(row, value))
    return false;
  if (report)
    TellEntry(kTextNotRead);
  return true;
}

// Has the same true-on-failure result as Read. After success the object cache takes the new value
// as well.
bool WiringCheck::Write(int row, int32_t value, bool report) {
  if (!steps_.io.write(row, value)) {
    StoreObjValueFromDrive(row, value);
    return false;
  }
  if (report)
    TellEntry(kTextNotWritten);
  return true;
}

// Serves writes after which the caller may carry on: the user is warned and the result can be
// ignored.
bool WiringCheck::WriteOrWarn(int row, int32_t value) {
  return WriteObjOrWarn(steps_.io, value, row);
}

void WiringCheck::Cursor(bool busy) {
  if (steps_.cursor)
    steps_.cursor(busy);
}
void WiringCheck::RefreshPages() {
  if (steps_.refreshPages)
    steps_.refreshPages();
}
// Without an ask callback the answer is no, so a step that needs consent does not happen unasked.
bool WiringCheck::Confirm(const char *question, const std::u16string &caption) {
  return steps_.io.ask && steps_.io.ask(U16(question), caption);
}
void WiringCheck::Pause(int ms) {
  if (steps_.io.pause)
    steps_.io.pause(ms);
}

std::optional<std::string> WiringCheck::Ask(const std::string &current) {
  if (!steps_.input)
    return std::nullopt;
  return steps_.input(current);
}

// Converts with the units and configuration of the latest ctx_, so handlers and ticks that refresh
// the context must do so before converting.
float WiringCheck::ToRpm(int32_t v) const {
  return DriveVelocityToRpm(v, Ds402(), testedMotor_, ctx_.VelUnitsPerRpm);
}
int32_t WiringCheck::FromRpm(float rpm) const {
  return RpmToDriveVelocity(rpm, Ds402(), testedMotor_, ctx_.VelUnitsPerRpm);
}

// ---------------------------------------------------------------------------
// Saving and restoring the drive

bool WiringCheck::Saved_(int row) const {
  for (const Saved &s : saved_)
    if (s.row == row)
      return true;
  return false;
}

// The first value stored for a row wins. A later step may read a row the test has already changed,
// and storing that reading would make the test value the one to restore. The mask names the bits
// the test owns; the rest stay as they are at restore time.
void WiringCheck::SaveOnce(int row, uint32_t value, uint32_t mask) {
  if (!Saved_(row))
    saved_.push_back({row, value, mask});
}

// Returns true when everything went back, unlike Read and Write. Rows that fail stay in saved_ and
// the loop goes on with the others, so one bad row does not hold up the rest.
bool WiringCheck::RestoreDrive() {
  bool failed = false;
  // Goes from the newest entry to the oldest, undoing the changes in reverse order. Erasing entry
  // i moves just the entries after it, which have been visited already.
  for (size_t i = saved_.size(); i-- > 0;) {
    const Saved s = saved_[i];
    uint32_t value = s.original;
    // With a partial mask the current register is read and merged. If the original had bit 9 clear
    // and the register now holds 0x600, mask 0x200 gives 0x400: the test's bit is undone and the
    // I2T bit the user set meanwhile survives.
    if (s.mask != 0xFFFFFFFFu) {
      int32_t now = 0;
      if (steps_.io.read(s.row, &now)) {
        failed = true;
        continue;
      }
      value = (U(now) & ~s.mask) | (s.original & s.mask);
    }
    if (steps_.io.write(s.row, static_cast<int32_t>(value))) {
      failed = true;
      continue;
    }
    StoreObjValueFromDrive(s.row, static_cast<int32_t>(value));
    // Forgotten only after the drive has accepted the write, so a failed restore can be repeated
    // without doing the finished rows again.
    saved_.erase(saved_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  // The ticks look at this flag and try again once the drive answers and no test is running.
  restorePending_ = failed;
  if (failed)
    Tell(U16("Unable to restore the drive settings changed for the wiring check! They are "
             "written back when the drive answers again."),
         MessageKind::Error);
  return !failed;
}

// Works on the four consecutive COB-ID rows from RX_PDO1 and returns true at the first failure.
// Setting the bit turns 0x00000201 into 0x80000201. With invalid false the bit is cleared in all
// four; a RestoreDrive afterwards gives it back to a PDO that had it from the start.
bool WiringCheck::SetRxPdosInvalid(bool invalid) {
  for (int i = 0; i < 4; ++i) {
    const int row = Row::RX_PDO1_Cob_Id + i;
    int32_t v = 0;
    if (steps_.io.read(row, &v))
      return true;
    // Saved with bit 31 as the mask, so a COB-ID changed in the meantime keeps its other bits at
    // the restore.
    if (invalid)
      SaveOnce(row, U(v), kPdoInvalidBit);
    const uint32_t w = invalid ? U(v) | kPdoInvalidBit : U(v) & ~kPdoInvalidBit;
    if (steps_.io.write(row, static_cast<int32_t>(w)))
      return true;
  }
  return false;
}

void WiringCheck::StopUserApplication() {
  int32_t status = 0, master = 0;
  if (steps_.io.read(Row::Quarlo_Status_Register, &status) ||
      steps_.io.read(Row::Quarlo_Master_Register, &master)) {
    TellEntry(kTextNotRead);
    return;
  }
  // Saved before the register is set to 0, which is the step that stops the application.
  SaveOnce(Row::Quarlo_Master_Register, U(master));
  if (steps_.io.write(Row::Quarlo_Master_Register, 0))
    TellEntry(kTextNotRead);
}

// Puts the drive into the state the tests need. Rows are read and saved before they are changed,
// so leaving at any failed read or write still lets RestoreDrive undo what was done up to there.
// On such an exit testing_ and Timer1 are not set here.
void WiringCheck::Prepare() {
  Cursor(true);
  if (Ds402()) {
    const std::pair<int, int32_t> factors[] = {{Row::DS402_VelocityFactorNum, 65536},
                                               {Row::DS402_VelocityFactorDen, 60},
                                               {Row::DS402_AccelerationFactorNum, 65536},
                                               {Row::DS402_AccelerationFactorDen, 60}};
    for (auto [row, value] : factors) {
      int32_t old = 0;
      if (Read(row, &old))
        return;
      SaveOnce(row, U(old));
      WriteOrWarn(row, value);
    }
  } else {
    StopUserApplication();
  }
  int32_t ws = 0, ext = 0, rt = 0, angle = 0;
  if (Read(Row::Drive_Working_Settings, &ws))
    return;
  // In the DS402 case Start has already saved this row and cleared the feedback check bit;
  // SaveOnce keeps that first value, so the value read here does not replace the original.
  SaveOnce(Row::Drive_Working_Settings, U(ws), kWorkingTestBits);
  if (Read(Row::Drive_Working_Settings_Extended, &ext))
    return;
  // The mask covers just the RL detection bit, because the user may switch I2T in this register on
  // the setup page and that choice has to outlive the restore.
  SaveOnce(Row::Drive_Working_Settings_Extended, U(ext), kRlDetectionBit);
  if (Read(Row::RealTime_Modules_Enable, &rt))
    return;
  SaveOnce(Row::RealTime_Modules_Enable, U(rt), 3u);
  if (Read(Row::Motor_Step_Angle, &angle))
    return;
  SaveOnce(Row::Motor_Step_Angle, U(angle));
  if (Write(Row::Motor_Step_Angle, 0xFFFF))
    return;
  if (Write(Row::Drive_Working_Settings, static_cast<int32_t>(U(ws) & ~kWorkingTestBits)))
    return;
  int32_t kalfas = 0, iqMin = 0;
  if (Read(Row::Feedback_Kalfas, &kalfas) || Read(Row::Feedback_Iq_Min, &iqMin))
    return;
  SaveOnce(Row::Feedback_Kalfas, U(kalfas));
  SaveOnce(Row::Feedback_Iq_Min, U(iqMin));
  // The stepper gets its own Feedback_Kalfas value, while the other motors run with
  // Feedback_Iq_Min and Feedback_Kalfas at 0.
  if (testedMotor_ == 0) {
    if (Write(Row::Feedback_Kalfas, 60000))
      return;
  } else if (Write(Row::Feedback_Iq_Min, 0) || Write(Row::Feedback_Kalfas, 0)) {
    return;
  }
  if (Write(Row::Drive_Working_Settings_Extended, static_cast<int32_t>(U(ext) | kRlDetectionBit)) ||
      Write(Row::RealTime_Modules_Enable, static_cast<int32_t>(U(rt) & ~3u)))
    return;
  for (int row : {Row::Motor_Start_Delay, Row::Motor_Start_Delay_Pulses}) {
    int32_t d = 0;
    if (Read(row, &d))
      return;
    SaveOnce(row, U(d));
    if (Write(row, 0))
      return;
  }
  // For DS402 this can be the second call. It is harmless to the saved values, since SaveOnce
  // ignores rows it already holds.
  if (ctx_.RxPdoBoxVisible)
    SetRxPdosInvalid(true);
  int32_t pv = 0, acc = 0, dec = 0, minV = 0;
  // All four are read before any is saved or changed, so a failure here leaves the profile rows
  // untouched.
  if (Read(Row::Profile_Velocity, &pv) || Read(Row::Profile_Acceleration, &acc) ||
      Read(Row::Profile_Deceleration, &dec) || Read(Row::Min_Profile_Velocity, &minV))
    return;
  SaveOnce(Row::Profile_Velocity, U(pv));
  SaveOnce(Row::Profile_Acceleration, U(acc));
  SaveOnce(Row::Profile_Deceleration, U(dec));
  SaveOnce(Row::Min_Profile_Velocity, U(minV));
  const std::string &code = ctx_.ConfCodeText;
  // When the last but one character of the configuration code is '8', the ramp is twice the
  // profile velocity: 3000 gives 6000. Otherwise, or with a code shorter than two characters, it
  // is 500.
  const int32_t ramp = code.size() >= 2 && code[code.size() - 2] == '8'
                           ? static_cast<int32_t>(std::trunc(pv / 0.5))
                           : 500;
  WriteOrWarn(Row::Profile_Acceleration, ramp);
  WriteOrWarn(Row::Profile_Deceleration, ramp);
  // Set last, so the 100 ms polling of Tick1 starts on a drive that is fully prepared.
  testing_ = true;
  view_.Timer1 = true;
}

// ---------------------------------------------------------------------------
// Direct commands

bool WiringCheck::Command(int par1, std::optional<int32_t> par2, int cmd) {
  // The command word goes out after its parameters, and the || chain stops at the first failure,
  // so a command is not sent with a missing parameter. Par2 is left alone when none is given.
  // Returns true on failure.
  if (steps_.io.write(Row::Direct_CMD_Par1, par1) ||
      (par2 && steps_.io.write(Row::Direct_CMD_Par2, *par2)) ||
      steps_.io.write(Row::Direct_CMD_CMD, cmd)) {
    Tell(U16("Unable send command!"), MessageKind::Error);
    return true;
  }
  return false;
}

bool WiringCheck::Run() {
  running_ = true; // a partly sent run may still start the motor
  return Command(0, std::nullopt, 1);
}

// A relative run of the given distance in position units. As in Run, running_ is set before
// sending, since a failure report does not prove that the motor stands still.
bool WiringCheck::Move(int32_t distance) {
  running_ = true;
  return Command(2, distance, 1);
}

// Both writes must succeed in the same attempt. If none of the kStopAttempts does, running_ stays
// true, so later steps such as FormClose try to stop the motor again.
bool WiringCheck::StopMotor() {
  for (int i = 0; i < kStopAttempts; ++i)
    if (!steps_.io.write(Row::Direct_CMD_Par1, 1) && !steps_.io.write(Row::Direct_CMD_CMD, 0)) {
      running_ = false;
      return false;
    }
  Tell(U16("Unable send command!"), MessageKind::Error);
  return true;
}

// ---------------------------------------------------------------------------
// Opening, start and end

bool WiringCheck::Open() {
  Busy busy(*this);
  // The context is taken anew at each opening because the drive may have changed since the window
  // was built.
  ctx_ = context_();
  Tell(U16("Ensure that there is nothing attached to the motor gear before proceeding to the test"),
       MessageKind::Warning);
  if (!Ds402()) {
    int32_t master = 0;
    if (steps_.io.read(Row::Master_Register, &master)) {
      Tell(U16("Unable to read data!"), MessageKind::Error);
      return false;
    }
    if (master == 0) {
      // Just the value 0 is replaced and saved, so an already active register is neither written
      // nor restored. If the write fails the user is told and the window opens all the same.
      SaveOnce(Row::Master_Register, 0);
      if (steps_.io.write(Row::Master_Register, 1))
        TellEntry(kTextNotWritten);
    }
  }
  return true;
}

// Starts the watch of the initial page alone; Tick1 joins in when Prepare has succeeded. Closed
// has to be cleared here or the window would close again at once.
void WiringCheck::FormShow() {
  view_.Page = PageInitial;
  view_.Message.clear();
  view_.Timer2 = true;
  view_.Timer2Interval = 100;
  view_.Closed = false;
}

// Changes the page and does what entering it requires. The setup page's message depends on
// SetupTab, so callers set that first. The line count page has no case of its own and callers show
// their message afterwards.
void WiringCheck::SetPage(int page) {
  const int old = view_.Page;
  // Leaving the RL page takes back both permissions; Tick1 grants them again when the entries are
  // complete and the results are there.
  if (old == PageRl && page != PageRl)
    view_.RlNext = view_.TestRl = false;
  if (old == PageOneTurn && page != PageOneTurn)
    view_.OneTurnNext = false;
  view_.Page = page;
  switch (page) {
  case PageInitial:
    view_.Message.clear();
    // Start turned this timer off, so the initial page needs it back to watch the drive and offer
    // Next.
    view_.Timer2 = true;
    break;
  case PageRl:
    Show("Proceed with RL Test or go to Setup to change the parameters");
    if (testedMotor_ == 0)
      view_.I2tEnabled = false;
    else if (testedMotor_ == 1)
      view_.I2tEnabled = true;
    break;
  case PageDirection:
    Show("Check if the motor turns clockwise otherwasie switch off the driver and invert the "
         "motor  phases ");
    break;
  case PageOneTurn:
    Show("Press Check to verify that the motor move one turn only as shown on the picture");
    break;
  case PageSensor:
    SensorEnter();
    break;
  case PageSetup:
    Show(view_.SetupTab == 0 ? "Here you can insert settable parameters. After you set all, "
                               "push ok to continue"
                             : "Here you can read all the parameters before saving them. Press "
                               "Ok to exit");
    break;
  default:
    break;
  }
}

void WiringCheck::Start() {
  Busy busy(*this);
  ctx_ = context_();
  // The drive set up for the test, and on to the RL page.
  auto begin = [this] {
    Prepare();
    Pause(2000);
    SetPage(PageRl);
    if (testedMotor_ != 0)
      view_.I2tEnabled = true;
  };
  if (Ds402()) {
    int32_t ws = 0;
    if (Read(Row::Drive_Working_Settings, &ws))
      return;
    // Must come before the write below, which clears one of the saved bits. Prepare saves this row
    // too, but by then the original would be gone.
    SaveOnce(Row::Drive_Working_Settings, U(ws), kWorkingTestBits);
    if (Write(Row::Drive_Working_Settings, static_cast<int32_t>(U(ws) & ~kFeedbackCheckBit)))
      return;
    SetRxPdosInvalid(true);
    if (steps_.moveEnableByRxPdo)
      steps_.moveEnableByRxPdo(true);
    // A true result means manual movement could not be enabled. The PDOs and the enable by PDO are
    // then put back first, RestoreDrive follows for the saved rows, and the initial page stays.
    if (steps_.enableManualMove && steps_.enableManualMove()) {
      SetRxPdosInvalid(false);
      if (steps_.moveEnableByRxPdo)
        steps_.moveEnableByRxPdo(false);
      RestoreDrive();
      return;
    }
    begin();
  } else {
    if (Confirm("In order to do a wiring test it is necessary to stop the execution of the "
                "Application. Do you want to continue?",
                LangText(kTextSystemRequest)))
      begin();
    if (!steps_.pulseAlarms || steps_.pulseAlarms() != 0) {
      Tell(U16("Unable to reset alarms!"), MessageKind::Error);
      return;
    }
  }
  RefreshPages();
  // The initial page's watch ends here and Tick1 carries on the polling.
  view_.Timer2 = false;
  FillSetupPage();
  // Runs the click handler with the state just read from the drive, so the enabled fields and the
  // feedback boost current match it. It must follow FillSetupPage, which reads that state.
  if (testedMotor_ != 0)
    I2tClicked(view_.I2tChecked);
  Cursor(false);
}

void WiringCheck::EndTest() {
  Busy busy(*this);
  view_.Edit20 = view_.Edit21 = "0";
  WriteOrWarn(Row::Position_Actual_Value, 0);
  if (!Confirm("This will end the test. Push yes to continue", LangText(kTextSystemRequest)))
    return;
  // With a motor that cannot be stopped the test does not end, and no settings are put back while
  // it may still turn.
  if (running_ && StopMotor())
    return;
  // Everything changed for the test goes back first; only then the results
  // of the test are made to stick.
  if (!RestoreDrive())
    return;
  // With a sensor in use the feedback check is switched on and RL detection off for good. Both
  // registers are read again because the restore has just changed them, and both bits would be
  // overwritten if this came before the restore.
  if (view_.ComboBox2 != kSensorlessItem) {
    int32_t ws = 0, ext = 0;
    if (Read(Row::Drive_Working_Settings, &ws) ||
        Write(Row::Drive_Working_Settings, static_cast<int32_t>(U(ws) | kFeedbackCheckBit)))
      return;
    Pause(500);
    if (Read(Row::Drive_Working_Settings_Extended, &ext) ||
        Write(Row::Drive_Working_Settings_Extended, static_cast<int32_t>(U(ext) & ~kRlDetectionBit)))
      return;
    Pause(500);
  }
  testing_ = false;
  view_.Timer1 = false;
  if (Confirm("Do you want to store the data on Non Valotile Memory?",
              LangText(kTextSystemRequest))) {
    // Stores what is in the drive now: the restored originals together with the entries and
    // results that were never saved for a restore, such as the currents and the encoder pulses.
    if (steps_.io.write(Row::Store_Parameters, static_cast<int32_t>(kStoreSignature))) {
      Tell(U16("Unable to store parameters in non volatile RAM!"), MessageKind::Error);
      return;
    }
    Tell(U16("Drive Parameters stored in non volatile RAM!"), MessageKind::Information);
    Cursor(false);
  }
  if (Confirm("Do you want to reset Drive?", LangText(kTextWarning))) {
    Cursor(true);
    steps_.io.write(Row::System_Reset, static_cast<int32_t>(SystemResetCommand));
    Pause(5000);
    Cursor(false);
  }
  RefreshPages();
  ResetWindow();
  // Set after ResetWindow; the next Sync of the window sees it and closes.
  view_.Closed = true;
}

// Returns the view and the test state to their starting values without talking to the drive.
// saved_, restorePending_ and running_ are left alone, so a restore still owed to the drive is not
// forgotten when the window closes.
void WiringCheck::ResetWindow() {
  view_.Edit1 = view_.Edit2 = "0";
  view_.ComboBox2 = -1;
  testedMotor_ = 0;
  view_.Edit20 = view_.Edit21 = "0";
  view_.Verify = view_.ShowValues = view_.SensorBack = true;
  view_.Timer1 = view_.Timer2 = false;
  view_.Next0 = view_.RlNext = false;
  sensorMessage_.clear();
  view_.LineStart = true;
  testError_ = false;
  view_.LineBack = false;
  view_.Edit9 = view_.Edit8 = "0";
  sensorReady_ = true;
  view_.Message.clear();
  // Written directly and not through SetPage, whose case for this page would switch Timer2 on
  // again.
  view_.Page = PageInitial;
  testing_ = false;
  lineCount_ = false;
  lastLimitSpeed_.reset();
  absZeroedFor_ = -1;
  // No real type matches -1, so the next opening evaluates the motor type afresh.
  lastMotorType_ = -1;
}

// Stops the motor, then puts the settings back, then resets the view. The original speeds and
// currents thus return once the stop has been sent.
void WiringCheck::FormClose() {
  Busy busy(*this);
  if (running_)
    StopMotor();
  if (!saved_.empty()) {
    // Without a link the writes are not attempted. The values stay in saved_, and a later tick
    // writes them when the drive answers.
    if (!steps_.connected || steps_.connected())
      RestoreDrive();
    else
      restorePending_ = true; // goes back as soon as the drive answers again
  }
  ResetWindow();
  view_.Closed = true;
}

// Sends the stop even when running_ is false. If it fails, running_ may still be set and FormClose
// makes another round of attempts.
void WiringCheck::Abort() {
  {
    Busy busy(*this);
    StopMotor();
  }
  FormClose();
}

void WiringCheck::LostLink() {
  if (steps_.lostLink)
    steps_.lostLink();
  TellEntry(kTextLinkLost);
  // The page is set directly, because SetPage would clear the message and start the watch as if
  // the drive were still there.
  view_.Page = PageInitial;
  Show("Drive disconnected");
  view_.Next0 = false;
  Cursor(false);
  // A test that was running ends here: the motor stop and the settings go
  // out now, and what does not reach the drive goes back when it answers.
  if (testing_) {
    // Must be false before the restore: the ticks retry a failed restore only when no test is
    // running.
    testing_ = false;
    view_.Timer1 = false;
    view_.Timer2 = true; // the initial page's watch, which also retries the restore
    view_.Timer2Interval = 100;
    if (running_)
      StopMotor();
    RestoreDrive();
  }
}

// ---------------------------------------------------------------------------
// Setup page

void WiringCheck::FillSetupPage() {
  // Stops at the first row that cannot be read. Fields filled before that keep their new values
  // and the later ones their old texts.
  int32_t v = 0;
  if (Read(Row::Abs_Encoder_Config, &v))
    return;
  if (Read(Row::Nominal_Current, &v))
    return;
  view_.Edit1 = Dec(v);
  if (Read(Row::I2T_TMax_Peak_Current, &v))
    return;
  view_.Edit5 = Dec(v);
  if (Read(Row::I2T_Peak_Current, &v))
    return;
  view_.Edit3 = Dec(v);
  if (Read(Row::Feedback_Settings, &v))
    return;
  const int sensor = static_cast<int>((U(v) >> 8) & 0xFu);
  // A code above 10 becomes "no choice", which Tick1 counts as a missing entry.
  view_.ComboBox2 = sensor <= kSensorlessItem ? sensor : -1;
  if (testedMotor_ != 0) {
    if (Read(Row::Drive_Working_Settings_Extended, &v))
      return;
    view_.I2tChecked = (U(v) & kI2tBit) != 0;
  }
  if (Read(Row::Motor_Pole_Pairs, &v))
    return;
  view_.ComboBox1 = TestPolePairsItem(v);
  ReadSetupSpeeds(&v);
}

// Returns true on success, unlike Read. Both speeds are shown in whole rpm, while maxVelocity is
// handed back in drive units for the limit speed.
bool WiringCheck::ReadSetupSpeeds(int32_t *maxVelocity) {
  int32_t v = 0;
  if (Read(Row::Profile_Velocity, &v))
    return false;
  view_.Edit4 = Fmt0(ToRpm(v));
  if (Read(Row::Max_Profile_Velocity, maxVelocity))
    return false;
  view_.Edit2 = Fmt0(ToRpm(*maxVelocity));
  return true;
}

// Runs with each Tick1 on the entry tab, so the fields follow the drive. The limit speed is
// derived from the maximum and goes out when it has changed.
void WiringCheck::RefreshSetupSpeeds() {
  int32_t max = 0;
  if (ReadSetupSpeeds(&max))
    WriteLimitSpeed(max, false);
}

// The row takes whole rpm: a maximum of 300050 in hundredths gives 3000. The last accepted limit
// is remembered so that a tick does not repeat the write; a failed one is not remembered and is
// tried again. An entry by the user passes always and writes regardless.
void WiringCheck::WriteLimitSpeed(int32_t maxVelocity, bool always) {
  const int32_t limit = static_cast<int32_t>(std::trunc(ToRpm(maxVelocity)));
  if ((always || lastLimitSpeed_ != limit) && !WriteOrWarn(Row::Feedback_Limit_Speed, limit))
    lastLimitSpeed_ = limit;
}

// Notes the page it came from so that SetupOk can go back there. SetupTab is set before SetPage,
// which picks the message by it.
void WiringCheck::GoSetup() {
  returnPage_ = view_.Page;
  view_.SetupTab = 0;
  SetPage(PageSetup);
}

void WiringCheck::ShowValues() {
  // Kept because the way back enters the sensor page anew, and SensorEnter would otherwise replace
  // the test's result with its standard text.
  sensorMessage_ = view_.Message;
  returnPage_ = view_.Page;
  view_.ReadBack = ReadBackFromCache(Ds402(), testedMotor_, ctx_.VelUnitsPerRpm);
  view_.SetupTab = 1;
  view_.ReadBackHeaders = true;
  SetPage(PageSetup);
}

void WiringCheck::SetupOk() {
  view_.ReadBackHeaders = false;
  RefreshPages();
  // Goes through SetPage, so the page returned to runs its entry steps again, including the sensor
  // page's read of the drive.
  SetPage(returnPage_);
}

// Yields a value just when the user typed something new and usable. An unchanged text counts as no
// entry, so confirming the editor as it stands writes nothing. Negative numbers and numbers too
// large for the row's object type are refused with a message.
std::optional<int32_t> WiringCheck::AskNumber(const std::string &field, int row) {
  const auto text = Ask(field);
  if (!text || *text == field)
    return std::nullopt;
  const auto v = ParseDecimalInt(*text);
  if (!v || *v < 0 || !FitsObjectType(row, *v)) {
    TellEntry(kTextNotWritten);
    return std::nullopt;
  }
  return v;
}

// The counterpart of AskNumber for speeds, which may have decimals. The range needs no check here
// because FromRpm clamps.
std::optional<double> WiringCheck::AskRpm(const std::string &field) {
  const auto text = Ask(field);
  if (!text || *text == field)
    return std::nullopt;
  const auto r = ParseDecimalNumber(*text);
  if (!r || *r < 0) {
    TellEntry(kTextNotWritten);
    return std::nullopt;
  }
  return r;
}

// Returns the value once the drive has taken it, so callers update their field and dependent rows
// only then.
std::optional<int32_t> WiringCheck::AskAndWrite(const std::string &field, int row) {
  const auto v = AskNumber(field, row);
  if (!v || Write(row, *v))
    return std::nullopt;
  return v;
}

std::optional<double> WiringCheck::AskAndWriteRpm(const std::string &field, int row,
                                                  int32_t *written) {
  // Two results leave this method: the speed as typed, for the field, and through written the same
  // speed in drive units, for rows that depend on it. For 12.5 rpm in hundredths that is 12.5 and
  // 1250.
  const auto r = AskRpm(field);
  if (!r)
    return std::nullopt;
  *written = FromRpm(static_cast<float>(*r));
  if (Write(row, *written))
    return std::nullopt;
  return r;
}

void WiringCheck::EditNominalCurrent() {
  Busy busy(*this);
  const auto v = AskNumber(view_.Edit1, Row::Nominal_Current);
  if (!v)
    return;
  // One entry sets five rows: 2000 goes to the nominal, boost, calibration and maximum current,
  // and a tenth, 200, to the minimum. The first four fields of the test are not in Prepare's saved
  // rows, so these values stay after the test.
  for (auto [row, value] : {std::pair{Row::Nominal_Current, *v}, {Row::Boost_Current, *v},
                            {Row::Min_Current, *v / 10}, {Row::Feedback_Calibration_Current, *v},
                            {Row::Max_Current, *v}})
    WriteOrWarn(row, value);
  // With I2T on, the feedback boost current follows the peak current instead, so it must not be
  // overwritten here.
  if (!view_.I2tChecked)
    WriteOrWarn(Row::Feedback_Boost_Current, *v);
  view_.Edit1 = Dec(*v);
  Cursor(true);
  Pause(5000);
  Cursor(false);
}

void WiringCheck::EditPeakCurrent() {
  Busy busy(*this);
  const auto v = AskAndWrite(view_.Edit3, Row::I2T_Peak_Current);
  if (!v)
    return;
  // The peak current doubles as feedback boost current while I2T is on; I2tClicked returns it to
  // the nominal current when I2T goes off.
  WriteOrWarn(Row::Feedback_Boost_Current, *v);
  view_.Edit3 = Dec(*v);
}

void WiringCheck::EditI2tTime() {
  Busy busy(*this);
  const auto v = AskAndWrite(view_.Edit5, Row::I2T_TMax_Peak_Current);
  if (!v)
    return;
  view_.Edit5 = Dec(*v);
}

void WiringCheck::EditRatedSpeed() {
  Busy busy(*this);
  int32_t d = 0;
  const auto r = AskAndWriteRpm(view_.Edit2, Row::Max_Profile_Velocity, &d);
  if (!r)
    return;
  // Written even when the limit matches the last one sent, so an entry by the user reaches the
  // drive in any case.
  WriteLimitSpeed(d, true);
  view_.Edit2 = General(*r);
}

void WiringCheck::EditTestSpeed() {
  Busy busy(*this);
  int32_t d = 0;
  const auto r = AskAndWriteRpm(view_.Edit4, Row::Profile_Velocity, &d);
  if (!r)
    return;
  if (Ds402()) {
    // Uses the same factor as Prepare, so the ramp is twice the new velocity in drive units: 1000
    // gives 2000.
    const int32_t ramp = static_cast<int32_t>(std::trunc(d / 0.5));
    WriteOrWarn(Row::Profile_Acceleration, ramp);
    WriteOrWarn(Row::Profile_Deceleration, ramp);
  }
  view_.Edit4 = General(*r);
}

void WiringCheck::EditGearbox() {
  Busy busy(*this);
  const auto text = Ask(view_.Edit43);
  if (!text)
    return;
  const auto g = ParseDecimalInt(*text);
  if (!g || *g <= 0) {
    Tell(U16("Gearbox cannot be zero!"), MessageKind::Error);
    return;
  }
  // The ratio is not written to the drive; it scales the one-turn and line count moves and the
  // measured result. The ticks parse it again from Edit43, so field and member have to be set
  // together.
  gearbox_ = *g;
  view_.Edit43 = Dec(*g);
}

void WiringCheck::PolePairsChanged(int item) {
  Busy busy(*this);
  if (item < 0 || item >= static_cast<int>(std::size(TestPolePairs)))
    return;
  view_.ComboBox1 = item;
  // The item is an index, not the count itself: item 6 writes 8 pole pairs.
  Write(Row::Motor_Pole_Pairs, TestPolePairs[item]);
}

void WiringCheck::FeedbackChanged(int item) {
  Busy busy(*this);
  if (item < 0 || item > kSensorlessItem)
    return;
  view_.ComboBox2 = item;
  // Makes Tick1 clear Abs_Encoder_Config once more if the new sensor is not a BiSS one.
  absZeroedFor_ = -1;
  int32_t fs = 0;
  if (steps_.io.read(Row::Feedback_Settings, &fs))
    return;
  // Replaces bits 8 to 11 with the sensor code and leaves the rest: 0x0001 with item 6 becomes
  // 0x0601. The range check above ensures that the item fits four bits.
  fs = static_cast<int32_t>((U(fs) & ~0xF00u) | U(item) << 8);
  if (Write(Row::Feedback_Settings, fs))
    return;
  // Read again after the write, so the change of the low four bits below starts from what the
  // drive now holds.
  if (steps_.io.read(Row::Feedback_Settings, &fs))
    return;
  if (item == kHallItem) {
    // A Hall sensor gets 3 in the low four bits and the others get 1, so choosing Hall ends with
    // 0x0103 if the other bits are clear.
    fs = static_cast<int32_t>((U(fs) & ~0xFu) | 3u);
    WriteOrWarn(Row::Feedback_Velocity_Error_Limit, 100000);
    // The fixed gains are used when the wizard has no Hall gains at all. If any of the three is
    // nonzero, the gains in the drive stay as they are.
    if (WizardHallGains[0] == 0 && WizardHallGains[1] == 0 && WizardHallGains[2] == 0) {
      WriteOrWarn(Row::Feedback_Kp, 0);
      WriteOrWarn(Row::Feedback_Kv, 1000);
      WriteOrWarn(Row::Feedback_Ki, 1000);
    }
    WriteOrWarn(Row::Feedback_Encoder_Filter_Time, 1000);
  } else {
    fs = static_cast<int32_t>((U(fs) & ~0xFu) | 1u);
  }
  Write(Row::Feedback_Settings, fs);
}

void WiringCheck::I2tClicked(bool checked) {
  Busy busy(*this);
  int32_t ext = 0;
  if (steps_.io.read(Row::Drive_Working_Settings_Extended, &ext))
    return;
  // Changed after the register was read successfully. With no answer from the drive, the view
  // keeps the old state and Sync puts the check box back.
  view_.I2tChecked = checked;
  view_.Edit3Enabled = view_.Edit5Enabled = checked;
  ext = static_cast<int32_t>(checked ? U(ext) | kI2tBit : U(ext) & ~kI2tBit);
  // Switching I2T off hands the feedback boost current back to the nominal current. If that
  // current cannot be read, the I2T bit is not written either.
  if (!checked) {
    int32_t n = 0;
    if (Read(Row::Nominal_Current, &n))
      return;
    WriteOrWarn(Row::Feedback_Boost_Current, n);
  }
  Write(Row::Drive_Working_Settings_Extended, ext);
}

void WiringCheck::BissClicked() {
  Busy busy(*this);
  int32_t word = 0;
  if (steps_.io.read(Row::Abs_Encoder_Config, &word))
    return;
  AbsEncoderWordFields f = AbsWordFields(U(word));
  // A false result from the editor leaves the drive's word as it is.
  if (!steps_.editAbsEncoder || !steps_.editAbsEncoder(f))
    return;
  const auto w = AbsWordFrom(f);
  if (!w) {
    TellEntry(kTextNotWritten);
    return;
  }
  Write(Row::Abs_Encoder_Config, static_cast<int32_t>(*w));
}

// ---------------------------------------------------------------------------
// Motion and sensor tests

void WiringCheck::TestRl() {
  // Drops the nominal current to 0 and brings it back, with two seconds after each write, and then
  // reads the resistance and inductance the drive has detected. Prepare has switched RL detection
  // on beforehand.
  Busy busy(*this);
  view_.Message.clear();
  int32_t nominal = 0;
  if (Read(Row::Nominal_Current, &nominal))
    return;
  Cursor(true);
  // Until the nominal current is back, it is a value to put back.
  const bool wasSaved = Saved_(Row::Nominal_Current);
  // Covers the time while the current is 0: if the test breaks off there, RestoreDrive brings the
  // real value back.
  SaveOnce(Row::Nominal_Current, U(nominal));
  WriteOrWarn(Row::Nominal_Current, 0);
  Pause(2000);
  const bool back = !WriteOrWarn(Row::Nominal_Current, nominal);
  // Once the current is back, the entry this call made must go, or the final restore would undo a
  // nominal current entered later. An older entry, or one still needed because the write failed,
  // stays.
  if (back && !wasSaved)
    std::erase_if(saved_, [](const Saved &s) { return s.row == Row::Nominal_Current; });
  Pause(2000);
  // Each detected value is copied into the row the drive works with and shown. If the resistance
  // cannot be read, the inductance is skipped too.
  for (auto [detected, row, field] : {std::tuple{Row::Motor_R_Detected, Row::Motor_R, &view_.Edit8},
                                     {Row::Motor_L_Detected, Row::Motor_L, &view_.Edit9}}) {
    int32_t v = 0;
    if (Read(detected, &v))
      break;
    WriteOrWarn(row, v);
    *field = Dec(v);
  }
  Cursor(false);
}

void WiringCheck::RlNext() {
  Busy busy(*this);
  int32_t v = 0;
  if (Read(Row::Nominal_Current, &v))
    return;
  WriteOrWarn(Row::Feedback_Iq_Min, 0);
  WriteOrWarn(Row::Min_Profile_Velocity, 0);
  RefreshPages();
  SetPage(PageDirection);
  if (Read(Row::Profile_Velocity, &v))
    return;
  // A profile velocity of 0 would not turn the motor, so a fortieth of the maximum is used: 120000
  // gives 3000.
  if (v == 0) {
    int32_t max = 0;
    if (Read(Row::Max_Profile_Velocity, &max))
      return;
    v = max / 40;
  }
  if (Write(Row::Profile_Velocity, v))
    return;
  // A failed start may have been sent in part, so a stop follows it.
  if (Run())
    StopMotor();
}

void WiringCheck::RlBack() { SetPage(PageInitial); }

void WiringCheck::DirectionNext() {
  Busy busy(*this);
  // The next page is shown after the stop has been accepted; otherwise the user stays here, where
  // Abort is at hand.
  if (StopMotor())
    return;
  SetPage(PageOneTurn);
}

void WiringCheck::DirectionBack() {
  Busy busy(*this);
  SetPage(PageRl);
  StopMotor();
}

void WiringCheck::OneTurn() {
  Busy busy(*this);
  Show("Check if the motors turn for 360°, otherwise check the motor pairs poles or gearbox ratio");
  int32_t distance = ctx_.PosUnitsPerTurn;
  if (steps_.io.write(Row::Direct_CMD_Par1, 2)) {
    Tell(U16("Unable send command!"), MessageKind::Error);
    return;
  }
  int32_t resolution = 0;
  if (steps_.io.read(Row::Motor_Resolution, &resolution))
    return;
  // The stepper's turn comes from the context's position units, while the other motors use the
  // resolution read from the drive.
  if (testedMotor_ != 0)
    distance = resolution;
  // The motor has to make one turn per unit of gearbox ratio for the shaft to turn once: 4096 with
  // a ratio of 5 gives 20480. The product is formed in 64 bits, and a result that is not positive
  // or does not fit int32 is not sent.
  const int64_t d = static_cast<int64_t>(distance) * gearbox_;
  if (d <= 0 || d > INT32_MAX || Move(static_cast<int32_t>(d))) {
    if (running_)
      StopMotor();
    return;
  }
  // Granted when the move has been accepted, not when it has ended.
  view_.OneTurnNext = true;
  Cursor(true);
  Pause(1000);
  Cursor(false);
}

void WiringCheck::OneTurnNext() {
  Busy busy(*this);
  SetPage(PageSensor);
}

void WiringCheck::OneTurnBack() {
  Busy busy(*this);
  SetPage(PageDirection);
  // The direction page expects a turning motor, so going back to it starts the motor again.
  if (Run())
    StopMotor();
}

void WiringCheck::SelectSensor(int sensor) {
  // Ignores an index out of range and a sensor that the drive's setting does not allow.
  if (sensor >= 0 && sensor < 3 && view_.SensorEnabled[sensor])
    view_.Sensor = sensor;
}

void WiringCheck::SensorEnter() {
  int32_t fs = 0;
  if (Read(Row::Feedback_Settings, &fs))
    return;
  // Per sensor code of Feedback_Settings: the sensors that may be verified
  // (encoder, Hall, BiSS), the one chosen at once, and what the page says.
  struct Choice {
    int code;
    bool enabled[3];
    int sensor;
    const char *message;
  };
  static constexpr const char *kEncoder =
      "Press 'Verify Sensor' to check Encoder or close to end the test";
  // A sensor of -1 means that two kinds are possible and the user has to choose, as with code 2,
  // which allows encoder and Hall. A code missing from this table disables all three buttons and
  // leaves ending the test as the advice.
  static constexpr Choice kChoices[] = {
      {0, {true, false, false}, 0, kEncoder},
      {1, {false, true, false}, 1, "Press 'Verify Sensor' to check Hall or close to end the test"},
      {2, {true, true, false}, -1,
       "Press 'Verify Sensor' to check Hall or Encoder or close to end the test"},
      {6, {false, false, true}, 2, kEncoder},
      {7, {true, false, true}, -1, kEncoder},
  };
  const int code = static_cast<int>((U(fs) >> 8) & 0xFu);
  const Choice *choice = nullptr;
  for (const Choice &c : kChoices)
    if (c.code == code)
      choice = &c;
  for (int i = 0; i < 3; ++i)
    view_.SensorEnabled[i] = choice && choice->enabled[i];
  view_.Sensor = choice ? choice->sensor : -1;
  Show(choice ? choice->message : "Terminate the test");
  // A result or error from an earlier verification takes precedence over the standard text when
  // the page is entered again.
  if (!sensorMessage_.empty() && sensorMessage_ != view_.Message)
    view_.Message = sensorMessage_;
}

void WiringCheck::VerifySensor() {
  Busy busy(*this);
  sensorMessage_.clear();
  // With a PLC application the feedback check is switched on and off again, with half a second
  // after each write, before the actual position is set to 0.
  if (ctx_.PlcApplication) {
    int32_t ws = 0;
    if (steps_.io.read(Row::Drive_Working_Settings, &ws))
      return;
    if (Write(Row::Drive_Working_Settings, static_cast<int32_t>(U(ws) | kFeedbackCheckBit)))
      return;
    Cursor(true);
    Pause(500);
    if (steps_.io.read(Row::Drive_Working_Settings, &ws))
      return;
    if (Write(Row::Drive_Working_Settings, static_cast<int32_t>(U(ws) & ~kFeedbackCheckBit)))
      return;
    Pause(500);
    WriteOrWarn(Row::Position_Actual_Value, 0);
  }
  // A missing callback or a nonzero result counts as failure, and the motor is not started then.
  if (!steps_.pulseAlarms || steps_.pulseAlarms() != 0) {
    Tell(U16("Unable to reset alarms!"), MessageKind::Error);
    return;
  }
  if (view_.Sensor == 0)
    VerifyEncoder(false);
  else if (view_.Sensor == 2)
    VerifyEncoder(true);
  else if (view_.Sensor == 1)
    VerifyHall();
  // Whatever happened above, the motor does not go on turning.
  if (running_)
    StopMotor();
  Cursor(false);
}

// Turns the motor and judges the encoder in two stages: the position must have left 0 after half a
// second, and the frequency must be at least 1 a second later. The BiSS encoder goes through the
// same steps with its own rows.
void WiringCheck::VerifyEncoder(bool biss) {
  const int actualRow = biss ? Row::Abs_Encoder_Actual_Value : Row::Encoder_Actual_Value_0;
  const int freqRow = biss ? Row::Abs_Encoder_Frequency : Row::Encoder_Frequency_0;
  Show("Test in execution, please wait...");
  if (Run())
    return;
  Pause(500);
  int32_t position = 0, frequency = 0;
  if (Read(actualRow, &position))
    return;
  if (position == 0) {
    Show("ERROR! Encoder not connected!");
    // Kept so that SensorEnter shows the error again if the user opens the setup page and returns.
    sensorMessage_ = view_.Message;
    Tell(U16("Unable to read encoder"), MessageKind::Error);
    StopMotor();
    return;
  }
  Pause(1000);
  if (Read(freqRow, &frequency))
    return;
  if (frequency < 1) {
    if (biss)
      view_.Timer1 = false;
    Show("ERROR! Negative Encoder Frequency! Switch off the driver and swap the encoder phases A "
         "-> B");
    sensorMessage_ = view_.Message;
    Tell(U16(biss ? "Negative encoder frequency! Switch off the driver and swap the encoder "
                    "phases A -> B!"
                  : "Negative encoder frequency! Switch off the driver and swap the encoder "
                    "phases A -> B"),
         MessageKind::Error);
    StopMotor();
    // After a wrong direction the test cannot go on from this page. For BiSS, Timer1 was stopped
    // above so that Tick1 does not unlock Verify again; for the other encoder sensorReady_ does
    // that job until ResetWindow.
    view_.Verify = view_.ShowValues = view_.SensorBack = false;
    if (!biss)
      sensorReady_ = false;
    return;
  }
  // Asked while the motor still turns; the stop follows whichever answer is given.
  const bool yes =
      Confirm("Positive Encoder Frequency. Press yes to continue", LangText(kTextSystemRequest));
  if (StopMotor())
    return;
  if (!yes) {
    Show(biss ? "Test executed with success. Press 'End Test' to end wiring check or test another "
                "sensor"
              : "Test executed with success. press 'End Test' to end the wiring check or test "
                "another sensor");
    return;
  }
  Cursor(true);
  if (biss) {
    SetPage(PageLineCount);
    // The offset goes to 0 first, and the value read a second later becomes the new offset. Tick2
    // repeats this sequence after a count to prepare the next one.
    WriteOrWarn(Row::Abs_Encoder_Offset_Value, 0);
    Pause(1000);
    int32_t abs = 0;
    if (Read(Row::Abs_Encoder_Actual_Value, &abs))
      return;
    WriteOrWarn(Row::Abs_Encoder_Offset_Value, abs);
    Show("Press Start to check the encoder pulses count");
  } else {
    Pause(1000);
    WriteOrWarn(Row::Encoder_Actual_Value_0, 0);
    SetPage(PageLineCount);
    Show("Press Start to check the enocder pulses count");
  }
  Cursor(false);
}

void WiringCheck::VerifyHall() {
  int32_t velocity = 0;
  if (Read(Row::Profile_Velocity, &velocity))
    return;
  // The test speed of this step goes back whatever happens below.
  const bool wasSaved = Saved_(Row::Profile_Velocity);
  // Prepare has normally saved this row already, and then this call changes nothing. Otherwise it
  // protects the speed while the motor runs at 10 rpm.
  SaveOnce(Row::Profile_Velocity, U(velocity));
  WriteOrWarn(Row::Profile_Velocity, FromRpm(10.0f));
  Cursor(true);
  Show("Test in execution, please wait...");
  Pause(1000);
  // The steps sit in a lambda so that each early return still reaches the stop and the speed
  // restore below it.
  [&] {
    if (Run())
      return;
    Pause(5000);
    int32_t word = 0;
    if (Read(Row::Hall_Sensors_Sequence_Detected, &word))
      return;
    char hex[16];
    // Six hexadecimal digits show the six Hall states, the first one rightmost.
    std::snprintf(hex, sizeof hex, "%06X", U(word) & 0xFFFFFFu);
    view_.Edit21 = hex;
    if (HallSequenceIsInvalid(U(word))) {
      // Tick1 would unlock Verify again at its next run, so its timer is stopped before the
      // buttons are locked.
      view_.Timer1 = false;
      Show("ERROR! Please switch of the driver and check the wiring");
      sensorMessage_ = view_.Message;
      Tell(U16("Sensor is not connected correctly!"), MessageKind::Error);
      Cursor(false);
      StopMotor();
      view_.Verify = view_.ShowValues = view_.SensorBack = false;
      return;
    }
    Show("Test executed with success. press'End Test' to end wiring check or test another sensor");
    Pause(1000);
    Cursor(false);
    if (StopMotor())
      return;
    // The detected sequence becomes the drive's setting, but only after the check above and a
    // successful stop. A failure gets the command message, and the cache is updated after success
    // alone.
    if (steps_.io.write(Row::Hall_Sensors_Sequence_Settings, word)) {
      Tell(U16("Unable send command!"), MessageKind::Error);
      return;
    }
    StoreObjValueFromDrive(Row::Hall_Sensors_Sequence_Settings, word);
    RefreshPages();
  }();
  if (running_)
    StopMotor();
  // The saved entry is dropped if this method added it and the speed is back. An entry from
  // Prepare must stay, as it holds the value from before the whole test.
  if (!WriteOrWarn(Row::Profile_Velocity, velocity) && !wasSaved)
    std::erase_if(saved_, [](const Saved &s) { return s.row == Row::Profile_Velocity; });
}

void WiringCheck::SensorBack() {
  sensorMessage_.clear();
  SetPage(PageOneTurn);
}

void WiringCheck::LineCountStart() {
  Busy busy(*this);
  // Tick2 watches for the end of the move, once per second from here on.
  view_.Timer2 = true;
  view_.Timer2Interval = 1000;
  if (steps_.io.write(Row::Direct_CMD_Par1, 2)) {
    Tell(U16("Unable send command!"), MessageKind::Error);
    return;
  }
  int32_t resolution = 0;
  if (steps_.io.read(Row::Motor_Resolution, &resolution))
    return;
  // With a resolution of 4096 and a ratio of 1 the move is 81920. Three factors can exceed 32
  // bits, so the product is 64 bits wide and checked before it is sent.
  const int64_t turns = static_cast<int64_t>(testedMotor_ == 0 ? ctx_.PosUnitsPerTurn : resolution) *
                        gearbox_ * kLineCountTurns;
  if (turns <= 0 || turns > INT32_MAX || Move(static_cast<int32_t>(turns))) {
    if (running_)
      StopMotor();
    return;
  }
  // Set after the move was accepted, since Tick2 evaluates a result whenever this is true and the
  // drive reports standstill.
  lineCount_ = true;
  view_.LineBack = view_.LineStart = false;
}

void WiringCheck::LineCountBack() {
  view_.Edit20 = view_.Edit6 = view_.Edit7 = "0";
  // Verifying a BiSS encoder can stop this timer; the sensor page needs it for its buttons and the
  // frequency.
  view_.Timer1 = true;
  RefreshPages();
  SetPage(PageSensor);
  // Must follow SetPage, whose entry into the sensor page sets a message of its own.
  Show("Test executed with success. Click on 'End Test' to end wiring check or test another "
       "sensor");
  sensorMessage_ = view_.Message;
}

// ---------------------------------------------------------------------------
// Timers

void WiringCheck::Emergency(const char *text) {
  // Keeps Tick2 from offering Next again until ResetWindow clears it.
  testError_ = true;
  view_.Timer1 = false;
  view_.Timer2 = false;
  // The stop goes out before the message, so the motor does not turn on while the box waits for
  // the user.
  if (running_)
    StopMotor();
  Tell(U16(text), MessageKind::Error);
  view_.Page = PageInitial;
  Cursor(false);
  RestoreDrive();
}

void WiringCheck::Tick2() {
  // A handler is still at work, perhaps waiting in a pause; a second exchange with the drive in
  // between would mix with its sequence.
  if (busy_)
    return;
  Busy busy(*this);
  ctx_ = context_();
  if (!steps_.connected || !steps_.connected()) {
    Show("Drive disconnected");
    view_.Next0 = false;
    return;
  }
  int32_t status = 0;
  // The value is not used; the read shows whether the drive still answers.
  if (steps_.io.read(Row::Driver_Status, &status)) {
    LostLink();
    return;
  }
  if (restorePending_ && !testing_)
    RestoreDrive(); // what a lost link kept from going back
  if (view_.Page == PageInitial) {
    int32_t err = 0;
    if (steps_.io.read(Row::Error_Register, &err))
      err = 0;
    const int e = err & 0xFFFF;
    // The codes 0x20 and, with DS402, 0x80 do not block the test. After an emergency testError_
    // blocks it regardless of the register.
    if (!testError_ && (e == 0 || e == 0x20 || (Ds402() && e == 0x80))) {
      Show("Proceed to the next page to test motor");
      view_.Next0 = true;
    } else {
      Show("Error, please check the drive register");
      view_.Next0 = false;
    }
    int32_t type = 0;
    if (Read(Row::Motor_Type, &type))
      return;
    type &= 0xFFFF;
    if (type != lastMotorType_) {
      // Drive types 0 and 1 are steppers (0), 2 is BLAC (2) and 3 is BLDC (1). Any other type
      // gives -1, which is not remembered, so it is looked at again with the next tick.
      view_.Motore = type == 0 || type == 1 ? 0 : type == 2 ? 2 : type == 3 ? 1 : -1;
      lastMotorType_ = view_.Motore < 0 ? -1 : type;
    }
    testedMotor_ = view_.Motore;
    if (const auto g = ParseDecimalInt(view_.Edit43); g && *g > 0)
      gearbox_ = *g;
  }
  if (view_.Page == PageLineCount && lineCount_) {
    int32_t reg = 0;
    if (steps_.io.read(Row::Drive_Register, &reg)) {
      LostLink();
      return;
    }
    if (U(reg) >> kEmergencyBit & 1u) {
      Emergency("Error Occurred!");
      return;
    }
    // Bit 0 of the register means the motor is still moving; the evaluation waits for a later
    // tick.
    if (reg & 1) {
      Cursor(true);
      view_.Edit7 = view_.Edit6 = "0";
      Show("Test in execution, please wait...");
      return;
    }
    running_ = false; // the move has ended
    int32_t abs = 0, position = 0;
    if (Read(Row::Abs_Encoder_Config, &abs))
      return;
    // A nonzero word selects the BiSS rows. This relies on Tick1 having cleared the word for the
    // sensors that do not use it.
    const bool biss = abs != 0;
    if (Read(biss ? Row::Abs_Encoder_Actual_Value : Row::Encoder_Actual_Value_0, &position))
      return;
    const auto m = MeasureLineCount(position, gearbox_);
    if (!m)
      return;
    // Cleared first so that a result is evaluated once, even if the steps below take long. A
    // failed write of the pulses sets it again, and the next tick repeats the evaluation.
    lineCount_ = false;
    view_.Edit7 = General(m->Measured);
    view_.Edit6 = Dec(m->Nearest);
    view_.LineBack = view_.LineStart = true;
    if (m->Accepted) {
      Show("Detection of encoder pulses per revolution completed, push back to return or restart "
           "to repeat the test");
      if (Write(Row::Feedback_Enc_PPR, m->Nearest)) {
        lineCount_ = true;
        return;
      }
    } else {
      Show("Encoder not supoorted!");
      Cursor(true);
    }
    // The count starts from 0 again for a repeated test: through the offset for BiSS, and through
    // the actual value itself for the other encoder.
    if (biss) {
      Pause(m->Accepted ? 0 : 1000);
      WriteOrWarn(Row::Abs_Encoder_Offset_Value, 0);
      Pause(m->Accepted ? 2000 : 0);
      int32_t now = 0;
      if (Read(Row::Abs_Encoder_Actual_Value, &now))
        return;
      WriteOrWarn(Row::Abs_Encoder_Offset_Value, now);
    } else {
      Pause(m->Accepted ? 1000 : 2000);
      WriteOrWarn(Row::Encoder_Actual_Value_0, 0);
    }
    // Nothing is left to watch on this page until Start is pressed again.
    view_.Timer2 = false;
    Cursor(false);
    if (m->Accepted)
      Tell(U16("Test executed with success"), MessageKind::Information);
    else
      Tell(U16("Encoder not supoorted!"), MessageKind::Error);
  }
}

// Polls the drive during the test, refreshes the entry tab and decides which buttons are unlocked.
// It works from the view's texts, so a field reading "0" counts as not filled in.
void WiringCheck::Tick1() {
  if (busy_)
    return;
  Busy busy(*this);
  ctx_ = context_();
  if (!steps_.connected || !steps_.connected()) {
    view_.Page = PageInitial;
    return;
  }
  int32_t status = 0;
  if (steps_.io.read(Row::Driver_Status, &status)) {
    LostLink();
    return;
  }
  if (restorePending_ && !testing_)
    RestoreDrive();
  int32_t reg = 0;
  if (steps_.io.read(Row::Drive_Register, &reg)) {
    LostLink();
    return;
  }
  if (U(reg) >> kEmergencyBit & 1u) {
    Emergency("Error Occurred! Check the Drive Status!");
    // Cleared after the restore inside Emergency, so a restore that failed there can be retried by
    // later ticks.
    testing_ = false;
    return;
  }
  if (view_.Page == PageSetup && view_.SetupTab == 0) {
    RefreshSetupSpeeds();
    if (view_.ComboBox2 == kBissItem || view_.ComboBox2 == kBissIncItem) {
      view_.BissButton = true;
      Show("To set BiSS settings press BiSS button");
    } else {
      view_.BissButton = false;
      Show("Please insert the parameters then push ok to continue");
    }
  }
  if (const auto g = ParseDecimalInt(view_.Edit43); g && *g > 0)
    gearbox_ = *g;
  const bool i2t = view_.I2tChecked && view_.I2tEnabled;
  // Both combos need a choice and the current and both speeds a value. The two I2T fields count
  // just when the protection is on and available.
  bool complete = view_.ComboBox1 >= 0 && view_.ComboBox2 >= 0 && view_.Edit1 != "0" &&
                  view_.Edit2 != "0" && view_.Edit4 != "0";
  if (i2t)
    complete = complete && view_.Edit3 != "0" && view_.Edit5 != "0";
  if (!complete) {
    view_.SetupOk = view_.TestRl = view_.RlNext = false;
  } else {
    if (view_.ComboBox2 == kBissItem) {
      int32_t abs = 0;
      if (Read(Row::Abs_Encoder_Config, &abs))
        return;
      // The plain BiSS encoder needs its configuration word, so OK waits until the BiSS editor has
      // stored a nonzero one.
      view_.SetupOk = abs != 0;
    } else if (view_.ComboBox2 == kBissIncItem) {
      view_.SetupOk = true;
    } else {
      // Clears the BiSS word for the other sensors, once per selected sensor and not every 100 ms.
      // A failed write is not remembered and is tried again with the next tick.
      if (absZeroedFor_ != view_.ComboBox2 && !WriteOrWarn(Row::Abs_Encoder_Config, 0))
        absZeroedFor_ = view_.ComboBox2;
      view_.SetupOk = true;
    }
    view_.TestRl = true;
  }
  // Both results have to be there; a value detected as 0 looks the same as a test not yet run.
  if (view_.Page == PageRl && view_.Edit8 != "0" && view_.Edit9 != "0") {
    Show("RL values calculated. Proceed to the next page");
    view_.RlNext = true;
  }
  if (view_.Page == PageSensor) {
    view_.Verify = view_.Sensor >= 0 && sensorReady_;
    // The frequency is shown while the motor moves; at standstill the last value remains readable.
    if (reg & 1) {
      int32_t f = 0;
      if (Read(Row::Abs_Encoder_Frequency, &f))
        return;
      if (view_.Sensor == 2)
        view_.Edit20 = Dec(f);
      if (Read(Row::Encoder_Frequency_0, &f))
        return;
      if (view_.Sensor == 0)
        view_.Edit20 = Dec(f);
    }
  }
}

} // namespace tavrin
