// The CAN interface over the test bus: the PCAN-Basic and USB-CAN stand-ins
// carry frames between the link and a peer on an in-process hub; a scripted
// driver checks the interface's own handling of what a driver returns.
#include "link/can_interface.h"

#include "link/can_drivers.h"
#include "link/can_libs.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "tests/support/can_bus_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <linux/can.h>
#include <linux/can/error.h>
#include <set>
#include <thread>

namespace tavrin {
namespace {

using sim::CanBusRecord;
using test::CanBusTest;

// A value that a loaded stand-in remembers (the bit rate it was opened with...).
uint32_t StubValue(const char *file, const char *name) {
  const std::string path = test::CanStubDir("full") + "/" + file;
  // RTLD_NOLOAD gives a handle only when the library is already loaded, so the value comes from
  // the very copy the interface opened. Without it a fresh copy with untouched values could be
  // loaded and read instead.
  void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h)
    return 0xDEADBEEF;
  auto fn = reinterpret_cast<uint32_t (*)()>(dlsym(h, name));
  // A library that is not loaded and a symbol that is not found both give 0xDEADBEEF, which
  // matches none of the expected values, so the comparison fails instead of the process.
  const uint32_t value = fn ? fn() : 0xDEADBEEF;
  // Gives back the reference that the dlopen above took; the reference of the link itself keeps
  // the library loaded.
  dlclose(h);
  return value;
}

// Polls the interface until a frame is stored or the time is up.
bool ReceiveWithin(CanFrame &frame, int ms = 2000) {
  // CanReceiveFrame gives 0 for an empty queue and also for a message it takes without storing a
  // frame, so the loop polls past both until the deadline. The steady clock keeps the limit right
  // when the wall clock is set.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (CanReceiveFrame(&frame) == 1)
      return true;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return false;
}

using CanInterfaceTest = CanBusTest;

TEST_F(CanInterfaceTest, ClosedInterfaceSendsAndTakesNothing) {
  // CommTxCount is a running total, so the test compares with its value before the send instead of
  // with zero.
  const int32_t tx = CommTxCount;
  const uint8_t data[2] = {0x81, 0x05};
  EXPECT_EQ(CanSendFrame(0, 2, data), -1);
  EXPECT_EQ(CommTxCount, tx) << "no request is counted while closed";
  EXPECT_EQ(CanReceiveFrame(), 0);
  // Releasing an interface that is not open counts as success.
  EXPECT_EQ(ReleaseCANInterface(), 0);
}

TEST_F(CanInterfaceTest, BitRateTableReachesTheAdapters) {
  struct Case {
    int index;
    uint32_t pcanWord;
    uint32_t btr; // BTR0 << 8 | BTR1
  };
  // BTR0 is the high byte: 0x031C is BTR0 0x03 and BTR1 0x1C. Both columns hold equal numbers for
  // these four indexes, but each is checked at its own library.
  for (const Case c : {Case{0, 0x031C, 0x031C}, Case{1, 0x011C, 0x011C}, Case{2, 0x001C, 0x001C},
                       Case{3, 0x0014, 0x0014}}) {
    SCOPED_TRACE(c.index);
    StartBoard(CanBoardPcanUsb, c.index);
    EXPECT_EQ(StubValue("libpcanbasic.so", "tavrin_stub_bitrate"), c.pcanWord);
    EXPECT_EQ(StubValue("libpcanbasic.so", "tavrin_stub_autoreset"), 1u);
    ASSERT_EQ(ReleaseCANInterface(), 0);
    // The first adapter has to be off the hub, with just the peer left, before the next one
    // starts; otherwise both could be on the bus together.
    ASSERT_TRUE(WaitClients(1));

    StartBoard(CanBoardUsbCan, c.index);
    EXPECT_EQ(StubValue("libcontrolcan.so", "tavrin_stub_bitrate"), c.btr);
    // With all mask bits set no identifier bit is compared, so the adapter passes every
    // identifier.
    EXPECT_EQ(StubValue("libcontrolcan.so", "tavrin_stub_accmask"), 0xFFFFFFFFu);
    ASSERT_EQ(ReleaseCANInterface(), 0);
    ASSERT_TRUE(WaitClients(1));
  }
}

TEST_F(CanInterfaceTest, StartShowsThePopupAndResetsTheClock) {
  std::vector<std::string> popup;
  int clockResets = 0;
  // Both hooks write to locals of the test. The popup sink gets a text when the popup appears and
  // an empty string when it goes.
  SetCanPopupSink([&](const std::string &label) { popup.push_back(label); });
  SetCanClockResetHook([&] { ++clockResets; });

  StartBoard(CanBoardPcanUsb);
  EXPECT_TRUE(CanInterfaceOpen());
  EXPECT_EQ(clockResets, 1);
  RestartCANInterface();
  EXPECT_EQ(clockResets, 2);
  EXPECT_EQ(ReleaseCANInterface(), 0);
  EXPECT_FALSE(CanInterfaceOpen());
  // Four entries, though the interface was started, restarted and released: the restart resets the
  // clock but shows no popup.
  const std::vector<std::string> expected = {"Starting CAN Interface...", "",
                                             "Releasing CAN Interface...", ""};
  EXPECT_EQ(popup, expected);

  // The USB-CAN adapter is released without the popup.
  popup.clear();
  StartBoard(CanBoardUsbCan);
  EXPECT_EQ(ReleaseCANInterface(), 0);
  EXPECT_FALSE(CanInterfaceOpen());
  const std::vector<std::string> usbCan = {"Starting CAN Interface...", ""};
  EXPECT_EQ(popup, usbCan);
}

TEST_F(CanInterfaceTest, RestartKeepsTheAutomaticBusOffReset) {
  StartBoard(CanBoardPcanUsb);
  ASSERT_EQ(StubValue("libpcanbasic.so", "tavrin_stub_autoreset"), 1u);
  RestartCANInterface(); // a new initialisation: the stand-in forgets the setting
  // Waits until the peer and the restarted adapter are both on the hub, so that the setting is
  // read after the new initialisation.
  ASSERT_TRUE(WaitClients(2));
  EXPECT_EQ(StubValue("libpcanbasic.so", "tavrin_stub_autoreset"), 1u);
  EXPECT_TRUE(CanInterfaceOpen());
}

// Frame traffic, the same for both adapter libraries.
class CanFrameTest : public CanBusTest, public ::testing::WithParamInterface<int> {
protected:
  void SetUp() override {
    // The base set-up has to run first, since StartBoard relies on the fixture it prepares. The
    // parameter is the board number.
    CanBusTest::SetUp();
    StartBoard(GetParam());
  }
};

TEST_P(CanFrameTest, FramesTravelByteExactBothWays) {
  const int32_t tx = CommTxCount;
  const uint8_t request[8] = {0x40, 0x41, 0x60, 0x00, 0x00, 0x00, 0x00, 0x00};
  ASSERT_EQ(CanSendFrame(0x601, 8, request), 0);
  EXPECT_EQ(CommTxCount, tx + 1);
  CanBusRecord sent;
  ASSERT_TRUE(peer.Receive(sent, 2000));
  EXPECT_EQ(sent.id, 0x601u);
  EXPECT_EQ(sent.len, 8);
  EXPECT_EQ(sent.flags, 0);
  EXPECT_EQ(0, std::memcmp(sent.data, request, 8));

  // This frame is shorter than the first and has identifier 0, so a length fixed at 8, or
  // identifier 0 taken for no frame, would show here.
  const uint8_t nmt[2] = {0x81, 0x05};
  ASSERT_EQ(CanSendFrame(0x000, 2, nmt), 0);
  ASSERT_TRUE(peer.Receive(sent, 2000));
  EXPECT_EQ(sent.id, 0u);
  EXPECT_EQ(sent.len, 2);
  EXPECT_EQ(sent.data[0], 0x81);
  EXPECT_EQ(sent.data[1], 0x05);

  PeerFrame(0x581, {0x4B, 0x41, 0x60, 0x00, 0x37, 0x02, 0x00, 0x00});
  PeerFrame(0x701, {0x05});
  // One CanFrame takes both replies. The first leaves 0x41 in Data[1], so the 0x00 found after the
  // one-byte frame shows that the rest was cleared and not just never written.
  CanFrame f;
  ASSERT_TRUE(ReceiveWithin(f));
  EXPECT_EQ(f.CobId, 0x581);
  EXPECT_EQ(f.Dlc, 8);
  const uint8_t reply[8] = {0x4B, 0x41, 0x60, 0x00, 0x37, 0x02, 0x00, 0x00};
  EXPECT_EQ(0, std::memcmp(f.Data, reply, 8));
  ASSERT_TRUE(ReceiveWithin(f));
  EXPECT_EQ(f.CobId, 0x701);
  EXPECT_EQ(f.Dlc, 1);
  EXPECT_EQ(f.Data[0], 0x05);
  EXPECT_EQ(f.Data[1], 0x00) << "bytes beyond the length are cleared";
  EXPECT_EQ(CanRxFrame().CobId, 0x701);
  // Nothing waits any more: this poll gives 0 and leaves the count at two.
  EXPECT_EQ(CanReceiveFrame(), 0);
  EXPECT_EQ(CanBusStatus().RxFrames, 2);
}

TEST_P(CanFrameTest, TimeStampsFollowTheBusIn100MicrosecondUnits) {
  const int64_t before = sim::CanBusNowUs();
  PeerFrame(0x181, {1});
  std::this_thread::sleep_for(std::chrono::milliseconds(3));
  PeerFrame(0x181, {2});
  const int64_t after = sim::CanBusNowUs();
  CanFrame a, b;
  ASSERT_TRUE(ReceiveWithin(a));
  ASSERT_TRUE(ReceiveWithin(b));
  // The sleep lasts at least 3 ms, that is 3000 us or 30 units. Stamps at least 3000 us apart stay
  // at least 30 units apart even when each is cut down to whole units.
  EXPECT_GE(b.Time - a.Time, 30) << "3 ms apart";
  // The extra unit allows for the cutting: stamps at 1099 us and 4100 us become 10 and 41, which
  // is 31 units, while their distance of 3001 us gives only 30.
  EXPECT_LE(b.Time - a.Time, (after - before) / 100 + 1);
}

TEST_P(CanFrameTest, FaultyFramesAreNotTakenAsDataRemoteRequestsAre) {
  // A length above 8 is clamped to the 8 data bytes.
  PeerFrame(0x281, {1, 2, 3, 4, 5, 6, 7, 8}, 0, 12);
  CanFrame f;
  ASSERT_TRUE(ReceiveWithin(f));
  EXPECT_EQ(f.Length(), 8);
  EXPECT_EQ(f.Data[7], 8);

  // A remote request is delivered with its remote bit, the length it asks
  // for and no data (node guarding); 29-bit frames are not delivered.
  PeerFrame(0x701, {0xEE}, CanBusRecord::FlagRtr);
  ASSERT_TRUE(ReceiveWithin(f));
  EXPECT_EQ(f.CobId, 0x701);
  EXPECT_TRUE(f.Rtr());
  EXPECT_EQ(f.Length(), 1);
  EXPECT_EQ(f.Data[0], 0) << "a remote request carries no data";
  PeerFrame(0x12345, {9}, CanBusRecord::FlagExt);
  // A failed read is no frame, whatever the buffer held.
  PeerControl(CanBusRecord::ReadError, 1);
  PeerFrame(0x283, {0xAB});
  // Frames count when a poll takes them, so this baseline still lies before all three messages
  // queued above. The 29-bit frame and the failed read then add nothing, and the total rises by
  // one, for 0x283.
  const int32_t rxBefore = CanBusStatus().RxFrames;
  ASSERT_TRUE(ReceiveWithin(f));
  EXPECT_FALSE(f.Rtr());
  EXPECT_EQ(f.CobId, 0x283);
  EXPECT_EQ(f.Data[0], 0xAB);
  EXPECT_EQ(CanRxFrame().CobId, 0x283);
  EXPECT_EQ(CanBusStatus().RxFrames, rxBefore + 1);
  EXPECT_EQ(CanReceiveFrame(), 0);
}

TEST_P(CanFrameTest, RefusedAndInvalidSendsGiveMinusOne) {
  PeerControl(CanBusRecord::RefuseWrites, 1);
  const uint8_t data[8] = {};
  EXPECT_EQ(CanSendFrame(0x601, 8, data), -1);
  // The refusal was for one write, so the same frame goes out at the second try.
  EXPECT_EQ(CanSendFrame(0x601, 8, data), 0);
  // Taken after the two sends above, so the two requests counted below are the invalid ones: a
  // length of 9, and identifier 0x800, one above the largest 11-bit identifier 0x7FF.
  const int32_t tx = CommTxCount;
  EXPECT_EQ(CanSendFrame(0x601, 9, data), -1);
  EXPECT_EQ(CanSendFrame(0x800, 1, data), -1);
  EXPECT_EQ(CommTxCount, tx + 2) << "counted: the adapter is open";
}

TEST_P(CanFrameTest, BusStatusFollowsTheAdapter) {
  PeerControl(CanBusRecord::Status, CanBusRecord::StatusBusOff);
  // The status is brought up to date by receive polls, and the control record may take a moment to
  // reach the adapter, so each round polls once before it looks at the flag.
  EXPECT_TRUE(WaitFor([] {
    CanReceiveFrame();
    return CanBusStatus().BusOff == 1;
  }));
  PeerControl(CanBusRecord::Status, CanBusRecord::StatusOverrun);
  EXPECT_TRUE(WaitFor([] {
    CanReceiveFrame();
    return CanBusStatus().Overrun == 1;
  }));
  if (GetParam() == CanBoardPcanUsb) {
    // The overrun arrives as a status message: counted as an error frame.
    const CanBusState s = CanBusStatus();
    EXPECT_EQ(s.ErrorFrames, 1);
    EXPECT_EQ(s.RxFrames, 1);
    EXPECT_EQ(s.BusOff, 0) << "a good status clears bus-off";
  }
  // A restart wipes the bus state: counts and flags left by the two status records must be gone.
  RestartCANInterface();
  const CanBusState zero = CanBusStatus();
  EXPECT_EQ(zero.RxFrames, 0);
  EXPECT_EQ(zero.ErrorFrames, 0);
  EXPECT_EQ(zero.BusOff, 0);
  EXPECT_EQ(zero.Overrun, 0);
}

TEST_P(CanFrameTest, TwoThreadsTakeEveryFrameOnce) {
  constexpr int Frames = 600;
  std::atomic<int> taken{0};
  std::atomic<bool> bad{false};
  std::mutex seenLock;
  std::multiset<int> seen;
  auto reader = [&] {
    while (taken < Frames) {
      CanFrame f;
      if (CanReceiveFrame(&f) != 1)
        continue;
      // Undoes the coding of the sender: frame 599 is 0x257, sent as Data[0] 0x57 and Data[1] 0x02
      // with 0x57 again in Data[7] and identifier 0x157. Bytes mixed from two frames would break
      // this match.
      const int seq = f.Data[0] | f.Data[1] << 8;
      // Each frame is whole: its identifier and bytes belong together.
      if (f.CobId != 0x100 + (seq & 0xFF) || f.Dlc != 8 || f.Data[7] != (seq & 0xFF))
        bad = true;
      // The other reader may have stored a newer frame since, so this copy need not equal f. It is
      // checked only for being whole in itself.
      const CanFrame last = CanRxFrame();
      if (last.CobId != 0x100 + ((last.Data[0] | last.Data[1] << 8) & 0xFF))
        bad = true;
      {
        std::lock_guard<std::mutex> lock(seenLock);
        seen.insert(seq);
      }
      // Counted once the number is stored; the sending loop reads this count to pace itself.
      ++taken;
    }
  };
  std::thread a(reader), b(reader);
  bool sent = true;
  for (int i = 0; i < Frames && sent; ++i) {
    // Keep the adapter's queue short: the bus drops what it cannot deliver.
    const uint8_t d[8] = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0, 0, 0, 0,
                          static_cast<uint8_t>(i)};
    // At most 32 frames are under way: frame 32 waits until one has been taken, since 32 - 0 is
    // not below 32. A wait that runs out or a failed send ends the loop through sent.
    sent = WaitFor([&] { return i - taken < 32; }) && peer.SendFrame(0x100 + (i & 0xFF), d, 8);
  }
  const bool done = sent && WaitFor([&] { return taken >= Frames; }, 10000);
  // Comes after done is worked out, so forcing the count cannot hide a failure. Without it the
  // joins below would hang whenever a frame was lost.
  taken = Frames; // release the readers in any case
  a.join();
  b.join();
  ASSERT_TRUE(done);
  EXPECT_FALSE(bad);
  EXPECT_EQ(seen.size(), static_cast<size_t>(Frames));
  // The total alone would miss one frame lost and another taken twice; the count of each number
  // shows 0 or 2 then.
  for (int i = 0; i < Frames; ++i)
    EXPECT_EQ(seen.count(i), 1u) << i;
  EXPECT_EQ(hub->Dropped(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Adapters, CanFrameTest,
                         ::testing::Values(int{CanBoardPcanUsb}, int{CanBoardUsbCan}),
                         [](const auto &info) {
                           // GoogleTest puts this text into the test name, so it has to be unique
                           // for each board and free of spaces and punctuation.
                           return info.param == CanBoardPcanUsb ? std::string("Pcan")
                                                                : std::string("UsbCan");
                         });

// --- The interface's own rules, with a scripted driver -------------------------

struct Script {
  // What Receive hands out, front first: a frame with the result that tells its kind.
  std::deque<std::pair<CanFrame, CanRxResult>> rx;
  bool openOk = true;
  int releaseResult = 0;
  bool releasedUnderLinkLock = false;
};

class ScriptDriver final : public CanDriver {
public:
  // The script is shared with the test, which goes on filling and reading it while the interface
  // has the driver.
  explicit ScriptDriver(std::shared_ptr<Script> s) : s_(std::move(s)) {}
  // Comes back as CanApi after a start, which shows that the interface took this driver.
  int Api() const override { return 99; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return s_->openOk; }
  bool Restart() override { return true; }
  int Release() override {
    s_->releasedUnderLinkLock = !CommBusyFlag.try_lock();
    if (!s_->releasedUnderLinkLock)
      CommBusyFlag.unlock();
    return s_->releaseResult;
  }
  bool Send(int, int, const uint8_t *) override { return true; }
  CanRxResult Receive(CanFrame &frame, CanBusState &) override {
    // A default result stands for an empty queue; it is what ends the loop of CanFlushRx.
    if (s_->rx.empty())
      return {};
    // Frame and result are copied out before the pop, which destroys the entry they refer to.
    frame = s_->rx.front().first;
    const CanRxResult r = s_->rx.front().second;
    s_->rx.pop_front();
    return r;
  }

private:
  std::shared_ptr<Script> s_;
};

TEST_F(CanInterfaceTest, ErrorFramesAreCountedAndReportedOutsideAScan) {
  auto script = std::make_shared<Script>();
  // The factory ignores the board number and wraps the same script at each call, so what the test
  // queues reaches whichever driver is in use.
  SetCanDriverFactory([script](int) { return std::make_unique<ScriptDriver>(script); });
  std::vector<CanErrorReport> reports;
  bool scanning = false;
  SetCanErrorFrameSink([&](const CanErrorReport &r) {
    reports.push_back(r);
    CanBusStatus(); // the sink may use the interface: no lock is held
  });
  SetCanScanRunningQuery([&] { return scanning; });
  ASSERT_EQ(StartCANInterface(), 0);
  EXPECT_EQ(CanApi, 99);

  CanFrame err;
  err.Dlc = 12; // a faulty length is clamped here too
  err.Data[0] = 3;
  script->rx.push_back({err, {CanRxKind::Error, true, Vci3ErrorCode(3)}});
  script->rx.push_back({err, {CanRxKind::Error, true, 0x39}}); // during the scan
  script->rx.push_back({err, {CanRxKind::Error, false, 0}});   // an adapter status message
  script->rx.push_back({CanFrame{}, {CanRxKind::Other}});

  // One poll takes one message, and none of the four is a data frame, so each gives 0. The scan
  // query is asked while a poll runs, so switching the flag between polls affects just the second
  // message.
  EXPECT_EQ(CanReceiveFrame(), 0);
  scanning = true;
  EXPECT_EQ(CanReceiveFrame(), 0);
  scanning = false;
  EXPECT_EQ(CanReceiveFrame(), 0);
  EXPECT_EQ(CanReceiveFrame(), 0);

  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 0x39);
  EXPECT_EQ(reports[0].frame.Length(), 8);
  const CanBusState s = CanBusStatus();
  // The first and the third message count: the second came during the scan and the last is of kind
  // Other. An error frame counts as received as well, so both totals are 2.
  EXPECT_EQ(s.ErrorFrames, 2);
  EXPECT_EQ(s.RxFrames, 2);
  CanBusStatusReset();
  EXPECT_EQ(CanBusStatus().ErrorFrames, 0);
}

// Boxes and the popup run event loops, where a timer may start a transaction:
// neither the link lock nor the adapter lock is held when they are called.
bool LinkAndAdapterFree() {
  // The link lock is tried only when the adapter lock is free, and it is given back at once, so a
  // successful probe leaves both as they were.
  if (!CanAdapterLockFree() || !CommBusyFlag.try_lock())
    return false;
  CommBusyFlag.unlock();
  return true;
}

class CanLockFreeUiTest : public CanBusTest {
protected:
  void SetUp() override {
    CanBusTest::SetUp();
    SetCanMessageSink([this](const std::string &caption, const std::string &text) {
      messages.emplace_back(caption, text);
      // Adds one for a box that comes while a lock is held; the tests expect the sum to be 0.
      uiUnderLock += !LinkAndAdapterFree();
    });
    SetCanPopupSink([this](const std::string &label) {
      popup.push_back(label);
      uiUnderLock += !LinkAndAdapterFree();
      ++popupCalls;
    });
  }
  std::vector<std::string> popup;
  // Atomic because the transfer thread of the release test watches it while the main thread shows
  // popups. The vector beside it is left to the main thread.
  std::atomic<int> popupCalls{0};
  int uiUnderLock = 0;
};

TEST_F(CanLockFreeUiTest, LibraryBoxesOfAFailedStartComeWithoutLocks) {
  for (const char *folder : {"", "broken"}) { // no PCAN-Basic, one entry point missing
    SCOPED_TRACE(folder);
    // Drops what the fixture or the previous round loaded, so that the start has to look in the
    // folder set next.
    UnloadCanLibraries();
    UseLibraries(folder);
    messages.clear();
    Config.CanBoard = CanBoardPcanUsb;
    // True means failure here, while StartCANInterface gives 1 for it. Two boxes follow: first the
    // one about the library, then the general one of the link.
    EXPECT_TRUE(OpenCanLink());
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, "Error!");
    EXPECT_EQ(messages[1].second, "Error Opening CAN Interface!");
  }
  EXPECT_EQ(uiUnderLock, 0);
}

