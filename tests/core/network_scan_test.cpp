// The network scan against simulated drives: serial passes on one
// pseudo-terminal bus, CAN passes on the test bus, the TCP walk of
// 127.0.0.0/24; its time-outs, settings and TCP client put back afterwards.

#include "service/network_scan.h"

#include "link/can_interface.h"
#include "link/comm.h"
#include "link/comm_port.h"
#include "link/config_device.h"
#include "link/drive_ident.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "platform/tcp_client.h"
#include "sim/canopen_node.h"
#include "sim/sim_bus.h"
#include "sim/sim_drive.h"
#include "tests/support/can_bus_fixture.h"
#include "tests/support/subnet_port.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

constexpr int kComPort = 19; // TAVRIN_SERIAL_PORT_19 points at the bus

// Drive_Type: code 0x2A (not a model the scan knows), hardware 0x41.
constexpr uint32_t kBoardType = 0x2A41;

void MakeDrive(sim::SimDrive &d, uint32_t type, uint32_t config, uint32_t baudRate) {
  d.Objects().Set(Row::Drive_Type, type);
  d.Objects().Set(Row::Drive_Configuration_Code, config);
  d.Objects().Set(Row::Node_Id, static_cast<uint32_t>(d.Node()));
  d.Objects().Set(Row::Baud_Rate, baudRate);
  d.Objects().Set(Row::Firmware_Motor_Supported, 'S');
}

struct ScanRun {
  bool begun = false;
  int probes = 0;
  int maximum = 0;
  std::vector<std::string> lines, messages;
};

// `between` runs between probes, where the dialog processes its messages.
ScanRun RunScan(int abortAfter = -1, const std::function<void()> &between = {}) {
  ScanRun r;
  NetworkScan::Callbacks cb;
  cb.AddLine = [&](const std::string &line) { r.lines.push_back(line); };
  cb.Progress = [&](int, int maximum) { r.maximum = maximum; };
  cb.Message = [&](const std::string &text, const std::string &caption) {
    EXPECT_EQ(caption, "System Message");
    r.messages.push_back(text);
  };
  NetworkScan scan(cb);
  r.begun = scan.Begin();
  if (!r.begun)
    return r;
  EXPECT_EQ(ScanRunning.load(), 1);
  EXPECT_TRUE(AbortRetries.load());
  int steps = 0;
  while (scan.Step()) {
    if (++steps == abortAfter)
      NetworkScan::Abort();
    if (between)
      between();
  }
  r.probes = scan.Position();
  scan.End();
  return r;
}

// Settings, time-outs and the TCP client as a scan must leave them.
class ScanState {
public:
  ScanState() : saved_(Config) {
    DefaultSettings();
    Config.CommLog = 0;
    Config.NodeId = 9;
    Config.BaudIndex = 0;
    Config.CanBitRate = 3;
    Config.ComPort = kComPort;
    FirstByteTimeout = 1000;
    InterByteTimeout = 100;
    SdoTimeout = 2000;
    AbortRetries = false;
    CommOpenFailed = false;
    TCPModBus.Host = "127.0.0.1";
    TCPModBus.Port = 5020;
    TCPModBus.ConnectTimeout = 2000;
    TCPModBus.TimeOut = 1000;
    savedLocal_ = LocalAddresses;
  }
  ~ScanState() {
    CloseCommunication(true);
    Config = saved_;
    LocalAddresses = savedLocal_;
    ScanTimeoutSetting = ScanTimeouts{};
    AbortRetries = false;
  }
  ScanState(const ScanState &) = delete;
  ScanState &operator=(const ScanState &) = delete;

