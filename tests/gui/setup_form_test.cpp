// The communication setup dialog (TSetup) and the COM port list
// (TFormEnumerateComPort): how the settings record shows, what OK, Cancel and
// Find leave in it, and the list's lines for a pseudo-terminal that is free
// or held by another process.
#include "common/drive_info.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "link/ui/enumerate_com_port_form.h"
#include "link/ui/setup_form.h"
#include "tests/support/main_window.h"
#include "tests/support/temp_dir.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>
#include <QValidator>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using test::ScopedEnv;
using test::TempDir;

struct Shown {
  QString text, caption;
  QMessageBox::Icon icon;
};

class SetupFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    std::memset(&Config, 0, sizeof Config);
    DefaultSettings();
    ActiveNodeId = 1;
    dlg_.MessageHook = [this](const QString &t, const QString &c, QMessageBox::Icon i) {
      shown_.push_back({t, c, i});
    };
  }
  void TearDown() override { dlg_.hide(); }

  bool SettingsFileExists() const { return access(SettingsFilePath().c_str(), F_OK) == 0; }

  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path()};
  TSetup dlg_;
  std::vector<Shown> shown_;
};

// Each stored record, as it shows and as OK stores it back.
TEST_F(SetupFormTest, ShowClampsEveryListAndOkStoresWhatShowed) {
  struct Case {
    const char *name;
    int32_t interface, comPort, baudIndex, tcpPort, canBoard, canBitRate, canLine, nodeId;
    // shows
    QRadioButton *TSetup::*button;
    int portItem, baudItem;
    const char *tcpText;
    int boardItem, rateItem, lineItem;
    bool serial, serialExtras, tcp, can, line;
    // OK stores
    int32_t storedNode, activeNode;
  };
  const Case cases[] = {
      {"service, port 300", 0, 300, 4, 502, 0, 2, 0, 9, &TSetup::ButtonService, 0, 4, "502", 0, 2,
       0, true, false, false, false, false, 9, 1},
      {"RTU, high-speed rate", 1, 2, 6, 502, 0, 2, 0, 5, &TSetup::ButtonRTU, 2, 4, "502", 0, 2, 0,
       true, true, false, false, false, 5, 5},
      {"RTU, negative rate and port", 1, -1, -3, 502, 0, 2, 0, 5, &TSetup::ButtonRTU, 0, 0, "502",
       0, 2, 0, true, true, false, false, false, 5, 5},
      {"TCP, port 0", 2, 0, 4, 0, 0, 2, 0, 3, &TSetup::ButtonTCP, 0, 4, "502", 0, 2, 0, false,
       true, true, false, false, 3, 3},
      {"TCP, port beyond 65535", 2, 0, 4, 70000, 0, 2, 0, 3, &TSetup::ButtonTCP, 0, 4, "502", 0, 2,
       0, false, true, true, false, false, 3, 3},
      {"CAN, VCI3 line 3", 3, 0, 4, 502, 4, 1, 2, 17, &TSetup::ButtonCAN, 0, 4, "502", 4, 1, 2,
       false, true, false, true, true, 17, 17},
      {"CAN, SocketCAN", 3, 0, 4, 502, 6, 3, 1, 17, &TSetup::ButtonCAN, 0, 4, "502", 6, 3, 1,
       false, true, false, true, true, 17, 17},
      {"CAN, lists out of range", 3, 0, 4, 502, 9, 4, 7, 200, &TSetup::ButtonCAN, 0, 4, "502", 0,
       0, 0, false, true, false, true, false, 127, 127},
      {"unknown kind", 7, 0, 4, 502, 0, 2, 0, 0, &TSetup::ButtonService, 0, 4, "502", 0, 2, 0, true,
       false, false, false, false, 1, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Config.Interface = c.interface;
    Config.ComPort = c.comPort;
    Config.BaudIndex = c.baudIndex;
    Config.TcpPort = c.tcpPort;
    Config.CanBoard = c.canBoard;
    Config.CanBitRate = c.canBitRate;
    Config.CanLine = c.canLine;
    Config.NodeId = c.nodeId;
    dlg_.show();
    EXPECT_TRUE((dlg_.*c.button)->isChecked());
    EXPECT_EQ(dlg_.SerialPortList->count(), 256);
    EXPECT_EQ(dlg_.SerialPortList->currentIndex(), c.portItem);
    EXPECT_EQ(dlg_.SerialBaudRateList->currentIndex(), c.baudItem);
    EXPECT_EQ(dlg_.TCPPORT->text().toStdString(), c.tcpText);
    EXPECT_EQ(dlg_.CANBoardList->currentIndex(), c.boardItem);
    EXPECT_EQ(dlg_.CANBaudRateList->currentIndex(), c.rateItem);
    EXPECT_EQ(dlg_.CANLine->currentIndex(), c.lineItem);
    EXPECT_EQ(dlg_.GroupSerial->isVisible(), c.serial);
    EXPECT_EQ(dlg_.SerialBaudRateList->isVisible(), c.serial && c.serialExtras);
    EXPECT_EQ(dlg_.DrvNodeIdValue->isVisible(), c.serial && c.serialExtras);
    EXPECT_EQ(dlg_.Button1->isVisible(), c.serial && c.serialExtras);
    EXPECT_EQ(dlg_.Label2->isVisible(), c.serial && c.serialExtras);
    EXPECT_EQ(dlg_.GroupTCP->isVisible(), c.tcp);
    EXPECT_EQ(dlg_.GroupCAN->isVisible(), c.can);
    EXPECT_EQ(dlg_.CANLine->isVisible(), c.line);

    dlg_.BitBtn1Click();
    EXPECT_FALSE(dlg_.isVisible());
    EXPECT_TRUE(shown_.empty());
    EXPECT_EQ(Config.Interface, c.interface == 7 ? 0 : c.interface);
    EXPECT_EQ(Config.ComPort, c.portItem);
    EXPECT_EQ(Config.BaudIndex, c.baudItem);
    EXPECT_EQ(Config.TcpPort, 502);
    EXPECT_EQ(Config.CanBoard, c.boardItem);
    EXPECT_EQ(Config.CanBitRate, c.rateItem);
    EXPECT_EQ(Config.CanLine, c.lineItem);
    EXPECT_EQ(Config.NodeId, c.storedNode);
    EXPECT_EQ(ActiveNodeId.load(), c.activeNode);
    const Struct_CONFIG saved = test::SettingsOnDisk();
    EXPECT_EQ(std::memcmp(&saved, &Config, sizeof Config), 0);
  }
}

// The drive id comes from the group of the chosen kind; the service
// interface is always node 1; choosing a board shows the line list only for
// the boards with lines.
TEST_F(SetupFormTest, ReadBackTakesTheChosenKindsControls) {
  Config.Interface = 1;
  dlg_.show();
  dlg_.DrvNodeIdValue->setValue(12);
  dlg_.CANDrvNodeId->setValue(34);

  dlg_.ButtonCAN->click();
  EXPECT_TRUE(dlg_.GroupCAN->isVisible());
  EXPECT_FALSE(dlg_.GroupSerial->isVisible());
  for (int board = 0; board < dlg_.CANBoardList->count(); ++board) {
    dlg_.CANBoardList->setCurrentIndex(board);
    dlg_.CANBoardListClick();
    EXPECT_EQ(dlg_.CANLine->isVisible(), board == 4 || board == 6) << board;
  }
  EXPECT_EQ(dlg_.CANBoardList->itemText(6).toStdString(), "Linux SocketCAN");
  ASSERT_TRUE(dlg_.ReadSetupControls());
  EXPECT_EQ(Config.Interface, 3);
  EXPECT_EQ(Config.NodeId, 34);
  EXPECT_EQ(ActiveNodeId.load(), 34);

  dlg_.ButtonRTU->click();
  ASSERT_TRUE(dlg_.ReadSetupControls());
  EXPECT_EQ(Config.NodeId, 12);
  EXPECT_EQ(ActiveNodeId.load(), 12);

  dlg_.ButtonService->click();
  EXPECT_FALSE(dlg_.DrvNodeIdValue->isVisible());
  ASSERT_TRUE(dlg_.ReadSetupControls());
  EXPECT_EQ(Config.Interface, 0);
  EXPECT_EQ(Config.NodeId, 12);
  EXPECT_EQ(ActiveNodeId.load(), 1);

  dlg_.IPAddress->setText(QStringLiteral("192.168.100.200"));
  ASSERT_TRUE(dlg_.ReadSetupControls());
  EXPECT_EQ(FieldText(Config.IpAddress), "192.168.100.200");
}

// Showing works on the record in memory (a change not saved yet stays), and
// Cancel puts the record back as it was on show, also after a Find copied
// the controls into it. Nothing is written.
TEST_F(SetupFormTest, CancelPutsBackTheRecordAsShownAndShowDoesNotReload) {
  Config.Interface = 1;
  Config.NodeId = 5;
  Config.BaudIndex = 6;
  ASSERT_TRUE(SaveSettings());
  Config.Theme = 1; // changed in this run, not saved yet
  Config.NodeId = 8;
  ActiveNodeId = 8;
  const Struct_CONFIG before = Config;

  // What the scan sees in the record: the dialog's current choice.
  std::vector<std::vector<int>> finds;
  dlg_.OnFind = [&](TSetup &) {
    finds.push_back({Config.Interface, Config.TcpPort, Config.NodeId});
  };
  for (QPushButton *cancel : {dlg_.BitBtn2, static_cast<QPushButton *>(nullptr)}) {
    dlg_.show();
    EXPECT_EQ(dlg_.DrvNodeIdValue->value(), 8);
    dlg_.ButtonTCP->click();
    dlg_.TCPPORT->setText(QStringLiteral("1502"));
    dlg_.BitBtn5->click();
    dlg_.CANDrvNodeId->setValue(99);
    dlg_.ButtonCAN->click();
    dlg_.BitBtn4->click();
    if (cancel)
      cancel->click();
    else
      dlg_.reject(); // Esc and the close box
    EXPECT_FALSE(dlg_.isVisible());
    EXPECT_EQ(std::memcmp(&before, &Config, sizeof Config), 0);
    EXPECT_EQ(ActiveNodeId.load(), 8);
  }
  const std::vector<int> tcpFind{2, 1502, 8}, canFind{3, 1502, 99};
  EXPECT_EQ(finds, (std::vector<std::vector<int>>{tcpFind, canFind, tcpFind, canFind}));
  EXPECT_EQ(test::SettingsOnDisk().Theme, 0);
  EXPECT_EQ(test::SettingsOnDisk().NodeId, 5);
}

// The port field of the TCP kind takes 1-65535 only: anything else is
// refused with a message naming the field, copies nothing and keeps the
// dialog open. With another kind chosen the field is not used.
TEST_F(SetupFormTest, TcpPortOutsideItsRangeIsRefused) {
  struct Case {
    const char *text;
    bool tcpKind, accepted;
    int32_t stored;
  };
  const Case cases[] = {
      {"1", true, true, 1},       {"65535", true, true, 65535}, {"0", true, false, 700},
      {"65536", true, false, 700}, {"", true, false, 700},       {"99999", true, false, 700},
      {"0", false, true, 700},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.tcpKind ? " TCP" : " RTU"));
    shown_.clear();
    Config.Interface = c.tcpKind ? 2 : 1;
    Config.TcpPort = 700;
    Config.NodeId = 4;
    ASSERT_TRUE(SaveSettings());
    dlg_.show();
    dlg_.TCPPORT->setText(QString::fromLatin1(c.text));
    dlg_.DrvNodeIdValue->setValue(9);
    dlg_.BitBtn1->click();
    EXPECT_EQ(dlg_.isVisible(), !c.accepted);
    EXPECT_EQ(Config.TcpPort, c.stored);
    EXPECT_EQ(test::SettingsOnDisk().TcpPort, c.stored);
    EXPECT_EQ(Config.NodeId, c.accepted ? 9 : 4); // a refusal copies nothing
    if (c.accepted) {
      EXPECT_TRUE(shown_.empty());
    } else {
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Port #:")));
      EXPECT_EQ(shown_[0].caption.toStdString(), "System Message");
      dlg_.reject();
    }
  }
  // The field itself takes digits only, at most five.
  ASSERT_NE(dlg_.TCPPORT->validator(), nullptr);
  for (const char *text : {"-1", "12a", "1 2", "123456"}) {
    QString t = QString::fromLatin1(text);
    int pos = 0;
    EXPECT_EQ(dlg_.TCPPORT->validator()->validate(t, pos), QValidator::Invalid) << text;
  }
  EXPECT_EQ(dlg_.TCPPORT->maxLength(), 5);
}

