#include "control/telemetry.h"

#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

#include <cstdio>
#include <cstring>

namespace tavrin {

namespace {

std::string Format(const char *fmt, auto... args) {
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}

// The maker's model codes by product number. The list comes with the
// product data; until then every product shows as unknown.
struct ProductModelName_ {
  int productNumber;
  const char *code;
};
constexpr ProductModelName_ kProductModelNames[] = {{-1, nullptr}};

int Node() { return ActiveNodeId.load(); }

// A scalar object of up to 4 bytes, zero-extended.
std::optional<uint32_t> ReadScalar(int row) {
  uint32_t v = 0;
  if (ReadObj(Node(), row, &v))
    return std::nullopt;
  return v;
}

} // namespace

WorkingParameters DecodeWorkingParameters(const uint8_t *b) {
  WorkingParameters w;
  w.minTemp = GetLe<uint16_t>(b + 2);
  w.maxTemp = GetLe<uint16_t>(b + 4);
  w.avgTemp = GetLe<uint16_t>(b + 6);
  w.workSeconds = GetLe<uint32_t>(b + 8);
  w.burnInSeconds = GetLe<uint32_t>(b + 12);
  w.eepromWrites = GetLe<uint32_t>(b + 16);
  w.switchOns = GetLe<uint16_t>(b + 20);
  return w;
}

std::array<uint16_t, kAlarmCounters> DecodeAlarmCounters(const uint8_t *b) {
  std::array<uint16_t, kAlarmCounters> c{};
  for (int i = 0; i < kAlarmCounters; ++i)
    c[static_cast<size_t>(i)] = GetLe<uint16_t>(b + 2 + 2 * i);
  return c;
}

EepromSpi DecodeEepromSpi(const uint8_t *b) {
  EepromSpi e;
  e.status = GetLe<uint16_t>(b + 2);
  e.writeTimeouts = GetLe<uint16_t>(b + 4);
  e.verifies = GetLe<uint16_t>(b + 6);
  e.i2cTimeouts = GetLe<uint16_t>(b + 8);
  e.writeCounter = GetLe<uint32_t>(b + 16);
  e.domainErrors = GetLe<uint32_t>(b + 20);
  e.domainErrorsExt = GetLe<uint32_t>(b + 24);
  return e;
}

SciCounters DecodeSci(const uint8_t *b) {
  return {GetLe<uint16_t>(b + 2), GetLe<uint16_t>(b + 4), GetLe<uint16_t>(b + 6),
          GetLe<uint16_t>(b + 8)};
}

HoursMinutesSeconds SplitSeconds(uint32_t s) { return {s / 3600, s % 3600 / 60, s % 60}; }

std::string DomainErrorHint(uint32_t word, int firstBit) {
  std::string hint;
  for (int n = 0; n < 32; ++n)
    if (word & (1u << n))
      hint += "Bit #" + std::to_string(firstBit + n) + " ";
  return hint;
}

uint32_t WriteRatio(uint32_t writes, uint32_t workSeconds) {
  const uint32_t hours = workSeconds / 3600;
  return hours == 0 ? 0 : writes / hours;
}

std::string Hex8(uint32_t v) { return Format("%08X", v); }

std::string ProductModelName(int productNumber) {
  for (const auto &r : kProductModelNames)
    if (r.code && r.productNumber == productNumber)
      return r.code;
  return "???";
}

std::string ProductCodeLabel(uint32_t productCode) {
  if (productCode == 0xFFFFFFFFu)
    return {};
  return ProductModelName(static_cast<int>(productCode >> 16)) + "V" +
         Format("%02X", productCode & 0xFFu);
}

std::string RevisionLabel(uint32_t revision) {
  if (revision == 0xFFFFFFFFu)
    return {};
  return Format("Mnt%02X PCB%02X", (revision >> 16) & 0xFFu, revision & 0xFFu);
}

const std::vector<AbsEncoderField> &AbsEncoderFields() {
  static const std::vector<AbsEncoderField> fields = {
      {174, "ABS_ENC_SN_DETECTED"},  {175, "ABS_ENC_SN"},
      {176, "ABS_ENC_FW_VERSION"},   {177, "ABS_ENC_LINE_DELAY"},
      {178, "ABS_ENC_BUSY_TIME"},    {179, "ABS_ENC_SCLKCFG"},
      {190, "ABS_ENC_MAX_SPEED"},    {191, "ABS_ENC_MANUF_ID"},
      {222, "ABS_ENC_ERROR_REGISTER"}, {223, "ABS_ENC_WARNING_REGISTER"},
      {161, "ABS_ENC_TEMPERATURE"},  {640, "ABS_ENC_TIMEOUT"},
      {641, "ABS_ENC_TIMEOUT_DETECTED"}, {642, "ABS_ENC_HARDWARE_PRESET"},
  };
  return fields;
}

std::string AbsEncoderText(int row, std::optional<uint32_t> value) {
  if (!value)
    return "????";
  const uint32_t v = *value;
  switch (row) {
  case 174:
  case 175:
    return Format("%u (%08XH)", v, v);
  case 176:
    return Format("%u.%u.%u", (v >> 16) & 0xFFu, (v >> 8) & 0xFFu, v & 0xFFu);
  case 177:
  case 178:
    return Format("%d", static_cast<int32_t>(v));
  case 191:
    return Format("%u (%04XH)", v & 0xFFFFu, v & 0xFFFFu);
  case 222:
  case 223:
    return Format("%08XH", v);
  case 161:
    return Format("%d", static_cast<int16_t>(v & 0xFFFFu));
  default: // unsigned 16-bit
    return Format("%u", v & 0xFFFFu);
  }
}

std::string AbsEncoderDeviceIdText(std::optional<uint32_t> w2, std::optional<uint32_t> w0w1) {
  if (!w2 || !w0w1)
    return "????";
  return Format("%04X%08XH", *w2 & 0xFFFFu, *w0w1);
}

bool ReadWorkingParametersChecked(uint32_t *seconds) {
  bool failed = true;
  if (ReadWorkingParameters(&failed) != 0 || failed)
    return false;
  if (seconds)
    *seconds = WorkingSeconds;
  return true;
}

const char *TelemetryFailureText(TelemetryStep step) {
  switch (step) {
  case TelemetryStep::Working: return "Unable to get working parameters from drive!";
  case TelemetryStep::Alarms: return "Unable to get alarms from drive!";
  case TelemetryStep::Identity: return "Unable to get calibration from drive!";
  case TelemetryStep::Peripherals: return "Unable to get internal peripherals from drive!";
  case TelemetryStep::Done: return "";
  }
  return "";
}

bool ReadTelemetryIdentity(TelemetryData &data, bool *restoreFailed) {
  std::optional<uint32_t> serial, product, revision;
  auto reads = [&] {
    serial = ReadScalar(Row::Serial_Number);
    product = ReadScalar(Row::Product_Code);
    revision = ReadScalar(Row::Revision_Number);
  };
  IdentityUnlockResult unlock;
  if (DriveConfigCode == kLockedIdentityConfigCode)
    unlock = ReadUnlockedIdentity(Node(), reads);
  else
    reads();
  if (restoreFailed)
    *restoreFailed = unlock.restoreFailed;
  if (serial)
    DriveIdentity.SerialNumber = static_cast<int32_t>(data.serial = *serial);
  if (product)
    DriveIdentity.ProductCode = static_cast<int32_t>(data.productCode = *product);
  if (revision)
    DriveIdentity.RevisionNumber = static_cast<int32_t>(data.revision = *revision);
  return serial && product && revision && !unlock.unlockFailed;
}

TelemetryStep RefreshTelemetry(TelemetryData &data,
                               const std::function<void(TelemetryStep done)> &shown) {
  auto done = [&](TelemetryStep s) {
    if (shown)
      shown(s);
  };
  if (!ReadWorkingParametersChecked())
    return TelemetryStep::Working;
  data.working = DecodeWorkingParameters(DomainBuffer);
  done(TelemetryStep::Working);

  uint8_t alarms[kAlarmDomainSize];
  if (ReadObj(Node(), Row::Domain_Diagnostic_Alarms, alarms))
    return TelemetryStep::Alarms;
  data.alarms = DecodeAlarmCounters(alarms);
  done(TelemetryStep::Alarms);

  bool restoreFailed = false;
  if (!ReadTelemetryIdentity(data, &restoreFailed) || restoreFailed)
    return TelemetryStep::Identity;
  done(TelemetryStep::Identity);

  uint8_t eeprom[kEepromSpiDomainSize], sci[kSciDomainSize];
  if (ReadObj(Node(), Row::Domain_EEPROM_SPI, eeprom))
    return TelemetryStep::Peripherals;
  EepromSpi e = DecodeEepromSpi(eeprom);
  // The working-parameters block counts the EEPROM writes too, more closely.
  if (ReadWorkingParametersChecked())
    e.writeCounter = GetLe<uint32_t>(DomainBuffer + 16);
  if (ReadObj(Node(), Row::Domain_SCI, sci))
    return TelemetryStep::Peripherals;
  data.eeprom = e;
  data.sci = DecodeSci(sci);

  data.absEncoder.clear();
  for (const AbsEncoderField &f : AbsEncoderFields())
    data.absEncoder.emplace_back(f.field, AbsEncoderText(f.row, ReadScalar(f.row)));
  const auto w2 = ReadScalar(Row::Abs_Encoder_DeviceId_W2);
  const auto w0w1 = ReadScalar(Row::Abs_Encoder_DeviceId_W0W1);
  data.absEncoder.emplace_back("ABS_ENC_DEVICE_ID_W2", AbsEncoderDeviceIdText(w2, w0w1));
  done(TelemetryStep::Peripherals);
  return TelemetryStep::Done;
}

bool ReadMagEncoderValues(std::array<int16_t, kMagEncoderValues> &values) {
  std::array<int16_t, kMagEncoderValues> read{};
  for (int i = 0; i < kMagEncoderValues; ++i) {
    const uint32_t index = static_cast<uint32_t>(kMagEncoderFirstIndex + i);
    if (WriteObj(Node(), Row::Variable_Index, &index))
      return false;
    const auto v = ReadScalar(Row::Variable_Index_Value);
    if (!v)
      return false;
    read[static_cast<size_t>(i)] = static_cast<int16_t>(*v & 0xFFFFu);
  }
  values = read;
  return true;
}

bool SendTelemetryReset() {
  const uint32_t v = kTelemetryResetCommand;
  SetObjValue(Row::System_Reset, static_cast<int32_t>(v));
  return WriteObj(Node(), Row::System_Reset, &v);
}

bool SendAbsEncoderResample() {
  const uint32_t v = 0xFFFFFFFFu;
  return WriteObj(Node(), Row::Abs_Encoder_Config, &v);
}

} // namespace tavrin
