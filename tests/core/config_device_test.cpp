// The drive's communication settings: the checks of the dialog's fields, the
// reads on show and the store against the simulated drive over Modbus TCP.
#include "link/config_device.h"

#include "link/drive_ident.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/canopen_node.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using sim::Fault;
using test::SimLink;

// Baseline that passes every check, so each table row can spoil one field and know which one
// caused the refusal. The port already sits at 65535, the top of the accepted range.
ConfigDeviceFields GoodEthernet() {
  ConfigDeviceFields f;
  f.ethernet = true;
  f.ip = {"192", "168", "1", "10"};
  f.netmask = {"255", "255", "255", "0"};
  f.gateway = {"192", "168", "1", "1"};
  f.hasTimeout = true;
  f.timeout = "30";
  f.hasPort = true;
  f.port = "65535";
  return f;
}

// Serial counterpart of the baseline. Indexes count from 0, so with baudCount 4 the choices run
// from 0 to 3; Node Id 5 lies inside the accepted 1 to 127.
ConfigDeviceFields GoodSerial() {
  ConfigDeviceFields f;
  f.nodeId = 5;
  f.baudIndex = 1;
  f.baudCount = 4;
  f.shows485 = true;
  f.baud485Index = 2;
  return f;
}

// Keeps only Modbus write requests (6 single register, 16 multiple registers), so reads made
// between the steps don't shift the indexes the tests use. The outcome is not looked at: a write
// the drive refused is in the list too.
std::vector<sim::JournalEntry> Writes(const SimLink &link) {
  std::vector<sim::JournalEntry> out;
  for (const auto &e : link.drive.Journal())
    if (e.function == 6 || e.function == 16)
      out.push_back(e);
  return out;
}

TEST(ConfigDeviceTest, KindsListsAndAddressPacking) {
  // Only the part above the low byte decides. 0x900 lies between two Ethernet kinds and is not one
  // itself, so a plain range check from 0x800 to 0xBFF would fail here.
  for (int code : {0x800, 0x8FF, 0xA01, 0xB22})
    EXPECT_TRUE(IsEthernetConfig(code)) << std::hex << code;
  for (int code : {0x300, 0x400, 0x900, 0xC00, 0x000})
    EXPECT_FALSE(IsEthernetConfig(code)) << std::hex << code;
  // The list depends on the second argument as well as on the configuration: 0x300 ends in 19.2K
  // with 132, but gives the four rates from 1000K down to 125K with 0.
  EXPECT_EQ(BaudRateItems(0x412, 0).front(), "115.2K");
  EXPECT_EQ(BaudRateItems(0x300, 132).back(), "19.2K");
  EXPECT_EQ(BaudRateItems(0x300, 0),
            (std::vector<std::string>{"1000K", "500K", "250K", "125K"}));
  // The first octet goes into the highest byte: 192, 168, 1, 10 are 0xC0, 0xA8, 0x01, 0x0A.
  EXPECT_EQ(PackIp({192, 168, 1, 10}), 0xC0A8010Au);
  EXPECT_EQ(UnpackIp(0xC0A8010A), (std::array<uint8_t, 4>{192, 168, 1, 10}));
  // The value is cut to its low byte so that it can't spill into the marker above it: 300 is
  // 0x12C, which leaves 0x2C, or 44.
  EXPECT_EQ(MarkerWord(kNodeIdStoreMarker, 300), kNodeIdStoreMarker << 8 | 44);
}

