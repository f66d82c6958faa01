/*
 * Frames are fed to the recorder through CanMonitorRecord and CanErrorFrame, or through
 * CanMonitorPoll from a fake adapter, and the tests then read the shared statistics, identifier
 * list, trace and heartbeat state. That state is global to the process, so the fixture resets it
 * before each of its tests and puts its own clock, scan query and event hook in place. The shared
 * tables are read under CanRecorderLock, a plain std::mutex that cannot be taken twice by one
 * thread. The inner scopes therefore give it up before the next call into the recorder.
 */
#include "link/can_recorder.h"

#include "link/can_interface.h"
#include "link/link_state.h"
#include "tests/support/fake_can.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

// Stands in for the time in milliseconds and moves only when a test sets it, so the expected
// stamps are exact. Atomic, since the hooks that read these two values can run on the recording
// threads of the concurrency test.
std::atomic<int64_t> gFakeNow{0};
std::atomic<bool> gScanning{false};

class CanRecorderTest : public ::testing::Test {
protected:
  void SetUp() override {
    SetCanRecorderClock([] { return gFakeNow.load(); });
    SetCanRecorderScanQuery([] { return gScanning.load(); });
    gFakeNow = 1000;
    gScanning = false;
    // A capture left running by an earlier test would trace the frames of this one, so it is
    // stopped before the tables are emptied.
    CanCaptureStop();
    CanTraceClear();
    CanStatsClear();
    CanMonitorReset();
    {
      // Set by hand because the tests count flips from a known start: the first heartbeat must
      // turn the lamp from false to true.
      std::lock_guard<std::mutex> lock(CanRecorderLock);
      HeartbeatToggle = false;
      NodeStateText.clear();
      CanTraceChanged = false;
    }
    // Installed after the resets, so nothing they report lands in the events list. The lambda
    // keeps a pointer to this fixture and must be taken out again before the fixture is destroyed.
    SetCanRecorderNotify([this](CanRecorderEvent e) {
      std::lock_guard<std::mutex> lock(eventsLock);
      events.push_back(e);
    });
    // Node 1 is the connected node unless a test changes it, so 0x701 is the identifier whose
    // heartbeats count.
    ActiveNodeId = 1;
  }
  void TearDown() override {
    // The event hook goes first, as it points into this fixture; the other two read only globals.
    SetCanRecorderNotify({});
    SetCanRecorderClock(nullptr);
    SetCanRecorderScanQuery(nullptr);
    ActiveNodeId = 1;
  }
  // Hands out a copy made under the lock, so a caller can compare it while recording goes on.
  std::vector<CanRecorderEvent> Events() {
    std::lock_guard<std::mutex> lock(eventsLock);
    return events;
  }

  std::mutex eventsLock;
  std::vector<CanRecorderEvent> events;
};

// The cases sit on the edges of each identifier range. A node's number is the offset from the
// range's base, 1 to 127: 0x2A0 - 0x280 = 0x20 gives node 32, and 0x47F - 0x400 gives node 127.
// Offset 0 has no name, as with 0x180 or 0x700, except for the broadcast messages 0x000, 0x080 and
// 0x100.
TEST(CanRecorderTexts, IdentifierNamesFollowThePredefinedConnectionSet) {
  const struct {
    int cob;
    const char *name;
  } cases[] = {
      {0x000, "NMT Command"},           {0x001, ""},
      {0x080, "SYNC Message"},          {0x081, "Node: 1 EMCY Telegram"},
      {0x0FF, "Node: 127 EMCY Telegram"}, {0x100, "TIMESTAMP Message"},
      {0x180, ""},                      {0x181, "Node: 1 TX PDO1"},
      {0x201, "Node: 1 RX PDO1"},       {0x27F, "Node: 127 RX PDO1"},
      {0x280, ""},                      {0x2A0, "Node: 32 TX PDO2"},
      {0x305, "Node: 5 RX PDO2"},       {0x381, "Node: 1 TX PDO3"},
      {0x47F, "Node: 127 RX PDO3"},     {0x481, "Node: 1 TX PDO4"},
      {0x501, "Node: 1 RX PDO4"},       {0x580, ""},
      {0x581, "Node: 1 SDO Answer"},    {0x5FF, "Node: 127 SDO Answer"},
      {0x600, ""},                      {0x601, "Node: 1 SDO Request"},
      {0x680, ""},                      {0x700, ""},
      {0x701, "Node: 1 Nodeguard"},     {0x77F, "Node: 127 Nodeguard"},
      {0x780, ""},                      {0x7FF, ""},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CanIdName(c.cob), c.name) << std::hex << c.cob;
}

