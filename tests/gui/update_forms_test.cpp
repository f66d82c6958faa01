// "Check Updates" and "Remote Support" against a loopback HTTPS server of
// the test's own: the versions shown, the start-up switch, the download of a
// newer set-up that is offered to run only when its signature is good, the
// mail link and the remote-support program.
#include "service/ui/update_forms.h"

#include "link/settings.h"
#include "service/ui/update_download.h"
#include "tests/support/https_server.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tavrin {
namespace {


class UpdateFormsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(server.Listen());
    SetExtraCaCertificates(test::HttpsServer::Ca());
    // The address is asked from the server at each call and not copied here.
    form.BaseUrlHook = [this] { return server.Base(); };
    form.CurrentVersionHook = [] { return QStringLiteral("1.9.9"); };
    form.TestPublicKey = test::ReadTlsFixture("sign.pub");
    form.ApplySetupHook = [this](const QString &p) { applied.push_back(p); };
    // One hook serves both kinds of box: a question, known by its Yes button, gets the scripted
    // answer, and a plain message gets Ok.
    form.MessageHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                              QMessageBox::StandardButtons buttons) {
      boxes.push_back(text);
      return buttons.testFlag(QMessageBox::Yes) ? answer : QMessageBox::Ok;
    };
    // Config is global and closing the window writes to it, so the switch is saved here and put
    // back in TearDown.
    savedCheck_ = Config.CheckUpdates;
  }
  void TearDown() override {
    SetExtraCaCertificates({});
    Config.CheckUpdates = savedCheck_;
  }

  test::TempDir dir;
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path()};
  test::HttpsServer server;
  TFormCheckUpd form;
  std::vector<QString> boxes, applied;
  QMessageBox::StandardButton answer = QMessageBox::Yes;

private:
  int32_t savedCheck_ = 0;
};

TEST_F(UpdateFormsTest, TheWindowShowsBothVersionsAndKeepsTheSwitch) {
  server.answers["/images/documents/software/TAVRIN.txt"] = {200, "2.0.0\r\n"};
  Config.CheckUpdates = 1;
  form.FormShow();
  EXPECT_TRUE(form.CheckBox1->isChecked());
  EXPECT_EQ(form.Current_Ver->text(), "Current Version: 1.9.9");
  EXPECT_EQ(form.Latest_Ver->text(), "Latest Version: 2.0.0");
  EXPECT_TRUE(form.Newer());
  EXPECT_FALSE(form.Update_Link->isHidden());
  EXPECT_NE(form.Latest_Ver->styleSheet().indexOf("red"), -1);

  // The same window is shown again: the link offered for 2.0.0 has to be hidden once the versions
  // are equal.
  server.answers["/images/documents/software/TAVRIN.txt"] = {200, "1.9.9"};
  form.FormShow();
  EXPECT_FALSE(form.Newer());
  EXPECT_TRUE(form.Update_Link->isHidden());
  EXPECT_TRUE(boxes.empty());

  server.answers.clear();
  form.FormShow();
  EXPECT_EQ(form.Latest_Ver->text(), "Latest Version: ???");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Cannot check for updates! Check Internet connection and try again.");

  form.CheckBox1->setChecked(false);
  // The switch is expected in Config once the window has closed.
  form.FormClose();
  EXPECT_EQ(Config.CheckUpdates, 0);
}

TEST_F(UpdateFormsTest, OnlyAVerifiedSetupIsOfferedToRun) {
  const QByteArray setup = "#!/bin/sh\nexit 0\n";
  server.answers["/images/documents/software/Tavrin_Setup.run"] = {200, setup};
  const std::string target = dir / "Tavrin_Setup.run";
  // The hook stands for the save dialog and returns the user's chosen place.
  form.SaveFileHook = [&] { return QString::fromStdString(target); };

  // The signature is served as raw bytes here, where the download test uses Base64; both forms are
  // accepted. This one belongs to another text, so it must fail.
  server.answers["/images/documents/software/Tavrin_Setup.run.sig"] = {200, test::SignWithTestKey("other")};
  form.Update_LinkClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_NE(boxes[0].indexOf("signature is not valid"), -1);
  EXPECT_TRUE(applied.empty());
  // Nothing may appear at the chosen place before the signature has been checked.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(target)));

  boxes.clear();
  server.answers["/images/documents/software/Tavrin_Setup.run.sig"] = {200, test::SignWithTestKey(setup)};
  answer = QMessageBox::No;
  form.Update_LinkClick();
  // The order counts: first the notice, then the question. The extra parentheses keep the comma
  // inside the braces from splitting the macro's arguments.
  EXPECT_EQ(boxes, (std::vector<QString>{"Download Completed!", "Do you want to apply the update now?"}));
  EXPECT_TRUE(applied.empty());
  // Answering No declines just the run; the checked copy stays where the user wanted it.
  QFile copy(QString::fromStdString(target));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), setup);

  answer = QMessageBox::Yes;
  form.Update_LinkClick();
  ASSERT_EQ(applied.size(), 1u);
  // The copy in the user's folder could be changed between the check and the start, so the path
  // handed on must be another one, with the same content.
  EXPECT_NE(applied[0].toStdString(), target) << "the private, verified file is the one run";
  QFile run(applied[0]);
  ASSERT_TRUE(run.open(QIODevice::ReadOnly));
  EXPECT_EQ(run.readAll(), setup);

  boxes.clear();
  // An empty path means the dialog was cancelled.
  form.SaveFileHook = [] { return QString(); };
  form.Update_LinkClick();
  EXPECT_TRUE(boxes.empty()) << "cancelled save dialog";
}

