#pragma once
// "Alarm Reset" of the drive status window.
//
// A CiA 402 drive: the panel's state is read in full, then the control
// word's fault-reset bit 7 is pulsed: when it is set already it is cleared
// and written first (10 ms pause), then set and written (200 ms), then
// cleared and written (100 ms). Any other drive: bit 2 of Master_Register is
// pulsed.
//
// The whole sequence is one drive operation: the poll stays out of it. The
// pauses sleep; no window message is processed meanwhile.

#include <cstdint>
#include <functional>
#include <string>

namespace tavrin {

enum class AlarmResetResult {
  Done,
  ReadFailed,  // the CiA 402 state could not be read
  WriteFailed, // a write of the control word failed; the pulse ended there
  PulseFailed, // the Master_Register pulse failed
};

// The steps the CiA 402 pulse uses.
struct Ds402ResetSteps {
  // Reads the panel's state in full; true on failure.
  std::function<bool()> readState;
  // The control word the read left, and the store of a new one.
  std::function<int32_t()> controlWord;
  std::function<void(int32_t)> setControlWord;
  // Writes the stored control word to the drive; true on failure.
  std::function<bool()> writeControlWord;
  // Waits ms milliseconds.
  std::function<void(int ms)> pause;
};

inline constexpr int32_t kFaultResetBit = 1 << 7;
inline constexpr int kFaultResetClearPauseMs = 10;
inline constexpr int kFaultResetSetPauseMs = 200;
inline constexpr int kFaultResetEndPauseMs = 100;

AlarmResetResult Ds402FaultResetPulse(const Ds402ResetSteps &steps);

// The steps on the connected drive: the state read as DS402_ControlWord
// (ReadDriveObj, its cached value being the control word) and the write as
// WriteDriveObj of it; the pause a sleep.
Ds402ResetSteps DriveDs402ResetSteps();

// The whole "Alarm Reset": with `ds402` the pulse above, otherwise
// PulseMasterRegisterBit2 at ActiveNodeId. Holds a DriveOperation for its
// whole length.
AlarmResetResult RunAlarmReset(bool ds402, const Ds402ResetSteps &steps);

// The box a failure shows (error icon): its text and caption.
struct AlarmResetMessage {
  std::u16string text;
  std::u16string caption;
};
// Empty text for Done.
AlarmResetMessage AlarmResetFailureMessage(AlarmResetResult result);

} // namespace tavrin
