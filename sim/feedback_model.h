#pragma once
// The simulated drive's feedback loop as the feedback page sees it: the
// calibration started through the direct-command objects runs for a few
// status reads (Feedback_Status bit 0 "Calibration Execution", then bit 12
// "Calibration Attained", the phase counting up), and the absolute-encoder
// commands (direct command 3: Par1 2 get the position, Par1 1 set a new one)
// are counted with the position they carried.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>

namespace tavrin::sim {

class FeedbackModel : public SimDrive::Behaviour {
public:
  FeedbackModel();

  // Calibrations started (the second command step, Par2 = 1).
  int Calibrations() const;
  int GetPositionCommands() const;
  int SetPositionCommands() const;
  int32_t LastNewPosition() const;
  // The status reads a calibration runs for (default 3).
  void SetCalibrationReads(int reads);

  void Written(SimDrive &drive, int row) override;
  void BeforeReadObject(SimDrive &drive, int row) override;

private:
  mutable std::mutex m_;
  int par1_, par2_, cmd_, status_, phase_;
  int calibrations_ = 0, getPositions_ = 0, setPositions_ = 0;
  int32_t newPosition_ = 0;
  int calibrationReads_ = 3;
  int readsLeft_ = 0; // of the running calibration; 0 when none runs
};

} // namespace tavrin::sim
