/*
 * Records CAN traffic per identifier and, while a capture runs, as trace rows, and turns both into
 * display text. Received frames come in through CanMonitorPoll, others through direct calls to
 * CanMonitorRecord, and error frames through the sink set by ConnectCanRecorder. Both recording
 * functions read the clock first, update the shared tables under CanRecorderLock, and collect
 * events that Deliver sends once the lock is free. CanMonitorReset must run once before ordinary
 * frames are kept, because the filter starts at all zero.
 */
#include "link/can_recorder.h"

#include "link/can_interface.h"
#include "link/link_state.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace tavrin {

std::mutex CanRecorderLock;
CanIdStat CanIdStats[CanIdCount + 1];
CanIdListing CanIdList;
uint8_t CanIdFilter[CanIdCount] = {};
CanTraceRow CanTrace[CanTraceMaxRows];
int32_t CanTraceNext = 1;
bool CanCaptureRunning = false;
bool CanTraceChanged = false;
bool HeartbeatToggle = false;
std::string NodeStateText;

namespace {

std::function<void(CanRecorderEvent)> gNotify; // under CanRecorderLock
// Atomic rather than guarded by CanRecorderLock, because both hooks are read and called before
// that lock is taken.
std::atomic<CanRecorderClockFn> gClock{nullptr};
std::atomic<CanRecorderScanFn> gScanQuery{nullptr};

int32_t Now() {
  CanRecorderClockFn fn = gClock.load(std::memory_order_relaxed);
  return static_cast<int32_t>(fn ? fn() : LinkMillis());
}

bool ScanRunning() {
  CanRecorderScanFn fn = gScanQuery.load(std::memory_order_relaxed);
  return fn && fn();
}

// Keeps every length within the 8-byte Data arrays, so the copies and the text loop cannot run
// past them.
int ClampLength(int len) { return len < 0 ? 0 : (len > 8 ? 8 : len); }

// Events raised under the lock, sent after it is released.
struct PendingEvents {
  bool heartbeat = false;
  bool nodeState = false;
  bool captureStopped = false;
  bool Any() const { return heartbeat || nodeState || captureStopped; }
};

// Works on its own copy of the hook and must be called without CanRecorderLock: the mutex is not
// recursive, so a handler that takes it would otherwise deadlock.
void Deliver(const PendingEvents &ev, std::function<void(CanRecorderEvent)> fn) {
  if (!fn)
    return;
  if (ev.heartbeat)
    fn(CanRecorderEvent::Heartbeat);
  if (ev.nodeState)
    fn(CanRecorderEvent::NodeState);
  if (ev.captureStopped)
    fn(CanRecorderEvent::CaptureStopped);
}

// The caller holds CanRecorderLock. Walking the identifiers upwards is what keeps the list
// ascending.
void SummaryLocked() {
  CanIdList.Count = 0;
  for (int id = 0; id < CanIdCount; ++id) {
    if (CanIdStats[id].Count > 0) {
      CanIdList.Ids[CanIdList.Count++] = id;
      CanIdStats[id].Updated = 1;
    }
  }
  // The error record has no place in the identifier list, so it is only marked for redrawing.
  if (CanIdStats[CanErrorRecord].Count > 0)
    CanIdStats[CanErrorRecord].Updated = 1;
}

// Appends a trace row while a capture runs; stops the capture when the trace
// is full.
void TraceLocked(const CanTraceRow &row, PendingEvents &ev) {
  if (!CanCaptureRunning)
    return;
  if (CanTraceNext < 1)
    CanTraceNext = 1;
  if (CanTraceNext < CanTraceMaxRows) {
    CanTrace[CanTraceNext] = row;
    ++CanTraceNext;
    CanTraceChanged = true;
  }
  // Tested after the write, so the row that fills the trace also ends the capture. Row 99999 is
  // the last one written; CanTraceNext then becomes 100000 and the stop event is raised at once.
  if (CanTraceNext >= CanTraceMaxRows) {
    CanCaptureRunning = false;
    ev.captureStopped = true;
  }
}

const char *ErrorSegmentText(int segment) {
  switch (segment) {
  case 2: return "ID.28 to ID.21";
  case 3: return "start frame";
  case 4: return "bit SRTR";
  case 5: return "bit IDE";
  case 6: return "ID.20 to ID.18";
  case 7: return "ID.17 to ID.13";
  case 8: return "CRC seq";
  case 9: return "res. bit 1";
  case 10: return "data field";
  case 11: return "data lenght";
  case 12: return "bit RTR";
  case 13: return "res. bit 0";
  case 14: return "ID.4 to ID.0";
  case 15: return "ID.12 to ID.5";
  case 17: return "act. err. flag";
  case 18: return "interm.";
  case 19: return "toler. dom. bits";
  case 22: return "pas. err. flag";
  case 23: return "error delim.";
  case 24: return "CRC delim";
  case 25: return "ACK slot";
  case 26: return "EOF";
  case 27: return "ACK delim";
  case 28: return "overload flag";
  default: return "unknown error";
  }
}

} // namespace

