// The main window's controls. Each Build* function makes one area of the
// window; the features that fill a page or a group box add their controls
// to the widgets made here (they are members of TForm1).

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/ui/page_tabs.h"
#include "common/language.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// Hands back the same pointer with its own type, so a control can be created, named and stored in
// its member in one expression. The name is read as Latin-1, so keep it plain ASCII.
template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

// The menu owns the action and appends it, so the order of calls is the order of the entries.
// Unless `checkable` is true, the entry cannot show a check mark later.
QAction *AddAction(QMenu *menu, const char *name, const char *caption, bool checkable = false) {
  QAction *a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(QLatin1String(name));
  a->setCheckable(checkable);
  return a;
}

// The parent owns the new menu but does not list it. The caller must also pass it to addMenu of
// the bar or of the menu above it, and the moment of that call fixes its place: Export1 lands
// between Save Parameters and Compare.
QMenu *AddMenu(QWidget *parent, const char *name, const char *caption) {
  auto *m = new QMenu(QString::fromUtf8(caption), parent);
  m->setObjectName(QLatin1String(name));
  return m;
}

// An empty page of a page control; the feature that owns it fills it.
QWidget *AddPage(QTabWidget *tabs, const char *name, const char *caption) {
  auto *page = Named(new QWidget, name);
  tabs->addTab(page, QString::fromUtf8(caption));
  return page;
}

QPushButton *Button(QWidget *parent, const char *name, const char *caption) {
  return Named(new QPushButton(QString::fromUtf8(caption), parent), name);
}

QLabel *Label(QWidget *parent, const char *name, const QString &caption) {
  return Named(new QLabel(caption, parent), name);
}

} // namespace

// Paints the picture in code, so there is no image file to load. A QPixmap needs the GUI
// application object, so do not call this before that exists.
QPixmap MainWindowLogo(bool transparent) {
  constexpr int kWidth = 84, kHeight = 44;
  QPixmap pm(kWidth, kHeight);
  // The dark look shows the picture on its own plate; the others let the
  // window show through everywhere but the mark itself.
  pm.fill(transparent ? QColor(Qt::transparent) : QColor(24, 24, 26));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 84, 150));
  // The mark is inset 4 pixels at the sides and 6 above and below: 84 - 8 = 76 wide and 44 - 12 =
  // 32 high. The text uses the same rectangle, so change both together.
  p.drawRoundedRect(QRectF(4, 6, kWidth - 8, kHeight - 12), 5, 5);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(16);
  p.setFont(f);
  // The pen was switched off to fill the mark without an outline. Text is drawn with the pen, so
  // without this line it would not appear.
  p.setPen(Qt::white);
  p.drawText(QRect(4, 6, kWidth - 8, kHeight - 12), Qt::AlignCenter, QStringLiteral("VORN"));
  return pm;
}

namespace {

} // namespace

