#pragma once
// Values with which the drive's boot loader and the communication module
// guard their programming and restore commands. They are fixed by the drive
// and module firmware; this is the one place the program names them. None of
// them is a secret of the user's, but neither is any of them ever written to
// the communication log or shown: the link masks the exchange that carries
// them.

#include <cstdint>

namespace tavrin {

// The boot loader's challenge-response exchange (User_Long_Var[1]-[4]).
struct BootHandshakeCodes {
  uint32_t Request;  // written to User_Long_Var[1] to ask for a challenge
  uint32_t Complete; // written to User_Long_Var[1] once the answer is in place
  uint32_t Key[4];   // TEA key the answer is enciphered with
};
// The codes of the drive family's boot loader.
inline constexpr BootHandshakeCodes kDriveBootCodes = {
    0x424F4F54u, // "BOOT"
    0x444F4E45u, // "DONE"
    {0x7A3C19E5u, 0x0B8D42F1u, 0xC6E1573Au, 0x94F02D6Bu},
};

// Communication module: EEPROM restore.
inline constexpr uint32_t kModuleRestoreSignature = 0x45454446u; // "EEDF", to registers 0x0000-0x0001
inline constexpr uint32_t kModuleRestorePattern = 0x52535452u;   // "RSTR", to Restore_Parameters

} // namespace tavrin
