#pragma once
// The simulated communication module: its own Modbus slave (address 128) on
// the drive's serial line, with the module's register map as plain
// registers beside the few it shares with the drive's objects.
// - Identity: the module word (0x4000-0x4001), the module type (0x40BC,
//   code in the high byte) or, for the older kind, silence there and the
//   firmware and boot names as text (0x4088, 0x4099) with the boot checksum
//   (0x40A1); firmware configuration 0x40BA, version 0x40BB, checksum
//   0x4098, boot version 0x4099.
// - EtherCAT: AL status (0x30A4-0x30A5), station address (0x30A6), the
//   configured alias (0x30A8, writable); Modbus TCP statistics (0x0000-0x0007);
//   the CAN-side and EtherCAT counters 0x3500-0x350E (writable).
// - Flash for firmware (commands 0x101 erase, 0x102 block, 0x100 end,
//   status 0x100) and boot (0x8001, 0x8002, 0x8000, status 0x8000): the
//   erase is confirmed only at its ReadyOnErase-th try; a block appends the
//   words given at 0x4062 from the data window.
// - EEPROM restore: the signature written to 0x0000-0x0001, or the pattern
//   written to Restore_Parameters, is counted.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin::sim {

// The ProfiNET or Powerlink interface's registers on a drive (0x40D0-0x40D9:
// firmware version, product code, MAC, IP, status, update time), plain
// registers that take what is written.
void InstallFieldbusInterface(SimDrive &drive);

class ModuleModel : public SimDrive::Behaviour {
public:
  static constexpr int kAddress = 128;
  // Maps the module's registers on `module` (a drive at address 128) and
  // installs the model as a newer module of code 57 with firmware.
  static std::shared_ptr<ModuleModel> Install(SimDrive &module);

  explicit ModuleModel(SimDrive &module);

  // Newer kinds: the module code in 0x40BC; the older kind: silence there,
  // names as text.
  void SetCode(int code);
  void SetOlderKind(const std::string &firmwareName, const std::string &bootName,
                    uint16_t bootChecksum);
  void SetWord(uint32_t word);
  void SetFirmware(uint16_t config, uint16_t version, uint16_t checksum);
  void SetBootVersion(uint16_t version);
  void SetAlStatus(uint16_t code, uint16_t state);
  void SetReadyOnErase(int tries); // 0: never

  struct Flash {
    std::vector<uint8_t> image;
    std::vector<uint16_t> commands;
    std::vector<uint16_t> wordsPerBlock; // 0x4062 at each block
    uint32_t length = 0;                 // last value at 0x4060
    bool ended = false;
  };
  Flash Firmware() const;
  Flash Boot() const;
  int SignatureRestores() const;
  int PatternRestores() const;

  void Written(SimDrive &drive, int row) override;
  void RegistersWritten(SimDrive &drive, int reg, int count) override;

private:
  mutable std::mutex m_;
  SimDrive &module_;
  int readyOnErase_ = 1;
  int eraseTries_ = 0;
  Flash fw_, boot_;
  int signature_ = 0, pattern_ = 0;
};

} // namespace tavrin::sim
