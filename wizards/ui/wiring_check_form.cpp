/*
 * Builds a dialog with a stack of seven pages and keeps it in step with a WiringCheck object that
 * holds the test logic. Step buttons, combo choices, double clicks on the entry fields and timer
 * ticks go through Do, which runs one step of the check and then Sync. Sync copies the check's
 * WiringView into the widgets, starts or stops the timers as the view asks, and closes the window
 * once the view says Closed. Execute is the way in: it calls the check's Open before the window is
 * shown, and showEvent then resets the view with FormShow.
 */
#include "wizards/ui/wiring_check_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/motor_lists.h"
#include "common/ui/double_click_filter.h"
#include "common/ui/named_widgets.h"

namespace tavrin {

// Ties one read-back widget to the member of WiringReadBack it shows. Exactly one of the three
// member pointers is set, and it also tells ShowReadBack the widget's class: text means a
// QLineEdit, flag a QCheckBox, item a QComboBox. An entry that breaks this pairing makes the
// static_cast there wrong.
struct TBLDC_Check::ReadBackField {
  QWidget *widget;
  std::string WiringReadBack::*text = nullptr;
  bool WiringReadBack::*flag = nullptr;
  int WiringReadBack::*item = nullptr;
};

namespace {

// The position in this list is the sensor code: FeedbackChanged writes the chosen index into bits
// 8 to 11 of Feedback_Settings. Reordering or inserting an entry would therefore change what is
// sent to the drive, not just the text.
const char *const kSetupSensorItems[] = {
    "0 : Incremental Encoder",           "1 : Hall Sensor",
    "2 : Incremental Encoder+ Hall Sensor", "3 : Incremental Encoder+Zero",
    "4 : Multitern Absolute Encoder SSI", "5 : Multitern Abs. Enc. SSI+Inc.Enc.",
    "6 : Multitern Abs.Enc BISS",        "7 : Multitern Abs.Enc BISS+Inc.Enc",
    "8 : Single Turn Magnetic Encoder",  "9 : CUI Abs. Enc Singleturn+Incr. Enc.",
    "10: Sensorless"};

// In a QDialog push buttons are auto-default unless told otherwise, so Enter could press one of
// them and start a step on the drive. Turning that off leaves the steps to deliberate clicks.
QPushButton *Btn(QWidget *parent, const char *name, const char *text) {
  auto *b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(QLatin1String(name));
  b->setAutoDefault(false);
  return b;
}

// The starting text "0" is what the check treats as an entry not yet made. The first Sync replaces
// it with the view's text where the view has such a field.
QLineEdit *Field(QWidget *parent, const char *name, const char *text = "0") {
  QLineEdit *e = ReadOnlyField(parent, name);
  e->setText(QString::fromUtf8(text));
  e->setMinimumWidth(90);
  return e;
}

// The results of a test page, read-only under their labels, above the
// page's buttons.
struct ResultRow {
  // Address of the form's member pointer, which AddResults fills with the line edit it creates.
  QLineEdit **field;
  const char *name, *label;
};
// The layout must already be installed on its page, because the page is taken from parentWidget()
// as the parent of the new fields. The stretch comes last, so a button row added afterwards sits
// at the bottom.
void AddResults(QVBoxLayout *pageLayout, std::initializer_list<ResultRow> rows) {
  auto *form = new QFormLayout;
  for (const ResultRow &r : rows) {
    *r.field = Field(pageLayout->parentWidget(), r.name);
    form->addRow(QString::fromUtf8(r.label), *r.field);
  }
  pageLayout->addLayout(form);
  pageLayout->addStretch(1);
}

// A combo of the pole pairs the test knows.
QComboBox *PolePairsCombo(QWidget *parent, const char *name) {
  // The item index equals the index in TestPolePairs, which PolePairsChanged and TestPolePairsItem
  // rely on. Items must not be sorted or filtered here.
  QComboBox *combo = Combo(parent, name);
  for (int32_t p : TestPolePairs)
    combo->addItem(QString::number(p));
  return combo;
}

// The large symbol that stands for the motor on the direction and one-turn pages.
QLabel *Picture(QWidget *parent, const char *text) {
  auto *label = new QLabel(parent);
  label->setAlignment(Qt::AlignCenter);
  QFont big = label->font();
  big.setPointSize(big.pointSize() * 4);
  label->setFont(big);
  label->setText(QString::fromUtf8(text));
  return label;
}

QHBoxLayout *ButtonRow(std::initializer_list<QPushButton *> buttons) {
  auto *row = new QHBoxLayout;
  row->addStretch(1);
  for (QPushButton *b : buttons)
    row->addWidget(b);
  return row;
}

} // namespace

// Builds the controls without starting a timer; the first Sync does that. The context callback
// must already be usable here, since WiringCheck calls it once in its own constructor.
TBLDC_Check::TBLDC_Check(WiringSteps steps, std::function<WiringContext()> context,
                         QWidget *parent)
    : QDialog(parent), check_(std::make_unique<WiringCheck>(std::move(steps), std::move(context))) {
  setObjectName(QStringLiteral("BLDC_Check"));
  setWindowTitle(QStringLiteral("Wiring Check"));
  PageControl1 = new QStackedWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // The order of these calls gives the stack indexes, and Sync passes View().Page straight to
  // setCurrentIndex. The order has to stay in step with the page constants of the check.
  PageControl1->addWidget(BuildInitialPage());
  PageControl1->addWidget(BuildSetupPage());
  for (int page : {PageRl, PageDirection, PageOneTurn})
    PageControl1->addWidget(BuildTestPage(page));
  PageControl1->addWidget(BuildSensorPage());
  PageControl1->addWidget(BuildLineCountPage());

  auto *watch = new QGroupBox(QStringLiteral("Watch"), this);
  auto *wl = new QVBoxLayout(watch);
  Messaggi = new QPlainTextEdit(watch);
  Messaggi->setObjectName(QStringLiteral("Messaggi"));
  Messaggi->setReadOnly(true);
  Messaggi->setFixedHeight(56);
  QFont bold = Messaggi->font();
  bold.setBold(true);
  Messaggi->setFont(bold);
  Messaggi->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  wl->addWidget(Messaggi);

  auto *top = new QVBoxLayout(this);
  top->addWidget(PageControl1, 1);
  top->addWidget(watch);

  Timer1 = new QTimer(this);
  Timer1->setInterval(100);
  // A tick passes through Do as well, so the view is shown again even when the check skipped the
  // tick because a handler is running. If a step waits in an event loop, this is how its messages
  // reach the screen meanwhile.
  connect(Timer1, &QTimer::timeout, this, [this] { Do([this] { check_->Tick1(); }); });
  // No interval is set here because it changes during the test: the view asks for 100 ms on the
  // initial page and 1000 ms while lines are counted.
  Timer2 = new QTimer(this);
  connect(Timer2, &QTimer::timeout, this, [this] { Do([this] { check_->Tick2(); }); });
  Animation = new QTimer(this);
  Animation->setInterval(250);
  connect(Animation, &QTimer::timeout, this, [this] {
    // The filled quadrant goes upper left, upper right, lower right, lower left, which is the
    // clockwise turn the direction page asks the user to look for. Four frames of 250 ms make one
    // turn per second.
    static const char *const kFrames[] = {"◴", "◷", "◶", "◵"};
    frame_ = (frame_ + 1) % 4;
    DirectionPicture->setText(QString::fromUtf8(kFrames[frame_]));
  });
  adjustSize(); // keeps its width in every theme
}

// Defined here, not in the header, because destroying readBack_ needs the complete ReadBackField,
// which is known in this source alone.
TBLDC_Check::~TBLDC_Check() = default;

// Sync runs after the step has returned, so one step may change many view fields and the controls
// follow in one go.
void TBLDC_Check::Do(const std::function<void()> &step) {
  step();
  Sync();
}

// The pointer is taken with get() because unique_ptr has no operator for calling through a pointer
// to member.
void TBLDC_Check::OnClick(QPushButton *button, void (WiringCheck::*step)()) {
  connect(button, &QPushButton::clicked, this,
          [this, step] { Do([this, step] { (check_.get()->*step)(); }); });
}

// Stops the Qt timers without touching the view's timer flags. A later Sync would start them again
// if the view still asks for them, so callers use this when the window is going away.
void TBLDC_Check::StopTimers() {
  Timer1->stop();
  Timer2->stop();
  Animation->stop();
}

QWidget *TBLDC_Check::BuildInitialPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("Initial_Page"));
  auto *v = new QVBoxLayout(page);
  auto *form = new QFormLayout;
  // The order is the numbering of the tested motor used throughout the check: 0 stepper, 1 BLDC, 2
  // BLAC. The combo stays disabled because Tick2 picks the item from the drive's Motor_Type.
  const char *const motors[] = {"Stepper", "BLDC", "BLAC"};
  Motore = Combo(page, "Motore", motors);
  Motore->setEnabled(false);
  form->addRow(QStringLiteral("Tested motor:"), Motore);
  v->addLayout(form);
  v->addStretch(1);
  Control_Error = Btn(page, "Control_Error", "Drive Status");
  BitBtn7 = Btn(page, "BitBtn7", "Next");
  // Stays off until Tick2 has reached the drive and found no blocking error, which sets Next0 in
  // the view.
  BitBtn7->setEnabled(false);
  v->addLayout(ButtonRow({Control_Error, BitBtn7}));
  connect(Control_Error, &QPushButton::clicked, this, [this] {
    if (ShowDriveStatus)
      ShowDriveStatus();
  });
  OnClick(BitBtn7, &WiringCheck::Start);
  return page;
}

