#include "service/fieldbus_interface.h"

#include "common/language.h"
#include "link/drive_operation.h"
#include "link/modbus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace tavrin {

namespace {
constexpr int kTextUnableToRead = 186;

std::string Hex(unsigned v, int digits) {
  char buf[12];
  std::snprintf(buf, sizeof buf, "%0*X", digits, v);
  return buf;
}

std::optional<uint32_t> Read(int node, int reg, int n) {
  if (ReadNWords(node, reg, n) != 0)
    return std::nullopt;
  return static_cast<uint32_t>(LastReadValue) & (n == 1 ? 0xFFFFu : 0xFFFFFFFFu);
}

// A whole number of the given base, at most `maxDigits` digits, no sign.
std::optional<unsigned> Number(const std::string &text, int base, size_t maxDigits) {
  if (text.empty() || text.size() > maxDigits)
    return std::nullopt;
  unsigned v = 0;
  for (char c : text) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      return std::nullopt;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  return v;
}
} // namespace

InterfaceView ReadInterface(int node) {
  InterfaceView v;
  DriveOperation op;
  const auto fail = [&] {
    v.Message = Utf16ToUtf8(LangText(kTextUnableToRead));
    return v;
  };
  const auto fw = Read(node, kRegInterfaceFirmware, 1);
  if (!fw)
    return fail();
  v.Firmware = "V" + Hex((*fw >> 8) & 0xFF, 2) + " r" + Hex(*fw & 0xFF, 2);
  const auto code = Read(node, 0x40D1, 1);
  if (!code)
    return fail();
  v.ProductCode = Hex(*code, 4);
  const auto ip = Read(node, kRegInterfaceIp, 2);
  if (!ip)
    return fail();
  v.Ip = std::array<std::string, 4>{std::to_string(*ip >> 24), std::to_string((*ip >> 16) & 0xFF),
                                    std::to_string((*ip >> 8) & 0xFF), std::to_string(*ip & 0xFF)};
  std::array<std::string, 6> mac;
  for (int i = 0; i < 3; ++i) { // 0x40D2: B1/B0, 0x40D3: B3/B2, 0x40D4: B5/B4
    const auto w = Read(node, 0x40D2 + i, 1);
    if (!w)
      return fail();
    mac[static_cast<size_t>(5 - (2 * i + 1))] = Hex(*w >> 8, 2);
    mac[static_cast<size_t>(5 - 2 * i)] = Hex(*w & 0xFF, 2);
  }
  v.Mac = mac;
  const auto status = Read(node, 0x40D7, 1);
  if (!status)
    return fail();
  v.Status = Hex(*status, 4);
  const auto time = Read(node, 0x40D8, 2);
  if (!time)
    return fail();
  v.UpdateTime = std::to_string(*time);
  return v;
}

uint32_t FactoryMacLow(uint32_t serialNumber) { return (serialNumber << 2) & 0xFFFFFF; }

std::array<uint8_t, 6> FactoryMac(uint32_t serialNumber) {
  const uint32_t low = FactoryMacLow(serialNumber);
  return {0x08, 0x01, 0x06, static_cast<uint8_t>(low >> 16), static_cast<uint8_t>(low >> 8),
          static_cast<uint8_t>(low)};
}

bool MacMatchesSerial(const std::array<uint8_t, 6> &mac, uint32_t serialNumber) {
  const uint32_t low = uint32_t(mac[3]) << 16 | uint32_t(mac[4]) << 8 | mac[5];
  return low == FactoryMacLow(serialNumber);
}

std::optional<uint32_t> ParseIpOctets(const std::array<std::string, 4> &octets) {
  uint32_t ip = 0;
  for (const std::string &o : octets) {
    const auto v = Number(o, 10, 3);
    if (!v || *v > 255)
      return std::nullopt;
    ip = ip << 8 | *v;
  }
  return ip;
}

std::optional<std::array<uint8_t, 6>> ParseMacBytes(const std::array<std::string, 6> &bytes) {
  std::array<uint8_t, 6> mac{};
  for (size_t i = 0; i < 6; ++i) {
    const auto v = Number(bytes[i], 16, 2);
    if (!v)
      return std::nullopt;
    mac[i] = static_cast<uint8_t>(*v);
  }
  return mac;
}

std::string DottedIp(uint32_t ip) {
  return std::to_string(ip >> 24) + "." + std::to_string((ip >> 16) & 0xFF) + "." +
         std::to_string((ip >> 8) & 0xFF) + "." + std::to_string(ip & 0xFF);
}

bool StoreInterfaceIp(int node, uint32_t ip) {
  return WriteNWords(node, kRegInterfaceIp, 2, &ip) == 0;
}

bool StoreInterfaceMac(int node, const std::array<uint8_t, 6> &mac, int *written) {
  int done = 0;
  DriveOperation op;
  for (int i = 0; i < 3; ++i) {
    const uint16_t w = static_cast<uint16_t>(mac[static_cast<size_t>(5 - (2 * i + 1))] << 8 |
                                             mac[static_cast<size_t>(5 - 2 * i)]);
    if (WriteNWords(node, 0x40D2 + i, 1, &w) != 0)
      break;
    ++done;
  }
  if (written)
    *written = done;
  return done == 3;
}

std::string PartialFactoryText(uint32_t ip, int macRegistersWritten) {
  static const char *const parts[] = {"none of its bytes", "bytes 1 and 0 only",
                                      "bytes 3 to 0 only"};
  const int n = macRegistersWritten < 0 ? 0 : (macRegistersWritten > 2 ? 2 : macRegistersWritten);
  return "Unable to store new MAC Address!\nThe IP address " + DottedIp(ip) +
         " was stored; of the MAC address " + parts[n] + " were stored.";
}

LoaderLaunch BuildLoaderLaunch(const std::string &loaderPath, const std::string &firmwareFile,
                               uint32_t ip) {
  LoaderLaunch l;
  struct stat st {};
  if (loaderPath.empty() || loaderPath[0] != '/') {
    l.Error = "The firmware loader must be given with its full path!";
  } else if (::stat(loaderPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
             ::access(loaderPath.c_str(), X_OK) != 0) {
    l.Error = "The firmware loader " + loaderPath + " cannot be found or started!";
  } else if (::stat(firmwareFile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    l.Error = "The firmware file " + firmwareFile + " cannot be found!";
  } else {
    l.Program = loaderPath;
    l.Arguments = {firmwareFile, DottedIp(ip), "999"};
  }
  return l;
}

std::string PowerlinkAdminUrl(uint32_t ip) { return "http://" + DottedIp(ip) + "/netx/Admin.html"; }

} // namespace tavrin
