/*
 * Works out which status lamps are lit from five status words and the drive code. A constant table
 * ties each lamp to a word, a bit and a group; the bit decides whether the lamp is lit, the group
 * whether it applies to this drive at all. ComputeDrvStatusLamps runs through the table and gives
 * one state per lamp, in table order. ReadErrorRegisterCustom1 is the one function here that talks
 * to the drive; the others work only on their arguments and the constants.
 */
#include "control/drv_status_leds.h"

#include <algorithm>
#include <cstring>

#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin {

namespace {

using W = DrvStatusWord;
using G = LampGroup;
// The colour belongs to the lamp and plays no part in whether it is lit. Three lamps are green:
// DRV_B8, DRV_REG_EXT_B4 and DRV_REG_EXT_B6; the others are red, including plain state lamps such
// as DRV_REG_B12.
constexpr LampColour R = LampColour::Red;
constexpr LampColour Gr = LampColour::Green;

// The lamps of Error_Register_Custom1 show its bits 0-15 in order.
constexpr DrvStatusLamp kLamps[kDrvStatusLampCount] = {
    {"DRV_B0", W::DriverStatus, 0, R, "Label1", " Drive Thermal Protection:", 125, G::DriverStatus},
    {"DRV_B2", W::DriverStatus, 2, R, "Label3", " Current Protection:", 127, G::DriverStatus},
    {"DRV_B1", W::DriverStatus, 1, R, "Label2", " Drive Voltage Protection:", 126, G::DriverStatus},
    {"DRV_B3", W::DriverStatus, 3, R, "Label6", " Watchdog Occurred:", 128, G::DriverStatus},
    {"DRV_B4", W::DriverStatus, 4, R, "Label4", " Internal Software Error:", 129, G::DriverStatus},
    {"DRV_B5", W::DriverStatus, 5, R, "Label40", " Motor Running:", 147, G::DriverStatus},
    {"DRV_B6", W::DriverStatus, 6, R, "Label7", " User Software Error:", 131, G::DriverStatus},
    {"DRV_B7", W::DriverStatus, 7, R, "Label16", " Open Phase:", 132, G::DriverStatus},
    {"DRV_B8", W::DriverStatus, 8, Gr, "Label17", " Application Execution:", 133, G::DriverStatus},
    {"DRV_B9", W::DriverStatus, 9, R, "Label8", " EEPROM Fail:", 134, G::DriverStatus},
    {"DRV_B10", W::DriverStatus, 10, R, "Label9", " Missing OS:", 135, G::DriverStatus},
    {"DRV_B11", W::DriverStatus, 11, R, "Label12", " Absolute Encoder Error:", 136, G::DriverStatus},
    {"DRV_B12", W::DriverStatus, 12, R, "Label15", " Warn Drv Volt. Near Lim.:", 137, G::DriverStatus},
    {"DRV_B13", W::DriverStatus, 13, R, "Label18", " Warn Drv Temp. Near Lim.:", 138, G::DriverStatus},
    {"DRV_B14", W::DriverStatus, 14, R, "Label13", " Warn Voltage Ripple:", 139, G::DriverStatus},
    {"DRV_B15", W::DriverStatus, 15, R, "Label14", " Warn Current Ripple:", 140, G::DriverStatus},
    {"DRV_B16", W::DriverStatus, 16, R, "Label32", " Missing Calibration:", 141, G::DriverStatus},
    {"DRV_B17", W::DriverStatus, 17, R, "Label34", " Warn EEPROM Write Ovr:", 143, G::DriverStatus},
    {"DRV_B18", W::DriverStatus, 18, R, "Label36", " EEPROM Write Overrun:", 144, G::DriverStatus},
    {"DRV_B19", W::DriverStatus, 19, R, "Label35", " Warn EEPROM near EOL:", 145, G::DriverStatus},
    {"DRV_B22", W::DriverStatus, 22, R, "Label61", " Braking Resistor Overload:", -1, G::DriverStatus},
    {"DRV_B23", W::DriverStatus, 23, R, "Label60", " Motor Over Temperature:", -1, G::DriverStatus},
    {"DRV_B24", W::DriverStatus, 24, R, "Label37", " I Nominal not computed:", 146, G::DriverStatus},
    {"DRV_B25", W::DriverStatus, 25, R, "Label59", " Motor Temp Sens Missing:", -1, G::DriverStatus},
    {"DRV_REG_B0", W::DriveRegister, 0, R, "Label5", " Motor Running:", 147, G::DriveRegister},
    {"DRV_REG_B1", W::DriveRegister, 1, R, "Label10", " Motor Direction:", 148, G::DriveRegister},
    {"DRV_REG_B2", W::DriveRegister, 2, R, "Label11", " Motor Feedback Fol. Error:", 149, G::DriveRegister},
    {"DRV_REG_B3", W::DriveRegister, 3, R, "Label20", " Motor Busy:", 150, G::DriveRegister},
    {"DRV_REG_B4", W::DriveRegister, 4, R, "Label19", " Motor Impacted:", 151, G::DriveRegister},
    {"DRV_REG_B5", W::DriveRegister, 5, R, "Label31", " Motor Overrun:", 152, G::DriveRegister},
    {"DRV_REG_B6", W::DriveRegister, 6, R, "Label21", " Mot. Lim. Sw. Not Found:", 153, G::DriveRegister},
    {"DRV_REG_B7", W::DriveRegister, 7, R, "Label26", " Motor Mov. Not Executed:", 154, G::DriveRegister},
    {"DRV_REG_B8", W::DriveRegister, 8, R, "Label27", " Drive Protection:", 155, G::DriveRegister},
    {"DRV_REG_B9", W::DriveRegister, 9, R, "Label22", " SYNC Armed:", 156, G::DriveRegister},
    {"DRV_REG_B10", W::DriveRegister, 10, R, "Label23", " Start Trigger Armed:", 157, G::DriveRegister},
    {"DRV_REG_B11", W::DriveRegister, 11, R, "Label24", " Stop Trigger Armed:", 158, G::DriveRegister},
    {"DRV_REG_B12", W::DriveRegister, 12, R, "Label25", " In Position:", 159, G::DriveRegister},
    {"DRV_REG_B13", W::DriveRegister, 13, R, "Label28", " Motor Standby:", 160, G::DriveRegister},
    {"DRV_REG_B15", W::DriveRegister, 15, R, "Label30", " Drive Watchdog:", 164, G::DriveRegister},
    {"ER_B4", W::ErrorRegister, 4, R, "Label38", " Missing Torque Enable:", 162, G::DriveRegister},
    {"ER_B7", W::ErrorRegister, 7, R, "Label33", " Open Transistor Protection:", 142, G::DriveRegister},
    {"ER_B14", W::ErrorRegister, 14, R, "Label29", " I2T Protection:", 161, G::DriveRegister},
    {"DRV_REG_EXT_B4", W::DriveRegisterExt, 4, Gr, "Label39", " Torque Enable Input State:", 163, G::DriveRegister},
    {"DRV_REG_EXT_B5", W::DriveRegisterExt, 5, R, "Label41", " Fast Stop Active:", -1, G::DriveRegister},
    {"DRV_REG_EXT_B6", W::DriveRegisterExt, 6, Gr, "Label42", " Motor Stall Check Enabled:", -1, G::DriveRegister},
    {"ERC1_B0", W::ErrorRegisterCustom1, 0, R, "Label43", "0: Protection_Drive_Current:", 342, G::Custom1},
    {"ERC1_B1", W::ErrorRegisterCustom1, 1, R, "Label44", "1: Over_Speed_Protection:", 343, G::Custom1},
    {"ERC1_B2", W::ErrorRegisterCustom1, 2, R, "Label45", "2: Position_Tracking_Error:", 344, G::Custom1},
    {"ERC1_B3", W::ErrorRegisterCustom1, 3, R, "Label47", "3: I2T_Protection:", 345, G::Custom1},
    {"ERC1_B4", W::ErrorRegisterCustom1, 4, R, "Label46", "4: Protection_Drive_Thermal:", 346, G::Custom1},
    {"ERC1_B5", W::ErrorRegisterCustom1, 5, R, "Label58", "5: Protection_Drive_Voltage:", 347, G::Custom1},
    {"ERC1_B6", W::ErrorRegisterCustom1, 6, R, "Label48", "6: Protection_Open_Phase:", 348, G::Custom1},
    {"ERC1_B7", W::ErrorRegisterCustom1, 7, R, "Label53", "7: Encoder_Not_Present:", 349, G::Custom1},
    {"ERC1_B8", W::ErrorRegisterCustom1, 8, R, "Label54", "8: InPosition_Error:", 350, G::Custom1},
    {"ERC1_B9", W::ErrorRegisterCustom1, 9, R, "Label49", "9: Internal_SW_Error:", 351, G::Custom1},
    {"ERC1_B10", W::ErrorRegisterCustom1, 10, R, "Label50", "10: Eeprom_Fail:", 352, G::Custom1},
    {"ERC1_B11", W::ErrorRegisterCustom1, 11, R, "Label51", "11: Position_Overflow_Error:", 353, G::Custom1},
    {"ERC1_B12", W::ErrorRegisterCustom1, 12, R, "Label52", "12: Free:", 354, G::Custom1},
    {"ERC1_B13", W::ErrorRegisterCustom1, 13, R, "Label55", "13: Free:", 355, G::Custom1},
    {"ERC1_B14", W::ErrorRegisterCustom1, 14, R, "Label56", "14: Free:", 356, G::Custom1},
    {"ERC1_B15", W::ErrorRegisterCustom1, 15, R, "Label57", "15: Free:", 357, G::Custom1},
    {"ZRN00_B0", W::DriverStatus, 9, R, "Label62", "EEPROM Fail:", -1, G::AlarmWindow},
    {"ZRN00_B1", W::DriverStatus, 16, R, "Label63", "Missing Calibration:", -1, G::AlarmWindow},
    {"ZRN00_B2", W::DriverStatus, 18, R, "Label64", "EEPROM Write Overrun:", -1, G::AlarmWindow},
    {"ZRN00_B3", W::DriverStatus, 6, R, "Label65", "User Software Error:", -1, G::AlarmWindow},
    {"ZRN00_B4", W::DriverStatus, 3, R, "Label66", "Watchdog Occured:", -1, G::AlarmWindow},
    {"ZRN00_B5", W::DriverStatus, 28, R, "Label67", "Error Filament Supply:", -1, G::AlarmWindow},
    {"ZRN00_B6", W::DriverStatus, 26, R, "Label68", "Error back-up timer exhaustion:", -1, G::AlarmWindow},
    {"ZRN00_B7", W::DriverStatus, 27, R, "Label69", "Error High Voltage Regulation:", -1, G::AlarmWindow},
    {"ZRN00_B8", W::DriverStatus, 29, R, "Label70", "Error safety contacts open:", -1, G::AlarmWindow},
};

// Drive codes for which Error_Register_Custom1 is read and its sixteen lamps are computed.
constexpr int kCustom1ReadCodes[] = {79,  93,  100, 106, 107, 116, 125, 126,
                                     129, 131, 135, 136, 138, 144, 145};
// The read list without 135 and 136: for those two the register is read and its lamps get states,
// but the tab is not shown. A code added here must be in the read list too, or the tab would show
// lamps that are never refreshed.
constexpr int kCustom1TabCodes[] = {79, 93, 100, 106, 107, 116, 125, 126, 129, 131, 138, 144, 145};
constexpr int kAlarmWindowDriveCode = 132;
constexpr int kMotorBlockedDriveCode = 115;

// The array is taken by reference so that its length is deduced and a list can grow without a
// separate count. The search is linear, so the order of the codes doesn't matter.
template <size_t N> bool Listed(const int (&codes)[N], int code) {
  return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
}

} // namespace

