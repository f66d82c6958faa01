#pragma once
// The logic of the SDO, NMT and Modbus register tools without a display:
// the parsing of their fields, the texts they show and the Modbus page's
// transaction with the raw frames it shows.

#include <cstdint>
#include <string>

namespace tavrin {

enum class FieldParse {
  Ok,
  Empty,   // nothing typed: no transfer
  Invalid, // no number: refused with a message
};

// A value field (upper-cased as typed): a text ending in "H" is read as
// hexadecimal, else as decimal, into a 32-bit value (hexadecimal keeps the
// bit pattern, so "FFFFFFFFH" is -1). As with "%x"/"%d", the number at the
// start counts and what follows it is ignored ("1F" reads 1). Invalid: no
// digit at the start, or a number that does not fit 32 bits.
FieldParse ParseValueText(const std::string &text, int32_t *value);
// An address field (index, subindex, register): hexadecimal, an optional
// "0x", at most `max`.
FieldParse ParseHexField(const std::string &text, int32_t max, int32_t *value);

// "%d (%XH)": 567 -> "567 (237H)", -1 -> "-1 (FFFFFFFFH)".
std::string ValueDisplay(int32_t value);
// Each byte as a blank and two upper-case hexadecimal digits.
std::string FrameHex(const uint8_t *bytes, int count);

// The SDO dialog's size choice; any other value is taken as 4.
int SdoWriteSize(int tag);

// --- Modbus page -----------------------------------------------------------

enum class ModbusToolFunction { Read03, WriteN16, WriteOne06 };

// Bytes of the request: 8 for a read and a single-register write, 2w + 9 for
// a write of w registers.
int ModbusRequestLength(ModbusToolFunction fn, int words);

struct ModbusToolRequest {
  ModbusToolFunction Function = ModbusToolFunction::Read03;
  int Slave = 1;  // 0 broadcast (writes)
  int Register = 0;
  int Words = 2;  // 1 or 2; a single-register write always 1
  int32_t Value = 0; // writes
};

struct ModbusToolResult {
  int Result = 1;         // 0 success, 1 failure
  std::string ValueText;  // a successful read: ValueDisplay of the value
  std::string TxText;     // raw request; empty over Modbus TCP
  std::string RxText;     // bytes of this transaction's reply only
};

// Runs one transaction of the page over the open link. The reply bytes shown
// are those the transaction itself received: after a silent slave or a
// broadcast they are empty, never the previous reply.
ModbusToolResult RunModbusTool(const ModbusToolRequest &request);

// Texts.
inline constexpr const char *kTextSystemNotReady = "System not ready!";
inline constexpr const char *kTextWrongAnswer = "Wrong answer from system!";

} // namespace tavrin
