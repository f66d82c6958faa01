// The "Direct Commands" box of the main window: move, stop, jog, reset and
// the double-click edits of the motion values; the sequences themselves are
// in control/direct_commands.h.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/double_click_filter.h"
#include "app/ui/main_form.h"
#include "common/ui/long_operation.h"
#include "common/ui/my_input_box.h"
#include "control/direct_commands.h"
#include "control/poll.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// These numbers pick entries of the language table through LangQText at the moment a box opens, so
// the text follows the language in use then.
constexpr int kTextNotWritten = 191; // "Unable to write data!"
constexpr int kTextUpdateValue = 208; // "Update Value"
constexpr int kTextNewValue = 209;    // "Insert Item New Value"
constexpr int kTextNewStep = 212;     // "Change Increment/Decrement Value"
// A literal, not a language entry, so it reads the same in every language.
const char kBadNumber[] = "Invalid number!";

// Error leaves the switch and shares the final return, so a value outside the enum also gets the
// Critical icon. Having no default label lets the compiler warn when a new kind is added.
QMessageBox::Icon IconOf(MessageKind kind) {
  switch (kind) {
  case MessageKind::Warning:
    return QMessageBox::Warning;
  case MessageKind::Information:
    return QMessageBox::Information;
  case MessageKind::Error:
    break;
  }
  return QMessageBox::Critical;
}


} // namespace

struct TForm1::DirectCommandsState {
  // The context comes through a function, not as a value, so the session can fetch the current one
  // whenever it needs it instead of keeping the one from construction.
  DirectCommandsState(DirectSteps steps)
      : session(std::move(steps), [] { return CurrentMovePrepContext(); }) {}
  DirectCommandSession session;
  // The fields whose double-click edits an object, and the row.
  std::vector<std::pair<QLineEdit *, int>> motionFields;
};

void TForm1::DirectPause(int ms) {
  if (DirectPauseHook) {
    DirectPauseHook(ms);
    return;
  }
  // The caller holds a DriveOperation, so the poll stays out.
  PauseWithEvents(ms);
}

