// The main window: start-up and exit order, its components, the menus
// ticked from the settings, the clock, the manual, and the guard that keeps
// long operations from starting twice or being closed under.

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "common/language.h"
#include "app/program_version.h"
#include "app/ui/about_box.h"
#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "common/ui/theme.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/comm.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "platform/paths.h"
#include "tests/support/main_window.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

using test::App;
using test::Pump;

// Closes every modal box that comes up while it lives, counting them.
class ModalCloser {
public:
  // A modal box runs its own event loop inside the call that opened it, so the code that opened it
  // cannot go on to close it. A timer still fires in that nested loop, which is why the closing is
  // done from here.
  ModalCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (QWidget *w = QApplication::activeModalWidget()) {
        // Counted for each close call, not for each box: a box that stayed up after close() would
        // be counted again 5 ms later.
        ++count_;
        w->close();
      }
    });
    timer_.start();
  }
  int Count() const { return count_; }

private:
  // Owned by value, so the callback that captures `this` stops together with the object.
  QTimer timer_;
  int count_ = 0;
};

// Tests here call WriteSettings first and Start second, since StartUp has to find the file on
// disk. Start leaves the window hidden; a test that needs the first-show steps calls show() itself
// and then Pump.
class MainFormTest : public ::testing::Test {
protected:
  // Writes a settings file made from the defaults and `edit`, then spoils
  // Config so that only loading the file can bring those values back.
  template <class Edit> void WriteSettings(Edit edit) {
    std::memset(&Config, 0, sizeof Config);
    DefaultSettings();
    // Set before `edit` runs, so a test can still override it.
    Config.CheckUpdates = 0;
    edit(Config);
    ASSERT_TRUE(SaveSettings());
    // Every byte becomes 0x5A, so a 32-bit field such as NoParametersCheck reads 0x5A5A5A5A, which
    // no test writes. A start that skipped the load would show up as a wrong value, not as a lucky
    // default.
    std::memset(&Config, 0x5A, sizeof Config);
  }

  static Struct_CONFIG SettingsOnDisk() { return test::SettingsOnDisk(); }

  void Start(const QStringList &args = {}) {
    StartUp(App(), args);
    ASSERT_NE(Form1, nullptr);
    // Both values are set after StartUp has made the forms and before any show(). The directory is
    // where the manual test later puts its Help folder.
    Form1->ProgramDir = QString::fromStdString(dir_.path());
    FormSplash->TickIntervalMs = 1; // the modal splash closes at once
  }

  // Runs before the fixture's members are destroyed, so the forms are released while the temporary
  // directory and the environment override still exist.
  void TearDown() override { ReleaseAll(); }

  // Must stay declared before xdg_, whose initializer reads dir_.path(). Destruction goes the
  // other way round, so the override ends before the directory object does.
  test::TempDir dir_;
  test::ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path()};
};

