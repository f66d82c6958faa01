// Drive object access over CANopen SDO, Modbus registers or the SDO tunnel.
#include "link/obj_access.h"

#include "link/capabilities.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <thread>

namespace tavrin {

// Moves drive object values between the caller's memory and a drive. ReadObj and WriteObj pick the
// route from the row's entry: SDO on CAN, the object's own Modbus registers, or the tunnel when it
// has none. ReadDriveObj and WriteDriveObj put the cached value around them, and the bit toggles
// and the calibration build on those. The lower layers leave what they read in thread-local
// results, so it has to be copied out on the same thread before that thread's next transaction
// overwrites it. Small values are copied as their low bytes, which needs a little-endian machine.
static_assert(std::endian::native == std::endian::little,
              "object values are copied as their low bytes in memory order");

namespace {

constexpr int kCalibrationStepMs = 50;

bool OnCan() { return Config.Interface == 3; }

// Writes the low `size` bytes of v at out.
void CopyLowBytes(void *out, int32_t v, int size) {
  std::memcpy(out, &v, static_cast<size_t>(size));
}

bool ToggleBit(int row, int bit) {
  DriveOperation op; // several transactions: nothing of ours between them
  if (bit < 0 || bit > 15)
    return true;
  if (!CheckConnected())
    return true;
  // Reads first, so the other 15 bits written back are the drive's present ones and not an older
  // cached copy. A read value of 0x0005 with bit 1 becomes 0x0007.
  if (ReadDriveObj(row))
    return true;
  const int32_t v = GetObjValue(row) ^ (1 << bit);
  SetObjValue(row, v);
  return WriteDriveObj(row);
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

} // namespace

int WriteTunnel(int node, int index, int sub, const void *value) {
  DriveOperation op; // several transactions: nothing of ours between them
  // A one-register write takes a 16-bit value at the pointer, so index and subindex are narrowed
  // into locals of that width.
  const uint16_t idx = static_cast<uint16_t>(index);
  const uint16_t sb = static_cast<uint16_t>(sub);
  if (WriteNWords(node, kTunnelIndexReg, 1, &idx) != 0)
    return 1;
  if (WriteNWords(node, kTunnelSubReg, 1, &sb) != 0)
    return 1;
  // Comes last because the two writes before it select the object. Two registers always go out, so
  // value must point at 4 readable bytes.
  return WriteNWords(node, kTunnelDataReg, 2, value) != 0 ? 1 : 0;
}

int ReadTunnel(int node, int index, int sub) {
  DriveOperation op; // several transactions: nothing of ours between them
  const uint16_t idx = static_cast<uint16_t>(index);
  const uint16_t sb = static_cast<uint16_t>(sub);
  if (WriteNWords(node, kTunnelIndexReg, 1, &idx) != 0)
    return 1;
  if (WriteNWords(node, kTunnelSubReg, 1, &sb) != 0)
    return 1;
  return ReadNWords(node, kTunnelDataReg, 2) != 0 ? 1 : 0;
}

bool ReadObj(int node, int row, void *out) {
  if (!IsValidRow(row) || !out)
    return true;
  const DRV_OBJ &o = DrvObjTable[row];
  const int size = o.Size;
  // The upper bound matches SdoBlock, which holds 255 data bytes and a closing 0.
  if (size < 1 || size > 255)
    return true;
  if (OnCan()) {
    if (size <= 4) {
      if (SdoUpload(node, o.Index, o.SubIndex) != 0)
        return true;
      CopyLowBytes(out, SdoValue, size);
      return false;
    }
    if (SdoUploadSegmented(node, o.Index, o.SubIndex, 0) != 0)
      return true;
    // A short upload would leave stale bytes in the tail of the block.
    if (SdoBlockLength < size)
      return true;
    std::memcpy(out, SdoBlock, static_cast<size_t>(size));
    return false;
  }
  if (o.ModbusReg == kNoRegister) {
    // The tunnel's data is two registers, so a larger object is refused before anything is sent.
    if (size > 4 || ReadTunnel(node, o.Index, o.SubIndex) != 0)
      return true;
    CopyLowBytes(out, LastReadValue, size);
    return false;
  }
  // Rounds up to whole registers: 1 or 2 bytes take one, 4 take two, and 5 take three, which
  // arrive in BlockBuffer and of which 5 bytes are copied.
  const int n = (size + 1) / 2;
  if (ReadNWords(node, o.ModbusReg, n) != 0)
    return true;
  if (n <= 2)
    CopyLowBytes(out, LastReadValue, size > 4 ? 4 : size);
  else
    std::memcpy(out, BlockBuffer, static_cast<size_t>(size));
  return false;
}

bool WriteObj(int node, int row, const void *in) {
  if (!IsValidRow(row) || !in)
    return true;
  const DRV_OBJ &o = DrvObjTable[row];
  const int size = o.Size;
  if (size < 1 || size > 255)
    return true;
  if (OnCan()) {
    if (size <= 4) {
      int32_t v;
      // Takes 4 bytes even when Size is 1 or 2, since the download carries a 32-bit value.
      std::memcpy(&v, in, 4);
      return SdoDownload(node, o.Index, o.SubIndex, v, 0) != 0;
    }
    return SdoDownloadSegmented(node, o.Index, o.SubIndex, in, size) != 0;
  }
  if (o.ModbusReg == kNoRegister)
    return size > 4 || WriteTunnel(node, o.Index, o.SubIndex, in) != 0;
  return WriteNWords(node, o.ModbusReg, (size + 1) / 2, in) != 0;
}

bool ReadDriveObj(int row) {
  if (!IsValidRow(row) || IsBlockObj(row))
    return true;
  // Starts from the cached value because ReadObj fills in only the low Size bytes; for a 2-byte
  // object the upper half of v stays as cached.
  int32_t v = GetObjValue(row);
  if (ReadObj(ActiveNodeId.load(), row, &v))
    return true;
  StoreObjValueFromDrive(row, v);
  return false;
}

bool WriteDriveObj(int row) {
  if (!IsValidRow(row) || IsBlockObj(row))
    return true;
  const int32_t v = GetObjValue(row);
  return WriteObj(ActiveNodeId.load(), row, &v);
}

int ReadObjIndex(int node, int index, int sub) {
  if (OnCan())
    return SdoUpload(node, index, sub);
  if (ReadTunnel(node, index, sub) != 0)
    return 1;
  // Puts the result where the CAN route leaves it, so callers look in SdoValue on either link.
  // SdoSize is not updated here.
  SdoValue = LastReadValue;
  return 0;
}

// size counts only on CAN, where SdoDownload returns 2 for anything outside 0 to 4.
int WriteObjIndex(int node, int index, int sub, int value, int size) {
  if (OnCan())
    return SdoDownload(node, index, sub, value, size);
  const int32_t v = value;
  return WriteTunnel(node, index, sub, &v);
}

bool StoreParameters(int node) {
  const uint32_t v = kStoreSignature;
  return WriteObj(node, Row::Store_Parameters, &v);
}

bool RestoreParameters(int node) {
  const uint32_t v = kRestoreSignature;
  return WriteObj(node, Row::Restore_Parameters, &v);
}

bool ToggleInputBit(int bank, int bit) {
  return ToggleBit(bank == 0 ? Row::B0_Digital_Inputs : Row::B1_Digital_Inputs, bit);
}

bool ToggleOutputBit(int bank, int bit) {
  return ToggleBit(bank == 0 ? Row::B0_Digital_Outputs : Row::B1_Digital_Outputs, bit);
}

int PulseMasterRegisterBit2(int node) {
  DriveOperation op; // several transactions: nothing of ours between them
  // A zero-extended 32-bit word: the CAN and tunnel writes send 4 bytes.
  uint32_t w = 0;
  if (ReadObj(node, Row::Master_Register, &w))
    return 1;
  w = (w & 0xFFFF) | 4u;
  if (WriteObj(node, Row::Master_Register, &w))
    return 1;
  w = 0;
  if (ReadObj(node, Row::Master_Register, &w))
    return 1;
  w = (w & 0xFFFF) & ~4u;
  if (WriteObj(node, Row::Master_Register, &w))
    return 1;
  return 0;
}

bool StartFeedbackCalibration() {
  if (PlcApplication.load()) {
    const uint32_t zero = 0;
    if (WriteObj(ActiveNodeId.load(), Row::Quarlo_Master_Register, &zero))
      return true;
    Pause(kCalibrationStepMs);
  }
  StoreObjValueFromDrive(Row::Direct_CMD_Par1, 127);
  SetObjValue(Row::Direct_CMD_Par2, 0);
  SetObjValue(Row::Direct_CMD_CMD, 1);
  for (int row : {Row::Direct_CMD_Par1, Row::Direct_CMD_Par2, Row::Direct_CMD_CMD})
    if (WriteDriveObj(row))
      return true;
  Pause(kCalibrationStepMs);
  SetObjValue(Row::Direct_CMD_Par2, 1);
  for (int row : {Row::Direct_CMD_Par1, Row::Direct_CMD_Par2, Row::Direct_CMD_CMD})
    if (WriteDriveObj(row))
      return true;
  return false;
}

} // namespace tavrin
