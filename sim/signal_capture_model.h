#pragma once
// The simulated drive's signal capture: a write of Signal_Tuning_Control with
// bit 0 set arms a capture of the signal in bits 8-15 (BLDC records when bit
// 1 is set) every (p + 1) x 50 µs for the period code p in bits 4-7;
// Signal_Tuning_Status bit 0 is set once (p + 1) x 51.2 ms have passed since
// the arm, and the 16 blocks Signal_Tuning_Buffer[0..15] then hold the 1024
// samples of Sample(control, k), 16-bit little-endian. Reading the blocks
// again without a new arm gives the same samples.

#include "sim/sim_drive.h"

#include <chrono>
#include <cstdint>
#include <mutex>

namespace tavrin::sim {

class SignalCaptureModel : public SimDrive::Behaviour {
public:
  explicit SignalCaptureModel(SimDrive &drive);

  // Sample k (0-1023) of a capture armed with `control`: signal s gives
  // (k - 512) x (s + 1); BLDC mode gives records of four words (the Hall
  // state of a six-step sequence, three back-EMF ramps in thousandths).
  static uint16_t Sample(uint16_t control, int k);

  // The status never reports a complete capture (a drive that hangs).
  void SetNeverComplete(bool on);
  int Arms() const;
  uint16_t LastControl() const;

  void Written(SimDrive &drive, int row) override;
  void BeforeReadObject(SimDrive &drive, int row) override;

private:
  mutable std::mutex m_;
  bool armed_ = false;
  bool neverComplete_ = false;
  int arms_ = 0;
  uint16_t control_ = 0;
  std::chrono::steady_clock::time_point armedAt_{};
};

} // namespace tavrin::sim
