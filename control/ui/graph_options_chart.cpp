/*
 * Builds the four chart dialogs and carries their fields to and from the chart. In the three
 * option dialogs FormShow refills the boxes and loads one series through ShowSeries; OK, or a
 * change of series, writes the fields back through ApplySeries. Preselections and the chosen
 * signal and period live in namespace-level variables, so openers can set them before a dialog
 * runs and read them after it closes. TFormExport edits nothing: it hands the chosen series to
 * ExportChartData. SetChart has to come before the show, as without a chart no series is loaded or
 * applied.
 */
#include "control/ui/graph_options.h"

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
int GraphOptionsSeries = -1;
// The series whose values are in the fields. Right after the user picks another one in the box it
// still names the old series, and ComboBox1Change relies on that.
int GraphOptionsCurrent = 0;
int BldcOptionsSeries = -1;
int BldcOptionsCurrent = 0;
int SelectedSignal = 0;
int SelectedPeriodCode = 0;
std::function<void(QDialog *dialog)> ChartDialogHook;

TGraph_Options *Graph_Options = nullptr;
TFormExport *FormExport = nullptr;
TGraphSig_Options *GraphSig_Options = nullptr;
TGraphBLDC_Options *GraphBLDC_Options = nullptr;

namespace {

// Names of the dynamic properties that hold the autoscale flag on an axis and the title on a
// series. The setter and the getter must use the same name; the value lives and dies with the
// object it is set on.
constexpr const char *kAutomaticProperty = "tavrinAutomatic";
constexpr const char *kTitleProperty = "tavrinSeriesTitle";

QString FieldText(double v) { return QString::fromStdString(FormatAxisValue(v)); }

// The two value fields onto an axis: a comma read as the point (the field
// shows the corrected text), a bound that is no number kept.
void ApplyRangeFields(QLineEdit *minEdit, QLineEdit *maxEdit, QCPAxis *axis) {
  std::string mn = minEdit->text().toStdString(), mx = maxEdit->text().toStdString();
  // The present range is the fallback for a field that is no number: with the axis at 0 to 10 and
  // the fields "abc" and "20", the bounds become 0 and 20.
  const QCPRange now = axis->range();
  const AxisBounds b = AxisBoundsFromFields(mn, mx, {now.lower, now.upper});
  minEdit->setText(QString::fromStdString(mn));
  maxEdit->setText(QString::fromStdString(mx));
  // If the two bounds are not ascending, this call leaves the axis as it was.
  SetAxisRangeSafe(axis, b.Min, b.Max);
}

// Null for a missing chart and for an index outside its graphs, including the -1 of an empty
// series box. The callers then do nothing, so they need no check of their own.
QCPGraph *GraphAt(QCustomPlot *chart, int i) {
  return chart && i >= 0 && i < chart->graphCount() ? chart->graph(i) : nullptr;
}

// The "Serie Options" fields of a dialog; the signal dialog has no
// Visible / Axis Visible boxes.
struct SeriesFields {
  QCheckBox *Visible, *AxisVisible, *Stairs, *AutoY;
  QLineEdit *Min, *Max;
};

// Shows / applies series `g` drawn against axis `a`.
void ShowSeries(QCPGraph *g, QCPAxis *a, const SeriesFields &f) {
  // A null box means that the dialog does not offer this choice; ApplySeries then leaves that
  // property of the graph or axis alone.
  if (f.Visible)
    f.Visible->setChecked(g->visible());
  if (f.AxisVisible)
    f.AxisVisible->setChecked(a->visible());
  f.Stairs->setChecked(g->lineStyle() == QCPGraph::lsStepLeft);
  f.AutoY->setChecked(ChartAxisAutomatic(a));
  f.Min->setText(FieldText(a->range().lower));
  f.Max->setText(FieldText(a->range().upper));
}

void ApplySeries(QCPGraph *g, QCPAxis *a, const SeriesFields &f) {
  if (f.Visible)
    g->setVisible(f.Visible->isChecked());
  if (f.AxisVisible)
    a->setVisible(f.AxisVisible->isChecked());
  // Just two line styles are handled. A graph with another style shows as not stepped, and
  // applying the fields turns it into lsLine.
  g->setLineStyle(f.Stairs->isChecked() ? QCPGraph::lsStepLeft : QCPGraph::lsLine);
  SetChartAxisAutomatic(a, f.AutoY->isChecked());
  ApplyRangeFields(f.Min, f.Max, a);
  // Runs after the typed range, so with autoscale ticked the fit wins, while a graph with no
  // points to fit keeps the typed bounds. The false lets the axis shrink as well as grow; the true
  // counts only points inside the visible key range.
  if (f.AutoY->isChecked())
    g->rescaleValueAxis(false, true);
  // Queued, so several changes made in one pass of the event loop cost a single redraw.
  g->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

// Series i of a chart against its own value axis.
void ShowSeries(QCustomPlot *chart, int i, const SeriesFields &f) {
  if (QCPGraph *g = GraphAt(chart, i))
    ShowSeries(g, g->valueAxis(), f);
}

void ApplySeries(QCustomPlot *chart, int i, const SeriesFields &f) {
  if (QCPGraph *g = GraphAt(chart, i))
    ApplySeries(g, g->valueAxis(), f);
}

// The chart's series names after what `combo` already lists.
void AddSeriesNames(QComboBox *combo, const QCustomPlot *chart) {
  // Item order follows graph order, so in a box that was empty the item index is the graph index.
  // TFormExport puts "(All)" in first, which shifts its items by one.
  if (chart)
    for (int i = 0; i < chart->graphCount(); ++i)
      combo->addItem(SeriesTitle(chart->graph(i)));
}

// Selects the preselected series `pre` (the box then locked) or, when there
// is none such, the first one for a free choice. Returns the series selected.
int SelectSeries(QComboBox *combo, int pre) {
  // With three series, a `pre` of 2 selects the third and locks the box; -1 or 3 selects the first
  // and leaves the box open. An empty box gives -1, which GraphAt turns down.
  const bool free = pre < 0 || pre >= combo->count();
  combo->setCurrentIndex(free ? (combo->count() ? 0 : -1) : pre);
  combo->setEnabled(free);
  return combo->currentIndex();
}

void SelectPeriodCode(QComboBox *prescaler) {
  // A stored code outside the list falls back to the first period, so the box does not end up
  // without a selection.
  prescaler->setCurrentIndex(
      SelectedPeriodCode >= 0 && SelectedPeriodCode < kSignalPeriodCodes ? SelectedPeriodCode : 0);
}

// Makes the group of series fields and hands each widget back through its pointer argument. A null
// `visible` or `axisVisible` leaves that row out. The other object names are arguments because the
// dialogs name these widgets differently.
QGroupBox *SeriesBox(QWidget *parent, QCheckBox **visible, QCheckBox **axisVisible,
                     QCheckBox **stairs, QCheckBox **autoY, QLineEdit **mn, QLineEdit **mx,
                     const char *stairsName, const char *autoName, const char *minName,
                     const char *maxName) {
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
  (*stairs)->setObjectName(QString::fromLatin1(stairsName));
  (*autoY)->setObjectName(QString::fromLatin1(autoName));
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
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a range field
  // would press one of them and could close the dialog half edited.
  b->setAutoDefault(false);
  return b;
}

// The OK / Cancel / Advanced row at the foot of a dialog. The chart kit has
// no editor dialog of its own: "Advanced" stays hidden.
void AddButtonRow(QWidget *dialog, QVBoxLayout *v, QPushButton **ok, const char *okName,
                  QPushButton **cancel, const char *cancelName, QPushButton **advanced,
                  const char *advancedName) {
  auto *buttons = new QHBoxLayout;
  *ok = Button(dialog, okName, "OK");
  *cancel = Button(dialog, cancelName, "Cancel");
  *advanced = Button(dialog, advancedName, "Advanced");
  (*advanced)->setVisible(false);
  buttons->addWidget(*ok);
  buttons->addWidget(*cancel);
  buttons->addWidget(*advanced);
  v->addLayout(buttons);
}

// A "Series:" label and the series box on a row of their own.
QComboBox *AddSeriesRow(QWidget *dialog, QVBoxLayout *v) {
  auto *row = new QHBoxLayout;
  auto *combo = new QComboBox(dialog);
  combo->setObjectName(QStringLiteral("ComboBox1"));
  row->addWidget(new QLabel(QStringLiteral("Series:"), dialog));
  row->addWidget(combo, 1);
  v->addLayout(row);
  return combo;
}

// The "Signal:" and "Prescaler (us):" rows; the prescaler box filled.
QComboBox *AddSignalRows(QWidget *dialog, QVBoxLayout *v, QComboBox *signal) {
  auto *form = new QFormLayout;
  auto *prescaler = new QComboBox(dialog);
  prescaler->setObjectName(QStringLiteral("Prescaler"));
  // The item index is the period code itself: code 0 reads 50, code 3 reads 200. The apply methods
  // store currentIndex() as the code, so the items must stay in this order without gaps.
  for (int p = 0; p < kSignalPeriodCodes; ++p)
    prescaler->addItem(QString::number((p + 1) * 50));
  form->addRow(QStringLiteral("Signal:"), signal);
  form->addRow(QStringLiteral("Prescaler (us):"), prescaler);
  v->addLayout(form);
  return prescaler;
}

} // namespace

void TChartDialog::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  FormShow();
}