TEST_F(CanLockFreeUiTest, ReleaseHoldsTheLinkButNotItsPopupOrItsErrorBox) {
  auto script = std::make_shared<Script>();
  SetCanDriverFactory([script](int) { return std::make_unique<ScriptDriver>(script); });
  Config.Interface = 3;
  ASSERT_EQ(StartCANInterface(), 0);
  script->releaseResult = 1;
  EXPECT_TRUE(CloseCommunication(false)) << "the failed release is reported";
  EXPECT_TRUE(script->releasedUnderLinkLock) << "no transfer finds the adapter half closed";
  // Even a release that fails leaves the interface closed, so the start further down can go
  // through.
  EXPECT_FALSE(CanInterfaceOpen());
  const std::vector<std::string> labels = {"Starting CAN Interface...", "",
                                           "Releasing CAN Interface...", ""};
  EXPECT_EQ(popup, labels);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], (std::pair<std::string, std::string>{"System Message",
                                                               "Error Closing CAN Interface!"}));
  // Checked before the next part, where another thread holds the link while the popup shows and
  // the sink would count that.
  EXPECT_EQ(uiUnderLock, 0);

  // A transfer of another thread holding the link delays the release until
  // it is done, and the release then goes through. (Its popup shows while
  // that thread has the link: a transaction started meanwhile only waits.)
  script->releaseResult = 0;
  ASSERT_EQ(StartCANInterface(), 0);
  std::atomic<bool> holding{false}, done{false};
  std::thread transfer([&] {
    const std::lock_guard<std::mutex> link(CommBusyFlag);
    holding = true;
    // Six calls have come by then: four from the first start and release and two from the second
    // start. The seventh is the text of the release popup, so the lock is kept until CloseCanLink
    // is under way.
    while (popupCalls < 7) // until the release shows its popup
      std::this_thread::yield();
    // Set while the lock is still held, so a release that waits for the lock is bound to find it
    // true afterwards.
    done = true;
  });
  // Without this wait CloseCanLink could get the link before the thread does, and nothing would be
  // delayed.
  while (!holding)
    std::this_thread::yield();
  EXPECT_FALSE(CloseCanLink());
  EXPECT_TRUE(done) << "released only after the transfer let go of the link";
  transfer.join();
}

