// The user-application download and its files: compiled files refused or
// taken, the download as the simulated drive sees it (order, values, program
// memory, skipped records, the busy time-out), and the variable names of a
// source file.
#include "link/obj_rows.h"
#include "service/plc_update.h"

#include "common/drive_info.h"
#include "common/language.h"
#include "common/var_alias.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/obj_rows.h"
#include "sim/plc_model.h"
#include "tests/support/drive_identity.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using test::Bytes;

constexpr int kRowMaxCurrent = Row::Max_Current;    // a writable parameter, register 0x1011
constexpr int kRowUserLong3 = Row::User_Long_Var_3; // User_Long_Var[3], register 0x0006

struct Rec {
  int32_t group, reg, value;
};

// A compiled file: header line, the records, the end record, the image.
Bytes CompiledFile(const std::vector<Rec> &recs, const std::string &header = "BRENVIK_BIN 1 2 800\n",
                   size_t imageBytes = kPlcImageSize, bool endRecord = true) {
  Bytes f(header.begin(), header.end());
  auto record = [&](int32_t group, int32_t end, int32_t reg, int32_t value) {
    uint8_t r[kPlcRecordSize] = {};
    PutLe<int32_t>(r + 0, group);
    PutLe<int32_t>(r + 4, end);
    std::fill(r + 8, r + 20, 0xEE); // fields the program does not use
    PutLe<int32_t>(r + 20, reg);
    PutLe<int32_t>(r + 28, value);
    f.insert(f.end(), r, r + sizeof r);
  };
  for (const Rec &r : recs)
    record(r.group, 0, r.reg, r.value);
  if (endRecord)
    record(0, kPlcEndMark, 0, 0);
  for (size_t i = 0; i < imageBytes; ++i)
    f.push_back(static_cast<uint8_t>(i * 7 + i / 256));
  return f;
}

PlcFileError Parse(const Bytes &b, PlcCompiledApp &app) {
  return ParsePlcCompiledFile(std::span<const uint8_t>(b.data(), b.size()), app);
}

TEST(PlcCompiledFileTest, AFileIsReadWithItsRecordsCountsAndImage) {
  for (const std::string header : {"BRENVIK_BIN 1 2 78F\n", "VN_QUARLO_K3T_BIN 1 E002 0x78f\r\n",
                                   "BRENVIK_BIN\t1 c002 78F extra\n"}) {
    PlcCompiledApp app;
    const Bytes f = CompiledFile({{0, 0x1011, 700}, {6, 0x0006, -5}, {6, 0x0100, 3}}, header);
    ASSERT_EQ(Parse(f, app), PlcFileError::None) << header;
    EXPECT_EQ(app.AppSize, 0x78Fu);
    ASSERT_EQ(app.RecordCount(), 3);
    EXPECT_EQ(app.UserVarCount, 2);
    EXPECT_EQ(app.Records[1].Register, 0x0006);
    EXPECT_EQ(app.Records[1].Value, -5);
    EXPECT_TRUE(std::equal(app.Image.begin(), app.Image.end(), f.end() - kPlcImageSize));
    EXPECT_EQ(PlcProgressRange(app, true, true), 4346 + 3);
    EXPECT_EQ(PlcProgressRange(app, true, false), 4346 + 2);
    EXPECT_EQ(PlcProgressRange(app, false, true), 4346 + 1);
  }
}

