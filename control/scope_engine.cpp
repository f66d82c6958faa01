/*
 * Carries the drive's sample blocks from the link to the chart and the recorder. On the sampling
 * thread Loop paces Step, and Step has Poll read, decode and time-stamp a block and push it into
 * the ring. On the GUI thread ScopeDrain empties the ring through ScopeEngine::Drain, which turns
 * samples into channel values. Start and Stop change the run number under the mutex, and a step
 * compares its own copy with it before its samples or its failure count. A failed poll only ends
 * the polling and raises the error flag; the drive is put back to normal by Stop. Samples left at
 * Stop stay in the ring until the next Start, so Finish must come before that.
 */
#include "control/scope_engine.h"

#include "control/poll.h"
#include "control/tuning_file.h"
#include "link/comm.h"
#include "link/le_bytes.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"

#include <bit>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tavrin {

namespace {

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

// --- Samples ------------------------------------------------------------------------

AcqSample DecodeAcqSample(const uint8_t in[kAcqSampleBytes]) {
  // Each field is read from its own byte offset, so the result does not depend on how the struct
  // is laid out. EncodeAcqSample uses the same offsets; change both together.
  AcqSample s;
  s.RefSpeed = GetLe<float>(in + 0);
  s.ActSpeed = GetLe<float>(in + 4);
  s.RefCurrent = GetLe<uint16_t>(in + 8);
  s.ActCurrent = GetLe<uint16_t>(in + 10);
  s.BusVoltage = GetLe<uint16_t>(in + 12);
  s.StallError = GetLe<int16_t>(in + 14);
  s.RefPosition = GetLe<int32_t>(in + 16);
  s.ActPosition = GetLe<int32_t>(in + 20);
  s.SpeedError = GetLe<int16_t>(in + 24);
  s.Tick = GetLe<uint16_t>(in + 26);
  return s;
}

void EncodeAcqSample(const AcqSample &s, uint8_t out[kAcqSampleBytes]) {
  PutLe(out + 0, s.RefSpeed);
  PutLe(out + 4, s.ActSpeed);
  PutLe(out + 8, s.RefCurrent);
  PutLe(out + 10, s.ActCurrent);
  PutLe(out + 12, s.BusVoltage);
  PutLe(out + 14, s.StallError);
  PutLe(out + 16, s.RefPosition);
  PutLe(out + 20, s.ActPosition);
  PutLe(out + 24, s.SpeedError);
  PutLe(out + 26, s.Tick);
}

bool DecodeAcqBlock(const uint8_t block[kAcqBlockBytes], AcqSample out[kAcqBlockSamples],
                    int *count) {
  // The count word follows the four samples, at offset 4 x 28 = 112, and ends the 114-byte block.
  // A count of 0 is a valid block that brings no samples.
  const uint16_t n = GetLe<uint16_t>(block + kAcqBlockSamples * kAcqSampleBytes);
  if (n > kAcqBlockSamples)
    return false;
  for (int i = 0; i < n; ++i)
    out[i] = DecodeAcqSample(block + i * kAcqSampleBytes);
  *count = n;
  return true;
}

void ScaleAcqSample(const AcqSample &s, bool currentTimesTen, double out[kScopeChannels]) {
  const double k = currentTimesTen ? 10.0 : 1.0;
  out[0] = s.RefSpeed;
  out[1] = s.ActSpeed;
  out[2] = s.RefCurrent * k;
  out[3] = s.ActCurrent * k;
  out[4] = s.BusVoltage;
  // The full int16 range gives -32768 / 100 = -327.68 to 32767 / 100 = 327.67, the axis limits of
  // this channel in ScopeChannelTable.
  out[5] = s.StallError / 100.0;
  out[6] = s.RefPosition;
  out[7] = s.ActPosition;
  // The int32 difference, wrapping as the drive's own arithmetic does.
  out[8] = static_cast<int32_t>(static_cast<uint32_t>(s.RefPosition) -
                                static_cast<uint32_t>(s.ActPosition));
  out[9] = s.SpeedError / 10.0;
}

// The rows stand in the order in which ScaleAcqSample fills its output: row 5 describes out[5]. A
// channel moved in one place must move in the other.
const ScopeChannelRow ScopeChannelTable[kScopeChannels] = {
    {"RefSpeed", {255, 0, 0}, {255, 48, 48}, -1500, 1500, 0, 1, "RPM", 0, 0, 1},
    {"RealSpeed", {0, 128, 0}, {0, 255, 0}, -1500, 1500, 0, 0, "RPM", 0, 0, 1},
    {"RefCurrent", {0, 0, 255}, {255, 255, 0}, 0, 8000, 0, 1, "mAmps", 1, 0, 1},
    {"RealCurrent", {128, 0, 0}, {255, 128, 64}, 0, 8000, 0, 0, "mAmps", 1, 0, 1},
    {"Vbus", {128, 0, 128}, {255, 0, 255}, 0, 400, 0, 0, "Volts", 0, -2, 0},
    {"Mot Stall Act Error", {0, 0, 128}, {0, 128, 255}, -327.68, 327.67, 0, 0, "Rad", 0, -2, 0},
    {"RefPosition", {0, 128, 128}, {0, 255, 255}, 0, 655360, 0, 1, "I.U.", 1, -4, 0},
    {"RealPosition", {0, 0, 0}, {255, 255, 255}, 0, 655360, 0, 0, "I.U.", 1, -4, 0},
    {"Following Error", {255, 0, 255}, {255, 128, 192}, -1000, 1000, 0, 1, "I.U.", 0, -4.3, 0},
    {"Err_Speed", {255, 0, 255}, {255, 128, 192}, -1500, 1500, 0, 1, "RPM", 0, 0, 1},
};

int64_t AcqClock::Next(uint16_t tick) {
  if (first_) {
    first_ = false;
    timeMs_ = 0;
  } else {
    // The cast back to 16 bits makes a wrapped tick count forward: from 65534 to 3 is 5 ticks, so
    // 20 ms. Whole turns of 65536 ticks between two samples do not show in the difference.
    timeMs_ += static_cast<int64_t>(static_cast<uint16_t>(tick - lastTick_)) * kAcqTickMs;
  }
  lastTick_ = tick;
  return timeMs_;
}

// --- Ring ---------------------------------------------------------------------------

void AcqRing::Reset() {
  write_.store(0, std::memory_order_release);
  read_.store(0, std::memory_order_release);
}

bool AcqRing::Full() const {
  const uint32_t w = write_.load(std::memory_order_relaxed);
  // Equal indices mean an empty ring, so one entry has to stay unused. With write at 5 and read at
  // 6 the ring holds 1023 entries and is full.
  return (w + 1) % kAcqRingSize == read_.load(std::memory_order_acquire);
}

bool AcqRing::Push(const AcqSample &s, int64_t timeMs) {
  const uint32_t w = write_.load(std::memory_order_relaxed); // this side's own index
  const uint32_t next = (w + 1) % kAcqRingSize;
  if (next == read_.load(std::memory_order_acquire))
    return false;
  // The indices name the last entry used, not the next free one, so the first sample after a Reset
  // goes to entry 1.
  entries_[next] = s;
  times_[next] = timeMs;
  write_.store(next, std::memory_order_release);
  return true;
}

bool AcqRing::Pop(AcqSample &s, int64_t &timeMs) {
  const uint32_t r = read_.load(std::memory_order_relaxed);
  if (r == write_.load(std::memory_order_acquire))
    return false;
  const uint32_t next = (r + 1) % kAcqRingSize;
  s = entries_[next];
  timeMs = times_[next];
  // Moved on only after both copies are made: once the producer sees the new index it may
  // overwrite this entry.
  read_.store(next, std::memory_order_release);
  return true;
}

int AcqRing::Unread() const {
  const uint32_t w = write_.load(std::memory_order_acquire);
  const uint32_t r = read_.load(std::memory_order_acquire);
  // Adding the ring size first keeps the unsigned difference from going below zero: write 2 and
  // read 1020 give 2 + 1024 - 1020 = 6.
  return static_cast<int>((w + kAcqRingSize - r) % kAcqRingSize);
}

// --- Memory guard -------------------------------------------------------------------

int MemoryLoadFromMeminfo(const std::string &text) {
  std::istringstream in(text);
  std::string key;
  // The first three start at -1 to tell a missing line from a value of 0. Buffers and cached are
  // only added to free, so 0 does for a missing one.
  long long total = -1, available = -1, free = -1, buffers = 0, cached = 0;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream l(line);
    long long kb = 0;
    if (!(l >> key >> kb))
      continue;
    if (key == "MemTotal:")
      total = kb;
    else if (key == "MemAvailable:")
      available = kb;
    else if (key == "MemFree:")
      free = kb;
    else if (key == "Buffers:")
      buffers = kb;
    else if (key == "Cached:")
      cached = kb;
  }
  if (available < 0 && free >= 0)
    available = free + buffers + cached; // kernels before 3.14
  if (total <= 0 || available < 0)
    return -1;
  if (available > total)
    available = total;
  // The division rounds down: 8000 kB in total with 100 kB available is 98.75, returned as 98 and
  // thus still below kMemoryLoadLimit.
  return static_cast<int>(100 * (total - available) / total);
}

