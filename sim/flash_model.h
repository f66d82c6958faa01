#pragma once
// The simulated drive's flash memory and boot loader, over every face (RTU,
// TCP, CANopen): commands written to Store_CMD_Reg act on it.
// - 0x0101 erases: the programmed image is emptied and Store_Status_Reg
//   reads EraseStatus (0x0100, ready, unless a test says otherwise).
// - 0x0102 appends the 64 bytes of Store_Data_Buffer to the image (only
//   after an erase); 0x0100 ends programming and the drive leaves its boot
//   loader (bit 10 of Driver_Status clears); 0x01FF is kept as the
//   preparation command.
// - The boot handshake: the request code written to User_Long_Var[1] puts a
//   challenge into User_Long_Var[2]; the completion code checks that
//   User_Long_Var[3] and [4] hold the challenge enciphered under the key.
// Every command is kept in order, broadcasts included.

#include "service/guard_codes.h"
#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavrin::sim {

class FlashModel : public SimDrive::Behaviour {
public:
  void SetEraseStatus(uint16_t status);
  void SetCodes(const BootHandshakeCodes &codes);
  void SetChallenge(uint32_t challenge);

  std::vector<uint16_t> Commands() const;
  // The image as programmed since the last erase.
  std::vector<uint8_t> Programmed() const;
  // Blocks programmed since the last erase.
  int Blocks() const;
  bool Erased() const;
  bool Ended() const;
  // Handshakes completed with the right answer, and with a wrong one.
  int HandshakesPassed() const;
  int HandshakesFailed() const;

  void Written(SimDrive &drive, int row) override;

private:
  mutable std::mutex m_;
  uint16_t eraseStatus_ = 0x0100;
  BootHandshakeCodes codes_ = kDriveBootCodes;
  uint32_t challenge_ = 0x13579BDFu;
  std::vector<uint16_t> commands_;
  std::vector<uint8_t> image_;
  bool erased_ = false, ended_ = false, challenged_ = false;
  int passed_ = 0, failed_ = 0;
};

} // namespace tavrin::sim
