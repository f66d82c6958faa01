#include "service/ui/sdo_nmt_forms.h"

#include <algorithm>
#include <limits>

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QStyle>
#include <QVariant>
#include <QVBoxLayout>

#include "link/link_state.h"
#include "link/sdo.h"
#include "service/register_tools.h"

namespace tavrin {

TSDO *SDO = nullptr;
TNMT *NMT = nullptr;

namespace {

const QString kSystemMessage = QStringLiteral("System Message");
const QString kNodeHint = QStringLiteral("Set the node identifier of the target drive");
const QString kValueHint = QStringLiteral("Place 'H' after number for HEX value");
const char *const kTextBadObject = "Index and SubIndex must be hexadecimal numbers!";
const char *const kTextBadValue = "The value is not a number!";

// Builds the node selector shared by both dialogs, limited to 1 to 127, the valid CANopen node
// identifiers; setValue clamps to that range, so an ActiveNodeId of 0 would show as 1. The
// caller's edit pointer is written only if the inner line edit is found.
QSpinBox *NodeSpin(QWidget *parent, QLineEdit **edit, const char *editName) {
  auto *spin = new QSpinBox(parent);
  spin->setObjectName(QStringLiteral("CANDrvNodeId"));
  spin->setRange(1, 127);
  spin->setToolTip(kNodeHint);
  if (QLineEdit *e = spin->findChild<QLineEdit *>()) {
    e->setObjectName(QLatin1String(editName));
    // Typing is blocked, so the user changes the number with the arrows, keys or wheel.
    e->setReadOnly(true);
    *edit = e;
  }
  return spin;
}

QPushButton *DialogButton(QWidget *parent, const char *name, const char *caption) {
  auto *b = new QPushButton(QString::fromUtf8(caption), parent);
  b->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default, so without this Enter in a text field would press
  // Send and start a transfer.
  b->setAutoDefault(false);
  return b;
}

// The dialogs' bottom row, on the right: "&Send" (BitBtn1) then "&Close" (BitBtn2).
QHBoxLayout *SendCloseRow(QWidget *parent, QPushButton **send, QPushButton **close) {
  auto *buttons = new QHBoxLayout;
  *send = DialogButton(parent, "BitBtn1", "&Send");
  *close = DialogButton(parent, "BitBtn2", "&Close");
  buttons->addStretch(1);
  buttons->addWidget(*send);
  buttons->addWidget(*close);
  return buttons;
}

void SetEnabled(std::initializer_list<QWidget *> widgets, bool on) {
  for (QWidget *w : widgets)
    w->setEnabled(on);
}

} // namespace

// Works on textEdited, which fires for user input but not for setText, so the handler doesn't
// trigger itself.
void MakeUpperCaseEdit(QLineEdit *edit) {
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString &text) {
    const QString upper = text.toUpper();
    if (upper == text)
      return;
    // setText moves the cursor to the end, so its position is saved and put back to allow typing
    // in the middle.
    const int pos = edit->cursorPosition();
    edit->setText(upper);
    edit->setCursorPosition(pos);
  });
}

namespace {
constexpr const char *kTypingLimit = "typingLimit";
} // namespace

// QLineEdit's length limit also cuts what setText shows, so the limit is
// raised to fit a shown text and lowered again as the user shortens it.
void LimitTyping(QLineEdit *edit, int length) {
  edit->setProperty(kTypingLimit, length);
  edit->setMaxLength(length);
  QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, length](const QString &text) {
    edit->setMaxLength(std::max(length, static_cast<int>(text.size())));
  });
}

void ShowWholeText(QLineEdit *edit, const QString &text) {
  const QVariant limit = edit->property(kTypingLimit);
  if (limit.isValid())
    edit->setMaxLength(std::max(limit.toInt(), static_cast<int>(text.size())));
  edit->setText(text);
}

void FitShownText(QLineEdit *edit, const QString &longest) {
  const QMargins text = edit->textMargins();
  const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
  // The line edit's own inner margin is 2 pixels a side; a few more for the
  // cursor.
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(longest) + text.left() +
                        text.right() + 2 * frame + 2 * 2 + 4);
}

