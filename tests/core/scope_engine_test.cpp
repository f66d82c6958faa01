// The oscilloscope's acquisition engine: sample layout and channel values,
// the sample clock, the ring, the sampling thread's start/stop handshake, the
// high serial rate, the drain with its guards, and the whole chain against
// the simulated drive.
#include "control/scope_engine.h"
#include "control/poll.h"
#include "control/tuning_file.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/scope_model.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

using test::WaitFor;

// ---------------------------------------------------------------------------
// Layout and values

// A sample's 28 bytes written out by hand at the layout's offsets.
std::vector<uint8_t> SampleBytes(float refSpeed, float actSpeed, uint16_t refCur, uint16_t actCur,
                                 uint16_t vbus, int16_t stall, int32_t refPos, int32_t actPos,
                                 int16_t speedErr, uint16_t tick) {
  // The fields fill the 28 bytes without a gap: two floats take 0 to 7, four 16-bit words 8 to 15,
  // two 32-bit positions 16 to 23, and the speed error and the tick the last four.
  std::vector<uint8_t> b(28);
  // Copies n bytes of a value to offset at. The n passed in must be the size of the parameter's
  // type, and at most the 8 bytes of tmp.
  auto le = [&](size_t at, const void *v, size_t n) {
    uint8_t tmp[8];
    std::memcpy(tmp, v, n);
    for (size_t i = 0; i < n; ++i) // this test runs on little-endian machines
      b[at + i] = tmp[i];
  };
  le(0, &refSpeed, 4);
  le(4, &actSpeed, 4);
  le(8, &refCur, 2);
  le(10, &actCur, 2);
  le(12, &vbus, 2);
  le(14, &stall, 2);
  le(16, &refPos, 4);
  le(20, &actPos, 4);
  le(24, &speedErr, 2);
  le(26, &tick, 2);
  return b;
}

// Each row goes from bytes to fields to ten channel values, then back to bytes. In the first row
// the stall word -32768 becomes -327.68 (hundredths), the speed error -1500 becomes -150 (tenths),
// and channel 8 is calculated as 655360 - 655000 = 360, because the sample has no field for it.
TEST(ScopeSample, DecodeAndChannelScaling) {
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
    // Multiplies the two currents by ten and leaves the other channels alone. 65535 has to come
    // out as 655350, so the product must not be cut to 16 bits.
    bool timesTen;
    double expect[10];
  };
  const int32_t kMin = std::numeric_limits<int32_t>::min();
  const int32_t kMax = std::numeric_limits<int32_t>::max();
  const Case cases[] = {
      {"plain values", SampleBytes(1500.5f, -12.25f, 1234, 4321, 325, -32768, 655360, 655000, -1500, 7),
       false, {1500.5, -12.25, 1234, 4321, 325, -327.68, 655360, 655000, 360, -150}},
      {"currents in tenths", SampleBytes(0, 0, 800, 65535, 0, 32767, 0, 0, 32767, 0), true,
       {0, 0, 8000, 655350, 0, 327.67, 0, 0, 0, 3276.7}},
      // The following error wraps like the drive's int32 arithmetic.
      {"following error wraps", SampleBytes(0, 0, 0, 0, 0, 0, kMin, 1, 0, 0), false,
       {0, 0, 0, 0, 0, 0, double(kMin), 1, double(kMax), 0}},
      {"negative following error", SampleBytes(0, 0, 0, 0, 0, 0, -5, 1000, 0, 0), false,
       {0, 0, 0, 0, 0, 0, -5, 1000, -1005, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const AcqSample s = DecodeAcqSample(c.bytes.data());
    double v[10];
    ScaleAcqSample(s, c.timesTen, v);
    for (int ch = 0; ch < 10; ++ch)
      EXPECT_DOUBLE_EQ(v[ch], c.expect[ch]) << "channel " << ch;
    // Encoding must restore the hand-written bytes exactly. The scripted drive further down builds
    // its blocks with the same encoder, so its samples are only as good as this round trip.
    uint8_t back[28];
    EncodeAcqSample(s, back);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 28), c.bytes);
  }
  // The tick is not one of the ten channels, so the loop above would miss an error in it. 0xBEEF
  // has its top bit set and differs in both bytes, which shows up a sign extension or a byte swap.
  EXPECT_EQ(DecodeAcqSample(SampleBytes(0, 0, 0, 0, 0, 0, 0, 0, 0, 0xBEEF).data()).Tick, 0xBEEF);
}

// A block is four sample slots of 28 bytes, 112 in all, followed by a little-endian 16-bit count
// at bytes 112 and 113. Slots beyond the count are not decoded.
TEST(ScopeSample, BlockCountDecidesTheSamplesAndABadCountIsRefused) {
  uint8_t block[kAcqBlockBytes] = {};
  for (int i = 0; i < 4; ++i) {
    const auto b = SampleBytes(float(i), 0, 0, 0, 0, 0, 0, 0, 0, uint16_t(i));
    std::memcpy(block + 28 * i, b.data(), 28);
  }
  AcqSample out[4];
  for (int count : {0, 1, 4}) {
    block[112] = uint8_t(count);
    // Starts at -1 so that a count of 0 is seen to be written by the decoder and not left over.
    int n = -1;
    ASSERT_TRUE(DecodeAcqBlock(block, out, &n));
    EXPECT_EQ(n, count);
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(out[i].RefSpeed, float(i));
  }
  // Five is the first count that the four slots, and the four elements of out, cannot hold.
  block[112] = 5;
  int n = -1;
  EXPECT_FALSE(DecodeAcqBlock(block, out, &n));
  block[112] = 0;
  block[113] = 1; // 256: the high byte counts too
  EXPECT_FALSE(DecodeAcqBlock(block, out, &n));
}