void RunChartDialog(QDialog *dialog) {
  // With a hook set, the dialog is neither moved nor run here; the hook has to show it if FormShow
  // is to fill it.
  if (ChartDialogHook) {
    ChartDialogHook(dialog);
    return;
  }
  // Centres the dialog on its parent: for a parent at 100,100 of 800 x 600 the centre is 499,399,
  // and a 300 x 200 dialog has its own at 149,99, so it moves to 350,300.
  if (QWidget *p = dialog->parentWidget())
    dialog->move(p->geometry().center() - dialog->rect().center());
  dialog->exec();
}

void KeepSeriesTitle(QCPAbstractPlottable *series, const QString &title) {
  series->setProperty(kTitleProperty, title);
}

QString SeriesTitle(const QCPAbstractPlottable *series) {
  const QVariant title = series->property(kTitleProperty);
  // The test is whether a title was ever kept, not whether it has text: a title set to an empty
  // string still wins over the name.
  return title.isValid() ? title.toString() : series->name();
}

bool ChartAxisAutomatic(const QCPAxis *axis) {
  // An axis that was never given the flag yields an invalid variant, which reads as false; so does
  // a null axis.
  return axis && axis->property(kAutomaticProperty).toBool();
}

void SetChartAxisAutomatic(QCPAxis *axis, bool automatic) {
  if (axis)
    axis->setProperty(kAutomaticProperty, automatic);
}

