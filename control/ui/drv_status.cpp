/*
 * Shows the drive's status and error words as rows of coloured lamps, and sends an alarm reset on
 * request. The constructor builds one label and one lamp per row of the DrvStatusLamps table, and
 * the row index is then the common key of lamps_, labels_ and states_. An update collects the
 * words, has ComputeDrvStatusLamps turn them into lamp states and repaints just the lamps that
 * changed. Captions and visible tabs depend on the language and DriveCode, so they are set again
 * each time the program shows the window.
 */
#include "control/ui/drv_status.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadialGradient>
#include <QShowEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include "common/drive_info.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "common/ui/language_ui.h"
#include "common/ui/named_widgets.h"
#include "control/poll.h"
#include "link/drive_ident.h"
#include "link/settings.h"

namespace tavrin {

TDrvStatus *DrvStatus = nullptr;

namespace {

// The gradient's centre lies left of and above the middle, which gives the lamp a highlight and a
// darker rim. The circle runs from 1.5 to 14.5 in the 16-pixel square, so its outline is not cut
// off at the edge.
QPixmap MakeLamp(const QColor &colour) {
  constexpr int kSize = 16;
  QPixmap pm(kSize, kSize);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QRadialGradient g(QPointF(kSize * 0.38, kSize * 0.35), kSize * 0.6);
  g.setColorAt(0.0, colour.lighter(170));
  g.setColorAt(0.6, colour);
  g.setColorAt(1.0, colour.darker(160));
  p.setBrush(g);
  p.setPen(QPen(colour.darker(220), 1));
  p.drawEllipse(QRectF(1.5, 1.5, kSize - 3, kSize - 3));
  return pm;
}

// Returns the pointer with its own type, so a widget can be created, named and assigned in one
// expression.
template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// Lamps of one group box in columns of label and lamp.
void PlaceLamps(QGroupBox *box, const std::vector<std::pair<QLabel *, QLabel *>> &rows,
                int perColumn) {
  auto *grid = new QGridLayout(box);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  for (size_t i = 0; i < rows.size(); ++i) {
    // Each group takes three grid columns: label, lamp and a gap. With 12 per column, index 14
    // gives row 2 and column 14 / 12 * 3 = 3; the division comes first and drops the remainder.
    const int r = static_cast<int>(i) % perColumn;
    const int c = static_cast<int>(i) / perColumn * 3;
    grid->addWidget(rows[i].first, r, c);
    grid->addWidget(rows[i].second, r, c + 1);
    // The gap belongs to the group on the left, so the first group needs none before it.
    if (c > 0)
      grid->setColumnMinimumWidth(c - 1, 12);
  }
  // The empty row below the last lamp takes the spare height and keeps the lamps together at the
  // top.
  grid->setRowStretch(perColumn, 1);
}

// A tab text treats a single & as a shortcut mark and needs && to show one, while a window title
// shows & as it is. Hence two spellings of the same caption.
constexpr const char *kWindowCaption = "Drive Status & Drive Register";
constexpr const char *kTabSheet1Caption = "Drive Status && Drive Register";

} // namespace

// The pixmap is made on the first call and then shared. A QPixmap needs a running QGuiApplication,
// so a global one would be created too early; the same holds for the other two colours.
const QPixmap &LED_RED() {
  static const QPixmap pm = MakeLamp(QColor(0xE0, 0x20, 0x20));
  return pm;
}
const QPixmap &LED_GREEN() {
  static const QPixmap pm = MakeLamp(QColor(0x20, 0xC8, 0x30));
  return pm;
}
const QPixmap &LED_GREY() {
  static const QPixmap pm = MakeLamp(QColor(0x90, 0x90, 0x90));
  return pm;
}

TDrvStatus::TDrvStatus(QWidget *parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("DrvStatus"));
  // Closing this window never ends the program; the main window does.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(QLatin1String(kWindowCaption));
  // -1 means not drawn yet. It differs from both 0 and 1, so the first SetLampState for a lamp
  // always goes through.
  states_.fill(-1);
  Ds402Steps = DriveDs402ResetSteps();