// Follows one whole session in order: hidden after the start, the first show with the splash, menu
// changes held in memory, then the exit that writes them. Later checks rely on the state left by
// the earlier ones.
TEST_F(MainFormTest, StartsFromTheSettingsAndSavesTheChangesAtExit) {
  WriteSettings([](Struct_CONFIG &c) {
    c.Theme = ThemeLight;
    c.Language = LangKorean;
    c.Interface = 2;
    c.NodeId = 5;
    c.NoParametersCheck = 1;
    c.RefreshWatchData = 1;
  });
  const int32_t txBefore = CommTxCount.load();
  // A cached value that the start must set back to its default.
  SetObjValue(Row::Error_Register, DrvObjTable[Row::Error_Register].Default + 1);

  Start();
  // The settings and the look come before any window: the window was made
  // with the loaded settings in force.
  EXPECT_EQ(Config.Theme, ThemeLight);
  EXPECT_EQ(CurrentTheme(), ThemeLight);
  EXPECT_FALSE(Form1->FormShown());
  EXPECT_EQ(Form1->objectName(), QStringLiteral("Form1"));

  // The splash is modal: the rest of the start waits until it has closed
  // itself.
  int splashTicks = 0;
  // Starts as true so that the EXPECT_FALSE below also fails if the splash timer never ticked;
  // splashModal starts as false for the same reason.
  bool splashModal = false, themeTickedUnderSplash = true;
  QObject::connect(FormSplash->Timer1, &QTimer::timeout, Form1, [&] {
    // The first tick alone takes the samples, but the increment happens on every tick, so the
    // counter still ends as the total.
    if (splashTicks++ > 0)
      return;
    splashModal = QApplication::activeModalWidget() == FormSplash;
    themeTickedUnderSplash = Form1->Light1->isChecked();
  });
  // Returns after the splash has come and gone: its modal loop runs inside this call, and the slot
  // above fires in that loop.
  Form1->show();
  EXPECT_FALSE(FormSplash->isVisible());
  EXPECT_TRUE(splashModal);
  EXPECT_FALSE(themeTickedUnderSplash);
  // With this interval of 1 ms the first tick finds the splash still up and the second one is the
  // last.
  EXPECT_EQ(splashTicks, 2);
  Pump();
  ASSERT_TRUE(Form1->FormShown());
  SetProgramVersion(BuildFileVersion());
  EXPECT_EQ(Form1->windowTitle().toStdString(),
            std::string(BuildIsExperimental() ? "Tavrin Experimental" : "Tavrin") +
                " - Release " + ProgramVersion + "  (Build: " + ProgramBuild + ")");
  // From here on the checks trace the file's values into the window: NodeId 5 becomes the active
  // node, and Interface 2 gives the "Ethernet" caption, shows the Modbus page and hides the CAN
  // page.
  EXPECT_EQ(ActiveNodeId.load(), 5);
  EXPECT_EQ(Form1->INTERFACE_TYPE->text(), QStringLiteral("Ethernet"));
  EXPECT_TRUE(TForm1::IsTabVisible(Form1->TabMODMon));
  EXPECT_FALSE(TForm1::IsTabVisible(Form1->TabCANMon));
  // The row was set to its default plus one before the start, so equality here means that the
  // start really rewrote it.
  EXPECT_EQ(GetObjValue(Row::Error_Register), DrvObjTable[Row::Error_Register].Default);
  EXPECT_TRUE(Form1->Light1->isChecked());
  EXPECT_TRUE(Form1->Korean1->isChecked());
  EXPECT_FALSE(Form1->CheckParametersValues1->isChecked()); // ticked when the check is on
  EXPECT_TRUE(Form1->RefreshWatchData1->isChecked());
  EXPECT_FALSE(Form1->StoreParametersonWrite1->isChecked());
  EXPECT_EQ(Form1->File1->title(), LangQText(10, LangKorean));
  EXPECT_EQ(Form1->StatusBar1->PanelText(2), QStringLiteral("OFFLINE"));
  // The offscreen screen is smaller than the window's design size.
  EXPECT_TRUE(Form1->windowState() & Qt::WindowMaximized);

  // Menu changes live in memory until the exit.
  Form1->English1->trigger();
  Form1->StoreParametersonWrite1->trigger();
  // This item is the inverse of its setting: the file had NoParametersCheck at 1, so the item was
  // unticked; triggering it ticks it, and 0 is what the exit saves.
  Form1->CheckParametersValues1->trigger();
  EXPECT_EQ(Form1->File1->title(), QStringLiteral("File"));
  // The captions are already English while the file still says Korean, which separates applying a
  // language from saving it.
  EXPECT_EQ(SettingsOnDisk().Language, LangKorean);

  // Exit closes the window but does not destroy the form. Form1 stays valid until ReleaseAll, so
  // its state can still be read below.
  Form1->Exit1->trigger();
  Pump();
  EXPECT_TRUE(Form1->Exiting());
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_FALSE(Form1->Timer2->isActive());
  const Struct_CONFIG saved = SettingsOnDisk();
  EXPECT_EQ(saved.Language, LangEnglish);
  EXPECT_EQ(saved.StoreParametersOnWrite, 1);
  EXPECT_EQ(saved.NoParametersCheck, 0);
  EXPECT_EQ(saved.Theme, ThemeLight);
  EXPECT_EQ(saved.NodeId, 5);
  EXPECT_EQ(CommTxCount.load(), txBefore); // nothing was sent to a drive
}

