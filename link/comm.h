#pragma once
// The communication session: opening and closing the link to the drive for
// the connection kind in Config.Interface, the communication log, the probe
// for serial ports and the list of this computer's IPv4 addresses.
//
// Results: OpenCommunication and CloseCommunication return true on failure;
// ConnectPort 0 success, 1 failure; DisconnectPort always 0.
//
// Threads: opening and closing the link as a whole runs on the GUI thread.
// CloseCommunication waits for CommBusyFlag itself and keeps it while the
// port or the CAN adapter closes (the sampling thread may still run); its
// boxes and the CAN popup come outside the lock, so the caller must not hold
// it. The other functions do not take it.
// ConnectPort and DisconnectPort are also called by the sampling thread when
// it switches the serial line to its high rate; a caller that closes and
// reopens the port while another thread may use the link holds CommBusyFlag
// from before the close until after the reopen.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

namespace tavrin {

// The serial port or the Modbus TCP connection is open.
extern std::atomic<bool> SerialOpen;
// The CAN adapter is open.
extern std::atomic<bool> CanOpen;
// The communication log file is open.
extern std::atomic<bool> CommLogOpen;
// The open communication log file, nullptr while it is closed. Opened and
// closed by the session under the log's own lock; write it only through
// CommLogWrite / CommLogPrintf / CommLogBytes, which take that lock.
extern FILE *CommLogFile;
// The link clock (LinkMillis) when the log was opened or the CAN interface
// was started; log and CAN recorder time stamps count from it.
extern std::atomic<int32_t> CommClockStart;

// This computer's host name and up to 8 IPv4 addresses.
constexpr int kMaxLocalAddresses = 8;
struct LocalAddressList {
  std::string HostName;
  std::string Text[kMaxLocalAddresses]; // dotted text
  uint32_t Value[kMaxLocalAddresses] = {}; // network byte order
  int Count = 0;
};
// Filled by GetLocalAddresses on the GUI thread, read by the network scan.
extern LocalAddressList LocalAddresses;

// Name of the communication log in the user's documents folder.
inline constexpr const char *kCommLogFileName = "TAVRIN_COMM_LOG.TXT";

// Why the last OpenCommunication failed.
enum class CommOpenResult {
  Ok,
  LogFile,          // the log could not be created (the link was still opened)
  ComPort,          // "Error Opening COM Port!" (also for Modbus TCP)
  CanInterface,     // "Error Opening CAN Interface!"
  InvalidBaudIndex, // Config.BaudIndex outside the baud-rate table
  InvalidNodeId,    // Config.NodeId outside 1-127
};
// Result of the last OpenCommunication (GUI thread).
CommOpenResult LastCommOpenResult();

// Texts the session shows (caption "System Message", error icon).
inline constexpr const char *kMsgErrorOpeningLog = "Error Opening Log File!";
inline constexpr const char *kMsgErrorOpeningCan = "Error Opening CAN Interface!";
inline constexpr const char *kMsgErrorOpeningCom = "Error Opening COM Port!";
inline constexpr const char *kMsgErrorClosingCan = "Error Closing CAN Interface!";
inline constexpr const char *kMsgInvalidBaudIndex = "Invalid Baud Rate in the settings!";
inline constexpr const char *kMsgInvalidNodeId = "Invalid Node Id in the settings!";
inline constexpr const char *kCaptionSystemMessage = "System Message";

// Shows an error box (text, caption). The main window installs one that shows
// a modal message box; without one the texts go to standard error. An empty
// function restores that default.
using CommMessageFn = std::function<void(const std::string &text, const std::string &caption)>;
void SetCommMessageSink(CommMessageFn fn);

bool OpenCommunication();
bool CloseCommunication(bool closeLog);
int ConnectPort();
int DisconnectPort();
// Opens the serial port of the settings (Config.ComPort) at `baud` for
// Modbus RTU, whatever Config.Interface and Config.BaudIndex say (the
// sampling thread's high rate on the service interface; it changes no
// setting). 0 success, 1 failure.
int ConnectPortAtRate(int32_t baud);
// Serial ports are COM1 to COM256 (Config.ComPort 0 to 255).
inline constexpr int kMaxComNumber = 256;
// Tells whether serial port COMn exists; *inUse true when it exists but
// is held: by another program, or by this program's own open link.
bool ProbeComPort(int n, bool *inUse);
// Fills LocalAddresses from the interfaces that are up (loopback excluded).
void GetLocalAddresses();

// --- Communication log ---------------------------------------------------
// Path of the log: <documents folder>/TAVRIN_COMM_LOG.TXT.
std::string CommLogPath();
// Milliseconds since CommClockStart.
int32_t CommLogMillis();
// Writes text into the open log as a text-mode file does: every line feed
// becomes carriage return and line feed. Nothing happens while the log is
// closed. Safe from any thread.
void CommLogWrite(const std::string &text);
// printf-style CommLogWrite.
void CommLogPrintf(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// A byte line: prefix (with its "[%7d]" stamp already formatted), each byte
// as "%02X " and "\r\n". Bytes from `maskFrom` up to `maskTo` (exclusive)
// are written as "** " instead.
void CommLogBytes(const char *prefix, const uint8_t *bytes, int count, int maskFrom = 0,
                  int maskTo = 0);

} // namespace tavrin
