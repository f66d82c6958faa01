// The main window's parameter-file commands: Load and Save from their button
// and menu items with the dialogs' titles and remembered folders, the boxes
// of a refused load and of failed writes, the exports' boxes, the compare in
// the message list, and a parameter file named on the command line.

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "app/param_file.h"
#include "app/param_lists.h"
#include "common/ui/form_msg.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "common/model_adaptation.h"
#include "common/ui/theme.h"
#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/main_window.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

// Runs the load, save, export and compare commands of the main window on real files in a temporary
// folder, with hooks answering the file dialogs and message boxes. A test writes a file, puts its
// path in answer, triggers a button or menu item, and then looks at the recorded boxes and
// dialogs, the object cache, the watch list and the remembered folders. A Box also keeps whether
// the poll timer ran at the moment the message came up. The second fixture passes the path as a
// start argument instead and follows the window until it is shown.
struct Box {
  QString text;
  QString caption;
  QMessageBox::Icon icon;
  bool pollRunning;
};

// Binary mode keeps the carriage returns that the format uses. A file that does not exist reads as
// an empty string, so a comparison with the expected text fails instead of throwing.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary and closes at the end of the statement, so the file is complete before
// the next line loads it.
void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The smallest complete file: the head line, one watched row, the section name and one value.
// Numbers are hexadecimal, so row 000e, Max_Current, gets 4b0, which is 1200.
const std::string kGoodFile = "GORSEL VODARU\r\n000e\r\nDRV_OBJ\r\n000e 000004b0\r\n";

// Builds the form directly, without the program's start, so the tests set the cache, the watch
// list and the folders themselves.
class ParamFileFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetObjDefaults();
    WatchCount = 0;
    // Config outlives a test. Without this, a dialog could open in the folder that an earlier test
    // left behind.
    SetFieldText(Config.LoadDir, std::string());
    SetFieldText(Config.SaveDir, std::string());
    form = std::make_unique<TForm1>();
    msg = std::make_unique<TFormMsg>();
    // FormMsg is a plain global pointer and msg keeps the ownership, which is why TearDown has to
    // clear the pointer before the fixture frees the window.
    FormMsg = msg.get();
    form->MessageBoxHook = [this](const QString &text, const QString &caption, QMessageBox::Icon icon,
                                  QMessageBox::StandardButtons) {
      // The timer is read inside the hook, while the command is still running; after the command
      // it is expected to be active again.
      boxes.push_back({text, caption, icon, form->Timer1->isActive()});
      return QMessageBox::Ok;
    };
    form->FileDialogHook = [this](QFileDialog *d) {
      dialogs.push_back(d);
      // The folder is copied at once, because the form can use the same dialog again and its
      // directory then moves on.
      dialogDirs.push_back(d->directory().absolutePath());
      return answer;
    };
    // Replaces the waits of the file routines with nothing, so refused loads do not slow the tests
    // down.
    ParamFileSleepHook = [](int) {};
    ASSERT_TRUE(QDir().mkpath(Q(dir.path() + "/sub")));
  }
  void TearDown() override {
    ParamFileSleepHook = {};
    // The write hook is global as well. Left in place, it would make the writes of a later test
    // fail.
    ParamFileWriteHook = {};
    FormMsg = nullptr;
    form.reset();
    ResetObjDefaults();
    ResetObjValuesToInitial();
    WatchCount = 0;
  }
  static QString Q(const std::string &s) { return QString::fromStdString(s); }
  // Files lie one level below the folder the dialogs start in, so a remembered folder that moved
  // can be told from one that stayed.
  std::string Path(const std::string &name) const { return dir.path() + "/sub/" + name; }

  test::TempDir dir;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TFormMsg> msg;
  std::vector<Box> boxes;
  std::vector<QFileDialog *> dialogs;
  std::vector<QString> dialogDirs;
  QString answer; // the dialogs' choice; empty: Cancel
};