// The first four fields go into the settings file; the rest is what the window must show for them.
struct TickCase {
  int theme, language, interface, nodeId;
  const char *themeItem, *languageItem;
  int activeNode;
  const char *kindText;
};

class MainFormTickTest : public MainFormTest, public ::testing::WithParamInterface<TickCase> {};

TEST_P(MainFormTickTest, MenusAndNodeFollowTheSettings) {
  const TickCase tc = GetParam();
  WriteSettings([&](Struct_CONFIG &c) {
    c.Theme = tc.theme;
    c.Language = tc.language;
    c.Interface = tc.interface;
    c.NodeId = tc.nodeId;
  });
  Start();
  Form1->show();
  Pump();
  // The theme and language items are separate groups, so exactly two of these six must be ticked
  // in each case.
  for (const char *item : {"Dark1", "Light1", "Classic1", "English1", "Chinese1", "Korean1"}) {
    auto *a = Form1->findChild<QAction *>(QLatin1String(item));
    ASSERT_NE(a, nullptr) << item;
    const bool expected =
        std::strcmp(item, tc.themeItem) == 0 || std::strcmp(item, tc.languageItem) == 0;
    EXPECT_EQ(a->isChecked(), expected) << item;
  }
  EXPECT_TRUE(Form1->Language1->menuAction()->isVisible());
  EXPECT_EQ(ActiveNodeId.load(), tc.activeNode);
  EXPECT_EQ(Form1->INTERFACE_TYPE->text(), QLatin1String(tc.kindText));
  EXPECT_EQ(TForm1::IsTabVisible(Form1->TabCANMon), tc.interface == 3);
  // The logo: on its plate in the dark look, see-through in the others.
  auto *logo = Form1->findChild<QLabel *>(QStringLiteral("Image2"));
  ASSERT_NE(logo, nullptr);
  const QImage image = logo->pixmap().toImage();
  ASSERT_FALSE(image.isNull());
  const bool dark = std::strcmp(tc.themeItem, "Dark1") == 0;
  // The corner pixel tells the plate from transparency: alpha 255 in the dark look, 0 in the
  // others. The centre belongs to the logo itself and has to be opaque in all of them.
  EXPECT_EQ(qAlpha(image.pixel(0, 0)), dark ? 255 : 0);
  EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, MainFormTickTest,
    ::testing::Values(TickCase{0, 0, 1, 9, "Dark1", "English1", 9, "Serial"},
                      TickCase{7, 5, 0, 5, "Dark1", "English1", 1, "Service"}, // service: node 1
                      TickCase{2, 1, 3, 12, "Classic1", "Chinese1", 12, "CAN"},
                      TickCase{1, 2, 9, 3, "Light1", "Korean1", 3, "???"}),
    [](const ::testing::TestParamInfo<TickCase> &info) {
      // Test names may hold only letters, digits and underscores, and must be unique; the index
      // gives Case0 to Case3.
      return "Case" + std::to_string(info.index);
    });

