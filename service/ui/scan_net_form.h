#pragma once
// "Network Scan": searches the line or network of the connection kind chosen
// in the communication setup for drives, lists them and hands the one chosen
// back through ScanSelection. The scan runs on the GUI thread one probe at a
// time, with the window messages processed between probes; the dialog cannot
// be closed while it runs.

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QLabel;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tavrin {

class TSCAN_NET : public QDialog {
  Q_OBJECT
public:
  explicit TSCAN_NET(QWidget *parent = nullptr);

  QListWidget *ListBox1;
  QProgressBar *ProgressBar1;
  QPushButton *BUTTON_START;  // "&Start "
  QPushButton *BUTTON_ABORT;  // "&Abort"
  QPushButton *BUTTON_SELECT; // "&Select"
  QLabel *Image1;

  // Clears the list and the progress, Start only enabled; ScanSelection
  // from the current settings.
  void FormShow();
  void BUTTON_STARTClick();
  void BUTTON_ABORTClick();
  void BUTTON_SELECTClick();
  void ListBox1DblClick();

  // When set, messages go here in place of a modal box (tests).
  std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>
      MessageHook;

  void reject() override; // Esc: refused while a scan runs

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  void Message(const QString &text, const QString &caption);
};

extern TSCAN_NET *SCAN_NET;

} // namespace tavrin
