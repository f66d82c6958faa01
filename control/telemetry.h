#pragma once
// Drive telemetry: what the drive records about itself (working time and
// temperatures, alarm counters, its product identity, the state of its EEPROM
// and serial interfaces, the magnetic-encoder table, the absolute encoder's
// data), read from its telemetry domains and single objects and turned into
// the texts of the telemetry window; and its two protected service commands.
//
// Domains are little-endian blocks; offsets below are in bytes.
//
// GUI thread only.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {


constexpr int kWorkingParamsSize = 32;
constexpr int kAlarmDomainSize = 60;
constexpr int kEepromSpiDomainSize = 30;
constexpr int kSciDomainSize = 12;
constexpr int kMagEncoderValues = 128;
constexpr int kMagEncoderFirstIndex = 2000;
constexpr int kAlarmCounters = 22;

// Written to System_Reset, the drive clears its telemetry counters.
constexpr uint16_t kTelemetryResetCommand = 0x7C1E;

struct WorkingParameters {
  uint16_t minTemp = 0, maxTemp = 0, avgTemp = 0;
  uint32_t workSeconds = 0, burnInSeconds = 0, eepromWrites = 0;
  uint16_t switchOns = 0;
};
WorkingParameters DecodeWorkingParameters(const uint8_t *block);

// The counters in window order: P0 P1 P2 P3 P6 P8 S1 S3 S6 S7, start- and
// stop-trigger noise, Srv Src F0 F1 F2 P9 F4 P4 P7 F7 (offsets 2..44).
std::array<uint16_t, kAlarmCounters> DecodeAlarmCounters(const uint8_t *block);

struct EepromSpi {
  uint16_t status = 0, writeTimeouts = 0, verifies = 0, i2cTimeouts = 0;
  uint32_t writeCounter = 0, domainErrors = 0, domainErrorsExt = 0;
};
EepromSpi DecodeEepromSpi(const uint8_t *block);

struct SciCounters {
  uint16_t tx = 0, rx = 0, rxFailures = 0, canBusOff = 0;
};
SciCounters DecodeSci(const uint8_t *block);

// --- Texts ------------------------------------------------------------------------

// Working time in hours, minutes and seconds.
struct HoursMinutesSeconds {
  uint32_t h, m, s;
};
HoursMinutesSeconds SplitSeconds(uint32_t seconds);
// "Bit #n " for each set bit, n from firstBit up.
std::string DomainErrorHint(uint32_t word, int firstBit);
// EEPROM writes per working hour; 0 below one hour.
uint32_t WriteRatio(uint32_t writes, uint32_t workSeconds);
// "%08X".
std::string Hex8(uint32_t v);
// The model code of a product number, "???" when unknown.
std::string ProductModelName(int productNumber);
// Model code + "V" + variant in two hex digits; "" for 0xFFFFFFFF.
std::string ProductCodeLabel(uint32_t productCode);
// "MntXX PCBYY"; "" for 0xFFFFFFFF.
std::string RevisionLabel(uint32_t revision);

// The absolute-encoder fields, in the order they are read: row and the text
// of its value (nullopt: the read failed, shown "????").
struct AbsEncoderField {
  int row;
  const char *field; // the window's field name
};
const std::vector<AbsEncoderField> &AbsEncoderFields();
std::string AbsEncoderText(int row, std::optional<uint32_t> value);
// Device id: W2 as four hex digits, W0W1 as eight, "H"; "????" when either
// is missing.
std::string AbsEncoderDeviceIdText(std::optional<uint32_t> w2, std::optional<uint32_t> w0w1);

// --- Reads ------------------------------------------------------------------------

// Domain_Working_Parameters into DomainBuffer and WorkingSeconds; false when
// the drive has no such block or the read failed (both kept then).
bool ReadWorkingParametersChecked(uint32_t *seconds = nullptr);

// Everything one refresh reads, kept from one refresh to the next.
struct TelemetryData {
  WorkingParameters working;
  std::array<uint16_t, kAlarmCounters> alarms{};
  uint32_t serial = 0xFFFFFFFF, productCode = 0xFFFFFFFF, revision = 0xFFFFFFFF;
  EepromSpi eeprom;
  SciCounters sci;
  std::vector<std::pair<const char *, std::string>> absEncoder; // field, text
};

// The steps of a refresh, each only after the previous one succeeded.
enum class TelemetryStep { Working, Alarms, Identity, Peripherals, Done };
// The message of a failed step ("" for Done).
const char *TelemetryFailureText(TelemetryStep step);
// Reads the drive (ActiveNodeId) into `data` step by step and says how far it
// came: Done, or the step that failed (what it would have filled is left as
// it was). `shown` is told after each step that succeeded, so the window can
// show it.
TelemetryStep RefreshTelemetry(TelemetryData &data,
                               const std::function<void(TelemetryStep done)> &shown = {});
// The identity read; for configuration kLockedIdentityConfigCode through
// ReadUnlockedIdentity, whose failed restore is reported through
// `restoreFailed` (otherwise left false).
bool ReadTelemetryIdentity(TelemetryData &data, bool *restoreFailed = nullptr);

// 128 values through Variable_Index := 2000 + i and Variable_Index_Value
// (low 16 bits, signed). False at the first failure (values unchanged).
bool ReadMagEncoderValues(std::array<int16_t, kMagEncoderValues> &values);

// The telemetry reset: the command to System_Reset. True on failure.
bool SendTelemetryReset();
// The resample: -1 to Abs_Encoder_Config. True on failure.
bool SendAbsEncoderResample();

} // namespace tavrin