TEST_F(ParamFileFormTest, LoadFromTheButtonAndTheMenusTakesTheFileAndItsFolder) {
  WriteFile(Path("p.gscfg"), kGoodFile);
  // The button and both menu items must behave alike, so each goes through the same checks from a
  // fresh state.
  const std::function<void()> triggers[] = {[this] { form->ButtonLoad->click(); },
                                            [this] { form->Open2->trigger(); },
                                            [this] { form->LoadParameters1->trigger(); }};
  for (const auto &trigger : triggers) {
    ResetObjDefaults();
    WatchCount = 0;
    form->Lista_Mon->clear();
    // Set back for each trigger: the change to the "sub" folder checked below is then the work of
    // this trigger and not of the one before.
    SetFieldText(Config.LoadDir, dir.path() + "/");
    dialogs.clear();
    dialogDirs.clear();
    answer = Q(Path("p.gscfg"));
    trigger();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->windowTitle(), "Open Configuration File");
    EXPECT_EQ(dialogs[0]->defaultSuffix(), "gscfg");
    EXPECT_EQ(dialogDirs[0], Q(dir.path()));
    EXPECT_EQ(GetObjValue(Row::Max_Current), 1200);
    ASSERT_EQ(form->Lista_Mon->count(), 1);
    EXPECT_TRUE(form->Lista_Mon->item(0)->text().contains("Max_Current"));
    EXPECT_EQ(FieldText(Config.LoadDir), dir.path() + "/sub/");
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_TRUE(boxes.empty());
  }
  // Cancel loads nothing.
  ResetObjDefaults();
  answer.clear();
  form->ButtonLoad->click();
  // 1000 is the default restored just above; a load in spite of Cancel would have made it 1200.
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1000);
}

TEST_F(ParamFileFormTest, ALongFolderIsCutAt255BytesOnACharacterBoundary) {
  // Folders of 2-byte characters, one shifted by a byte: a cut at byte 255
  // falls inside a character in one of them.
  for (const char *shift : {"", "_"}) {
    std::string folder = dir.path() + "/" + shift;
    // Each turn adds five bytes, two characters of two bytes and a slash, until the path is well
    // beyond the 255 that are kept.
    while (folder.size() < 300)
      folder += "\xC3\xA4\xC3\xB6/"; // "äö/"
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(folder.c_str())));
    const std::string name = folder + "a.gscfg";
    WriteFile(name, kGoodFile);
    answer = QString::fromUtf8(name.c_str());
    form->ButtonLoad->click();
    const std::string kept = FieldText(Config.LoadDir);
    EXPECT_LE(kept.size(), 255u);
    // The repeated part has no character longer than two bytes, so going back to a character
    // boundary costs one byte at most: 255 or 254 remain.
    EXPECT_GE(kept.size(), 254u);
    EXPECT_EQ(folder.compare(0, kept.size(), kept), 0);
    // Half a character would decode to a replacement character and encode to other bytes, so the
    // round trip gives the same string only for whole ones.
    EXPECT_EQ(QString::fromUtf8(kept.c_str()).toUtf8().toStdString(), kept); // whole characters
  }
}

TEST_F(ParamFileFormTest, ARefusedLoadSaysWhyAndKeepsCacheAndWatchList) {
  // The three ways to refuse: a wrong head line, a right head without the DRV_OBJ section, and no
  // file at all. The truncated file still lists a watch row, so it also shows that the list is not
  // taken over before the whole file is accepted.
  struct Case {
    const char *what;
    std::string bytes; // empty: no file
    const char *text;
  } cases[] = {
      {"foreign", "Z8W MODBUS MON\r\nDRV_OBJ\r\n000e 000004b0\r\n", "Not Recognized Configuration File!"},
      {"truncated", "GORSEL VODARU\r\n0017\r\n", kMsgNoObjectSection},
      {"missing", "", "Error Loading Configuration File!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // 1500 is neither the default 1000 nor the 1200 in the foreign file, so both a reset and a
    // partial load would be noticed.
    SetObjValue(Row::Max_Current, 1500);
    WatchList[0] = 23;
    WatchList[1] = Row::Max_Current;
    WatchCount = 2;
    // The watch list was changed behind the form, so the form has to rebuild its lines before the
    // first one is remembered.
    form->RefreshWatchList();
    const QString first = form->Lista_Mon->item(0)->text();
    const std::string path = Path(std::string(c.what) + ".gscfg");
    if (!c.bytes.empty())
      WriteFile(path, c.bytes);
    answer = Q(path);
    form->ButtonLoad->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.text);
    EXPECT_EQ(boxes[0].caption, "System Message");
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(boxes[0].pollRunning); // the poll stays stopped during the load
    EXPECT_TRUE(form->Timer1->isActive());
    EXPECT_EQ(GetObjValue(Row::Max_Current), 1500);
    EXPECT_EQ(WatchCount, 2);
    ASSERT_EQ(form->Lista_Mon->count(), 2);
    EXPECT_EQ(form->Lista_Mon->item(0)->text(), first);
  }
}