// Makes three tabs: the entries at index 0, and the motor and feedback read-back at 1 and 2.
// SetupTab in the view uses these indexes. The tab headers stay hidden until ReadBackHeaders is
// set, so the user cannot leave the entries for stale read-back values.
QWidget *TBLDC_Check::BuildSetupPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("Setup"));
  auto *v = new QVBoxLayout(page);
  Impostazioni = new QTabWidget(page);
  Impostazioni->setObjectName(QStringLiteral("Impostazioni"));
  Impostazioni->tabBar()->hide();
  v->addWidget(Impostazioni);

  // Inserimento: the entries, each written at once by its editor.
  auto *entry = new QWidget(Impostazioni);
  entry->setObjectName(QStringLiteral("Inserimento"));
  auto *ev = new QVBoxLayout(entry);
  auto *ef = new QFormLayout;
  Edit1 = Field(entry, "Edit1");
  Edit2 = Field(entry, "Edit2");
  Edit4 = Field(entry, "Edit4", "100");
  ComboBox1 = PolePairsCombo(entry, "ComboBox1");
  Edit43 = Field(entry, "Edit43", "1");
  ComboBox2 = Combo(entry, "ComboBox2", kSetupSensorItems);
  ef->addRow(QStringLiteral("Nominal Current [mA rms]: "), Edit1);
  ef->addRow(QStringLiteral("Rated Speed [rpm]:"), Edit2);
  ef->addRow(QStringLiteral("Test Speed [rpm]: "), Edit4);
  ef->addRow(QStringLiteral("Polar Pairs:"), ComboBox1);
  ef->addRow(QStringLiteral("Gearbox:  "), Edit43);
  ef->addRow(QStringLiteral("Feedback Sensor:"), ComboBox2);
  ev->addLayout(ef);
  auto *i2t = new QGroupBox(QStringLiteral("I2T"), entry);
  auto *if_ = new QFormLayout(i2t);
  I2T_PROT_EN = new QCheckBox(QStringLiteral("Enable I2T protection"), i2t);
  I2T_PROT_EN->setObjectName(QStringLiteral("I2T_PROT_EN"));
  I2T_PROT_EN->setEnabled(false);
  Edit5 = Field(i2t, "Edit5");
  Edit3 = Field(i2t, "Edit3");
  if_->addRow(I2T_PROT_EN);
  if_->addRow(QStringLiteral("I2T Max Time[ms]: "), Edit5);
  if_->addRow(QStringLiteral("Imax Current[mA rms]: "), Edit3);
  ev->addWidget(i2t);
  BitBtn27 = Btn(entry, "BitBtn27", "Set BiSS Encoder Resolution");
  BitBtn27->setToolTip(QStringLiteral("BiSS Interface"));
  // Shown by Sync when the view's BissButton is set, which happens while one of the two BiSS
  // sensors is selected.
  BitBtn27->hide();
  BitBtn4 = Btn(entry, "BitBtn4", "OK");
  ev->addStretch(1);
  ev->addLayout(ButtonRow({BitBtn27, BitBtn4}));
  Impostazioni->addTab(entry, QStringLiteral("Inserimento"));

  // The read-back tabs, from the cache.
  auto addText = [this](QFormLayout *f, QWidget *tab, const char *label,
                        std::string WiringReadBack::*m) {
    QLineEdit *e = Field(tab, "");
    f->addRow(QString::fromUtf8(label), e);
    // The member pointer goes into the text slot and the other two stay null, as ShowReadBack
    // expects of a line edit.
    readBack_.push_back({e, m, nullptr, nullptr});
  };
  auto addFlag = [this](QFormLayout *f, QWidget *tab, const char *label, bool WiringReadBack::*m) {
    auto *c = new QCheckBox(QString::fromUtf8(label), tab);
    c->setEnabled(false);
    f->addRow(c);
    readBack_.push_back({c, nullptr, m, nullptr});
  };
  auto *motor = new QWidget(Impostazioni);
  motor->setObjectName(QStringLiteral("Lettura"));
  auto *mv = new QVBoxLayout(motor);
  auto *mg = new QHBoxLayout;
  auto *m1 = new QFormLayout, *m2 = new QFormLayout;
  for (QFormLayout *f : {m1, m2})
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  addText(m1, motor, "Angolo Step: ", &WiringReadBack::StepAngle);
  addText(m1, motor, "Motor Start Delay[ms]:", &WiringReadBack::StartDelay);
  addText(m1, motor, "Motor Start Delay Pulses[mA rms]: ", &WiringReadBack::StartDelayPulses);
  addText(m1, motor, "Boost Current[mA rms]:", &WiringReadBack::BoostCurrent);
  addText(m1, motor, "Max Current[mA rms]:", &WiringReadBack::MaxCurrent);
  addText(m1, motor, "Nominal Current[mA rms]:", &WiringReadBack::NominalCurrent);
  addText(m1, motor, "Min Current[mA rms]:", &WiringReadBack::MinCurrent);
  addText(m1, motor, "I2T Peak Current[mA rms]:", &WiringReadBack::I2tPeak);
  addText(m1, motor, "I2T Tempo Massimo[ms]", &WiringReadBack::I2tTime);
  auto *poles = PolePairsCombo(motor, "ComboBox4");
  poles->setEnabled(false);
  m2->addRow(QStringLiteral("Polar Pairs:"), poles);
  // A pole pair count outside the test's list arrives as index -1, which leaves this combo blank.
  readBack_.push_back({poles, nullptr, nullptr, &WiringReadBack::PolePairs});
  addText(m2, motor, "Max Profile Velocity[rpm]:", &WiringReadBack::MaxVelocity);
  addText(m2, motor, "Min Profile Velocity[rpm]:", &WiringReadBack::MinVelocity);
  addText(m2, motor, "Profile Velocity[rpm]:", &WiringReadBack::Velocity);
  addText(m2, motor, "Profile Acceleration[ms]:", &WiringReadBack::Acceleration);
  addText(m2, motor, "Profile Decelaration[ms]:", &WiringReadBack::Deceleration);
  auto *sensor = Combo(motor, "ComboBox5", FdbSensorItems);
  sensor->setEnabled(false);
  m2->addRow(QStringLiteral("Feedback Sensor: "), sensor);
  readBack_.push_back({sensor, nullptr, nullptr, &WiringReadBack::Sensor});
  addFlag(m2, motor, "Electric Gear Enabled", &WiringReadBack::ElectricGear);
  addFlag(m2, motor, "Motor Rotation Direction*", &WiringReadBack::Direction);
  addFlag(m2, motor, "RL Detection", &WiringReadBack::RlDetection);
  addFlag(m2, motor, "I2T Enabled", &WiringReadBack::I2t);
  addFlag(m2, motor, "Realtime Modules Enabled", &WiringReadBack::RealTime);
  mg->addLayout(m1);
  mg->addLayout(m2);
  mv->addLayout(mg);
  BitBtn20 = Btn(motor, "BitBtn20", "OK");
  mv->addLayout(ButtonRow({BitBtn20}));
  Impostazioni->addTab(motor, QStringLiteral("Motor"));

  auto *fdb = new QWidget(Impostazioni);
  fdb->setObjectName(QStringLiteral("Feedback"));
  auto *fv = new QVBoxLayout(fdb);
  auto *fg = new QHBoxLayout;
  auto *f1 = new QFormLayout, *f2 = new QFormLayout;
  for (QFormLayout *f : {f1, f2})
    f->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
  addFlag(f1, fdb, "Feedback Check", &WiringReadBack::FeedbackCheck);
  addText(f1, fdb, "Feedback Type:", &WiringReadBack::FeedbackType);
  addText(f1, fdb, "Feedback PPR[Inc]:", &WiringReadBack::Ppr);
  // Picks up the field that the addText call just above appended, so nothing may be put between
  // the two statements.
  Edit18 = static_cast<QLineEdit *>(readBack_.back().widget);
  addText(f1, fdb, "Feedback Boost Current[mA rms]:", &WiringReadBack::FeedbackBoost);
  addText(f1, fdb, "Calibration Current[mA rms]:", &WiringReadBack::Calibration);
  addText(f1, fdb, "Iq Min:", &WiringReadBack::IqMin);
  addText(f1, fdb, "Feedback Limit Speed[rpm]:", &WiringReadBack::LimitSpeed);
  addText(f1, fdb, "Feedback Velocity Error Limit[rpm]:", &WiringReadBack::VelocityError);
  addText(f1, fdb, "Feedback Position Error Limit[IU]:", &WiringReadBack::PositionError);
  addText(f2, fdb, "Feedback Filter time[us]:", &WiringReadBack::FilterTime);
  addText(f2, fdb, "Feedback Ki:", &WiringReadBack::Ki);
  addText(f2, fdb, "Feedback Kp:", &WiringReadBack::Kp);
  addText(f2, fdb, "Feedback Kv:", &WiringReadBack::Kv);
  addText(f2, fdb, "Feedback Ki Limit:", &WiringReadBack::KiLimit);
  addText(f2, fdb, "Kffw Acc:", &WiringReadBack::KffwAcc);
  addText(f2, fdb, "Kffw Dec:", &WiringReadBack::KffwDec);
  addText(f2, fdb, "Kfbw Acc:", &WiringReadBack::KfbwAcc);
  addText(f2, fdb, "Kfbw Dec:", &WiringReadBack::KfbwDec);
  addText(f2, fdb, "KALFAS:", &WiringReadBack::Kalfas);
  fg->addLayout(f1);
  fg->addLayout(f2);
  fv->addLayout(fg);
  BitBtn21 = Btn(fdb, "BitBtn21", "OK");
  fv->addLayout(ButtonRow({BitBtn21}));
  Impostazioni->addTab(fdb, QStringLiteral("Feedback"));

  // One filter serves six fields and tells them apart by the object it is given. An event filter
  // sees events before the widget's own handling, so Edit3 and Edit5 are also tested for being
  // enabled: with I2T off they must not open an editor.
  auto *editors = new DoubleClickFilter(this, [this](QObject *w) {
    Do([this, w] {
      WiringCheck &c = *check_;
      if (w == Edit1)
        c.EditNominalCurrent();
      else if (w == Edit2)
        c.EditRatedSpeed();
      else if (w == Edit3 && Edit3->isEnabled())
        c.EditPeakCurrent();
      else if (w == Edit4)
        c.EditTestSpeed();
      else if (w == Edit5 && Edit5->isEnabled())
        c.EditI2tTime();
      else if (w == Edit43)
        c.EditGearbox();
    });
  });
  for (QLineEdit *e : {Edit1, Edit2, Edit3, Edit4, Edit5, Edit43})
    e->installEventFilter(editors);
  // The activated signal comes from the user's choice alone. With currentIndexChanged, the
  // setCurrentIndex calls in Sync would count as choices and write to the drive again.
  connect(ComboBox1, &QComboBox::activated, this,
          [this](int i) { Do([this, i] { check_->PolePairsChanged(i); }); });
  connect(ComboBox2, &QComboBox::activated, this,
          [this](int i) { Do([this, i] { check_->FeedbackChanged(i); }); });
  // Uses clicked for the same reason: setChecked in Sync does not emit it, while toggled would run
  // I2tClicked after a mere refresh.
  connect(I2T_PROT_EN, &QCheckBox::clicked, this,
          [this](bool on) { Do([this, on] { check_->I2tClicked(on); }); });
  OnClick(BitBtn27, &WiringCheck::BissClicked);
  // The OK of the entries and those of both read-back tabs share one step, because SetupOk goes
  // back to whichever page opened the setup page.
  for (QPushButton *ok : {BitBtn4, BitBtn20, BitBtn21})
    OnClick(ok, &WiringCheck::SetupOk);
  return page;
}

