#pragma once
// The identity a simulated drive reports: the objects the program reads when
// it connects (drive type, configuration code, firmware and boot versions,
// CiA 301 identity, user-application comment, motor letter and type, status
// words and the user variables that mark the user application).
//
// The identity objects are ordinary rows of the drive's object store;
// ApplyIdentity writes them all at once. The default identity is one the
// program accepts and identifies as the sample model "P1608-1 ETH" (drive
// code 66, product 1608, variant 1, Modbus TCP configuration 0x800), with
// the motor setup the sample drive comes with: its parameters pass the
// program's coherence check, so a first Read shows no warning.
//
// tavrin-sim takes "--identity KEY=VALUE" options (see IdentityKeysHelp)
// that change single fields of the default.

#include <cstdint>
#include <string>

#include "sim/object_store.h"

namespace tavrin::sim {

struct DriveIdentityPreset {
  uint16_t driverStatus = 0x0000; // Driver_Status; bit 10 boot mode
  bool bootMode = false;          // sets bit 10 of driverStatus
  int driveCode = 66;             // Drive_Type high byte
  int hwVersion = 0x41;           // Drive_Type low byte
  uint16_t configCode = 0x800;    // Drive_Configuration_Code
  uint16_t firmware = 0x0310;     // Firmware_Version: V03 r10
  uint16_t bootVersion = 0x0102;  // Boot_Version
  uint16_t custVersion = 0x0000;  // Firmware_Customization_Version
  uint16_t checksum = 0xBEEF;     // Firmware_Checksum
  int productNumber = 1608;       // Product_Code high 16 bits
  int variant = 1;                // Product_Code low byte
  uint32_t revision = 0x00010003; // Revision_Number
  uint32_t serial = 0x00A1B2C3;   // Serial_Number
  std::string comment = "Tavrin simulated drive"; // Quarlo_Comment, 32 bytes
  char motorLetter = 'C';         // Firmware_Motor_Supported low byte
  uint16_t motorType = 0;         // Motor_Type
  int16_t temperature = 35;       // Drive_Temperature_Actual_Value
  uint16_t voltage = 48;          // Drive_Voltage_Actual_Value
  uint16_t driveRegister = 0;     // Drive_Register; bit 8 emergency
  int32_t userLong0 = 0;          // User_Long_Var[0]
  int32_t userLong1 = 0;          // User_Long_Var[1]: 1983, 1984, 1985 mark applications
  // The sample motor's setup.
  uint16_t minCurrent = 500;      // Min_Current, mA (the standstill current)
};

// Writes every identity object of the preset into the store.
void ApplyIdentity(ObjectStore &store, const DriveIdentityPreset &id);

// Sets one field from "KEY=VALUE" (numbers in decimal or with 0x). False with
// a message in *error for an unknown key or a bad value.
bool SetIdentityField(DriveIdentityPreset &id, const std::string &keyValue, std::string *error);

// The keys SetIdentityField takes, one per line, for --help.
std::string IdentityKeysHelp();

} // namespace tavrin::sim
