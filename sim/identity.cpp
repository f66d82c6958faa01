#include "sim/identity.h"

#include "link/obj_rows.h"

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <vector>

namespace tavrin::sim {

namespace {

// Base 0 accepts decimal, 0x hex and leading-zero octal, so "010" is 8. Trailing characters,
// overflow (through errno) and values outside min to max fail, and *out is written only on
// success.
bool ParseNumber(const std::string &text, long long min, long long max, long long *out) {
  if (text.empty())
    return false;
  errno = 0;
  char *end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 0);
  if (errno != 0 || *end != '\0' || v < min || v > max)
    return false;
  *out = v;
  return true;
}

// One settable field. The setter returns false for a bad value and leaves the preset as it was.
struct Key {
  const char *name;
  const char *help;
  std::function<bool(DriveIdentityPreset &, const std::string &)> set;
};

// Builds a setter for one numeric field. The cast to the field's type is unchecked, so min and max
// must lie within what that type can hold.
template <class T> auto Number(T DriveIdentityPreset::*field, long long min, long long max) {
  return [field, min, max](DriveIdentityPreset &id, const std::string &v) {
    long long n = 0;
    if (!ParseNumber(v, min, max, &n))
      return false;
    id.*field = static_cast<T>(n);
    return true;
  };
}

// Parsing and the help text both walk this table, so a new entry shows up in both. It is built on
// the first call.
const std::vector<Key> &Keys() {
  static const std::vector<Key> keys = {
      {"status", "Driver_Status (16 bits)", Number(&DriveIdentityPreset::driverStatus, 0, 0xFFFF)},
      {"boot-mode", "0 or 1: the drive is in boot mode", Number(&DriveIdentityPreset::bootMode, 0, 1)},
      {"drive-code", "drive code, Drive_Type high byte", Number(&DriveIdentityPreset::driveCode, 0, 255)},
      {"hw", "hardware version, Drive_Type low byte", Number(&DriveIdentityPreset::hwVersion, 0, 255)},
      {"config", "Drive_Configuration_Code", Number(&DriveIdentityPreset::configCode, 0, 0xFFFF)},
      {"firmware", "Firmware_Version (0x0310 = V03 r10)", Number(&DriveIdentityPreset::firmware, 0, 0xFFFF)},
      {"boot", "Boot_Version", Number(&DriveIdentityPreset::bootVersion, 0, 0xFFFF)},
      {"cust", "Firmware_Customization_Version", Number(&DriveIdentityPreset::custVersion, 0, 0xFFFF)},
      {"checksum", "Firmware_Checksum", Number(&DriveIdentityPreset::checksum, 0, 0xFFFF)},
      {"product", "product number (Product_Code high 16 bits)", Number(&DriveIdentityPreset::productNumber, 0, 0xFFFF)},
      {"variant", "variant (Product_Code low byte)", Number(&DriveIdentityPreset::variant, 0, 255)},
      {"revision", "Revision_Number", Number(&DriveIdentityPreset::revision, 0, 0xFFFFFFFFLL)},
      {"serial", "Serial_Number", Number(&DriveIdentityPreset::serial, 0, 0xFFFFFFFFLL)},
      {"comment", "user-application comment (at most 32 bytes)",
       [](DriveIdentityPreset &id, const std::string &v) {
         // Counts bytes, not characters, and matches the 32-byte block that ApplyIdentity writes.
         if (v.size() > 32)
           return false;
         id.comment = v;
         return true;
       }},
      {"motor-letter", "one letter, Firmware_Motor_Supported low byte",
       [](DriveIdentityPreset &id, const std::string &v) {
         if (v.size() != 1)
           return false;
         id.motorLetter = v[0];
         return true;
       }},
      {"motor-type", "Motor_Type", Number(&DriveIdentityPreset::motorType, 0, 0xFFFF)},
      {"temperature", "Drive_Temperature_Actual_Value (signed)", Number(&DriveIdentityPreset::temperature, -32768, 32767)},
      {"voltage", "Drive_Voltage_Actual_Value", Number(&DriveIdentityPreset::voltage, 0, 0xFFFF)},
      {"drive-register", "Drive_Register (bit 8 emergency)", Number(&DriveIdentityPreset::driveRegister, 0, 0xFFFF)},
      {"user0", "User_Long_Var[0]", Number(&DriveIdentityPreset::userLong0, INT32_MIN, INT32_MAX)},
      {"user1", "User_Long_Var[1] (1983, 1984, 1985 mark applications)", Number(&DriveIdentityPreset::userLong1, INT32_MIN, INT32_MAX)},
      {"min-current", "Min_Current in mA (below 500 the program warns)", Number(&DriveIdentityPreset::minCurrent, 0, 0xFFFF)},
  };
  return keys;
}

} // namespace