int ReadMemoryLoad(const std::string &path) {
  std::ifstream f(path);
  if (!f)
    return -1;
  std::stringstream ss;
  ss << f.rdbuf();
  return MemoryLoadFromMeminfo(ss.str());
}

// --- The drive over the program's link ------------------------------------------------

namespace {

class LinkScopeIo final : public ScopeDriveIo {
public:
  bool ReadSampleBlock(int node, int iface, bool streamed, uint8_t out[kAcqBlockBytes]) override {
    if (iface == 3) {
      if (SdoUploadSegmented(node, kAcqBlockRegister, 0, streamed ? 1 : 0) != 0)
        return true;
      // SdoBlock is this thread's own; a short upload is a failure.
      if (SdoBlockLength < kAcqBlockBytes)
        return true;
      std::memcpy(out, SdoBlock, kAcqBlockBytes);
      return false;
    }
    return ReadObj(node, Row::Feedback_Performance_Samples, out);
  }

  bool SwitchToHighSpeed() override {
    uint8_t block[kAcqBlockBytes] = {};
    PutLe(block, kSampleModeHighSpeed);
    // No transaction of the GUI between the broadcast and the reopen.
    const std::lock_guard<std::mutex> link(CommBusyFlag);
    AbortRetries = true;
    WriteNWordsUnlocked(0, kAcqBlockRegister, kAcqBlockRegisters, block); // no reply
    AbortRetries = false;
    // The frame must be out on the line before the port closes: its bytes at
    // the normal rate (10 bits each) and a margin.
    constexpr int kFrameBytes = 9 + 2 * kAcqBlockRegisters;
    // The frame is 9 + 114 = 123 bytes, or 1230 bits. The division drops the fraction of a
    // millisecond, which the added 5 ms covers.
    SleepMs(kFrameBytes * 10 * 1000 / kServiceBaudRate + 5);
    DisconnectPort();
    return ConnectPortAtRate(kHighSpeedBaudRate) != 0;
  }

