#include "app/custom_pages.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

#include "app/access_codes.h"
#include "app/param_lists.h"
#include "common/var_alias.h"
#include "control/poll.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"

namespace tavrin {

int UserLongRow(int n) { return kFirstUserLongRow + n; }
int UserFloatRow(int n) { return kFirstUserFloatRow + n; }

namespace {

const char *SkipBlanks(const char *p, const char *e) {
  while (p < e && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f'))
    ++p;
  return p;
}

std::string IntText(int32_t v) { return std::to_string(v); }

int32_t LongVar(int n) { return GetObjValue(UserLongRow(n)); }
void SetLongVar(int n, int32_t v) { SetObjValue(UserLongRow(n), v); }

// A numeric edit into User_Long_Var[n]; a text that does not scan keeps it.
void ReadLong(int n, const std::string &text) {
  if (const auto v = ScanInt(text))
    SetLongVar(n, *v);
}

// A float edit into `row`: the text it was filled with keeps the bits as
// they are (whatever float they hold); one that does not scan too.
void ReadFloat(int row, const std::string &text) {
  if (text == FloatText(GetObjFloat(row)))
    return;
  if (const auto f = ScanFloat(text))
    SetObjFloat(row, *f);
}

// Bits 1 to 31 keep their value: 6 with the box ticked becomes 7, and 7 with it cleared becomes 6.
void ReadBit0(int n, bool on) { SetLongVar(n, (LongVar(n) & ~1) | (on ? 1 : 0)); }

} // namespace

std::string FloatText(float f) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, f);
  return ec == std::errc() ? std::string(buf, end) : std::string();
}

std::optional<int32_t> ScanInt(const std::string &text) {
  const char *e = text.data() + text.size();
  const char *p = SkipBlanks(text.data(), e);
  bool negative = false;
  // The sign is taken by hand because from_chars accepts no '+'. The digit test that follows
  // rejects a second sign, which from_chars would otherwise take when it is a minus.
  if (p < e && (*p == '+' || *p == '-'))
    negative = *p++ == '-';
  if (p == e || *p < '0' || *p > '9')
    return std::nullopt;
  // Scanning the magnitude in 64 bits lets -2147483648 through, whose magnitude does not fit 32
  // bits; the range is checked after the sign is applied. Text after the digits is ignored, so "12
  // ms" gives 12.
  int64_t v = 0;
  const auto [end, ec] = std::from_chars(p, e, v, 10);
  if (ec != std::errc() || end == p)
    return std::nullopt;
  if (negative)
    v = -v;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(v);
}

std::optional<float> ScanFloat(const std::string &text) {
  const char *e = text.data() + text.size();
  const char *p = SkipBlanks(text.data(), e);
  bool negative = false;
  if (p < e && (*p == '+' || *p == '-')) {
    negative = *p++ == '-';
    // Without this test "+-1" would scan as -1, since from_chars takes a minus itself.
    if (p < e && (*p == '+' || *p == '-'))
      return std::nullopt;
  }
  if (p < e && *p != '.' && (*p < '0' || *p > '9'))
    return std::nullopt; // no infinities or NaNs typed in

  float f = 0;
  const auto [end, ec] = std::from_chars(p, e, f, std::chars_format::general);
  if (end == p || ec == std::errc::invalid_argument)
    return std::nullopt;
  // A number beyond the float range, such as 1e50, is refused rather than stored as an infinity.
  if (ec == std::errc::result_out_of_range)
    return std::nullopt;
  return negative ? -f : f;
}

std::vector<VarAliasGridRow> VarAliasGridRows() {
  std::vector<VarAliasGridRow> out;
  const std::vector<int> rows = UserVarObjectRows();
  for (size_t k = 0; k < rows.size(); ++k) {
    const int row = rows[k];
    VarAliasGridRow r;
    r.Name = DrvObjTable[row].Name;
    r.Alias = VarAlias(static_cast<int>(k));
    r.Value = DrvObjTable[row].Type == kTypeF32 ? FloatText(GetObjFloat(row)) : IntText(GetObjValue(row));
    out.push_back(std::move(r));
  }
  return out;
}

void ReadVarAliasGridRows(const std::vector<VarAliasGridRow> &grid) {
  const std::vector<int> rows = UserVarObjectRows();
  // The smallest of the four limits applies. A negative VarAliasCount is raised to 0 first, as it
  // would turn into a huge size_t and drop out as a limit.
  const size_t n = std::min({grid.size(), rows.size(), static_cast<size_t>(std::max(VarAliasCount, 0)),
                             static_cast<size_t>(kVarAliasRecords)});
  for (size_t k = 0; k < n; ++k) {
    const VarAliasGridRow &cell = grid[k];
    // The alias is stored before the value is scanned, so a value cell that holds no number does
    // not lose an alias edit in the same row.
    SetVarAlias(static_cast<int>(k), cell.Alias, kVarAliasKeep);
    const int row = rows[k];
    const std::string text = CommaToPoint(cell.Value);
    if (DrvObjTable[row].Type == kTypeF32)
      ReadFloat(row, text);
    else if (const auto v = ScanInt(text))
      SetObjValue(row, *v);
  }
}