// Fills each top menu first and then adds it to the bar, from left to right. The entries are left
// unconnected and unchecked, so handlers and check marks have to be applied after this has run.
void TForm1::BuildMenus() {
  MainMenu1 = menuBar();
  MainMenu1->setObjectName(QStringLiteral("MainMenu1"));

  File1 = AddMenu(this, "File1", "File");
  Open2 = AddAction(File1, "Open2", "Load Parameters");
  Save2 = AddAction(File1, "Save2", "Save Parameters");
  Export1 = AddMenu(File1, "Export1", "Export To..");
  extFile1 = AddAction(Export1, "extFile1", "Varnel Modbus Monitor");
  VarnelCANMonitor1 = AddAction(Export1, "VarnelCANMonitor1", "Varnel CAN Monitor");
  extFile2 = AddAction(Export1, "extFile2", "Text File");
  File1->addMenu(Export1);
  ComparewithFile1 = AddAction(File1, "ComparewithFile1", "Compare");
  File1->addSeparator();
  Exit1 = AddAction(File1, "Exit1", "Exit");
  MainMenu1->addMenu(File1);

  Option1 = AddMenu(this, "Option1", "Options");
  Theme1 = AddMenu(Option1, "Theme1", "Theme");
  // A QActionGroup is exclusive by default, so checking one theme unchecks the other two. The menu
  // is its parent and deletes it.
  auto *themes = new QActionGroup(Theme1);
  Dark1 = AddAction(Theme1, "Dark1", "Dark", true);
  Light1 = AddAction(Theme1, "Light1", "Light", true);
  Classic1 = AddAction(Theme1, "Classic1", "Classic", true);
  for (QAction *a : {Dark1, Light1, Classic1})
    themes->addAction(a);
  Option1->addMenu(Theme1);
  Language1 = AddMenu(Option1, "Language1", "Language");
  // A group of its own keeps the language independent of the theme; in one shared group, picking a
  // language would clear the theme mark.
  auto *languages = new QActionGroup(Language1);
  English1 = AddAction(Language1, "English1", "English", true);
  Chinese1 = AddAction(Language1, "Chinese1", "Chinese", true);
  Korean1 = AddAction(Language1, "Korean1", "Korean", true);
  for (QAction *a : {English1, Chinese1, Korean1})
    languages->addAction(a);
  Option1->addMenu(Language1);
  Option1->addSeparator();
  CheckParametersValues1 =
      AddAction(Option1, "CheckParametersValues1", "Check Parameters Values", true);
  WarningonUnavailableObjects1 =
      AddAction(Option1, "WarningonUnavailableObjects1", "Warning on Unavailable Objects", true);
  DisablePopuponDriveEmergency1 = AddAction(Option1, "DisablePopuponDriveEmergency1",
                                            "Disable Popup on Drive Emergency", true);
  StoreParametersonWrite1 =
      AddAction(Option1, "StoreParametersonWrite1", "Store Parameters in NVRAM on Write", true);
  RefreshWatchData1 = AddAction(Option1, "RefreshWatchData1",
                                "Refresh Watch data during Scope acquisition", true);
  Option1->addSeparator();
  uningProcedure1 = AddAction(Option1, "uningProcedure1", "Tuning Procedure");
  CustomWindow1 = AddAction(Option1, "CustomWindow1", "Custom Window");
  MainMenu1->addMenu(Option1);

  N2 = AddMenu(this, "N2", "Help");
  Content1 = AddAction(N2, "Content1", "Contents");
  RemoteSupport1 = AddAction(N2, "RemoteSupport1", "Remote Support");
  CheckUpdate1 = AddAction(N2, "CheckUpdate1", "Check Update");
  WiringCheck1 = AddAction(N2, "WiringCheck1", "Wiring Check");
  N2->addSeparator();
  About1 = AddAction(N2, "About1", "About..");
  MainMenu1->addMenu(N2);
}

// These menus start empty and are not added to the menu bar, so they stay out of sight until code
// pops them up.
void TForm1::BuildPopupMenus() {
  PopupMenu1 = AddMenu(this, "PopupMenu1", "");
  PopupMenu2 = AddMenu(this, "PopupMenu2", "");
  PopupMenu3 = AddMenu(this, "PopupMenu3", "");
  PopupMenu4 = AddMenu(this, "PopupMenu4", "");
  PopupMenu5 = AddMenu(this, "PopupMenu5", "");
}

