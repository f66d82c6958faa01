// The 500 ms poll in the main window: the live-value fields of the "Direct
// Commands" group box, the speed unit choice, the alarm lamp, and the tick
// (control/poll.h) shown in the window's controls.

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "control/poll.h"

namespace tavrin {

namespace {

// Creates the live-value controls and, at each timeout of Timer1, hands PollTick a set of
// callbacks through which it reads and changes the window. The callbacks reach controls made here
// through their member pointers, so BuildPollFields must run before the first tick; controls that
// other pages may not have made are looked up by object name and skipped when absent. Many updates
// first compare with what is shown, so that an unchanged value does not disturb its control.
const QColor kLedGrey(0x80, 0x80, 0x80);
const QColor kLedRed(0xE0, 0x20, 0x20);
const QColor kLedGreen(0x20, 0xD0, 0x20);

// The move buttons of the "Direct Commands" box (made by the direct commands).
constexpr const char *kMoveButtons[] = {"ButtonMove", "ButtonStop", "ButtonJogFw", "ButtonJogBw"};

// Customer-page controls (made by the customer pages; missing ones are
// skipped).
constexpr const char *kKz8SpeedControls[] = {"Label406", "Label407", "KZ8_SPEED_TRESHOLD",
                                             "KZ8_BOOST_CURRENT", "Label408", "Label409"};
constexpr const char *kKz8UserControls[] = {"KZ8_VAR3_B0", "KZ8_USER_MIN_CURR",
                                            "KZ8_USER_MAX_CURR", "KZ8_USER_RESOLUTION",
                                            "Label177", "Label226", "Label227", "Label228",
                                            "Label229", "Label266"};
constexpr const char *kVrq07Controls[] = {
    "VRQ07_ACCELERATION", "VRQ07_DECELERATION", "VRQ07_LOW_SPEED", "VRQ07_CLOCK_MOD",
    "VRQ07_POLARITY", "Label417", "Label418", "Label419", "Label420", "Label421", "Label422"};

// The dashes stand until the first text arrives through SetText.
QLineEdit *ValueField(QWidget *parent, const char *name) {
  auto *e = new QLineEdit(QStringLiteral("----"), parent);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setAlignment(Qt::AlignRight);
  return e;
}

QLabel *FieldLabel(QWidget *parent, const char *name, int entry) {
  auto *l = new QLabel(LangQText(entry), parent);
  l->setObjectName(QLatin1String(name));
  return l;
}

// A null field is ignored. Equal text is not set again, because setText drops the selection and
// moves the cursor, which would disturb a user copying a value between ticks.
void SetText(QLineEdit *e, const std::string &text) {
  if (!e)
    return;
  const QString t = QString::fromStdString(text);
  if (e->text() != t)
    e->setText(t);
}

// The flag goes both ways at once: true ticks the "Disable" box and enables the move buttons,
// false clears it and disables them. Setting the box from here emits no clicked signal, so it does
// not count as a user's click.
void SetCheckAndButtons(QWidget *form, QCheckBox *box, bool enable) {
  if (box && box->isChecked() != enable)
    box->setChecked(enable);
  for (const char *name : kMoveButtons)
    if (auto *b = form->findChild<QWidget *>(QLatin1String(name)))
      if (b->isEnabled() != enable)
        b->setEnabled(enable);
}

// Answers 0, the first page, when the tab widget does not exist.
int FrontIndex(QWidget *form, const char *tabsName) {
  auto *tabs = form->findChild<QTabWidget *>(QLatin1String(tabsName));
  return tabs ? tabs->currentIndex() : 0;
}

} // namespace

void TForm1::BuildPollFields() {
  // The group box must already have its grid layout, since the result of the cast is used without
  // a test.
  auto *grid = qobject_cast<QGridLayout *>(GroupBox2->layout());
  PollValues = new QWidget(GroupBox2);
  PollValues->setObjectName(QStringLiteral("PollValues"));
  // Takes the width the box has: never pushes the drive info box aside.
  PollValues->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Below whatever rows the direct-command buttons take.
  grid->addWidget(PollValues, 50, 0, 1, -1); // the steps label keeps row 100
  auto *g = new QGridLayout(PollValues);
  g->setContentsMargins(0, 0, 0, 0);
  g->setVerticalSpacing(2);

  // Holds addresses of the form's own pointers, so the loop below can store each new widget in its
  // member. The entry is the number of the label's text in the language table.
  struct Row {
    QLabel **label;
    const char *labelName;
    int entry;
    QLineEdit **field;
    const char *fieldName;
  };
  const Row left[] = {
      {&Label21, "Label21", 52, &CURRVEL, "CURRVEL"},
      {&Label22, "Label22", 51, &CURRPOS, "CURRPOS"},
      {&Label20, "Label20", 50, &CURRCUR, "CURRCUR"},
      {&Label65, "Label65", 53, &AUTOMIN, "AUTOMIN"},
      {&Label67, "Label67", 54, &AUTOMAX, "AUTOMAX"},
  };
  const Row right[] = {
      {&Label17, "Label17", 44, &MINVEL, "MINVEL"},
      {&Label18, "Label18", 45, &MAXVEL, "MAXVEL"},
      {&Label19, "Label19", 46, &PROFVEL, "PROFVEL"},
      {&Label23, "Label23", 47, &ACC, "ACC"},
      {&Label24, "Label24", 48, &DEC, "DEC"},
  };
  // One label and field a line: the object names the labels carry are too
  // long for two pairs side by side in this box.
  int r = 0;
  // Both arrays need the same length: their addresses share one list, which compiles only if the
  // types match. With five rows each, the pairs fill grid rows 0 to 9 and leave r at 10 for the
  // units line.
  for (const auto *rows : {&left, &right})
    for (const Row &row : *rows) {
      *row.label = FieldLabel(PollValues, row.labelName, row.entry);
      *row.field = ValueField(PollValues, row.fieldName);
      g->addWidget(*row.label, r, 0);
      g->addWidget(*row.field, r++, 1, 1, 3);
    }

  SPEED_MU = new QLabel(QStringLiteral("Speed Measure Unit:"), PollValues);
  SPEED_MU->setObjectName(QStringLiteral("SPEED_MU"));
  SPEED_MU_HZ = new QRadioButton(QStringLiteral("Hz"), PollValues);
  SPEED_MU_HZ->setObjectName(QStringLiteral("SPEED_MU_HZ"));
  // Radio buttons with the same parent exclude each other, so one of the two is chosen from the
  // start and testing the Hz button alone is enough later.
  SPEED_MU_HZ->setChecked(true);
  SPEED_MU_RPM = new QRadioButton(QStringLiteral("RPM"), PollValues);
  SPEED_MU_RPM->setObjectName(QStringLiteral("SPEED_MU_RPM"));
  LabelAlarm = new QLabel(QStringLiteral("Alarm:"), PollValues);
  LabelAlarm->setObjectName(QStringLiteral("LabelAlarm"));
  DRV_REG_ALARM = new TLed(PollValues);
  DRV_REG_ALARM->setObjectName(QStringLiteral("DRV_REG_ALARM"));
  DRV_REG_ALARM->SetOffColor(kLedGrey);
  DRV_REG_ALARM->SetOnColor(kLedGreen);
  auto *units = new QHBoxLayout;
  units->addWidget(SPEED_MU);
  units->addWidget(SPEED_MU_HZ);
  units->addWidget(SPEED_MU_RPM);
  units->addStretch(1);
  units->addWidget(LabelAlarm);
  units->addWidget(DRV_REG_ALARM);
  g->addLayout(units, r++, 0, 1, 4);

  // The doubled ampersand shows as a single one; alone it would mark a shortcut key.
  DISABLE_CKDIR = new QCheckBox(QStringLiteral("Disable CK&&DIR Functionality"), PollValues);
  DISABLE_CKDIR->setObjectName(QStringLiteral("DISABLE_CKDIR"));
  DISABLE_RXPDO = new QCheckBox(LangQText(49), PollValues);
  DISABLE_RXPDO->setObjectName(QStringLiteral("DISABLE_RXPDO"));
  g->addWidget(DISABLE_CKDIR, r++, 0, 1, 4);
  g->addWidget(DISABLE_RXPDO, r, 0, 1, 4);
  g->setColumnStretch(1, 1);

  connect(SPEED_MU_HZ, &QRadioButton::clicked, this, &TForm1::SPEED_MU_HZClick);
  connect(SPEED_MU_RPM, &QRadioButton::clicked, this, &TForm1::SPEED_MU_RPMClick);
  // Only connects the tick. Code that changes what the poll uses stops Timer1 and starts it again,
  // as loading a parameter file does.
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

// This and the next function tick different boxes but switch the same move buttons, so when both
// are called the later call decides the buttons.
void TForm1::UpdateMoveEnableByCkDir(bool enable) {
  SetCheckAndButtons(this, DISABLE_CKDIR, enable);
}

void TForm1::UpdateMoveEnableByRxPdo(bool enable) {
  SetCheckAndButtons(this, DISABLE_RXPDO, enable);
}

void TForm1::Timer1Timer() {
  PollView v;
  v.CountersText = [this](const std::string &t) {
    StatusBar1->SetPanelText(3, QString::fromStdString(t));
  };
  v.AlarmText = [this](const std::string &t) {
    const QString q = QString::fromStdString(t);
    if (StatusBar1->PanelText(4) != q)
      StatusBar1->SetPanelText(4, q);
  };
  v.AlarmLamp = [this](bool emergency, bool lit) {
    // Colour before state, so a lamp that is just being lit does not first show the colour of the
    // previous alarm. When lit is false the grey off colour shows, whatever the emergency flag
    // says.
    DRV_REG_ALARM->SetOnColor(emergency ? kLedRed : kLedGreen);
    DRV_REG_ALARM->SetState(lit);
  };
  v.Field = [this](PollField f, const std::string &t) {
    // Stays null for a value without a case, and SetText then does nothing. Leaving out a default
    // lets the compiler warn when a new PollField is not handled.
    QLineEdit *e = nullptr;
    switch (f) {
    case PollField::DrvStatus: e = DRV_STATUS; break;
    case PollField::DrvTemp: e = DRV_TEMP; break;
    case PollField::DrvVolts: e = DRV_VOLTS; break;
    case PollField::CurrVel: e = CURRVEL; break;
    case PollField::CurrPos: e = CURRPOS; break;
    case PollField::CurrCur: e = CURRCUR; break;
    case PollField::MinVel: e = MINVEL; break;
    case PollField::MaxVel: e = MAXVEL; break;
    case PollField::ProfVel: e = PROFVEL; break;
    case PollField::Acc: e = ACC; break;
    case PollField::Dec: e = DEC; break;
    case PollField::AutoMin: e = AUTOMIN; break;
    case PollField::AutoMax: e = AUTOMAX; break;
    }
    SetText(e, t);
  };
  v.Generator = [this](const std::string &t, bool startExposure, bool readWrite) {
    // The status control may be a line edit or a label under the same name; findChild matches the
    // type too, so both are tried.
    if (auto *status = findChild<QLineEdit *>(QStringLiteral("ZRN00_STATUS")))
      SetText(status, t);
    else if (auto *label = findChild<QLabel *>(QStringLiteral("ZRN00_STATUS")))
      label->setText(QString::fromStdString(t));
    if (auto *start = findChild<QWidget *>(QStringLiteral("ZRN00_START_EXPOSURE")))
      start->setEnabled(startExposure);
    ButtonWrite->setEnabled(readWrite);
    ButtonRead->setEnabled(readWrite);
  };
  // An unset hook counts as a window that is not visible.
  v.StatusWindowVisible = [this] { return DrvStatusVisibleHook && DrvStatusVisibleHook(); };
  v.UpdateDrvStatusLeds = [this] {
    if (UpdateDrvStatusLedsHook)
      UpdateDrvStatusLedsHook();
  };
  v.ShowStepsFactors = [this] { ShowStepsFactors(); };
  v.SpeedInRpm = [this] { return !SPEED_MU_HZ->isChecked(); };
  v.MoveEnableByCkDir = [this](bool on) { UpdateMoveEnableByCkDir(on); };
  v.MoveEnableByRxPdo = [this](bool on) { UpdateMoveEnableByRxPdo(on); };
  v.FrontTab = [this] { return PageControlTabs->currentIndex(); };
  v.RefreshPage = [this](int tab) {
    // False means nothing was refreshed: the tab has no case here, or its hook is not set. Tabs 4
    // and 11 contain tabs of their own, so their hooks are also told which inner page is in front.
    switch (tab) {
    case 2:
      return RefreshIOPanelHook && RefreshIOPanelHook();
    case 3:
      return RefreshFeedbackStatusHook && RefreshFeedbackStatusHook();
    case 4:
      return RefreshDS402PageHook && RefreshDS402PageHook(FrontIndex(this, "PageControlDS402"));
    case 11:
      return RefreshPDrivePageHook && RefreshPDrivePageHook(FrontIndex(this, "PageControlPDrive"));
    default:
      return false;
    }
  };
  // While frozen the list does not repaint, so a batch of line changes is drawn once at the end.
  // Each freeze needs its release, or the list stays undrawn.
  v.FreezeWatchList = [this](bool frozen) { Lista_Mon->setUpdatesEnabled(!frozen); };
  v.WatchLine = [this](int line, const std::string &t) {
    while (Lista_Mon->count() <= line)
      Lista_Mon->addItem(QString());
    const QString q = QString::fromStdString(t);
    QListWidgetItem *item = Lista_Mon->item(line);
    if (item->text() != q)
      item->setText(q);
  };
  v.CustomerPage = [this](bool kz8Speed, bool vrq07) {
    auto show = [this](const char *name, bool visible) {
      if (auto *w = findChild<QWidget *>(QLatin1String(name)))
        if (w->isVisibleTo(w->parentWidget()) != visible)
          w->setVisible(visible);
    };
    for (const char *n : kKz8SpeedControls)
      show(n, kz8Speed);
    // These follow the vrq07 flag inverted, not kz8Speed: they give way to the kVrq07Controls and
    // come back when the flag is false.
    for (const char *n : kKz8UserControls)
      show(n, !vrq07);
    for (const char *n : kVrq07Controls)
      show(n, vrq07);
  };
  v.OperationRunning = [] { return LongOperation::Running(); };
  v.LinkLost = [this] { DriveLinkLost(); };
  // Comes last because the callbacks must all be set by then; they run only when PollTick calls
  // them and so see the controls as they are at that moment.
  PollTick(v);
}

} // namespace tavrin
