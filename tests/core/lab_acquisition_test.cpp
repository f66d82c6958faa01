/*
 * Checks how two kinds of CAN frame become timed channel samples, how those samples are laid out
 * in a data file, and how a live acquisition runs from Start to Stop. The decoder and file tests
 * work on bytes in memory. The bus tests use a simulated firmware and must call Tick again and
 * again, since Tick hands the samples on and reports the end of a run. A run keeps other readers
 * off the receive queue until it is stopped or ends by itself.
 */
#include "labelling/lab_acquisition.h"

#include "link/can_recorder.h"
#include "link/obj_access.h"
#include "tests/support/labelling_bus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tavrin {
namespace {

// Dlc follows the number of data bytes unless dlc is given as 0 or more. The copy has no bound of
// its own, so data must fit f.Data.
CanFrame Frame(int cob, std::vector<uint8_t> data, int dlc = -1) {
  CanFrame f;
  f.CobId = cob;
  f.Dlc = static_cast<uint8_t>(dlc < 0 ? data.size() : dlc);
  std::copy(data.begin(), data.end(), f.Data);
  return f;
}

using Samples = std::vector<LabSample>;

TEST(LabFrameDecoder, DecodesTheTwoFramesOfTheNode) {
  // Speed words are signed 16-bit values, low byte first. The first two are divided by 8, so
  // 0x0010 gives 2 and 0xFFF8 gives -1; the last two are taken as they are. They come out as
  // channels 0, 1, 21 and 4, in that order.
  const struct {
    const char *what;
    CanFrame frame;
    // In the signal frame, bit i of the first 16 becomes channel 5 + i with the value 2i plus the
    // bit, which keeps the sixteen values apart. Bytes 0x05, 0x80 set bits 0, 2 and 15: channel 7
    // gives 4 + 1 = 5 and channel 20 gives 30 + 1 = 31. Byte 2 is doubled, so 200 gives 400, and
    // the last word is signed, so 0xFFFF gives -1.
    Samples expected;
  } cases[] = {
      {"speed frame",
       Frame(0x381, {0x10, 0x00, 0xF8, 0xFF, 0x05, 0x00, 0xFE, 0xFF}),
       {{0, 2, 2}, {1, 2, -1}, {21, 2, 5}, {4, 2, -2}}},
      {"speed words are divided in full",
       Frame(0x381, {0x0C, 0, 0, 0x80, 0, 0x80, 0xFF, 0x7F}),
       {{0, 2, 1.5}, {1, 2, -4096}, {21, 2, -32768}, {4, 2, 32767}}},
      {"signal frame before any speed frame",
       Frame(0x3A1, {0x05, 0x80, 200, 7, 0x34, 0x12, 0xFF, 0xFF}),
       {{5, 0, 1},   {6, 0, 2},   {7, 0, 5},   {8, 0, 6},       {9, 0, 8},
        {10, 0, 10}, {11, 0, 12}, {12, 0, 14}, {13, 0, 16},     {14, 0, 18},
        {15, 0, 20}, {16, 0, 22}, {17, 0, 24}, {18, 0, 26},     {19, 0, 28},
        {20, 0, 31}, {2, 0, 400}, {3, 0, 7},   {22, 0, 0x1234}, {23, 0, -1}}},
      {"short speed frame", Frame(0x381, {0x10, 0x00, 0xF8, 0xFF, 0x05}), {}},
      {"short signal frame", Frame(0x3A1, {1, 2, 3, 4, 5, 6, 7}), {}},
      {"another node's frame", Frame(0x382, {1, 2, 3, 4, 5, 6, 7, 8}), {}},
      {"a heartbeat", Frame(0x701, {5}), {}},
  };
  for (const auto &c : cases) {
    LabFrameDecoder dec(1);
    Samples out;
    EXPECT_EQ(dec.Decode(c.frame, out), static_cast<int>(c.expected.size())) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
    // A whole speed frame moves the time on by 2 ms before its samples are stamped. A signal frame
    // takes the time as it stands, here still 0.
    EXPECT_EQ(dec.Time(), c.frame.CobId == 0x381 && c.frame.Length() == 8 ? 2 : 0) << c.what;
  }
}

TEST(LabDataFile, RecordsHeaderAndRefusals) {
  // The record holds the channel as a 32-bit integer, four zero bytes, then time and value as
  // doubles, low byte first. So 2.0 ends in 0x00, 0x40 and -5.0 in 0x14, 0xC0.
  uint8_t rec[kLabSampleBytes];
  EncodeLabSample({21, 2.0, -5.0}, rec);
  const uint8_t expected[24] = {21, 0, 0, 0,    0, 0, 0, 0, 0, 0, 0,    0,
                                0,  0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0x14, 0xC0};
  EXPECT_EQ(std::vector<uint8_t>(rec, rec + 24), std::vector<uint8_t>(expected, expected + 24));

  auto file = [](std::initializer_list<LabSample> samples, size_t tail = 0) {
    std::vector<uint8_t> b(kLabDataHeader, kLabDataHeader + kLabDataHeaderBytes);
    for (const LabSample &s : samples) {
      uint8_t r[kLabSampleBytes];
      EncodeLabSample(s, r);
      b.insert(b.end(), r, r + kLabSampleBytes);
    }
    b.insert(b.end(), tail, 0xAA);
    return b;
  };
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    LabDataResult result;
    // Samples before a bad record are kept: with channels 0, 24, 1 the decoding stops at 24 and
    // one sample remains. Channels run from 0 to 23. A cut last record is dropped without an
    // error.
    size_t samples;
  } cases[] = {
      {"two samples and a cut record", file({{0, 2, 1}, {23, 4, -1}}, 23), LabDataResult::Ok, 2},
      {"header only", file({}), LabDataResult::Ok, 0},
      {"channel 24", file({{0, 2, 1}, {24, 2, 1}, {1, 2, 1}}), LabDataResult::BadChannel, 1},
      {"channel -1", file({{-1, 2, 1}}), LabDataResult::BadChannel, 0},
      {"other header",
       {'F', 'D', 'B', '_', 'T', 'U', 'N', 'E', ' ', 'V', '1', '.', '0', '\n'},
       LabDataResult::BadHeader,
       0},
  };
  for (const auto &c : cases) {
    Samples out;
    EXPECT_EQ(DecodeLabDataFile(c.bytes.data(), c.bytes.size(), out), c.result) << c.what;
    EXPECT_EQ(out.size(), c.samples) << c.what;
  }
  EXPECT_EQ(LabOverrunLogPath("/d/a.b.labsm"), "/d/a.b.labsm.err");
  EXPECT_EQ(LabOverrunLine(42), "Overrun at: 42 ms\r\n");
}

