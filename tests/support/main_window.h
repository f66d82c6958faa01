#pragma once
// The main window for GUI tests: the program's own start-up against a
// settings file in a temporary data folder, message boxes answered OK.

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "tests/support/temp_dir.h"

namespace tavrin::test {

inline QApplication &App() { return *static_cast<QApplication *>(QCoreApplication::instance()); }

inline void Pump() {
  for (int i = 0; i < 5; ++i)
    QCoreApplication::processEvents();
}

// The settings record as the program last saved it.
inline Struct_CONFIG SettingsOnDisk() {
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Struct_CONFIG c{};
  EXPECT_EQ(bytes.size(), sizeof c);
  if (bytes.size() == sizeof c)
    std::memcpy(&c, bytes.data(), sizeof c);
  return c;
}

class MainWindowTest : public ::testing::Test {
protected:
  // The program's windows go with the test, so that no timer of theirs ticks
  // into the next one.
  ~MainWindowTest() override { DestroyForms(); }

  // Saves default settings with this model and configuration, then starts
  // the program and shows its main window.
  void StartWithModel(std::u16string_view model, int32_t config) {
    std::memset(&Config, 0, sizeof Config);
    DefaultSettings();
    Config.CheckUpdates = 0;
    SetFieldText(Config.DriveModel, std::u16string(model));
    Config.ConfigCode = config;
    ASSERT_TRUE(SaveSettings());
    std::memset(&Config, 0x5A, sizeof Config); // start-up must load them again
    StartUp(App(), {});
    ASSERT_NE(Form1, nullptr);
    Form1->ProgramDir = QString::fromStdString(dir_.path());
    FormSplash->TickIntervalMs = 1; // the modal splash closes at once
    Form1->MessageBoxHook = [](const QString &, const QString &, QMessageBox::Icon,
                               QMessageBox::StandardButtons) { return QMessageBox::Ok; };
    Form1->show();
    Pump();
    ASSERT_TRUE(Form1->FormShown());
  }

  // On line as far as the window can tell, without the connect sequence. The
  // 500 ms poll (it runs from the start) is stopped: its reads are not under
  // test, and on a loaded machine a tick that fails them would take the
  // window off line in the middle of the test.
  void GoOnLine() {
    Form1->Timer1->stop();
    Connected = true;
  }

  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path()};
};

} // namespace tavrin::test
