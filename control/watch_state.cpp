/*
 * Keeps the watch list as table row numbers in a fixed array plus a count, and turns those rows
 * into text and typed text back into values. Appending and deleting bring the shared count into
 * range before using it as an index. Display lines are built from an object's name and address,
 * and the lookup parses that same leading address. For an edit, the default text is made first and
 * later handed back with the answer, so that an untouched answer can be told from a new value.
 */
#include "control/watch_state.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/language.h"
#include "common/var_alias.h"
#include "link/drv_obj.h"
#include "link/settings.h"

namespace tavrin {

std::array<int, kWatchListSize> WatchList{};
int32_t WatchCount = 0;

namespace {

// SignedOf and RangeOf index the table without a check of their own, so their callers test the row
// with this first.
bool IsObjectRow(int row) { return IsValidRow(row) && !IsEndRow(row); }

// `digits` is a minimum width, not a limit, so callers mask the value first: -1 masked to 16 bits
// prints FFFF, unmasked it would print FFFFFFFF.
std::string Hex(uint32_t v, int digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

// The signed value of the type's low bytes.
int64_t SignedOf(int row, uint32_t value) {
  // The word 0xFFFE reads as -2 for kTypeI16 but 65534 for kTypeU16; types not listed use all 32
  // bits.
  switch (DrvObjTable[row].Type) {
  case kTypeI8: return static_cast<int8_t>(value & 0xFF);
  case kTypeU8: return value & 0xFF;
  case kTypeI16: return static_cast<int16_t>(value & 0xFFFF);
  case kTypeU16: return value & 0xFFFF;
  default: return static_cast<int32_t>(value);
  }
}

// The limits differ because hexadecimal input may set the sign bit: a kTypeI8 object takes FFH,
// which SignedOf shows as -1, but refuses decimal 255.
struct Range {
  int64_t lo, hi;   // decimal input
  uint32_t hexMax;  // hexadecimal input (the bit pattern)
};

Range RangeOf(int row) {
  switch (DrvObjTable[row].Type) {
  case kTypeI8: return {-128, 127, 0xFF};
  case kTypeU8: return {0, 255, 0xFF};
  case kTypeI16: return {-32768, 32767, 0xFFFF};
  case kTypeU16: return {0, 65535, 0xFFFF};
  default: return {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), 0xFFFFFFFFu};
  }
}

uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

WatchEdit Refuse(const char *why) { return {WatchEdit::Refused, 0, why}; }

const char kNotNumber[] = "Invalid number!";
const char kRealForInteger[] = "This object takes integer values only!";
const char kOutOfRange[] = "Value out of range for this object!";

} // namespace

bool CanopenDisplayStyle() {
  const int32_t code = Config.ConfigCode;
  // 0x981 needs its own test below, since its family, 0x900, is not among the three accepted ones.
  const int32_t family = code & 0xF00;
  return family == 0x600 || family == 0x300 || family == 0xA00 || (code & 0xFFF) == 0x981 ||
         Config.Interface == 3;
}

std::string ObjName(int row) {
  if (!IsObjectRow(row))
    return {};
  const DRV_OBJ &o = DrvObjTable[row];
  if (o.Group == kGroupVariables) {
    const int slot = FindUserVarSlot(o.Id);
    // 0xFFFF means the object has no user variable slot; that case and an empty alias both fall
    // through to the table name.
    if (slot != 0xFFFF) {
      const std::u16string alias = VarAlias(slot);
      if (!alias.empty())
        return Utf16ToUtf8(alias);
    }
  }
  return o.Name;
}

std::string ObjDisplayText(int row, bool canopenStyle) {
  if (!IsObjectRow(row))
    return {};
  const DRV_OBJ &o = DrvObjTable[row];
  if (canopenStyle)
    return Hex(static_cast<uint32_t>(o.Index) & 0xFFFF, 4) + "." +
           Hex(static_cast<uint32_t>(o.SubIndex) & 0xFF, 2) + " " + ObjName(row);
  return Hex(static_cast<uint32_t>(o.ModbusReg) & 0xFFFF, 4) + " " + ObjName(row);
}

std::string ObjDisplayText(int row) { return ObjDisplayText(row, CanopenDisplayStyle()); }

int FindObjByDisplayText(const std::string &line) {
  const std::string token = line.substr(0, line.find(' '));
  // The whole string must be hexadecimal digits, with a value of at most 0xFFFF; a partial match
  // such as "10G1" fails.
  auto hex = [](std::string_view s, int32_t &out) {
    if (s.empty())
      return false;
    uint32_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (ec != std::errc() || end != s.data() + s.size() || v > 0xFFFF)
      return false;
    out = static_cast<int32_t>(v);
    return true;
  };
  int32_t a = 0, b = 0;
  // The dot in fifth place tells the styles apart: "2005.02" gives index 0x2005 and subindex 2,
  // "1011" register 0x1011.
  if (token.size() > 4 && token[4] == '.') {
    if (!hex(std::string_view(token).substr(0, 4), a) || !hex(std::string_view(token).substr(5), b))
      return -1;
    return FindObjByIndex(a, b);
  }
  return hex(token, a) ? FindObjByRegister(a) : -1;
}

bool IsRealText(const std::string &text) {
  return text.find_first_of(".,E") != std::string::npos;
}

std::string CommaToPoint(std::string text) {
  const size_t at = text.find(',');
  if (at != std::string::npos)
    text[at] = '.';
  return text;
}

int AppendWatchRows(const std::vector<int> &rows) {
  int added = 0;
  WatchCount = std::clamp<int32_t>(WatchCount, 0, kWatchListSize);
  for (int row : rows) {
    if (WatchCount >= kWatchListSize)
      break;
    // A skipped row uses up no room, and a row already listed is appended again.
    if (!IsObjectRow(row))
      continue;
    WatchList[static_cast<size_t>(WatchCount++)] = row;
    ++added;
  }
  return added;
}

bool DeleteWatchEntry(int i) {
  const int count = std::clamp<int32_t>(WatchCount, 0, kWatchListSize);
  if (i < 0 || i >= count)
    return false;
  // Copying forwards is sound on this overlap because the target starts before the source. With 4
  // entries and i = 1, entries 2 and 3 move to 1 and 2.
  std::copy(WatchList.begin() + i + 1, WatchList.begin() + count, WatchList.begin() + i);
  WatchCount = count - 1;
  return true;
}

void ClearWatchList() { WatchCount = 0; }

std::string WatchEditDefaultText(int row, uint32_t value) {
  if (!IsObjectRow(row))
    return {};
  if (DrvObjTable[row].Type == kTypeF32) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, BitsFloat(value));
    return ec == std::errc() ? std::string(buf, end) : std::string();
  }
  return std::to_string(SignedOf(row, value));
}

