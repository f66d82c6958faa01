#pragma once
// CAN traffic recorder: notes every frame the program sends or takes from the
// adapter. Per identifier it keeps a statistics record with the identifier's
// CANopen name; while a capture runs it appends every frame to the trace that
// the CAN monitor shows. Error frames get a record of their own (index 2048)
// and a decoded trace line. The connected node's heartbeat flips a lamp and
// sets the node-state text.
//
// Threads: frames are recorded from the GUI thread and the sampling thread.
// Every table below is written and read under CanRecorderLock; the CAN monitor
// window takes it while it copies rows to draw them. Nothing here touches a
// widget: what the window must show at once (the heartbeat lamp, the node
// state, a capture stopped because the trace is full) is announced through the
// notification hook, which the window installs and which must queue the work
// to the GUI thread.

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace tavrin {

constexpr int CanIdCount = 2048;           // 11-bit identifiers 0-2047
constexpr int CanErrorRecord = 2048;       // CanIdStats index of the error frames
constexpr int CanTraceMaxRows = 100000;    // trace rows, the grid's header row 0 included
constexpr int CanMonitorPollMaxFrames = 150;
constexpr int CanDescriptionSize = 80;

extern std::mutex CanRecorderLock;

struct CanIdStat {
  int32_t Count = 0;     // frames recorded (error frames for record 2048)
  uint8_t Updated = 0;   // 1 = changed since the window last drew it
  int32_t Direction = 0; // 1 last frame sent, 0 received (2048: 1 transmit error)
  int32_t Length = 0;    // data length of the last frame
  uint8_t Remote = 0;    // 1 = the last frame was a remote request (no data)
  int32_t FirstMs = 0;
  int32_t LastMs = 0;
  uint8_t Data[8] = {};
  char Description[CanDescriptionSize] = {}; // CANopen name, empty when none applies
};
extern CanIdStat CanIdStats[CanIdCount + 1];

struct CanIdListing {
  int32_t Count = 0;
  int32_t Ids[CanIdCount] = {}; // ascending
};
extern CanIdListing CanIdList;

// 1 = frames of the identifier are recorded, 0 = ignored. All 0 until the
// main window's first CanMonitorReset.
extern uint8_t CanIdFilter[CanIdCount];

// One trace row as recorded; CanTraceRowTexts gives the six texts the grid
// shows.
struct CanTraceRow {
  int32_t Ms = 0;
  int16_t Cob = 0;       // identifier, or CanTraceErrorCob for an error frame
  uint8_t Direction = 0; // 1 Tx, 0 Rx
  uint8_t Length = 0;
  uint8_t Data[8] = {};
  uint8_t ErrorCode = 0; // error frames: the controller's error code
  uint8_t Remote = 0;    // 1 = a remote request: the data text reads "RTR"
};
constexpr int16_t CanTraceErrorCob = -1;

// Indexed by row number: rows 1 to CanTraceNext - 1 are written (row 0 is the
// grid's header and stays unused).
extern CanTraceRow CanTrace[CanTraceMaxRows];
extern int32_t CanTraceNext;    // next row to write, initially 1
extern bool CanCaptureRunning;  // rows are appended while set
extern bool CanTraceChanged;    // a row was added (the window clears it)

extern bool HeartbeatToggle;     // flips with each heartbeat of the connected node
extern std::string NodeStateText; // "OPERATIONAL", "PRE-OPERATIONAL" or empty

// --- Recording --------------------------------------------------------------

// Records one frame (dir 1 sent, 0 received). A remote request (rtr) is
// recorded with the length it asks for and no data; it is not a heartbeat.
void CanMonitorRecord(int cob, const uint8_t *data, int len, int dir, bool rtr = false);
// Records one error frame; code in the error-code form of an SJA1000-compatible
// controller (bits 7-6 kind, bit 5 set while receiving, bits 4-0 segment).
void CanErrorFrame(const uint8_t *data, int len, uint8_t code);
// Writes the identifier's CANopen name into its Description (lock held by the
// caller).
void CanObjName(int cob);
// Rebuilds CanIdList and marks the listed records as updated.
void CanMonitorSummary();
// Takes up to CanMonitorPollMaxFrames waiting frames from the adapter and
// records them as received. Returns the number taken.
int CanMonitorPoll();
// Every identifier recorded again and CanBusStatus all zero.
void CanMonitorReset();

// --- Control by the CAN monitor window (each takes the lock) ----------------

void CanCaptureStart(); // appends from CanTraceNext on
void CanCaptureStop();
void CanTraceClear();   // CanTraceNext back to 1
void CanStatsClear();   // all statistics records and the list zeroed

// --- Texts --------------------------------------------------------------------

// The CiA 301 predefined-connection-set name of an identifier, empty when none
// applies.
std::string CanIdName(int cob);
// The decoded text of an error code, e.g. "bit error: ACK slot".
std::string CanErrorText(uint8_t code);
// The six texts of a trace row: number, time, "Tx"/"Rx", identifier or
// "Error", length, data bytes ("RTR" for a remote request) or error text.
std::array<std::string, 6> CanTraceRowTexts(int number, const CanTraceRow &row);

// --- Hooks --------------------------------------------------------------------

enum class CanRecorderEvent {
  Heartbeat,      // HeartbeatToggle flipped: redraw the lamp
  NodeState,      // NodeStateText changed
  CaptureStopped, // the trace is full: reset the capture controls
};
// Called outside the lock on the thread that recorded the frame; the window's
// handler queues the work to the GUI thread. An empty function removes it.
void SetCanRecorderNotify(std::function<void(CanRecorderEvent)> fn);

// The recorder's clock: milliseconds since CommClockStart. Until the session
// installs its own, LinkMillis().
using CanRecorderClockFn = int64_t (*)();
void SetCanRecorderClock(CanRecorderClockFn fn);
// Tells whether the network scan runs (nothing is recorded then).
using CanRecorderScanFn = bool (*)();
void SetCanRecorderScanQuery(CanRecorderScanFn fn);

// Routes the CAN interface's error frames into CanErrorFrame.
void ConnectCanRecorder();

} // namespace tavrin
