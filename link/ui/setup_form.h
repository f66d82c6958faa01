#pragma once
// "Setup Communication Interface": how the drive is connected (service
// serial interface, serial Modbus RTU, Modbus TCP or CAN) and the parameters
// of that kind. The dialog edits the settings record in memory: showing it
// keeps a copy of the record (and of ActiveNodeId), OK copies the controls
// into the record and saves the settings file, Cancel (or closing the window)
// puts the copy back, also undoing what a Find copied in meanwhile.
//
// TFormSCI: the photograph of the service interface cable, shown at the top
// right of the screen while the pointer rests on the dialog's picture icon.

#include <QDialog>
#include <QMessageBox>

#include <functional>

#include "link/settings.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavrin {

class TSetup : public QDialog {
  Q_OBJECT
public:
  explicit TSetup(QWidget *parent = nullptr);

  QGroupBox *GroupBox2;
  QRadioButton *ButtonService, *ButtonRTU, *ButtonTCP, *ButtonCAN;
  QLabel *Image1;

  QGroupBox *GroupSerial;
  QLabel *Label1, *Label3, *Label2;
  QComboBox *SerialPortList;
  QPushButton *BitBtn3;
  QComboBox *SerialBaudRateList;
  QSpinBox *DrvNodeIdValue; // with its edit Edit2
  QPushButton *Button1;

  QGroupBox *GroupTCP;
  QLabel *Label12, *Label8;
  QLineEdit *IPAddress;
  QPushButton *BitBtn5;
  QLineEdit *TCPPORT;
  QLabel *Image2;

  QGroupBox *GroupCAN;
  QLabel *Label4, *Label5, *Label6;
  QComboBox *CANBoardList, *CANBaudRateList, *CANLine;
  QSpinBox *CANDrvNodeId; // with its edit Edit1
  QPushButton *BitBtn4;

  QPushButton *BitBtn1; // "&Ok"
  QPushButton *BitBtn2; // "&Cancel"

  // Fills the controls from the record; keeps the record for Cancel.
  void FormShow();
  void ButtonServiceClick();
  void CANBoardListClick();
  // Copies the controls into Config and ActiveNodeId. A port number outside
  // 1-65535 is refused with a message naming the field, and then nothing is
  // copied (false).
  bool ReadSetupControls();
  void BitBtn1Click(); // OK
  void BitBtn2Click(); // Cancel
  // Find: the controls into Config, the network scan dialog, then its
  // choice (ScanSelection) into the node ids and the rate list (serial or
  // CAN) or the IP address (TCP).
  void Button1Click(); // Find (serial)
  void BitBtn4Click(); // Find (CAN): the same
  void BitBtn5Click(); // Find (TCP)
  void BitBtn3Click(); // the COM port list
  void Image1MouseEnter();
  void Image1MouseLeave();
  void Image2Click();

  // Find's way to the network scan, which lies above the link: the main
  // window installs the scan dialog here, tests their own stand-in. It hands
  // its choice back through ScanSelection. Unset, Find takes back what the
  // controls hold.
  std::function<void(TSetup &)> OnFind;
  // When set, messages go here in place of a modal box (tests).
  std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>
      MessageHook;

  void reject() override; // Cancel, Esc and the close box

protected:
  void showEvent(QShowEvent *e) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  // ReadSetupControls and the scan; false when the controls were refused.
  bool RunFind();
  void Message(const QString &text, QMessageBox::Icon icon);
  Struct_CONFIG onShow_{};
  bool haveSnapshot_ = false;
  int activeNodeIdOnShow_ = 1;
};

class TFormSCI : public QWidget {
  Q_OBJECT
public:
  explicit TFormSCI(QWidget *parent = nullptr);
  QLabel *Image1; // 632 x 472

  // Shows the window at the top right corner of the screen.
  void ShowAtTopRight();

protected:
  void showEvent(QShowEvent *event) override;
};

extern TSetup *Setup;
extern TFormSCI *FormSCI;

} // namespace tavrin
