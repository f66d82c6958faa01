#include "sim/module_model.h"

#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "service/guard_codes.h"
#include "sim/locked.h"

namespace tavrin::sim {

namespace {
constexpr int kRegWord = 0x4000, kRegType = 0x40BC, kRegFwName = 0x4088, kRegConfig = 0x40BA,
              kRegVersion = 0x40BB, kRegChecksum = 0x4098, kRegBoot = 0x4099,
              kRegBootChecksum = 0x40A1, kRegAl = 0x30A4, kRegStation = 0x30A6,
              kRegAlias = 0x30A8, kRegData = 0x4040, kRegLength = 0x4060, kRegWords = 0x4062,
              kRegCmd = 0x4063, kRegStatus = 0x4064;

void PutText(ObjectStore &s, int reg, int regs, const std::string &text) {
  std::vector<uint16_t> v(static_cast<size_t>(regs), 0);
  for (size_t i = 0; i < text.size() && i < 2 * v.size(); ++i)
    v[i / 2] |= static_cast<uint16_t>(static_cast<uint8_t>(text[i]) << (i % 2 ? 0 : 8));
  s.SetRegs(reg, v);
}
} // namespace

void InstallFieldbusInterface(SimDrive &drive) {
  ObjectStore &s = drive.Objects();
  s.MapPlain(0x40D0, 10);
  s.SetRegs(0x40D0, {0x0103, 0x0A2C, 0x3344, 0x5566, 0x1122, 0xC0A8, 0x0007, 0x0001, 0, 1000});
}

std::shared_ptr<ModuleModel> ModuleModel::Install(SimDrive &module) {
  ObjectStore &s = module.Objects();
  s.MapPlain(0x4088, 0x10);
  s.MapPlain(0x4099, 9);
  s.MapPlain(0x30A4, 5);
  s.MapPlain(0x3500, 0x0F);
  auto model = std::make_shared<ModuleModel>(module);
  module.AddBehaviour(model);
  model->SetCode(57);
  model->SetWord(1u << 21);
  model->SetFirmware(0x0123, 0x0012, 0x1A2B);
  model->SetBootVersion(0x0105);
  model->SetAlStatus(0, 8);
  s.SetReg(kRegStation, 1001);
  s.SetReg(kRegAlias, 7);
  return model;
}

ModuleModel::ModuleModel(SimDrive &module) : module_(module) {}

void ModuleModel::SetCode(int code) {
  module_.ClearFaults();
  module_.Objects().SetReg(kRegType, static_cast<uint16_t>(code << 8));
}

void ModuleModel::SetOlderKind(const std::string &firmwareName, const std::string &bootName,
                               uint16_t bootChecksum) {
  Fault silent;
  silent.kind = Fault::Silence;
  silent.firstReg = kRegType;
  silent.count = -1;
  module_.InjectFault(silent);
  ObjectStore &s = module_.Objects();
  PutText(s, kRegFwName, 16, firmwareName);
  PutText(s, kRegBoot, 8, bootName);
  s.SetReg(kRegBootChecksum, bootChecksum);
}

void ModuleModel::SetWord(uint32_t word) {
  module_.Objects().SetRegs(kRegWord, {static_cast<uint16_t>(word >> 16), static_cast<uint16_t>(word)});
}

void ModuleModel::SetFirmware(uint16_t config, uint16_t version, uint16_t checksum) {
  ObjectStore &s = module_.Objects();
  s.SetReg(kRegConfig, config);
  s.SetReg(kRegVersion, version);
  s.SetReg(kRegChecksum, checksum);
}

void ModuleModel::SetBootVersion(uint16_t version) { module_.Objects().SetReg(kRegBoot, version); }

void ModuleModel::SetAlStatus(uint16_t code, uint16_t state) {
  module_.Objects().SetRegs(kRegAl, {code, state});
}

void ModuleModel::SetReadyOnErase(int tries) { LockedSet(m_, readyOnErase_, tries); }

ModuleModel::Flash ModuleModel::Firmware() const { return LockedCopy(m_, fw_); }

ModuleModel::Flash ModuleModel::Boot() const { return LockedCopy(m_, boot_); }

int ModuleModel::SignatureRestores() const { return LockedCopy(m_, signature_); }

int ModuleModel::PatternRestores() const { return LockedCopy(m_, pattern_); }

void ModuleModel::Written(SimDrive &drive, int row) {
  if (row != Row::Restore_Parameters)
    return;
  std::lock_guard<std::mutex> lock(m_);
  if (drive.Objects().Get(row) == kModuleRestorePattern)
    ++pattern_;
}

void ModuleModel::RegistersWritten(SimDrive &drive, int reg, int count) {
  ObjectStore &s = drive.Objects();
  std::lock_guard<std::mutex> lock(m_);
  if (reg == 0 && count == 2) {
    const std::vector<uint16_t> v = s.Regs(0, 2);
    if ((uint32_t(v[0]) << 16 | v[1]) == kModuleRestoreSignature)
      ++signature_;
    return;
  }
  if (reg == kRegLength && count == 2) {
    const std::vector<uint16_t> v = s.Regs(kRegLength, 2);
    const uint32_t length = uint32_t(v[0]) << 16 | v[1];
    if (length != 0)
      fw_.length = length;
    return;
  }
  if (reg != kRegCmd || count != 1)
    return;
  const uint16_t command = s.Reg(kRegCmd);
  const uint16_t set = command & 0xFF00; // 0x0100 firmware, 0x8000 boot
  if (set != 0x0100 && set != 0x8000)
    return;
  Flash &f = set == 0x8000 ? boot_ : fw_;
  f.commands.push_back(command);
  switch (command & 0xFF) {
  case 0x01: // erase
    ++eraseTries_;
    f.image.clear();
    f.ended = false;
    f.wordsPerBlock.clear();
    s.SetReg(kRegStatus, readyOnErase_ > 0 && eraseTries_ >= readyOnErase_ ? set : 0);
    break;
  case 0x02: { // block
    const int words = s.Reg(kRegWords);
    f.wordsPerBlock.push_back(static_cast<uint16_t>(words));
    const std::vector<uint16_t> data = s.Regs(kRegData, words < 32 ? words : 32);
    for (uint16_t w : data) {
      f.image.push_back(static_cast<uint8_t>(w >> 8));
      f.image.push_back(static_cast<uint8_t>(w));
    }
    break;
  }
  case 0x00:
    f.ended = true;
    eraseTries_ = 0;
    break;
  default:
    break;
  }
}

} // namespace tavrin::sim
