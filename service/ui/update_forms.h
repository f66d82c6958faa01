#pragma once
// The program's update and remote-support windows:
// - "Check Updates" (TFormCheckUpd): the program's version beside the one
//   the maker publishes, the start-up check switch, and the download of a
//   newer set-up program;
// - the set-up download's progress window (TFormUpd);
// - "Remote Support" (TFormRemoteSupport): a mail to the maker's support and
//   the remote-support program.
// The maker's web address, the support contacts and the remote-support
// program are settings the main window hands in; a set-up program is started
// only after its signature was checked, and through the main window
// (ApplySetupHook), which ends the program normally first.

#include <QDialog>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include <functional>

#include "common/ui/message_box.h"

class QCheckBox;
class QFileDialog;
class QLabel;
class QProgressBar;
class QPushButton;

namespace tavrin {

struct SetupDownload;

// Where a verified set-up file goes when the user wants a copy.
struct SetupSaving {
  std::function<QString()> chooseFile; // "" for Cancel
};

class TFormCheckUpd : public QDialog {
  Q_OBJECT
public:
  explicit TFormCheckUpd(QWidget *parent = nullptr);

  QLabel *Current_Ver;
  QLabel *Latest_Ver;
  QCheckBox *CheckBox1;     // "Automatically check for update"
  QPushButton *Update_Link; // "Download Update"

  void FormShow();
  void FormClose();
  void Update_LinkClick();
  bool Newer() const { return newer_; }

  // The maker's web address ("https://host/") and the program's version.
  std::function<QString()> BaseUrlHook;
  std::function<QString()> CurrentVersionHook;
  // Ends the program normally and starts the verified set-up file.
  std::function<void(const QString &path)> ApplySetupHook;
  // Tests: the save dialog, the boxes (answer for Yes/No ones), the key.
  std::function<QString()> SaveFileHook;
  MessageBoxFn MessageHook;
  QByteArray TestPublicKey;

protected:
  void showEvent(QShowEvent *e) override;
  void hideEvent(QHideEvent *e) override;

private:
  QMessageBox::StandardButton Message(const QString &text, const QString &caption,
                                      QMessageBox::Icon icon,
                                      QMessageBox::StandardButtons buttons = QMessageBox::Ok);
  bool newer_ = false;
};

class TFormUpd : public QWidget {
  Q_OBJECT
public:
  explicit TFormUpd(QWidget *parent = nullptr);
  QLabel *Label1;
  QProgressBar *ProgressBar1; // 0-100
  // The download's progress: position = received / total x 100 when the
  // total is known.
  void OnProgress(qint64 received, qint64 total);
};

class TFormRemoteSupport : public QDialog {
  Q_OBJECT
public:
  explicit TFormRemoteSupport(QWidget *parent = nullptr);

  QLabel *Label1;
  QLabel *Label2;
  QPushButton *BitBtn2; // "Send Mail"
  QPushButton *BitBtn3; // "Start Holvast"

  // The support contacts and the remote-support program (a name without a
  // folder is looked for beside the program's own file).
  void SetContacts(const QString &mail, const QString &phone, const QString &program);
  // The mailto: address with the subject and body of a request.
  QUrl MailUrl() const;
  QString ProgramPath() const;

  void BitBtn2Click();
  void BitBtn3Click();

  // Tests: opening the mail link and starting the program.
  std::function<bool(const QUrl &url)> OpenUrlHook;
  std::function<bool(const QString &program)> StartHook;
  NoticeFn MessageHook;

private:
  QString mail_, phone_, program_;
};

extern TFormCheckUpd *FormCheckUpd;
extern TFormUpd *FormUpd;
extern TFormRemoteSupport *FormRemoteSupport;

} // namespace tavrin
