#pragma once
// The drive's high-speed signal capture: one internal signal (or, in BLDC
// mode, the Hall inputs and back-EMF voltages) recorded by the drive into a
// buffer of 1024 16-bit samples, started by Signal_Tuning_Control, finished
// when bit 0 of Signal_Tuning_Status is set, and read back in the 16 blocks
// Signal_Tuning_Buffer[0..15] of 128 bytes. Also the two chart tables, the
// plot points of both charts, the BLDC auto scale and the signal monitor file
// (".ssm", 2112 bytes).
//
// Threads: CaptureSignal runs on the GUI thread. BackgroundSignalCapture is
// prepared on the GUI thread, stepped on the oscilloscope's sampling thread
// (ScopeEngine step hook) and read back on the GUI thread once Done() is
// seen: the sampling thread writes the samples and publishes Done with
// release ordering last; the GUI loads it with acquire ordering and only then
// reads the samples. Everything the steps need (node, control word, start
// time) is handed over by value before the hook is set.

#include "control/scope_engine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kSignalSamples = 1024;
constexpr int kSignalBlocks = 16;
constexpr int kSignalBlockBytes = 128;
constexpr int kSignalBlockSamples = kSignalBlockBytes / 2;
constexpr int kSignalCount = 18;
constexpr int kBldcSeries = 6;
constexpr int kBldcRecords = 256;
constexpr int kSignalPeriodCodes = 16;
constexpr int kSignalCaptureTimeoutMs = 6000;
constexpr size_t kSignalFileBytes = 2112;

inline constexpr const char *kMsgSignalCaptureFailed =
    "Unable to read data from drive! Acquisition Aborted!"; // entry 219

// --- Chart tables -------------------------------------------------------------------
struct ChartTableRow {
  const char *Title; // nullptr in the end row
  uint32_t Light;    // 0xRRGGBB, light and classic themes
  uint32_t Dark;
  int32_t DataType; // 2: signed 16-bit, else unsigned
  double Scale;
  double Min, Max;
  uint8_t Stairs;
  uint8_t AxisVisible;
  const char *AxisTitle;
  uint8_t OtherSide;
  double PositionPercent;
  uint8_t Active;
};
extern const ChartTableRow CapturedSignalTable[kSignalCount + 1];
extern const ChartTableRow BldcChartTable[kBldcSeries + 1];
// Series groups of the BLDC auto scale: each row ends with -1, the list with
// a row starting with -1.
extern const int BldcScaleGroups[3][8];

// --- Control word ---------------------------------------------------------------------
// bit 0 start (always set), bit 1 BLDC mode, bits 2-3 kept, bits 4-7 period
// code, bits 8-15 signal.
uint16_t BuildSignalControlWord(uint16_t previous, int signal, int periodCode, bool bldc);
inline int ControlWordSignal(uint16_t w) { return w >> 8; }
inline int ControlWordPeriod(uint16_t w) { return (w >> 4) & 0x0F; }

// Sample period and windows in µs for period code p (0-15).
inline int64_t SignalSamplePeriodUs(int p) { return int64_t(p + 1) * 50; }
inline int64_t SignalWindowUs(int p) { return int64_t(p + 1) * 51200; }
inline int64_t BldcWindowUs(int p) { return int64_t(p + 1) * 12800; }
// Wait before the first status poll of a background capture, ms.
inline int SignalCaptureWaitMs(int p) { return (p + 1) * 51200 / 1000; }

// --- Drive access ------------------------------------------------------------------------
// Writes `controlWord` to Signal_Tuning_Control of `node`. True on failure.
bool ArmSignalCapture(int node, uint16_t controlWord);
// Signal_Tuning_Status bit 0; -1 when the read fails.
int GetSignalCaptureStatus(int node);
// Block k (0-15) into out as host-order samples. True on failure (out unchanged).
bool ReadSignalBlock(int node, int k, uint16_t out[kSignalBlockSamples]);

struct SignalCaptureOptions {
  int TimeoutMs = kSignalCaptureTimeoutMs;
  std::function<int64_t()> NowMs; // monotonic ms; steady clock when empty
  // Called between two reads (no link lock held): the window processes its
  // events there, so a capture that takes its time never freezes it.
  std::function<void()> Between;
};

// The blocking capture: arm (unless readOnly), poll the status without pause
// until bit 0 (failure after TimeoutMs or on a failed read), then the 16
// blocks in order. True on failure; `samples` is written only when all 16
// blocks were read.
bool CaptureSignal(int node, uint16_t controlWord, bool readOnly, uint16_t samples[kSignalSamples],
                   const SignalCaptureOptions &options = {});

