// The CiA 402 state-machine panel of the "DS 402" tab: the control and
// status words bit by bit, the decoded state lit in the diagram, the modes
// of operation, and the commands that move the drive between the states.

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <chrono>
#include <thread>

#include "common/ui/flow_layout.h"
#include "common/ui/page_tabs.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "control/cia402.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

using namespace cia402;

namespace {

// Number of the language text shown by TargetStateClick when no command sequence leads from the
// present state to the target.
constexpr int kTextCannotSwitch = 267;
// Wait after each command of a sequence, in milliseconds, before the next one is sent.
constexpr int kStepPauseMs = 200;
const QColor kCurrentStateColor(0x00, 0xFF, 0x00); // lime

// The length is passed along because a string_view need not end in a null character.
QString Q(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<int>(s.size())); }

// The combo belongs to its parent. Qt selects the first item as soon as it is added, so a caller
// that wants an empty combo has to set the index to -1 afterwards.
QComboBox *Combo(QWidget *parent, const char *name, std::initializer_list<const char *> items) {
  auto *c = new QComboBox(parent);
  c->setObjectName(QLatin1String(name));
  for (const char *i : items)
    c->addItem(QString::fromUtf8(i));
  return c;
}

// A page of PageControlDS402; the parameter pages fill the later ones.
QWidget *Ds402Page(QTabWidget *tabs, const char *name, const char *caption) {
  // The page is made without a parent; addTab hands it to the tab widget, which then owns it. The
  // tab index is simply the order of the calls.
  auto *page = new QWidget;
  page->setObjectName(QLatin1String(name));
  tabs->addTab(page, QString::fromUtf8(caption));
  return page;
}

} // namespace

// Sets a lamp only when its state differs, so a poll that brings the same word again causes no
// needless updates. A lamp that was not built is passed over.
void TForm1::SetLedState(bool on, TLed *led) {
  if (led && led->State() != on)
    led->SetState(on);
}