void TForm1::BuildLeftPanel() {
  Panel1 = Named(new QWidget, "Panel1");
  auto *outer = new QVBoxLayout(Panel1);
  outer->setContentsMargins(0, 0, 0, 0);
  Splitter1 = Named(new QSplitter(Qt::Vertical, Panel1), "Splitter1");
  outer->addWidget(Splitter1);

  auto *top = new QWidget(Splitter1);
  auto *topLayout = new QVBoxLayout(top);
  topLayout->setContentsMargins(0, 0, 0, 0);
  topLayout->setSpacing(4);

  GroupBox1 = Named(new QGroupBox(QStringLiteral("Settings"), top), "GroupBox1");
  auto *settings = new QVBoxLayout(GroupBox1);
  settings->setContentsMargins(4, 4, 4, 4);
  ZRN_KV_SELECTION = Named(new PageTabs(GroupBox1), "ZRN_KV_SELECTION");
  ZRN_KV_SELECTION->setUsesScrollButtons(true);
  TabSheet1 = AddPage(ZRN_KV_SELECTION, "TabSheet1", "Working Settings");
  TabCKDIRWS = AddPage(ZRN_KV_SELECTION, "TabCKDIRWS", "Working Settings");
  TabSheet6 = AddPage(ZRN_KV_SELECTION, "TabSheet6", "Motor");
  TabSheet3 = AddPage(ZRN_KV_SELECTION, "TabSheet3", "Feedback");
  TabSheet7 = AddPage(ZRN_KV_SELECTION, "TabSheet7", "Electric Gear && Impact");
  TabSheet8 = AddPage(ZRN_KV_SELECTION, "TabSheet8", "I/O");
  TabSheet2 = AddPage(ZRN_KV_SELECTION, "TabSheet2", "DS301");
  TabVarAlias = AddPage(ZRN_KV_SELECTION, "TabVarAlias", "Variables");
  TabSheetKZ8 = AddPage(ZRN_KV_SELECTION, "TabSheetKZ8", "KZ8 Configuration");
  TabSheet5 = AddPage(ZRN_KV_SELECTION, "TabSheet5", "Store/Restore");
  TabSheetZRN00 = AddPage(ZRN_KV_SELECTION, "TabSheetZRN00", "ZRN00 Configuration");
  settings->addWidget(ZRN_KV_SELECTION);
  topLayout->addWidget(GroupBox1, 1);

  Panel5 = Named(new QWidget(top), "Panel5");
  auto *buttons = new QHBoxLayout(Panel5);
  buttons->setContentsMargins(0, 0, 0, 0);
  ButtonRead = Button(Panel5, "ButtonRead", "Read");
  ButtonWrite = Button(Panel5, "ButtonWrite", "Write");
  ButtonLoad = Button(Panel5, "ButtonLoad", "Load");
  ButtonSave = Button(Panel5, "ButtonSave", "Save");
  MotWizButton = Button(Panel5, "MotWizButton", "Motor Wizard");
  for (QPushButton *b : {ButtonRead, ButtonWrite, ButtonLoad, ButtonSave, MotWizButton})
    buttons->addWidget(b);
  topLayout->addWidget(Panel5);

  Panel8 = Named(new QWidget(top), "Panel8");
  auto *model = new QGridLayout(Panel8);
  model->setContentsMargins(0, 0, 0, 0);
  Label58 = Label(Panel8, "Label58", QStringLiteral("Drive"));
  DriveModel = Named(new QComboBox(Panel8), "DriveModel");
  Label60 = Label(Panel8, "Label60", QStringLiteral("Configuration:"));
  DriveConfig = Named(new QComboBox(Panel8), "DriveConfig");
  DriveSelect = Button(Panel8, "DriveSelect", "Select");
  Image2 = Named(new QLabel(Panel8), "Image2");
  Image2->setPixmap(MainWindowLogo(NormalizeTheme(Config.Theme) != ThemeDark));
  Image2->setAlignment(Qt::AlignCenter);
  model->addWidget(Image2, 0, 3, 2, 1);
  model->addWidget(Label58, 0, 0);
  model->addWidget(DriveModel, 0, 1);
  model->addWidget(DriveSelect, 0, 2);
  model->addWidget(Label60, 1, 0);
  model->addWidget(DriveConfig, 1, 1);
  model->setColumnStretch(1, 1);
  topLayout->addWidget(Panel8);

  GroupBox3 = Named(new QGroupBox(QStringLiteral("Watch"), Splitter1), "GroupBox3");
  auto *watch = new QVBoxLayout(GroupBox3);
  watch->setContentsMargins(4, 4, 4, 4);
  Lista_Mon = Named(new QListWidget(GroupBox3), "Lista_Mon");
  watch->addWidget(Lista_Mon);

  Splitter1->addWidget(top);
  Splitter1->addWidget(GroupBox3);
  Splitter1->setStretchFactor(0, 3);
  Splitter1->setStretchFactor(1, 1);
  Splitter1->setChildrenCollapsible(false);
}