TEST(PlcCompiledFileTest, BadFilesAreRefused) {
  const std::vector<Rec> one{{0, 0x1011, 1}};
  std::vector<Rec> tooMany(kPlcMaxRecords, Rec{0, 0x1011, 1});
  std::vector<Rec> mostAllowed(kPlcMaxRecords - 1, Rec{0, 0x1011, 1});
  const struct {
    const char *what;
    Bytes file;
    PlcFileError error;
  } cases[] = {
      {"format 3", CompiledFile(one, "BRENVIK_BIN 1 3 10\n"), PlcFileError::Numbers},
      {"first number 2", CompiledFile(one, "BRENVIK_BIN 2 2 10\n"), PlcFileError::Numbers},
      {"size not hex", CompiledFile(one, "BRENVIK_BIN 1 2 1G\n"), PlcFileError::Numbers},
      {"size over 32 bits", CompiledFile(one, "BRENVIK_BIN 1 2 123456789\n"), PlcFileError::Numbers},
      {"other magic", CompiledFile(one, "BRENVIK_BIN2 1 2 10\n"), PlcFileError::Magic},
      {"three fields", CompiledFile(one, "BRENVIK_BIN 1 2\n"), PlcFileError::Header},
      {"header over 99 characters",
       CompiledFile(one, "BRENVIK_BIN 1 2 10" + std::string(90, ' ') + "\n"), PlcFileError::Header},
      {"no line end", Bytes{'B', 'R', 'E'}, PlcFileError::Header},
      {"no end record", CompiledFile(one, "BRENVIK_BIN 1 2 10\n", 0, false),
       PlcFileError::NoEndRecord},
      {"half a record", [&] { Bytes b = CompiledFile(one, "BRENVIK_BIN 1 2 10\n", 0, false);
                              b.resize(b.size() + 16, 0);
                              return b; }(), PlcFileError::NoEndRecord},
      {"no end record among 512", CompiledFile(tooMany), PlcFileError::TooManyRecords},
      {"ends inside the image", CompiledFile(one, "BRENVIK_BIN 1 2 10\n", kPlcImageSize - 1),
       PlcFileError::ShortImage},
  };
  for (const auto &c : cases) {
    PlcCompiledApp app;
    app.AppSize = 77;
    EXPECT_EQ(Parse(c.file, app), c.error) << c.what;
    EXPECT_EQ(app.AppSize, 77u) << c.what << ": the result is untouched";
  }
  PlcCompiledApp app;
  EXPECT_EQ(Parse(CompiledFile(mostAllowed), app), PlcFileError::None)
      << "511 records and the end record fill the table";
}

TEST(PlcCompiledFileTest, ARefusedFileKeepsTheApplicationLoadedBefore) {
  test::TempDir dir;
  const std::string good = dir / "good.brenvikobj", bad = dir / "bad.brenvikobj";
  auto write = [](const std::string &path, const Bytes &b) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(b.data()),
                                               static_cast<std::streamsize>(b.size()));
  };
  write(good, CompiledFile({{0, 0x1011, 700}}, "BRENVIK_BIN 1 2 123\n"));
  write(bad, CompiledFile({{6, 6, 1}, {6, 8, 2}}, "BRENVIK_BIN 1 2 456\n", 100));
  uint32_t size = 0;
  ASSERT_FALSE(LoadPlcCompiledFile(good, size));
  EXPECT_EQ(size, 0x123u);
  PlcFileError why{};
  EXPECT_TRUE(LoadPlcCompiledFile(bad, size, &why));
  EXPECT_EQ(why, PlcFileError::ShortImage);
  EXPECT_TRUE(LoadPlcCompiledFile(dir / "missing", size, &why));
  EXPECT_EQ(why, PlcFileError::Open);
  EXPECT_TRUE(PlcAppLoaded);
  EXPECT_EQ(size, 0x123u);
  EXPECT_EQ(PlcApp.AppSize, 0x123u);
  ASSERT_EQ(PlcApp.RecordCount(), 1);
  EXPECT_EQ(PlcApp.UserVarCount, 0);
}

TEST(PlcCompiledFileTest, OnlyWritableParametersAndUserVariablesAreTargets) {
  const struct {
    Rec rec;
    bool taken;
  } cases[] = {
      {{0, 0x1011, 0}, true},    // Max_Current
      {{6, 0x0006, 0}, true},    // User_Long_Var[3]
      {{0, 0x0006, 0}, true},    // a user variable is a writable parameter too
      {{0, 0x5880, 0}, true},    // the application's emergency handler
      {{0, 0x4063, 0}, false},   // flash command register
      {{0, 0x4201, 0}, false},   // System_Reset
      {{0, 0x2300, 0}, false},   // Store_Parameters
      {{0, 0x2302, 0}, false},   // Restore_Parameters
      {{0, 0x5801, 0}, false},   // program memory
      {{0, 0x5800, 0}, false},
      {{0, 0x5910, 0}, false},   // program password
      {{0, 0x40BB, 0}, false},   // read-only
      {{0, 0xFFFF, 0}, false},   // no register
      {{0, 0x7777, 0}, false},   // not in the table
      {{6, 0x1011, 0}, false},   // a variable record naming a parameter
  };
  for (const auto &c : cases) {
    std::string why;
    EXPECT_EQ(PlcRecordRow({c.rec.group, 0, c.rec.reg, c.rec.value}, &why) >= 0, c.taken)
        << std::hex << c.rec.reg << " " << why;
  }
}

// --- The download against the simulated drive -----------------------------------

