#pragma once
// "Wiring Check": the window of the wiring check (wizards/wiring_check.h).
// Its pages have no tab headers: the buttons move between them. Every
// button, editor and timer tick calls the check and then shows its view.

#include <QDialog>

#include <functional>
#include <memory>

#include "wizards/wiring_check.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

namespace tavrin {

class TBLDC_Check : public QDialog {
  Q_OBJECT
public:
  TBLDC_Check(WiringSteps steps, std::function<WiringContext()> context, QWidget *parent = nullptr);
  ~TBLDC_Check() override;

  // The menu item: the check's opening, then the window, modal.
  void Execute();
  WiringCheck &Check() { return *check_; }
  // The view into the controls (and the timers); closes the window when the
  // check says so.
  void Sync();
  // The drive status window (Control_Error).
  std::function<void()> ShowDriveStatus;

  QStackedWidget *PageControl1;
  QComboBox *Motore;
  QPushButton *BitBtn7, *Control_Error;
  QTabWidget *Impostazioni;
  QLineEdit *Edit1, *Edit2, *Edit3, *Edit4, *Edit5, *Edit43;
  QComboBox *ComboBox1, *ComboBox2;
  QCheckBox *I2T_PROT_EN;
  QPushButton *BitBtn27, *BitBtn4, *BitBtn20, *BitBtn21;
  QLineEdit *Edit6, *Edit7, *Edit8, *Edit9, *Edit18, *Edit20, *Edit21;
  QPushButton *BitBtn10, *BitBtn1, *BitBtn17, *BitBtn14;     // page 2
  QPushButton *BitBtn3, *BitBtn13, *BitBtn19, *BitBtn16;     // page 3
  QPushButton *BitBtn2, *StepperTest, *BitBtn9, *BitBtn15;   // page 4
  QRadioButton *RadioButton1, *RadioButton2, *RadioButton3;  // page 5
  QPushButton *BitBtn5, *BitBtn6, *BitBtn18, *BitBtn12;
  QPushButton *BitBtn11, *BitBtn8;                           // page 6
  QLabel *DirectionPicture, *TurnPicture;
  QPlainTextEdit *Messaggi;
  QTimer *Timer1, *Timer2;
  QTimer *Animation; // turns the direction picture while page 3 shows

  // The close box (and Esc): the check puts the drive back, then closes.
  void reject() override;

protected:
  void showEvent(QShowEvent *event) override;

private:
  QWidget *BuildInitialPage();
  QWidget *BuildSetupPage();
  QWidget *BuildTestPage(int page);
  QWidget *BuildSensorPage();
  QWidget *BuildLineCountPage();
  void Do(const std::function<void()> &step);
  // A click on `button` runs `step`, then the view follows.
  void OnClick(QPushButton *button, void (WiringCheck::*step)());
  void StopTimers();
  void ShowReadBack();

  std::unique_ptr<WiringCheck> check_;
  struct ReadBackField;
  std::vector<ReadBackField> readBack_;
  bool syncing_ = false;
  int frame_ = 0;
};

} // namespace tavrin
