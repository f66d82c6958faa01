// SDO and NMT client end to end: the PCAN stand-in on the test bus, the
// simulated drive as CANopen node 1.
#include "link/can_interface.h"
#include "link/can_recorder.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/sdo_frames.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"
#include "tests/support/can_bus_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

constexpr int kRowMaxCurrent = Row::Max_Current;                // 0x2005.2, Size 2
constexpr int kRowSamples = Row::Feedback_Performance_Samples;  // Size 114
constexpr int kRowHeartbeatTime = Row::Producer_Heartbeat_Time; // 0x1017.0

class SdoBusTest : public test::CanNodeTest {
protected:
  void SetUp() override {
    test::CanNodeTest::SetUp();
    if (HasFatalFailure())
      return;
    CanStatsClear();
    CanMonitorReset();
  }
  // Frames the node took from the link with the given command byte.
  int Taken(uint8_t cs) {
    int n = 0;
    for (const auto &f : node.Log())
      n += f.dir == 0 && !f.data.empty() && f.data[0] == cs;
    return n;
  }
  std::vector<uint8_t> Pattern(int size, uint8_t seed) {
    std::vector<uint8_t> v(static_cast<size_t>(size));
    for (int i = 0; i < size; ++i)
      v[static_cast<size_t>(i)] = static_cast<uint8_t>(seed + 3 * i);
    return v;
  }

  sim::ObjectStore &store = drive.Objects();
};

TEST_F(SdoBusTest, ExpeditedRoundTripThroughTheObjectStore) {
  const DRV_OBJ &o = DrvObjTable[kRowMaxCurrent];
  ASSERT_EQ(SdoDownload(1, o.Index, o.SubIndex, 1000, 2), 0);
  EXPECT_EQ(store.GetBytes(kRowMaxCurrent), (std::vector<uint8_t>{0xE8, 0x03}));
  ASSERT_EQ(SdoUpload(1, o.Index, o.SubIndex), 0);
  EXPECT_EQ(SdoValue, 1000);
  EXPECT_EQ(SdoSize, 2);
  // The drive's journal holds both requests.
  const auto journal = drive.Journal();
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[1].face, sim::Face::Can);
  EXPECT_EQ(journal[1].request, (std::vector<uint8_t>{0x40, 0x05, 0x20, 0x02, 0, 0, 0, 0}));
  EXPECT_EQ(journal[1].reply, (std::vector<uint8_t>{0x4B, 0x05, 0x20, 0x02, 0xE8, 0x03, 0, 0}));
  // The recorder saw the requests and the answers.
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x601].Count, 2);
  EXPECT_EQ(CanIdStats[0x581].Count, 2);
  EXPECT_STREQ(CanIdStats[0x581].Description, "Node: 1 SDO Answer");
}

TEST_F(SdoBusTest, BlockObjectsBySegmentedTransfers) {
  const DRV_OBJ &o = DrvObjTable[kRowSamples];
  ASSERT_EQ(o.Size, 114);
  const std::vector<uint8_t> data = Pattern(114, 7);
  store.SetBytes(kRowSamples, data);
  std::vector<uint8_t> out(114, 0);
  ASSERT_FALSE(ReadObj(1, kRowSamples, out.data()));
  EXPECT_EQ(out, data);
  EXPECT_EQ(Taken(0x60) + Taken(0x70), 17); // one request per segment

  const std::vector<uint8_t> written = Pattern(114, 99);
  ASSERT_FALSE(WriteObj(1, kRowSamples, written.data()));
  EXPECT_EQ(store.GetBytes(kRowSamples), written);

  // Streamed: one segment request, the drive sends the rest by itself.
  node.ClearLog();
  ASSERT_EQ(SdoUploadSegmented(1, o.Index, o.SubIndex, 1), 0);
  EXPECT_EQ(SdoBlockLength, 114);
  EXPECT_EQ(std::vector<uint8_t>(SdoBlock, SdoBlock + 114), written);
  EXPECT_EQ(Taken(0x61), 1);
  EXPECT_EQ(Taken(0x71), 0);
}