// Ranges start one above their base because node numbers start at 1. For example 0x185 lies in
// 0x181-0x1FF and gives 0x185 - 0x180 = 5, "Node: 5 TX PDO1", while 0x180 itself has no name and
// returns an empty string.
std::string CanIdName(int cob) {
  struct Range {
    int first, last, base;
    const char *format;
  };
  static const Range kRanges[] = {
      {0x081, 0x0FF, 0x080, "Node: %d EMCY Telegram"}, {0x181, 0x1FF, 0x180, "Node: %d TX PDO1"},
      {0x201, 0x27F, 0x200, "Node: %d RX PDO1"},       {0x281, 0x2FF, 0x280, "Node: %d TX PDO2"},
      {0x301, 0x37F, 0x300, "Node: %d RX PDO2"},       {0x381, 0x3FF, 0x380, "Node: %d TX PDO3"},
      {0x401, 0x47F, 0x400, "Node: %d RX PDO3"},       {0x481, 0x4FF, 0x480, "Node: %d TX PDO4"},
      {0x501, 0x57F, 0x500, "Node: %d RX PDO4"},       {0x581, 0x5FF, 0x580, "Node: %d SDO Answer"},
      {0x601, 0x67F, 0x600, "Node: %d SDO Request"},   {0x701, 0x77F, 0x700, "Node: %d Nodeguard"},
  };
  if (cob == 0x000)
    return "NMT Command";
  if (cob == 0x080)
    return "SYNC Message";
  if (cob == 0x100)
    return "TIMESTAMP Message";
  for (const Range &r : kRanges) {
    if (cob >= r.first && cob <= r.last) {
      char text[CanDescriptionSize];
      std::snprintf(text, sizeof text, r.format, cob - r.base);
      return text;
    }
  }
  return {};
}

void CanObjName(int cob) {
  if (cob < 0 || cob >= CanIdCount)
    return;
  std::string name = CanIdName(cob);
  if (name.empty())
    return;
  std::snprintf(CanIdStats[cob].Description, CanDescriptionSize, "%s", name.c_str());
}

// Bit 5, the direction, is not part of the text. Code 0xD9 has kind 3 and segment 25, which reads
// "other error: ACK slot"; 0xF9 gives the same text.
std::string CanErrorText(uint8_t code) {
  static const char *const kKinds[4] = {"bit error: ", "form error: ", "stuff error: ",
                                        "other error: "};
  return std::string(kKinds[code >> 6]) + ErrorSegmentText(code & 0x1F);
}

std::array<std::string, 6> CanTraceRowTexts(int number, const CanTraceRow &row) {
  std::array<std::string, 6> t;
  t[0] = std::to_string(number);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(row.Ms));
  t[1] = buf;
  t[2] = row.Direction ? "Tx" : "Rx";
  int len = ClampLength(row.Length);
  t[4] = std::to_string(len);
  if (row.Cob == CanTraceErrorCob) {
    t[3] = "Error";
    t[5] = CanErrorText(row.ErrorCode);
  } else {
    std::snprintf(buf, sizeof buf, "%03X", static_cast<unsigned>(row.Cob));
    t[3] = buf;
    if (row.Remote)
      t[5] = "RTR";
    // Each byte adds two hex digits and a space, so data 05 7F reads "05 7F " with a trailing
    // space.
    for (int i = 0; !row.Remote && i < len; ++i) {
      std::snprintf(buf, sizeof buf, "%02X ", row.Data[i]);
      t[5] += buf;
    }
  }
  return t;
}

