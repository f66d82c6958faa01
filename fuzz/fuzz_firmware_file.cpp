// The drive firmware image file: the bytes are the file.
//
// Checks: the file reader and the in-memory reader agree; a file is taken
// exactly when it has 10 bytes to 1 MiB and its last 8 bytes are a tag of
// the table; what is taken holds the body in file order with zeros behind
// it, the checksum word and the length to program without that word; a
// refused file leaves the image as it was, the dialog's Open forgets it, and
// its Start then sends nothing.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "link/link_state.h"
#include "service/firmware_download.h"
#include "service/firmware_file.h"

#include <cstring>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzz::ScratchDir("firmware");
  // A name that carries a version, so that drive-code-70 tags load too.
  const std::string path = dir + "/SD70_V02_64.wib";

  static FirmwareImage mem; // reused: a refusal must leave it as it was
  mem.FileDriveCode = 12345;
  mem.LastWordIndex = 777;
  const FirmwareFileResult memResult = ParseFirmwareImage(data, size, mem);

  fuzz::WriteFile(path, data, size);
  FirmwareImage disk;
  const FirmwareFileResult diskResult = LoadFirmwareFile(path, disk);
  FUZZ_CHECK(memResult == diskResult);

  const bool expectOk = size >= kFirmwareFileMin && size <= kFirmwareImageMax &&
                        MatchFirmwareTrailer(data + size - kTrailerBytes) != nullptr;
  FUZZ_CHECK((memResult == FirmwareFileResult::Ok) == expectOk);
  if (!expectOk) {
    FUZZ_CHECK(mem.FileDriveCode == 12345 && mem.LastWordIndex == 777);
  } else {
    const size_t body = size - kTrailerBytes;
    FUZZ_CHECK(mem.Data.size() == kFirmwareBufferBytes);
    FUZZ_CHECK(std::memcmp(mem.Data.data(), data, body) == 0);
    for (size_t i = body; i < mem.Data.size(); ++i)
      FUZZ_CHECK(mem.Data[i] == 0);
    FUZZ_CHECK(mem.Length() == static_cast<int32_t>((body / 2 - 1) * 2));
    const size_t ck = (body / 2 - 1) * 2;
    FUZZ_CHECK(mem.Checksum == (data[ck] | data[ck + 1] << 8));
    const FirmwareTagRow *row = MatchFirmwareTrailer(data + body);
    FUZZ_CHECK(mem.FileDriveCode == row->DriveCode && mem.HwCheck == row->HwCheck &&
               mem.HwVersion == row->HwVersion);
    FUZZ_CHECK(std::memcmp(disk.Data.data(), mem.Data.data(), mem.Data.size()) == 0);
  }

  FirmwareDialogState state;
  FirmwareDialogHost host;
  const bool opened = OpenFirmwareFile(path, state, host);
  FUZZ_CHECK(opened == state.Loaded);
  FUZZ_CHECK(!opened || expectOk);
  if (!opened) {
    const int32_t sent = CommTxCount.load();
    FUZZ_CHECK(StartFirmwareDownload(1, state, host) == -1);
    FUZZ_CHECK(CommTxCount.load() == sent);
  }
  return 0;
}
