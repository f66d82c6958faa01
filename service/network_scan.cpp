#include "service/network_scan.h"

#include "common/drive_info.h"
#include "link/comm.h"
#include "link/comm_port.h"
#include "link/config_device.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "platform/tcp_client.h"

#include <arpa/inet.h>

#include <cstdio>
#include <vector>

namespace tavrin {

std::array<Struct_NODES, kScanResultsMax> ScanResults{};
int32_t ScanCount = 0;
int32_t ScanUnlisted = 0;
std::atomic<uint8_t> ScanRunning{0};
uint8_t ScanFound = 0;
ScanTimeouts ScanTimeoutSetting;

// Value goes into Config, while the position is the pass number and the index ScanBaudLabel takes:
// position 0 is 115.2K with Value 4.
const ScanRate ScanBaudRates[kScanBaudRateCount] = {
    {"115.2K", 4}, {"57.6K", 3}, {"38.4K", 2}, {"19.2K", 1}, {"9.6K", 0}};
const ScanRate ScanCanRates[kScanCanRateCount] = {
    {"500K", 2}, {"1000K", 3}, {"250K", 1}, {"125K", 0}};

namespace {

constexpr int kFirstScanCode = 48;
constexpr int kLastScanCode = 147;
constexpr int kLastNode = 127;
constexpr int kLastHost = 255;

// The scan's model rows: the program's drive-type names of the codes the
// scan knows.
const std::vector<ScanModel> &ModelRowsOnce() {
  // Built on the first call and kept. The rows hold the name table's own pointers, not copies.
  static const std::vector<ScanModel> rows = [] {
    std::vector<ScanModel> out;
    for (int i = 0; DriveTypeNameTable[i].DriveCode != -1; ++i) {
      const auto &r = DriveTypeNameTable[i];
      if (r.DriveCode >= kFirstScanCode && r.DriveCode <= kLastScanCode && r.Name)
        out.push_back({r.DriveCode, r.Name});
    }
    return out;
  }();
  return rows;
}

std::string Dotted(uint32_t hostOrder) {
  char buf[20];
  std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", (hostOrder >> 24) & 0xFF, (hostOrder >> 16) & 0xFF,
                (hostOrder >> 8) & 0xFF, hostOrder & 0xFF);
  return buf;
}

void SetProbeTimeouts() {
  InterByteTimeout = ScanTimeoutSetting.ProbeMs;
  SdoTimeout = ScanTimeoutSetting.ProbeMs;
}

void SetPassRates(int pass) {
  // Both rates are set whatever the interface. A pass beyond one table takes its first entry:
  // serial pass 4 sets BaudIndex 0 and CanBitRate 2.
  Config.BaudIndex = ScanBaudRates[pass < kScanBaudRateCount ? pass : 0].Value;
  Config.CanBitRate = ScanCanRates[pass < kScanCanRateCount ? pass : 0].Value;
}

} // namespace

const std::vector<ScanModel> &ScanModelTable() { return ModelRowsOnce(); }

const char *ScanModelText(int driveCode) {
  for (const ScanModel &m : ScanModelTable())
    if (m.DriveCode == driveCode)
      return m.Text;
  return nullptr;
}

std::string ScanDeviceText(int driveCode, int hwVersion) {
  char buf[sizeof(Struct_NODES::Text)];
  const unsigned hw = static_cast<unsigned>(hwVersion) & 0xFF;
  // The model text already ends in "(", so only the digits and ")" follow. Code 200, outside the
  // table's range, with version 0x12 gives "Board Id C8H (12)".
  if (const char *model = ScanModelText(driveCode))
    std::snprintf(buf, sizeof buf, "%s%02X)", model, hw);
  else
    std::snprintf(buf, sizeof buf, "Board Id %02XH (%02X)", static_cast<unsigned>(driveCode) & 0xFF,
                  hw);
  return buf;
}

const char *ScanBaudLabel(int32_t baudRate) {
  return baudRate >= 0 && baudRate < kScanBaudRateCount ? ScanBaudRates[baudRate].Label : "?";
}

std::string ScanSerialLine(const char *label, int nodeId, const char *text, int motorLetter,
                           int configCode) {
  // Only printable ASCII reaches %c; a 0 there would end the returned text before the
  // configuration code.
  const int letter = motorLetter & 0xFF;
  char buf[128];
  std::snprintf(buf, sizeof buf, "Baud: %s  Id: %03d : %s %cx%03X", label, nodeId, text,
                letter >= 0x20 && letter < 0x7F ? letter : '?', static_cast<unsigned>(configCode));
  return buf;
}

std::string ScanTcpLine(const std::string &host, const char *text) { return host + " : " + text; }

int AddScanResult(const Struct_NODES &entry) {
  if (ScanCount < 0 || ScanCount >= kScanResultsMax) {
    ++ScanUnlisted; // the list is full: counted, not written past its end
    return -1;
  }
  const int index = ScanCount++;
  ScanResults[static_cast<size_t>(index)] = entry;
  return index;
}