  bool ReadFirmwareVersion(int node, int32_t *version) override {
    // The object is read into a 16-bit local and then widened, so the upper half of the result is
    // 0. The caller's value stays untouched on failure.
    uint16_t v = 0;
    if (ReadObj(node, Row::Firmware_Version, &v))
      return true;
    *version = v;
    return false;
  }

  void WriteSampleMode(int node, uint16_t mode) override {
    uint8_t block[kAcqBlockBytes] = {};
    PutLe(block, mode);
    AbortRetries = true;
    WriteObj(node, Row::Feedback_Performance_Samples, block);
    AbortRetries = false;
  }

  void ReopenAtNormalRate() override {
    // One hold of the lock spans the close, the pause and the reopen, so that no transaction that
    // takes the lock meets a closed port.
    const std::lock_guard<std::mutex> link(CommBusyFlag);
    DisconnectPort();
    SleepMs(100);
    ConnectPort(); // the service interface opens at its normal rate
  }
};

} // namespace

std::unique_ptr<ScopeDriveIo> MakeLinkScopeIo() { return std::make_unique<LinkScopeIo>(); }

// --- Engine -------------------------------------------------------------------------

ScopeEngine::ScopeEngine(std::unique_ptr<ScopeDriveIo> io, ScopeEngineOptions options)
    : io_(std::move(io)), options_(options), drainBuf_(kAcqRingSize) {}

