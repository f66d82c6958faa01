/*
 * Identifies the communication module, reads its page of data, checks firmware and boot files for
 * it, programs its flash and restores its EEPROM. ReadCommModule first settles the module's kind,
 * because the kind decides which registers are read and how they are shown; it leaves its findings
 * in the Module globals as well as in the returned view. File loading and programming are separate
 * steps: the parsers fill an image structure, and ProgramModule sends such an image block by
 * block. Register access goes through ReadNWords and WriteNWords, whose results arrive in the
 * shared LastReadValue and BlockBuffer and must be taken before the next read.
 */
#include "service/comm_module.h"

#include "common/language.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/firmware_file.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace tavrin {

// Set to 1 when ReadCommModule starts and back to 0 only at its very end, so the other globals
// describe a completely read module only while this is 0.
uint8_t ModuleReadFailed = 0;
int32_t ModuleKind = 0;
int32_t ModuleWord = 0;
int32_t ModuleFwConfig = 0;
int32_t ModuleFwVersion = 0;

// The entry with code -1 ends the table: FindModuleCode has no other bound, so new rows go before
// it and need a code of 0 or more.
const ModuleCodeRow ModuleCodeTable[] = {
    {54, 11, false},  {57, 2, false},   {59, 3, false},   {60, 4, false},   {65, 5, false},
    {67, 6, false},   {70, 7, true},    {73, 8, false},   {74, 9, true},    {77, 10, false},
    {100, 12, true},  {102, 13, true},  {104, 14, true},  {108, 15, false}, {109, 16, false},
    {112, 17, true},  {113, 18, true},  {117, 20, false}, {119, 19, true},  {122, 21, false},
    {126, 22, true},  {134, 23, true},  {136, 24, true},  {142, 25, true},  {147, 26, true},
    {-1, 0, false},
};

