/*
 * Serves a drive's objects over SDO on the simulated CAN bus, with NMT states, heartbeat and
 * injected faults. One node thread receives a frame, handles it, sends replies that have come due
 * and then sees to the heartbeat. An SDO request fills a note and an outbox; the note is
 * journalled before the outbox is sent, while delayed replies wait in a queue. Transfer state
 * belongs to the node thread alone, whereas faults, log and sending have a mutex each because
 * other threads use them too.
 */
#include "sim/canopen_node.h"

#include "sim/object_store.h"

#include "link/sdo.h"
#include "link/sdo_frames.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace tavrin::sim {

namespace {

constexpr int kHeartbeatIndex = 0x1017; // Producer_Heartbeat_Time
constexpr int kSystemResetIndex = 0x4007;
// Sent for each write the objects refuse, whatever their reason.
constexpr uint32_t kAbortReadOnly = 0x06010002;
constexpr uint32_t kAbortLengthHigh = 0x06070012;

} // namespace

// StoreObjects passes access straight to the store and keeps the base class's Written and Journal,
// so its writes cause no delay and nothing is journalled.
int StoreObjects::Size(int index, int sub) { return store_.Size(index, sub); }
bool StoreObjects::Read(int index, int sub, uint8_t *out, int size) {
  return store_.Read(index, sub, out, size);
}
bool StoreObjects::Write(int index, int sub, const uint8_t *in, int size) {
  return store_.Write(index, sub, in, size);
}

// Holds a reference to the objects, which must outlive the node.
CanopenNode::CanopenNode(CanopenObjects &objects, int node) : objects_(objects), node_(node) {}

CanopenNode::~CanopenNode() { Stop(); }

bool CanopenNode::Start(const std::string &busPath, bool bootUp) {
  if (running_)
    return true;
  if (!bus_.Connect(busPath))
    return false;
  // Announced before the thread starts and before the boot-up frame, so the hub filters by rate
  // from the node's first frame on.
  if (bitRateKbit_ > 0 &&
      !bus_.SendControl(CanBusRecord::BitRate, static_cast<uint32_t>(bitRateKbit_))) {
    bus_.Close();
    return false;
  }
  // Must be set before the thread exists, or Run could find it false and end at once.
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  if (bootUp) {
    const uint8_t boot = 0;
    Send(HeartbeatCobBase + node_, &boot, 1);
  }
  return true;
}

// Run sees the cleared flag after its current wait of at most 5 ms. The bus is closed after the
// join because the thread still reads from it.
void CanopenNode::Stop() {
  running_ = false;
  if (thread_.joinable())
    thread_.join();
  bus_.Close();
}

void CanopenNode::Run() {
  while (running_) {
    int timeoutMs = 5;
    {
      std::lock_guard<std::mutex> lock(faultLock_);
      if (!pending_.empty()) {
        const int64_t waitUs = pending_.front().dueUs - CanBusNowUs();
        // A reply due in 3400 us gives a wait of 3 ms, an overdue one 0. The 5 ms ceiling keeps
        // heartbeat and Stop responsive when the bus is silent.
        timeoutMs = static_cast<int>(std::clamp<int64_t>(waitUs / 1000, 0, 5));
      }
    }
    CanBusRecord r;
    // Remote requests carry no data, and a 29-bit identifier could have the same number as one of
    // the node's 11-bit ones.
    if (bus_.Receive(r, timeoutMs) && r.kind == CanBusRecord::Frame &&
        !(r.flags & (CanBusRecord::FlagRtr | CanBusRecord::FlagExt)))
      OnFrame(r);
    FlushDue();
    Heartbeat();
  }
}

