// The drive's signal capture: control word, plot points and auto scale, the
// signal monitor file, the blocking capture and the capture stepped on the
// oscilloscope's sampling thread, against the simulated drive over Modbus TCP.
#include "control/signal_capture.h"
#include "control/scope_engine.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/signal_capture_model.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sys/resource.h>
#include <thread>

namespace tavrin {
namespace {

using namespace std::chrono_literals;

using test::WaitFor;

// ---------------------------------------------------------------------------
// Control word, points, scale

TEST(SignalCapturePlot, ControlWordAndWindows) {
  // The word packs the signal number from bit 8 up, the period code in bits 4 to 7, the BLDC flag
  // in bit 1 and a set bit 0. Signal 8 with period 3 gives 0x0800 | 0x0030 | 0x0001 = 0x0831.
  EXPECT_EQ(BuildSignalControlWord(0, 8, 3, false), 0x0831);
  EXPECT_EQ(BuildSignalControlWord(0x0833, 8, 3, false), 0x0831); // BLDC bit from the caller
  // Only bits 2 and 3 of the old word survive: 0x00F0 for period 15, 0x000C kept, and 0x0003 for
  // the BLDC flag and bit 0 add up to 0x00FF.
  EXPECT_EQ(BuildSignalControlWord(0x000C, 0, 15, true), 0x00FF); // bits 2-3 kept
  struct Case {
    int p;
    int64_t periodUs, signalUs, bldcUs;
  } cases[] = {{0, 50, 51200, 12800}, {15, 800, 819200, 204800}};
  // The period is (code + 1) * 50 µs. A signal window spans 1024 samples and a BLDC window 256
  // records, so code 15 gives 800 µs, 1024 * 800 = 819200 and 256 * 800 = 204800.
  for (const Case &c : cases) {
    EXPECT_EQ(SignalSamplePeriodUs(c.p), c.periodUs);
    EXPECT_EQ(SignalWindowUs(c.p), c.signalUs);
    EXPECT_EQ(BldcWindowUs(c.p), c.bldcUs);
  }
}

TEST(SignalCapturePlot, SignalPointsScaleAndStartBeyond32Bits) {
  uint16_t s[kSignalSamples] = {};
  // Samples travel as raw 16-bit words and are reinterpreted as signed before scaling. Signal 8
  // has a factor of 0.1, so -1234 plots as -123.4.
  s[0] = uint16_t(int16_t(-1234));
  s[1023] = 40000; // read as signed: -25536
  std::vector<ChartPoint> pts = SignalPlotPoints(s, 8, 0, 0);
  ASSERT_EQ(pts.size(), 1024u);
  EXPECT_DOUBLE_EQ(pts[0].y, -123.4); // "Vtarget_Pha" in Volts
  EXPECT_DOUBLE_EQ(pts[1023].y, -2553.6);
  EXPECT_EQ(pts[1023].x, 1023 * 50.0);
  EXPECT_STREQ(CapturedSignalTable[8].AxisTitle, "Volts");
  // The entry after the last signal has a null Title and ends the table, so the array holds
  // kSignalCount + 1 entries.
  EXPECT_EQ(CapturedSignalTable[kSignalCount].Title, nullptr);

  // Armed at 12345 ms of scope time, and at 40 minutes (past int32 µs).
  pts = SignalPlotPoints(s, 14, 3, 12345 * 1000);
  // The start offset is in microseconds and is added to every x. Period code 3 means 200 µs, hence
  // 12345000 followed by 12345200.
  EXPECT_EQ(pts[0].x, 12345000.0);
  EXPECT_EQ(pts[1].x, 12345200.0);
  // 40 minutes is 2,400,000,000 µs, above the int32 limit of 2,147,483,647. Without the int64_t
  // cast on the first factor the product itself would overflow before being stored.
  const int64_t late = int64_t(40) * 60 * 1000 * 1000;
  pts = SignalPlotPoints(s, 0, 15, late);
  EXPECT_EQ(pts[1023].x, double(late + 1023 * 800));
  // Signal numbers run from 0 to 17; 18 yields no points instead of reading the table's end entry.
  EXPECT_TRUE(SignalPlotPoints(s, 18, 0, 0).empty());
}

TEST(SignalCapturePlot, BldcRecordsAndAutoScale) {
  uint16_t s[kSignalSamples] = {};
  // A BLDC record is four words: the Hall bits, then three voltages in millivolts. Record 2
  // therefore starts at word 8, and 1024 words make 256 records.
  s[4 * 2 + 0] = 0b101;                    // record 2: Hall A and C
  s[4 * 2 + 1] = uint16_t(int16_t(-1500)); // W-U -1.5 V
  s[4 * 2 + 3] = 30000;                    // V-W 30 V
  const auto series = BldcPlotPoints(s, 1);
  ASSERT_EQ(series.size(), 6u);
  for (const auto &v : series)
    ASSERT_EQ(v.size(), 256u);
  // Period code 1 is 100 µs per record, so record 2 lies at x = 200. Series 0 to 2 hold Hall A, B
  // and C, and series 3 to 5 the three voltages.
  EXPECT_EQ(series[0][2].x, 200.0);
  EXPECT_EQ(series[0][2].y, 1);
  EXPECT_EQ(series[1][2].y, 0);
  EXPECT_EQ(series[2][2].y, 1);
  EXPECT_DOUBLE_EQ(series[3][2].y, -1.5);
  EXPECT_DOUBLE_EQ(series[5][2].y, 30);

  // Hall 0..1 and back-EMF -10..30.
  const double mn[6] = {0, 0, 0, -10, -10, -10}, mx[6] = {1, 1, 1, 30, 30, 30};
  const bool has[6] = {true, true, true, true, true, true};
  AxisRange r[6] = {};
  BldcAutoScale(mn, mx, has, r);
  // The two groups get ranges that keep their curves apart on one chart. Hall values 0 to 1 on an
  // axis from -2.25 to 1.25 fill about 64% to 93% of the height.
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(r[i].Min, -2.25);
    EXPECT_DOUBLE_EQ(r[i].Max, 1.25);
  }
  // Back-EMF values -10 to 30 on an axis from -20 to 100 fill about 8% to 42% of the height, below
  // the Hall curves.
  for (int i = 3; i < 6; ++i) {
    EXPECT_DOUBLE_EQ(r[i].Min, -20);
    EXPECT_DOUBLE_EQ(r[i].Max, 100);
  }
}

// ---------------------------------------------------------------------------
// The file

SignalFileRecord SampleRecord() {
  // Gives the fields distinguishable values, so that two swapped fields show up in the layout
  // test. Signal 17 and period code 15 are also the highest values the decoder accepts.
  SignalFileRecord r;
  r.Signal = 17;
  r.PeriodCode = 15;
  r.Stairs = 1;
  r.LeftAuto = 0;
  r.LeftMin = -321;
  r.LeftMax = 654;
  r.StartUs = 12345000;
  // The last sample is 1023 * 61 + 7 = 62410, which still fits in 16 bits, so no two samples are
  // equal and a shifted block would be noticed.
  for (int k = 0; k < kSignalSamples; ++k)
    r.Samples[k] = uint16_t(k * 61 + 7);
  return r;
}

TEST(SignalFile, LayoutAndRoundTrip) {
  const SignalFileRecord r = SampleRecord();
  const std::vector<uint8_t> b = EncodeSignalFile(r);
  // A 64-byte header and 1024 two-byte samples make 64 + 2048 = 2112 bytes.
  ASSERT_EQ(b.size(), 2112u);
  // Assembles a little-endian 32-bit integer byte by byte, so the check does not depend on the
  // byte order of the machine running it.
  auto i32 = [&](size_t at) { return int32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | b[at + 3] << 24); };
  EXPECT_EQ(i32(0), 1);
  EXPECT_EQ(i32(4), 17);
  EXPECT_EQ(i32(8), 15);
  EXPECT_EQ(i32(12), 1);
  EXPECT_EQ(i32(16), 0);
  EXPECT_EQ(i32(20), -321);
  EXPECT_EQ(i32(24), 654);
  EXPECT_EQ(i32(28), 12345000);
  // With a start that fits in 32 bits, the second half of the header is all zero.
  for (size_t i = 32; i < 64; ++i)
    ASSERT_EQ(b[i], 0) << i;
  // Samples are stored low byte first from offset 64. Sample 3 is 190, its low byte at offset 70;
  // the high byte of sample 1023 is 243, in the very last byte of the file.
  EXPECT_EQ(b[64 + 2 * 3], uint8_t(3 * 61 + 7));
  EXPECT_EQ(b[64 + 2 * 1023 + 1], uint8_t((1023 * 61 + 7) >> 8));