namespace {

enum : int {
  kTextTcpRefused = 230,
  kTextNoModule = 231,
  kTextUnknownModule = 232,
  kTextNoFwName = 233,
  kTextNoConfig = 234,
  kTextNoFwChecksum = 235,
  kTextNoBootName = 236,
};

constexpr int kRegWord = 0x4000, kRegType = 0x40BC, kRegFwName = 0x4088, kRegConfig = 0x40BA,
              kRegVersion = 0x40BB, kRegChecksum = 0x4098, kRegBoot = 0x4099,
              kRegBootChecksum = 0x40A1, kRegAl = 0x30A4, kRegStation = 0x30A6,
              kRegData = 0x4040, kRegLength = 0x4060, kRegWords = 0x4062, kRegCmd = 0x4063,
              kRegStatus = 0x4064;
// ReadCommModule shows transfer statistics instead of the EtherCAT status for configurations from
// this value upward.
constexpr int32_t kFirstTcpConfig = 0x800;

std::string Lang(int entry) { return Utf16ToUtf8(LangText(entry)); }

std::string Hex(unsigned v, int digits, const char *suffix = "") {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%0*X%s", digits, v, suffix);
  return buf;
}

// The high byte is the version and the low byte the revision, both in hexadecimal: 0x0123 gives "
// V01 r23".
std::string VersionText(uint32_t word) {
  return " V" + Hex((word >> 8) & 0xFF, 2) + " r" + Hex(word & 0xFF, 2);
}

// One register or a pair read at the module; nullopt on failure.
std::optional<uint32_t> Read(int reg, int n) {
  if (ReadNWords(kModuleAddress, reg, n) != 0)
    return std::nullopt;
  // A single register is cut to its 16 bits, so nothing above them in LastReadValue reaches the
  // caller.
  return static_cast<uint32_t>(LastReadValue) & (n == 1 ? 0xFFFFu : 0xFFFFFFFFu);
}

std::optional<std::string> ReadText(int reg, int regs) {
  if (ReadNWords(kModuleAddress, reg, regs) != 0)
    return std::nullopt;
  // The text is copied out of the shared BlockBuffer at once; each register supplies two bytes.
  return ModuleFieldText(BlockBuffer, static_cast<size_t>(2 * regs));
}

std::string Decimal(const std::optional<uint32_t> &v) {
  return v ? std::to_string(*v) : std::string("???");
}

// A failed read here only puts a placeholder in its own field; it does not make ReadCommModule
// fail.
void StatusBranch(ModulePageView &view) {
  if (ModuleWord & kModuleInternalComm) {
    view.EthStatusRed = false;
    // One read of the pair delivers both values: the state in the low 16 bits and the status code
    // in the high 16.
    if (auto al = Read(kRegAl, 2)) {
      view.EthStatus = EcatStateName(static_cast<int32_t>(*al & 0xFFFF));
      view.AlStatusCode = Hex(*al >> 16, 4, "H");
    } else {
      view.EthStatus = "<< Undefined >>";
      view.AlStatusCode = "----";
    }
  } else {
    view.EthStatus = "Internal Missing Communication!";
    view.EthStatusRed = true;
  }
  view.StationAddress = Decimal(Read(kRegStation, 1));
  // The alias is read only for newer kinds, matching ReadCommModule, which hides that field for
  // the older one.
  if (ModuleKind != kOlderModuleKind)
    view.StationAlias = Decimal(Read(kRegStationAlias, 1));
}

void StatisticsBranch(ModulePageView &view) {
  view.TcpRead = Decimal(Read(0x0000, 2));
  view.TcpReadErrors = Decimal(Read(0x0002, 2));
  view.TcpWrite = Decimal(Read(0x0004, 2));
  view.TcpWriteErrors = Decimal(Read(0x0006, 2));
}

bool Write16(int reg, uint16_t v) { return WriteNWords(kModuleAddress, reg, 1, &v) == 0; }
bool Write32(int reg, uint32_t v) { return WriteNWords(kModuleAddress, reg, 2, &v) == 0; }

// Reads a whole file of at most `max` bytes and hands it to `parse`.
template <class File>
int LoadWith(const std::string &path, size_t max, File &file,
             int (*parse)(const uint8_t *, size_t, File &)) {
  std::vector<uint8_t> bytes;
  // Both an unreadable file and one that parse refuses come back as 1, so the caller cannot tell
  // them apart.
  if (ReadImageFile(path, 0, max, bytes) != FirmwareFileResult::Ok)
    return 1;
  return parse(bytes.data(), bytes.size(), file);
}

} // namespace

const ModuleCodeRow *FindModuleCode(int code) {
  for (const ModuleCodeRow *r = ModuleCodeTable; r->Code >= 0; ++r)
    if (r->Code == code)
      return r;
  return nullptr;
}

const char *ModuleModelName(int kind) {
  static const char *const names[] = {
      "CM2-EC",  "CM3-EC",  "CM4-EC",  "CM5-EC",  "CM6-EC",  "CM7-EC",  "CM8-EC",
      "CM9-EC",  "CM10-EC", "CM11-MT", "CM12-EC", "CM13-EC", "CM14-EC", "CM15-EC",
      "CM16-EC", "CM17-EC", "CM18-EC", "CM19-EC", "CM20-EC", "CM21-EC", "CM22-EC",
      "CM23-EC", "CM24-EC", "CM25-EC", "CM26-EC",
  };
  // names starts at kind 2, so the order of its entries is fixed: kind 11 takes names[9],
  // "CM11-MT". A kind outside 2 to 26 gives nullptr, which callers must test.
  return kind >= 2 && kind <= 26 ? names[kind - 2] : nullptr;
}

std::string EcatStateName(int32_t value) {
  // Only the low four bits select the name; 0x14 therefore reads as "Safe Operational".
  switch (value & 0x0F) {
  case 1:
    return "Init";
  case 2:
    return "Preoperational";
  case 4:
    return "Safe Operational";
  case 8:
    return "Operational";
  default:
    return "Other";
  }
}