// Builds the RL, direction or one-turn page. Any value other than the first two gets the one-turn
// page, so a new page kind needs its own branch before the else.
QWidget *TBLDC_Check::BuildTestPage(int which) {
  auto *page = new QWidget(this);
  auto *v = new QVBoxLayout(page);
  if (which == PageRl) {
    page->setObjectName(QStringLiteral("Test_RL"));
    AddResults(v, {{&Edit8, "Edit8", "R detected[mΩ]:"}, {&Edit9, "Edit9", "L detected[μH]:"}});
    BitBtn14 = Btn(page, "BitBtn14", "Setup");
    BitBtn17 = Btn(page, "BitBtn17", "Back");
    BitBtn10 = Btn(page, "BitBtn10", "Test RL");
    BitBtn1 = Btn(page, "BitBtn1", "Next");
    v->addLayout(ButtonRow({BitBtn14, BitBtn17, BitBtn10, BitBtn1}));
    OnClick(BitBtn14, &WiringCheck::GoSetup);
    OnClick(BitBtn17, &WiringCheck::RlBack);
    OnClick(BitBtn10, &WiringCheck::TestRl);
    OnClick(BitBtn1, &WiringCheck::RlNext);
  } else if (which == PageDirection) {
    page->setObjectName(QStringLiteral("Check"));
    DirectionPicture = Picture(page, "↻");
    v->addWidget(DirectionPicture, 1);
    BitBtn16 = Btn(page, "BitBtn16", "Setup");
    BitBtn19 = Btn(page, "BitBtn19", "Back");
    BitBtn13 = Btn(page, "BitBtn13", "Abort");
    BitBtn3 = Btn(page, "BitBtn3", "Next");
    v->addLayout(ButtonRow({BitBtn16, BitBtn19, BitBtn13, BitBtn3}));
    OnClick(BitBtn16, &WiringCheck::GoSetup);
    OnClick(BitBtn19, &WiringCheck::DirectionBack);
    OnClick(BitBtn13, &WiringCheck::Abort);
    OnClick(BitBtn3, &WiringCheck::DirectionNext);
  } else {
    page->setObjectName(QStringLiteral("Test_Giro"));
    TurnPicture = Picture(page, "360°");
    v->addWidget(TurnPicture, 1);
    BitBtn15 = Btn(page, "BitBtn15", "Setup");
    BitBtn9 = Btn(page, "BitBtn9", "Back");
    BitBtn2 = Btn(page, "BitBtn2", "Check");
    StepperTest = Btn(page, "StepperTest", "Next");
    // Becomes available once OneTurn has sent its move, through OneTurnNext in the view.
    StepperTest->setEnabled(false);
    v->addLayout(ButtonRow({BitBtn15, BitBtn9, BitBtn2, StepperTest}));
    OnClick(BitBtn15, &WiringCheck::GoSetup);
    OnClick(BitBtn9, &WiringCheck::OneTurnBack);
    OnClick(BitBtn2, &WiringCheck::OneTurn);
    OnClick(StepperTest, &WiringCheck::OneTurnNext);
  }
  return page;
}