  SignalFileRecord back;
  std::string err;
  ASSERT_TRUE(DecodeSignalFile(b.data(), b.size(), SignalFileKind::Signal, &back, &err)) << err;
  EXPECT_EQ(back.Signal, 17);
  EXPECT_EQ(back.LeftMin, -321);
  EXPECT_EQ(back.StartUs, 12345000);
  EXPECT_EQ(0, std::memcmp(back.Samples, r.Samples, sizeof r.Samples));

  // An x beyond 32 bits (40 minutes of scope time) survives the round trip.
  SignalFileRecord late = r;
  late.StartUs = int64_t(40) * 60 * 1000 * 1000;
  const std::vector<uint8_t> lb = EncodeSignalFile(late);
  ASSERT_TRUE(DecodeSignalFile(lb.data(), lb.size(), SignalFileKind::Signal, &back, &err));
  EXPECT_EQ(back.StartUs, late.StartUs);

  test::TempDir dir;
  ASSERT_TRUE(WriteSignalFile(dir / "a.ssm", r, &err)) << err;
  SignalFileRecord fromDisk;
  ASSERT_TRUE(ReadSignalFile(dir / "a.ssm", SignalFileKind::Signal, &fromDisk, &err)) << err;
  EXPECT_EQ(0, std::memcmp(fromDisk.Samples, r.Samples, sizeof r.Samples));
  // A finished write must leave no ".part" file next to the target.
  EXPECT_FALSE(std::filesystem::exists(dir / "a.ssm.part"));
}

