/*
 * Turns typed register fields into integers, formats values and raw frames as text, and runs one
 * Modbus transaction for a tool page. The parsers trim their input, tell empty from invalid, and
 * write the output only when they return Ok. RunModbusTool hands the request to the link
 * functions, then reads the outcome back from link globals such as LastReadValue, TxFrame, RxFrame
 * and RxCount. Those globals hold one transaction at a time, so the texts must be built before the
 * next one starts.
 */
#include "service/register_tools.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "link/modbus.h"
#include "link/settings.h"

namespace tavrin {

namespace {

std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
    --e;
  return s.substr(b, e - b);
}

bool AllHex(const std::string &s) {
  if (s.empty())
    return false;
  for (char c : s)
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      return false;
  return true;
}

// The digit check comes first because strtoull would itself accept a sign, leading blanks or a
// "0x". Sixteen digits are the most that fit 64 bits.
bool ParseHexDigits(const std::string &digits, uint64_t *out) {
  if (!AllHex(digits) || digits.size() > 16)
    return false;
  errno = 0;
  const unsigned long long v = std::strtoull(digits.c_str(), nullptr, 16);
  if (errno != 0)
    return false;
  *out = v;
  return true;
}

} // namespace

FieldParse ParseValueText(const std::string &raw, int32_t *value) {
  std::string text = Trim(raw);
  if (text.empty())
    return FieldParse::Empty;
  for (char &c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // As "%x" or "%d" read it: the number at the start, the rest ignored.
  const bool hex = text.back() == 'H';
  // The second trim drops blanks between the digits and the suffix, so "1F H" reads as 1FH.
  if (hex)
    text = Trim(text.substr(0, text.size() - 1));
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+'))
    negative = text[i++] == '-';
  // The prefix is skipped only with the suffix: "0x1FH" gives 31, while "0x1F" is decimal, stops
  // at the X and gives 0.
  if (hex && i + 1 < text.size() && text[i] == '0' && text[i + 1] == 'X')
    i += 2;
  uint64_t v = 0;
  size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (hex ? !std::isxdigit(c) : !std::isdigit(c))
      break;
    v = v * (hex ? 16 : 10) + static_cast<unsigned>(std::isdigit(c) ? c - '0' : c - 'A' + 10);
    // Testing after each digit keeps v small enough that the next multiplication cannot overflow
    // 64 bits, however long the text is.
    if (v > 0xFFFFFFFFull)
      return FieldParse::Invalid; // does not fit 32 bits
  }
  if (digits == 0)
    return FieldParse::Invalid;
  if (hex) {
    // Negating as unsigned wraps without overflow: "-1H" becomes FFFFFFFF and is stored as -1.
    const uint32_t bits = static_cast<uint32_t>(v);
    *value = static_cast<int32_t>(negative ? 0u - bits : bits);
    return FieldParse::Ok;
  }
  // The sign is applied in 64 bits so that -2147483648 is accepted while 2147483648 is refused.
  const int64_t signedValue = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (signedValue < INT32_MIN || signedValue > INT32_MAX)
    return FieldParse::Invalid;
  *value = static_cast<int32_t>(signedValue);
  return FieldParse::Ok;
}

FieldParse ParseHexField(const std::string &raw, int32_t max, int32_t *value) {
  std::string text = Trim(raw);
  if (text.empty())
    return FieldParse::Empty;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text = text.substr(2);
  uint64_t v = 0;
  if (!ParseHexDigits(text, &v) || v > static_cast<uint64_t>(max))
    return FieldParse::Invalid;
  *value = static_cast<int32_t>(v);
  return FieldParse::Ok;
}

std::string ValueDisplay(int32_t value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%d (%XH)", value, static_cast<unsigned>(value));
  return buf;
}

std::string FrameHex(const uint8_t *bytes, int count) {
  std::string out;
  char buf[4];
  // A null pointer or a count of zero or less gives an empty text.
  for (int i = 0; bytes && i < count; ++i) {
    std::snprintf(buf, sizeof buf, " %02X", bytes[i]);
    out += buf;
  }
  return out;
}

int SdoWriteSize(int tag) { return tag >= 1 && tag <= 4 ? tag : 4; }

int ModbusRequestLength(ModbusToolFunction fn, int words) {
  switch (fn) {
  case ModbusToolFunction::Read03:
  case ModbusToolFunction::WriteOne06:
    return 8;
  case ModbusToolFunction::WriteN16:
    // Nine bytes surround the data: slave, function, address (2), register count (2), byte count
    // and CRC (2). Two registers make 13.
    return 2 * words + 9;
  }
  return 8;
}

ModbusToolResult RunModbusTool(const ModbusToolRequest &rq) {
  ModbusToolResult out;
  const int words = rq.Function == ModbusToolFunction::WriteOne06 ? 1 : (rq.Words == 1 ? 1 : 2);
  // The link leaves RxCount as it was when no byte comes back: start this
  // transaction from an empty reply.
  RxCount = 0;
  int32_t value = rq.Value;
  uint16_t word = static_cast<uint16_t>(value & 0xFFFF);
  switch (rq.Function) {
  case ModbusToolFunction::Read03:
    out.Result = ReadNWords(rq.Slave, rq.Register, words);
    // A single register is masked to 16 bits, so a sign-extended -1 shows as "65535 (FFFFH)".
    // After a failed read ValueText stays empty.
    if (out.Result == 0)
      out.ValueText = ValueDisplay(words == 1 ? (LastReadValue & 0xFFFF) : LastReadValue);
    break;
  case ModbusToolFunction::WriteOne06:
    out.Result = WriteOneWord(rq.Slave, rq.Register, &word);
    break;
  case ModbusToolFunction::WriteN16:
    out.Result = words == 1 ? WriteNWords(rq.Slave, rq.Register, 1, &word)
                            : WriteNWords(rq.Slave, rq.Register, 2, &value);
    break;
  }
  if (Config.Interface != 2) {
    out.TxText = FrameHex(TxFrame, ModbusRequestLength(rq.Function, words));
    int n = RxCount;
    if (n < 0)
      n = 0;
    // RxCount comes from the link, so it is bounded on both sides before it sets how far RxFrame
    // is read.
    if (n > kModbusFrameMax)
      n = kModbusFrameMax;
    out.RxText = FrameHex(RxFrame, n);
  }
  return out;
}

} // namespace tavrin
