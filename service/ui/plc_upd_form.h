#pragma once
// "User Application Update": loads a compiled user application and downloads
// it into the connected drive (stop, values, store, program image, reset).
// Modal; the download runs on the GUI thread with the window messages
// processed in its pauses, and the dialog cannot be closed while it runs.
// The main window hands in how its poll is stopped and started and where the
// application's comment is shown.

#include <QDialog>
#include <QMessageBox>

#include <functional>

#include "common/ui/message_box.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace tavrin {

struct PlcDownloadSteps;

class TFormPLCUpd : public QDialog {
  Q_OBJECT
public:
  explicit TFormPLCUpd(QWidget *parent = nullptr);

  static constexpr int kUpdateResult = 4; // ButtonUpdate's modal result

  QGroupBox *GroupBox1;      // "New Application"
  QPushButton *BitBtn3;      // open
  QLineEdit *QUARLO_APP;     // the file loaded
  QCheckBox *UPD_VARS;       // "Initialize User Variables"
  QCheckBox *UPD_OBJ;        // "Initialize Global Parameters"
  QGroupBox *GroupBox2;      // "Update Progress"
  QLabel *DLOAD_PHASE;
  QProgressBar *ProgressBar1;
  QPushButton *ButtonUpdate; // "Update"

  void FormShow();
  void BitBtn3Click();
  void ButtonUpdateClick();
  bool Downloading() const { return downloading_; }

  // Set by the main window: stops (false) and starts (true) its poll, and
  // shows the comment read back after a download.
  std::function<void(bool running)> PollHook;
  std::function<void(const QString &comment)> CommentHook;
  // Tests: the file the open dialog would give ("" = cancelled), the boxes,
  // and the pauses of the download.
  std::function<QString()> OpenFileHook;
  NoticeFn MessageHook;
  std::function<void(int ms)> PauseHook;

  void reject() override; // Esc: refused while a download runs

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  void Message(const QString &text, QMessageBox::Icon icon);
  void Pause(int ms);
  bool downloading_ = false;
};

extern TFormPLCUpd *FormPLCUpd;

} // namespace tavrin
