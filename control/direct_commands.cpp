/*
 * Carries out direct commands on a drive: it prepares the drive for a manual move, sends the three
 * command writes, and converts typed motion values and gains. A start runs through
 * StopPLCForManualMove, then EnableManualMove, then SendDirectCommand, and a true result from one
 * of them ends it. Drive access, messages, questions and pauses go through DirectSteps, which
 * LinkDirectSteps fills in part for the connected drive. The session holds a pointer to the start
 * being prepared; SendStop sets that start's cancelled flag, and the preparation polls the flag
 * between its transactions.
 */
#include "control/direct_commands.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "common/language.h"
#include "common/model_adaptation.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"

namespace tavrin {

namespace {

constexpr int kTextNotRead = 186;        // "Unable to read data!"
constexpr int kTextNotWritten = 191;     // "Unable to write data!"
constexpr int kTextNotSent = 192;        // "Unable to send command!"
constexpr int kTextAskEnable = 252;      // profile position and Operation Enable
constexpr int kTextAskStopPlc = 253;     // stop the user application
constexpr int kTextAskReset = 210;       // "Are you sure to reset Drive?"

// These texts go through the string overload of Prep::Tell, not through LangText, so they read the
// same in every language.
const char16_t kControlWordNotWritten[] = u"Unable to write ControlWord!";
const char16_t kModeNotWritten[] = u"Unable to write Modes of Operation!";
const char16_t kNoOperationEnable[] = u"Cannot enter in Operation Enable state!";
const char16_t kBadNumber[] = u"Invalid number!";

constexpr int kBusProfinetKind = 7;
constexpr uint16_t kFaultResetBit = 1 << 7;

std::string_view Trim(std::string_view t) {
  while (!t.empty() && (t.front() == ' ' || t.front() == '\t'))
    t.remove_prefix(1);
  while (!t.empty() && (t.back() == ' ' || t.back() == '\t'))
    t.remove_suffix(1);
  return t;
}

// The preparation's access to the drive: every transaction first asks
// whether the start was cancelled.
struct Prep {
  const DirectSteps &steps;
  const CancelFn &cancelled;

