/*
 * Moves values between the object cache and the page states through pairs of routines: one turns
 * cached words into cell texts, combo items and tick bits, the other packs them back. The grid
 * tables drive the cell half, where GridCellFromCache writes the text by a row's format and
 * GridToCache scans it by the same format. The I/O half splits two packed words into one input and
 * one level item per function and later rebuilds both. A state is meant to be filled before it is
 * stored, because the remembered fill texts and the -1 items decide which cached values survive.
 */
#include "app/gear_io_pages.h"

#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "app/motor_pages.h"
#include "common/page_text.h"
#include "control/poll.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin {

// --- Choice lists ---------------------------------------------------------------

const ChoiceList CounterModeList[] = {
    {u"0 - Quadrature Mode", 0},
    {u"1 - Up Mode", 1},
    {u"2 - Up/Down Mode", 2},
    {u"10 - Clock Up/Clock Down Mode", 10},
    {u"20 - Custom Mode", 20},
    {u"", -1},
};

const ChoiceList GearSourceList[] = {
    {u"3 - Monodirectional Ext_Speed_Ref", 3},
    {u"4 - Bidirectional Ext_Speed_Ref", 4},
    {u"5 - Bidirectional In_An0 Speed Ref", 5},
    {u"6 - Monodirectional In_An0 Speed Ref", 6},
    {u"10 - Monodirectional Counter #1", 10},
    {u"11 - Bidirectional Counter #1", 11},
    {u"20 - Clock & Direction Counter #1", 20},
    {u"30 - Clock Up & Clock Down Counter #1", 30},
    {u"40 - Custom Counter #1", 40},
    {u"", -1},
};

// The codes have gaps, so a row is found by its Value and not by its position: code 10 sits at
// index 2, while a cached 2 matches no row and gives an empty cell.
const ChoiceList EncoderList[] = {
    {u"0 - Encoder #0", 0},
    {u"1 - Encoder #1", 1},
    {u"10 - Abs Encoder", 10},
    {u"", -1},
};

// The grid rows using this list are ListNumber rows, saved by the number that starts the text.
// That number must therefore equal Value; the words after it play no part in saving.
const ChoiceList AnalogInputTypeList[] = {
    {u"0 - Differential", 0},
    {u"1 - Potentiometer", 1},
    {u"", -1},
};

// --- Grid rows --------------------------------------------------------------------

using F = CellFormat;

// Entry i belongs to cell i in both directions, so reordering the table reorders the grid. The
// array type accepts fewer entries than kGearGridRows and fills the rest with null keys and object
// row 0, so the constant has to change together with the table.
const std::array<GridRowSpec, kGearGridRows> GearGridRows = {{
    {"Counter_Config[1]", Row::Counter_Config_1, F::List, CounterModeList},
    {"Counters_Filter", Row::Counters_Filter, F::Unsigned16, nullptr},
    {"Master_Encoder_Filter_Time (us)", Row::Master_Encoder_Filter_Time, F::Unsigned16, nullptr},
    {"Motor_Gear_Type", Row::Motor_Gear_Type, F::List, GearSourceList},
    {"Gear_Ratio_Motor_Revs (Revs)", Row::Gear_Ratio_Motor_Revs, F::Int, nullptr},
    {"Gear_Ratio_Shaft_Revs (Revs)", Row::Gear_Ratio_Shaft_Revs, F::Int, nullptr},
    {"Motor_Gear_Kp", Row::Motor_Gear_Kp, F::Int, nullptr},
    {"Analog_Speed_Min_Scale (mV)", Row::Analog_Speed_Min_Scale_mV, F::Int, nullptr},
    {"Analog_Speed_Min_Scale (Hz)", Row::Analog_Speed_Min_Scale_Hz, F::Int, nullptr},
    {"Analog_Speed_Max_Scale (mV)", Row::Analog_Speed_Max_Scale_mV, F::Int, nullptr},
    {"Analog_Speed_Max_Scale (Hz)", Row::Analog_Speed_Max_Scale_Hz, F::Int, nullptr},
    {"Analog_Speed_Tolerance_0V (mV)", Row::Analog_Speed_Tolerance_0V, F::Int, nullptr},
    {"Impact_Factor", Row::Impact_Factor, F::Float, nullptr},
    {"Impact_Max_Displacement (steps)", Row::Impact_Max_Displacement, F::Int, nullptr},
    {"Impact_Source", Row::Impact_Source, F::List, EncoderList},
}};