// The text ends at the first zero byte or at size, so a field filled to its last byte needs no
// terminator.
std::string ModuleFieldText(const uint8_t *bytes, size_t size) {
  size_t n = 0;
  while (n < size && bytes[n] != 0)
    ++n;
  return std::string(reinterpret_cast<const char *>(bytes), n);
}

// An empty result means that the link may be used. Interface 2 is refused in every case, interface
// 3 only when the caller asks for serial only.
std::string ModuleLinkRefusal(bool serialOnly) {
  if (Config.Interface == 2)
    return Lang(kTextTcpRefused);
  if (serialOnly && Config.Interface == 3)
    return "The communication module is reached over the serial line only. Use Service Serial "
           "Interface connection instead!";
  return {};
}

ModulePageView ReadCommModule() {
  ModulePageView view;
  // Marked as failed up front, so every early return below leaves the flag set without having to
  // do it itself.
  ModuleReadFailed = 1;
  if (std::string refusal = ModuleLinkRefusal(); !refusal.empty()) {
    view.Message = refusal;
    return view;
  }
  DriveOperation op;
  const auto word = Read(kRegWord, 2);
  if (!word) {
    view.Message = Lang(kTextNoModule);
    return view;
  }
  // Kept in a local until the kind is settled: an unknown module code returns with ModuleWord and
  // ModuleKind as they were.
  int32_t newWord = static_cast<int32_t>(*word);
  // A missing answer from the type register is not an error here; it is what marks the older kind.
  if (const auto type = Read(kRegType, 1); !type) {
    ModuleKind = kOlderModuleKind;
    view.ShowBootChecksum = true;
    view.ShowEeDefault = view.ShowAlias = view.ShowDebug = false;
  } else {
    // The module code is the high byte of the type register: 0x3600 gives code 54, which the table
    // maps to kind 11.
    const ModuleCodeRow *row = FindModuleCode(static_cast<int>(*type >> 8));
    if (!row) {
      view.Message = Lang(kTextUnknownModule);
      return view;
    }
    ModuleKind = row->Kind;
    // For these rows the word read from the module is replaced, so StatusBranch finds the internal
    // communication bit set and reads the state.
    if (row->Forces)
      newWord = kModuleInternalComm;
    view.ShowBootChecksum = false;
    view.ShowEeDefault = view.ShowAlias = view.ShowDebug = true;
  }
  ModuleWord = newWord;
  const bool older = ModuleKind == kOlderModuleKind;

  // Without firmware its registers are skipped, and ModuleFwConfig and ModuleFwVersion keep their
  // previous values. The boot part further down is still read.
  if (ModuleWord == kModuleNoFirmware) {
    view.FwText = "<< Missing >>";
    view.FwChecksum = "";
    view.EthStatus = "<< Undefined >>";
    view.AlStatusCode = "----";
    view.ShowAlias = view.ShowEeDefault = view.ShowDebug = false;
    view.HideTcpGroup = true;
  } else {
    bool tcpFirmware = false;
    if (older) {
      auto name = ReadText(kRegFwName, 16);
      if (!name) {
        view.Message = Lang(kTextNoFwName);
        return view;
      }
      view.FwText = *name;
    } else {
      const auto config = Read(kRegConfig, 1);
      if (!config) {
        view.Message = Lang(kTextNoConfig);
        return view;
      }
      ModuleFwConfig = static_cast<int32_t>(*config);
      const char *model = ModuleModelName(ModuleKind);
      std::string text = model ? std::string(model) + " Fw C" + Hex(*config & 0xFFF, 3) : "??? Fw C";
      // Stored before the version is read, so a failure there still leaves the model and
      // configuration on the page.
      view.FwText = text;
      // Compares the whole register, while the text shows only its low 12 bits. A configuration of
      // 0x0805 appears as "C805" and selects the statistics.
      tcpFirmware = ModuleFwConfig >= kFirstTcpConfig;
      const auto version = Read(kRegVersion, 1);
      if (!version) {
        view.Message = Lang(kTextNoFwName);
        return view;
      }
      ModuleFwVersion = static_cast<int32_t>(*version);
      view.FwText = text + VersionText(*version);
    }
    const auto checksum = Read(kRegChecksum, 1);
    if (!checksum) {
      view.Message = Lang(kTextNoFwChecksum);
      return view;
    }
    view.FwChecksum = Hex(*checksum, 4, "H");
    if (tcpFirmware)
      StatisticsBranch(view);
    else
      StatusBranch(view);
  }

  if (older) {
    auto name = ReadText(kRegBoot, 8);
    if (!name) {
      view.Message = Lang(kTextNoBootName);
      return view;
    }
    view.BootText = *name;
    const auto checksum = Read(kRegBootChecksum, 1);
    if (!checksum) {
      view.Message = "Unable to read Boot Checksum!";
      return view;
    }
    view.BootChecksum = Hex(*checksum, 4, "H");
    // The name must begin with "ETH". The boot fields are already filled by now, so the page shows
    // what was found along with the message, but the read counts as failed.
    if (name->rfind("ETH", 0) != 0) {
      view.Message = "The Communication Module detected is not an EtherCAT Communication Module!";
      return view;
    }
  } else {
    const auto boot = Read(kRegBoot, 1);
    if (!boot) {
      view.Message = Lang(kTextNoBootName);
      return view;
    }
    if (const char *model = ModuleModelName(ModuleKind))
      view.BootText = std::string(model) + " Boot" + VersionText(*boot);
  }
  ModuleReadFailed = 0;
  return view;
}

