#pragma once
// The CAN monitor's logic without a display: free-frame parsing, the texts
// of the summary lines and of the error label, the refresh cadence of the
// window's 10 ms timer, the identifier filter's range edits, the identifier
// memo and the two text exports.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "link/can_recorder.h"

namespace tavrin {

// --- Free frame ----------------------------------------------------------------

struct FreeFrame {
  int Id = 0;
  int Length = 0;
  uint8_t Data[8] = {};
};

enum class FreeFrameParse {
  Ok,
  Empty,      // nothing but blanks: nothing is sent
  NoNumber,   // text that does not start with a number: refused
  IdTooLarge, // the identifier is above 0x7FF: refused
  DataTooLarge, // a data value beyond 32 bits: refused
};

// Reads "ID D1 .. D8", all hexadecimal and blank-separated: the identifier,
// then up to eight data values, each giving its low byte. Reading stops at
// the first word that is not a hexadecimal number; words after the ninth are
// ignored. A value too large for 32 bits is refused, never cut to its low
// digits.
FreeFrameParse ParseFreeFrame(const std::string &text, FreeFrame *frame);

inline constexpr int kSyncCobId = 0x080;

// --- Summary and counters --------------------------------------------------------

// (last - first) / (count - 1), integer division; "----" while count < 2.
std::string AveragePeriodText(int32_t count, int32_t firstMs, int32_t lastMs);
// The seven cells of an identifier's summary line.
std::array<std::string, 7> CanSummaryCells(int id, const CanIdStat &stat);
// The seven cells of the error-frame line.
std::array<std::string, 7> CanErrorSummaryCells(const CanIdStat &errors);
// "%d (%0.2f %%)" of the error frames and their share of the received frames,
// in single precision; the share is 0 when nothing was received.
std::string CanErrorLabelText(int32_t errorFrames, int32_t rxFrames);
// The bus load, lamps and error label are shown only for these adapter
// libraries (CanApi).
bool CanApiShowsBusDetails(int canApi);

// --- Timer cadence -------------------------------------------------------------

// Frames are drained on every tick; the page is refreshed on every 11th.
// While the oscilloscope's drain or the labelling graph's acquisition runs a
// tick does nothing at all.
class CanMonitorCadence {
public:
  enum Action { Nothing, Drain, DrainAndRefresh };
  Action Tick(bool suppressed);
  int Count() const { return tick_; }
  void Reset() { tick_ = 0; }

private:
  int tick_ = 0; // CanMonitorTick
};

// --- Filter dialog ---------------------------------------------------------------

using CanFilterChecks = std::array<bool, CanIdCount>;
// "&Set" (check true) or "&Unset" (check false) over From..To, both read as
// hexadecimal: From below 0 counts as 0, To above 0x7FF as 0x7FF. From above
// To, or a bound that holds no hexadecimal number, changes nothing. Returns
// true when the range was applied.
bool ApplyCanFilterRange(CanFilterChecks &checks, const std::string &from, const std::string &to,
                         bool check);
// The item text of identifier n: three upper-case hexadecimal digits.
std::string CanFilterItemText(int id);

// The identifier memo's lines.
extern const std::array<const char *, 15> CanIdMemoLines;

// --- Text exports ----------------------------------------------------------------

using CanTraceCells = std::array<std::string, 6>;
using CanSummaryLine = std::array<std::string, 7>;

inline constexpr const char *kCanTraceExportHeader = "Nr.  Avg T./ms Dir   Id   Len  Data\n";
inline constexpr const char *kCanSummaryExportHeader =
    "Nr.    Avg T./ms Dir Id  Len Data                      : Description\n";
std::string CanTraceExportLine(const CanTraceCells &cells);
std::string CanSummaryExportLine(const CanSummaryLine &cells);
// The whole file text.
std::string CanTraceExportText(const std::vector<CanTraceCells> &rows);
std::string CanSummaryExportText(const std::vector<CanSummaryLine> &lines);
// Creates (or truncates) the file and writes the text (LF line ends). False
// when the file could not be created, written or closed; `created` tells
// the first failure from the others.
bool WriteCanExportFile(const std::string &path, const std::string &text, bool *created);

// Messages.
inline constexpr const char *kTextCanSendError = "Error Sending CAN Message!";
inline constexpr const char *kTextCanFrameSyntax =
    "Invalid CAN frame! Syntax: ID (Hex)  D1 D2..D8 Data (Hex)";
inline constexpr const char *kTextCanIdTooLarge =
    "CAN identifier out of range! Standard identifiers go from 000 to 7FF (Hex).";
inline constexpr const char *kTextCanBufferFull =
    "Message Buffer Full! Clear messages to start new collection.";
inline constexpr const char *kTextCanNoErrorFrame = "No further error frame found!";
inline constexpr const char *kTextCanCreateError = "Error Creating Text File!";
inline constexpr const char *kTextCanWriteError = "Error Writing Text File!";
inline constexpr const char *kTextCanSaved = "CAN Messages saved succesfully!";

} // namespace tavrin