const std::array<GridRowSpec, kIoGridRows> IoGridRows = {{
    {"Analog_In[0]_K_Filter", Row::Analog_In_0_K_Filter, F::Unsigned16, nullptr},
    {"Analog_In[1]_K_Filter", Row::Analog_In_1_K_Filter, F::Unsigned16, nullptr},
    {"Analog_In[0]_Min_Scale (mV)", Row::Analog_In_0_Min_Scale_mV, F::Signed16, nullptr},
    {"Analog_In[0]_Min_Scale_Out", Row::Analog_In_0_Min_Scale_Out, F::Int, nullptr},
    {"Analog_In[0]_Max_Scale (mV)", Row::Analog_In_0_Max_Scale_mV, F::Signed16, nullptr},
    {"Analog_In[0]_Max_Scale_Out", Row::Analog_In_0_Max_Scale_Out, F::Int, nullptr},
    {"Analog_In[1]_Min_Scale (mV)", Row::Analog_In_1_Min_Scale_mV, F::Signed16, nullptr},
    {"Analog_In[1]_Min_Scale_Out", Row::Analog_In_1_Min_Scale_Out, F::Int, nullptr},
    {"Analog_In[1]_Max_Scale (mV)", Row::Analog_In_1_Max_Scale_mV, F::Signed16, nullptr},
    {"Analog_In[1]_Max_Scale_Out", Row::Analog_In_1_Max_Scale_Out, F::Int, nullptr},
    {"ClockOut_Prescaler", Row::ClockOut_Prescaler, F::Unsigned16, nullptr},
    {"Analog_In[0]_Type", Row::Analog_In_0_Type, F::ListNumber, AnalogInputTypeList},
    {"Analog_In[1]_Type", Row::Analog_In_1_Type, F::ListNumber, AnalogInputTypeList},
    {"Start_Trigger_Input_Filter (Hex)", Row::Start_Trigger_Input_Filter, F::Hex4, nullptr},
    {"Stop_Trigger_Input_Filter (Hex)", Row::Stop_Trigger_Input_Filter, F::Hex4, nullptr},
    {"Hall_Sensors_Sequence_Settings (Hex)", Row::Hall_Sensors_Sequence_Settings, F::Hex4, nullptr},
    {"Abs_Encoder_Config (Hex)", Row::Abs_Encoder_Config, F::Hex8, nullptr},
    {"Brake_Control_Settings (Hex)", Row::Brake_Control_Settings, F::Hex4, nullptr},
    {"Brake_Control_Time1_Close_Brake", Row::Brake_Control_Time1_Close_Brake, F::Unsigned16,
     nullptr},
    {"Brake_Control_Time2_Close_Brake", Row::Brake_Control_Time2_Close_Brake, F::Unsigned16,
     nullptr},
    {"Brake_Control_Time1_Open_Brake", Row::Brake_Control_Time1_Open_Brake, F::Unsigned16, nullptr},
    {"Brake_Control_Time2_Open_Brake", Row::Brake_Control_Time2_Open_Brake, F::Unsigned16, nullptr},
}};

namespace {

std::string ListText(const ChoiceList *list, int32_t value) {
  const int i = FindKeyIndex(list, value);
  // An empty text marks a value the list lacks. GridToCache relies on it to leave such a value
  // alone while the cell stays untouched.
  return i < 0 ? std::string() : Ascii(list[i].Text);
}

// Unsigned, so that the shifts and masks below work on the plain bit pattern and a negative cached
// value does not drag its sign bit along.
uint32_t U(int row) { return static_cast<uint32_t>(GetObjValue(row)); }

size_t SkipBlanks(std::string_view text) {
  size_t i = 0;
  // The range from tab to carriage return also takes in line feed, vertical tab and form feed,
  // whatever the locale.
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
    ++i;
  return i;
}

} // namespace

// --- Number texts ----------------------------------------------------------------

std::string HexText(uint32_t value, int digits) {
  char buf[16];
  // The width is a minimum and cuts nothing off: 0x12345 asked for with 4 digits still shows all
  // five.
  std::snprintf(buf, sizeof buf, "%0*X", digits, value);
  return buf;
}

