#pragma once
// The oscilloscope's acquisition engine: the drive's sample block and its
// channel values, the ring between the sampling thread and the GUI thread,
// the sampling thread itself (a 16 ms step on the monotonic clock), the start
// and stop of an acquisition, the high serial rate of the service interface,
// the drain on the GUI thread and the memory guard.
//
// Threads: ScopeEngine owns one dedicated sampling thread (StartWorker with
// the main window, Shutdown at exit, before the link closes). Every other
// member function runs on the GUI thread. The two share only the ring (one
// producer, one consumer, each index published with release ordering after
// its entry is complete and loaded with acquire ordering) and atomic flags;
// everything the sampling thread needs from the settings and the window (the
// interface, the node, the Hi Speed choice, the firmware version) is handed
// to it by value at Start, and it changes no setting and reads no widget.
//
// Start and Stop are a handshake with the sampling thread: Stop waits, for a
// bounded time, until the thread is between two steps; every Start and Stop
// begins a new run number, and a step that still finishes for an earlier run
// (a transaction that outlasted the wait) has its samples and its failure
// discarded. Start resets the ring only while the thread is idle.
//
// Step hook: a further step of the GUI's (the background signal capture)
// that the sampling thread runs after each poll of one acquisition. It is set
// on the GUI thread through the same handshake (only while the thread is
// idle, under the engine's mutex) and dropped there by ClearStepHook and Stop
// (under the mutex; a step calls its own copy of the hook). It belongs to
// the run it was set in, and the result of a call that outlasted a clear or
// a stop is discarded like a late block.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin {

constexpr int kScopeChannels = 10;
constexpr int kAcqSampleBytes = 28;
constexpr int kAcqBlockSamples = 4;
constexpr int kAcqBlockBytes = 114; // four samples and their count
constexpr int kAcqBlockRegisters = 57;
constexpr int kAcqBlockRegister = 0x2440;
constexpr int kAcqRingSize = 1024;
constexpr int kAcqStartDelayTicks = 20; // 320 ms
constexpr int kAcqTickMs = 4;
constexpr int kAcqPeriodMs = 16;
constexpr int kAcqFirstDueMs = 100;
// Firmware (low 12 bits of Firmware_Version) from which the service interface
// has the high sampling rate, and that rate.
constexpr int kHighSpeedMinFirmware = 658; // 0x292
constexpr int32_t kHighSpeedBaudRate = 460800;
// Sampling-mode words written at the start of the block.
constexpr uint16_t kSampleModeNormal = 0;
constexpr uint16_t kSampleModeHighSpeed = 2;
// Bit of LastDriveRegisterExt: the currents are in tenths (shown x 10).
constexpr uint32_t kCurrentTimesTenBit = 1u << 14;
// Memory load (percent) at which the drain stops the acquisition.
constexpr int kMemoryLoadLimit = 99;

// Texts of the acquisition's stops.
inline constexpr const char *kMsgAcqReadFailed =
    "Unable to read data from drive! Acquisition Aborted!";
inline constexpr const char *kMsgOutOfMemory = "The system ran out of memory. Acquisition stopped!";

// One sample as the drive's block holds it (28 bytes, little-endian).
struct AcqSample {
  float RefSpeed = 0;      // channel 0
  float ActSpeed = 0;      // channel 1
  uint16_t RefCurrent = 0; // channel 2 (x 10 with kCurrentTimesTenBit)
  uint16_t ActCurrent = 0; // channel 3 (likewise)
  uint16_t BusVoltage = 0; // channel 4
  int16_t StallError = 0;  // channel 5, / 100
  int32_t RefPosition = 0; // channel 6
  int32_t ActPosition = 0; // channel 7; channel 8 = RefPosition - ActPosition
  int16_t SpeedError = 0;  // channel 9, / 10
  uint16_t Tick = 0;       // 4 ms per tick
};

AcqSample DecodeAcqSample(const uint8_t in[kAcqSampleBytes]);
void EncodeAcqSample(const AcqSample &s, uint8_t out[kAcqSampleBytes]);
// The samples of a block read from the drive; false (nothing taken) when its
// count is above 4: a damaged block.
bool DecodeAcqBlock(const uint8_t block[kAcqBlockBytes], AcqSample out[kAcqBlockSamples],
                    int *count);
