#include "sim/motion_model.h"

#include <chrono>
#include <cmath>

#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin::sim {

namespace {
// Bits 0 to 3, 5 and 6 decide the state and the rest are ignored: 0x0637 & 0x006F gives 0x0027,
// which counts as enabled.
constexpr uint16_t kStateMask = 0x006F;
constexpr uint16_t kOperationEnable = 0x0027;
} // namespace

MotionModel::MotionModel(SimDrive &drive)
    : drive_(drive), statusRow_(ObjectStore::FindRow(0x6041, 0)) {
  std::lock_guard<std::mutex> lock(m_);
  position_ = static_cast<int32_t>(drive_.Objects().Get(Row::Position_Actual_Value));
  lastUs_ = NowUs();
}

int64_t MotionModel::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void MotionModel::SetEnableSource(EnableSource source) {
  std::lock_guard<std::mutex> lock(m_);
  enable_ = source;
}

double MotionModel::Position() {
  std::lock_guard<std::mutex> lock(m_);
  Advance(clock_ ? clock_() : NowUs());
  return position_;
}

double MotionModel::Velocity() {
  std::lock_guard<std::mutex> lock(m_);
  Advance(clock_ ? clock_() : NowUs());
  return velocity_;
}

bool MotionModel::Moving() {
  std::lock_guard<std::mutex> lock(m_);
  Advance(clock_ ? clock_() : NowUs());
  return mode_ != Mode::Idle;
}

int MotionModel::Moves() const {
  std::lock_guard<std::mutex> lock(m_);
  return moves_;
}
int MotionModel::RefusedMoves() const {
  std::lock_guard<std::mutex> lock(m_);
  return refused_;
}
int MotionModel::Stops() const {
  std::lock_guard<std::mutex> lock(m_);
  return stops_;
}

void MotionModel::SetClock(std::function<int64_t()> clock) {
  std::lock_guard<std::mutex> lock(m_);
  clock_ = std::move(clock);
  // Clocks may start from different origins, and without this the difference would count as travel
  // time.
  lastUs_ = clock_ ? clock_() : NowUs();
}

MotionModel::EnableSource MotionModel::ConfiguredSource() const {
  const int k = FindDriveConfig(static_cast<int>(drive_.Objects().Get(Row::Drive_Configuration_Code) & 0xFFFF));
  if (k < 0)
    return EnableSource::Ds402StatusWord;
  const Struct_DRIVE_CONFIG &c = DriveConfigTable[k];
  if (c.Ds402 == 0)
    return EnableSource::Always;
  return c.BusKind == kBusProfinet ? EnableSource::MasterRegister
                                   : EnableSource::Ds402StatusWord;
}

bool MotionModel::Enabled() const {
  const EnableSource source = enable_ == EnableSource::ByConfiguration ? ConfiguredSource() : enable_;
  switch (source) {
  case EnableSource::Always:
    return true;
  case EnableSource::MasterRegister:
    return drive_.Objects().Get(Row::Master_Register) != 0;
  case EnableSource::ByConfiguration:
  case EnableSource::Ds402StatusWord:
    break;
  }
  if (statusRow_ < 0)
    return false;
  return (drive_.Objects().Get(statusRow_) & kStateMask) == kOperationEnable;
}

double MotionModel::Speed() const {
  return std::fabs(
      static_cast<double>(static_cast<int32_t>(drive_.Objects().Get(Row::Profile_Velocity))));
}

void MotionModel::StopNow() {
  // Marks the change so that one more Publish writes the zero velocity.
  if (mode_ != Mode::Idle)
    dirty_ = true;
  mode_ = Mode::Idle;
  velocity_ = 0;
}