class PlcDownloadTest : public ::testing::TestWithParam<int> {
protected:
  void SetUp() override {
    ASSERT_TRUE(link.Open(GetParam()));
    steps.phase = [this](const std::u16string &t) { phases.push_back(Utf16ToUtf8(t)); };
    steps.progress = [this](int pos, int range) {
      EXPECT_GE(pos, lastPos) << "progress never goes back";
      EXPECT_LE(pos, range);
      lastPos = pos;
      lastRange = range;
    };
    steps.pause = [this](int ms) { waitedMs += ms; };
    steps.message = [this](const std::u16string &t, MessageKind) {
      messages.push_back(Utf16ToUtf8(t));
    };
    steps.comment = [this](const std::string &c) { comment = c; };
  }

  PlcCompiledApp App(const std::vector<Rec> &recs, const std::string &header = "BRENVIK_BIN 1 2 800\n") {
    PlcCompiledApp app;
    EXPECT_EQ(Parse(CompiledFile(recs, header), app), PlcFileError::None);
    return app;
  }
  // Registers written, in order (function 6 and 16 requests).
  std::vector<int> Writes() const {
    std::vector<int> regs;
    for (const auto &e : link.drive.Journal())
      if (e.function == 6 || e.function == 16)
        regs.push_back(e.reg);
    return regs;
  }

  test::DriveIdentityScope identity;
  test::SimLink link;
  PlcDownloadSteps steps;
  std::vector<std::string> phases, messages;
  std::string comment;
  int lastPos = 0, lastRange = 0, waitedMs = 0;
};

TEST_P(PlcDownloadTest, TheApplicationGoesInInOrderAndUnsafeRecordsAreSkipped) {
  link.models.plc->SetBusyReads(3);
  link.drive.SetStoreReplyDelay(0);
  const std::string text = "Labeller v2";
  link.drive.Objects().SetBytes(Row::Quarlo_Comment, Bytes(text.begin(), text.end()));
  const PlcCompiledApp app = App({
      {0, 0x1011, 1234},        // Max_Current
      {0, 0x4063, 0x2001},      // flash command: skipped
      {0, 0x4201, 0x5AA5},      // reset: skipped
      {0, 0xFFFF, 9},           // no register: skipped
      {6, 0x0006, -77},         // User_Long_Var[3]
      {0, 0x5801, 0},           // program memory: skipped
      {0, 0x7777, 1},           // unknown register: skipped
  });
  const PlcDownloadResult r = DownloadPlcApplication(app, true, true, steps);
  ASSERT_FALSE(r.failed) << (messages.empty() ? "" : messages[0]);
  EXPECT_TRUE(messages.empty());

  EXPECT_EQ(link.drive.Objects().Get(kRowMaxCurrent), 1234u);
  EXPECT_EQ(static_cast<int32_t>(link.drive.Objects().Get(kRowUserLong3)), -77);
  EXPECT_EQ(link.models.plc->Program(), std::vector<uint8_t>(app.Image.begin(), app.Image.end()));
  EXPECT_EQ(link.models.plc->ProgramEnds(), 1);
  EXPECT_EQ(link.drive.Resets(), 1);
  EXPECT_EQ(link.drive.Stores(), 1);
  EXPECT_EQ(link.models.plc->BusyReads(), 3);
  EXPECT_EQ(comment, text);

  ASSERT_EQ(r.skipped.size(), 5u);
  const int skippedRegs[] = {0x4063, 0x4201, 0xFFFF, 0x5801, 0x7777};
  for (size_t i = 0; i < r.skipped.size(); ++i)
    EXPECT_EQ(r.skipped[i].Register, skippedRegs[i]);
  EXPECT_EQ(r.written, 2);
  EXPECT_NE(SkippedRecordsText(r.skipped).find("register 4063H"), std::string::npos);

  // Stop, values, store, image block by block, end pointer, reset.
  std::vector<int> expected = {0x5984, 0x1203, 0x2207, 0x1011, 0x0006, 0x2300, 0x5980, 0x5981};
  for (int b = 0; b < kPlcBlocks; ++b) {
    expected.push_back(0x5800);
    expected.push_back(0x5801);
  }
  expected.push_back(0x5800);
  expected.push_back(0x4201);
  EXPECT_EQ(Writes(), expected);
  std::vector<int> order(kPlcBlocks);
  for (int b = 0; b < kPlcBlocks; ++b)
    order[static_cast<size_t>(b)] = b;
  EXPECT_EQ(link.models.plc->BlockOrder(), order);

  EXPECT_EQ(phases, (std::vector<std::string>{"Connecting", "Sending Parameters", "Sending Variables",
                                              "Sending Application", "Waiting System Reset"}));
  EXPECT_EQ(lastPos, lastRange);
  EXPECT_EQ(lastRange, 4346 + 7);
  // 100 + 100 + 3 x 100 busy + 100 + 128 x 50 + 10 x 100 + 2000 + 20 x 100.
  EXPECT_EQ(waitedMs, 100 + 100 + 300 + 100 + 6400 + 1000 + 2000 + 2000);
}

