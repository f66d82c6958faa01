#pragma once
// The simulated drive's motion: the position and velocity that follow the
// direct commands (Direct_CMD_Par1, Direct_CMD_Par2, Direct_CMD_CMD written in
// that order; the write of Direct_CMD_CMD executes the command).
//
//   CMD 1 (move), Par1:  0 free forward, 1 free backward (at Profile_Velocity
//                        until stopped), 2 / 3 Par2 steps forward / backward,
//                        4 and 5 to the absolute position Par2, 6 back and
//                        forth between Auto_Min_Position and
//                        Auto_Max_Position.
//   CMD 0 (stop), Par1:  0 and 1 stop at once, 2 go on for Par2 more steps
//                        in the running direction, then stop.
//
// Velocities are steps per second. The motion is advanced by the steady
// clock's elapsed time before every read (Position_Actual_Value and
// Velocity_Actual_Value then show it) and before every command. A move is
// accepted only while the drive is enabled, and a running move stops when
// the drive is no longer enabled. By default the drive's configuration
// (Drive_Configuration_Code) says what enabled means: for a CiA 402
// configuration the status word shows Operation Enable, for a PROFIdrive
// one Master_Register is non-zero, and a configuration without the profile
// is always enabled (an unknown code keeps the CiA 402 state machine). A
// test can fix one of the three.
// A write of Position_Actual_Value sets the position. While the drive stands
// the model leaves both objects as they were set (tests set them directly).

#include "sim/sim_drive.h"

#include <cstdint>
#include <functional>
#include <mutex>

namespace tavrin::sim {

class MotionModel : public SimDrive::Behaviour {
public:
  enum class EnableSource { ByConfiguration, Ds402StatusWord, Always, MasterRegister };
  explicit MotionModel(SimDrive &drive);

  void SetEnableSource(EnableSource source);
  // The motion now (advanced to the steady clock).
  double Position();
  double Velocity();
  bool Moving();
  // How many move commands were accepted / refused (drive not enabled), and
  // stop commands received.
  int Moves() const;
  int RefusedMoves() const;
  int Stops() const;

  // The clock the motion follows (µs); the steady clock unless a test sets
  // one. Setting it restarts the time count.
  void SetClock(std::function<int64_t()> clock);
  static int64_t NowUs();

  void Written(SimDrive &drive, int row) override;
  void BeforeRead(SimDrive &drive) override;

private:
  enum class Mode { Idle, Free, ToTarget, Auto };
  void Advance(int64_t nowUs);   // with m_ held
  bool Enabled() const;          // with m_ held
  EnableSource ConfiguredSource() const;
  double Speed() const;          // Profile_Velocity, steps/s, with m_ held
  void Publish();                // position and velocity into the objects
  void StopNow();

  mutable std::mutex m_;
  SimDrive &drive_;
  EnableSource enable_ = EnableSource::ByConfiguration;
  Mode mode_ = Mode::Idle;
  double position_ = 0;
  double velocity_ = 0; // signed steps/s while moving
  double target_ = 0;
  int direction_ = 1;
  int64_t lastUs_ = 0;
  bool dirty_ = false; // the motion changed position or velocity
  std::function<int64_t()> clock_;
  int moves_ = 0, refused_ = 0, stops_ = 0;
  int statusRow_;
};

} // namespace tavrin::sim