// The top two bits choose the kind and the low five bits the segment; bit 5 does not affect the
// text. For 0x39, binary 00 1 11001, the kind is 00, a bit error, and segment 0x19 is the ACK
// slot. Segments without a text, such as 0x00, 0x10 and 0x1F, read as unknown error.
TEST(CanRecorderTexts, ErrorCodesDecodeKindAndSegment) {
  const struct {
    uint8_t code;
    const char *text;
  } cases[] = {
      {0x39, "bit error: ACK slot"},      {0xA0, "stuff error: unknown error"},
      {0x42, "form error: ID.28 to ID.21"}, {0x0B, "bit error: data lenght"},
      {0xDC, "other error: overload flag"}, {0x10, "bit error: unknown error"},
      {0x08, "bit error: CRC seq"},       {0x77, "form error: error delim."},
      {0x93, "stuff error: toler. dom. bits"}, {0xFF, "other error: unknown error"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CanErrorText(c.code), c.text) << std::hex << int(c.code);
}

TEST_F(CanRecorderTest, FirstFrameNamesTheIdentifierAndListsIt) {
  const uint8_t reply[8] = {0x4B, 0x41, 0x60, 0x00, 0x37, 0x02, 0x00, 0x00};
  CanMonitorRecord(0x581, reply, 8, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    const CanIdStat &s = CanIdStats[0x581];
    EXPECT_STREQ(s.Description, "Node: 1 SDO Answer");
    EXPECT_EQ(s.Count, 1);
    EXPECT_EQ(s.FirstMs, 1000);
    EXPECT_EQ(s.LastMs, 1000);
    EXPECT_EQ(s.Direction, 0);
    ASSERT_EQ(CanIdList.Count, 1);
    EXPECT_EQ(CanIdList.Ids[0], 0x581);
    // With the flag lowered here, the 1 checked further down can only come from the second frame.
    CanIdStats[0x581].Updated = 0; // the window drew it
  }
  gFakeNow = 1250;
  const uint8_t req[2] = {0x01, 0x02};
  CanMonitorRecord(0x581, req, 2, 1);
  // Arrives after 0x581 but has the lower number, so it must be inserted before it in the list and
  // not appended.
  CanMonitorRecord(0x181, req, 2, 0);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  const CanIdStat &s = CanIdStats[0x581];
  EXPECT_EQ(s.Count, 2);
  EXPECT_EQ(s.Updated, 1);
  EXPECT_EQ(s.FirstMs, 1000);
  EXPECT_EQ(s.LastMs, 1250);
  EXPECT_EQ(s.Direction, 1);
  EXPECT_EQ(s.Length, 2);
  EXPECT_EQ(s.Data[0], 0x01);
  ASSERT_EQ(CanIdList.Count, 2);
  EXPECT_EQ(CanIdList.Ids[0], 0x181); // ascending
  EXPECT_EQ(CanIdList.Ids[1], 0x581);
}

// Of the three frames sent, the filtered one and the one received while scanning must leave no
// mark in statistics or trace; the one with a bad identifier is kept under 0.
TEST_F(CanRecorderTest, FilteredScanningAndOutOfRangeFrames) {
  const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    CanIdFilter[0x181] = 0;
  }
  CanCaptureStart();
  CanMonitorRecord(0x181, data, 8, 0);
  gScanning = true;
  CanMonitorRecord(0x182, data, 8, 0);
  gScanning = false;
  // Outside 0-2047 counts as 0; a length above 8 copies only the 8 bytes.
  CanMonitorRecord(0x900, data, 12, 0);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x181].Count, 0);
  EXPECT_EQ(CanIdStats[0x182].Count, 0);
  EXPECT_EQ(CanIdStats[0].Count, 1);
  EXPECT_EQ(CanIdStats[0].Length, 8);
  EXPECT_STREQ(CanIdStats[0].Description, "NMT Command");
  // Rows are numbered from 1 and CanTraceNext is the next free row, so 2 means exactly one frame
  // was traced.
  EXPECT_EQ(CanTraceNext, 2);
}

