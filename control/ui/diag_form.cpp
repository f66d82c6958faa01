/*
 * Shows what the drive has recorded about itself on six tabbed pages and sends two
 * password-protected service commands. Edit boxes get an object name when they are built, and the
 * Show methods find them again through Field by that name, so the name strings tie the layout to
 * the data. A refresh passes data_ to RefreshTelemetry, whose callback copies each finished step
 * to its page. The magnetic encoder table has its own buffer, mag_, and its own button, so the
 * general refresh leaves it alone. A telemetry reset ends in a refresh, while an encoder resample
 * does not.
 */
#include "control/ui/diag_form.h"
#include "common/ui/theme.h"

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "common/ui/my_input_box.h"
#include "link/settings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tavrin {

TDiag *Diag = nullptr;

namespace {

// Entries for LangQText, used as caption and prompt of the resample password box. The box of the
// telemetry reset has fixed English texts instead.
constexpr int kTextEnterPassword = 360;
constexpr int kTextPassword = 361;
const char kCaptionSystemError[] = "System Error";
const char kCaptionSystemMessage[] = "System Message";

// A row's position is also its index into data_.alarms, so moving a row without moving the counter
// puts a value under the wrong label. A surplus row does not compile, but a missing one does and
// leaves null pointers at the end of the table.
struct AlarmField {
  const char *label;
  const char *name;
};
// In the order of the alarm domain.
constexpr AlarmField kAlarmFields[kAlarmCounters] = {
    {"P0 Counter:", "P0C"}, {"P1 Counter:", "P1C"}, {"P2 Counter:", "P2C"},
    {"P3 Counter:", "P3C"}, {"P6 Counter:", "P6C"}, {"P8 Counter:", "P8C"},
    {"S1 Counter:", "S1C"}, {"S3 Counter:", "S3C"}, {"S6 Counter:", "S6C"},
    {"S7 Counter:", "S7C"}, {"Start Trigger Noise Counter:", "AL_W11"},
    {"Stop Trigger Noise Counter:", "AL_W12"}, {"Srv Counter:", "SRVC"},
    {"Src Counter:", "SRCC"}, {"F0 Counter:", "F0C"}, {"F1 Counter:", "F1C"},
    {"F2 Counter:", "F2C"}, {"P9 Counter:", "P9C"}, {"F4 Counter:", "F4C"},
    {"P4 Counter:", "P4C"}, {"P7 Counter:", "P7C"}, {"F7 Counter:", "F7C"},
};

// name is the key that ShowAbsEncoder receives together with the value, so it must match the name
// used in data_.absEncoder exactly. label is only what the user reads and can change freely.
struct AbsLabel {
  const char *name;
  const char *label;
};
// The order here decides only the place on the page, because values are matched by name and not by
// index as the alarm counters are.
constexpr AbsLabel kAbsLabels[] = {
    {"ABS_ENC_SN_DETECTED", "Serial Number Detected:"}, {"ABS_ENC_SN", "Serial Number Calibrated:"},
    {"ABS_ENC_FW_VERSION", "Firmware Version:"},        {"ABS_ENC_LINE_DELAY", "Line Delay:"},
    {"ABS_ENC_BUSY_TIME", "Busy Time:"},                {"ABS_ENC_SCLKCFG", "SCLK Config:"},
    {"ABS_ENC_MAX_SPEED", "Max Speed:"},                {"ABS_ENC_MANUF_ID", "Manufacturer Id:"},
    {"ABS_ENC_ERROR_REGISTER", "Error Register:"},      {"ABS_ENC_WARNING_REGISTER", "Warning Register:"},
    {"ABS_ENC_TEMPERATURE", "Temperature:"},            {"ABS_ENC_TIMEOUT", "Timeout:"},
    {"ABS_ENC_TIMEOUT_DETECTED", "Timeout Detected:"},  {"ABS_ENC_HARDWARE_PRESET", "Hardware Preset:"},
    {"ABS_ENC_DEVICE_ID_W2", "Device Id:"},
};

// The parameter is unsigned, so -1 would print as 18446744073709551615. The signed entries of mag_
// therefore go to QString::number directly.
QString Num(uint64_t v) { return QString::number(v); }

} // namespace

