// Drive flash programming against the simulated drive (Modbus RTU on a
// pseudo-terminal, Modbus TCP on 127.0.0.1, CANopen on the test bus), the
// boot check and its handshake, and the firmware image file.
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/firmware_download.h"
#include "service/firmware_file.h"
#include "service/flash_drive.h"
#include "sim/flash_model.h"
#include "tests/support/can_bus_fixture.h"
#include "tests/support/firmware_files.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using test::Bytes;

// Codes of a test boot loader (not the drive family's).
constexpr BootHandshakeCodes kTestCodes = {0x11112222u, 0x33334444u, {1, 2, 3, 4}};

Bytes ImageFile(int length, const char *tag = "SD90    ", uint16_t checksum = 0xBEEF) {
  return test::TaggedFirmwareFile(static_cast<size_t>(length), tag, checksum);
}

FirmwareImage Parsed(const Bytes &file) {
  FirmwareImage image;
  EXPECT_EQ(ParseFirmwareImage(file.data(), file.size(), image), FirmwareFileResult::Ok);
  return image;
}

// What the drive must hold after a run: every block it was sent, each a
// whole 64 bytes of the buffer (the image, its checksum word, zeros).
Bytes ExpectedFlash(const FirmwareImage &image) {
  const int length = image.Length();
  const int blocks = length / 64 + ((length % 64) / 2 > 0 ? 1 : 0);
  return Bytes(image.Data.begin(), image.Data.begin() + blocks * 64);
}

// The host of a run: waits are recorded, not slept; statuses and errors kept.
struct RecordingHost {
  std::vector<int> waits;
  std::vector<std::string> statuses, errors;
  std::vector<int> progress;
  std::function<void(int)> onWait;
  FlashHost Host() {
    FlashHost h;
    h.Status = [this](const std::string &s) { statuses.push_back(s); };
    h.Progress = [this](int p) { progress.push_back(p); };
    h.Wait = [this](int ms) {
      waits.push_back(ms);
      if (onWait)
        onWait(ms);
    };
    h.Error = [this](const std::string &s) { errors.push_back(s); };
    return h;
  }
};

// --- The cipher and the file ---------------------------------------------------

TEST(TeaEncipherTest, StandardVectors) {
  struct Case {
    uint32_t key[4];
    uint32_t v0, v1, e0, e1;
  } cases[] = {
      {{0, 0, 0, 0}, 0, 0, 0x41EA3A0A, 0x94BAA940},
      {{0x00112233, 0x44556677, 0x8899AABB, 0xCCDDEEFF}, 0x01234567, 0x89ABCDEF, 0x126C6B92,
       0xC0653A3E},
  };
  for (const Case &c : cases) {
    uint32_t v0 = c.v0, v1 = c.v1;
    TeaEncipher(v0, v1, c.key);
    EXPECT_EQ(v0, c.e0);
    EXPECT_EQ(v1, c.e1);
  }
}

TEST(FirmwareFileTest, SizesTagAndChecksum) {
  struct Case {
    size_t size;
    FirmwareFileResult result;
  } cases[] = {
      {9, FirmwareFileResult::TooSmall},        {10, FirmwareFileResult::Ok},
      {kFirmwareImageMax, FirmwareFileResult::Ok}, {kFirmwareImageMax + 1, FirmwareFileResult::TooLarge},
  };
  for (const Case &c : cases) {
    Bytes f(c.size, 0x5A);
    if (c.size >= 8)
      std::copy_n("SD90_41 ", 8, f.end() - 8);
    FirmwareImage image;
    image.FileDriveCode = 77;
    EXPECT_EQ(ParseFirmwareImage(f.data(), f.size(), image), c.result) << c.size;
    if (c.result != FirmwareFileResult::Ok) {
      EXPECT_EQ(image.FileDriveCode, 77) << "a refused file changes nothing";
      continue;
    }
    EXPECT_EQ(image.Length(), static_cast<int>(c.size) - 10);
    EXPECT_EQ(image.FileDriveCode, 0x5A);
    EXPECT_EQ(image.HwCheck, 1);
    EXPECT_EQ(image.HwVersion, 0x41);
    // Nothing of the trailer is in the buffer.
    EXPECT_EQ(image.Data[c.size - 8], 0);
  }

  const FirmwareImage image = Parsed(ImageFile(130, "SD70    ", 0x12AB));
  EXPECT_EQ(image.Checksum, 0x12AB);
  EXPECT_EQ(image.Length(), 130);
  EXPECT_EQ(image.FileDriveCode, 70);

  Bytes wrongTag = ImageFile(64, "SD90   X");
  FirmwareImage untouched;
  EXPECT_EQ(ParseFirmwareImage(wrongTag.data(), wrongTag.size(), untouched), FirmwareFileResult::NoTag);
}

