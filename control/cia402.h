#pragma once
// The CiA 402 state machine as the DS 402 panel sees it: decoding the status
// word into a state, the state-machine commands applied to the control word,
// the command sequences that reach a target state, and the texts of the
// modes of operation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::cia402 {

// States, numbered as the diagram's boxes and the state names.
enum State : int {
  StateStart = 0,
  StateNotReadyToSwitchOn = 1,
  StateSwitchOnDisabled = 2,
  StateReadyToSwitchOn = 3,
  StateSwitchedOn = 4,
  StateOperationEnable = 5,
  StateQuickStopActive = 6,
  StateFaultReactionActive = 7,
  StateFault = 8,
};
constexpr int kStateCount = 9;

// The state of a status word: bits 0-3, 5 and 6 decoded the standard way;
// a pattern that is no state gives Start.
int DecodeState(uint16_t statusWord);

// State-machine commands (the items of StateTrans, in order).
enum Command : int {
  CmdShutdown = 0,
  CmdSwitchOn = 1,
  CmdDisableVoltage = 2,
  CmdQuickStop = 3,
  CmdDisableOperation = 4,
  CmdEnableOperation = 5,
  CmdFaultReset = 6,
};
constexpr int kCommandCount = 7;
// "Shutdown (2,6,8)" ... "Fault Reset (15)"; empty for another number.
std::string_view CommandItem(int command);
// The control word that `command` makes of `controlWord`: only the bits the
// command names change (bits 8-15 never). An unknown command changes nothing.
uint16_t ApplyCommand(uint16_t controlWord, int command);

// The transition arrow CW_TR<n> (n = 2..16): its command, or -1.
int ArrowCommand(int arrow);

// Target states that the diagram's images stand for.
enum Target : int {
  TargetReadyToSwitchOn = 0,  // CW_RTSON
  TargetSwitchOnDisabled = 1, // CW_SOND
  TargetSwitchedOn = 2,       // CW_SO
  TargetOperationEnabled = 3, // CW_OE
  TargetQuickStopActive = 4,  // CW_QSA
};
// The commands that lead from state `from` to `target`, in order (empty when
// the drive is there already); nullopt when there is no way from `from`
// (Start, Not Ready to Switch On, Fault Reaction Active, or no state yet).
std::optional<std::vector<int>> TargetSequence(int target, int from);

// Captions of the control-word and status-word bits 0-15.
std::string_view ControlBitCaption(int bit);
std::string_view StatusBitCaption(int bit);
// "6041h.0 - Status Word (0237H)", "6040h.0 - Control Word (000FH)".
std::string StatusWordCaption(uint16_t statusWord);
std::string ControlWordCaption(uint16_t controlWord);

// Modes of operation. The objects are one byte: their value is the low byte
// of the cached word, read as signed.
int8_t ModeFromCache(int32_t cached);
// The MOP item of a mode (1 -> 0 ... 10 -> 8, -1 -> 9), -1 for none.
int ModeItem(int mode);
constexpr int kModeItemCount = 10;
std::string_view ModeItemText(int item);
// The leading signed decimal number of a text ("-1 - Feedback ..." -> -1).
std::optional<int> LeadingNumber(std::string_view text);

// The mode display and the captions of the bits whose meaning depends on it.
struct ModeTexts {
  std::string display; // MOPD
  std::string cwb4, cwb5, cwb6, swb10, swb12, swb13, swb14;
};
ModeTexts ModeSpecificTexts(int8_t modeDisplay);

// Option-code items: QSOC 0, 2, 6 -> 0, 1, 2; SSC 0, -1, -2, -3 (as signed
// 16-bit) -> 0..3; -1 for no item.
int QuickStopOptionItem(int32_t value);
int SensorSelectionItem(int32_t value);

} // namespace tavrin::cia402
