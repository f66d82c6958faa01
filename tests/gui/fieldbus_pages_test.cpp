// The ProfiNET and Powerlink pages against the simulated drive: factory
// defaults behind the password, the MAC warning, the loader started with
// its argument list and the Powerlink page's address.
#include "link/drive_ident.h"
#include "link/obj_rows.h"
#include "service/fieldbus_interface.h"
#include "service/ui/fieldbus_pages.h"
#include "sim/flash_model.h"
#include "sim/module_model.h"
#include "tests/support/main_window_link.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace tavrin {
namespace {

// Fixture that connects the main window to a simulated drive with a fieldbus interface. The page's
// outward calls, such as messages, password, program start and browser, are replaced by hooks that
// record or answer them.
class FieldbusPagesTest : public test::MainWindowLinkTest {
protected:
  void SetUp() override {
    StartWithModel(u"", 0);
    sim::InstallFieldbusInterface(link_.drive);
    link_.drive.Objects().Set(Row::Serial_Number, 0x00123456);
    Connect();
    pages_ = Form1->FieldbusPagesView;
    ASSERT_NE(pages_, nullptr);
    // Questions are answered with Yes and plain messages with Ok, so an action that asks first
    // goes ahead.
    pages_->MessageHook = [this](const QString &t, const QString &, QMessageBox::Icon, bool q) {
      messages_.push_back(t);
      return q ? QMessageBox::Yes : QMessageBox::Ok;
    };
    pages_->FactoryPassword = [] { return std::string("Secret7"); };
    pages_->WaitHook = [](int) {};
    // Program and arguments go into one flat list, so a single comparison covers both and their
    // order.
    pages_->Launch = [this](const std::string &program, const std::vector<std::string> &args) {
      launched_.push_back(program);
      launched_.insert(launched_.end(), args.begin(), args.end());
      return true;
    };
    pages_->OpenUrl = [this](const std::string &url) {
      urls_.push_back(url);
      return true;
    };
  }
  // Answers the password prompt as if it were confirmed. The pointer is captured, not the text, so
  // the argument must outlive the hook, as string literals do.
  void Password(const char *typed) {
    pages_->PasswordHook = [typed](bool &ok) {
      ok = true;
      return QString::fromLatin1(typed);
    };
  }

  FieldbusPages *pages_ = nullptr;
  std::vector<QString> messages_;
  std::vector<std::string> launched_, urls_;
};

TEST_F(FieldbusPagesTest, FactoryDefaultsBehindThePasswordThenNoMacWarning) {
  // Before the factory defaults are stored the MAC address does not match the serial number set in
  // SetUp, so a plain read has to warn.
  pages_->ProfiNET.Read->click();
  EXPECT_EQ(messages_, (std::vector<QString>{QStringLiteral(
                           "MAC Address different than Serial Number! Press Factory Def.")}));
  for (const char *wrong : {"secret", "PLONK"}) {
    messages_.clear();
    Password(wrong);
    pages_->ProfiNET.FactoryDef->click();
    EXPECT_EQ(messages_.size(), 1u);
    // 0xC0A8 holds the first two octets, 192 and 168. The register keeps it as long as the
    // defaults, whose first octet is 90, have not been written.
    EXPECT_EQ(link_.drive.Objects().Reg(0x40D5), 0xC0A8) << "nothing written for " << wrong;
  }
  messages_.clear();
  Password("secret7"); // either case
  pages_->ProfiNET.FactoryDef->click();
  EXPECT_EQ(messages_, (std::vector<QString>{QStringLiteral("Factory default configuration stored succesfully!")}));
  EXPECT_EQ(pages_->ProfiNET.IP[0]->text(), QStringLiteral("90"));
  EXPECT_EQ(pages_->ProfiNET.IP[3]->text(), QStringLiteral("253"));
  messages_.clear();
  pages_->ProfiNET.Read->click();
  // The streamed text is evaluated only if the expectation fails, so front() is not called on an
  // empty list.
  EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

TEST_F(FieldbusPagesTest, ChangeIpRefusesABadOctetBeforeAnyWrite) {
  pages_->ProfiNET.Read->click();
  pages_->ProfiNET.IP[2]->setText(QStringLiteral("300"));
  // Cleared after the read, so an empty journal proves that the octet was checked before any
  // request went out.
  link_.drive.ClearJournal();
  pages_->ProfiNET.Change->click();
  EXPECT_EQ(messages_.back(), QStringLiteral("Each part of the IP address must be a number from 0 to 255!"));
  EXPECT_TRUE(link_.drive.Journal().empty());
  pages_->ProfiNET.IP[2]->setText(QStringLiteral("5"));
  pages_->ProfiNET.Change->click();
  EXPECT_EQ(messages_.back(), QStringLiteral("New configuration stored succesfully!"));
  // Two octets share a register, the first in the high byte: 5 and 7 give 0x0507.
  EXPECT_EQ(link_.drive.Objects().Regs(0x40D5, 2), (std::vector<uint16_t>{0xC0A8, 0x0507}));
}

TEST_F(FieldbusPagesTest, UpdateStartsTheLoaderWithItsArgumentsAndPowerlinkOpensItsPage) {
  // No file has been opened yet, so the button must explain itself and start nothing.
  pages_->ProfiNET.Update->click();
  EXPECT_EQ(messages_.back(), QStringLiteral("Select the firmware file to download!"));
  EXPECT_TRUE(launched_.empty());

  const std::string loader = dir_ / "Morvask";
  std::ofstream(loader) << "#!/bin/sh\n";
  ::chmod(loader.c_str(), 0755);
  // The space in the name shows that the path is passed on as one argument and not split.
  const std::string file = dir_ / "PFX fw.bin";
  std::ofstream(file) << "x";
  pages_->LoaderPath = [loader] { return loader; };
  pages_->OpenFileHook = [file] { return QString::fromStdString(file); };
  pages_->ProfiNET.Read->click();
  pages_->ProfiNET.Open->click();
  pages_->ProfiNET.Update->click();
  // The loader comes first, followed by its three arguments. The address is the one the interface
  // held when Read was pressed.
  EXPECT_EQ(launched_, (std::vector<std::string>{loader, file, "192.168.0.7", "999"}));
  EXPECT_EQ(link_.models.flash->Commands().back(), kInterfaceUpdateCommand);

  // The Powerlink page's Update opens a web page instead, so it shows up in urls_ and not in
  // launched_.
  pages_->Powerlink.Read->click();
  pages_->Powerlink.Update->click();
  EXPECT_EQ(urls_, (std::vector<std::string>{"http://192.168.0.7/netx/Admin.html"}));
  EXPECT_FALSE(pages_->Powerlink.Change->isEnabled());
}

// Not a check: writes the two pages as pictures when TAVRIN_GRAB_DIR is set.
TEST_F(FieldbusPagesTest, GrabThePages) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  pages_->ProfiNET.Read->click();
  pages_->Powerlink.Read->click();
  for (QWidget *tab : {Form1->TabProfiNET, Form1->TabPowerlink}) {
    // A tab that is not in the tab widget has to be added first, otherwise setCurrentWidget would
    // have no effect.
    if (Form1->PageControlTabs->indexOf(tab) < 0)
      Form1->PageControlTabs->addTab(tab, tab->objectName());
    Form1->PageControlTabs->setCurrentWidget(tab);
    test::Pump();
    EXPECT_TRUE(tab->grab().save(QString::fromUtf8(dir) + "/" + tab->objectName() + ".png"));
  }
}

} // namespace
} // namespace tavrin