// The sampling thread runs on this object's members, so it must be joined before they are
// destroyed.
ScopeEngine::~ScopeEngine() { Shutdown(); }

void ScopeEngine::StartWorker() {
  std::lock_guard<std::mutex> lock(m_);
  if (worker_.joinable() || quit_)
    return;
  worker_ = std::thread([this] { Loop(); });
}

void ScopeEngine::Shutdown() {
  // Stop comes before the quit flag, while the thread can still finish its step. The join below
  // has no time limit, so it lasts as long as a step that outlived Stop's wait.
  if (scopeRunning_.load())
    Stop();
  {
    std::lock_guard<std::mutex> lock(m_);
    quit_ = true;
  }
  cv_.notify_all();
  if (worker_.joinable())
    worker_.join();
}

void ScopeEngine::Loop() {
  using Clock = std::chrono::steady_clock;
  // At least 1 ms, because the catch-up below divides by the period.
  const auto period = std::chrono::milliseconds(options_.PeriodMs > 0 ? options_.PeriodMs : 1);
  auto next = Clock::now() + std::chrono::milliseconds(options_.FirstDueMs);
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(m_);
      // The same condition variable also signals the end of a step. The predicate keeps such a
      // wake-up from ending the wait; only the due time or quit_ does.
      if (cv_.wait_until(lock, next, [this] { return quit_; }))
        return;
    }
    Step();
    next += period;
    const auto now = Clock::now();
    if (next <= now) // periods missed by a long step are skipped, not caught up
      next += ((now - next) / period + 1) * period;
  }
}

bool ScopeEngine::StillRunning(uint32_t run) const {
  // Takes no mutex, so Poll can ask between samples. Both tests are needed: after a stop and a new
  // start running_ is true again, but the run number differs.
  return running_.load(std::memory_order_acquire) &&
         runAtomic_.load(std::memory_order_acquire) == run;
}