// --- Against the simulated labelling firmware on the test bus
// -------------------------

class LabAcquisitionBusTest : public test::LabellingBusTest {
protected:
  std::vector<uint8_t> Bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Ticks until `done` or the wait is spent, like the window's 5 ms timer.
  bool TickUntil(LabAcquisition &acq, const std::function<bool()> &done, Samples &seen,
                 int ms = 20000) {
    return WaitFor(
        [&] {
          const auto r = acq.Tick([&](const LabSample &s) { seen.push_back(s); });
          lastTick = r;
          // A run that has ended also stops the wait with true, so a test must look at lastTick to
          // tell the two apart.
          return done() || r.ended;
        },
        ms);
  }
  LabAcquisition::TickResult lastTick;
};

TEST_F(LabAcquisitionBusTest, TakesEveryFrameWhileSdoAndTheMonitorStandAside) {
  constexpr int64_t kFrames = 3000; // 6 s of machine time
  firmware.SetTimeScale(8);
  firmware.SetSignalEvery(5);
  firmware.SetFrameLimit(kFrames);
  LabAcquisition acq;
  std::string error;
  ASSERT_TRUE(acq.Start(dir / "run.labsm", 1, error)) << error;
  EXPECT_TRUE(CanReceiveReserved());

  // Other readers of the queue take nothing while it runs.
  const int accesses = firmware.Accesses();
  EXPECT_EQ(ReadObjIndex(1, 0x2100, 0), 2);
  EXPECT_EQ(WriteObjIndex(1, 0x2100, 0, 1, 4), 2);
  EXPECT_EQ(CanMonitorPoll(), 0);

  Samples seen;
  // A speed frame gives 4 samples and a signal frame 20, with one signal frame to five speed
  // frames: 3000 x 4 + 600 x 20 = 24000.
  const size_t expectedSamples = kFrames * 4 + kFrames / 5 * 20;
  ASSERT_TRUE(TickUntil(
      acq, [&] { return seen.size() >= expectedSamples; }, seen))
      << seen.size() << " " << lastTick.message;
  EXPECT_EQ(firmware.Accesses(), accesses);
  ASSERT_TRUE(acq.Stop(error)) << error;
  EXPECT_FALSE(CanReceiveReserved());
  EXPECT_TRUE(WaitFor([&] { return firmware.StopFrames() == 1; }));
  EXPECT_EQ(firmware.StartFrames(), 1);

  // Frame n carries TSpeed n: no gap, no repeat, 2 ms apart.
  int64_t n = 0;
  for (const LabSample &s : seen)
    if (s.channel == 0) {
      ++n;
      ASSERT_EQ(s.value, static_cast<double>(n));
      ASSERT_EQ(s.time, 2.0 * n);
    }
  EXPECT_EQ(n, kFrames);
  EXPECT_EQ(acq.Time(), 2 * kFrames);

  const auto bytes = Bytes(dir / "run.labsm");
  // The exact size is checked as well because the decoder would drop a cut record at the end
  // without an error.
  ASSERT_EQ(bytes.size(), kLabDataHeaderBytes + expectedSamples * kLabSampleBytes);
  Samples back;
  EXPECT_EQ(DecodeLabDataFile(bytes.data(), bytes.size(), back), LabDataResult::Ok);
  EXPECT_EQ(back, seen);
  Samples loaded;
  EXPECT_EQ(LoadLabDataFile(dir / "run.labsm", loaded), LabDataResult::Ok);
  EXPECT_EQ(loaded, seen);
  EXPECT_EQ(LoadLabDataFile(dir / "none.labsm", loaded), LabDataResult::Unreadable);
  EXPECT_TRUE(Bytes(dir / "run.labsm.err").empty());

  // The link is the others' again.
  EXPECT_EQ(ReadObjIndex(1, 0x2100, 0), 0);
}

