#include "sim/wiring_model.h"

#include "sim/motion_model.h"

namespace tavrin::sim {

namespace {

constexpr int kRowDriveRegister = 7;
constexpr int kRowPositionActual = 27;
constexpr int kRowVelocityActual = 23;
constexpr int kRowEncoder = 39;
constexpr int kRowEncoderFrequency = 41;
constexpr int kRowNominalCurrent = 47;
constexpr int kRowWorkingExtended = 79;
constexpr int kRowRDetected = 99;
constexpr int kRowLDetected = 100;
constexpr int kRowMotorResolution = 203;
constexpr int kRowAbsActual = 237;
constexpr int kRowAbsOffset = 241;
constexpr int kRowAbsFrequency = 243;
constexpr int kRowHallDetected = 362;
constexpr uint32_t kRlDetectionBit = 1u << 9;

} // namespace

void WiringModel::SetMotor(const Motor &m) {
  std::lock_guard<std::mutex> lock(m_);
  motor_ = m;
}

void WiringModel::SetEmergency(bool on) {
  std::lock_guard<std::mutex> lock(m_);
  emergency_ = on;
}

int WiringModel::Measurements() const {
  std::lock_guard<std::mutex> lock(m_);
  return measurements_;
}

void WiringModel::Written(SimDrive &drive, int row) {
  std::lock_guard<std::mutex> lock(m_);
  ObjectStore &s = drive.Objects();
  if (row == kRowNominalCurrent) {
    const int32_t now = static_cast<int32_t>(s.Get(kRowNominalCurrent));
    if (lastNominal_ == 0 && now != 0 && (s.Get(kRowWorkingExtended) & kRlDetectionBit)) {
      s.Set(kRowRDetected, static_cast<uint32_t>(motor_.r));
      s.Set(kRowLDetected, static_cast<uint32_t>(motor_.l));
      ++measurements_;
    }
    lastNominal_ = now;
  } else if (row == kRowEncoder) {
    encoderBase_ = static_cast<int32_t>(s.Get(kRowEncoder));
    encoderOrigin_ = static_cast<int32_t>(s.Get(kRowPositionActual));
  } else if (row == kRowAbsOffset) {
    dirty_ = true; // the absolute value moves with its offset
  }
}

void WiringModel::BeforeRead(SimDrive &drive) {
  const bool commandRuns = motion_ && motion_->Moving();
  std::lock_guard<std::mutex> lock(m_);
  ObjectStore &s = drive.Objects();
  if (lastNominal_ < 0)
    lastNominal_ = static_cast<int32_t>(s.Get(kRowNominalCurrent));
  const double position = static_cast<int32_t>(s.Get(kRowPositionActual));
  const double velocity = static_cast<int32_t>(s.Get(kRowVelocityActual));

  // Only the bits this model raised go down again: a test may set others.
  uint32_t bits = 0;
  if (velocity != 0 || commandRuns)
    bits |= 1u;
  if (emergency_)
    bits |= 1u << 8;
  s.Set(kRowDriveRegister, (s.Get(kRowDriveRegister) & ~ownBits_) | bits);
  ownBits_ = bits;

  // The sensors follow the motion; while the motor stands their objects are
  // left as they were set.
  if (!seen_) {
    seen_ = true;
    lastPosition_ = position;
    encoderOrigin_ = position;
    encoderBase_ = static_cast<int32_t>(s.Get(kRowEncoder));
    return;
  }
  if (position == lastPosition_ && velocity == lastVelocity_ && !dirty_)
    return;
  lastPosition_ = position;
  lastVelocity_ = velocity;
  dirty_ = false;
  const int32_t resolution = static_cast<int32_t>(s.Get(kRowMotorResolution));
  const double perUnit = resolution > 0 ? static_cast<double>(motor_.ppr) / resolution : 0.0;
  const double sign = motor_.swappedPhases ? -1.0 : 1.0;
  if (motor_.encoderConnected) {
    const double counts = (position - encoderOrigin_) * perUnit * sign;
    const auto frequency = static_cast<uint32_t>(static_cast<int32_t>(velocity * perUnit * sign));
    s.Set(kRowEncoder, static_cast<uint32_t>(encoderBase_ + static_cast<int32_t>(counts)));
    s.Set(kRowEncoderFrequency, frequency);
    const int32_t abs = static_cast<int32_t>(position * perUnit * sign);
    s.Set(kRowAbsActual, static_cast<uint32_t>(abs - static_cast<int32_t>(s.Get(kRowAbsOffset))));
    s.Set(kRowAbsFrequency, frequency);
  } else {
    for (int row : {kRowEncoder, kRowEncoderFrequency, kRowAbsActual, kRowAbsFrequency})
      s.Set(row, 0);
  }
  s.Set(kRowHallDetected, motor_.hallSequence);
}

} // namespace tavrin::sim
