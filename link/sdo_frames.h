#pragma once
// CANopen SDO and NMT frames (CiA 301): byte 0 the command byte, bytes
// 1-2 the index little-endian, byte 3 the subindex, bytes 4-7 data
// little-endian; unused bytes 0. Pure functions shared by the SDO client and
// the simulated drive's SDO server.

#include <cstdint>

namespace tavrin {

constexpr int SdoRequestCobBase = 0x600; // client -> node
constexpr int SdoReplyCobBase = 0x580;   // node -> client
constexpr int NmtCobId = 0x000;
constexpr int HeartbeatCobBase = 0x700;
constexpr int EmcyCobBase = 0x080;

constexpr uint8_t SdoCsAbort = 0x80;
constexpr uint8_t SdoCsInitiateUpload = 0x40;     // client: initiate upload
constexpr uint8_t SdoCsInitiateDownloadSeg = 0x21; // client: segmented, size indicated
constexpr uint8_t SdoCsDownloadReply = 0x60;      // server: initiate download response
constexpr uint8_t SdoCsSegmentedUploadReply = 0x41;

// Standard abort codes used by the simulated drive.
constexpr uint32_t SdoAbortToggle = 0x05030000;       // toggle bit not alternated
constexpr uint32_t SdoAbortTimeout = 0x05040000;      // SDO protocol timed out
constexpr uint32_t SdoAbortBadCommand = 0x05040001;   // command byte not valid
constexpr uint32_t SdoAbortNoObject = 0x06020000;     // object does not exist
constexpr uint32_t SdoAbortLengthMismatch = 0x06070010;

struct SdoFrame {
  uint8_t Data[8] = {};
  int Length = 8;
};

// --- Client requests ----------------------------------------------------------
SdoFrame SdoInitiateUploadFrame(int index, int sub);
// n 1-4: expedited with size indicated (0x23 | (4 - n) << 2) carrying the n
// low bytes of value; n 0: 0x22 with all four bytes.
SdoFrame SdoExpeditedDownloadFrame(int index, int sub, uint32_t value, int n);
SdoFrame SdoInitiateDownloadFrame(int index, int sub, uint32_t size);
// A download segment of count bytes (1-7). A middle segment carries 7 bytes
// and is 8 bytes long; the last one ((7 - count) << 1 | 1 | toggle << 4) is
// sent with count + 1 bytes.
SdoFrame SdoDownloadSegmentFrame(int toggle, const uint8_t *data, int count, bool last);
SdoFrame SdoUploadSegmentRequestFrame(int toggle, int streamed);
SdoFrame SdoAbortFrame(int index, int sub, uint32_t code = 0);
// The NMT command byte for the NMT dialog's items 0-3 ("Start Node", "Stop
// Node", "Enter Pre-operational", "Reset Node"); false outside 0-3.
bool NmtCommandByte(int command, uint8_t &cs);
SdoFrame NmtFrame(uint8_t cs, int node); // 2 bytes to COB-ID 0

// --- Server replies -----------------------------------------------------------
SdoFrame SdoExpeditedUploadReply(int index, int sub, uint32_t value, int size); // size 1-4
SdoFrame SdoSegmentedUploadInitiateReply(int index, int sub, uint32_t size);
SdoFrame SdoDownloadReply(int index, int sub);
// Upload segment of count bytes (0-7), 8 bytes long.
SdoFrame SdoUploadSegmentReply(int toggle, const uint8_t *data, int count, bool last);
SdoFrame SdoDownloadSegmentReply(int toggle);

// --- Reading frames -----------------------------------------------------------
inline int SdoFrameIndex(const uint8_t *d) { return d[1] | (d[2] << 8); }
inline int SdoFrameSub(const uint8_t *d) { return d[3]; }
inline uint32_t SdoFrameData32(const uint8_t *d) {
  return uint32_t(d[4]) | uint32_t(d[5]) << 8 | uint32_t(d[6]) << 16 | uint32_t(d[7]) << 24;
}
inline bool SdoFrameIsAbort(const uint8_t *d, int len) { return len >= 1 && d[0] == SdoCsAbort; }
// True when the frame is long enough to carry an index and subindex and they
// are those given.
bool SdoFrameAddresses(const uint8_t *d, int len, int index, int sub);
// An expedited upload reply with size indicated (command byte with bits 2-3
// cleared 0x43) that carries all the bytes it indicates: value (zero-extended)
// and size 1-4.
bool SdoParseExpeditedUploadReply(const uint8_t *d, int len, uint32_t &value, int &size);

} // namespace tavrin
