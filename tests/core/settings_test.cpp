// The settings file: exact size or defaults, byte-for-byte fields, safe saves.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <vector>

#include "link/settings.h"
#include "tests/support/temp_dir.h"

using namespace tavrin;
namespace fs = std::filesystem;

namespace {
// Runs the settings load, save and default functions against a file in a temporary data folder.
// The tests put bytes on disk or values in the global Config, call the code and compare the two
// sides. Config is shared by the whole test program, so it is zeroed before and after each test,
// and some tests zero it again before a second load so that old values can't pass for loaded ones.
class SettingsFile : public ::testing::Test {
protected:
  // Members are initialised in this order, and each one below uses one above it: the environment
  // and folder need the directory, the file needs the folder.
  test::TempDir dir;
  test::ScopedEnv env{"XDG_DATA_HOME", dir.path()};
  std::string folder = dir / "Vorn";
  std::string file = folder + "/TAVRIN.CFG";

  void SetUp() override { std::memset(&Config, 0, sizeof Config); }
  void TearDown() override { std::memset(&Config, 0, sizeof Config); }

  // The folder is made first because an output stream creates a file but not its directory. The
  // temporary stream closes at the end of the statement, so the bytes are on disk on return.
  void WriteFile(const std::vector<uint8_t> &bytes) {
    fs::create_directories(folder);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<uint8_t> ReadFile() {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Needs a zeroed Config beforehand: ConfigCode and SaveDir are expected empty here, yet
  // DefaultSettings leaves both as they were.
  static void ExpectDefaults() {
    EXPECT_EQ(Config.Interface, 0);
    EXPECT_EQ(Config.ComPort, 0);
    EXPECT_EQ(Config.BaudIndex, 4);
    EXPECT_EQ(Config.CanBoard, 0);
    EXPECT_EQ(Config.CanBitRate, 2);
    EXPECT_EQ(FieldText(Config.IpAddress), "90.0.0.254");
    EXPECT_EQ(Config.TcpPort, 502);
    EXPECT_EQ(Config.NodeId, 1);
    EXPECT_EQ(Config.CheckUpdates, 1);
    EXPECT_EQ(Config.Theme, 0);
    EXPECT_EQ(Config.Language, 0);
    EXPECT_EQ(Config.DiscardEcho, 0);
    EXPECT_EQ(Config.ConfigCode, 0);
    EXPECT_TRUE(FieldText(Config.DriveModel).empty());
    EXPECT_TRUE(FieldText(Config.FirmwareDir).empty());
    EXPECT_TRUE(FieldText(Config.SaveDir).empty());
    EXPECT_TRUE(FieldText(Config.LoadDir).empty());
    EXPECT_TRUE(FieldText(Config.StepperMotor).empty());
    EXPECT_TRUE(FieldText(Config.BldcMotor).empty());
    EXPECT_TRUE(FieldText(Config.BlacMotor).empty());
  }
};
} // namespace

TEST_F(SettingsFile, PathIsUnderTheDataFolder) {
  EXPECT_EQ(SettingsFilePath(), file);
}

TEST_F(SettingsFile, MissingFileGivesDefaults) {
  LoadSettings();
  ExpectDefaults();
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(SettingsFile, WrongSizeGivesDefaultsLeavesFileAndNextSaveWrites1320) {
  // An empty file and the two sizes next to 1320, one byte short and one byte over.
  for (size_t size : {size_t{0}, size_t{1319}, size_t{1321}}) {
    std::vector<uint8_t> bytes(size, 0x55);
    WriteFile(bytes);
    // The previous pass left the defaults in Config; without this clear, later passes would
    // succeed even if the load did nothing.
    std::memset(&Config, 0, sizeof Config);
    LoadSettings();
    ExpectDefaults();
    EXPECT_EQ(fs::file_size(file), size) << "the odd file stays as it is on disk";
    ASSERT_TRUE(SaveSettings());
    EXPECT_EQ(fs::file_size(file), 1320u);
  }
}

TEST_F(SettingsFile, DefaultsLeaveFieldsWithoutADefault) {
  Config.CanLine = 3;
  Config.CommLog = 1;
  Config.ConfigCode = 77;
  SetFieldText(Config.SaveDir, std::string("/tmp/x"));
  DefaultSettings();
  EXPECT_EQ(Config.CanLine, 3);
  EXPECT_EQ(Config.CommLog, 1);
  EXPECT_EQ(Config.ConfigCode, 77);
  EXPECT_EQ(FieldText(Config.SaveDir), "/tmp/x");
  EXPECT_EQ(Config.NodeId, 1);
}

TEST_F(SettingsFile, FieldsAreReadBackByteForByteAtTheirOffsets) {
  std::vector<uint8_t> bytes(1320, 0);
  // Copying with memcpy lets a value go to an offset of any alignment.
  auto put32 = [&](size_t off, uint32_t v) { std::memcpy(&bytes[off], &v, 4); };
  put32(0x000, 2);
  put32(0x008, 6);
  put32(0x010, 3);
  bytes[0x018] = 1; // CommLog: no window sets it, only a file does
  std::memcpy(&bytes[0x019], "127.0.0.1", 9);
  std::memcpy(&bytes[0x12D], "/home/u/params", 14);
  put32(0x334, 42);
  bytes[0x338] = 1;
  // The array size includes the terminator, so six 16-bit units, 12 bytes, are copied.
  const char16_t model[] = u"DMX-4";
  std::memcpy(&bytes[0x33A], model, sizeof model);
  put32(0x3A0, 1502);
  put32(0x3AC, 2);
  put32(0x3C4, 1);
  const char16_t motor[] = u"Motor \u6B65";
  std::memcpy(&bytes[0x4C8], motor, sizeof motor);
  WriteFile(bytes);

  LoadSettings();
  EXPECT_EQ(Config.Interface, 2);
  EXPECT_EQ(Config.BaudIndex, 6);
  EXPECT_EQ(Config.CanLine, 3);
  EXPECT_EQ(Config.CommLog, 1);
  EXPECT_EQ(FieldText(Config.IpAddress), "127.0.0.1");
  EXPECT_EQ(FieldText(Config.SaveDir), "/home/u/params");
  EXPECT_EQ(Config.NodeId, 42);
  EXPECT_EQ(Config.DiscardEcho, 1);
  EXPECT_EQ(FieldText(Config.DriveModel), u"DMX-4");
  EXPECT_EQ(Config.TcpPort, 1502);
  EXPECT_EQ(Config.Language, 2);
  EXPECT_EQ(Config.RefreshWatchData, 1);
  EXPECT_EQ(FieldText(Config.BlacMotor), std::u16string(u"Motor \u6B65"));

  // The byte comparison also covers the parts of the file that no field check above looks at.
  ASSERT_TRUE(SaveSettings());
  EXPECT_EQ(ReadFile(), bytes) << "a load then a save gives the same bytes back";
}

TEST_F(SettingsFile, UnterminatedTextsAreBoundedByTheirField) {
  std::vector<uint8_t> bytes(1320, 'A'); // no NUL anywhere
  WriteFile(bytes);
  LoadSettings();
  // With no terminator, the text ends at the field's 20 bytes and does not run on into the next
  // field.
  EXPECT_EQ(FieldText(Config.IpAddress), std::string(20, 'A'));
  EXPECT_EQ(FieldText(Config.LoadDir), std::string(256, 'A'));
  EXPECT_EQ(FieldText(Config.DriveModel).size(), 49u);

  // Setting a text, unlike loading one, reserves the last place for the terminator: 50 characters
  // are cut to 19.
  SetFieldText(Config.IpAddress, std::string(50, 'x'));
  EXPECT_EQ(FieldText(Config.IpAddress), std::string(19, 'x'));
  EXPECT_EQ(Config.IpAddress[19], '\0');
}

TEST_F(SettingsFile, SaveCreatesTheFolder) {
  ASSERT_FALSE(fs::exists(folder));
  DefaultSettings();
  ASSERT_TRUE(SaveSettings());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::file_size(file), 1320u);
  std::memset(&Config, 0, sizeof Config);
  LoadSettings();
  ExpectDefaults();
}

TEST_F(SettingsFile, FailedSaveKeepsThePreviousFile) {
  DefaultSettings();
  Config.NodeId = 7;
  ASSERT_TRUE(SaveSettings());
  const std::vector<uint8_t> before = ReadFile();

  Config.NodeId = 9;
  // The write itself fails half way (a file-size limit stands in for a full
  // disk; it binds root too): the old file must survive untouched.
  struct rlimit old {};
  getrlimit(RLIMIT_FSIZE, &old);
  // Going over the file-size limit raises SIGXFSZ, which ends the process by default. Ignored, it
  // turns into an ordinary write error.
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered; the hard limit stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 100;
  setrlimit(RLIMIT_FSIZE, &small);
  const bool saved = SaveSettings();
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved);
  EXPECT_EQ(ReadFile(), before);
  for (const auto &e : fs::directory_iterator(folder))
    EXPECT_EQ(e.path().filename(), "TAVRIN.CFG") << "no temporary file left behind";
  // Config still holds 9 and the default is 1, so a 7 after the load can only come from the
  // surviving file.
  std::memset(&Config, 0, sizeof Config);
  LoadSettings();
  EXPECT_EQ(Config.NodeId, 7);
}