// The capture stepped on the sampling thread, one state per step: 0 arm,
// 1 wait, 2 read (one block per step), 3 done, 10 read again without arming.
class BackgroundSignalCapture {
public:
  explicit BackgroundSignalCapture(SignalCaptureOptions options = {});

  // GUI thread, before the step hook is set. readAgain: no arm, start 0;
  // otherwise the capture starts at startUs (the oscilloscope's time).
  void Prepare(int node, uint16_t controlWord, bool readAgain, int64_t startUs);
  // Sampling thread.
  ScopeHookResult Step();
  // A step hook calling Step on this capture (which must outlive the hook's
  // use: the hook holds it by shared pointer).
  static ScopeStepHook Hook(std::shared_ptr<BackgroundSignalCapture> capture);

  // GUI thread.
  bool Pending() const { return pending_.load(std::memory_order_acquire); }
  bool Done() const { return done_.load(std::memory_order_acquire); }
  // Only after Done(): the samples read and the x position of the first.
  const uint16_t *Samples() const { return samples_; }
  int64_t StartUs() const { return startUs_; }
  int State() const { return state_.load(std::memory_order_acquire); } // any thread

private:
  int64_t Now() const;

  SignalCaptureOptions options_;
  int node_ = 1;
  uint16_t control_ = 0;
  int64_t startUs_ = 0;
  std::atomic<int> state_{0}; // written by the stepping thread only
  int64_t notedMs_ = 0;
  int waitMs_ = 0;
  int block_ = 0;
  uint16_t samples_[kSignalSamples] = {};
  std::atomic<bool> pending_{false};
  std::atomic<bool> done_{false};
};

// --- Plot points -----------------------------------------------------------------------------
struct ChartPoint {
  double x, y;
};
// The signal chart's 1024 points: x = startUs + k x period, y = sample
// (signed when the row's type is 2) x scale. An unknown signal gives none.
std::vector<ChartPoint> SignalPlotPoints(const uint16_t samples[kSignalSamples], int signal,
                                         int periodCode, int64_t startUs);
// The BLDC chart's 6 series of 256 points each.
std::vector<std::vector<ChartPoint>> BldcPlotPoints(const uint16_t samples[kSignalSamples],
                                                    int periodCode);
struct AxisRange {
  double Min, Max;
};
// The auto scale of each BLDC axis from the series' data ranges (series
// without points keep their range in `ranges`).
void BldcAutoScale(const double seriesMin[kBldcSeries], const double seriesMax[kBldcSeries],
                   const bool seriesHasPoints[kBldcSeries], AxisRange ranges[kBldcSeries]);

// --- The signal monitor file -----------------------------------------------------------------
// 2112 bytes, little-endian int32 fields: 0 marker 1, 4 signal, 8 period
// code, 12 stairs, 16 left axis automatic, 20 left min, 24 left max (both
// truncated toward zero), 28 x of the first sample in µs (its low 32 bits),
// 32 the high 32 bits of that x (zero for any x below 2^31, so that such a
// file is the plain format), 36-63 zero, 64 the 1024 samples as 16-bit.
struct SignalFileRecord {
  int32_t Signal = 0;
  int32_t PeriodCode = 0;
  int32_t Stairs = 0;
  int32_t LeftAuto = 0;
  int32_t LeftMin = 0;
  int32_t LeftMax = 0;
  int64_t StartUs = 0;
  uint16_t Samples[kSignalSamples] = {};
};
std::vector<uint8_t> EncodeSignalFile(const SignalFileRecord &r);
enum class SignalFileKind { Signal, Bldc };
// Refuses (false, `error` set, `out` unchanged) anything that is not exactly
// 2112 bytes, a marker other than 1, a period code outside 0-15 and, for the
// signal chart, a signal outside 0-17.
bool DecodeSignalFile(const uint8_t *data, size_t size, SignalFileKind kind, SignalFileRecord *out,
                      std::string *error);
// The file on disk. Write: beside the target, then renamed over it (a
// failure leaves an existing file as it was). Both false with `error`.
bool WriteSignalFile(const std::string &path, const SignalFileRecord &r, std::string *error);
bool ReadSignalFile(const std::string &path, SignalFileKind kind, SignalFileRecord *out,
                    std::string *error);

// Texts.
inline constexpr const char *kMsgSignalNoData = "No data to save!";                      // 320
inline constexpr const char *kMsgSignalFileOpen = "Error! Unable to open data file!";     // 215
inline constexpr const char *kMsgSignalFileFormat = "Error! Not recognized file format"; // 216

// Writes `bytes` to `path` through a file beside it that is renamed over it.
bool WriteFileReplacing(const std::string &path, const void *bytes, size_t size,
                        std::string *error);

} // namespace tavrin
