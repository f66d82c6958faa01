// The communication module's firmware and boot files: the first byte picks
// the format (even: firmware, odd: boot), the rest is the file.
//
// Checks: the file reader and the in-memory reader agree; a firmware file is
// taken exactly when it has 10 bytes to 1 MiB and one of the three trailer
// codes, a boot file when it has room for its version word and at most
// 64 KiB; what is taken holds the image in file order with zeros behind it
// (a full block of slack included) and the checksum or version word of the
// file; a refused file leaves what was loaded before as it was.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "service/comm_module.h"

#include <cstring>
#include <string>

using namespace tavrin;

namespace {
bool KnownTrailer(const uint8_t *t) {
  return std::memcmp(t, "NUV38   ", 8) == 0 || std::memcmp(t, "ZYQ71XP ", 8) == 0 ||
         std::memcmp(t, "XOT52   ", 8) == 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t rawSize) {
  static const std::string dir = fuzz::ScratchDir("module");
  if (rawSize == 0)
    return 0;
  const bool boot = raw[0] & 1;
  const uint8_t *data = raw + 1;
  const size_t size = rawSize - 1;
  const std::string path = dir + "/in.bin";
  fuzz::WriteFile(path, data, size);

  if (!boot) {
    static ModuleFirmwareFile mem;
    mem.FileKind = 9;
    mem.Length = 12345;
    const int memResult = ParseModuleFirmware(data, size, mem);
    ModuleFirmwareFile disk;
    FUZZ_CHECK(LoadModuleFirmwareFile(path, disk) == memResult);
    const bool expectOk = size >= 10 && size <= kModuleImageMax && KnownTrailer(data + size - 8);
    FUZZ_CHECK((memResult == 0) == expectOk);
    if (!expectOk) {
      FUZZ_CHECK(mem.FileKind == 9 && mem.Length == 12345);
      return 0;
    }
    FUZZ_CHECK(mem.Length == static_cast<int32_t>(size - 10));
    FUZZ_CHECK(mem.Image.size() == kModuleImageMax + kFlashBlockBytes);
    FUZZ_CHECK(std::memcmp(mem.Image.data(), data, size - 10) == 0);
    for (size_t i = size - 10; i < mem.Image.size(); ++i)
      FUZZ_CHECK(mem.Image[i] == 0);
    FUZZ_CHECK(mem.Checksum == (data[size - 10] | data[size - 9] << 8));
    FUZZ_CHECK(mem.FileKind == 0 || mem.FileKind == 2 || mem.FileKind == 3);
    FUZZ_CHECK(disk.FileKind == mem.FileKind && disk.Length == mem.Length);
  } else {
    static ModuleBootFile mem;
    mem.Length = 12345;
    const int memResult = ParseModuleBoot(data, size, mem);
    ModuleBootFile disk;
    FUZZ_CHECK(LoadModuleBootFile(path, disk) == memResult);
    const bool expectOk = size >= kModuleBootVersionOffset + 2 && size <= kModuleBootMax;
    FUZZ_CHECK((memResult == 0) == expectOk);
    if (!expectOk) {
      FUZZ_CHECK(mem.Length == 12345);
      return 0;
    }
    FUZZ_CHECK(mem.Length == static_cast<int32_t>(size));
    FUZZ_CHECK(std::memcmp(mem.Image.data(), data, size) == 0);
    for (size_t i = size; i < mem.Image.size(); ++i)
      FUZZ_CHECK(mem.Image[i] == 0);
    FUZZ_CHECK(mem.Version == (data[kModuleBootVersionOffset] | data[kModuleBootVersionOffset + 1] << 8));
    FUZZ_CHECK(ModuleBootVersionText(mem.Version).size() == 6);
  }
  return 0;
}
