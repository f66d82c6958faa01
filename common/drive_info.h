#pragma once
// What the connect workflow learns about the connected drive and how the
// main window's "Drive Info" fields show it.
//
// The values are written by the connect (main window) and read by the
// model detection, the window adaptation, the poll and the service tools.
// GUI thread only.

#include <cstdint>
#include <string>

namespace tavrin {

// --- Identity values read at connect -----------------------------------------

// Driver_Status as read at connect (the poll keeps it up to date after);
// bit 10 is the boot-mode bit.
extern uint32_t LastDriverStatus;
// Low 16 bits of Drive_Register (0 when unreadable); bit 8 is the emergency.
extern uint32_t LastDriveRegister;
// Firmware_Version: major in the high byte, minor in the low byte. 0 when
// unreadable (cleared before each connect).
extern int32_t FirmwareVersion;
// Firmware_Customization_Version, 0 when unreadable (cleared before each
// connect).
extern int32_t FirmwareCustVersion;
// The user-application comment (Quarlo_Comment): at most 32 bytes of 8-bit
// text, ending at the first NUL. Empty when unreadable.
constexpr int kAppCommentSize = 32;
extern std::string AppComment;
// The motor letter of the firmware (low byte of Firmware_Motor_Supported),
// "C" when unreadable.
extern std::string DriveMotorLetter;
// Motor_Type, 0 when unreadable.
extern int32_t DriveMotorType;

// Puts the values above, and the CiA 301 identity (ClearDriveIdentity,
// link/drive_ident.h), back to what they are before any connect, so that
// nothing of the previous drive survives a read that fails.
void ClearDriveIdentityValues();

// --- Rules of the connect ---------------------------------------------------

constexpr uint32_t kBootModeBit = 1u << 10;      // in Driver_Status
constexpr uint32_t kDriveEmergencyBit = 1u << 8; // in Drive_Register

// Markers the user application leaves in User_Long_Var[1].
constexpr int32_t kCkDirAppMarker = 1983;          // clock/direction application
constexpr int32_t kCkDirInvertedIoAppMarker = 1984; // the same, with inverted I/O
constexpr int32_t kInvertedIoAppMarker = 1985;      // inverted I/O only

// Firmware (low 12 bits of FirmwareVersion) from which the features below work.
constexpr int32_t kMinFirmware = 0x200;       // below: the firmware warning
constexpr int32_t kHiSpeedFirmware = 0x292;   // the scope's high serial rate
constexpr int32_t kSignalTabFirmware = 0x307; // the signal capture tab

// Drives whose firmware only runs the user application.
bool IsPlcOnlyDriveCode(int driveCode);
// (Those programmed with the PLC tool: IsPlcToolDriveCode, app/model_adaptation.h.)
// The "Configure Drive" button is offered for configuration classes 0x800
// and 0xB00.
bool OffersConfigureButton(int32_t configCode);

// --- Field texts (8-bit) -----------------------------------------------------

inline constexpr const char *kNoDriveText = "----";
inline constexpr const char *kUnreadableText = "????";

// "V" + major as 2 hex digits + " r" + minor as 2 hex digits: "V02 r92".
std::string FirmwareVersionText(int32_t version);
// The DriveTypeName text (ending in " (") + hardware version as 2 hex
// digits + ")".
std::string DriveTypeText(int driveCode, int hwVersion);
// Motor letter + configuration code as 4 hex digits for a PLC-only drive,
// 3 otherwise.
std::string ConfCodeFieldText(const std::string &motorLetter, int32_t configCode, bool plcOnly);
// "%08X" + "H".
std::string DriverStatusText(uint32_t status);
// Low 16 bits as "%04X" + "H".
std::string ChecksumText(int32_t checksum);
// "%08X".
std::string SerialNumberText(int32_t serial);
// "%04X".
std::string CustVersionText(int32_t version);
// Signed and unsigned 16-bit decimal.
std::string TemperatureText(int32_t raw);
std::string VoltageText(int32_t raw);
// The comment block as text: its bytes up to the first NUL, never more than
// kAppCommentSize.
std::string CommentFromBlock(const uint8_t *block, int size);
// The text of the connection kind: "Service", "Serial", "Ethernet", "CAN",
// "???".
const char *InterfaceKindText(int interfaceKind);

} // namespace tavrin