TEST_P(PlcDownloadTest, WithoutValuesTheApplicationIsStillStoppedStoredAndSent) {
  link.drive.SetStoreReplyDelay(0);
  const PlcCompiledApp app = App({{0, 0x1011, 1234}, {6, 0x0006, -77}});
  const PlcDownloadResult r = DownloadPlcApplication(app, false, false, steps);
  ASSERT_FALSE(r.failed);
  const std::vector<int> w = Writes();
  ASSERT_GE(w.size(), 6u);
  EXPECT_EQ(std::vector<int>(w.begin(), w.begin() + 5),
            (std::vector<int>{0x5984, 0x1203, 0x2207, 0x2300, 0x5980}));
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x1011), 0);
  EXPECT_EQ(std::count(w.begin(), w.end(), 0x0006), 0);
  EXPECT_EQ(link.models.plc->Program(), std::vector<uint8_t>(app.Image.begin(), app.Image.end()));
  EXPECT_EQ(lastRange, 4346);
}

TEST_P(PlcDownloadTest, ADriveThatStaysBusyEndsTheDownloadWithAnError) {
  link.models.plc->SetBusyReads(sim::PlcModel::kForever);
  link.drive.SetStoreReplyDelay(0);
  const PlcDownloadResult r = DownloadPlcApplication(App({}), true, true, steps);
  EXPECT_TRUE(r.failed);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("did not finish storing"), std::string::npos);
  EXPECT_EQ(link.models.plc->BusyReads(), kPlcBusyPolls);
  EXPECT_TRUE(link.models.plc->BlockOrder().empty()) << "no program block after the time-out";
  EXPECT_EQ(link.drive.Resets(), 0);
}

INSTANTIATE_TEST_SUITE_P(Faces, PlcDownloadTest, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 2 ? "Tcp" : "Rtu"; });

// Checks before anything is written, and a refused write of the stop.
class PlcDownloadChecksTest : public PlcDownloadTest {};

TEST_P(PlcDownloadChecksTest, FirmwareAndSizeLimitsAreCheckedBeforeTheApplicationStops) {
  const struct {
    uint16_t firmware;
    int driveCode, hw;
    const char *header;
    int32_t handler; // value of the emergency-handler record
    int expectEntry;
  } cases[] = {
      {0x0250, 66, 0x41, "BRENVIK_BIN 1 2 10\n", 1 << 28, 318},
      {0x0300, 66, 0x41, "BRENVIK_BIN 1 2 10\n", 1 << 28, 191},
      {0x0250, 66, 0x41, "BRENVIK_BIN 1 2 10\n", 0, 191},
      {0x0310, 79, 0x41, "BRENVIK_BIN 1 2 78F\n", 0, 325}, // 1935
      {0x0310, 79, 0x41, "BRENVIK_BIN 1 2 78E\n", 0, 191}, // 1934
      {0x0310, 79, 0x42, "BRENVIK_BIN 1 2 78F\n", 0, 191},
      {0x0310, 103, 0x42, "BRENVIK_BIN 1 2 78F\n", 0, 325},
  };
  // The stop's first write is refused: reaching it shows the checks passed.
  link.drive.InjectFault(test::Refusal(132));
  for (const auto &c : cases) {
    link.drive.Objects().Set(Row::Firmware_Version, c.firmware);
    DriveCode = c.driveCode;
    DriveHwVer = c.hw;
    messages.clear();
    const PlcDownloadResult r =
        DownloadPlcApplication(App({{0, 0x5880, c.handler}}, c.header), true, true, steps);
    EXPECT_TRUE(r.failed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], Utf16ToUtf8(LangText(c.expectEntry)))
        << std::hex << c.firmware << " code " << std::dec << c.driveCode << " " << c.header;
    EXPECT_EQ(FirmwareVersion, c.firmware);
  }
}

INSTANTIATE_TEST_SUITE_P(Rtu, PlcDownloadChecksTest, ::testing::Values(1));