// Each row spoils one aspect of an otherwise good file. The decoder must refuse it with the common
// format message plus the particular reason, and must not touch the caller's record.
TEST(SignalFile, BadFilesAreRefusedAndTheRecordKept) {
  struct Case {
    const char *what;
    size_t size;
    size_t at;
    int32_t value;
    SignalFileKind kind;
    const char *says;
  } cases[] = {
      {"truncated", 2111, 0, 1, SignalFileKind::Signal, "truncated"},
      {"empty", 0, 0, 1, SignalFileKind::Signal, "truncated"},
      {"too long", 2113, 0, 1, SignalFileKind::Signal, "longer"},
      {"marker", 2112, 0, 2, SignalFileKind::Bldc, "marker"},
      {"period 16", 2112, 8, 16, SignalFileKind::Bldc, "Period code 16"},
      {"period -1", 2112, 8, -1, SignalFileKind::Signal, "Period code -1"},
      {"signal 18", 2112, 4, 18, SignalFileKind::Signal, "Signal 18"},
      {"signal -5", 2112, 4, -5, SignalFileKind::Signal, "Signal -5"},
  };
  for (const Case &c : cases) {
    std::vector<uint8_t> b = EncodeSignalFile(SampleRecord());
    b.resize(c.size, 0);
    // Only buffers of at least full size are patched, since the empty one has no bytes to write
    // to. For the "too long" row the patch rewrites the marker with its correct value 1, leaving
    // the length as the only error.
    if (c.size >= 2112)
      for (int i = 0; i < 4; ++i)
        b[c.at + i] = uint8_t(uint32_t(c.value) >> (8 * i));
    SignalFileRecord out;
    // 99 is neither a valid signal nor the encoded 17, so any partial store into the record
    // becomes visible.
    out.Signal = 99;
    std::string err;
    EXPECT_FALSE(DecodeSignalFile(b.data(), b.size(), c.kind, &out, &err)) << c.what;
    // rfind with position 0 tests for a prefix: the message has to begin with the common text.
    EXPECT_EQ(err.rfind(kMsgSignalFileFormat, 0), 0u) << c.what << ": " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.what << ": " << err;
    EXPECT_EQ(out.Signal, 99) << c.what;
  }
  // The BLDC chart does not use the signal number.
  std::vector<uint8_t> b = EncodeSignalFile(SampleRecord());
  // Byte 4 is the low byte of the signal number, so 17 becomes 200. That is out of range for a
  // signal chart but must pass for a BLDC chart.
  b[4] = 200;
  SignalFileRecord out;
  std::string err;
  EXPECT_TRUE(DecodeSignalFile(b.data(), b.size(), SignalFileKind::Bldc, &out, &err)) << err;

  test::TempDir dir;
  EXPECT_FALSE(ReadSignalFile(dir / "missing.ssm", SignalFileKind::Signal, &out, &err));
  EXPECT_EQ(err.rfind(kMsgSignalFileOpen, 0), 0u) << err;
}

