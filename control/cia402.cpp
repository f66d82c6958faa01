/*
 * Translates between the numbers of the CiA 402 state machine and what a panel shows or sends. A
 * status word goes through DecodeState to a state number; that state and a wanted target go
 * through TargetSequence to a list of commands, and ApplyCommand turns each command into the next
 * control word. The other functions build captions or look up commands, mode items and option
 * items. Nothing here talks to the drive or keeps state between calls.
 */
#include "control/cia402.h"

#include <cstdio>

namespace tavrin::cia402 {

// The low four bits choose the case, then bits 5 and 6 settle it. 0x0237 has low bits 7, bit 5 set
// and bit 6 clear, so it is Operation Enable; 0x0217, with bit 5 clear, is Quick Stop Active.
int DecodeState(uint16_t sw) {
  switch (sw & 0x0F) {
  case 0x0:
    return (sw & 0x40) ? StateSwitchOnDisabled : StateNotReadyToSwitchOn;
  case 0x1:
    return (sw & 0x60) == 0x20 ? StateReadyToSwitchOn : StateStart;
  case 0x3:
    return (sw & 0x60) == 0x20 ? StateSwitchedOn : StateStart;
  case 0x7:
    if ((sw & 0x60) == 0x20)
      return StateOperationEnable;
    return (sw & 0x60) == 0x00 ? StateQuickStopActive : StateStart;
  case 0xF:
    return (sw & 0x40) ? StateStart : StateFaultReactionActive;
  case 0x8:
    return (sw & 0x40) ? StateStart : StateFault;
  default:
    return StateStart;
  }
}

namespace {

struct CommandBits {
  const char *item;
  uint16_t set, clear;
};
// Indexed by Command, so the order must match that enum. Every row but Fault Reset clears bit 7,
// which lets a later Fault Reset raise it again. Bits in neither mask keep their value.
constexpr CommandBits kCommands[kCommandCount] = {
    {"Shutdown (2,6,8)", 0x06, 0x81},
    {"Switch On (3)", 0x07, 0x88},
    {"Disable Voltage (7,9,10,12)", 0x00, 0x82},
    {"Quick Stop (7,9,10,11)", 0x02, 0x84},
    {"Disable Operation (5)", 0x07, 0x88},
    {"Enable Operation (4,16)", 0x0F, 0x80},
    {"Fault Reset (15)", 0x80, 0x00},
};

constexpr const char *kControlBits[16] = {
    "Switch On", "Enable Voltage", "Quick Stop", "Enable Operation", "O1",      "O2",
    "O3",        "Fault Reset",    "Halt",       "Reserved 0",       "Reserved 1", "Manuf 0",
    "Manuf 1",   "Manuf 2",        "Manuf 3",    "Manuf 4"};
constexpr const char *kStatusBits[16] = {
    "Ready to Switch On", "Switched On", "Operation Enabled", "Fault",
    "Voltage Enabled",    "Quick Stop",  "Switch On Disabled", "Warning",
    "Reserved 1",         "Remote",      "Target Reached",     "Internal Limit Active",
    "O1",                 "O2",          "Manuf 0",            "Manuf 1"};

constexpr const char *kModeItems[kModeItemCount] = {
    "01 - Profile Position Mode", "02 - Velocity Mode",
    "03 - Profile Velocity Mode", "04 - Profile Torque Mode",
    "06 - Homing Mode",           "07 - Interpolated Pos. Mode",
    "08 - CSP",                   "09 - CSV",
    "10 - CST",                   "-1 - Feedback Sensor Calib. Mode"};
// Runs parallel to kModeItems: entry i is the mode of item i. Mode 5 has no item, so mode 6 is
// item 4.
constexpr int kModeOfItem[kModeItemCount] = {1, 2, 3, 4, 6, 7, 8, 9, 10, -1};

// Target rows; columns for the states 2, 3, 4, 5, 6, 8; the commands as digits.
constexpr int kFromStates[6] = {2, 3, 4, 5, 6, 8};
// Each string is a path of Command digits read from left to right: from Fault (last column) to
// Operation Enabled (fourth row), 6015 means Fault Reset, Shutdown, Switch On, Enable Operation.
// An empty string means the drive is in the target state already. The form has room for command
// numbers 0 to 9 only.
constexpr const char *kTargets[5][6] = {
    {"0", "", "0", "0", "50", "60"},
    {"", "2", "2", "2", "2", "6"},
    {"01", "1", "", "4", "54", "601"},
    {"015", "15", "5", "", "5", "6015"},
    {"0153", "153", "53", "3", "", "60153"},
};

} // namespace

std::string_view CommandItem(int command) {
  return command >= 0 && command < kCommandCount ? kCommands[command].item : "";
}

uint16_t ApplyCommand(uint16_t cw, int command) {
  if (command < 0 || command >= kCommandCount)
    return cw;
  const CommandBits &c = kCommands[command];
  // Shutdown on 0x000F clears mask 0x81 and sets 0x06, which gives 0x000E: bit 3 is in neither
  // mask and stays set.
  return static_cast<uint16_t>((cw & ~c.clear) | c.set);
}

int ArrowCommand(int arrow) {
  switch (arrow) {
  case 2: case 6: case 8: return CmdShutdown;
  case 3: return CmdSwitchOn;
  case 9: case 12: return CmdDisableVoltage;
  case 7: case 10: case 11: return CmdQuickStop;
  case 5: return CmdDisableOperation;
  case 4: case 16: return CmdEnableOperation;
  case 15: return CmdFaultReset;
  default: return -1;
  }
}

std::optional<std::vector<int>> TargetSequence(int target, int from) {
  if (target < 0 || target > TargetQuickStopActive)
    return std::nullopt;
  // States 0, 1 and 7 have no column, so the search runs out and gives nullopt, which a caller
  // must keep apart from an empty list.
  for (int col = 0; col < 6; ++col) {
    if (kFromStates[col] != from)
      continue;
    std::vector<int> seq;
    for (const char *p = kTargets[target][col]; *p; ++p)
      seq.push_back(*p - '0');
    return seq;
  }
  return std::nullopt;
}

std::string_view ControlBitCaption(int bit) { return bit >= 0 && bit < 16 ? kControlBits[bit] : ""; }
std::string_view StatusBitCaption(int bit) { return bit >= 0 && bit < 16 ? kStatusBits[bit] : ""; }

namespace {
std::string WordCaption(const char *prefix, uint16_t word) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s (%04XH)", prefix, unsigned(word));
  return buf;
}
} // namespace