void ScopeEngine::Step() {
  uint32_t run;
  AcqStartParams p;
  bool polling;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (busy_ || quit_)
      return;
    // The mutex is held only for this snapshot, not during the transaction. busy_ stands in for
    // it, and it is what Start, Stop and the hook calls wait on.
    busy_ = true;
    run = run_;
    p = params_;
    polling = running_.load();
  }
  if (run != stepRun_) { // a new run: this thread's own state starts afresh
    stepRun_ = run;
    startDelay_ = p.StartDelayTicks;
    highSpeedDone_ = false;
    clock_.Reset();
  }
  if (polling) {
    // The delay counts steps: with 20, steps 1 to 20 count down and step 21 makes the first poll.
    if (startDelay_ > 0) {
      --startDelay_;
    } else if (Poll(run, p)) {
      std::lock_guard<std::mutex> lock(m_);
      if (run_ == run && running_.load()) { // a late failure of an earlier run is dropped
        running_ = false;
        error_ = true;
      }
    }
  }
  ScopeStepHook hook;
  uint32_t gen = 0;
  if (polling) {
    std::lock_guard<std::mutex> lock(m_);
    // Polling is already on during the start delay, so a hook runs in those steps too. After a
    // failed poll running_ is false and the hook is not called.
    if (hook_ && hookRun_ == run && run_ == run && running_.load()) {
      hook = hook_; // a copy: a Clear that gives up waiting may reset hook_
      gen = hookGen_;
    }
  }
  if (hook) {
    // Called without the mutex but with busy_ set. A hook must not call Start, Stop, SetStepHook
    // or ClearStepHook, which would wait for this very step to end.
    const ScopeHookResult r = hook();
    if (r != ScopeHookResult::Continue) {
      std::lock_guard<std::mutex> lock(m_);
      // The run number alone is not enough: replacing the hook within one acquisition leaves run_
      // as it is and changes only the generation.
      if (hookGen_ == gen && run_ == run) { // a late result of an earlier hook is dropped
        hook_ = nullptr;
        hookSet_.store(false, std::memory_order_release);
        if (r == ScopeHookResult::Failed && running_.load()) {
          running_ = false;
          error_ = true;
        }
      }
    }
  }
  steps_.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(m_);
    // Cleared only after the results of the poll and the hook are booked, so an idle thread has
    // nothing outstanding.
    busy_ = false;
  }
  cv_.notify_all();
}

bool ScopeEngine::Poll(uint32_t run, const AcqStartParams &p) {
  // The Hi Speed choice has two meanings: over CAN it asks for a streamed upload at every read, on
  // interface 0 it switches the port rate once.
  const bool overCan = p.Interface == 3;
  if (!overCan && p.Interface == 0 && p.HiSpeed && !highSpeedDone_) {
    // Set before the firmware test, so the switch is considered once per run, whatever comes of
    // it.
    highSpeedDone_ = true;
    // Only the low 12 bits count: 0x1292 gives 0x292 = 658 and switches, 0x1291 gives 657 and
    // stays at the normal rate.
    if ((p.FirmwareVersion & 0xFFF) >= kHighSpeedMinFirmware) {
      const bool reopenFailed = io_->SwitchToHighSpeed();
      if (!StillRunning(run))
        return false;
      highSpeed_ = true;
      SleepMs(options_.HighSpeedPauseMs);
      int32_t version = 0;
      if (reopenFailed || io_->ReadFirmwareVersion(p.Node, &version))
        return true;
      firmwareRead_ = version;
    }
  }
  uint8_t block[kAcqBlockBytes];
  if (io_->ReadSampleBlock(p.Node, p.Interface, overCan && p.HiSpeed, block))
    return true;
  AcqSample samples[kAcqBlockSamples];
  int count = 0;
  if (!DecodeAcqBlock(block, samples, &count))
    return true;
  for (int i = 0; i < count; ++i) {
    if (!StillRunning(run))
      return false; // stopped meanwhile: the block is not this acquisition's any more
    const int64_t t = clock_.Next(samples[i].Tick);
    // A full ring holds the thread here instead of losing the sample. The time was taken once,
    // before the retries.
    while (!ring_.Push(samples[i], t)) {
      if (!StillRunning(run))
        return false; // nobody drains a stopped acquisition
      SleepMs(1);
      overflow_.fetch_add(1);
    }
  }
  return false;
}

bool ScopeEngine::WaitIdle(std::unique_lock<std::mutex> &lock) {
  // The wait gives the mutex up, so that the step can book its result and clear busy_. On a
  // timeout it returns false with the mutex held again and the step still running.
  return cv_.wait_for(lock, std::chrono::milliseconds(options_.IdleWaitMs),
                      [this] { return !busy_; });
}

bool ScopeEngine::SetStepHook(ScopeStepHook hook) {
  std::unique_lock<std::mutex> lock(m_);
  if (quit_ || !hook || !running_.load() || !WaitIdle(lock))
    return false;
  hook_ = std::move(hook);
  hookRun_ = run_;
  ++hookGen_;
  hookSet_.store(true, std::memory_order_release);
  return true;
}

