#include "app/ui/scope_chart.h"

#include "control/ui/graph_options.h"
#include "app/ui/trace_segments.h"

#include <QVBoxLayout>
#include <QVector>

#include <qcustomplot.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tavrin {

namespace {
class ScopePlot;
}

struct ScopeChart::Impl {
  ScopePlot *plot = nullptr;
  std::array<QCPGraph *, kSeries> graphs{};
  std::array<QCPAxis *, kSeries> axes{};
  std::array<QString, kSeries> titles;
  bool panning = true;
};

namespace {
QColor Rgb(const uint8_t c[3]) { return QColor(c[0], c[1], c[2]); }

// A legend entry that keeps its size between redraws: the chart kit lays out
// every legend text twice on each redraw to find the legend's size, which is
// a good share of a frame while following an acquisition. The size only
// changes with the text, the font, the icon or the margins.
class LegendEntry : public QCPPlottableLegendItem {
public:
  LegendEntry(QCPLegend *legend, QCPAbstractPlottable *plottable)
      : QCPPlottableLegendItem(legend, plottable) {}

protected:
  QSize minimumOuterSizeHint() const override {
    if (!mPlottable)
      return QCPPlottableLegendItem::minimumOuterSizeHint();
    const QFont font = getFont();
    if (!cached_ || mPlottable->name() != name_ || font != font_ ||
        mParentLegend->iconSize() != icon_ ||
        mParentLegend->iconTextPadding() != padding_ || mMargins != margins_) {
      name_ = mPlottable->name();
      font_ = font;
      icon_ = mParentLegend->iconSize();
      padding_ = mParentLegend->iconTextPadding();
      margins_ = mMargins;
      size_ = QCPPlottableLegendItem::minimumOuterSizeHint();
      cached_ = true;
    }
    return size_;
  }

private:
  mutable bool cached_ = false;
  mutable QString name_;
  mutable QFont font_;
  mutable QSize icon_;
  mutable int padding_ = 0;
  mutable QMargins margins_;
  mutable QSize size_;
};

// A series drawn as one batch of segments: the chart kit hands the painter
// one segment at a time, and at thousands of segments a frame the calls cost
// more than the rasterising. The segments are those the kit would draw, with
// runs along a pixel row or column joined (TraceSegments): the same pixels.
class ScopeGraph : public QCPGraph {
public:
  ScopeGraph(QCPAxis *keyAxis, QCPAxis *valueAxis) : QCPGraph(keyAxis, valueAxis) {}

protected:
  void drawLinePlot(QCPPainter *painter, const QVector<QPointF> &lines) const override {
    if (painter->pen().style() != Qt::SolidLine || painter->pen().color().alpha() == 0 ||
        !mParentPlot->plottingHints().testFlag(QCP::phFastPolylines) ||
        painter->modes().testFlag(QCPPainter::pmVectorized) ||
        painter->modes().testFlag(QCPPainter::pmNoCaching)) {
      QCPGraph::drawLinePlot(painter, lines);
      return;
    }
    applyDefaultAntialiasingHint(painter);
    if (painter->antialiasing() || qFuzzyCompare(painter->pen().widthF(), 1.0)) {
      QCPGraph::drawLinePlot(painter, lines);
      return;
    }
    TraceSegments(lines, segments_);
    if (!segments_.isEmpty())
      painter->drawLines(segments_.constData(), int(segments_.size()));
  }

private:
  mutable QVector<QLine> segments_;
};

// The chart's background over the whole widget, drawn first into the paint
// buffer: the buffer then holds the complete, opaque picture.
class Backdrop : public QCPLayerable {
public:
  explicit Backdrop(QCustomPlot *plot) : QCPLayerable(plot) {}
  QColor Color = Qt::white;

protected:
  void applyDefaultAntialiasingHint(QCPPainter *) const override {}
  void draw(QCPPainter *painter) override { painter->fillRect(mParentPlot->viewport(), Color); }
  // The kit moves each clip rectangle up by a pixel: one row more, so that
  // the bottom row is covered too.
  QRect clipRect() const override { return mParentPlot->viewport().adjusted(0, 0, 0, 1); }
};

// The plot area with the value axes where ScopeChannelTable puts them: an
// axis at position p % stands p % of the chart's width inside the plot's
// edge of its side, or outside it for a negative p. An axis at the edge or
// over the plot draws its scale inside the plot, only its title lies beyond
// the edge; an axis outside the plot draws its scale outside. So the margins
// hold only the axes placed outside, and the plot keeps the chart's width.
// An axis never lies on the space the axis inside it takes; axes at the same
// position share it (the table's speed axes keep one scale).
class ScopeAxis : public QCPAxis {
public:
  using QCPAxis::QCPAxis;
  using QCPAxis::calculateMargin;
};

// Ticks of a scale drawn inside the plot: none at the very ends, where the
// plot's edge would cut its label in half.
class InnerTicker : public QCPAxisTicker {
protected:
  QVector<double> createTickVector(double tickStep, const QCPRange &range) override {
    QVector<double> ticks = QCPAxisTicker::createTickVector(tickStep, range);
    const double margin = range.size() * 0.03;
    ticks.erase(std::remove_if(ticks.begin(), ticks.end(),
                               [&](double t) {
                                 return t < range.lower + margin || t > range.upper - margin;
                               }),
                ticks.end());
    return ticks;
  }
};

class ScopeAxisRect : public QCPAxisRect {
public:
  explicit ScopeAxisRect(QCustomPlot *plot) : QCPAxisRect(plot, true) {}