  // Cancellation is reported as a failure by Read and Write, so the callers' ordinary error paths
  // also end a cancelled preparation. Tell is silent by then, and no error box appears for a start
  // the user has stopped.
  bool Cancelled() const { return cancelled && cancelled(); }
  // true on failure (or cancellation).
  bool Read(int row, int32_t *value) const { return Cancelled() || steps.read(row, value); }
  bool Write(int row, int32_t value) const { return Cancelled() || steps.write(row, value); }
  void Pause(int ms) const {
    if (ms > 0 && !Cancelled())
      steps.pause(ms);
  }
  void Tell(int entry) const { Tell(LangText(entry)); }
  void Tell(const std::u16string &text) const {
    if (Cancelled() || !steps.message)
      return;
    steps.message(text, LangText(kTextSystemMessage), MessageKind::Error);
  }
  // A missing ask function counts as No, so a preparation that isn't silent stops at its first
  // question when the steps have none.
  bool Ask(int entry) const {
    if (Cancelled())
      return false;
    return steps.ask && steps.ask(LangText(entry), LangText(kTextSystemRequest));
  }
  // ReadDS402State: with full the mode of operation too.
  bool ReadState(bool full, Ds402Snapshot &s) const {
    int32_t v = 0;
    if (full) {
      if (Read(Row::DS402_ModesOfOperation, &v))
        return true;
      // The mode is a signed byte in the low bits of the value: 0xFF becomes -1.
      s.mode = static_cast<int8_t>(v & 0xFF);
    }
    if (Read(Row::DS402_ControlWord, &v))
      return true;
    s.controlWord = static_cast<uint16_t>(v);
    if (Read(Row::DS402_ModesOfOperationDisplay, &v))
      return true;
    s.modeDisplay = static_cast<int8_t>(v & 0xFF);
    if (Read(Row::DS402_StatusWord, &v))
      return true;
    s.statusWord = static_cast<uint16_t>(v);
    return false;
  }
};

// The text without blanks around it and without a leading '+'; none when
// another sign follows that '+' ("+-5" is as malformed as "--5").
std::optional<std::string_view> WithoutPlus(std::string_view text) {
  // std::from_chars accepts a leading minus but no plus, so the plus has to go before either
  // parser calls it.
  text = Trim(text);
  if (text.empty() || text.front() != '+')
    return text;
  text.remove_prefix(1);
  if (!text.empty() && (text.front() == '+' || text.front() == '-'))
    return std::nullopt;
  return text;
}

} // namespace

DirectSteps LinkDirectSteps() {
  DirectSteps s;
  s.checkConnected = [] { return CheckConnected(); };
  s.read = [](int row, int32_t *value) {
    // The read fills the row's cache first and the value is then taken from there; on failure
    // *value stays untouched.
    if (ReadDriveObj(row))
      return true;
    *value = ObjValueAsInt(row);
    return false;
  };
  s.write = [](int row, int32_t value) {
    const int32_t word = value;
    return WriteObj(ActiveNodeId.load(), row, &word);
  };
  // This pause blocks the calling thread, so a stop issued from that same thread can't arrive
  // during it. A window that needs this must supply a pause that processes messages.
  s.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return s;
}

MovePrepContext CurrentMovePrepContext() {
  MovePrepContext c;
  c.configCode = Config.ConfigCode;
  c.ckDirApplication = CkDirApplication != 0;
  c.pDriveMode = PDriveMode != 0;
  return c;
}

// Bits 4 and 5 are masked out, so they don't affect the result: 0x0218 & 0x4F is 0x08, a fault.
bool Ds402InFault(uint16_t statusWord) { return (statusWord & 0x4F) == 0x08; }
// Bit 5 counts here, unlike in the fault test, because it tells Operation Enable from Quick Stop
// Active. 0x0237 & 0x6F is 0x27, so enabled; 0x0217 gives 0x07 and is not.
bool Ds402OperationEnabled(uint16_t statusWord) { return (statusWord & 0x6F) == 0x27; }

bool StopPLCForManualMove(const DirectSteps &steps, const MovePrepContext &ctx, bool silent,
                          const CancelFn &cancelled) {
  const Prep p{steps, cancelled};
  if (p.Cancelled())
    return true;
  const int cfg = FindDriveConfig(ctx.configCode);
  // Nothing has to be stopped for an unknown configuration, for one without a PLC application, or
  // when ckDirApplication is set; the move may go on.
  if (cfg < 0 || DriveConfigTable[cfg].PlcApplication == 0 || ctx.ckDirApplication)
    return false;
  int32_t status = 0;
  if (p.Read(Row::Quarlo_Status_Register, &status)) {
    p.Tell(kTextNotRead);
    return true;
  }
  if ((status & 1) == 0)
    return false;
  // Silent skips the question only: a jog press stops the running application without asking.
  if (!silent && !p.Ask(kTextAskStopPlc))
    return true;
  if (p.Write(Row::Quarlo_Master_Register, 0)) {
    p.Tell(kTextNotRead);
    return true;
  }
  // A stop may have come during the last write, which itself succeeded; the move must still not go
  // on.
  return p.Cancelled();
}

bool EnableManualMove(const DirectSteps &steps, const MovePrepContext &ctx, bool silent,
                      const CancelFn &cancelled) {
  const Prep p{steps, cancelled};
  if (p.Cancelled())
    return true;
  const int cfg = FindDriveConfig(ctx.configCode);
  if (cfg < 0)
    return false;
  // In this mode Master_Register alone decides: a value other than 0 needs no write, while 0 is
  // changed to 1 and given kPDriveEnablePauseMs to take effect. The DS 402 steps below are not
  // used.
  if (ctx.pDriveMode) {
    int32_t master = 0;
    if (p.Read(Row::Master_Register, &master)) {
      if (!silent)
        p.Tell(kTextNotRead);
      return true;
    }
    if (master != 0)
      return false;
    if (p.Write(Row::Master_Register, 1)) {
      if (!silent)
        p.Tell(kTextNotWritten);
      return true;
    }
    p.Pause(kPDriveEnablePauseMs);
    return p.Cancelled();
  }
  if (DriveConfigTable[cfg].Ds402 == 0 || DriveConfigTable[cfg].BusKind == kBusProfinetKind)
    return false;

  Ds402Snapshot s;
  if (p.ReadState(true, s)) {
    p.Tell(kTextNotRead);
    return true;
  }
  uint16_t cw = s.controlWord;
  // Keeps cw equal to the word last written, so the fault reset below builds each word on the one
  // before. The result is true on success, the opposite of the Prep calls.
  auto writeCw = [&](uint16_t word, int pauseMs) {
    cw = word;
    if (p.Write(Row::DS402_ControlWord, cw)) {
      p.Tell(kControlWordNotWritten);
      return false;
    }
    p.Pause(pauseMs);
    return true;
  };
  // The drive acts on a rising edge of bit 7, so a bit that is already set is cleared first.
  // Starting from 0x008F the words are 0x000F, 0x008F and 0x000F; from 0x000F the first write is
  // skipped.
  if (Ds402InFault(s.statusWord)) {
    if ((cw & kFaultResetBit) != 0 && !writeCw(cw & ~kFaultResetBit, 10))
      return true;
    if (!writeCw(cw | kFaultResetBit, 500))
      return true;
    if (!writeCw(cw & ~kFaultResetBit, 100))
      return true;
  }
  // The reset may have changed both words, so the decision below needs fresh values.
  if (p.ReadState(false, s)) {
    p.Tell(kTextNotRead);
    return true;
  }
  // Skips the question and the enabling sequence only if the drive already shows control word
  // 0x000F, mode 1 and Operation Enable together. An enabled drive in another mode still goes
  // through the sequence.
  if (!(s.controlWord == 0x000F && s.modeDisplay == 1 && Ds402OperationEnabled(s.statusWord))) {
    if (!silent && !p.Ask(kTextAskEnable))
      return true;
    if (p.Write(Row::DS402_ModesOfOperation, 1)) {
      p.Tell(kModeNotWritten);
      return true;
    }
    // Shutdown, Switch On and Enable Operation, in the order the CiA 402 state machine requires.
    // They are whole words, so the other control bits are cleared. The last one needs no pause
    // because the polling loop begins with one.
    if (!writeCw(6, kOpEnableStepPauseMs) || !writeCw(7, kOpEnableStepPauseMs) ||
        !writeCw(15, 0))
      return true;
    bool enabled = false;
    // Waits up to 100 polls of 100 ms, about 10 s plus the time of the reads. A cancellation ends
    // it early, since ReadState then returns true.
    for (int i = 0; i < kOpEnablePolls && !enabled; ++i) {
      p.Pause(kOpEnablePollPauseMs);
      if (p.ReadState(false, s)) {
        p.Tell(kTextNotRead);
        return true;
      }
      enabled = Ds402OperationEnabled(s.statusWord);
    }
    if (!enabled) {
      p.Tell(kNoOperationEnable);
      return true;
    }
  }
  int32_t velocity = 0;
  if (p.Read(Row::Profile_Velocity, &velocity)) {
    p.Tell(kTextNotRead);
    return true;
  }
  // A profile velocity of 0 would give a move without motion, so a fortieth of the maximum is
  // used, by integer division: 100000 gives 2500. A velocity other than 0 is written back
  // unchanged.
  if (velocity == 0) {
    int32_t max = 0;
    if (p.Read(Row::Max_Profile_Velocity, &max)) {
      p.Tell(kTextNotRead);
      return true;
    }
    velocity = max / 40;
  }
  if (p.Write(Row::Profile_Velocity, velocity)) {
    p.Tell(kTextNotRead);
    return true;
  }
  return p.Cancelled();
}

bool SendDirectCommand(const DirectSteps &steps, int par1, int32_t par2, int cmd,
                       const CancelFn &cancelled) {
  // The command word comes last, so a failure or cancellation at either parameter leaves the
  // command unsent. A forward jog writes 0, 0, 1 and its release 1, 0, 0.
  const std::pair<int, int32_t> writes[] = {
      {Row::Direct_CMD_Par1, par1}, {Row::Direct_CMD_Par2, par2}, {Row::Direct_CMD_CMD, cmd}};
  for (const auto &[row, value] : writes) {
    if (cancelled && cancelled())
      return true;
    if (steps.write(row, value))
      return true;
  }
  return false;
}

std::optional<int32_t> ParseDecimalInt(std::string_view in) {
  const std::optional<std::string_view> number = WithoutPlus(in);
  if (!number || number->empty())
    return std::nullopt;
  const std::string_view text = *number;
  int32_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // The whole text must be consumed, so "12a" and "+ 5" are refused, as is 2147483648, which is
  // out of range.
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return v;
}

std::optional<double> ParseDecimalNumber(std::string_view in) {
  const std::optional<std::string_view> number = WithoutPlus(in);
  if (!number || number->empty())
    return std::nullopt;
  const std::string_view text = *number;
  // Digits, at most one point, an optional leading minus: nothing else.
  bool digit = false, point = false;
  // from_chars alone would also take "inf" and "nan", which this scan rejects. It lets "-.5"
  // through, while "-" and "." fail the digit check after it.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9')
      digit = true;
    else if (c == '.' && !point)
      point = true;
    else if (!(c == '-' && i == 0))
      return std::nullopt;
  }
  if (!digit)
    return std::nullopt;
  double v = 0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(v))
    return std::nullopt;
  return v;
}

