/*
 * Describes the graph's 24 channels, keeps their display settings in a text file and computes the
 * visible range of the time axis. Loading splits the text into lines and scans each into one
 * series, starting from the caller's settings. The time functions hold no state: they take typed
 * text or the current view and return a new value, or nothing when the input is unusable or the
 * move isn't possible.
 */
#include "labelling/lab_chart_config.h"

#include "control/signal_capture.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace tavrin {

namespace {
// The axis of 0 to 32 spans the sixteen two-unit bands in which the decoder stacks the digital
// signals.
constexpr LabChannel Digital(const char *name, uint8_t r, uint8_t g, uint8_t b) {
  return {name, r, g, b, 0, 32, true, false, "", false};
}
// An entry's position is its channel number in the samples and its line in the chart file, so the
// order must stay: entries 5 to 12 are the bits of the first signal byte, 13 to 20 those of the
// second.
constexpr std::array<LabChannel, 24> kChannels = {{
    {"TSpeed", 255, 0, 0, -100, 1500, false, false, "", true},
    {"RSpeed", 0, 128, 0, -100, 1500, false, true, "RPM", true},
    {"Vbus", 0, 0, 255, 0, 400, false, false, "", true},
    {"Deb8bit", 128, 0, 0, -200, 200, false, false, "", false},
    {"Current", 128, 0, 128, -8000, 8000, false, true, "Amps", true},
    Digital("B0IN0_Start", 0, 0, 128),
    Digital("B0IN1_Gap", 0, 0, 128),
    Digital("Free", 0, 0, 128),
    Digital("B0IN3_EncRef", 0, 0, 128),
    Digital("B0IN8_GPrint", 0, 0, 128),
    Digital("B0IN9_GCode", 0, 0, 128),
    Digital("B1I0_SkSt", 0, 0, 128),
    Digital("Free", 0, 0, 128),
    Digital("B0OUT0_TrPr", 0, 128, 128),
    Digital("B0OUT1_TrCo", 0, 128, 128),
    Digital("B0OUT2_Print", 0, 128, 128),
    Digital("B0OUT3_Busy", 0, 128, 128),
    Digital("B1OUT0_Fault", 0, 128, 128),
    Digital("B1OUT1_GPrint", 0, 128, 128),
    Digital("B1OUT2_GCode", 0, 128, 128),
    Digital("B1OUT3_MisLb", 0, 128, 128),
    {"Pos_Err", 255, 0, 0, -500, 500, false, true, "", true},
    {"Deb16bit", 0, 128, 0, 0, 3000, false, false, "", false},
    {"Steps_Adj", 0, 0, 255, -3000, 3000, false, false, "", false},
}};

// Numbers are written and read with a point whatever the locale.
std::string Fixed6(double v) {
  std::ostringstream os;
  os.imbue(std::locale::classic());
  os.setf(std::ios::fixed);
  os.precision(6);
  os << v;
  return os.str();
}

// Reads one number from `pos` on and moves `pos` behind it; on failure `pos` stays. In "1 0" the
// first call moves it to 1, the second to 3.
std::optional<double> ScanDouble(const std::string &s, size_t &pos) {
  std::istringstream is(s.substr(pos));
  is.imbue(std::locale::classic());
  double v = 0;
  if (!(is >> v))
    return std::nullopt;
  // Once the stream has hit its end, tellg gives -1 instead of a position, hence the separate
  // case.
  pos = is.eof() ? s.size() : pos + static_cast<size_t>(is.tellg());
  return v;
}

// The six values of a series line, nothing when one is missing.
std::optional<LabSeriesConfig> ScanSeries(const std::string &line) {
  size_t pos = 0;
  double v[6];
  for (int i = 0; i < 6; ++i) {
    const auto d = ScanDouble(line, pos);
    if (!d || !std::isfinite(*d))
      return std::nullopt;
    // The four flags are whole numbers.
    if (i < 4 && (*d != std::trunc(*d) || std::fabs(*d) > 2147483647.0))
      return std::nullopt;
    v[i] = *d;
  }
  LabSeriesConfig c;
  c.active = v[0] != 0;
  c.axisVisible = v[1] != 0;
  c.stairs = v[2] != 0;
  c.axisAuto = v[3] != 0;
  c.min = static_cast<float>(v[4]);
  c.max = static_cast<float>(v[5]);
  if (!std::isfinite(c.min) || !std::isfinite(c.max)) // beyond single precision
    return std::nullopt;
  return c;
}

// Lets "1,5" be typed for 1.5. A second comma stays and ends the number there.
std::string ReplaceFirstComma(std::string s) {
  if (const size_t c = s.find(','); c != std::string::npos)
    s[c] = '.';
  return s;
}
} // namespace