  // A value axis of the rect at `percent`.
  QCPAxis *AddPlaced(QCPAxis::AxisType type, double percent) {
    auto *axis = new ScopeAxis(this, type);
    addAxis(type, axis);
    axis->setTickLabelSide(percent >= 0 ? QCPAxis::lsInside : QCPAxis::lsOutside);
    if (percent >= 0)
      axis->setTicker(QSharedPointer<QCPAxisTicker>(new InnerTicker));
    placed_.push_back({axis, percent});
    return axis;
  }

protected:
  int calculateAutoMargin(QCP::MarginSide side) override {
    if (side != QCP::msLeft && side != QCP::msRight)
      return QCPAxisRect::calculateAutoMargin(side);
    const QCPAxis::AxisType type = side == QCP::msLeft ? QCPAxis::atLeft : QCPAxis::atRight;
    std::vector<Placed> axes;
    for (const Placed &p : placed_)
      if (p.axis->axisType() == type && p.axis->visible())
        axes.push_back(p);
    // From the innermost outwards.
    std::stable_sort(axes.begin(), axes.end(),
                     [](const Placed &a, const Placed &b) { return a.percent > b.percent; });
    const double width = mParentPlot->viewport().width();
    int extent = 0; // outermost pixel taken so far, from the plot's edge outwards
    int offset = 0;
    for (size_t i = 0; i < axes.size(); ++i) {
      if (i == 0 || axes[i].percent != axes[i - 1].percent) {
        offset = int(std::lround(-axes[i].percent / 100.0 * width));
        if (i > 0)
          offset = std::max(offset, extent + kAxisGap);
      }
      axes[i].axis->setOffset(offset);
      extent = std::max(extent, offset + axes[i].axis->calculateMargin());
    }
    // The hidden axes of the side stay out of the margin.
    return extent > 0 ? extent + kEdgeGap : 0;
  }

private:
  static constexpr int kAxisGap = 4;
  static constexpr int kEdgeGap = 2;
  struct Placed {
    ScopeAxis *axis;
    double percent;
  };
  std::vector<Placed> placed_;
};

// The plot drawn from one opaque buffer: the kit keeps a second, transparent
// buffer for its overlay and blends every buffer over the filled widget on
// each paint, which costs as much as drawing the traces. Nothing of this
// chart uses the overlay, and the buffer already holds the background
// (Backdrop), so the picture is copied as it stands.
class ScopePlot : public QCustomPlot {
public:
  explicit ScopePlot(QWidget *parent) : QCustomPlot(parent) {
    // The value axes' own plot area in place of the kit's default one; the
    // legend moves over with its place.
    QCPAxisRect *kitRect = axisRect();
    kitRect->insetLayout()->take(legend);
    plotLayout()->remove(kitRect);
    rect_ = new ScopeAxisRect(this);
    plotLayout()->addElement(0, 0, rect_);
    rect_->insetLayout()->addElement(legend, Qt::AlignRight | Qt::AlignTop);
    xAxis = rect_->axis(QCPAxis::atBottom);
    yAxis = rect_->axis(QCPAxis::atLeft);
    xAxis2 = rect_->axis(QCPAxis::atTop);
    yAxis2 = rect_->axis(QCPAxis::atRight);
    addLayer(QStringLiteral("backdrop"), layer(QStringLiteral("background")), limBelow);
    backdrop_ = new Backdrop(this);
    backdrop_->setLayer(QStringLiteral("backdrop"));
    layer(QStringLiteral("overlay"))->setMode(QCPLayer::lmLogical);
  }
  void SetBackdrop(const QColor &c) {
    setBackground(c);
    backdrop_->Color = c;
  }

protected:
  void paintEvent(QPaintEvent *) override {
    QCPPainter painter(this);
    if (!painter.isActive())
      return;
    // Before the first redraw after a resize the buffer does not cover the
    // widget: the background first, then the buffers blended as usual.
    const bool covers = !mPaintBuffers.isEmpty() &&
                        mPaintBuffers.first()->size() == mViewport.size() &&
                        !mPaintBuffers.first()->invalidated();
    if (covers)
      painter.setCompositionMode(QPainter::CompositionMode_Source);
    else
      painter.fillRect(mViewport, mBackgroundBrush);
    for (const QSharedPointer<QCPAbstractPaintBuffer> &buffer : mPaintBuffers) {
      buffer->draw(&painter);
      painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
  }

public:
  ScopeAxisRect *Rect() const { return rect_; }

private:
  Backdrop *backdrop_ = nullptr;
  ScopeAxisRect *rect_ = nullptr;
};
} // namespace

ScopeChart::ScopeChart(QWidget *parent) : QWidget(parent), d_(std::make_unique<Impl>()) {
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ScopePlot *plot = d_->plot = new ScopePlot(this);
  plot->setObjectName(QStringLiteral("ChartPlot"));
  layout->addWidget(plot);
  plot->setNoAntialiasingOnDrag(true);
  plot->setPlottingHint(QCP::phFastPolylines, true);
  // Thousands of points a series at display rate: the traces are drawn
  // without antialiasing, which costs several times the drawing itself.
  plot->setNotAntialiasedElements(QCP::aePlottables);
  plot->yAxis->setVisible(false);
  plot->yAxis->grid()->setVisible(false);
  ScopeAxisRect *rect = plot->Rect();
  for (int i = 0; i < kSeries; ++i) {
    const ScopeChannelRow &row = ScopeChannelTable[i];
    QCPAxis *axis =
        rect->AddPlaced(row.OtherSide ? QCPAxis::atRight : QCPAxis::atLeft, row.PositionPercent);
    axis->setLabel(QString::fromLatin1(row.AxisTitle));
    axis->setRange(row.Min, row.Max);
    d_->axes[static_cast<size_t>(i)] = axis;
    QCPGraph *g = new ScopeGraph(plot->xAxis, axis);
    g->setName(QString::fromLatin1(row.Title));
    g->setAdaptiveSampling(true);
    g->setLineStyle(row.Stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    d_->graphs[static_cast<size_t>(i)] = g;
    d_->titles[static_cast<size_t>(i)] = g->name();
    KeepSeriesTitle(g, g->name());
  }
  plot->xAxis->setRange(0, kScopeDefaultFrameMs);
  for (QCPGraph *g : d_->graphs)
    plot->legend->removeItem(plot->legend->itemWithPlottable(g));
  for (QCPGraph *g : d_->graphs)
    plot->legend->addItem(new LegendEntry(plot->legend, g));
  // The legend: a band of its own above the plot, five series a row, so that
  // it never covers the traces.
  plot->legend->setVisible(true);
  {
    QFont small = plot->legend->font();
    small.setPointSize(8);
    plot->legend->setFont(small);
    auto *band = new QCPLayoutGrid;
    plot->plotLayout()->insertRow(0);
    plot->plotLayout()->addElement(0, 0, band);
    plot->plotLayout()->setRowStretchFactor(0, 0.001);
    plot->axisRect()->insetLayout()->take(plot->legend);
    band->addElement(0, 0, plot->legend);
    band->setMargins(QMargins(0, 0, 0, 0));
    plot->legend->setWrap(5);
    plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    plot->legend->setRowSpacing(0);
    plot->legend->setColumnSpacing(8);
    plot->legend->setIconSize(18, 8);
  }
  // The legend's columns follow the width (resizeEvent): the chart can be
  // narrower than five entries side by side.
  plot->setMinimumSize(kMinWidth, kMinHeight);
  rect->setRangeDrag(Qt::Horizontal | Qt::Vertical);
  rect->setRangeZoom(Qt::Horizontal);
  plot->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
  plot->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(plot, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { emit MenuRequested(d_->plot->mapToGlobal(pos)); });
  connect(plot, &QCustomPlot::legendClick, this,
          [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *event) {
            int series = -1;
            if (auto *pl = qobject_cast<QCPPlottableLegendItem *>(item))
              for (int i = 0; i < kSeries; ++i)
                if (pl->plottable() == d_->graphs[static_cast<size_t>(i)])
                  series = i;
            emit LegendClicked(series, event ? event->modifiers() : Qt::NoModifier);
          });
  ApplyLook(2);
}

ScopeChart::~ScopeChart() = default;

void ScopeChart::resizeEvent(QResizeEvent *event) {
  QWidget::resizeEvent(event);
  // As many legend entries a row as fit, five at most.
  const int columns = std::clamp((width() - 16) / kLegendEntryWidth, 2, 5);
  if (d_->plot->legend->wrap() != columns) {
    d_->plot->legend->setWrap(columns);
    d_->plot->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst, true);
    RequestReplot();
  }
}

void ScopeChart::ApplyLook(int theme) {
  ScopePlot *plot = d_->plot;
  const bool dark = theme == 0;
  QColor back = Qt::white;
  if (dark)
    back = QColor(36, 36, 36);
  else if (theme == 1)
    back = QColor(227, 231, 234);
  plot->SetBackdrop(back);
  plot->axisRect()->setBackground(back);
  plot->legend->setBrush(back);
  const QColor text = dark ? Qt::white : Qt::black;
  plot->legend->setTextColor(text);
  plot->legend->setBorderPen(QPen(text));
  QCPAxis *x = plot->xAxis;
  x->setLabelColor(text);
  x->setTickLabelColor(text);
  x->setBasePen(QPen(text));
  x->setTickPen(QPen(text));
  x->setSubTickPen(QPen(text));
  x->grid()->setPen(QPen(dark ? QColor(80, 80, 80) : QColor(200, 200, 200), 0, Qt::DotLine));
  QFont font(QStringLiteral("Sans Serif"), 8);
  for (int i = 0; i < kSeries; ++i) {
    const ScopeChannelRow &row = ScopeChannelTable[i];
    const QColor c = Rgb(dark ? row.Dark : row.Light);
    QCPGraph *g = d_->graphs[static_cast<size_t>(i)];
    QPen trace(c, 2);
    trace.setCosmetic(true);
    g->setPen(trace);
    QCPAxis *a = d_->axes[static_cast<size_t>(i)];
    a->setRange(row.Min, row.Max);
    a->setBasePen(QPen(c, 1));
    a->setTickPen(QPen(c, 1));
    a->setSubTickPen(QPen(c, 1));
    a->setTickLabelColor(c);
    a->setLabelColor(c);
    a->setTickLabelFont(font);
    a->setLabelFont(font);
    a->grid()->setPen(QPen(c, 0, Qt::DashLine));
    a->grid()->setVisible(row.AxisVisible && i == 0);
    a->setVisible(row.AxisVisible != 0);
    g->setVisible(row.Active != 0);
  }
  RequestReplot();
}

void ScopeChart::Clear() {
  for (QCPGraph *g : d_->graphs)
    g->data()->clear();
  RequestReplot();
}

void ScopeChart::Append(const ScopePoint *points, int n) {
  if (n <= 0)
    return;
  QVector<double> keys(n), values(n);
  for (int i = 0; i < n; ++i)
    keys[i] = points[i].TimeMs;
  for (int c = 0; c < kSeries; ++c) {
    for (int i = 0; i < n; ++i)
      values[i] = points[i].Value[c];
    QCPGraph *g = d_->graphs[static_cast<size_t>(c)];
    // Drive time only moves forward within an acquisition: appended at the end.
    g->addData(keys, values, true);
  }
}

void ScopeChart::AddRecords(const TuningRecord *records, size_t n) {
  std::array<QVector<double>, kSeries> keys, values;
  std::array<bool, kSeries> sorted;
  sorted.fill(true);
  for (size_t i = 0; i < n; ++i) {
    const TuningRecord &r = records[i];
    if (r.channel < 0 || r.channel >= kSeries)
      continue;
    const auto c = static_cast<size_t>(r.channel);
    if (!keys[c].isEmpty() && r.timeMs < keys[c].back())
      sorted[c] = false;
    keys[c].push_back(r.timeMs);
    values[c].push_back(r.value);
  }
  for (size_t c = 0; c < kSeries; ++c)
    if (!keys[c].isEmpty())
      d_->graphs[c]->addData(keys[c], values[c], sorted[c]);
}

int ScopeChart::PointCount(int series) const {
  return d_->graphs.at(static_cast<size_t>(series))->data()->size();
}

bool ScopeChart::HasPoints() const {
  for (QCPGraph *g : d_->graphs)
    if (!g->data()->isEmpty())
      return true;
  return false;
}

double ScopeChart::MaxTime() const {
  bool any = false;
  double m = 0;
  for (QCPGraph *g : d_->graphs) {
    const auto &data = *g->data();
    if (data.isEmpty())
      continue;
    const double k = (data.constEnd() - 1)->key;
    m = any ? std::max(m, k) : k;
    any = true;
  }
  return m;
}

bool ScopeChart::ValueRange(int series, double *min, double *max) const {
  const auto &data = *d_->graphs.at(static_cast<size_t>(series))->data();
  if (data.isEmpty())
    return false;
  double lo = data.constBegin()->value, hi = lo;
  for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
    lo = std::min(lo, it->value);
    hi = std::max(hi, it->value);
  }
  *min = lo;
  *max = hi;
  return true;
}

