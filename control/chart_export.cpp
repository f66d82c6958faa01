/*
 * Converts axis values between text and numbers and exports chart series as a table.
 * ExportChartData writes to a temporary file beside the target, either through WriteWorkbook or
 * line by line through stdio, then syncs it to disk and has ReplaceWithTemporary rename it over
 * the target. That order matters: the target is touched by the final rename alone, so an error
 * before it leaves an earlier export as it was. The first error met is the one reported.
 */
#include "control/chart_export.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <type_traits>
#include <unistd.h>

#include <xlsxwriter.h>

namespace tavrin {

namespace {

// Numbers in the C locale whatever the program's locale is.
std::string FormatNumber(double v, int decimals) {
  // Fixed spellings, because printf may print a NaN whose sign bit is set as "-nan".
  if (!std::isfinite(v))
    return std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf");
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  for (char *p = buf; *p; ++p) // a locale's decimal comma
    if (*p == ',')
      *p = '.';
  std::string s = buf;
  // Zeros are stripped only behind a decimal point: 1.500 becomes 1.5 and 2.000 becomes 2, while
  // 100 printed without decimals keeps its zeros.
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0')
      s.pop_back();
    if (!s.empty() && s.back() == '.')
      s.pop_back();
  }
  // A small negative value can round to minus zero: -0.0001 with three decimals prints as -0.000,
  // which the stripping leaves as -0.
  if (s == "-0")
    s = "0";
  return s;
}

std::string HtmlEscape(const std::string &s) {
  std::string out;
  for (char c : s) {
    switch (c) {
    case '<': out += "&lt;"; break;
    case '>': out += "&gt;"; break;
    case '&': out += "&amp;"; break;
    case '"': out += "&quot;"; break;
    default: out += c;
    }
  }
  return out;
}

// A tab or line break inside a title would start a new column or row of the tab-separated table.
std::string TextCell(const std::string &s) {
  std::string out = s;
  std::replace(out.begin(), out.end(), '\t', ' ');
  std::replace(out.begin(), out.end(), '\n', ' ');
  std::replace(out.begin(), out.end(), '\r', ' ');
  return out;
}

// --- Workbook ------------------------------------------------------------------------------

// A title as a workbook cell takes it: valid UTF-8 ('?' for a malformed
// byte), control characters as blanks (XML holds none of them), at most the
// 32767 bytes a cell holds, cut between two characters.
std::string WorkbookText(const std::string &utf8) {
  constexpr size_t kCellTextMax = 32767;
  std::string out;
  size_t i = 0;
  const size_t n = utf8.size();
  while (i < n && out.size() < kCellTextMax) {
    const unsigned char c = static_cast<unsigned char>(utf8[i]);
    uint32_t cp = 0;
    size_t len = 0;
    // The high bits of the lead byte give the sequence length, the rest the first bits of the code
    // point. A stray continuation byte or a byte from 0xF8 up matches no case, leaves len at 0 and
    // so counts as malformed.
    if (c < 0x80)
      cp = c, len = 1;
    else if ((c & 0xE0) == 0xC0)
      cp = c & 0x1F, len = 2;
    else if ((c & 0xF0) == 0xE0)
      cp = c & 0x0F, len = 3;
    else if ((c & 0xF8) == 0xF0)
      cp = c & 0x07, len = 4;
    bool ok = len != 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      const unsigned char cc = static_cast<unsigned char>(utf8[i + k]);
      if ((cc & 0xC0) != 0x80)
        ok = false;
      else
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point that needs len bytes, indexed by len. The bytes C0 80 decode to 0,
    // below 0x80, so they are overlong and come out as two question marks, one for each byte.
    static const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (ok && len > 1 && (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false; // overlong, beyond Unicode, or a surrogate
    if (!ok) {
      out += '?';
      ++i; // resynchronise on the next byte
      continue;
    }
    // The loop condition leaves room for the one byte of a blank. A longer character may not fit,
    // and then the text ends before it.
    if (cp < 0x20 || cp == 0x7F || (cp >= 0xFFFE && cp <= 0xFFFF))
      out += ' ';
    else if (out.size() + len <= kCellTextMax)
      out.append(utf8, i, len);
    else
      break;
    i += len;
  }
  return out;
}

// libxlsxwriter, loaded the first time a workbook is written: the program
// does not carry it (and the crypto library it brings) from its start.
struct WorkbookLibrary {
  decltype(&::workbook_new_opt) workbook_new_opt = nullptr;
  decltype(&::workbook_add_worksheet) workbook_add_worksheet = nullptr;
  decltype(&::worksheet_write_string) worksheet_write_string = nullptr;
  decltype(&::worksheet_write_number) worksheet_write_number = nullptr;
  decltype(&::workbook_close) workbook_close = nullptr;
  decltype(&::lxw_strerror) lxw_strerror = nullptr;
  bool complete = false;
};

const WorkbookLibrary &Workbooks() {
  // Runs once, and a failed load is remembered too: a library installed later is found after a
  // restart. The handle stays open because the function pointers need the library loaded.
  static const WorkbookLibrary lib = [] {
    WorkbookLibrary l;
    void *handle = dlopen("libxlsxwriter.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      handle = dlopen("libxlsxwriter.so", RTLD_NOW | RTLD_LOCAL);
    if (!handle)
      return l;
    auto get = [handle](auto &fn, const char *name) {
      fn = reinterpret_cast<std::remove_reference_t<decltype(fn)>>(dlsym(handle, name));
      return fn != nullptr;
    };
    // The chain stops at the first missing symbol, so complete means that all six pointers are
    // set.
    l.complete = get(l.workbook_new_opt, "workbook_new_opt") &&
                 get(l.workbook_add_worksheet, "workbook_add_worksheet") &&
                 get(l.worksheet_write_string, "worksheet_write_string") &&
                 get(l.worksheet_write_number, "worksheet_write_number") &&
                 get(l.workbook_close, "workbook_close") && get(l.lxw_strerror, "lxw_strerror");
    return l;
  }();
  return lib;
}

// The workbook into `file` (written by the library when it closes the
// workbook). Rows are streamed: the library keeps one row in memory at a
// time. False with a reason.
bool WriteWorkbook(const std::string &file, const std::vector<ExportSeries> &series, size_t rows,
                   std::string *reason) {
  const WorkbookLibrary &lib = Workbooks();
  if (!lib.complete) {
    *reason = "the workbook library (libxlsxwriter) cannot be loaded";
    return false;
  }
  lxw_workbook_options options{};
  // In this mode a row is flushed as soon as a later one is begun, so cells must be written in row
  // order, as the header and the loop below do.
  options.constant_memory = LXW_TRUE;
  lxw_workbook *book = lib.workbook_new_opt(file.c_str(), &options);
  if (!book) {
    *reason = std::strerror(errno ? errno : EIO);
    return false;
  }
  lxw_worksheet *sheet = lib.workbook_add_worksheet(book, "Chart");
  lxw_error err = sheet ? LXW_NO_ERROR : LXW_ERROR_MEMORY_MALLOC_FAILED;
  // Does nothing once err is set, so the first error survives to be reported.
  auto text = [&](size_t row, size_t col, const std::string &t) {
    if (err == LXW_NO_ERROR)
      err = lib.worksheet_write_string(sheet, lxw_row_t(row), lxw_col_t(col), WorkbookText(t).c_str(),
                                   nullptr);
  };
  auto number = [&](size_t row, size_t col, double v) {
    if (!std::isfinite(v)) { // a cell holds finite numbers only
      text(row, col, FormatNumber(v, 0));
      return;
    }
    if (err == LXW_NO_ERROR)
      err = lib.worksheet_write_number(sheet, lxw_row_t(row), lxw_col_t(col), v, nullptr);
  };
  text(0, 0, "Index");
  // Series k takes columns 1 + 2k and 2 + 2k beside the index in column 0; series 2 gets columns 5
  // and 6.
  for (size_t k = 0; k < series.size(); ++k) {
    text(0, 1 + 2 * k, series[k].Title + " X");
    text(0, 2 + 2 * k, series[k].Title + " Y");
  }
  for (size_t i = 0; i < rows && err == LXW_NO_ERROR; ++i) {
    number(i + 1, 0, double(i));
    for (size_t k = 0; k < series.size(); ++k) {
      if (i >= series[k].Count())
        continue; // a shorter series' cells stay empty
      double px = 0, py = 0;
      series[k].Point(i, &px, &py);
      number(i + 1, 1 + 2 * k, px);
      number(i + 1, 2 + 2 * k, py);
    }
  }
  // Needed after a failed cell as well, since this call frees the workbook. Its own error counts
  // only when there was none before.
  const lxw_error closed = lib.workbook_close(book); // writes the file, frees the workbook
  if (err == LXW_NO_ERROR)
    err = closed;
  if (err != LXW_NO_ERROR) {
    *reason = lib.lxw_strerror(err);
    return false;
  }
  return true;
}

// The finished temporary file `tmp` renamed over `path` unless writing it
// failed with `err`; on any failure the temporary file is removed. Returns
// the error (0: `path` replaced).
int ReplaceWithTemporary(const std::string &tmp, const std::string &path, int err) {
  // rename replaces an existing target in one step, so `path` names either the old file or the
  // finished new one.
  if (!err && std::rename(tmp.c_str(), path.c_str()) != 0)
    err = errno;
  if (err)
    ::unlink(tmp.c_str());
  return err;
}

} // namespace

std::string FormatAxisValue(double v) { return FormatNumber(v, 3); }

bool ParseAxisField(std::string &text, double *value) {
  // Changes the caller's text even when the parse then fails. With "1,234,5" the second comma
  // remains, strtof stops there and the field is refused.
  const size_t comma = text.find(',');
  if (comma != std::string::npos)
    text[comma] = '.';
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
    ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
    --e;
  const std::string t = text.substr(b, e - b);
  if (t.empty())
    return false;
  // strtof follows the locale's decimal point: read it by hand in "C" terms.
  const char *s = t.c_str();
  char *end = nullptr;
  std::string local = t;
  const struct lconv *lc = std::localeconv();
  // Under a comma locale "1.5" becomes "1,5" in a copy for strtof, while `text` keeps its point.
  if (lc && lc->decimal_point && std::strcmp(lc->decimal_point, ".") != 0) {
    const size_t dot = local.find('.');
    if (dot != std::string::npos)
      local.replace(dot, 1, lc->decimal_point);
    s = local.c_str();
  }
  errno = 0;
  const float f = std::strtof(s, &end);
  // Trailing characters as in "5 V" are refused, and so is overflow: 1e39 is too large for a float
  // and reads as infinity.
  if (end == s || *end != '\0' || !std::isfinite(f))
    return false;
  *value = double(f);
  return true;
}

AxisBounds AxisBoundsFromFields(std::string &minText, std::string &maxText, AxisBounds previous) {
  AxisBounds r = previous;
  // The results can be ignored because a failed parse leaves its bound at the previous value
  // copied above.
  ParseAxisField(minText, &r.Min);
  ParseAxisField(maxText, &r.Max);
  // Equal bounds are corrected too: 5 and 5 give 4.999 to 5.
  if (!(r.Min < r.Max))
    r.Min = r.Max - 0.001;
  return r;
}

bool ExportChartData(const std::string &path, ExportFormat format,
                     const std::vector<ExportSeries> &series, std::string *error) {
  // The row count is fixed here from the longest series. The loops still compare with Count()
  // before each Point call, so a series that shrinks meanwhile yields empty cells.
  size_t rows = 0;
  for (const auto &s : series)
    rows = std::max(rows, s.Count());
  // The header takes one row and the index one column. 8191 series need 16383 columns and pass;
  // 8192 would need 16385.
  if (format == ExportFormat::Excel &&
      (rows + 1 > kExcelMaxRows || 1 + 2 * series.size() > kExcelMaxColumns)) {
    if (error)
      *error = kMsgExportTooLarge; // refused before any file is touched
    return false;
  }
  // Same directory as the target, because rename cannot cross file systems.
  const std::string tmp = path + ".part";
  auto failWith = [&](const std::string &reason) {
    if (error)
      *error = std::string(kMsgExportFailed) + "\n" + path + ": " + reason;
    return false;
  };
  auto fail = [&](int err) { return failWith(std::strerror(err)); };
  if (format == ExportFormat::Excel) {
    std::string reason;
    if (!WriteWorkbook(tmp, series, rows, &reason)) {
      ::unlink(tmp.c_str());
      return failWith(reason);
    }
    int err = 0;
    // The library has already closed its file, so it is reopened just to be synced before the
    // rename.
    const int fd = ::open(tmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0)
      err = errno ? errno : EIO;
    if (fd >= 0)
      ::close(fd);
    err = ReplaceWithTemporary(tmp, path, err);
    return err ? fail(err) : true;
  }
  std::FILE *f = std::fopen(tmp.c_str(), "wb");
  if (!f)
    return fail(errno);
  bool bad = false;
  // After the first short write nothing more is written, and `bad` also ends the row loop.
  auto put = [&](const std::string &s) {
    if (!bad && std::fwrite(s.data(), 1, s.size(), f) != s.size())
      bad = true;
  };
  const bool html = format == ExportFormat::Html;
  std::string line;
  if (html) {
    put("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Chart</title></head>\n"
        "<body>\n<table border=\"1\">\n<tr><th>Index</th>");
  } else {
    put("Index");
  }
  for (const auto &s : series) {
    if (html)
      put("<th>" + HtmlEscape(s.Title) + " X</th><th>" + HtmlEscape(s.Title) + " Y</th>");
    else
      put("\t" + TextCell(s.Title) + " X\t" + TextCell(s.Title) + " Y");
  }
  put(html ? "</tr>\n" : "\n");
  for (size_t i = 0; i < rows && !bad; ++i) {
    line = html ? "<tr><td>" + std::to_string(i) + "</td>" : std::to_string(i);
    for (const auto &s : series) {
      // These stay empty past a series' end, but their cells are still written, which keeps later
      // series in their columns.
      std::string x, y;
      if (i < s.Count()) {
        double px = 0, py = 0;
        s.Point(i, &px, &py);
        x = FormatNumber(px, 6);
        y = FormatNumber(py, 6);
      }
      if (html)
        line += "<td>" + x + "</td><td>" + y + "</td>";
      else
        line += "\t" + x + "\t" + y;
    }
    line += html ? "</tr>\n" : "\n";
    put(line);
  }
  if (html)
    put("</table>\n</body></html>\n");
  int err = 0;
  if (bad)
    err = errno ? errno : ENOSPC;
  // fflush hands the stdio buffer to the system and fsync then puts it on disk; in the other order
  // the buffered rest would not be synced.
  if (!err && std::fflush(f) != 0)
    err = errno;
  if (!err && ::fsync(::fileno(f)) != 0)
    err = errno;
  // Closes the file whatever happened before, but its error does not displace an earlier one.
  if (std::fclose(f) != 0 && !err)
    err = errno;
  err = ReplaceWithTemporary(tmp, path, err);
  return err ? fail(err) : true;
}

} // namespace tavrin