void TForm1::BuildRightPanel() {
  Panel2 = Named(new QWidget, "Panel2");
  auto *right = new QVBoxLayout(Panel2);
  right->setContentsMargins(0, 0, 0, 0);
  right->setSpacing(4);

  Panel3 = Named(new QWidget(Panel2), "Panel3");
  auto *top = new QHBoxLayout(Panel3);
  top->setContentsMargins(0, 0, 0, 0);
  GroupBox6 = Named(new QGroupBox(QStringLiteral("Drive Info && Communication"), Panel3),
                    "GroupBox6");
  auto *info = new QGridLayout(GroupBox6);
  Label25 = Label(GroupBox6, "Label25", QStringLiteral("Interface"));
  INTERFACE_TYPE = Named(new QLineEdit(QStringLiteral("----"), GroupBox6), "INTERFACE_TYPE");
  INTERFACE_TYPE->setReadOnly(true);
  ButtonDiag = Button(GroupBox6, "ButtonDiag", "Telem.");
  info->addWidget(Label25, 0, 0);
  info->addWidget(INTERFACE_TYPE, 0, 1);
  info->addWidget(ButtonDiag, 0, 2);
  info->setRowStretch(1, 1);
  info->setColumnStretch(1, 1);
  GroupBox2 = Named(new QGroupBox(QStringLiteral("Direct Commands"), Panel3), "GroupBox2");
  new QGridLayout(GroupBox2);
  top->addWidget(GroupBox6, 1);
  top->addWidget(GroupBox2, 1);
  right->addWidget(Panel3);

  Panel4 = Named(new QWidget(Panel2), "Panel4");
  auto *tabsLayout = new QVBoxLayout(Panel4);
  tabsLayout->setContentsMargins(0, 0, 0, 0);
  PageControlTabs = Named(new PageTabs(Panel4), "PageControlTabs");
  PageControlTabs->setUsesScrollButtons(true);
  TabScope = AddPage(PageControlTabs, "TabScope", "Scope Monitor");
  TabSignal = AddPage(PageControlTabs, "TabSignal", "Signal Monitor");
  TabIO = AddPage(PageControlTabs, "TabIO", "I/O");
  TabFeedback = AddPage(PageControlTabs, "TabFeedback", "Feedback");
  TabDS402 = AddPage(PageControlTabs, "TabDS402", "DS 402");
  TabEtherCAT = AddPage(PageControlTabs, "TabEtherCAT", "EtherCAT");
  TabEthernet = AddPage(PageControlTabs, "TabEthernet", "Ethernet");
  TabCANMon = AddPage(PageControlTabs, "TabCANMon", "CAN Monitor");
  TabBLDCHall = AddPage(PageControlTabs, "TabBLDCHall", "BLDC Hall Sensors Monitor");
  TabProfiNET = AddPage(PageControlTabs, "TabProfiNET", "ProfiNET");
  TabPowerlink = AddPage(PageControlTabs, "TabPowerlink", "Powerlink");
  TabProfiDrive = AddPage(PageControlTabs, "TabProfiDrive", "PROFIDrive");
  TabMODMon = AddPage(PageControlTabs, "TabMODMon", "Modbus Monitor");
  // On a short screen the pages give way first, never the drive info and the
  // direct commands above them (their pages' contents scroll where they are
  // tall).
  PageControlTabs->setMinimumHeight(160);
  tabsLayout->addWidget(PageControlTabs);
  right->addWidget(Panel4, 1);
}

// Fills the I/O page with two boxes of four grid columns each: lamp and label of bank 0, then lamp
// and label of bank 1. The sizes of the member arrays decide the number of rows.
void TForm1::BuildIoTables() {
  auto *layout = new QHBoxLayout(TabIO);
  GroupBox9 = Named(new QGroupBox(QStringLiteral("Digital Inputs"), TabIO), "GroupBox9");
  GroupBox10 = Named(new QGroupBox(QStringLiteral("Digital Outputs"), TabIO), "GroupBox10");
  auto *inputs = new QGridLayout(GroupBox9);
  auto *outputs = new QGridLayout(GroupBox10);

  // One column of lamps with their labels: lamp `prefix`i, label `labelPrefix`i.
  auto column = [](QGroupBox *box, QGridLayout *grid, int col, auto &leds, auto &labels,
                   const char *ledPrefix, const char *labelPrefix, const char *caption) {
    // The loop counts by `leds`, so `labels` must be at least as long. Both come by reference,
    // which is how the new pointers reach the members.
    for (size_t i = 0; i < leds.size(); ++i) {
      leds[i] = new TLed(box);
      // For i = 3 in the second input column this gives the lamp B1_I3, the label LABEL_B1_IN3 and
      // the text "B1 IN3".
      leds[i]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(ledPrefix)).arg(i));
      labels[i] = new QLabel(QStringLiteral("%1%2").arg(QLatin1String(caption)).arg(i), box);
      labels[i]->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(labelPrefix)).arg(i));
      grid->addWidget(leds[i], static_cast<int>(i), col);
      grid->addWidget(labels[i], static_cast<int>(i), col + 1);
    }
  };
  column(GroupBox9, inputs, 0, InputLeds, InputLabels, "I", "LABEL_B0_IN", "IN");
  column(GroupBox9, inputs, 2, Bank1InputLeds, Bank1InputLabels, "B1_I", "LABEL_B1_IN", "B1 IN");
  column(GroupBox10, outputs, 0, OutputLeds, OutputLabels, "O", "LABEL_B0_OUT", "OUT");
  column(GroupBox10, outputs, 2, Bank1OutputLeds, Bank1OutputLabels, "B1_O", "LABEL_B1_OUT",
         "B1 OUT");
  for (QGridLayout *g : {inputs, outputs}) {
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    // Row 12 is an empty spacer that pushes the lamps up, which holds while a column has at most
    // twelve entries (rows 0 to 11).
    g->setRowStretch(12, 1);
  }
  layout->addWidget(GroupBox9);
  layout->addWidget(GroupBox10);
  layout->addStretch(1);
}

