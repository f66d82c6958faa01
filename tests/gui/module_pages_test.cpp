// The communication-module pages against the simulated module at address
// 128 beside the drive: both pages show the same texts, the firmware update
// programs the file as it is on disk with the poll stopped, a file that no
// longer loads is not programmed, and the alias change checks what is typed.
#include "common/ui/language_ui.h"
#include "service/ui/module_pages.h"
#include "tests/support/main_window.h"
#include "tests/support/module_link.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace tavrin {
namespace {

// Works the EtherCAT and Ethernet pages against a simulated communication module and checks the
// texts shown, the messages raised and what arrived in the module. SetUp opens the link, goes on
// line and puts hooks in place of the dialogs: messages are collected in messages_, questions are
// answered with answer_, and the wait hook watches the poll timer. A test then clicks a button on
// one page and often reads the result from the other, since both pages are filled together. What
// was programmed or written is read from the simulated module itself, not from the pages.
class ModulePagesTest : public test::MainWindowTest {
protected:
  void SetUp() override {
    StartWithModel(u"", 0);
    ASSERT_TRUE(ml_.Open());
    GoOnLine();
    pages_ = Form1->ModulePagesView;
    ASSERT_NE(pages_, nullptr);
    // Questions are recorded like other messages, so the outcome of a command is the last entry
    // and not the first. Only a question gets answer_; a plain message gets Ok.
    pages_->MessageHook = [this](const QString &t, const QString &, QMessageBox::Icon, bool question) {
      messages_.push_back(t);
      return question ? answer_ : QMessageBox::Ok;
    };
    // The flag starts true and latches: one wait that finds the poll timer running turns it false
    // for the rest of the test.
    pages_->WaitHook = [this](int) { pollStoppedInRun_ = pollStoppedInRun_ && !Form1->Timer1->isActive(); };
  }
  void TearDown() override { Connected = false; }
  // Binary mode keeps the bytes as given, and truncation drops the old content when a test writes
  // the same name again.
  std::string WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    const std::string path = dir_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // Builds a file of length image bytes followed by ten more: CD AB, which the page shows as
  // ABCDH, and the eight characters of the name with its closing space. The pattern wraps at 256,
  // so byte 24 is 266 - 256 = 10.
  static std::vector<uint8_t> Firmware(int length) {
    std::vector<uint8_t> f;
    for (int i = 0; i < length; ++i)
      f.push_back(static_cast<uint8_t>(i * 11 + 2));
    f.push_back(0xCD);
    f.push_back(0xAB);
    for (char c : std::string("ZYQ71XP "))
      f.push_back(static_cast<uint8_t>(c));
    return f;
  }

