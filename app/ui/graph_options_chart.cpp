/*
 * Holds the option and export dialogs of the charts, with the helpers they share for reading and
 * setting a graph's look. An opener gives the dialog its chart and runs it; showEvent then calls
 * FormShow, which fills the controls from the plot and from the selection globals. OK writes the
 * controls back to the plot and queues a redraw, and the dialogs with a series list also do so on
 * every switch of series. Export instead gathers the chosen graphs and passes them to
 * ExportChartData. A missing chart or graph is tolerated throughout: lists stay empty and apply
 * steps do nothing to the plot.
 */
#include "app/ui/graph_options.h"

#include "app/ui/main_form.h"
#include "control/chart_export.h"
#include "control/signal_capture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <qcustomplot.h>

namespace tavrin {

int GraphOptionsTarget = 2;
// Series the opener asks for. A valid index is selected and the list locked; -1, or an index past
// the end, leaves the choice to the user.
int GraphOptionsSeries = -1;
// Series whose values the controls hold at the moment, and so the one the next apply writes to. It
// has to lag behind the list box during a switch.
int GraphOptionsCurrent = 0;
int BldcOptionsSeries = -1;
int BldcOptionsCurrent = 0;
// Index into CapturedSignalTable. It outlives the dialog, so the next opening starts from the last
// confirmed choice.
int SelectedSignal = 0;
// Zero-based code for a period of (code + 1) * 50 us, so 0 is 50 and 3 is 200. The signal and the
// BLDC dialog share it.
int SelectedPeriodCode = 0;
// When set, it gets the dialog in place of the centring and the modal run.
std::function<void(QDialog *dialog)> ChartDialogHook;

// Null until CreateForms makes the dialogs, and again after DestroyForms, so openers test the
// pointers first.
TGraph_Options *Graph_Options = nullptr;
TFormExport *FormExport = nullptr;
TGraphSig_Options *GraphSig_Options = nullptr;
TGraphBLDC_Options *GraphBLDC_Options = nullptr;

namespace {

// The automatic flag lives on the axis as a dynamic Qt property, so it goes wherever the axis goes
// and needs no table beside it.
constexpr const char *kAutomaticProperty = "tavrinAutomatic";

void RunDialogCentred(QDialog *dialog) {
  if (ChartDialogHook) {
    ChartDialogHook(dialog);
    return;
  }
  // Centres over the parent; a dialog without one is left where it is. exec then blocks until the
  // dialog closes.
  if (QWidget *p = dialog->parentWidget())
    dialog->move(p->geometry().center() - dialog->rect().center());
  dialog->exec();
}

QString FieldText(double v) { return QString::fromStdString(FormatAxisValue(v)); }

// The two value fields onto an axis: a comma read as the point (the field
// shows the corrected text), a bound that is no number kept.
void ApplyRangeFields(QLineEdit *minEdit, QLineEdit *maxEdit, QCPAxis *axis) {
  // Local copies, because the parser may rewrite the texts, for example a comma into a point, and
  // the fields are set from them afterwards.
  std::string mn = minEdit->text().toStdString(), mx = maxEdit->text().toStdString();
  const QCPRange now = axis->range();
  const AxisBounds b = AxisBoundsFromFields(mn, mx, {now.lower, now.upper});
  minEdit->setText(QString::fromStdString(mn));
  maxEdit->setText(QString::fromStdString(mx));
  // A pair such as 10 and 5 leaves the axis as it was, although the fields go on showing the typed
  // numbers.
  SetAxisRangeSafe(axis, b.Min, b.Max);
}

// The list position is the period code itself, so the entries must stay in this order without
// gaps.
void FillPrescaler(QComboBox *c) {
  for (int p = 0; p < kSignalPeriodCodes; ++p)
    c->addItem(QString::number((p + 1) * 50));
}

// Takes any index, including the -1 of an empty list box, and turns whatever is out of range into
// null.
QCPGraph *GraphAt(QCustomPlot *chart, int i) {
  return chart && i >= 0 && i < chart->graphCount() ? chart->graph(i) : nullptr;
}

// Shows / applies the shared part of the two series dialogs.
void ShowSeries(QCustomPlot *chart, int i, QCheckBox *visible, QCheckBox *axisVisible,
                QCheckBox *stairs, QCheckBox *autoY, QLineEdit *mn, QLineEdit *mx) {
  QCPGraph *g = GraphAt(chart, i);
  // With no graph the controls keep what they showed before.
  if (!g)
    return;
  // The graph's own value axis, which need not be the chart's default one. Graphs that share an
  // axis also share its range, visibility and automatic flag.
  QCPAxis *a = g->valueAxis();
  visible->setChecked(g->visible());
  axisVisible->setChecked(a->visible());
  stairs->setChecked(g->lineStyle() == QCPGraph::lsStepLeft);
  autoY->setChecked(ChartAxisAutomatic(a));
  mn->setText(FieldText(a->range().lower));
  mx->setText(FieldText(a->range().upper));
}

void ApplySeries(QCustomPlot *chart, int i, QCheckBox *visible, QCheckBox *axisVisible,
                 QCheckBox *stairs, QCheckBox *autoY, QLineEdit *mn, QLineEdit *mx) {
  QCPGraph *g = GraphAt(chart, i);
  if (!g)
    return;
  QCPAxis *a = g->valueAxis();
  g->setVisible(visible->isChecked());
  a->setVisible(axisVisible->isChecked());
  // The box knows two styles: a graph drawn in another one is shown unticked and becomes a plain
  // line when applied.
  g->setLineStyle(stairs->isChecked() ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
  SetChartAxisAutomatic(a, autoY->isChecked());
  ApplyRangeFields(mn, mx, a);
  // Comes after the typed range, so automatic scaling wins over the fields. The arguments let the
  // axis shrink as well as grow and count only points within the visible x range.
  if (autoY->isChecked())
    g->rescaleValueAxis(false, true);
  // The queued redraw runs from the event loop, so several changes in a row cost one drawing.
  chart->replot(QCustomPlot::rpQueuedReplot);
}

// Builds the group and hands the new controls back through the pointer arguments. visible and
// axisVisible may be null, and their rows are then left out, as the signal dialog does; the other
// pointers are written without a test. The caller names the stairs and autoscale boxes, since
// these names differ between dialogs.
QGroupBox *SeriesBox(QWidget *parent, QCheckBox **visible, QCheckBox **axisVisible,
                     QCheckBox **stairs, QCheckBox **autoY, QLineEdit **mn, QLineEdit **mx,
                     const char *minName, const char *maxName) {
  auto *box = new QGroupBox(QStringLiteral("Serie Options"), parent);
  auto *form = new QFormLayout(box);
  if (visible) {
    *visible = new QCheckBox(QStringLiteral("Visible"), box);
    (*visible)->setObjectName(QStringLiteral("CheckBox1"));
    form->addRow(*visible);
  }
  if (axisVisible) {
    *axisVisible = new QCheckBox(QStringLiteral("Axis Visible"), box);
    (*axisVisible)->setObjectName(QStringLiteral("CheckBox2"));
    form->addRow(*axisVisible);
  }
  *stairs = new QCheckBox(QStringLiteral("Stairs"), box);
  *autoY = new QCheckBox(QStringLiteral("Autoscale Y"), box);
  form->addRow(*stairs);
  form->addRow(*autoY);
  *mn = new QLineEdit(QStringLiteral("0"), box);
  *mx = new QLineEdit(QStringLiteral("100"), box);
  (*mn)->setObjectName(QString::fromLatin1(minName));
  (*mx)->setObjectName(QString::fromLatin1(maxName));
  form->addRow(QStringLiteral("Y Min Value:"), *mn);
  form->addRow(QStringLiteral("Y Max Value:"), *mx);
  return box;
}

QPushButton *Button(QWidget *parent, const char *name, const char *text) {
  auto *b = new QPushButton(QString::fromLatin1(text), parent);
  b->setObjectName(QString::fromLatin1(name));
  // Buttons in a dialog are auto-default otherwise, and Enter in a value field would press one of
  // them.
  b->setAutoDefault(false);
  return b;
}

} // namespace

void RunChartDialog(QDialog *dialog) { RunDialogCentred(dialog); }

// An axis that was never marked has no such property and reads as not automatic; so does null.
bool ChartAxisAutomatic(const QCPAxis *axis) {
  return axis && axis->property(kAutomaticProperty).toBool();
}

void SetChartAxisAutomatic(QCPAxis *axis, bool automatic) {
  if (axis)
    axis->setProperty(kAutomaticProperty, automatic);
}

void SetAxisRangeSafe(QCPAxis *axis, double min, double max) {
  // Written as a negation so that NaN is refused too: a comparison with it is false. Equal bounds
  // are refused as well, and the old range stays.
  if (!axis || !(min < max))
    return;
  // QCPAxis::setRange takes both bounds at once; the order of the two
  // assignments matters only for a kit that checks each bound alone.
  axis->setRange(min, max);
}

// The name Chart may belong to the plot itself or to a widget that holds it. The plot is tried
// first, then the first plot inside the holder; null when neither is found.
QCustomPlot *FindScopePlot(QWidget *root) {
  if (!root)
    return nullptr;
  if (auto *p = root->findChild<QCustomPlot *>(QStringLiteral("Chart")))
    return p;
  if (auto *w = root->findChild<QWidget *>(QStringLiteral("Chart")))
    return w->findChild<QCustomPlot *>();
  return nullptr;
}

// --- Chart Options -------------------------------------------------------------------------

TGraph_Options::TGraph_Options(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Graph_Options"));
  setWindowTitle(QStringLiteral("Chart Options"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  auto *v = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  row->addWidget(new QLabel(QStringLiteral("Series:"), this));
  row->addWidget(ComboBox1, 1);
  v->addLayout(row);
  v->addWidget(SeriesBox(this, &CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &Edit1, &Edit2,
                         "Edit1", "Edit2"));
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
  auto *buttons = new QHBoxLayout;
  BitBtn1 = Button(this, "BitBtn1", "OK");
  BitBtn2 = Button(this, "BitBtn2", "Cancel");
  BitBtn3 = Button(this, "BitBtn3", "Advanced");
  // The chart kit has no editor dialog of its own: "Advanced" stays hidden.
  BitBtn3->setVisible(false);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  buttons->addWidget(BitBtn3);
  v->addLayout(buttons);
  // activated fires for a choice by the user and not for changes made in code, so refilling the
  // list in FormShow does not apply stale controls to a graph.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TGraph_Options::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  FormShow();
}

// Rebuilds the list at every show, since the chart and its graphs may have changed, and then loads
// the controls for the selected series.
void TGraph_Options::FormShow() {
  ComboBox1->clear();
  if (chart_)
    for (int i = 0; i < chart_->graphCount(); ++i)
      ComboBox1->addItem(chart_->graph(i)->name());
  // Lets the list open without scrolling; the lower limit of 1 covers an empty one.
  ComboBox1->setMaxVisibleItems(std::max(1, ComboBox1->count()));
  const int pre = GraphOptionsSeries;
  // With three graphs, 1 locks the list on the second, while -1 or 3 leaves it free and starts at
  // the first. With no graphs the index becomes -1, which GraphAt turns into null.
  const bool free = pre < 0 || pre >= ComboBox1->count();
  ComboBox1->setCurrentIndex(free ? (ComboBox1->count() ? 0 : -1) : pre);
  ComboBox1->setEnabled(free);
  GraphOptionsCurrent = ComboBox1->currentIndex();
  ShowSeriesOptions(GraphOptionsCurrent);
}

void TGraph_Options::ShowSeriesOptions(int series) {
  ShowSeries(chart_, series, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, Edit2);
}

void TGraph_Options::ApplySeriesOptions(int series) {
  ApplySeries(chart_, series, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, Edit2);
}

// The controls still hold the old series when the list changes, so they are applied to the old
// index before it is replaced. The other order would write one series' settings onto another.
void TGraph_Options::ComboBox1Change() {
  ApplySeriesOptions(GraphOptionsCurrent);
  GraphOptionsCurrent = ComboBox1->currentIndex();
  ShowSeriesOptions(GraphOptionsCurrent);
}

void TGraph_Options::BitBtn1Click() {
  ApplySeriesOptions(GraphOptionsCurrent);
  accept();
}

// Cancel discards what was changed since the last series switch.
void TGraph_Options::BitBtn2Click() { reject(); }

// --- Signal Options -------------------------------------------------------------------------

TGraphSig_Options::TGraphSig_Options(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GraphSig_Options"));
  setWindowTitle(QStringLiteral("Signal Options"));
  auto *v = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  Signal = new QComboBox(this);
  Signal->setObjectName(QStringLiteral("Signal"));
  Prescaler = new QComboBox(this);
  Prescaler->setObjectName(QStringLiteral("Prescaler"));
  FillPrescaler(Prescaler);
  form->addRow(QStringLiteral("Signal:"), Signal);
  form->addRow(QStringLiteral("Prescaler (us):"), Prescaler);
  v->addLayout(form);
  // This dialog deals with graph 0 alone and offers no visibility boxes, hence the two nulls.
  v->addWidget(SeriesBox(this, nullptr, nullptr, &CheckStairs, &CheckAutoY, &Y_MIN, &Y_MAX,
                         "Y_MIN", "Y_MAX"));
  CheckStairs->setObjectName(QStringLiteral("CheckStairs"));
  CheckAutoY->setObjectName(QStringLiteral("CheckAutoY"));
  auto *buttons = new QHBoxLayout;
  BitBtnOK = Button(this, "BitBtnOK", "OK");
  BitBtnCancel = Button(this, "BitBtnCancel", "Cancel");
  BitBtnAdv = Button(this, "BitBtnAdv", "Advanced");
  BitBtnAdv->setVisible(false);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  buttons->addWidget(BitBtnAdv);
  v->addLayout(buttons);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGraphSig_Options::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  FormShow();
}

void TGraphSig_Options::FormShow() {
  Signal->clear();
  // The table ends at the first entry without a title.
  for (int i = 0; CapturedSignalTable[i].Title; ++i)
    Signal->addItem(QString::fromLatin1(CapturedSignalTable[i].Title));
  // A remembered index that no longer fits the table falls back to the first signal.
  Signal->setCurrentIndex(SelectedSignal >= 0 && SelectedSignal < Signal->count() ? SelectedSignal
                                                                                 : 0);
  Prescaler->setCurrentIndex(
      SelectedPeriodCode >= 0 && SelectedPeriodCode < kSignalPeriodCodes ? SelectedPeriodCode : 0);
  ShowSignalOptions();
}

void TGraphSig_Options::ShowSignalOptions() {
  QCPGraph *g = GraphAt(chart_, 0);
  // Returning here also protects the chart_ uses below, since GraphAt gives null for a missing
  // chart.
  if (!g)
    return;
  CheckStairs->setChecked(g->lineStyle() == QCPGraph::lsStepLeft);
  CheckAutoY->setChecked(ChartAxisAutomatic(chart_->yAxis));
  Y_MIN->setText(FieldText(chart_->yAxis->range().lower));
  Y_MAX->setText(FieldText(chart_->yAxis->range().upper));
}

void TGraphSig_Options::ApplySignalOptions() {
  if (QCPGraph *g = GraphAt(chart_, 0)) {
    g->setLineStyle(CheckStairs->isChecked() ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
    SetChartAxisAutomatic(chart_->yAxis, CheckAutoY->isChecked());
    ApplyRangeFields(Y_MIN, Y_MAX, chart_->yAxis);
    // After the typed bounds, for the same reason as in ApplySeries.
    if (CheckAutoY->isChecked())
      g->rescaleValueAxis(false, true);
    chart_->replot(QCustomPlot::rpQueuedReplot);
  }
  // Stored even when there is no graph yet, so signal and period can be chosen before anything was
  // drawn. This only records the choice; no capture is started here.
  SelectedSignal = Signal->currentIndex();
  SelectedPeriodCode = Prescaler->currentIndex();
}

void TGraphSig_Options::BitBtnOKClick() {
  ApplySignalOptions();
  accept();
}

// --- BLDC Graph Options ---------------------------------------------------------------------

TGraphBLDC_Options::TGraphBLDC_Options(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("GraphBLDC_Options"));
  setWindowTitle(QStringLiteral("BLDC Graph Options"));
  auto *v = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  Prescaler = new QComboBox(this);
  Prescaler->setObjectName(QStringLiteral("Prescaler"));
  FillPrescaler(Prescaler);
  form->addRow(QStringLiteral("Signal:"), ComboBox1);
  form->addRow(QStringLiteral("Prescaler (us):"), Prescaler);
  v->addLayout(form);
  v->addWidget(SeriesBox(this, &CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &Y_MIN, &Y_MAX,
                         "Y_MIN", "Y_MAX"));
  CheckBox3->setObjectName(QStringLiteral("CheckBox3"));
  CheckBox4->setObjectName(QStringLiteral("CheckBox4"));
  auto *buttons = new QHBoxLayout;
  BitBtnOK = Button(this, "BitBtnOK", "OK");
  BitBtnCancel = Button(this, "BitBtnCancel", "Cancel");
  BitBtnAdv = Button(this, "BitBtnAdv", "Advanced");
  BitBtnAdv->setVisible(false);
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  buttons->addWidget(BitBtnAdv);
  v->addLayout(buttons);
  // As in the chart options, only a choice by the user leads to an apply.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGraphBLDC_Options::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  FormShow();
}

void TGraphBLDC_Options::FormShow() {
  ComboBox1->clear();
  if (chart_)
    for (int i = 0; i < chart_->graphCount(); ++i)
      ComboBox1->addItem(chart_->graph(i)->name());
  const int pre = BldcOptionsSeries;
  // The same rule as for GraphOptionsSeries: a valid preset locks the list, anything else frees
  // it.
  const bool free = pre < 0 || pre >= ComboBox1->count();
  ComboBox1->setCurrentIndex(free ? (ComboBox1->count() ? 0 : -1) : pre);
  ComboBox1->setEnabled(free);
  BldcOptionsCurrent = ComboBox1->currentIndex();
  // The period belongs to the capture and not to a series, so it is set once here and not in
  // ShowBldcOptions.
  Prescaler->setCurrentIndex(
      SelectedPeriodCode >= 0 && SelectedPeriodCode < kSignalPeriodCodes ? SelectedPeriodCode : 0);
  ShowBldcOptions(BldcOptionsCurrent);
}

void TGraphBLDC_Options::ShowBldcOptions(int series) {
  ShowSeries(chart_, series, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Y_MIN, Y_MAX);
}

// Runs on every switch of series as well as on OK, so a period changed before a switch stays
// stored even if the dialog is cancelled later.
void TGraphBLDC_Options::ApplyBldcOptions(int series) {
  ApplySeries(chart_, series, CheckBox1, CheckBox2, CheckBox3, CheckBox4, Y_MIN, Y_MAX);
  SelectedPeriodCode = Prescaler->currentIndex();
}

// Applies to the old series before the index moves on; the order matters as in TGraph_Options.
void TGraphBLDC_Options::ComboBox1Change() {
  ApplyBldcOptions(BldcOptionsCurrent);
  BldcOptionsCurrent = ComboBox1->currentIndex();
  ShowBldcOptions(BldcOptionsCurrent);
}

void TGraphBLDC_Options::BitBtnOKClick() {
  ApplyBldcOptions(BldcOptionsCurrent);
  accept();
}

// --- Export Chart ---------------------------------------------------------------------------

TFormExport::TFormExport(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormExport"));
  setWindowTitle(QStringLiteral("Export Chart"));
  auto *v = new QVBoxLayout(this);
  auto *row = new QHBoxLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  row->addWidget(new QLabel(QStringLiteral("Series:"), this));
  row->addWidget(ComboBox1, 1);
  v->addLayout(row);
  auto *box = new QGroupBox(QStringLiteral("Format"), this);
  auto *bl = new QVBoxLayout(box);
  RadioXLS = new QRadioButton(QStringLiteral("Excel"), box);
  RadioXLS->setObjectName(QStringLiteral("RadioXLS"));
  RadioTXT = new QRadioButton(QStringLiteral("Text"), box);
  RadioTXT->setObjectName(QStringLiteral("RadioTXT"));
  RadioHTML = new QRadioButton(QStringLiteral("HTML"), box);
  RadioHTML->setObjectName(QStringLiteral("RadioHTML"));
  RadioXLS->setChecked(true);
  bl->addWidget(RadioXLS);
  bl->addWidget(RadioTXT);
  bl->addWidget(RadioHTML);
  v->addWidget(box);
  BitBtnExport = Button(this, "BitBtnExport", "Export");
  v->addWidget(BitBtnExport);
  // Made once and reused, so the folder last visited can carry over; suffix, filter and name are
  // set anew for each export.
  Save1 = new QFileDialog(this, QStringLiteral("Export Chart Data"));
  Save1->setObjectName(QStringLiteral("Save1"));
  Save1->setAcceptMode(QFileDialog::AcceptSave);
  Save1->setFileMode(QFileDialog::AnyFile);
  connect(BitBtnExport, &QPushButton::clicked, this, [this] { BitBtnExportClick(); });
}

void TFormExport::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  FormShow();
}

void TFormExport::FormShow() {
  ComboBox1->clear();
  // This entry takes index 0 and moves every graph one place down: graph i stands at i + 1.
  ComboBox1->addItem(QStringLiteral("(All)"));
  if (chart_)
    for (int i = 0; i < chart_->graphCount(); ++i)
      ComboBox1->addItem(chart_->graph(i)->name());
  ComboBox1->setCurrentIndex(0);
}

void TFormExport::BitBtnExportClick() {
  if (RadioXLS->isChecked()) {
    // An Office Open XML workbook: what spreadsheet programs read today.
    Save1->setDefaultSuffix(QStringLiteral("xlsx"));
    Save1->setNameFilter(QStringLiteral("Excel Files (*.xlsx)"));
    Save1->selectFile(QStringLiteral("Chart.xlsx"));
  } else if (RadioHTML->isChecked()) {
    // The suffix is added when the user types a name without one.
    Save1->setDefaultSuffix(QStringLiteral("htm"));
    Save1->setNameFilter(QStringLiteral("Text Files (*.htm)"));
    Save1->selectFile(QStringLiteral("Chart.htm"));
  } else {
    Save1->setDefaultSuffix(QStringLiteral("txt"));
    Save1->setNameFilter(QStringLiteral("Text Files (*.txt)"));
    Save1->selectFile(QStringLiteral("Chart.txt"));
  }
  QString path;
  // The hook takes the place of the file dialog and returns the path; an empty one counts as
  // cancelled.
  if (SaveHook) {
    path = SaveHook(Save1);
  } else if (Save1->exec() == QDialog::Accepted && !Save1->selectedFiles().isEmpty()) {
    path = Save1->selectedFiles().first(); // the dialog asked before overwriting
  }
  if (path.isEmpty())
    return;
  // The result is not used and the window stays open, so another series or format can be exported
  // next.
  ExportTo(path);
}

// Collects the chosen graphs in chart order and returns whether the export succeeded. Without a
// chart the list is empty, and ExportChartData is still called with it.
bool TFormExport::ExportTo(const QString &path) {
  std::vector<ExportSeries> series;
  const int pick = ComboBox1->currentIndex();
  for (int i = 0; chart_ && i < chart_->graphCount(); ++i) {
    // Pick 2 means graph 1, so every other index is skipped; 0 stands for all and skips none.
    if (pick > 0 && i != pick - 1)
      continue;
    QCPGraph *g = chart_->graph(i);
    // Both callbacks below hold this shared pointer, which keeps the points alive as long as the
    // series exists and avoids copying them.
    QSharedPointer<QCPGraphDataContainer> data = g->data();
    ExportSeries s;
    s.Title = g->name().toStdString();
    s.Count = [data] { return size_t(data->size()); };
    // No range check: k has to be below what Count returns. The graph's key becomes x and its
    // value y.
    s.Point = [data](size_t k, double *x, double *y) {
      const QCPGraphData &p = *(data->constBegin() + int(k));
      *x = p.key;
      *y = p.value;
    };
    series.push_back(std::move(s));
  }
  std::string error;
  // Text is what remains when neither of the other two buttons is checked, matching the file
  // dialog's choice above.
  const ExportFormat f = RadioXLS->isChecked()    ? ExportFormat::Excel
                         : RadioHTML->isChecked() ? ExportFormat::Html
                                                  : ExportFormat::Text;
  if (ExportChartData(path.toStdString(), f, series, &error))
    return true;
  const QString text = QString::fromStdString(error);
  // A set hook receives the error text in place of the modal message box.
  if (ErrorHook)
    ErrorHook(text);
  else
    QMessageBox::critical(this, QStringLiteral("System Error"), text);
  return false;
}

// --- The openers of the scope chart's dialogs -------------------------------------------------

void TForm1::ShowChartOptions(int series) {
  if (!Graph_Options)
    return;
  GraphOptionsTarget = 2;
  // Has to be set before the dialog runs, because FormShow reads it when the window appears.
  GraphOptionsSeries = series;
  Graph_Options->SetChart(FindScopePlot(this));
  RunChartDialog(Graph_Options);
}

void TForm1::ShowChartExport() {
  if (!FormExport)
    return;
  // The plot is looked up at each opening. If none is found the dialog gets null and offers just
  // the entry for all.
  FormExport->SetChart(FindScopePlot(this));
  RunChartDialog(FormExport);
}

} // namespace tavrin