void ScopeChart::ForEachPoint(int series, double xMax,
                              const std::function<void(double x, double y)> &fn) const {
  const auto &data = *d_->graphs.at(static_cast<size_t>(series))->data();
  for (auto it = data.constBegin(); it != data.constEnd() && it->key <= xMax; ++it)
    fn(it->key, it->value);
}

bool ScopeChart::Point(int series, int i, double *x, double *y) const {
  const auto &data = *d_->graphs.at(static_cast<size_t>(series))->data();
  if (i < 0 || i >= data.size())
    return false;
  const QCPGraphData &p = *(data.constBegin() + i);
  *x = p.key;
  *y = p.value;
  return true;
}

ScopeRange ScopeChart::BottomRange() const {
  const QCPRange r = d_->plot->xAxis->range();
  return {r.lower, r.upper};
}

void ScopeChart::SetBottomRange(ScopeRange r) {
  d_->plot->xAxis->setRange(r.Min, r.Max);
  RequestReplot();
}

void ScopeChart::FollowBottomRange(ScopeRange r) { d_->plot->xAxis->setRange(r.Min, r.Max); }

ScopeRange ScopeChart::AxisRange(int series) const {
  const QCPRange r = d_->axes.at(static_cast<size_t>(series))->range();
  return {r.lower, r.upper};
}

