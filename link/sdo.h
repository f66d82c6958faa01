#pragma once
// CANopen SDO and NMT client on the node's default SDO channel: requests to
// 0x600 + node, replies from 0x580 + node.
// Results: 0 success, 1 the drive stayed silent, 2 abort or protocol error.

#include <atomic>
#include <cstdint>

namespace tavrin {

extern std::atomic<int32_t> SdoTimeout; // ms, 2000 unless a tool changes it
// Results of the last successful upload. Like the Modbus results, they are
// read only by the thread that made the transfer.
extern thread_local int32_t SdoValue;
extern thread_local int32_t SdoSize;
extern thread_local uint8_t SdoBlock[256];
// Data bytes the last successful segmented upload received (at most 255);
// SdoBlock holds them followed by zeros.
extern thread_local int32_t SdoBlockLength;

// The value that, written to System_Reset (0x4007.0), restarts the drive.
constexpr uint16_t SystemResetCommand = 0x5AA5;

// Each transfer holds CommBusyFlag from before its first request until it
// returns. A segmented upload that would pass 255 data bytes is aborted and
// fails with 2; SdoBlock, SdoBlockLength and SdoSize change only on success.
int SdoUpload(int node, int index, int sub);
int SdoDownload(int node, int index, int sub, int value, int n);
int SdoUploadSegmented(int node, int index, int sub, int streamed);
int SdoDownloadSegmented(int node, int index, int sub, const void *data, int size);
void SdoAbort(int cobId, int index, int sub);
void NmtCommand(int command, int node);

} // namespace tavrin
