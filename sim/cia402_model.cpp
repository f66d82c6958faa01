#include "sim/cia402_model.h"

#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/sdo.h"

namespace tavrin::sim {

namespace {
constexpr uint16_t kStateMask = 0x006F;
} // namespace

uint16_t Cia402Model::StatusBits(State state) {
  switch (state) {
  case NotReadyToSwitchOn: return 0x0000;
  case SwitchOnDisabled: return 0x0040;
  case ReadyToSwitchOn: return 0x0021;
  case SwitchedOn: return 0x0023;
  case OperationEnable: return 0x0027;
  case QuickStopActive: return 0x0007;
  case FaultReactionActive: return 0x000F;
  case Fault: return 0x0008;
  }
  return 0;
}

Cia402Model::Cia402Model(SimDrive &drive)
    : drive_(drive), controlRow_(ObjectStore::FindRow(0x6040, 0)),
      statusRow_(ObjectStore::FindRow(0x6041, 0)), modeRow_(ObjectStore::FindRow(0x6060, 0)),
      modeDisplayRow_(ObjectStore::FindRow(0x6061, 0)),
      errorCodeRow_(ObjectStore::FindRow(0x603F, 0)), resetRow_(Row::System_Reset) {
  std::lock_guard<std::mutex> lock(m_);
  if (controlRow_ >= 0)
    lastControl_ = static_cast<uint16_t>(drive_.Objects().Get(controlRow_));
  Enter(SwitchOnDisabled);
}

Cia402Model::State Cia402Model::CurrentState() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_;
}

uint16_t Cia402Model::ErrorCode() const {
  std::lock_guard<std::mutex> lock(m_);
  return errorCode_;
}

void Cia402Model::RaiseFault(uint16_t code) {
  std::lock_guard<std::mutex> lock(m_);
  errorCode_ = code;
  if (errorCodeRow_ >= 0)
    drive_.Objects().Set(errorCodeRow_, code);
  Enter(Fault);
}

void Cia402Model::SetState(State state) {
  std::lock_guard<std::mutex> lock(m_);
  Enter(state);
}

void Cia402Model::Enter(State state) {
  state_ = state;
  // The state is already stored at this point, so the machine keeps working without a status
  // object.
  if (statusRow_ < 0)
    return;
  const uint32_t old = drive_.Objects().Get(statusRow_);
  // For example, entering Fault with 0x1637 stored clears the masked bits to 0x1610 and gives
  // 0x1618.
  drive_.Objects().Set(statusRow_, (old & ~uint32_t(kStateMask)) | StatusBits(state));
}

void Cia402Model::Written(SimDrive &drive, int row) {
  std::lock_guard<std::mutex> lock(m_);
  if (row < 0)
    return;
  if (row == modeRow_ && modeDisplayRow_ >= 0) {
    drive.Objects().Set(modeDisplayRow_, drive.Objects().Get(modeRow_));
    return;
  }
  if (row == resetRow_) {
    // A restart brings the state machine back to its start.
    if ((drive.Objects().Get(row) & 0xFFFF) == SystemResetCommand) {
      errorCode_ = 0;
      // With the last word forgotten, a bit 7 that was set before the restart counts as a new edge
      // when written again.
      lastControl_ = 0;
      Enter(SwitchOnDisabled);
    }
    return;
  }
  if (row != controlRow_)
    return;

  const uint16_t cw = static_cast<uint16_t>(drive.Objects().Get(controlRow_));
  const bool resetEdge = (cw & 0x80) && !(lastControl_ & 0x80);
  // Updated before any return, so edges are tracked in every state. If 0x0080 was the last word
  // before a fault, writing 0x0080 again does not reset it; a word with bit 7 clear must come
  // first.
  lastControl_ = cw;
  if (cw & 0x80) {
    if (resetEdge && state_ == Fault) {
      errorCode_ = 0;
      if (errorCodeRow_ >= 0)
        drive.Objects().Set(errorCodeRow_, 0);
      Enter(SwitchOnDisabled);
    }
    return;
  }
  if (state_ == Fault || state_ == FaultReactionActive || state_ == NotReadyToSwitchOn)
    return;

  // Exactly one of these five is true for any word, so the order of the tests below does not
  // matter: 0x0B is a quick stop, 0x06 a shutdown, 0x0F enable operation.
  const bool disableVoltage = !(cw & 0x02);
  const bool quickStop = (cw & 0x06) == 0x02;
  const bool shutdown = (cw & 0x07) == 0x06;
  const bool switchOn = (cw & 0x0F) == 0x07;
  const bool enableOperation = (cw & 0x0F) == 0x0F;

  State next = state_;
  // From Switch On Disabled, the words 0x06, 0x07, 0x0F lead to state bits 0x21, 0x23, 0x27. A
  // command that a state does not list leaves next unchanged.
  switch (state_) {
  case SwitchOnDisabled:
    if (shutdown)
      next = ReadyToSwitchOn;
    break;
  case ReadyToSwitchOn:
    if (disableVoltage || quickStop)
      next = SwitchOnDisabled;
    else if (switchOn)
      next = SwitchedOn;
    else if (enableOperation)
      next = OperationEnable;
    break;
  case SwitchedOn:
    if (disableVoltage || quickStop)
      next = SwitchOnDisabled;
    else if (shutdown)
      next = ReadyToSwitchOn;
    else if (enableOperation)
      next = OperationEnable;
    break;
  case OperationEnable:
    if (disableVoltage)
      next = SwitchOnDisabled;
    else if (quickStop)
      next = QuickStopActive;
    else if (shutdown)
      next = ReadyToSwitchOn;
    else if (switchOn)
      next = SwitchedOn;
    break;
  case QuickStopActive:
    if (disableVoltage)
      next = SwitchOnDisabled;
    else if (enableOperation)
      next = OperationEnable;
    break;
  default:
    break;
  }
  if (next != state_)
    Enter(next);
}

} // namespace tavrin::sim