void StoreObjInt(int row, int32_t v) {
  const int size = DrvObjTable[row].Size;
  if (size >= 4) {
    SetObjValue(row, v);
    return;
  }
  // For a 2-byte object holding 0x12345678, storing -1 gives 0x1234FFFF: the upper half stays and
  // the value is cut to the object's width without a range check.
  const uint32_t mask = size == 1 ? 0xFFu : 0xFFFFu;
  SetObjValue(row, static_cast<int32_t>((U(row) & ~mask) | (static_cast<uint32_t>(v) & mask)));
}

bool ScanCellHex(std::string_view text, uint32_t *value) {
  size_t i = SkipBlanks(text);
  // The prefix is skipped only when a hex digit follows it. A bare "0x" therefore scans as the 0
  // in front of the x.
  if (i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(text[i + 2])))
    i += 2;
  uint64_t n = 0;
  const size_t first = i;
  while (i < text.size() && std::isxdigit(static_cast<unsigned char>(text[i]))) {
    const char c = text[i];
    // Setting bit 0x20 folds upper case to lower, so "B" and "b" both give 11.
    const int d = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    n = n * 16 + static_cast<uint64_t>(d);
    // Testing after each digit keeps n small enough that the 64-bit sum cannot wrap, however long
    // the text. "FFFFFFFF" passes, "100000000" fails at its ninth digit, and leading zeros do not
    // count against the limit.
    if (n > 0xFFFFFFFFull)
      return false;
    ++i;
  }
  if (i == first)
    return false;
  *value = static_cast<uint32_t>(n);
  return true;
}

bool ScanCellFloat(std::string_view text, float *value) {
  size_t i = SkipBlanks(text);
  // from_chars accepts neither leading blanks nor a plus sign, so both are stepped over first. It
  // ignores the locale and stops at the first character that does not fit, so "1.5 ms" reads as
  // 1.5.
  if (i < text.size() && text[i] == '+')
    ++i;
  float f = 0;
  const auto r = std::from_chars(text.data() + i, text.data() + text.size(), f,
                                 std::chars_format::general);
  if (r.ec == std::errc::invalid_argument)
    return false;
  // A number beyond the range of a float, such as 1e99, is refused, and *value keeps what the
  // caller put there.
  if (r.ec == std::errc::result_out_of_range)
    return false;
  *value = f;
  return true;
}

// CommaToPoint is the watch list's (control/watch_state.cpp).

// --- Value grids ------------------------------------------------------------------

std::string GridCellFromCache(const GridRowSpec &rowSpec) {
  const int row = rowSpec.Row;
  switch (rowSpec.Format) {
  case F::Unsigned16:
    return std::to_string(U(row) & 0xFFFFu);
  case F::Signed16:
    // The cast reads bit 15 as the sign: a low word of 0xFFFF shows as -1 here and as 65535 in an
    // Unsigned16 row.
    return std::to_string(static_cast<int16_t>(U(row) & 0xFFFFu));
  case F::Int:
    return std::to_string(ObjValueAsInt(row));
  case F::Float:
    return FormatFloatGeneral(GetObjFloat(row));
  case F::Hex4:
    return HexText(static_cast<uint32_t>(ObjValueAsInt(row)), 4);
  case F::Hex8:
    return HexText(static_cast<uint32_t>(ObjValueAsInt(row)), 8);
  case F::List:
  case F::ListNumber:
    return ListText(rowSpec.List, ObjValueAsInt(row));
  }
  return std::string();
}

ValueGridState GridFromCache(const GridRowSpec *rows, int count) {
  ValueGridState s;
  for (int i = 0; i < count; ++i)
    s.Cells.push_back(GridCellFromCache(rows[i]));
  // This copy is the baseline GridToCache compares with to tell an edited cell from an untouched
  // one.
  s.Filled = s.Cells;
  return s;
}