TEST_F(CanInterfaceTest, FlushTakesFramesUntilNoneWaits) {
  auto script = std::make_shared<Script>();
  SetCanDriverFactory([script](int) { return std::make_unique<ScriptDriver>(script); });
  ASSERT_EQ(StartCANInterface(), 0);
  for (int i = 0; i < 5; ++i) {
    CanFrame f;
    f.CobId = 0x181 + i;
    f.Dlc = 1;
    script->rx.push_back({f, {CanRxKind::Data}});
  }
  CanFlushRx();
  EXPECT_TRUE(script->rx.empty());
  // The flush stores and counts each frame it takes, so the last of the five, 0x181 + 4, remains
  // as the latest frame.
  EXPECT_EQ(CanRxFrame().CobId, 0x185);
  EXPECT_EQ(CanBusStatus().RxFrames, 5);
}

TEST_F(CanInterfaceTest, FailedOpenLeavesTheInterfaceClosed) {
  auto script = std::make_shared<Script>();
  script->openOk = false;
  SetCanDriverFactory([script](int) { return std::make_unique<ScriptDriver>(script); });
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_FALSE(CanInterfaceOpen());
  // A valid request, so the -1 comes from the closed interface and not from the arguments.
  const uint8_t d[1] = {0};
  EXPECT_EQ(CanSendFrame(0x601, 1, d), -1);
}

