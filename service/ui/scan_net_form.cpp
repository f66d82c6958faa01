/*
 * Shows a network scan and lets the user pick one of the devices found. Start runs the whole scan
 * on the GUI thread, one Step at a time, and processes events between steps so that the window
 * repaints and Abort can be clicked. The engine reports back through callbacks that fill the list,
 * move the progress bar and show messages. Select passes the chosen row to SelectScanResult and
 * accepts the dialog if that succeeds. ScanRunning guards against a second start and against
 * closing during the scan.
 */
#include "service/ui/scan_net_form.h"

#include "link/settings.h"
#include "service/network_scan.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

TSCAN_NET *SCAN_NET = nullptr;

TSCAN_NET::TSCAN_NET(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Network Scan"));
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  setObjectName(QStringLiteral("SCAN_NET"));

  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  ListBox1->setMinimumSize(420, 220);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  BUTTON_START = new QPushButton(QStringLiteral("&Start "), this);
  BUTTON_START->setObjectName(QStringLiteral("BUTTON_START"));
  // As the default button it also answers the Enter key.
  BUTTON_START->setDefault(true);
  BUTTON_ABORT = new QPushButton(QStringLiteral("&Abort"), this);
  BUTTON_ABORT->setObjectName(QStringLiteral("BUTTON_ABORT"));
  BUTTON_ABORT->setEnabled(false);
  BUTTON_SELECT = new QPushButton(QStringLiteral("&Select"), this);
  BUTTON_SELECT->setObjectName(QStringLiteral("BUTTON_SELECT"));
  BUTTON_SELECT->setEnabled(false);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setFixedSize(48, 48);

  auto *buttons = new QVBoxLayout;
  buttons->addWidget(Image1, 0, Qt::AlignHCenter);
  buttons->addWidget(BUTTON_START);
  buttons->addWidget(BUTTON_ABORT);
  buttons->addWidget(BUTTON_SELECT);
  buttons->addStretch();
  auto *top = new QHBoxLayout;
  top->addWidget(ListBox1, 1);
  top->addLayout(buttons);
  auto *all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(ProgressBar1);

  connect(BUTTON_START, &QPushButton::clicked, this, [this] { BUTTON_STARTClick(); });
  connect(BUTTON_ABORT, &QPushButton::clicked, this, [this] { BUTTON_ABORTClick(); });
  connect(BUTTON_SELECT, &QPushButton::clicked, this, [this] { BUTTON_SELECTClick(); });
  connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
}

void TSCAN_NET::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Only a show requested by the program resets the form. Restoring a minimised window would
  // otherwise clear the list of devices found.
  if (!e->spontaneous()) {
    if (QWidget *owner = parentWidget())
      move(owner->geometry().center() - rect().center());
    FormShow();
  }
}

void TSCAN_NET::FormShow() {
  ListBox1->clear();
  ProgressBar1->setValue(0);
  BUTTON_START->setEnabled(true);
  BUTTON_ABORT->setEnabled(false);
  BUTTON_SELECT->setEnabled(false);
  ScanSelectionFromConfig();
}

// A set MessageHook replaces the box completely. Without it exec() blocks the caller until the
// user answers, so a message raised by the engine holds up the scan.
void TSCAN_NET::Message(const QString &text, const QString &caption) {
  if (MessageHook) {
    MessageHook(text, caption, QMessageBox::Critical);
    return;
  }
  QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok, this);
  box.exec();
}

void TSCAN_NET::BUTTON_STARTClick() {
  // The loop below processes events, so this handler could be entered again while its first call
  // is still on the stack.
  if (ScanRunning.load())
    return;
  NetworkScan::Callbacks cb;
  cb.AddLine = [this](const std::string &line) {
    ListBox1->addItem(QString::fromLatin1(line.c_str()));
  };
  cb.Progress = [this](int position, int maximum) {
    ProgressBar1->setMaximum(maximum);
    ProgressBar1->setValue(position);
  };
  // Called by the engine between probes only, never inside a link lock.
  cb.Message = [this](const std::string &text, const std::string &caption) {
    Message(QString::fromLatin1(text.c_str()), QString::fromLatin1(caption.c_str()));
  };
  // The scan lives on this stack frame and its callbacks capture the dialog, so the dialog must
  // outlast the loop.
  NetworkScan scan(std::move(cb));
  ListBox1->clear();
  BUTTON_SELECT->setEnabled(false);
  // If Begin refuses, Start stays enabled for another try, with the list empty and Select
  // disabled.
  if (!scan.Begin())
    return;
  BUTTON_START->setEnabled(false);
  BUTTON_ABORT->setEnabled(true);
  // Clicks are delivered only between steps, so an abort waits for the current Step to return.
  while (scan.Step())
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  BUTTON_START->setEnabled(true);
  BUTTON_ABORT->setEnabled(false);
  // Select needs at least one device found, so it stays disabled after a scan without results.
  BUTTON_SELECT->setEnabled(ScanFound != 0);
  scan.End();
}

// Runs nested inside the processEvents call of BUTTON_STARTClick. The buttons are not changed
// here; the loop does that once Step returns false.
void TSCAN_NET::BUTTON_ABORTClick() { NetworkScan::Abort(); }

void TSCAN_NET::BUTTON_SELECTClick() {
  // With no row selected currentRow() is -1. When the choice is refused, a message appears and the
  // dialog stays open.
  if (!SelectScanResult(ListBox1->currentRow(), Config.Interface)) {
    Message(QLatin1String(kMsgSelectDevice), QStringLiteral("System Message"));
    return;
  }
  accept();
}

void TSCAN_NET::ListBox1DblClick() { BUTTON_SELECTClick(); }

// Closing during a scan is refused because BUTTON_STARTClick is still in its loop and goes on
// using the widgets.
void TSCAN_NET::closeEvent(QCloseEvent *e) {
  if (ScanRunning.load()) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

// Escape reaches reject() without a close event, so the check in closeEvent alone would not stop
// it.
void TSCAN_NET::reject() {
  if (ScanRunning.load())
    return;
  QDialog::reject();
}

} // namespace tavrin