TEST_F(SdoBusTest, AbortsOfTheDrive) {
  // An object the drive does not have: it aborts with 0x06020000.
  EXPECT_EQ(SdoUpload(1, 0x5FFF, 9), 2);
  bool aborted = false;
  for (const auto &f : node.Log())
    if (f.dir == 1 && f.data[0] == 0x80)
      aborted = SdoFrameData32(f.data.data()) == SdoAbortNoObject;
  EXPECT_TRUE(aborted);
  // A wrong toggle in a segment reply: the client aborts; the next transfer
  // is served again.
  node.InjectWrongToggle(1);
  node.ClearLog();
  EXPECT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 2);
  EXPECT_TRUE(WaitFor([&] { return Taken(0x80) == 1; }));
  EXPECT_EQ(SdoUploadSegmented(1, 0x2440, 0, 0), 0);
  // An injected abort.
  node.InjectAbort(0x08000020);
  EXPECT_EQ(SdoDownload(1, 0x6040, 0, 6, 2), 2);
  EXPECT_EQ(SdoDownload(1, 0x6040, 0, 6, 2), 0);
}

TEST_F(SdoBusTest, FailedReadLeavesTheCachedValue) {
  SdoTimeout = 100;
  SetObjValue(kRowMaxCurrent, 4321);
  const int32_t errors = CommErrCount.load();
  node.InjectSilence(-1);
  EXPECT_TRUE(ReadDriveObj(kRowMaxCurrent));
  EXPECT_EQ(GetObjValue(kRowMaxCurrent), 4321);
  EXPECT_EQ(CommErrCount.load(), errors + 1);
  std::vector<uint8_t> block(114, 0x5A);
  EXPECT_TRUE(ReadObj(1, kRowSamples, block.data()));
  EXPECT_EQ(block, std::vector<uint8_t>(114, 0x5A));
  node.ClearFaults();
  EXPECT_FALSE(ReadDriveObj(kRowMaxCurrent));
}

TEST_F(SdoBusTest, LateRepliesAreNotTakenForLaterTransfers) {
  SdoTimeout = 100;
  const DRV_OBJ &o = DrvObjTable[kRowMaxCurrent];
  store.SetBytes(kRowMaxCurrent, {0x34, 0x12});
  // The first request is answered after the time-out, the repeat at once.
  node.InjectDelay(SdoTimeout + 40, 1);
  const int32_t errors = CommErrCount.load();
  ASSERT_EQ(SdoUpload(1, o.Index, o.SubIndex), 0);
  EXPECT_EQ(SdoValue, 0x1234);
  EXPECT_EQ(CommErrCount.load(), errors + 1);
  // The late answer has arrived by now; the next transfer must not take it.
  std::this_thread::sleep_for(std::chrono::milliseconds(80));
  const DRV_OBJ &h = DrvObjTable[kRowHeartbeatTime];
  EXPECT_EQ(SdoUpload(1, h.Index, h.SubIndex), 0);
  EXPECT_EQ(SdoSize, 2);

  // A streamed upload slower than SdoTimeout fails as silent, with an abort.
  node.SetStreamGap(12); // 17 segments: about 200 ms
  node.ClearLog();
  EXPECT_EQ(SdoUploadSegmented(1, 0x2440, 0, 1), 1);
  EXPECT_TRUE(WaitFor([&] { return Taken(0x80) == 1; }));
}