// Builds the tab in three steps: the inner pages, the blocks of the first page, then the signals.
// It must run before BuildDs402ParamPages, which fills the later pages by index and puts write
// buttons beside the option combos made here.
void TForm1::BuildDs402Panel() {
  // The state boxes made with the tab move into the diagram.
  delete TabDS402->layout();
  auto *tabLayout = new QVBoxLayout(TabDS402);
  tabLayout->setContentsMargins(2, 2, 2, 2);
  PageControlDS402 = new PageTabs(TabDS402);
  PageControlDS402->setObjectName(QStringLiteral("PageControlDS402"));
  PageControlDS402->setUsesScrollButtons(true);
  tabLayout->addWidget(PageControlDS402);
  // The order of these calls is part of the interface. RefreshDS402Page takes index 0 as the
  // control and status page, and BuildDs402ParamPages expects the parameter pages at 2 to 9, so
  // Homing Mode must stay at 2 and Touch Probes at 9.
  TabSheet10 = Ds402Page(PageControlDS402, "TabSheet10", "Control / Status");
  TabSheet4 = Ds402Page(PageControlDS402, "TabSheet4", "Settings");
  Ds402Page(PageControlDS402, "TabSheet13", "Homing Mode");
  Ds402Page(PageControlDS402, "TabSheet14", "Profile Position Mode / CSP");
  Ds402Page(PageControlDS402, "TabSheet15", "Profile Velocity Mode / CSV");
  Ds402Page(PageControlDS402, "TabSheet24", "Profile Torque Mode / CST");
  Ds402Page(PageControlDS402, "TabSheet16", "Velocity Mode");
  Ds402Page(PageControlDS402, "TabSheet17", "Interpolated Mode");
  Ds402Page(PageControlDS402, "TabSheet18", "Factor Group");
  Ds402Page(PageControlDS402, "TabSheet20", "Touch Probes");

  // The four blocks side by side where the page is wide enough; where it is
  // not, the next one goes below (the page scrolls), none is squeezed.
  auto *page = new FlowLayout(TabSheet10, 6, 6);
  // Control word and status word, bit by bit.
  auto bits = [](QGroupBox *box, std::array<QCheckBox *, 16> &boxes, const char *prefix,
                 std::string_view (*caption)(int)) {
    // Bit i goes into slot i of the array, row i of the box and the object name, as in CWB0 to
    // CWB15. ShowControlWord, ShowStatusWord and ControlWordFromBoxes rely on slot and bit being
    // the same.
    auto *grid = new QVBoxLayout(box);
    grid->setSpacing(0);
    for (int i = 0; i < 16; ++i) {
      auto *c = new QCheckBox(Q(caption(i)), box);
      c->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i));
      boxes[static_cast<size_t>(i)] = c;
      grid->addWidget(c);
    }
  };
  // Title and bit captions start from a word of 0; the Show methods replace the title with each
  // word that is read.
  GroupBoxCW = new QGroupBox(Q(ControlWordCaption(0)), TabSheet10);
  GroupBoxCW->setObjectName(QStringLiteral("GroupBoxCW"));
  bits(GroupBoxCW, CWB, "CWB", ControlBitCaption);
  GroupBoxSW = new QGroupBox(Q(StatusWordCaption(0)), TabSheet10);
  GroupBoxSW->setObjectName(QStringLiteral("GroupBoxSW"));
  bits(GroupBoxSW, SWB, "SWB", StatusBitCaption);
  for (QCheckBox *c : SWB)
    c->setAttribute(Qt::WA_TransparentForMouseEvents); // shows the drive's word
  page->addWidget(GroupBoxCW);
  page->addWidget(GroupBoxSW);

  // The diagram: the nine states, the transition arrows between them and the
  // target-state buttons.
  auto *diagram = new QWidget(TabSheet10);
  diagram->setObjectName(QStringLiteral("Ds402Diagram"));
  auto *grid = new QGridLayout(diagram);
  grid->setSpacing(2);
  // One row per state, in state order, with its target button where the
  // state can be a target; the transition arrows below, numbered as the
  // standard's diagram numbers them.
  for (size_t i = 0; i < Ds402StateEdits.size(); ++i) {
    QLineEdit *e = Ds402StateEdits[i];
    // setParent hides a widget, even one that was visible before, hence the show() below. The row
    // is the state index, which the target buttons use to line up.
    e->setParent(diagram);
    e->setMinimumWidth(150);
    e->show();
    grid->addWidget(e, static_cast<int>(i), 0);
  }
  static constexpr const char *kTargetNames[5] = {"CW_RTSON", "CW_SOND", "CW_SO", "CW_OE",
                                                  "CW_QSA"};
  // State index of each target button, also its grid row: CW_RTSON, the first, lands in row 3
  // beside the box of state 3. The order must match kTargetNames, and both must match the target
  // numbers TargetSequence takes.
  static constexpr int kTargetState[5] = {3, 2, 4, 5, 6};
  for (int t = 0; t < 5; ++t) {
    auto *b = new QPushButton(QStringLiteral("\u25CE"), diagram);
    b->setObjectName(QLatin1String(kTargetNames[t]));
    b->setToolTip(QStringLiteral("Go to ") + Q(Cia402StateName(kTargetState[t])));
    b->setMaximumWidth(32);
    CwTargetStates[static_cast<size_t>(t)] = b;
    grid->addWidget(b, kTargetState[t], 1);
    // The click passes the button's place t, from 0 to 4, and not the state index from
    // kTargetState.
    connect(b, &QPushButton::clicked, this, [this, t] { TargetStateClick(t); });
  }
  auto *arrows = new QGridLayout;
  arrows->setSpacing(1);
  int k = 0;
  // Transitions 0, 1, 13 and 14 are made by the drive on its own in CiA 402, so they get no
  // button, and their slots in CwTransitionArrows are not set here.
  for (int n : {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 15, 16}) {
    auto *b = new QPushButton(QString::number(n), diagram);
    b->setObjectName(QStringLiteral("CW_TR%1").arg(n));
    b->setToolTip(Q(CommandItem(ArrowCommand(n))));
    b->setMaximumWidth(32);
    CwTransitionArrows[static_cast<size_t>(n)] = b;
    // Seven arrows to a row: the first seven, 2 to 8, fill row 0, and the six from 9 to 16 fill
    // row 1.
    arrows->addWidget(b, k / 7, k % 7);
    ++k;
    connect(b, &QPushButton::clicked, this, [this, n] { TransitionArrowClick(n); });
  }
  grid->addWidget(new QLabel(QStringLiteral("Transitions:"), diagram), 9, 0, 1, 2);
  grid->addLayout(arrows, 10, 0, 1, 2);
  grid->setRowStretch(11, 1);

  // State, modes, commands and option codes.
  auto *side = new QWidget(TabSheet10);
  auto *form = new QGridLayout(side);
  DS402_STATE = new QLineEdit(side);
  DS402_STATE->setObjectName(QStringLiteral("DS402_STATE"));
  DS402_STATE->setReadOnly(true);
  {
    // Every state's name shows whole.
    int widest = 0;
    for (int s = 0; s < kStateCount; ++s)
      widest = std::max(widest, DS402_STATE->fontMetrics().horizontalAdvance(
                                    Q(Cia402StateName(s))));
    // The 16 pixels leave room for the frame and margins around the longest name.
    DS402_STATE->setMinimumWidth(widest + 16);
  }
  MOPD = new QLineEdit(side);
  MOPD->setObjectName(QStringLiteral("MOPD"));
  MOPD->setReadOnly(true);
  MOP = new QComboBox(side);
  MOP->setObjectName(QStringLiteral("MOP"));
  for (int i = 0; i < kModeItemCount; ++i)
    MOP->addItem(Q(ModeItemText(i)));
  // Nothing is selected until the mode has been read, so the combo does not suggest a mode the
  // drive never reported. ButtonMOPClick writes nothing in this state.
  MOP->setCurrentIndex(-1);
  ButtonMOP = new QPushButton(QStringLiteral("Write"), side);
  ButtonMOP->setObjectName(QStringLiteral("ButtonMOP"));
  ButtonMOP->setToolTip(QStringLiteral("Write new selection"));
  StateTrans = new QComboBox(side);
  StateTrans->setObjectName(QStringLiteral("StateTrans"));
  for (int i = 0; i < kCommandCount; ++i)
    StateTrans->addItem(Q(CommandItem(i)));
  ButtonStateTr = new QPushButton(QStringLiteral("Write"), side);
  ButtonStateTr->setObjectName(QStringLiteral("ButtonStateTr"));
  ButtonStateTr->setToolTip(QStringLiteral("Write new selection"));
  // The items of the four option combos are first entries only: BuildDs402ParamPages clears them
  // and fills them again from OptionCodeCombos.
  QSOC = Combo(side, "QSOC", {"0 - Disable Drive", "2 - Slow down QSR&Disable", "6 - Slow down QSR&Stay"});
  SSC = Combo(side, "SSC", {"0 - Standard", "-1 - See note below", "-2 - Encoder Used",
                            "-3 - Encoder Used (Biss)"});
  FROC = Combo(side, "FROC", {"0 - Disable Drive", "1 - Slow down ramp", "2 - Quick Stop ramp"});
  ACOC = Combo(side, "ACOC", {"0 - No action", "1 - Fault", "2 - Disable Voltage",
                              "3 - Quick Stop"});
  for (QComboBox *c : {QSOC, SSC, FROC, ACOC})
    c->setCurrentIndex(-1);
  int row = 0;
  // Each caption above its field: side by side they do not fit the width
  // the bit lists and the diagram leave.
  auto line = [&](const char *caption, QWidget *w, QWidget *button = nullptr) {
    form->addWidget(new QLabel(QString::fromUtf8(caption), side), row++, 0, 1, 2);
    form->addWidget(w, row, 0);
    if (button)
      form->addWidget(button, row, 1);
    ++row;
  };
  form->setColumnStretch(0, 1);
  form->setVerticalSpacing(2);
  line("State:", DS402_STATE);
  line("Mode Display:", MOPD);
  line("Modes of Operation:", MOP, ButtonMOP);
  line("State Machine:", StateTrans, ButtonStateTr);
  line("Quick Stop Option:", QSOC);
  line("Sensor Selection:", SSC);
  line("Fault Reaction Option:", FROC);
  line("Abort Connection Option:", ACOC);
  form->setRowStretch(row, 1);

  page->addWidget(diagram);
  page->addWidget(side);

  // All sixteen boxes share one slot, since a click on any of them sends the whole word. The
  // signal is clicked and not toggled because setChecked in ShowControlWord must not send
  // anything.
  for (QCheckBox *c : CWB)
    connect(c, &QCheckBox::clicked, this, &TForm1::CWB0Click);
  connect(ButtonStateTr, &QPushButton::clicked, this, &TForm1::ButtonStateTrClick);
  connect(ButtonMOP, &QPushButton::clicked, this, &TForm1::ButtonMOPClick);
  // A hook that was set earlier is kept.
  if (!RefreshDS402PageHook)
    RefreshDS402PageHook = [this](int index) { return RefreshDS402Page(index); };
}