// The span refers to the constant table itself, so it stays valid for the whole run. Its order is
// the one that FindDrvStatusLamp and ComputeDrvStatusLamps use for their indexes.
std::span<const DrvStatusLamp, kDrvStatusLampCount> DrvStatusLamps() { return kLamps; }

// Gives the table index of a lamp, which is also its index in the computed states, or -1 for an
// unknown name. The comparison is exact, including case, and the name must not be null because
// strcmp reads it directly.
int FindDrvStatusLamp(const char *name) {
  for (int i = 0; i < kDrvStatusLampCount; ++i)
    if (std::strcmp(kLamps[i].lamp, name) == 0)
      return i;
  return -1;
}

// Maps the word named in a lamp's table row to the field that holds its value. The lamp's group is
// a separate matter: ER_B4 is in the DriveRegister group but takes its bit from the error
// register.
uint32_t DrvStatusWordValue(const DrvStatusWords &words, DrvStatusWord word) {
  switch (word) {
  case W::DriverStatus:
    return words.driverStatus;
  case W::DriveRegister:
    return words.driveRegister;
  case W::ErrorRegister:
    return words.errorRegister;
  case W::DriveRegisterExt:
    return words.driveRegisterExt;
  case W::ErrorRegisterCustom1:
    return words.errorRegisterCustom1;
  }
  // Reached only with a value outside the listed enumerators; the 0 leaves such a lamp dark.
  // Without a default case, a compiler can warn when a new enumerator isn't handled above.
  return 0;
}