void SetAxisRangeSafe(QCPAxis *axis, double min, double max) {
  // Written as !(min < max) so that equal bounds and NaN are refused along with reversed ones: 5
  // and 5 change nothing.
  if (!axis || !(min < max))
    return;
  // QCPAxis::setRange takes both bounds at once; the order of the two
  // assignments matters only for a kit that checks each bound alone.
  axis->setRange(min, max);
}

QCustomPlot *FindScopePlot(QWidget *root) {
  if (!root)
    return nullptr;
  // A plot that carries the name itself is preferred. Only without one is a widget of that name
  // taken as a container, and the first plot inside it returned, or null if it holds none.
  if (auto *p = root->findChild<QCustomPlot *>(QStringLiteral("Chart")))
    return p;
  if (auto *w = root->findChild<QWidget *>(QStringLiteral("Chart")))
    return w->findChild<QCustomPlot *>();
  return nullptr;
}

// --- Chart Options -------------------------------------------------------------------------

TGraph_Options::TGraph_Options(QWidget *parent) : TChartDialog(parent) {
  setObjectName(QStringLiteral("Graph_Options"));
  setWindowTitle(QStringLiteral("Chart Options"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  auto *v = new QVBoxLayout(this);
  ComboBox1 = AddSeriesRow(this, v);
  v->addWidget(SeriesBox(this, &CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &Edit1, &Edit2,
                         "CheckBox3", "CheckBox4", "Edit1", "Edit2"));
  AddButtonRow(this, v, &BitBtn1, "BitBtn1", &BitBtn2, "BitBtn2", &BitBtn3, "BitBtn3");
  // The activated signal comes from the user's choice alone. Refilling the box and setting its
  // index in FormShow does not emit it, so stale fields are not applied to a series during a
  // refill.
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TGraph_Options::FormShow() {
  ComboBox1->clear();
  AddSeriesNames(ComboBox1, chart_);
  // Lets the drop-down list show every series without scrolling; the lower limit of 1 covers a
  // chart with no series.
  ComboBox1->setMaxVisibleItems(std::max(1, ComboBox1->count()));
  GraphOptionsCurrent = SelectSeries(ComboBox1, GraphOptionsSeries);
  ShowSeriesOptions(GraphOptionsCurrent);
}

void TGraph_Options::ShowSeriesOptions(int series) {
  ShowSeries(chart_, series, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, Edit2});
}

void TGraph_Options::ApplySeriesOptions(int series) {
  ApplySeries(chart_, series, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Edit1, Edit2});
}

void TGraph_Options::ComboBox1Change() {
  // The order matters: the box already shows the new series while the fields still hold the old
  // one's values. They are written to the old series first, then the index moves, then the fields
  // are reloaded. Going from series 0 to 2 thus applies to 0 and shows 2.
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

TGraphSig_Options::TGraphSig_Options(QWidget *parent) : TChartDialog(parent) {
  setObjectName(QStringLiteral("GraphSig_Options"));
  setWindowTitle(QStringLiteral("Signal Options"));
  auto *v = new QVBoxLayout(this);
  Signal = new QComboBox(this);
  Signal->setObjectName(QStringLiteral("Signal"));
  // Filled when the dialog shows: the box follows its items.
  Signal->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  Prescaler = AddSignalRows(this, v, Signal);
  v->addWidget(SeriesBox(this, nullptr, nullptr, &CheckStairs, &CheckAutoY, &Y_MIN, &Y_MAX,
                         "CheckStairs", "CheckAutoY", "Y_MIN", "Y_MAX"));
  AddButtonRow(this, v, &BitBtnOK, "BitBtnOK", &BitBtnCancel, "BitBtnCancel", &BitBtnAdv,
               "BitBtnAdv");
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGraphSig_Options::FormShow() {
  Signal->clear();
  // The table ends at the entry whose Title is null. The box index is the table index, which is
  // what SelectedSignal stores.
  for (int i = 0; CapturedSignalTable[i].Title; ++i)
    Signal->addItem(QString::fromLatin1(CapturedSignalTable[i].Title));
  Signal->setCurrentIndex(SelectedSignal >= 0 && SelectedSignal < Signal->count() ? SelectedSignal
                                                                                 : 0);
  SelectPeriodCode(Prescaler);
  ShowSignalOptions();
}

// The signal chart's one series against its left axis.
void TGraphSig_Options::ShowSignalOptions() {
  if (QCPGraph *g = GraphAt(chart_, 0))
    ShowSeries(g, chart_->yAxis, {nullptr, nullptr, CheckStairs, CheckAutoY, Y_MIN, Y_MAX});
}

void TGraphSig_Options::ApplySignalOptions() {
  if (QCPGraph *g = GraphAt(chart_, 0))
    ApplySeries(g, chart_->yAxis, {nullptr, nullptr, CheckStairs, CheckAutoY, Y_MIN, Y_MAX});
  // Stored even when the chart has no graph. This dialog applies on OK alone, so Cancel leaves the
  // signal, the period and the chart as they were.
  SelectedSignal = Signal->currentIndex();
  SelectedPeriodCode = Prescaler->currentIndex();
}

void TGraphSig_Options::BitBtnOKClick() {
  ApplySignalOptions();
  accept();
}

// --- BLDC Graph Options ---------------------------------------------------------------------

TGraphBLDC_Options::TGraphBLDC_Options(QWidget *parent) : TChartDialog(parent) {
  setObjectName(QStringLiteral("GraphBLDC_Options"));
  setWindowTitle(QStringLiteral("BLDC Graph Options"));
  auto *v = new QVBoxLayout(this);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The series box takes the "Signal:" row here; FormShow fills it with the chart's series titles,
  // not with the captured signal table.
  Prescaler = AddSignalRows(this, v, ComboBox1);
  v->addWidget(SeriesBox(this, &CheckBox1, &CheckBox2, &CheckBox3, &CheckBox4, &Y_MIN, &Y_MAX,
                         "CheckBox3", "CheckBox4", "Y_MIN", "Y_MAX"));
  AddButtonRow(this, v, &BitBtnOK, "BitBtnOK", &BitBtnCancel, "BitBtnCancel", &BitBtnAdv,
               "BitBtnAdv");
  connect(ComboBox1, &QComboBox::activated, this, [this] { ComboBox1Change(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TGraphBLDC_Options::FormShow() {
  ComboBox1->clear();
  AddSeriesNames(ComboBox1, chart_);
  BldcOptionsCurrent = SelectSeries(ComboBox1, BldcOptionsSeries);
  SelectPeriodCode(Prescaler);
  ShowBldcOptions(BldcOptionsCurrent);
}

void TGraphBLDC_Options::ShowBldcOptions(int series) {
  ShowSeries(chart_, series, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Y_MIN, Y_MAX});
}

void TGraphBLDC_Options::ApplyBldcOptions(int series) {
  ApplySeries(chart_, series, {CheckBox1, CheckBox2, CheckBox3, CheckBox4, Y_MIN, Y_MAX});
  // ComboBox1Change also comes through here, so a period picked before a change of series is
  // already stored and a later Cancel does not take it back.
  SelectedPeriodCode = Prescaler->currentIndex();
}

void TGraphBLDC_Options::ComboBox1Change() {
  // Same order as in TGraph_Options::ComboBox1Change: the old series gets its fields before the
  // index moves on.
  ApplyBldcOptions(BldcOptionsCurrent);
  BldcOptionsCurrent = ComboBox1->currentIndex();
  ShowBldcOptions(BldcOptionsCurrent);
}

void TGraphBLDC_Options::BitBtnOKClick() {
  ApplyBldcOptions(BldcOptionsCurrent);
  accept();
}

// --- Export Chart ---------------------------------------------------------------------------

TFormExport::TFormExport(QWidget *parent) : TChartDialog(parent) {
  setObjectName(QStringLiteral("FormExport"));
  setWindowTitle(QStringLiteral("Export Chart"));
  auto *v = new QVBoxLayout(this);
  ComboBox1 = AddSeriesRow(this, v);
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
  connect(BitBtnExport, &QPushButton::clicked, this, [this] { BitBtnExportClick(); });
}

void TFormExport::FormShow() {
  ComboBox1->clear();
  ComboBox1->addItem(QStringLiteral("(All)"));
  AddSeriesNames(ComboBox1, chart_);
  ComboBox1->setCurrentIndex(0);
}

void TFormExport::BitBtnExportClick() {
  // Made the first time it is needed (a dialog holds a whole widget tree).
  if (!Save1) {
    Save1 = new QFileDialog(this, QStringLiteral("Export Chart Data"));
    Save1->setObjectName(QStringLiteral("Save1"));
    Save1->setAcceptMode(QFileDialog::AcceptSave);
    Save1->setFileMode(QFileDialog::AnyFile);
  }
  // Save1 is reused between exports, so suffix, filter and proposed name are set on each click to
  // follow the format checked now.
  if (RadioXLS->isChecked()) {
    // An Office Open XML workbook: what spreadsheet programs read today.
    Save1->setDefaultSuffix(QStringLiteral("xlsx"));
    Save1->setNameFilter(QStringLiteral("Excel Files (*.xlsx)"));
    Save1->selectFile(QStringLiteral("Chart.xlsx"));
  } else if (RadioHTML->isChecked()) {
    Save1->setDefaultSuffix(QStringLiteral("htm"));
    Save1->setNameFilter(QStringLiteral("Text Files (*.htm)"));
    Save1->selectFile(QStringLiteral("Chart.htm"));
  } else {
    Save1->setDefaultSuffix(QStringLiteral("txt"));
    Save1->setNameFilter(QStringLiteral("Text Files (*.txt)"));
    Save1->selectFile(QStringLiteral("Chart.txt"));
  }
  QString path;
  if (SaveHook) {
    path = SaveHook(Save1);
  } else if (Save1->exec() == QDialog::Accepted && !Save1->selectedFiles().isEmpty()) {
    path = Save1->selectedFiles().first(); // the dialog asked before overwriting
  }
  // An empty path means that the user or the hook cancelled. The export dialog stays open in
  // either case, as nothing here closes it.
  if (path.isEmpty())
    return;
  ExportTo(path);
}

bool TFormExport::ExportTo(const QString &path) {
  std::vector<ExportSeries> series;
  const int pick = ComboBox1->currentIndex();
  for (int i = 0; chart_ && i < chart_->graphCount(); ++i) {
    // Item 0 is "(All)", so item n stands for graph n - 1: a pick of 2 skips every graph except
    // graph 1. A pick of 0 skips none.
    if (pick > 0 && i != pick - 1)
      continue;
    QCPGraph *g = chart_->graph(i);
    QSharedPointer<QCPGraphDataContainer> data = g->data();
    ExportSeries s;
    s.Title = SeriesTitle(g).toStdString();
    // Both callbacks hold the shared pointer by value, which keeps the container alive as long as
    // the ExportSeries exists. The points are not copied but read when the exporter asks for them,
    // and `k` must stay below Count().
    s.Count = [data] { return size_t(data->size()); };
    s.Point = [data](size_t k, double *x, double *y) {
      const QCPGraphData &p = *(data->constBegin() + int(k));
      *x = p.key;
      *y = p.value;
    };
    series.push_back(std::move(s));
  }
  std::string error;
  const ExportFormat f = RadioXLS->isChecked()    ? ExportFormat::Excel
                         : RadioHTML->isChecked() ? ExportFormat::Html
                                                  : ExportFormat::Text;
  // Without a chart the list is empty and still goes to ExportChartData, whose result decides
  // between success and the error text.
  if (ExportChartData(path.toStdString(), f, series, &error))
    return true;
  const QString text = QString::fromStdString(error);
  if (ErrorHook)
    ErrorHook(text);
  else
    QMessageBox::critical(this, QStringLiteral("System Error"), text);
  return false;
}

} // namespace tavrin
