/*
 * Converts between the CAN monitor's data and its text: typed frames and filter bounds are parsed,
 * counters become table cells, and rows become export files. HexWord reads the numbers for both
 * the free frame and the filter bounds, and each caller then applies its own range check.
 * CanSummaryCells returns the same seven-string array that CanSummaryExportLine takes, so a line
 * passes from counters to file unchanged. Only CanMonitorCadence keeps state between calls; the
 * other functions work on their arguments alone.
 */
#include "service/can_monitor.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "link/can_libs.h"

namespace tavrin {

namespace {

constexpr unsigned long long kHexWordMax = 0xFFFFFFFFull;

// One blank-separated word read as "%x" reads it: an optional sign, an
// optional "0x", hexadecimal digits. False when it is not such a number. A
// value beyond 32 bits is kept above them (never wrapped into range), so a
// caller's range check refuses it.
bool HexWord(const std::string &word, long long *value) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+'))
    negative = word[i++] == '-';
  // The prefix test needs two characters, so a lone "0" is still read as a digit, while "0x" with
  // nothing after it is refused below.
  if (i + 1 < word.size() && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X'))
    i += 2;
  if (i >= word.size())
    return false;
  unsigned long long v = 0;
  for (; i < word.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (!std::isxdigit(c))
      return false;
    const int d = std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10;
    // v stops growing once it passes 32 bits, so a long word cannot overflow it: "1FFFFFFFF00"
    // stays at 0x1FFFFFFFF. The remaining characters are still checked for being hexadecimal.
    if (v <= kHexWordMax)
      v = (v << 4) | static_cast<unsigned>(d);
  }
  *value = negative ? -static_cast<long long>(v) : static_cast<long long>(v);
  return true;
}

// Each byte is followed by a blank, the last one too; buf holds exactly two digits, the blank and
// the terminator.
std::string DataText(const uint8_t *data, int len) {
  std::string out;
  char buf[4];
  for (int i = 0; i < len && i < 8; ++i) {
    std::snprintf(buf, sizeof buf, "%02X ", data[i]);
    out += buf;
  }
  return out;
}

std::string Format(const char *fmt, const char *const *cells, int n) {
  // Every format here takes n string arguments.
  char buf[512];
  // Every count other than 6 reads seven cells, so a new count needs its own case. A result longer
  // than 511 characters is cut to fit buf.
  switch (n) {
  case 6:
    std::snprintf(buf, sizeof buf, fmt, cells[0], cells[1], cells[2], cells[3], cells[4],
                  cells[5]);
    break;
  default:
    std::snprintf(buf, sizeof buf, fmt, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5],
                  cells[6]);
    break;
  }
  return buf;
}

} // namespace

FreeFrameParse ParseFreeFrame(const std::string &text, FreeFrame *frame) {
  std::istringstream in(text);
  std::string word;
  long long values[9];
  int read = 0;
  while (read < 9 && in >> word) {
    if (!HexWord(word, &values[read]))
      break;
    ++read;
  }
  // When only blanks were given the extraction never stores anything, so word is still empty;
  // otherwise it holds the word that HexWord refused.
  if (read == 0)
    return word.empty() ? FreeFrameParse::Empty : FreeFrameParse::NoNumber;
  if (values[0] < 0 || values[0] > 0x7FF)
    return FreeFrameParse::IdTooLarge;
  // Negative data values pass down to minus the 32-bit maximum; the mask below then takes their
  // low byte, so "-1" sends FF.
  for (int i = 1; i < read; ++i)
    if (values[i] > static_cast<long long>(kHexWordMax) ||
        values[i] < -static_cast<long long>(kHexWordMax))
      return FreeFrameParse::DataTooLarge;
  FreeFrame f;
  f.Id = static_cast<int>(values[0]);
  // The identifier is one of the values read. "123 1FF zz 5" stops at zz with read 2, giving Id
  // 0x123, Length 1 and Data[0] 0xFF.
  f.Length = read - 1;
  for (int i = 0; i < f.Length; ++i)
    f.Data[i] = static_cast<uint8_t>(values[i + 1] & 0xFF);
  *frame = f;
  return FreeFrameParse::Ok;
}

std::string AveragePeriodText(int32_t count, int32_t firstMs, int32_t lastMs) {
  if (count < 2)
    return "----";
  // The subtraction is done in 64 bits because two int32_t times can lie further apart than an
  // int32_t holds. Five frames from 1000 to 1043 ms have four gaps: 43 / 4 gives "10".
  const int64_t span = static_cast<int64_t>(lastMs) - firstMs;
  return std::to_string(span / (count - 1));
}

std::array<std::string, 7> CanSummaryCells(int id, const CanIdStat &s) {
  std::array<std::string, 7> c;
  c[0] = std::to_string(s.Count);
  c[1] = AveragePeriodText(s.Count, s.FirstMs, s.LastMs);
  c[2] = s.Direction ? "Tx" : "Rx";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(id));
  c[3] = buf;
  // The clamped length is used for both the shown number and DataText, so the two cells agree.
  const int len = s.Length < 0 ? 0 : (s.Length > 8 ? 8 : s.Length);
  c[4] = std::to_string(len);
  c[5] = s.Remote ? std::string("RTR") : DataText(s.Data, len);
  // strnlen stops at the end of the array, so a description that fills it without a terminator is
  // still read within bounds.
  c[6] = std::string(s.Description, strnlen(s.Description, sizeof s.Description));
  return c;
}