// Every field is checked before any write: a bad one gives a text naming it
// and an empty plan.
TEST(ConfigDeviceTest, FieldChecksAsATable) {
  struct Case {
    const char *what;
    std::function<void(ConfigDeviceFields &)> change;
    const char *error; // "" = accepted
    size_t writes;
  };
  // The three addresses give one write each, and the time-out and the port add one each when
  // shown, hence 5, 4 or 3. A hidden field is neither checked nor written. Leading zeros such as
  // "000" pass, an empty box does not.
  const std::vector<Case> ethernet{
      {"all good", [](auto &) {}, "", 5},
      {"octet 300", [](auto &f) { f.ip[3] = "300"; }, "IP Address", 0},
      {"octet 256 in the netmask", [](auto &f) { f.netmask[0] = "256"; }, "NetMask", 0},
      {"empty gateway box", [](auto &f) { f.gateway[2] = ""; }, "Gateway", 0},
      {"sign", [](auto &f) { f.ip[0] = "-1"; }, "IP Address", 0},
      {"blank inside", [](auto &f) { f.ip[1] = "1 2"; }, "IP Address", 0},
      {"time-out 65536", [](auto &f) { f.timeout = "65536"; }, "Connection Timeout", 0},
      {"port 99999", [](auto &f) { f.port = "99999"; }, "Socket TCP Port", 0},
      {"port not a number", [](auto &f) { f.port = "80a"; }, "Socket TCP Port", 0},
      {"hidden port not checked", [](auto &f) { f.hasPort = false; f.port = "x"; }, "", 4},
      {"both hidden", [](auto &f) { f.hasPort = f.hasTimeout = false; }, "", 3},
      {"edges", [](auto &f) { f.ip = {"0", "255", "000", "7"}; f.timeout = "0"; }, "", 5},
  };
  for (const Case &c : ethernet) {
    // A fresh copy for each row, so one row's change can't reach the next.
    ConfigDeviceFields f = GoodEthernet();
    c.change(f);
    const ConfigStorePlan plan = PlanConfigStore(f);
    // Accepted rows need the exact comparison below: searching for an empty string succeeds in any
    // text, so find() would let an unexpected error through.
    if (*c.error) {
      EXPECT_NE(plan.error.find(c.error), std::string::npos) << c.what << ": " << plan.error;
    } else {
      EXPECT_EQ(plan.error, "") << c.what;
    }
    EXPECT_EQ(plan.writes.size(), c.writes) << c.what;
  }
  // The plan keeps three entries even with the 485 rate hidden, and its index is then not checked.
  // Whether a 485 write really goes out is settled later, when RunConfigStore has read the drive's
  // type.
  const std::vector<Case> serial{
      {"all good", [](auto &) {}, "", 3},
      {"node id 0", [](auto &f) { f.nodeId = 0; }, "Node Id", 0},
      {"node id 128", [](auto &f) { f.nodeId = 128; }, "Node Id", 0},
      {"no baud rate chosen", [](auto &f) { f.baudIndex = -1; }, "Baud Rate", 0},
      {"baud rate past the list", [](auto &f) { f.baudIndex = 4; }, "Baud Rate", 0},
      {"no 485 rate chosen", [](auto &f) { f.baud485Index = -1; }, "Baud Rate 485", 0},
      {"485 hidden", [](auto &f) { f.shows485 = false; f.baud485Index = -1; }, "", 3},
  };
  for (const Case &c : serial) {
    ConfigDeviceFields f = GoodSerial();
    c.change(f);
    const ConfigStorePlan plan = PlanConfigStore(f);
    if (*c.error) {
      EXPECT_NE(plan.error.find(c.error), std::string::npos) << c.what << ": " << plan.error;
    } else {
      EXPECT_EQ(plan.error, "") << c.what;
    }
    EXPECT_EQ(plan.writes.size(), c.writes) << c.what;
  }
}

TEST(ConfigDeviceTcpTest, EthernetStoreWritesInOrderWithItsPauses) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.ClearJournal();
  EXPECT_EQ(RunConfigStore(1, PlanConfigStore(GoodEthernet())), "");
  const auto w = Writes(link);
  ASSERT_EQ(w.size(), 5u);
  const int regs[] = {0x40C0, 0x40C2, 0x40C4, 0x40C6, 0x40C8};
  for (size_t i = 0; i < 5; ++i)
    EXPECT_EQ(w[i].reg, regs[i]) << i;
  EXPECT_EQ(w[0].values, (std::vector<uint16_t>{0xC0A8, 0x010A}));
  EXPECT_EQ(w[1].values, (std::vector<uint16_t>{0xFFFF, 0xFF00}));
  EXPECT_EQ(link.drive.Objects().Get(Row::Ethernet_Ip_TCP_Port), 65535u);
  EXPECT_EQ(link.drive.Objects().Get(Row::Ethernet_Ip_Connection_Timeout), 30u);
  for (size_t i = 1; i < 5; ++i) {
    const int64_t gap = w[i].timeUs - w[i - 1].timeUs;
    EXPECT_GE(gap, 480000) << i;
    EXPECT_LT(gap, 3000000) << i;
  }
}