bool SelectScanResult(int index, int iface) {
  if (index < 0 || index >= ScanCount || index >= kScanResultsMax)
    return false;
  const Struct_NODES &e = ScanResults[static_cast<size_t>(index)];
  ScanSelection.NodeId = e.NodeId;
  if (iface == 1)
    ScanSelection.BaudIndex = e.RateValue;
  else
    ScanSelection.CanBitRate = e.RateValue;
  if (iface == 2)
    ScanSelection.Ip = e.Ip;
  return true;
}

// --- The engine --------------------------------------------------------------

NetworkScan::NetworkScan(Callbacks callbacks) : cb_(std::move(callbacks)) {}

NetworkScan::~NetworkScan() {
  // End calls the callbacks, so whatever they refer to must outlive this object.
  if (active_)
    End();
}

void NetworkScan::Message(const std::string &text) {
  if (cb_.Message)
    cb_.Message(text, kCaptionSystemMessage);
  else
    std::fprintf(stderr, "%s: %s\n", kCaptionSystemMessage, text.c_str());
}

void NetworkScan::Progress() {
  if (cb_.Progress)
    cb_.Progress(position_, maximum_);
}

bool NetworkScan::Begin() {
  // active_ covers this object until its End, even after an Abort has cleared ScanRunning;
  // ScanRunning covers a scan run by another object.
  if (active_ || ScanRunning.load())
    return false;
  const int iface = Config.Interface;
  if (iface < 1 || iface > 3)
    return false;
  uint32_t base = 0;
  if (iface == 2) {
    // The last of this computer's addresses gives the /24 to walk.
    bool found = false;
    for (int i = LocalAddresses.Count - 1; i >= 0 && !found; --i) {
      in_addr a{};
      if (i < kMaxLocalAddresses && inet_pton(AF_INET, LocalAddresses.Text[i].c_str(), &a) == 1) {
        // Clearing the low byte leaves room for the host number that Probe ORs in, 0 to 255.
        base = ntohl(a.s_addr) & 0xFFFFFF00u;
        found = true;
      }
    }
    if (!found) {
      Message(kMsgNoLocalAddress);
      return false;
    }
  }

  // 1.
  iface_ = iface;
  base_ = base;
  active_ = true;
  openFailed_ = false;
  ScanRunning = 0;
  position_ = 0;
  const int passes = iface == 1 ? kScanBaudRateCount : kScanCanRateCount;
  // The number of probes of a full walk: 256 hosts for TCP, 127 * 5 = 635 on the serial line, 127
  // * 4 = 508 on CAN.
  maximum_ = iface == 2 ? kLastHost + 1 : kLastNode * passes;
  Progress();
  ScanFound = 0;
  ScanRunning = 1;
  // Old entries stay in ScanResults; ScanCount alone says which are valid, and SelectScanResult
  // checks against it.
  ScanCount = 0;
  ScanUnlisted = 0;

  // 2.
  saved_.FirstByte = FirstByteTimeout.load();
  saved_.InterByte = InterByteTimeout.load();
  saved_.Sdo = SdoTimeout.load();
  saved_.Host = TCPModBus.Host;
  saved_.Port = TCPModBus.Port;
  saved_.ConnectTimeout = TCPModBus.ConnectTimeout;
  saved_.TimeOut = TCPModBus.TimeOut;
  saved_.AutoConnect = TCPModBus.AutoConnect;
  SdoTimeout = ScanTimeoutSetting.ProbeMs;
  FirstByteTimeout = ScanTimeoutSetting.ProbeMs;
  AbortRetries = true;

  // 3.
  saved_.NodeId = Config.NodeId;
  saved_.BaudIndex = Config.BaudIndex;
  saved_.CanBitRate = Config.CanBitRate;
  pass_ = 0;
  CloseCommunication(false);
  SetPassRates(0);

  // 4.
  if (iface == 2) {
    // Each probe connects to its host and disconnects after the reply.
    TCPModBus.Disconnect();
    // With the default 200 ms, 256 hosts that do not respond to the connect take about 51 s.
    TCPModBus.ConnectTimeout = ScanTimeoutSetting.TcpConnectMs;
    TCPModBus.TimeOut = ScanTimeoutSetting.ProbeMs;
    TCPModBus.AutoConnect = true;
    TCPModBus.Port = Config.TcpPort;
    SerialOpen = true;
  } else if (OpenCommunication()) {
    // A non-zero return means the open failed. Begin still returns true, because the settings have
    // already changed and End must put them back.
    Message(iface == 3 ? kMsgScanOpenCan : kMsgScanOpenCom);
    openFailed_ = true;
  }

  // 5.
  InterByteTimeout = ScanTimeoutSetting.ProbeMs;
  node_ = 1;
  Config.NodeId = 1;
  host_ = 0;
  return true;
}