// Cell 5, the data column, stays empty, and the length is shown as counted, without the clamp of
// CanSummaryCells.
std::array<std::string, 7> CanErrorSummaryCells(const CanIdStat &e) {
  std::array<std::string, 7> c;
  c[0] = std::to_string(e.Count);
  c[1] = AveragePeriodText(e.Count, e.FirstMs, e.LastMs);
  c[2] = e.Direction ? "Tx" : "Rx";
  c[3] = "Error";
  c[4] = std::to_string(e.Length);
  c[6] = "Error Frame";
  return c;
}

std::string CanErrorLabelText(int32_t errorFrames, int32_t rxFrames) {
  // The zero test keeps the division defined before the first frame arrives. With 3 errors and 200
  // received frames the label reads "3 (1.50 %)".
  const float share =
      rxFrames == 0 ? 0.0f : static_cast<float>(errorFrames) * 100.0f / static_cast<float>(rxFrames);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d (%0.2f %%)", errorFrames, static_cast<double>(share));
  return buf;
}

bool CanApiShowsBusDetails(int canApi) { return canApi == CanApiVci2 || canApi == CanApiVci3; }

CanMonitorCadence::Action CanMonitorCadence::Tick(bool suppressed) {
  if (suppressed)
    return Nothing;
  // tick_ runs from 0 to 10: ten calls return Drain, the next one refreshes and restarts the
  // count. Suppressed calls return earlier and leave the count where it was.
  if (tick_ < 10) {
    ++tick_;
    return Drain;
  }
  tick_ = 0;
  return DrainAndRefresh;
}

bool ApplyCanFilterRange(CanFilterChecks &checks, const std::string &fromText,
                         const std::string &toText, bool check) {
  std::istringstream a(fromText), b(toText);
  std::string fw, tw;
  long long from = 0, to = 0;
  if (!(a >> fw) || !(b >> tw) || !HexWord(fw, &from) || !HexWord(tw, &to))
    return false;
  // Both clamps must come before the loop, since n indexes checks directly. "7F0" to "FFFF"
  // changes 0x7F0 to 0x7FF; a range wholly outside the identifiers ends with from above to and is
  // refused.
  if (from < 0)
    from = 0;
  if (to > CanIdCount - 1)
    to = CanIdCount - 1;
  if (from > to)
    return false;
  for (long long n = from; n <= to; ++n)
    checks[static_cast<size_t>(n)] = check;
  return true;
}

std::string CanFilterItemText(int id) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(id & 0x7FF));
  return buf;
}

const std::array<const char *, 15> CanIdMemoLines = {
    "000H        -> NMT",        "080H        -> SYNC",      "081H - 0FFH -> EMCY",
    "100H        -> Time Stamp", "181H - 1FFH -> TxPDO1",    "201H - 27FH -> RxPDO1",
    "281H - 2FFH -> TxPDO2",     "301H - 37FH -> RxPDO2",    "381H - 3FFH -> TxPDO3",
    "401H - 47FH -> RxPDO3",     "481H - 4FFH -> TxPDO4",    "501H - 57FH -> RxPDO4",
    "581H - 5FFH -> TxSDO1",     "601H - 67FH -> RxSDO1",    "701H - 77FH -> NodeGuard",
};

std::string CanTraceExportLine(const CanTraceCells &cells) {
  const char *p[6];
  for (int i = 0; i < 6; ++i)
    p[i] = cells[static_cast<size_t>(i)].c_str();
  return Format("%-6s %-7s %-5s %-5s %s   %s\n", p, 6);
}

std::string CanSummaryExportLine(const CanSummaryLine &cells) {
  const char *p[7];
  for (int i = 0; i < 7; ++i)
    p[i] = cells[static_cast<size_t>(i)].c_str();
  return Format("%-6s %-7s %-5s %-5s %s %-25s : %s\n", p, 7);
}

std::string CanTraceExportText(const std::vector<CanTraceCells> &rows) {
  std::string out = kCanTraceExportHeader;
  for (const CanTraceCells &r : rows)
    out += CanTraceExportLine(r);
  return out;
}

std::string CanSummaryExportText(const std::vector<CanSummaryLine> &lines) {
  std::string out = kCanSummaryExportHeader;
  for (const CanSummaryLine &l : lines)
    out += CanSummaryExportLine(l);
  return out;
}

bool WriteCanExportFile(const std::string &path, const std::string &text, bool *created) {
  if (created)
    *created = false;
  std::FILE *f = std::fopen(path.c_str(), "w");
  if (!f)
    return false;
  // Set before anything is written, so false with *created true means that the file exists but its
  // text may be incomplete.
  if (created)
    *created = true;
  const size_t written = std::fwrite(text.data(), 1, text.size(), f);
  const bool writeOk = written == text.size() && std::fflush(f) == 0 && !std::ferror(f);
  // Closing has its own statement so that it also happens after a failed write; its result counts
  // because buffered data can still fail to reach the file at that point.
  const bool closeOk = std::fclose(f) == 0;
  return writeOk && closeOk;
}

} // namespace tavrin
