// The I/O tab's live values: digital inputs and outputs as lamps, analog
// inputs and outputs, encoder counters, switches and the absolute encoder;
// output toggles, input simulation and the analog-output edits.

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include <functional>

#include "common/language.h"
#include "common/model_adaptation.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "common/ui/named_widgets.h"
#include "control/io_panel.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

// These numbers go to LangQText. The feedback pages' file names the same text 191 under a constant
// of its own, so renumbering it has to reach both places.
constexpr int kTextUnableToWriteData = 191;
constexpr int kTextUpdateValue = 208;
constexpr int kTextInsertNewValue = 209;

// Runs a function on a double click of the watched widget.
class DoubleClickFilter : public QObject {
public:
  // The watched widget is also the parent, so the filter is destroyed together with it. That is
  // why BuildIoPanel can create these objects without keeping a pointer. The widget must exist, as
  // the filter is installed on it at once.
  DoubleClickFilter(QWidget *watched, std::function<void()> fn)
      : QObject(watched), fn_(std::move(fn)) {
    watched->installEventFilter(this);
  }
  bool eventFilter(QObject *obj, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      // Returning true after the call keeps the widget from handling the double-click as well.
      fn_();
      return true;
    }
    return QObject::eventFilter(obj, event);
  }

private:
  std::function<void()> fn_;
};

// The width is capped so that the value fields do not stretch the columns; BuildIoPanel narrows
// the two rotary switch fields further, to 40.
QLineEdit *Field(QWidget *parent, const char *name) {
  QLineEdit *e = ReadOnlyField(parent, name);
  e->setMaximumWidth(120);
  return e;
}

TLed *Lamp(QWidget *parent, const QString &name) {
  auto *l = new TLed(parent);
  l->setObjectName(name);
  return l;
}

// Writes only on a difference. The panel is refreshed repeatedly, and setText would otherwise drop
// the user's selection and move the cursor each time. A missing field is ignored.
void SetText(QLineEdit *e, const QString &text) {
  if (e && e->text() != text)
    e->setText(text);
}

void SetChecked(QCheckBox *c, bool on) {
  if (c && c->isChecked() != on)
    c->setChecked(on);
}

} // namespace

