#include "sim/signal_capture_model.h"

#include "link/obj_rows.h"
#include "sim/object_store.h"

#include <vector>

namespace tavrin::sim {

namespace {
constexpr int kBlocks = 16, kBlockSamples = 64;
} // namespace

SignalCaptureModel::SignalCaptureModel(SimDrive &) {}

uint16_t SignalCaptureModel::Sample(uint16_t control, int k) {
  if (control & 2) { // BLDC: 256 records of 4 words
    const int j = k / 4, w = k % 4;
    static const uint16_t kHall[6] = {0b001, 0b011, 0b010, 0b110, 0b100, 0b101};
    if (w == 0)
      return kHall[(j / 8) % 6];
    // Words 1 to 3 are 85 of 256 steps apart, about a third of a ramp. For k = 1 phase is 85,
    // which gives -4300.
    const int phase = (j * 4 + w * 85) % 256;           // three shifted ramps
    return uint16_t(int16_t((phase - 128) * 100));      // -12.8 .. 12.7 V
  }
  const int s = control >> 8;
  // Signals up to 63 fit 16 bits (-512 x 64 = -32768); above that the value wraps, so signal 64
  // starts at 32256 instead of -33280.
  return uint16_t(int16_t((k - 512) * (s + 1)));
}

void SignalCaptureModel::SetNeverComplete(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  neverComplete_ = on;
}

int SignalCaptureModel::Arms() const {
  std::lock_guard<std::mutex> lock(m_);
  return arms_;
}

uint16_t SignalCaptureModel::LastControl() const {
  std::lock_guard<std::mutex> lock(m_);
  return control_;
}

void SignalCaptureModel::Written(SimDrive &drive, int row) {
  if (row != Row::Signal_Tuning_Control)
    return;
  const uint16_t w = uint16_t(drive.Objects().Get(Row::Signal_Tuning_Control));
  if (!(w & 1))
    return;
  {
    std::lock_guard<std::mutex> lock(m_);
    control_ = w;
    armed_ = true;
    ++arms_;
    armedAt_ = std::chrono::steady_clock::now();
  }
  drive.Objects().Set(Row::Signal_Tuning_Status, 0);
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<uint8_t> bytes(2 * kBlockSamples);
    for (int i = 0; i < kBlockSamples; ++i) {
      const uint16_t v = Sample(w, b * kBlockSamples + i);
      bytes[2 * i] = uint8_t(v);
      bytes[2 * i + 1] = uint8_t(v >> 8);
    }
    drive.Objects().SetBytes(Row::Signal_Tuning_Buffer_0 + b, bytes);
  }
}

void SignalCaptureModel::BeforeReadObject(SimDrive &drive, int row) {
  if (row != Row::Signal_Tuning_Status)
    return;
  bool complete;
  {
    std::lock_guard<std::mutex> lock(m_);
    const int p = (control_ >> 4) & 0x0F;
    const auto due = armedAt_ + std::chrono::microseconds((p + 1) * 51200);
    complete = armed_ && !neverComplete_ && std::chrono::steady_clock::now() >= due;
  }
  drive.Objects().Set(Row::Signal_Tuning_Status, complete ? 1 : 0);
}

} // namespace tavrin::sim