TEST(SignalFile, AFailedWriteKeepsTheOldFile) {
  test::TempDir dir;
  const std::string path = dir / "keep.ssm";
  std::string err;
  SignalFileRecord old = SampleRecord();
  ASSERT_TRUE(WriteSignalFile(path, old, &err)) << err;

  // A file-size limit below 2112 bytes stands for a full disk.
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Exceeding the file-size limit raises SIGXFSZ, which ends the process by default. Once the
  // signal is ignored, the write call fails with an error the code under test can report.
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so an unprivileged process can raise the
  // soft limit again afterwards.
  small.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  SignalFileRecord fresh = SampleRecord();
  fresh.Signal = 3;
  // The result is kept and checked only after the limit and the signal handler are back, because
  // both apply to the whole test process, including the test framework's own output.
  const bool ok = WriteSignalFile(path, fresh, &err);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(ok);
  EXPECT_NE(err.find("Unable to write"), std::string::npos) << err;
  EXPECT_NE(err.find(path), std::string::npos) << err;

  SignalFileRecord back;
  ASSERT_TRUE(ReadSignalFile(path, SignalFileKind::Signal, &back, &err)) << err;
  // Signal 17 comes from the old record and 3 from the refused one, so this shows that the failed
  // write never replaced the file.
  EXPECT_EQ(back.Signal, 17);
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  // A folder that does not exist.
  EXPECT_FALSE(WriteSignalFile(dir / "no/such.ssm", fresh, &err));
  EXPECT_EQ(err.rfind(kMsgSignalFileOpen, 0), 0u) << err;
}

// ---------------------------------------------------------------------------
// Against the simulated drive

class SignalCaptureSimTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(link_.Open(2)); }
  // The model computes the expected sample from the control word and the position, so no copy of
  // the drive's buffer is needed. A failed ASSERT here leaves only this helper; the calling test
  // goes on.
  void ExpectDriveSamples(const uint16_t *got, uint16_t control) {
    for (int k = 0; k < kSignalSamples; ++k)
      ASSERT_EQ(got[k], sim::SignalCaptureModel::Sample(control, k)) << k;
  }
  // The drive refuses the next read of buffer block k.
  void FailBlock(int k) {
    // The sixteen buffer blocks are consecutive object rows, so k from 0 to 15 selects one by
    // offset. Each holds 64 of the 1024 samples.
    link_.drive.InjectFault(test::Refusal(Row::Signal_Tuning_Buffer_0 + k, 0, 1));
  }
  test::SimLink link_;
};

