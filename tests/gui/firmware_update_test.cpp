// "Firmware Update" on the main window against the simulated drive: the
// poll is stopped around the modal download dialog, an image is opened and
// programmed, the dialog refuses to close while it programs, and the drive
// is connected again (or the link the button opened is closed) afterwards.
#include "common/ui/language_ui.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/obj_rows.h"
#include "service/firmware_download.h"
#include "service/ui/download_form.h"
#include "sim/flash_model.h"
#include "tests/support/firmware_files.h"
#include "tests/support/main_window_link.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace tavrin {
namespace {

constexpr int kTextReadAllOffer = 89;

class FirmwareUpdateTest : public test::MainWindowLinkTest {
protected:
  void SetUp() override {
    StartWithModel(u"", 0);
    link_.drive.Objects().Set(Row::Drive_Type, 0x5A41);
    link_.drive.Objects().Set(Row::Driver_Status, 1 << 10); // in its boot loader: no pre-erase
    path_ = dir_ / "SD90.wib";
    const std::vector<uint8_t> f = test::TaggedFirmwareFile(300, "SD90    ");
    std::ofstream(path_, std::ios::binary)
        .write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
    DOWNLOAD->OpenFileHook = [this] { return QString::fromStdString(path_); };
    DOWNLOAD->MessageHook = [this](const QString &t, QMessageBox::Icon) { messages_.push_back(t); };
    DOWNLOAD->QuestionHook = [](const QString &) { return true; };
  }
  // Runs "Firmware Update" with `inDialog` in place of the modal loop.
  void Click(std::function<void()> inDialog) {
    Form1->ModalDialogHook = [&](QDialog *d) {
      EXPECT_EQ(d, DOWNLOAD);
      EXPECT_FALSE(Form1->Timer1->isActive()) << "the poll is stopped";
      EXPECT_TRUE(SerialOpen.load());
      inDialog();
      return int(QDialog::Accepted);
    };
    Form1->BitBtn17->click();
    Form1->ModalDialogHook = nullptr;
  }

  std::string path_;
  std::vector<QString> messages_;
};

TEST_F(FirmwareUpdateTest, ProgramsWithTheDialogHeldOpenAndConnectsAgain) {
  Connect();
  ActiveNodeId = 1;
  bool closedWhileProgramming = true;
  DOWNLOAD->WaitHook = [&](int ms) {
    if (ms == 10)
      closedWhileProgramming = closedWhileProgramming && DOWNLOAD->close();
  };
  std::vector<QString> windowMessages;
  Form1->MessageBoxHook = [&](const QString &t, const QString &, QMessageBox::Icon,
                              QMessageBox::StandardButtons) {
    windowMessages.push_back(t);
    return QMessageBox::No;
  };
  Form1->TimerScope->start(); // an acquisition running
  Click([&] {
    EXPECT_FALSE(Form1->TimerScope->isActive()) << "the acquisition is stopped";
    EXPECT_EQ(DOWNLOAD->MOD_ID->value(), 1);
    DOWNLOAD->BitBtn1->click();
    EXPECT_EQ(DOWNLOAD->Edit2->text(), QStringLiteral("BEEF"));
    EXPECT_EQ(DOWNLOAD->Edit1->text(), QString::fromStdString(path_));
    DOWNLOAD->BitBtn2->click();
    EXPECT_FALSE(closedWhileProgramming) << "the dialog closed in the middle of programming";
    EXPECT_EQ(DOWNLOAD->STATUS->text(), QLatin1String(kStatusCompleted));
    EXPECT_TRUE(DOWNLOAD->BitBtn2->isEnabled());
  });
  EXPECT_EQ(messages_, (std::vector<QString>{QLatin1String(kMsgDownloadDone)}));
  EXPECT_EQ(link_.models.flash->Blocks(), 5);
  EXPECT_TRUE(link_.models.flash->Ended());
  EXPECT_TRUE(Form1->Timer1->isActive()) << "the poll runs again";
  EXPECT_TRUE(Connected.load()) << "connected and identified again";
  // Nothing but the connect's offer to read the parameters.
  for (const QString &m : windowMessages)
    EXPECT_EQ(m, LangQText(kTextReadAllOffer));
  Form1->Timer1->stop();
}

TEST_F(FirmwareUpdateTest, WithoutADriveTheLinkItOpenedIsClosedAgain) {
  // The serial line, where a failed open of an earlier connect would keep
  // every request from going out.
  const std::string pty = link_.drive.StartRtu();
  ASSERT_FALSE(pty.empty());
  test::ScopedEnv port("TAVRIN_SERIAL_PORT_19", pty);
  Config.Interface = 1;
  Config.ComPort = test::SimLink::kComPort;
  ASSERT_FALSE(Connected.load());
  CommOpenFailed = true;
  DOWNLOAD->WaitHook = [](int) {};
  Click([&] {
    DOWNLOAD->BitBtn1->click();
    DOWNLOAD->BitBtn2->click();
  });
  EXPECT_EQ(messages_.front(), QLatin1String(kMsgDownloadDone));
  EXPECT_FALSE(SerialOpen.load());
  EXPECT_FALSE(Connected.load());
  Form1->Timer1->stop();
}

// Not a check: writes the dialog as a picture when TAVRIN_GRAB_DIR is set.
TEST_F(FirmwareUpdateTest, GrabTheDialog) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  DOWNLOAD->BitBtn1Click();
  DOWNLOAD->show();
  DOWNLOAD->STATUS->setText(QStringLiteral("Programming FLASH (42%)"));
  DOWNLOAD->ProgressBar1->setValue(42);
  test::Pump();
  EXPECT_TRUE(DOWNLOAD->grab().save(QString::fromUtf8(dir) + "/download.png"));
  DOWNLOAD->hide();
}

} // namespace
} // namespace tavrin
