// The "Modbus Monitor" page: reads or writes holding registers of a slave
// and shows the raw request and reply bytes.

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "app/ui/main_form.h"
#include "link/link_state.h"
#include "service/register_tools.h"
#include "service/ui/sdo_nmt_forms.h"

namespace tavrin {

namespace {

template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

const char *const kTextBadRegister = "The register index must be a hexadecimal number!";
const char *const kTextBadValue = "The value is not a number!";

} // namespace

void TForm1::BuildModbusMonitor() {
  auto *page = new QVBoxLayout(TabMODMon);
  page->setContentsMargins(4, 4, 4, 4);
  auto *row = new QHBoxLayout;

  auto *commands = new QGroupBox(QStringLiteral("Modbus Commands"), TabMODMon);
  auto *commandsLayout = new QVBoxLayout(commands);
  RadioButton1 = Named(new QRadioButton(QStringLiteral("Read Registers (03)"), commands), "RadioButton1");
  RadioButton3 = Named(new QRadioButton(QStringLiteral("Write n Registers (16)"), commands), "RadioButton3");
  RadioButton2 = Named(new QRadioButton(QStringLiteral("Write One Register (06)"), commands), "RadioButton2");
  RadioButton1->setChecked(true);
  for (QRadioButton *b : {RadioButton1, RadioButton3, RadioButton2})
    commandsLayout->addWidget(b);
  row->addWidget(commands);

  auto *node = new QGroupBox(QStringLiteral("Node Id"), TabMODMon);
  auto *nodeLayout = new QHBoxLayout(node);
  MOD_ID = Named(new QSpinBox(node), "MOD_ID");
  MOD_ID->setRange(0, 128);
  MOD_ID->setValue(1);
  if (QLineEdit *e = MOD_ID->findChild<QLineEdit *>())
    MOD_NODEID = Named(e, "MOD_NODEID");
  nodeLayout->addWidget(MOD_ID);
  row->addWidget(node);

  auto *object = new QGroupBox(QStringLiteral("Modbus Object (Hex)"), TabMODMon);
  auto *objectLayout = new QFormLayout(object);
  MOD_IDX = Named(new QLineEdit(QStringLiteral("0000"), object), "MOD_IDX");
  objectLayout->addRow(QStringLiteral("Index:"), MOD_IDX);
  row->addWidget(object);

  GroupBoxMOD = Named(new QGroupBox(QStringLiteral("Register Data"), TabMODMon), "GroupBoxMOD");
  auto *data = new QGridLayout(GroupBoxMOD);
  ModRB1 = Named(new QRadioButton(QStringLiteral("1"), GroupBoxMOD), "RB1");
  ModRB2 = Named(new QRadioButton(QStringLiteral("2"), GroupBoxMOD), "RB2");
  ModRB2->setChecked(true);
  MOD_VALUE = Named(new QLineEdit(GroupBoxMOD), "MOD_VALUE");
  LimitTyping(MOD_VALUE, 16);
  FitShownText(MOD_VALUE, LongestValueText());
  MOD_VALUE->setToolTip(QStringLiteral("Place 'H' after number for HEX value"));
  MOD_VALUE->setEnabled(false);
  MakeUpperCaseEdit(MOD_VALUE);
  data->addWidget(new QLabel(QStringLiteral("Words #:"), GroupBoxMOD), 0, 0);
  data->addWidget(ModRB1, 0, 1);
  data->addWidget(ModRB2, 0, 2);
  data->addWidget(new QLabel(QStringLiteral("Value:"), GroupBoxMOD), 1, 0);
  data->addWidget(MOD_VALUE, 1, 1, 1, 2);
  row->addWidget(GroupBoxMOD);
  page->addLayout(row);

  auto *frames = new QGroupBox(QStringLiteral("Protocol Data (Hex)"), TabMODMon);
  auto *framesLayout = new QFormLayout(frames);
  TX_Data = Named(new QLineEdit(frames), "TX_Data");
  RX_Data = Named(new QLineEdit(frames), "RX_Data");
  TX_Data->setReadOnly(true);
  RX_Data->setReadOnly(true);
  framesLayout->addRow(QStringLiteral("TX:"), TX_Data);
  framesLayout->addRow(QStringLiteral("RX:"), RX_Data);
  page->addWidget(frames);

  auto *buttons = new QHBoxLayout;
  ButtonMOD = Named(new QPushButton(QStringLiteral("&Send"), TabMODMon), "ButtonMOD");
  buttons->addStretch(1);
  buttons->addWidget(ButtonMOD);
  page->addLayout(buttons);
  page->addStretch(1);

  connect(RadioButton1, &QRadioButton::clicked, this, &TForm1::RadioButton1Click);
  connect(RadioButton2, &QRadioButton::clicked, this, &TForm1::RadioButton2Click);
  connect(RadioButton3, &QRadioButton::clicked, this, &TForm1::RadioButton3Click);
  connect(ModRB1, &QRadioButton::clicked, this, &TForm1::RB1Click);
  connect(ModRB2, &QRadioButton::clicked, this, &TForm1::RB2Click);
  connect(ButtonMOD, &QPushButton::clicked, this, &TForm1::ButtonMODClick);
}

// A read takes no value, so the field is emptied and locked. The choice of 2 words is opened again
// because RadioButton2Click may have closed it; the word count itself stays as it was.
void TForm1::RadioButton1Click() {
  MOD_VALUE->clear();
  MOD_VALUE->setEnabled(false);
  ModRB2->setEnabled(true);
}

void TForm1::RadioButton3Click() {
  MOD_VALUE->clear();
  MOD_VALUE->setEnabled(true);
  ModRB2->setEnabled(true);
}

// Function 06 writes exactly one register, so the count is forced to 1 and the choice of 2 is
// locked until another function is picked.
void TForm1::RadioButton2Click() {
  MOD_VALUE->clear();
  MOD_VALUE->setEnabled(true);
  ModRB1->setChecked(true);
  // setChecked does not emit `clicked`, so RB1Click does not run and the count has to be set by
  // hand.
  ModWordsTag = 1;
  ModRB2->setEnabled(false);
}

// ModWordsTag, not the state of the radio buttons, is what ButtonMODClick sends as the word count,
// so both must change together.
void TForm1::RB1Click() { ModWordsTag = 1; }
void TForm1::RB2Click() { ModWordsTag = 2; }

void TForm1::ButtonMODClick() {
  if (!CheckConnected())
    return;
  const QString caption = LangQText(kTextSystemMessage);
  ModbusToolRequest rq;
  if (ParseHexField(MOD_IDX->text().toStdString(), 0xFFFF, &rq.Register) != FieldParse::Ok) {
    MessageBox(QLatin1String(kTextBadRegister), caption, QMessageBox::Critical);
    return;
  }
  rq.Slave = MOD_ID->value();
  rq.Words = ModWordsTag;
  rq.Function = RadioButton1->isChecked()   ? ModbusToolFunction::Read03
                : RadioButton2->isChecked() ? ModbusToolFunction::WriteOne06
                                            : ModbusToolFunction::WriteN16;
  TX_Data->clear();
  RX_Data->clear();
  if (rq.Function != ModbusToolFunction::Read03) {
    switch (ParseValueText(MOD_VALUE->text().toStdString(), &rq.Value)) {
    case FieldParse::Empty:
      return;
    case FieldParse::Invalid:
      MessageBox(QLatin1String(kTextBadValue), caption, QMessageBox::Critical);
      return;
    case FieldParse::Ok:
      break;
    }
  }
  const ModbusToolResult res = RunModbusTool(rq);
  if (res.Result == 0 && !res.ValueText.empty())
    ShowWholeText(MOD_VALUE, QString::fromStdString(res.ValueText));
  TX_Data->setText(QString::fromStdString(res.TxText));
  RX_Data->setText(QString::fromStdString(res.RxText));
  if (res.Result != 0)
    MessageBox(QLatin1String(kTextSystemNotReady), caption, QMessageBox::Critical);
}

} // namespace tavrin