bool DrvStatusLampLit(const DrvStatusLamp &lamp, const DrvStatusWords &words) {
  // Moves the lamp's bit to position 0 and drops the rest: for DRV_B8, 0x0100 >> 8 is 1, so it is
  // lit. The bit number must stay below 32, as a longer shift of a 32-bit value is undefined; the
  // highest in the table is 29.
  return ((DrvStatusWordValue(words, lamp.word) >> lamp.bit) & 1u) != 0;
}

bool ReadsErrorRegisterCustom1(int driveCode) { return Listed(kCustom1ReadCodes, driveCode); }
bool ShowsCustomRegisterTab(int driveCode) { return Listed(kCustom1TabCodes, driveCode); }
// The alarm window's lamps repeat bits of the driver status word. For drive code 132, bit 9 lights
// both DRV_B9 and ZRN00_B0; for other codes only DRV_B9 follows it.
bool ShowsAlarmWindow(int driveCode) { return driveCode == kAlarmWindowDriveCode; }
// Stands apart from the lamps: no lamp group depends on this drive code.
bool ShowsMotorBlocked(int driveCode) { return driveCode == kMotorBlockedDriveCode; }

// Tells whether a lamp has a meaning on this drive, whatever its bit says. It must agree with what
// is read: Custom1 lamps use the same test as ReadErrorRegisterCustom1, so they don't get a state
// from a register that was skipped.
bool DrvStatusLampRefreshed(const DrvStatusLamp &lamp, int driveCode) {
  switch (lamp.group) {
  case G::Custom1:
    return ReadsErrorRegisterCustom1(driveCode);
  case G::AlarmWindow:
    return ShowsAlarmWindow(driveCode);
  // The DriverStatus and DriveRegister groups apply to every drive code.
  default:
    return true;
  }
}

