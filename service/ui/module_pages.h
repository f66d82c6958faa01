#pragma once
// The communication-module pages of the main window: the EtherCAT page and
// the Ethernet page hold the same controls, and one set of handlers writes
// every text to both, so the two always agree. Read identifies the module;
// the firmware and boot groups pick a file and program it; the alias change
// and the EEPROM restore act on the module read last.

#include "service/comm_module.h"

#include <QMessageBox>
#include <QObject>

#include <array>
#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tavrin {

// The controls of one page. Object names are those of the EtherCAT page,
// with "ETH_" in front on the Ethernet page where they differ.
struct TModulePage {
  TModulePage(QWidget *tab, bool ethernet);

  QLineEdit *FW_VERS, *FW_CK, *BOOT_VERS, *BOOT_CK;
  QLabel *Label320; // "Boot Checksum:"
  QLineEdit *ETH_STATUS, *ETH_ALSTATUSCODE, *ETH_STATION_ADR, *ETH_STATION_ALIAS;
  QLabel *Label325; // "Station Alias:"
  QPushButton *ButtonReadECAT, *CHANGE_ALIAS, *EE_DEFAULT, *BtnDebug;
  QGroupBox *GroupBoxTCP;
  QLineEdit *MTCPREAD, *MTCPREADERR, *MTCPWRITE, *MTCPWRITEERR;
  // "Update Firmware".
  QLineEdit *FIRM_NAME, *N_FW_CK;
  QPushButton *OPEN_ECAT_FW, *ECAT_Update;
  QLabel *STATUS, *TIME_FW;
  QProgressBar *ProgressBar1;
  // "Update Boot".
  QLineEdit *BOOT_NAME, *N_BOOT_VER;
  QPushButton *OPEN_ECAT_BOOT, *ECAT_UpdateBoot;
  QLabel *STATUS_BOOT, *TIME_BOOT;
  QProgressBar *ProgressBar2;
};

class ModulePages : public QObject {
  Q_OBJECT
public:
  ModulePages(QWidget *etherCatPage, QWidget *ethernetPage, QObject *parent = nullptr);

  TModulePage EtherCat, Ethernet;

  void ButtonReadECATClick();
  void CHANGE_ALIASClick();
  void OPEN_ECAT_FWClick();
  void ECAT_UpdateClick();
  void OPEN_ECAT_BOOTClick();
  void ECAT_UpdateBootClick();
  void EE_DEFAULTClick();

  // What the pages need of the main window: the 500 ms poll and the debug
  // window.
  std::function<void()> StopPoll, StartPoll, ShowDebug;
  // Seams for tests: the file choice (empty: cancelled), the boxes, the
  // alias input (ok false: Cancel) and the pauses.
  std::function<QString(const QString &title, const QString &filter, int filterIndex)> OpenFileHook;
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon, bool question)>
      MessageHook;
  std::function<QString(const QString &caption, const QString &prompt, const QString &text, bool &ok)>
      InputHook;
  std::function<void(int ms)> WaitHook;

  ModuleFirmwareFile FirmwareFile;
  ModuleBootFile BootFile;

private:
  std::array<TModulePage *, 2> Pages() { return {&EtherCat, &Ethernet}; }
  void Apply(const ModulePageView &view);
  void Message(const QString &text, QMessageBox::Icon icon);
  bool Ask(const QString &text, const QString &caption);
  void Wait(int ms);
  ModuleHost Host(bool boot);
  // The file dialog (or OpenFileHook); empty when cancelled.
  QString OpenFile(const QString &title, const QString &filter, const QString &suffix, int filterIndex);
  // Loads the file into FirmwareFile / BootFile and shows its checksum /
  // version on both pages; false after the message when it does not load.
  bool LoadFirmware(const QString &path);
  bool LoadBoot(const QString &path);
  // Programs the loaded firmware (or boot) with the poll stopped and the
  // page's button off, then hands the result to `done` before the poll
  // starts again.
  void Program(bool boot, const std::function<void(int result)> &done);
  // Not while a run is under way, only with a drive connected over a link
  // that reaches the module (after its message otherwise).
  bool MayUpdate();
  bool running_ = false;
};

} // namespace tavrin