void CanopenNode::OnFrame(const CanBusRecord &r) {
  // A faulty frame may claim up to 15 bytes, but the record holds 8.
  const int len = std::min<int>(r.len, 8);
  if (r.id == static_cast<uint32_t>(NmtCobId)) {
    OnNmt(r.data, len);
  } else if (r.id == static_cast<uint32_t>(SdoRequestCobBase + node_)) {
    {
      std::lock_guard<std::mutex> lock(logLock_);
      log_.push_back({0, r.id, std::vector<uint8_t>(r.data, r.data + len)});
    }
    note_ = SdoRequestNote{};
    note_.request.assign(r.data, r.data + len);
    OnSdo(r.data, len);
    // Like the other faces, the journal has the request before its reply
    // goes out.
    objects_.Journal(note_);
    // Holds just the replies without delay; the others leave through FlushDue.
    for (const std::vector<uint8_t> &f : outbox_)
      Send(SdoReplyCobBase + node_, f.data(), static_cast<int>(f.size()));
    outbox_.clear();
  }
}

// 0 is off, a positive count is used up by one per call, and -1 stays on until cleared. The caller
// holds faultLock_.
bool CanopenNode::TakeFault(int &counter) {
  if (counter == 0)
    return false;
  if (counter > 0)
    --counter;
  return true;
}