TEST_F(CanInterfaceTest, KernelCanIsRefusedCleanlyWithoutKernelSupport) {
  // Kernel CAN needs no adapter library, so a single box is expected, the general one. The test
  // holds only on a machine where this CAN line cannot be opened.
  Config.CanBoard = CanBoardSocketCan;
  Config.CanLine = 0;
  EXPECT_TRUE(OpenCanLink());
  EXPECT_FALSE(CanInterfaceOpen());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "System Message");
  EXPECT_EQ(messages[0].second, "Error Opening CAN Interface!");
  // Closing after a failed open is no error.
  EXPECT_FALSE(CloseCanLink());
}

TEST_F(CanInterfaceTest, BoardOutsideTheListFailsTheStart) {
  Config.CanBoard = 42;
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_FALSE(CanInterfaceOpen());
}

// The IXXAT VCI 2 receive path, over entry points of this test: an object's
// status byte tells a data frame (0), a data frame read after a receive
// overrun (0x80) and an error frame (any other value).
namespace vci2 {
// Kept at namespace scope because the entry points are plain functions without a context argument;
// a test has to leave it empty for the next one.
std::deque<canabi::Vci2CanObj> queue;
int32_t Ok(uint16_t) { return 0; }
int32_t OkCan(uint16_t, uint8_t) { return 0; }
int32_t Prepare(int32_t, uint16_t, char *, uint8_t, void *, void *, void *) { return 1; }
int32_t Init(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t) { return 0; }
int32_t Queue(uint16_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t, uint16_t, uint16_t *q) {
  *q = 1;
  return 0;
}
int32_t Assign(uint16_t, uint16_t, uint8_t, uint32_t, uint32_t) { return 0; }
// Returns the number of objects read, so 0 means that nothing waits.
int32_t Read(uint16_t, uint16_t, uint16_t, canabi::Vci2CanObj *obj) {
  if (queue.empty())
    return 0;
  *obj = queue.front();
  queue.pop_front();
  return 1;
}
} // namespace vci2

