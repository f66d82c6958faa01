// The Signal Monitor and BLDC Hall Sensors Monitor pages: the drive's
// high-speed signal capture on ChartSig (one signal) and ChartBLDC (Hall
// inputs and back-EMF voltages), their buttons, scales and files.
//
// A capture runs at once on this thread, or, while the oscilloscope
// acquires, step by step on its sampling thread (the engine's step hook);
// a 16 ms timer here plots it once done and gives the buttons back when it
// finished, failed or the acquisition stopped.

#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"

#include "common/language.h"
#include "control/ui/graph_options.h"
#include "common/ui/language_ui.h"
#include "app/ui/scope_chart.h"
#include "control/scope_engine.h"
#include "control/signal_capture.h"
#include "link/link_state.h"
#include "link/settings.h"

#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

namespace tavrin {

namespace {

// Captures drive samples and plots them on two pages, one for a chosen signal and one for the BLDC
// series. BuildSignalPages has to run first, as it makes the charts and graphs the other methods
// index. A start builds SignalControlWord, a capture or file load fills SignalCaptureBuffer, and
// the plot methods decode that buffer with the period and signal held in the word; both pages
// share the two. While the oscilloscope runs, the signal page hands its capture to the engine and
// CheckSignalCapture collects it, whereas the Start and Read buttons of the BLDC page do nothing.
QString Lang(int entry) { return QString::fromStdU16String(LangText(entry)); }

// A signal file's failure: its open and format texts come from the language
// table, as the scope loader's do; the reason after them stays as it is.
QString SignalFileMessage(const std::string &error) {
  struct Known {
    const char *text;
    int entry;
  };
  // Only the known prefix is replaced, so the tail of the message has to follow it directly. An
  // error shorter than the prefix compares unequal and falls through.
  for (const Known &k : {Known{kMsgSignalFileOpen, 215}, Known{kMsgSignalFileFormat, 216}}) {
    const std::string_view text(k.text);
    if (error.compare(0, text.size(), text) == 0)
      return LangQTextOr(k.entry, k.text) + QString::fromStdString(error.substr(text.size()));
  }
  // A message with neither prefix is shown as it came.
  return QString::fromStdString(error);
}

// Takes 0xRRGGBB, so 0xFF8000 gives 255, 128, 0. The shift binds tighter than the mask, and bits
// above 23 are dropped.
QColor Rgb(uint32_t c) { return QColor(int(c >> 16 & 0xFF), int(c >> 8 & 0xFF), int(c & 0xFF)); }

QPushButton *PageButton(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(QString::fromLatin1(caption), parent);
  b->setObjectName(QString::fromLatin1(name));
  return b;
}

// Made the first time it is needed (a dialog holds a whole widget tree).
QFileDialog *SignalFileDialog(TForm1 &form, bool save) {
  // A reference to the form's own pointer: the assignment below stores the dialog in SaveSig or
  // OpenSig, and the next call returns that same dialog. Both pages use the same pair.
  QFileDialog *&d = save ? form.SaveSig : form.OpenSig;
  if (d)
    return d;
  d = new QFileDialog(&form, save ? QStringLiteral("Save Signal Monitor File")
                                  : QStringLiteral("Open Signal Monitor File"));
  d->setObjectName(save ? QStringLiteral("SaveSig") : QStringLiteral("OpenSig"));
  d->setNameFilter(QStringLiteral("Signal Monitor Files (*.ssm)"));
  d->setDefaultSuffix(QStringLiteral("ssm"));
  d->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  d->setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  return d;
}

// A graph's range along its keys or its values; false when it holds no point.
bool GraphRange(const QCPGraph *g, bool keys, double *mn, double *mx) {
  // QCustomPlot reports through `found` whether there was any point. On false, mn and mx are not
  // written, so a caller must test the result before it reads them.
  bool found = false;
  const QCPRange r = keys ? g->getKeyRange(found) : g->getValueRange(found);
  if (!found)
    return false;
  *mn = r.lower;
  *mx = r.upper;
  return true;
}
bool ValueRange(const QCPGraph *g, double *mn, double *mx) { return GraphRange(g, false, mn, mx); }
bool KeyRange(const QCPGraph *g, double *mn, double *mx) { return GraphRange(g, true, mn, mx); }

// Fixes `axis` to the values `g` holds (a one-value graph gets a unit span);
// a graph without points leaves the axis range as it is.
void FitValueAxis(const QCPGraph *g, QCPAxis *axis) {
  // Automatic scaling goes off even when the graph turns out to be empty. A graph whose values are
  // all 5 gets the range 5 to 6, since an axis needs a lower bound below its upper one.
  SetChartAxisAutomatic(axis, false);
  double mn, mx;
  if (ValueRange(g, &mn, &mx))
    SetAxisRangeSafe(axis, mn, mn < mx ? mx : mn + 1);
}

// Looks at hidden graphs too, so a chart whose series are all switched off still counts as holding
// data.
bool ChartHasPoints(const QCustomPlot *c) {
  for (int i = 0; i < c->graphCount(); ++i)
    if (!c->graph(i)->data()->isEmpty())
      return true;
  return false;
}

void SetGraphPoints(QCPGraph *g, const std::vector<ChartPoint> &pts) {
  QVector<QCPGraphData> d;
  d.reserve(int(pts.size()));
  for (const ChartPoint &p : pts)
    d.push_back(QCPGraphData(p.x, p.y));
  // Replaces the old points instead of adding to them. The `true` tells QCustomPlot to skip
  // sorting, so points out of key order would break its range lookups and drawing.
  g->data()->set(d, true); // one batch, already in key order
}

// The axis fields of a signal file (offsets 12-27), kept for a BLDC save.
void KeepFileAxis(int32_t (&kept)[4], const SignalFileRecord &r) {
  // The order Stairs, LeftAuto, LeftMin, LeftMax is read back by index in SaveSignalFile; the two
  // have to change together.
  kept[0] = r.Stairs;
  kept[1] = r.LeftAuto;
  kept[2] = r.LeftMin;
  kept[3] = r.LeftMax;
}

// The row of a page's buttons, left-aligned, on top of the page.
void AddButtonRow(QVBoxLayout *page, std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  for (QPushButton *b : buttons)
    row->addWidget(b);
  row->addStretch(1);
  page->addLayout(row);
}

// Theme 0 is dark with white text, 1 is a light grey and every other value is white, both with
// black text. Value axes are left out, because InitSignalCharts colours them itself, and the
// caller has to replot.
void StyleChart(QCustomPlot *c, int theme) {
  const bool dark = theme == 0;
  QColor bg = theme == 0 ? QColor(36, 36, 36) : theme == 1 ? QColor(227, 231, 234) : Qt::white;
  c->setBackground(bg);
  c->axisRect()->setBackground(bg);
  const QColor fg = dark ? Qt::white : Qt::black;
  QCPAxis *x = c->xAxis;
  x->setLabelColor(fg);
  x->setTickLabelColor(fg);
  x->setBasePen(QPen(fg));
  x->setTickPen(QPen(fg));
  x->setSubTickPen(QPen(fg));
  c->legend->setBrush(bg);
  c->legend->setTextColor(fg);
}

} // namespace

// --- Building ---------------------------------------------------------------------------------

void TForm1::BuildSignalPages() {
  // Signal Monitor.
  {
    auto *v = new QVBoxLayout(TabSignal);
    v->setContentsMargins(4, 4, 4, 4);
    BitBtnStartSig = PageButton(TabSignal, "BitBtnStartSig", "Start Acq.");
    BitBtnReadSig = PageButton(TabSignal, "BitBtnReadSig", "Read Acq.");
    BitBtnLoadSig = PageButton(TabSignal, "BitBtnLoadSig", "Load Data");
    BitBtnSaveSig = PageButton(TabSignal, "BitBtnSaveSig", "Save Data");
    BitBtnOptSig = PageButton(TabSignal, "BitBtnOptSig", "Options");
    BitBtnResetSig = PageButton(TabSignal, "BitBtnResetSig", "Reset Scale");
    // There is nothing to read again yet. The button comes on after a successful start, or when a
    // background capture ends.
    BitBtnReadSig->setEnabled(false);
    AddButtonRow(v, {BitBtnStartSig, BitBtnReadSig, BitBtnLoadSig, BitBtnSaveSig, BitBtnOptSig,
                     BitBtnResetSig});
    GroupBoxSig = new QGroupBox(QStringLiteral("Graph"), TabSignal);
    GroupBoxSig->setObjectName(QStringLiteral("GroupBoxSig"));
    auto *gl = new QVBoxLayout(GroupBoxSig);
    gl->setContentsMargins(2, 2, 2, 2);
    ChartSig = new QCustomPlot(GroupBoxSig);
    ChartSig->setObjectName(QStringLiteral("ChartSig"));
    // The only graph of ChartSig. The plot, scale and file methods all reach it as graph(0).
    QCPGraph *g = ChartSig->addGraph(ChartSig->xAxis, ChartSig->yAxis);
    g->setName(QString::fromLatin1(CapturedSignalTable[0].Title));
    g->setLineStyle(QCPGraph::lsStepLeft);
    g->setAdaptiveSampling(true);
    ChartSig->xAxis->setLabel(QStringLiteral("Microseconds"));
    gl->addWidget(ChartSig);
    v->addWidget(GroupBoxSig, 1);
    connect(BitBtnStartSig, &QPushButton::clicked, this, [this] { BitBtnStartSigClick(); });
    connect(BitBtnReadSig, &QPushButton::clicked, this, [this] { BitBtnReadSigClick(); });
    connect(BitBtnLoadSig, &QPushButton::clicked, this, [this] { BitBtnLoadSigClick(); });
    connect(BitBtnSaveSig, &QPushButton::clicked, this, [this] { BitBtnSaveSigClick(); });
    connect(BitBtnOptSig, &QPushButton::clicked, this, [this] { BitBtnOptSigClick(); });
    connect(BitBtnResetSig, &QPushButton::clicked, this, [this] { BitBtnResetSigClick(); });
  }
  // BLDC Hall Sensors Monitor.
  {
    auto *v = new QVBoxLayout(TabBLDCHall);
    v->setContentsMargins(4, 4, 4, 4);
    BitBtnStartBLDC = PageButton(TabBLDCHall, "BitBtnStartBLDC", "Start Acq.");
    BitBtnReadBLDC = PageButton(TabBLDCHall, "BitBtnReadBLDC", "Read Acq.");
    BitBtnLoadBLDC = PageButton(TabBLDCHall, "BitBtnLoadBLDC", "Load Data");
    BitBtnSaveBLDC = PageButton(TabBLDCHall, "BitBtnSaveBLDC", "Save Data");
    BitBtnOptBLDC = PageButton(TabBLDCHall, "BitBtnOptBLDC", "Options");
    BitBtnResetBLDC = PageButton(TabBLDCHall, "BitBtnResetBLDC", "Reset Scale");
    BitBtnAutoBLDC = PageButton(TabBLDCHall, "BitBtnAutoBLDC", "Auto Scale");
    BitBtnReadBLDC->setEnabled(false);
    AddButtonRow(v, {BitBtnStartBLDC, BitBtnReadBLDC, BitBtnLoadBLDC, BitBtnSaveBLDC,
                     BitBtnOptBLDC, BitBtnResetBLDC, BitBtnAutoBLDC});
    ChartBLDC = new QCustomPlot(TabBLDCHall);
    ChartBLDC->setObjectName(QStringLiteral("ChartBLDC"));
    // Each series gets an axis of its own below, so the chart's default left axis would only show
    // an unused scale.
    ChartBLDC->yAxis->setVisible(false);
    QCPAxisRect *rect = ChartBLDC->axisRect();
    // Graph i belongs to row i of BldcChartTable and to series i of BldcPlotPoints. Later code
    // relies on this order, so graphs must not be added or removed in between.
    for (int i = 0; i < kBldcSeries; ++i) {
      const ChartTableRow &r = BldcChartTable[i];
      QCPAxis *axis = rect->addAxis(r.OtherSide ? QCPAxis::atRight : QCPAxis::atLeft);
      QCPGraph *g = ChartBLDC->addGraph(ChartBLDC->xAxis, axis);
      g->setName(QString::fromLatin1(r.Title));
      KeepSeriesTitle(g, g->name());
    }
    ChartBLDC->xAxis->setLabel(QStringLiteral("Microseconds"));
    ChartBLDC->legend->setVisible(true);
    // Clicks must not select legend items. The legendClick signal is emitted all the same, and the
    // handler below depends on it.
    ChartBLDC->setInteraction(QCP::iSelectLegend, false);
    v->addWidget(ChartBLDC, 1);
    connect(ChartBLDC, &QCustomPlot::legendClick, this,
            [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *e) {
              // Stays -1 when the click hits the legend but none of its series items;
              // ChartBLDCClickLegend checks for that before it indexes a graph.
              int series = -1;
              if (auto *pi = qobject_cast<QCPPlottableLegendItem *>(item))
                for (int i = 0; i < ChartBLDC->graphCount(); ++i)
                  if (ChartBLDC->graph(i) == pi->plottable())
                    series = i;
              ChartBLDCClickLegend(series, e ? e->modifiers() : Qt::NoModifier);
            });
    connect(BitBtnStartBLDC, &QPushButton::clicked, this, [this] { BitBtnStartBLDCClick(); });
    connect(BitBtnReadBLDC, &QPushButton::clicked, this, [this] { BitBtnReadBLDCClick(); });
    connect(BitBtnLoadBLDC, &QPushButton::clicked, this, [this] { BitBtnLoadBLDCClick(); });
    connect(BitBtnSaveBLDC, &QPushButton::clicked, this, [this] { BitBtnSaveBLDCClick(); });
    connect(BitBtnOptBLDC, &QPushButton::clicked, this, [this] { BitBtnOptBLDCClick(); });
    connect(BitBtnResetBLDC, &QPushButton::clicked, this, [this] { BitBtnResetBLDCClick(); });
    connect(BitBtnAutoBLDC, &QPushButton::clicked, this, [this] { BitBtnAutoBLDCClick(); });
  }
  // Made idle. StartBackgroundCapture starts it and CheckSignalCapture stops it, so it ticks only
  // while a background capture is outstanding.
  signalCaptureTimer_ = new QTimer(this);
  signalCaptureTimer_->setObjectName(QStringLiteral("SignalCaptureTimer"));
  signalCaptureTimer_->setInterval(16);
  connect(signalCaptureTimer_, &QTimer::timeout, this, [this] { CheckSignalCapture(); });
  // Has to come last, as it styles the charts and reaches into the graphs made above.
  InitSignalCharts();
}

// Works on existing charts only and adds nothing, so it can be repeated. It does more than
// recolour, though: ranges, line styles and the visibility of the BLDC series go back to their
// starting values, while the plotted points stay.
void TForm1::InitSignalCharts() {
  const int theme = Config.Theme;
  const bool dark = theme == 0;
  StyleChart(ChartSig, theme);
  StyleChart(ChartBLDC, theme);
  {
    const ChartTableRow &r = CapturedSignalTable[0];
    ChartSig->graph(0)->setPen(QPen(Rgb(dark ? r.Dark : r.Light), 1));
    ChartSig->xAxis->setRange(0, 51200);
    ChartSig->yAxis->setRange(-1000, 1000);
    SetChartAxisAutomatic(ChartSig->xAxis, false);
    SetChartAxisAutomatic(ChartSig->yAxis, false);
    // StyleChart does the key axis and legend only; the single value axis takes the plain text
    // colour here, while the BLDC axes below take the colour of their series.
    const QColor fg = dark ? Qt::white : Qt::black;
    ChartSig->yAxis->setLabelColor(fg);
    ChartSig->yAxis->setTickLabelColor(fg);
    ChartSig->yAxis->setBasePen(QPen(fg));
  }
  ChartBLDC->xAxis->setRange(0, 12800);
  for (int i = 0; i < kBldcSeries; ++i) {
    const ChartTableRow &r = BldcChartTable[i];
    QCPGraph *g = ChartBLDC->graph(i);
    const QColor c = Rgb(dark ? r.Dark : r.Light);
    g->setPen(QPen(c, 2));
    // Graph and axis visibility come from separate table fields, so a series can be drawn without
    // showing its scale, or the other way round.
    g->setVisible(r.Active != 0);
    g->setLineStyle(r.Stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    QCPAxis *a = g->valueAxis();
    a->setVisible(r.AxisVisible != 0);
    a->setRange(r.Min, r.Max);
    SetChartAxisAutomatic(a, false);
    a->setLabel(QString::fromLatin1(r.AxisTitle));
    a->setTickLabelColor(c);
    a->setLabelColor(c);
    a->setBasePen(QPen(c, 1));
    // Width 0 is Qt's cosmetic pen: one pixel wide at any scaling.
    QPen grid(c, 0, Qt::DashLine);
    a->grid()->setPen(grid);
  }
  ChartSig->replot();
  ChartBLDC->replot();
}

// --- Capture ---------------------------------------------------------------------------------

bool TForm1::ScopeRunningNow() const {
  // Without an engine the answer is false, which sends a start or read down the direct path on
  // this thread.
  ScopeEngine *e = ScopeEngineInstance();
  return e && e->Running();
}

// The result is inverted: true means no capture was made, false means SignalCaptureBuffer holds a
// new one. CaptureOrTell turns it round for the button handlers.
bool TForm1::CaptureSignalNow(bool readOnly) {
  // An arm sends SignalControlWord as the Start button built it from the
  // chosen signal and period; a read again plots the drive's last capture
  // with the word it was armed with.
  // The window stays alive while the drive records (up to 0.8 s, longer on a
  // slow line); a second capture or another long operation is not started
  // meanwhile, and the poll waits.
  LongOperation op;
  // A refused guard is reported like a failed capture, so the caller neither plots nor enables
  // anything.
  if (!op)
    return true;
  SignalCaptureOptions o;
  o.TimeoutMs = SignalCaptureTimeoutMs;
  // Painting and timers go on between steps, but clicks and keys are held back. Qt keeps them
  // queued, so they arrive after the capture instead of in the middle of it.
  o.Between = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
  if (CaptureSignal(ActiveNodeId, SignalControlWord, readOnly, SignalCaptureBuffer, o))
    return true;
  // A direct capture has no oscilloscope time to refer to, so its axis starts at 0. It is reset
  // only on success; a failure leaves the previous start time alone.
  SignalCaptureStartUs = 0;
  return false;
}

// A capture on this thread; a failure is told in a box (no lock is held by
// then). True when the buffer holds the capture.
static bool CaptureOrTell(TForm1 &f, bool readOnly) {
  if (!f.CaptureSignalNow(readOnly))
    return true;
  f.MessageBox(Lang(219), Lang(88), QMessageBox::Critical);
  return false;
}

void TForm1::StartBackgroundCapture(bool readAgain, int64_t startUs) {
  ScopeEngine *e = ScopeEngineInstance();
  if (!e)
    return;
  // Shared ownership, because the capture is worked on by the sampling thread's hook and polled by
  // this form, and neither can tell which of them finishes last.
  auto cap = std::make_shared<BackgroundSignalCapture>();
  cap->Prepare(ActiveNodeId, SignalControlWord, readAgain, startUs);
  // The hook goes in before the form changes anything. If the engine refuses it, the buttons, the
  // timer and any earlier signalCapture_ stay as they were.
  if (!e->SetStepHook(BackgroundSignalCapture::Hook(cap)))
    return;
  signalCapture_ = std::move(cap);
  // Both buttons stay off until CheckSignalCapture ends the capture, which keeps a second hook
  // from being asked for meanwhile.
  BitBtnStartSig->setEnabled(false);
  BitBtnReadSig->setEnabled(false);
  // Makes Reset Scale move the oscilloscope's time axis along with this chart. Only a direct start
  // clears it again; a direct read leaves it as it is.
  SignalCaptureOnScope = true;
  signalCaptureTimer_->start();
}

void TForm1::BitBtnStartSigClick() {
  if (!CheckConnected())
    return;
  // The old word goes in as the base; the last argument is false for the signal page and true for
  // the BLDC page.
  SignalControlWord = BuildSignalControlWord(SignalControlWord, SelectedSignal,
                                             SelectedPeriodCode, false);
  if (ScopeRunningNow()) {
    // The last drained oscilloscope time places the capture on its axis.
    const double lastMs = Chart ? Chart->MaxTime() : 0.0;
    // The cast drops the fraction before scaling, so the start lies on a whole millisecond: 1234.7
    // ms becomes 1234000 us. Without a scope chart the start is 0.
    StartBackgroundCapture(false, int64_t(lastMs) * 1000);
    return;
  }
  SignalCaptureOnScope = false;
  if (!CaptureOrTell(*this, false))
    return;
  PlotSignalCapture();
  BitBtnReadSig->setEnabled(true);
}

void TForm1::BitBtnReadSigClick() {
  if (!CheckConnected())
    return;
  // Clears bit 1, which the BLDC read sets, and keeps the rest, so signal and period remain those
  // of the last arm or load. A word of 7 becomes 5.
  SignalControlWord = uint16_t(SignalControlWord & ~2u);
  if (ScopeRunningNow()) {
    StartBackgroundCapture(true, 0);
    return;
  }
  if (!CaptureOrTell(*this, true))
    return;
  PlotSignalCapture();
}

void TForm1::CheckSignalCapture() {
  // A local reference keeps the capture alive to the end of this method, although signalCapture_
  // is reset halfway through.
  const std::shared_ptr<BackgroundSignalCapture> cap = signalCapture_;
  if (!cap) {
    signalCaptureTimer_->stop();
    return;
  }
  const bool done = cap->Done(); // acquire: the samples are complete
  if (!done) {
    // Over when failed (the acquisition's error flag shows it: the scope's
    // timer stops the acquisition with the capture's text) or cancelled by
    // a stop.
    ScopeEngine *e = ScopeEngineInstance();
    // Waiting goes on only while all of these hold. Once the capture is no longer pending, the
    // engine stops or the hook is gone, no samples can come any more, and the code below gives the
    // buttons back without plotting.
    if (cap->Pending() && e && e->Running() && e->StepHookSet())
      return;
  } else {
    // Copied only after Done() has returned true; before that the sampling thread may still be
    // writing the samples. An unfinished capture leaves the buffer and start time untouched.
    std::copy(cap->Samples(), cap->Samples() + kSignalSamples, SignalCaptureBuffer);
    SignalCaptureStartUs = cap->StartUs();
  }
  // The capture is dropped and the timer stopped before plotting, so no further tick can handle
  // the same result twice.
  signalCapture_.reset();
  signalCaptureTimer_->stop();
  if (done)
    PlotSignalCapture();
  BitBtnStartSig->setEnabled(true);
  BitBtnReadSig->setEnabled(true);
}

// --- Plots -------------------------------------------------------------------------------------

void TForm1::PlotSignalCapture() {
  const int p = ControlWordPeriod(SignalControlWord);
  const int s = ControlWordSignal(SignalControlWord);
  QCPGraph *g = ChartSig->graph(0);
  g->data()->clear();
  const double x0 = double(SignalCaptureStartUs);
  // A start of 2000000 us with a window of 51200 us shows 2000000 to 2051200. The axis covers the
  // whole window whatever points follow.
  ChartSig->xAxis->setRange(x0, x0 + double(SignalWindowUs(p)));
  // The index comes out of the control word, so it is checked before it is used on
  // CapturedSignalTable.
  if (s >= kSignalCount)
    return;
  const ChartTableRow &row = CapturedSignalTable[s];
  GroupBoxSig->setTitle(QStringLiteral("Graph (") + QString::fromLatin1(row.Title) +
                        QStringLiteral(")"));
  g->setName(QString::fromLatin1(row.Title));
  ChartSig->yAxis->setLabel(QString::fromLatin1(row.AxisTitle));
  SetGraphPoints(g, SignalPlotPoints(SignalCaptureBuffer, s, p, SignalCaptureStartUs));
  FitValueAxis(g, ChartSig->yAxis);
  ChartSig->replot();
}

void TForm1::PlotBLDCCapture() {
  const int p = ControlWordPeriod(SignalControlWord);
  // This chart starts at 0 in every case and ignores SignalCaptureStartUs, since BLDC captures are
  // not placed on the oscilloscope's time.
  ChartBLDC->xAxis->setRange(0, double(BldcWindowUs(p)));
  const auto series = BldcPlotPoints(SignalCaptureBuffer, p);
  for (int i = 0; i < kBldcSeries && i < ChartBLDC->graphCount(); ++i) {
    QCPGraph *g = ChartBLDC->graph(i);
    SetGraphPoints(g, series[size_t(i)]);
    // Each series is fitted on its own axis, so a small signal fills the height as well as a large
    // one. BitBtnAutoBLDCClick scales them together instead.
    FitValueAxis(g, g->valueAxis());
  }
  ChartBLDC->replot();
}

void TForm1::BitBtnResetSigClick() {
  const int p = ControlWordPeriod(SignalControlWord);
  QCPGraph *g = ChartSig->graph(0);
  double mn, mx;
  // Three cases: points spread along the axis are fitted exactly, an empty graph shows the full
  // window from 0, and a graph with a single key keeps the present range, as it would give one of
  // zero width.
  if (KeyRange(g, &mn, &mx) && mn < mx)
    ChartSig->xAxis->setRange(mn, mx);
  else if (!KeyRange(g, &mn, &mx))
    ChartSig->xAxis->setRange(0, double(SignalWindowUs(p)));
  FitValueAxis(g, ChartSig->yAxis);
  ChartSig->replot();
  // The last background capture lies on the oscilloscope's time axis, so the scope chart is moved
  // to the same stretch.
  if (SignalCaptureOnScope && Chart) {
    ScopeWin.FrameMs = int32_t(SignalWindowUs(p) / 1000);
    const QCPRange r = ChartSig->xAxis->range();
    // Microseconds to whole milliseconds, cut towards zero: 2000400 to 2051600 becomes 2000 to
    // 2051. A range within one millisecond collapses to equal ends, and the check below then
    // leaves the scope's range alone.
    ScopeRange sr{std::trunc(r.lower / 1000), std::trunc(r.upper / 1000)};
    if (sr.Min < sr.Max)
      Chart->SetBottomRange(sr);
    Chart->RequestReplot();
  }
}

void TForm1::BitBtnStartBLDCClick() {
  // The BLDC capture has no background route, so it waits for the oscilloscope to be stopped; the
  // click is then ignored without a message.
  if (!CheckConnected() || ScopeRunningNow())
    return;
  SignalControlWord = BuildSignalControlWord(SignalControlWord, SelectedSignal,
                                             SelectedPeriodCode, true);
  if (!CaptureOrTell(*this, false))
    return;
  PlotBLDCCapture();
  BitBtnReadBLDC->setEnabled(true);
}

void TForm1::BitBtnReadBLDCClick() {
  if (!CheckConnected() || ScopeRunningNow())
    return;
  // The counterpart of the signal page's read: bit 1 is set here, the other bits stay.
  SignalControlWord = uint16_t(SignalControlWord | 2u);
  if (!CaptureOrTell(*this, true))
    return;
  PlotBLDCCapture();
}

void TForm1::BitBtnResetBLDCClick() {
  const int p = ControlWordPeriod(SignalControlWord);
  // Unlike the signal page, the time axis goes back to the full window of the current period, not
  // to the extent of the points.
  ChartBLDC->xAxis->setRange(0, double(BldcWindowUs(p)));
  for (int i = 0; i < ChartBLDC->graphCount(); ++i) {
    QCPGraph *g = ChartBLDC->graph(i);
    FitValueAxis(g, g->valueAxis());
  }
  ChartBLDC->replot();
}

void TForm1::BitBtnAutoBLDCClick() {
  double mn[kBldcSeries] = {}, mx[kBldcSeries] = {};
  bool has[kBldcSeries] = {};
  AxisRange r[kBldcSeries];
  for (int i = 0; i < kBldcSeries; ++i) {
    QCPGraph *g = ChartBLDC->graph(i);
    has[i] = ValueRange(g, &mn[i], &mx[i]);
    const QCPRange now = g->valueAxis()->range();
    // The present ranges go in as the starting point, so an entry BldcAutoScale does not change is
    // written back as it was. `has` tells it which series have valid limits; the others hold 0 in
    // mn and mx.
    r[i] = {now.lower, now.upper};
  }
  BldcAutoScale(mn, mx, has, r);
  for (int i = 0; i < kBldcSeries; ++i) {
    QCPAxis *a = ChartBLDC->graph(i)->valueAxis();
    SetChartAxisAutomatic(a, false);
    SetAxisRangeSafe(a, r[i].Min, r[i].Max);
  }
  ChartBLDC->replot();
}

void TForm1::ChartBLDCClickLegend(int series, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) {
    // Set before the dialog opens and also for -1, so a click beside the items opens the options
    // without a particular series and toggles none.
    BldcOptionsSeries = series;
    if (series >= 0 && series < ChartBLDC->graphCount()) {
      QCPGraph *g = ChartBLDC->graph(series);
      g->setVisible(!g->visible());
      ChartBLDC->replot();
    }
    if (GraphBLDC_Options) {
      GraphBLDC_Options->SetChart(ChartBLDC);
      RunChartDialog(GraphBLDC_Options);
      ChartBLDC->replot();
    }
  } else if (modifiers & Qt::ControlModifier) {
    // Names or last values: each legend item shows its title or its value.
    for (int i = 0; i < ChartBLDC->graphCount(); ++i) {
      QCPGraph *g = ChartBLDC->graph(i);
      const QString title = QString::fromLatin1(BldcChartTable[i].Title);
      // The name itself is the state: anything but the plain title means a value is showing, so
      // the title returns. An empty graph has no last value and keeps its title.
      if (g->name() != title || g->data()->isEmpty()) {
        g->setName(title);
      } else {
        const double last = (g->data()->constEnd() - 1)->value;
        // With a last value of 12.3456 the item reads the title followed by 12.346. It is a
        // snapshot; new points do not update it.
        g->setName(title + QStringLiteral(" ") + QString::number(last, 'f', 3));
      }
    }
    ChartBLDC->replot();
  }
}

void TForm1::BitBtnOptSigClick() {
  if (!GraphSig_Options)
    return;
  GraphSig_Options->SetChart(ChartSig);
  RunChartDialog(GraphSig_Options);
  ChartSig->replot();
}

void TForm1::BitBtnOptBLDCClick() {
  if (!GraphBLDC_Options)
    return;
  // The button asks for no particular series, so the index left by an earlier Shift click is
  // cleared.
  BldcOptionsSeries = -1;
  GraphBLDC_Options->SetChart(ChartBLDC);
  RunChartDialog(GraphBLDC_Options);
  ChartBLDC->replot();
}

// --- Files ---------------------------------------------------------------------------------------

bool TForm1::SaveSignalFile(const QString &path, bool bldc) {
  SignalFileRecord r;
  std::copy(SignalCaptureBuffer, SignalCaptureBuffer + kSignalSamples, r.Samples);
  r.StartUs = SignalCaptureStartUs;
  r.Signal = ControlWordSignal(SignalControlWord);
  r.PeriodCode = ControlWordPeriod(SignalControlWord);
  // A BLDC record has no single left axis to describe, so it carries the fields kept from the last
  // signal file loaded or saved.
  if (bldc) {
    r.Stairs = signalFileKept_[0];
    r.LeftAuto = signalFileKept_[1];
    r.LeftMin = signalFileKept_[2];
    r.LeftMax = signalFileKept_[3];
  } else {
    const QCPRange y = ChartSig->yAxis->range();
    auto trunc32 = [](double v) {
      v = std::trunc(v);
      // Converting a double outside the int32 range is undefined in C++, so it is clamped first:
      // 3000000000 is stored as 2147483647, and -12.8 as -12.
      return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
    };
    r.Stairs = ChartSig->graph(0)->lineStyle() == QCPGraph::lsStepLeft ? 1 : 0;
    r.LeftAuto = ChartAxisAutomatic(ChartSig->yAxis) ? 1 : 0;
    r.LeftMin = trunc32(y.lower);
    r.LeftMax = trunc32(y.upper);
  }
  std::string error;
  if (!WriteSignalFile(path.toStdString(), r, &error)) {
    MessageBox(SignalFileMessage(error), Lang(88), QMessageBox::Critical);
    return false;
  }
  // Kept only after the write has succeeded, so a failed save does not change what a later BLDC
  // save carries.
  if (!bldc) {
    KeepFileAxis(signalFileKept_, r);
  }
  return true;
}

bool TForm1::LoadSignalFile(const QString &path, bool bldc) {
  SignalFileRecord r;
  std::string error;
  // Everything is read into a local record first. On failure the buffer, the selections and the
  // chart still hold the previous data.
  if (!ReadSignalFile(path.toStdString(), bldc ? SignalFileKind::Bldc : SignalFileKind::Signal,
                      &r, &error)) {
    MessageBox(SignalFileMessage(error), Lang(88), QMessageBox::Critical);
    return false;
  }
  std::copy(r.Samples, r.Samples + kSignalSamples, SignalCaptureBuffer);
  // The selection follows the file for both kinds, so the next start uses the period that was
  // loaded.
  SelectedPeriodCode = r.PeriodCode;
  if (bldc) {
    // Keeps the signal already in the word and takes only the period from the file. The plot reads
    // the period from the word, so this has to come before it.
    SignalControlWord = BuildSignalControlWord(SignalControlWord,
                                               ControlWordSignal(SignalControlWord), r.PeriodCode,
                                               true);
    PlotBLDCCapture();
    return true;
  }
  SignalCaptureStartUs = r.StartUs;
  SelectedSignal = r.Signal;
  SignalControlWord = BuildSignalControlWord(SignalControlWord, r.Signal, r.PeriodCode, false);
  PlotSignalCapture();
  // PlotSignalCapture fits the value axis and turns automatic scaling off, so the file's own line
  // style and axis settings can only be applied after it.
  ChartSig->graph(0)->setLineStyle(r.Stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
  SetChartAxisAutomatic(ChartSig->yAxis, r.LeftAuto != 0);
  // An empty or reversed range in the file is ignored, and the fitted one stays.
  if (r.LeftMin < r.LeftMax)
    SetAxisRangeSafe(ChartSig->yAxis, r.LeftMin, r.LeftMax);
  KeepFileAxis(signalFileKept_, r);
  ChartSig->replot();
  return true;
}

static void SaveClick(TForm1 &f, QCustomPlot *chart, bool bldc,
                      const std::function<QString(QFileDialog *)> &run) {
  // Tests the page's own chart, not the buffer, which holds something even before the first
  // capture.
  if (!ChartHasPoints(chart)) {
    f.MessageBox(Lang(320), Lang(88), QMessageBox::Critical);
    return;
  }
  const QString path = run(SignalFileDialog(f, true));
  // An empty path means no file was chosen; nothing is written and no message appears.
  if (!path.isEmpty())
    f.SaveSignalFile(path, bldc);
}

static void LoadClick(TForm1 &f, QCustomPlot *chart, bool bldc,
                      const std::function<QString(QFileDialog *)> &run) {
  // The question appears only when there are points to lose. Any answer but Yes, closing the box
  // included, keeps them.
  if (ChartHasPoints(chart) &&
      f.MessageBox(Lang(193), Lang(185), QMessageBox::Warning,
                   QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QString path = run(SignalFileDialog(f, false));
  if (!path.isEmpty())
    f.LoadSignalFile(path, bldc);
}

void TForm1::BitBtnSaveSigClick() {
  // SaveClick and LoadClick are free functions, so the form passes RunFileDialog in; both pages
  // share the same steps and differ only in chart and flag.
  SaveClick(*this, ChartSig, false, [this](QFileDialog *d) { return RunFileDialog(d, {}); });
}
void TForm1::BitBtnSaveBLDCClick() {
  SaveClick(*this, ChartBLDC, true, [this](QFileDialog *d) { return RunFileDialog(d, {}); });
}
void TForm1::BitBtnLoadSigClick() {
  LoadClick(*this, ChartSig, false, [this](QFileDialog *d) { return RunFileDialog(d, {}); });
}
void TForm1::BitBtnLoadBLDCClick() {
  LoadClick(*this, ChartBLDC, true, [this](QFileDialog *d) { return RunFileDialog(d, {}); });
}

} // namespace tavrin