// ---- Refresh ---------------------------------------------------------------

bool TForm1::RefreshDS402Page(int pageIndex) {
  switch (pageIndex) {
  case 0:
    return ReadDS402State(false);
  default:
    // The live values of the mode pages (app/ui/main_form_ds402_params.cpp).
    return RefreshDS402LivePage(pageIndex);
  }
}

// Reads the drive row by row into the cache and shows each value as soon as it arrives; the first
// failure ends the read with true. Values shown before that stay, and the later ones keep their
// old content. The full read adds the chosen mode and the option codes. The drive status window
// uses it through its readState hook, while the page refresh asks for the short one.
bool TForm1::ReadDS402State(bool full) {
  if (full) {
    if (ReadDriveObj(Row::DS402_ModesOfOperation))
      return true;
    Ds402OpMode = ModeFromCache(GetObjValue(Row::DS402_ModesOfOperation));
    ShowModesOfOperation();
    if (ReadDriveObj(Row::DS402_QuickStopOptionCode))
      return true;
    QSOC->setCurrentIndex(
        QuickStopOptionItem(GetObjValue(Row::DS402_QuickStopOptionCode) & 0xFFFF));
    if (ReadDriveObj(Row::DS402_SensorSelectionCode))
      return true;
    // Passed on without the 16-bit mask used for the other codes, because sensor selections can be
    // negative.
    SSC->setCurrentIndex(SensorSelectionItem(GetObjValue(Row::DS402_SensorSelectionCode)));
    if (ReadDriveObj(Row::DS402_FaultReactionOptionCode))
      return true;
    const int froc = GetObjValue(Row::DS402_FaultReactionOptionCode) & 0xFFFF;
    // A code without an item leaves the combo empty. The mask turns -1 into 65535, which is beyond
    // the item count and so gives -1, no selection. Here the code serves directly as the item
    // index, so the items must run 0, 1, 2 without gaps.
    FROC->setCurrentIndex(froc < FROC->count() ? froc : -1);
    // The one read that may fail without ending the refresh: the combo then keeps its selection,
    // and the control and status words are still read.
    if (!ReadDriveObj(Row::DS402_AbortConnectionOptionCode)) {
      const int acoc = GetObjValue(Row::DS402_AbortConnectionOptionCode) & 0xFFFF;
      ACOC->setCurrentIndex(acoc < ACOC->count() ? acoc : -1);
    }
  }
  if (ReadDriveObj(Row::DS402_ControlWord))
    return true;
  Ds402ControlWord = GetObjValue(Row::DS402_ControlWord) & 0xFFFF;
  ShowControlWord();
  if (ReadDriveObj(Row::DS402_ModesOfOperationDisplay))
    return true;
  Ds402OpModeDisplay = ModeFromCache(GetObjValue(Row::DS402_ModesOfOperationDisplay));
  // The mode comes before the status word because the meaning of bits 10 and 12 to 14 depends on
  // it. Their captions are thus right by the time the bits are ticked.
  ShowModeSpecificBits();
  if (ReadDriveObj(Row::DS402_StatusWord))
    return true;
  Ds402StatusWord = GetObjValue(Row::DS402_StatusWord) & 0xFFFF;
  ShowStatusWord();
  return false;
}