// CaptureSignal returns true on failure, hence the ASSERT_FALSE around each call. The arm counter
// tells a new capture from a mere re-read of what the drive already holds.
TEST_F(SignalCaptureSimTest, BlockingCaptureArmsWaitsAndReadsTheSixteenBlocksInOrder) {
  const uint16_t w = BuildSignalControlWord(0, 5, 0, false);
  uint16_t buf[kSignalSamples] = {};
  ASSERT_FALSE(CaptureSignal(1, w, false, buf));
  EXPECT_EQ(link_.models.signal->LastControl(), w);
  EXPECT_EQ(link_.models.signal->Arms(), 1);
  ExpectDriveSamples(buf, w);

  // Read again: no arm, the same samples.
  uint16_t again[kSignalSamples] = {};
  ASSERT_FALSE(CaptureSignal(1, w, true, again));
  EXPECT_EQ(link_.models.signal->Arms(), 1);
  ExpectDriveSamples(again, w);

  // BLDC mode records.
  const uint16_t wb = BuildSignalControlWord(w, 0, 1, true);
  // The new word is built on the previous one, 0x0501, and comes out as 0x0013: signal 0, period
  // code 1, BLDC flag and bit 0 set.
  ASSERT_FALSE(CaptureSignal(1, wb, false, buf));
  ExpectDriveSamples(buf, wb);
}

TEST_F(SignalCaptureSimTest, FailuresLeaveTheSamplesAsTheyWere) {
  const uint16_t w = BuildSignalControlWord(0, 2, 0, false);
  uint16_t buf[kSignalSamples];
  for (int k = 0; k < kSignalSamples; ++k)
    buf[k] = 0xABCD;
  // Blocks 0 to 8 have been read by the time block 9 is refused. The caller's buffer must still be
  // untouched, so samples may be handed over only after the last block.
  FailBlock(9);
  EXPECT_TRUE(CaptureSignal(1, w, false, buf));
  for (int k = 0; k < kSignalSamples; ++k)
    ASSERT_EQ(buf[k], 0xABCD) << k;

  // A drive that never completes: the time-out (shortened) fails it.
  link_.models.signal->SetNeverComplete(true);
  SignalCaptureOptions o;
  o.TimeoutMs = 150;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(CaptureSignal(1, w, false, buf, o));
  // Only the lower bound is checked: the call must not give up before its time-out, and a slow
  // test machine cannot break the check.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 150ms);
  EXPECT_EQ(buf[0], 0xABCD);

  // A silent drive fails the arm.
  sim::Fault f;
  f.kind = sim::Fault::Silence;
  f.count = -1;
  link_.drive.InjectFault(f);
  EXPECT_TRUE(CaptureSignal(1, w, false, buf, o));
  EXPECT_EQ(buf[0], 0xABCD);
}

// Adds a running scope acquisition to the simulated drive, so that a capture can be stepped by the
// engine's worker thread between scope polls.
class SignalStepTest : public SignalCaptureSimTest {
protected:
  void SetUp() override {
    // The base class opens the link first because the engine's link io needs it as soon as the
    // acquisition starts.
    SignalCaptureSimTest::SetUp();
    ScopeEngineOptions o;
    o.PeriodMs = 4;
    o.FirstDueMs = 0;
    o.ReopenPauseMs = 0;
    engine_ = std::make_unique<ScopeEngine>(MakeLinkScopeIo(), o);
    engine_->StartWorker();
    AcqStartParams p;
    p.Interface = 2;
    p.StartDelayTicks = 0;
    ASSERT_TRUE(engine_->Start(p));
  }
  void TearDown() override {
    // Shuts the engine down before the fixture's members are destroyed, while the link it polls
    // through still exists.
    if (engine_)
      engine_->Shutdown();
  }
  std::unique_ptr<ScopeEngine> engine_;
};