TEST_F(SetupFormTest, SuggestedPortsMessageAndTheDialogsLook) {
  dlg_.Image2Click();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text.toStdString(), "Suggested TCP Ports:\n502     : MODBUS TCP Standard\n"
                                          "64738 : Vorn TCP Port #2\n64739 : Vorn TCP Port #3");
  EXPECT_EQ(shown_[0].icon, QMessageBox::Information);

  Config.Interface = 3;
  Config.CanBoard = 4;
  dlg_.show();
  EXPECT_EQ(dlg_.windowTitle().toStdString(), "Setup Communication Interface");
  EXPECT_TRUE(dlg_.grab().save(QStringLiteral("/tmp/setup_form_can.png")));
  dlg_.ButtonRTU->click();
  EXPECT_TRUE(dlg_.grab().save(QStringLiteral("/tmp/setup_form_rtu.png")));

  TFormSCI photo;
  photo.ShowAtTopRight();
  EXPECT_EQ(photo.y(), photo.screen()->geometry().top());
  EXPECT_EQ(photo.x() + photo.width(),
            photo.screen()->geometry().left() + photo.screen()->geometry().width());
  EXPECT_TRUE(photo.grab().save(QStringLiteral("/tmp/setup_form_sci.png")));
}

// The far end of a line: a pseudo-terminal whose slave stands for a port.
class Pty {
public:
  Pty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      std::abort();
    slave_ = ptsname(master_);
  }
  ~Pty() { close(master_); }
  const std::string &slave() const { return slave_; }