// Spreads Ds402StatusWord over the boxes, the title, the state text and the diagram. A word of
// 0x0237, for example, ticks bits 0, 1, 2, 4, 5 and 9.
void TForm1::ShowStatusWord() {
  const auto sw = static_cast<uint16_t>(Ds402StatusWord);
  for (int i = 0; i < 16; ++i) {
    QCheckBox *c = SWB[static_cast<size_t>(i)];
    const bool on = (sw >> i) & 1;
    if (c->isChecked() != on)
      c->setChecked(on);
  }
  GroupBoxSW->setTitle(Q(StatusWordCaption(sw)));
  const int state = DecodeState(sw);
  DS402_STATE->setText(Q(Cia402StateName(state)));
  // Kept for TargetStateClick, which plans its commands from the state decoded here and does not
  // read the drive again.
  Ds402StateIndex = state;
  const QColor window = palette().color(QPalette::Window);
  for (size_t i = 0; i < Ds402StateEdits.size(); ++i) {
    QLineEdit *e = Ds402StateEdits[i];
    const QColor want = static_cast<int>(i) == state ? kCurrentStateColor : window;
    // The palette is set only when the colour changes, since each change makes the field redraw. A
    // state index without a box of its own leaves the whole diagram unlit.
    if (e->palette().color(QPalette::Base) != want) {
      QPalette p = e->palette();
      p.setColor(QPalette::Base, want);
      p.setColor(QPalette::Text, static_cast<int>(i) == state ? QColor(Qt::black)
                                                               : palette().color(QPalette::WindowText));
      e->setPalette(p);
    }
  }
}

