#include "labelling/ui/lab_graph.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include "common/language.h"
#include "common/ui/double_click_filter.h"
#include "common/ui/named_widgets.h"
#include "control/ui/graph_options.h"
#include "labelling/labelling_params.h"
#include "link/link_state.h"
#include "link/settings.h"

namespace tavrin {

TFormLabGraph *FormLabGraph = nullptr;

namespace {

QString U(const char *s) { return QString::fromUtf8(s); }

} // namespace

TFormLabGraph::TFormLabGraph(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("FormLabGraph"));
  setWindowTitle(QStringLiteral("Labelling Graph Tuning"));

  Chart = new QCustomPlot(this);
  Chart->setObjectName(QStringLiteral("Chart"));
  Chart->setNoAntialiasingOnDrag(true);
  // Minutes of 2 ms samples: lines drawn as one polyline, without
  // antialiasing, keep a redraw short.
  Chart->setPlottingHint(QCP::phFastPolylines, true);
  Chart->setNotAntialiasedElements(QCP::aePlottables);
  Chart->xAxis->setLabel(QStringLiteral("Milliseconds"));
  Chart->xAxis->setNumberFormat(QStringLiteral("f"));
  Chart->xAxis->setNumberPrecision(0);
  Chart->yAxis->setVisible(false);
  Chart->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom | QCP::iSelectLegend);
  Chart->axisRect()->setRangeDrag(Qt::Horizontal);
  Chart->axisRect()->setRangeZoom(Qt::Horizontal);
  Chart->legend->setVisible(true);
  // No symbols; the height leaves room for the underscores of the names.
  Chart->legend->setIconSize(0, QFontMetrics(Chart->legend->font()).height() + 2);
  Chart->legend->setFillOrder(QCPLegend::foColumnsFirst);
  Chart->legend->setWrap(8);
  auto *legendRect = new QCPLayoutGrid;
  Chart->plotLayout()->addElement(1, 0, legendRect);
  legendRect->addElement(0, 0, Chart->legend);
  Chart->plotLayout()->setRowStretchFactor(1, 0.001);
  const auto &table = LabChannelTable(Labelling_Variant);
  for (int i = 0; i < kLabChannels; ++i) {
    const LabChannel &ch = table[static_cast<size_t>(i)];
    QCPAxis *axis = Chart->axisRect()->addAxis(i % 2 ? QCPAxis::atRight : QCPAxis::atLeft);
    QCPGraph *g = Chart->addGraph(Chart->xAxis, axis);
    g->setName(U(ch.name));
    const QColor colour(ch.r, ch.g, ch.b);
    g->setPen(QPen(colour, 2));
    g->setAdaptiveSampling(true);
    if (QCPPlottableLegendItem *item = Chart->legend->itemWithPlottable(g))
      item->setTextColor(colour); // the names in their series' colours
    axis->setBasePen(QPen(colour, 1));
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
    axis->grid()->setPen(QPen(colour.lighter(170), 0, Qt::DotLine));
    axis->grid()->setVisible(false);
  }
  connect(Chart, &QCustomPlot::legendClick, this,
          [this](QCPLegend *, QCPAbstractLegendItem *item, QMouseEvent *e) {
            int series = -1;
            if (auto *pi = qobject_cast<QCPPlottableLegendItem *>(item))
              for (int i = 0; i < Chart->graphCount(); ++i)
                if (Chart->graph(i) == pi->plottable())
                  series = i;
            LegendClick(series, e->modifiers());
          });
  connect(Chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent *e) { ShowValueAt(e->pos()); });
  connect(Chart, &QCustomPlot::plottableClick, this,
          [this](QCPAbstractPlottable *p, int index, QMouseEvent *) {
            if (auto *g = qobject_cast<QCPGraph *>(p); g && index >= 0 && index < g->dataCount())
              S_CUR_VAL->setText(QString::fromStdString(
                  LabFormatDecimals((g->data()->constBegin() + index)->value, 4)));
          });

  // Upper panel.
  auto *upper = new QWidget(this);
  upper->setObjectName(QStringLiteral("Panel2"));
  auto *u = new QHBoxLayout(upper);
  u->setContentsMargins(4, 2, 4, 2);
  Time_Frame = ReadOnlyField(upper, "Time_Frame", 70);
  End_Time = ReadOnlyField(upper, "End_Time", 80);
  STEP_TIME = ReadOnlyField(upper, "STEP_TIME", 70);
  S_CUR_VAL = ReadOnlyField(upper, "S_CUR_VAL", 90);
  Time_Frame->setToolTip(QStringLiteral("Double click to change value"));
  STEP_TIME->setToolTip(QStringLiteral("Double click to change value"));
  BitBtn5 = HintedButton(upper, "BitBtn5", "|<", "Go to chart beginning");
  BitBtn6 = HintedButton(upper, "BitBtn6", ">|", "Go to chart end");
  BitBtn7 = HintedButton(upper, "BitBtn7", "<", "Go time step backward");
  BitBtn8 = HintedButton(upper, "BitBtn8", ">", "Go time step forward");
  for (QPushButton *b : {BitBtn5, BitBtn6, BitBtn7, BitBtn8})
    b->setMaximumWidth(36);
  AutoScroll = new QCheckBox(QStringLiteral("AutoScroll"), upper);
  AutoScroll->setObjectName(QStringLiteral("AutoScroll"));
  AutoScroll->setChecked(true);
  u->addWidget(new QLabel(QStringLiteral("TimeFrame (s):"), upper));
  u->addWidget(Time_Frame);
  u->addWidget(new QLabel(QStringLiteral("End Time (s):"), upper));
  u->addWidget(End_Time);
  u->addWidget(BitBtn5);
  u->addWidget(BitBtn6);
  u->addWidget(new QLabel(QStringLiteral("StepTime (ms):"), upper));
  u->addWidget(STEP_TIME);
  u->addWidget(BitBtn7);
  u->addWidget(BitBtn8);
  u->addWidget(AutoScroll);
  u->addStretch(1);
  u->addWidget(new QLabel(QStringLiteral("Series Value:"), upper));
  u->addWidget(S_CUR_VAL);
  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  QAction *gotoTime = PopupMenu1->addAction(QStringLiteral("Go to Time..."));
  PopupMenu1->addSeparator();
  QAction *saveCfg = PopupMenu1->addAction(QStringLiteral("Save Chart Config"));
  QAction *loadCfg = PopupMenu1->addAction(QStringLiteral("Load Chart Config"));
  upper->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(upper, &QWidget::customContextMenuRequested, this,
          [this, upper](const QPoint &p) { PopupMenu1->popup(upper->mapToGlobal(p)); });
  connect(gotoTime, &QAction::triggered, this, &TFormLabGraph::GotoTime1Click);
  connect(saveCfg, &QAction::triggered, this, &TFormLabGraph::SaveChartConfig1Click);
  connect(loadCfg, &QAction::triggered, this, &TFormLabGraph::LoadChartConfig1Click);

  // Lower panel.
  auto *lower = new QHBoxLayout;
  BitBtn1 = HintedButton(this, "BitBtn1", "Start Acq.");
  BitBtn2 = HintedButton(this, "BitBtn2", "Stop Acq.");
  BitBtn4 = HintedButton(this, "BitBtn4", "Load Data");
  BitBtn3 = HintedButton(this, "BitBtn3", "Options");
  BitBtn2->setEnabled(false);
  lower->addWidget(BitBtn1);
  lower->addWidget(BitBtn2);
  lower->addWidget(BitBtn4);
  lower->addStretch(1);
  lower->addWidget(BitBtn3);

  auto *v = new QVBoxLayout(this);
  v->setContentsMargins(4, 4, 4, 4);
  v->addWidget(Chart, 1);
  v->addWidget(upper);
  v->addLayout(lower);

  auto *dbl = new DoubleClickFilter(this, [this](QObject *o) {
    if (o == Time_Frame)
      Time_FrameDblClick();
    else
      STEP_TIMEDblClick();
  });
  Time_Frame->installEventFilter(dbl);
  STEP_TIME->installEventFilter(dbl);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(5);
  connect(Timer1, &QTimer::timeout, this, &TFormLabGraph::Timer1xTimer);

  SaveDialog1 = FileKindDialog(this, "SaveDialog1", "Save Data to File",
                               "Labelling Scope Monitor Files (*.labsm)", "labsm", true);
  OpenDialog1 = FileKindDialog(this, "OpenDialog1", "Open Data File",
                               "Labelling Scope Monitor Files (*.labsm)", "labsm", false);
  SaveDialog2 = FileKindDialog(this, "SaveDialog2", "Save Chart Config",
                               "CAN Chart Config Files (*.cancfg)", "cancfg", true);
  OpenDialog2 = FileKindDialog(this, "OpenDialog2", "Open Chart Config",
                               "CAN Chart Config Files (*.cancfg)", "cancfg", false);

  connect(BitBtn1, &QPushButton::clicked, this, &TFormLabGraph::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TFormLabGraph::BitBtn2Click);
  connect(BitBtn3, &QPushButton::clicked, this, &TFormLabGraph::BitBtn3Click);
  connect(BitBtn4, &QPushButton::clicked, this, &TFormLabGraph::BitBtn4Click);
  connect(BitBtn5, &QPushButton::clicked, this, &TFormLabGraph::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TFormLabGraph::BitBtn6Click);
  connect(BitBtn7, &QPushButton::clicked, this, &TFormLabGraph::BitBtn7Click);
  connect(BitBtn8, &QPushButton::clicked, this, &TFormLabGraph::BitBtn8Click);
  connect(AutoScroll, &QCheckBox::clicked, this, &TFormLabGraph::AutoScrollClick);

  FormShow();
  ResizeForTheme(this, 1000, 640);
}