void GridToCache(ValueGridState &s, const GridRowSpec *rows, int count) {
  for (int i = 0; i < count && static_cast<size_t>(i) < s.Cells.size(); ++i) {
    const GridRowSpec &rowSpec = rows[i];
    const size_t k = static_cast<size_t>(i);
    std::string &cell = s.Cells[k];
    // Taken before the Float case rewrites the cell, so the comparison sees the text as the user
    // left it. A cell with no remembered fill text counts as edited.
    const bool untouched = k < s.Filled.size() && cell == s.Filled[k];
    switch (rowSpec.Format) {
    case F::List: {
      // An empty cell the fill made (a value the list lacks) keeps it.
      if (untouched && cell.empty())
        break;
      // A cell the user emptied, or a text that matches no list row, ends up as -1 here and stores
      // 0.
      const int at = cell.empty() ? -1 : FindNameIndex(rowSpec.List, Wide(cell));
      StoreObjInt(rowSpec.Row, at < 0 ? 0 : rowSpec.List[at].Value);
      break;
    }
    case F::ListNumber: {
      if (untouched && cell.empty())
        break;
      int32_t v = 0;
      if (ScanCellInt(cell, &v))
        StoreObjInt(rowSpec.Row, v);
      break;
    }
    case F::Float: {
      // The corrected text goes back into the state even when it does not scan afterwards.
      cell = CommaToPoint(cell);
      // The text holds 5 significant digits: unchanged, the exact bits stay.
      if (untouched)
        break;
      float f = 0;
      if (ScanCellFloat(cell, &f))
        SetObjFloat(rowSpec.Row, f);
      break;
    }
    case F::Hex4:
    case F::Hex8: {
      uint32_t v = 0;
      if (ScanCellHex(cell, &v))
        StoreObjInt(rowSpec.Row, static_cast<int32_t>(v));
      break;
    }
    case F::Unsigned16:
    case F::Signed16:
    case F::Int: {
      int32_t v = 0;
      if (ScanCellInt(cell, &v))
        StoreObjInt(rowSpec.Row, v);
      break;
    }
    }
  }
}

// --- I/O page ------------------------------------------------------------------------

const std::array<const char *, kInputFunctionCount> InputFunctionCombos = {
    "DIFLS", "DIBLS", "DIFS", "DITS", "DITSTP"};
const std::array<const char *, kInputFunctionCount> InputLevelCombos = {
    "FLSLEV", "BLSLEV", "FSLEV", "TSLEV", "TSPLEV"};
const std::array<int, 4> PolarityRows = {
    Row::B0_Digital_Inputs_Polarity, Row::B1_Digital_Inputs_Polarity,
    Row::B0_Digital_Outputs_Polarity, Row::B1_Digital_Outputs_Polarity};

// Triggers get seven items, with B0_In5 at index 4. InputItemForNibble and InputNibbleForItem must
// use the same gap, or a combo would show one input and store another.
std::vector<std::string> InputFunctionItems(int f) {
  std::vector<std::string> items;
  for (int n = 0; n < 8; ++n)
    if (!(IsTriggerFunction(f) && n == 4))
      items.push_back("B0_In" + std::to_string(n));
  return items;
}

std::vector<std::string> InputLevelItems(int f) {
  std::vector<std::string> items = {"low level", "high level"};
  if (IsTriggerFunction(f)) {
    items.emplace_back("falling edge");
    items.emplace_back("rising edge");
  }
  return items;
}

int InputItemForNibble(int f, uint32_t nibble) {
  // For a trigger, nibble 5 becomes item 4 and nibble 7 becomes item 6, the last one. Nibble 8
  // would become item 7, which is past the end of its list, and so gives -1.
  const int item = static_cast<int>(IsTriggerFunction(f) && nibble > 3 ? nibble - 1 : nibble);
  return item < static_cast<int>(InputFunctionItems(f).size()) ? item : -1;
}

uint32_t InputNibbleForItem(int f, int item) {
  // Undoes the shift for the triggers: item 4 gives input 5. The item must not be negative;
  // IoPageToCache handles -1 before calling.
  return static_cast<uint32_t>(IsTriggerFunction(f) && item > 3 ? item + 1 : item);
}

std::string InputsSettingsText(int32_t settings) {
  // The decimal part is signed while the hex part shows the bit pattern, so -1 reads "-1
  // (FFFFFFFFH)".
  return std::to_string(settings) + " (" + HexText(static_cast<uint32_t>(settings), 8) + "H)";
}

std::string InputsLevelText(int32_t level) {
  const uint32_t v = static_cast<uint32_t>(level) & 0xFFFFu;
  return std::to_string(v) + " (" + HexText(v, 4) + "H)";
}