TEST_F(ParamFileFormTest, SaveWritesTheCacheAndReportsAFailedWrite) {
  const std::function<void()> triggers[] = {[this] { form->ButtonSave->click(); },
                                            [this] { form->Save2->trigger(); },
                                            [this] { form->SaveParameters1->trigger(); }};
  // A row that no page holds keeps the cached value through the collect.
  const std::vector<int> pageRows = form->ParameterPageRows();
  int row = 0;
  // Finds the lowest row that no parameter page shows. A row on a page would be overwritten from
  // its widget when the save collects the pages.
  while (std::find(pageRows.begin(), pageRows.end(), row) != pageRows.end())
    ++row;
  char line[32];
  // The line as the file must carry it: four hexadecimal digits for the row, eight for the value,
  // and 77 is 4d.
  std::snprintf(line, sizeof line, "\r\n%04x 0000004d", row);
  int n = 0;
  for (const auto &trigger : triggers) {
    // A file for each trigger, so that an earlier save cannot pass for a later one. The first,
    // s0.gscfg, is used again for the failed write.
    const std::string path = Path("s" + std::to_string(n++) + ".gscfg");
    SetObjValue(row, 77);
    SetFieldText(Config.SaveDir, dir.path() + "/");
    dialogs.clear();
    answer = Q(path);
    trigger();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0]->windowTitle(), "Save Configuration File");
    EXPECT_EQ(dialogs[0]->acceptMode(), QFileDialog::AcceptSave);
    // With this option unset, the dialog itself asks before an existing file is replaced.
    EXPECT_FALSE(dialogs[0]->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(ReadFile(path), ParamFileText());
    EXPECT_NE(ReadFile(path).find(line), std::string::npos) << line;
    EXPECT_EQ(FieldText(Config.SaveDir), dir.path() + "/sub/");
    EXPECT_TRUE(boxes.empty());
  }
  // Disk full: the box, and the file of the last save stays.
  const std::string path = Path("s0.gscfg");
  const std::string before = ReadFile(path);
  // Changes the value first, so the text to be saved differs from the file. Equal bytes afterwards
  // then mean that the old file was left alone.
  SetObjValue(row, 1);
  // Fails the way the system's write does, with -1 and the reason in errno.
  ParamFileWriteHook = [](int, const void *, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  answer = Q(path);
  form->ButtonSave->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error Saving Configuration File!");
  EXPECT_EQ(boxes[0].caption, "System Message");
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(ReadFile(path), before);
}

TEST_F(ParamFileFormTest, ExportsWriteTheirFileAndSaySoOrSayTheyFailed) {
  // Gives the exports a value and a name of the test's own to carry.
  SetObjValue(Row::User_Long_Var_0, 7);
  SetVarAlias(0, u"Speed");
  // Each row names the menu action by a member pointer and gives the function whose text the file
  // must equal.
  struct Case {
    const char *what;
    QAction *TForm1::*action;
    const char *title;
    const char *ok;
    const char *failed;
    std::string (*text)();
  } cases[] = {
      {"modbus", &TForm1::extFile1, "Save Varnel Monitor Config File", kMsgExported, kMsgErrorSaving,
       ModbusMonitorText},
      {"can", &TForm1::VarnelCANMonitor1, "Save Varnel Monitor Config File", kMsgExported,
       kMsgErrorSaving, CanMonitorText},
      {"text", &TForm1::extFile2, "Export Config to Text File", kMsgTextSaved, kMsgErrorSavingText,
       ObjectsDumpText},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = Path(std::string(c.what) + ".out");
    // The good export has to come first: it leaves the file that the failing round must not
    // damage.
    for (bool fail : {false, true}) {
      boxes.clear();
      dialogs.clear();
      if (fail)
        ParamFileWriteHook = [](int, const void *, size_t) -> ssize_t {
          errno = ENOSPC;
          return -1;
        };
      answer = Q(path);
      (form.get()->*c.action)->trigger();
      // Cleared straight after the trigger, so the good round of the next case can write again.
      ParamFileWriteHook = {};
      ASSERT_EQ(dialogs.size(), 1u);
      EXPECT_EQ(dialogs[0]->windowTitle(), c.title);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, fail ? c.failed : c.ok);
      EXPECT_EQ(boxes[0].caption, "System Message");
      EXPECT_EQ(boxes[0].icon, fail ? QMessageBox::Critical : QMessageBox::Information);
      EXPECT_EQ(ReadFile(path), c.text()); // a failed export keeps the earlier file
    }
  }
}

