#pragma once
// The watch list: the objects whose values the main window's watch box
// (Lista_Mon) shows live, one line each, refreshed by the poll. The rows
// are the model; the lines are drawn from them and never read back.
// Also the display text of an object used throughout the program, the
// lookups by register and by index, and the conversion of a value typed
// into the watch list's direct edit.
// GUI thread only.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kWatchListSize = 256;
// Rows of DrvObjTable; the first WatchCount entries are in use.
extern std::array<int, kWatchListSize> WatchList;
extern int32_t WatchCount;

// --- Display text --------------------------------------------------------------

// True when objects show as "<index>.<sub> <name>" (CANopen style): with
// Config.ConfigCode AND 0xF00 one of 0x600, 0x300, 0xA00, or ConfigCode AND
// 0xFFF 0x981, or Config.Interface 3 (CAN). Otherwise "<register> <name>".
bool CanopenDisplayStyle();
// The text a watch line shows for an object, in the current style:
// "2005.02 Max_Current" or "1011 Max_Current" ("FFFF <name>" for an object
// without a register); "" for a row that is not in the table.
std::string ObjDisplayText(int row);
std::string ObjDisplayText(int row, bool canopenStyle);
// The object's name as UTF-8: the alias of a user variable that has one,
// else the table name.
std::string ObjName(int row);

// --- Lookups ---------------------------------------------------------------------

// (By register and by index: FindObjByRegister, FindObjByIndex in
// link/drv_obj.h.)
// The row a display line names, read from its first token in the style it
// was written in ("2005.02 ..." by index, "1011 ..." by register); -1 when
// the token names none. For lines that arrive as text only.
int FindObjByDisplayText(const std::string &line);

// --- Number input ------------------------------------------------------------------

// True when the text holds ".", "," or "E" (upper-case only).
bool IsRealText(const std::string &text);
// A copy with the first "," replaced by ".".
std::string CommaToPoint(std::string text);

// --- The model -----------------------------------------------------------------------

// Appends the rows (skipping rows that are not objects of the table) while
// there is room; returns how many were appended.
int AppendWatchRows(const std::vector<int> &rows);
// Removes entry i (the entries after it move up); false when there is none.
bool DeleteWatchEntry(int i);
void ClearWatchList();

// --- The direct edit -------------------------------------------------------------------

// The default text of the edit for `value`, a value of object `row`: a float
// object's value as its shortest round-trip decimal text, any other as the
// signed decimal of the type's low bytes.
std::string WatchEditDefaultText(int row, uint32_t value);

struct WatchEdit {
  enum Outcome { Unchanged, Write, Refused };
  Outcome outcome = Unchanged;
  uint32_t value = 0;   // Write: the word to send
  std::string message;  // Refused: why
};
// What the typed answer means for object `row` whose default text was
// `defaultText`: an empty answer or the default unchanged sends nothing.
// The answer is upper-cased and its first "," taken as "."; at most 255
// characters count. A trailing "H" reads it as hexadecimal (the bit
// pattern: a float object takes any 32-bit word, others what fits their
// size); otherwise real text goes into a float object as its bits, and a
// decimal integer goes into an integer object when it fits the type, into a
// float object as that number. Real text for an integer object, text that is
// not a number, and values that do not fit are refused.
WatchEdit ConvertWatchEdit(int row, const std::string &answer, const std::string &defaultText);

} // namespace tavrin