void CanMonitorRecord(int cob, const uint8_t *data, int len, int dir, bool rtr) {
  // An identifier outside 0-2047 is counted under 0, which keeps the table indexes below valid.
  if (cob < 0 || cob >= CanIdCount)
    cob = 0;
  len = ClampLength(len);
  const int32_t now = Now();
  const bool scanning = ScanRunning();
  PendingEvents ev;
  std::function<void(CanRecorderEvent)> notify;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    if (!CanIdFilter[cob] || scanning)
      return;
    CanIdStat &s = CanIdStats[cob];
    s.Updated = 1;
    // The count must rise before SummaryLocked runs, since that lists only records with a count
    // above zero. The list is therefore rebuilt only when an identifier is first seen, or first
    // seen again after CanStatsClear.
    if (++s.Count == 1) {
      s.FirstMs = now;
      CanObjName(cob);
      SummaryLocked();
    }
    s.LastMs = now;
    s.Direction = dir;
    s.Length = len;
    s.Remote = rtr ? 1 : 0;
    if (rtr)
      std::memset(s.Data, 0, sizeof s.Data);
    else if (data && len > 0)
      std::memcpy(s.Data, data, static_cast<size_t>(len));

    // A remote request to the node's heartbeat identifier is the master's
    // node-guarding request, not the node's answer.
    if (!rtr && cob == 0x700 + ActiveNodeId.load(std::memory_order_relaxed)) {
      HeartbeatToggle = !HeartbeatToggle;
      ev.heartbeat = true;
      if (data && len > 0) {
        // Any other state byte still flips the lamp but leaves the last text in place, and a
        // repeated state raises no NodeState event.
        const char *state = data[0] == 5 ? "OPERATIONAL" : data[0] == 0x7F ? "PRE-OPERATIONAL" : nullptr;
        if (state && NodeStateText != state) {
          NodeStateText = state;
          ev.nodeState = true;
        }
      }
    }

    if (CanCaptureRunning) {
      CanTraceRow row;
      row.Ms = now;
      row.Cob = static_cast<int16_t>(cob);
      row.Direction = dir ? 1 : 0;
      row.Length = static_cast<uint8_t>(len);
      row.Remote = rtr ? 1 : 0;
      if (!rtr && data && len > 0)
        std::memcpy(row.Data, data, static_cast<size_t>(len));
      TraceLocked(row, ev);
    }
    // The hook is copied under the lock because SetCanRecorderNotify may replace it from another
    // thread.
    if (ev.Any())
      notify = gNotify;
  }
  Deliver(ev, std::move(notify));
}

// Unlike ordinary frames, error frames pass neither the identifier filter nor the scan query here.
void CanErrorFrame(const uint8_t * /*data*/, int len, uint8_t code) {
  len = ClampLength(len);
  const int32_t now = Now();
  const bool receiving = (code & 0x20) != 0;
  PendingEvents ev;
  std::function<void(CanRecorderEvent)> notify;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    CanIdStat &s = CanIdStats[CanErrorRecord];
    s.Updated = 1;
    if (++s.Count == 1) {
      s.FirstMs = now;
      SummaryLocked();
    }
    s.LastMs = now;
    // An error seen while receiving (bit 5 set, as in 0xF9) is stored as 0, one while sending
    // (0xD9) as 1.
    s.Direction = receiving ? 0 : 1;
    s.Length = len;
    if (CanCaptureRunning) {
      CanTraceRow row;
      row.Ms = now;
      row.Cob = CanTraceErrorCob;
      row.Direction = receiving ? 0 : 1;
      row.Length = static_cast<uint8_t>(len);
      row.ErrorCode = code;
      TraceLocked(row, ev);
    }
    if (ev.Any())
      notify = gNotify;
  }
  Deliver(ev, std::move(notify));
}

void CanMonitorSummary() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  SummaryLocked();
}

int CanMonitorPoll() {
  int taken = 0;
  if (CanReceiveReserved())
    return 0;
  CanFrame frame;
  // The limit is tested first, so no frame is taken from the adapter without being recorded. An
  // error frame or other message also makes CanReceiveFrame return 0 and ends this poll early;
  // frames behind it wait for the next one. CanRecorderLock must not be held here, as the error
  // sink takes it.
  while (taken < CanMonitorPollMaxFrames && CanReceiveFrame(&frame) == 1) {
    ++taken;
    CanMonitorRecord(frame.CobId, frame.Data, frame.Length(), 0, frame.Rtr());
  }
  return taken;
}

void CanMonitorReset() {
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::memset(CanIdFilter, 1, sizeof CanIdFilter);
  }
  // Called after the block closes, so the recorder lock is not held while the interface resets its
  // counters.
  CanBusStatusReset();
}

void CanCaptureStart() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  // A full trace does not start again until CanTraceClear has run.
  CanCaptureRunning = CanTraceNext < CanTraceMaxRows;
}

void CanCaptureStop() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  CanCaptureRunning = false;
}

// Old rows stay in memory and are overwritten later; a running capture simply continues at row 1.
void CanTraceClear() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  CanTraceNext = 1;
  CanTraceChanged = true;
}

void CanStatsClear() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  // Names are cleared too, and CanMonitorRecord writes them again with the next first frame. The
  // filter and the trace are left alone.
  for (CanIdStat &s : CanIdStats)
    s = CanIdStat{};
  CanIdList.Count = 0;
}

// A delivery that has already copied the old hook may still call it after this returns, so what it
// uses must outlive that call.
void SetCanRecorderNotify(std::function<void(CanRecorderEvent)> fn) {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  gNotify = std::move(fn);
}

void SetCanRecorderClock(CanRecorderClockFn fn) { gClock.store(fn); }

void SetCanRecorderScanQuery(CanRecorderScanFn fn) { gScanQuery.store(fn); }

void ConnectCanRecorder() {
  SetCanErrorFrameSink([](const CanErrorReport &report) {
    CanErrorFrame(report.frame.Data, report.frame.Length(), report.code);
  });
}

} // namespace tavrin