// A state is 1 for lit, 0 for dark and -1 for a lamp that isn't refreshed on this drive, so a
// caller must not treat the value as a plain bool: -1 would count as lit. Code 79 gives the ERC1
// lamps 0 or 1 and the ZRN00 lamps -1, code 132 the reverse, and code 115 gives -1 for both
// groups.
DrvStatusLampStates ComputeDrvStatusLamps(const DrvStatusWords &words, int driveCode) {
  DrvStatusLampStates states{};
  for (int i = 0; i < kDrvStatusLampCount; ++i)
    states[i] = DrvStatusLampRefreshed(kLamps[i], driveCode)
                    ? static_cast<int8_t>(DrvStatusLampLit(kLamps[i], words))
                    : int8_t{-1};
  return states;
}

uint32_t ReadErrorRegisterCustom1(int driveCode) {
  // Other drives get 0 without any transaction on the link.
  if (!ReadsErrorRegisterCustom1(driveCode))
    return 0;
  uint32_t value = 0;
  // A failed read also gives 0, so the result alone can't tell it from a register with no bit set;
  // either way the ERC1 lamps come out dark.
  if (ReadObj(ActiveNodeId.load(), Row::Error_Register_Custom1, &value))
    return 0;
  // Only bits 0-15 have lamps, so the upper half is dropped: 0xABCD0012 becomes 0x0012, which
  // lights ERC1_B1 and ERC1_B4.
  return value & 0xFFFFu;
}

} // namespace tavrin