// The ten channel values of a sample.
void ScaleAcqSample(const AcqSample &s, bool currentTimesTen, double out[kScopeChannels]);

// The chart's channels: series, colours and their value axes.
struct ScopeChannelRow {
  const char *Title;
  uint8_t Light[3]; // light and classic themes, red, green, blue
  uint8_t Dark[3];
  double Min, Max;
  uint8_t Stairs;
  uint8_t AxisVisible;
  const char *AxisTitle;
  uint8_t OtherSide;
  double PositionPercent;
  uint8_t Active;
};
extern const ScopeChannelRow ScopeChannelTable[kScopeChannels];

// Sample times from the drive's 16-bit tick: the first sample of an
// acquisition is at 0 ms whatever its tick; each later one adds the ticks
// passed (modulo 65536) x 4 ms.
class AcqClock {
public:
  void Reset() { first_ = true; }
  int64_t Next(uint16_t tick);
  int64_t TimeMs() const { return timeMs_; }

private:
  bool first_ = true;
  int64_t timeMs_ = 0;
  uint16_t lastTick_ = 0;
};

// One producer, one consumer; at most kAcqRingSize - 1 unread entries.
class AcqRing {
public:
  // Both indices to 0. Only while neither side uses the ring.
  void Reset();
  bool Full() const;
  // Producer: false (nothing written) when full.
  bool Push(const AcqSample &s, int64_t timeMs);
  // Consumer: false when empty.
  bool Pop(AcqSample &s, int64_t &timeMs);
  int Unread() const;

private:
  AcqSample entries_[kAcqRingSize];
  int64_t times_[kAcqRingSize] = {};
  std::atomic<uint32_t> write_{0}; // last entry written
  std::atomic<uint32_t> read_{0};  // last entry drained
};

// --- Memory guard -------------------------------------------------------------
// Memory load in percent from the text of /proc/meminfo: 100 x (MemTotal -
// MemAvailable) / MemTotal; -1 when the text does not tell.
int MemoryLoadFromMeminfo(const std::string &text);
// The same from the file (default /proc/meminfo); -1 when unreadable.
int ReadMemoryLoad(const std::string &path = "/proc/meminfo");
using MemoryLoadSource = std::function<int()>;

// --- The drive as the sampling thread uses it ----------------------------------------
class ScopeDriveIo {
public:
  virtual ~ScopeDriveIo() = default;
  // Sampling thread. Reads Feedback_Performance_Samples over interface
  // `iface` (3: CAN, an SDO upload, streamed when asked): the block by value
  // into `out`. True on failure.
  virtual bool ReadSampleBlock(int node, int iface, bool streamed,
                               uint8_t out[kAcqBlockBytes]) = 0;
  // Sampling thread: broadcast of the mode word 2 (one attempt, no reply) and
  // the reopen of the service port at kHighSpeedBaudRate, under one hold of
  // the link lock. True when the port did not reopen.
  virtual bool SwitchToHighSpeed() = 0;
  // Sampling thread: Firmware_Version. True on failure.
  virtual bool ReadFirmwareVersion(int node, int32_t *version) = 0;
  // GUI thread, at a stop: the mode word to the drive, one attempt, failure
  // ignored; then the service port back at its normal rate.
  virtual void WriteSampleMode(int node, uint16_t mode) = 0;
  virtual void ReopenAtNormalRate() = 0;
};
// Over the program's link (ReadObj, SdoUploadSegmented, WriteObj, the
// broadcast write, DisconnectPort / ConnectPort).
std::unique_ptr<ScopeDriveIo> MakeLinkScopeIo();

// What an acquisition needs, taken at its start (GUI thread).
struct AcqStartParams {
  int Interface = 0;           // Config.Interface
  int Node = 1;                // ActiveNodeId
  bool HiSpeed = false;        // Hi Speed shown and ticked
  int32_t FirmwareVersion = 0; // as read at connect
  int StartDelayTicks = kAcqStartDelayTicks;
};

