/*
 * Keeps the identity values of the connected drive in plain globals and turns raw drive values
 * into the short strings of the info fields. ClearDriveIdentityValues resets the globals, while
 * the text functions get their raw values as arguments and so have to be called again after a new
 * read. The hexadecimal parts are built by Format, which works in a fixed local buffer.
 */
#include "common/drive_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "link/drive_ident.h"

namespace tavrin {

uint32_t LastDriverStatus = 0;
uint32_t LastDriveRegister = 0;
int32_t FirmwareVersion = 0;
int32_t FirmwareCustVersion = 0;
std::string AppComment;
std::string DriveMotorLetter = "C";
int32_t DriveMotorType = 0;

void ClearDriveIdentityValues() {
  LastDriverStatus = 0;
  LastDriveRegister = 0;
  FirmwareVersion = 0;
  FirmwareCustVersion = 0;
  AppComment.clear();
  DriveMotorLetter.assign(1, 'C');
  DriveMotorType = 0;
  ClearDriveIdentity();
}

bool IsPlcOnlyDriveCode(int driveCode) {
  switch (driveCode) {
  case 51:
  case 86:
  case 95:
  case 68:
  case 90:
  case 94:
  case 132:
    return true;
  default:
    return false;
  }
}

bool OffersConfigureButton(int32_t configCode) {
  // The mask keeps the class digit and drops the rest: 0x8A3 gives 0x800 and is offered, 0x300 is
  // not, and 0x1B00 counts as 0xB00.
  const int32_t cls = configCode & 0xF00;
  return cls == 0x800 || cls == 0xB00;
}

namespace {
template <class... Args> std::string Format(const char *fmt, Args... args) {
  // The longest result here is nine characters. A longer one would be cut at 63, since snprintf
  // keeps room for the NUL.
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, args...);
  return buf;
}
} // namespace

std::string FirmwareVersionText(int32_t version) {
  // The digits are hexadecimal, not decimal: 0x1307 gives "V13 r07".
  const unsigned v = static_cast<uint32_t>(version) & 0xFFFF;
  return Format("V%02X r%02X", v >> 8, v & 0xFF);
}

std::string DriveTypeText(int driveCode, int hwVersion) {
  std::string text = DriveTypeName(driveCode, nullptr);
  text.append(Format("%02X)", static_cast<unsigned>(hwVersion) & 0xFF));
  return text;
}

std::string ConfCodeFieldText(const std::string &motorLetter, int32_t configCode, bool plcOnly) {
  const unsigned code = static_cast<uint32_t>(configCode);
  std::string text = motorLetter;
  // The widths are minimums, so 0x1234 prints four digits even with "%03X".
  text.append(Format(plcOnly ? "%04X" : "%03X", code));
  return text;
}

std::string DriverStatusText(uint32_t status) { return Format("%08XH", status); }

std::string ChecksumText(int32_t checksum) {
  return Format("%04XH", static_cast<uint32_t>(checksum) & 0xFFFF);
}

std::string SerialNumberText(int32_t serial) {
  return Format("%08X", static_cast<uint32_t>(serial));
}

std::string CustVersionText(int32_t version) {
  return Format("%04X", static_cast<uint32_t>(version) & 0xFFFF);
}

std::string TemperatureText(int32_t raw) {
  // The cast makes bit 15 the sign: 0xFFF6 reads as -10, where VoltageText gives 65526.
  return std::to_string(static_cast<int16_t>(raw & 0xFFFF));
}

std::string VoltageText(int32_t raw) {
  return std::to_string(static_cast<uint16_t>(raw & 0xFFFF));
}

std::string CommentFromBlock(const uint8_t *block, int size) {
  if (!block || size <= 0)
    return {};
  const size_t n = static_cast<size_t>(std::min(size, kAppCommentSize));
  const auto *chars = reinterpret_cast<const char *>(block);
  // strnlen stops after n bytes, so a block without a NUL is not read past its end.
  return std::string(chars, strnlen(chars, n));
}

const char *InterfaceKindText(int interfaceKind) {
  switch (interfaceKind) {
  case 0:
    return "Service";
  case 1:
    return "Serial";
  case 2:
    return "Ethernet";
  case 3:
    return "CAN";
  default:
    return "???";
  }
}

} // namespace tavrin