TEST_F(MainFormTest, ComponentsCarryTheirNamesAndCaptions) {
  WriteSettings([](Struct_CONFIG &) {});
  Start();

  // findChild searches the whole tree below the form, so this proves that each name exists, not
  // which parent holds it.
  for (const char *name :
       {"MainMenu1", "File1", "Open2", "Save2", "Export1", "extFile1", "VarnelCANMonitor1",
        "extFile2", "ComparewithFile1", "Exit1", "Option1", "Theme1", "Language1",
        "CheckParametersValues1", "WarningonUnavailableObjects1",
        "DisablePopuponDriveEmergency1", "StoreParametersonWrite1", "RefreshWatchData1",
        "uningProcedure1", "CustomWindow1", "N2", "Content1", "RemoteSupport1", "CheckUpdate1",
        "WiringCheck1", "About1", "PopupMenu1", "PopupMenu2", "PopupMenu3", "PopupMenu4",
        "PopupMenu5", "Panel1", "GroupBox1", "Panel5", "ButtonRead", "ButtonWrite", "ButtonLoad",
        "ButtonSave", "MotWizButton", "Panel8", "DriveModel", "DriveConfig", "DriveSelect",
        "GroupBox3", "Lista_Mon", "Panel2", "Panel3", "GroupBox6", "ButtonDiag", "GroupBox2",
        "Panel4", "StatusBar1", "GroupBox9", "GroupBox10", "I0", "I11", "LABEL_B0_IN11",
        "B1_I7", "LABEL_B1_IN7", "O7", "LABEL_B0_OUT7", "B1_O7", "LABEL_B1_OUT7",
        "EditDS402_43", "EditDS402_51"})
    EXPECT_NE(Form1->findChild<QObject *>(QLatin1String(name)), nullptr) << name;

  // Lamp and label tables: entry i of both belongs to signal i.
  EXPECT_EQ(Form1->InputLeds[11]->objectName(), QStringLiteral("I11"));
  EXPECT_EQ(Form1->InputLabels[11]->objectName(), QStringLiteral("LABEL_B0_IN11"));
  EXPECT_EQ(Form1->Bank1OutputLeds[3]->objectName(), QStringLiteral("B1_O3"));
  EXPECT_EQ(Form1->Bank1OutputLabels[3]->objectName(), QStringLiteral("LABEL_B1_OUT3"));
  // The edits are numbered from 43, so entry 8 is 43 + 8 = 51.
  EXPECT_EQ(Form1->Ds402StateEdits[8]->objectName(), QStringLiteral("EditDS402_51"));

  // Pages in order, with their captions ("&&" shows as one "&").
  struct Page {
    const char *name, *caption;
  };
  // The count is asserted first because widget(i) returns null past the last page and would be
  // dereferenced. A failed assertion leaves this lambda only, so the other tab control is still
  // checked.
  const auto checkPages = [](QTabWidget *tabs, std::initializer_list<Page> pages) {
    ASSERT_EQ(tabs->count(), static_cast<int>(pages.size()));
    int i = 0;
    for (const Page &p : pages) {
      EXPECT_EQ(tabs->widget(i)->objectName(), QLatin1String(p.name));
      // tabText returns the stored text, so the doubled ampersand is expected here in full.
      EXPECT_EQ(tabs->tabText(i), QString::fromUtf8(p.caption)) << p.name;
      ++i;
    }
  };
  // Two pages share the caption "Working Settings"; the object name is what tells them apart.
  checkPages(Form1->ZRN_KV_SELECTION,
             {{"TabSheet1", "Working Settings"},
              {"TabCKDIRWS", "Working Settings"},
              {"TabSheet6", "Motor"},
              {"TabSheet3", "Feedback"},
              {"TabSheet7", "Electric Gear && Impact"},
              {"TabSheet8", "I/O"},
              {"TabSheet2", "DS301"},
              {"TabVarAlias", "Variables"},
              {"TabSheetKZ8", "KZ8 Configuration"},
              {"TabSheet5", "Store/Restore"},
              {"TabSheetZRN00", "ZRN00 Configuration"}});
  checkPages(Form1->PageControlTabs, {{"TabScope", "Scope Monitor"},
                                      {"TabSignal", "Signal Monitor"},
                                      {"TabIO", "I/O"},
                                      {"TabFeedback", "Feedback"},
                                      {"TabDS402", "DS 402"},
                                      {"TabEtherCAT", "EtherCAT"},
                                      {"TabEthernet", "Ethernet"},
                                      {"TabCANMon", "CAN Monitor"},
                                      {"TabBLDCHall", "BLDC Hall Sensors Monitor"},
                                      {"TabProfiNET", "ProfiNET"},
                                      {"TabPowerlink", "Powerlink"},
                                      {"TabProfiDrive", "PROFIDrive"},
                                      {"TabMODMon", "Modbus Monitor"}});

  // Timers: the poll and the clock run from the start, off line too.
  struct TimerCase {
    QTimer *timer;
    const char *name;
    int ms;
    bool active;
  };
  // The window is not shown in this test, so the two active timers must have been started by
  // StartUp and not by the first show.
  for (const TimerCase &t : {TimerCase{Form1->Timer1, "Timer1", 500, true},
                             TimerCase{Form1->Timer2, "Timer2", 1000, true},
                             // The drain ticks every 10 ms.
                             TimerCase{Form1->TimerScope, "TimerScope", 10, false},
                             TimerCase{Form1->TimerCAN, "TimerCAN", 10, false}}) {
    EXPECT_EQ(t.timer->objectName(), QLatin1String(t.name));
    EXPECT_EQ(t.timer->interval(), t.ms) << t.name;
    EXPECT_EQ(t.timer->isActive(), t.active) << t.name;
  }
}

