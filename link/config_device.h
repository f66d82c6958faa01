#pragma once
// The drive's own communication settings (node id and baud rates of a serial
// or CANopen configuration; address, netmask, gateway, connection time-out
// and socket port of an Ethernet-type one): what the settings dialog reads on
// show, the checks of its fields and the store as a list of writes.
//
// A store is planned in full before anything is sent: every field is checked
// first, so that a wrong field writes nothing and the drive's network
// settings are never left half written.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// The firmware accepts a new node id or baud rate only with its marker in
// the high byte of the written word (one marker for the node id, one for both
// baud rates).
constexpr uint8_t kNodeIdStoreMarker = 0xA5;
constexpr uint8_t kBaudRateStoreMarker = 0x5A;
// Pause after each write of a store, for the drive to take the value.
constexpr int kConfigStoreWaitMs = 500;
// The drive code whose drives also have the RS-485 baud rate.
constexpr int32_t kRs485DriveCode = 124;
// The drive code whose drives have the serial baud list.
constexpr int32_t kSerialBaudDriveCode = 132;

// Bits 8-11 of the configuration code 8, 0xA or 0xB: Ethernet, Powerlink,
// EtherNET-IP.
bool IsEthernetConfig(int32_t configCode);
// The BAUD_RATE items: the serial rates for a Modbus RTU configuration
// (bits 8-11 equal to 4) or drive code 132, the CAN bit rates otherwise.
std::vector<std::string> BaudRateItems(int32_t configCode, int32_t driveCode);
const std::vector<std::string> &BaudRate485Items();

// An address as one 32-bit value: byte 3 (most significant) is the first of
// the four numbers shown.
uint32_t PackIp(const std::array<uint8_t, 4> &octets);
std::array<uint8_t, 4> UnpackIp(uint32_t value);
// A marker word: the marker in the high byte, the value in the low byte.
uint16_t MarkerWord(uint8_t marker, int low);

// What the dialog shows, as read from the drive.
struct ConfigDeviceData {
  bool ethernet = false;
  // Serial or CANopen.
  int nodeId = 0;
  int baudRate = 0;       // Baud_Rate as read (an item index)
  bool has485 = false;    // Drive_Type said 124
  int baudRate485 = -1;   // -1 when it could not be read
  // Ethernet.
  uint32_t ip = 0, netmask = 0, gateway = 0;
  bool hasTimeout = false;
  int timeout = 0;
  bool hasPort = false;
  int port = 0;
};

// The reads made when the dialog is shown. Returns "" on success, otherwise
// the text to show before the dialog closes. A successful Drive_Type read
// updates DriveCode.
std::string ReadConfigDevice(int node, int32_t configCode, ConfigDeviceData &out);

// The dialog's fields as the user left them.
struct ConfigDeviceFields {
  bool ethernet = false;
  // Serial or CANopen.
  int nodeId = 0;        // NODE_ID's position
  int baudIndex = -1;    // BAUD_RATE's item, -1 none
  int baudCount = 0;     // items in BAUD_RATE
  bool shows485 = false; // BAUD_RATE485 visible
  int baud485Index = -1; // BAUD_RATE485's item, -1 none
  // Ethernet: the twelve edits, B3 first.
  std::array<std::string, 4> ip, netmask, gateway;
  bool hasTimeout = false;
  std::string timeout;
  bool hasPort = false;
  std::string port;
};

struct ConfigWrite {
  int row = 0;
  uint32_t value = 0;
  std::string failText; // shown when the write fails
  // Sent only when a Drive_Type read just before says drive code 124.
  bool onlyFor485 = false;
  // No value to send (the RS-485 rate was not shown): when the drive turns
  // out to need it, the store fails at this write without sending it.
  bool missing = false;
};

struct ConfigStorePlan {
  std::string error; // non-empty: a field is wrong (the text names it); no writes
  std::vector<ConfigWrite> writes;
};

// Checks every field and lists the writes of a store, in order.
ConfigStorePlan PlanConfigStore(const ConfigDeviceFields &fields);

// Sends the plan to `node`, one write then `wait(kConfigStoreWaitMs)`, as one
// drive operation. Returns "" on success or the failed write's text (nothing
// after it is sent). `wait` defaults to a plain sleep.
std::string RunConfigStore(int node, const ConfigStorePlan &plan,
                           const std::function<void(int ms)> &wait = {});

} // namespace tavrin
