#pragma once
// "Download Firmware": the user picks a drive firmware image, sees its
// checksum word and programs it into the drive at the node given. The run
// goes on the GUI thread with the window messages processed between its
// steps; the dialog cannot be closed while it programs.

#include "service/firmware_download.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace tavrin {

class TDOWNLOAD : public QDialog {
  Q_OBJECT
public:
  explicit TDOWNLOAD(QWidget *parent = nullptr);

  QGroupBox *GroupBox1;      // "Firmware to download"
  QSpinBox *MOD_ID;          // "Node Id:" 1-127
  QLineEdit *Edit1;          // full name of the file
  QPushButton *BitBtn1;      // "&Open"
  QLineEdit *Edit2;          // "CK:" checksum word
  QPushButton *BitBtn2;      // "&Start"
  QLabel *STATUS;            // beside "Status:"
  QProgressBar *ProgressBar1; // 0-100

  void FormShow();
  void BitBtn1Click(); // open
  void BitBtn2Click(); // start
  bool Programming() const { return programming_; }

  // The image and file kept between showings.
  FirmwareDialogState State;

  // Seams for tests: the file choice (empty: cancelled), the boxes and the
  // pauses of the run (sleeping while the window stays alive when unset).
  std::function<QString()> OpenFileHook;
  std::function<void(const QString &text, QMessageBox::Icon icon)> MessageHook;
  std::function<bool(const QString &text)> QuestionHook;
  std::function<void(int ms)> WaitHook;

  void reject() override; // refused while programming

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  FirmwareDialogHost Host();
  void ShowLoaded();
  void Message(const QString &text, QMessageBox::Icon icon);
  bool programming_ = false;
};

extern TDOWNLOAD *DOWNLOAD;

} // namespace tavrin