TEST_F(SignalStepTest, StepFormOnTheSamplingThreadReadsTheCaptureAlongsideTheScope) {
  SignalCaptureOptions o;
  // The capture is shared between this test, which queries it, and the hook, which the sampling
  // thread runs.
  auto cap = std::make_shared<BackgroundSignalCapture>(o);
  const uint16_t w = BuildSignalControlWord(0, 11, 0, false);
  // Prepare must come before the hook is set, since the sampling thread may call the hook at its
  // next step.
  cap->Prepare(1, w, false, 12345 * 1000);
  ASSERT_TRUE(engine_->SetStepHook(BackgroundSignalCapture::Hook(cap)));
  EXPECT_TRUE(cap->Pending());
  ASSERT_TRUE(WaitFor([&] { return cap->Done(); }));
  EXPECT_FALSE(cap->Pending());
  EXPECT_FALSE(engine_->StepHookSet());
  EXPECT_FALSE(engine_->ErrorRaised());
  EXPECT_EQ(cap->StartUs(), 12345000);
  EXPECT_EQ(cap->State(), 3);
  ExpectDriveSamples(cap->Samples(), w);
  EXPECT_EQ(link_.models.signal->Arms(), 1);
  // The scope kept sampling meanwhile.
  EXPECT_GT(engine_->Unread(), 0);

  // "Read Acq." during the run: no arm, x from 0.
  auto again = std::make_shared<BackgroundSignalCapture>(o);
  // With the read-only flag set the given start of 999 is ignored, as the drive's old samples have
  // no known place on the scope's time axis.
  again->Prepare(1, w, true, 999);
  ASSERT_TRUE(engine_->SetStepHook(BackgroundSignalCapture::Hook(again)));
  ASSERT_TRUE(WaitFor([&] { return again->Done(); }));
  EXPECT_EQ(again->StartUs(), 0);
  EXPECT_EQ(link_.models.signal->Arms(), 1);
  ExpectDriveSamples(again->Samples(), w);
}

TEST_F(SignalStepTest, AFailedBlockRaisesTheErrorAndStopCancelsAPendingCapture) {
  auto cap = std::make_shared<BackgroundSignalCapture>();
  cap->Prepare(1, BuildSignalControlWord(0, 1, 0, false), false, 0);
  FailBlock(4);
  ASSERT_TRUE(engine_->SetStepHook(BackgroundSignalCapture::Hook(cap)));
  ASSERT_TRUE(WaitFor([&] { return engine_->ErrorRaised(); }));
  // These checks follow without a further wait: once the error flag is seen, the capture must no
  // longer be pending and the hook must be gone.
  EXPECT_FALSE(cap->Pending());
  EXPECT_FALSE(cap->Done());
  EXPECT_FALSE(engine_->StepHookSet());
  // The state stays at 2, where the block reads failed. A completed capture ends at 3, and one
  // that still waits for the drive stands at 1.
  EXPECT_EQ(cap->State(), 2);
  engine_->Stop();

  // Stop while a capture waits on a drive that never completes: the hook is
  // gone, nothing more reaches the drive for it, the next run has no error.
  AcqStartParams p;
  p.Interface = 2;
  p.StartDelayTicks = 0;
  ASSERT_TRUE(engine_->Start(p));
  link_.models.signal->SetNeverComplete(true);
  auto hang = std::make_shared<BackgroundSignalCapture>();
  hang->Prepare(1, BuildSignalControlWord(0, 1, 0, false), false, 0);
  ASSERT_TRUE(engine_->SetStepHook(BackgroundSignalCapture::Hook(hang)));
  // State 1 means the capture is armed and waiting, so Stop really interrupts a capture in
  // progress and not one that has yet to begin.
  ASSERT_TRUE(WaitFor([&] { return hang->State() == 1; }));
  EXPECT_TRUE(engine_->Stop());
  EXPECT_FALSE(engine_->StepHookSet());
  const size_t journal = link_.drive.Journal().size();
  const int64_t steps = engine_->Steps();
  // The worker keeps stepping after Stop. Letting more than five steps pass gives a leftover hook
  // or poll the chance to send a request, which would lengthen the journal.
  ASSERT_TRUE(WaitFor([&] { return engine_->Steps() > steps + 5; }));
  EXPECT_EQ(link_.drive.Journal().size(), journal);
  EXPECT_FALSE(hang->Done());
  EXPECT_FALSE(engine_->SetStepHook(BackgroundSignalCapture::Hook(hang))); // no acquisition
}