std::string StatusWordCaption(uint16_t sw) { return WordCaption("6041h.0 - Status Word", sw); }
std::string ControlWordCaption(uint16_t cw) { return WordCaption("6040h.0 - Control Word", cw); }

// Narrowing to eight bits brings the sign back: a cached 0x000000FF is mode -1.
int8_t ModeFromCache(int32_t cached) { return static_cast<int8_t>(cached & 0xFF); }

int ModeItem(int mode) {
  for (int i = 0; i < kModeItemCount; ++i)
    if (kModeOfItem[i] == mode)
      return i;
  return -1;
}

std::string_view ModeItemText(int item) {
  return item >= 0 && item < kModeItemCount ? kModeItems[item] : "";
}

// Skips blanks, then takes one optional sign and at most nine digits, a limit that keeps the
// result within int. Text behind the number is ignored; a sign with no digit right after it gives
// nullopt.
std::optional<int> LeadingNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && text[i] == ' ')
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  const size_t digits = i;
  long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9' && i - digits < 9)
    value = value * 10 + (text[i++] - '0');
  if (i == digits)
    return std::nullopt;
  return static_cast<int>(negative ? -value : value);
}

// The texts fill ModeTexts in the order of its fields: display, control-word bits 4, 5 and 6, then
// status-word bits 10, 12, 13 and 14. Moving a field there means reordering every case here.
ModeTexts ModeSpecificTexts(int8_t mode) {
  switch (mode) {
  case 1:
    return {"01 - pp", "New set point (1)", "Change set immediately (1)", "Abs (0) / Rel (1)",
            "Target Reached", "Set point acknowledge", "Following Error", "Manuf 0"};
  case 2:
    return {"02 - vl", "Enable ramp", "Unlock ramp", "Reference ramp", "Target Reached", "O1",
            "O2", "Manuf 0"};
  case 3:
    return {"03 - pv", "O1", "O2", "O3", "Target Reached", "Speed", "Max slippage error",
            "Manuf 0"};
  case 4:
    return {"04 - tq", "O1", "O2", "O3", "Target Reached", "Reserved", "Reserved", "Manuf 0"};
  case 6:
    return {"06 - hm", "Homing Start (1)", "O2", "O3", "Target Reached", "Homing attained",
            "Homing error", "Manuf 0"};
  case 7:
    return {"07 - ip", "Enable ip mode (1)", "O2", "O3", "Target Reached", "Ip mode active", "O2",
            "Manuf 0"};
  case 8:
    return {"08 - csp", "O1", "O2", "O3", "Reserved", "Drive Follows", "Following Error",
            "Manuf 0"};
  case 9:
    return {"09 - csv", "O1", "O2", "O3", "Reserved", "Drive Follows", "O2", "Manuf 0"};
  case 10:
    return {"10 - cst", "O1", "O2", "O3", "Reserved", "Drive Follows", "O2", "Manuf 0"};
  case -127:
    return {"-127 - rt", "O1", "O2", "O3", "Target Reached", "O1", "O2", "Manuf 0"};
  case -1:
    return {"-1 - fsc", "Start Calibration", "O2", "O3", "Target Reached",
            "Calibration in Progress", "Calibration Attained", "Calibration Error"};
  default:
    // The one-byte object shows the same number whatever the upper bytes of
    // the cached word hold.
    return {std::to_string(int(mode)) + " - ??", "O1", "O2", "O3", "Target Reached", "O1", "O2",
            "Manuf 0"};
  }
}

int QuickStopOptionItem(int32_t value) {
  switch (value) {
  case 0: return 0;
  case 2: return 1;
  case 6: return 2;
  default: return -1;
  }
}

int SensorSelectionItem(int32_t value) {
  // Only the low 16 bits count: a cached 0x0000FFFE is -2 and gives item 2, while 1 or -4 gives
  // -1.
  const int16_t v = static_cast<int16_t>(value & 0xFFFF);
  return v <= 0 && v >= -3 ? -v : -1;
}

} // namespace tavrin::cia402