// The clock turns the 16-bit tick into milliseconds at 4 ms a tick, adding up differences taken
// modulo 65536. From 65535 to 2 is 3 ticks, so 12 ms; from 101 to 65535 is 65434 ticks. A gap of
// 65536 ticks or more cannot be told from a shorter one.
TEST(ScopeSample, ClockStartsAtZeroAndFollowsTheWrappingTick) {
  struct Case {
    std::vector<uint16_t> ticks;
    std::vector<int64_t> times;
  };
  const Case cases[] = {
      {{12345}, {0}},                             // first sample: 0 whatever its tick
      {{65535, 2}, {0, 12}},                      // wrap: 3 ticks
      {{10, 10, 11}, {0, 0, 4}},                  // same tick: no time
      {{0, 65535}, {0, 65535 * 4}},               // the largest step
      {{100, 101, 65535, 0}, {0, 4, 4 + (65434 * 4), 8 + 65434 * 4}},
  };
  for (const Case &c : cases) {
    // One clock for each row, as it carries the last tick and the time reached so far from call to
    // call.
    AcqClock clock;
    for (size_t i = 0; i < c.ticks.size(); ++i)
      EXPECT_EQ(clock.Next(c.ticks[i]), c.times[i]) << "sample " << i;
  }
  AcqClock clock;
  clock.Next(500);
  clock.Next(510);
  // Without the reset, going from 510 to 9 would count as a wrap of 65035 ticks and give 260140 ms
  // on top of the time reached.
  clock.Reset();
  EXPECT_EQ(clock.Next(9), 0); // a new acquisition
}

TEST(ScopeChannels, TableRows) {
  EXPECT_STREQ(ScopeChannelTable[0].Title, "RefSpeed");
  EXPECT_STREQ(ScopeChannelTable[5].Title, "Mot Stall Act Error");
  // This is the lowest value the channel can take: the stall word -32768 divided by 100.
  EXPECT_DOUBLE_EQ(ScopeChannelTable[5].Min, -327.68);
  EXPECT_DOUBLE_EQ(ScopeChannelTable[8].PositionPercent, -4.3);
  EXPECT_STREQ(ScopeChannelTable[9].AxisTitle, "RPM");
  int active = 0;
  for (const auto &r : ScopeChannelTable)
    active += r.Active;
  EXPECT_EQ(active, 5); // speeds, currents and the speed error
}

// The axis moves only when t is greater than axisMax; equal is not enough. The new maximum is t
// plus a tenth of the frame in integer arithmetic, and the minimum lies one frame below it: 6004 +
// 500 = 6504 and 6504 - 5000 = 1504. The spare tenth keeps the axis from moving at every sample.
TEST(ScopeAutoScroll, FollowsTheNewestSampleBeyondTheWindow) {
  struct Case {
    int64_t t;
    int32_t frame;
    double axisMax;
    bool moves;
    double min, max;
  };
  const Case cases[] = {
      {5000, 5000, 5000, false, 0, 0},     // not beyond the window yet
      {5004, 5000, 5000, true, 504, 5504}, // max = t + frame / 10
      {5400, 5000, 5504, false, 0, 0},     // still within the axis
      {6004, 5000, 5504, true, 1504, 6504},
      {1004, 999, 999, true, 104, 1103},   // 999 / 10 = 99
  };
  for (const Case &c : cases) {
    double min = -1, max = -1;
    EXPECT_EQ(ScopeAutoScrollRange(c.t, c.frame, c.axisMax, &min, &max), c.moves) << c.t;
    if (c.moves) {
      EXPECT_EQ(min, c.min) << c.t;
      EXPECT_EQ(max, c.max) << c.t;
    }
  }
}

// ---------------------------------------------------------------------------
// Ring

AcqSample Numbered(int k) {
  // The number travels in RefPosition, which is 32 bits wide and comes out unscaled as channel 6.
  // That is why the engine tests read Value[6] to follow the order of the samples.
  AcqSample s;
  s.RefPosition = k;
  return s;
}

// The ring holds one sample less than kAcqRingSize. Push refuses when it is full and Pop when it
// is empty, and neither changes the samples already stored.
TEST(AcqRing, WrapsInOrderAndHoldsAtMost1023) {
  AcqRing ring;
  AcqSample s;
  int64_t t;
  EXPECT_FALSE(ring.Pop(s, t));
  int next = 0, expect = 0;
  // Many laps with fills of varying depth.
  for (int round = 0; round < 40; ++round) {
    // Gives fills from 1 to 299 (1, 98, 195, 292, 89, ...), too few to fill the ring, so each push
    // has to succeed. The 40 rounds push 6100 samples, nearly six laps, and each round starts at
    // another place in the ring.
    const int fill = (round * 97) % 300 + 1;
    for (int i = 0; i < fill; ++i, ++next)
      ASSERT_TRUE(ring.Push(Numbered(next), next * 4));
    EXPECT_EQ(ring.Unread(), fill);
    while (ring.Pop(s, t)) {
      ASSERT_EQ(s.RefPosition, expect);
      ASSERT_EQ(t, expect * 4);
      ++expect;
    }
  }
  EXPECT_EQ(expect, next);
  for (int i = 0; i < 1023; ++i)
    ASSERT_TRUE(ring.Push(Numbered(i), i));
  EXPECT_TRUE(ring.Full());
  EXPECT_EQ(ring.Unread(), 1023);
  EXPECT_FALSE(ring.Push(Numbered(9999), 0)); // refused, nothing overwritten
  // One pop frees exactly one place: 0 goes out, 1023 goes in, and the loop below then finds 1 to
  // 1023 without a gap.
  ASSERT_TRUE(ring.Pop(s, t));
  EXPECT_EQ(s.RefPosition, 0);
  EXPECT_TRUE(ring.Push(Numbered(1023), 1023));
  for (int i = 1; i <= 1023; ++i) {
    ASSERT_TRUE(ring.Pop(s, t));
    ASSERT_EQ(s.RefPosition, i);
  }
  EXPECT_EQ(ring.Unread(), 0);
}