private:
  int master_ = -1;
  std::string slave_;
};

// Another program holding the device: a child process with it open and
// locked, until the object goes.
class Holder {
public:
  explicit Holder(const std::string &device) {
    int ready[2], wake[2];
    if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(wake, O_CLOEXEC) != 0)
      std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(ready[0]);
      close(wake[1]);
      const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      const char ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
      (void)!write(ready[1], &ok, 1);
      char c;
      while (read(wake[0], &c, 1) < 0 && errno == EINTR) {
      }
      _exit(0);
    }
    close(ready[1]);
    close(wake[0]);
    wake_ = wake[1];
    char ok = 0;
    held_ = read(ready[0], &ok, 1) == 1 && ok == 1;
    close(ready[0]);
  }
  ~Holder() {
    close(wake_);
    waitpid(pid_, nullptr, 0);
  }
  bool held() const { return held_; }

private:
  pid_t pid_ = -1;
  int wake_ = -1;
  bool held_ = false;
};

// The list's line for COM201 (port number 200), "" when it is not listed.
std::string LineOfCom201(const TFormEnumerateComPort &form) {
  for (int i = 0; i < form.ListBox1->count(); ++i) {
    const std::string line = form.ListBox1->item(i)->text().toStdString();
    if (line.rfind("COM201 ", 0) == 0)
      return line;
  }
  return {};
}

