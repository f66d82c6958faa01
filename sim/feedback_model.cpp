#include "sim/feedback_model.h"

#include "link/obj_rows.h"

namespace tavrin::sim {

namespace {
constexpr uint32_t kCalibrationExecution = 1u << 0;
constexpr uint32_t kCalibrationAttained = 1u << 12;
constexpr uint32_t kFeedbackEnabled = 1u << 15;
} // namespace

FeedbackModel::FeedbackModel()
    : par1_(Row::Direct_CMD_Par1), par2_(Row::Direct_CMD_Par2), cmd_(Row::Direct_CMD_CMD),
      status_(Row::Feedback_Status), phase_(Row::Feedback_Calibration_Phase) {}

int FeedbackModel::Calibrations() const {
  std::lock_guard<std::mutex> lock(m_);
  return calibrations_;
}
int FeedbackModel::GetPositionCommands() const {
  std::lock_guard<std::mutex> lock(m_);
  return getPositions_;
}
int FeedbackModel::SetPositionCommands() const {
  std::lock_guard<std::mutex> lock(m_);
  return setPositions_;
}
int32_t FeedbackModel::LastNewPosition() const {
  std::lock_guard<std::mutex> lock(m_);
  return newPosition_;
}
void FeedbackModel::SetCalibrationReads(int reads) {
  std::lock_guard<std::mutex> lock(m_);
  calibrationReads_ = reads;
}

void FeedbackModel::Written(SimDrive &drive, int row) {
  if (row != cmd_ || cmd_ < 0 || par1_ < 0 || par2_ < 0)
    return;
  ObjectStore &o = drive.Objects();
  const uint32_t cmd = o.Get(cmd_) & 0xFFu;
  const uint32_t par1 = o.Get(par1_) & 0xFFu;
  // Kept at full width, unlike the two masked values, because it can carry a new position.
  const uint32_t par2 = o.Get(par2_);
  std::lock_guard<std::mutex> lock(m_);
  if (cmd == 1 && par1 == 127 && par2 == 1) {
    ++calibrations_;
    // The count is copied here, so SetCalibrationReads affects the next calibration and not a
    // running one.
    readsLeft_ = calibrationReads_;
    o.Set(status_, kCalibrationExecution | kFeedbackEnabled);
    o.Set(phase_, 0);
  } else if (cmd == 3 && par1 == 2) {
    ++getPositions_;
  } else if (cmd == 3 && par1 == 1) {
    ++setPositions_;
    newPosition_ = static_cast<int32_t>(par2);
  }
}

void FeedbackModel::BeforeReadObject(SimDrive &drive, int row) {
  if (row != status_ || status_ < 0)
    return;
  std::lock_guard<std::mutex> lock(m_);
  if (readsLeft_ <= 0)
    return;
  ObjectStore &o = drive.Objects();
  o.Set(phase_, (o.Get(phase_) + 1) & 0xFFu);
  // With the default of 3, successive calls leave phase 1, 2, 3 and status 0x8001, 0x8001, 0x9000.
  if (--readsLeft_ == 0)
    o.Set(status_, kCalibrationAttained | kFeedbackEnabled);
}

} // namespace tavrin::sim
