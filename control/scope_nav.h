#pragma once
// The scope chart's time window and vertical scales as plain arithmetic:
// the window width and navigation step, the moves to the beginning, the end,
// a step back or forward and a chosen time, the automatic scale by groups of
// series and the scale reset. The chart page applies the ranges computed
// here.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

struct ScopeRange {
  double Min = 0, Max = 0;
  bool operator==(const ScopeRange &) const = default;
};

constexpr int32_t kScopeDefaultFrameMs = 5000;
constexpr int32_t kScopeDefaultStepMs = 50;
// Largest window (whole seconds) accepted: keeps the ms values in range.
constexpr int32_t kScopeMaxFrameSeconds = 2000000;

// The window and step of the chart.
struct ScopeWindow {
  int32_t FrameMs = kScopeDefaultFrameMs; // ScopeTimeFrame
  int32_t StepMs = kScopeDefaultStepMs;   // ScopeTimeStep
};

// SetScopeTimeFrame: s <= 0 gives the 5 s default; very large values are
// capped. Frame = s x 1000, step = frame / 10.
void SetScopeWindowSeconds(ScopeWindow &w, int64_t seconds);
// "+" and "-" of the window (axisMax: the bottom axis' maximum now).
void IncreaseScopeWindow(ScopeWindow &w, double axisMax);
void DecreaseScopeWindow(ScopeWindow &w);

// A number typed by the user, in the C locale with the first ',' taken as
// the decimal point; nullopt when it is not a number.
std::optional<double> ParseScopeNumber(const std::string &text);
// The answer of the Time_Frame input: the window in whole seconds, nullopt
// (nothing changes) when it is not a number.
std::optional<int64_t> ScopeFrameFromText(const std::string &text);
// The answer of the STEP_TIME input: the step in ms (0 becomes 500, a
// negative one too); nullopt when it is not a whole number.
std::optional<int32_t> ScopeStepFromText(const std::string &text);

// Navigation: the new bottom axis range, nullopt when the view stays.
// maxTime: ScopeMaxTime, the largest x of the chart's data (ms).
ScopeRange ScopeBeginRange(const ScopeWindow &w);
std::optional<ScopeRange> ScopeEndRange(const ScopeWindow &w, double maxTime);
std::optional<ScopeRange> ScopeStepBackRange(const ScopeWindow &w, ScopeRange axis);
std::optional<ScopeRange> ScopeStepForwardRange(const ScopeWindow &w, ScopeRange axis,
                                                double maxTime);
// "Go to Time...": t seconds; the window keeps its width centred on t.
std::optional<ScopeRange> ScopeGoToRange(double seconds, ScopeRange axis, double maxTime);
// The auto-scroll's range at a start or a tick of the box: the newest data
// at the right edge.
ScopeRange ScopeFollowRange(const ScopeWindow &w, double maxTime);

// Groups of series sharing one vertical scale in the automatic scale, each
// ended by -1; the table ends with a group whose first entry is -1.
constexpr int kScopeGroupCount = 6;
extern const int ScopeGroupTable[kScopeGroupCount + 1][4];

// The automatic scale of one group: its smallest and largest value with 25 %
// of the span as margin on both sides; a flat group gets a margin of 1 (or
// 25 % of the value) so that the range never has zero width.
ScopeRange ScopeAutoScaleRange(double groupMin, double groupMax);

} // namespace tavrin