// Position, speed and time all derive from the same number, so a sample that the consumer sees
// half written, or paired with another sample's time, fails one of the three checks. One thread
// only pushes and the other only pops, which is the use the engine makes of the ring.
TEST(AcqRing, OneProducerOneConsumerAcrossThreads) {
  AcqRing ring;
  constexpr int kCount = 50000;
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      AcqSample s = Numbered(i);
      s.RefSpeed = float(i % 1000);
      // A refused push is repeated with the same sample, so the consumer can insist on an unbroken
      // sequence.
      while (!ring.Push(s, i))
        std::this_thread::yield();
    }
  });
  int expect = 0;
  while (expect < kCount) {
    AcqSample s;
    int64_t t;
    if (!ring.Pop(s, t)) {
      std::this_thread::yield();
      continue;
    }
    ASSERT_EQ(s.RefPosition, expect);
    ASSERT_EQ(s.RefSpeed, float(expect % 1000));
    ASSERT_EQ(t, expect);
    ++expect;
  }
  producer.join();
}

// ---------------------------------------------------------------------------
// Memory guard

TEST(ScopeMemoryGuard, LoadFromMeminfo) {
  struct Case {
    const char *what;
    const char *text;
    int load;
  };
  // The load is the used share of the total in percent, rounded down: 9 of 1000 kB available is
  // 99.1, so 99. MemAvailable wins over MemFree where both are given; the first row would
  // otherwise be 99 and not 75. Without it, free, buffers and cached are added: 100 + 50 + 250 =
  // 400 of 1000, so 60. More available than total is held at 0, and a missing or zero total gives
  // -1, which also avoids a division by zero.
  const Case cases[] = {
      {"available", "MemTotal:       16000000 kB\nMemFree:  100 kB\nMemAvailable:    4000000 kB\n", 75},
      {"nearly full", "MemTotal: 1000 kB\nMemAvailable: 9 kB\n", 99},
      {"older kernel", "MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n", 60},
      {"more available than total", "MemTotal: 1000 kB\nMemAvailable: 2000 kB\n", 0},
      {"no total", "MemAvailable: 10 kB\n", -1},
      {"zero total", "MemTotal: 0 kB\nMemAvailable: 0 kB\n", -1},
      {"garbage", "\x01\x02 nonsense\n\n", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MemoryLoadFromMeminfo(c.text), c.load) << c.what;
  EXPECT_EQ(ReadMemoryLoad("/nonexistent/meminfo"), -1);
  test::TempDir dir;
  {
    std::ofstream f(dir / "meminfo");
    f << "MemTotal: 200 kB\nMemAvailable: 2 kB\n";
  }
  EXPECT_EQ(ReadMemoryLoad(dir / "meminfo"), 99);
  // With no path the machine's own figure is read, so only its range can be checked. The lower
  // bound also rules out -1, the answer for a file that cannot be read.
  const int system = ReadMemoryLoad();
  EXPECT_GE(system, 0);
  EXPECT_LE(system, 100);
}

// ---------------------------------------------------------------------------
// Engine with a scripted drive

// A drive that hands out numbered samples, four per read, one tick apart; a
// read can be held at a gate, and any read can be made to fail.
class FakeIo : public ScopeDriveIo {
public:
  // The script and the record of the scripted drive, held by shared_ptr because the engine owns
  // the FakeIo while the test still has to steer and inspect it. The sampling thread and the test
  // both use it, so every access after the engine has started needs m.
  struct Log {
    std::mutex m;
    std::condition_variable cv;
    bool gateClosed = false;
    // Counts reads between entry and the end of the gate wait. A test that waits for it to be
    // above 0 with the gate closed knows the sampling thread is held inside a read.
    int readsWaiting = 0;
    bool failReads = false;
    // Compared with reads, which counts from 1 and is not reset by a start; -1 switches it off.
    int failFrom = -1; // this read and every later one fail
    int reads = 0;
    // Number of the next sample to hand out. It runs on over all acquisitions, so a sample left
    // from an earlier run can be told by its number.
    int next = 0;
    int perRead = 4;
    // Ticks between two consecutive sample numbers; at 4 ms a tick, 1 stands for 4 ms of drive
    // time and 2500 for 10 s.
    uint16_t tickStep = 1;
    int switches = 0, firmwareReads = 0, reopens = 0;
    std::vector<uint16_t> modes;
  };
  explicit FakeIo(std::shared_ptr<Log> log) : log_(std::move(log)) {}

  // Returns true for a failure, as the other calls of this interface that report a result do. The
  // read is counted before the failure check, so failFrom = 3 makes the third read fail. A failing
  // read uses up no sample numbers.
  bool ReadSampleBlock(int, int, bool, uint8_t out[kAcqBlockBytes]) override {
    std::unique_lock<std::mutex> lock(log_->m);
    ++log_->reads;
    ++log_->readsWaiting;
    log_->cv.notify_all();
    // The wait gives up the mutex while the gate is closed, so the test can still look at the log
    // and open the gate. Whoever opens it must notify cv, or the read stays held.
    log_->cv.wait(lock, [&] { return !log_->gateClosed; });
    --log_->readsWaiting;
    if (log_->failReads || (log_->failFrom >= 0 && log_->reads >= log_->failFrom))
      return true;
    std::memset(out, 0, kAcqBlockBytes);
    for (int i = 0; i < log_->perRead; ++i) {
      AcqSample s = Numbered(log_->next);
      // The cast wraps the tick as a 16-bit counter does. With a step of 2500, sample 26 has tick
      // 65000 and sample 27 has 67500 - 65536 = 1964, still 2500 ticks later for the clock.
      s.Tick = uint16_t(log_->next * log_->tickStep);
      ++log_->next;
      EncodeAcqSample(s, out + 28 * i);
    }
    // The low byte of the count; the memset above has already cleared the high one.
    out[112] = uint8_t(log_->perRead);
    return false;
  }
  bool SwitchToHighSpeed() override {
    std::lock_guard<std::mutex> lock(log_->m);
    ++log_->switches;
    return false;
  }
  bool ReadFirmwareVersion(int, int32_t *v) override {
    std::lock_guard<std::mutex> lock(log_->m);
    ++log_->firmwareReads;
    *v = 0x292;
    return false;
  }
  void WriteSampleMode(int, uint16_t mode) override {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->modes.push_back(mode);
  }
  void ReopenAtNormalRate() override {
    std::lock_guard<std::mutex> lock(log_->m);
    ++log_->reopens;
  }

private:
  std::shared_ptr<Log> log_;
};

class ScopeEngineTest : public ::testing::Test {
protected:
  ScopeEngineTest() { Make(); }
  void Make(int idleWaitMs = 3000) {
    // The old engine goes first, because old and new share the same log.
    engine_.reset();
    ScopeEngineOptions o;
    o.PeriodMs = 2;
    o.FirstDueMs = 0;
    // How long Stop waits for the sampling thread to come to rest. The default leaves ample time;
    // a test that holds a read on purpose passes a short one.
    o.IdleWaitMs = idleWaitMs;
    o.ReopenPauseMs = 0;
    o.HighSpeedPauseMs = 0;
    engine_ = std::make_unique<ScopeEngine>(std::make_unique<FakeIo>(log_), o);
    engine_->StartWorker();
  }
  static AcqStartParams Params(int iface = 2, bool hiSpeed = false, int32_t fw = 0) {
    AcqStartParams p;
    p.Interface = iface;
    p.HiSpeed = hiSpeed;
    p.FirmwareVersion = fw;
    p.StartDelayTicks = 0;
    return p;
  }
  // Drains until n samples came; returns their positions (sample numbers).
  std::vector<int> DrainSamples(size_t n, std::vector<double> *times = nullptr) {
    // A drain takes whatever the ring holds, so more than n samples may come back. If the wait
    // runs out there are fewer, which is why callers check the size before they index the result.
    std::vector<int> got;
    WaitFor([&] {
      engine_->Drain(kAcqRingSize, false, [&](const ScopePoint *p, int k) {
        for (int i = 0; i < k; ++i) {
          got.push_back(int(p[i].Value[6]));
          if (times)
            times->push_back(p[i].TimeMs);
        }
        return true;
      });
      return got.size() >= n;
    });
    return got;
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(log_->m);
    return log_->reads;
  }

  std::shared_ptr<FakeIo::Log> log_ = std::make_shared<FakeIo::Log>();
  std::unique_ptr<ScopeEngine> engine_;
};

TEST_F(ScopeEngineTest, SamplesArriveInOrderWithDriveTimeAfterTheStartDelay) {
  AcqStartParams p = Params();
  p.StartDelayTicks = 5;
  // The worker steps from StartWorker on, with or without an acquisition, so only the difference
  // counts: five steps of delay and one for each read.
  const int64_t stepsBefore = engine_->Steps();
  ASSERT_TRUE(engine_->Start(p));
  std::vector<double> times;
  const std::vector<int> got = DrainSamples(400, &times);
  ASSERT_GE(got.size(), 400u);
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], int(i));
    ASSERT_EQ(times[i], 4.0 * double(i));
  }
  // The first five steps read nothing.
  EXPECT_GE(engine_->Steps() - stepsBefore, Reads() + 5);
  EXPECT_TRUE(engine_->Stop());
  EXPECT_FALSE(engine_->Running());
}

