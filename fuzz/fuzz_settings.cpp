// The settings file read at start-up: any bytes as the file's contents.
//
// Checks: a file of the record's exact size is taken byte for byte; any other
// file leaves the defaults; the text fields read from it never run past their
// field, whatever bytes (no terminating NUL) the file holds.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "link/settings.h"

#include <cstring>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>

using namespace tavrin;

namespace {
std::string gPath;
Struct_CONFIG gDefaults;

void SetUp() {
  char dir[] = "/tmp/tavrin-fuzz-settings-XXXXXX";
  FUZZ_CHECK(::mkdtemp(dir) != nullptr);
  ::setenv("XDG_DATA_HOME", dir, 1);
  gPath = SettingsFilePath();
  FUZZ_CHECK(gPath.rfind(dir, 0) == 0);
  ::mkdir(gPath.substr(0, gPath.rfind('/')).c_str(), 0700);
  std::memset(&Config, 0, sizeof Config);
  DefaultSettings();
  gDefaults = Config;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (gPath.empty())
    SetUp();
  fuzz::WriteFile(gPath, data, size);

  Config = gDefaults;
  LoadSettings();
  if (size == sizeof(Struct_CONFIG))
    FUZZ_CHECK(std::memcmp(&Config, data, size) == 0);
  else
    FUZZ_CHECK(std::memcmp(&Config, &gDefaults, sizeof Config) == 0);

  FUZZ_CHECK(FieldText(Config.IpAddress).size() <= sizeof Config.IpAddress);
  FUZZ_CHECK(FieldText(Config.FirmwareDir).size() <= sizeof Config.FirmwareDir);
  FUZZ_CHECK(FieldText(Config.SaveDir).size() <= sizeof Config.SaveDir);
  FUZZ_CHECK(FieldText(Config.LoadDir).size() <= sizeof Config.LoadDir);
  FUZZ_CHECK(FieldText(Config.DriveModel).size() <=
             sizeof Config.DriveModel / sizeof Config.DriveModel[0]);
  // Putting a text back always leaves a terminated field.
  SetFieldText(Config.IpAddress, FieldText(Config.IpAddress));
  FUZZ_CHECK(Config.IpAddress[sizeof Config.IpAddress - 1] == '\0');
  return 0;
}