QString LongestValueText() {
  return QString::fromStdString(ValueDisplay(std::numeric_limits<int32_t>::min()));
}

// --- SDO ----------------------------------------------------------------------------

TSDO::TSDO(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("SDO"));
  setWindowTitle(QStringLiteral("SDO Service"));
  auto *layout = new QVBoxLayout(this);

  auto *command = new QGroupBox(QStringLiteral("SDO Command"), this);
  auto *commandLayout = new QVBoxLayout(command);
  RadioButton1 = new QRadioButton(QStringLiteral("Read Expedited"), command);
  RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
  RadioButton1->setChecked(true);
  RadioButton2 = new QRadioButton(QStringLiteral("Write Expedited"), command);
  RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
  commandLayout->addWidget(RadioButton1);
  commandLayout->addWidget(RadioButton2);

  auto *node = new QGroupBox(QStringLiteral("Node Id"), this);
  auto *nodeLayout = new QHBoxLayout(node);
  CANDrvNodeId = NodeSpin(node, &Edit4, "Edit4");
  nodeLayout->addWidget(CANDrvNodeId);

  auto *object = new QGroupBox(QStringLiteral("CANopen Object (Hex)"), this);
  auto *objectLayout = new QFormLayout(object);
  Edit2 = new QLineEdit(QStringLiteral("6000"), object);
  Edit2->setObjectName(QStringLiteral("Edit2"));
  Edit3 = new QLineEdit(QStringLiteral("00"), object);
  Edit3->setObjectName(QStringLiteral("Edit3"));
  objectLayout->addRow(QStringLiteral("Index:"), Edit2);
  objectLayout->addRow(QStringLiteral("SubIndex:"), Edit3);

  GroupBox2 = new QGroupBox(QStringLiteral("SDO Data"), this);
  GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
  auto *data = new QGridLayout(GroupBox2);
  RB1 = new QRadioButton(QStringLiteral("1"), GroupBox2);
  RB1->setObjectName(QStringLiteral("RB1"));
  RB2 = new QRadioButton(QStringLiteral("2"), GroupBox2);
  RB2->setObjectName(QStringLiteral("RB2"));
  RB2->setChecked(true);
  RB3 = new QRadioButton(QStringLiteral("4"), GroupBox2);
  RB3->setObjectName(QStringLiteral("RB3"));
  Edit1 = new QLineEdit(GroupBox2);
  Edit1->setObjectName(QStringLiteral("Edit1"));
  LimitTyping(Edit1, 16);
  FitShownText(Edit1, LongestValueText());
  Edit1->setToolTip(kValueHint);
  MakeUpperCaseEdit(Edit1);
  data->addWidget(RB1, 0, 0);
  data->addWidget(RB2, 0, 1);
  data->addWidget(RB3, 0, 2);
  data->addWidget(Edit1, 1, 0, 1, 3);

  auto *top = new QHBoxLayout;
  top->addWidget(command);
  top->addWidget(node);
  layout->addLayout(top);
  auto *middle = new QHBoxLayout;
  middle->addWidget(object);
  middle->addWidget(GroupBox2);
  layout->addLayout(middle);
  layout->addLayout(SendCloseRow(this, &BitBtn1, &BitBtn2));

  SetEnabled({RB1, RB2, RB3, Edit1}, false);

  connect(RadioButton1, &QRadioButton::clicked, this, &TSDO::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TSDO::RadioButton2Click);
  connect(RB1, &QRadioButton::clicked, this, &TSDO::RB1Click);
  connect(RB2, &QRadioButton::clicked, this, &TSDO::RB2Click);
  connect(RB3, &QRadioButton::clicked, this, &TSDO::RB3Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TSDO::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
}

void TSDO::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Spontaneous show events come from the window system, for example on restoring a minimised
  // window; skipping them keeps the node the user picked.
  if (!event->spontaneous())
    FormShow();
}

void TSDO::FormShow() { CANDrvNodeId->setValue(ActiveNodeId.load()); }

void TSDO::RadioButton1Click() {
  RadioButton1->setChecked(true);
  SetEnabled({RB1, RB2, RB3, Edit1}, false);
}