// Makes one read-only field per state, top to bottom. The index is also the state number given to
// Cia402StateName, so Ds402StateEdits[i] is the field for state i.
void TForm1::BuildDs402StateEdits() {
  auto *layout = new QVBoxLayout(TabDS402);
  for (size_t i = 0; i < Ds402StateEdits.size(); ++i) {
    auto *e = new QLineEdit(TabDS402);
    // Object names start at 43: index 0 becomes EditDS402_43 and index 1 becomes EditDS402_44. A
    // lookup by name has to add this offset.
    e->setObjectName(QStringLiteral("EditDS402_%1").arg(43 + i));
    e->setReadOnly(true);
    e->setAlignment(Qt::AlignCenter);
    e->setMaximumWidth(220);
    e->setText(QString::fromStdString(Cia402StateName(static_cast<int>(i))));
    Ds402StateEdits[i] = e;
    layout->addWidget(e);
  }
  layout->addStretch(1);
}

void TForm1::BuildStatusBar() {
  StatusBar1 = new TStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  setStatusBar(StatusBar1);
}

// Creates the timers as children of the window, with intervals in milliseconds, but neither starts
// nor connects them; both are needed before a tick has any effect.
void TForm1::BuildTimers() {
  auto timer = [this](const char *name, int ms) {
    auto *t = new QTimer(this);
    t->setObjectName(QLatin1String(name));
    t->setInterval(ms);
    return t;
  };
  Timer1 = timer("Timer1", 500);
  Timer2 = timer("Timer2", 1000);
  // The scope drain ticks every 10 ms, the pace its cadences are counted in
  // (labels and segment checks every 41st call, the memory check every
  // 200th). The worker brings a block every 16 ms: a 1 ms tick would wake the
  // window a thousand times a second, mostly for nothing, at a cost of half
  // the drawing budget.
  TimerScope = timer("TimerScope", 10);
  TimerCAN = timer("TimerCAN", 10);
}

// ---------------------------------------------------------------------------

TStatusBar::TStatusBar(QWidget *parent) : QStatusBar(parent) {
  // Minimum widths in pixels by panel index. If kPanelCount grows, extend this list too, or the
  // added panels get a minimum of 0.
  static constexpr int kWidths[kPanelCount] = {90, 80, 80, 180, 220};
  for (int i = 0; i < kPanelCount; ++i) {
    auto *p = new QLabel(this);
    p->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
    p->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    p->setMinimumWidth(kWidths[i]);
    p->setContentsMargins(4, 0, 4, 0);
    addWidget(p);
    panels_[static_cast<size_t>(i)] = p;
  }
  SetPanelText(2, QStringLiteral("OFFLINE"));
  SetPanelText(3, QStringLiteral("TX #: 0  Err #: 0"));
}

QString TStatusBar::PanelText(int i) const { return Panel(i)->text(); }

void TStatusBar::SetPanelText(int i, const QString &text) { Panel(i)->setText(text); }

// The panel labels do not handle the double click, so Qt passes it up to the bar. The signal
// carries no position, so a receiver cannot tell from it which panel was hit.
void TStatusBar::mouseDoubleClickEvent(QMouseEvent *event) {
  QStatusBar::mouseDoubleClickEvent(event);
  emit DoubleClicked();
}

} // namespace tavrin