void ApplyIdentity(ObjectStore &store, const DriveIdentityPreset &id) {
  const uint16_t status = id.driverStatus | (id.bootMode ? 0x0400 : 0);
  store.Set(Row::Driver_Status, status);
  store.Set(Row::Drive_Type,
            static_cast<uint32_t>((id.driveCode & 0xFF) << 8 | (id.hwVersion & 0xFF)));
  store.Set(Row::Drive_Configuration_Code, id.configCode);
  store.Set(Row::Firmware_Version, id.firmware);
  store.Set(Row::Boot_Version, id.bootVersion);
  store.Set(Row::Firmware_Customization_Version, id.custVersion);
  store.Set(Row::Firmware_Checksum, id.checksum);
  store.Set(Row::Product_Code, static_cast<uint32_t>(id.productNumber & 0xFFFF) << 16 |
                                   static_cast<uint32_t>(id.variant & 0xFF));
  store.Set(Row::Revision_Number, id.revision);
  store.Set(Row::Serial_Number, id.serial);
  store.Set(Row::Firmware_Motor_Supported, static_cast<uint8_t>(id.motorLetter));
  store.Set(Row::Motor_Type, id.motorType);
  store.Set(Row::Drive_Temperature_Actual_Value, static_cast<uint16_t>(id.temperature));
  store.Set(Row::Drive_Voltage_Actual_Value, id.voltage);
  store.Set(Row::Drive_Register, id.driveRegister);
  store.Set(Row::User_Long_Var_0, static_cast<uint32_t>(id.userLong0));
  store.Set(Row::User_Long_Var_1, static_cast<uint32_t>(id.userLong1));
  store.Set(Row::Min_Current, id.minCurrent);
  std::vector<uint8_t> block(32, 0);
  for (size_t i = 0; i < id.comment.size() && i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(id.comment[i]);
  store.SetBytes(Row::Quarlo_Comment, block);
}

// Returns true once the field is set. The error text is optional and is written only on failure.
bool SetIdentityField(DriveIdentityPreset &id, const std::string &keyValue, std::string *error) {
  const size_t eq = keyValue.find('=');
  const std::string key = keyValue.substr(0, eq);
  // Only the first '=' splits, so "comment=a=b" sets the comment to "a=b".
  const std::string value = eq == std::string::npos ? std::string() : keyValue.substr(eq + 1);
  for (const Key &k : Keys()) {
    if (key != k.name)
      continue;
    // A known key without '=' is an error, while "comment=" is valid and clears the comment.
    if (eq == std::string::npos || !k.set(id, value)) {
      if (error)
        *error = "bad value for identity key " + key + ": \"" + value + "\"";
      return false;
    }
    return true;
  }
  if (error)
    *error = "unknown identity key \"" + key + "\"";
  return false;
}

std::string IdentityKeysHelp() {
  std::string text;
  for (const Key &k : Keys())
    text += "  " + std::string(k.name) + "=...  " + k.help + "\n";
  return text;
}

} // namespace tavrin::sim