  test::ModuleLink ml_;
  ModulePages *pages_ = nullptr;
  std::vector<QString> messages_;
  QMessageBox::StandardButton answer_ = QMessageBox::Yes;
  bool pollStoppedInRun_ = true;
};

TEST_F(ModulePagesTest, ReadFillsBothPagesAlike) {
  pages_->EtherCat.ButtonReadECAT->click();
  EXPECT_TRUE(messages_.empty());
  for (TModulePage *p : {&pages_->EtherCat, &pages_->Ethernet}) {
    EXPECT_EQ(p->FW_VERS->text(), QStringLiteral("CM2-EC Fw C123 V00 r12"));
    EXPECT_EQ(p->ETH_STATUS->text(), QStringLiteral("Operational"));
    EXPECT_EQ(p->ETH_STATION_ALIAS->text(), QStringLiteral("7"));
  }
  EXPECT_EQ(pages_->Ethernet.ButtonReadECAT->objectName(), QStringLiteral("BitBtn47"));

  // The module changes behind the pages' backs, and the read is then started from the Ethernet
  // page, so the EtherCAT page has to follow a click that was not its own.
  ml_.module_model->SetWord(kModuleNoFirmware);
  pages_->Ethernet.ButtonReadECAT->click();
  EXPECT_EQ(pages_->EtherCat.FW_VERS->text(), QStringLiteral("<< Missing >>"));
  EXPECT_TRUE(pages_->EtherCat.GroupBoxTCP->isHidden());
  EXPECT_TRUE(pages_->Ethernet.CHANGE_ALIAS->isHidden());
}

TEST_F(ModulePagesTest, FirmwareUpdateProgramsTheFileOnDiskWithThePollStopped) {
  const std::string path = WriteFile("ZYQ71XP_FW_CF1_V0.wib", Firmware(100));
  pages_->OpenFileHook = [&](const QString &, const QString &, int) { return QString::fromStdString(path); };
  pages_->EtherCat.ButtonReadECAT->click(); // kind 2: the ZYQ filter
  pages_->OpenFileHook = [&](const QString &, const QString &, int filter) {
    // After the read has told the page which module it faces, the dialog must be opened with
    // filter 1.
    EXPECT_EQ(filter, 1);
    return QString::fromStdString(path);
  };
  pages_->EtherCat.OPEN_ECAT_FW->click();
  EXPECT_EQ(pages_->Ethernet.N_FW_CK->text(), QStringLiteral("ABCDH"));

  // The path stays the same while the image grows from 100 to 130 bytes, so programming what was
  // loaded at the pick would be noticed.
  WriteFile("ZYQ71XP_FW_CF1_V0.wib", Firmware(130)); // changed after the pick
  // The poll has to be running before the update, otherwise stopping and restarting it would show
  // nothing.
  Form1->Timer1->start();
  pages_->EtherCat.ECAT_Update->click();
  EXPECT_TRUE(pollStoppedInRun_);
  EXPECT_TRUE(Form1->Timer1->isActive()) << "the poll runs again";
  Form1->Timer1->stop();
  // This is a copy, so its command count can still serve as the earlier state after the refused
  // update below.
  const auto fw = ml_.module_model->Firmware();
  std::vector<uint8_t> expected = Firmware(130);
  // Cuts the 140 bytes of the file back to 130: the two bytes CD AB and the name are not part of
  // the programmed image.
  expected.resize(130);
  EXPECT_EQ(fw.image, expected);
  EXPECT_TRUE(fw.ended);
  EXPECT_EQ(messages_.back(), LangQText(247));
  EXPECT_EQ(pages_->Ethernet.STATUS->text(), QStringLiteral("Update completed succesfully!"));

  // A file that no longer loads is refused, whatever loaded before.
  std::filesystem::remove(path);
  messages_.clear();
  pages_->EtherCat.ECAT_Update->click();
  // Comparing the whole list also shows that no question was asked before the refusal.
  EXPECT_EQ(messages_, (std::vector<QString>{QStringLiteral("Not a valid firmware!")}));
  EXPECT_EQ(ml_.module_model->Firmware().commands.size(), fw.commands.size());
}

TEST_F(ModulePagesTest, AliasChangeTakesADecimalAndCancelWritesTheShownOne) {
  pages_->EtherCat.ButtonReadECAT->click();
  // The register gets 9 while the pages still show 7. A cancel that wrote nothing would leave the
  // 9 standing.
  ml_.module.Objects().SetReg(0x30A8, 9);
  pages_->InputHook = [](const QString &, const QString &, const QString &, bool &ok) {
    ok = false;
    return QString();
  };
  pages_->EtherCat.CHANGE_ALIAS->click();
  EXPECT_EQ(ml_.module.Objects().Reg(0x30A8), 7) << "Cancel writes the alias shown";
  EXPECT_EQ(messages_.back(), LangQText(241));

  pages_->InputHook = [](const QString &, const QString &, const QString &, bool &ok) {
    ok = true;
    // One step beyond 16 bits is enough to matter: cut to a register, 70000 would become 4464 and
    // look like a valid alias.
    return QStringLiteral("70000");
  };
  pages_->EtherCat.CHANGE_ALIAS->click();
  EXPECT_EQ(messages_.back(), QStringLiteral("The station alias must be a whole number from 0 to 65535!"));
  EXPECT_EQ(ml_.module.Objects().Reg(0x30A8), 7);

  pages_->InputHook = [](const QString &, const QString &, const QString &, bool &ok) {
    ok = true;
    // Read as a decimal this is 42; taken as hexadecimal it would be 66.
    return QStringLiteral("42");
  };
  pages_->EtherCat.CHANGE_ALIAS->click();
  EXPECT_EQ(ml_.module.Objects().Reg(0x30A8), 42);
  EXPECT_EQ(messages_.back(), LangQText(241));
}

// Not a check: writes the two pages as pictures when TAVRIN_GRAB_DIR is set.
TEST_F(ModulePagesTest, GrabThePages) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  pages_->EtherCat.ButtonReadECAT->click();
  for (QWidget *tab : {Form1->TabEtherCAT, Form1->TabEthernet}) {
    // The model in use may not show the page: put it in for the picture.
    if (Form1->PageControlTabs->indexOf(tab) < 0)
      Form1->PageControlTabs->addTab(tab, tab->objectName());
    Form1->PageControlTabs->setCurrentWidget(tab);
    // Lets the pending layout and paint events run before the page is grabbed; the same is needed
    // again after the resize.
    test::Pump();
    EXPECT_TRUE(tab->grab().save(QString::fromUtf8(dir) + "/" + tab->objectName() + ".png"));
    Form1->resize(1304, 816); // the design size, where the screen allows it
    test::Pump();
    EXPECT_TRUE(tab->grab().save(QString::fromUtf8(dir) + "/" + tab->objectName() + "-design.png"));
  }
}

} // namespace
} // namespace tavrin

