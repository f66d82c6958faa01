// The main window's side of the update: a verified set-up file is started
// only after the program has ended normally (settings saved, link closed);
// the windows of the update and the remote support get their settings.
#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

#include "app/ui/main_form.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "service/ui/update_forms.h"
#include "tests/support/main_window.h"
#include "tests/support/wait.h"

namespace tavrin {
namespace {

class MainFormUpdateTest : public test::MainWindowTest {};

TEST_F(MainFormUpdateTest, TheSetupStartsAfterTheNormalExit) {
  StartWithModel(u"P3-1 CO", 0x300);
  ASSERT_NE(FormRemoteSupport, nullptr);
  EXPECT_NE(FormRemoteSupport->Label1->text().indexOf("support@example.com"), -1);

  const std::string marker = dir_ / "started";
  const std::string setup = dir_ / "setup.run";
  std::ofstream(setup) << "#!/bin/sh\necho started > '" << marker << "'\n";
  ::chmod(setup.c_str(), 0700);
  Config.NodeId = 42; // changed in memory only, so far
  EXPECT_NE(test::SettingsOnDisk().NodeId, 42);

  // A file that cannot be run is not taken: the program goes on.
  Form1->ApplySetup(QString::fromStdString(dir_ / "missing.run"));
  EXPECT_FALSE(Form1->Exiting());

  Form1->ApplySetup(QString::fromStdString(setup));
  EXPECT_TRUE(Form1->Exiting());
  EXPECT_EQ(test::SettingsOnDisk().NodeId, 42) << "the settings were saved first";
  EXPECT_TRUE(test::WaitFor([&] { return QFile::exists(QString::fromStdString(marker)); }, 10000));
}

} // namespace
} // namespace tavrin