TEST_F(MainFormTest, ClockShowsTodayInTheStatusBar) {
  WriteSettings([](Struct_CONFIG &) {});
  Start();
  // Marker texts: once they are gone, a clock tick must have written the panels.
  Form1->StatusBar1->SetPanelText(0, QStringLiteral("x"));
  Form1->StatusBar1->SetPanelText(1, QStringLiteral("x"));
  Form1->Timer2->setInterval(1);
  Form1->Timer2->start();
  QElapsedTimer waited;
  waited.start();
  // Leaves at the first change of the time panel, or after two seconds, so a dead clock fails the
  // checks below instead of hanging the run.
  while (Form1->StatusBar1->PanelText(1) == QStringLiteral("x") && waited.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  EXPECT_EQ(Form1->StatusBar1->PanelText(0),
            QLocale::system().toString(QDate::currentDate(), QLocale::ShortFormat));
  const QString time = Form1->StatusBar1->PanelText(1);
  EXPECT_NE(time, QStringLiteral("x"));
  EXPECT_EQ(time.count(QLatin1Char(':')), 2) << time.toStdString(); // with seconds
}

TEST_F(MainFormTest, OptionItemsFlipTheirSettingOnlyOutsideAFill) {
  WriteSettings([](Struct_CONFIG &) {});
  Start();
  Form1->show();
  Pump();
  struct OptionCase {
    QAction *item;
    int32_t *setting;
    // True where a tick means that the setting is 0, as with NoParametersCheck.
    bool inverse;
  };
  for (const OptionCase &o :
       {OptionCase{Form1->CheckParametersValues1, &Config.NoParametersCheck, true},
        OptionCase{Form1->WarningonUnavailableObjects1, &Config.WarningOnUnavailableObjects,
                   false},
        OptionCase{Form1->DisablePopuponDriveEmergency1, &Config.DisablePopupOnDriveEmergency,
                   false},
        OptionCase{Form1->StoreParametersonWrite1, &Config.StoreParametersOnWrite, false},
        OptionCase{Form1->RefreshWatchData1, &Config.RefreshWatchData, false}}) {
    // The expected value is derived from the current one, so the test does not depend on the
    // defaults. For NoParametersCheck at 0, the trigger gives 1 and the item loses its tick.
    const int32_t before = *o.setting;
    o.item->trigger();
    EXPECT_EQ(*o.setting, before ? 0 : 1) << o.item->objectName().toStdString();
    EXPECT_EQ(o.item->isChecked(), o.inverse ? *o.setting == 0 : *o.setting != 0);
    // This flag marks that the program itself is filling the controls. A trigger under it must
    // leave the setting as the first trigger left it.
    FillingControls = true;
    o.item->trigger();
    // Cleared before the next item, because the flag is global and would block that item's first
    // trigger as well.
    FillingControls = false;
    EXPECT_EQ(*o.setting, before ? 0 : 1) << "changed during a fill";
  }
}

TEST_F(MainFormTest, ThemeChangeWaitsForTheNextStart) {
  WriteSettings([](Struct_CONFIG &c) { c.Theme = 7; }); // stored out of range: dark
  Start();
  Form1->show();
  Pump();
  // Made after the first show, so the splash, which is modal too, is not counted.
  ModalCloser closer;
  Form1->Dark1->trigger(); // the theme in force: no notice
  EXPECT_EQ(closer.Count(), 0);
  // The notice is modal, so this call returns once the closer has shut it; the count is already
  // final on the next line.
  Form1->Classic1->trigger();
  EXPECT_EQ(closer.Count(), 1);
  EXPECT_EQ(Config.Theme, ThemeClassic);
  EXPECT_TRUE(Form1->Classic1->isChecked());
  EXPECT_FALSE(Form1->Dark1->isChecked());
  EXPECT_EQ(CurrentTheme(), ThemeDark);
  // Back to the look in force: nothing to restart for.
  Form1->Dark1->trigger();
  // The notice depends on the look in force, not on the previous choice: going from Classic to
  // Dark changes the setting, but Dark is what the window already wears.
  EXPECT_EQ(closer.Count(), 1);
  EXPECT_EQ(Config.Theme, ThemeDark);
  EXPECT_TRUE(Form1->Dark1->isChecked());
}

TEST_F(MainFormTest, DriveInfoFitsEveryLanguageAndConnectionKindAtTheDesignSize) {
  WriteSettings([](Struct_CONFIG &c) { c.CanBoard = 1; }); // CAN status lamps shown
  Start();
  Form1->show();
  Pump();
  // The window comes up maximized on the small offscreen screen, so that state is cleared before
  // the size is set.
  Form1->setWindowState(Qt::WindowNoState);
  Form1->resize(1304, 816);
  Pump();
  auto *scroll = Form1->GroupBox6->findChild<QScrollArea *>(QStringLiteral("ScrollBox1"));
  ASSERT_NE(scroll, nullptr);
  // Three languages by four connection kinds give twelve layouts, all in the same window, so each
  // one also has to recover from the one before it.
  for (int language : {LangEnglish, LangChinese, LangKorean})
    for (int kind = 0; kind <= 3; ++kind) {
      SelectLanguage(language);
      Form1->ApplyLanguage();
      Config.Interface = kind;
      Form1->ShowConnectionKind();
      // Layout changes are carried out by posted events; sizes read before these are processed
      // would belong to the previous combination.
      Pump();
      const std::string at = "language " + std::to_string(language) + " kind " +
                             std::to_string(kind);
      EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << at;
      EXPECT_FALSE(scroll->verticalScrollBar()->isVisible()) << at;
      // Buttons hidden for the current kind are skipped, since their geometry says nothing about
      // the fit.
      for (QPushButton *b : Form1->GroupBox6->findChildren<QPushButton *>())
        if (b->isVisibleTo(Form1->GroupBox6)) {
          // A button narrower than its size hint would cut its caption, even when no scroll bar
          // appears.
          EXPECT_GE(b->width(), b->sizeHint().width()) << at << " " << b->objectName().toStdString();
          // Wholly inside the scroll box's view.
          const QRect inView(b->mapTo(scroll->viewport(), QPoint(0, 0)), b->size());
          EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
              << at << " " << b->objectName().toStdString();
        }
    }
}

TEST_F(MainFormTest, ManualOpensOnlyWhenItIsThere) {
  WriteSettings([](Struct_CONFIG &) {});
  Start();
  std::vector<QUrl> opened;
  // Stands in for the real opening and records each address, so the test can tell "not opened"
  // from "opened with the wrong path".
  Form1->OpenUrlHook = [&](const QUrl &u) { opened.push_back(u); };
  ModalCloser closer;

  Form1->Content1->trigger();
  EXPECT_TRUE(opened.empty());
  EXPECT_EQ(closer.Count(), 0); // nothing reported

  ASSERT_TRUE(platform::MakeDirs(dir_ / "Help"));
  const std::string manual = dir_ / "Help/Manual_GorselFaskelQuimber_DS402_EN.PDF";
  // The temporary stream is closed at the end of this statement, so the file is complete on disk
  // before the menu item looks for it.
  std::ofstream(manual) << "%PDF";
  Form1->Content1->trigger();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl::fromLocalFile(QString::fromStdString(manual)));
}