void TSDO::RadioButton2Click() {
  RadioButton2->setChecked(true);
  SetEnabled({RB1, RB2, RB3, Edit1}, true);
}

void TSDO::RB1Click() { SizeTag = 1; }
void TSDO::RB2Click() { SizeTag = 2; }
void TSDO::RB3Click() { SizeTag = 4; }

void TSDO::BitBtn1Click() {
  int32_t index = 0, sub = 0;
  if (ParseHexField(Edit2->text().toStdString(), 0xFFFF, &index) != FieldParse::Ok ||
      ParseHexField(Edit3->text().toStdString(), 0xFF, &sub) != FieldParse::Ok) {
    Message(QLatin1String(kTextBadObject), QMessageBox::Critical);
    return;
  }
  const int node = CANDrvNodeId->value();
  if (RadioButton1->isChecked()) {
    const int result = SdoUpload(node, index, sub);
    if (result == 0) {
      const int size = SdoSize;
      QRadioButton *sizeButton = size == 1 ? RB1 : size == 2 ? RB2 : size == 4 ? RB3 : nullptr;
      if (sizeButton) {
        sizeButton->setChecked(true);
        SizeTag = size;
      }
      ShowWholeText(Edit1, QString::fromStdString(ValueDisplay(SdoValue)));
      return;
    }
    ShowResult(result);
    return;
  }
  int32_t value = 0;
  switch (ParseValueText(Edit1->text().toStdString(), &value)) {
  case FieldParse::Empty:
    return;
  case FieldParse::Invalid:
    Message(QLatin1String(kTextBadValue), QMessageBox::Critical);
    return;
  case FieldParse::Ok:
    break;
  }
  ShowResult(SdoDownload(node, index, sub, value, SdoWriteSize(SizeTag)));
}

// Codes other than 1 and 2 show nothing, so a write that returns 0 ends silently.
void TSDO::ShowResult(int result) {
  if (result == 1)
    Message(QLatin1String(kTextSystemNotReady), QMessageBox::Critical);
  else if (result == 2)
    Message(QLatin1String(kTextWrongAnswer), QMessageBox::Warning);
}

// The hook replaces the modal box; without one, exec blocks here until the user closes it.
void TSDO::Message(const QString &text, QMessageBox::Icon icon) {
  if (MessageBoxHook) {
    MessageBoxHook(text, kSystemMessage, icon, QMessageBox::Ok);
    return;
  }
  QMessageBox box(icon, kSystemMessage, text, QMessageBox::Ok, this);
  box.exec();
}

// --- NMT ----------------------------------------------------------------------------

TNMT::TNMT(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NMT"));
  setWindowTitle(QStringLiteral("NMT Service"));
  auto *layout = new QVBoxLayout(this);
  auto *form = new QFormLayout;
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  // The position in this list is what NmtCommand receives as the command, so reordering the items
  // changes what is sent: Stop Node is 1, Reset Node is 3.
  ComboBox1->addItems({QStringLiteral("Start Node"), QStringLiteral("Stop Node"),
                       QStringLiteral("Enter Pre-operational"), QStringLiteral("Reset Node")});
  CANDrvNodeId = NodeSpin(this, &Edit1, "Edit1");
  form->addRow(QStringLiteral("Status:"), ComboBox1);
  form->addRow(QStringLiteral("Node #:"), CANDrvNodeId);
  layout->addLayout(form);
  layout->addLayout(SendCloseRow(this, &BitBtn1, &BitBtn2));
  connect(BitBtn1, &QPushButton::clicked, this, &TNMT::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::close);
}

void TNMT::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  if (!event->spontaneous())
    FormShow();
}

// Each opening goes back to Start Node, so a Reset Node chosen earlier doesn't stay selected.
void TNMT::FormShow() {
  ComboBox1->setCurrentIndex(0);
  CANDrvNodeId->setValue(ActiveNodeId.load());
}

void TNMT::BitBtn1Click() { NmtCommand(ComboBox1->currentIndex(), CANDrvNodeId->value()); }

} // namespace tavrin
