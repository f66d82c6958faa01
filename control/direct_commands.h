#pragma once
// Direct commands of the main window's "Direct Commands" box: the move, the
// stop, the jog press and release, the preparation of a manual move, and the
// value edits of the motion values and gains.
//
// A direct command is three writes to the active node, in this order, ending
// at the first failure: Direct_CMD_Par1 (movement or stop type),
// Direct_CMD_Par2 (steps or target), Direct_CMD_CMD (1 move, 0 stop).
//
// Safety rules that the session below keeps:
// - A stop (the Stop button, a jog release) goes out at once: only the
//   connection check comes before it, never the preparation of a move.
//   A failed stop is sent again (kStopAttempts in all) and, when every
//   attempt failed, reported.
// - A stop cancels a start still being prepared: the preparation checks the
//   cancellation before each of its transactions and the start is checked
//   once more before each of its writes, so a motor never starts after the
//   stop that came while its start was prepared. The preparation's pauses
//   may process window messages (a release is then handled inside them).
// - Only one start is prepared at a time: a press or Move while one is
//   prepared is ignored.
//
// Core code: the drive, the messages, the questions and the pauses come in
// through DirectSteps, so the sequences can be checked against the simulated
// drive and with scripted answers.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "common/message_kind.h"

namespace tavrin {

// What the sequences need from the window and the link.
struct DirectSteps {
  // True when connected; otherwise shows the "not connected" message.
  std::function<bool()> checkConnected;
  // The object's value (as its type reads it) of the active node; true on
  // failure, nothing stored then.
  std::function<bool(int row, int32_t *value)> read;
  // Writes the value to the object of the active node; true on failure.
  std::function<bool(int row, int32_t value)> write;
  // Waits ms milliseconds (the window may stay alive meanwhile).
  std::function<void(int ms)> pause;
  // A Yes/No question (warning icon); true for Yes.
  std::function<bool(const std::u16string &text, const std::u16string &caption)> ask;
  std::function<void(const std::u16string &text, const std::u16string &caption, MessageKind)>
      message;
};

// The steps on the connected drive: CheckConnected, ReadObj / WriteObj of
// ActiveNodeId (the read stores the value into the row's cache, as
// ReadDriveObj does), a sleeping pause; ask and message left unset.
DirectSteps LinkDirectSteps();

// What the preparation looks at, taken when a command starts.
struct MovePrepContext {
  int32_t configCode = 0;
  bool ckDirApplication = false;
  bool pDriveMode = false;
};
// From Config.ConfigCode, CkDirApplication and PDriveMode.
MovePrepContext CurrentMovePrepContext();

// The CiA 402 state as the preparation reads it.
struct Ds402Snapshot {
  uint16_t controlWord = 0;
  uint16_t statusWord = 0;
  int8_t modeDisplay = 0;
  int8_t mode = 0; // read only when full
};
// Status word in Fault: low nibble 8, bit 6 clear.
bool Ds402InFault(uint16_t statusWord);
// Operation Enable: low nibble 7, bits 6,5 = 0,1.
bool Ds402OperationEnabled(uint16_t statusWord);

// Preparation results: true when the move must not go on.
// `cancelled` (may be empty) is asked before each transaction; once it says
// true the preparation stops with true and sends nothing more.
using CancelFn = std::function<bool()>;
bool StopPLCForManualMove(const DirectSteps &steps, const MovePrepContext &ctx, bool silent,
                          const CancelFn &cancelled = {});
bool EnableManualMove(const DirectSteps &steps, const MovePrepContext &ctx, bool silent,
                      const CancelFn &cancelled = {});

// The three writes of a direct command; true on failure (the remaining
// writes are not sent). `cancelled` (may be empty) is asked before each
// write: when it says true nothing more is sent and the result is true.
bool SendDirectCommand(const DirectSteps &steps, int par1, int32_t par2, int cmd,
                       const CancelFn &cancelled = {});

inline constexpr int kStopAttempts = 3;
inline constexpr int kJogStopType = 1; // stop with ramp
inline constexpr int kPDriveEnablePauseMs = 500;
inline constexpr int kOpEnableStepPauseMs = 200;
inline constexpr int kOpEnablePollPauseMs = 100;
inline constexpr int kOpEnablePolls = 100;
inline constexpr int kResetWaitMs = 5000;

// Numbers typed into the box's edits and input boxes, read in the C locale:
// one optional sign and decimal digits (surrounding blanks ignored).
std::optional<int32_t> ParseDecimalInt(std::string_view text);
// A decimal number with an optional fraction ("1500", "-12.5", "3e2" not).
std::optional<double> ParseDecimalNumber(std::string_view text);

// The session of the box's commands (one per window, GUI thread).
class DirectCommandSession {
public:
  DirectCommandSession(DirectSteps steps, std::function<MovePrepContext()> context);