TEST_F(MainFormTest, CanAdapterFailuresReachTheUserAsBoxes) {
  WriteSettings([](Struct_CONFIG &c) {
    c.Interface = 3;
    c.CanBoard = 5;
  });
  Start();
  std::vector<QString> boxes;
  // Answers in place of a real box, which would block the test in its modal loop.
  Form1->MessageBoxHook = [&](const QString &text, const QString &, QMessageBox::Icon icon,
                              QMessageBox::StandardButtons) {
    EXPECT_EQ(icon, QMessageBox::Critical);
    boxes.push_back(text);
    return QMessageBox::Ok;
  };
  // No adapter library where the loader looks: the start is refused with
  // boxes on the window, not lines on standard error.
  test::ScopedEnv libs{"TAVRIN_CAN_LIB_PATH", dir_.path()};
  // True is the result for a refused start.
  EXPECT_TRUE(OpenCommunication());
  ASSERT_FALSE(boxes.empty());
  // More than one box may come up on the way, so the last one is compared and the number is left
  // open.
  EXPECT_EQ(boxes.back(), QStringLiteral("Error Opening CAN Interface!"));
  CloseCommunication(true);
}

TEST(LongOperationTest, ASecondStartIsRefusedUntilTheFirstEnds) {
  {
    LongOperation first;
    ASSERT_TRUE(first);
    EXPECT_TRUE(LongOperation::Running());
    // Made while `first` is alive, so it holds nothing and tests as false. It is also destroyed
    // before `first`, and neither its life nor its end may clear the running state.
    LongOperation second;
    EXPECT_FALSE(second);
    EXPECT_TRUE(LongOperation::Running()); // a refused start ends nothing
  }
  EXPECT_FALSE(LongOperation::Running());
  LongOperation again;
  EXPECT_TRUE(again);
}