  auto *outer = new QVBoxLayout(this);
  PageControl1 = Named(new QTabWidget(this), "PageControl1");
  outer->addWidget(PageControl1, 1);
  TabSheet1 = Named(new QWidget, "TabSheet1");
  TabSheet2 = Named(new QWidget, "TabSheet2");
  ZRN00_ALLARMS = Named(new QWidget, "ZRN00_ALLARMS");
  PageControl1->addTab(TabSheet1, QLatin1String(kTabSheet1Caption));
  PageControl1->addTab(TabSheet2, QStringLiteral("Errore Register Custom1"));
  PageControl1->addTab(ZRN00_ALLARMS, QStringLiteral("Alarm Window"));

  auto *page1 = new QHBoxLayout(TabSheet1);
  GroupBox1 = Named(new QGroupBox(TabSheet1), "GroupBox1");
  GroupBox2 = Named(new QGroupBox(TabSheet1), "GroupBox2");
  page1->addWidget(GroupBox1);
  page1->addWidget(GroupBox2);
  auto *page2 = new QVBoxLayout(TabSheet2);
  GroupBox3 = Named(new QGroupBox(TabSheet2), "GroupBox3");
  page2->addWidget(GroupBox3);
  auto *page3 = new QVBoxLayout(ZRN00_ALLARMS);
  GroupBox4 = Named(new QGroupBox(ZRN00_ALLARMS), "GroupBox4");
  page3->addWidget(GroupBox4);

  std::vector<std::pair<QLabel *, QLabel *>> byGroup[4];
  // Indexed by the numeric value of a lamp's group, as byGroup is, so the order of the boxes must
  // follow that enum.
  QGroupBox *boxes[4] = {GroupBox1, GroupBox2, GroupBox3, GroupBox4};
  const auto table = DrvStatusLamps();
  for (int i = 0; i < kDrvStatusLampCount; ++i) {
    const DrvStatusLamp &l = table[i];
    QGroupBox *box = boxes[static_cast<int>(l.group)];
    auto *label = Named(new QLabel(QString::fromUtf8(l.caption), box), l.label);
    auto *lamp = Named(new QLabel(box), l.lamp);
    lamp->setFixedSize(16, 16);
    lamp->setPixmap(LED_GREY());
    lamps_[i] = lamp;
    labels_[i] = label;
    byGroup[static_cast<int>(l.group)].emplace_back(label, lamp);
  }
  PlaceLamps(GroupBox1, byGroup[0], 12);
  PlaceLamps(GroupBox2, byGroup[1], 12);
  PlaceLamps(GroupBox3, byGroup[2], 8);
  PlaceLamps(GroupBox4, byGroup[3], 9);

  auto *buttons = new QHBoxLayout;
  buttons->addStretch(1);
  Button1 = Named(new QPushButton(QStringLiteral("Alarm Reset"), this), "Button1");
  buttons->addWidget(Button1);
  outer->addLayout(buttons);
  connect(Button1, &QPushButton::clicked, this, &TDrvStatus::Button1Click);

  FitToContents(this);
}

TDrvStatus::~TDrvStatus() = default;

// Repeated updates with unchanged words cost no repaint, and redraws_ counts the real changes. An
// unlit lamp is grey whatever its colour; a lit one is red unless the table says Green.
void TDrvStatus::SetLampState(int i, bool lit) {
  const int8_t want = lit ? 1 : 0;
  if (states_[i] == want)
    return;
  states_[i] = want;
  const DrvStatusLamp &l = DrvStatusLamps()[i];
  lamps_[i]->setPixmap(!lit ? LED_GREY() : l.set == LampColour::Green ? LED_GREEN() : LED_RED());
  ++redraws_;
}