TEST(FirmwareFileTest, LoadRefusesALargeFileAndAMissingOne) {
  test::TempDir dir;
  {
    std::ofstream big(dir / "big.wib", std::ios::binary);
    Bytes f = ImageFile(static_cast<int>(kFirmwareImageMax) - 9);
    big.write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  FirmwareImage image;
  EXPECT_EQ(LoadFirmwareFile(dir / "big.wib", image), FirmwareFileResult::TooLarge);
  EXPECT_EQ(LoadFirmwareFile(dir / "none.wib", image), FirmwareFileResult::CannotOpen);
  {
    std::ofstream ok(dir / "ok.wib", std::ios::binary);
    Bytes f = ImageFile(100);
    ok.write(reinterpret_cast<const char *>(f.data()), static_cast<std::streamsize>(f.size()));
  }
  ASSERT_EQ(LoadFirmwareFile(dir / "ok.wib", image), FirmwareFileResult::Ok);
  EXPECT_EQ(image.Length(), 100);
}

TEST(FirmwareFileTest, NameRules) {
  struct Case {
    const char *name;
    bool asks;
  } questions[] = {
      {"SDX_any_name.wib", false},     // not QOR: never asked
      {"QOR1234.wib", true},           // too short to carry the digit
      {"QOR0123456789C5x.wib", false}, // "C" 14th, "5" 15th
      {"QOR0123456789C7x.wib", true},
      {"QOR01234567894x.wib", false},
      {"QOR01234567897x.wib", true},
  };
  for (const Case &c : questions)
    EXPECT_EQ(FirmwareNameNeedsQuestion(c.name), c.asks) << c.name;

  struct Version {
    const char *name;
    int version;
  } versions[] = {
      {"/fw/SD70_V02_64.wib", 0x0264}, {"/fw/SD70_V02_63.wib", 0x0263},
      {"/fw/SD70_Vx2_64.wib", -1},     {"a.wib", -1},
  };
  for (const Version &v : versions)
    EXPECT_EQ(FirmwareVersionFromName(v.name), v.version) << v.name;
}

TEST(FirmwareFileTest, AcceptanceAndPreErase) {
  FirmwareImage image = Parsed(ImageFile(64, "SD90_41 "));
  struct Case {
    int driveCode, hw;
    bool fits;
  } cases[] = {
      {0x5A, 0x41, true}, {0x5A, 0x42, false}, {0x5B, 0x41, false},
      {140, 0x41, true}, // the boot check decides
      {140, 0x40, false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FirmwareFitsDrive(image, c.driveCode, c.hw), c.fits) << c.driveCode << " " << c.hw;
  EXPECT_EQ(FirmwareMismatchText(0x5A, 0x5B, 0x41),
            "The new firmware has not been designed for the target drive!\nFile Code: 5AH Drive "
            "Code: 5BH HW Ver: 41H");

  EXPECT_TRUE(BootTableRefuses(140, 116));
  EXPECT_FALSE(BootTableRefuses(140, 129));
  EXPECT_TRUE(BootTableRefuses(139, 129));
  EXPECT_FALSE(BootTableRefuses(139, 90));
  EXPECT_TRUE(BootTableRefuses(141, 129));
  EXPECT_FALSE(BootTableRefuses(0x5A, 1));

  EXPECT_TRUE(NeedsPreErase(0x5A, 0));
  EXPECT_FALSE(NeedsPreErase(0x5A, 1 << 10)); // already in the boot loader
  EXPECT_FALSE(NeedsPreErase(0x5B, 0));
}

// --- Modbus ---------------------------------------------------------------------

class FlashModbusTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    link.models.flash->SetCodes(kTestCodes);
    SetDriveType(0x5A41);
    ASSERT_TRUE(link.Open(GetParam()));
  }
  void SetDriveType(uint16_t word) { link.drive.Objects().Set(Row::Drive_Type, word); }
  int Run(const FirmwareImage &image, int driveCode = 0x5A) {
    run.DriveCode = driveCode;
    run.Codes = kTestCodes;
    return FlashDrive(1, image, run, host.Host());
  }
  // Writes of `command` to Store_CMD_Reg the drive received.
  int CommandWrites(uint16_t command) const {
    int n = 0;
    for (const auto &e : link.drive.Journal())
      if (e.function == 16 && e.reg == 0x4063 && e.values.size() == 1 && e.values[0] == command)
        ++n;
    return n;
  }

  test::SimLink link;
  RecordingHost host;
  FlashRun run;
};