TEST_F(CanInterfaceTest, IxxatVersion2StatusBytesOfReceivedObjects) {
  Vci2Library &f = VciLib.v2;
  f.VCI_ResetBoard = f.VCI_ResetTimeStamp = f.VCI_CancelBoard = vci2::Ok;
  f.VCI_ResetCan = f.VCI_StartCan = vci2::OkCan;
  f.VCI_PrepareBoard = vci2::Prepare;
  f.VCI_InitCan = vci2::Init;
  f.VCI_ConfigQueue = vci2::Queue;
  f.VCI_AssignRxQueObj = vci2::Assign;
  f.VCI_ReadQueObj = vci2::Read;
  VciLib.version = 2;
  // Marks the library as loaded, so that the start works with the entry points filled in above.
  VciLib.loaded = true;
  std::vector<CanErrorReport> reports;
  SetCanErrorFrameSink([&](const CanErrorReport &r) { reports.push_back(r); });
  Config.CanBoard = CanBoardTinCan;
  ASSERT_EQ(StartCANInterface(), 0);
  EXPECT_EQ(CanApi, CanApiVci2);
  CanBusStatusReset(); // the counters run on from earlier tests

  struct Case {
    uint8_t sts;
    int result;
  } cases[] = {{0x00, 1}, {0x80, 1}, {0x39, 0}};
  for (const Case &c : cases) {
    canabi::Vci2CanObj obj{};
    obj.id = 0x581;
    obj.len_rtr = 2;
    obj.a_data[0] = 0x4B;
    obj.sts = c.sts;
    vci2::queue.push_back(obj);
    CanFrame frame;
    EXPECT_EQ(CanReceiveFrame(&frame), c.result) << int{c.sts};
    if (c.result == 1) {
      EXPECT_EQ(frame.CobId, 0x581);
      EXPECT_EQ(frame.Length(), 2);
      EXPECT_EQ(frame.Data[0], 0x4B);
    }
  }
  vci2::queue.clear();
  // The object with 0x80 gives the overrun and still counts as data. The one with 0x39 counts as
  // received and as an error, hence 3 and 1, and its status byte is passed on unchanged as the
  // code.
  const CanBusState s = CanBusStatus();
  EXPECT_EQ(s.Overrun, 1);
  EXPECT_EQ(s.RxFrames, 3);
  EXPECT_EQ(s.ErrorFrames, 1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].code, 0x39);
}