std::optional<int> ParseStationAlias(const std::string &text) {
  size_t b = 0, e = text.size();
  while (b < e && text[b] == ' ')
    ++b;
  while (e > b && text[e - 1] == ' ')
    --e;
  // At most five characters remain after trimming, so v cannot exceed 99999 and cannot overflow.
  // Leading zeros count towards the five: "00012" gives 12, "000012" is refused.
  if (b == e || e - b > 5)
    return std::nullopt;
  int v = 0;
  for (size_t i = b; i < e; ++i) {
    if (text[i] < '0' || text[i] > '9')
      return std::nullopt;
    v = v * 10 + (text[i] - '0');
  }
  if (v > 65535)
    return std::nullopt;
  return v;
}

int ModuleFirmwareFilterIndex(int kind) {
  switch (kind) {
  case 2:
  case 5:
  case 10:
    return 1;
  case 8:
    return 2;
  case 11:
    return 3;
  default:
    return 0;
  }
}

int ParseModuleFirmware(const uint8_t *bytes, size_t size, ModuleFirmwareFile &file) {
  // The size must cover the ten bytes behind the image before any of them is addressed, and must
  // not exceed the maximum that file.Image is sized for.
  if (!bytes || size < 10 || size > kModuleImageMax)
    return 1;
  const char *trailer = reinterpret_cast<const char *>(bytes + size - 8);
  int kind = -1;
  if (std::memcmp(trailer, "NUV38   ", 8) == 0)
    kind = 2;
  else if (std::memcmp(trailer, "ZYQ71XP ", 8) == 0)
    kind = 3;
  else if (std::memcmp(trailer, "XOT52   ", 8) == 0)
    kind = 0;
  if (kind < 0)
    return 1;
  // The file is image, two checksum bytes with the low one first, then the eight-character tag. A
  // file of 1010 bytes has 1000 image bytes, the checksum at 1000 and 1001 and the tag from 1002.
  // file is changed only once the tag is recognised.
  file.Length = static_cast<int32_t>(size - 10);
  PutImage(file.Image, kModuleImageMax + kFlashBlockBytes, bytes, size - 10);
  file.Checksum = static_cast<uint16_t>(bytes[size - 10] | bytes[size - 9] << 8);
  file.FileKind = kind;
  return 0;
}