bool ScopeEngine::ClearStepHook() {
  std::unique_lock<std::mutex> lock(m_);
  const bool idle = WaitIdle(lock);
  hook_ = nullptr;
  ++hookGen_; // a call still running belongs to no hook any more
  hookSet_.store(false, std::memory_order_release);
  return idle;
}

bool ScopeEngine::Start(const AcqStartParams &params) {
  std::unique_lock<std::mutex> lock(m_);
  if (quit_ || !WaitIdle(lock))
    return false;
  ring_.Reset();
  params_ = params;
  ++run_;
  runAtomic_ = run_;
  error_ = false;
  highSpeed_ = false;
  firmwareRead_ = -1;
  // The whole change is made under the mutex, so the next step sees the new run number, parameters
  // and running flag together.
  running_ = true;
  scopeRunning_ = true;
  ScopeAcquisitionRunning = true;
  return true;
}

bool ScopeEngine::Stop() {
  bool idle;
  bool wasRunning;
  AcqStartParams p;
  {
    std::unique_lock<std::mutex> lock(m_);
    wasRunning = scopeRunning_.load();
    // Must come before the wait: a step held up by a full ring leaves only when StillRunning turns
    // false, and the GUI thread that would drain the ring is waiting here.
    running_ = false;
    ++run_; // whatever a step still brings belongs to no acquisition
    runAtomic_ = run_;
    hook_ = nullptr; // the hook belonged to this acquisition
    ++hookGen_;
    hookSet_.store(false, std::memory_order_release);
    p = params_;
    idle = WaitIdle(lock);
  }
  scopeRunning_ = false;
  if (wasRunning) {
    io_->WriteSampleMode(p.Node, kSampleModeNormal);
    // Depends on the choice, not on whether the switch took place, so the port is also reopened
    // when the firmware was too old for the high rate.
    if (p.Interface == 0 && p.HiSpeed)
      io_->ReopenAtNormalRate();
  }
  highSpeed_ = false;
  // Cleared after the drive and the port are back to normal; until then a tick of the main poll
  // stays thinned out.
  ScopeAcquisitionRunning = false;
  error_ = false;
  return idle;
}

int ScopeEngine::Drain(int maxSamples, bool currentTimesTen, const ScopePointSink &sink) {
  int taken = 0, n = 0;
  AcqSample s;
  int64_t t;
  // The limit is tested before Pop, since an entry taken out cannot be put back.
  while (taken < maxSamples && ring_.Pop(s, t)) {
    ScopePoint &pt = drainBuf_[static_cast<size_t>(n++)];
    pt.TimeMs = static_cast<double>(t);
    ScaleAcqSample(s, currentTimesTen, pt.Value);
    ++taken;
    if (n == static_cast<int>(drainBuf_.size())) {
      // Without a sink the samples are still taken out and counted, but go nowhere.
      const bool more = !sink || sink(drainBuf_.data(), n);
      n = 0;
      if (!more)
        return taken;
    }
  }
  if (n > 0 && sink)
    sink(drainBuf_.data(), n);
  return taken;
}

bool ScopeAutoScrollRange(int64_t t, int32_t timeFrame, double axisMax, double *min,
                          double *max) {
  if (t <= timeFrame || static_cast<double>(t) <= axisMax)
    return false;
  // Leaves a tenth of the width free ahead of the newest sample: t = 10500, a frame of 10000 and
  // an axis maximum of 10000 give the range 1500 to 11500.
  const int64_t newMax = t + timeFrame / 10;
  *max = static_cast<double>(newMax);
  *min = static_cast<double>(newMax - timeFrame);
  return true;
}

// --- Drain step -----------------------------------------------------------------------

ScopeDrain::ScopeDrain(ScopeEngine &engine, MemoryLoadSource memoryLoad)
    : engine_(engine), memoryLoad_(std::move(memoryLoad)) {
  // An empty source is replaced here, so Step can call it without a test.
  if (!memoryLoad_)
    memoryLoad_ = [] { return ReadMemoryLoad(); };
}

