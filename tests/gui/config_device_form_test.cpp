// "Configure Device" against the simulated drive over Modbus TCP: the groups
// by configuration code, the fields filled on show, a refused field that
// writes nothing, No that writes nothing, a store, and a failed read on show.
#include "link/ui/config_device_form.h"

#include "link/config_device.h"
#include "link/drive_ident.h"
#include "link/obj_rows.h"
#include "tests/support/sim_link.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using sim::Fault;
using test::SimLink;

// One message box as the form raised it; the hook in the test appends one for each call, so the
// order in the vector is the order on screen.
struct Shown {
  QString text, caption;
  QMessageBox::Icon icon;
};

// Counts the journal entries with Modbus function 6 (write single register) or 16 (write multiple
// registers); each true comparison adds 1, and reads add 0.
size_t WriteCount(const SimLink &link) {
  size_t n = 0;
  for (const auto &e : link.drive.Journal())
    n += e.function == 6 || e.function == 16;
  return n;
}

TEST(ConfigDeviceFormTest, ShowsByConfigurationAndStoresOnlyGoodFields) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  TcpReplyTimeout = 1000; // room for the replies on a loaded machine
  auto &obj = link.drive.Objects();
  obj.Set(Row::Ethernet_Ip_Address, 0xC0A80105);
  obj.Set(Row::Ethernet_Ip_Netmask, 0xFFFFFF00);
  obj.Set(Row::Ethernet_Ip_Gateway, 0xC0A80101);
  obj.Set(Row::Ethernet_Ip_Connection_Timeout, 30);
  obj.Set(Row::Ethernet_Ip_TCP_Port, 502);
  obj.Set(Row::Node_Id, 9);
  obj.Set(Row::Baud_Rate, 1);
  obj.Set(Row::Baud_Rate_485, 3);
  // The drive code sits in the high byte of Drive_Type, hence the shift by 8.
  obj.Set(Row::Drive_Type, kRs485DriveCode << 8);
  const int32_t savedConfig = DriveConfigCode, savedCode = DriveCode;

  TCONFIG_DEVICE form;
  std::vector<Shown> shown;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  // The lambda holds `answer` and `shown` by reference, so a later assignment to `answer` changes
  // the reply to the next box without installing the hook again.
  form.MessageBoxHook = [&](const QString &text, const QString &caption, QMessageBox::Icon icon,
                            QMessageBox::StandardButtons) {
    shown.push_back({text, caption, icon});
    return answer;
  };
  form.WaitHook = [](int) {};
  EXPECT_EQ(form.windowTitle(), "Configure Device");

  // Ethernet type.
  DriveConfigCode = 0x800;
  ASSERT_TRUE(form.FormShow());
  // isHidden() reports the group's own hide flag. isVisible() would be false for both groups here,
  // because the form itself has not been shown yet.
  EXPECT_TRUE(form.GroupBoxRTU->isHidden());
  EXPECT_FALSE(form.GroupBoxTCP->isHidden());
  EXPECT_EQ(form.IP_ADDR_B3->text(), "192");
  EXPECT_EQ(form.IP_ADDR_B0->text(), "5");
  EXPECT_EQ(form.IP_NETMASK_B0->text(), "0");
  EXPECT_EQ(form.TCP_PORT->text(), "502");
  form.show();
  form.grab().save(QStringLiteral("/tmp/config_device_tcp.png"));

  // 300 does not fit in one address byte. The other fields stay good, so a write count of 0 shows
  // that one bad field holds back the whole store.
  form.IP_ADDR_B0->setText("300");
  link.drive.ClearJournal();
  form.BitBtn1Click();
  // The question comes first and the complaint second: the fields are checked after the user has
  // said Yes.
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, "Are you sure to store new configuration?");
  EXPECT_EQ(shown[0].caption, "System Request");
  EXPECT_TRUE(shown[1].text.contains("IP Address")) << shown[1].text.toStdString();
  EXPECT_EQ(shown[1].icon, QMessageBox::Critical);
  EXPECT_EQ(WriteCount(link), 0u);

  form.IP_ADDR_B0->setText("10");
  answer = QMessageBox::No;
  shown.clear();
  form.BitBtn1Click();
  EXPECT_EQ(shown.size(), 1u);
  EXPECT_EQ(WriteCount(link), 0u);

  answer = QMessageBox::Yes;
  shown.clear();
  form.BitBtn1Click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, "New configuration stored succesfully!\nReset drive to makes it active.");
  EXPECT_EQ(shown[1].icon, QMessageBox::Information);
  // The journal was last cleared before the refused attempt, so this total also covers the two
  // attempts that wrote nothing. Five matches the five Ethernet objects set at the top.
  EXPECT_EQ(WriteCount(link), 5u);
  EXPECT_EQ(obj.Get(Row::Ethernet_Ip_Address), 0xC0A8010Au);

  // Modbus RTU configuration of an RS-485 drive.
  DriveConfigCode = 0x400;
  // With the global cleared, the RS-485 box expected below cannot come from a leftover drive code.
  DriveCode = 0;
  ASSERT_TRUE(form.FormShow());
  EXPECT_FALSE(form.GroupBoxRTU->isHidden());
  EXPECT_TRUE(form.GroupBoxTCP->isHidden());
  EXPECT_EQ(form.BAUD_RATE->itemText(0), "115.2K");
  EXPECT_EQ(form.BAUD_RATE->currentIndex(), 1);
  EXPECT_FALSE(form.BAUD_RATE485->isHidden());
  EXPECT_EQ(form.BAUD_RATE485->currentText(), "19.2K");
  EXPECT_EQ(form.NODE_ID->value(), 9);
  form.adjustSize();
  form.grab().save(QStringLiteral("/tmp/config_device_rtu.png"));

  // A CANopen configuration whose drive does not answer the node id.
  DriveConfigCode = 0x300;
  obj.Set(Row::Drive_Type, 70 << 8);
  Fault f;
  f.kind = Fault::Silence;
  f.row = Row::Node_Id;
  link.drive.InjectFault(f);
  shown.clear();
  EXPECT_FALSE(form.FormShow());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Unable to get Node Id!");
  EXPECT_EQ(shown[0].caption, "System Message");
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  // The list already holds the CANopen rates although the node id read failed; under RTU its first
  // entry was 115.2K.
  EXPECT_EQ(form.BAUD_RATE->itemText(0), "1000K");
  EXPECT_TRUE(form.BAUD_RATE485->isHidden());

  DriveConfigCode = savedConfig;
  DriveCode = savedCode;
}

} // namespace
} // namespace tavrin