// Expects TabIO to have a horizontal layout that ends in a stretch, and the input and output lamps
// to exist, since filters are installed on them below. BuildFeedbackPages later adds its commands
// to the GroupBoxBiSS made here.
void TForm1::BuildIoPanel() {
  auto *tab = qobject_cast<QHBoxLayout *>(TabIO->layout());
  auto *column = new QVBoxLayout;

  SIMIO = new QCheckBox(QStringLiteral("Simulated I/O"), TabIO);
  SIMIO->setObjectName(QStringLiteral("SIMIO"));
  column->addWidget(SIMIO);

  GroupANIN = new QGroupBox(QStringLiteral("Analog Inputs"), TabIO);
  GroupANIN->setObjectName(QStringLiteral("GroupANIN"));
  {
    auto *g = new QGridLayout(GroupANIN);
    AN0 = Field(GroupANIN, "AN0");
    ANKFILTER = Field(GroupANIN, "ANKFILTER");
    AN0_TYPE = Field(GroupANIN, "AN0_TYPE");
    AN1 = Field(GroupANIN, "AN1");
    AN1KFILTER = Field(GroupANIN, "AN1KFILTER");
    AN1_TYPE = Field(GroupANIN, "AN1_TYPE");
    g->addWidget(Label(GroupANIN, "LabelIN_AN0", "AN0"), 0, 0);
    g->addWidget(AN0, 0, 1);
    g->addWidget(Label(GroupANIN, "LabelIN_AN0MV", "mV"), 0, 2);
    g->addWidget(Label(GroupANIN, "LabelIN_AN0K", "K Filter"), 1, 0);
    g->addWidget(ANKFILTER, 1, 1);
    g->addWidget(Label(GroupANIN, "LabelIN_AN0TYPE", "Type"), 2, 0);
    g->addWidget(AN0_TYPE, 2, 1);
    g->addWidget(Label(GroupANIN, "LabelIN_AN1", "AN1"), 3, 0);
    g->addWidget(AN1, 3, 1);
    g->addWidget(Label(GroupANIN, "LabelIN_AN1MV", "mV"), 3, 2);
    g->addWidget(Label(GroupANIN, "LabelIN_AN1K", "K Filter"), 4, 0);
    g->addWidget(AN1KFILTER, 4, 1);
    g->addWidget(Label(GroupANIN, "LabelIN_AN1TYPE", "Type"), 5, 0);
    g->addWidget(AN1_TYPE, 5, 1);
  }
  column->addWidget(GroupANIN);

  GroupANOUT = new QGroupBox(QStringLiteral("Analog Outputs"), TabIO);
  GroupANOUT->setObjectName(QStringLiteral("GroupANOUT"));
  {
    auto *g = new QGridLayout(GroupANOUT);
    ANOUT0 = Field(GroupANOUT, "ANOUT0");
    ANOUT1 = Field(GroupANOUT, "ANOUT1");
    ANOUT0->setToolTip(QStringLiteral("Double-click to change"));
    ANOUT1->setToolTip(QStringLiteral("Double-click to change"));
    g->addWidget(Label(GroupANOUT, "LabelOUT_AN0", "OUT0"), 0, 0);
    g->addWidget(ANOUT0, 0, 1);
    g->addWidget(Label(GroupANOUT, "LabelOUT_AN1", "OUT1"), 1, 0);
    g->addWidget(ANOUT1, 1, 1);
  }
  column->addWidget(GroupANOUT);

  GroupBoxCounters = new QGroupBox(QStringLiteral("Encoders"), TabIO);
  GroupBoxCounters->setObjectName(QStringLiteral("GroupBoxCounters"));
  {
    auto *g = new QGridLayout(GroupBoxCounters);
    COUNTER_0 = Field(GroupBoxCounters, "COUNTER_0");
    COUNTER_1 = Field(GroupBoxCounters, "COUNTER_1");
    FREQ_0 = Field(GroupBoxCounters, "FREQ_0");
    FREQ_1 = Field(GroupBoxCounters, "FREQ_1");
    g->addWidget(Label(GroupBoxCounters, "LabelCounter0", "Counter 0"), 0, 0);
    g->addWidget(COUNTER_0, 0, 1);
    g->addWidget(FREQ_0, 0, 2);
    g->addWidget(Label(GroupBoxCounters, "LabelCounter1", "Counter 1"), 1, 0);
    g->addWidget(COUNTER_1, 1, 1);
    g->addWidget(FREQ_1, 1, 2);
  }
  column->addWidget(GroupBoxCounters);
  column->addStretch(1);

  auto *column2 = new QVBoxLayout;
  GroupBoxRoto = new QGroupBox(QStringLiteral("Rotary Switches"), TabIO);
  GroupBoxRoto->setObjectName(QStringLiteral("GroupBoxRoto"));
  {
    auto *g = new QGridLayout(GroupBoxRoto);
    SW1 = Field(GroupBoxRoto, "SW1");
    SW2 = Field(GroupBoxRoto, "SW2");
    SW1->setMaximumWidth(40);
    SW2->setMaximumWidth(40);
    g->addWidget(Label(GroupBoxRoto, "LabelR1", "R1"), 0, 0);
    g->addWidget(SW1, 0, 1);
    g->addWidget(Label(GroupBoxRoto, "LabelR2", "R2"), 0, 2);
    g->addWidget(SW2, 0, 3);
  }
  column2->addWidget(GroupBoxRoto);

  GroupBoxDips = new QGroupBox(QStringLiteral("Dip Switches"), TabIO);
  GroupBoxDips->setObjectName(QStringLiteral("GroupBoxDips"));
  {
    auto *g = new QGridLayout(GroupBoxDips);
    g->addWidget(Label(GroupBoxDips, "LabelD1", "DIP1"), 0, 0);
    // The number n names the lamp and its label and is also what RefreshIOPanel passes to DipLamp.
    // For i = 3 it is 14: lamp DIP14 in column 4, with the label LabelD14 under it.
    for (int i = 0; i < 8; ++i) {
      const int n = 11 + i;
      DipLeds1[static_cast<size_t>(i)] = Lamp(GroupBoxDips, QStringLiteral("DIP%1").arg(n));
      g->addWidget(DipLeds1[static_cast<size_t>(i)], 0, 1 + i, Qt::AlignCenter);
      g->addWidget(new QLabel(QString::number(n), GroupBoxDips), 1, 1 + i, Qt::AlignCenter);
      // The label was added without keeping a pointer, so it is fetched back from its cell to get
      // its name. The row and column must match the line above.
      g->itemAtPosition(1, 1 + i)->widget()->setObjectName(QStringLiteral("LabelD%1").arg(n));
    }
    g->addWidget(Label(GroupBoxDips, "LabelD2", "DIP2"), 2, 0);
    // The second switch has four contacts, numbered 21 to 24, and uses rows 2 and 3 below the
    // first one.
    for (int i = 0; i < 4; ++i) {
      const int n = 21 + i;
      DipLeds2[static_cast<size_t>(i)] = Lamp(GroupBoxDips, QStringLiteral("DIP%1").arg(n));
      g->addWidget(DipLeds2[static_cast<size_t>(i)], 2, 1 + i, Qt::AlignCenter);
      g->addWidget(new QLabel(QString::number(n), GroupBoxDips), 3, 1 + i, Qt::AlignCenter);
      g->itemAtPosition(3, 1 + i)->widget()->setObjectName(QStringLiteral("LabelD%1").arg(n));
    }
  }
  column2->addWidget(GroupBoxDips);

  WS_BIT10 = new QCheckBox(QStringLiteral("Working Settings bit 10"), TabIO);
  WS_BIT10->setObjectName(QStringLiteral("WS_BIT10"));
  WSA_BIT3 = new QCheckBox(QStringLiteral("Additional Working Settings bit 3"), TabIO);
  WSA_BIT3->setObjectName(QStringLiteral("WSA_BIT3"));
  for (QCheckBox *c : {WS_BIT10, WSA_BIT3}) {
    c->setAttribute(Qt::WA_TransparentForMouseEvents); // shows the drive's bits
    column2->addWidget(c);
  }

  GroupBoxBiSS = new QGroupBox(QStringLiteral("Absolute Encoder"), TabIO);
  GroupBoxBiSS->setObjectName(QStringLiteral("GroupBoxBiSS"));
  {
    auto *g = new QGridLayout(GroupBoxBiSS);
    ABS_POS_ACT_VALUE = Field(GroupBoxBiSS, "ABS_POS_ACT_VALUE");
    ABS_ENC_POS_ACT_VALUE = Field(GroupBoxBiSS, "ABS_ENC_POS_ACT_VALUE");
    ABS_ENC_POS_INT_VALUE = Field(GroupBoxBiSS, "ABS_ENC_POS_INT_VALUE");
    ABS_ENC_FREQUENCY = Field(GroupBoxBiSS, "ABS_ENC_FREQUENCY");
    ABS_ENC_OFFSET = Field(GroupBoxBiSS, "ABS_ENC_OFFSET");
    ABS_ENC_STATUS = Field(GroupBoxBiSS, "ABS_ENC_STATUS");
    ABS_ENC_RXERR = Field(GroupBoxBiSS, "ABS_ENC_RXERR");
    ABS_ENC_STATUS_B0 = Lamp(GroupBoxBiSS, QStringLiteral("ABS_ENC_STATUS_B0"));
    ABS_ENC_STATUS_B1 = Lamp(GroupBoxBiSS, QStringLiteral("ABS_ENC_STATUS_B1"));
    int r = 0;
    // The order of this list sets the rows, from 0 for the position to 6 for the Rx errors.
    for (auto [text, field] : {std::pair{"Position", ABS_POS_ACT_VALUE},
                               {"Encoder Position", ABS_ENC_POS_ACT_VALUE},
                               {"Internal Position", ABS_ENC_POS_INT_VALUE},
                               {"Frequency", ABS_ENC_FREQUENCY},
                               {"Offset", ABS_ENC_OFFSET},
                               {"Status", ABS_ENC_STATUS},
                               {"Rx Errors", ABS_ENC_RXERR}}) {
      g->addWidget(new QLabel(QString::fromUtf8(text), GroupBoxBiSS), r, 0);
      g->addWidget(field, r, 1);
      ++r;
    }
    // Row 5 is the row of the Status field in the list above, so the two lamps stand beside the
    // word they come from. Moving that entry means changing the row here too.
    g->addWidget(ABS_ENC_STATUS_B0, 5, 2);
    g->addWidget(ABS_ENC_STATUS_B1, 5, 3);
  }
  column2->addWidget(GroupBoxBiSS);
  column2->addStretch(1);

  // Before the tab's closing stretch.
  tab->insertLayout(tab->count() - 1, column);
  // The count is taken anew after the first insertion, which places this column to the right of
  // the other. With three items the first goes to index 2; then there are four and this one goes
  // to index 3, and the stretch stays last.
  tab->insertLayout(tab->count() - 1, column2);

  // Double clicks: inputs simulate, outputs force. The encoder status lamps
  // only show the encoder's bits and do nothing.
  for (int bit = 0; bit < 12; ++bit)
    new DoubleClickFilter(InputLeds[static_cast<size_t>(bit)],
                          [this, bit] { InputLampDblClick(0, bit); });
  // Input bank 0 has twelve lamps and its own loop; the other three groups have eight each and
  // share this one. The bit is captured by value, as the loop variable is gone when the click
  // comes.
  for (int bit = 0; bit < 8; ++bit) {
    new DoubleClickFilter(Bank1InputLeds[static_cast<size_t>(bit)],
                          [this, bit] { InputLampDblClick(1, bit); });
    new DoubleClickFilter(OutputLeds[static_cast<size_t>(bit)],
                          [this, bit] { OutputLampDblClick(0, bit); });
    new DoubleClickFilter(Bank1OutputLeds[static_cast<size_t>(bit)],
                          [this, bit] { OutputLampDblClick(1, bit); });
  }
  new DoubleClickFilter(ANOUT0, [this] { AnalogOutDblClick(0); });
  new DoubleClickFilter(ANOUT1, [this] { AnalogOutDblClick(1); });
  // Connected to clicked, which setChecked does not emit. The refresh can thus update the box from
  // the drive without writing the same value back.
  connect(SIMIO, &QCheckBox::clicked, this, &TForm1::SIMIOClick);
  // A hook that was set earlier is kept, so the panel's own refresh is installed only as the
  // default.
  if (!RefreshIOPanelHook)
    RefreshIOPanelHook = [this] { return RefreshIOPanel(); };
}