void TForm1::ShowControlWord() {
  // While this count is above zero, CWB0Click ignores the boxes, so showing a word cannot send
  // one. A count, unlike a flag, also holds when one fill runs inside another.
  ++FillingCwBoxes;
  const auto cw = static_cast<uint16_t>(Ds402ControlWord);
  for (int i = 0; i < 16; ++i)
    CWB[static_cast<size_t>(i)]->setChecked((cw >> i) & 1);
  GroupBoxCW->setTitle(Q(ControlWordCaption(cw)));
  --FillingCwBoxes;
}

// The combo shows the mode that was chosen; the mode the drive reports as active is shown in MOPD
// by ShowModeSpecificBits.
void TForm1::ShowModesOfOperation() { MOP->setCurrentIndex(ModeItem(Ds402OpMode)); }

void TForm1::ShowModeSpecificBits() {
  // The texts follow the mode the drive reports, not the one chosen in MOP, because the reported
  // mode decides what these bits mean. The mode is a signed 8-bit number, so 0xFF counts as -1.
  const ModeTexts t = ModeSpecificTexts(static_cast<int8_t>(Ds402OpModeDisplay));
  MOPD->setText(Q(t.display));
  CWB[4]->setText(Q(t.cwb4));
  CWB[5]->setText(Q(t.cwb5));
  CWB[6]->setText(Q(t.cwb6));
  SWB[10]->setText(Q(t.swb10));
  SWB[12]->setText(Q(t.swb12));
  SWB[13]->setText(Q(t.swb13));
  SWB[14]->setText(Q(t.swb14));
}

// ---- Commands --------------------------------------------------------------

