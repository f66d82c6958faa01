#pragma once
// The motor wizard window: the page of the drive's motor kind (stepper,
// BLDC, BLAC; the radio buttons show which and cannot be changed), filled
// from the working copy and from the chosen catalogue motor. OK checks the
// entries and, after the overwrite question, puts the values into the object
// cache; the user writes them to the drive later.

#include <QDialog>
#include "common/ui/message_box.h"

#include "wizards/motor_wizard.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTimer;

namespace tavrin {

class TFormMotorWizard : public QDialog {
  Q_OBJECT
public:
  explicit TFormMotorWizard(QWidget *parent = nullptr);

  // FormShow with the drive's context (the main window's model combo row).
  void Open(const MotorWizardContext &ctx);
  void ButtonOKClick();
  void Timer1Timer();

  MotorWizard Wizard;
  bool WizardShown = false;

  QLabel *TntLabel4; // "Motor Type"
  QRadioButton *RadioButtonStepper, *RadioButtonBLDC, *RadioButtonBLAC;
  QStackedWidget *Pages;
  QWidget *TabSheet1, *TabSheet2, *TabSheet3;
  // stepper
  QComboBox *MOT_STEP_PN, *MOT_STEP_A, *MOT_STEP_ENCTYPE;
  QLineEdit *Src_Stepper, *MOT_STEP_NOM_CURR, *MOT_STEP_ENC_RES, *MOT_STEP_BISS_ST_RES,
      *MOT_STEP_BISS_MT_RES, *MOT_STEP_BISS_BAUDRATE;
  QLabel *MSTEPA_DESC;
  QCheckBox *MOT_STEP_FDB;
  QGroupBox *GroupSTEPFDB;
  // BLDC (index 1) and BLAC (index 2)
  struct BlControls {
    QWidget *Tab = nullptr;
    QComboBox *PN = nullptr, *POLES = nullptr, *ENCTYPE = nullptr;
    QLineEdit *Src = nullptr, *NOM_CURR = nullptr, *PEAK_CURR = nullptr, *PEAK_TIME = nullptr,
              *ENC_RES = nullptr, *HALL_SEQ = nullptr, *BISS_ST_RES = nullptr,
              *BISS_MT_RES = nullptr, *BISS_BAUDRATE = nullptr;
    QWidget *ResRow = nullptr, *HallRow = nullptr, *BissRow = nullptr;
  } Bl[3];
  QPushButton *ButtonOK, *ButtonCancel;
  QTimer *Timer1;

  // When set, called in place of a modal box.
  MessageBoxFn MessageBoxHook;

protected:
  void done(int result) override;

private:
  QWidget *BuildStepperTab();
  QWidget *BuildBlTab(int kind);
  // The model into the controls and the controls into the model.
  void ShowPages();
  void ReadEntries();
  // The entries into the model, `change`, then the model into the controls.
  void Step(const std::function<void()> &change);
  // Each entry field with the model's field it shows.
  std::vector<std::pair<QLineEdit *, WizardField *>> Fields();
  void ShowList(QComboBox *combo, const std::vector<int> &rows, int kind, int selected);
  QMessageBox::StandardButton Box(const QString &text, const QString &caption,
                                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons);
};

} // namespace tavrin