// The hook on its own: set and cleared on the GUI thread while the sampling
// thread steps, with a failed poll not letting it run on.
class CountingIo : public ScopeDriveIo {
public:
  // Returning true reports a failed read. The block is zeroed in either case, so the engine never
  // sees uninitialised bytes.
  bool ReadSampleBlock(int, int, bool, uint8_t out[kAcqBlockBytes]) override {
    std::memset(out, 0, kAcqBlockBytes);
    return fail.load();
  }
  bool SwitchToHighSpeed() override { return false; }
  bool ReadFirmwareVersion(int, int32_t *) override { return false; }
  void WriteSampleMode(int, uint16_t) override {}
  void ReopenAtNormalRate() override {}
  // Atomic because the test thread sets it while the sampling thread reads it.
  std::atomic<bool> fail{false};
};

TEST(ScopeStepHook, RunsAfterEachPollUntilFinishedClearedOrStopped) {
  auto io = std::make_unique<CountingIo>();
  // The engine takes ownership of the io; this plain pointer stays usable for as long as the
  // engine lives.
  CountingIo *ioPtr = io.get();
  ScopeEngineOptions o;
  o.PeriodMs = 1;
  o.FirstDueMs = 0;
  ScopeEngine engine(std::move(io), o);
  engine.StartWorker();
  std::atomic<int> calls{0};
  auto counting = [&](int finishAt) {
    // finishAt is captured by value because the hook outlives the call that made it, while calls
    // is shared by reference so the test can read the count.
    return [&calls, finishAt] {
      return ++calls >= finishAt ? ScopeHookResult::Finished : ScopeHookResult::Continue;
    };
  };
  EXPECT_FALSE(engine.SetStepHook(counting(1000))); // no acquisition
  AcqStartParams p;
  p.StartDelayTicks = 0;
  ASSERT_TRUE(engine.Start(p));
  ASSERT_TRUE(engine.SetStepHook(counting(5)));
  ASSERT_TRUE(WaitFor([&] { return !engine.StepHookSet(); }));
  // At a 1 ms period this covers about ten steps, enough for a hook that was not dropped to raise
  // the count above 5.
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.load(), 5); // dropped once finished

  calls = 0;
  ASSERT_TRUE(engine.SetStepHook(counting(1 << 30)));
  ASSERT_TRUE(WaitFor([&] { return calls.load() > 3; }));
  EXPECT_TRUE(engine.ClearStepHook());
  // The count is read straight after ClearStepHook and must not change again, so no hook call may
  // still be running or start once that function has returned.
  const int after = calls.load();
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(calls.load(), after);

  // A failed sample read stops polling: the hook does not run on.
  calls = 0;
  ASSERT_TRUE(engine.SetStepHook(counting(1 << 30)));
  ioPtr->fail = true;
  ASSERT_TRUE(WaitFor([&] { return engine.ErrorRaised(); }));
  const int atFailure = calls.load();
  std::this_thread::sleep_for(10ms);
  // Allows for one call already under way when the error flag became visible.
  EXPECT_LE(calls.load(), atFailure + 1);
  engine.Stop();
  EXPECT_FALSE(engine.StepHookSet());

  // A failing hook raises the error flag like a failed read.
  ioPtr->fail = false;
  ASSERT_TRUE(engine.Start(p));
  // The hook's result feeds the same error path as a failed sample read: flag raised, polling
  // stopped, hook removed.
  ASSERT_TRUE(engine.SetStepHook([] { return ScopeHookResult::Failed; }));
  ASSERT_TRUE(WaitFor([&] { return engine.ErrorRaised(); }));
  EXPECT_FALSE(engine.Polling());
  EXPECT_FALSE(engine.StepHookSet());
  engine.Shutdown();
}

} // namespace
} // namespace tavrin
