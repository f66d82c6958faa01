#pragma once
// "Configure Device": the communication settings stored in the connected
// drive itself, shown by configuration kind (node id and baud rates of a
// serial or CANopen configuration, or the network settings of an
// Ethernet-type one) and stored with "&Store". The checks and the writes are
// those of link/config_device.h; the form only shows them.
//
// The reads and the store run with no box open: a message is shown only
// after the drive operation has ended.

#include <QDialog>
#include <QMessageBox>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tavrin {

struct ConfigDeviceFields;

class TCONFIG_DEVICE : public QDialog {
  Q_OBJECT
public:
  explicit TCONFIG_DEVICE(QWidget *parent = nullptr);

  QGroupBox *GroupBoxRTU;
  QLabel *Label1, *Label2, *Label8;
  QSpinBox *NODE_ID; // the node id edit with its up-down, 1-127
  QComboBox *BAUD_RATE, *BAUD_RATE485;
  QGroupBox *GroupBoxTCP;
  QLabel *Label3, *Label4, *Label5, *Label6, *Label7, *Label9;
  QLineEdit *IP_ADDR_B3, *IP_ADDR_B2, *IP_ADDR_B1, *IP_ADDR_B0;
  QLineEdit *IP_NETMASK_B3, *IP_NETMASK_B2, *IP_NETMASK_B1, *IP_NETMASK_B0;
  QLineEdit *IP_GW_B3, *IP_GW_B2, *IP_GW_B1, *IP_GW_B0;
  QLineEdit *CONN_TIMEOUT, *TCP_PORT;
  QPushButton *BitBtn1; // "&Store"
  QLabel *Image2;

  // Reads the drive's settings into the controls. On a failed read shows its
  // message and returns false: the dialog is then not to be shown.
  bool FormShow();
  void BitBtn1Click();
  // Reads, then runs the dialog modally when the reads succeeded.
  void ShowModal();

  // When set, used in place of a modal message box (tests).
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons)>
      MessageBoxHook;
  // When set, used for the pauses of a store in place of a plain sleep.
  std::function<void(int ms)> WaitHook;

private:
  QMessageBox::StandardButton Message(const QString &text, const QString &caption,
                                      QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok);
  ConfigDeviceFields Fields() const;
  bool ethernet_ = false;
  std::array<QLineEdit *, 4> Ip() const { return {IP_ADDR_B3, IP_ADDR_B2, IP_ADDR_B1, IP_ADDR_B0}; }
  std::array<QLineEdit *, 4> Mask() const {
    return {IP_NETMASK_B3, IP_NETMASK_B2, IP_NETMASK_B1, IP_NETMASK_B0};
  }
  std::array<QLineEdit *, 4> Gw() const { return {IP_GW_B3, IP_GW_B2, IP_GW_B1, IP_GW_B0}; }
};

extern TCONFIG_DEVICE *CONFIG_DEVICE;

} // namespace tavrin
