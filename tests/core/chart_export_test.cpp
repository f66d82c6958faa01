// The Excel export of chart data: the workbook read back cell by cell (its
// ZIP entries inflated and their CRCs checked), the title texts, the sheet's
// limits, and an export that fails keeping the earlier file.

#include "control/chart_export.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

// A file that cannot be opened reads as an empty string, which Unzip then reports as having no end
// of central directory.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream is closed at the end of the statement, so the data is in the file before
// the caller goes on.
void WriteAll(const std::string &path, const std::string &data) {
  std::ofstream(path, std::ios::binary) << data;
}

// --- A small reader of the workbook ---------------------------------------------------

uint32_t Le(const std::string &b, size_t at, int bytes) {
  // Starts at the highest address, since ZIP stores the low byte first: the bytes 50 4B give
  // 0x4B50. at() throws on a truncated file instead of reading past its end.
  uint32_t v = 0;
  for (int k = bytes - 1; k >= 0; --k)
    v = v << 8 | uint8_t(b.at(at + size_t(k)));
  return v;
}

// The entries of a ZIP file by name, inflated; "" in *error when all is well
// (every entry's CRC checked).
std::map<std::string, std::string> Unzip(const std::string &zip, std::string *error) {
  std::map<std::string, std::string> out;
  // Searched from the back, because the record closes the archive and the same four bytes might
  // turn up by chance in packed data. Its fixed part is 22 bytes long, hence the size check.
  const size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
  if (eocd == std::string::npos || eocd + 22 > zip.size()) {
    *error = "no end of central directory";
    return out;
  }
  const uint32_t entries = Le(zip, eocd + 10, 2);
  // The central directory's offset; from here on, at walks from one directory entry to the next.
  size_t at = Le(zip, eocd + 16, 4);
  for (uint32_t e = 0; e < entries; ++e) {
    if (Le(zip, at, 4) != 0x02014b50) {
      *error = "bad central directory entry";
      return out;
    }
    const uint32_t method = Le(zip, at + 10, 2), crc = Le(zip, at + 16, 4);
    // The sizes come from the central directory and not from the local header, where a writer that
    // streams its output may leave them zero.
    const uint32_t packed = Le(zip, at + 20, 4), size = Le(zip, at + 24, 4);
    const uint32_t nameLen = Le(zip, at + 28, 2), extraLen = Le(zip, at + 30, 2),
                   commentLen = Le(zip, at + 32, 2), local = Le(zip, at + 42, 4);
    const std::string name = zip.substr(at + 46, nameLen);
    // The fixed part of an entry is 46 bytes, followed by name, extra field and comment. Leaving
    // out one of the three lengths would put the next signature check in the wrong place.
    at += 46 + nameLen + extraLen + commentLen;
    if (Le(zip, local, 4) != 0x04034b50) {
      *error = "bad local header of " + name;
      return out;
    }
    // The lengths of name and extra field are read again from the local header, whose extra field
    // may differ in size from the one in the directory.
    const size_t data = local + 30 + Le(zip, local + 26, 2) + Le(zip, local + 28, 2);
    std::string body(size, '\0');
    if (method == 0) {
      body = zip.substr(data, packed);
    } else if (method == 8) {
      z_stream zs{};
      // The negative window size selects raw deflate: ZIP entries carry no zlib header or trailer.
      inflateInit2(&zs, -MAX_WBITS);
      zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zip.data() + data));
      zs.avail_in = packed;
      zs.next_out = reinterpret_cast<Bytef *>(body.data());
      zs.avail_out = size;
      // Input and output are both complete, so one call must reach the end of the stream. Together
      // with the size check this catches data that ends early as well as data longer than the
      // directory says. The stream is released before the result is judged, so the error return
      // leaks nothing.
      const int r = inflate(&zs, Z_FINISH);
      inflateEnd(&zs);
      if (r != Z_STREAM_END || zs.total_out != size) {
        *error = "cannot inflate " + name;
        return out;
      }
    } else {
      *error = "unknown method in " + name;
      return out;
    }
    // Taken over the inflated bytes, as ZIP defines it, for stored and deflated entries alike.
    if (crc32(0, reinterpret_cast<const Bytef *>(body.data()), uInt(body.size())) != crc) {
      *error = "CRC of " + name;
      return out;
    }
    out[name] = std::move(body);
  }
  return out;
}

