/*
 * Builds CANopen SDO and NMT frames and picks apart received ones, without keeping any state
 * between calls. Each builder starts from a zero-filled SdoFrame, so bytes it does not set go out
 * as 0. Frames that name an object get their first four bytes from Addressed and data from byte 4
 * on; segment frames carry no index, so their data starts at byte 1. The caller supplies the
 * toggle and tracks its place in the transfer.
 */
#include "link/sdo_frames.h"

#include <cstring>

namespace tavrin {

namespace {

SdoFrame Addressed(uint8_t cs, int index, int sub) {
  SdoFrame f;
  f.Data[0] = cs;
  f.Data[1] = static_cast<uint8_t>(index & 0xFF);
  f.Data[2] = static_cast<uint8_t>((index >> 8) & 0xFF);
  f.Data[3] = static_cast<uint8_t>(sub & 0xFF);
  return f;
}

void Put32(SdoFrame &f, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    f.Data[4 + i] = static_cast<uint8_t>(v >> (8 * i));
}

uint8_t Toggle(int toggle) { return toggle ? 0x10 : 0x00; }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

} // namespace

SdoFrame SdoInitiateUploadFrame(int index, int sub) {
  return Addressed(SdoCsInitiateUpload, index, sub);
}

SdoFrame SdoExpeditedDownloadFrame(int index, int sub, uint32_t value, int n) {
  // Negative counts and counts above 4 are treated like 0, so the shift below only sees 1-4.
  if (n <= 0 || n > 4) {
    SdoFrame f = Addressed(0x22, index, sub);
    Put32(f, value);
    return f;
  }
  // For n = 2 and value 0x1234 the command is 0x23 | (2 << 2) = 0x2B, followed by 0x34, 0x12 and
  // two zeros.
  SdoFrame f = Addressed(static_cast<uint8_t>(0x23 | ((4 - n) << 2)), index, sub);
  for (int i = 0; i < n; ++i)
    f.Data[4 + i] = static_cast<uint8_t>(value >> (8 * i));
  return f;
}

SdoFrame SdoInitiateDownloadFrame(int index, int sub, uint32_t size) {
  SdoFrame f = Addressed(SdoCsInitiateDownloadSeg, index, sub);
  Put32(f, size);
  return f;
}

SdoFrame SdoDownloadSegmentFrame(int toggle, const uint8_t *data, int count, bool last) {
  SdoFrame f;
  // A middle segment is forced to 7, so data must then have 7 readable bytes whatever count says.
  count = Clamp(count, last ? 1 : 7, 7);
  if (last) {
    // Three last bytes with the toggle set give (4 << 1) | 1 | 0x10 = 0x19 and a length of 4.
    f.Data[0] = static_cast<uint8_t>(((7 - count) << 1) | 1 | Toggle(toggle));
    f.Length = count + 1;
  } else {
    f.Data[0] = Toggle(toggle);
  }
  if (data)
    std::memcpy(f.Data + 1, data, static_cast<size_t>(count));
  return f;
}

SdoFrame SdoUploadSegmentRequestFrame(int toggle, int streamed) {
  SdoFrame f;
  f.Data[0] = static_cast<uint8_t>(0x60 | Toggle(toggle) | (streamed ? 1 : 0));
  return f;
}

SdoFrame SdoAbortFrame(int index, int sub, uint32_t code) {
  SdoFrame f = Addressed(SdoCsAbort, index, sub);
  Put32(f, code);
  return f;
}

bool NmtCommandByte(int command, uint8_t &cs) {
  static const uint8_t kBytes[4] = {0x01, 0x02, 0x80, 0x81};
  if (command < 0 || command > 3)
    return false;
  cs = kBytes[command];
  return true;
}

SdoFrame NmtFrame(uint8_t cs, int node) {
  SdoFrame f;
  f.Data[0] = cs;
  f.Data[1] = static_cast<uint8_t>(node & 0xFF);
  f.Length = 2;
  return f;
}

SdoFrame SdoExpeditedUploadReply(int index, int sub, uint32_t value, int size) {
  size = Clamp(size, 1, 4);
  SdoFrame f = Addressed(static_cast<uint8_t>(0x43 | ((4 - size) << 2)), index, sub);
  for (int i = 0; i < size; ++i)
    f.Data[4 + i] = static_cast<uint8_t>(value >> (8 * i));
  return f;
}

SdoFrame SdoSegmentedUploadInitiateReply(int index, int sub, uint32_t size) {
  SdoFrame f = Addressed(SdoCsSegmentedUploadReply, index, sub);
  Put32(f, size);
  return f;
}

SdoFrame SdoDownloadReply(int index, int sub) { return Addressed(SdoCsDownloadReply, index, sub); }

SdoFrame SdoUploadSegmentReply(int toggle, const uint8_t *data, int count, bool last) {
  SdoFrame f;
  count = Clamp(count, 0, 7);
  // Bits 1-3 count the unused bytes: a last segment of 5 with toggle 0 gives (2 << 1) | 1 = 0x05.
  f.Data[0] = static_cast<uint8_t>(Toggle(toggle) | ((7 - count) << 1) | (last ? 1 : 0));
  if (data && count > 0)
    std::memcpy(f.Data + 1, data, static_cast<size_t>(count));
  return f;
}

SdoFrame SdoDownloadSegmentReply(int toggle) {
  SdoFrame f;
  f.Data[0] = static_cast<uint8_t>(0x20 | Toggle(toggle));
  return f;
}

bool SdoFrameAddresses(const uint8_t *d, int len, int index, int sub) {
  return len >= 4 && SdoFrameIndex(d) == (index & 0xFFFF) && SdoFrameSub(d) == (sub & 0xFF);
}

bool SdoParseExpeditedUploadReply(const uint8_t *d, int len, uint32_t &value, int &size) {
  if (len < 1 || (d[0] & ~0x0C) != 0x43)
    return false;
  const int n = (d[0] >> 2) & 0x03;
  const int count = 4 - n;
  // Command 0x4B means n = 2, so two data bytes and at least 6 bytes of frame. On failure value
  // and size stay untouched.
  if (len < 4 + count)
    return false;
  uint32_t v = 0;
  for (int i = 0; i < count; ++i)
    v |= uint32_t(d[4 + i]) << (8 * i);
  value = v;
  size = count;
  return true;
}

} // namespace tavrin