int LoadModuleFirmwareFile(const std::string &path, ModuleFirmwareFile &file) {
  return LoadWith(path, kModuleImageMax, file, &ParseModuleFirmware);
}

int ParseModuleBoot(const uint8_t *bytes, size_t size, ModuleBootFile &file) {
  // The lower limit makes sure that both version bytes exist. Unlike a firmware file, a boot file
  // has no trailer: all its bytes belong to the image.
  if (!bytes || size < kModuleBootVersionOffset + 2 || size > kModuleBootMax)
    return 1;
  PutImage(file.Image, kModuleBootMax + kFlashBlockBytes, bytes, size);
  file.Length = static_cast<int32_t>(size);
  file.Version = static_cast<uint16_t>(bytes[kModuleBootVersionOffset] |
                                       bytes[kModuleBootVersionOffset + 1] << 8);
  return 0;
}

int LoadModuleBootFile(const std::string &path, ModuleBootFile &file) {
  return LoadWith(path, kModuleBootMax, file, &ParseModuleBoot);
}

std::string ModuleBootVersionText(uint16_t version) {
  return "V" + Hex((version >> 8) & 0xFF, 2) + "r" + Hex(version & 0xFF, 2);
}

// fileKind is the value that ParseModuleFirmware derives from the tag; an unknown kind on either
// side fits nothing.
bool ModuleFileFits(int fileKind, int moduleKind) {
  switch (fileKind) {
  case 2:
    return moduleKind == kOlderModuleKind;
  case 3:
    switch (moduleKind) {
    case 2: case 3: case 4: case 5: case 6: case 8: case 10: case 15: case 16: case 20: case 21:
      return true;
    default:
      return false;
    }
  case 0:
    return moduleKind == 11;
  default:
    return false;
  }
}

int ModuleConfigDigit(const std::string &fileName) {
  // Positions count from 1, and a name that is too short gives 0 just like a character that is no
  // digit.
  auto digitAt = [&](size_t pos) {
    return pos <= fileName.size() && fileName[pos - 1] >= '0' && fileName[pos - 1] <= '9'
               ? fileName[pos - 1] - '0'
               : 0;
  };
  // Position 17 wins over position 14: "abcdefghijklm3xy5" gives 5, while "abcdefghijklm3" gives
  // 3. A 0 at position 17 also falls back to position 14.
  const int d = digitAt(17);
  return d != 0 ? d : digitAt(14);
}