void ScopeDrain::Reset(TuningRecorder *recorder) {
  // The recorder is borrowed, not owned: it must live as long as Step or Finish may still use it.
  recorder_ = recorder;
  memoryCalls_ = 0;
  refreshCalls_ = 0;
  lastTime_ = 0;
  stopped_ = false;
}

bool ScopeDrain::DrainInto(ScopeDrainResult &res, bool currentTimesTen,
                           const ScopePointSink &chart, int maxSamples) {
  bool fileFailed = false;
  res.Drained = engine_.Drain(maxSamples, currentTimesTen, [&](const ScopePoint *pts, int n) {
    if (chart)
      chart(pts, n);
    // Drain passes no empty batch, so n - 1 is a valid index. With nothing drained the time of the
    // last sample seen stays.
    lastTime_ = static_cast<int64_t>(pts[n - 1].TimeMs);
    if (recorder_ && recorder_->IsOpen()) // a closed recording takes nothing more
      for (int i = 0; i < n; ++i)
        if (!recorder_->WriteSample(pts[i].TimeMs, pts[i].Value)) {
          // Kept apart because Drain returns only a count. The chart already has the whole batch,
          // while the file lacks the failed record and those after it.
          fileFailed = true;
          return false;
        }
    return true;
  });
  res.LastTimeMs = lastTime_;
  res.Unread = engine_.Unread();
  res.Overflow = engine_.OverflowCount();
  return !fileFailed;
}

ScopeDrainResult ScopeDrain::Finish(bool currentTimesTen, const ScopePointSink &chart) {
  ScopeDrainResult res;
  if (stopped_)
    return res;
  stopped_ = true;
  if (!DrainInto(res, currentTimesTen, chart, kAcqRingSize)) {
    res.Stop = ScopeDrainResult::StopReason::FileError;
    // The recorder cannot be null here, as DrainInto fails only after a write to an open one.
    res.Text = recorder_->Error();
  }
  return res;
}

ScopeDrainResult ScopeDrain::Step(bool currentTimesTen, const ScopePointSink &chart,
                                  int maxSamples) {
  ScopeDrainResult res;
  if (stopped_)
    return res;
  using Stop = ScopeDrainResult::StopReason;
  auto stop = [&](Stop why, std::string text) {
    stopped_ = true;
    res.Stop = why;
    res.Text = std::move(text);
  };
  // A read failure ends the acquisition, after the samples read before it.
  const bool readFailed = engine_.ErrorRaised();
  // The error flag was read before this drain, so a failure raised meanwhile waits for the next
  // call. A file error is reported first, since a result has room for one reason.
  if (!DrainInto(res, currentTimesTen, chart, maxSamples)) {
    stop(Stop::FileError, recorder_->Error());
    return res;
  }
  if (readFailed) {
    stop(Stop::ReadFailed, kMsgAcqReadFailed);
    return res;
  }
  if (++memoryCalls_ >= 200) {
    memoryCalls_ = 0;
    // An unknown load is -1 and so below the limit: the acquisition goes on when the load cannot
    // be told.
    if (memoryLoad_() >= kMemoryLoadLimit) {
      stop(Stop::OutOfMemory, kMsgOutOfMemory);
      return res;
    }
  }
  // Tested before counting: calls 1 to 40 bring the counter to 40, call 41 refreshes and sets it
  // to 0, and the next refresh is at call 82.
  if (refreshCalls_ >= 40) {
    refreshCalls_ = 0;
    res.Refresh = true;
    if (recorder_ && recorder_->IsOpen() &&
        !recorder_->RollIfDue(static_cast<double>(lastTime_))) {
      stop(Stop::FileError, recorder_->Error());
      return res;
    }
  } else {
    ++refreshCalls_;
  }
  return res;
}

} // namespace tavrin