CustomPage1State ShowCustomPage1State() {
  CustomPage1State s;
  s.Resolution = IntText(LongVar(0));
  s.MinCurrent = IntText(LongVar(1));
  s.MaxCurrent = IntText(LongVar(2));
  s.InvertDirection = (LongVar(3) & 1) != 0;
  s.SpeedThreshold = IntText(LongVar(4));
  s.BoostCurrent = IntText(LongVar(5));
  s.LowSpeed = FloatText(GetObjFloat(UserFloatRow(0)));
  s.Acceleration = FloatText(GetObjFloat(UserFloatRow(1)));
  s.Deceleration = FloatText(GetObjFloat(UserFloatRow(2)));
  s.ClockMode = (LongVar(4) & 1) != 0;
  s.Polarity = (LongVar(7) & 1) != 0;
  return s;
}

void ReadCustomPage1State(const CustomPage1State &s, bool vrq07) {
  ReadLong(1, s.MinCurrent);
  ReadLong(2, s.MaxCurrent);
  ReadLong(0, s.Resolution);
  ReadLong(4, s.SpeedThreshold);
  ReadLong(5, s.BoostCurrent);
  // A decimal comma is read as the point (else "0,25" would scan as 0).
  ReadFloat(UserFloatRow(1), CommaToPoint(s.Acceleration));
  ReadFloat(UserFloatRow(2), CommaToPoint(s.Deceleration));
  ReadFloat(UserFloatRow(0), CommaToPoint(s.LowSpeed));
  ReadBit0(3, s.InvertDirection);
  // This has to follow the threshold edit, which writes the whole of variable 4: a threshold of
  // 100 with the box ticked ends as 101. In the other order the edit would overwrite the box.
  if (vrq07)
    ReadBit0(4, s.ClockMode);
  ReadBit0(7, s.Polarity);
}

CustomPage2State ShowCustomPage2State() {
  CustomPage2State s;
  s.Status = GeneratorStatusText(LongVar(0));
  s.EmissionTime = IntText(LongVar(1));
  const int32_t kv = LongVar(2);
  // With several bits set the lowest one wins: 6 has bits 1 and 2 and selects radio 1.
  s.KvSelection = (kv & 1) ? 0 : (kv & 2) ? 1 : (kv & 4) ? 2 : -1;
  s.CoolingTime = IntText(LongVar(5));
  s.FastHeatTime = IntText(LongVar(8));
  s.HeatTime = IntText(LongVar(9));
  return s;
}

void ReadCustomPage2State(const CustomPage2State &s) {
  ReadLong(1, s.EmissionTime);
  ReadLong(9, s.HeatTime);
  ReadLong(8, s.FastHeatTime);
  ReadLong(5, s.CoolingTime);
  // The whole variable is replaced, not just its low bits: radio 2 stores 4, and no selection
  // stores 0.
  SetLongVar(2, s.KvSelection >= 0 && s.KvSelection <= 2 ? 1 << s.KvSelection : 0);
  for (int n : kCustomPage2Cleared)
    SetLongVar(n, 0);
}

std::vector<int> CustomPageRows(bool generator) {
  if (generator) {
    // Variable 0 is absent here because the page only shows it as the status and never writes it.
    std::vector<int> rows = {UserLongRow(1), UserLongRow(2), UserLongRow(5), UserLongRow(8),
                             UserLongRow(9)};
    for (int n : kCustomPage2Cleared)
      rows.push_back(UserLongRow(n));
    return rows;
  }
  return {UserLongRow(0), UserLongRow(1), UserLongRow(2), UserLongRow(3), UserLongRow(4),
          UserLongRow(5), UserLongRow(7), UserFloatRow(0), UserFloatRow(1), UserFloatRow(2)};
}

std::optional<uint8_t> CustomWindowVariant(const std::string &typed) {
  const AccessCodes &codes = GetAccessCodes();
  // Variant 1 is tried first, so it wins if both codes are set to the same text.
  if (AccessCodeMatches(typed, codes.CustomWindowCode1))
    return uint8_t{1};
  if (AccessCodeMatches(typed, codes.CustomWindowCode0))
    return uint8_t{0};
  return std::nullopt;
}

} // namespace tavrin