TFormLabGraph::~TFormLabGraph() {
  if (acq_.Running()) {
    std::string ignored;
    acq_.Stop(ignored);
    if (MainPollHook)
      MainPollHook(true);
  }
}

QCPGraph *TFormLabGraph::Series(int i) const { return Chart->graph(i); }
QCPAxis *TFormLabGraph::SeriesAxis(int i) const { return Chart->graph(i)->valueAxis(); }

// ---------------------------------------------------------------------------
// Boxes

QMessageBox::StandardButton TFormLabGraph::Box(const QString &text, const char *caption,
                                               QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons) {
  if (MessageBoxHook)
    return MessageBoxHook(text, U(caption), icon, buttons);
  QMessageBox box(icon, U(caption), text, buttons, this);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TFormLabGraph::AskFile(QFileDialog *d) {
  if (FileDialogHook)
    return FileDialogHook(d);
  if (d->exec() != QDialog::Accepted || d->selectedFiles().isEmpty())
    return {};
  return d->selectedFiles().first();
}

QString TFormLabGraph::Ask(const QString &caption, const QString &prompt, const QString &def,
                           bool &ok) {
  if (InputHook)
    return InputHook(caption, prompt, def, ok);
  return QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, def, &ok);
}

// ---------------------------------------------------------------------------
// Showing and closing

