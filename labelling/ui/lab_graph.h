#pragma once
// The labelling graph window: the 24 channels of the labelling firmware's
// process data on one chart, the CAN acquisition that fills it (and its data
// file), loading a data file, navigation along the time axis and the chart
// configuration file. The acquisition and the files are
// labelling/lab_acquisition.h's and labelling/lab_chart_config.h's.

#include <QMessageBox>
#include <QWidget>

#include <functional>
#include <memory>

#include "labelling/lab_acquisition.h"
#include "labelling/lab_chart_config.h"

class QCheckBox;
class QCustomPlot;
class QCPAxis;
class QCPGraph;
class QFileDialog;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;

namespace tavrin {

class TFormLabGraph : public QWidget {
  Q_OBJECT
public:
  explicit TFormLabGraph(QWidget *parent = nullptr);
  ~TFormLabGraph() override;

  void FormShow();
  void InitLabChart();
  void BitBtn1Click(); // Start Acq.
  void BitBtn2Click(); // Stop Acq.
  void BitBtn4Click(); // Load Data
  void BitBtn3Click(); // Options
  void Timer1xTimer();
  void Time_FrameDblClick();
  void STEP_TIMEDblClick();
  void GotoTime1Click();
  void SaveChartConfig1Click();
  void LoadChartConfig1Click();
  void BitBtn5Click(); // chart beginning
  void BitBtn6Click(); // chart end
  void BitBtn7Click(); // step backward
  void BitBtn8Click(); // step forward
  void AutoScrollClick();
  void LegendClick(int series, Qt::KeyboardModifiers modifiers);
  void ShowValueAt(const QPoint &pos);

  double MaxTimeOfSeries() const;
  bool Acquiring() const { return acq_.Running(); }
  const LabAcquisition &Acquisition() const { return acq_; }
  LabChartConfig ChartConfig() const;
  void ApplyChartConfig(const LabChartConfig &c);
  int32_t FrameMs() const { return frameMs_; }
  int32_t StepMs() const { return stepMs_; }
  QCPGraph *Series(int i) const;
  QCPAxis *SeriesAxis(int i) const;

  QCustomPlot *Chart;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *BitBtn7, *BitBtn8;
  QLineEdit *Time_Frame, *End_Time, *STEP_TIME, *S_CUR_VAL;
  QCheckBox *AutoScroll;
  QMenu *PopupMenu1;
  QTimer *Timer1;
  QFileDialog *SaveDialog1, *OpenDialog1, *SaveDialog2, *OpenDialog2;

  // ---- Seams --------------------------------------------------------------
  // Stops (false) and restarts (true) the main window's status poll.
  std::function<void(bool run)> MainPollHook;
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons)>
      MessageBoxHook;
  std::function<QString(QFileDialog *dialog)> FileDialogHook;
  std::function<QString(const QString &caption, const QString &prompt, const QString &def,
                        bool &ok)>
      InputHook;
  // Redraws happen every this many ticks (200 ms) while acquiring: a redraw
  // of minutes of data costs more than the ticks between.
  int ReplotEveryTicks = 40;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  QMessageBox::StandardButton Box(const QString &text, const char *caption, QMessageBox::Icon icon,
                                  QMessageBox::StandardButtons buttons = QMessageBox::Ok);
  QString AskFile(QFileDialog *d);
  QString Ask(const QString &caption, const QString &prompt, const QString &def, bool &ok);
  // Asks for a new value of `field`; false when cancelled or left as it was.
  bool AskNewValue(const QLineEdit *field, std::string &text);
  bool HasPoints() const;
  void ClearSeries();
  void SetTimeAxis(double min, double max);
  void AcquisitionEnded(); // the window's side of the stop
  void EnableButtons(bool acquiring);
  // The acquisition runs and moves the view itself.
  bool Scrolling() const;
  void ShowAxes(bool show);
  void UpdateEndTime();
  LabAxisRange View() const; // the time axis' range
  // The navigation buttons' move of the view to `to` (none: it stays); they
  // leave it to the acquisition while it scrolls.
  void Navigate(const std::optional<LabAxisRange> &to);

  LabAcquisition acq_;
  int32_t frameMs_ = kLabDefaultFrameMs;
  int32_t stepMs_ = kLabDefaultStepMs;
  int32_t scrollRef_ = 0;
  int scrollTick_ = 0;
  int replotTick_ = 0;
  bool lastValues_ = false;
  std::array<bool, 24> axisShown_{};
};

} // namespace tavrin
