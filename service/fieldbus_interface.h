#pragma once
// The ProfiNET and Powerlink interfaces, reached through the drive itself:
// their registers at the drive's own address. Reading what the pages show,
// the checks of typed addresses before any write, the IP change and the
// factory configuration, and what starts the ProfiNET firmware loader and
// opens the Powerlink administration page.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kRegInterfaceFirmware = 0x40D0;
constexpr int kRegInterfaceIp = 0x40D5;
constexpr uint16_t kInterfaceUpdateCommand = 0x2001; // to Store_CMD_Reg

struct InterfaceView {
  std::optional<std::string> Firmware, ProductCode, Status, UpdateTime;
  std::optional<std::array<std::string, 4>> Ip;  // B3 (most significant) first
  std::optional<std::array<std::string, 6>> Mac; // B5 first
  std::string Message; // the failure that stopped the read, or empty
};
// Reads the interface of `node`; stops at the first failed read.
InterfaceView ReadInterface(int node);

// The MAC bytes 2-0 of the factory configuration: the drive's serial number
// shifted left by two, its low 24 bits.
uint32_t FactoryMacLow(uint32_t serialNumber);
// MAC bytes B5..B0 and the IP of the factory configuration.
std::array<uint8_t, 6> FactoryMac(uint32_t serialNumber);
constexpr uint32_t kFactoryIp = 0x5A0000FD; // 90.0.0.253
// True when MAC bytes 2-0 (B5 first in `mac`) agree with the serial number.
bool MacMatchesSerial(const std::array<uint8_t, 6> &mac, uint32_t serialNumber);

// The typed octets (B3 first) as one address: each a decimal 0-255.
std::optional<uint32_t> ParseIpOctets(const std::array<std::string, 4> &octets);
// The typed MAC bytes (B5 first): each one or two hexadecimal digits.
std::optional<std::array<uint8_t, 6>> ParseMacBytes(const std::array<std::string, 6> &bytes);
std::string DottedIp(uint32_t ip);

// Writes at `node`; true when every register took its value.
bool StoreInterfaceIp(int node, uint32_t ip);
// The MAC as 0x40D2 (B1, B0), 0x40D3 (B3, B2), 0x40D4 (B5, B4); `written`
// counts the registers that took their value.
bool StoreInterfaceMac(int node, const std::array<uint8_t, 6> &mac, int *written);
// The text after a factory default that stopped at the MAC: what reached the
// interface and what did not.
std::string PartialFactoryText(uint32_t ip, int macRegistersWritten);

// The outside program that programs the ProfiNET interface: the loader at an
// absolute path that exists, started with an argument list (no shell).
struct LoaderLaunch {
  std::string Program;
  std::vector<std::string> Arguments;
  std::string Error; // why it cannot start, or empty
};
LoaderLaunch BuildLoaderLaunch(const std::string &loaderPath, const std::string &firmwareFile,
                               uint32_t ip);
// The Powerlink interface's administration page, plain http to the address.
std::string PowerlinkAdminUrl(uint32_t ip);

} // namespace tavrin
