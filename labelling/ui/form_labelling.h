#pragma once
// The labelling panel (non-modal), its special-functions and output-polarity
// dialogs and the label buffer window. The panel shows Labelling_Params on
// seven tabs and the live debug values on the eighth; everything it decides
// is labelling/labelling_panel.h's and labelling/labelling_params.h's.
//
// The panel never writes while it fills its controls: the on-line editors
// react to the user's edits only.

#include <QDialog>
#include <QMessageBox>
#include <QWidget>

#include <array>
#include <functional>

#include "labelling/labelling_panel.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QTimer;

namespace tavrin {

class TFormLabGraph;

// A dialog over bits of the special-functions word: it shows the record's
// bits when shown, and OK (BitBtn1) puts its own back; Cancel (BitBtn2)
// changes nothing.
class TLabBitsDialog : public QDialog {
  Q_OBJECT
public:
  using QDialog::QDialog;
  virtual void FormShow() = 0;
  virtual void BitBtn1Click() = 0;
  QPushButton *BitBtn1, *BitBtn2;

protected:
  // Lays `content` out above the OK and Cancel buttons and sizes the dialog.
  void AddButtons(QWidget *content);
  void showEvent(QShowEvent *e) override;
};

class TADV_OPTS : public TLabBitsDialog {
  Q_OBJECT
public:
  explicit TADV_OPTS(QWidget *parent = nullptr);
  void FormShow() override;
  void BitBtn1Click() override;
  QComboBox *SF_Bit0, *SF_Bit5_6, *SF_Bit8;
  QCheckBox *SF_Bit4, *SF_Bit7;
  std::array<QCheckBox *, 5> SF_Bit10_14{};
  QLabel *Label1; // the bit-7 row's number
};

class TOUT_POL1 : public TLabBitsDialog {
  Q_OBJECT
public:
  explicit TOUT_POL1(QWidget *parent = nullptr);
  void FormShow() override;
  void BitBtn1Click() override;
  std::array<QCheckBox *, 8> CheckBox{};
};

class TBuffer_Label : public QWidget {
  Q_OBJECT
public:
  explicit TBuffer_Label(QWidget *parent = nullptr);
  // Placement beside the panel and the header texts.
  void FormShow(const QWidget *panel);
  QTableWidget *StringGrid1;
};

class TFormLabelling : public QWidget {
  Q_OBJECT
public:
  explicit TFormLabelling(QWidget *parent = nullptr);
  ~TFormLabelling() override;

  void FormShow();
  void ApplyLabellingVariant();
  void LabellingParamsToPanel();
  void PanelToLabellingParams();
  void INPUT_CONFChange();

  // Buttons.
  void BitBtn1Click();  // Read All
  void BitBtn2Click();  // Write All
  void BitBtn3Click();  // Open Config
  void BitBtn6Click();  // Save Config
  void BitBtn4Click();  // Store in NVRAM
  void BitBtn5Click();  // Restore Defaults
  void Button9Click();  // Polarity
  void Button16Click(); // Advanced Options
  void ButtonGraphTuningClick();
  // On-line editors.
  void EditDblClick(QLineEdit *edit);
  void ELEC_GEAR_CONFChange();
  void ADJ_LAB_FACTORChange();
  void SW_ENABLEChange();
  // Debug tab.
  void TabSheet7Show();
  void TabSheet7Hide();
  void Timer1Timer();
  void CommandClick(const LabCommand &command);
  void Button8Click(); // the label buffer window

  // The parameter edits, by position in LabDriveMap (nullptr for the fields
  // shown by other controls).
  std::array<QLineEdit *, kLabDriveFields> Edits{};
  QLineEdit *FieldEdit(const char *name) const;
  QComboBox *ELEC_GEAR_CONF, *PRINT_CHECK_TYPE, *CODE_CHECK_TYPE, *LAYOUT_CONFIG, *INPUT_CONF,
      *IN_EDGE_CONF, *ML_FUNCT, *SW_ENABLE, *AUTO_LEARN;
  QCheckBox *ENABLE_LAB_COMP, *ENABLE_LAB_COMP_EXT;
  QSpinBox *ADJ_LAB_FACTOR;
  QRadioButton *RadioButton1, *RadioButton2;
  std::array<QLabel *, 12> IoNames{}, IoFunctions{};
  QLabel *Label68;
  QPushButton *BitBtn1, *BitBtn2, *BitBtn3, *BitBtn4, *BitBtn5, *BitBtn6, *ButtonGraphTuning;
  QPushButton *Button9, *Button16, *Button8;
  QTabWidget *PageControl1;
  QWidget *TabSheet7;                       // "Debug"
  std::array<QLineEdit *, 10> DebugEdits{}; // LabDebugValues 0-9
  QLineEdit *GADJ_DEBUG;
  std::array<QCheckBox *, 32> LS_Bit{}; // nullptr for the bits not shown
  std::array<QCheckBox *, 32> BPC_Bit{}, BCC_Bit{};
  QTimer *Timer1;
  QFileDialog *Open1, *Save1;

  TADV_OPTS *ADV_OPTS;
  TOUT_POL1 *OUT_POL1;
  TBuffer_Label *Buffer_Label;
  // The graph window the "Graph Tuning" button shows (made by the opener).
  TFormLabGraph *Graph = nullptr;

  // ---- Seams for tests ----------------------------------------------------
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons)>
      MessageBoxHook;
  std::function<QString(const QString &caption, const QString &prompt, const QString &def,
                        bool &ok)>
      InputHook;
  std::function<QString(QFileDialog *dialog)> FileDialogHook;
  std::function<void(QDialog *dialog)> DialogHook; // runs a modal dialog

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  QMessageBox::StandardButton Box(const char *text, const char *caption, QMessageBox::Icon icon,
                                  QMessageBox::StandardButtons buttons = QMessageBox::Ok);
  void Error(const char *text) { Box(text, "System Message", QMessageBox::Critical); }
  // True (after saying so) while the graph acquisition holds the CAN queue.
  bool LinkHeldByAcquisition();
  bool Ready(); // connected, and the link not held by the acquisition
  bool FirmwareRefused();
  // Runs `steps` (0 done, else failed) on the active node as one drive
  // operation; on a failure says `error` once the operation is over and
  // returns false.
  bool OnDrive(const std::function<int(int node)> &steps, const char *error);
  void ReadAllFromDrive();
  void RefreshLabelBuffer(bool &failed);
  void RunDialog(QDialog *d);
  QString AskFile(QFileDialog *d, const char *startDir);
  void BuildTabs();

  bool filling_ = false;
  LabIoTable io_;
};

} // namespace tavrin
