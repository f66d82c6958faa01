/*
 * Resets the drive's alarms by pulsing a bit and turns a failed reset into the text of a message
 * box. RunAlarmReset picks the path: the control word pulse, which reaches the drive through the
 * callbacks of Ds402ResetSteps, or the Master_Register pulse. The first failed step ends the run,
 * and its result selects the message.
 */
#include "control/alarm_reset.h"

#include <chrono>
#include <thread>

#include "common/language.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {
constexpr int kTextDataNotRead = 186; // "Unable to read data!"
} // namespace

AlarmResetResult Ds402FaultResetPulse(const Ds402ResetSteps &steps) {
  DriveOperation op;
  if (steps.readState())
    return AlarmResetResult::ReadFailed;
  int32_t word = steps.controlWord();
  // Returns true on success, the reverse of the callbacks. `word` keeps the value just sent, so
  // the next step builds on it and the other bits pass unchanged.
  auto write = [&](int32_t value, int pauseMs) {
    word = value;
    steps.setControlWord(word);
    if (steps.writeControlWord())
      return false;
    steps.pause(pauseMs);
    return true;
  };
  // The drive reacts to the rising edge of this bit, so a bit already set must drop first. A word
  // of 0x8F is sent as 0x0F, 0x8F, 0x0F; a word of 0x0F as 0x8F, 0x0F.
  if ((word & kFaultResetBit) != 0 && !write(word & ~kFaultResetBit, kFaultResetClearPauseMs))
    return AlarmResetResult::WriteFailed;
  if (!write(word | kFaultResetBit, kFaultResetSetPauseMs))
    return AlarmResetResult::WriteFailed;
  if (!write(word & ~kFaultResetBit, kFaultResetEndPauseMs))
    return AlarmResetResult::WriteFailed;
  return AlarmResetResult::Done;
}

Ds402ResetSteps DriveDs402ResetSteps() {
  Ds402ResetSteps s;
  s.readState = [] { return ReadDriveObj(Row::DS402_ControlWord); };
  s.controlWord = [] { return GetObjValue(Row::DS402_ControlWord) & 0xFFFF; };
  s.setControlWord = [](int32_t w) { SetObjValue(Row::DS402_ControlWord, w & 0xFFFF); };
  s.writeControlWord = [] { return WriteDriveObj(Row::DS402_ControlWord); };
  s.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  return s;
}

AlarmResetResult RunAlarmReset(bool ds402, const Ds402ResetSteps &steps) {
  DriveOperation op;
  // The pulse takes its own DriveOperation inside this one, so the two nest on this path.
  if (ds402)
    return Ds402FaultResetPulse(steps);
  return PulseMasterRegisterBit2(ActiveNodeId.load()) != 0 ? AlarmResetResult::PulseFailed
                                                           : AlarmResetResult::Done;
}

AlarmResetMessage AlarmResetFailureMessage(AlarmResetResult result) {
  switch (result) {
  case AlarmResetResult::ReadFailed:
    return {LangText(kTextDataNotRead), LangText(kTextSystemMessage)};
  case AlarmResetResult::WriteFailed:
    return {u"Unable to write ControlWord!", LangText(kTextSystemMessage)};
  case AlarmResetResult::PulseFailed:
    return {u"Unable to reset alarms!", u"System Message"};
  case AlarmResetResult::Done:
    break;
  }
  return {};
}

} // namespace tavrin