// The top three bits of the first byte choose the service: 0x40 is 2, initiate upload, and 0x23 is
// 1, initiate download. Each path leaves its replies in the outbox or the delay queue and its
// result in note_.
void CanopenNode::OnSdo(const uint8_t *d, int len) {
  ++requests_;
  if (state_ == NmtState::Stopped || len < 1) {
    note_.outcome = SdoRequestNote::Ignored;
    return;
  }
  const uint8_t cs = d[0];
  const int index = len >= 4 ? SdoFrameIndex(d) : 0;
  const int sub = len >= 4 ? SdoFrameSub(d) : 0;
  // Segment frames carry no object address, so the note takes that of the running transfer.
  const bool segment = (cs >> 5) == 0 || (cs >> 5) == 3;
  note_.index = segment ? index_ : index;
  note_.sub = segment ? sub_ : sub;
  bool injectAbort = false;
  uint32_t abortCode = 0;
  {
    std::lock_guard<std::mutex> lock(faultLock_);
    // An abort from the client expects no answer, so it does not use up a silence or, below, an
    // injected abort.
    if (cs != SdoCsAbort && TakeFault(silence_)) {
      note_.outcome = SdoRequestNote::Silent;
      return;
    }
    // With InjectDelay(200, 1, 2) two requests are answered without this delay and the third 200
    // ms late.
    if (delaySkip_ > 0 && delay_ != 0) {
      --delaySkip_;
      replyDelayUs_ = 0;
    } else {
      replyDelayUs_ = TakeFault(delay_) ? int64_t(delayMs_) * 1000 : 0;
    }
    injectAbort = cs != SdoCsAbort && TakeFault(abort_);
    abortCode = abortCode_;
  }
  // Called after the lock is released: Abort ends in Reply, which takes faultLock_ itself, and
  // std::mutex is not recursive.
  if (injectAbort)
    return Abort(note_.index, note_.sub, abortCode);

  switch (cs >> 5) {
  case 1: { // initiate download
    if (len < 8)
      return Abort(index, sub, SdoAbortBadCommand);
    const int size = objects_.Size(index, sub);
    if (size < 0)
      return Abort(index, sub, SdoAbortNoObject);
    if (cs & 0x02) { // expedited
      // Bits 2-3 count the unused bytes when bit 0 is set: 0x2B gives 4 - 2 = 2 data bytes.
      // Without bit 0 the object's own size decides.
      const int n = (cs & 0x01) ? 4 - ((cs >> 2) & 0x03) : 4;
      if (size > 4 || ((cs & 0x01) && n > size))
        return Abort(index, sub, kAbortLengthHigh);
      uint8_t value[4] = {};
      // A value shorter than the object is filled up with zeros in its high bytes.
      std::memcpy(value, d + 4, static_cast<size_t>(std::min(n, size)));
      if (!objects_.Write(index, sub, value, size))
        return Abort(index, sub, kAbortReadOnly);
      const int delayMs = objects_.Written(index, sub);
      // The write is already done here. The client gets no SDO reply, only the boot-up frame from
      // ResetNode.
      if (index == kSystemResetIndex && sub == 0 &&
          (d[4] | (d[5] << 8)) == tavrin::SystemResetCommand) {
        note_.outcome = SdoRequestNote::Reset;
        ResetNode(); // restarts without answering
        return;
      }
      AddReplyDelay(delayMs);
    } else {
      transfer_ = Transfer::Download;
      index_ = index;
      sub_ = sub;
      toggle_ = 0;
      buffer_.clear();
      // 0 means that the client announced no length; the check at the last segment then goes by
      // the object's size alone.
      expected_ = (cs & 0x01) ? SdoFrameData32(d) : 0;
    }
    const SdoFrame f = SdoDownloadReply(index, sub);
    return Reply(f.Data);
  }
  case 0: { // download segment
    if (transfer_ != Transfer::Download)
      return Abort(index_, sub_, SdoAbortBadCommand);
    const int t = (cs >> 4) & 1;
    // The toggle starts at 0 and flips with each accepted segment, so a repeated or lost one shows
    // up here and ends the transfer.
    if (t != toggle_)
      return Abort(index_, sub_, SdoAbortToggle);
    // Bits 1-3 count the unused bytes: 0x0B gives 7 - 5 = 2 bytes, and its bit 0 marks the last
    // segment.
    const int count = 7 - ((cs >> 1) & 0x07);
    if (len < 1 + count)
      return Abort(index_, sub_, SdoAbortBadCommand);
    buffer_.insert(buffer_.end(), d + 1, d + 1 + count);
    toggle_ ^= 1;
    if (cs & 0x01) {
      transfer_ = Transfer::None;
      const int size = objects_.Size(index_, sub_);
      // The object is written once, when all bytes are there and their number matches, so a broken
      // transfer leaves it unchanged.
      if (static_cast<int>(buffer_.size()) != size ||
          (expected_ != 0 && expected_ != buffer_.size()))
        return Abort(index_, sub_, SdoAbortLengthMismatch);
      if (!objects_.Write(index_, sub_, buffer_.data(), size))
        return Abort(index_, sub_, kAbortReadOnly);
      AddReplyDelay(objects_.Written(index_, sub_));
    }
    int replyToggle = t;
    {
      std::lock_guard<std::mutex> lock(faultLock_);
      // Only the reply's bit is falsified; toggle_ stays correct for the next request.
      if (TakeFault(wrongToggle_))
        replyToggle ^= 1;
    }
    const SdoFrame f = SdoDownloadSegmentReply(replyToggle);
    return Reply(f.Data);
  }
  case 2: { // initiate upload
    if (len < 4)
      return Abort(index, sub, SdoAbortBadCommand);
    const int size = objects_.Size(index, sub);
    if (size < 0)
      return Abort(index, sub, SdoAbortNoObject);
    // The value is read in full here, so a write between two segments cannot mix old and new
    // bytes.
    buffer_.assign(static_cast<size_t>(size), 0);
    if (!objects_.Read(index, sub, buffer_.data(), size))
      return Abort(index, sub, SdoAbortNoObject);
    // Up to 4 bytes fit into the reply itself: 34 12 becomes 0x1234, low byte first. An empty
    // object is answered as one zero byte.
    if (size <= 4) {
      uint32_t v = 0;
      for (int i = 0; i < size; ++i)
        v |= uint32_t(buffer_[static_cast<size_t>(i)]) << (8 * i);
      transfer_ = Transfer::None;
      const SdoFrame f = SdoExpeditedUploadReply(index, sub, v, size == 0 ? 1 : size);
      return Reply(f.Data);
    }
    transfer_ = Transfer::Upload;
    index_ = index;
    sub_ = sub;
    toggle_ = 0;
    offset_ = 0;
    const SdoFrame f = SdoSegmentedUploadInitiateReply(index, sub, static_cast<uint32_t>(size));
    return Reply(f.Data);
  }
  case 3: { // upload segment request
    if (transfer_ != Transfer::Upload)
      return Abort(index_, sub_, SdoAbortBadCommand);
    if (((cs >> 4) & 1) != toggle_)
      return Abort(index_, sub_, SdoAbortToggle);
    return SendUploadSegment((cs & 0x01) != 0);
  }
  case 4: { // abort from the client: a streamed upload stops too
    transfer_ = Transfer::None;
    std::lock_guard<std::mutex> lock(faultLock_);
    // Drops queued segments of a streamed upload along with any other delayed reply.
    pending_.clear();
    return;
  }
  default:
    return Abort(index, sub, SdoAbortBadCommand);
  }
}

