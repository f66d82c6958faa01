// CANopen SDO client on the node's default SDO channel and the NMT command.
// Every frame sent or taken on the way is noted in the CAN recorder.
#include "link/sdo.h"

#include "link/can_interface.h"
#include "link/can_recorder.h"
#include "link/link_state.h"
#include "link/sdo_frames.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavrin {

std::atomic<int32_t> SdoTimeout{2000};
thread_local int32_t SdoValue = 0;
thread_local int32_t SdoSize = 0;
thread_local uint8_t SdoBlock[256] = {};
thread_local int32_t SdoBlockLength = 0;

namespace {

constexpr int kSystemResetIndex = 0x4007;
constexpr int kSystemResetSub = 0;
// Frames already waiting that a transfer takes (and records) before its first
// request, so that a late reply to an earlier request is not taken for its own.
constexpr int kStaleFramesMax = 64;

bool SendFrame(int cob, const SdoFrame &f) {
  if (CanSendFrame(cob, f.Length, f.Data) != 0)
    return false;
  CanMonitorRecord(cob, f.Data, f.Length, 1);
  return true;
}

void RecordReceived(const CanFrame &f) {
  CanMonitorRecord(f.CobId, f.Data, f.Length(), 0, f.Rtr());
}

void DropStaleFrames() {
  CanFrame f;
  for (int i = 0; i < kStaleFramesMax && CanReceiveFrame(&f) == 1; ++i)
    RecordReceived(f);
}

// Polls the interface until the first data frame from replyCob comes, or
// SdoTimeout has passed since `start`. Every frame taken is recorded. A frame
// taken after the limit counts as a time-out.
bool WaitReply(int replyCob, int64_t start, CanFrame &reply) {
  const int64_t limit = SdoTimeout.load(std::memory_order_relaxed);
  int idlePolls = 0;
  for (;;) {
    CanFrame f;
    if (CanReceiveFrame(&f) == 1) {
      RecordReceived(f);
      if (LinkMillis() - start > limit)
        return false;
      // A remote request on the reply identifier is no reply.
      if (f.CobId == replyCob && !f.Rtr()) {
        reply = f;
        return true;
      }
      idlePolls = 0;
      continue;
    }
    if (LinkMillis() - start > limit)
      return false;
    // Adapters have no blocking receive: spin briefly for a quick answer,
    // then poll at a modest rate.
    if (++idlePolls < 200)
      std::this_thread::yield();
    else
      std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

enum class Exchange { Reply, Silent, SendFailed };

// Sends a request and waits for its reply; a first time-out counts one error
// and repeats the request when `attempts` is 2.
Exchange Request(int node, const SdoFrame &req, CanFrame &reply, int attempts) {
  for (int attempt = 1;; ++attempt) {
    if (!SendFrame(SdoRequestCobBase + node, req))
      return Exchange::SendFailed;
    if (WaitReply(SdoReplyCobBase + node, LinkMillis(), reply))
      return Exchange::Reply;
    // A tool that set AbortRetries (the network scan) pays one wait for a
    // silent node.
    if (attempt >= attempts || AbortRetries.load())
      return Exchange::Silent;
    ++CommErrCount;
  }
}

void AbortTransfer(int node, int index, int sub) { SdoAbort(SdoRequestCobBase + node, index, sub); }

bool IsAbort(const CanFrame &f) { return SdoFrameIsAbort(f.Data, f.Length()); }

constexpr int kReplied = -1;

// One request and its reply with the endings every transfer shares: the frame
// not sent (2), the drive silent after the attempts (our abort, then 1), the
// drive's abort (2, none sent back). kReplied when a reply is there to check.
int Transact(int node, int index, int sub, const SdoFrame &req, CanFrame &reply, int attempts) {
  switch (Request(node, req, reply, attempts)) {
  case Exchange::SendFailed:
    return 2;
  case Exchange::Silent:
    AbortTransfer(node, index, sub);
    return 1;
  case Exchange::Reply:
    break;
  }
  return IsAbort(reply) ? 2 : kReplied;
}

// Initiate phase shared by the downloads: the reply must be 0x60 for the
// object addressed. Returns 0 when confirmed, else the transfer's result.
int ConfirmDownload(int node, int index, int sub, const SdoFrame &req) {
  CanFrame reply;
  if (const int result = Transact(node, index, sub, req, reply, 2); result != kReplied)
    return result;
  // The index and subindex are checked too: a late 0x60 to an earlier
  // request must not confirm a write the drive never made.
  if (reply.Data[0] != SdoCsDownloadReply ||
      !SdoFrameAddresses(reply.Data, reply.Length(), index, sub)) {
    AbortTransfer(node, index, sub);
    return 2;
  }
  return 0;
}

} // namespace

void SdoAbort(int cobId, int index, int sub) { SendFrame(cobId, SdoAbortFrame(index, sub, 0)); }

void NmtCommand(int command, int node) {
  uint8_t cs = 0;
  if (!NmtCommandByte(command, cs))
    return;
  SendFrame(NmtCobId, NmtFrame(cs, node));
}

int SdoUpload(int node, int index, int sub) {
  if (CanReceiveReserved())
    return 2;
  std::lock_guard<std::mutex> lock(CommBusyFlag);
  DropStaleFrames();
  CanFrame reply;
  if (const int result = Transact(node, index, sub, SdoInitiateUploadFrame(index, sub), reply, 2);
      result != kReplied)
    return result;
  uint32_t value = 0;
  int size = 0;
  if (!SdoParseExpeditedUploadReply(reply.Data, reply.Length(), value, size))
    return 2;
  if (!SdoFrameAddresses(reply.Data, reply.Length(), index, sub)) {
    AbortTransfer(node, index, sub);
    return 2;
  }
  SdoValue = static_cast<int32_t>(value);
  SdoSize = size;
  return 0;
}

int SdoDownload(int node, int index, int sub, int value, int n) {
  if (n < 0 || n > 4 || CanReceiveReserved())
    return 2;
  std::lock_guard<std::mutex> lock(CommBusyFlag);
  DropStaleFrames();
  const SdoFrame req = SdoExpeditedDownloadFrame(index, sub, static_cast<uint32_t>(value), n);
  if (index == kSystemResetIndex && sub == kSystemResetSub &&
      static_cast<uint32_t>(value) == SystemResetCommand) {
    // The drive restarts without answering. Any other value is an ordinary
    // write and waits for its answer.
    return SendFrame(SdoRequestCobBase + node, req) ? 0 : 2;
  }
  return ConfirmDownload(node, index, sub, req);
}

int SdoDownloadSegmented(int node, int index, int sub, const void *data, int size) {
  if (CanReceiveReserved())
    return 2;
  if (size <= 0 || !data)
    return 2;
  const auto *bytes = static_cast<const uint8_t *>(data);
  std::lock_guard<std::mutex> lock(CommBusyFlag);
  DropStaleFrames();
  const int confirmed =
      ConfirmDownload(node, index, sub, SdoInitiateDownloadFrame(index, sub, static_cast<uint32_t>(size)));
  if (confirmed != 0)
    return confirmed;

  int offset = 0;
  int toggle = 0;
  while (offset < size) {
    const int remaining = size - offset;
    const bool last = remaining <= 7;
    const int count = last ? remaining : 7;
    CanFrame reply;
    const SdoFrame segment = SdoDownloadSegmentFrame(toggle, bytes + offset, count, last);
    if (const int result = Transact(node, index, sub, segment, reply, 1); result != kReplied)
      return result;
    if (reply.Length() < 1 || reply.Data[0] != (0x20 | (toggle << 4))) {
      AbortTransfer(node, index, sub);
      return 2;
    }
    offset += count;
    toggle ^= 1;
  }
  return 0;
}

int SdoUploadSegmented(int node, int index, int sub, int streamed) {
  if (CanReceiveReserved())
    return 2;
  streamed = streamed ? 1 : 0;
  std::lock_guard<std::mutex> lock(CommBusyFlag);
  DropStaleFrames();
  const int requestCob = SdoRequestCobBase + node;
  const int replyCob = SdoReplyCobBase + node;
  if (!SendFrame(requestCob, SdoInitiateUploadFrame(index, sub)))
    return 2;
  // The whole upload must end within SdoTimeout of the initiate request.
  const int64_t start = LinkMillis();
  CanFrame reply;
  if (!WaitReply(replyCob, start, reply)) {
    AbortTransfer(node, index, sub);
    return 1;
  }
  if (IsAbort(reply))
    return 2;
  if (reply.Data[0] != SdoCsSegmentedUploadReply || reply.Length() < 8 ||
      !SdoFrameAddresses(reply.Data, reply.Length(), index, sub)) {
    AbortTransfer(node, index, sub);
    return 2;
  }
  const int32_t indicated = static_cast<int32_t>(SdoFrameData32(reply.Data));

  // Collected apart and published only when complete, so that a failed
  // upload leaves the last good block as it was.
  uint8_t block[sizeof SdoBlock] = {};
  int count = 0;
  int toggle = 0;
  if (!SendFrame(requestCob, SdoUploadSegmentRequestFrame(toggle, streamed)))
    return 2;
  for (;;) {
    if (!WaitReply(replyCob, start, reply)) {
      AbortTransfer(node, index, sub);
      return 1;
    }
    if (IsAbort(reply))
      return 2;
    const uint8_t cs = reply.Data[0];
    const int bytes = 7 - ((cs >> 1) & 0x07);
    // An upload segment (command bits 7-5 clear) with the expected toggle
    // that carries the bytes it announces and still fits the block with its
    // final 0.
    if (reply.Length() < 1 + bytes || (cs & 0xE0) != 0 || ((cs >> 4) & 1) != toggle ||
        count + bytes > static_cast<int>(sizeof SdoBlock) - 1) {
      AbortTransfer(node, index, sub);
      return 2;
    }
    std::memcpy(block + count, reply.Data + 1, static_cast<size_t>(bytes));
    count += bytes;
    toggle ^= 1;
    if (cs & 0x01)
      break;
    if (!streamed && !SendFrame(requestCob, SdoUploadSegmentRequestFrame(toggle, 0)))
      return 2;
  }
  block[count] = 0;
  std::memcpy(SdoBlock, block, sizeof SdoBlock);
  SdoBlockLength = count;
  SdoSize = indicated;
  return 0;
}

} // namespace tavrin