// Takes up two grid columns, or three with a unit, so groups placed side by side must start at
// least that far apart. The name has to be unique in the whole window and not just on its page,
// because Field searches all pages. The page owns the new widgets; the returned box lets the
// caller set a text or another width.
QLineEdit *TDiag::AddField(QWidget *page, QGridLayout *grid, int row, int column,
                           const QString &label, const char *name, const QString &unit) {
  auto *l = new QLabel(label, page);
  auto *e = new QLineEdit(page);
  e->setObjectName(QLatin1String(name));
  e->setReadOnly(true);
  e->setMinimumWidth(90);
  e->setMaximumWidth(220);
  grid->addWidget(l, row, column);
  grid->addWidget(e, row, column + 1);
  if (!unit.isEmpty())
    grid->addWidget(new QLabel(unit, page), row, column + 2);
  return e;
}

// Searches all descendants of the window and returns null for an unknown name. Most callers use
// the result without a check, so a field renamed where it is built must be renamed in its Show
// method too.
QLineEdit *TDiag::Field(const char *name) const {
  return findChild<QLineEdit *>(QLatin1String(name));
}

// Builds widgets only and reads nothing from the drive; the first values come with showEvent.
// Pages start without a parent, and addTab puts them under PageControl1, which gives them an owner
// and brings their boxes within reach of Field.
TDiag::TDiag(QWidget *parent) : QWidget(parent, Qt::Dialog | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("Diag"));
  setWindowTitle(QStringLiteral("Drive Telemetry"));
  setWindowFlag(Qt::WindowMinimizeButtonHint, true);
  setWindowFlag(Qt::WindowMaximizeButtonHint, false);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  // Every page's tab stays in sight.
  PageControl1->setUsesScrollButtons(false);

  // Working parameters.
  TabSheet2 = new QWidget;
  {
    auto *g = new QGridLayout(TabSheet2);
    AddField(TabSheet2, g, 0, 0, QStringLiteral("Min Temperature:"), "MIN_TEMP", QStringLiteral("°C"));
    AddField(TabSheet2, g, 1, 0, QStringLiteral("Max Temperature:"), "MAX_TEMP", QStringLiteral("°C"));
    AddField(TabSheet2, g, 2, 0, QStringLiteral("Avg Temperature:"), "AVG_TEMP", QStringLiteral("°C"));
    auto *l = new QLabel(QStringLiteral("Working Time:"), TabSheet2);
    g->addWidget(l, 3, 0);
    auto *hms = new QHBoxLayout;
    // Three boxes share one label and one grid row, which AddField cannot do, so they are built by
    // hand with the same read-only setting. Only the first entry spells out std::pair: it fixes
    // the element type, and the braced entries after it convert to that type.
    for (const auto &[name, unit] : {std::pair{"WORK_HH", "H"}, {"WORK_HM", "M"}, {"WORK_HS", "S"}}) {
      auto *e = new QLineEdit(TabSheet2);
      e->setObjectName(QLatin1String(name));
      e->setReadOnly(true);
      e->setMinimumWidth(60);
      e->setMaximumWidth(90);
      hms->addWidget(e);
      hms->addWidget(new QLabel(QLatin1String(unit), TabSheet2));
    }
    // Spans columns 1 and 2, the box and unit columns of the rows around it.
    g->addLayout(hms, 3, 1, 1, 2);
    AddField(TabSheet2, g, 4, 0, QStringLiteral("Burn-in Time:"), "BURN_H", QStringLiteral("H"));
    AddField(TabSheet2, g, 5, 0, QStringLiteral("Switch On Count:"), "SWON_CNT");
    g->setRowStretch(6, 1);
    // Column 3 is empty and takes the spare width, which keeps the fields at the left when the
    // window grows.
    g->setColumnStretch(3, 1);
  }
  PageControl1->addTab(TabSheet2, QStringLiteral("Working Param."));

  // Alarm counters, in two columns.
  TabSheet3 = new QWidget;
  {
    auto *g = new QGridLayout(TabSheet3);
    // Eleven counters go in each column group, and a group is three grid columns wide. SRVC, at
    // index 12, lands in row 12 % 11 = 1 and column 3 * (12 / 11) = 3, with its box in column 4.
    for (int i = 0; i < kAlarmCounters; ++i)
      AddField(TabSheet3, g, i % 11, 3 * (i / 11), QLatin1String(kAlarmFields[i].label),
               kAlarmFields[i].name);
    g->setRowStretch(11, 1);
  }
  PageControl1->addTab(TabSheet3, QStringLiteral("Alarms"));

  // Product identity.
  TabSheet5 = new QWidget;
  {
    auto *box = new QGroupBox(QStringLiteral("Product_Id"), TabSheet5);
    auto *g = new QGridLayout(box);
    // These texts and the question marks below stay visible until ShowProductIdentity runs for the
    // first time, so a page without data can be told from one that was read.
    AddField(box, g, 0, 0, QStringLiteral("Product Code:"), "PCODE")->setText(QStringLiteral("FFFFFFFF"));
    AddField(box, g, 1, 0, QStringLiteral("Revision Number:"), "RNUM")->setText(QStringLiteral("FFFFFFFF"));
    AddField(box, g, 2, 0, QStringLiteral("Serial Number:"), "SNUM")->setText(QStringLiteral("FFFFFFFF"));
    PCODE_LAB = new QLabel(QStringLiteral("????????"), box);
    PCODE_LAB->setObjectName(QStringLiteral("PCODE_LAB"));
    RNUM_LAB = new QLabel(QStringLiteral("????????"), box);
    RNUM_LAB->setObjectName(QStringLiteral("RNUM_LAB"));
    g->addWidget(PCODE_LAB, 0, 2);
    g->addWidget(RNUM_LAB, 1, 2);
    g->setColumnMinimumWidth(2, 110);
    auto *v = new QVBoxLayout(TabSheet5);
    v->addWidget(box);
    v->addStretch();
  }
  PageControl1->addTab(TabSheet5, QStringLiteral("Calibration Values"));

  // Internal peripherals.
  TabSheet6 = new QWidget;
  {
    auto *ee = new QGroupBox(QStringLiteral("E²PROM"), TabSheet6);
    auto *g = new QGridLayout(ee);
    // No field in this group has a unit, so the second group of fields can start at column 2.
    AddField(ee, g, 0, 0, QStringLiteral("Error Status:"), "EESPI_STATUS");
    AddField(ee, g, 1, 0, QStringLiteral("Write Timeout Counter:"), "EESPI_WR_CNT");
    AddField(ee, g, 2, 0, QStringLiteral("Verify Counter:"), "EESPI_VER_CNT");
    AddField(ee, g, 3, 0, QStringLiteral("I2C Timeout Counter:"), "EESPI_TIMEOUT_CNT");
    AddField(ee, g, 0, 2, QStringLiteral("Write Counter:"), "EESPI_WRITE_CNT");
    AddField(ee, g, 1, 2, QStringLiteral("Domain Errors:"), "EESPI_DOM_ERR");
    AddField(ee, g, 2, 2, QStringLiteral("Domain Errors Ext:"), "EESPI_DOM_ERR_EXT");
    WH_WC_RATIO = AddField(ee, g, 3, 2, QStringLiteral("Writes / Hour:"), "WH_WC_RATIO");
    WH_WC_RATIO->setToolTip(QStringLiteral("Should be less than 100..."));
    auto *sci = new QGroupBox(QStringLiteral("SCI"), TabSheet6);
    auto *gs = new QGridLayout(sci);
    // This row and the next are hidden by the loop below, which picks them by grid position, rows
    // 0 and 1 with columns 0 and 1. A row inserted above them would be hidden in their place. The
    // boxes must still exist, because ShowInternalPeripherals writes to them without a null check.
    AddField(sci, gs, 0, 0, QStringLiteral("TX Counter:"), "SCI_TX_CNT");
    AddField(sci, gs, 1, 0, QStringLiteral("RX Counter:"), "SCI_RX_CNT");
    AddField(sci, gs, 2, 0, QStringLiteral("RX Failures:"), "SCI_RX_FAIL");
    // The transmit and receive counters are kept but not shown.
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 2; ++c)
        gs->itemAtPosition(r, c)->widget()->hide();
    auto *can = new QGroupBox(QStringLiteral("CAN"), TabSheet6);
    auto *gc = new QGridLayout(can);
    AddField(can, gc, 0, 0, QStringLiteral("Bus Off Counter:"), "CAN_BUSOFF_CNT");
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(sci);
    bottom->addWidget(can);
    auto *v = new QVBoxLayout(TabSheet6);
    v->addWidget(ee);
    v->addLayout(bottom);
    v->addStretch();
  }
  PageControl1->addTab(TabSheet6, QStringLiteral("Internal Peripherals"));

  // Magnetic encoder.
  TabSheet1 = new QWidget;
  {
    // The cells hold no items until ShowMagEncoderValues creates them, so the table is blank until
    // its own button has read the values once.
    GridMagEnc = new QTableWidget(kMagEncoderValues, 2, TabSheet1);
    GridMagEnc->setObjectName(QStringLiteral("GridMagEnc"));
    GridMagEnc->setHorizontalHeaderLabels({QStringLiteral("Index #"), QStringLiteral("Value")});
    GridMagEnc->verticalHeader()->hide();
    GridMagEnc->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BitBtn1 = new QPushButton(QStringLiteral("&Refresh"), TabSheet1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    auto *h = new QHBoxLayout(TabSheet1);
    h->addWidget(GridMagEnc, 1);
    auto *b = new QVBoxLayout;
    b->addWidget(BitBtn1);
    b->addStretch();
    h->addLayout(b);
  }
  PageControl1->addTab(TabSheet1, QStringLiteral("Magnetic Encoder"));

  // Absolute encoder.
  TabSheet4 = new QWidget;
  {
    auto *g = new QGridLayout(TabSheet4);
    int i = 0;
    for (const AbsLabel &a : kAbsLabels) {
      // Eight fields per column and two grid columns per group: the last entry, at index 14, lands
      // in row 14 % 8 = 6 and column 2 * (14 / 8) = 2. The width set here replaces the minimum of
      // 90 from AddField.
      AddField(TabSheet4, g, i % 8, 2 * (i / 8), QLatin1String(a.label), a.name)
          ->setMinimumWidth(190);
      ++i;
    }
    BitBtn2 = new QPushButton(QStringLiteral("Abs Enc Resample"), TabSheet4);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    // Row 8 is the first one below the fields, which use rows 0 to 7. With more than 16 entries a
    // third group would start at column 4.
    g->addWidget(BitBtn2, 8, 3);
    g->setRowStretch(9, 1);
  }
  PageControl1->addTab(TabSheet4, QStringLiteral("Abs Encoder"));

  BitBtn13 = new QPushButton(QStringLiteral("Reset &Telemetry"), this);
  BitBtn13->setObjectName(QStringLiteral("BitBtn13"));
  BitBtn4 = new QPushButton(QStringLiteral("&Refresh"), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  auto *buttons = new QHBoxLayout;
  buttons->addWidget(BitBtn13);
  buttons->addStretch();
  buttons->addWidget(BitBtn4);
  auto *all = new QVBoxLayout(this);
  all->addWidget(PageControl1, 1);
  all->addLayout(buttons);

  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(BitBtn13, &QPushButton::clicked, this, [this] { BitBtn13Click(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  NarrowForClassic(this);
}

// Spontaneous show events come from the window system, for example when a minimized window is
// restored. Skipping them avoids another read of the drive and keeps the window where the user has
// moved it.
void TDiag::showEvent(QShowEvent *e) {
  QWidget::showEvent(e);
  if (!e->spontaneous())
    FormShow();
}

// Every notice of this window passes through here, so a wrong password carries the Critical icon
// just as a failed read does.
void TDiag::Message(const QString &text, const QString &caption) {
  HookedNotice(MessageHook, this, text, caption, QMessageBox::Critical);
}

// Callers must look at ok before they use the text, since a cancelled box returns a string as
// well.
QString TDiag::Ask(const QString &caption, const QString &prompt, bool &ok) {
  if (InputHook)
    return InputHook(caption, prompt, ok);
  return MyInputBox(caption, prompt, QString(), Config.Language, ok);
}

// Without a PasswordHook the answer is false, so both service commands stay locked until the hook
// is set. The test must come first, because calling an empty std::function throws.
bool TDiag::Matches(Password which, const QString &typed) const {
  return PasswordHook && PasswordHook(which, typed);
}

void TDiag::FormShow() {
  move(0, 0);
  BitBtn4Click();
}

// Each page is filled as soon as its step reports, so when a later step fails, the pages before it
// already show new values. The result is Done on success and otherwise the step that failed, which
// selects the message text.
void TDiag::BitBtn4Click() {
  const TelemetryStep failed = RefreshTelemetry(data_, [this](TelemetryStep done) {
    switch (done) {
    case TelemetryStep::Working: ShowWorkingParameters(); break;
    case TelemetryStep::Alarms: ShowAlarmCounters(); break;
    case TelemetryStep::Identity: ShowProductIdentity(); break;
    // One step serves two pages, the peripherals and the absolute encoder.
    case TelemetryStep::Peripherals:
      ShowInternalPeripherals();
      ShowAbsEncoder();
      break;
    case TelemetryStep::Done: break;
    }
  });
  if (failed != TelemetryStep::Done)
    Message(QLatin1String(TelemetryFailureText(failed)), QLatin1String(kCaptionSystemError));
}

void TDiag::ShowWorkingParameters() {
  const WorkingParameters &w = data_.working;
  Field("MIN_TEMP")->setText(Num(w.minTemp));
  Field("MAX_TEMP")->setText(Num(w.maxTemp));
  Field("AVG_TEMP")->setText(Num(w.avgTemp));
  const HoursMinutesSeconds t = SplitSeconds(w.workSeconds);
  Field("WORK_HH")->setText(Num(t.h));
  Field("WORK_HM")->setText(Num(t.m));
  Field("WORK_HS")->setText(Num(t.s));
  // Whole hours only, the remainder is dropped: 7199 s shows 1 and 7200 s shows 2.
  Field("BURN_H")->setText(Num(w.burnInSeconds / 3600));
  Field("SWON_CNT")->setText(Num(w.switchOns));
}

// The constructor made these boxes from the same table, so Field finds each of them.
void TDiag::ShowAlarmCounters() {
  for (int i = 0; i < kAlarmCounters; ++i)
    Field(kAlarmFields[i].name)->setText(Num(data_.alarms[static_cast<size_t>(i)]));
}

void TDiag::ShowProductIdentity() {
  PCODE_LAB->setText(QString::fromStdString(ProductCodeLabel(data_.productCode)));
  RNUM_LAB->setText(QString::fromStdString(RevisionLabel(data_.revision)));
  Field("PCODE")->setText(QString::fromStdString(Hex8(data_.productCode)));
  Field("RNUM")->setText(QString::fromStdString(Hex8(data_.revision)));
  Field("SNUM")->setText(QString::fromStdString(Hex8(data_.serial)));
}

void TDiag::ShowInternalPeripherals() {
  const EepromSpi &e = data_.eeprom;
  Field("EESPI_STATUS")->setText(Num(e.status));
  Field("EESPI_WR_CNT")->setText(Num(e.writeTimeouts));
  Field("EESPI_VER_CNT")->setText(Num(e.verifies));
  Field("EESPI_TIMEOUT_CNT")->setText(Num(e.i2cTimeouts));
  Field("EESPI_WRITE_CNT")->setText(Num(e.writeCounter));
  // Text and tooltip of each box must be set together, or the hint would still describe the value
  // of the previous refresh. The extension word is passed with 32, the low word with 0.
  QLineEdit *low = Field("EESPI_DOM_ERR"), *high = Field("EESPI_DOM_ERR_EXT");
  low->setText(QString::fromStdString(Hex8(e.domainErrors)));
  low->setToolTip(QString::fromStdString(DomainErrorHint(e.domainErrors, 0)));
  high->setText(QString::fromStdString(Hex8(e.domainErrorsExt)));
  high->setToolTip(QString::fromStdString(DomainErrorHint(e.domainErrorsExt, 32)));
  // Needs the working time as well as the write counter, so data_.working must already be filled
  // when this page is shown.
  WH_WC_RATIO->setText(Num(WriteRatio(e.writeCounter, data_.working.workSeconds)));
  Field("SCI_TX_CNT")->setText(Num(data_.sci.tx));
  Field("SCI_RX_CNT")->setText(Num(data_.sci.rx));
  Field("SCI_RX_FAIL")->setText(Num(data_.sci.rxFailures));
  Field("CAN_BUSOFF_CNT")->setText(Num(data_.sci.canBusOff));
}

// The names come with the data here, so the null check matters: a value without a box on the page
// is ignored. A box for which no value arrives keeps its earlier text.
void TDiag::ShowAbsEncoder() {
  for (const auto &[name, text] : data_.absEncoder)
    if (QLineEdit *f = Field(name))
      f->setText(QString::fromStdString(text));
}

// A failed read returns before the table is touched and shows no message, so the table keeps the
// values of the last good read.
void TDiag::BitBtn1Click() {
  if (!ReadMagEncoderValues(mag_))
    return;
  ShowMagEncoderValues();
}

// setItem takes ownership of the new item and deletes the one it replaces, so repeated refreshes
// do not pile up items.
void TDiag::ShowMagEncoderValues() {
  for (int i = 0; i < kMagEncoderValues; ++i) {
    GridMagEnc->setItem(i, 0, new QTableWidgetItem(QString::number(i)));
    GridMagEnc->setItem(i, 1, new QTableWidgetItem(QString::number(mag_[static_cast<size_t>(i)])));
  }
}

// Cancel and a wrong password end the same way, with the notice that nothing was cleared.
void TDiag::BitBtn13Click() {
  bool ok = false;
  const QString typed =
      Ask(QStringLiteral("Enter Password"), QStringLiteral("Password"), ok);
  if (!ok || !Matches(Password::TelemetryReset, typed)) {
    Message(QStringLiteral("Wrong Password. Telemetry counter not cleared!"),
            QLatin1String(kCaptionSystemMessage));
    return;
  }
  SendTelemetryReset();
  // Leaves 100 ms between the reset command and the new read. The refresh is needed because data_
  // and the pages still hold the counters from before the reset.
  if (PauseHook)
    PauseHook(100);
  else
    PauseWithEvents(100);
  BitBtn4Click();
}

// Unlike the telemetry reset, Cancel leaves silently, and only a wrong password is reported.
void TDiag::BitBtn2Click() {
  bool ok = false;
  const QString typed = Ask(LangQText(kTextEnterPassword), LangQText(kTextPassword), ok);
  if (!ok)
    return;
  if (!Matches(Password::Resample, typed)) {
    Message(QStringLiteral("Wrong Password"), QLatin1String(kCaptionSystemMessage));
    return;
  }
  if (SendAbsEncoderResample())
    Message(QStringLiteral("Unable to send command"), QLatin1String(kCaptionSystemMessage));
}

} // namespace tavrin
