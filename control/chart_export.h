#pragma once
// What the chart dialogs do apart from their widgets: the value fields of an
// axis range (a comma taken as the decimal point, a bound that is no number
// keeping its previous value, the minimum kept below the maximum), their
// "0.###" form, and the export of series data as a text or HTML table or an
// Excel worksheet, streamed to a file written beside the target and renamed
// over it, so that a failed export (full disk) keeps an earlier file and says
// why.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// Up to three decimals, no trailing zeros, C locale ("9.999", "1.5", "-3").
std::string FormatAxisValue(double v);
// A value field: its first ',' becomes '.' (in `text`, which the field then
// shows), then the text is read as a single-precision number. False (value
// unchanged) when it is no number.
bool ParseAxisField(std::string &text, double *value);
// The range the two fields give: each bound that is no number keeps its
// previous value; a minimum that is not below the maximum becomes the
// maximum - 0.001.
struct AxisBounds {
  double Min, Max;
};
AxisBounds AxisBoundsFromFields(std::string &minText, std::string &maxText, AxisBounds previous);

// One series as the export reads it: point i of Count().
struct ExportSeries {
  std::string Title;
  std::function<size_t()> Count;
  std::function<void(size_t i, double *x, double *y)> Point;
};
enum class ExportFormat { Text, Html, Excel };
// A header line (row number, then the X and Y of each series by title) and
// one line per point index, the series side by side (a shorter series'
// cells empty). True on success; false with `error` (nothing replaced).
//
// Excel is an Office Open XML workbook (".xlsx", written with libxlsxwriter,
// which is loaded at the first such export; without it the export fails and
// says so) with one sheet "Chart": the same table, titles as text (malformed UTF-8 as
// '?', control characters as blanks), values as numbers, a value that is no
// finite number as text ("nan", "inf"). Rows are streamed. A sheet holds at
// most kExcelMaxRows rows and kExcelMaxColumns columns: an export that needs
// more is refused with kMsgExportTooLarge before any file is touched.
bool ExportChartData(const std::string &path, ExportFormat format,
                     const std::vector<ExportSeries> &series, std::string *error);

inline constexpr const char *kMsgExportFailed = "Error! Unable to write the export file!";
inline constexpr size_t kExcelMaxRows = 1048576;
inline constexpr size_t kExcelMaxColumns = 16384;
inline constexpr const char *kMsgExportTooLarge =
    "Error! An Excel sheet holds at most 1048575 points and 8191 series: export as text or HTML.";

} // namespace tavrin