TEST_P(FlashModbusTest, ProgrammedBytesEqualTheImageAtTheEdgeLengths) {
  for (int length : {0, 64, 130, 200, 4096}) {
    SCOPED_TRACE(length);
    host = RecordingHost{};
    const FirmwareImage image = Parsed(ImageFile(length));
    ASSERT_EQ(Run(image), kFlashDone);
    EXPECT_EQ(link.models.flash->Programmed(), ExpectedFlash(image));
    EXPECT_TRUE(link.models.flash->Ended());
    EXPECT_FALSE(AbortRetries.load()) << "put back after the run";
  }
  // The last run: preparation for this drive code, the erase 500 ms later.
  const std::vector<uint16_t> cmds = link.models.flash->Commands();
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[cmds.size() - 67], kFlashPrepare);
  EXPECT_EQ(cmds[cmds.size() - 66], kFlashErase);
  EXPECT_EQ(cmds.back(), kFlashEnd);
  EXPECT_EQ(host.waits.front(), 500);
  EXPECT_EQ(host.statuses.front(), kStatusConnecting);
  EXPECT_EQ(host.statuses.back(), "Programming FLASH (63%)");
}

TEST_P(FlashModbusTest, SequenceOfALengthOfZeroAndOf64) {
  const FirmwareImage empty = Parsed(ImageFile(0));
  ASSERT_EQ(Run(empty, 0x10), kFlashDone);
  EXPECT_EQ(link.models.flash->Commands(), (std::vector<uint16_t>{kFlashErase, kFlashEnd}));
  EXPECT_EQ(host.waits, (std::vector<int>{100, 10, 500, 1000}));

  host = RecordingHost{};
  ASSERT_EQ(Run(Parsed(ImageFile(64)), 0x10), kFlashDone);
  EXPECT_EQ(host.waits, (std::vector<int>{100, 10, 10, 500, 1000}));
  EXPECT_EQ(link.models.flash->Blocks(), 1);
  EXPECT_TRUE(host.progress.empty()) << "the last block takes no progress step";
}

TEST_P(FlashModbusTest, NotReadyAfterTheEraseSendsNoBlock) {
  link.models.flash->SetEraseStatus(0x0101);
  EXPECT_EQ(Run(Parsed(ImageFile(130))), kFlashNotReady);
  EXPECT_EQ(link.models.flash->Blocks(), 0);
  EXPECT_EQ(CommandWrites(kFlashBlock), 0);
}

TEST_P(FlashModbusTest, ALostReplyNeverSendsABlockCommandTwice) {
  // The reply to the second block command is lost; the drive did carry it out.
  int blockWaits = 0;
  host.onWait = [&](int ms) {
    if (ms == 10 && ++blockWaits == 2) {
      sim::Fault f;
      f.kind = sim::Fault::LostReply;
      f.firstReg = 0x4063;
      link.drive.InjectFault(f);
    }
  };
  EXPECT_EQ(Run(Parsed(ImageFile(640))), kFlashTransaction);
  EXPECT_EQ(CommandWrites(kFlashBlock), 2);
  EXPECT_EQ(link.models.flash->Blocks(), 2);
  EXPECT_EQ(CommandWrites(kFlashEnd), 0);
  EXPECT_FALSE(AbortRetries.load());
}

TEST_P(FlashModbusTest, SilentDriveEndsBeforeTheErase) {
  link.drive.InjectFault(test::Refusal(Row::Driver_Status));
  EXPECT_EQ(Run(Parsed(ImageFile(64))), kFlashTransaction);
  EXPECT_TRUE(link.models.flash->Commands().empty());
}