const std::array<LabChannel, 24> &LabChannelTable(uint8_t variant) {
  (void)variant; // both variants have the same channels
  return kChannels;
}

LabChartConfig DefaultLabChartConfig(uint8_t variant) {
  LabChartConfig c;
  const auto &t = LabChannelTable(variant);
  for (size_t i = 0; i < c.size(); ++i)
    c[i] = {t[i].active, t[i].axisVisible, t[i].stairs, false, t[i].axisMin, t[i].axisMax};
  return c;
}

// A series line looks like "1 0 0 0 0.000000 32.000000": four flags, then the axis limits.
std::string EncodeLabChartConfig(const LabChartConfig &c) {
  std::string out = std::string(kLabChartHeader) + "\r\n";
  for (const LabSeriesConfig &s : c)
    out += std::to_string(int(s.active)) + " " + std::to_string(int(s.axisVisible)) + " " +
           std::to_string(int(s.stairs)) + " " + std::to_string(int(s.axisAuto)) + " " +
           Fixed6(s.min) + " " + Fixed6(s.max) + "\r\n";
  return out;
}

// A line that is there but can't be scanned leaves its series as the caller passed it. Series
// beyond the last line copy the last good one: with two good lines, series 2 to 23 take the
// settings of series 1. With the header alone nothing changes.
LabChartParse ParseLabChartConfig(const std::string &text, LabChartConfig &c) {
  std::vector<std::string> lines;
  for (size_t at = 0; at < text.size();) {
    size_t lf = text.find('\n', at);
    const size_t end = lf == std::string::npos ? text.size() : lf;
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    // A final line feed ends the loop without adding an empty line; a last line without one still
    // counts.
    at = lf == std::string::npos ? text.size() : lf + 1;
  }
  // The header line ends with its line feed.
  if (lines.empty() || lines[0] != kLabChartHeader || text.find('\n') == std::string::npos)
    return LabChartParse::BadHeader;
  std::optional<LabSeriesConfig> last;
  for (size_t i = 0; i < c.size(); ++i) {
    if (i + 1 < lines.size()) {
      if (auto s = ScanSeries(lines[i + 1])) {
        c[i] = *s;
        last = s;
      }
    } else if (last) {
      c[i] = *last;
    }
  }
  return LabChartParse::Ok;
}

bool SaveLabChartConfig(const std::string &path, const LabChartConfig &c, std::string &error) {
  const std::string text = EncodeLabChartConfig(c);
  std::string why;
  if (!WriteFileReplacing(path, text.data(), text.size(), &why)) {
    error = kMsgLabChartOpen;
    return false;
  }
  return true;
}

bool LoadLabChartConfig(const std::string &path, LabChartConfig &c, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = kMsgLabChartOpen;
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Starts from the present settings, because series whose lines don't parse keep them.
  LabChartConfig next = c;
  if (ParseLabChartConfig(text, next) != LabChartParse::Ok) {
    error = kMsgLabChartFormat;
    return false;
  }
  c = next;
  return true;
}

// --- Time axis
// -------------------------------------------------------------------------