TEST_F(ScopeEngineTest, StopEndsTheWaitOnAFullRingAndStartBeginsAfresh) {
  ASSERT_TRUE(engine_->Start(Params()));
  // Nobody drains: the ring fills and the sampling thread waits on it.
  ASSERT_TRUE(WaitFor([&] { return engine_->Unread() == kAcqRingSize - 1; }));
  // 255 blocks of four fill 1020 places; the next block puts in three more samples and its fourth
  // finds the ring full. The overflow count goes on rising while the thread waits with it.
  ASSERT_TRUE(WaitFor([&] { return engine_->OverflowCount() > 5; }));
  EXPECT_TRUE(engine_->Stop()); // the handshake completes: the wait ended
  // Taken after the handshake, so an unchanged value further down shows that no sample is waiting
  // for a place any more.
  const int64_t overflow = engine_->OverflowCount();
  // The thread steps again (it is not stuck in the wait).
  const int64_t steps = engine_->Steps();
  ASSERT_TRUE(WaitFor([&] { return engine_->Steps() > steps + 3; }));
  EXPECT_EQ(engine_->OverflowCount(), overflow);

  int firstOfRun2;
  {
    std::lock_guard<std::mutex> lock(log_->m);
    // The thread reads nothing between the stop and the next start, so this is the number the new
    // run is handed first. Samples that were read but found no place in the first run leave a gap
    // before it.
    firstOfRun2 = log_->next;
  }
  ASSERT_TRUE(engine_->Start(Params()));
  std::vector<double> times;
  const std::vector<int> got = DrainSamples(8, &times);
  ASSERT_GE(got.size(), 8u);
  EXPECT_EQ(got[0], firstOfRun2); // nothing of the first run is left
  // The drive's tick has run on since the first run; the time is 0 because the start also resets
  // the clock.
  EXPECT_EQ(times[0], 0.0);
  for (size_t i = 1; i < got.size(); ++i)
    EXPECT_EQ(got[i], got[i - 1] + 1);
  engine_->Stop();
}

