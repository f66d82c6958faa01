/*
 * Reads and stores a drive's connection settings: IP data for Ethernet configurations, node id and
 * baud rates for the others. Reading goes straight to the drive and returns one structure. Storing
 * takes two steps: a planning step checks the entered fields without touching the drive and yields
 * an ordered list of writes or an error text, then a run step sends that list. Functions that talk
 * to the drive return an empty string on success and a message on failure.
 */
#include "link/config_device.h"

#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

#include <chrono>
#include <thread>

namespace tavrin {

namespace {

// The position in this list is the number stored in the drive, so reordering the entries would
// change which rate a stored index selects.
const std::vector<std::string> kSerialRates{"115.2K", "57.6K", "38.4K", "19.2K"};
const std::vector<std::string> kCanRates{"1000K", "500K", "250K", "125K"};

// A whole decimal number of at most `maxDigits` digits, no sign or blanks,
// within 0..max; -1 otherwise.
long ParseField(const std::string &text, size_t maxDigits, long max) {
  // The digit limit also bounds v, so the loop cannot overflow. With 3 digits and max 255, "007"
  // gives 7, "256" fails the final range check and "0255" fails here.
  if (text.empty() || text.size() > maxDigits)
    return -1;
  long v = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return -1;
    v = v * 10 + (c - '0');
  }
  return v <= max ? v : -1;
}

// Stops at the first bad box and leaves out unchanged; the error counts boxes from 1.
bool ParseAddress(const std::array<std::string, 4> &edits, const char *name, uint32_t &out,
                  std::string &error) {
  std::array<uint8_t, 4> octets{};
  for (size_t i = 0; i < 4; ++i) {
    const long v = ParseField(edits[i], 3, 255);
    if (v < 0) {
      error = std::string(name) + ": \"" + edits[i] + "\" in box " + std::to_string(i + 1) +
              " is not a number from 0 to 255.";
      return false;
    }
    octets[i] = static_cast<uint8_t>(v);
  }
  out = PackIp(octets);
  return true;
}

bool ParseWord(const std::string &text, const char *name, uint32_t &out, std::string &error) {
  const long v = ParseField(text, 5, 65535);
  if (v < 0) {
    error = std::string(name) + ": \"" + text + "\" is not a number from 0 to 65535.";
    return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

} // namespace

bool IsEthernetConfig(int32_t configCode) {
  // The kind is bits 8 to 11, and higher bits are ignored: 0x1A05 gives 0xA, an Ethernet kind.
  const int kind = (configCode >> 8) & 0xF;
  return kind == 0x8 || kind == 0xA || kind == 0xB;
}

std::vector<std::string> BaudRateItems(int32_t configCode, int32_t driveCode) {
  if (((configCode >> 8) & 0xF) == 4 || driveCode == kSerialBaudDriveCode)
    return kSerialRates;
  return kCanRates;
}

const std::vector<std::string> &BaudRate485Items() { return kSerialRates; }

uint32_t PackIp(const std::array<uint8_t, 4> &o) {
  return uint32_t(o[0]) << 24 | uint32_t(o[1]) << 16 | uint32_t(o[2]) << 8 | o[3];
}

std::array<uint8_t, 4> UnpackIp(uint32_t v) {
  return {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
          static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

uint16_t MarkerWord(uint8_t marker, int low) {
  // The mask keeps low out of the marker byte: marker 0x12 with low 5 gives 0x1205.
  return static_cast<uint16_t>(marker << 8 | (low & 0xFF));
}

std::string ReadConfigDevice(int node, int32_t configCode, ConfigDeviceData &out) {
  DriveOperation op;
  // Values collect in a local copy, so a failed read returns with the caller's out untouched.
  ConfigDeviceData d;
  d.ethernet = IsEthernetConfig(configCode);
  if (!d.ethernet) {
    // DriveCode is consulted only after the type read succeeded. A failed 485 rate read is
    // tolerated, unlike the node id and baud rate below.
    if (ReadDriveType(node) == 0 && DriveCode == kRs485DriveCode) {
      d.has485 = true;
      uint32_t v = 0;
      if (!ReadObj(node, Row::Baud_Rate_485, &v))
        d.baudRate485 = static_cast<int>(v & 0xFF);
    }
    uint32_t v = 0;
    if (ReadObj(node, Row::Node_Id, &v))
      return "Unable to get Node Id!";
    d.nodeId = static_cast<int>(v & 0xFF);
    v = 0;
    if (ReadObj(node, Row::Baud_Rate, &v))
      return "Unable to get Baud Rate!";
    d.baudRate = static_cast<int>(v & 0xFF);
  } else {
    for (auto [row, dest] : {std::pair{Row::Ethernet_Ip_Address, &d.ip},
                             std::pair{Row::Ethernet_Ip_Netmask, &d.netmask},
                             std::pair{Row::Ethernet_Ip_Gateway, &d.gateway}}) {
      uint32_t v = 0;
      if (ReadObj(node, row, &v))
        return "Unable to read configuration data";
      *dest = v;
    }
    uint32_t v = 0;
    // Timeout and port are optional: a failed read clears the flag and zeroes the value instead of
    // ending the whole read.
    d.hasTimeout = !ReadObj(node, Row::Ethernet_Ip_Connection_Timeout, &v);
    d.timeout = d.hasTimeout ? static_cast<int>(v & 0xFFFF) : 0;
    v = 0;
    d.hasPort = !ReadObj(node, Row::Ethernet_Ip_TCP_Port, &v);
    d.port = d.hasPort ? static_cast<int>(v & 0xFFFF) : 0;
  }
  out = d;
  return {};
}

ConfigStorePlan PlanConfigStore(const ConfigDeviceFields &f) {
  ConfigStorePlan plan;
  if (f.ethernet) {
    static const char *kFail = "Unable to store new configuration!";
    uint32_t ip = 0, mask = 0, gw = 0, timeout = 0, port = 0;
    // Every field is parsed before the first write is queued, so a plan with an error holds no
    // writes. The first bad field supplies the text.
    if (!ParseAddress(f.ip, "IP Address", ip, plan.error) ||
        !ParseAddress(f.netmask, "NetMask", mask, plan.error) ||
        !ParseAddress(f.gateway, "Gateway", gw, plan.error) ||
        (f.hasTimeout && !ParseWord(f.timeout, "Connection Timeout", timeout, plan.error)) ||
        (f.hasPort && !ParseWord(f.port, "Socket TCP Port", port, plan.error)))
      return plan;
    plan.writes.push_back({Row::Ethernet_Ip_Address, ip, kFail});
    plan.writes.push_back({Row::Ethernet_Ip_Netmask, mask, kFail});
    plan.writes.push_back({Row::Ethernet_Ip_Gateway, gw, kFail});
    if (f.hasTimeout)
      plan.writes.push_back({Row::Ethernet_Ip_Connection_Timeout, timeout, kFail});
    if (f.hasPort)
      plan.writes.push_back({Row::Ethernet_Ip_TCP_Port, port, kFail});
    return plan;
  }
  if (f.nodeId < 1 || f.nodeId > 127) {
    plan.error = "Node Id: " + std::to_string(f.nodeId) + " is not a node id from 1 to 127.";
    return plan;
  }
  if (f.baudIndex < 0 || f.baudIndex >= f.baudCount) {
    plan.error = "Baud Rate: choose a rate from the list.";
    return plan;
  }
  const int count485 = static_cast<int>(BaudRate485Items().size());
  const bool has485 = f.baud485Index >= 0 && f.baud485Index < count485;
  if (f.shows485 && !has485) {
    plan.error = "Baud Rate 485: choose a rate from the list.";
    return plan;
  }
  plan.writes.push_back(
      {Row::Node_Id, MarkerWord(kNodeIdStoreMarker, f.nodeId), "Unable to store new Node Id!"});
  plan.writes.push_back({Row::Baud_Rate, MarkerWord(kBaudRateStoreMarker, f.baudIndex),
                         "Unable to store new Baud Rate!"});
  // Planning does not ask the drive whether it has a 485 rate, so this entry is always queued,
  // flagged as conditional, and marked missing when no valid index was given.
  ConfigWrite w485{Row::Baud_Rate_485,
                   has485 ? MarkerWord(kBaudRateStoreMarker, f.baud485Index) : 0u,
                   "Unable to store new Baud Rate 485!", true, !has485};
  plan.writes.push_back(w485);
  return plan;
}

std::string RunConfigStore(int node, const ConfigStorePlan &plan,
                           const std::function<void(int ms)> &wait) {
  if (!plan.error.empty())
    return plan.error;
  DriveOperation op;
  const auto pause = [&] {
    if (wait)
      wait(kConfigStoreWaitMs);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(kConfigStoreWaitMs));
  };
  // Writes go out in plan order with a pause after each. The first failure ends the run, and
  // writes already sent are not rolled back.
  for (const ConfigWrite &w : plan.writes) {
    if (w.onlyFor485) {
      // Another drive type, or a type that cannot be read, skips this entry without an error.
      if (ReadDriveType(node) != 0 || DriveCode != kRs485DriveCode)
        continue;
      if (w.missing)
        return w.failText;
    }
    const uint32_t value = w.value;
    if (WriteObj(node, w.row, &value))
      return w.failText;
    pause();
  }
  return {};
}

} // namespace tavrin