namespace {

// The Drive_Inputs_Level bits of each level combo: item bit 0 at Lo, item
// bit 1 at Hi (the triggers' edge bit; -1 none).
struct LevelBits {
  int Lo, Hi;
};
// Indexed by input function. A level word of 0x1818 has bits 3, 4, 11 and 12 set, so both triggers
// get 1 + 2 = item 3, "rising edge", and the other three functions get "low level".
constexpr std::array<LevelBits, kInputFunctionCount> kLevelBits = {
    {{0, -1}, {1, -1}, {2, -1}, {3, 11}, {4, 12}}};

} // namespace

std::array<uint8_t, 4> PolarityFromCache() {
  std::array<uint8_t, 4> boxes{};
  for (size_t t = 0; t < boxes.size(); ++t)
    boxes[t] = static_cast<uint8_t>(U(PolarityRows[t]) & 0xFFu);
  return boxes;
}

void PolarityToCache(const std::array<uint8_t, 4> &boxes) {
  for (size_t t = 0; t < boxes.size(); ++t) {
    const int row = PolarityRows[t];
    // Only the low byte is replaced: a cached 0x0203 with box value 0x81 becomes 0x0281.
    SetObjValue(row, static_cast<int32_t>((U(row) & ~0xFFu) | boxes[t]));
  }
}

IoPageState IoPageFromCache() {
  IoPageState s;
  const uint32_t settings = U(Row::Drive_Inputs_Settings);
  const uint32_t level = U(Row::Drive_Inputs_Level);
  for (int f = 0; f < kInputFunctionCount; ++f) {
    const size_t k = static_cast<size_t>(f);
    // Each function owns four bits, function 0 the lowest. Settings of 0x00010210 give inputs 0,
    // 1, 2, 0 and 1 in function order.
    s.InputIndex[k] = InputItemForNibble(f, (settings >> (4 * f)) & 0xFu);
    const LevelBits b = kLevelBits[k];
    int item = static_cast<int>((level >> b.Lo) & 1u);
    if (b.Hi >= 0)
      item += 2 * static_cast<int>((level >> b.Hi) & 1u);
    s.LevelIndex[k] = item;
  }
  s.DisValue = InputsSettingsText(static_cast<int32_t>(settings));
  s.DilValue = InputsLevelText(static_cast<int32_t>(level));
  s.Grid = GridFromCache(IoGridRows.data(), kIoGridRows);
  s.Polarity = PolarityFromCache();
  return s;
}

void IoPageToCache(IoPageState &s) {
  // Both old words are read before anything is stored, since functions with no item selected take
  // their bits from them.
  const uint32_t oldSettings = U(Row::Drive_Inputs_Settings);
  const uint32_t oldLevel = U(Row::Drive_Inputs_Level);
  uint32_t settings = 0;
  uint32_t level = 0;
  for (int f = 0; f < kInputFunctionCount; ++f) {
    const size_t k = static_cast<size_t>(f);
    const int shift = 4 * f;
    const int item = s.InputIndex[k];
    const uint32_t nibble = item < 0 ? (oldSettings >> shift) & 0xFu : InputNibbleForItem(f, item);
    settings |= (nibble & 0xFu) << shift;
    const LevelBits b = kLevelBits[k];
    const int lev = s.LevelIndex[k];
    // With no level selected, the function's own bits are copied from the old word in place,
    // including the edge bit of a trigger.
    if (lev < 0) {
      level |= oldLevel & (1u << b.Lo);
      if (b.Hi >= 0)
        level |= oldLevel & (1u << b.Hi);
      continue;
    }
    level |= (static_cast<uint32_t>(lev) & 1u) << b.Lo;
    if (b.Hi >= 0)
      level |= ((static_cast<uint32_t>(lev) >> 1) & 1u) << b.Hi;
  }
  // The whole word is replaced. It was built up from zero, so bits 20 to 31, which belong to no
  // function, are stored as 0.
  SetObjValue(Row::Drive_Inputs_Settings, static_cast<int32_t>(settings));
  // Goes through StoreObjInt so that the object's size decides how much of the cached word is
  // replaced. Within that part, bits listed in no kLevelBits entry become 0.
  StoreObjInt(Row::Drive_Inputs_Level, static_cast<int32_t>(level));
  GridToCache(s.Grid, IoGridRows.data(), kIoGridRows);
  PolarityToCache(s.Polarity);
}

} // namespace tavrin
