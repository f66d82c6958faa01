/*
 * Shows the drive's stored errors in a modal list and lets the user clear them. The constructor
 * builds the widgets and ties the clicks; showing the dialog or clicking a time mode ends in
 * FormShow, which reads the drive and refills the list and the running time. BitBtn1Click clears
 * the buffer, then the list. Failures of either go through Message, which passes MessageHook on.
 */
#include "control/ui/error_history_form.h"
#include "common/ui/theme.h"

#include "control/error_history.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavrin {

TLista_Errori *Lista_Errori = nullptr;

TLista_Errori::TLista_Errori(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Lista_Errori"));
  setWindowTitle(QStringLiteral("Errors History"));

  Lista = new QListWidget(this);
  Lista->setObjectName(QStringLiteral("Lista"));
  // The texts are padded to one width: a fixed-pitch font keeps the times in
  // one column.
  Lista->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Lista->setMinimumSize(460, 180);

  GroupBox1 = new QGroupBox(QStringLiteral("Time"), this);
  Label1 = new QLabel(QStringLiteral("Current:"), GroupBox1);
  CURR_TIME = new QLabel(QStringLiteral("0h.00m.00s"), GroupBox1);
  CURR_TIME->setObjectName(QStringLiteral("CURR_TIME"));
  ABS_TIME = new QRadioButton(QStringLiteral("Abs"), GroupBox1);
  ABS_TIME->setObjectName(QStringLiteral("ABS_TIME"));
  ABS_TIME->setChecked(true);
  REL_TIME = new QRadioButton(QStringLiteral("Rel"), GroupBox1);
  REL_TIME->setObjectName(QStringLiteral("REL_TIME"));
  auto *time = new QHBoxLayout(GroupBox1);
  time->addWidget(Label1);
  time->addWidget(CURR_TIME, 1);
  time->addWidget(ABS_TIME);
  time->addWidget(REL_TIME);

  BitBtn1 = new QPushButton(QStringLiteral("&Clear"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(GroupBox1, 1);
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);

  auto *all = new QVBoxLayout(this);
  all->addWidget(Lista, 1);
  all->addLayout(buttons);

  // Tied to clicked rather than toggled: one change of mode toggles both buttons and would read
  // the drive twice. A click on the mode already checked reads it again.
  connect(ABS_TIME, &QRadioButton::clicked, this, [this] { ABS_TIMEClick(); });
  connect(REL_TIME, &QRadioButton::clicked, this, [this] { ABS_TIMEClick(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);
  NarrowForClassic(this);
}

void TLista_Errori::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  // Spontaneous shows come from the window system, such as restoring a minimised window; they must
  // not start another read.
  if (!e->spontaneous())
    FormShow();
}

void TLista_Errori::Message(const QString &text) {
  HookedNotice(MessageHook, this, text, QStringLiteral("System Message"), QMessageBox::Critical);
}

void TLista_Errori::FormShow() {
  ErrorHistory h;
  // On failure the method returns before anything is touched, so the list and time of the last
  // good read stay.
  if (!FillErrorHistory(REL_TIME->isChecked(), h)) {
    Message(QStringLiteral("Unable to read buffer errors!"));
    return;
  }
  Lista->clear();
  CURR_TIME->setText(QString::fromStdString(h.currentTime));
  for (const std::string &line : h.lines)
    Lista->addItem(QString::fromStdString(line));
}

void TLista_Errori::ABS_TIMEClick() { FormShow(); }

void TLista_Errori::BitBtn1Click() {
  // True means failure here, the opposite of FillErrorHistory. The list is emptied only after a
  // clear that worked.
  if (ClearErrorHistory()) {
    Message(QStringLiteral("Unable to clear buffer errors!"));
    return;
  }
  Lista->clear();
}

} // namespace tavrin