QWidget *TBLDC_Check::BuildSensorPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("TestSensore"));
  auto *v = new QVBoxLayout(page);
  auto *choice = new QGroupBox(QStringLiteral("Sensor"), page);
  auto *cl = new QVBoxLayout(choice);
  RadioButton1 = new QRadioButton(QStringLiteral("Encoder"), choice);
  RadioButton2 = new QRadioButton(QStringLiteral("Hall sensor"), choice);
  RadioButton3 = new QRadioButton(QStringLiteral("Encoder BISS"), choice);
  // The index follows the list order: 0 encoder, 1 Hall, 2 BiSS. It is the same index as in the
  // view's SensorEnabled and Sensor. The lambda below copies it, so later increments do not affect
  // buttons already connected.
  int i = 0;
  for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3}) {
    r->setObjectName(QStringLiteral("RadioButton%1").arg(i + 1));
    cl->addWidget(r);
    connect(r, &QRadioButton::clicked, this,
            [this, i] { Do([this, i] { check_->SelectSensor(i); }); });
    ++i;
  }
  v->addWidget(choice);
  AddResults(v, {{&Edit20, "Edit20", "Encoder frequency[Hz]:"},
                 {&Edit21, "Edit21", "Hall sequence detected:"}});
  BitBtn18 = Btn(page, "BitBtn18", "Back");
  BitBtn6 = Btn(page, "BitBtn6", "Show values");
  BitBtn5 = Btn(page, "BitBtn5", "Verify Sensor");
  BitBtn12 = Btn(page, "BitBtn12", "End Test");
  v->addLayout(ButtonRow({BitBtn18, BitBtn6, BitBtn5, BitBtn12}));
  OnClick(BitBtn18, &WiringCheck::SensorBack);
  OnClick(BitBtn6, &WiringCheck::ShowValues);
  OnClick(BitBtn5, &WiringCheck::VerifySensor);
  OnClick(BitBtn12, &WiringCheck::EndTest);
  return page;
}