// A negative state leaves the lamp as it is, so it keeps its last colour or the grey from the
// constructor.
void TDrvStatus::ShowLamps(const DrvStatusWords &words, int driveCode) {
  const DrvStatusLampStates states = ComputeDrvStatusLamps(words, driveCode);
  for (int i = 0; i < kDrvStatusLampCount; ++i)
    if (states[i] >= 0)
      SetLampState(i, states[i] != 0);
}

// Four words are copied from stored globals, while the custom register is fetched by a call that
// depends on DriveCode. The same code then goes into the lamp computation.
void TDrvStatus::UpdateDrvStatusLeds() {
  DrvStatusWords words;
  words.driverStatus = LastDriverStatus;
  words.driveRegister = LastDriveRegister;
  words.driveRegisterExt = LastDriveRegisterExt;
  words.errorRegister = LastErrorRegister;
  words.errorRegisterCustom1 = ReadErrorRegisterCustom1(DriveCode);
  ShowLamps(words, DriveCode);
}

// A negative entry marks a caption with no language text. An empty text is skipped too, so the
// label keeps its present wording instead of going blank.
void TDrvStatus::ShowDrvStatusCaptions() {
  const auto table = DrvStatusLamps();
  for (int i = 0; i < kDrvStatusLampCount; ++i) {
    if (table[i].entry < 0)
      continue;
    const QString text = LangQText(table[i].entry);
    if (!text.isEmpty())
      labels_[i]->setText(text);
  }
}

void TDrvStatus::FormShow() {
  // Has to come before the DRV_B22 label is set below, or a language text could replace "Motor
  // Blocked".
  ShowDrvStatusCaptions();
  setWindowTitle(QLatin1String(kWindowCaption));
  PageControl1->setTabText(PageControl1->indexOf(TabSheet1), QLatin1String(kTabSheet1Caption));
  const int code = DriveCode;
  // Both outcomes set the text, because DriveCode may differ from the last showing and an old
  // "Motor Blocked" would otherwise remain.
  const int blocked = FindDrvStatusLamp("DRV_B22");
  labels_[blocked]->setText(ShowsMotorBlocked(code)
                                ? QStringLiteral("Motor Blocked")
                                : QString::fromUtf8(DrvStatusLamps()[blocked].caption));
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet2), ShowsCustomRegisterTab(code));
  // The alarm page and the first page exclude each other. The current page is chosen last, so that
  // it is the one of the two just made visible.
  const bool alarmWindow = ShowsAlarmWindow(code);
  PageControl1->setTabVisible(PageControl1->indexOf(TabSheet1), !alarmWindow);
  PageControl1->setTabVisible(PageControl1->indexOf(ZRN00_ALLARMS), alarmWindow);
  PageControl1->setCurrentWidget(alarmWindow ? ZRN00_ALLARMS : TabSheet1);
}

// A restore by the window system is spontaneous and is skipped, so the user stays on the tab that
// was open.
void TDrvStatus::showEvent(QShowEvent *event) {
  QWidget::showEvent(event);
  if (!event->spontaneous())
    FormShow();
}

// The hook takes the text first, QMessageBox takes the caption first. With a hook set, no box
// opens.
void TDrvStatus::Message(const QString &text, const QString &caption) {
  if (MessageBoxHook) {
    MessageBoxHook(text, caption, QMessageBox::Critical);
    return;
  }
  QMessageBox::critical(this, caption, text);
}

// Success is silent; any other result is turned into a text and caption for the user.
void TDrvStatus::Button1Click() {
  const AlarmResetResult result = RunAlarmReset(Ds402Mode != 0, Ds402Steps);
  if (result == AlarmResetResult::Done)
    return;
  const AlarmResetMessage m = AlarmResetFailureMessage(result);
  Message(ToQString(m.text), ToQString(m.caption));
}

// Lets callers update the lamps without knowing whether the window exists; with DrvStatus null it
// does nothing.
void UpdateDrvStatusLeds() {
  if (DrvStatus)
    DrvStatus->UpdateDrvStatusLeds();
}

} // namespace tavrin