// First the layout is built from the model and the application flags, then ReadValues reads
// everything in one call, and only then are the widgets touched. A failed read thus cannot leave
// the panel showing a mixture of old and new values. Returns true on failure.
bool TForm1::RefreshIOPanel() {
  using namespace io_panel;
  Layout layout;
  const int models = DriveModelCount();
  if (models > 0) {
    // An index outside the table falls back to the first model: with five models, both -1 and 5
    // select entry 0. With no models at all this is skipped and the layout keeps its default
    // analog channels.
    const Struct_DRIVE_MODEL &m =
        DriveModelTable[SelectedModel < 0 || SelectedModel >= models ? 0 : SelectedModel];
    layout.analogInputs = m.AnalogInputs;
    layout.analogOutputs = m.AnalogOutputs;
  }
  // Without a lamp layout in the plan the lamp values of the Layout keep their defaults.
  if (ModelPlan.IoLayout) {
    layout.inputs0 = ModelPlan.Lamps.Inputs0;
    layout.inputs1 = ModelPlan.Lamps.Inputs1;
    layout.outputs0 = ModelPlan.Lamps.Outputs0;
    layout.outputs1 = ModelPlan.Lamps.Outputs1;
  }
  layout.invertedIo = InvertedIoApplication != 0;
  layout.ckDir = CkDirApplication != 0;
  layout.swapRotary = SwapRotarySwitches != 0;

  Values v;
  const bool failed = ReadValues(layout, v);
  if (failed)
    return true; // the poll takes the link as lost; the panel keeps its values

  SetChecked(SIMIO, v.simulated);
  for (size_t n = 0; n < 12; ++n)
    SetLedState(v.inputs0[n], InputLeds[n]);
  for (size_t n = 0; n < 8; ++n) {
    SetLedState(v.inputs1[n], Bank1InputLeds[n]);
    SetLedState(v.outputs0[n], OutputLeds[n]);
    SetLedState(v.outputs1[n], Bank1OutputLeds[n]);
  }
  QLineEdit *const anIn[2] = {AN0, AN1}, *const anFilter[2] = {ANKFILTER, AN1KFILTER},
                   *const anType[2] = {AN0_TYPE, AN1_TYPE}, *const anOut[2] = {ANOUT0, ANOUT1};
  for (size_t i = 0; i < 2; ++i) {
    // A channel without a value is skipped and keeps its last texts, unlike the encoder fields
    // further down, which change to question marks.
    if (const auto &a = v.analogIn[i]) {
      SetText(anFilter[i], QString::number(a->filter));
      SetText(anType[i], QString::fromStdString(AnalogTypeText(a->type)));
      // A filter of 0 marks the input as unused here: the field is greyed and shows 0 whatever was
      // read, so a value of 512 with filter 0 appears as a disabled "0".
      anIn[i]->setEnabled(a->filter != 0);
      SetText(anIn[i], a->filter != 0 ? QString::number(a->value) : QStringLiteral("0"));
    }
    if (const auto &o = v.analogOut[i])
      SetText(anOut[i], QString::number(*o));
  }
  SetText(COUNTER_0, QString::number(v.counter[0]));
  SetText(COUNTER_1, QString::number(v.counter[1]));
  SetText(FREQ_0, QString::number(v.frequency[0]));
  SetText(FREQ_1, QString::number(v.frequency[1]));
  // The rotary switch positions arrive as characters and are shown as such, not converted to
  // numbers.
  SetText(SW1, QString(QChar::fromLatin1(v.rotary.sw1)));
  SetText(SW2, QString(QChar::fromLatin1(v.rotary.sw2)));
  for (size_t i = 0; i < 8; ++i)
    SetLedState(DipLamp(v.dips, 11 + static_cast<int>(i)), DipLeds1[i]);
  for (size_t i = 0; i < 4; ++i)
    SetLedState(DipLamp(v.dips, 21 + static_cast<int>(i)), DipLeds2[i]);
  SetChecked(WS_BIT10, v.wsBit10);
  // The bit is optional; when it was not delivered the box keeps its last state.
  if (v.wsaBit3)
    SetChecked(WSA_BIT3, *v.wsaBit3);
  const QString unknown = QStringLiteral("????");
  // An empty optional is shown as question marks, so a value that could not be read is not
  // mistaken for a real one or for an old reading.
  auto show = [&](QLineEdit *e, const auto &value) {
    SetText(e, value ? QString::number(*value) : unknown);
  };
  show(ABS_POS_ACT_VALUE, v.absPosition);
  show(ABS_ENC_POS_ACT_VALUE, v.absEncoderValue);
  show(ABS_ENC_POS_INT_VALUE, v.absInternalValue);
  show(ABS_ENC_FREQUENCY, v.absFrequency);
  show(ABS_ENC_OFFSET, v.absOffset);
  show(ABS_ENC_STATUS, v.absStatus);
  show(ABS_ENC_RXERR, v.absRxErr);
  // With no status the two lamps stay as they were, while the Status field already shows question
  // marks. A status of 2 passes 0 to the first lamp and a non-zero value to the second.
  if (v.absStatus) {
    SetLedState(*v.absStatus & 1, ABS_ENC_STATUS_B0);
    SetLedState(*v.absStatus & 2, ABS_ENC_STATUS_B1);
  }
  return false;
}