WatchEdit ConvertWatchEdit(int row, const std::string &answer, const std::string &defaultText) {
  // The comparison is on the raw text, so "5.0" typed over a float's default "5" still counts as a
  // write.
  if (answer.empty() || answer == defaultText || !IsObjectRow(row))
    return {};
  std::string t = answer.substr(0, 255);
  for (char &c : t)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  t = CommaToPoint(t);
  // Blanks around the number are no part of it.
  const size_t first = t.find_first_not_of(" \t");
  if (first == std::string::npos)
    return Refuse(kNotNumber);
  // The text is not empty from here on, which t.back() below relies on.
  t = t.substr(first, t.find_last_not_of(" \t") - first + 1);

  const bool isFloat = DrvObjTable[row].Type == kTypeF32;
  const Range range = RangeOf(row);
  const char *b = t.data();
  const char *e = t.data() + t.size();

  // Hexadecimal must be tested before IsRealText, because the digit E in "1EH" would otherwise
  // make it real text.
  if (t.back() == 'H') {
    uint64_t v = 0;
    // Parsing into 64 bits lets "1FFFFFFFFH" reach the size check and be refused as out of range,
    // not as a malformed number.
    const auto [end, ec] = std::from_chars(b, e - 1, v, 16);
    if (t.size() < 2 || end != e - 1 || ec == std::errc::invalid_argument)
      return Refuse(kNotNumber);
    if (ec == std::errc::result_out_of_range || v > (isFloat ? 0xFFFFFFFFu : range.hexMax))
      return Refuse(kOutOfRange);
    return {WatchEdit::Write, static_cast<uint32_t>(v), {}};
  }
  if (IsRealText(t)) {
    if (!isFloat)
      return Refuse(kRealForInteger);
    float f = 0;
    const auto [end, ec] = std::from_chars(b, e, f, std::chars_format::general);
    if (ec == std::errc::invalid_argument || end != e)
      return Refuse(kNotNumber);
    if (ec == std::errc::result_out_of_range || !std::isfinite(f))
      return Refuse(kOutOfRange);
    return {WatchEdit::Write, FloatBits(f), {}};
  }
  int64_t v = 0;
  // std::from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over.
  const char *start = (b < e && *b == '+') ? b + 1 : b;
  const auto [end, ec] = std::from_chars(start, e, v, 10);
  if (ec == std::errc::invalid_argument || end != e || start == e)
    return Refuse(kNotNumber);
  if (isFloat) {
    if (ec == std::errc::result_out_of_range)
      return Refuse(kOutOfRange);
    // Converted as a number, not as a bit pattern: "1" gives 0x3F800000, while "1H" gives
    // 0x00000001.
    return {WatchEdit::Write, FloatBits(static_cast<float>(v)), {}};
  }
  if (ec == std::errc::result_out_of_range || v < range.lo || v > range.hi)
    return Refuse(kOutOfRange);
  // A negative value keeps its sign extension whatever the type's size: -2 is sent as 0xFFFFFFFE
  // even for kTypeI8.
  return {WatchEdit::Write, static_cast<uint32_t>(static_cast<int64_t>(v) & 0xFFFFFFFF), {}};
}

} // namespace tavrin