TEST_F(ParamFileFormTest, CompareShowsTheDifferencesInTheMessageList) {
  // A load first, so that the open dialog remembers a file and a folder.
  WriteFile(Path("loaded.gscfg"), kGoodFile);
  answer = Q(Path("loaded.gscfg"));
  form->ButtonLoad->click();
  const std::string loadDir = FieldText(Config.LoadDir);
  // Makes sure the dialog really remembers the loaded file. Otherwise the check after each
  // compare, that it still does, would prove nothing.
  ASSERT_EQ(form->Open1->selectedFiles().value(0), answer);

  // Each case lists the expected lines with the kind that sets their colour: 1 for an error, 2 for
  // a difference. In the differing file 3e8 is 1000 against the loaded 1200, and 3fc00000 is the
  // bit pattern of the float 1.5 against 0.
  struct Case {
    const char *what;
    std::string bytes; // empty: no file
    std::vector<std::pair<QString, int>> lines;
  } cases[] = {
      {"equal", kGoodFile, {}},
      {"differs", "GORSEL VODARU\r\nDRV_OBJ\r\n000e 000003e8\r\n0200 3fc00000\r\n",
       {{"Max_Current = 1200 (4B0H),   FILE = 1000 (3E8H)", 2},
        {"User_Float_Var[0] = 0.000000,   FILE = 1.500000", 2}}},
      {"missing", "", {{"Error Loading Configuration File!", 1}}},
      {"foreign", "GORSEL\r\n", {{"Not Recognized Configuration File!", 1}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    boxes.clear();
    // Hidden before each case, so a window left open by the case before does not count as shown.
    msg->hide();
    const std::string path = Path(std::string("cmp_") + c.what + ".gscfg");
    if (!c.bytes.empty())
      WriteFile(path, c.bytes);
    answer = Q(path);
    form->ComparewithFile1->trigger();
    // No expected lines means a match, which is told in a box while the message list stays closed.
    if (c.lines.empty()) {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, "Configuration File and Tavrin Parameters match!");
      EXPECT_EQ(boxes[0].icon, QMessageBox::Information);
      EXPECT_FALSE(msg->isVisible());
    } else {
      EXPECT_TRUE(msg->isVisible());
      EXPECT_EQ(msg->windowTitle(), "Differences Found");
      // Stops here on a wrong count, since the loop below uses the same index for the list and for
      // the expected lines.
      ASSERT_EQ(msg->Lista->count(), static_cast<int>(c.lines.size()));
      for (int i = 0; i < msg->Lista->count(); ++i) {
        EXPECT_EQ(msg->Lista->item(i)->text(), c.lines[static_cast<size_t>(i)].first);
        EXPECT_EQ(msg->LineColour(i), MessageColour(c.lines[static_cast<size_t>(i)].second, CurrentTheme()));
      }
      // An error is also said in a box.
      EXPECT_EQ(boxes.size(), c.lines[0].second == 1 ? 1u : 0u);
    }
    // Neither the open dialog's file nor the load folder moved.
    EXPECT_EQ(form->Open1->selectedFiles().value(0), Q(Path("loaded.gscfg")));
    EXPECT_EQ(FieldText(Config.LoadDir), loadDir);
    EXPECT_EQ(GetObjValue(Row::Max_Current), 1200); // the cache is not touched
  }
  msg->hide();
}

// The motor page writes the motor type with a marker in its high byte when
// it reads the page back; a file just loaded still compares as a match, and
// the exports carry the value Save writes.
TEST_F(ParamFileFormTest, AFileJustLoadedMatchesAndTheExportsCarryWhatSaveWrites) {
  StepperDrive = 1;
  // The destructor puts the global flag back even when an assertion leaves the test early.
  struct Restore {
    ~Restore() { StepperDrive = 0; }
  } restore;
  // Row 003e is Motor_Type. Its value 0 makes a marker in the high byte easy to see, as the stored
  // number would no longer be zero.
  WriteFile(Path("m.gscfg"), "GORSEL VODARU\r\nDRV_OBJ\r\n003e 00000000\r\n000e 000004b0\r\n");
  answer = Q(Path("m.gscfg"));
  form->ButtonLoad->click();
  ASSERT_EQ(GetObjValue(Row::Motor_Type), 0);
  // The marker must not count as a difference: the file holds a plain 0 and nothing was edited
  // since the load.
  form->ComparewithFile1->trigger();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Configuration File and Tavrin Parameters match!");
  EXPECT_FALSE(msg->isVisible());

  answer = Q(Path("saved.gscfg"));
  form->ButtonSave->click();
  const std::string saved = ReadFile(Path("saved.gscfg"));
  // Save writes the type without the marker, so the line is the same as in the loaded file.
  EXPECT_NE(saved.find("\r\n003e 00000000\r\n"), std::string::npos);
  struct Export {
    QAction *TForm1::*action;
    const char *name;
    const char *motorType; // the line of Motor_Type as Save's value gives it
  } exports[] = {
      {&TForm1::extFile1, "m.cfg", "\n40be 0000 0.000000 1"},
      {&TForm1::VarnelCANMonitor1, "c.cfg", "\n40be 0 0 0.000000 1"},
      {&TForm1::extFile2, "t.txt", "Motor_Type = 0 (0H)"},
  };
  for (const Export &e : exports) {
    SCOPED_TRACE(e.name);
    answer = Q(Path(e.name));
    (form.get()->*e.action)->trigger();
    // On a failure the whole export is printed, since a missing line says little without its
    // neighbours.
    EXPECT_NE(ReadFile(Path(e.name)).find(e.motorType), std::string::npos) << ReadFile(Path(e.name));
  }
  answer = Q(Path("m.gscfg"));
  form->ComparewithFile1->trigger(); // and still a match after them
  // The exports have added boxes of their own by now, so the answer to this compare is the last
  // one.
  EXPECT_EQ(boxes.back().text, "Configuration File and Tavrin Parameters match!");
}

// --- A parameter file on the command line -------------------------------------------

class CommandLineLoadTest : public test::MainWindowTest {
protected:
  // As StartWithModel, with a command line and the boxes recorded.
  void Start(const QStringList &arguments) {
    // Clears what an earlier test left in Config before the defaults are filled in.
    std::memset(&Config, 0, sizeof Config);
    DefaultSettings();
    Config.CheckUpdates = 0;
    SetFieldText(Config.DriveModel, std::u16string(u"P1808-1 CO"));
    Config.ConfigCode = 0x380;
    // Saved before StartUp, because the start takes its model and configuration from the settings
    // on disk.
    ASSERT_TRUE(SaveSettings());
    StartUp(test::App(), arguments);
    ASSERT_NE(Form1, nullptr);
    FormSplash->TickIntervalMs = 1;
    // Set after StartUp has made the window and before it is shown. The box of a refused file
    // comes up later than this, so it is recorded and does not wait for a user.
    Form1->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
      boxes.push_back(text);
      return QMessageBox::Ok;
    };
    Form1->show();
    // Lets the queued events of the first showing run; the tests look at the result of the load
    // after this.
    test::Pump();
    ASSERT_TRUE(Form1->FormShown());
  }
  // The file given at the start has changed the cache and the watch list, which are shared with
  // later tests.
  void TearDown() override {
    ParamFileSleepHook = {};
    ResetObjDefaults();
    ResetObjValuesToInitial();
    WatchCount = 0;
  }
  std::vector<QString> boxes;
};