// The link's steps with this window's pauses, questions and boxes.
DirectSteps TForm1::WindowDirectSteps() {
  // Only pause, ask and message are replaced; the remaining steps stay those of the link. The
  // lambdas capture this, so the steps must not outlive the form.
  DirectSteps steps = LinkDirectSteps();
  steps.pause = [this](int ms) { DirectPause(ms); };
  // Only Yes gives true, so closing the box without choosing counts as a refusal.
  steps.ask = [this](const std::u16string &text, const std::u16string &caption) {
    return MessageBox(QString::fromStdU16String(text), QString::fromStdU16String(caption),
                      QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
  };
  steps.message = [this](const std::u16string &text, const std::u16string &caption,
                         MessageKind kind) {
    MessageBox(QString::fromStdU16String(text), QString::fromStdU16String(caption),
               IconOf(kind));
  };
  return steps;
}

void TForm1::BuildDirectCommands() {
  DirectSteps steps = WindowDirectSteps();
  direct_ = std::make_shared<DirectCommandsState>(std::move(steps));
  for (int i = 0; i < kGainStepCount; ++i)
    GainSteps[static_cast<size_t>(i)] = kGainStepStart[i].step;

  auto *grid = qobject_cast<QGridLayout *>(GroupBox2->layout());
  DirectButtons = new QWidget(GroupBox2);
  DirectButtons->setObjectName(QStringLiteral("DirectButtons"));
  grid->addWidget(DirectButtons, 0, 0, 1, -1);
  auto *g = new QGridLayout(DirectButtons);
  g->setContentsMargins(0, 0, 0, 0);
  g->setVerticalSpacing(2);
  g->setHorizontalSpacing(4);

  auto named = [](auto *w, const char *name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  ButtonMove = named(new QPushButton(LangQText(40), DirectButtons), "ButtonMove");
  ButtonStop = named(new QPushButton(LangQText(42), DirectButtons), "ButtonStop");
  Label14 = named(new QLabel(LangQText(41), DirectButtons), "Label14");
  Label15 = named(new QLabel(LangQText(43), DirectButtons), "Label15");
  Mov_Par0 = named(new QComboBox(DirectButtons), "Mov_Par0");
  for (int entry = 55; entry <= 61; ++entry)
    Mov_Par0->addItem(LangQText(entry));
  Mov_Par0->setCurrentIndex(0);
  Stop_Par0 = named(new QComboBox(DirectButtons), "Stop_Par0");
  for (int entry = 79; entry <= 81; ++entry)
    Stop_Par0->addItem(LangQText(entry));
  Stop_Par0->setCurrentIndex(1);
  // The choices show whole, in every language: the longest is the least
  // width.
  for (QComboBox *c : {Mov_Par0, Stop_Par0}) {
    c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    c->setSizePolicy(QSizePolicy::Minimum, c->sizePolicy().verticalPolicy());
  }
  Mov_Par1 = named(new QLineEdit(QStringLiteral("0"), DirectButtons), "Mov_Par1");
  Mov_Par1->setToolTip(QStringLiteral("Set Movement Steps or Target Position"));
  Stop_Par1 = named(new QLineEdit(QStringLiteral("0"), DirectButtons), "Stop_Par1");
  Stop_Par1->setToolTip(QStringLiteral("Set Stop Steps"));
  for (QLineEdit *e : {Mov_Par1, Stop_Par1}) {
    e->setValidator(new QIntValidator(e));
    e->setAlignment(Qt::AlignRight);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("-9999")) + 12);
  }
  Label297 = named(new QLabel(DirectButtons), "Label297");
  Label298 = named(new QLabel(DirectButtons), "Label298");
  ButtonJogFw = named(new QPushButton(QStringLiteral("Jog+"), DirectButtons), "ButtonJogFw");
  ButtonJogBw = named(new QPushButton(QStringLiteral("Jog-"), DirectButtons), "ButtonJogBw");
  ShowJogs = named(new QCheckBox(QStringLiteral("Jogs"), DirectButtons), "ShowJogs");
  // The box shares its row with the drive info: no wider than it must be.
  for (QPushButton *b : {ButtonMove, ButtonStop})
    b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + 24);
  BitBtn19->setToolTip(QStringLiteral("Reset the drive (use it carefully!)"));

  g->addWidget(ButtonMove, 0, 0);
  g->addWidget(Label14, 0, 1);
  g->addWidget(Mov_Par0, 0, 2);
  g->addWidget(Mov_Par1, 0, 3);
  g->addWidget(Label297, 0, 4);
  g->addWidget(ButtonStop, 1, 0);
  g->addWidget(Label15, 1, 1);
  g->addWidget(Stop_Par0, 1, 2);
  g->addWidget(Stop_Par1, 1, 3);
  g->addWidget(Label298, 1, 4);
  g->addWidget(ShowJogs, 2, 0);
  g->addWidget(ButtonJogBw, 2, 1, 1, 2);
  g->addWidget(ButtonJogFw, 2, 3, 1, 2);
  g->setColumnStretch(2, 1);
  g->setColumnStretch(3, 1);
  // Jogs and the move rows take turns in the same place: the box keeps its
  // size, so ticking "Jogs" moves nothing else in the window.
  for (QWidget *w : std::initializer_list<QWidget *>{
           ButtonMove, ButtonStop, Mov_Par0, Mov_Par1, Stop_Par0, Stop_Par1, AUTOMIN, AUTOMAX,
           Label14, Label15, Label297, Label298, Label65, Label67, ButtonJogFw, ButtonJogBw,
           findChild<QWidget *>(QStringLiteral("Label66")),
           findChild<QWidget *>(QStringLiteral("Label68"))})
    if (w) {
      QSizePolicy p = w->sizePolicy();
      p.setRetainSizeWhenHidden(true);
      w->setSizePolicy(p);
    }
  ShowJogsClick();

  connect(ButtonMove, &QPushButton::clicked, this, &TForm1::ButtonMoveClick);
  connect(ButtonStop, &QPushButton::clicked, this, &TForm1::ButtonStopClick);
  connect(ButtonJogFw, &QPushButton::pressed, this, &TForm1::ButtonJogFwMouseDown);
  connect(ButtonJogBw, &QPushButton::pressed, this, &TForm1::ButtonJogBwMouseDown);
  connect(ButtonJogFw, &QPushButton::released, this, &TForm1::ButtonJogMouseUp);
  connect(ButtonJogBw, &QPushButton::released, this, &TForm1::ButtonJogMouseUp);
  connect(ShowJogs, &QCheckBox::clicked, this, &TForm1::ShowJogsClick);
  connect(BitBtn19, &QPushButton::clicked, this, &TForm1::BitBtn19Click);

  const std::pair<QLineEdit *, int> fields[] = {
      {MINVEL, Row::Min_Profile_Velocity}, {MAXVEL, Row::Max_Profile_Velocity},
      {PROFVEL, Row::Profile_Velocity},    {ACC, Row::Profile_Acceleration},
      {DEC, Row::Profile_Deceleration},    {CURRPOS, Row::Position_Actual_Value},
      {AUTOMIN, Row::Auto_Min_Position},   {AUTOMAX, Row::Auto_Max_Position},
  };
  auto *filter = new DoubleClickFilter(this, [this](QObject *watched) {
    for (const auto &[field, row] : direct_->motionFields)
      if (field == watched)
        EditMotionValue(field, row);
  });
  for (const auto &[field, row] : fields) {
    if (!field)
      continue;
    direct_->motionFields.emplace_back(field, row);
    field->installEventFilter(filter);
  }
}