TEST(RemoteSupportTest, MailLinkAndProgram) {
  TFormRemoteSupport f;
  test::TempDir dir;
  // The blank in the name checks that the path reaches the start hook as one piece.
  const std::string program = dir / "remote support";
  // The stream is a temporary and closes at the end of this statement, so the script is complete
  // before its mode is set.
  std::ofstream(program) << "#!/bin/sh\n";
  ::chmod(program.c_str(), 0700);
  // The plus sign in the address must come through the mail link unchanged, neither lost nor
  // turned into a blank.
  f.SetContacts(QStringLiteral("help+desk@example.com"), QStringLiteral("+1 555"),
                QString::fromStdString(program));
  const QUrl url = f.MailUrl();
  EXPECT_EQ(url.scheme(), "mailto");
  EXPECT_EQ(url.path(), "help+desk@example.com");
  const QUrlQuery q(url);
  // Full decoding turns the encoded blanks of the query back into text for the comparison.
  EXPECT_EQ(q.queryItemValue("subject", QUrl::FullyDecoded), "Remote Support Request");
  EXPECT_EQ(q.queryItemValue("body", QUrl::FullyDecoded), "I need remote support.");
  EXPECT_NE(f.Label1->text().indexOf("+1 555"), -1);

  std::vector<QString> started, shown;
  f.StartHook = [&](const QString &p) {
    started.push_back(p);
    return true;
  };
  f.MessageHook = [&](const QString &t, const QString &, QMessageBox::Icon) { shown.push_back(t); };
  f.BitBtn3Click();
  EXPECT_EQ(started, std::vector<QString>{QString::fromStdString(program)});
  // A bare name is looked for beside the program and an absolute path is taken as it is, but a
  // relative path with a folder gives an empty result.
  f.SetContacts({}, {}, QStringLiteral("sub/Vorn_Holvast"));
  EXPECT_TRUE(f.ProgramPath().isEmpty()) << "a relative folder is not searched";
  f.SetContacts({}, {}, QStringLiteral("Vorn_Holvast"));
  EXPECT_EQ(f.ProgramPath(), QCoreApplication::applicationDirPath() + "/Vorn_Holvast");
  f.BitBtn3Click();
  // The count is still 1 from the first click: the missing program is reported without a try at
  // starting it.
  EXPECT_EQ(started.size(), 1u);
  ASSERT_EQ(shown.size(), 1u) << "a missing program is reported";
}

// Not a check: the windows as pictures for a look by eye when
// TAVRIN_GRAB_DIR is set.
TEST_F(UpdateFormsTest, GrabTheWindows) {
  const char *out = std::getenv("TAVRIN_GRAB_DIR");
  if (!out)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString d = QString::fromUtf8(out);
  // Version 2.0.0 is newer than the fixture's 1.9.9, so the picture can show the window with an
  // update on offer.
  server.answers["/images/documents/software/TAVRIN.txt"] = {200, "2.0.0"};
  form.show();
  QApplication::processEvents();
  EXPECT_TRUE(form.grab().save(d + "/check_upd.png"));
  form.resize(form.minimumSizeHint());
  QApplication::processEvents();
  EXPECT_TRUE(form.grab().save(d + "/check_upd_small.png"));
  form.hide();
  TFormUpd upd;
  // A part-way value, 42 of 100, so that the picture shows progress.
  upd.OnProgress(42, 100);
  upd.show();
  QApplication::processEvents();
  EXPECT_TRUE(upd.grab().save(d + "/upd.png"));
  TFormRemoteSupport rs;
  rs.SetContacts("support@example.com", "+00 000 000 000", "Vorn_Holvast");
  rs.show();
  QApplication::processEvents();
  EXPECT_TRUE(rs.grab().save(d + "/remote.png"));
  // The small size is taken after the first picture, so each window is seen at both.
  rs.resize(rs.minimumSizeHint());
  QApplication::processEvents();
  EXPECT_TRUE(rs.grab().save(d + "/remote_small.png"));
}

} // namespace
} // namespace tavrin
