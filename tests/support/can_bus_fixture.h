#pragma once
// A test bus for the CAN link: a hub in this process, a peer client on it,
// the stand-in adapter libraries on the loader's search path, no settle waits
// and the adapter layer's messages captured.

#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tavrin::test {

inline std::string CanStubDir(const std::string &folder) {
  return std::string(TAVRIN_CANSTUBS_DIR) + "/" + folder;
}

class CanBusTest : public ::testing::Test {
protected:
  void SetUp() override {
    savedConfig_ = Config;
    UnloadCanLibraries();
    CanBusStatusReset(); // the counters would run on from earlier tests
    SetCanSleep([](int) {});
    SetCanMessageSink([this](const std::string &caption, const std::string &text) {
      messages.emplace_back(caption, text);
    });
    hub = std::make_unique<sim::CanHub>(dir / "bus");
    ASSERT_TRUE(hub->Start());
    busEnv_.emplace(sim::CanBusEnv, hub->Path());
    UseLibraries("full");
    ASSERT_TRUE(peer.Connect(hub->Path()));
    ASSERT_TRUE(WaitClients(1));
  }

  void TearDown() override {
    ReleaseCANInterface();
    UnloadCanLibraries();
    SetCanSleep(nullptr);
    SetCanMessageSink(nullptr);
    SetCanDriverFactory(nullptr);
    SetCanPopupSink(nullptr);
    SetCanClockResetHook(nullptr);
    SetCanErrorFrameSink(nullptr);
    SetCanScanRunningQuery(nullptr);
    peer.Close();
    hub->Stop();
    Config = savedConfig_;
  }

  void UseLibraries(const std::string &folder) {
    libEnv_.reset();
    libEnv_.emplace(CanLibPathEnv, folder.empty() ? dir.path() : CanStubDir(folder));
  }

  // Opens a board on the test bus and waits until the adapter has joined it.
  void StartBoard(int board, int bitRate = 2) {
    Config.CanBoard = board;
    Config.CanBitRate = bitRate;
    ASSERT_EQ(StartCANInterface(), 0);
    ASSERT_TRUE(WaitClients(2));
    CanBusStatusReset(); // the counters run on from earlier tests
  }

  bool WaitFor(const std::function<bool()> &done, int ms = 2000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }
  bool WaitClients(int n) {
    return WaitFor([&] { return hub->Clients() == n; });
  }

  // Sends from the peer and waits until the hub has handed it to the adapter.
  void PeerSend(const sim::CanBusRecord &record) {
    const uint64_t before = hub->Relayed();
    ASSERT_TRUE(peer.Send(record));
    ASSERT_TRUE(WaitFor([&] { return hub->Relayed() > before; }));
  }
  void PeerFrame(uint32_t id, std::vector<uint8_t> data, uint8_t flags = 0, int len = -1) {
    sim::CanBusRecord r;
    r.id = id;
    r.flags = flags;
    r.len = static_cast<uint8_t>(len < 0 ? data.size() : len);
    std::copy_n(data.begin(), std::min<size_t>(data.size(), 8), r.data);
    PeerSend(r);
  }
  void PeerControl(sim::CanBusRecord::Kind kind, uint32_t value) {
    sim::CanBusRecord r;
    r.kind = kind;
    r.value = value;
    PeerSend(r);
  }

  TempDir dir;
  std::unique_ptr<sim::CanHub> hub;
  sim::CanBusClient peer;
  std::vector<std::pair<std::string, std::string>> messages;

private:
  Struct_CONFIG savedConfig_{};
  std::optional<ScopedEnv> busEnv_;
  std::optional<ScopedEnv> libEnv_;
};

// The simulated drive's CANopen node 1 on the test bus and the link's
// adapter on board 5 (the PCAN stand-in), with a short SDO time-out. A
// fixture that adds behaviours to the drive does so before this SetUp.
class CanNodeTest : public CanBusTest {
protected:
  void SetUp() override {
    CanBusTest::SetUp();
    if (!HasFatalFailure())
      StartNode(node);
  }
  void TearDown() override {
    StopNode(node);
    CanBusTest::TearDown();
  }

  // Board 5 on the bus, `n` on it, the link pointed at node 1 over CAN.
  void StartNode(sim::CanopenNode &n) {
    StartBoard(5);
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(n.Start(hub->Path()));
    ASSERT_TRUE(WaitClients(3));
    savedSdoTimeout_ = SdoTimeout.load();
    // Room for a loaded machine; a test of silence sets a shorter one.
    SdoTimeout = 500;
    Config.Interface = 3;
    ActiveNodeId = 1;
  }
  void StopNode(sim::CanopenNode &n) {
    n.Stop();
    SdoTimeout = savedSdoTimeout_;
  }

  sim::SimDrive drive{1};
  sim::SimDriveObjects objects{drive};
  sim::CanopenNode node{objects, 1};

private:
  int32_t savedSdoTimeout_ = 2000;
};

// The simulated drive's CANopen node 1 on the test bus and the settings of a
// CAN session with it on board 5 (the PCAN stand-in): the test opens the
// communication, TearDown closes it. HOME is the temporary folder.
class CanSessionTest : public CanBusTest {
protected:
  explicit CanSessionTest(int32_t sdoTimeoutMs = 500) : sdoTimeoutMs_(sdoTimeoutMs) {}

  void SetUp() override {
    CanBusTest::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(node.Start(hub->Path()));
    ASSERT_TRUE(WaitClients(2));
    savedSdoTimeout_ = SdoTimeout.load();
    SdoTimeout = sdoTimeoutMs_;
    Config.Interface = 3;
    Config.CanBoard = 5;
    Config.CanBitRate = 2;
    Config.NodeId = 1;
    Config.CommLog = 0;
    ActiveNodeId = 1;
  }
  void TearDown() override {
    CloseCommunication(true);
    node.Stop();
    SdoTimeout = savedSdoTimeout_;
    CanBusTest::TearDown();
  }

  ScopedEnv home{"HOME", dir.path()};
  sim::SimDrive drive{1};
  sim::SimDriveObjects objects{drive};
  sim::CanopenNode node{objects, 1};

private:
  int32_t sdoTimeoutMs_;
  int32_t savedSdoTimeout_ = 2000;
};

} // namespace tavrin::test
