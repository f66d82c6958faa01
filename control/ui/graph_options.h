#pragma once
// The chart dialogs: "Chart Options" (one series and its value axis of the
// oscilloscope chart or the labelling graph's chart), "Signal Options" (the
// captured signal, its sampling period and the signal chart), "BLDC Graph
// Options" (one series of the BLDC chart and the sampling period) and
// "Export Chart" (the oscilloscope chart's data as a text or HTML table).
//
// Series i of a chart is drawn against value axis i (the graph's own value
// axis); the signal chart's one series against its left axis. An axis'
// "Autoscale Y" is kept with the axis (ChartAxisAutomatic).

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QCPAbstractPlottable;
class QCPAxis;
class QCustomPlot;
class QFileDialog;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavrin {

// Dialog state shared with the openers.
extern int GraphOptionsTarget;  // 1 the labelling graph's chart, 2 the scope chart
extern int GraphOptionsSeries;  // preselected series, -1 free choice
extern int GraphOptionsCurrent; // series shown now
extern int BldcOptionsSeries;
extern int BldcOptionsCurrent;
extern int SelectedSignal;     // 0-17
extern int SelectedPeriodCode; // 0-15

// When set, the openers of the chart dialogs (and of the export's file
// dialog) call it in place of the modal loop; tests drive the dialog there.
extern std::function<void(QDialog *dialog)> ChartDialogHook;
// Runs `dialog` modally (or through ChartDialogHook).
void RunChartDialog(QDialog *dialog);

// A series' own title. Its name is what the legend draws, which may add the
// last value, so the title is kept with the series apart from the name; a
// series given no title is titled by its name.
void KeepSeriesTitle(QCPAbstractPlottable *series, const QString &title);
QString SeriesTitle(const QCPAbstractPlottable *series);

bool ChartAxisAutomatic(const QCPAxis *axis);
void SetChartAxisAutomatic(QCPAxis *axis, bool automatic);
// Sets an axis' range in the order that keeps its minimum below its maximum.
void SetAxisRangeSafe(QCPAxis *axis, double min, double max);

// What the four chart dialogs share: the chart they edit (the opener's) and
// FormShow run each time the dialog is shown.
class TChartDialog : public QDialog {
  Q_OBJECT
public:
  using QDialog::QDialog;
  void SetChart(QCustomPlot *chart) { chart_ = chart; }
  virtual void FormShow() = 0;

protected:
  void showEvent(QShowEvent *e) override;

  QCustomPlot *chart_ = nullptr;
};

class TGraph_Options : public TChartDialog {
  Q_OBJECT
public:
  explicit TGraph_Options(QWidget *parent = nullptr);
  void FormShow() override;
  void ComboBox1Change();
  void BitBtn1Click(); // "OK": applies and closes
  void BitBtn2Click(); // "Cancel": closes, nothing applied
  void ShowSeriesOptions(int series);
  void ApplySeriesOptions(int series);

  QComboBox *ComboBox1 = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr,
            *CheckBox4 = nullptr;
  QLineEdit *Edit1 = nullptr, *Edit2 = nullptr;
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr;
};

class TGraphSig_Options : public TChartDialog {
  Q_OBJECT
public:
  explicit TGraphSig_Options(QWidget *parent = nullptr);
  void FormShow() override;
  void BitBtnOKClick();
  void ShowSignalOptions();
  void ApplySignalOptions();

  QComboBox *Signal = nullptr, *Prescaler = nullptr;
  QCheckBox *CheckStairs = nullptr, *CheckAutoY = nullptr;
  QLineEdit *Y_MIN = nullptr, *Y_MAX = nullptr;
  QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr, *BitBtnAdv = nullptr;
};

class TGraphBLDC_Options : public TChartDialog {
  Q_OBJECT
public:
  explicit TGraphBLDC_Options(QWidget *parent = nullptr);
  void FormShow() override;
  void ComboBox1Change();
  void BitBtnOKClick();
  void ShowBldcOptions(int series);
  void ApplyBldcOptions(int series);

  QComboBox *ComboBox1 = nullptr, *Prescaler = nullptr;
  QCheckBox *CheckBox1 = nullptr, *CheckBox2 = nullptr, *CheckBox3 = nullptr,
            *CheckBox4 = nullptr;
  QLineEdit *Y_MIN = nullptr, *Y_MAX = nullptr;
  QPushButton *BitBtnOK = nullptr, *BitBtnCancel = nullptr, *BitBtnAdv = nullptr;
};

class TFormExport : public TChartDialog {
  Q_OBJECT
public:
  explicit TFormExport(QWidget *parent = nullptr);
  void FormShow() override;
  void BitBtnExportClick();
  // The file chosen in Save1 written in the checked format; the outcome
  // shown in a box (none on success). False on failure.
  bool ExportTo(const QString &path);

  QComboBox *ComboBox1 = nullptr;
  QRadioButton *RadioXLS = nullptr, *RadioTXT = nullptr, *RadioHTML = nullptr;
  QPushButton *BitBtnExport = nullptr;
  QFileDialog *Save1 = nullptr; // made when the export first runs
  // When set, Save1 is not run: the hook gives the file name (empty: cancel).
  std::function<QString(QFileDialog *dialog)> SaveHook;
  // When set, failures are reported here instead of a message box.
  std::function<void(const QString &text)> ErrorHook;
};

extern TGraph_Options *Graph_Options;
extern TFormExport *FormExport;
extern TGraphSig_Options *GraphSig_Options;
extern TGraphBLDC_Options *GraphBLDC_Options;

// The oscilloscope chart's plot within `root` (the main window): the chart
// named "Chart", or the plot inside the widget of that name.
QCustomPlot *FindScopePlot(QWidget *root);

} // namespace tavrin