struct ScopeEngineOptions {
  int PeriodMs = kAcqPeriodMs;
  int FirstDueMs = kAcqFirstDueMs;
  // Longest wait of Start and Stop for the sampling thread to become idle.
  int IdleWaitMs = 3000;
  // Pause between closing and reopening the service port at a stop.
  int ReopenPauseMs = 100;
  // Pause after the switch to the high rate.
  int HighSpeedPauseMs = 10;
};

// What a step hook tells the sampling thread after one call.
enum class ScopeHookResult {
  Continue, // call again at the next step
  Finished, // done: the hook is dropped
  Failed,   // the hook is dropped and the error flag raised (as a failed read)
};
using ScopeStepHook = std::function<ScopeHookResult()>;

// One drained sample: its time and channel values.
struct ScopePoint {
  double TimeMs = 0;
  double Value[kScopeChannels] = {};
};
// Takes a batch of drained samples in order; false stops the drain (the
// entries after the batch stay in the ring).
using ScopePointSink = std::function<bool(const ScopePoint *points, int n)>;

class ScopeEngine {
public:
  explicit ScopeEngine(std::unique_ptr<ScopeDriveIo> io, ScopeEngineOptions options = {});
  ~ScopeEngine(); // Shutdown
  ScopeEngine(const ScopeEngine &) = delete;
  ScopeEngine &operator=(const ScopeEngine &) = delete;

  // Starts the sampling thread (first step after FirstDueMs). Once.
  void StartWorker();
  // Stops a running acquisition (Stop: mode word 0 to the drive) and joins
  // the sampling thread. Call before the link closes. Idempotent.
  void Shutdown();

  // Starts an acquisition: clears the error flag, resets the ring and the
  // sample clock, and sets the start delay. False (nothing changed) when the
  // sampling thread did not become idle within IdleWaitMs or is shut down.
  bool Start(const AcqStartParams &params);
  // Ends the acquisition: no further sample enters the ring, the thread is
  // waited for (bounded), the drive gets the mode word 0 and the service port
  // its normal rate back (when the Hi Speed choice was made), the error flag
  // is cleared. Nothing is sent when no acquisition ran. Returns whether the
  // thread was idle in time (its late results are discarded either way).
  bool Stop();

  // An acquisition runs (Start .. Stop; ScopeRunning).
  bool Running() const { return scopeRunning_.load(); }
  // The sampling thread polls samples (AcqRunning): cleared by a failure.
  bool Polling() const { return running_.load(); }
  // A sample read failed (AcqError); cleared by Start and Stop.
  bool ErrorRaised() const { return error_.load(); }

  // Runs `hook` on the sampling thread after each poll of the current
  // acquisition, until it finishes or fails or the acquisition stops. False
  // (nothing set) when no acquisition polls or the thread was not idle within
  // IdleWaitMs. Replaces an earlier hook.
  bool SetStepHook(ScopeStepHook hook);
  // Drops the hook. True when the thread was idle in time: the hook is not
  // running and will not run again; false when a call of it may still be
  // finishing (its result is then discarded).
  bool ClearStepHook();
  // A hook is set (not yet finished, failed or dropped).
  bool StepHookSet() const { return hookSet_.load(std::memory_order_acquire); }

  // GUI thread: up to maxSamples entries out of the ring, in order, scaled,
  // to `sink` in batches. Returns the number taken out of the ring.
  int Drain(int maxSamples, bool currentTimesTen, const ScopePointSink &sink);
  int Unread() const { return ring_.Unread(); }
  // Waits of the sampling thread on a full ring, 1 ms each (never reset).
  int64_t OverflowCount() const { return overflow_.load(); }
  // The service port runs at the high rate for this acquisition.
  bool HighSpeedActive() const { return highSpeed_.load(); }
  // Firmware_Version as read after the switch to the high rate; -1 before.
  int32_t FirmwareVersionRead() const { return firmwareRead_.load(); }
  // Sampling steps run so far (for tests and the diagnostic labels).
  int64_t Steps() const { return steps_.load(); }

private:
  void Loop();
  void Step();
  // One acquisition step: true on failure.
  bool Poll(uint32_t run, const AcqStartParams &p);
  bool StillRunning(uint32_t run) const;
  bool WaitIdle(std::unique_lock<std::mutex> &lock);

