/*
 * Derives the motor and sensor objects from the drive's position, velocity and settings. Written
 * catches the writes that start a measurement or move a reference point, and BeforeRead brings
 * Drive_Register and the sensor objects up to date. Both work on the same state under m_.
 */
#include "sim/wiring_model.h"

#include "link/obj_rows.h"
#include "sim/motion_model.h"

namespace tavrin::sim {

namespace {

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
  if (row == Row::Nominal_Current) {
    const int32_t now = static_cast<int32_t>(s.Get(Row::Nominal_Current));
    // Only the step from 0 counts: 0 to 5 measures, 5 to 7 does not, and another measurement needs
    // a 0 in between. The initial -1 means that the earlier value is not known yet, so it does not
    // count as 0.
    if (lastNominal_ == 0 && now != 0 &&
        (s.Get(Row::Drive_Working_Settings_Extended) & kRlDetectionBit)) {
      s.Set(Row::Motor_R_Detected, static_cast<uint32_t>(motor_.r));
      s.Set(Row::Motor_L_Detected, static_cast<uint32_t>(motor_.l));
      ++measurements_;
    }
    lastNominal_ = now;
  } else if (row == Row::Encoder_Actual_Value_0) {
    // Count and position are taken together, so later counts are this base plus the movement
    // since.
    encoderBase_ = static_cast<int32_t>(s.Get(Row::Encoder_Actual_Value_0));
    encoderOrigin_ = static_cast<int32_t>(s.Get(Row::Position_Actual_Value));
  } else if (row == Row::Abs_Encoder_Offset_Value) {
    dirty_ = true; // the absolute value moves with its offset
  }
}

void WiringModel::BeforeRead(SimDrive &drive) {
  // Asked before m_ is taken, so the motion model is not called while this lock is held.
  const bool commandRuns = motion_ && motion_->Moving();
  std::lock_guard<std::mutex> lock(m_);
  ObjectStore &s = drive.Objects();
  if (lastNominal_ < 0)
    lastNominal_ = static_cast<int32_t>(s.Get(Row::Nominal_Current));
  const double position = static_cast<int32_t>(s.Get(Row::Position_Actual_Value));
  const double velocity = static_cast<int32_t>(s.Get(Row::Velocity_Actual_Value));

  // Only the bits this model raised go down again: a test may set others.
  uint32_t bits = 0;
  if (velocity != 0 || commandRuns)
    bits |= 1u;
  if (emergency_)
    bits |= 1u << 8;
  // With ownBits_ 1 and a register of 5, a motor that has stopped leaves 4.
  s.Set(Row::Drive_Register, (s.Get(Row::Drive_Register) & ~ownBits_) | bits);
  ownBits_ = bits;

  // The sensors follow the motion; while the motor stands their objects are
  // left as they were set.
  if (!seen_) {
    // The first read only records the starting point; the sensor objects are left alone.
    seen_ = true;
    lastPosition_ = position;
    encoderOrigin_ = position;
    encoderBase_ = static_cast<int32_t>(s.Get(Row::Encoder_Actual_Value_0));
    return;
  }
  // Velocity is compared too, because a motor that stops without a further change of position must
  // still bring the frequency to 0.
  if (position == lastPosition_ && velocity == lastVelocity_ && !dirty_)
    return;
  lastPosition_ = position;
  lastVelocity_ = velocity;
  dirty_ = false;
  const int32_t resolution = static_cast<int32_t>(s.Get(Row::Motor_Resolution));
  // With 1000 counts and a resolution of 4000 the factor is 0.25, so 800 units of travel give 200
  // counts. A resolution of 0 or less gives 0 instead of a division by zero.
  const double perUnit = resolution > 0 ? static_cast<double>(motor_.ppr) / resolution : 0.0;
  const double sign = motor_.swappedPhases ? -1.0 : 1.0;
  if (motor_.encoderConnected) {
    const double counts = (position - encoderOrigin_) * perUnit * sign;
    // Goes through int32_t because converting a negative double straight to an unsigned type is
    // undefined.
    const auto frequency = static_cast<uint32_t>(static_cast<int32_t>(velocity * perUnit * sign));
    s.Set(Row::Encoder_Actual_Value_0,
          static_cast<uint32_t>(encoderBase_ + static_cast<int32_t>(counts)));
    s.Set(Row::Encoder_Frequency_0, frequency);
    const int32_t abs = static_cast<int32_t>(position * perUnit * sign);
    s.Set(Row::Abs_Encoder_Actual_Value,
          static_cast<uint32_t>(abs - static_cast<int32_t>(s.Get(Row::Abs_Encoder_Offset_Value))));
    s.Set(Row::Abs_Encoder_Frequency, frequency);
  } else {
    for (int row : {Row::Encoder_Actual_Value_0, Row::Encoder_Frequency_0,
                    Row::Abs_Encoder_Actual_Value, Row::Abs_Encoder_Frequency})
      s.Set(row, 0);
  }
  s.Set(Row::Hall_Sensors_Sequence_Detected, motor_.hallSequence);
}

} // namespace tavrin::sim
