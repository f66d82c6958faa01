#pragma once
// The communication module (an EtherCAT or Modbus TCP option board): its own
// Modbus slave at address 128 on the drive's serial line. Identifying it and
// reading what the module pages show, its firmware and boot files, the
// programming of its flash and the restore of its EEPROM.
//
// GUI thread only. Each register access is one Modbus transaction; the
// callbacks of a programming run are called outside any link lock.

#include "service/flash_drive.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kModuleAddress = 128;
constexpr int32_t kModuleNoFirmware = 1024; // the module word of a module without firmware
constexpr int32_t kModuleInternalComm = 1 << 21;
constexpr int kOlderModuleKind = 1;

// Module code (high byte of the module type register) to module kind, and
// whether the kind forces the module word to kModuleInternalComm.
struct ModuleCodeRow {
  int32_t Code; // -1 in the end row
  int32_t Kind;
  bool Forces;
};
extern const ModuleCodeRow ModuleCodeTable[];
const ModuleCodeRow *FindModuleCode(int code);
// The model name that heads a kind's firmware and boot texts (sample names
// of our own); nullptr for a kind outside 2-26.
const char *ModuleModelName(int kind);
// "Init", "Preoperational", "Safe Operational", "Operational" or "Other"
// for the low four bits of `value`.
std::string EcatStateName(int32_t value);
// Text of at most `size` 8-bit characters, ending at the first NUL or at the
// field's end when the module sent none.
std::string ModuleFieldText(const uint8_t *bytes, size_t size);

// What the last read found; kept until the next read.
extern uint8_t ModuleReadFailed;
extern int32_t ModuleKind;
extern int32_t ModuleWord;
extern int32_t ModuleFwConfig;
extern int32_t ModuleFwVersion;

// The texts and visibility changes of one read, for both mirrored pages.
// A field left empty was not reached and keeps what it showed.
struct ModulePageView {
  std::optional<std::string> FwText, FwChecksum, BootText, BootChecksum;
  std::optional<std::string> EthStatus, AlStatusCode, StationAddress, StationAlias;
  std::optional<bool> EthStatusRed;
  std::optional<std::string> TcpRead, TcpReadErrors, TcpWrite, TcpWriteErrors;
  // BOOT_CK with Label320; EE_DEFAULT; the alias with its label and button; Debug.
  std::optional<bool> ShowBootChecksum, ShowEeDefault, ShowAlias, ShowDebug;
  bool HideTcpGroup = false;
  std::string Message; // the error that ended the read, empty when none
};

// Refusal of a module access over a link that does not reach the module
// (Modbus TCP; CAN as well when `serialOnly`): its text, or empty.
std::string ModuleLinkRefusal(bool serialOnly = false);
// Reads the module and fills the page state; ModuleReadFailed stays 1
// unless everything was read.
ModulePageView ReadCommModule();

// The configured station alias typed by the user: a decimal 0-65535.
std::optional<int> ParseStationAlias(const std::string &text);
constexpr int kRegStationAlias = 0x30A8;

// The open dialog's filter (0 ETH, 1 ZYQ, 2 JOX, 3 XOT) for a module kind.
int ModuleFirmwareFilterIndex(int kind);

// --- Files -------------------------------------------------------------------

constexpr size_t kModuleImageMax = 1048576;
constexpr size_t kModuleBootMax = 65536;
constexpr size_t kModuleBootVersionOffset = 0x3FFC;

struct ModuleFirmwareFile {
  std::vector<uint8_t> Image = std::vector<uint8_t>(kModuleImageMax + kFlashBlockBytes, 0);
  int32_t Length = 0;
  int32_t FileKind = -1; // 0, 2 or 3 from the trailer
  uint16_t Checksum = 0;
};
struct ModuleBootFile {
  std::vector<uint8_t> Image = std::vector<uint8_t>(kModuleBootMax + kFlashBlockBytes, 0);
  int32_t Length = 0;
  uint16_t Version = 0;
};

// 0 loaded; otherwise the file is refused and `file` is unchanged: larger
// than 1 MiB, smaller than its 10-byte trailer, unreadable, or a trailer
// that is none of the three codes.
int LoadModuleFirmwareFile(const std::string &path, ModuleFirmwareFile &file);
int ParseModuleFirmware(const uint8_t *bytes, size_t size, ModuleFirmwareFile &file);
// 0 loaded; refused when larger than 64 KiB, too small to hold the version
// word at 0x3FFC, or unreadable.
int LoadModuleBootFile(const std::string &path, ModuleBootFile &file);
int ParseModuleBoot(const uint8_t *bytes, size_t size, ModuleBootFile &file);
// "V00r00".
std::string ModuleBootVersionText(uint16_t version);

// File kind 2 fits only the older module, 3 the kinds of the ZYQ family, 0
// only kind 11.
bool ModuleFileFits(int fileKind, int moduleKind);
// The configuration digit of a firmware file name (without folder): the
// 17th character, or the 14th when that is no digit or 0; a non-digit is 0.
int ModuleConfigDigit(const std::string &fileName);

// --- Programming ---------------------------------------------------------------

struct ModuleHost {
  FlashHost Flash;
  // The time since the start, "%2d:%02d".
  std::function<void(const std::string &)> Elapsed;
};
enum ModuleProgramResult : int { kModuleDone = 0, kModuleNotErased = 1, kModuleTransaction = 2 };
// Programs `length` bytes of `image` (at least length + 64 bytes long) into
// the module's firmware (boot false) or boot loader (boot true). Keeps
// AbortRetries set for the run.
int ProgramModule(const uint8_t *image, int32_t length, bool boot, const ModuleHost &host);

// The EEPROM restore: the pattern to Restore_Parameters of the module for
// the kinds that take it, else the signature to registers 0x0000-0x0001;
// for drives of codes 70, 102 and 134 the drive is reset afterwards (1 s,
// the reset, 5 s). True when the restore write failed.
bool RestoreModuleEeprom(int moduleKind, int driveCode, const std::function<void(int ms)> &wait);

} // namespace tavrin