// One cell as read back or as expected: either a text in label or a number, told apart by the text
// flag.
struct Cell {
  bool text = false;
  double number = 0;
  std::string label;
  // Numbers are compared by their bytes, so -0.0 differs from 0.0 and every digit has to survive
  // the trip through the file. The number of a text cell is ignored.
  bool operator==(const Cell &o) const {
    return text == o.text && label == o.label &&
           (text || std::memcmp(&number, &o.number, sizeof number) == 0);
  }
};
Cell Num(double v) { return {false, v, {}}; }
Cell Text(std::string s) { return {true, 0, std::move(s)}; }
// GoogleTest finds this by name when it prints a Cell in a failed comparison.
void PrintTo(const Cell &c, std::ostream *os) {
  if (c.text)
    *os << "text \"" << c.label << "\"";
  else
    *os << "number " << c.number;
}

std::string Unescape(std::string s) {
  // The ampersand stands last: if it were replaced first, the escaped text &amp;lt; would turn
  // into &lt; and then wrongly into a less-than sign.
  const std::pair<const char *, char> map[] = {
      {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
  for (const auto &[from, to] : map)
    for (size_t at; (at = s.find(from)) != std::string::npos;)
      s.replace(at, std::strlen(from), 1, to);
  return s;
}

// The text between `open`'s end ('>') and `close`, from `from`.
std::string Between(const std::string &x, size_t from, const char *open, const char *close,
                    size_t limit) {
  // An opening found at or after limit belongs to a later cell, so the result is empty, just as
  // when there is none.
  const size_t a = x.find(open, from);
  if (a == std::string::npos || a >= limit)
    return {};
  // Goes on to the closing bracket of the opening tag, so attributes in the tag do not end up in
  // the text.
  const size_t b = x.find('>', a) + 1, c = x.find(close, b);
  return c == std::string::npos ? std::string() : x.substr(b, c - b);
}

struct Sheet {
  std::string error; // empty: well formed
  std::vector<std::string> names;
  // Keyed by row and column, both counted from 0, so the header is row 0 and cell A1 is {0, 0}.
  std::map<std::pair<unsigned, unsigned>, Cell> cells;
};

Sheet ReadWorkbook(const std::string &path) {
  Sheet sh;
  const auto files = Unzip(ReadAll(path), &sh.error);
  if (!sh.error.empty())
    return sh;
  if (!files.count("xl/workbook.xml") || !files.count("xl/worksheets/sheet1.xml")) {
    sh.error = "not a workbook";
    return sh;
  }
  const std::string &book = files.at("xl/workbook.xml");
  // The step by one moves off the tag just found; without it find would return the same position
  // for ever.
  for (size_t at = 0; (at = book.find("<sheet ", at)) != std::string::npos; ++at)
    sh.names.push_back(Between(book, at, "name=\"", "\"", book.size()).empty()
                           ? std::string()
                           : book.substr(book.find("name=\"", at) + 6,
                                         book.find('"', book.find("name=\"", at) + 6) -
                                             book.find("name=\"", at) - 6));
  // The strings are kept in file order, because a cell of type s holds only an index into this
  // list. The part is optional: a workbook may write its texts into the cells.
  std::vector<std::string> shared;
  if (files.count("xl/sharedStrings.xml")) {
    const std::string &ss = files.at("xl/sharedStrings.xml");
    for (size_t at = 0; (at = ss.find("<si>", at)) != std::string::npos; ++at)
      shared.push_back(Unescape(Between(ss, at, "<t", "</t>", ss.size())));
  }
  const std::string &x = files.at("xl/worksheets/sheet1.xml");
  for (size_t at = 0; (at = x.find("<c r=\"", at)) != std::string::npos;) {
    const size_t refEnd = x.find('"', at + 6);
    const std::string ref = x.substr(at + 6, refEnd - at - 6);
    const size_t tagEnd = x.find('>', at);
    // A self-closed cell ends with its own tag. Looking for the closing tag there would run into
    // the next cell and take over that cell's value.
    const size_t end = x[tagEnd - 1] == '/' ? tagEnd : x.find("</c>", at);
    const std::string tag = x.substr(at, tagEnd - at);
    unsigned col = 0, row = 0;
    size_t k = 0;
    // The column letters are a number in base 26 with A as 1: AB is 1 * 26 + 2 = 28. For AB12 the
    // position becomes row 11, column 27 after the step to counting from 0.
    for (; k < ref.size() && std::isalpha(static_cast<unsigned char>(ref[k])); ++k)
      col = col * 26 + unsigned(ref[k] - 'A' + 1);
    row = unsigned(std::strtoul(ref.c_str() + k, nullptr, 10));
    const std::pair<unsigned, unsigned> pos{row - 1, col - 1};
    // Noted as an error, though reading goes on, so a doubled cell fails the test even when both
    // values agree.
    if (sh.cells.count(pos))
      sh.error = "cell " + ref + " twice";
    // A text may be stored inline, as a formula's string result or as a shared index, and the
    // tests accept each form. The rest counts as a number; a cell without a value would read as 0,
    // which differs from an absent cell.
    if (tag.find("t=\"inlineStr\"") != std::string::npos)
      sh.cells[pos] = Text(Unescape(Between(x, at, "<t", "</t>", end)));
    else if (tag.find("t=\"str\"") != std::string::npos)
      sh.cells[pos] = Text(Unescape(Between(x, at, "<v", "</v>", end)));
    else if (tag.find("t=\"s\"") != std::string::npos)
      sh.cells[pos] = Text(shared.at(std::stoul(Between(x, at, "<v", "</v>", end))));
    else
      sh.cells[pos] = Num(std::strtod(Between(x, at, "<v", "</v>", end).c_str(), nullptr));
    at = end;
  }
  return sh;
}

ExportSeries Series(std::string title, std::vector<std::pair<double, double>> pts) {
  // Shared by both callbacks and by copies of the series, so the points outlive this function.
  auto data = std::make_shared<std::vector<std::pair<double, double>>>(std::move(pts));
  ExportSeries s;
  s.Title = std::move(title);
  s.Count = [data] { return data->size(); };
  s.Point = [data](size_t i, double *x, double *y) {
    *x = data->at(i).first; // at(): a read past the end fails the test
    *y = data->at(i).second;
  };
  return s;
}

// A series of n points (i, -i) without storing them.
ExportSeries Ramp(std::string title, size_t n) {
  ExportSeries s;
  s.Title = std::move(title);
  s.Count = [n] { return n; };
  s.Point = [n](size_t i, double *x, double *y) {
    // The exporter may ask only for points below Count; nothing is stored here that would catch a
    // wrong index by itself.
    EXPECT_LT(i, n);
    *x = double(i);
    *y = -double(i);
  };
  return s;
}

TEST(ChartExportExcelTest, WorkbookHoldsTheTableCellByCell) {
  test::TempDir dir;
  const std::string path = dir / "chart.xlsx";
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The lengths 3, 1 and 0 differ on purpose: the index column must follow the longest series, and
  // a series without points still gets its two header cells.
  const std::vector<ExportSeries> series = {
      Series("Speed <rpm> & more", {{0, 1.5}, {0.125, -2.25e-7}, {0.25, 1e300}}),
      Series("Strom \xC3\xA4 \xE2\x82\xAC \xE7\x94\xB5", {{-0.0, nan}}),
      Series("", {}),
  };
  std::string error;
  ASSERT_TRUE(ExportChartData(path, ExportFormat::Excel, series, &error)) << error;
  // The export is written to a .part file beside the target, which must be gone after success.
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));

  const Sheet sh = ReadWorkbook(path);
  ASSERT_EQ(sh.error, "");
  EXPECT_EQ(sh.names, std::vector<std::string>{"Chart"});
  // Point i of series k belongs in row i + 1, columns 2k + 1 and 2k + 2. The one point of the
  // second series, k = 1, is thus at {1, 3} and {1, 4}.
  const std::map<std::pair<unsigned, unsigned>, Cell> want = {
      {{0, 0}, Text("Index")},
      {{0, 1}, Text("Speed <rpm> & more X")},
      {{0, 2}, Text("Speed <rpm> & more Y")},
      {{0, 3}, Text("Strom \xC3\xA4 \xE2\x82\xAC \xE7\x94\xB5 X")}, // UTF-8 kept
      {{0, 4}, Text("Strom \xC3\xA4 \xE2\x82\xAC \xE7\x94\xB5 Y")},
      {{0, 5}, Text(" X")},
      {{0, 6}, Text(" Y")},
      {{1, 0}, Num(0)},
      {{1, 1}, Num(0)},
      {{1, 2}, Num(1.5)},
      {{1, 3}, Num(-0.0)},
      {{1, 4}, Text("nan")}, // no number a cell can hold
      {{2, 0}, Num(1)},
      {{2, 1}, Num(0.125)},
      {{2, 2}, Num(-2.25e-7)},
      {{3, 0}, Num(2)},
      {{3, 1}, Num(0.25)},
      {{3, 2}, Num(1e300)},
  };
  EXPECT_EQ(sh.cells, want); // the shorter series' cells absent, not zero
}