TEST(LongOperationTest, WhenIdleRunsFromTheEventLoopAfterTheOperation) {
  int runs = 0;
  {
    LongOperation op;
    LongOperation::WhenIdle([&] { ++runs; });
    // The event loop turns while the operation is still alive, which must not be enough to release
    // the callback.
    Pump();
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 0); // not from inside the handler that ends the operation
  Pump();
  EXPECT_EQ(runs, 1);
  // A further turn of the loop shows that the callback was dropped after its single run.
  Pump();
  EXPECT_EQ(runs, 1);
}

TEST_F(MainFormTest, CloseDuringALongOperationWaitsForItsEnd) {
  WriteSettings([](Struct_CONFIG &c) { c.Language = LangEnglish; });
  Start();
  Form1->show();
  Pump();
  // Changes the language in memory only. The file keeps English until a real exit, which makes it
  // the witness for whether the exit steps have run.
  Form1->Chinese1->trigger();
  {
    LongOperation op;
    ASSERT_TRUE(op);
    // Refused but remembered: the window stays up with ClosePending set, and nothing is saved yet.
    Form1->close();
    Form1->close(); // asked twice: still one close afterwards
    Pump();
    EXPECT_TRUE(Form1->isVisible());
    EXPECT_TRUE(Form1->ClosePending());
    EXPECT_FALSE(Form1->Exiting());
    EXPECT_EQ(SettingsOnDisk().Language, LangEnglish);
  }
  // The operation ended with the scope above; the remembered close is carried out from the event
  // loop, so it needs this turn.
  Pump();
  EXPECT_FALSE(Form1->isVisible());
  EXPECT_TRUE(Form1->Exiting());
  EXPECT_FALSE(Form1->ClosePending());
  EXPECT_EQ(SettingsOnDisk().Language, LangChinese);
}

TEST_F(MainFormTest, RegistryMakesEachFormOnceMainWindowFirst) {
  WriteSettings([](Struct_CONFIG &) {});
  // Taken as a baseline, so top-level widgets left over from elsewhere in the process do not
  // disturb the comparison at the end.
  const auto before = QApplication::topLevelWidgets().size();
  Start();
  TForm1 *first = Form1;
  ASSERT_NE(AboutBox, nullptr);
  ASSERT_NE(FormSplash, nullptr);
  ASSERT_NE(FormMsg, nullptr);
  // The dialogs belong to the main window.
  EXPECT_EQ(AboutBox->parentWidget(), first);
  ReleaseAll();
  EXPECT_EQ(Form1, nullptr);
  EXPECT_EQ(AboutBox, nullptr);
  // The global pointers are null as soon as ReleaseAll returns; the widgets are counted after the
  // pending events have been processed.
  Pump();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

} // namespace
} // namespace tavrin