  // Everything the scan changed is back as set above.
  static void ExpectRestored(int iface) {
    EXPECT_EQ(Config.Interface, iface);
    EXPECT_EQ(Config.NodeId, 9);
    EXPECT_EQ(Config.BaudIndex, 0);
    EXPECT_EQ(Config.CanBitRate, 3);
    EXPECT_EQ(FirstByteTimeout.load(), 1000);
    EXPECT_EQ(InterByteTimeout.load(), 100);
    EXPECT_EQ(SdoTimeout.load(), 2000);
    EXPECT_FALSE(AbortRetries.load());
    EXPECT_EQ(ScanRunning.load(), 0);
    EXPECT_FALSE(SerialOpen.load());
    EXPECT_FALSE(CanOpen.load());
    EXPECT_EQ(TCPModBus.Host, "127.0.0.1");
    EXPECT_EQ(TCPModBus.Port, 5020);
    EXPECT_EQ(TCPModBus.ConnectTimeout, 2000);
    EXPECT_EQ(TCPModBus.TimeOut, 1000);
    EXPECT_FALSE(std::filesystem::exists(SettingsFilePath())) << "the settings file is not written";
  }

private:
  Struct_CONFIG saved_;
  LocalAddressList savedLocal_;
};

// Requests per Modbus unit that a drive at another node saw on the line.
// Requests the listener heard, per unit, once it has heard the last probe
// of pass `passes` (unit 127): the line may still carry it when the scan ends.
std::map<int, int> RequestsPerUnit(const sim::SimDrive &listener, int passes) {
  std::map<int, int> n;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  do {
    n.clear();
    for (const auto &e : listener.Journal())
      ++n[e.unit];
    if (n[127] >= passes)
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  } while (std::chrono::steady_clock::now() < until);
  return n;
}

class SerialScan : public ::testing::Test {
protected:
  void SetUp() override {
    Config.Interface = 1;
    // Hears every request at every speed, answers none (node 200 is never
    // probed): shows what went on the line.
    listener.SetNode(200);
    bus.Add(listener, 0);
  }
  void StartBus() {
    const std::string path = bus.Start();
    ASSERT_FALSE(path.empty());
    env = std::make_unique<test::ScopedEnv>("TAVRIN_SERIAL_PORT_19", path);
  }

  test::TempDir dir;
  test::ScopedEnv home{"HOME", dir.path()};
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
  ScanState state;
  sim::SimDrive listener{200}, slow{3}, slow2{120}, slower{5};
  sim::SimRtuBus bus; // declared after its drives: destroyed first
  std::unique_ptr<test::ScopedEnv> env;
};

// Drives at 57.6K: the 115.2K pass comes first and finds nothing, the 57.6K
// pass finds both, and the slower rates are not tried. Every silent address
// costs one request.
TEST_F(SerialScan, FindsDrivesAt57600AfterTrying115200AndStops) {
  // Long enough for the drives' replies on a loaded machine: each silent
  // address costs it once.
  ScanTimeoutSetting.ProbeMs = 100;
  MakeDrive(slow, kBoardType, 0x8A3, 1);
  MakeDrive(slow2, kBoardType, 0x10, 7); // reports a Baud_Rate outside the list
  MakeDrive(slower, kBoardType, 0x10, 2);
  bus.Add(slow, 57600);
  bus.Add(slow2, 57600);
  bus.Add(slower, 38400);
  StartBus();

  const ScanRun r = RunScan();
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.maximum, 635);
  EXPECT_EQ(r.probes, 2 * 127) << "two passes: 115.2K, then 57.6K";
  EXPECT_TRUE(r.messages.empty());
  EXPECT_EQ(r.lines, (std::vector<std::string>{
                         "Baud: 57.6K  Id: 003 : Board Id 2AH (41) Sx8A3",
                         "Baud: ?  Id: 120 : Board Id 2AH (41) Sx010",
                     }));
  ASSERT_EQ(ScanCount, 2);
  EXPECT_EQ(ScanFound, 1);
  EXPECT_EQ(ScanResults[0].NodeId, 3);
  EXPECT_EQ(ScanResults[0].RateValue, 3) << "Config.BaudIndex of 57.6K";
  EXPECT_EQ(ScanResults[0].ConfigCode, 0x8A3);
  EXPECT_EQ(ScanResults[1].NodeId, 120);

  const auto perUnit = RequestsPerUnit(listener, 2);
  for (int unit = 1; unit <= 127; ++unit) {
    if (unit != 3 && unit != 120) {
      EXPECT_EQ(perUnit.count(unit) ? perUnit.at(unit) : 0, 2) << "unit " << unit;
    }
  }
  // The drive at 38.4K heard only noise: the 38.4K pass never ran.
  const auto heard = slower.Journal();
  EXPECT_FALSE(heard.empty());
  EXPECT_TRUE(std::none_of(heard.begin(), heard.end(), [](const sim::JournalEntry &e) {
    return e.outcome == sim::Outcome::Replied;
  }));
  ScanState::ExpectRestored(1);
}