void NetworkScan::Probe() {
  std::string host;
  if (iface_ == 2) {
    host = Dotted(base_ | static_cast<uint32_t>(host_));
    TCPModBus.Host = host;
  }
  // The reads of one probe belong together; the window messages processed
  // between probes come outside the operation.
  DriveOperation op;
  if (ReadConfiguredDriveType())
    return;
  ScanFound = 1;
  // Modbus TCP records the first CAN pass's value, as the CAN kind would.
  const int rateValue =
      iface_ == 1 ? ScanBaudRates[pass_].Value : ScanCanRates[iface_ == 3 ? pass_ : 0].Value;
  const std::string text = ScanDeviceText(DriveCode, DriveHwVer);
  const int32_t configCode = NodeConfigCode;

  int32_t motor = 0;
  if (ReadObj(Config.NodeId, Row::Firmware_Motor_Supported, &motor))
    motor = 'C';
  int32_t nodeId = 0;
  if (ReadObj(Config.NodeId, Row::Node_Id, &nodeId))
    nodeId = node_;
  int32_t baudRate = 0;
  if (ReadObj(Config.NodeId, Row::Baud_Rate, &baudRate))
    baudRate = pass_;

  Struct_NODES found;
  std::snprintf(found.Text, sizeof found.Text, "%s", text.c_str());
  found.Ip = iface_ == 2 ? host : std::string();
  found.NodeId = iface_ == 2 ? 1 : node_;
  found.RateValue = rateValue;
  found.ConfigCode = configCode;
  found.MotorLetter = motor;
  const int index = AddScanResult(found);
  if (index < 0)
    return;
  const Struct_NODES &e = ScanResults[static_cast<size_t>(index)];

  std::string line;
  if (iface_ == 2)
    line = ScanTcpLine(host, e.Text);
  else if (iface_ == 1)
    line = ScanSerialLine(ScanBaudLabel(baudRate), nodeId, e.Text, motor, configCode);
  else
    line = ScanSerialLine(ScanCanRates[pass_].Label, node_, e.Text, motor, configCode);
  if (cb_.AddLine)
    cb_.AddLine(line);
}

// Step 7: false when the walk is over.
bool NetworkScan::Advance() {
  ++position_;
  Progress();
  if (iface_ == 2)
    return ++host_ <= kLastHost;
  if (++node_ <= kLastNode) {
    Config.NodeId = node_;
    return true;
  }
  // Checked only after node 127, so a hit does not cut its own pass short and further drives at
  // the same rate are still found.
  if (ScanFound)
    return false; // the slower rates are not tried
  const int passes = iface_ == 1 ? kScanBaudRateCount : kScanCanRateCount;
  if (++pass_ >= passes)
    return false;
  CloseCommunication(false);
  SetPassRates(pass_);
  OpenCommunication(); // a failed re-open leaves a pass that finds nothing
  // Set again after the re-open, so the new pass starts with the probe values whatever opening the
  // link did to them.
  SetProbeTimeouts();
  node_ = 1;
  Config.NodeId = 1;
  return true;
}

bool NetworkScan::Step() {
  if (!active_ || openFailed_ || !ScanRunning.load())
    return false;
  Probe();
  // The caller must stop at the first false: the position is then past the last address, and
  // another Step could probe again.
  if (!Advance())
    return false;
  return ScanRunning.load() != 0;
}

void NetworkScan::End() {
  if (!active_)
    return;
  // Cleared first, so a callback that calls End again returns at once.
  active_ = false;
  // A scan that ended early, for example after one serial pass at 127 of 635, still shows a full
  // bar.
  position_ = maximum_;
  Progress();
  ScanRunning = 0;
  InterByteTimeout = saved_.InterByte;
  FirstByteTimeout = saved_.FirstByte;
  SdoTimeout = saved_.Sdo;
  if (iface_ == 2) {
    TCPModBus.Disconnect();
    TCPModBus.Host = saved_.Host;
    TCPModBus.Port = saved_.Port;
    TCPModBus.TimeOut = saved_.TimeOut;
    TCPModBus.ConnectTimeout = saved_.ConnectTimeout;
    TCPModBus.AutoConnect = saved_.AutoConnect;
  }
  AbortRetries = false;
  // The link is closed while Config holds the scan's values and is not opened again here; the
  // caller does that if it needs the link.
  CloseCommunication(false);
  Config.NodeId = saved_.NodeId;
  Config.BaudIndex = saved_.BaudIndex;
  Config.CanBitRate = saved_.CanBitRate;
  // The boxes come last, with the link closed and everything put back.
  if (!ScanFound) {
    Message(kMsgNoDeviceFound);
  } else if (ScanUnlisted > 0) {
    char buf[160];
    std::snprintf(buf, sizeof buf, kMsgScanListFull, kScanResultsMax, ScanUnlisted);
    Message(buf);
  }
}

} // namespace tavrin