// The IXXAT VCI 3 path over entry points of this test.
namespace vci3 {
// Its address serves as the handle of device, channel and control alike; the functions here never
// look at the handle they get.
int dummy;
std::vector<uint32_t> classesTried;
std::deque<canabi::Vci3CanMsg> queue;
uint32_t lineStatus = 0;
canabi::Vci3Result Find(const canabi::Vci3Guid *cls, uint32_t, canabi::Vci3Id *) {
  // Notes each class asked for, so that the test can check the order of the search and that it
  // ends at the first class found.
  classesTried.push_back(cls->Data1);
  return cls->Data1 == 0x2219F6A0 ? 0 : 1; // only the second USB2CAN class is there
}
canabi::Vci3Result Open(const canabi::Vci3Id *, canabi::Vci3Handle *h) {
  *h = &dummy;
  return 0;
}
canabi::Vci3Result Close(canabi::Vci3Handle) { return 0; }
// Starts at a value that no test asks for, so a channel that was never opened is noticed.
uint32_t lineOpened = 99;
canabi::Vci3Result ChannelOpen(canabi::Vci3Handle, uint32_t line, int32_t, canabi::Vci3Handle *h) {
  lineOpened = line;
  *h = &dummy;
  return 0;
}
// The library's device choice dialog: its owner window, and whether it ran
// with a lock of the link or the adapter held.
void *dialogOwner = nullptr;
int dialogs = 0;
bool dialogUnderLock = false;
canabi::Vci3Result OpenDlg(void *owner, canabi::Vci3Handle *h) {
  ++dialogs;
  dialogOwner = owner;
  dialogUnderLock = !CanAdapterLockFree() || !CommBusyFlag.try_lock();
  if (!dialogUnderLock)
    CommBusyFlag.unlock();
  *h = &dummy;
  return 0;
}
canabi::Vci3Result ChannelInit(canabi::Vci3Handle, uint16_t, uint16_t, uint16_t, uint16_t) { return 0; }
canabi::Vci3Result On(canabi::Vci3Handle, int32_t) { return 0; }
canabi::Vci3Result ControlOpen(canabi::Vci3Handle, uint32_t, canabi::Vci3Handle *h) {
  *h = &dummy;
  return 0;
}
canabi::Vci3Result ControlInit(canabi::Vci3Handle, uint8_t, uint8_t, uint8_t) { return 0; }
canabi::Vci3Result Filter(canabi::Vci3Handle, int32_t, uint32_t, uint32_t) { return 0; }
canabi::Vci3Result Status(canabi::Vci3Handle, canabi::Vci3LineStatus *st) {
  st->bBusLoad = 42;
  // The test sets lineStatus before it polls; the bus load is fixed at 42 so that it can be
  // recognised in the bus state.
  st->dwStatus = lineStatus;
  return 0;
}
// Here 0 means that a message was taken and 1 that none waits, the reverse of the version 2 read
// function above.
canabi::Vci3Result Peek(canabi::Vci3Handle, canabi::Vci3CanMsg *msg) {
  if (queue.empty())
    return 1;
  *msg = queue.front();
  queue.pop_front();
  return 0;
}
// Everything past finding or choosing the device, and the library loaded.
void InstallChannel(Vci3Library &f) {
  // How the device is found or chosen is left to the test: by class with vciFindDeviceByClass and
  // vciDeviceOpen, or by dialog with vciDeviceOpenDlg.
  f.vciDeviceClose = f.canChannelClose = f.canControlClose = vci3::Close;
  f.canChannelOpen = vci3::ChannelOpen;
  f.canChannelInitialize = vci3::ChannelInit;
  f.canChannelActivate = f.canControlStart = vci3::On;
  f.canControlOpen = vci3::ControlOpen;
  f.canControlInitialize = vci3::ControlInit;
  f.canControlSetAccFilter = vci3::Filter;
  f.canControlGetStatus = vci3::Status;
  f.canChannelPeekMessage = vci3::Peek;
  VciLib.version = 3;
  VciLib.loaded = true;
}
} // namespace vci3

