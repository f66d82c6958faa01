#pragma once
// The program as it starts, for the benchmarks that measure its windows:
// its own settings (CAN connection, no update check) in a temporary data
// folder, the main window shown with its boxes answered OK, on the offscreen
// platform unless QT_QPA_PLATFORM says otherwise; and its CAN interface
// opened on a test bus.

#include <QApplication>
#include <QMessageBox>

#include <stdlib.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "link/can_interface.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "tests/support/hub_can_driver.h"

namespace tavrin::bench {

// Sets the platform and the data folder (a new folder named after `name`
// under /tmp, written to `dir`); false when the folder can't be made. Run
// before the application object is made.
inline bool PrepareProgram(const char *name, std::string &dir) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  std::string tmpl = std::string("/tmp/tavrin-bench-") + name + "-XXXXXX";
  if (!mkdtemp(tmpl.data()))
    return false;
  dir = tmpl;
  setenv("XDG_DATA_HOME", dir.c_str(), 1);
  return true;
}

// Starts the program on settings saved for a CAN connection and shows the
// main window.
inline void StartProgramOnCan(QApplication &app) {
  DefaultSettings();
  Config.CheckUpdates = 0;
  Config.Interface = 3;
  SaveSettings();
  StartUp(app, {});
  FormSplash->TickIntervalMs = 1;
  Form1->MessageBoxHook = [](const QString &, const QString &, QMessageBox::Icon,
                             QMessageBox::StandardButtons) { return QMessageBox::Ok; };
  Form1->show();
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();
}

// Opens the program's CAN interface on the test bus of `hub` through an
// adapter of its own, with no settle waits; false (after saying so) when it
// does not open.
inline bool OpenCanOnHub(const sim::CanHub &hub) {
  SetCanSleep([](int) {});
  SetCanDriverFactory(
      [path = hub.Path()](int) { return std::make_unique<test::HubCanDriver>(path); });
  if (StartCANInterface() != 0) {
    std::fprintf(stderr, "the CAN interface did not open\n");
    return false;
  }
  return true;
}

} // namespace tavrin::bench
