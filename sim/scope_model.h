#pragma once
// The simulated drive's oscilloscope samples: the block object
// Feedback_Performance_Samples (register 0x2440, 114 bytes) holds up to four
// fresh samples at each read of it, followed by their count (uint16 at byte
// 112), every field little-endian as the drive's memory holds it.
//
// Sample k (k = 0, 1, 2, ... over the drive's life) has the values of
// Expected(k): simple waveforms of k, exact in their types, so that a test
// can check every channel of every sample it receives. Its tick is
// FirstTick + k x TickStep modulo 65536 (one tick is 4 ms of drive time; a
// large step compresses time so that long recordings run in seconds).
//
// A write of the block is the sampling-mode word (bytes 0-1): kept in
// ModeWords(), over any face and as a broadcast too.
//
// Block bytes put into the object store directly (a test's own fixture) make
// the model step aside for good: the drive then serves those bytes.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavrin::sim {

struct ScopeModelSample {
  float refSpeed = 0, actSpeed = 0;
  uint16_t refCurrent = 0, actCurrent = 0, busVoltage = 0;
  int16_t stallError = 0;
  int32_t refPosition = 0, actPosition = 0;
  int16_t speedError = 0;
  uint16_t tick = 0;
};

class ScopeModel : public SimDrive::Behaviour {
public:
  static constexpr int kBlockBytes = 114;
  static constexpr int kSampleBytes = 28;
  // New samples each read of the block returns.
  static constexpr int kSamplesPerRead = 4;

  explicit ScopeModel(SimDrive &drive);

  // Ticks between two samples (default 1) and the tick of sample 0.
  void SetTickStep(uint16_t step);
  void SetFirstTick(uint16_t tick);
  // The values of sample k (tick from the current step and first tick).
  ScopeModelSample Expected(uint64_t k) const;
  // Samples handed out so far (the next read starts at this k).
  uint64_t SamplesServed() const;
  // Block reads answered so far.
  int BlockReads() const;
  // The mode words written, in order.
  std::vector<uint16_t> ModeWords() const;

  void BeforeReadObject(SimDrive &drive, int row) override;
  void Written(SimDrive &drive, int row) override;

private:
  ScopeModelSample ExpectedLocked(uint64_t k) const;

  mutable std::mutex m_;
  const int row_;
  uint16_t tickStep_ = 1;
  uint16_t firstTick_ = 0;
  uint64_t next_ = 0;
  int reads_ = 0;
  std::vector<uint16_t> modes_;
  std::vector<uint8_t> lastPut_; // the block as the model or a face last left it
  bool aside_ = false;
};

} // namespace tavrin::sim
