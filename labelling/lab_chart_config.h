#pragma once
// The labelling graph's chart without widgets: the 24 channels with their
// colours and axes, the chart configuration file (.cancfg), and the time
// axis arithmetic of the navigation.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct LabChannel {
  const char *name;
  uint8_t r, g, b;
  double axisMin, axisMax;
  bool stairs;
  bool axisVisible;
  const char *axisTitle; // "" for none
  bool active;
};
// The channel table of a firmware variant (both variants hold the same rows).
const std::array<LabChannel, 24> &LabChannelTable(uint8_t variant);

// What the configuration file keeps of one series.
struct LabSeriesConfig {
  bool active = false;
  bool axisVisible = false;
  bool stairs = false;
  bool axisAuto = false;
  double min = 0, max = 0;
  bool operator==(const LabSeriesConfig &) const = default;
};
using LabChartConfig = std::array<LabSeriesConfig, 24>;
LabChartConfig DefaultLabChartConfig(uint8_t variant);

inline constexpr char kLabChartHeader[] = "LAB_TUNE CHART CONFIG V1.0";
inline constexpr const char *kMsgLabChartOpen = "Error! Unable to open config file!";
inline constexpr const char *kMsgLabChartFormat = "Not Recognized Configuration File!";
inline constexpr const char *kMsgLabNoNumberEntry =
    "The value entered does not begin with a number: nothing was changed!";

// The file's text: the header line and one line per series, "%d %d %d %d %f
// %f", each ending with CR LF.
std::string EncodeLabChartConfig(const LabChartConfig &c);

enum class LabChartParse { Ok, BadHeader };
// Reads a file's text into `c`. A series line that can't be read leaves its
// series as it was; when the lines run out the remaining series take the
// values of the last line read (none read: they stay). Limits are single
// precision. Lines may end with LF or CR LF.
LabChartParse ParseLabChartConfig(const std::string &text, LabChartConfig &c);

bool SaveLabChartConfig(const std::string &path, const LabChartConfig &c, std::string &error);
// false with `error` (and `c` unchanged) when the file can't be read or is
// not a chart configuration.
bool LoadLabChartConfig(const std::string &path, LabChartConfig &c, std::string &error);

// --- Time axis
// -------------------------------------------------------------------

constexpr int32_t kLabDefaultFrameMs = 120000;
constexpr int32_t kLabDefaultStepMs = 10;

struct LabTimeFrame {
  int32_t frameMs;
  int32_t stepMs;
  std::string text; // seconds, "0.###"
};
// The time-frame entry, in seconds with a point or a comma; 0 means 120 s.
// Nothing when the text holds no number.
std::optional<LabTimeFrame> ParseLabTimeFrame(const std::string &text);
// The step entry, whole ms; 0 means 12000. Nothing without a number.
std::optional<int32_t> ParseLabStep(const std::string &text);
// Seconds of the go-to entry; nothing without a number.
std::optional<double> ParseLabSeconds(const std::string &text);

// "0.###" and "0.####" of the chart texts.
std::string LabFormatDecimals(double v, int decimals);

struct LabAxisRange {
  double min, max;
};
// Go to time s: the view centred on s keeping its width; nothing for 0 or a
// time at or beyond the data's end.
std::optional<LabAxisRange> LabGoToTime(LabAxisRange view, double seconds, double maxTime);
// The end of the data shown in one frame; nothing when the data fits in it.
std::optional<LabAxisRange> LabGoToEnd(double maxTime, int32_t frameMs);
std::optional<LabAxisRange> LabStepBack(LabAxisRange view, int32_t stepMs);
std::optional<LabAxisRange> LabStepForward(LabAxisRange view, int32_t stepMs, double maxTime);

} // namespace tavrin
