#include "service/ui/download_form.h"

#include "common/ui/long_operation.h"
#include "link/link_state.h"
#include "link/settings.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QSpinBox>
#include <QThread>
#include <QVBoxLayout>

namespace tavrin {

TDOWNLOAD *DOWNLOAD = nullptr;

namespace {
constexpr const char *kSystemMessage = "System Message";

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
  case MessageIcon::Warning:
    return QMessageBox::Warning;
  case MessageIcon::Information:
    return QMessageBox::Information;
  default:
    return QMessageBox::Critical;
  }
}

} // namespace

TDOWNLOAD::TDOWNLOAD(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("DOWNLOAD"));
  setWindowTitle(QStringLiteral("Download Firmware"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::WindowStaysOnTopHint);

  GroupBox1 = new QGroupBox(QStringLiteral("Firmware to download"), this);
  MOD_ID = new QSpinBox(GroupBox1);
  MOD_ID->setObjectName(QStringLiteral("MOD_ID"));
  MOD_ID->setRange(1, 127);
  MOD_ID->setValue(1);
  Edit1 = new QLineEdit(GroupBox1);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  Edit1->setReadOnly(true);
  Edit1->setMinimumWidth(320);
  BitBtn1 = new QPushButton(QStringLiteral("&Open"), GroupBox1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  Edit2 = new QLineEdit(QStringLiteral("0000"), GroupBox1);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit2->setReadOnly(true);
  Edit2->setMaximumWidth(70);
  BitBtn2 = new QPushButton(QStringLiteral("&Start"), GroupBox1);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  STATUS = new QLabel(GroupBox1);
  STATUS->setObjectName(QStringLiteral("STATUS"));
  STATUS->setMinimumWidth(220);
  ProgressBar1 = new QProgressBar(GroupBox1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);

  auto *grid = new QGridLayout(GroupBox1);
  grid->addWidget(new QLabel(QStringLiteral("Node Id:"), GroupBox1), 0, 0);
  auto *nodeRow = new QHBoxLayout;
  nodeRow->addWidget(MOD_ID);
  nodeRow->addStretch();
  grid->addLayout(nodeRow, 0, 1);
  grid->addWidget(Edit1, 1, 0, 1, 2);
  grid->addWidget(BitBtn1, 1, 2);
  grid->addWidget(new QLabel(QStringLiteral("CK:"), GroupBox1), 2, 0);
  auto *ckRow = new QHBoxLayout;
  ckRow->addWidget(Edit2);
  ckRow->addStretch();
  grid->addLayout(ckRow, 2, 1);
  grid->addWidget(BitBtn2, 2, 2);
  grid->addWidget(new QLabel(QStringLiteral("Status:"), GroupBox1), 3, 0);
  grid->addWidget(STATUS, 3, 1, 1, 2);
  grid->addWidget(ProgressBar1, 4, 0, 1, 3);
  grid->setColumnStretch(1, 1);

  auto *all = new QVBoxLayout(this);
  all->addWidget(GroupBox1);
  all->setSizeConstraint(QLayout::SetFixedSize);

  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
}

void TDOWNLOAD::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (e->spontaneous())
    return;
  if (const QScreen *screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - rect().center());
  FormShow();
}

void TDOWNLOAD::FormShow() {
  MOD_ID->setValue(ActiveNodeId.load());
  ProgressBar1->setValue(0);
  STATUS->clear();
}

void TDOWNLOAD::Message(const QString &text, QMessageBox::Icon icon) {
  if (MessageHook) {
    MessageHook(text, icon);
    return;
  }
  QMessageBox box(icon, QString::fromLatin1(kSystemMessage), text, QMessageBox::Ok, this);
  box.exec();
}

FirmwareDialogHost TDOWNLOAD::Host() {
  FirmwareDialogHost h;
  h.Flash.Status = [this](const std::string &s) { STATUS->setText(QString::fromStdString(s)); };
  h.Flash.Progress = [this](int p) { ProgressBar1->setValue(p); };
  h.Flash.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  h.Flash.Wait = [this](int ms) {
    if (WaitHook)
      WaitHook(ms);
    else
      PauseWithEvents(ms);
  };
  h.Flash.Error = [this](const std::string &s) {
    Message(QString::fromStdString(s), QMessageBox::Critical);
  };
  h.Message = [this](const std::string &s, MessageIcon icon) {
    Message(QString::fromStdString(s), BoxIcon(icon));
  };
  h.Ask = [this](const std::string &s) {
    const QString text = QString::fromStdString(s);
    if (QuestionHook)
      return QuestionHook(text);
    QMessageBox box(QMessageBox::Warning, QString::fromLatin1(kSystemMessage), text,
                    QMessageBox::Yes | QMessageBox::No, this);
    return box.exec() == QMessageBox::Yes;
  };
  return h;
}

// Edit1 and Edit2 follow what the dialog holds.
void TDOWNLOAD::ShowLoaded() {
  if (State.Loaded) {
    Edit1->setText(QString::fromStdString(State.Path));
    Edit2->setText(QStringLiteral("%1").arg(State.Image.Checksum, 4, 16, QLatin1Char('0')).toUpper());
  } else {
    Edit1->clear();
    Edit2->clear();
  }
}

void TDOWNLOAD::BitBtn1Click() {
  if (programming_)
    return;
  QString path;
  if (OpenFileHook) {
    path = OpenFileHook();
  } else {
    QFileDialog dialog(this, QStringLiteral("Open Firmware File"),
                       QString::fromStdString(FieldText(Config.FirmwareDir)),
                       QStringLiteral("Firmware Files (*.wib)"));
    dialog.setDefaultSuffix(QStringLiteral("wib"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().first();
  }
  if (path.isEmpty())
    return;
  OpenFirmwareFile(path.toStdString(), State, Host());
  ShowLoaded();
}

void TDOWNLOAD::BitBtn2Click() {
  if (programming_)
    return;
  // Opened from the main window's own long operation, whose hold covers
  // this one; shown otherwise, the run holds one of its own.
  LongOperation op;
  programming_ = true;
  ProgressBar1->setValue(0);
  BitBtn1->setEnabled(false);
  BitBtn2->setEnabled(false);
  StartFirmwareDownload(MOD_ID->value(), State, Host());
  ShowLoaded();
  BitBtn1->setEnabled(true);
  BitBtn2->setEnabled(true);
  programming_ = false;
}

void TDOWNLOAD::closeEvent(QCloseEvent *e) {
  if (programming_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TDOWNLOAD::reject() {
  if (programming_)
    return;
  QDialog::reject();
}

} // namespace tavrin