TEST_F(SetupFormTest, ComListShowsAPortAvailableOrInUseAndADoubleClickChoosesIt) {
  Pty pty;
  ScopedEnv port("TAVRIN_SERIAL_PORT_200", pty.slave());
  TFormEnumerateComPort form;
  form.show();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("System COM Ports (COM 1\u00F7256)"));
  const std::string free = LineOfCom201(form);
  EXPECT_EQ(free, "COM201 : Available   " + pty.slave() + " (TAVRIN_SERIAL_PORT_200)");
  {
    Holder other(pty.slave());
    ASSERT_TRUE(other.held());
    form.FormShow();
    EXPECT_EQ(LineOfCom201(form), "COM201 : In Use   " + pty.slave() + " (TAVRIN_SERIAL_PORT_200)");
    EXPECT_TRUE(form.grab().save(QStringLiteral("/tmp/setup_form_com_list.png")));
  }
  form.FormShow();
  EXPECT_EQ(LineOfCom201(form), free); // the other program gone, the line is free again

  // A port with a one-digit number is padded: "COM3" and two blanks.
  EXPECT_EQ(TFormEnumerateComPort::PortLine(3, true, {}).toStdString(), "COM3   : In Use");
  EXPECT_EQ(TFormEnumerateComPort::ComNumberOfLine(QStringLiteral("COM3   : In Use")), 3);

  // Without a selection a double click does nothing; with one it chooses.
  form.ListBox1->setCurrentRow(-1);
  form.ListBox1DblClick();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.SelectedComNumber(), 0);
  for (int i = 0; i < form.ListBox1->count(); ++i)
    if (form.ListBox1->item(i)->text().startsWith(QStringLiteral("COM201 ")))
      form.ListBox1->setCurrentRow(i);
  form.ListBox1DblClick();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(form.SelectedComNumber(), 201);

  // The setup dialog's port list names the device beside the port, and the
  // line chosen in its COM list becomes its port.
  dlg_.show();
  EXPECT_TRUE(dlg_.SerialPortList->itemText(200).startsWith(QStringLiteral("COM201  ") +
                                                            QString::fromStdString(pty.slave())));
  bool listShown = false;
  QTimer::singleShot(0, [&] {
    auto *list = qobject_cast<TFormEnumerateComPort *>(QApplication::activeModalWidget());
    if (!list)
      return;
    listShown = true;
    for (int i = 0; i < list->ListBox1->count(); ++i)
      if (list->ListBox1->item(i)->text().startsWith(QStringLiteral("COM201 ")))
        list->ListBox1->setCurrentRow(i);
    list->ListBox1DblClick();
    if (list->isVisible())
      list->reject();
  });
  dlg_.BitBtn3Click();
  EXPECT_TRUE(listShown);
  EXPECT_EQ(dlg_.SerialPortList->currentIndex(), 200);
}