QWidget *TBLDC_Check::BuildLineCountPage() {
  auto *page = new QWidget(this);
  page->setObjectName(QStringLiteral("Test_Encoder"));
  auto *v = new QVBoxLayout(page);
  AddResults(v, {{&Edit7, "Edit7", "Measured pulses per revolution:"},
                 {&Edit6, "Edit6", "Standard pulses per revolution:"}});
  BitBtn8 = Btn(page, "BitBtn8", "Back");
  // Back stays off until a count has finished; leaving the page during the move would keep Tick2
  // from evaluating it.
  BitBtn8->setEnabled(false);
  BitBtn11 = Btn(page, "BitBtn11", "Start");
  v->addLayout(ButtonRow({BitBtn8, BitBtn11}));
  OnClick(BitBtn8, &WiringCheck::LineCountBack);
  OnClick(BitBtn11, &WiringCheck::LineCountStart);
  return page;
}

// Shows the snapshot that ShowValues took from the object cache, so nothing is read from the drive
// here.
void TBLDC_Check::ShowReadBack() {
  const WiringReadBack &r = check_->View().ReadBack;
  for (const ReadBackField &f : readBack_) {
    if (f.text)
      static_cast<QLineEdit *>(f.widget)->setText(QString::fromStdString(r.*f.text));
    else if (f.flag)
      static_cast<QCheckBox *>(f.widget)->setChecked(r.*f.flag);
    else
      static_cast<QComboBox *>(f.widget)->setCurrentIndex(r.*f.item);
  }
}