// ---- Session ------------------------------------------------------------------

DirectCommandSession::DirectCommandSession(DirectSteps steps,
                                           std::function<MovePrepContext()> context)
    : steps_(std::move(steps)), context_(std::move(context)) {}

void DirectCommandSession::Report(int entry) {
  if (steps_.message)
    steps_.message(LangText(entry), LangText(kTextSystemMessage), MessageKind::Error);
}

DirectCommandSession::Result DirectCommandSession::Start(int par1, int32_t par2, bool silent) {
  if (pending_ || resetRunning_)
    return Result::Busy;
  if (!steps_.checkConnected())
    return Result::NotConnected;
  DriveOperation op;
  PendingStart pending;
  // The pending start lives on this stack frame. Clear is declared after it and so destroyed
  // before it, which resets pending_ on every return while the object still exists.
  pending_ = &pending;
  struct Clear {
    PendingStart *&p;
    ~Clear() { p = nullptr; }
  } clear{pending_};
  const CancelFn cancelled = [&pending] { return pending.cancelled; };
  const MovePrepContext ctx = context_ ? context_() : MovePrepContext{};
  // The order matters: the application is stopped before the drive is enabled, and if stopping
  // fails the enabling is never tried. Both return true for failure and for cancellation, so the
  // flag tells them apart.
  if (StopPLCForManualMove(steps_, ctx, silent, cancelled) ||
      EnableManualMove(steps_, ctx, silent, cancelled))
    return pending.cancelled ? Result::Cancelled : Result::PrepStopped;
  if (SendDirectCommand(steps_, par1, par2, 1, cancelled)) {
    if (pending.cancelled)
      return Result::Cancelled;
    Report(kTextNotSent);
    return Result::Failed;
  }
  return Result::Sent;
}

