#pragma once
// The electric gear & impact page and the I/O page as plain data: what
// their controls show for the cached object values, and how what the
// controls hold goes back into the cache. The main window copies these
// states into its widgets and back (app/ui/main_form_gear_io.cpp); nothing
// here talks to the drive.
//
//   gear grid       EG_Grid, 15 value rows (gear, analog speed, impact)
//   I/O page        the five input functions with their levels (packed in
//                   Drive_Inputs_Settings and Drive_Inputs_Level), the two
//                   summaries, IO_Grid (22 value rows) and the 32 polarity
//                   boxes of the "Drive I/O Configuration" dialog
//
// Objects of 1 or 2 bytes are shown and stored by their type's low bytes
// (the rest of the cached word kept). A pick-list cell that cannot show the
// cached value shows empty and, while the user leaves it so, keeps the
// value; a numeric cell that does not scan leaves its object as it is; a
// float cell the user did not change keeps its exact bits (its text has
// only 5 significant digits).
//
// Numbers are shown and scanned the same whatever the locale.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "link/drive_ident.h"

namespace tavrin {

// --- Choice lists (each ends with a row whose Text is empty) ----------------

extern const ChoiceList CounterModeList[];
extern const ChoiceList GearSourceList[];
extern const ChoiceList EncoderList[];
extern const ChoiceList AnalogInputTypeList[];

// --- Value grids ---------------------------------------------------------------

// How a value row shows and takes its object.
enum class CellFormat {
  Unsigned16, // "%hu": the low 16 bits unsigned
  Signed16,   // "%hd": the low 16 bits signed
  Int,        // "%i": the value as its type reads it
  Float,      // an IEEE single in 5 significant digits; "," typed is "."
  Hex4,       // at least 4 upper-case hex digits, read "%x"
  Hex8,       // at least 8
  List,       // the list text of the value; read by text (0 when none)
  ListNumber, // the list text of the value; read by its leading number
};

struct GridRowSpec {
  const char *Key; // the key column's text
  int Row;         // object row
  CellFormat Format;
  const ChoiceList *List; // List and ListNumber rows
};

constexpr int kGearGridRows = 15;
constexpr int kIoGridRows = 22;
extern const std::array<GridRowSpec, kGearGridRows> GearGridRows;
extern const std::array<GridRowSpec, kIoGridRows> IoGridRows;

// A value grid: the cells of its value column (data row r at index r - 1)
// and what the last fill put there.
struct ValueGridState {
  std::vector<std::string> Cells;
  std::vector<std::string> Filled;
};

// One cell's text for the cached value.
std::string GridCellFromCache(const GridRowSpec &rowSpec);
ValueGridState GridFromCache(const GridRowSpec *rows, int count);
// Cells back into the cache. A float cell's text is corrected in `state`
// (its first "," becomes ".") before it is scanned.
void GridToCache(ValueGridState &state, const GridRowSpec *rows, int count);

inline ValueGridState GearGridFromCache() {
  return GridFromCache(GearGridRows.data(), kGearGridRows);
}
inline void GearGridToCache(ValueGridState &s) {
  GridToCache(s, GearGridRows.data(), kGearGridRows);
}

// --- I/O page ----------------------------------------------------------------------

// The input functions, in the order of their nibbles in
// Drive_Inputs_Settings: DIFLS, DIBLS, DIFS, DITS, DITSTP.
constexpr int kInputFunctionCount = 5;
extern const std::array<const char *, kInputFunctionCount> InputFunctionCombos;
// Their level combos: FLSLEV, BLSLEV, FSLEV, TSLEV, TSPLEV.
extern const std::array<const char *, kInputFunctionCount> InputLevelCombos;
// Whether function f is a trigger (it does not offer input 4).
inline bool IsTriggerFunction(int f) { return f >= 3; }
// "B0_In0" ... of function f's combo.
std::vector<std::string> InputFunctionItems(int f);
// "low level", "high level" (and "falling edge", "rising edge" for the
// triggers).
std::vector<std::string> InputLevelItems(int f);

// The combo item of an input number of function f (-1 when it has none),
// and the input number of an item.
int InputItemForNibble(int f, uint32_t nibble);
uint32_t InputNibbleForItem(int f, int item);

// The four polarity objects in the dialog's tab order: B0 inputs, B1 inputs,
// B0 outputs, B1 outputs.
extern const std::array<int, 4> PolarityRows;

struct IoPageState {
  std::array<int, kInputFunctionCount> InputIndex{}; // -1: no item selected
  std::array<int, kInputFunctionCount> LevelIndex{};
  std::string DisValue; // DIS_VALUE
  std::string DilValue; // DIL_VALUE
  ValueGridState Grid;
  // Box n of tab t is ticked when bit n of Polarity[t] is set.
  std::array<uint8_t, 4> Polarity{};
};

std::string InputsSettingsText(int32_t settings); // "66064 (00010210H)"
std::string InputsLevelText(int32_t level);       // "6168 (1818H)"

IoPageState IoPageFromCache();
// Drive_Inputs_Settings and the low 16 bits of Drive_Inputs_Level are
// built anew from the combos (a function with no item selected keeps its
// cached input, a level combo with none its cached bits); the grid; the
// polarity boxes into the low byte of each polarity object (bits 8-15 kept).
void IoPageToCache(IoPageState &state);

std::array<uint8_t, 4> PolarityFromCache();
void PolarityToCache(const std::array<uint8_t, 4> &boxes);

// --- Number texts ------------------------------------------------------------------

// Upper-case hexadecimal with at least `digits` digits.
std::string HexText(uint32_t value, int digits);

// "%x" on a cell: leading blanks, an optional "0x", hex digits up to the
// first other character. False when there is none or more than 32 bits.
bool ScanCellHex(std::string_view text, uint32_t *value);
// "%f" on a cell: leading blanks, a decimal or scientific number ('.' as
// the point). False when there is none.
bool ScanCellFloat(std::string_view text, float *value);
// The first "," of text replaced by ".".
std::string CommaToPoint(std::string text);
// Stores v as object `row` takes it: the low bytes of a 1- or 2-byte object
// (the rest of the cached word kept), the whole word otherwise.
void StoreObjInt(int row, int32_t v);

} // namespace tavrin