TEST_F(CommandLineLoadTest, TheFileIsLoadedAtStart) {
  const std::string path = dir_.path() + "/start.gscfg";
  // Two rows are listed for watching, 000e and 0017, hence the count of 2. In the section, row
  // 0180 is the first user variable: it gets the value 9, and the word after the value becomes its
  // alias.
  WriteFile(path, "GORSEL VODARU\r\n000e\r\n0017\r\nDRV_OBJ\r\n000e 000004b0\r\n0180 00000009 Count\r\n");
  // Just the first argument is taken as a parameter file; the second must raise no box.
  Start({QString::fromStdString(path), QStringLiteral("ignored")});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1200);
  EXPECT_EQ(GetObjValue(Row::User_Long_Var_0), 9);
  EXPECT_EQ(VarAlias(0), u"Count");
  EXPECT_EQ(WatchCount, 2);
  EXPECT_EQ(Form1->Lista_Mon->count(), 2);
}

TEST_F(CommandLineLoadTest, ARefusedFileIsSaidAndTheStartGoesOn) {
  const std::string path = dir_.path() + "/bad.gscfg";
  WriteFile(path, "not a parameter file\r\n");
  // Set before Start, because the refused load and its waits happen during the start.
  ParamFileSleepHook = [](int) {};
  Start({QString::fromStdString(path)});
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Not Recognized Configuration File!");
  // The refused file leaves the cache at the table's default, and the window has opened all the
  // same, as Start asserts.
  EXPECT_EQ(GetObjValue(Row::Max_Current), DrvObjTable[Row::Max_Current].Default);
  EXPECT_EQ(WatchCount, 0);
}

} // namespace
} // namespace tavrin
