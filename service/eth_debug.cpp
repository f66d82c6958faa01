#include "service/eth_debug.h"

#include "link/drive_operation.h"
#include "link/modbus.h"
#include "service/comm_module.h"

namespace tavrin {

CanErrorCounters DecodeCanErrorCounters(uint32_t v) {
  return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
          static_cast<int>((v >> 16) & 0xFF), (v >> 24) & 1 ? "TEC" : "REC",
          (v >> 25) & 1 ? "+8" : "+1"};
}

CanFrameCounter DecodeCanFrameCounter(uint32_t v) {
  return {static_cast<int>(v & 0xFFFF), static_cast<int>((v >> 19) & 3), ((v >> 23) & 1) != 0};
}

CanNodeStatus DecodeCanNodeStatus(uint32_t v) {
  return {static_cast<int>(v & 7), ((v >> 3) & 1) != 0, ((v >> 4) & 1) != 0, ((v >> 5) & 1) != 0,
          ((v >> 6) & 1) != 0, ((v >> 7) & 1) != 0};
}

EcatRxErrors DecodeEcatRxErrors(uint32_t v) {
  return {static_cast<int>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
          static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 24) & 0xFF)};
}

EthDebugValues ReadEthDebug() {
  EthDebugValues out;
  struct Step {
    int reg, n;
    std::optional<uint32_t> EthDebugValues::*field;
  } const steps[] = {
      {kRegCanErrors, 2, &EthDebugValues::CanErrors},
      {kRegFrameCounter, 2, &EthDebugValues::FrameCounter},
      {kRegNodeStatus, 2, &EthDebugValues::NodeStatus},
      {kRegReceived, 2, &EthDebugValues::Received},
      {kRegDifference, 2, &EthDebugValues::Difference},
      {kRegEcatStatus, 2, &EthDebugValues::EcatStatus},
      {0x350A, 2, &EthDebugValues::EcatRx},
      {0x350E, 1, &EthDebugValues::LostLink},
      {0x350C, 1, &EthDebugValues::Forwarded},
      {0x350D, 1, &EthDebugValues::PdiPu},
  };
  DriveOperation op;
  for (const Step &s : steps) {
    if (ReadNWords(kModuleAddress, s.reg, s.n) != 0) {
      out.FailedRegister = s.reg;
      break;
    }
    out.*s.field = static_cast<uint32_t>(LastReadValue) & (s.n == 1 ? 0xFFFFu : 0xFFFFFFFFu);
  }
  return out;
}

int WriteEthDebugRegister(int reg, uint32_t value) {
  return WriteNWords(kModuleAddress, reg, 2, &value);
}

void CycleTimeMeter::Start() {
  ticks_ = -5;
  frames_ = 0;
}

std::optional<std::string> CycleTimeMeter::Tick(uint32_t received) {
  ++ticks_;
  if (ticks_ > 0 && received >= last_)
    frames_ += received - last_;
  last_ = received;
  if (ticks_ < 10)
    return std::nullopt;
  std::string text = frames_ == 0 ? std::string("No Frames!")
                                   : std::to_string(100000000ull / (frames_ * 1000 / 25));
  ticks_ = 0;
  frames_ = 0;
  return text;
}

} // namespace tavrin