TEST_F(ScopeEngineTest, ALateBlockOfAnEarlierRunIsDiscarded) {
  Make(/*idleWaitMs=*/30);
  {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->gateClosed = true;
  }
  ASSERT_TRUE(engine_->Start(Params()));
  {
    // The sampling thread is now inside a read that does not end.
    std::unique_lock<std::mutex> lock(log_->m);
    // Without this wait Stop could come before the read begins, find the thread at rest and
    // succeed.
    ASSERT_TRUE(log_->cv.wait_for(lock, 5s, [&] { return log_->readsWaiting > 0; }));
  }
  EXPECT_FALSE(engine_->Stop()); // the bounded wait gives up...
  // The acquisition counts as ended although its thread is still inside the read.
  EXPECT_FALSE(engine_->Running());
  EXPECT_FALSE(engine_->Start(Params())); // ...and no start resets the ring under it
  {
    std::lock_guard<std::mutex> lock(log_->m);
    // Set under the same lock that opens the gate, so the held read cannot slip through as a
    // success.
    log_->failReads = true; // the late read fails, too
    log_->gateClosed = false;
  }
  log_->cv.notify_all();
  // The count cannot rise while the thread is held, so a rise shows that it has come back from the
  // late read.
  const int64_t steps = engine_->Steps();
  ASSERT_TRUE(WaitFor([&] { return engine_->Steps() > steps; }));
  EXPECT_EQ(engine_->Unread(), 0);
  EXPECT_FALSE(engine_->ErrorRaised()); // the late failure belongs to no acquisition
  {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->failReads = false;
  }
  ASSERT_TRUE(engine_->Start(Params()));
  const std::vector<int> got = DrainSamples(4);
  ASSERT_GE(got.size(), 4u);
  engine_->Stop();
}

TEST_F(ScopeEngineTest, ReadFailureStopsPollingAndStartClearsTheError) {
  ASSERT_TRUE(engine_->Start(Params()));
  ASSERT_GE(DrainSamples(8).size(), 8u);
  {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->failReads = true;
  }
  ASSERT_TRUE(WaitFor([&] { return engine_->ErrorRaised(); }));
  // Two separate states: a failed read ends the polling at once, while the acquisition stays open
  // until Stop or a new Start.
  EXPECT_FALSE(engine_->Polling());
  EXPECT_TRUE(engine_->Running()); // until the GUI stops it
  const int reads = Reads();
  // Ten sampling periods of 2 ms, time enough for further reads to show.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(Reads(), reads); // no more reads after the failure
  {
    std::lock_guard<std::mutex> lock(log_->m);
    log_->failReads = false;
  }
  // There was no Stop in between: a start on top of a failed acquisition has to succeed by itself.
  ASSERT_TRUE(engine_->Start(Params()));
  EXPECT_FALSE(engine_->ErrorRaised());
  EXPECT_GE(DrainSamples(4).size(), 4u);
  engine_->Stop();
}