void ScopeChart::SetAxisRange(int series, ScopeRange r) {
  QCPAxis *a = d_->axes.at(static_cast<size_t>(series));
  // The kit takes both bounds at once; the order rule of the two-step
  // setters is kept by never passing an inverted pair.
  if (r.Min > r.Max)
    std::swap(r.Min, r.Max);
  a->setRange(r.Min, r.Max);
  RequestReplot();
}

void ScopeChart::SetPanning(bool allowed) {
  d_->panning = allowed;
  d_->plot->setInteractions(allowed ? QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom)
                                    : QCP::Interactions());
}

bool ScopeChart::PanningAllowed() const { return d_->panning; }

void ScopeChart::SetSeriesActive(int series, bool active) {
  d_->graphs.at(static_cast<size_t>(series))->setVisible(active);
  RequestReplot();
}

bool ScopeChart::SeriesActive(int series) const {
  return d_->graphs.at(static_cast<size_t>(series))->visible();
}

void ScopeChart::SetSeriesTitle(int series, const QString &title) {
  d_->titles.at(static_cast<size_t>(series)) = title;
  UpdateLegendNames();
}

void ScopeChart::ToggleLegendStyle() {
  lastValueLegend_ = !lastValueLegend_;
  UpdateLegendNames();
}

void ScopeChart::UpdateLegendNames() {
  // The last values are added by the redraw.
  for (size_t i = 0; i < kSeries; ++i) {
    d_->graphs[i]->setName(d_->titles[i]);
    KeepSeriesTitle(d_->graphs[i], d_->titles[i]);
  }
  RequestReplot();
}

void ScopeChart::RequestReplot() {
  if (lastValueLegend_)
    for (size_t i = 0; i < kSeries; ++i) {
      QCPGraph *g = d_->graphs[i];
      if (!g->data()->isEmpty())
        g->setName(d_->titles[i] + QStringLiteral(" = ") +
                   QString::number((g->data()->constEnd() - 1)->value, 'g', 6));
    }
  d_->plot->replot(QCustomPlot::rpQueuedReplot);
}

void ScopeChart::ReplotNow() { d_->plot->replot(QCustomPlot::rpImmediateRefresh); }

QWidget *ScopeChart::PlotWidget() const { return d_->plot; }

QRect ScopeChart::PlotArea() const { return d_->plot->axisRect()->rect(); }

bool ScopeChart::AxisShown(int series) const {
  return d_->axes.at(static_cast<size_t>(series))->visible();
}

int ScopeChart::AxisLineX(int series) const {
  const QCPAxis *a = d_->axes.at(static_cast<size_t>(series));
  const QRect r = a->axisRect()->rect();
  return a->axisType() == QCPAxis::atLeft ? r.left() - a->offset() : r.right() + a->offset();
}

} // namespace tavrin