// The main window's "Change" button: the setup dialog modal; OK saves the
// settings and the main window shows the new kind, Cancel changes nothing.
class SetupFromMainWindowTest : public test::MainWindowTest {
protected:
  void SetUp() override { StartWithModel(u"P1808-1 CO", 0x380); }

  // Clicks "Change" and, in the dialog, chooses Modbus TCP and presses the
  // button given.
  void ChangeToTcp(bool ok) {
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto *setup = qobject_cast<TSetup *>(QApplication::activeModalWidget());
      if (!setup)
        return;
      shown = setup == tavrin::Setup;
      setup->ButtonTCP->click();
      setup->IPAddress->setText(QStringLiteral("127.0.0.1"));
      (ok ? setup->BitBtn1 : setup->BitBtn2)->click();
      if (setup->isVisible())
        setup->reject();
    });
    Form1->ButtonChangeComm->click();
    EXPECT_TRUE(shown);
  }
};

TEST_F(SetupFromMainWindowTest, ChangeShowsTheDialogAndOkSavesAndShowsTheKind) {
  ASSERT_NE(tavrin::Setup, nullptr);
  ASSERT_NE(FormEnumerateComPort, nullptr);
  ASSERT_NE(FormSCI, nullptr);
  const QString before = Form1->INTERFACE_TYPE->text();
  ChangeToTcp(false);
  EXPECT_EQ(Config.Interface, 0);
  EXPECT_EQ(test::SettingsOnDisk().Interface, 0);
  EXPECT_EQ(Form1->INTERFACE_TYPE->text(), before);

  ChangeToTcp(true);
  EXPECT_EQ(Config.Interface, 2);
  EXPECT_EQ(test::SettingsOnDisk().Interface, 2);
  EXPECT_EQ(FieldText(test::SettingsOnDisk().IpAddress), "127.0.0.1");
  EXPECT_EQ(Form1->INTERFACE_TYPE->text(), QLatin1String(InterfaceKindText(2)));
  EXPECT_NE(Form1->INTERFACE_TYPE->text(), before);
}

} // namespace
} // namespace tavrin
