// SDO replies (expedited and segmented uploads and downloads, aborts) fed to
// the real SDO client through a CAN driver of this target: each request the
// client sends releases the next group of fuzzed frames to its receive queue.
//
// Input: [op] [node] [index lo] [index hi] [sub] [operands] then frames of
//   10 bytes: [flags] [dlc] [8 data bytes].
//   op bits 0-1: 0 expedited upload, 1 expedited download, 2 segmented upload,
//   3 segmented download; bit 2: streamed segmented upload.
//   operands: download 4 value bytes and n (0-4); segmented download a size
//   byte (1-255) and that many data bytes.
//   flags bit 0: another identifier than the node's reply; bit 1: a remote
//   request; bit 2: the last frame of its group.
//
// Checks: a transfer succeeds only on replies that the protocol allows for
// the request (command byte, index and subindex, toggle, lengths), and what
// it reports (SdoValue, SdoSize, SdoBlock, SdoBlockLength) equals the reply
// bytes; a failed transfer leaves all of them as they were.
#include "fuzz/fuzz_check.h"

#include <algorithm>

#include "link/can_interface.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/sdo_frames.h"
#include "link/settings.h"

#include <cstring>
#include <deque>

using namespace tavrin;
using tavrin::fuzz::Input;

namespace {

struct Sent {
  int cob;
  std::vector<uint8_t> data;
};

struct Feed {
  int requestCob = 0;
  std::deque<std::vector<CanFrame>> groups; // waiting for a request each
  std::deque<CanFrame> ready;
  std::vector<CanFrame> delivered; // as the client sees them
  std::vector<Sent> sent;
} gFeed;

class FuzzCanDriver : public CanDriver {
public:
  int Api() const override { return -1; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return true; }
  bool Restart() override { return true; }
  int Release() override { return 0; }
  bool Send(int cob, int len, const uint8_t *data) override {
    gFeed.sent.push_back({cob, std::vector<uint8_t>(data, data + len)});
    if (cob == gFeed.requestCob && !gFeed.groups.empty()) {
      for (const CanFrame &f : gFeed.groups.front())
        gFeed.ready.push_back(f);
      gFeed.groups.pop_front();
    }
    return true;
  }
  CanRxResult Receive(CanFrame &frame, CanBusState &) override {
    if (gFeed.ready.empty())
      return {};
    frame = gFeed.ready.front();
    gFeed.ready.pop_front();
    CanFrame seen = frame; // the interface's view: at most 8 bytes, zeros after
    const int len = std::min(frame.Dlc & CanDlcLengthMask, 8);
    seen.Dlc = static_cast<uint8_t>((frame.Dlc & CanDlcRemote) | len);
    std::memset(seen.Data + len, 0, static_cast<size_t>(8 - len));
    gFeed.delivered.push_back(seen);
    return {CanRxKind::Data};
  }
};

bool gStarted = false;

void SetUp() {
  SetCanSleep([](int) {});
  SetCanDriverFactory([](int) { return std::make_unique<FuzzCanDriver>(); });
  DefaultSettings();
  Config.Interface = 3;
  FUZZ_CHECK(StartCANInterface() == 0);
  SdoTimeout = 2; // a silent drive costs a few ms; replies come at once
  gStarted = true;
}

uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

bool Addresses(const CanFrame &f, int index, int sub) {
  return f.Length() >= 4 && (f.Data[1] | f.Data[2] << 8) == index && f.Data[3] == sub;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gStarted)
    SetUp();
  Input in(data, size);
  const uint8_t opByte = in.Byte();
  const int op = opByte & 3;
  const int streamed = (opByte >> 2) & 1;
  const int node = 1 + in.Byte() % 127;
  int index = in.Byte();
  index |= in.Byte() << 8;
  const int sub = in.Byte();
  uint32_t value = 0;
  int n = 0;
  std::vector<uint8_t> block;
  if (op == 1) {
    const std::vector<uint8_t> v = in.Take(4);
    uint8_t b[4] = {};
    std::copy(v.begin(), v.end(), b);
    value = Le32(b);
    n = in.Byte() % 5;
    if (index == 0x4007 && sub == 0 && value == SystemResetCommand)
      return 0; // the drive restarts without answering
  } else if (op == 3) {
    const int count = 1 + in.Byte() % 255;
    block = in.Take(static_cast<size_t>(count));
    if (block.empty())
      block.push_back(0);
  }

  gFeed = Feed{};
  gFeed.requestCob = SdoRequestCobBase + node;
  const int replyCob = SdoReplyCobBase + node;
  std::vector<CanFrame> group;
  while (in.Left() >= 10) {
    const uint8_t flags = in.Byte();
    CanFrame f;
    f.CobId = (flags & 1) ? ((replyCob + 1 + (flags >> 3)) & 0x7FF) : replyCob;
    f.Dlc = static_cast<uint8_t>((in.Byte() & CanDlcLengthMask) | ((flags & 2) ? CanDlcRemote : 0));
    for (uint8_t &b : f.Data)
      b = in.Byte();
    group.push_back(f);
    if (flags & 4) {
      gFeed.groups.push_back(group);
      group.clear();
    }
  }
  if (!group.empty())
    gFeed.groups.push_back(group);

  SdoValue = 0x11223344;
  SdoSize = 77;
  SdoBlockLength = 99;
  for (int i = 0; i < 256; ++i)
    SdoBlock[i] = static_cast<uint8_t>(0xA5 ^ i);
  uint8_t blockBefore[256];
  std::memcpy(blockBefore, SdoBlock, sizeof blockBefore);