void TFormLabGraph::showEvent(QShowEvent *e) {
  if (!e->spontaneous() && !acq_.Running())
    FormShow();
  QWidget::showEvent(e);
}

void TFormLabGraph::closeEvent(QCloseEvent *e) {
  if (acq_.Running()) {
    e->ignore();
    return;
  }
  ClearSeries();
  QWidget::closeEvent(e);
}

void TFormLabGraph::FormShow() {
  ApplyChartConfig(DefaultLabChartConfig(Labelling_Variant));
  const auto &table = LabChannelTable(Labelling_Variant);
  for (int i = 0; i < kLabChannels; ++i) {
    QCPAxis *a = SeriesAxis(i);
    a->setLabel(U(table[static_cast<size_t>(i)].axisTitle));
    SetChartAxisAutomatic(a, false);
  }
  InitLabChart();
}

void TFormLabGraph::InitLabChart() {
  frameMs_ = kLabDefaultFrameMs;
  stepMs_ = kLabDefaultStepMs;
  Time_Frame->setText(QString::fromStdString(LabFormatDecimals(frameMs_ / 1000.0, 3)));
  STEP_TIME->setText(QString::number(stepMs_));
  SetTimeAxis(0, frameMs_);
}

void TFormLabGraph::SetTimeAxis(double min, double max) {
  Chart->xAxis->setRange(min, max);
  Chart->replot(QCustomPlot::rpQueuedReplot);
}

LabChartConfig TFormLabGraph::ChartConfig() const {
  LabChartConfig c;
  for (int i = 0; i < kLabChannels; ++i) {
    QCPGraph *g = Series(i);
    QCPAxis *a = SeriesAxis(i);
    c[static_cast<size_t>(i)] = {
        g->visible(),          a->visible(),     g->lineStyle() == QCPGraph::lsStepLeft,
        ChartAxisAutomatic(a), a->range().lower, a->range().upper};
  }
  return c;
}

