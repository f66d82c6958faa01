#pragma once
// Drive object access: the one door through which the program reads and
// writes a drive object (a row of DrvObjTable). Over CAN (Config.Interface 3)
// a CANopen SDO transfer of the object's index and subindex; over Modbus
// (every other kind) a transaction on the object's registers or, for an
// object without a register, the SDO tunnel registers 0xFE00-0xFE03.
//
// Results named "failed" are true on failure. The layer never retries (the
// transactions do) and shows nothing. A failed read leaves the destination
// exactly as it was.
//
// Threads: called from the GUI thread and the sampling thread; each
// underlying transaction takes CommBusyFlag by itself. A tunnel access is
// three transactions; only the GUI thread uses the tunnel.

#include <cstdint>

namespace tavrin {

// SDO tunnel registers.
constexpr int kTunnelIndexReg = 0xFE00;
constexpr int kTunnelSubReg = 0xFE01;
constexpr int kTunnelDataReg = 0xFE02; // 0xFE02-0xFE03, high word first

// The signatures written to Store_Parameters and Restore_Parameters.
constexpr uint32_t kStoreSignature = 0x65766173;   // "save"
constexpr uint32_t kRestoreSignature = 0x64616F6C; // "load"

// Reads object `row` of `node`; on success writes exactly Size bytes at out
// (the low bytes of the value for objects of up to 4 bytes).
bool ReadObj(int node, int row, void *out);
// Writes object `row` of `node` from `in`: at least 4 readable bytes for an
// object of up to 4 bytes (the tunnel and CAN always send the 32-bit word),
// Size bytes for a block.
bool WriteObj(int node, int row, const void *in);
// ReadObj / WriteObj of ActiveNodeId on the row's cached Value. Rows of more
// than 4 bytes fail without a transaction.
bool ReadDriveObj(int row);
bool WriteDriveObj(int row);

// By index and subindex: 0 success (the value of a read in SdoValue),
// otherwise the transaction's result (CAN 1 silent, 2 abort or error;
// Modbus 1). Over Modbus a write always sends the 32-bit value.
int ReadObjIndex(int node, int index, int sub);
int WriteObjIndex(int node, int index, int sub, int value, int size);

// The tunnel: index to 0xFE00, subindex to 0xFE01, then the value at
// 0xFE02-0xFE03; each step only after the previous one succeeded. 0 / 1.
// ReadTunnel leaves the value in LastReadValue.
int WriteTunnel(int node, int index, int sub, const void *value);
int ReadTunnel(int node, int index, int sub);

bool StoreParameters(int node);
bool RestoreParameters(int node);
// Toggle bit 0-15 of the digital inputs (bank 0: B0_Digital_Inputs, other
// banks B1_Digital_Inputs) or outputs of the connected drive; nothing is sent
// when no drive is connected.
bool ToggleInputBit(int bank, int bit);
bool ToggleOutputBit(int bank, int bit);
// Sets bit 2 of Master_Register and clears it again: 0 success, 1 failure.
int PulseMasterRegisterBit2(int node);
// Starts the drive's feedback calibration through the direct-command objects.
bool StartFeedbackCalibration();

} // namespace tavrin
