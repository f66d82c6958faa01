#include "app/ui/main_form.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QScreen>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <mutex>

#include "common/ui/page_tabs.h"
#include "common/language.h"
#include "app/program_version.h"
#include "common/var_alias.h"
#include "app/ui/about_box.h"
#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "common/ui/theme.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/can_recorder.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/settings.h"

namespace tavrin {

namespace {
constexpr int kDesignWidth = 1304;
constexpr int kDesignHeight = 816;
constexpr const char *kManualFile = "Manual_GorselFaskelQuimber_DS402_EN.PDF";
} // namespace

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tavrin"));
  QFont f = font();
  f.setPointSize(9);
  setFont(f);
  ProgramDir = QCoreApplication::applicationDirPath();

  BuildMenus();
  BuildPopupMenus();
  BuildLeftPanel();
  BuildRightPanel();
  auto *central = new QWidget(this);
  central->setObjectName(QStringLiteral("CentralPanel"));
  auto *layout = new QHBoxLayout(central);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(4);
  // The settings pages scroll: the panel leaves the drive info and the
  // direct commands the room they need at the window's first size.
  Panel1->setMinimumWidth(440);
  Panel1->setMaximumWidth(520);
  layout->addWidget(Panel1, 0);
  layout->addWidget(Panel2, 1);
  // Where the window is smaller than its panels can be laid out, it scrolls
  // as a whole rather than laying them over each other.
  auto *scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("CentralScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(central);
  scroll->viewport()->setAutoFillBackground(false);
  central->setAutoFillBackground(false);
  setCentralWidget(scroll);
  BuildIoTables();
  BuildDs402StateEdits();
  BuildDs402Panel(); // the CiA 402 panel around the state boxes
  BuildIoPanel();    // the I/O tab's live fields
  BuildStatusBar();
  BuildTimers();
  BuildDriveInfo(); // the drive info group box and the connect
  BuildPollFields(); // the poll's live fields; connects Timer1
  BuildDirectCommands(); // the direct commands, jog and value edits
  BuildGainsPage();      // the scope tab's gain page
  BuildSignalPages();    // the signal and BLDC Hall monitor pages
  BuildScopePage();      // the scope tab's chart and acquisition
  BuildCanMonitor();     // the CAN monitor page
  BuildModbusMonitor();  // the Modbus monitor page
  BuildFirmwareUpdate(); // firmware download and the module pages
  ConnectShellHandlers();
  // The communication session reports its errors in boxes of this window.
  SetCommMessageSink([this](const std::string &text, const std::string &caption) {
    MessageBox(QString::fromStdString(text), QString::fromStdString(caption),
               QMessageBox::Critical);
  });
  // The CAN adapter layer reports a missing library or a failed start with a
  // box of its own (what it is doing while an adapter starts or stops shows
  // in the "CAN Interface" popup, TConnection).
  SetCanMessageSink([this](const std::string &caption, const std::string &text) {
    MessageBox(QString::fromStdString(text), QString::fromStdString(caption),
               QMessageBox::Critical);
  });

  BuildDriveModelChoice();
  BuildParameterTransfer();
  BuildParamFileCommands(); // load, save, exports and compare
  BuildMotorPages(); // the motor and working-settings pages
  BuildDs402ParamPages(); // the DS402, DS301 and PROFIdrive pages
  BuildGearIoPages();   // the gear & impact and I/O pages
  BuildFeedbackPages(); // the feedback pages and encoder tools
  BuildWatchList();  // the watch list's menu and direct edit
  BuildCustomPages(); // the Variables tab and the customer pages
  BuildWizards();     // the model selection and the motor wizard
  // The gain-step table, the model list, the pick lists of the parameter
  // grids, the CAN monitor grids and the variable grid are filled here by
  // the features that build those controls.

  // The pages scroll where the window leaves them less room than they need
  // (the feedback box's pages too: beside the scope chart, they must not
  // make the chart's page taller than the window gives).
  for (QTabWidget *tabs : {ZRN_KV_SELECTION, PageControlTabs, PageControlFdb})
    for (int i = 0; i < tabs->count(); ++i)
      ScrollPageContents(tabs->widget(i));

  setMinimumSize(800, 600);
  resize(kDesignWidth, kDesignHeight);
  if (QScreen *s = screen()) {
    const QRect area = s->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
  // The poll and the clock run from the start to the exit; off line the poll
  // only shows the link counters.
  Timer1->start();
  Timer2->start();
}

TForm1::~TForm1() {
  SetCommMessageSink({});
  SetCanMessageSink({});
  SetCanPopupSink({});
}

void TForm1::ConnectShellHandlers() {
  connect(Exit1, &QAction::triggered, this, &QWidget::close);
  connect(Timer2, &QTimer::timeout, this, &TForm1::Timer2Timer);
  connect(About1, &QAction::triggered, this, &TForm1::About1Click);
  connect(CheckUpdate1, &QAction::triggered, this, &TForm1::CheckUpdate1Click);
  connect(RemoteSupport1, &QAction::triggered, this, &TForm1::RemoteSupport1Click);
  connect(Content1, &QAction::triggered, this, &TForm1::Content1Click);
  connect(ButtonDiag, &QPushButton::clicked, this, &TForm1::ButtonDiagClick);
  connect(MotWizButton, &QPushButton::clicked, this, &TForm1::MotWizButtonClick);
  connect(English1, &QAction::triggered, this, &TForm1::English1Click);
  connect(Chinese1, &QAction::triggered, this, &TForm1::Chinese1Click);
  connect(Korean1, &QAction::triggered, this, &TForm1::Korean1Click);
  connect(Dark1, &QAction::triggered, this, &TForm1::Dark1Click);
  connect(Light1, &QAction::triggered, this, &TForm1::Light1Click);
  connect(Classic1, &QAction::triggered, this, &TForm1::Classic1Click);
  connect(CheckParametersValues1, &QAction::triggered, this,
          &TForm1::CheckParametersValues1Click);
  connect(WarningonUnavailableObjects1, &QAction::triggered, this,
          &TForm1::WarningonUnavailableObjects1Click);
  connect(DisablePopuponDriveEmergency1, &QAction::triggered, this,
          &TForm1::DisablePopuponDriveEmergency1Click);
  connect(StoreParametersonWrite1, &QAction::triggered, this,
          &TForm1::StoreParametersonWrite1Click);
  connect(RefreshWatchData1, &QAction::triggered, this, &TForm1::RefreshWatchData1Click);
}

// ---------------------------------------------------------------------------
// Start-up

void TForm1::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  if (formShown_)
    return;
  formShown_ = true;
  FormShow();
}

void TForm1::FormShow() {
  // Caption with the program's version.
  SetProgramVersion(BuildFileVersion());
  setWindowTitle(QString::fromStdString(MainWindowCaption(BuildIsExperimental())));

  ActiveNodeId = Config.Interface == 0 ? 1 : Config.NodeId;

  // The scope, signal and hall charts build their series here, and the
  // background sampling timer starts (first after 100 ms, then every 16 ms):
  // both belong to the oscilloscope pages.
  InitScopeCharts();
  StartScopeWorker();

  ShowConnectionKind();

  // The drive model and configuration saved in the settings: the row of
  // Config.DriveModel; -1 (a name the tables lack) or a row past the list
  // selects the first model. The combo's change handler does not run.
  {
    const int row = FindSelectedModel();
    const QSignalBlocker block(DriveModel);
    DriveModel->setCurrentIndex(row < 0 || row >= DriveModel->count() ? 0 : row);
  }
  FillDriveConfigList();
  {
    const QString code =
        QString::number(static_cast<uint32_t>(Config.ConfigCode), 16).toUpper().rightJustified(
            3, QLatin1Char('0'));
    const int item = DriveConfig->findText(code, Qt::MatchExactly);
    const QSignalBlocker block(DriveConfig);
    DriveConfig->setCurrentIndex(item < 0 ? 0 : item);
  }
  ApplyDriveModel();

  ResetObjDefaults(); // the values and the user-variable table
  CanMonitorReset();

  if (!CommandLine.isEmpty()) {
    Lista_Mon->clear();
    LoadParamFile(CommandLine.first());
  }

  GetLocalAddresses();

  // The splash shows its start image for about 4 s and closes itself; the
  // rest of the start waits for it (modal).
  if (FormSplash) {
    FormSplash->Tag = 1;
    FormSplash->exec();
  }

  if (Config.CheckUpdates != 0)
    StartupUpdateCheck();

  if (QScreen *s = screen()) {
    const QSize screenSize = s->geometry().size();
    if (screenSize.width() < width() || screenSize.height() < height())
      setWindowState(windowState() | Qt::WindowMaximized);
  }

  TickThemeMenu();
  Language1->menuAction()->setVisible(true);
  TickLanguageMenu();
  ApplyLanguage();
  RefreshParameterPages();
  TickOptionMenu();
  SetTabVisible(TabSignal, true);
  Timer2Timer();
}

void TForm1::Timer2Timer() {
  const QLocale locale = QLocale::system();
  const QDateTime now = QDateTime::currentDateTime();
  // The long time format without its time-zone part.
  QString timeFormat = locale.timeFormat(QLocale::LongFormat);
  timeFormat.remove(QLatin1Char('t'));
  StatusBar1->SetPanelText(0, locale.toString(now.date(), QLocale::ShortFormat));
  StatusBar1->SetPanelText(1, locale.toString(now.time(), timeFormat.trimmed()));
}

// ---------------------------------------------------------------------------
// Exit

void TForm1::closeEvent(QCloseEvent *event) {
  // A long operation processes window messages between its steps; closing
  // under it would pull the window (and the link) away from a firmware
  // download or a scan half done. The close waits until it ends, then
  // happens by itself.
  if (!exiting_ && LongOperation::Running()) {
    event->ignore();
    if (!closePending_) {
      closePending_ = true;
      StatusBar1->showMessage(QStringLiteral("Closing when the running operation ends..."));
      QPointer<TForm1> self(this);
      LongOperation::WhenIdle([self] {
        if (!self)
          return;
        self->closePending_ = false;
        self->StatusBar1->clearMessage();
        self->close();
      });
    }
    return;
  }
  Exit1Click();
  event->accept();
}

void TForm1::Exit1Click() {
  if (exiting_)
    return;
  exiting_ = true;
  for (QTimer *t : {Timer1, Timer2, TimerScope, TimerCAN})
    t->stop();
  // The background sampling thread stops here, before the link closes: a
  // running acquisition ends (mode word 0 to the drive) and the thread is
  // joined.
  ShutdownScope();

  SaveSettings();
  // Waits until no transaction holds the link, and keeps it while the link
  // closes (the CAN popup and any box come after it is released). Nothing
  // goes to the drive.
  CloseCommunication(true);
  QCoreApplication::quit();
}

// ---------------------------------------------------------------------------
// Openers

void TForm1::About1Click() {
  if (AboutBox)
    AboutBox->exec();
}

void TForm1::MotWizButtonClick() {
  CollectParameterPages();
  ShowMotorWizard();
  RefreshParameterPages();
}

QString TForm1::ManualFilePath() const {
  return ProgramDir + QStringLiteral("/Help/") + QLatin1String(kManualFile);
}

void TForm1::Content1Click() {
  const QString path = ManualFilePath();
  if (!QFileInfo(path).isFile())
    return;
  const QUrl url = QUrl::fromLocalFile(path);
  if (OpenUrlHook)
    OpenUrlHook(url);
  else
    QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------
// Language, theme and options

void TForm1::ApplyLanguage() {
  ApplyLanguageTo(this);
  // The language's "Connect" fits the button only while no drive is connected.
  ShowConnectButtonCaption();
  if (TransferCancel)
    TransferCancel->setText(LangQText(263)); // "Cancel"
  ApplyScopeLanguage();
}

void TForm1::SetLanguageFromMenu(int language) {
  SelectLanguage(language);
  TickLanguageMenu();
  ApplyLanguage();
}

void TForm1::English1Click() { SetLanguageFromMenu(LangEnglish); }
void TForm1::Chinese1Click() { SetLanguageFromMenu(LangChinese); }
void TForm1::Korean1Click() { SetLanguageFromMenu(LangKorean); }

void TForm1::SetThemeFromMenu(int theme) {
  Dark1->setChecked(theme == ThemeDark);
  Light1->setChecked(theme == ThemeLight);
  Classic1->setChecked(theme == ThemeClassic);
  SelectTheme(this, theme);
}

void TForm1::Dark1Click() { SetThemeFromMenu(ThemeDark); }
void TForm1::Light1Click() { SetThemeFromMenu(ThemeLight); }
void TForm1::Classic1Click() { SetThemeFromMenu(ThemeClassic); }

void TForm1::TickThemeMenu() {
  for (QAction *a : {Dark1, Light1, Classic1})
    a->setChecked(false);
  switch (Config.Theme) {
  case ThemeLight:
    Light1->setChecked(true);
    break;
  case ThemeClassic:
    Classic1->setChecked(true);
    break;
  default:
    Dark1->setChecked(true);
    break;
  }
}

void TForm1::TickLanguageMenu() {
  for (QAction *a : {English1, Chinese1, Korean1})
    a->setChecked(false);
  switch (Config.Language) {
  case LangChinese:
    Chinese1->setChecked(true);
    break;
  case LangKorean:
    Korean1->setChecked(true);
    break;
  default:
    English1->setChecked(true);
    break;
  }
}

void TForm1::TickOptionMenu() {
  const FillingGuard filling;
  CheckParametersValues1->setChecked(Config.NoParametersCheck == 0);
  WarningonUnavailableObjects1->setChecked(Config.WarningOnUnavailableObjects != 0);
  DisablePopuponDriveEmergency1->setChecked(Config.DisablePopupOnDriveEmergency != 0);
  StoreParametersonWrite1->setChecked(Config.StoreParametersOnWrite != 0);
  RefreshWatchData1->setChecked(Config.RefreshWatchData != 0);
  // The Variables page ticks its "Send Variables" box here.
}

namespace {
// Flips a 0/1 option and ticks its item to match (`inverse`: the tick shows
// the setting's 0).
void FlipOption(int32_t &setting, QAction *item, bool inverse = false) {
  if (FillingControls)
    return;
  setting = setting != 0 ? 0 : 1;
  item->setChecked(inverse ? setting == 0 : setting != 0);
}
} // namespace

void TForm1::CheckParametersValues1Click() {
  FlipOption(Config.NoParametersCheck, CheckParametersValues1, true);
}
void TForm1::WarningonUnavailableObjects1Click() {
  FlipOption(Config.WarningOnUnavailableObjects, WarningonUnavailableObjects1);
}
void TForm1::DisablePopuponDriveEmergency1Click() {
  FlipOption(Config.DisablePopupOnDriveEmergency, DisablePopuponDriveEmergency1);
}
void TForm1::StoreParametersonWrite1Click() {
  FlipOption(Config.StoreParametersOnWrite, StoreParametersonWrite1);
}
void TForm1::RefreshWatchData1Click() {
  FlipOption(Config.RefreshWatchData, RefreshWatchData1);
}

// ---------------------------------------------------------------------------
// Helpers

namespace {
QTabWidget *TabWidgetOf(QWidget *page) {
  if (!page)
    return nullptr;
  auto *stack = qobject_cast<QStackedWidget *>(page->parentWidget());
  return stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
}
} // namespace

void TForm1::SetTabVisible(QWidget *page, bool visible) {
  if (QTabWidget *tabs = TabWidgetOf(page))
    SetTabShown(tabs, tabs->indexOf(page), visible);
}

bool TForm1::IsTabVisible(QWidget *page) {
  QTabWidget *tabs = TabWidgetOf(page);
  return TabShown(tabs, tabs ? tabs->indexOf(page) : -1);
}

void TForm1::SetTabText(QWidget *page, const QString &text) {
  if (QTabWidget *tabs = TabWidgetOf(page))
    tabs->setTabText(tabs->indexOf(page), text);
}

QMessageBox::StandardButton TForm1::MessageBox(const QString &text, const QString &caption,
                                               QMessageBox::Icon icon,
                                               QMessageBox::StandardButtons buttons) {
  // A box that comes up while a wait cursor shows (a connect, a transfer)
  // has the normal cursor while it waits for the user.
  struct NormalCursor {
    bool pushed = QApplication::overrideCursor() != nullptr;
    NormalCursor() {
      if (pushed)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursor() {
      if (pushed)
        QApplication::restoreOverrideCursor();
    }
  } normal;
  if (MessageBoxHook)
    return MessageBoxHook(text, caption, icon, buttons);
  QMessageBox box(icon, caption, text, buttons, this);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace tavrin
