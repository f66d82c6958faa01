/*
 * Turns typed text, button presses and the newest data time into axis ranges, without touching a
 * chart. Text passes through ParseScopeNumber and then one of the two FromText functions. Width
 * changes all end in SetScopeWindowSeconds, which limits the width and derives the step from it
 * again, so a separately chosen step must be stored after the width. The range functions only read
 * the window and return a new range.
 */
#include "control/scope_nav.h"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace tavrin {

const int ScopeGroupTable[kScopeGroupCount + 1][4] = {
    {0, 1, 9, -1}, {2, 3, -1, -1}, {4, -1, -1, -1}, {5, -1, -1, -1},
    {6, 7, -1, -1}, {8, -1, -1, -1}, {-1, -1, -1, -1},
};

void SetScopeWindowSeconds(ScopeWindow &w, int64_t seconds) {
  if (seconds <= 0)
    seconds = kScopeDefaultFrameMs / 1000;
  if (seconds > kScopeMaxFrameSeconds)
    seconds = kScopeMaxFrameSeconds;
  // The cap gives 2,000,000,000 ms, which still fits int32_t. 5 s gives a 5000 ms frame and a 500
  // ms step.
  w.FrameMs = static_cast<int32_t>(seconds * 1000);
  w.StepMs = w.FrameMs / 10;
}

void IncreaseScopeWindow(ScopeWindow &w, double axisMax) {
  // Growth stops once the window is at least a second wider than axisMax: with axisMax 5000, 5000
  // grows to 6000 and stays there.
  if (axisMax + 1000 > w.FrameMs && w.FrameMs <= kScopeMaxFrameSeconds * 1000 - 1000)
    w.FrameMs += 1000;
  SetScopeWindowSeconds(w, w.FrameMs / 1000);
}

void DecreaseScopeWindow(ScopeWindow &w) {
  if (w.FrameMs > 1000)
    w.FrameMs -= 1000;
  SetScopeWindowSeconds(w, w.FrameMs / 1000);
}

std::optional<double> ParseScopeNumber(const std::string &text) {
  std::string s = text;
  const size_t comma = s.find(',');
  if (comma != std::string::npos)
    s[comma] = '.';
  const size_t b = s.find_first_not_of(" \t");
  const size_t e = s.find_last_not_of(" \t");
  if (b == std::string::npos)
    return std::nullopt;
  s = s.substr(b, e - b + 1);
  // strtod follows the thread's locale, so the C locale is set around this one call and the old
  // one put back.
  static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", nullptr);
  const locale_t old = uselocale(c);
  char *end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  uselocale(old);
  // Leftover characters fail: "1,5" gives 1.5, but "1,5,2" stops at the second comma.
  if (end == s.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v))
    return std::nullopt;
  return v;
}

std::optional<int64_t> ScopeFrameFromText(const std::string &text) {
  const std::optional<double> v = ParseScopeNumber(text);
  if (!v)
    return std::nullopt;
  const double t = std::trunc(*v);
  if (t > kScopeMaxFrameSeconds)
    return kScopeMaxFrameSeconds;
  // SetScopeWindowSeconds turns this 0 into the default width.
  if (t < 0)
    return 0;
  return static_cast<int64_t>(t);
}

std::optional<int32_t> ScopeStepFromText(const std::string &text) {
  const std::optional<double> v = ParseScopeNumber(text);
  if (!v || *v != std::trunc(*v) || std::fabs(*v) > 2e9)
    return std::nullopt;
  const int32_t step = static_cast<int32_t>(*v);
  return step <= 0 ? 500 : step;
}

ScopeRange ScopeBeginRange(const ScopeWindow &w) { return {0, double(w.FrameMs)}; }

std::optional<ScopeRange> ScopeEndRange(const ScopeWindow &w, double maxTime) {
  const double e = std::trunc(maxTime);
  if (e > w.FrameMs)
    return ScopeRange{e - w.FrameMs, e};
  return std::nullopt;
}

std::optional<ScopeRange> ScopeStepBackRange(const ScopeWindow &w, ScopeRange axis) {
  // Keeps the left edge from going below 0: with a 500 ms step, Min 500 moves to 0 and Min 400
  // stays.
  if (w.StepMs <= axis.Min)
    return ScopeRange{axis.Min - w.StepMs, axis.Max - w.StepMs};
  return std::nullopt;
}

std::optional<ScopeRange> ScopeStepForwardRange(const ScopeWindow &w, ScopeRange axis,
                                                double maxTime) {
  if (maxTime > axis.Max)
    return ScopeRange{axis.Min + w.StepMs, axis.Max + w.StepMs};
  return std::nullopt;
}

std::optional<ScopeRange> ScopeGoToRange(double seconds, ScopeRange axis, double maxTime) {
  const double t = seconds * 1000.0;
  if (seconds == 0 || !std::isfinite(t) || t >= maxTime)
    return std::nullopt;
  // Going to 10 s from 0..5000 gives 7500..12500.
  const double half = (axis.Max - axis.Min) / 2;
  return ScopeRange{t - half, t + half};
}

ScopeRange ScopeFollowRange(const ScopeWindow &w, double maxTime) {
  const double e = std::trunc(maxTime);
  if (e > w.FrameMs)
    return {e - w.FrameMs, e};
  return {0, double(w.FrameMs)};
}

ScopeRange ScopeAutoScaleRange(double groupMin, double groupMax) {
  double margin = (groupMax - groupMin) * 0.25;
  if (margin <= 0) {
    // A flat group at -8 gets margin 2, so -10..-6; one at 0 gets -1..1.
    margin = std::fabs(groupMin) * 0.25;
    if (margin == 0)
      margin = 1;
  }
  return {groupMin - margin, groupMax + margin};
}

} // namespace tavrin