std::optional<double> ParseLabSeconds(const std::string &text) {
  const std::string s = ReplaceFirstComma(text);
  size_t pos = 0;
  while (pos < s.size() && s[pos] == ' ')
    ++pos;
  auto v = ScanDouble(s, pos);
  if (!v || !std::isfinite(*v))
    return std::nullopt;
  return v;
}

std::string LabFormatDecimals(double v, int decimals) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s = buf;
  // snprintf follows the C locale, so the separator may be a comma. Zeros are stripped only when
  // there is a separator: "12.500" becomes "12.5" and "12.000" becomes "12", while "100" keeps its
  // zeros.
  if (const size_t dot = s.find_first_of(".,"); dot != std::string::npos) {
    s[dot] = '.';
    while (s.back() == '0')
      s.pop_back();
    if (s.back() == '.')
      s.pop_back();
  }
  // A small negative value ends up here: -0.0004 with three decimals prints "-0.000", which strips
  // to "-0".
  if (s == "-0")
    s = "0";
  return s;
}

std::optional<LabTimeFrame> ParseLabTimeFrame(const std::string &text) {
  auto seconds = ParseLabSeconds(text);
  // The upper limit of 2e6 s is 2e9 ms, which still fits an int32_t.
  if (!seconds || *seconds < 0 || *seconds > 2e6)
    return std::nullopt;
  // Typing 0 asks for the default frame.
  if (*seconds == 0)
    seconds = kLabDefaultFrameMs / 1000.0;
  const auto frame = static_cast<int32_t>(*seconds * 1000);
  // Less than a millisecond truncates to 0 and is refused. An input of 2.5 gives 2500, 250 and
  // "2.5".
  if (frame <= 0)
    return std::nullopt;
  return LabTimeFrame{frame, frame / 10, LabFormatDecimals(*seconds, 3)};
}

std::optional<int32_t> ParseLabStep(const std::string &text) {
  const auto v = ParseLabSeconds(text);
  if (!v || *v < 0 || *v > 2147483647.0)
    return std::nullopt;
  const auto step = static_cast<int32_t>(*v);
  // The number is used without a factor of 1000: "500" gives 500. Zero, or a fraction such as 0.4
  // that truncates to it, gives 12000.
  return step == 0 ? 12000 : step;
}

std::optional<LabAxisRange> LabGoToTime(LabAxisRange view, double seconds, double maxTime) {
  const double t = seconds * 1000;
  if (seconds == 0 || !(t < maxTime))
    return std::nullopt;
  const double w = view.max - view.min;
  // Centres the view on the time and keeps its width: a view of 0 to 12000 sent to 30 s becomes
  // 24000 to 36000.
  return LabAxisRange{t - w / 2, t + w / 2};
}

std::optional<LabAxisRange> LabGoToEnd(double maxTime, int32_t frameMs) {
  const double e = std::trunc(maxTime);
  // Moves only when the data is longer than one frame: an end of 30000.7 with a frame of 12000
  // gives 18000 to 30000.
  if (!(e > frameMs))
    return std::nullopt;
  return LabAxisRange{e - frameMs, e};
}

std::optional<LabAxisRange> LabStepBack(LabAxisRange view, int32_t stepMs) {
  // A step that would pass 0 is refused, not shortened; one equal to view.min lands exactly on 0.
  if (!(stepMs <= view.min))
    return std::nullopt;
  return LabAxisRange{view.min - stepMs, view.max - stepMs};
}

std::optional<LabAxisRange> LabStepForward(LabAxisRange view, int32_t stepMs, double maxTime) {
  // Data to the right of the view is enough, so the new view may reach past the end: 0 to 12000
  // with a step of 12000 and data up to 13000 gives 12000 to 24000.
  if (!(maxTime > view.max))
    return std::nullopt;
  return LabAxisRange{view.min + stepMs, view.max + stepMs};
}

} // namespace tavrin
