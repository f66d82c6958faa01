#include "service/flash_drive.h"

#include "link/can_interface.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace tavrin {

void TeaEncipher(uint32_t &v0, uint32_t &v1, const uint32_t k[4]) {
  constexpr uint32_t kDelta = 0x9E3779B9u;
  uint32_t y = v0, z = v1, sum = 0;
  for (int i = 0; i < 32; ++i) {
    sum += kDelta;
    y += ((z << 4) + k[0]) ^ (z + sum) ^ ((z >> 5) + k[1]);
    z += ((y << 4) + k[2]) ^ (y + sum) ^ ((y >> 5) + k[3]);
  }
  v0 = y;
  v1 = z;
}

NoRetryScope::NoRetryScope() : was_(AbortRetries.exchange(true)) {}
NoRetryScope::~NoRetryScope() { AbortRetries = was_; }

void HostWait(const FlashHost &host, int ms) {
  if (host.Wait)
    host.Wait(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void HostCalls::Status(const std::string &s) const {
  if (h.Status)
    h.Status(s);
}

void HostCalls::Progress(int p) const {
  if (h.Progress)
    h.Progress(p);
}

void HostCalls::Events() const {
  if (h.ProcessEvents)
    h.ProcessEvents();
}

void HostCalls::Wait(int ms) const { HostWait(h, ms); }

void HostCalls::Error(const std::string &s) const {
  if (h.Error)
    h.Error(s);
  else
    std::fprintf(stderr, "%s\n", s.c_str());
}

void HostCalls::StatusNow(const std::string &s) const {
  Status(s);
  Events();
}

bool FlashProgressMark::Passed(int32_t offset) {
  if (offset <= mark)
    return false;
  if (position < 100)
    ++position;
  mark += length / 100;
  return true;
}

namespace {

constexpr int kCanEraseTimeoutMs = 10000;

int Reg(int row) { return DrvObjTable[row].ModbusReg; }

bool ModbusCommand(int node, uint16_t command) {
  return WriteNWords(node, Reg(Row::Store_CMD_Reg), 1, &command) == 0;
}

bool CanCommand(int node, uint16_t command) {
  const DRV_OBJ &o = DrvObjTable[Row::Store_CMD_Reg];
  return SdoDownload(node, o.Index, o.SubIndex, command, 2) == 0;
}

bool IsPreparedDrive(int code) { return code == 0x44 || code == 0x5A || code == 0x5E || code == 0x84; }

// The blocks of the image: full blocks while more than one block remains,
// then the last one (a whole 64 bytes from the buffer) when a word is left.
template <typename SendBlock>
int SendBlocks(const FirmwareImage &image, const HostCalls &host, SendBlock send) {
  const int32_t length = image.Length();
  FlashProgressMark progress{length};
  int32_t offset = 0;
  while (length - offset > static_cast<int32_t>(kFlashBlockBytes)) {
    if (!send(image.Data.data() + offset))
      return kFlashTransaction;
    host.Wait(10);
    offset += static_cast<int32_t>(kFlashBlockBytes);
    if (progress.Passed(offset)) {
      host.Progress(progress.position);
      host.Status("Programming FLASH (" + std::to_string(progress.position) + "%)");
      host.Events();
    }
  }
  if ((length - offset) / 2 > 0) {
    if (!send(image.Data.data() + offset))
      return kFlashTransaction;
    host.Wait(10);
  }
  return kFlashDone;
}

// The boot check after the erase; shows the refusal.
bool BootRefused(int node, const FirmwareImage &image, FlashRun &run, const HostCalls &host) {
  if (!CheckBootCompatibility(node, image, run))
    return false;
  host.Error(kMsgIncompatibleBoot);
  return true;
}

// The boot table refuses with the code the dialog read: nothing is erased.
bool RefusedBeforeErase(const FirmwareImage &image, const FlashRun &run, const HostCalls &host) {
  if (run.DriveCode < 0 || !BootTableRefuses(run.DriveCode, image.FileDriveCode))
    return false;
  host.Error(kMsgIncompatibleBoot);
  return true;
}

bool ValidImage(const FirmwareImage &image) {
  return image.LastWordIndex >= -1 && image.Data.size() >= kFirmwareBufferBytes &&
         static_cast<size_t>(image.Length()) <= kFirmwareImageMax;
}

} // namespace

bool FlashCommand(int node, uint16_t command) {
  return Config.Interface == 3 ? CanCommand(node, command) : ModbusCommand(node, command);
}

int FlashDrive(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &host) {
  return Config.Interface == 3 ? FlashDriveCan(node, image, run, host)
                               : FlashDriveModbus(node, image, run, host);
}

int FlashDriveModbus(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &fh) {
  const HostCalls host{fh};
  if (!ValidImage(image))
    return kFlashTransaction;
  NoRetryScope noRetries;
  DriveOperation op;
  host.StatusNow(kStatusConnecting);
  if (ReadNWords(node, Reg(Row::Driver_Status), 1) != 0)
    return kFlashTransaction;
  if (RefusedBeforeErase(image, run, host))
    return kFlashBootRefused;
  host.StatusNow(kStatusClearing);
  if (IsPreparedDrive(run.DriveCode)) {
    if (!ModbusCommand(node, kFlashPrepare))
      return kFlashTransaction;
    host.Wait(500);
  }
  if (!ModbusCommand(node, kFlashErase))
    return kFlashTransaction;
  host.Wait(100);
  if (ReadNWords(node, Reg(Row::Store_Status_Reg), 1) != 0)
    return kFlashTransaction;
  if ((LastReadValue & 0xFFFF) != kFlashReady)
    return kFlashNotReady;
  host.Wait(10);
  if (BootRefused(node, image, run, host))
    return kFlashBootRefused;

  const int dataReg = Reg(Row::Store_Data_Buffer);
  const int r = SendBlocks(image, host, [&](const uint8_t *block) {
    return WriteNWords(node, dataReg, static_cast<int>(kFlashBlockBytes / 2), block) == 0 &&
           ModbusCommand(node, kFlashBlock);
  });
  if (r != kFlashDone)
    return r;
  host.Wait(500);
  if (!ModbusCommand(node, kFlashEnd))
    return kFlashTransaction;
  host.Wait(1000);
  return kFlashDone;
}

int FlashDriveCan(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &fh) {
  const HostCalls host{fh};
  if (!ValidImage(image))
    return kFlashTransaction;
  NoRetryScope noRetries;
  DriveOperation op;
  const DRV_OBJ &cmd = DrvObjTable[Row::Store_CMD_Reg];
  const DRV_OBJ &status = DrvObjTable[Row::Store_Status_Reg];
  const DRV_OBJ &buffer = DrvObjTable[Row::Store_Data_Buffer];
  host.StatusNow(kStatusConnecting);
  CanFlushRx();
  if (SdoUpload(node, cmd.Index, cmd.SubIndex) != 0)
    return kFlashTransaction;
  if (RefusedBeforeErase(image, run, host))
    return kFlashBootRefused;
  host.StatusNow(kStatusClearing);
  {
    const int32_t saved = SdoTimeout.exchange(kCanEraseTimeoutMs);
    const bool erased = CanCommand(node, kFlashErase);
    SdoTimeout = saved;
    if (!erased)
      return kFlashTransaction;
  }
  host.Wait(100);
  if (SdoUpload(node, status.Index, status.SubIndex) != 0)
    return kFlashTransaction;
  if ((SdoValue & 0xFFFF) != kFlashReady)
    return kFlashNotReady;
  if (BootRefused(node, image, run, host))
    return kFlashBootRefused;

  const int r = SendBlocks(image, host, [&](const uint8_t *block) {
    return SdoDownloadSegmented(node, buffer.Index, buffer.SubIndex, block,
                                static_cast<int>(kFlashBlockBytes)) == 0 &&
           CanCommand(node, kFlashBlock);
  });
  if (r != kFlashDone)
    return r;
  host.Wait(500);
  if (!CanCommand(node, kFlashEnd))
    return kFlashTransaction;
  host.Wait(3000);
  return kFlashDone;
}

bool CheckBootCompatibility(int node, const FirmwareImage &image, FlashRun &run) {
  // The drive being programmed decides, not the one the settings name.
  if (ReadDriveType(node) != 0) {
    run.Notes.push_back(kNoteTypeUnread);
    return false;
  }
  if (!IsBootCheckedDrive(DriveCode))
    return false;
  if (BootTableRefuses(DriveCode, image.FileDriveCode))
    return true;
  if (BootHandshake(node, run.Codes))
    run.Notes.push_back(kNoteHandshakeFailed);
  return false;
}

bool BootHandshake(int node, const BootHandshakeCodes &codes) {
  CommLogMaskData masked;
  uint32_t v = codes.Request;
  if (WriteObj(node, Row::User_Long_Var_1, &v))
    return true;
  uint32_t challenge = 0;
  if (ReadObj(node, Row::User_Long_Var_2, &challenge))
    return true;
  uint32_t w0 = challenge, w1 = 0;
  TeaEncipher(w0, w1, codes.Key);
  if (WriteObj(node, Row::User_Long_Var_3, &w0) || WriteObj(node, Row::User_Long_Var_4, &w1))
    return true;
  v = codes.Complete;
  return WriteObj(node, Row::User_Long_Var_1, &v);
}

} // namespace tavrin
