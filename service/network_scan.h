#pragma once
// The network scan: walks the serial line (node ids 1-127 at each rate, the
// fastest first), the CAN bus (node ids 1-127 at each bit rate) or the local
// /24 of Modbus TCP (hosts .0 to .255 at unit 1) for drives that answer, with
// shortened time-outs that are put back afterwards, and lists what it found.
//
// The scan is an engine the dialog drives one probe at a time on the GUI
// thread: Begin, then Step until it returns false (the dialog processes its
// window messages in between), then End. Each probe holds a DriveOperation
// for its reads only; the callbacks (list line, progress, message) are called
// outside any link lock.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "link/scan_selection.h"

namespace tavrin {

// One drive found.
struct Struct_NODES {
  int32_t NodeId = 0;     // node id or Modbus address (1 for Modbus TCP)
  int32_t RateValue = 0;  // Config.BaudIndex (serial) or Config.CanBitRate value of the pass
  int32_t ConfigCode = 0; // Drive_Configuration_Code, 0 when unreadable
  char Text[32] = {};     // model text and hardware version, NUL-ended
  std::string Ip;         // dotted host (Modbus TCP only)
  int32_t MotorLetter = 0; // Firmware_Motor_Supported, 'C' when unreadable
};

constexpr int kScanResultsMax = 127;
extern std::array<Struct_NODES, kScanResultsMax> ScanResults;
// Entries of ScanResults filled by the current scan (at most 127).
extern int32_t ScanCount;
// Drives that answered after ScanResults was full: counted, not listed.
extern int32_t ScanUnlisted;
// 1 while a scan runs; cleared by Abort and at the end. Read by the CAN layer.
extern std::atomic<uint8_t> ScanRunning;
// 1 once the current scan has found a drive.
extern uint8_t ScanFound;

struct ScanRate {
  const char *Label;
  int32_t Value;
};
constexpr int kScanBaudRateCount = 5;
constexpr int kScanCanRateCount = 4;
// Serial passes: Config.BaudIndex values, fastest first.
extern const ScanRate ScanBaudRates[kScanBaudRateCount];
// CAN passes: Config.CanBitRate values.
extern const ScanRate ScanCanRates[kScanCanRateCount];

// Model text of a drive code (the model code, a blank and "("), codes 48-147.
struct ScanModel {
  int32_t DriveCode;
  const char *Text;
};
// The table's rows: the program's drive-type names of those codes.
const std::vector<ScanModel> &ScanModelTable();
// The row's text for the code, or nullptr when the table lacks it.
const char *ScanModelText(int driveCode);

// The probe time-out (first byte, inter-byte, SDO, TCP reply) and the TCP
// connect time-out used while a scan runs. Tests shorten them.
struct ScanTimeouts {
  int ProbeMs = 50;
  int TcpConnectMs = 200;
};
extern ScanTimeouts ScanTimeoutSetting;

// Texts (caption "System Message", error icon).
inline constexpr const char *kMsgNoDeviceFound = "No device found!";
inline constexpr const char *kMsgSelectDevice = "Select a device from list!";
inline constexpr const char *kMsgScanOpenCan = "Error Opening CAN Interface!";
inline constexpr const char *kMsgScanOpenCom = "Unable to open communication port!";
inline constexpr const char *kMsgNoLocalAddress =
    "No local IPv4 address: the network cannot be scanned!";
// printf format: the number of drives that answered after the list was full.
inline constexpr const char *kMsgScanListFull =
    "The list holds %d devices: %d more answered and are not listed!";

// The model text and hardware version of a drive: "<model> (<hw>)" or
// "Board Id <code>H (<hw>)", both numbers as two hexadecimal digits.
std::string ScanDeviceText(int driveCode, int hwVersion);
// The label of a drive's reported Baud_Rate (a position in ScanBaudRates),
// "?" outside the list.
const char *ScanBaudLabel(int32_t baudRate);
// "Baud: %s  Id: %03d : %s %cx%03X"; a non-printable motor letter shows '?'.
std::string ScanSerialLine(const char *label, int nodeId, const char *text, int motorLetter,
                           int configCode);
// "%s : %s".
std::string ScanTcpLine(const std::string &host, const char *text);

// Puts a found drive into ScanResults at ScanCount and returns its index;
// with the list full, counts it in ScanUnlisted and returns -1.
int AddScanResult(const Struct_NODES &entry);

// Copies entry `index` of ScanResults into ScanSelection for connection kind
// `iface`; false (nothing changed) when the index is not a filled entry.
bool SelectScanResult(int index, int iface);

class NetworkScan {
public:
  struct Callbacks {
    std::function<void(const std::string &line)> AddLine;
    std::function<void(int position, int maximum)> Progress;
    // text, caption; without one the texts go to standard error.
    std::function<void(const std::string &text, const std::string &caption)> Message;
  };

  explicit NetworkScan(Callbacks callbacks);
  ~NetworkScan(); // ends a scan still under way
  NetworkScan(const NetworkScan &) = delete;
  NetworkScan &operator=(const NetworkScan &) = delete;

  // Prepares the scan of Config.Interface (1, 2 or 3). False when it is
  // refused before anything changed (another kind, no local IPv4 address
  // for Modbus TCP, a scan already running); then End is not needed. True
  // otherwise, also when opening the link failed (the next Step returns
  // false and End reports).
  bool Begin();
  // One probe and the advance; false when the scan is over (all addresses
  // probed, a pass found a drive, an Abort, the open failed).
  bool Step();
  // Shows the outcome and puts back the time-outs, the TCP client and the
  // settings; closes the link. Does nothing when no scan is under way.
  void End();
  // Stops the scan after the probe under way.
  static void Abort() { ScanRunning = 0; }

  bool Active() const { return active_; }
  int Position() const { return position_; }
  int Maximum() const { return maximum_; }

private:
  void Probe();
  bool Advance();
  void Message(const std::string &text);
  void Progress();

  Callbacks cb_;
  bool active_ = false;
  bool openFailed_ = false;
  int iface_ = 0;
  int pass_ = 0;
  int node_ = 1;
  int host_ = 0;
  uint32_t base_ = 0; // host order
  int position_ = 0;
  int maximum_ = 0;

  // What Begin found, put back by End.
  struct Saved {
    int32_t NodeId, BaudIndex, CanBitRate;
    int32_t FirstByte, InterByte, Sdo;
    std::string Host;
    int Port, ConnectTimeout, TimeOut;
    bool AutoConnect;
  } saved_{};
};

} // namespace tavrin