namespace tavrin {
namespace {

TEST_F(ModulePagesTest, BootUpdateNeedsANewerModuleAndFirmwareFromV00r12) {
  // The version sits in the last four bytes of the image, low byte first: 03 at 0x3FFC and 02 at
  // 0x3FFD are shown as V02r03.
  std::vector<uint8_t> boot(0x4000, 0x5E);
  boot[0x3FFC] = 0x03;
  boot[0x3FFD] = 0x02;
  const std::string path = WriteFile("boot.bin", boot);
  pages_->OpenFileHook = [&](const QString &, const QString &, int) { return QString::fromStdString(path); };
  pages_->EtherCat.OPEN_ECAT_BOOT->click();
  EXPECT_EQ(pages_->Ethernet.N_BOOT_VER->text(), QStringLiteral("V02r03"));

  // The order of the cases matters: SetOlderKind is not taken back within the loop, so the older
  // module comes last. The version's hexadecimal digits are the revision, so 0x0012 is r12 and
  // 0x0011 is just below the limit.
  struct Case {
    bool older;
    uint16_t version;
    const char *message; // nullptr: programmed
  } cases[] = {
      {false, 0x0011, "Firmware versions lower than V00r12 cannot update boot!"},
      {false, 0x0012, nullptr},
      {true, 0x0012, "Boot of ETH boards cannot be updated!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version);
    if (c.older)
      ml_.module_model->SetOlderKind("FW", "ETH-BOOT", 1);
    ml_.module_model->SetFirmware(0x0123, c.version, 0x1A2B);
    messages_.clear();
    // Counted anew for each case, because the simulated module keeps the commands of the case
    // before.
    const size_t before = ml_.module_model->Boot().commands.size();
    pages_->EtherCat.ECAT_UpdateBoot->click();
    ASSERT_GE(messages_.size(), 2u); // the question, then the outcome
    if (c.message) {
      EXPECT_EQ(messages_.back(), QLatin1String(c.message));
      EXPECT_EQ(ml_.module_model->Boot().commands.size(), before);
    } else {
      EXPECT_EQ(messages_.back(), QStringLiteral("Software update completed succesfully!"));
      EXPECT_EQ(ml_.module_model->Boot().image, boot);
    }
  }
}

} // namespace
} // namespace tavrin
