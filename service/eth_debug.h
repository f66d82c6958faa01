#pragma once
// The EtherCAT module's internal counters, read from the module at address
// 128: the CAN node that links it to the drive, and the EtherCAT side's
// status and error counters. The decoders turn a register value into what
// the debug window shows.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrin {

// 0x3502: receive and transmit error counts, warning level, where the last
// error was counted and by how much.
struct CanErrorCounters {
  int Rec, Tec, WarningLevel;
  const char *LastDirection; // "TEC" when bit 24 is set, else "REC"
  const char *LastIncrement; // "+8" when bit 25 is set, else "+1"
};
CanErrorCounters DecodeCanErrorCounters(uint32_t value);

// 0x3508: frame counter, its mode (bits 19-20) and overflow (bit 23).
struct CanFrameCounter {
  int Count, Mode;
  bool Overflow;
};
CanFrameCounter DecodeCanFrameCounter(uint32_t value);

// 0x3506: last error code (bits 0-2) and the five status bits 3-7.
struct CanNodeStatus {
  int LastErrorCode;
  bool TxOk, RxOk, Alert, ErrorWarning, BusOff;
};
CanNodeStatus DecodeCanNodeStatus(uint32_t value);

// 0x350A: invalid frames and RX errors of ports 0 and 1.
struct EcatRxErrors {
  int InvalidP0, RxErrorsP0, InvalidP1, RxErrorsP1;
};
EcatRxErrors DecodeEcatRxErrors(uint32_t value);

// The registers in their read order, each read as one value.
struct EthDebugValues {
  std::optional<uint32_t> CanErrors, FrameCounter, NodeStatus, Received, Difference, EcatStatus,
      EcatRx, LostLink, Forwarded, PdiPu;
  // The register whose read failed (0 when all were read); the reads stop
  // there.
  int FailedRegister = 0;
};
EthDebugValues ReadEthDebug();
constexpr int kRegEcatStatus = 0x30A4;

// The counters' clear and reset writes: 0 success, 1 failure.
int WriteEthDebugRegister(int reg, uint32_t value);
constexpr int kRegCanErrors = 0x3502, kRegFrameCounter = 0x3508, kRegNodeStatus = 0x3506,
              kRegReceived = 0x3504, kRegDifference = 0x3500;

// The mean frame period over ten ticks of 250 ms, from the received-frames
// counter read at each tick. The first five ticks after Start only take the
// counter; a counter that went back (reset, or wrapped) adds nothing that
// tick.
class CycleTimeMeter {
public:
  void Start();
  // The text to show after this tick ("No Frames!" or the period in
  // microseconds), every tenth counted tick; nullopt otherwise.
  std::optional<std::string> Tick(uint32_t received);

private:
  int32_t ticks_ = -5;
  uint64_t frames_ = 0;
  uint32_t last_ = 0;
};

} // namespace tavrin