// Nothing answers: all five rates (635 probes, one request each), "No device
// found!", everything put back.
TEST_F(SerialScan, NothingFoundTriesEveryRateOnceAndRestores) {
  ScanTimeoutSetting.ProbeMs = 5;
  StartBus();
  const ScanRun r = RunScan();
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.probes, 635);
  EXPECT_TRUE(r.lines.empty());
  EXPECT_EQ(r.messages, std::vector<std::string>{"No device found!"});
  EXPECT_EQ(ScanCount, 0);
  EXPECT_EQ(ScanFound, 0);
  const auto perUnit = RequestsPerUnit(listener, 5);
  for (int unit = 1; unit <= 127; ++unit)
    EXPECT_EQ(perUnit.count(unit) ? perUnit.at(unit) : 0, 5) << "unit " << unit;
  ScanState::ExpectRestored(1);
}

// Abort ends the scan after the probe under way; the end still reports and
// restores.
TEST_F(SerialScan, AbortStopsAfterTheProbeUnderWay) {
  ScanTimeoutSetting.ProbeMs = 5;
  StartBus();
  const ScanRun r = RunScan(10);
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.probes, 10);
  EXPECT_EQ(r.messages, std::vector<std::string>{"No device found!"});
  ScanState::ExpectRestored(1);
}

// A port that cannot be opened: its message, then the end as always.
TEST_F(SerialScan, PortThatDoesNotOpenEndsTheScan) {
  Config.ComPort = 250; // no device behind it
  const ScanRun r = RunScan();
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.probes, 0);
  ASSERT_GE(r.messages.size(), 2u);
  EXPECT_EQ(r.messages[r.messages.size() - 2], "Unable to open communication port!");
  EXPECT_EQ(r.messages.back(), "No device found!");
  Config.ComPort = kComPort;
  ScanState::ExpectRestored(1);
}

// --- Modbus TCP ------------------------------------------------------------------

class TcpScan : public ::testing::Test {
protected:
  void SetUp() override {
    Config.Interface = 2;
    SetFieldText(Config.IpAddress, "127.0.0.9");
    LocalAddresses = LocalAddressList{};
    LocalAddresses.Count = 1;
    LocalAddresses.Text[0] = "127.0.0.1"; // the walk stays on 127.0.0.0/24
  }
  test::TempDir dir;
  test::ScopedEnv home{"HOME", dir.path()};
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
  ScanState state;
};

TEST_F(TcpScan, FindsTwoDrivesOnTheLoopbackNetwork) {
  ScanTimeoutSetting.ProbeMs = 200;
  sim::SimDrive a(1), b(1);
  MakeDrive(a, kBoardType, 0x10, 0);
  MakeDrive(b, 0x5A07, 0x10, 0);
  test::SubnetPort subnet;
  const int port = subnet.Start({{&a, 2}, {&b, 7}});
  ASSERT_GT(port, 0);
  Config.TcpPort = port;

  const ScanRun r = RunScan();
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.maximum, 256);
  EXPECT_EQ(r.probes, 256);
  ASSERT_NE(ScanModelText(0x5A), nullptr);
  const std::string model = ScanModelText(0x5A); // a code of the model table
  EXPECT_EQ(r.lines, (std::vector<std::string>{"127.0.0.2 : Board Id 2AH (41)",
                                                "127.0.0.7 : " + model + "07)"}));
  ASSERT_EQ(ScanCount, 2);
  EXPECT_EQ(ScanResults[1].Ip, "127.0.0.7");
  EXPECT_EQ(ScanResults[1].NodeId, 1);
  for (const auto *d : {&a, &b})
    for (const auto &e : d->Journal())
      EXPECT_EQ(e.unit, 1);
  EXPECT_TRUE(r.messages.empty());
  ScanState::ExpectRestored(2);

  // The hand-back of the TCP kind takes the address.
  ScanSelectionFromConfig();
  ASSERT_TRUE(SelectScanResult(1, 2));
  EXPECT_EQ(ScanSelection.Ip, "127.0.0.7");
  EXPECT_EQ(ScanSelection.NodeId, 1);
  EXPECT_FALSE(SelectScanResult(2, 2)) << "not a filled entry";
}

