#pragma once
// State of the drive link shared by the Modbus and CANopen transactions, the
// sampling thread and the main window.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace tavrin {

// The link lock: held by every Modbus transaction (functions 3, 6, 16, RTU
// and TCP) and every SDO transfer from before its request until its last
// reply, retries included. Not re-entrant: no transaction calls another while
// holding it. NMT commands and single CAN frames do not take it.
extern std::mutex CommBusyFlag;

extern std::atomic<int32_t> CommTxCount;  // requests sent ("TX #")
extern std::atomic<int32_t> CommErrCount; // failed attempts ("Err #")
// Set by the oscilloscope and service tools while a failed transaction must
// not be retried.
extern std::atomic<bool> AbortRetries;
// Set by the connect workflow when opening the link failed: nothing is sent
// and nothing is received while it is set.
extern std::atomic<bool> CommOpenFailed;

// Connection state kept by the main window and read by everything that talks
// to the drive.
extern std::atomic<int> ActiveNodeId;
extern std::atomic<bool> Connected;

// Milliseconds since program start on a monotonic clock: the link's clock.
int64_t LinkMillis();

// Asks the main window whether a drive is connected; the main window tells
// the user to press Connect when not. Until a main window installs its own
// check, it answers from `Connected`.
using CheckConnectedFn = bool (*)();
void SetCheckConnected(CheckConnectedFn fn);
bool CheckConnected();

} // namespace tavrin
