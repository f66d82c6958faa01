// The scope chart's window, step, navigation and automatic scale.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "control/scope_nav.h"

namespace tavrin {
namespace {

using R = ScopeRange;

// Every case starts from the same window, so a text that yields nothing must leave it as it was.
// Accepted text is cut to whole seconds and the step becomes a tenth of the frame: "7.9" gives
// 7000 ms and 700 ms. Anything below one second falls back to 5000 and 500.
TEST(ScopeNavTest, WindowFromTheTypedSecondsAndStep) {
  struct Case {
    const char *text;
    std::optional<int32_t> frame; // nullopt: the answer changes nothing
    int32_t step;
  } cases[] = {
      {"0", 5000, 500},    {"0.4", 5000, 500}, {"0,4", 5000, 500}, {"12", 12000, 1200},
      {"7.9", 7000, 700},  {"2,5", 2000, 200}, {"-3", 5000, 500},  {"abc", std::nullopt, 0},
      {"", std::nullopt, 0}, {"1e12", kScopeMaxFrameSeconds * 1000, kScopeMaxFrameSeconds * 100},
  };
  for (const Case &c : cases) {
    // 77 is not a tenth of 3000, so a step recomputed by mistake would show.
    ScopeWindow w{3000, 77};
    if (const auto s = ScopeFrameFromText(c.text))
      SetScopeWindowSeconds(w, *s);
    if (!c.frame) {
      EXPECT_EQ(w.FrameMs, 3000) << c.text;
      EXPECT_EQ(w.StepMs, 77) << c.text;
    } else {
      EXPECT_EQ(w.FrameMs, *c.frame) << c.text;
      EXPECT_EQ(w.StepMs, c.step) << c.text;
    }
  }
  // A typed step is not cut like the seconds: "1.5" is refused, while zero and negative numbers
  // give 500.
  EXPECT_EQ(ScopeStepFromText("0"), 500);
  EXPECT_EQ(ScopeStepFromText("-20"), 500);
  EXPECT_EQ(ScopeStepFromText("120"), 120);
  EXPECT_EQ(ScopeStepFromText("1.5"), std::nullopt);
  EXPECT_EQ(ScopeStepFromText("x"), std::nullopt);
}

TEST(ScopeNavTest, PlusAndMinusOfTheWindow) {
  ScopeWindow w{1000, 100};
  DecreaseScopeWindow(w); // stays at 1 s
  EXPECT_EQ(w.FrameMs, 1000);
  w = {5000, 500};
  DecreaseScopeWindow(w);
  EXPECT_EQ(w.FrameMs, 4000);
  EXPECT_EQ(w.StepMs, 400);
  IncreaseScopeWindow(w, 4000); // 4000 + 1000 > 4000
  EXPECT_EQ(w.FrameMs, 5000);
  // 2000 + 1000 does not exceed 5000, so the window has no need to grow.
  IncreaseScopeWindow(w, 2000); // the view lies well inside the window: unchanged
  EXPECT_EQ(w.FrameMs, 5000);
}

// Going to a time centres the present view's width on it: 3 s in a 5000 ms view is 3000 ± 2500, so
// 500 to 5500. Stepping back may land exactly on 0 but not below, and stepping forward needs data
// strictly beyond the right edge.
TEST(ScopeNavTest, NavigationRanges) {
  const ScopeWindow w{5000, 500};
  const std::optional<R> none;
  struct Case {
    const char *what;
    std::optional<R> got, want;
  } cases[] = {
      {"begin", ScopeBeginRange(w), R{0, 5000}},
      {"end of 12.3456 s", ScopeEndRange(w, 12345.6), R{7345, 12345}},
      {"end inside the window", ScopeEndRange(w, 4000), none},
      {"back from 600", ScopeStepBackRange(w, {600, 5600}), R{100, 5100}},
      {"back from 499", ScopeStepBackRange(w, {499, 5499}), none},
      {"back from 500", ScopeStepBackRange(w, {500, 5500}), R{0, 5000}},
      {"forward with data beyond", ScopeStepForwardRange(w, {0, 5000}, 5001), R{500, 5500}},
      {"forward at the end", ScopeStepForwardRange(w, {0, 5000}, 5000), none},
      {"go to 3 s", ScopeGoToRange(3, {0, 5000}, 10000), R{500, 5500}},
      {"go to 12.5 s past 10 s", ScopeGoToRange(12.5, {0, 5000}, 10000), none},
      {"go to 0", ScopeGoToRange(0, {0, 5000}, 10000), none},
      {"go to 4 s, 2 s wide", ScopeGoToRange(4, {100, 2100}, 10000), R{3000, 5000}},
      {"go to inf", ScopeGoToRange(std::numeric_limits<double>::infinity(), {0, 5000}, 1e300),
       none},
      {"follow, short data", ScopeFollowRange(w, 3000), R{0, 5000}},
      {"follow, long data", ScopeFollowRange(w, 8000.7), R{3000, 8000}},
  };
  for (const Case &c : cases)
    EXPECT_EQ(c.got, c.want) << c.what;
}

TEST(ScopeNavTest, AutoScaleRangeAndGroups) {
  // The speed group: -100..900 and 0..1000 give -375..1275.
  EXPECT_EQ(ScopeAutoScaleRange(-100, 1000), (R{-375, 1275}));
  // A flat group never gets a range of zero width.
  const R flat = ScopeAutoScaleRange(400, 400);
  EXPECT_LT(flat.Min, 400);
  EXPECT_GT(flat.Max, 400);
  // A margin taken from the value itself would vanish at 0, so this case is checked apart from
  // 400.
  const R zero = ScopeAutoScaleRange(0, 0);
  EXPECT_LT(zero.Min, zero.Max);
  // Every channel is in exactly one group.
  int seen[10] = {};
  // A row ends at -1 or after four entries, and a row that begins with -1 ends the table.
  int g = 0;
  for (; ScopeGroupTable[g][0] != -1; ++g)
    for (int k = 0; k < 4 && ScopeGroupTable[g][k] != -1; ++k)
      ++seen[ScopeGroupTable[g][k]];
  EXPECT_EQ(g, kScopeGroupCount);
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(seen[c], 1) << c;
}

} // namespace
} // namespace tavrin