TEST_F(CanInterfaceTest, IxxatVersion3StartRestartAndReceive) {
  Vci3Library &f = VciLib.v3;
  f.vciFindDeviceByClass = vci3::Find;
  f.vciDeviceOpen = vci3::Open;
  vci3::InstallChannel(f);
  std::vector<int> waits;
  // The waits are noted instead of slept, which keeps the test quick and lets it check their
  // lengths and order.
  SetCanSleep([&](int ms) { waits.push_back(ms); });
  std::vector<CanErrorReport> reports;
  SetCanErrorFrameSink([&](const CanErrorReport &r) { reports.push_back(r); });

  vci3::classesTried.clear();
  Config.CanBoard = CanBoardUsb2Can;
  ASSERT_EQ(StartCANInterface(), 0);
  EXPECT_EQ(CanApi, CanApiVci3);
  // The first class is refused by Find and the second accepted, so the search stops after two.
  EXPECT_EQ(vci3::classesTried, (std::vector<uint32_t>{0x853857B3, 0x2219F6A0}));
  EXPECT_EQ(waits, (std::vector<int>{250}));
  waits.clear();
  RestartCANInterface();
  // A restart repeats the 250 ms wait of the start and adds one of 10 ms.
  EXPECT_EQ(waits, (std::vector<int>{250, 10}));

  canabi::Vci3CanMsg data{};
  data.bType = canabi::Vci3MsgData;
  data.dwMsgId = 0x701;
  data.bFlags = 1;
  data.abData[0] = 0x05;
  canabi::Vci3CanMsg ack{};
  ack.bType = canabi::Vci3MsgError;
  ack.abData[0] = 3;
  vci3::queue = {data, ack};
  vci3::lineStatus = canabi::Vci3StsWarning | canabi::Vci3StsOverrun;
  CanFrame frame;
  EXPECT_EQ(CanReceiveFrame(&frame), 1);
  EXPECT_EQ(frame.CobId, 0x701);
  EXPECT_EQ(CanReceiveFrame(&frame), 0);
  ASSERT_EQ(reports.size(), 1u);
  // Kind 3 in the first data byte is turned into 0x39 by Vci3ErrorCode.
  EXPECT_EQ(reports[0].code, 0x39);
  const CanBusState s = CanBusStatus();
  EXPECT_EQ(s.BusLoad, 42);
  EXPECT_EQ(s.Warning, 1);
  EXPECT_EQ(s.Overrun, 1);
  EXPECT_EQ(s.BusOff, 0);
  // The data frame and the error message both count as received.
  EXPECT_EQ(s.RxFrames, 2);
  EXPECT_EQ(s.ErrorFrames, 1);
  vci3::queue.clear();
}

TEST_F(CanInterfaceTest, IxxatSelectionAsksForTheDeviceOutsideTheLocks) {
  Vci3Library &f = VciLib.v3;
  f.vciDeviceOpenDlg = vci3::OpenDlg;
  vci3::InstallChannel(f);
  // Only the address matters: it has to arrive unchanged as the owner of the dialog.
  int popupWindow = 0;
  SetCanPopupWindowQuery([&]() -> void * { return &popupWindow; });

  Config.CanBoard = CanBoardVci3Selection;
  Config.CanLine = 2;
  vci3::dialogs = 0;
  ASSERT_EQ(StartCANInterface(), 0);
  EXPECT_EQ(vci3::dialogs, 1);
  EXPECT_EQ(vci3::dialogOwner, &popupWindow) << "the popup owns the device choice";
  EXPECT_FALSE(vci3::dialogUnderLock);
  EXPECT_EQ(vci3::lineOpened, 2u) << "the line of the settings on the device chosen";

  // Remote requests (node guarding) come through, 29-bit frames do not.
  canabi::Vci3CanMsg rtr{};
  rtr.bType = canabi::Vci3MsgData;
  rtr.dwMsgId = 0x705;
  rtr.bFlags = 1 | canabi::Vci3FlagRtr;
  rtr.abData[0] = 0xEE;
  canabi::Vci3CanMsg ext = rtr;
  ext.bFlags = 1 | canabi::Vci3FlagExt;
  // The 29-bit frame comes first, so the first poll uses it up and gives 0, and the second reaches
  // the remote request. Its 0xEE must not show up in the stored data.
  vci3::queue = {ext, rtr};
  CanFrame frame;
  EXPECT_EQ(CanReceiveFrame(&frame), 0);
  EXPECT_EQ(CanReceiveFrame(&frame), 1);
  EXPECT_EQ(frame.CobId, 0x705);
  EXPECT_TRUE(frame.Rtr());
  EXPECT_EQ(frame.Length(), 1);
  EXPECT_EQ(frame.Data[0], 0);
  vci3::queue.clear();
  // The query refers to a local of this test, so it is taken out before that local is gone.
  SetCanPopupWindowQuery(nullptr);
}