void MotionModel::Advance(int64_t nowUs) {
  double dt = static_cast<double>(nowUs - lastUs_) / 1e6;
  lastUs_ = nowUs;
  if (mode_ == Mode::Idle) {
    // Standing: the objects are left to whoever sets them.
    position_ = static_cast<int32_t>(drive_.Objects().Get(Row::Position_Actual_Value));
    return;
  }
  dirty_ = true;
  if (dt <= 0)
    return;
  if (!Enabled()) {
    StopNow();
    return;
  }
  const double speed = Speed();
  while (dt > 0 && mode_ != Mode::Idle) {
    if (mode_ == Mode::Free) {
      velocity_ = direction_ * speed;
      position_ += velocity_ * dt;
      return;
    }
    // Towards target_ (for Auto: the end it heads for, then the other one).
    const double dist = target_ - position_;
    if (speed <= 0 || dist == 0) {
      if (mode_ == Mode::Auto && speed > 0) {
        const double lo = static_cast<int32_t>(drive_.Objects().Get(Row::Auto_Min_Position));
        const double hi = static_cast<int32_t>(drive_.Objects().Get(Row::Auto_Max_Position));
        if (lo == hi) {
          StopNow();
          return;
        }
        target_ = (target_ == hi) ? lo : hi;
        continue;
      }
      if (mode_ != Mode::Auto)
        StopNow();
      else
        velocity_ = 0;
      return;
    }
    direction_ = dist > 0 ? 1 : -1;
    velocity_ = direction_ * speed;
    const double need = std::fabs(dist) / speed;
    if (need > dt) {
      position_ += velocity_ * dt;
      return;
    }
    position_ = target_;
    dt -= need;
    if (mode_ == Mode::ToTarget) {
      StopNow();
      return;
    }
  }
}

void MotionModel::Publish() {
  // Only what the motion changed: a standing drive's values stay as set.
  if (!dirty_)
    return;
  dirty_ = mode_ != Mode::Idle;
  ObjectStore &s = drive_.Objects();
  s.Set(Row::Position_Actual_Value,
        static_cast<uint32_t>(static_cast<int32_t>(std::llround(position_))));
  s.Set(Row::Velocity_Actual_Value,
        static_cast<uint32_t>(static_cast<int32_t>(std::llround(velocity_))));
}

void MotionModel::BeforeRead(SimDrive &drive) {
  (void)drive;
  std::lock_guard<std::mutex> lock(m_);
  Advance(clock_ ? clock_() : NowUs());
  Publish();
}

void MotionModel::Written(SimDrive &drive, int row) {
  (void)drive;
  std::lock_guard<std::mutex> lock(m_);
  Advance(clock_ ? clock_() : NowUs());
  ObjectStore &s = drive_.Objects();
  if (row == Row::Position_Actual_Value) {
    position_ = static_cast<int32_t>(s.Get(Row::Position_Actual_Value));
    return;
  }
  if (row != Row::Direct_CMD_CMD) {
    if (mode_ != Mode::Idle && !Enabled())
      StopNow();
    Publish();
    return;
  }
  const int type = static_cast<int>(s.Get(Row::Direct_CMD_Par1) & 0xFF);
  const int32_t par2 = static_cast<int32_t>(s.Get(Row::Direct_CMD_Par2));
  const int cmd = static_cast<int>(s.Get(Row::Direct_CMD_CMD) & 0xFF);
  if (cmd == 0) {
    ++stops_;
    if (type == 2 && mode_ != Mode::Idle && par2 != 0) {
      mode_ = Mode::ToTarget;
      target_ = position_ + direction_ * std::fabs(static_cast<double>(par2));
    } else {
      StopNow();
    }
    Publish();
    return;
  }
  if (cmd != 1)
    return;
  if (!Enabled()) {
    ++refused_;
    return;
  }
  ++moves_;
  dirty_ = true;
  switch (type) {
  case 0:
  case 1:
    mode_ = Mode::Free;
    direction_ = type == 0 ? 1 : -1;
    velocity_ = direction_ * Speed();
    break;
  case 2:
  case 3:
    mode_ = Mode::ToTarget;
    target_ = position_ + (type == 2 ? 1.0 : -1.0) * par2;
    break;
  case 4:
  case 5:
    mode_ = Mode::ToTarget;
    target_ = par2;
    break;
  case 6:
    mode_ = Mode::Auto;
    target_ = static_cast<int32_t>(s.Get(Row::Auto_Max_Position));
    break;
  default:
    --moves_;
    ++refused_;
    break;
  }
  Publish();
}

} // namespace tavrin::sim