// Cuts the buffer into segments of 7 bytes: 16 bytes go out as 7, 7 and 2 with toggles 0, 1, 0. A
// plain request gets one segment; a streamed one gets all that remain.
void CanopenNode::SendUploadSegment(bool streamed) {
  const int gapMs = streamGapMs_.load();
  for (;;) {
    const size_t remaining = buffer_.size() - offset_;
    const int count = static_cast<int>(std::min<size_t>(7, remaining));
    const bool last = offset_ + static_cast<size_t>(count) >= buffer_.size();
    int replyToggle = toggle_;
    {
      std::lock_guard<std::mutex> lock(faultLock_);
      if (TakeFault(wrongToggle_))
        replyToggle ^= 1;
    }
    const SdoFrame f = SdoUploadSegmentReply(replyToggle, buffer_.data() + offset_, count, last);
    Reply(f.Data);
    offset_ += static_cast<size_t>(count);
    toggle_ ^= 1;
    if (last) {
      transfer_ = Transfer::None;
      return;
    }
    if (!streamed)
      return;
    // The delay adds up over the loop: with a gap of 10 ms and no other delay the segments are due
    // after about 0, 10 and 20 ms.
    AddReplyDelay(gapMs);
  }
}

void CanopenNode::OnNmt(const uint8_t *d, int len) {
  // Node number 0 addresses all nodes.
  if (len < 2 || (d[1] != 0 && d[1] != node_))
    return;
  switch (d[0]) {
  case 0x01: state_ = NmtState::Operational; break;
  case 0x02: state_ = NmtState::Stopped; break;
  case 0x80: state_ = NmtState::PreOperational; break;
  case 0x81:
  case 0x82: ResetNode(); break;
  default: break;
  }
}

// Sends the boot-up frame directly, not through the outbox. Object values, fault counters and
// queued replies are left as they are.
void CanopenNode::ResetNode() {
  transfer_ = Transfer::None;
  state_ = NmtState::PreOperational;
  ++resets_;
  const uint8_t boot = 0;
  Send(HeartbeatCobBase + node_, &boot, 1);
}

void CanopenNode::AddReplyDelay(int ms) {
  if (ms <= 0)
    return;
  std::lock_guard<std::mutex> lock(faultLock_);
  // Added, not replaced: an injected 200 ms and 50 ms of drive time make 250 ms.
  replyDelayUs_ += int64_t(ms) * 1000;
}

// Ends the running transfer, so later segments are refused until a new initiate. The frame goes
// through Reply and can therefore be delayed too.
void CanopenNode::Abort(int index, int sub, uint32_t code) {
  transfer_ = Transfer::None;
  note_.outcome = SdoRequestNote::Aborted;
  note_.abortCode = code;
  const SdoFrame f = SdoAbortFrame(index, sub, code);
  Reply(f.Data);
}

void CanopenNode::Reply(const uint8_t *d, int len) {
  // Keeps the first frame only; a streamed upload calls this once per segment.
  if (note_.reply.empty())
    note_.reply.assign(d, d + len);
  {
    std::lock_guard<std::mutex> lock(faultLock_);
    if (replyDelayUs_ > 0) {
      pending_.push_back({CanBusNowUs() + replyDelayUs_, std::vector<uint8_t>(d, d + len)});
      return;
    }
  }
  outbox_.emplace_back(d, d + len);
}

void CanopenNode::FlushDue() {
  for (;;) {
    std::vector<uint8_t> data;
    {
      std::lock_guard<std::mutex> lock(faultLock_);
      // Looks at the front only, so replies leave in the order they were queued, even if a later
      // one is due sooner.
      if (pending_.empty() || pending_.front().dueUs > CanBusNowUs())
        return;
      data = std::move(pending_.front().data);
      pending_.pop_front();
    }
    // Sent after faultLock_ is released, so a slow send does not block threads that inject faults.
    Send(SdoReplyCobBase + node_, data.data(), static_cast<int>(data.size()));
  }
}

