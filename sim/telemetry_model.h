#pragma once
// The simulated drive's records about itself: the telemetry domains
// (working parameters, alarm counters, EEPROM and serial-interface counters)
// filled with known bytes, the telemetry reset (the reset command value
// written to System_Reset zeroes the alarm counters), the magnetic-encoder
// table behind Variable_Index (2000 + i) and Variable_Index_Value, the
// absolute encoder's objects, and the error buffer (Buffer_Errors, eight
// 8-byte records) with the clear code of Buffer_Errors_Clear.

#include "sim/sim_drive.h"

#include <array>
#include <cstdint>
#include <mutex>

namespace tavrin::sim {

class TelemetryModel : public SimDrive::Behaviour {
public:
  static constexpr uint16_t kTelemetryResetCommand = 0x7C1E;
  static constexpr uint16_t kErrorClearCode = 0xC1EA;
  static constexpr int kMagValues = 128;

  explicit TelemetryModel(SimDrive &drive);

  // Fills the domains with their known contents (what the constructor does).
  void LoadKnownValues(ObjectStore &store) const;
  // Error record k (0-7): code and time in seconds.
  void SetErrorRecord(SimDrive &drive, int k, uint8_t code, uint32_t seconds);
  void SetMagValue(int i, int16_t value);
  int TelemetryResets() const;
  int ErrorClears() const;

  void Written(SimDrive &drive, int row) override;

private:
  mutable std::mutex m_;
  int resetRow_, indexRow_, valueRow_, alarmsRow_, errorsRow_, clearRow_;
  std::array<int16_t, kMagValues> mag_{};
  int resets_ = 0, clears_ = 0;
};

} // namespace tavrin::sim
