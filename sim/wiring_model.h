#pragma once
// The simulated drive's motor as the wiring check sees it:
// - resistance and inductance: when Nominal_Current goes from 0 to a
//   non-zero value while "Motor RL Detection" (Drive_Working_Settings_
//   Extended bit 9) is on, Motor_R_Detected and Motor_L_Detected take the
//   motor's figures;
// - Drive_Register bit 0 while the motion model runs a command, bit 8 while
//   an emergency is raised;
// - the incremental encoder (Encoder_Actual_Value[0], Encoder_Frequency[0])
//   and the BiSS encoder (Abs_Encoder_Actual_Value less Abs_Encoder_Offset_
//   Value, Abs_Encoder_Frequency) follow the motion: `ppr` lines a turn of
//   Motor_Resolution position units, the frequency's sign set by the
//   encoder's phases; a disconnected encoder reads 0;
// - the Hall sensors report their sequence in Hall_Sensors_Sequence_Detected
//   once the motor has turned.
// While the motor stands, the sensor objects and the other Drive_Register
// bits keep what was set (tests set them directly).
// A write of Encoder_Actual_Value[0] sets the count it goes on from.

#include "sim/sim_drive.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace tavrin::sim {

class MotionModel;

class WiringModel : public SimDrive::Behaviour {
public:
  struct Motor {
    int32_t r = 1250;        // mΩ
    int32_t l = 2300;        // μH
    int32_t ppr = 1000;      // encoder counts a turn
    bool encoderConnected = true;
    bool swappedPhases = false;
    uint32_t hallSequence = 0x132645;
  };
  // Drive_Register bit 0 follows `motion` (a command runs).
  explicit WiringModel(std::shared_ptr<MotionModel> motion) : motion_(std::move(motion)) {}
  void SetMotor(const Motor &m);
  // Raises or clears the emergency bit of Drive_Register.
  void SetEmergency(bool on);
  // How often Motor_R_Detected / Motor_L_Detected were measured.
  int Measurements() const;

  void Written(SimDrive &drive, int row) override;
  void BeforeRead(SimDrive &drive) override;

private:
  mutable std::mutex m_;
  std::shared_ptr<MotionModel> motion_;
  Motor motor_;
  bool emergency_ = false;
  bool seen_ = false;   // the first read took the sensors' start
  bool dirty_ = false;  // a sensor object must be brought up to date
  double lastPosition_ = 0, lastVelocity_ = 0;
  uint32_t ownBits_ = 0; // the Drive_Register bits this model set
  int32_t lastNominal_ = -1;
  double encoderOrigin_ = 0; // position at which the incremental count was set
  int32_t encoderBase_ = 0;
  int measurements_ = 0;
};

} // namespace tavrin::sim