// --- Source file -------------------------------------------------------------------------

std::string Source(const std::string &eol, const std::vector<std::string> &pairs,
                   bool ended = true) {
  std::string s = "BRENVIK PROGRAM" + eol + "V04" + eol + std::string(1200, 'x') + eol + "a" + eol +
                  "b" + eol + "c" + eol + "LD 1" + eol + "ST 2" + eol + "PROGRAM_SECTION_END" + eol;
  for (const std::string &p : pairs)
    s += p + eol;
  if (ended)
    s += "USER_DEFINE_SECTION_END" + eol;
  return s;
}

TEST(PlcSourceTest, NamesAreTakenFromTheirFiveCharacterFields) {
  EXPECT_EQ(ParsePlcVarNameLine("   41   42   43    0"), u"ABC");
  EXPECT_EQ(ParsePlcVarNameLine("00041000420004300000"), u"ABC") << "touching fields";
  EXPECT_EQ(ParsePlcVarNameLine("   41   42"), u"AB") << "the line ends the name";
  EXPECT_EQ(ParsePlcVarNameLine("   41  zz   43"), u"A") << "an unreadable field is 0";
  EXPECT_EQ(ParsePlcVarNameLine(" 4F60 597D"), u"\u4F60\u597D");
  std::string long33;
  for (int i = 0; i < 40; ++i)
    long33 += "   5A";
  EXPECT_EQ(ParsePlcVarNameLine(long33), std::u16string(33, u'Z'));

  for (const std::string eol : {"\n", "\r\n"}) {
    std::vector<PlcUserVarName> names;
    ASSERT_EQ(ParsePlcSource(Source(eol, {"5", "   41   42   43    0", "zz", "   44", "81",
                                          "   45   46"}),
                             names),
              PlcSourceError::None);
    ASSERT_EQ(names.size(), 2u) << "the pair without an id is passed over";
    EXPECT_EQ(names[0].id, 5);
    EXPECT_EQ(names[0].name, u"ABC");
    EXPECT_EQ(names[1].id, 0x81);
    EXPECT_EQ(names[1].name, u"EF");
  }
}

TEST(PlcSourceTest, BadSourcesAreRefusedAndTheNamesKept) {
  const struct {
    std::string text;
    PlcSourceError error;
  } cases[] = {
      {"VN QUARLO PROGRAMS\nV03\n", PlcSourceError::NotRecognized},
      {"", PlcSourceError::NotRecognized},
      {"VN QUARLO PROGRAM\nV05\n", PlcSourceError::Version},
      {"VN QUARLO PROGRAM\nVDL\na\nb\nc\nd\nLD 1\n", PlcSourceError::UnexpectedEnd},
      {Source("\n", {"5", "   41"}, false), PlcSourceError::UnexpectedEnd},
      {Source("\n", {"5"}, false), PlcSourceError::UnexpectedEnd},
  };
  for (const auto &c : cases) {
    std::vector<PlcUserVarName> names{{1, u"kept"}};
    EXPECT_EQ(ParsePlcSource(c.text, names), c.error) << c.text.substr(0, 40);
    EXPECT_EQ(names.size(), 1u);
  }

  test::TempDir dir;
  ResetObjDefaults();
  SetVarAlias(3, u"Before");
  std::vector<std::string> shown;
  auto sink = [&](const std::u16string &t) { shown.push_back(Utf16ToUtf8(t)); };
  std::ofstream(dir / "cut.brenvik") << Source("\n", {"3", "   41", "5"}, false);
  EXPECT_EQ(LoadPlcUserVars(dir / "cut.brenvik", sink), 1);
  EXPECT_EQ(LoadPlcUserVars(dir / "missing.brenvik", sink), 1);
  EXPECT_EQ(shown, (std::vector<std::string>{"Unexpected end of file! Quarlo program corrupted!",
                                             "Unable to load User Application!"}));
  EXPECT_EQ(VarAlias(3), u"Before") << "a refused file changes no name";

  std::ofstream(dir / "ok.brenvik") << Source("\r\n", {"3", "   41   42   43", "999", "   44"});
  EXPECT_EQ(LoadPlcUserVars(dir / "ok.brenvik", sink), 0);
  EXPECT_EQ(VarAlias(3), u"ABC");
  EXPECT_EQ(shown.size(), 2u) << "an id the table lacks is passed over silently";
  ResetObjDefaults();
}

} // namespace
} // namespace tavrin
