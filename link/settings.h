#pragma once
// The settings record: all configuration of the program in one 1320-byte
// record, stored byte for byte as the settings file (no header, no version).

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavrin {

#pragma pack(push, 1)
struct Struct_CONFIG {
  int32_t Interface;  // 0 service interface, 1 serial RTU, 2 Modbus TCP, 3 CAN
  int32_t ComPort;    // serial port number minus one
  int32_t BaudIndex;  // 9600 ... 460800, 0-6
  int32_t CanBoard;   // CAN adapter kind 0-5
  int32_t CanLine;    // line 0-3 of a multi-line adapter
  int32_t CanBitRate; // 0 125k, 1 250k, 2 500k, 3 1000k
  uint8_t CommLog;    // 1 = write the communication log
  char IpAddress[20]; // dotted text, NUL-terminated
  char FirmwareDir[256];
  char SaveDir[256];
  char LoadDir[256];
  uint8_t Reserved32D[3];
  int32_t Reserved330;
  int32_t NodeId; // 1-127
  uint8_t DiscardEcho;
  uint8_t Reserved339;
  char16_t DriveModel[49];
  int32_t ConfigCode;
  int32_t TcpPort;
  int32_t CheckUpdates;
  int32_t Theme;    // 0 dark, 1 light, 2 classic
  int32_t Language; // 0 English, 1 Chinese, 2 Korean
  int32_t NoParametersCheck;
  int32_t WarningOnUnavailableObjects;
  int32_t DisablePopupOnDriveEmergency;
  int32_t CheckSendUserVars;
  int32_t StoreParametersOnWrite;
  int32_t RefreshWatchData;
  uint8_t Spare3C8[64];
  char16_t StepperMotor[48];
  char16_t BldcMotor[48];
  char16_t BlacMotor[48];
};
#pragma pack(pop)

static_assert(sizeof(Struct_CONFIG) == 1320);
static_assert(offsetof(Struct_CONFIG, Interface) == 0x000);
static_assert(offsetof(Struct_CONFIG, ComPort) == 0x004);
static_assert(offsetof(Struct_CONFIG, BaudIndex) == 0x008);
static_assert(offsetof(Struct_CONFIG, CanBoard) == 0x00C);
static_assert(offsetof(Struct_CONFIG, CanLine) == 0x010);
static_assert(offsetof(Struct_CONFIG, CanBitRate) == 0x014);
static_assert(offsetof(Struct_CONFIG, CommLog) == 0x018);
static_assert(offsetof(Struct_CONFIG, IpAddress) == 0x019);
static_assert(offsetof(Struct_CONFIG, FirmwareDir) == 0x02D);
static_assert(offsetof(Struct_CONFIG, SaveDir) == 0x12D);
static_assert(offsetof(Struct_CONFIG, LoadDir) == 0x22D);
static_assert(offsetof(Struct_CONFIG, Reserved32D) == 0x32D);
static_assert(offsetof(Struct_CONFIG, Reserved330) == 0x330);
static_assert(offsetof(Struct_CONFIG, NodeId) == 0x334);
static_assert(offsetof(Struct_CONFIG, DiscardEcho) == 0x338);
static_assert(offsetof(Struct_CONFIG, Reserved339) == 0x339);
static_assert(offsetof(Struct_CONFIG, DriveModel) == 0x33A);
static_assert(offsetof(Struct_CONFIG, ConfigCode) == 0x39C);
static_assert(offsetof(Struct_CONFIG, TcpPort) == 0x3A0);
static_assert(offsetof(Struct_CONFIG, CheckUpdates) == 0x3A4);
static_assert(offsetof(Struct_CONFIG, Theme) == 0x3A8);
static_assert(offsetof(Struct_CONFIG, Language) == 0x3AC);
static_assert(offsetof(Struct_CONFIG, NoParametersCheck) == 0x3B0);
static_assert(offsetof(Struct_CONFIG, WarningOnUnavailableObjects) == 0x3B4);
static_assert(offsetof(Struct_CONFIG, DisablePopupOnDriveEmergency) == 0x3B8);
static_assert(offsetof(Struct_CONFIG, CheckSendUserVars) == 0x3BC);
static_assert(offsetof(Struct_CONFIG, StoreParametersOnWrite) == 0x3C0);
static_assert(offsetof(Struct_CONFIG, RefreshWatchData) == 0x3C4);
static_assert(offsetof(Struct_CONFIG, Spare3C8) == 0x3C8);
static_assert(offsetof(Struct_CONFIG, StepperMotor) == 0x408);
static_assert(offsetof(Struct_CONFIG, BldcMotor) == 0x468);
static_assert(offsetof(Struct_CONFIG, BlacMotor) == 0x4C8);

// The one instance; starts all zero.
extern Struct_CONFIG Config;

// Path of the settings file: <local application data>/Vorn/TAVRIN.CFG.
std::string SettingsFilePath();
// Fills Config from the settings file, or with the defaults when the file is
// missing, unreadable or not exactly 1320 bytes.
void LoadSettings();
// Applies the defaults to the fields that have one; leaves the others.
void DefaultSettings();
// Writes Config to the settings file through a temporary file renamed over
// the old one, so a failed save leaves the previous file as it was. Returns
// false on failure (the program has nothing to report it with, but tests do).
bool SaveSettings();

// Bounded text fields: the field's text up to its NUL or its end, whichever
// comes first, and the setters that always leave a terminating NUL.
template <size_t N> std::string FieldText(const char (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != '\0')
    ++n;
  return std::string(field, n);
}
template <size_t N> std::u16string FieldText(const char16_t (&field)[N]) {
  size_t n = 0;
  while (n < N && field[n] != u'\0')
    ++n;
  return std::u16string(field, n);
}
void SetFieldText(char *field, size_t size, const std::string &text);
void SetFieldText(char16_t *field, size_t size, const std::u16string &text);
template <size_t N> void SetFieldText(char (&field)[N], const std::string &t) {
  SetFieldText(field, N, t);
}
template <size_t N> void SetFieldText(char16_t (&field)[N], const std::u16string &t) {
  SetFieldText(field, N, t);
}

} // namespace tavrin