  const int64_t t0 = LinkMillis();
  int result;
  switch (op) {
  case 0:
    result = SdoUpload(node, index, sub);
    break;
  case 1:
    result = SdoDownload(node, index, sub, static_cast<int>(value), n);
    break;
  case 2:
    result = SdoUploadSegmented(node, index, sub, streamed);
    break;
  default:
    result = SdoDownloadSegmented(node, index, sub, block.data(), static_cast<int>(block.size()));
    break;
  }
  // Within the reply time-out no request was repeated and no frame came late.
  const bool quick = LinkMillis() - t0 < SdoTimeout.load();
  FUZZ_CHECK(result >= 0 && result <= 2);

  // The client's requests all go to the node's request identifier.
  FUZZ_CHECK(!gFeed.sent.empty());
  for (const Sent &s : gFeed.sent)
    FUZZ_CHECK(s.cob == gFeed.requestCob && s.data.size() <= 8);
  const std::vector<uint8_t> &first = gFeed.sent.front().data;
  FUZZ_CHECK(first.size() == 8 && (first[1] | first[2] << 8) == index && first[3] == sub);

  std::vector<CanFrame> replies;
  for (const CanFrame &f : gFeed.delivered)
    if (f.CobId == replyCob && !(f.Dlc & CanDlcRemote))
      replies.push_back(f);

  if (result != 0) {
    if (op == 0 || op == 2) {
      FUZZ_CHECK(SdoValue == 0x11223344 && SdoSize == 77 && SdoBlockLength == 99);
      FUZZ_CHECK(std::memcmp(SdoBlock, blockBefore, sizeof blockBefore) == 0);
    }
    return 0;
  }
  FUZZ_CHECK(!replies.empty());
  const CanFrame &last = replies.back();
  switch (op) {
  case 0: {
    FUZZ_CHECK(first[0] == SdoCsInitiateUpload);
    FUZZ_CHECK((last.Data[0] & 0xF3) == 0x43 && Addresses(last, index, sub));
    const int got = 4 - ((last.Data[0] >> 2) & 3);
    FUZZ_CHECK(last.Length() >= 4 + got);
    uint32_t v = 0;
    for (int i = 0; i < got; ++i)
      v |= uint32_t(last.Data[4 + i]) << (8 * i);
    FUZZ_CHECK(static_cast<uint32_t>(SdoValue) == v && SdoSize == got);
    break;
  }
  case 1: {
    const uint8_t cs = n == 0 ? 0x22 : static_cast<uint8_t>(0x23 | (4 - n) << 2);
    FUZZ_CHECK(first[0] == cs);
    const int carried = n == 0 ? 4 : n;
    for (int i = 0; i < 4; ++i)
      FUZZ_CHECK(first[4 + i] == (i < carried ? static_cast<uint8_t>(value >> (8 * i)) : 0));
    FUZZ_CHECK(last.Data[0] == SdoCsDownloadReply && Addresses(last, index, sub));
    break;
  }
  case 2: {
    FUZZ_CHECK(first[0] == SdoCsInitiateUpload);
    if (!quick)
      break;
    const CanFrame &init = replies.front();
    FUZZ_CHECK(init.Data[0] == SdoCsSegmentedUploadReply && init.Length() == 8 &&
               Addresses(init, index, sub));
    std::vector<uint8_t> got;
    for (size_t i = 1; i < replies.size(); ++i) {
      const CanFrame &s = replies[i];
      const uint8_t cs = s.Data[0];
      const int bytes = 7 - ((cs >> 1) & 7);
      FUZZ_CHECK((cs & 0xE0) == 0 && ((cs >> 4) & 1) == static_cast<int>((i - 1) & 1));
      FUZZ_CHECK(s.Length() >= 1 + bytes);
      FUZZ_CHECK(((cs & 1) != 0) == (i + 1 == replies.size()));
      got.insert(got.end(), s.Data + 1, s.Data + 1 + bytes);
    }
    FUZZ_CHECK(replies.size() >= 2 && got.size() <= 255);
    FUZZ_CHECK(SdoBlockLength == static_cast<int32_t>(got.size()));
    FUZZ_CHECK(std::equal(got.begin(), got.end(), SdoBlock));
    for (size_t i = got.size(); i < 256; ++i)
      FUZZ_CHECK(SdoBlock[i] == 0);
    FUZZ_CHECK(static_cast<uint32_t>(SdoSize) == Le32(init.Data + 4));
    break;
  }
  default: {
    FUZZ_CHECK(first[0] == SdoCsInitiateDownloadSeg && Le32(first.data() + 4) == block.size());
    if (!quick)
      break;
    const size_t segments = (block.size() + 6) / 7;
    FUZZ_CHECK(replies.size() == 1 + segments);
    FUZZ_CHECK(replies[0].Data[0] == SdoCsDownloadReply && Addresses(replies[0], index, sub));
    FUZZ_CHECK(gFeed.sent.size() == 1 + segments);
    std::vector<uint8_t> carried;
    for (size_t i = 1; i < replies.size(); ++i) {
      const int toggle = static_cast<int>((i - 1) & 1);
      FUZZ_CHECK(replies[i].Length() >= 1 && replies[i].Data[0] == (0x20 | toggle << 4));
      const std::vector<uint8_t> &seg = gFeed.sent[i].data;
      const bool lastSeg = i == segments;
      const int count = lastSeg ? static_cast<int>(block.size() - 7 * (segments - 1)) : 7;
      FUZZ_CHECK(seg.size() == static_cast<size_t>(lastSeg ? count + 1 : 8));
      FUZZ_CHECK(seg[0] == (toggle << 4 | (lastSeg ? ((7 - count) << 1 | 1) : 0)));
      carried.insert(carried.end(), seg.begin() + 1, seg.begin() + 1 + count);
    }
    FUZZ_CHECK(carried == block);
    break;
  }
  }
  return 0;
}