void TForm1::ButtonMoveClick() {
  direct_->session.Move(Mov_Par0->currentIndex(), Mov_Par1->text().toStdString());
}

void TForm1::ButtonStopClick() {
  direct_->session.Stop(Stop_Par0->currentIndex(), Stop_Par1->text().toStdString());
}

// The argument selects the direction: false for Jog+, true for Jog-.
void TForm1::ButtonJogFwMouseDown() { direct_->session.JogPress(false); }
void TForm1::ButtonJogBwMouseDown() { direct_->session.JogPress(true); }
void TForm1::ButtonJogMouseUp() { direct_->session.JogRelease(); }

void TForm1::ShowJogsClick() {
  const bool jogs = ShowJogs->isChecked();
  ButtonJogFw->setVisible(jogs);
  ButtonJogBw->setVisible(jogs);
  // The null test lets this run when some of these widgets are absent. The two labels after it are
  // looked up by object name instead, and are skipped if not found.
  for (QWidget *w : std::initializer_list<QWidget *>{
           ButtonMove, ButtonStop, Mov_Par0, Mov_Par1, Stop_Par0, Stop_Par1, AUTOMIN, AUTOMAX,
           Label14, Label15, Label297, Label298, Label65, Label67})
    if (w)
      w->setVisible(!jogs);
  for (const char *name : {"Label66", "Label68"})
    if (auto *w = findChild<QWidget *>(QLatin1String(name)))
      w->setVisible(!jogs);
}