  enum class Result {
    Sent,          // the command's writes all went out
    NotConnected,  // nothing sent
    Refused,       // bad entry: nothing sent
    PrepStopped,   // the preparation said stop (or failed): no command
    Cancelled,     // a stop came while the start was prepared: no start
    Busy,          // another start is being prepared, or a reset runs
    Failed,        // a write failed (reported)
  };

  // "&Move": preparation (not silent), then Par1 = movementType, Par2 = the
  // number in par2Text, CMD 1. A non-numeric par2Text is refused with a
  // message before anything is sent.
  Result Move(int movementType, std::string_view par2Text);
  // "&Stop": the stop at once: Par1 = stopType, Par2 = the number in
  // par2Text, CMD 0. A non-numeric par2Text stops with ramp (Par2 0) and the
  // entry is reported after the stop went out.
  Result Stop(int stopType, std::string_view par2Text);
  // Jog press: preparation (silent), then Par1 0 (forward) or 1 (backward),
  // Par2 0, CMD 1. Jog release: the stop with ramp (1, 0, 0) at once.
  Result JogPress(bool backward);
  Result JogRelease();
  // "Reset": the question, the write of SystemResetCommand to System_Reset
  // (result not checked) and the wait; `cursor` is told when the hourglass
  // goes on (true) and off. Starts are refused meanwhile.
  Result Reset(const std::function<void(bool busy)> &cursor);

  // A start is being prepared.
  bool StartPending() const { return pending_ != nullptr; }
  bool ResetRunning() const { return resetRunning_; }

private:
  struct PendingStart {
    bool cancelled = false;
  };
  Result Start(int par1, int32_t par2, bool silent);
  Result SendStop(int stopType, int32_t par2);
  void Report(int entry);

  DirectSteps steps_;
  std::function<MovePrepContext()> context_;
  PendingStart *pending_ = nullptr;
  bool resetRunning_ = false;
};

// ---- Value edits ------------------------------------------------------------

// The motion value typed for `row`: for Min_Profile_Velocity,
// Max_Profile_Velocity and Profile_Velocity in rpm (rpmUnits), the drive
// value is rpm / 60 x resolution rounded to the nearest integer (halves away
// from zero); otherwise a signed decimal integer. nullopt when the text is no
// such number or the value does not fit the object's type.
std::optional<int32_t> MotionValueFromText(int row, std::string_view text, bool rpmUnits,
                                           int32_t resolution);
bool IsVelocityRow(int row);
// The value fits the object's data type (signed or unsigned 8, 16, 32 bits).
bool FitsObjectType(int row, int64_t value);
// "1500.00": what the field shows after an rpm entry.
std::string FormatRpm(double rpm);

// The speed-loop gains and their steps.
struct GainStep {
  int row;
  int32_t step;
};
inline constexpr int kGainStepCount = 8;
// The start table: Ki 500, Kp 1000, Kt 100, Kv, Kffw and Kfbw 1000.
extern const GainStep kGainStepStart[kGainStepCount];
// The stepped gain: value + step when the result is above 0, else nullopt
// (nothing to write).
std::optional<int32_t> SteppedGain(int32_t value, int32_t step);

} // namespace tavrin