void CanopenNode::Heartbeat() {
  if (!heartbeat_)
    return;
  uint8_t period[2] = {};
  // Read on every pass, but a new period counts only from the next beat on. E8 03 is 0x03E8 = 1000
  // ms.
  if (!objects_.Read(kHeartbeatIndex, 0, period, 2))
    return;
  const int ms = period[0] | (period[1] << 8);
  const int64_t now = CanBusNowUs();
  if (ms == 0) {
    // Lets the first beat go out at once when the period becomes non-zero again.
    nextHeartbeatUs_ = 0;
    return;
  }
  if (nextHeartbeatUs_ != 0 && now < nextHeartbeatUs_)
    return;
  nextHeartbeatUs_ = now + int64_t(ms) * 1000;
  const uint8_t state = static_cast<uint8_t>(state_.load());
  Send(HeartbeatCobBase + node_, &state, 1);
}

// Called from the node thread and from outside; sendLock_ guards the shared client. The frame is
// logged before it is sent, whether or not sending succeeds.
void CanopenNode::Send(uint32_t cob, const uint8_t *d, int len) {
  {
    std::lock_guard<std::mutex> lock(logLock_);
    log_.push_back({1, cob, std::vector<uint8_t>(d, d + len)});
  }
  std::lock_guard<std::mutex> lock(sendLock_);
  bus_.SendFrame(cob, d, len);
}

void CanopenNode::SendEmcy(uint16_t code, uint8_t errorRegister, const uint8_t *vendor) {
  // Low byte first: 0x8130 goes out as 30 81. Without vendor bytes the last five stay zero.
  uint8_t d[8] = {static_cast<uint8_t>(code & 0xFF), static_cast<uint8_t>(code >> 8), errorRegister};
  if (vendor)
    std::memcpy(d + 3, vendor, 5);
  Send(static_cast<uint32_t>(EmcyCobBase + node_), d, 8);
}

void CanopenNode::SendRaw(uint32_t cob, const std::vector<uint8_t> &data) {
  Send(cob, data.data(), static_cast<int>(std::min<size_t>(data.size(), 8)));
}

void CanopenNode::SetBusStatus(uint32_t bits) {
  // Goes past Send, so status records do not appear in the log.
  std::lock_guard<std::mutex> lock(sendLock_);
  bus_.SendControl(CanBusRecord::Status, bits);
}

void CanopenNode::InjectSilence(int count) {
  std::lock_guard<std::mutex> lock(faultLock_);
  silence_ = count;
}

void CanopenNode::InjectAbort(uint32_t code, int count) {
  std::lock_guard<std::mutex> lock(faultLock_);
  // Set under one lock with the count, so the node thread cannot pair the new count with the old
  // code.
  abortCode_ = code;
  abort_ = count;
}

void CanopenNode::InjectWrongToggle(int count) {
  std::lock_guard<std::mutex> lock(faultLock_);
  wrongToggle_ = count;
}

void CanopenNode::InjectDelay(int delayMs, int count, int skip) {
  std::lock_guard<std::mutex> lock(faultLock_);
  delayMs_ = delayMs;
  delay_ = count;
  delaySkip_ = skip;
}

void CanopenNode::ClearFaults() {
  std::lock_guard<std::mutex> lock(faultLock_);
  // Replies already queued still go out when due.
  silence_ = abort_ = wrongToggle_ = delay_ = delaySkip_ = 0;
  streamGapMs_ = 0;
}

std::vector<CanopenNode::LoggedFrame> CanopenNode::Log() {
  std::lock_guard<std::mutex> lock(logLock_);
  // Returns a copy, so the caller can read it while the node goes on logging.
  return log_;
}

void CanopenNode::ClearLog() {
  std::lock_guard<std::mutex> lock(logLock_);
  log_.clear();
}

} // namespace tavrin::sim
