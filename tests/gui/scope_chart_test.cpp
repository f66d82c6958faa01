// The scope chart's picture: it is copied to the screen as one opaque buffer,
// so every pixel of the widget must come from the chart itself, in each look
// and after a resize.
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/ui/scope_chart.h"
#include "app/ui/trace_segments.h"

using namespace tavrin;

namespace {

// Pixels of the bottom row and of the outer columns' lower half that are not
// the look's background colour (the legend's frame touches the top edges).
int EdgePixelsOff(const QImage &img, QRgb back) {
  int off = 0;
  for (int x = 0; x < img.width(); ++x)
    off += img.pixel(x, img.height() - 1) != back;
  for (int y = img.height() / 2; y < img.height(); ++y)
    off += (img.pixel(0, y) != back) + (img.pixel(img.width() - 1, y) != back);
  return off;
}

void AppendWaves(ScopeChart &chart, int samples) {
  std::vector<ScopePoint> points(static_cast<size_t>(samples));
  for (int i = 0; i < samples; ++i) {
    ScopePoint &p = points[static_cast<size_t>(i)];
    p.TimeMs = 4.0 * i;
    for (int c = 0; c < ScopeChart::kSeries; ++c)
      p.Value[c] = 1000 * std::sin(p.TimeMs / 300.0 + c);
  }
  chart.Append(points.data(), samples);
}

} // namespace

TEST(ScopeChartPicture, EveryEdgePixelIsTheLooksBackground) {
  struct Look {
    int theme;
    QRgb back;
  };
  for (const Look &look : {Look{0, qRgb(36, 36, 36)}, Look{1, qRgb(227, 231, 234)},
                           Look{2, qRgb(255, 255, 255)}}) {
    ScopeChart chart;
    chart.resize(900, 400);
    chart.ApplyLook(look.theme);
    AppendWaves(chart, 1250);
    chart.SetBottomRange({0, 5000});
    chart.ReplotNow();
    QImage img = chart.PlotWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(900, 400));
    EXPECT_EQ(EdgePixelsOff(img, look.back), 0) << "look " << look.theme;

    // Larger: the new area is the background too, never what the screen
    // held before.
    chart.resize(1000, 480);
    chart.PlotWidget()->resize(1000, 480);
    img = chart.PlotWidget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(1000, 480));
    EXPECT_EQ(EdgePixelsOff(img, look.back), 0) << "look " << look.theme << " after a resize";
  }
}

// The value axes stand where ScopeChannelTable puts them: at the plot's edge
// (scale over the plot) or the given share of the chart's width outside it;
// axes at one position share it, the others keep apart; so the plot keeps
// most of the chart's width, also at the width the window's first size gives.
TEST(ScopeChartAxes, StandAtTheirPositionsAndLeaveThePlotTheWidth) {
  for (const QSize size : {QSize(516, 275), QSize(1100, 450)}) {
    ScopeChart chart;
    chart.resize(size);
    chart.ApplyLook(2);
    chart.show();
    QCoreApplication::processEvents();
    chart.ReplotNow();
    const QRect plot = chart.PlotArea();
    SCOPED_TRACE(std::to_string(size.width()));
    // The margins hold the two axes placed outside the plot, not ten.
    EXPECT_GE(plot.width(), size.width() * (size.width() < 800 ? 55 : 75) / 100);
    int leftOf0 = 0, rightOf2 = 0;
    for (int c = 0; c < ScopeChart::kSeries; ++c) {
      const ScopeChannelRow &row = ScopeChannelTable[c];
      ASSERT_EQ(chart.AxisShown(c), row.AxisVisible != 0) << c;
      if (!row.AxisVisible)
        continue;
      const int x = chart.AxisLineX(c);
      const int outside = row.OtherSide ? x - plot.right() : plot.left() - x;
      if (row.PositionPercent >= 0)
        EXPECT_EQ(outside, 0) << c;
      else
        EXPECT_GE(outside, int(-row.PositionPercent / 100 * size.width())) << c;
      EXPECT_GE(x, 0) << c;
      EXPECT_LT(x, size.width()) << c;
    }
    leftOf0 = chart.AxisLineX(0);
    rightOf2 = chart.AxisLineX(2);
    EXPECT_EQ(chart.AxisLineX(9), leftOf0) << "one position, one place";
    EXPECT_LE(chart.AxisLineX(8), leftOf0 - 12) << "apart from the axis inside it";
    EXPECT_GE(chart.AxisLineX(6), rightOf2 + 12) << "apart from the axis inside it";
  }
}

// Joined runs draw the same pixels as the segments one by one, with the
// chart's 2 px pen, for traces that are flat, slow, stepped, turn back on
// themselves along a row or a column, stand still, or have gaps.
TEST(ScopeChartPicture, JoinedRunsDrawTheSamePixels) {
  const double nan = std::nan("");
  struct Case {
    const char *name;
    QVector<QPointF> points;
  };
  std::vector<Case> cases = {
      {"flat", {}},
      {"slow ramp", {}},
      {"steps", {}},
      {"turns back on a column", {{10, 10}, {10, 60}, {10, 30}, {14, 35}}},
      {"turns back on a row", {{10, 40}, {60, 40}, {30, 40}, {35, 44}}},
      {"stands still", {{10, 40}, {10, 40}, {10, 40}, {30, 40}, {30, 40}, {30, 70}, {30, 70}}},
      {"gaps", {{10, 40}, {20, 40}, {nan, nan}, {30, 40}, {40, 40}, {40, nan}, {50, 40}}},
      {"sine", {}},
      {"rounding", {{10.4, 40.6}, {11.6, 40.4}, {12.5, 40.5}, {13.49, 41.51}, {14.2, 41.4}}},
  };
  for (int x = 0; x < 300; ++x) {
    cases[0].points.push_back(QPointF(5 + x * 0.9, 50));
    cases[1].points.push_back(QPointF(5 + x * 0.9, 20 + x * 0.13));
    cases[2].points.push_back(QPointF(5 + (x / 2) * 6, 20 + ((x + 1) / 2 % 7) * 9));
    cases[7].points.push_back(QPointF(5 + x * 0.9, 60 + 40 * std::sin(x / 17.0)));
  }
  QPen pen(Qt::black, 2);
  pen.setCosmetic(true);
  auto draw = [&](const QVector<QLine> &lines) {
    QImage img(320, 140, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setPen(pen);
    p.drawLines(lines.constData(), int(lines.size()));
    return img;
  };
  for (const Case &c : cases) {
    QVector<QLine> each;
    for (qsizetype i = 1; i < c.points.size(); ++i) {
      const QPointF &a = c.points[i - 1], &b = c.points[i];
      if (!std::isnan(a.x()) && !std::isnan(a.y()) && !std::isnan(b.x()) && !std::isnan(b.y()))
        each.push_back(QLineF(a, b).toLine());
    }
    QVector<QLine> joined;
    TraceSegments(c.points, joined);
    EXPECT_LE(joined.size(), each.size()) << c.name;
    EXPECT_TRUE(draw(joined) == draw(each)) << c.name;
  }
  QVector<QLine> flat;
  TraceSegments(cases[0].points, flat);
  EXPECT_EQ(flat.size(), 1);
}