TEST(ConfigDeviceTcpTest, SerialStoreSendsTheMarkerWordsAndThe485Rate) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().Set(Row::Drive_Type, kRs485DriveCode << 8 | 3);
  link.drive.ClearJournal();
  EXPECT_EQ(RunConfigStore(1, PlanConfigStore(GoodSerial())), "");
  const auto w = Writes(link);
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].reg, 0x40B8);
  EXPECT_EQ(w[0].values.back(), MarkerWord(kNodeIdStoreMarker, 5));
  EXPECT_EQ(w[1].reg, 0x40B9);
  EXPECT_EQ(w[1].values.back(), MarkerWord(kBaudRateStoreMarker, 1));
  EXPECT_EQ(w[2].reg, 0x40C7);
  EXPECT_EQ(w[2].values.back(), MarkerWord(kBaudRateStoreMarker, 2));
  // Between the baud rate and the 485 rate: the pause, then the Drive_Type read.
  EXPECT_GE(w[1].timeUs - w[0].timeUs, 480000);
  EXPECT_GE(w[2].timeUs - w[1].timeUs, 480000);
  EXPECT_LT(w[2].timeUs - w[0].timeUs, 6000000);
  EXPECT_EQ(DriveCode, kRs485DriveCode);
  // The drive took the values without their markers.
  EXPECT_EQ(link.drive.Objects().Get(Row::Node_Id), 5u);
  EXPECT_EQ(link.drive.Objects().Get(Row::Baud_Rate), 1u);
  EXPECT_EQ(link.drive.Objects().Get(Row::Baud_Rate_485), 2u);

  // A drive of another code gets no 485 write.
  link.drive.Objects().Set(Row::Drive_Type, 70 << 8);
  link.drive.ClearJournal();
  EXPECT_EQ(RunConfigStore(1, PlanConfigStore(GoodSerial()), [](int) {}), "");
  EXPECT_EQ(Writes(link).size(), 2u);
}

TEST(ConfigDeviceTcpTest, DriveRefusesAWordWithoutItsMarker) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().Set(Row::Node_Id, 1);
  for (uint32_t word : {0x0005u, uint32_t(kBaudRateStoreMarker) << 8 | 5}) {
    EXPECT_TRUE(WriteObj(1, Row::Node_Id, &word)) << word;
    EXPECT_EQ(link.drive.Objects().Get(Row::Node_Id), 1u);
  }
  const uint32_t bad = 0x0102;
  EXPECT_TRUE(WriteObj(1, Row::Baud_Rate_485, &bad));

  // The CANopen face (Node_Id is 0x4000.7) checks the same marker.
  sim::SimDriveObjects can(link.drive);
  const uint8_t noMarker[2] = {6, 0};
  const uint8_t withMarker[2] = {6, kNodeIdStoreMarker};
  EXPECT_FALSE(can.Write(0x4000, 7, noMarker, 2));
  EXPECT_FALSE(can.Write(0x4000, 7, noMarker, 1));
  EXPECT_EQ(link.drive.Objects().Get(Row::Node_Id), 1u);
  EXPECT_TRUE(can.Write(0x4000, 7, withMarker, 2));
  EXPECT_EQ(link.drive.Objects().Get(Row::Node_Id), 6u);
}