// May be called at any time, including from inside a step. It works from the view towards the
// controls and reads nothing back into the check, so the view remains the one source of truth.
void TBLDC_Check::Sync() {
  // Keeps a nested call, caused by one of the setters below, from working on half-updated
  // controls.
  if (syncing_)
    return;
  syncing_ = true;
  const WiringView &v = check_->View();
  PageControl1->setCurrentIndex(v.Page);
  // The two read-back tabs are the user's to switch between.
  if (v.SetupTab == 0 || Impostazioni->currentIndex() == 0)
    Impostazioni->setCurrentIndex(v.SetupTab);
  Impostazioni->tabBar()->setVisible(v.ReadBackHeaders);
  Motore->setCurrentIndex(v.Motore);
  const QString message = QString::fromStdString(v.Message);
  // Setting the text resets the cursor and the scroll position, and Sync runs with every tick.
  // Comparing first lets the user scroll or select in an unchanged message.
  if (Messaggi->toPlainText() != message)
    Messaggi->setPlainText(message);
  // These fields are read-only and changed through their editors, so overwriting them on each pass
  // cannot lose typed text.
  for (auto [e, t] : {std::pair{Edit1, &v.Edit1}, {Edit2, &v.Edit2}, {Edit3, &v.Edit3},
                      {Edit4, &v.Edit4}, {Edit5, &v.Edit5}, {Edit43, &v.Edit43},
                      {Edit6, &v.Edit6}, {Edit7, &v.Edit7}, {Edit8, &v.Edit8}, {Edit9, &v.Edit9},
                      {Edit20, &v.Edit20}, {Edit21, &v.Edit21}})
    e->setText(QString::fromStdString(*t));
  ComboBox1->setCurrentIndex(v.ComboBox1);
  ComboBox2->setCurrentIndex(v.ComboBox2);
  I2T_PROT_EN->setChecked(v.I2tChecked);
  I2T_PROT_EN->setEnabled(v.I2tEnabled);
  Edit3->setEnabled(v.Edit3Enabled);
  Edit5->setEnabled(v.Edit5Enabled);
  BitBtn27->setVisible(v.BissButton);
  if (v.ReadBackHeaders)
    ShowReadBack();
  BitBtn7->setEnabled(v.Next0);
  BitBtn4->setEnabled(v.SetupOk);
  BitBtn10->setEnabled(v.TestRl);
  BitBtn1->setEnabled(v.RlNext);
  StepperTest->setEnabled(v.OneTurnNext);
  BitBtn5->setEnabled(v.Verify);
  BitBtn6->setEnabled(v.ShowValues);
  BitBtn18->setEnabled(v.SensorBack);
  BitBtn8->setEnabled(v.LineBack);
  BitBtn11->setEnabled(v.LineStart);
  int i = 0;
  for (QRadioButton *r : {RadioButton1, RadioButton2, RadioButton3}) {
    r->setEnabled(v.SensorEnabled[i]);
    // An auto-exclusive group refuses to uncheck its checked button, so Sensor == -1 could not
    // clear the choice. Exclusivity is lifted for the setChecked call and put back for the user's
    // clicks.
    r->setAutoExclusive(false);
    r->setChecked(v.Sensor == i);
    r->setAutoExclusive(true);
    ++i;
  }
  // Starting a timer that already runs begins its interval anew. Sync follows each tick and click,
  // so the timers are touched just when the wanted state differs from the actual one.
  if (v.Timer1 != Timer1->isActive())
    v.Timer1 ? Timer1->start() : Timer1->stop();
  // Done before the start below, so the timer never runs with the interval of an earlier phase.
  // The comparison avoids restarting a running timer, which setInterval would do.
  if (v.Timer2 && Timer2->interval() != v.Timer2Interval)
    Timer2->setInterval(v.Timer2Interval);
  if (v.Timer2 != Timer2->isActive())
    v.Timer2 ? Timer2->start() : Timer2->stop();
  // The pictures of the direction and one-turn checks are the tested motor's.
  static const char *const kMotors[] = {"Stepper", "BLDC", "BLAC"};
  const int motor = check_->TestedMotor();
  // The tested motor is -1 when the drive reports an unknown type, so the index is checked before
  // the table is used; the old tooltips then stay.
  if (motor >= 0 && motor <= 2) {
    DirectionPicture->setToolTip(QString::fromUtf8(kMotors[motor]));
    TurnPicture->setToolTip(QString::fromUtf8(kMotors[motor]));
  }
  // The picture turns while the direction page is the visible one. A hidden window stops it even
  // if the view still names that page.
  const bool turning = v.Page == PageDirection && isVisible();
  if (turning != Animation->isActive())
    turning ? Animation->start() : Animation->stop();
  // Cleared before closing, so the guard is down when the same window is opened again.
  syncing_ = false;
  if (v.Closed && isVisible())
    done(QDialog::Accepted);
}

// FormShow clears the Closed flag left by the previous run. Without it, the Sync that follows
// would find Closed set and shut the window straight after it opened.
void TBLDC_Check::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  check_->FormShow();
  Sync();
}

// Timers stop first so that no tick comes between the stop of the motor and the restore that
// FormClose performs. There is no Sync here, as the base class closes the window itself.
void TBLDC_Check::reject() {
  StopTimers();
  check_->FormClose();
  QDialog::reject();
}

// When Open reports failure the window does not appear at all. After exec the timers are stopped
// again, whichever way the dialog ended.
void TBLDC_Check::Execute() {
  if (!check_->Open())
    return;
  exec();
  StopTimers();
}

} // namespace tavrin