void TForm1::ControlWordFromBoxes() {
  // The word is built anew from all boxes and nothing of the old one survives: with only boxes 0
  // to 3 ticked it becomes 0x000F.
  int32_t cw = 0;
  for (int i = 0; i < 16; ++i)
    if (CWB[static_cast<size_t>(i)]->isChecked())
      cw |= 1 << i;
  Ds402ControlWord = cw;
}

// Puts the word into the cache first, because WriteDriveObj is given only the row and no value.
// Returns true on failure.
bool TForm1::WriteControlWord() {
  SetObjValue(Row::DS402_ControlWord, Ds402ControlWord);
  return WriteDriveObj(Row::DS402_ControlWord);
}

void TForm1::CWB0Click() {
  if (FillingCwBoxes || !CheckConnected())
    return;
  ControlWordFromBoxes();
  if (WriteControlWord())
    MessageBox(QStringLiteral("Unable to write ControlWord!"), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
}

void TForm1::ButtonStateTrClick() {
  if (!CheckConnected())
    return;
  // The command changes the present control word and does not start from zero, so bits it does not
  // concern can stay. Only the low 16 bits go through ApplyCommand; whatever is above them is
  // carried over.
  Ds402ControlWord = ApplyCommand(static_cast<uint16_t>(Ds402ControlWord),
                                  StateTrans->currentIndex()) |
                     (Ds402ControlWord & ~0xFFFF);
  if (WriteControlWord())
    MessageBox(QStringLiteral("Unable to write ControlWord!"), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
  else
    ShowControlWord();
}

void TForm1::ButtonMOPClick() {
  if (!CheckConnected())
    return;
  // The number is taken from the start of the item's text, not from its index, so every mode item
  // must begin with its mode number. An empty combo gives no number.
  const std::optional<int> mode = LeadingNumber(MOP->currentText().toStdString());
  if (!mode)
    return; // no item chosen
  Ds402OpMode = *mode;
  SetObjValue(Row::DS402_ModesOfOperation, Ds402OpMode);
  if (WriteDriveObj(Row::DS402_ModesOfOperation))
    MessageBox(QStringLiteral("Unable to write Modes of Operation!"),
               LangQText(kTextSystemMessage), QMessageBox::Critical);
}

void TForm1::TransitionArrowClick(int arrow) {
  const int command = ArrowCommand(arrow);
  // A negative command marks an arrow that has none. Otherwise the arrow only selects the entry in
  // StateTrans and goes on as if the user had pressed Write, so both ways send the same word.
  if (command < 0)
    return;
  StateTrans->setCurrentIndex(command);
  ButtonStateTrClick();
}

void TForm1::TargetStateClick(int target) {
  // No value means that the target cannot be reached from the state last shown; nothing is sent
  // then.
  const std::optional<std::vector<int>> seq = TargetSequence(target, Ds402StateIndex);
  if (!seq) {
    MessageBox(LangQText(kTextCannotSwitch), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  // The array is filled with -1, and its last slot is never overwritten, so ExecuteStateSequence
  // always finds an end mark. Commands of a shorter sequence are followed by -1 as well, and none
  // are left over from an earlier click.
  StateSequence.fill(-1);
  for (size_t i = 0; i < seq->size() && i + 1 < StateSequence.size(); ++i)
    StateSequence[i] = (*seq)[i];
  ExecuteStateSequence();
}

void TForm1::ExecuteStateSequence() {
  if (!CheckConnected())
    return;
  // One operation for the whole sequence: the poll stays out of it. The
  // pauses process no window messages, so nothing else runs in between.
  DriveOperation op;
  for (int32_t command : StateSequence) {
    if (command < 0)
      break;
    StateTrans->setCurrentIndex(command);
    ButtonStateTrClick();
    // The pause gives the drive time to change state before the next command, which may be valid
    // only in the new state. It also follows the last command, so three commands take at least 600
    // ms, during which the window does not react.
    std::this_thread::sleep_for(std::chrono::milliseconds(kStepPauseMs));
  }
}

} // namespace tavrin