TEST_F(TcpScan, NoLocalAddressIsRefusedBeforeAnythingChanges) {
  LocalAddresses = LocalAddressList{};
  const ScanRun r = RunScan();
  EXPECT_FALSE(r.begun);
  EXPECT_EQ(r.messages, std::vector<std::string>{kMsgNoLocalAddress});
  ScanState::ExpectRestored(2);
}

// --- CAN ---------------------------------------------------------------------------

class CanScan : public test::CanBusTest {
protected:
  void SetUp() override {
    test::CanBusTest::SetUp();
    if (HasFatalFailure())
      return;
    SetCanScanRunningQuery([] { return ScanRunning.load() != 0; });
    Config.Interface = 3;
    Config.CanBoard = 5; // the stand-in adapter
  }
  void TearDown() override {
    CloseCommunication(true);
    for (auto &n : nodes)
      n->Stop();
    test::CanBusTest::TearDown();
  }
  void AddNode(sim::SimDrive &drive, int kbit) {
    objects.push_back(std::make_unique<sim::SimDriveObjects>(drive));
    nodes.push_back(std::make_unique<sim::CanopenNode>(*objects.back(), drive.Node()));
    nodes.back()->SetBitRate(kbit);
    ASSERT_TRUE(nodes.back()->Start(hub->Path()));
  }

  test::ScopedEnv home{"HOME", dir.path()};
  test::ScopedEnv data{"XDG_DATA_HOME", dir.path() + "/data"};
  ScanState state;
  sim::SimDrive d4{4}, d77{77};
  std::vector<std::unique_ptr<sim::SimDriveObjects>> objects;
  std::vector<std::unique_ptr<sim::CanopenNode>> nodes;
};

// Nodes at 250K: the 500K and 1000K passes find nothing, the 250K pass finds
// both and 125K is not tried. A silent node is asked once per pass.
TEST_F(CanScan, FindsNodesAt250KAfter500KAnd1000K) {
  // Long enough for the nodes' replies on a loaded machine: each silent
  // node costs it once a pass.
  ScanTimeoutSetting.ProbeMs = 100;
  MakeDrive(d4, kBoardType, 0x1A0, 0);
  MakeDrive(d77, kBoardType, 0x1A0, 0);
  AddNode(d4, 250);
  AddNode(d77, 250);
  ASSERT_TRUE(WaitClients(3));

  // The peer announced no rate and hears every request; it is read between
  // probes, so a silent node's single request always finds room in its
  // queue (a found node's burst may not, and is not counted).
  std::map<int, int> requests;
  auto drain = [&] {
    sim::CanBusRecord rec;
    while (peer.Receive(rec, 0))
      if (rec.kind == sim::CanBusRecord::Frame && rec.id > 0x600 && rec.id <= 0x67F &&
          rec.data[0] == 0x40)
        ++requests[static_cast<int>(rec.id - 0x600)];
  };
  const ScanRun r = RunScan(-1, drain);
  drain();
  ASSERT_TRUE(r.begun);
  EXPECT_EQ(r.maximum, 508);
  EXPECT_EQ(r.probes, 3 * 127);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"Baud: 250K  Id: 004 : Board Id 2AH (41) Sx1A0",
                                                "Baud: 250K  Id: 077 : Board Id 2AH (41) Sx1A0"}));
  ASSERT_EQ(ScanCount, 2);
  EXPECT_EQ(ScanResults[0].RateValue, 1) << "Config.CanBitRate of 250K";
  EXPECT_TRUE(r.messages.empty());
  for (int node = 1; node <= 127; ++node) {
    if (node != 4 && node != 77) {
      EXPECT_EQ(requests[node], 3) << "node " << node;
    }
  }

  // The CAN kind hands back the bit rate.
  ScanSelectionFromConfig();
  ASSERT_TRUE(SelectScanResult(1, 3));
  EXPECT_EQ(ScanSelection.NodeId, 77);
  EXPECT_EQ(ScanSelection.CanBitRate, 1);
  ScanState::ExpectRestored(3);
}