// The toggle functions return true on failure. The lamp is not changed here; it follows at the
// next RefreshIOPanel, from what the drive reports.
void TForm1::InputLampDblClick(int bank, int bit) {
  if (!CheckConnected())
    return;
  if (ToggleInputBit(bank, bit))
    MessageBox(LangQText(kTextUnableToWriteData), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
}

// Works like InputLampDblClick, but for the outputs: bank 0 belongs to OutputLeds and bank 1 to
// Bank1OutputLeds, as wired in BuildIoPanel.
void TForm1::OutputLampDblClick(int bank, int bit) {
  if (!CheckConnected())
    return;
  if (ToggleOutputBit(bank, bit))
    MessageBox(LangQText(kTextUnableToWriteData), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
}

void TForm1::SIMIOClick() {
  if (!CheckConnected())
    return;
  SetObjValue(Row::Simulated_IO, SIMIO->isChecked() ? 1 : 0);
  if (WriteDriveObj(Row::Simulated_IO))
    MessageBox(LangQText(kTextUnableToWriteData), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
}

void TForm1::AnalogOutDblClick(int channel) {
  if (!CheckConnected())
    return;
  QLineEdit *field = channel == 0 ? ANOUT0 : ANOUT1;
  const int row = channel == 0 ? Row::Analog_Out_0 : Row::Analog_Out_1;
  QString text = field->text();
  bool ok = false;
  if (InputQueryHook) {
    ok = InputQueryHook(LangQText(kTextUpdateValue), LangQText(kTextInsertNewValue), &text);
  } else {
    text = QInputDialog::getText(this, LangQText(kTextUpdateValue), LangQText(kTextInsertNewValue),
                                 QLineEdit::Normal, field->text(), &ok);
  }
  if (!ok || text == field->text())
    return;
  bool number = false;
  const int value = text.trimmed().toInt(&number, 10);
  if (!number || value < -32768 || value > 32767) {
    MessageBox(QStringLiteral("\"%1\" is not a value from -32768 to 32767.").arg(text),
               LangQText(kTextSystemMessage), QMessageBox::Warning);
    return;
  }
  const int32_t word = value;
  if (WriteObj(ActiveNodeId, row, &word)) {
    MessageBox(LangQText(kTextUnableToWriteData), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  field->setText(QString::number(value));
}

} // namespace tavrin