// The switch needs all three: interface 0, the option ticked and firmware 658 (0x0292) or later.
// The reopen at the stop depends on the first two only, so firmware 657 gets a reopen without a
// switch. The mode word 0 is sent at each stop, whatever the interface.
TEST_F(ScopeEngineTest, HighSpeedDecisionAndWhatTheStopSends) {
  struct Case {
    const char *what;
    int iface;
    bool hiSpeed;
    int32_t firmware;
    int switches, reopens;
  };
  const Case cases[] = {
      {"firmware 657", 0, true, 0x0291, 0, 1},
      {"firmware 658", 0, true, 0x0292, 1, 1},
      {"high byte ignored", 0, true, 0x7292, 1, 1},
      {"not ticked", 0, false, 0x0292, 0, 0},
      {"serial RTU", 1, true, 0x0292, 0, 0},
      {"Modbus TCP", 2, true, 0x0292, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    {
      std::lock_guard<std::mutex> lock(log_->m);
      // One engine serves all the rows, so the counts start again for each of them.
      log_->switches = log_->reopens = log_->firmwareReads = 0;
      log_->modes.clear();
    }
    ASSERT_TRUE(engine_->Start(Params(c.iface, c.hiSpeed, c.firmware)));
    ASSERT_GE(DrainSamples(8).size(), 8u);
    EXPECT_EQ(engine_->HighSpeedActive(), c.switches == 1);
    // The version is read only after a switch; 0x292 is what the scripted drive answers, and -1
    // means that it was not read.
    EXPECT_EQ(engine_->FirmwareVersionRead(), c.switches == 1 ? 0x292 : -1);
    engine_->Stop();
    // Locked only after Stop has returned, because the mode write and the reopen take the same
    // mutex.
    std::lock_guard<std::mutex> lock(log_->m);
    EXPECT_EQ(log_->switches, c.switches); // once per acquisition, not per read
    EXPECT_EQ(log_->firmwareReads, c.switches);
    EXPECT_EQ(log_->reopens, c.reopens);
    EXPECT_EQ(log_->modes, std::vector<uint16_t>{kSampleModeNormal});
  }
  // A stop without an acquisition sends nothing.
  engine_->Stop();
  std::lock_guard<std::mutex> lock(log_->m);
  EXPECT_EQ(log_->modes.size(), 1u);
}

TEST_F(ScopeEngineTest, ShutdownDuringAnAcquisitionStopsItAndJoins) {
  // Interface 0 with the high rate active, so that the shutdown has both duties of a stop to carry
  // out: the mode word and the reopening of the port.
  ASSERT_TRUE(engine_->Start(Params(0, true, 0x292)));
  ASSERT_GE(DrainSamples(4).size(), 4u);
  engine_->Shutdown();
  EXPECT_FALSE(engine_->Running());
  EXPECT_FALSE(ScopeAcquisitionRunning.load());
  const int64_t steps = engine_->Steps();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(engine_->Steps(), steps); // the thread is gone
  // Shutdown is final; an engine whose thread has ended refuses to start.
  EXPECT_FALSE(engine_->Start(Params()));
  std::lock_guard<std::mutex> lock(log_->m);
  EXPECT_EQ(log_->modes, std::vector<uint16_t>{kSampleModeNormal});
  EXPECT_EQ(log_->reopens, 1);
}

// ---------------------------------------------------------------------------
// The drain step

TEST_F(ScopeEngineTest, DrainStepGuardsAndCadence) {
  int load = 50;
  // The lambda reads load by reference, so the value set just before call 200 is the one the guard
  // sees. 50 percent lets the drain go on and 99 ends it.
  ScopeDrain drain(*engine_, [&] { return load; });
  drain.Reset(nullptr);
  // Refresh on every 41st call, memory checked on every 200th.
  std::vector<int> refreshes;
  for (int call = 1; call <= 200; ++call) {
    if (call == 200)
      load = 99;
    const ScopeDrainResult r = drain.Step(false, {});
    if (r.Refresh)
      refreshes.push_back(call);
    if (call < 200)
      ASSERT_EQ(r.Stop, ScopeDrainResult::StopReason::None) << call;
    else
      EXPECT_EQ(r.Stop, ScopeDrainResult::StopReason::OutOfMemory);
  }
  // The next refresh would fall on call 205, after the end of the loop.
  EXPECT_EQ(refreshes, (std::vector<int>{41, 82, 123, 164}));
  EXPECT_EQ(drain.Step(false, {}).Stop, ScopeDrainResult::StopReason::None); // after a stop: nothing
}

TEST_F(ScopeEngineTest, DrainStepReportsAReadFailureAfterTheSamplesReadBefore) {
  ScopeDrain drain(*engine_, [] { return 0; });
  drain.Reset(nullptr);
  {
    std::lock_guard<std::mutex> lock(log_->m);
    // Relative to the reads made so far, so that exactly two blocks of four, samples 0 to 7, come
    // before the failure.
    log_->failFrom = log_->reads + 3; // two blocks, then the third read fails
  }
  ASSERT_TRUE(engine_->Start(Params()));
  // No step is taken until the error is up, so one single step meets both the waiting samples and
  // the error. It must deliver the samples first and then report the stop.
  ASSERT_TRUE(WaitFor([&] { return engine_->ErrorRaised(); }));
  std::vector<int> got;
  const ScopeDrainResult r = drain.Step(false, [&](const ScopePoint *p, int n) {
    for (int i = 0; i < n; ++i)
      got.push_back(int(p[i].Value[6]));
    return true;
  });
  EXPECT_EQ(r.Stop, ScopeDrainResult::StopReason::ReadFailed);
  EXPECT_EQ(r.Text, kMsgAcqReadFailed);
  EXPECT_EQ(got, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  // Sample 7 at 4 ms a sample: 7 * 4 = 28.
  EXPECT_EQ(r.LastTimeMs, 28);
  engine_->Stop();
  EXPECT_FALSE(engine_->ErrorRaised());
}

// The samples still in the ring at the stop were read before it: the last
// drain takes them all, in order, and nothing comes after it.
TEST_F(ScopeEngineTest, FinishTakesWhatTheRingHeldAtTheStop) {
  ScopeDrain drain(*engine_, [] { return 0; });
  drain.Reset(nullptr);
  ASSERT_TRUE(engine_->Start(Params()));
  std::vector<int> got;
  auto sink = [&](const ScopePoint *p, int n) {
    for (int i = 0; i < n; ++i)
      got.push_back(int(p[i].Value[6]));
    return true;
  };
  ASSERT_TRUE(WaitFor([&] {
    drain.Step(false, sink);
    return got.size() >= 40;
  }));
  // Nobody drains during this wait, so the ring is sure to hold something when the stop comes.
  ASSERT_TRUE(WaitFor([&] { return engine_->Unread() >= 12; }));
  engine_->Stop();
  // Read after the stop, when nothing more is pushed, so it is the exact number Finish has to
  // deliver.
  const int left = engine_->Unread();
  const size_t before = got.size();
  const ScopeDrainResult r = drain.Finish(false, sink);
  EXPECT_EQ(r.Stop, ScopeDrainResult::StopReason::None);
  EXPECT_EQ(r.Drained, left);
  EXPECT_EQ(got.size(), before + size_t(left));
  for (size_t i = 0; i < got.size(); ++i)
    ASSERT_EQ(got[i], int(i)) << i;
  // Finish closes the drain: a second one, or a later step, delivers nothing.
  EXPECT_EQ(drain.Finish(false, sink).Drained, 0);
  EXPECT_EQ(drain.Step(false, sink).Drained, 0);
}

// Drive time compressed to 10 s per sample: the drain's refresh rolls the
// segments, and the session file is the header and the segments' records.
TEST_F(ScopeEngineTest, RecordingRollsSegmentsAndTheSessionHoldsThemAll) {
  test::TempDir dir;
  const std::string chosen = dir / "run.fdbsm";
  TuningRecorder recorder;
  ASSERT_EQ(recorder.Open(chosen, false), TuningRecorder::OpenResult::Ok);
  ScopeDrain drain(*engine_, [] { return 0; });
  drain.Reset(&recorder);
  {
    std::lock_guard<std::mutex> lock(log_->m);
    // The clock takes the difference of two ticks, and 2500 is well below 65536, so each sample
    // adds exactly 10 s.
    log_->tickStep = 2500;
  }
  ASSERT_TRUE(engine_->Start(Params()));
  int64_t drained = 0;
  ASSERT_TRUE(WaitFor([&] {
    const ScopeDrainResult r = drain.Step(false, {});
    EXPECT_EQ(r.Stop, ScopeDrainResult::StopReason::None);
    // Every drained sample has to be counted, as the size of the session file is checked against
    // this sum.
    drained += r.Drained;
    return recorder.SegmentNo() >= 3;
  }, 20000));
  engine_->Stop();
  // Must come before Close, while the recorder can still take the samples.
  drained += drain.Finish(false, {}).Drained; // what was left in the ring
  ASSERT_TRUE(recorder.Close());
  EXPECT_GE(recorder.SegmentNo(), 3);
  EXPECT_FALSE(std::filesystem::exists(dir / ("run_" + std::to_string(recorder.SegmentNo() + 1) + ".fdbsm")));

  auto read = [](const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
  };
  const std::vector<uint8_t> session = read(chosen);
  // A header of 14 bytes and 240 bytes for each drained sample.
  EXPECT_EQ(session.size(), 14u + 240u * uint64_t(drained));
  // The header once, then each segment without its own copy of it. If the result equals the
  // session file, no record was lost, doubled or put out of order where one segment gives way to
  // the next.
  std::vector<uint8_t> joined(session.begin(), session.begin() + 14);
  for (int n = 0; n <= recorder.SegmentNo(); ++n) {
    const std::vector<uint8_t> seg = read(dir / ("run_" + std::to_string(n) + ".fdbsm"));
    ASSERT_GE(seg.size(), 14u) << n;
    EXPECT_TRUE(std::equal(seg.begin(), seg.begin() + 14, session.begin())) << n;
    joined.insert(joined.end(), seg.begin() + 14, seg.end());
  }
  EXPECT_EQ(joined, session);
}

// A disk that is full: the session file is /dev/full.
TEST_F(ScopeEngineTest, DiskFullStopsTheAcquisitionWithTheFileError) {
  test::TempDir dir;
  const std::string chosen = dir / "run.fdbsm";
  // Only the session file is redirected; the segment files still go to the temporary directory.
  // /dev/full is a Linux device that opens normally but fails writes with "No space left on
  // device", so Open succeeds and the error has to surface in a later step.
  TuningRecorder recorder([&](const std::string &path, std::string *error) {
    return OpenTuningOutput(path == chosen ? "/dev/full" : path, error);
  });
  ASSERT_EQ(recorder.Open(chosen, false), TuningRecorder::OpenResult::Ok);
  ScopeDrain drain(*engine_, [] { return 0; });
  drain.Reset(&recorder);
  ASSERT_TRUE(engine_->Start(Params()));
  ScopeDrainResult r;
  ASSERT_TRUE(WaitFor([&] {
    r = drain.Step(false, {});
    return r.Stop != ScopeDrainResult::StopReason::None;
  }, 20000));
  EXPECT_EQ(r.Stop, ScopeDrainResult::StopReason::FileError);
  // rfind with position 0 tests for a prefix: the text must begin with the message, and the cause
  // and the file name follow in it.
  EXPECT_EQ(r.Text.rfind(kMsgDataFileOpen, 0), 0u) << r.Text;
  EXPECT_NE(r.Text.find("No space left on device"), std::string::npos) << r.Text;
  // The message names the path the user chose, not the one that was really opened.
  EXPECT_NE(r.Text.find(chosen), std::string::npos) << r.Text;
  engine_->Stop();
  // The session file could not be written, so Close has to report it too.
  EXPECT_FALSE(recorder.Close());
}

// ---------------------------------------------------------------------------
// Against the simulated drive

class ScopeSimTest : public ::testing::Test {
protected:
  std::unique_ptr<ScopeEngine> MakeEngine() {
    ScopeEngineOptions o;
    o.PeriodMs = 4;
    o.FirstDueMs = 0;
    o.ReopenPauseMs = 0;
    o.HighSpeedPauseMs = 1;
    // The link's own drive access works on the link the test has opened, so link_.Open comes
    // before any Start.
    auto e = std::make_unique<ScopeEngine>(MakeLinkScopeIo(), o);
    e->StartWorker();
    return e;
  }
  // Drains n samples and checks each against the drive's sample k.
  void ExpectDriveSamples(ScopeEngine &engine, size_t n) {
    // An ASSERT leaves only the function it stands in, which must return void. After a failure
    // here the calling test therefore goes on to its next line.
    std::vector<ScopePoint> got;
    ASSERT_TRUE(WaitFor([&] {
      // The true asks for the currents times ten; the checks on channels 2 and 3 below multiply
      // the model's raw values by the same factor.
      engine.Drain(kAcqRingSize, true, [&](const ScopePoint *p, int k) {
        got.insert(got.end(), p, p + k);
        return true;
      });
      return got.size() >= n;
    }, 20000));
    // The first sample drained is the first the drive served in this run.
    for (size_t i = 0; i < n; ++i) {
      const sim::ScopeModelSample e = link_.models.scope->Expected(firstK_ + i);
      const ScopePoint &p = got[i];
      ASSERT_EQ(p.TimeMs, 4.0 * double(i)) << i;
      ASSERT_EQ(p.Value[0], e.refSpeed) << i;
      ASSERT_EQ(p.Value[1], e.actSpeed) << i;
      ASSERT_EQ(p.Value[2], e.refCurrent * 10.0) << i;
      ASSERT_EQ(p.Value[3], e.actCurrent * 10.0) << i;
      ASSERT_EQ(p.Value[4], e.busVoltage) << i;
      ASSERT_DOUBLE_EQ(p.Value[5], e.stallError / 100.0) << i;
      ASSERT_EQ(p.Value[6], e.refPosition) << i;
      ASSERT_EQ(p.Value[7], e.actPosition) << i;
      ASSERT_EQ(p.Value[8], double(e.refPosition - e.actPosition)) << i;
      ASSERT_DOUBLE_EQ(p.Value[9], e.speedError / 10.0) << i;
    }
  }
  test::SimLink link_;
  // Number of the first sample the drive will serve in the run. A test sets it from SamplesServed
  // before Start, or every comparison would be shifted.
  uint64_t firstK_ = 0;
};

TEST_F(ScopeSimTest, ModbusTcpDeliversEverySampleInOrder) {
  ASSERT_TRUE(link_.Open(2));
  auto engine = MakeEngine();
  AcqStartParams p;
  p.Interface = 2;
  p.StartDelayTicks = 0;
  // 65536 - 65300 = 236, so the tick returns to 0 at sample 236, at 944 ms, and the time has to
  // run on evenly through the remaining samples.
  link_.models.scope->SetFirstTick(65300); // the tick wraps during the run
  firstK_ = link_.models.scope->SamplesServed();
  ASSERT_TRUE(engine->Start(p));
  ExpectDriveSamples(*engine, 600);
  EXPECT_TRUE(engine->Stop());
  EXPECT_EQ(link_.models.scope->ModeWords(), std::vector<uint16_t>{kSampleModeNormal});
  // Exit: nothing more is read after the join.
  engine->Shutdown();
  const int reads = link_.models.scope->BlockReads();
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(link_.models.scope->BlockReads(), reads);
}

TEST_F(ScopeSimTest, ServiceInterfaceSwitchesToTheHighRateAndBack) {
  ASSERT_TRUE(link_.Open(0));
  const int32_t iface = Config.Interface, baud = Config.BaudIndex;
  auto engine = MakeEngine();
  AcqStartParams p;
  p.Interface = 0;
  p.HiSpeed = true;
  p.FirmwareVersion = 0x0292;
  p.StartDelayTicks = 0;
  // Drops what opening the link may have recorded, so that the front of the journal is the first
  // request of the acquisition.
  link_.drive.ClearJournal();
  firstK_ = link_.models.scope->SamplesServed();
  ASSERT_TRUE(engine->Start(p));
  ExpectDriveSamples(*engine, 40);
  EXPECT_TRUE(engine->HighSpeedActive());
  EXPECT_GE(engine->FirmwareVersionRead(), 0);
  engine->Stop();
  EXPECT_EQ(Config.Interface, iface); // the settings stay as the user chose them
  EXPECT_EQ(Config.BaudIndex, baud);
  // The first request: the broadcast mode write, 57 registers from 0x2440,
  // mode word 2 in the block's first two bytes.
  const auto journal = link_.drive.Journal();
  ASSERT_FALSE(journal.empty());
  const auto &b = journal.front();
  // Unit 0 is the Modbus broadcast address: the drive takes the write and does not answer it.
  EXPECT_EQ(b.unit, 0);
  EXPECT_EQ(b.function, 16);
  EXPECT_EQ(b.reg, 0x2440);
  EXPECT_EQ(b.count, 57);
  EXPECT_EQ(b.outcome, sim::Outcome::Broadcast);
  ASSERT_EQ(b.values.size(), 57u);
  // The block is little-endian, so mode word 2 is the bytes 02 00, while a Modbus register has its
  // high byte first and shows them as 0x0200.
  EXPECT_EQ(b.values[0], 0x0200);
  // Unit 1, function 1, start register 2, register count 2, byte count 1, data 57 * 2 = 114 and
  // CRC 2 make 123 bytes.
  EXPECT_EQ(b.request.size(), 123u);
  EXPECT_EQ(link_.models.scope->ModeWords(),
            (std::vector<uint16_t>{kSampleModeHighSpeed, kSampleModeNormal}));
  // The port is open again at its normal rate: the link still answers.
  uint16_t fw = 0;
  EXPECT_FALSE(ReadObj(1, Row::Firmware_Version, &fw));
}

TEST_F(ScopeSimTest, SilentDriveFailsTheAcquisitionAndStopStillEnds) {
  ASSERT_TRUE(link_.Open(2));
  auto engine = MakeEngine();
  AcqStartParams p;
  p.Interface = 2;
  p.StartDelayTicks = 0;
  ASSERT_TRUE(engine->Start(p));
  // Waits for real samples first, so that the drive falls silent in the middle of a working
  // acquisition.
  ASSERT_TRUE(WaitFor([&] { return engine->Unread() > 0; }));
  sim::Fault silent;
  silent.kind = sim::Fault::Silence;
  // No limit on the number of requests concerned: the silence lasts until ClearFaults.
  silent.count = -1;
  silent.firstReg = 0x2440;
  link_.drive.InjectFault(silent);
  ASSERT_TRUE(WaitFor([&] { return engine->ErrorRaised(); }));
  // The drive answers again before Stop, which still has the normal mode word to send.
  link_.drive.ClearFaults();
  engine->Stop();
  EXPECT_FALSE(engine->ErrorRaised());
  EXPECT_FALSE(engine->Running());
}

} // namespace
} // namespace tavrin
