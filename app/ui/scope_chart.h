#pragma once
// The oscilloscope's chart `Chart`: ten series, each on a value axis of its
// own as ScopeChannelTable places them, against the time in ms. Points are
// appended in batches; a redraw is queued and happens at most once per pass
// of the event loop, and only the visible range of each series is drawn, so
// that the data held does not slow the redraw of the window.
//
// The chart kit stays inside scope_chart.cpp (it costs much to compile);
// the window uses this class only.

#include <QWidget>

#include <functional>
#include <memory>

#include "control/scope_engine.h"
#include "control/scope_nav.h"
#include "control/tuning_file.h"

namespace tavrin {

class ScopeChart : public QWidget {
  Q_OBJECT
public:
  static constexpr int kSeries = kScopeChannels;
  explicit ScopeChart(QWidget *parent = nullptr);
  ~ScopeChart() override;

  // Colours, ranges and axes for the look (Config.Theme: 0 dark, 1 light,
  // 2 classic) from ScopeChannelTable; the series' active states at start.
  void ApplyLook(int theme);
  // Every series emptied.
  void Clear();
  // Drained samples, in time order: one point per channel each.
  void Append(const ScopePoint *points, int n);
  // Loaded records: each to the series of its channel (0..kSeries-1).
  void AddRecords(const TuningRecord *records, size_t n);

  int PointCount(int series) const;
  bool HasPoints() const;
  // ScopeMaxTime: the largest time of any series (ms), 0 when empty.
  double MaxTime() const;
  // Smallest and largest value of a series; false when it holds no point.
  bool ValueRange(int series, double *min, double *max) const;
  // The points of a series in time order up to (and with) time xMax.
  void ForEachPoint(int series, double xMax,
                    const std::function<void(double x, double y)> &fn) const;
  // The point i of a series (tests).
  bool Point(int series, int i, double *x, double *y) const;

  ScopeRange BottomRange() const;
  void SetBottomRange(ScopeRange r);
  // The time range while following an acquisition: no redraw is queued, the
  // drain's display-rate redraw shows it.
  void FollowBottomRange(ScopeRange r);
  ScopeRange AxisRange(int series) const;
  // A value axis' range, automatic scaling off; the bounds change in the
  // order that keeps the minimum below the maximum.
  void SetAxisRange(int series, ScopeRange r);
  void SetPanning(bool allowed);
  bool PanningAllowed() const;
  void SetSeriesActive(int series, bool active);
  bool SeriesActive(int series) const;
  void SetSeriesTitle(int series, const QString &title);
  // The legend's style: one line per series, or each title with its last
  // value.
  void ToggleLegendStyle();
  bool LastValueLegend() const { return lastValueLegend_; }

  // A redraw at the next pass of the event loop (several requests, one
  // redraw).
  void RequestReplot();
  // A redraw now (benchmarks and grabs).
  void ReplotNow();
  // The chart's own widget (the plot).
  QWidget *PlotWidget() const;
  // Where the traces are drawn, in the plot widget's pixels (tests).
  QRect PlotArea() const;
  // Whether a series' value axis shows, and the pixel column of its line.
  bool AxisShown(int series) const;
  int AxisLineX(int series) const;

signals:
  // A click on the legend: the series under it (-1 none) and the keys held.
  void LegendClicked(int series, Qt::KeyboardModifiers modifiers);
  // The pop-up menu is asked for at a global position.
  void MenuRequested(const QPoint &globalPos);

protected:
  void resizeEvent(QResizeEvent *event) override;

private:
  static constexpr int kMinWidth = 280;
  static constexpr int kMinHeight = 180;
  static constexpr int kLegendEntryWidth = 125;
  void UpdateLegendNames();
  struct Impl;
  std::unique_ptr<Impl> d_;
  bool lastValueLegend_ = false;
};

} // namespace tavrin