TEST_F(LabAcquisitionBusTest, ShortFramesAreSkippedAndOverrunsLogged) {
  firmware.SetTimeScale(4);
  firmware.SetShortFrameEvery(7);
  firmware.SetOverrunAfter(50);
  firmware.SetFrameLimit(200);
  LabAcquisition acq;
  std::string error;
  ASSERT_TRUE(acq.Start(dir / "a.labsm", 1, error));
  Samples seen;
  ASSERT_TRUE(TickUntil(
      acq, [&] { return !firmware.Streaming() && acq.Frames() >= 240; }, seen));
  acq.Tick({});
  ASSERT_TRUE(acq.Stop(error));
  // Only whole frames advance the time.
  std::map<int, int> perChannel;
  for (const LabSample &s : seen)
    ++perChannel[s.channel];
  EXPECT_GT(firmware.ShortFramesSent(), 0);
  // A whole speed frame gives one channel 0 sample and 2 ms, so the time follows from the samples
  // seen.
  EXPECT_EQ(acq.Time(), 2 * perChannel[0]);
  EXPECT_LT(perChannel[0], 200);
  const auto log = Bytes(dir / "a.labsm.err");
  const std::string text(log.begin(), log.end());
  EXPECT_EQ(text.rfind("Overrun at: ", 0), 0u) << text;
  EXPECT_EQ(text.substr(text.size() - 5), " ms\r\n");
}

TEST_F(LabAcquisitionBusTest, ALostBusEndsItWithAMessage) {
  firmware.SetBusOffAfter(20);
  LabAcquisition acq;
  std::string error;
  ASSERT_TRUE(acq.Start(dir / "a.labsm", 1, error));
  Samples seen;
  // The condition never holds, so true can only come from the ended run.
  ASSERT_TRUE(TickUntil(
      acq, [] { return false; }, seen, 10000));
  EXPECT_TRUE(lastTick.ended);
  EXPECT_EQ(lastTick.message, kMsgLabLinkLost);
  EXPECT_FALSE(acq.Running());
  EXPECT_FALSE(CanReceiveReserved());
}

TEST_F(LabAcquisitionBusTest, ADroppedConnectionEndsIt) {
  LabAcquisition acq;
  std::string error;
  ASSERT_TRUE(acq.Start(dir / "a.labsm", 1, error));
  Connected = false;
  EXPECT_TRUE(acq.Tick({}).ended);
  EXPECT_FALSE(acq.Running());
}

TEST_F(LabAcquisitionBusTest, StartAndStopFramesThatAreNotSentAreReported) {
  firmware.SetDeaf(true);
  PeerControl(sim::CanBusRecord::RefuseWrites, 1);
  LabAcquisition acq;
  std::string error;
  EXPECT_FALSE(acq.Start(dir / "a.labsm", 1, error));
  EXPECT_EQ(error, kMsgLabStartNotSent);
  EXPECT_TRUE(acq.Running()); // the files are open: the user stops it
  // The refusal is armed again for the stop frame. Stop then returns false but still ends the run,
  // while the failed Start above left it open.
  PeerControl(sim::CanBusRecord::RefuseWrites, 1);
  error.clear();
  EXPECT_FALSE(acq.Stop(error));
  EXPECT_EQ(error, kMsgLabStopNotSent);
  EXPECT_FALSE(acq.Running());

  // A file that can't be made: nothing runs, nothing is sent.
  EXPECT_FALSE(acq.Start(dir / "missing/a.labsm", 1, error));
  EXPECT_EQ(error, kMsgLabOpenForAcq);
  EXPECT_FALSE(acq.Running());
  EXPECT_FALSE(CanReceiveReserved());
}

} // namespace
} // namespace tavrin
