#pragma once
// The lamps of the drive status window: which word and bit light each, in
// which colour, the label beside it, and which drive codes refresh or show
// which group. Pure functions of the status words; the window draws them.

#include <array>
#include <cstdint>
#include <span>

namespace tavrin {

// The words the lamps read.
enum class DrvStatusWord : uint8_t {
  DriverStatus,         // LastDriverStatus
  DriveRegister,        // LastDriveRegister
  ErrorRegister,        // LastErrorRegister
  DriveRegisterExt,     // LastDriveRegisterExt
  ErrorRegisterCustom1, // Error_Register_Custom1, read by the window itself
};

enum class LampColour : uint8_t { Red, Green };

// Where a lamp sits: the window's group boxes.
enum class LampGroup : uint8_t {
  DriverStatus,  // GroupBox1 on TabSheet1
  DriveRegister, // GroupBox2 on TabSheet1 (drive, error and extended registers)
  Custom1,       // GroupBox3 on TabSheet2
  AlarmWindow,   // GroupBox4 on ZRN00_ALLARMS
};

struct DrvStatusLamp {
  const char *lamp;  // the lamp's name
  DrvStatusWord word;
  int bit;
  LampColour set;    // the picture when the bit is set (grey otherwise)
  const char *label; // the label's name
  const char *caption; // its caption until the language replaces it
  int entry;         // language entry of the caption; -1: the caption stays
  LampGroup group;
};

constexpr int kDrvStatusLampCount = 70;
// In the window's order.
std::span<const DrvStatusLamp, kDrvStatusLampCount> DrvStatusLamps();
// Index of the lamp with that name; -1 when there is none.
int FindDrvStatusLamp(const char *name);

struct DrvStatusWords {
  uint32_t driverStatus = 0;
  uint32_t driveRegister = 0;
  uint32_t driveRegisterExt = 0;
  uint16_t errorRegister = 0;
  uint32_t errorRegisterCustom1 = 0;
};

uint32_t DrvStatusWordValue(const DrvStatusWords &words, DrvStatusWord word);
bool DrvStatusLampLit(const DrvStatusLamp &lamp, const DrvStatusWords &words);

// --- Rules by drive code ------------------------------------------------------
// The window reads Error_Register_Custom1 and refreshes its lamps.
bool ReadsErrorRegisterCustom1(int driveCode);
// TabSheet2 (the custom register) is shown.
bool ShowsCustomRegisterTab(int driveCode);
// The generator's alarm window: its lamps refreshed and its tab shown in
// place of TabSheet1.
bool ShowsAlarmWindow(int driveCode);
// Label61 reads "Motor Blocked".
bool ShowsMotorBlocked(int driveCode);
// True when the lamp is set at all on a refresh for this drive code; the
// others keep what they showed.
bool DrvStatusLampRefreshed(const DrvStatusLamp &lamp, int driveCode);

// Lamp states of one refresh: -1 left as it is, 0 grey, 1 lit.
using DrvStatusLampStates = std::array<int8_t, kDrvStatusLampCount>;
DrvStatusLampStates ComputeDrvStatusLamps(const DrvStatusWords &words, int driveCode);

// Reads Error_Register_Custom1 of ActiveNodeId when the drive code asks for
// it: its value, 0 when the read fails or the code does not read it.
uint32_t ReadErrorRegisterCustom1(int driveCode);

} // namespace tavrin
