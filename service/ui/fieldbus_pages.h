#pragma once
// The ProfiNET and Powerlink pages of the main window: the interface's
// identity read through the drive, and on the ProfiNET page the IP change,
// the factory configuration behind a password and the firmware update by
// the outside loader; on the Powerlink page the interface's web page.

#include <QMessageBox>
#include <QObject>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QWidget;

namespace tavrin {

struct TFieldbusPage {
  // prefix "PN" or "POW".
  TFieldbusPage(QWidget *tab, const char *prefix, const char *title, const char *timeUnit);
  QLineEdit *FW_VERS, *STATUS, *UPD_TIME, *PCODE;
  std::array<QLineEdit *, 4> IP;  // B3 first
  std::array<QLineEdit *, 6> MAC; // B5 first
  QPushButton *Read, *Change, *FactoryDef;
  QLineEdit *FIRM_NAME = nullptr; // ProfiNET only
  QPushButton *Open = nullptr, *Update;
};

class FieldbusPages : public QObject {
  Q_OBJECT
public:
  FieldbusPages(QWidget *profinetTab, QWidget *powerlinkTab, QObject *parent = nullptr);

  TFieldbusPage ProfiNET, Powerlink;

  void ButtonReadPNClick();
  void ButtonStoreIPClick();
  void ButtonDefPNClick();
  void ButtonOpenClick();
  void ButtonUpdateClick();
  void ButtonReadPowClick();
  void UpdatePowClick();

  // Settings the main window supplies: the factory-defaults password and the
  // loader's absolute path.
  std::function<std::string()> FactoryPassword;
  std::function<std::string()> LoaderPath;
  // Starting a program with its arguments (no shell) and opening a web
  // address; the defaults start a detached process and open the desktop's
  // browser.
  std::function<bool(const std::string &program, const std::vector<std::string> &args)> Launch;
  std::function<bool(const std::string &url)> OpenUrl;
  // Seams for tests.
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon, bool question)>
      MessageHook;
  std::function<QString(bool &ok)> PasswordHook;
  std::function<QString()> OpenFileHook;
  std::function<void(int ms)> WaitHook;

private:
  bool ReadPage(TFieldbusPage &page);
  void Message(const QString &text, QMessageBox::Icon icon, const QString &caption = {});
  // WaitHook, or a pause that keeps the window alive.
  void Wait(int ms);
};

} // namespace tavrin
