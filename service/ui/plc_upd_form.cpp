#include "service/ui/plc_upd_form.h"
#include "common/ui/theme.h"

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "service/plc_update.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace tavrin {

TFormPLCUpd *FormPLCUpd = nullptr;

namespace {
const char kInvalidFile[] = "Invalid Application Object File!";
const char kLoadFirst[] = "Load an User Application Object File first!";
const char kDownloadFailed[] = "Errors encountered during User Applicaton download!";
const char kDownloadDone[] = "User Applicaton downloaded successfully!";
} // namespace

TFormPLCUpd::TFormPLCUpd(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormPLCUpd"));
  setWindowTitle(QStringLiteral("User Application Update"));

  GroupBox1 = new QGroupBox(QStringLiteral("New Application"), this);
  BitBtn3 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOpenButton), QString(), GroupBox1);
  BitBtn3->setObjectName(QStringLiteral("BitBtn3"));
  BitBtn3->setToolTip(QStringLiteral("Press this button to open a new Application"));
  QUARLO_APP = new QLineEdit(GroupBox1);
  QUARLO_APP->setObjectName(QStringLiteral("QUARLO_APP"));
  QUARLO_APP->setReadOnly(true);
  QUARLO_APP->setMinimumWidth(300);
  UPD_VARS = new QCheckBox(QStringLiteral("Initialize User Variables"), GroupBox1);
  UPD_VARS->setObjectName(QStringLiteral("UPD_VARS"));
  UPD_VARS->setChecked(true);
  UPD_OBJ = new QCheckBox(QStringLiteral("Initialize Global Parameters"), GroupBox1);
  UPD_OBJ->setObjectName(QStringLiteral("UPD_OBJ"));
  UPD_OBJ->setChecked(true);
  auto *g1 = new QGridLayout(GroupBox1);
  g1->addWidget(QUARLO_APP, 0, 0);
  g1->addWidget(BitBtn3, 0, 1);
  g1->addWidget(UPD_VARS, 1, 0, 1, 2);
  g1->addWidget(UPD_OBJ, 2, 0, 1, 2);

  GroupBox2 = new QGroupBox(QStringLiteral("Update Progress"), this);
  DLOAD_PHASE = new QLabel(QStringLiteral("Ready"), GroupBox2);
  DLOAD_PHASE->setObjectName(QStringLiteral("DLOAD_PHASE"));
  ProgressBar1 = new QProgressBar(GroupBox2);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setValue(0);
  auto *g2 = new QVBoxLayout(GroupBox2);
  g2->addWidget(DLOAD_PHASE);
  g2->addWidget(ProgressBar1);

  ButtonUpdate = new QPushButton(QStringLiteral("Update"), this);
  ButtonUpdate->setObjectName(QStringLiteral("ButtonUpdate"));
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ButtonUpdate);

  auto *all = new QVBoxLayout(this);
  all->addWidget(GroupBox1);
  all->addWidget(GroupBox2);
  all->addLayout(buttons);

  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
  NarrowForClassic(this);
  connect(ButtonUpdate, &QPushButton::clicked, this, [this] {
    ButtonUpdateClick();
    done(kUpdateResult);
  });
}

void TFormPLCUpd::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!e->spontaneous())
    FormShow();
}

void TFormPLCUpd::FormShow() { DLOAD_PHASE->clear(); }

void TFormPLCUpd::Message(const QString &text, QMessageBox::Icon icon) {
  HookedNotice(MessageHook, this, text, LangQText(kTextSystemMessage), icon);
}

void TFormPLCUpd::Pause(int ms) {
  if (PauseHook) {
    PauseHook(ms);
    return;
  }
  // The download holds a drive operation: the poll stays out.
  PauseWithEvents(ms);
}

void TFormPLCUpd::BitBtn3Click() {
  QString path;
  if (OpenFileHook) {
    path = OpenFileHook();
  } else {
    QFileDialog dialog(this, QStringLiteral("Open Compiled Brenvik Application"));
    dialog.setDefaultSuffix(QStringLiteral("brenvikobj"));
    dialog.setNameFilter(QStringLiteral("Compiled Applications (*.vnplcobj *.brenvikobj)"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
      path = dialog.selectedFiles().first();
  }
  if (path.isEmpty())
    return;
  uint32_t size = 0;
  if (LoadPlcCompiledFile(path.toStdString(), size)) {
    Message(QLatin1String(kInvalidFile), QMessageBox::Critical);
    return;
  }
  QUARLO_APP->setText(path);
}

void TFormPLCUpd::ButtonUpdateClick() {
  if (!PlcAppLoaded) {
    Message(QLatin1String(kLoadFirst), QMessageBox::Critical);
    return;
  }
  LongOperation op;
  if (!op)
    return;
  downloading_ = true;
  ButtonUpdate->setEnabled(false);
  BitBtn3->setEnabled(false);
  const bool vars = UPD_VARS->isChecked(), params = UPD_OBJ->isChecked();

  // The download sets the bar's range and position, from 0 on.
  PlcDownloadSteps steps;
  steps.phase = [this](const std::u16string &t) {
    DLOAD_PHASE->setText(QString::fromStdU16String(t));
  };
  steps.progress = [this](int position, int range) {
    ProgressBar1->setRange(0, range);
    ProgressBar1->setValue(position);
    // The poll is stopped and the buttons are off: the window only redraws.
    QCoreApplication::processEvents();
  };
  steps.pause = [this](int ms) { Pause(ms); };
  steps.message = [this](const std::u16string &t, MessageKind) {
    Message(QString::fromStdU16String(t), QMessageBox::Critical);
  };
  steps.comment = [this](const std::string &c) {
    if (CommentHook)
      CommentHook(QString::fromLatin1(c.c_str()));
  };
  if (PollHook)
    PollHook(false);
  const PlcDownloadResult r = DownloadPlcApplication(PlcApp, vars, params, steps);
  if (PollHook)
    PollHook(true);
  if (!r.skipped.empty())
    Message(QString::fromStdString(SkippedRecordsText(r.skipped)), QMessageBox::Warning);
  if (r.failed) {
    Message(QLatin1String(kDownloadFailed), QMessageBox::Critical);
    DLOAD_PHASE->setText(QStringLiteral("Download Error.."));
  } else {
    Message(QLatin1String(kDownloadDone), QMessageBox::Information);
    DLOAD_PHASE->setText(QStringLiteral("Download Completed.."));
  }
  ButtonUpdate->setEnabled(true);
  BitBtn3->setEnabled(true);
  downloading_ = false;
}

void TFormPLCUpd::closeEvent(QCloseEvent *e) {
  if (downloading_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void TFormPLCUpd::reject() {
  if (!downloading_)
    QDialog::reject();
}

} // namespace tavrin