DirectCommandSession::Result DirectCommandSession::SendStop(int stopType, int32_t par2) {
  // Whatever start is being prepared does not go out any more.
  if (pending_)
    pending_->cancelled = true;
  if (!steps_.checkConnected())
    return Result::NotConnected;
  DriveOperation op;
  // Each attempt repeats all three writes from the first. No cancel function is passed, so nothing
  // can hold a stop back.
  for (int attempt = 0; attempt < kStopAttempts; ++attempt)
    if (!SendDirectCommand(steps_, stopType, par2, 0))
      return Result::Sent;
  Report(kTextNotSent);
  return Result::Failed;
}

DirectCommandSession::Result DirectCommandSession::Move(int movementType,
                                                        std::string_view par2Text) {
  const auto par2 = ParseDecimalInt(par2Text);
  if (!par2) {
    if (steps_.message)
      steps_.message(kBadNumber, LangText(kTextSystemMessage), MessageKind::Error);
    return Result::Refused;
  }
  return Start(movementType, *par2, false);
}

DirectCommandSession::Result DirectCommandSession::Stop(int stopType, std::string_view par2Text) {
  const auto par2 = ParseDecimalInt(par2Text);
  const Result r = par2 ? SendStop(stopType, *par2) : SendStop(kJogStopType, 0);
  // Only a stop that went out is followed by the complaint about the number; in the other cases
  // the user has already been told of the failure.
  if (!par2 && r == Result::Sent && steps_.message)
    steps_.message(kBadNumber, LangText(kTextSystemMessage), MessageKind::Error);
  return r;
}