TEST_F(SdoBusTest, SystemResetAndNmt) {
  SdoTimeout = 2000;
  const int64_t t0 = LinkMillis();
  EXPECT_EQ(SdoDownload(1, 0x4007, 0, SystemResetCommand, 2), 0);
  EXPECT_LT(LinkMillis() - t0, 1000);
  EXPECT_TRUE(WaitFor([&] { return node.Resets() == 1 && drive.Resets() == 1; }));
  SdoTimeout = 60;

  NmtCommand(0, 1);
  EXPECT_TRUE(WaitFor([&] { return node.State() == sim::NmtState::Operational; }));
  NmtCommand(1, 1);
  EXPECT_TRUE(WaitFor([&] { return node.State() == sim::NmtState::Stopped; }));
  EXPECT_EQ(SdoUpload(1, 0x6041, 0), 1); // a stopped node serves no SDO
  NmtCommand(2, 2);                      // another node
  NmtCommand(3, 1);
  EXPECT_TRUE(WaitFor([&] { return node.Resets() == 2; }));
  EXPECT_EQ(node.State(), sim::NmtState::PreOperational);
  EXPECT_EQ(SdoUpload(1, 0x6041, 0), 0);
}

TEST_F(SdoBusTest, HeartbeatEmcyAndBusStatusReachTheMonitor) {
  const DRV_OBJ &h = DrvObjTable[kRowHeartbeatTime];
  ASSERT_EQ(SdoDownload(1, h.Index, h.SubIndex, 5, 2), 0);
  NmtCommand(0, 1);
  node.EnableHeartbeat(true);
  node.SendEmcy(0x8130, 0x11);
  ASSERT_TRUE(WaitFor([&] {
    CanMonitorPoll();
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    // The state text may stay from an earlier test: wait for the heartbeat too.
    return NodeStateText == "OPERATIONAL" && CanIdStats[0x701].Count > 0 &&
           CanIdStats[0x081].Count == 1;
  }));
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_STREQ(CanIdStats[0x701].Description, "Node: 1 Nodeguard");
    EXPECT_STREQ(CanIdStats[0x081].Description, "Node: 1 EMCY Telegram");
    EXPECT_EQ(CanIdStats[0x081].Data[0], 0x30);
    EXPECT_EQ(CanIdStats[0x081].Data[1], 0x81);
  }
  node.EnableHeartbeat(false);
  node.SetBusStatus(sim::CanBusRecord::StatusBusOff);
  EXPECT_TRUE(WaitFor([&] {
    CanMonitorPoll();
    return CanBusStatus().BusOff == 1;
  }));
  node.SetBusStatus(sim::CanBusRecord::StatusOverrun);
  EXPECT_TRUE(WaitFor([&] {
    CanMonitorPoll();
    return CanBusStatus().Overrun == 1;
  }));
}

TEST_F(SdoBusTest, TwoThreadsShareTheLinkWithoutTornTransfers) {
  const DRV_OBJ &o = DrvObjTable[kRowMaxCurrent];
  const DRV_OBJ &s = DrvObjTable[kRowSamples];
  const std::vector<uint8_t> block = Pattern(114, 1);
  store.SetBytes(kRowSamples, block);
  SdoTimeout = 1000;
  std::atomic<int> guiFailures{0}, samplingFailures{0};
  std::thread gui([&] {
    for (int i = 0; i < 150; ++i) {
      const int v = 100 + i;
      if (SdoDownload(1, o.Index, o.SubIndex, v, 2) != 0 || SdoUpload(1, o.Index, o.SubIndex) != 0 ||
          SdoValue != v || SdoSize != 2)
        ++guiFailures;
    }
  });
  std::thread sampling([&] {
    for (int i = 0; i < 60; ++i) {
      if (SdoUploadSegmented(1, s.Index, s.SubIndex, i & 1) != 0 || SdoBlockLength != 114 ||
          std::memcmp(SdoBlock, block.data(), 114) != 0)
        ++samplingFailures;
    }
  });
  gui.join();
  sampling.join();
  EXPECT_EQ(guiFailures.load(), 0);
  EXPECT_EQ(samplingFailures.load(), 0);
}

} // namespace
} // namespace tavrin