// Each heartbeat of the active node flips the lamp, whatever state it carries, while the text
// follows only some states: 0x05 and 0x7F set it, 0x04 leaves the previous text standing.
TEST_F(CanRecorderTest, HeartbeatOfTheConnectedNodeFlipsTheLampAndSetsTheState) {
  ActiveNodeId = 3;
  const uint8_t op[1] = {0x05}, preop[1] = {0x7F}, stopped[1] = {0x04};
  CanMonitorRecord(0x702, op, 1, 0); // another node
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_FALSE(HeartbeatToggle);
    EXPECT_EQ(NodeStateText, "");
  }
  CanMonitorRecord(0x703, op, 1, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_TRUE(HeartbeatToggle);
    EXPECT_EQ(NodeStateText, "OPERATIONAL");
  }
  CanMonitorRecord(0x703, preop, 1, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_FALSE(HeartbeatToggle);
    EXPECT_EQ(NodeStateText, "PRE-OPERATIONAL");
  }
  CanMonitorRecord(0x703, stopped, 1, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_TRUE(HeartbeatToggle);
    EXPECT_EQ(NodeStateText, "PRE-OPERATIONAL");
  }
  using E = CanRecorderEvent;
  // Heartbeat comes before NodeState for the same frame, the last heartbeat brings no NodeState,
  // and node 2's frame adds nothing at all.
  EXPECT_EQ(Events(), (std::vector<E>{E::Heartbeat, E::NodeState, E::Heartbeat, E::NodeState,
                                      E::Heartbeat}));
}

TEST_F(CanRecorderTest, TraceRowsCarryTheGridTexts) {
  CanCaptureStart();
  gFakeNow = 1234;
  const uint8_t req[8] = {0x40, 0x41, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00};
  CanMonitorRecord(0x601, req, 8, 1);
  gFakeNow = 1240;
  CanErrorFrame(nullptr, 0, 0x39);
  CanMonitorRecord(0x080, nullptr, 0, 0);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  ASSERT_EQ(CanTraceNext, 4);
  EXPECT_TRUE(CanTraceChanged);
  using T = std::array<std::string, 6>;
  // The columns are row, time, direction, identifier in three hex digits, length and data, with a
  // blank after each data byte, the last one included.
  EXPECT_EQ(CanTraceRowTexts(1, CanTrace[1]),
            (T{"1", "1234", "Tx", "601", "8", "40 41 60 00 00 00 00 00 "}));
  // An error row shows the decoded text in place of data. Code 0x39 has bit 5 set, which makes it
  // a receive error.
  EXPECT_EQ(CanTraceRowTexts(2, CanTrace[2]), (T{"2", "1240", "Rx", "Error", "0", "bit error: ACK slot"}));
  EXPECT_EQ(CanTraceRowTexts(3, CanTrace[3]), (T{"3", "1240", "Rx", "080", "0", ""}));
}

TEST_F(CanRecorderTest, ErrorRecordKeepsDirectionAndJoinsTheSummary) {
  CanErrorFrame(nullptr, 3, 0x19); // bit 5 clear: a transmit error
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    const CanIdStat &e = CanIdStats[CanErrorRecord];
    EXPECT_EQ(e.Count, 1);
    EXPECT_EQ(e.Direction, 1);
    EXPECT_EQ(e.Length, 3);
    EXPECT_EQ(CanIdList.Count, 0); // identifiers only
    // Lowered so that the final check proves the later error frame and summary raise it again.
    CanIdStats[CanErrorRecord].Updated = 0;
  }
  CanErrorFrame(nullptr, 0, 0x39);
  CanMonitorSummary();
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[CanErrorRecord].Count, 2);
  EXPECT_EQ(CanIdStats[CanErrorRecord].Direction, 0);
  EXPECT_EQ(CanIdStats[CanErrorRecord].Updated, 1);
}