DirectCommandSession::Result DirectCommandSession::JogPress(bool backward) {
  return Start(backward ? 1 : 0, 0, true);
}

DirectCommandSession::Result DirectCommandSession::JogRelease() {
  return SendStop(kJogStopType, 0);
}

DirectCommandSession::Result
DirectCommandSession::Reset(const std::function<void(bool busy)> &cursor) {
  if (resetRunning_ || pending_)
    return Result::Busy;
  if (!steps_.checkConnected())
    return Result::NotConnected;
  if (!steps_.ask || !steps_.ask(LangText(kTextAskReset), LangText(kTextWarning)))
    return Result::PrepStopped;
  DriveOperation op;
  // Set only after the user has agreed, and cleared after the wait; Start and a second Reset
  // return Busy in between. SendStop doesn't look at it, so a stop still goes out.
  resetRunning_ = true;
  if (cursor)
    cursor(true);
  (void)steps_.write(Row::System_Reset, SystemResetCommand);
  steps_.pause(kResetWaitMs);
  if (cursor)
    cursor(false);
  resetRunning_ = false;
  return Result::Sent;
}

// ---- Value edits ------------------------------------------------------------

bool IsVelocityRow(int row) {
  return row == Row::Min_Profile_Velocity || row == Row::Max_Profile_Velocity ||
         row == Row::Profile_Velocity;
}

bool FitsObjectType(int row, int64_t value) {
  // The row indexes the table unchecked, so it must be a valid object row.
  switch (DrvObjTable[row].Type) {
  case kTypeI8:
    return value >= -128 && value <= 127;
  case kTypeU8:
    return value >= 0 && value <= 255;
  case kTypeI16:
    return value >= -32768 && value <= 32767;
  case kTypeU16:
    return value >= 0 && value <= 65535;
  default:
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
  }
}

std::optional<int32_t> MotionValueFromText(int row, std::string_view text, bool rpmUnits,
                                           int32_t resolution) {
  int64_t value = 0;
  if (rpmUnits && IsVelocityRow(row)) {
    const auto rpm = ParseDecimalNumber(text);
    if (!rpm)
      return std::nullopt;
    // At a resolution of 10000, 1500 rpm gives 1500 / 60 x 10000 = 250000.
    const double v = std::round(*rpm / 60.0 * resolution);
    // The bound lies below the int64_t maximum of about 9.22e18, which keeps the cast defined.
    // Written as a negation, the test also refuses NaN.
    if (!(std::fabs(v) < 9.0e18))
      return std::nullopt;
    value = static_cast<int64_t>(v);
  } else {
    const auto v = ParseDecimalInt(text);
    if (!v)
      return std::nullopt;
    value = *v;
  }
  if (!FitsObjectType(row, value))
    return std::nullopt;
  return static_cast<int32_t>(value);
}

std::string FormatRpm(double rpm) {
  // to_chars: the point whatever the process's locale.
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, rpm, std::chars_format::fixed, 2);
  // A number too long for the buffer gives an empty string; in fixed notation a large double can
  // need over 300 digits.
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

// Pairs of object row and step. An entry left out would become row 0 with step 0 and not a compile
// error, so keep the list and kGainStepCount in line.
const GainStep kGainStepStart[kGainStepCount] = {
    {231, 500},  {229, 1000}, {265, 100},  {230, 1000},
    {235, 1000}, {246, 1000}, {271, 1000}, {272, 1000},
};

std::optional<int32_t> SteppedGain(int32_t value, int32_t step) {
  // The 64-bit sum can't overflow. With a step of -500, 500 gives 0 and is refused, and so is a
  // sum above 2147483647.
  const int64_t v = static_cast<int64_t>(value) + step;
  if (v <= 0 || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

} // namespace tavrin