void TFormLabGraph::ApplyChartConfig(const LabChartConfig &c) {
  for (int i = 0; i < kLabChannels; ++i) {
    const LabSeriesConfig &s = c[static_cast<size_t>(i)];
    QCPGraph *g = Series(i);
    g->setVisible(s.active);
    SeriesAxis(i)->setVisible(s.axisVisible);
    axisShown_[static_cast<size_t>(i)] = s.axisVisible;
    g->setLineStyle(s.stairs ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    SetChartAxisAutomatic(SeriesAxis(i), s.axisAuto);
    SetAxisRangeSafe(SeriesAxis(i), s.min, s.max);
  }
  Chart->replot(QCustomPlot::rpQueuedReplot);
}

bool TFormLabGraph::HasPoints() const {
  for (int i = 0; i < Chart->graphCount(); ++i)
    if (!Chart->graph(i)->data()->isEmpty())
      return true;
  return false;
}

void TFormLabGraph::ClearSeries() {
  for (int i = 0; i < Chart->graphCount(); ++i)
    Chart->graph(i)->data()->clear();
}

double TFormLabGraph::MaxTimeOfSeries() const {
  double m = 0;
  for (int i = 0; i < Chart->graphCount(); ++i)
    if (!Chart->graph(i)->data()->isEmpty())
      m = std::max(m, (Chart->graph(i)->data()->constEnd() - 1)->key);
  return m;
}

void TFormLabGraph::UpdateEndTime() {
  End_Time->setText(QString::fromStdString(LabFormatDecimals(MaxTimeOfSeries() / 1000.0, 3)));
}

void TFormLabGraph::ShowAxes(bool show) {
  Chart->xAxis->setVisible(show);
  for (int i = 0; i < kLabChannels; ++i)
    SeriesAxis(i)->setVisible(show && axisShown_[static_cast<size_t>(i)]);
}

// ---------------------------------------------------------------------------
// Acquisition

void TFormLabGraph::BitBtn1Click() {
  if (!CheckConnected())
    return;
  if (HasPoints() && Box(U(kMsgLabDataLost), "System Request", QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QString path = AskFile(SaveDialog1);
  if (path.isEmpty())
    return;
  // Pollers that would read the CAN queue stop first.
  if (MainPollHook)
    MainPollHook(false);
  std::string error;
  const bool started =
      acq_.Start(QFile::encodeName(path).toStdString(), ActiveNodeId.load(), error);
  if (!acq_.Running()) {
    if (MainPollHook)
      MainPollHook(true);
    Box(U(kMsgLabOpenForAcq), "System Error", QMessageBox::Critical);
    return;
  }
  for (int i = 0; i < kLabChannels; ++i)
    axisShown_[static_cast<size_t>(i)] = SeriesAxis(i)->visible();
  ClearSeries();
  SetTimeAxis(0, frameMs_);
  scrollRef_ = 0;
  scrollTick_ = replotTick_ = 0;
  EnableButtons(true);
  if (AutoScroll->isChecked()) {
    ShowAxes(false);
    Chart->setInteraction(QCP::iRangeDrag, false);
  }
  Timer1->start();
  if (!started)
    Box(QString::fromStdString(error), "System Error", QMessageBox::Critical);
}

bool TFormLabGraph::Scrolling() const { return acq_.Running() && AutoScroll->isChecked(); }

void TFormLabGraph::EnableButtons(bool acquiring) {
  BitBtn1->setEnabled(!acquiring);
  BitBtn3->setEnabled(!acquiring);
  BitBtn4->setEnabled(!acquiring);
  BitBtn2->setEnabled(acquiring);
}

void TFormLabGraph::AcquisitionEnded() {
  Timer1->stop();
  if (MainPollHook)
    MainPollHook(true);
  EnableButtons(false);
  ShowAxes(true);
  Chart->setInteraction(QCP::iRangeDrag, true);
  UpdateEndTime();
  Chart->replot(QCustomPlot::rpQueuedReplot);
}

void TFormLabGraph::BitBtn2Click() {
  if (!acq_.Running())
    return;
  // The samples still waiting belong to this acquisition.
  Timer1xTimer();
  if (!acq_.Running())
    return;
  std::string error;
  const bool sent = acq_.Stop(error);
  AcquisitionEnded();
  if (!sent)
    Box(QString::fromStdString(error), "System Error", QMessageBox::Critical);
}

void TFormLabGraph::Timer1xTimer() {
  if (!acq_.Running())
    return;
  const auto res =
      acq_.Tick([this](const LabSample &s) { Chart->graph(s.channel)->addData(s.time, s.value); });
  if (res.ended) {
    AcquisitionEnded();
    Box(QString::fromStdString(res.message), "System Error", QMessageBox::Critical);
    return;
  }
  if (++scrollTick_ > 40) {
    scrollTick_ = 0;
    const int32_t t = acq_.Time();
    if (t > frameMs_ && t != scrollRef_ && AutoScroll->isChecked())
      Chart->xAxis->moveRange(t - scrollRef_);
    scrollRef_ = t;
  }
  if (res.samples > 0 && ++replotTick_ >= ReplotEveryTicks) {
    replotTick_ = 0;
    Chart->replot(QCustomPlot::rpQueuedReplot);
  }
}

void TFormLabGraph::BitBtn4Click() {
  if (HasPoints() && Box(U(kMsgLabDataLost), "System Request", QMessageBox::Warning,
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const QString path = AskFile(OpenDialog1);
  if (path.isEmpty())
    return;
  std::vector<LabSample> samples;
  const LabDataResult r = LoadLabDataFile(QFile::encodeName(path).toStdString(), samples);
  if (r == LabDataResult::Unreadable) {
    Box(U(kMsgLabOpenData), "System Error", QMessageBox::Critical);
    return;
  }
  if (r == LabDataResult::BadHeader) {
    Box(U(kMsgLabFormat), "System Error", QMessageBox::Critical);
    return;
  }
  ClearSeries();
  SetTimeAxis(0, frameMs_);
  for (const LabSample &s : samples)
    Chart->graph(s.channel)->addData(s.time, s.value);
  Chart->replot(QCustomPlot::rpQueuedReplot);
  if (r == LabDataResult::BadChannel) {
    Box(U(kMsgLabBadData), "System Error", QMessageBox::Critical);
    return;
  }
  UpdateEndTime();
  Box(U(kMsgLabImported), "System Information", QMessageBox::Information);
}

void TFormLabGraph::BitBtn3Click() {
  if (!Graph_Options)
    return;
  GraphOptionsSeries = -1;
  GraphOptionsTarget = 1;
  Graph_Options->SetChart(Chart);
  RunChartDialog(Graph_Options);
}

void TFormLabGraph::LegendClick(int series, Qt::KeyboardModifiers modifiers) {
  if (modifiers & Qt::ShiftModifier) {
    if (Scrolling())
      return;
    GraphOptionsSeries = series;
    if (series >= 0)
      Series(series)->setVisible(!Series(series)->visible());
    GraphOptionsTarget = 1;
    if (Graph_Options) {
      Graph_Options->SetChart(Chart);
      RunChartDialog(Graph_Options);
    }
    Chart->replot(QCustomPlot::rpQueuedReplot);
  }
  if (modifiers & Qt::ControlModifier) {
    lastValues_ = !lastValues_;
    const auto &table = LabChannelTable(Labelling_Variant);
    for (int i = 0; i < kLabChannels; ++i) {
      QCPGraph *g = Series(i);
      if (lastValues_ && !g->data()->isEmpty())
        g->setName(
            QString::fromStdString(LabFormatDecimals((g->data()->constEnd() - 1)->value, 4)));
      else
        g->setName(U(table[static_cast<size_t>(i)].name));
    }
    Chart->replot(QCustomPlot::rpQueuedReplot);
  }
}

void TFormLabGraph::ShowValueAt(const QPoint &pos) {
  if (acq_.Running())
    return;
  for (int i = 0; i < kLabChannels; ++i) {
    QCPGraph *g = Series(i);
    if (!g->visible() || g->data()->isEmpty())
      continue;
    QVariant details;
    const double d = g->selectTest(pos, false, &details);
    if (d < 0 || d > 4)
      continue;
    const QCPDataSelection sel = details.value<QCPDataSelection>();
    if (sel.isEmpty())
      continue;
    const auto it = g->data()->constBegin() + sel.dataRange().begin();
    S_CUR_VAL->setText(QString::fromStdString(LabFormatDecimals(it->value, 4)));
    return;
  }
  S_CUR_VAL->clear();
}

// ---------------------------------------------------------------------------
// Time frame, step and navigation

bool TFormLabGraph::AskNewValue(const QLineEdit *field, std::string &text) {
  bool ok = false;
  const QString entry = Ask(QStringLiteral("Update Value"), QStringLiteral("Insert Item New Value"),
                            field->text(), ok);
  if (!ok || entry == field->text())
    return false;
  text = entry.toStdString();
  return true;
}

void TFormLabGraph::Time_FrameDblClick() {
  std::string text;
  if (!AskNewValue(Time_Frame, text))
    return;
  const auto f = ParseLabTimeFrame(text);
  if (!f) {
    Box(U(kMsgLabNoNumberEntry), "System Message", QMessageBox::Critical);
    return;
  }
  frameMs_ = f->frameMs;
  stepMs_ = f->stepMs;
  STEP_TIME->setText(QString::number(stepMs_));
  SetTimeAxis(0, frameMs_);
  Time_Frame->setText(QString::fromStdString(f->text));
}

void TFormLabGraph::STEP_TIMEDblClick() {
  std::string text;
  if (!AskNewValue(STEP_TIME, text))
    return;
  const auto step = ParseLabStep(text);
  if (!step) {
    Box(U(kMsgLabNoNumberEntry), "System Message", QMessageBox::Critical);
    return;
  }
  stepMs_ = *step;
  STEP_TIME->setText(QString::number(stepMs_));
}

void TFormLabGraph::GotoTime1Click() {
  bool ok = false;
  const QString text = Ask(QStringLiteral("Go to Time.."),
                           QStringLiteral("Insert Time Value to go (s)"), QString(), ok);
  if (!ok || text.isEmpty())
    return;
  const auto s = ParseLabSeconds(text.toStdString());
  if (!s) {
    Box(U(kMsgLabNoNumberEntry), "System Message", QMessageBox::Critical);
    return;
  }
  if (const auto to = LabGoToTime(View(), *s, MaxTimeOfSeries()))
    SetTimeAxis(to->min, to->max);
}

LabAxisRange TFormLabGraph::View() const {
  const QCPRange r = Chart->xAxis->range();
  return {r.lower, r.upper};
}

void TFormLabGraph::Navigate(const std::optional<LabAxisRange> &to) {
  if (Scrolling())
    return;
  if (to)
    SetTimeAxis(to->min, to->max);
}

void TFormLabGraph::BitBtn5Click() { Navigate(LabAxisRange{0, static_cast<double>(frameMs_)}); }

void TFormLabGraph::BitBtn6Click() { Navigate(LabGoToEnd(MaxTimeOfSeries(), frameMs_)); }

void TFormLabGraph::BitBtn7Click() { Navigate(LabStepBack(View(), stepMs_)); }

void TFormLabGraph::BitBtn8Click() { Navigate(LabStepForward(View(), stepMs_, MaxTimeOfSeries())); }

void TFormLabGraph::AutoScrollClick() {
  if (!AutoScroll->isChecked()) {
    Chart->setInteraction(QCP::iRangeDrag, true);
    ShowAxes(true);
    return;
  }
  if (acq_.Running())
    ShowAxes(false);
  Chart->setInteraction(QCP::iRangeDrag, false);
  if (const auto to = LabGoToEnd(MaxTimeOfSeries(), frameMs_))
    SetTimeAxis(to->min, to->max);
  else
    SetTimeAxis(0, frameMs_);
}

// ---------------------------------------------------------------------------
// Chart configuration

void TFormLabGraph::SaveChartConfig1Click() {
  const QString path = AskFile(SaveDialog2);
  if (path.isEmpty())
    return;
  std::string error;
  if (!SaveLabChartConfig(QFile::encodeName(path).toStdString(), ChartConfig(), error))
    Box(QString::fromStdString(error), "System Error", QMessageBox::Critical);
}

void TFormLabGraph::LoadChartConfig1Click() {
  const QString path = AskFile(OpenDialog2);
  if (path.isEmpty())
    return;
  LabChartConfig c = ChartConfig();
  std::string error;
  if (!LoadLabChartConfig(QFile::encodeName(path).toStdString(), c, error)) {
    Box(QString::fromStdString(error), "System Error", QMessageBox::Critical);
    return;
  }
  ApplyChartConfig(c);
}

} // namespace tavrin