TEST_P(FlashModbusTest, BootCheck) {
  const FirmwareImage for116 = Parsed(ImageFile(130, "SD116   "));
  const FirmwareImage for129 = Parsed(ImageFile(130, "SD129   "));

  // The code the dialog read refuses: nothing is erased.
  SetDriveType(140 << 8);
  EXPECT_EQ(Run(for116, 140), kFlashBootRefused);
  EXPECT_EQ(host.errors, (std::vector<std::string>{kMsgIncompatibleBoot}));
  EXPECT_TRUE(link.models.flash->Commands().empty());

  // Without a code, the boot loader's code after the erase refuses.
  host = RecordingHost{};
  EXPECT_EQ(Run(for116, -1), kFlashBootRefused);
  EXPECT_EQ(link.models.flash->Commands(), (std::vector<uint16_t>{kFlashErase}));
  EXPECT_EQ(host.errors.size(), 1u);

  // An image it takes: the handshake runs and passes, programming goes on.
  ASSERT_EQ(Run(for129, 140), kFlashDone);
  EXPECT_EQ(link.models.flash->HandshakesPassed(), 1);
  EXPECT_EQ(link.models.flash->Programmed(), ExpectedFlash(for129));
  EXPECT_TRUE(run.Notes.empty());

  // A handshake step that fails is noted, and programming still goes on.
  link.drive.InjectFault(test::Refusal(Row::User_Long_Var_3));
  ASSERT_EQ(Run(for129, 140), kFlashDone);
  EXPECT_EQ(run.Notes, (std::vector<std::string>{kNoteHandshakeFailed}));
  EXPECT_EQ(link.models.flash->Programmed(), ExpectedFlash(for129));
}

TEST_P(FlashModbusTest, FailedTypeReadAfterTheEraseIsNoted) {
  link.drive.InjectFault(test::Refusal(Row::Drive_Type));
  ASSERT_EQ(Run(Parsed(ImageFile(64)), 0x10), kFlashDone);
  EXPECT_EQ(run.Notes, (std::vector<std::string>{kNoteTypeUnread}));
}

INSTANTIATE_TEST_SUITE_P(Links, FlashModbusTest, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 2 ? "Tcp" : "Rtu"; });