// --- Conversions ------------------------------------------------------------------

TEST(CanConversionTest, Vci3ErrorKindsBecomeControllerCodes) {
  // Kinds 0 and 5 share the code 0xE0; the other five have a code of their own.
  const std::pair<uint8_t, uint8_t> cases[] = {{1, 0xA0}, {2, 0x60}, {3, 0x39}, {4, 0x20},
                                               {6, 0x28}, {5, 0xE0}, {0, 0xE0}};
  for (auto [kind, code] : cases)
    EXPECT_EQ(Vci3ErrorCode(kind), code) << int{kind};
}

TEST(CanConversionTest, KernelFramesBecomeLinkFrames) {
  CanBusState status;
  CanFrame out;

  can_frame data{};
  data.can_id = 0x581;
  data.can_dlc = 4;
  data.data[0] = 0x4B;
  data.data[3] = 0x09;
  CanRxResult r = SocketCanToFrame(data, 12'345'678, out, status);
  EXPECT_EQ(r.kind, CanRxKind::Data);
  EXPECT_EQ(out.CobId, 0x581);
  EXPECT_EQ(out.Dlc, 4);
  EXPECT_EQ(out.Data[0], 0x4B);
  EXPECT_EQ(out.Data[3], 0x09);
  // The stamp goes in as microseconds and comes out in units of 100: 12345678 / 100 is 123456,
  // with the remaining 78 dropped.
  EXPECT_EQ(out.Time, 123'456);

  can_frame other = data;
  // The kernel keeps the frame flags in the upper bits of can_id, so they have to be stripped for
  // the identifier to come out as 0x701.
  other.can_id = 0x701 | CAN_RTR_FLAG;
  other.can_dlc = 1;
  EXPECT_EQ(SocketCanToFrame(other, 0, out, status).kind, CanRxKind::Data);
  EXPECT_EQ(out.CobId, 0x701);
  EXPECT_TRUE(out.Rtr());
  EXPECT_EQ(out.Length(), 1);
  other.can_id = 0x1234567 | CAN_EFF_FLAG;
  EXPECT_EQ(SocketCanToFrame(other, 0, out, status).kind, CanRxKind::Other);

  can_frame err{};
  // Bus-off is a state of the controller, not a fault of one frame, so it sets the flag in the
  // status but is not reported.
  err.can_id = CAN_ERR_FLAG | CAN_ERR_BUSOFF;
  err.can_dlc = CAN_ERR_DLC;
  r = SocketCanToFrame(err, 0, out, status);
  EXPECT_EQ(r.kind, CanRxKind::Error);
  EXPECT_FALSE(r.report);
  EXPECT_EQ(status.BusOff, 1);

  err.can_id = CAN_ERR_FLAG | CAN_ERR_CRTL;
  err.data[1] = CAN_ERR_CRTL_RX_OVERFLOW | CAN_ERR_CRTL_RX_WARNING;
  SocketCanToFrame(err, 0, out, status);
  EXPECT_EQ(status.Overrun, 1);
  EXPECT_EQ(status.Warning, 1);

  // The same status object runs through all these steps, so this one shows that a controller
  // restart clears the bus-off and the warning set above.
  err.can_id = CAN_ERR_FLAG | CAN_ERR_RESTARTED;
  SocketCanToFrame(err, 0, out, status);
  EXPECT_EQ(status.BusOff, 0);
  EXPECT_EQ(status.Warning, 0);

  // Emptied so that the controller flags left in data[1] do not reach the next conversions.
  err = can_frame{};
  err.can_id = CAN_ERR_FLAG | CAN_ERR_ACK;
  r = SocketCanToFrame(err, 0, out, status);
  EXPECT_TRUE(r.report);
  // The same code as kind 3 of VCI 3 gives, so a missing acknowledge looks alike on both drivers.
  EXPECT_EQ(r.code, 0x39);

  err.can_id = CAN_ERR_FLAG | CAN_ERR_PROT;
  err.data[2] = CAN_ERR_PROT_STUFF;
  err.data[3] = CAN_ERR_PROT_LOC_CRC_SEQ; // segment 8, while receiving
  r = SocketCanToFrame(err, 0, out, status);
  // Put together from 0x80 for the stuff error, 0x20 for receiving and 0x08 for the segment.
  EXPECT_EQ(r.code, 0xA8);
  err.data[2] = CAN_ERR_PROT_BIT | CAN_ERR_PROT_TX;
  err.data[3] = CAN_ERR_PROT_LOC_ACK;
  r = SocketCanToFrame(err, 0, out, status);
  // A bit error adds nothing and CAN_ERR_PROT_TX leaves out the 0x20 for receiving, so only the
  // segment 0x19 remains.
  EXPECT_EQ(r.code, 0x19);
}

TEST(CanConversionTest, BitRateIndexOutsideTheTableGives500k) {
  // One index below the table and one above it: both fall back to 500 kbit/s instead of reading
  // outside the table.
  EXPECT_EQ(CanBitRateEntry(-1).kbit, 500);
  EXPECT_EQ(CanBitRateEntry(7).kbit, 500);
  EXPECT_EQ(CanBitRateEntry(0).pcanWord, 0x031C);
}

} // namespace
} // namespace tavrin