void TForm1::BitBtn19Click() {
  // Override cursors form a stack, so each call with true needs exactly one with false, or the
  // wait cursor would remain.
  direct_->session.Reset([](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

bool TForm1::StopPLCForManualMove(bool silent) {
  DirectSteps steps = WindowDirectSteps();
  // Held until the function returns, so the pauses inside the sequence run with the poll kept out.
  DriveOperation op;
  // The namespace must be spelled out: inside the class the bare name finds this member first.
  return tavrin::StopPLCForManualMove(steps, CurrentMovePrepContext(), silent);
}

bool TForm1::EnableManualMove(bool silent) {
  DirectSteps steps = WindowDirectSteps();
  DriveOperation op;
  return tavrin::EnableManualMove(steps, CurrentMovePrepContext(), silent);
}

namespace {

// A plain input box: the value about to be written shows as typed (only codes
// go through the masked box).
QString AskValue(TForm1 *form, const QString &caption, const QString &prompt,
                 const QString &defaultText, bool &ok) {
  if (form->ValueInputHook)
    return form->ValueInputHook(caption, prompt, defaultText, ok);
  return QInputDialog::getText(form, caption, prompt, QLineEdit::Normal, defaultText, &ok);
}

} // namespace

void TForm1::EditMotionValue(QLineEdit *field, int row) {
  if (!field || !CheckConnected())
    return;
  bool ok = false;
  const QString answer =
      AskValue(this, LangQText(kTextUpdateValue), LangQText(kTextNewValue), field->text(), ok);
  // Confirming the text unchanged sends nothing to the drive.
  if (!ok || answer == field->text())
    return;
  // Rpm counts only for velocity rows; a position or an acceleration is taken in its own unit even
  // while the rpm button is checked.
  const bool rpm = SPEED_MU_RPM && SPEED_MU_RPM->isChecked() && IsVelocityRow(row);
  const auto value = MotionValueFromText(row, answer.toStdString(), rpm, ActualResolution);
  if (!value) {
    MessageBox(QLatin1String(kBadNumber), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  const int32_t word = *value;
  // A nonzero result means failure. The field is changed only after this test, so a failed write
  // leaves the old value on show.
  if (WriteObj(ActiveNodeId.load(), row, &word)) {
    MessageBox(LangQText(kTextNotWritten), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  // In rpm the field shows the number as typed, reformatted, and not the word converted back, so
  // rounding in the conversion does not appear. The dereference relies on MotionValueFromText
  // having accepted the same text.
  if (rpm)
    field->setText(QString::fromStdString(FormatRpm(*ParseDecimalNumber(answer.toStdString()))));
  else
    field->setText(QString::number(word));
}

// Sends a new gain; on success the field and the cache show it.
void TForm1::WriteGainValue(QLineEdit *field, int row, int32_t word) {
  // The drive is written first; field and cache follow only on success, so neither shows a gain
  // the drive did not take.
  if (WriteObj(ActiveNodeId.load(), row, &word)) {
    MessageBox(LangQText(kTextNotWritten), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  field->setText(QString::number(word));
  SetObjValue(row, word);
  ShowFeedbackGrid(); // else the page's old text would undo it at the next Write
}

void TForm1::EditFeedbackGain(QLineEdit *field, int row) {
  if (!field || !CheckConnected())
    return;
  bool ok = false;
  const QString answer =
      AskValue(this, LangQText(kTextUpdateValue), LangQText(kTextNewValue), field->text(), ok);
  if (!ok || answer == field->text())
    return;
  // Gains have no speed unit, hence rpm false and resolution 0.
  const auto value = MotionValueFromText(row, answer.toStdString(), false, 0);
  if (!value) {
    MessageBox(QLatin1String(kBadNumber), LangQText(kTextSystemMessage), QMessageBox::Critical);
    return;
  }
  WriteGainValue(field, row, *value);
}

void TForm1::StepFeedbackGain(QLineEdit *field, int row, int32_t step) {
  // Tests the flag directly. The early returns in this method give no message: without a link,
  // with unreadable text or with a result that does not fit the object, the step simply does
  // nothing.
  if (!field || !Connected.load())
    return;
  const auto current = ParseDecimalInt(field->text().toStdString());
  if (!current)
    return;
  const auto value = SteppedGain(*current, step);
  if (!value || !FitsObjectType(row, *value))
    return;
  WriteGainValue(field, row, *value);
}

void TForm1::EditGainStep(int index) {
  if (index < 0 || index >= kGainStepCount)
    return;
  // A reference into the array, so the assignment at the end changes the stored step itself. No
  // drive is involved, hence no connection test; text that is not a number keeps the old step.
  int32_t &step = GainSteps[static_cast<size_t>(index)];
  bool ok = false;
  const QString answer = AskValue(this, LangQText(kTextUpdateValue), LangQText(kTextNewStep),
                                  QString::number(step), ok);
  if (!ok)
    return;
  if (const auto v = ParseDecimalInt(answer.toStdString()))
    step = *v;
}

} // namespace tavrin
