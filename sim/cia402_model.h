#pragma once
// The simulated drive's CiA 402 state machine: the control word (6040h)
// drives it, the status word (6041h) shows it, and a written mode of
// operation (6060h) shows in the mode display (6061h).
//
// Transitions, one per control-word write (commands with bit 7 clear):
//   Shutdown          xxxx x110: Switch On Disabled, Switched On, Operation
//                                Enable -> Ready to Switch On (2, 6, 8)
//   Switch On         xxxx 0111: Ready to Switch On -> Switched On (3);
//                                Operation Enable -> Switched On (5)
//   Enable Operation  xxxx 1111: Switched On, Quick Stop Active -> Operation
//                                Enable (4, 16); Ready to Switch On ->
//                                Operation Enable (3 and 4 at once)
//   Disable Voltage   xxxx xx0x: Ready to Switch On, Switched On, Operation
//                                Enable, Quick Stop Active -> Switch On
//                                Disabled (7, 10, 9, 12)
//   Quick Stop        xxxx x01x: Ready to Switch On, Switched On -> Switch On
//                                Disabled (7, 10); Operation Enable -> Quick
//                                Stop Active (11)
//   Fault Reset       bit 7 from 0 to 1: Fault -> Switch On Disabled (15)
// A word with bit 7 set carries no other command; in Fault only the reset
// counts. The status word's state bits (0-3, 5, 6) belong to the model and
// are written on every change of state; its other bits stay as set.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>

namespace tavrin::sim {

class Cia402Model : public SimDrive::Behaviour {
public:
  enum State {
    NotReadyToSwitchOn = 1,
    SwitchOnDisabled = 2,
    ReadyToSwitchOn = 3,
    SwitchedOn = 4,
    OperationEnable = 5,
    QuickStopActive = 6,
    FaultReactionActive = 7,
    Fault = 8,
  };
  // The state bits of the status word (mask 0x006F) for a state.
  static uint16_t StatusBits(State state);

  // Puts the initial state (Switch On Disabled) into the status word.
  explicit Cia402Model(SimDrive &drive);

  State CurrentState() const;
  // Enters Fault: status word bit 3, and the error code object 603Fh when the
  // drive has one. The code is kept until a fault reset.
  void RaiseFault(uint16_t code);
  uint16_t ErrorCode() const;
  // Sets the state directly (tests), written to the status word.
  void SetState(State state);

  void Written(SimDrive &drive, int row) override;

private:
  void Enter(State state); // with m_ held

  mutable std::mutex m_;
  SimDrive &drive_;
  State state_ = SwitchOnDisabled;
  uint16_t lastControl_ = 0;
  uint16_t errorCode_ = 0;
  int controlRow_, statusRow_, modeRow_, modeDisplayRow_, errorCodeRow_, resetRow_;
};

} // namespace tavrin::sim