// Returns at the first failed transaction without undoing anything, so the flash may be left
// erased or partly written. The image buffer must be readable for a full block from the last
// offset, because the final write sends 32 words whatever remains; the parsers' images have a
// spare block for this.
int ProgramModule(const uint8_t *image, int32_t length, bool boot, const ModuleHost &mh) {
  const HostCalls host{mh.Flash};
  if (!image || length < 0)
    return kModuleTransaction;
  // Stays in force until the return, so a failed transfer ends the programming instead of being
  // repeated.
  NoRetryScope noRetries;
  DriveOperation op;
  // Selects the flash area in every command below and is also the status value expected after
  // erasing.
  const uint16_t set = boot ? 0x8000 : 0x0100;
  // The start time is captured here, so the time shown includes connecting and erasing. 125000 ms
  // reads " 2:05".
  const auto elapsedSince = [start = LinkMillis()] {
    const int64_t s = (LinkMillis() - start) / 1000;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%2d:%02d", static_cast<int>(s / 60), static_cast<int>(s % 60));
    return std::string(buf);
  };

  host.StatusNow("Connecting to ETH");
  // Only tests that the module answers before anything is changed; the value read is not used.
  if (ReadNWords(kModuleAddress, kRegCmd, 1) != 0)
    return kModuleTransaction;
  host.StatusNow("Clearing FLASH");
  if (!boot && !Write32(kRegLength, static_cast<uint32_t>(length)))
    return kModuleTransaction;
  bool erased = false;
  // The erase is tried twice when the status does not match, but a failed transaction ends it at
  // once. The two cases return different codes.
  for (int attempt = 0; attempt < 2 && !erased; ++attempt) {
    if (!Write16(kRegCmd, set | 0x01))
      return kModuleTransaction;
    host.Wait(500);
    if (ReadNWords(kModuleAddress, kRegStatus, 1) != 0)
      return kModuleTransaction;
    erased = (LastReadValue & 0xFFFF) == set;
  }
  if (!erased)
    return kModuleNotErased;
  host.Wait(500);
  if (!Write16(kRegWords, 32))
    return kModuleTransaction;
  if (!boot && !Write32(kRegLength, 0))
    return kModuleTransaction;

  int32_t offset = 0;
  FlashProgressMark progress{length};
  // The strict comparison leaves the last block, even a full one, to the code after the loop,
  // which sets its word count. With 64-byte blocks, 130 bytes make two passes and leave one word;
  // 128 bytes make one pass and leave 32.
  while (length - offset > static_cast<int32_t>(kFlashBlockBytes)) {
    if (WriteNWords(kModuleAddress, kRegData, 32, image + offset) != 0)
      return kModuleTransaction;
    host.Wait(2);
    // The data must be in the module's registers before this command tells it to program them;
    // offset advances only when both writes succeeded.
    if (!Write16(kRegCmd, set | 0x02))
      return kModuleTransaction;
    host.Wait(2);
    offset += static_cast<int32_t>(kFlashBlockBytes);
    if (progress.Passed(offset)) {
      host.Progress(progress.position);
      host.Status("Programming FLASH");
      if (mh.Elapsed)
        mh.Elapsed(elapsedSince());
      host.Events();
    }
  }
  const int words = (length - offset) / 2;
  if (words > 0) {
    // Announces the real number of words, since the transfer below has a fixed size.
    if (!Write16(kRegWords, static_cast<uint16_t>(words)))
      return kModuleTransaction;
    host.Wait(2);
    if (WriteNWords(kModuleAddress, kRegData, 32, image + offset) != 0)
      return kModuleTransaction;
    host.Wait(2);
    if (!Write16(kRegCmd, set | 0x02))
      return kModuleTransaction;
    host.Wait(2);
  }
  host.Wait(500);
  // The area bit without an action bit closes the sequence; only when this write succeeds is the
  // module reported as done.
  if (!Write16(kRegCmd, set))
    return kModuleTransaction;
  return kModuleDone;
}

// Returns true on failure. The result covers the restore command only, not the drive reset that
// may follow.
bool RestoreModuleEeprom(int moduleKind, int driveCode, const std::function<void(int ms)> &wait) {
  FlashHost waiter;
  waiter.Wait = wait;
  const auto pause = [&](int ms) { HostWait(waiter, ms); };
  bool failed;
  {
    DriveOperation op;
    CommLogMaskData masked;
    switch (moduleKind) {
    // These kinds are restored through an object write, all others through a signature written to
    // register pair 0. Each path sets failed, which has no initial value.
    case 9: case 12: case 14: case 17: case 18: case 19: case 22: case 24: case 25: case 26: {
      const uint32_t pattern = kModuleRestorePattern;
      failed = WriteObj(kModuleAddress, Row::Restore_Parameters, &pattern);
      break;
    }
    default:
      failed = !Write32(0x0000, kModuleRestoreSignature);
      break;
    }
  }
  // Runs after the block above has ended op and masked, so neither is held during the long pauses.
  // The reset is sent for these drive codes even when the restore failed.
  if (driveCode == 70 || driveCode == 102 || driveCode == 134) {
    pause(1000);
    const uint32_t reset = SystemResetCommand;
    // The drive restarts without an answer: the reset goes out once.
    NoRetryScope once;
    WriteObj(ActiveNodeId.load(), Row::System_Reset, &reset);
    pause(5000);
  }
  return failed;
}

} // namespace tavrin