  std::unique_ptr<ScopeDriveIo> io_;
  const ScopeEngineOptions options_;
  AcqRing ring_;

  std::mutex m_;
  std::condition_variable cv_;
  bool busy_ = false; // a step runs (under m_)
  bool quit_ = false; // under m_
  uint32_t run_ = 0;  // under m_; mirrored in runAtomic_
  AcqStartParams params_; // under m_
  ScopeStepHook hook_;     // under m_; a step calls its own copy
  uint32_t hookRun_ = 0;   // under m_: the run the hook belongs to
  uint32_t hookGen_ = 0;   // under m_: one more at every set, clear and stop
  std::thread worker_;

  std::atomic<uint32_t> runAtomic_{0};
  std::atomic<bool> running_{false};
  std::atomic<bool> error_{false};
  std::atomic<bool> scopeRunning_{false};
  std::atomic<bool> highSpeed_{false};
  std::atomic<int64_t> overflow_{0};
  std::atomic<int32_t> firmwareRead_{-1};
  std::atomic<int64_t> steps_{0};
  std::atomic<bool> hookSet_{false};

  // Sampling thread only.
  uint32_t stepRun_ = 0;
  int startDelay_ = 0;
  bool highSpeedDone_ = false;
  AcqClock clock_;

  // GUI thread only.
  std::vector<ScopePoint> drainBuf_;
};

// The auto-scroll of the drain's refresh: when the newest time t (ms) lies
// beyond the visible window's width and beyond the bottom axis' maximum, the
// new axis range is [max - timeFrame, max] with max = t + timeFrame / 10
// (integer division); false (range unchanged) otherwise.
bool ScopeAutoScrollRange(int64_t t, int32_t timeFrame, double axisMax, double *min, double *max);

// --- The drain of the GUI's timer ----------------------------------------------------------
class TuningRecorder;

struct ScopeDrainResult {
  enum class StopReason {
    None,
    ReadFailed,  // kMsgAcqReadFailed (the samples read before were drained)
    OutOfMemory, // kMsgOutOfMemory, caption "System Message"
    FileError,   // Text: the file error text and the file's reason, caption "System Error"
  };
  StopReason Stop = StopReason::None;
  std::string Text;
  int Drained = 0;
  // The labels and the segment check are due on this call (every 41st).
  bool Refresh = false;
  int64_t LastTimeMs = 0; // time of the newest sample drained so far
  int Unread = 0;
  int64_t Overflow = 0;
};

// One call per tick of the drain timer: the ring into the chart and, when
// recording, the files; the memory guard every 200th call; the labels and the
// segment check every 41st. A result with a stop reason asks the caller to
// stop the acquisition and to show the text; nothing more is drained or
// written after it.
class ScopeDrain {
public:
  explicit ScopeDrain(ScopeEngine &engine, MemoryLoadSource memoryLoad = {});
  // At every start: counters to 0; recorder nullptr when not recording.
  void Reset(TuningRecorder *recorder);
  ScopeDrainResult Step(bool currentTimesTen, const ScopePointSink &chart,
                        int maxSamples = kAcqRingSize);
  // Once the engine has stopped: the samples still in the ring into the chart
  // and the files (they were read from the drive before the stop). Nothing
  // after a stop reason; only a file error can stop it.
  ScopeDrainResult Finish(bool currentTimesTen, const ScopePointSink &chart);

private:
  // The ring into the chart and the recorder; false when a record could not
  // be written.
  bool DrainInto(ScopeDrainResult &res, bool currentTimesTen, const ScopePointSink &chart,
                 int maxSamples);
  ScopeEngine &engine_;
  MemoryLoadSource memoryLoad_;
  TuningRecorder *recorder_ = nullptr;
  int memoryCalls_ = 0;
  int refreshCalls_ = 0;
  int64_t lastTime_ = 0;
  bool stopped_ = false;
};

} // namespace tavrin