TEST(ChartExportExcelTest, TitleTextConversion) {
  // Each byte that is not part of valid UTF-8 becomes one question mark, so the three bytes of the
  // surrogate give three. The literal holding FF is split because the b after it would otherwise
  // be read as another hex digit.
  struct Case {
    std::string title, stored; // stored: the X header cell
  } cases[] = {
      {"\xC3\xBF\xE2\x80\x93", "\xC3\xBF\xE2\x80\x93 X"}, // valid UTF-8 kept
      {"a\xFF" "b\xC3", "a?b? X"},                        // malformed and truncated
      {"\xC0\xAF", "?? X"},                               // an overlong '/'
      {"\xED\xA0\x80", "??? X"},                          // a surrogate
      {"\xF0\x9F\x98\x80!", "\xF0\x9F\x98\x80! X"},       // outside the BMP
      {"tab\there\nline", "tab here line X"},             // controls as blanks
  };
  test::TempDir dir;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stored);
    const std::string path = dir / "t.xlsx";
    std::string error;
    ASSERT_TRUE(ExportChartData(path, ExportFormat::Excel, {Series(c.title, {{1, 2}})}, &error))
        << error;
    const Sheet sh = ReadWorkbook(path);
    ASSERT_EQ(sh.error, "");
    EXPECT_EQ(sh.cells.at({0, 1}), Text(c.stored));
  }
  // A cell holds 32767 bytes: a longer text is cut between two characters
  // (here before the euro sign that would end at byte 32768).
  const std::string path = dir / "long.xlsx";
  std::string error;
  // 32765 + 3 = 32768 bytes, one too many, so the euro sign goes as a whole. The X suffix falls to
  // the same cut, which is why only the letters z remain.
  std::string title = std::string(32765, 'z') + "\xE2\x82\xAC";
  ASSERT_TRUE(ExportChartData(path, ExportFormat::Excel, {Series(title, {{1, 2}})}, &error))
      << error;
  const Sheet sh = ReadWorkbook(path);
  ASSERT_EQ(sh.error, "");
  const std::string &cut = sh.cells.at({0, 1}).label;
  EXPECT_EQ(cut.size(), 32765u);
  EXPECT_EQ(cut.find_first_not_of('z'), std::string::npos);
}