TEST(ConfigDeviceTcpTest, BadFieldOrFailedWriteStopsTheStore) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.ClearJournal();
  ConfigDeviceFields f = GoodEthernet();
  f.gateway[3] = "300";
  const std::string error = RunConfigStore(1, PlanConfigStore(f), [](int) {});
  EXPECT_NE(error.find("Gateway"), std::string::npos) << error;
  EXPECT_TRUE(link.drive.Journal().empty());

  // A refused baud rate write: its text, and nothing sent after it.
  link.drive.Objects().Set(Row::Drive_Type, kRs485DriveCode << 8);
  Fault fault;
  fault.kind = Fault::Exception;
  fault.exceptionCode = 4;
  fault.row = Row::Baud_Rate;
  link.drive.InjectFault(fault);
  EXPECT_EQ(RunConfigStore(1, PlanConfigStore(GoodSerial()), [](int) {}),
            "Unable to store new Baud Rate!");
  const auto w = Writes(link);
  ASSERT_EQ(w.size(), 2u);
  EXPECT_EQ(w.back().reg, 0x40B9);
}

TEST(ConfigDeviceTcpTest, ReadsOnShowAndTheirFailureTexts) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  TcpReplyTimeout = 1000; // room for the replies on a loaded machine
  auto &obj = link.drive.Objects();
  obj.Set(Row::Ethernet_Ip_Address, 0xC0A8010A);
  obj.Set(Row::Ethernet_Ip_Netmask, 0xFFFFFF00);
  obj.Set(Row::Ethernet_Ip_Gateway, 0xC0A80101);
  obj.Set(Row::Ethernet_Ip_Connection_Timeout, 30);
  obj.Set(Row::Ethernet_Ip_TCP_Port, 502);
  obj.Set(Row::Node_Id, 7);
  obj.Set(Row::Baud_Rate, 2);
  obj.Set(Row::Baud_Rate_485, 1);
  obj.Set(Row::Drive_Type, kRs485DriveCode << 8);

  ConfigDeviceData d;
  EXPECT_EQ(ReadConfigDevice(1, 0x800, d), "");
  EXPECT_TRUE(d.ethernet);
  EXPECT_EQ(d.ip, 0xC0A8010Au);
  EXPECT_EQ(d.gateway, 0xC0A80101u);
  EXPECT_TRUE(d.hasTimeout && d.hasPort);
  EXPECT_EQ(d.port, 502);
  EXPECT_EQ(ReadConfigDevice(1, 0x400, d), "");
  EXPECT_FALSE(d.ethernet);
  EXPECT_EQ(d.nodeId, 7);
  EXPECT_EQ(d.baudRate, 2);
  EXPECT_TRUE(d.has485);
  EXPECT_EQ(d.baudRate485, 1);

  struct Case {
    int row;
    Fault::Kind kind;
    int config;
    const char *text;
  };
  for (const Case &c :
       {Case{Row::Node_Id, Fault::Silence, 0x300, "Unable to get Node Id!"},
        Case{Row::Baud_Rate, Fault::Exception, 0x400, "Unable to get Baud Rate!"},
        Case{Row::Ethernet_Ip_Netmask, Fault::Silence, 0x800, "Unable to read configuration data"},
        Case{Row::Ethernet_Ip_Address, Fault::Exception, 0xB00,
             "Unable to read configuration data"}}) {
    link.drive.ClearFaults();
    Fault f;
    f.kind = c.kind;
    f.exceptionCode = 4;
    f.row = c.row;
    f.count = -1;
    link.drive.InjectFault(f);
    ConfigDeviceData kept;
    kept.nodeId = 99;
    EXPECT_EQ(ReadConfigDevice(1, c.config, kept), c.text) << c.row;
    EXPECT_EQ(kept.nodeId, 99) << "a failed show leaves the data as it was";
  }
  // An optional object that does not answer hides its controls.
  link.drive.ClearFaults();
  Fault f;
  f.kind = Fault::Exception;
  f.exceptionCode = 2;
  f.row = Row::Ethernet_Ip_TCP_Port;
  link.drive.InjectFault(f);
  EXPECT_EQ(ReadConfigDevice(1, 0x800, d), "");
  EXPECT_TRUE(d.hasTimeout);
  EXPECT_FALSE(d.hasPort);
}

} // namespace
} // namespace tavrin