TEST_F(CanRecorderTest, FullTraceStopsTheCaptureOnce) {
  CanCaptureStart();
  const uint8_t data[1] = {0};
  // Fills rows 1 to CanTraceMaxRows - 2 and leaves one row free, so the capture must still be
  // running afterwards.
  for (int i = 1; i < CanTraceMaxRows - 1; ++i)
    CanMonitorRecord(0x181, data, 1, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_TRUE(CanCaptureRunning);
    EXPECT_EQ(CanTraceNext, CanTraceMaxRows - 1);
  }
  CanMonitorRecord(0x182, data, 1, 0); // row 99999: the trace is full
  CanErrorFrame(nullptr, 0, 0x39);     // not traced any more
  CanMonitorRecord(0x183, data, 1, 0);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_FALSE(CanCaptureRunning);
    EXPECT_EQ(CanTraceNext, CanTraceMaxRows);
    EXPECT_EQ(CanTrace[CanTraceMaxRows - 1].Cob, 0x182);
    EXPECT_EQ(CanIdStats[0x183].Count, 1); // statistics go on
  }
  // One event in all: the frames after the full row must not report the stop again.
  EXPECT_EQ(Events(), std::vector<CanRecorderEvent>{CanRecorderEvent::CaptureStopped});
  // A full trace must be cleared before a capture starts again.
  CanCaptureStart();
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_FALSE(CanCaptureRunning);
  }
  CanTraceClear();
  CanCaptureStart();
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_TRUE(CanCaptureRunning);
  EXPECT_EQ(CanTraceNext, 1);
}

TEST_F(CanRecorderTest, PollTakesAtMost150FramesAtATime) {
  test::FakeCanSession can;
  ASSERT_TRUE(can.ok());
  // Frame i goes to 0x181 + i % 4 with i as its data. The last one, 199, has remainder 3 and lands
  // on 0x184, so finding 199 there shows that the queue was emptied in order.
  for (int i = 0; i < 200; ++i)
    can.bus->Push(0x181 + (i % 4), {uint8_t(i)});
  EXPECT_EQ(CanMonitorPoll(), 150);
  EXPECT_EQ(can.bus->Waiting(), 50u);
  EXPECT_EQ(CanMonitorPoll(), 50);
  EXPECT_EQ(CanMonitorPoll(), 0);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x181].Count + CanIdStats[0x182].Count + CanIdStats[0x183].Count +
                CanIdStats[0x184].Count,
            200);
  EXPECT_EQ(CanIdStats[0x184].Data[0], 199);
}

// Node guarding: the master's remote request to 0x700 + node is taken from the
// adapter, counted and traced like any frame, but it is not the node's answer.
TEST_F(CanRecorderTest, RemoteRequestsAreRecordedAndTracedButAreNoHeartbeat) {
  test::FakeCanSession can;
  ASSERT_TRUE(can.ok());
  CanCaptureStart();
  gFakeNow = 1500;
  // The 0xEE byte must not reach the trace: the row keeps the length 1 but shows RTR instead of
  // data.
  can.bus->PushRemote(0x701, 1, 0xEE); // the guarding request; stale bytes in the buffer
  can.bus->Push(0x701, {0x05});        // the node's answer
  EXPECT_EQ(CanMonitorPoll(), 2);
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x701].Count, 2);
  EXPECT_STREQ(CanIdStats[0x701].Description, "Node: 1 Nodeguard");
  EXPECT_TRUE(HeartbeatToggle) << "only the answer flips the lamp";
  EXPECT_EQ(NodeStateText, "OPERATIONAL");
  ASSERT_EQ(CanTraceNext, 3);
  using T = std::array<std::string, 6>;
  EXPECT_EQ(CanTraceRowTexts(1, CanTrace[1]), (T{"1", "1500", "Rx", "701", "1", "RTR"}));
  EXPECT_EQ(CanTraceRowTexts(2, CanTrace[2]), (T{"2", "1500", "Rx", "701", "1", "05 "}));
  EXPECT_EQ(CanTrace[1].Data[0], 0) << "a remote request carries no data";
}

// Each thread records 5000 frames of its own identifier and 5000 of the shared 0x701, 20000 in
// all. The trace therefore ends with 20001 as its next row, and a lost update would show in one of
// the counts. The 10000 heartbeats bring the lamp back to false.
TEST_F(CanRecorderTest, ConcurrentRecordersLoseNoFrame) {
  CanCaptureStart();
  const uint8_t data[8] = {};
  auto work = [&](int cob) {
    for (int i = 0; i < 5000; ++i) {
      CanMonitorRecord(cob, data, 8, 0);
      CanMonitorRecord(0x701, data, 1, 0);
    }
  };
  std::thread a(work, 0x581), b(work, 0x601);
  a.join();
  b.join();
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdStats[0x581].Count, 5000);
  EXPECT_EQ(CanIdStats[0x601].Count, 5000);
  EXPECT_EQ(CanIdStats[0x701].Count, 10000);
  EXPECT_EQ(CanTraceNext, 20001);
  EXPECT_FALSE(HeartbeatToggle); // an even number of flips
}

} // namespace
} // namespace tavrin