TEST(FlashLogTest, TheHandshakeNeverReachesTheLog) {
  test::TempDir home;
  test::ScopedEnv homeEnv("HOME", home.path());
  test::ScopedEnv config("XDG_CONFIG_HOME", home / "config");
  std::string logText;
  {
    test::SimLink link;
    link.models.flash->SetCodes(kTestCodes);
    link.models.flash->SetChallenge(0xA5A5C3C3u);
    link.drive.Objects().Set(Row::Drive_Type, 140 << 8);
    Config.CommLog = 1;
    ASSERT_TRUE(link.Open(1));
    FlashRun run;
    run.DriveCode = 140;
    run.Codes = kTestCodes;
    RecordingHost host;
    ASSERT_EQ(FlashDrive(1, Parsed(ImageFile(0, "SD129   ")), run, host.Host()), kFlashDone);
    EXPECT_EQ(link.models.flash->HandshakesPassed(), 1);
    CloseCommunication(true);
    std::ifstream in(CommLogPath(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    logText = s.str();
  }
  ASSERT_NE(logText.find("Reg: 0002"), std::string::npos) << "the handshake went through the log";
  EXPECT_EQ(logText.find("11 11 22 22"), std::string::npos);
  EXPECT_EQ(logText.find("33 33 44 44"), std::string::npos);
  EXPECT_EQ(logText.find("A5 A5 C3 C3"), std::string::npos);
}

// --- CANopen --------------------------------------------------------------------

class FlashCanTest : public test::CanNodeTest {
protected:
  void SetUp() override {
    drive.AddBehaviour(flash);
    flash->SetCodes(kTestCodes);
    drive.Objects().Set(Row::Drive_Type, 0x5A41);
    CanNodeTest::SetUp();
    run.Codes = kTestCodes;
  }
  int Run(const FirmwareImage &image, int driveCode = 0x5A) {
    run.DriveCode = driveCode;
    return FlashDrive(1, image, run, host.Host());
  }
  std::shared_ptr<sim::FlashModel> flash = std::make_shared<sim::FlashModel>();
  RecordingHost host;
  FlashRun run;
};

TEST_F(FlashCanTest, ProgrammedBytesEqualTheImageAtTheEdgeLengths) {
  for (int length : {0, 64, 130, 202}) {
    SCOPED_TRACE(length);
    host = RecordingHost{};
    const FirmwareImage image = Parsed(ImageFile(length));
    ASSERT_EQ(Run(image), kFlashDone);
    EXPECT_EQ(flash->Programmed(), ExpectedFlash(image));
    EXPECT_TRUE(flash->Ended());
    EXPECT_EQ(host.waits.back(), 3000);
  }
  // No preparation command over CAN, whatever the drive code.
  EXPECT_EQ(flash->Commands().front(), kFlashErase);
  EXPECT_EQ(SdoTimeout.load(), 500) << "the erase's long time-out is put back";
}

TEST_F(FlashCanTest, BootCheckRefusesBeforeTheEraseAndTheHandshakePasses) {
  drive.Objects().Set(Row::Drive_Type, 140 << 8);
  EXPECT_EQ(Run(Parsed(ImageFile(64, "SD116   ")), 140), kFlashBootRefused);
  EXPECT_TRUE(flash->Commands().empty());
  const FirmwareImage image = Parsed(ImageFile(130, "SD129   "));
  ASSERT_EQ(Run(image, 140), kFlashDone);
  EXPECT_EQ(flash->HandshakesPassed(), 1);
  EXPECT_EQ(flash->Programmed(), ExpectedFlash(image));
}

TEST_F(FlashCanTest, ThePreEraseGoesToTheNodeWithoutAQuestion) {
  test::TempDir dir;
  const std::string path = dir / "SD90.wib";
  const Bytes file = ImageFile(130);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(file.data()), static_cast<std::streamsize>(file.size()));
  FirmwareDialogHost h;
  h.Flash = host.Host();
  std::vector<std::string> questions;
  h.Ask = [&](const std::string &q) {
    questions.push_back(q);
    return true;
  };
  FirmwareDialogState state;
  ASSERT_TRUE(OpenFirmwareFile(path, state, h));
  ASSERT_EQ(StartFirmwareDownload(1, state, h), kFlashDone);
  EXPECT_TRUE(questions.empty());
  // The node's own erase, 500 ms, then the run's.
  const std::vector<uint16_t> commands = flash->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kFlashErase), 2);
  EXPECT_EQ(host.waits.front(), 500);
  EXPECT_EQ(flash->Programmed(), ExpectedFlash(Parsed(file)));
}

TEST_F(FlashCanTest, ALostReplyNeverSendsABlockCommandTwice) {
  // Block 2: the initiate and ten segments, then its command, whose reply
  // comes only after the time-out.
  int blockWaits = 0;
  host.onWait = [&](int ms) {
    if (ms == 10 && ++blockWaits == 1)
      node.InjectDelay(SdoTimeout.load() + 500, 1, 11);
  };
  EXPECT_EQ(Run(Parsed(ImageFile(640))), kFlashTransaction);
  const std::vector<uint16_t> commands = flash->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), kFlashBlock), 2);
  EXPECT_EQ(flash->Blocks(), 2);
  EXPECT_FALSE(AbortRetries.load());
}

TEST_F(FlashCanTest, NotReadyAfterTheEraseSendsNoBlock) {
  flash->SetEraseStatus(0x0101);
  EXPECT_EQ(Run(Parsed(ImageFile(130))), kFlashNotReady);
  EXPECT_EQ(flash->Blocks(), 0);
}

} // namespace
} // namespace tavrin

// --- The dialog's sequence ----------------------------------------------------------

