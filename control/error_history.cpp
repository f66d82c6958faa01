/*
 * Turns the drive's stored error records into text lines and clears them on request.
 * FillErrorHistory reads the running time, then the raw buffer, and hands both to
 * ErrorHistoryLines, which decodes the records, looks up each code's text and formats its time.
 * Decoding and formatting depend on their arguments alone; the two functions that talk to the
 * drive address ActiveNodeId.
 */
#include "control/error_history.h"

#include "control/telemetry.h"
#include "link/drive_ident.h"
#include "link/le_bytes.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

#include <cstdio>
#include <cstdlib>

namespace tavrin {

namespace {

// The texts by code; codes 0x5E and 0x60 have none. Spelling and trailing
// blanks are the drive maker's and stay as they are.
const char *const kErrorTexts[] = {
    "NO ERROR", "DIVIDE 0", "STACK FULL", "TOO MANY RET", "LINE NOT EXIST",
    "NO PROGRAM IN MEMORY", "VARIABLE NUMBER OUT RANGE", "TOO MANY BREAKPOINTS",
    "VALUE OUT RANGE", "NOT RECOGNIZED COMMAND", "END OF PROGRAM EXECUTION",
    "TOO MANY ARGUMENTS", "VARIABLE VALUE OUT OF RANGE", "SPEED TOO HIGH",
    "NOT VALID STEPS PER REV", "NOT ALLOCATED MEMORY", "OUT OF MEMORY",
    "NOT RECOGNIZED INTERRUPT", "CPU BUS ERROR", "ILLEGAL INSTRUCTION", "SPURIOUS INTERRUPT",
    "THERMAL PROTECTION", "VOLTAGE PROTECTION", "CURRENT PROTECTION", "AC FAIL",
    "SYSTEM HALTED", "WATCHDOG OCCURRED", "CAN BUS COMMUNICATION ERROR", "IRQ6 OCCURRED",
    "ERROR PROGRAMMING/ERASING EXT FLASH", "SYSTEM SWITCHED OFF", "IRQ7 OCCURRED",
    "MISSING SETUP", "RESET SYSTEM!", "ERROR PROGRAMMING/ERASING INT FLASH", "SETUP DISABLED",
    "OBJECT NOT AVAILABLE", "NOT DEFINED INTERRUPT VECTOR", "VARIABLE INTERRUPTS BUFFER FULL",
    "A/D CONVERTER FAILURE", "MISSING CALIBRATION", "CPU NMI", "CPU STACK OVERFLOW",
    "CPU STACK UNDERFLOW", "CPU UNDEFINED OPCODE", "CPU PROTECTION FAULT",
    "CPU ILLEGAL WORD OPERAND ACCESS", "CPU ILLEGAL INSTRUCTION ACCESS",
    "CPU ILLEGAL EXTERNAL BUS ACCESS", "STORED DATA LOST!", "VOLTAGE RIPPLE OUT OF RANGE",
    "OPEN PHASE", "LOW BATTERY", "CAN BUS INITIALIZATION ERROR", "NOT VALID MOTOR PARAMETERS",
    "UNAVAILABLE HW RESOURCE", "STEP TIME OVERRUN", "HARDWARE RESET",
    "MASKABLE INTERRUPT LEVEL1", "MASKABLE INTERRUPT LEVEL2", "MASKABLE INTERRUPT LEVEL3",
    "MASKABLE INTERRUPT LEVEL4", "MASKABLE INTERRUPT LEVEL5", "MASKABLE INTERRUPT LEVEL6",
    "SW", "MISALIGNED LONGWORD ACCESS", "ONCE STEP COUNTER", "ONCE BREAKPOINT UNIT",
    "ONCE TRACE BUFFER", "ONCE RX EMPTY", "ONCE RX FULL", "RESERVED 0", "INT LVI", "INT PLL",
    "INT HFM ERR", "INT HFM CC", "INT HFM CBE", "MSCAN INTERRUPT", "GPIO INTERRUPT",
    "QSPI INTERRUPT", "QSCI INTERRUPT", "I2C INTERRUPT", "TMR INTERRUPT", "CMP INTERRUPT",
    "PIT INTERRUPT", "ADC INTERRUPT", "PWM INTERRUPT", "LP INTERRUPT",
    "BAD TRAP 30 USER SW INT", "EEPROM R/W ERROR", "MOTOR THERMAL PROTECTION",
    "MOTOR PARAMETERS OUT OF RANGE ", "ADC OFFSETS OUT OF RANGE ", "QUARLO APPLICATION ERROR",
    nullptr, // 0x5E
    "MOTOR FEEDBACK ERROR",
    nullptr, // 0x60
    "BRAKING RESISTOR OVERLOAD", "EEPROM WRITE OVERRUN", "MOTOR IMPACTED",
    "IP 402 TIMEOUT SYNC", "FORWARD LIMIT SWITCH REACHED", "BACKWARD LIMIT SWITCH REACHED",
    "GUARDING FAIL", "MISSING TORQUE ENABLE", "I2T EMERGENCY", "HEARTBEAT MONITORING FAIL",
    "CUSTOM ALARM1", "CUSTOM ALARM2", "CUSTOM ALARM3", "CUSTOM ALARM4", "CUSTOM ALARM5",
    "CUSTOM ALARM6", "CUSTOM ALARM7", "CUSTOM ALARM8", "CUSTOM ALARM9", "CUSTOM ALARM10",
    "CUSTOM ALARM11", "CUSTOM ALARM12", "CUSTOM ALARM13", "CUSTOM ALARM14", "CUSTOM ALARM15",
    "CUSTOM ALARM16", "CUSTOM ALARM17", "CUSTOM ALARM18", "CUSTOM ALARM19", "CUSTOM ALARM20",
    "BUS OFF", "MOTOR TEMP SENS MISSING", "RESERVER ERROR #81", "RESERVER ERROR #82",
    "RESERVER ERROR #83", "ABS ENCODER NOT CALIBRATED", "ABS ENCODER ERROR", "MOTOR BLOCKED",
};
// A code is the index into the table, so the null entries must stay: without the one at 0x5E, each
// later text would move to a wrong code. The check covers codes 0x00 to 0x86.
static_assert(sizeof kErrorTexts / sizeof kErrorTexts[0] == 0x87);

constexpr int kMotorBlockedCode = 0x61;

} // namespace

// Reads all 64 bytes, so the caller must pass a full buffer. Record 2, for instance, has its code
// at byte 19 and its time at bytes 20 to 23. Empty records are kept, so index k stays record k.
std::vector<ErrorRecord> DecodeErrorBuffer(const uint8_t *buffer) {
  std::vector<ErrorRecord> out(kErrorRecords);
  for (int k = 0; k < kErrorRecords; ++k) {
    out[static_cast<size_t>(k)].code = buffer[8 * k + 3];
    out[static_cast<size_t>(k)].seconds = GetLe<uint32_t>(buffer + 8 * k + 4);
  }
  return out;
}

// The drive's own case is tested first because the table also has a text for that code, BRAKING
// RESISTOR OVERLOAD. Codes past the table and null entries both end in the Undefined text.
std::string ErrorCodeText(int code, int driveCode) {
  const char *text = nullptr;
  if (driveCode == kMotorBlockedDriveCode && code == kMotorBlockedCode)
    text = "MOTOR BLOCKED";
  else if (code >= 0 && code < static_cast<int>(sizeof kErrorTexts / sizeof kErrorTexts[0]))
    text = kErrorTexts[code];
  char buf[64];
  // The width pads short texts but does not cut long ones: ERROR PROGRAMMING/ERASING EXT FLASH
  // keeps its 35 characters.
  if (text)
    std::snprintf(buf, sizeof buf, "%-30s", text);
  else
    std::snprintf(buf, sizeof buf, "Undefined Error #%02XH !        ", static_cast<unsigned>(code & 0xFF));
  return buf;
}

std::string DriveTimeText(int64_t seconds) {
  // Division truncates toward zero, so a negative time gives parts that are zero or negative, and
  // llabs drops each sign: -3725 gives -1, -2 and -5, shown as 1h.2m.5s.
  const int64_t h = std::llabs(seconds / 3600), m = std::llabs(seconds % 3600 / 60),
                s = std::llabs(seconds % 3600 % 60);
  return std::to_string(h) + "h." + std::to_string(m) + "m." + std::to_string(s) + "s";
}

std::vector<std::string> ErrorHistoryLines(const uint8_t *buffer, uint32_t driveSeconds,
                                           bool relative, int driveCode) {
  const std::vector<ErrorRecord> records = DecodeErrorBuffer(buffer);
  std::vector<std::string> lines;
  for (int k = kErrorRecords - 1; k >= 0; --k) {
    const ErrorRecord &r = records[static_cast<size_t>(k)];
    if (r.code == 0)
      continue;
    const std::string text = ErrorCodeText(r.code, driveCode);
    // Both times are widened to signed 64 bits, as an unsigned difference would wrap. With the
    // drive at 10000 s and a record at 6275 s the difference is -3725, shown as "at -1h.2m.5s";
    // the minus comes from the literal.
    if (relative)
      lines.push_back(text + " at -" +
                      DriveTimeText(static_cast<int64_t>(r.seconds) - static_cast<int64_t>(driveSeconds)));
    else
      lines.push_back(text + " at " + DriveTimeText(r.seconds));
  }
  return lines;
}

bool FillErrorHistory(bool relative, ErrorHistory &out) {
  uint32_t seconds = 0;
  // This call returns true on success, ReadObj below true on failure, hence the opposite tests.
  // Both must succeed before out is touched.
  if (!ReadWorkingParametersChecked(&seconds))
    return false;
  uint8_t buffer[kErrorBufferSize];
  if (ReadObj(ActiveNodeId.load(), Row::Buffer_Errors, buffer))
    return false;
  out.currentTime = DriveTimeText(seconds);
  out.lines = ErrorHistoryLines(buffer, seconds, relative, DriveCode);
  return true;
}

bool ClearErrorHistory() {
  // WriteObj takes the value by address, so the 16-bit constant is first widened into a 32-bit
  // local.
  const uint32_t code = kErrorBufferClearCode;
  return WriteObj(ActiveNodeId.load(), Row::Buffer_Errors_Clear, &code);
}

} // namespace tavrin
