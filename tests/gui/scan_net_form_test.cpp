// The network scan dialog with the communication setup: Find runs a Modbus
// TCP scan of 127.0.0.0/24 against two simulated drives, the dialog refuses
// to close while it runs, and Select hands the address back to the setup.
#include "app/ui/forms.h"
#include "link/comm.h"
#include "link/comm_port.h"
#include "link/drive_ident.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "link/ui/setup_form.h"
#include "platform/tcp_client.h"
#include "service/network_scan.h"
#include "service/ui/scan_net_form.h"
#include "sim/sim_drive.h"
#include "tests/support/subnet_port.h"
#include "tests/support/temp_dir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tavrin {
namespace {

TEST(ScanNetForm, FindListsDrivesRefusesCloseWhileRunningAndSelectHandsBack) {
  test::TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", dir.path());
  const Struct_CONFIG savedConfig = Config;
  const LocalAddressList savedLocal = LocalAddresses;
  std::memset(&Config, 0, sizeof Config);
  DefaultSettings();
  Config.CommLog = 0;
  LocalAddresses = LocalAddressList{};
  LocalAddresses.Count = 1;
  LocalAddresses.Text[0] = "127.0.0.1"; // the walk stays on 127.0.0.0/24
  ScanTimeoutSetting.ProbeMs = 200;

  sim::SimDrive a(1), b(1);
  for (sim::SimDrive *d : {&a, &b}) {
    d->Objects().Set(Row::Drive_Type, 0x2A41);
    d->Objects().Set(Row::Drive_Configuration_Code, 0x10);
  }
  test::SubnetPort subnet;
  const int port = subnet.Start({{&a, 3}, {&b, 8}});
  ASSERT_GT(port, 0);

  const int replyTimeout = TCPModBus.TimeOut;
  TSetup setup;
  setup.OnFind = ShowScanOnFind; // as the main window has it
  TSCAN_NET scan(&setup);
  SCAN_NET = &scan;
  std::vector<QString> messages;
  scan.MessageHook = [&](const QString &text, const QString &caption, QMessageBox::Icon) {
    EXPECT_EQ(caption, QStringLiteral("System Message"));
    messages.push_back(text);
  };
  setup.show();
  setup.ButtonTCP->click();
  setup.IPAddress->setText(QStringLiteral("127.0.0.99"));
  setup.TCPPORT->setText(QString::number(port));

  bool ranWhileShown = false, stayedOpen = false;
  QStringList lines;
  bool selectEnabledAfter = false;
  QTimer::singleShot(0, &scan, [&] {
    EXPECT_TRUE(scan.isVisible());
    EXPECT_EQ(scan.windowTitle(), QStringLiteral("Network Scan"));
    EXPECT_FALSE(scan.BUTTON_SELECT->isEnabled());
    // Fires at the first window messages processed between probes.
    QTimer::singleShot(0, &scan, [&] {
      ranWhileShown = ScanRunning.load() != 0;
      EXPECT_FALSE(scan.BUTTON_START->isEnabled());
      EXPECT_TRUE(scan.BUTTON_ABORT->isEnabled());
      scan.close();
      scan.reject(); // Esc
      stayedOpen = scan.isVisible();
    });
    scan.BUTTON_START->click();
    for (int i = 0; i < scan.ListBox1->count(); ++i)
      lines << scan.ListBox1->item(i)->text();
    selectEnabledAfter = scan.BUTTON_SELECT->isEnabled();
    EXPECT_EQ(scan.ProgressBar1->value(), 256);

    if (const QByteArray out = qgetenv("TAVRIN_GRAB_DIR"); !out.isEmpty()) {
      scan.ListBox1->setCurrentRow(0);
      EXPECT_TRUE(scan.grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/scan_net.png")));
    }
    scan.ListBox1->setCurrentRow(-1);
    scan.BUTTON_SELECT->click(); // nothing selected: stays open
    EXPECT_TRUE(scan.isVisible());
    scan.ListBox1->setCurrentRow(1);
    scan.BUTTON_SELECT->click();
  });
  setup.BitBtn5->click(); // Find (TCP): the dialog, modal

  EXPECT_TRUE(ranWhileShown);
  EXPECT_TRUE(stayedOpen) << "closing is refused while the scan runs";
  EXPECT_EQ(lines, (QStringList{QStringLiteral("127.0.0.3 : Board Id 2AH (41)"),
                                QStringLiteral("127.0.0.8 : Board Id 2AH (41)")}));
  EXPECT_TRUE(selectEnabledAfter);
  EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("Select a device from list!")});
  EXPECT_FALSE(scan.isVisible());
  EXPECT_EQ(setup.IPAddress->text(), QStringLiteral("127.0.0.8")) << "handed back";
  EXPECT_EQ(Config.TcpPort, port);
  EXPECT_EQ(TCPModBus.TimeOut, replyTimeout) << "the client's reply time-out as before the scan";

  // Cancel puts back the record as it was on show.
  setup.BitBtn2->click();
  EXPECT_NE(FieldText(Config.IpAddress), "127.0.0.8");

  SCAN_NET = nullptr;
  ScanTimeoutSetting = ScanTimeouts{};
  LocalAddresses = savedLocal;
  Config = savedConfig;
}

// Find of the serial and CAN kinds: the node id goes to both up-downs, the
// rate to the serial list for kind 1 and to the CAN list otherwise.
TEST(ScanNetForm, FindHandsNodeAndRateToTheKindsControls) {
  test::TempDir dir;
  test::ScopedEnv data("XDG_DATA_HOME", dir.path());
  const Struct_CONFIG savedConfig = Config;
  std::memset(&Config, 0, sizeof Config);
  DefaultSettings();
  struct Case {
    QRadioButton *TSetup::*kind;
    QPushButton *TSetup::*find;
    int serialItem, canItem;
  } cases[] = {
      {&TSetup::ButtonRTU, &TSetup::Button1, 3, 0},
      {&TSetup::ButtonCAN, &TSetup::BitBtn4, 0, 1},
  };
  for (const Case &c : cases) {
    TSetup setup;
    setup.OnFind = [](TSetup &) {
      ScanSelection.NodeId = 42;
      ScanSelection.BaudIndex = 3;
      ScanSelection.CanBitRate = 1;
    };
    Config.BaudIndex = 0;
    Config.CanBitRate = 0;
    setup.show();
    (setup.*c.kind)->click();
    (setup.*c.find)->click();
    EXPECT_EQ(setup.DrvNodeIdValue->value(), 42);
    EXPECT_EQ(setup.CANDrvNodeId->value(), 42);
    EXPECT_EQ(setup.SerialBaudRateList->currentIndex(), c.serialItem);
    EXPECT_EQ(setup.CANBaudRateList->currentIndex(), c.canItem);
    setup.reject();
  }
  Config = savedConfig;
}

} // namespace
} // namespace tavrin