// --- Texts and bounds --------------------------------------------------------------

TEST(ScanTexts, LabelsLinesAndModelTexts) {
  struct {
    int32_t baud;
    const char *label;
  } labels[] = {{0, "115.2K"}, {1, "57.6K"}, {4, "9.6K"}, {5, "?"}, {-1, "?"}, {255, "?"}};
  for (const auto &c : labels)
    EXPECT_STREQ(ScanBaudLabel(c.baud), c.label) << c.baud;

  EXPECT_EQ(ScanSerialLine("115.2K", 5, "Board Id 2AH (41)", 'C', 0x8A3),
            "Baud: 115.2K  Id: 005 : Board Id 2AH (41) Cx8A3");
  EXPECT_EQ(ScanSerialLine("9.6K", 127, "X", 0x4300 | 'M', 0), "Baud: 9.6K  Id: 127 : X Mx000")
      << "the letter is the low byte";
  EXPECT_EQ(ScanSerialLine("9.6K", 1, "X", 0, 0), "Baud: 9.6K  Id: 001 : X ?x000")
      << "no NUL in the line";
  EXPECT_EQ(ScanTcpLine("127.0.0.7", "Board Id 2AH (41)"), "127.0.0.7 : Board Id 2AH (41)");

  EXPECT_EQ(ScanDeviceText(0x2A, 0x41), "Board Id 2AH (41)");
  ASSERT_NE(ScanModelText(0x5A), nullptr);
  EXPECT_EQ(ScanDeviceText(0x5A, 0x41), std::string(ScanModelText(0x5A)) + "41)");
  EXPECT_EQ(ScanDeviceText(0x1FF, 0x141), "Board Id FFH (41)");
  for (const ScanModel &m : ScanModelTable()) {
    ASSERT_GE(m.DriveCode, 48);
    ASSERT_LE(m.DriveCode, 147);
    const std::string text = ScanDeviceText(m.DriveCode, 0x0B);
    EXPECT_LT(text.size(), sizeof(Struct_NODES::Text));
    EXPECT_EQ(text.substr(text.size() - 3), "0B)");
  }
}

TEST(ScanResultsBound, AnswersBeyondTheListAreCountedNotWritten) {
  ScanCount = 0;
  ScanUnlisted = 0;
  Struct_NODES e;
  for (int i = 0; i < kScanResultsMax; ++i) {
    e.NodeId = i + 1;
    ASSERT_EQ(AddScanResult(e), i);
  }
  e.NodeId = 999;
  EXPECT_EQ(AddScanResult(e), -1);
  EXPECT_EQ(AddScanResult(e), -1);
  EXPECT_EQ(ScanCount, kScanResultsMax);
  EXPECT_EQ(ScanUnlisted, 2);
  EXPECT_EQ(ScanResults[kScanResultsMax - 1].NodeId, kScanResultsMax);
  EXPECT_FALSE(SelectScanResult(kScanResultsMax, 1));
  EXPECT_TRUE(SelectScanResult(kScanResultsMax - 1, 1));
  EXPECT_EQ(ScanSelection.NodeId, kScanResultsMax);
  ScanCount = 0;
  ScanUnlisted = 0;
}

} // namespace
} // namespace tavrin