TEST(ChartExportExcelTest, SheetLimits) {
  test::TempDir dir;
  const std::string path = dir / "big.xlsx";
  std::string error;

  // More rows than an old sheet held, streamed from a series that stores none.
  ASSERT_TRUE(ExportChartData(path, ExportFormat::Excel, {Ramp("S", 70000), Ramp("T", 2)}, &error))
      << error;
  const Sheet sh = ReadWorkbook(path);
  ASSERT_EQ(sh.error, "");
  // Point 69999 is in row 70000, since the header takes row 0.
  EXPECT_EQ(sh.cells.at({70000, 0}), Num(69999));
  EXPECT_EQ(sh.cells.at({70000, 2}), Num(-69999.0));
  // The second series has points in rows 1 and 2 only, so its X column must be empty from row 3
  // on.
  EXPECT_EQ(sh.cells.count({3, 3}), 0u);
  const std::string before = ReadAll(path);

  // Beyond the sheet's rows or columns the export is refused, the earlier
  // file untouched.
  const std::vector<ExportSeries> cases[] = {
      {Ramp("long", kExcelMaxRows)},
      std::vector<ExportSeries>((kExcelMaxColumns - 1) / 2 + 1, Ramp("s", 1)),
  };
  // The first case has as many points as the sheet has rows, and the header makes it one too many.
  // The second has one series more than fits beside the index column: with 7 columns, (7 - 1) / 2
  // = 3 series would fit and a fourth would need 9.
  for (const auto &series : cases) {
    error.clear();
    EXPECT_FALSE(ExportChartData(path, ExportFormat::Excel, series, &error));
    EXPECT_EQ(error, kMsgExportTooLarge);
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  }
}

TEST(ChartExportExcelTest, FailedWriteKeepsTheEarlierFile) {
  test::TempDir dir;
  const std::string path = dir / "chart.xlsx";
  WriteAll(path, "earlier export");
  const std::vector<ExportSeries> series = {Ramp("S", 3000)};

  // The file beside the target on a full disk (writes to /dev/full fail).
  ASSERT_EQ(::symlink("/dev/full", (path + ".part").c_str()), 0);
  std::string error;
  EXPECT_FALSE(ExportChartData(path, ExportFormat::Excel, series, &error));
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; the text after the prefix must name the target.
  EXPECT_EQ(error.rfind(kMsgExportFailed, 0), 0u) << error;
  EXPECT_NE(error.find(path), std::string::npos);
  EXPECT_EQ(ReadAll(path), "earlier export");
  // symlink_status looks at the link itself, so this checks that the link was removed, whatever
  // became of its target.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".part")));

  // A folder that does not exist.
  error.clear();
  // Here the .part file cannot even be created, and the same message prefix is expected.
  EXPECT_FALSE(ExportChartData(dir / "missing/chart.xlsx", ExportFormat::Excel, series, &error));
  EXPECT_EQ(error.rfind(kMsgExportFailed, 0), 0u) << error;

  // Once writing works again the export replaces the file.
  ASSERT_TRUE(ExportChartData(path, ExportFormat::Excel, series, &error)) << error;
  EXPECT_EQ(ReadWorkbook(path).error, "");
}

} // namespace
} // namespace tavrin