namespace tavrin {
namespace {

class FirmwareStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    link.models.flash->SetCodes(kTestCodes);
    link.drive.Objects().Set(Row::Drive_Type, 0x5A41);
    ASSERT_TRUE(link.Open(1));
    h.Flash = flashHost.Host();
    h.Message = [this](const std::string &t, MessageIcon) { messages.push_back(t); };
    h.Ask = [this](const std::string &t) {
      questions.push_back(t);
      return answer;
    };
  }
  std::string Write(const std::string &name, const Bytes &bytes) {
    const std::string path = dir / name;
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  int BroadcastErases() const {
    int n = 0;
    for (const auto &e : link.drive.Journal())
      if (e.unit == 0 && e.reg == 0x4063 && e.outcome == sim::Outcome::Broadcast)
        ++n;
    return n;
  }

  test::TempDir dir;
  test::SimLink link;
  RecordingHost flashHost;
  FirmwareDialogHost h;
  FirmwareDialogState state;
  std::vector<std::string> messages, questions;
  bool answer = true;
};

TEST_F(FirmwareStartTest, TheBroadcastEraseIsAskedForAndTheFileOnDiskIsProgrammed) {
  const std::string path = Write("SD90.wib", ImageFile(130));
  ASSERT_TRUE(OpenFirmwareFile(path, state, h));
  EXPECT_EQ(FieldText(Config.FirmwareDir), dir.path());

  answer = false;
  EXPECT_EQ(StartFirmwareDownload(1, state, h), -1);
  EXPECT_EQ(questions, (std::vector<std::string>{kMsgBroadcastErase}));
  EXPECT_EQ(BroadcastErases(), 0);
  EXPECT_TRUE(link.models.flash->Commands().empty());

  // The file changed on disk after Open: the new bytes are programmed.
  Write("SD90.wib", ImageFile(200));
  answer = true;
  ASSERT_EQ(StartFirmwareDownload(1, state, h), kFlashDone);
  EXPECT_EQ(BroadcastErases(), 1);
  EXPECT_EQ(link.models.flash->Programmed(), ExpectedFlash(Parsed(ImageFile(200))));
  EXPECT_EQ(messages.back(), kMsgDownloadDone);
  EXPECT_EQ(flashHost.statuses.back(), kStatusCompleted);

  // A drive already in its boot loader gets no broadcast.
  link.drive.Objects().Set(Row::Driver_Status, 1 << 10);
  questions.clear();
  ASSERT_EQ(StartFirmwareDownload(1, state, h), kFlashDone);
  EXPECT_TRUE(questions.empty());
  EXPECT_EQ(BroadcastErases(), 1);
}

TEST_F(FirmwareStartTest, RefusalsSendNothingToTheFlash) {
  struct Case {
    const char *name;
    Bytes file;
    const char *openMessage; // nullptr: Open takes it
    const char *startMessage;
    uint16_t driveType = 0x5A41;
  } cases[] = {
      {"SD91.wib", ImageFile(64, "SD91_43 "), nullptr,
       "The new firmware has not been designed for the target drive!\nFile Code: 5BH Drive Code: "
       "5AH HW Ver: 41H"},
      {"bad.wib", ImageFile(64, "NOTATAG "), kMsgNotValidBinary, nullptr},
      {"SD70_V02_63.wib", ImageFile(64, "SD70    "), kMsgFirmwareTooOld, nullptr},
      {"small.wib", Bytes(9, 1), kMsgNotValidBinary, nullptr},
      // The hardware version is that of the node programmed (0x41), not of
      // the connected one.
      {"SD147.wib", ImageFile(64, "SD147_48"), nullptr,
       "The new firmware has not been designed for the target drive!\nFile Code: 93H Drive Code: "
       "93H HW Ver: 41H",
       0x9341},
  };
  ActiveNodeId = 7;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    link.drive.Objects().Set(Row::Drive_Type, c.driveType);
    const bool opened = OpenFirmwareFile(Write(c.name, c.file), state, h);
    EXPECT_EQ(opened, c.openMessage == nullptr);
    if (!opened) {
      EXPECT_EQ(messages, (std::vector<std::string>{c.openMessage}));
      EXPECT_FALSE(state.Loaded);
      messages.clear();
      EXPECT_EQ(StartFirmwareDownload(1, state, h), -1);
      EXPECT_EQ(messages, (std::vector<std::string>{kMsgLoadFirmwareFirst}));
      continue;
    }
    EXPECT_EQ(StartFirmwareDownload(1, state, h), -1);
    EXPECT_EQ(messages, (std::vector<std::string>{c.startMessage}));
  }
  EXPECT_TRUE(link.models.flash->Commands().empty());
  EXPECT_EQ(BroadcastErases(), 0);
  ActiveNodeId = 1;

  // A silent drive.
  ASSERT_TRUE(OpenFirmwareFile(Write("SD90.wib", ImageFile(64)), state, h));
  link.drive.InjectFault(test::Refusal(Row::Driver_Status));
  messages.clear();
  EXPECT_EQ(StartFirmwareDownload(1, state, h), -1);
  EXPECT_EQ(messages, (std::vector<std::string>{kMsgNoConnection}));
}

} // namespace
} // namespace tavrin
