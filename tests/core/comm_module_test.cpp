// The communication module at address 128 beside the drive on one simulated
// serial line: the read texts per kind, the alias, the module files, the
// programming of firmware and boot, and the EEPROM restore.
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "service/comm_module.h"
#include "service/guard_codes.h"
#include "tests/support/firmware_files.h"
#include "tests/support/module_link.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

using test::Bytes;

class CommModuleTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(ml.Open()); }
  test::ModuleLink ml;
};

TEST_F(CommModuleTest, ReadTextsPerKind) {
  // A newer EtherCAT module with its internal communication up.
  ModulePageView v = ReadCommModule();
  EXPECT_EQ(v.Message, "");
  EXPECT_EQ(ModuleReadFailed, 0);
  EXPECT_EQ(ModuleKind, 2);
  EXPECT_EQ(*v.FwText, "CM2-EC Fw C123 V00 r12");
  EXPECT_EQ(*v.FwChecksum, "1A2BH");
  EXPECT_EQ(*v.EthStatus, "Operational");
  EXPECT_EQ(*v.AlStatusCode, "0000H");
  EXPECT_EQ(*v.StationAddress, "1001");
  EXPECT_EQ(*v.StationAlias, "7");
  EXPECT_EQ(*v.BootText, "CM2-EC Boot V01 r05");
  EXPECT_FALSE(*v.ShowBootChecksum);
  EXPECT_TRUE(*v.ShowEeDefault && *v.ShowAlias && *v.ShowDebug);

  // Internal communication missing; then a kind that forces the word.
  ml.module_model->SetWord(0);
  v = ReadCommModule();
  EXPECT_EQ(*v.EthStatus, "Internal Missing Communication!");
  EXPECT_TRUE(*v.EthStatusRed);
  ml.module_model->SetCode(100);
  v = ReadCommModule();
  EXPECT_EQ(ModuleKind, 12);
  EXPECT_EQ(*v.EthStatus, "Operational") << "kind 12 forces the internal communication bit";

  // A Modbus TCP firmware shows the counters in place of the status.
  ml.module_model->SetCode(57);
  ml.module_model->SetWord(1 << 21);
  ml.module_model->SetFirmware(0x0812, 0x0103, 0xFFFF);
  ml.module.Objects().SetRegs(0x0000, {0, 12, 0, 0, 0, 34, 0, 1});
  v = ReadCommModule();
  EXPECT_FALSE(v.EthStatus.has_value());
  EXPECT_EQ(*v.TcpRead, "12");
  EXPECT_EQ(*v.TcpWrite, "34");
  EXPECT_EQ(*v.TcpWriteErrors, "1");

  // No firmware: "<< Missing >>", the boot still read.
  ml.module_model->SetWord(kModuleNoFirmware);
  v = ReadCommModule();
  EXPECT_EQ(*v.FwText, "<< Missing >>");
  EXPECT_TRUE(v.HideTcpGroup);
  EXPECT_FALSE(*v.ShowAlias || *v.ShowEeDefault || *v.ShowDebug);
  EXPECT_TRUE(v.BootText.has_value());
  EXPECT_EQ(ModuleReadFailed, 0);

  // An unknown code stops before any text.
  ml.module_model->SetCode(99);
  v = ReadCommModule();
  EXPECT_EQ(v.Message, "Unrecognized communication module!");
  EXPECT_FALSE(v.FwText.has_value());
  EXPECT_EQ(ModuleReadFailed, 1);
}

TEST_F(CommModuleTest, OlderKindTextsAreBoundedByTheirField) {
  // 32 characters of firmware name and no NUL at all.
  ml.module_model->SetOlderKind(std::string(32, 'F'), "ETH-BOOT-1234567", 0xCAFE);
  ml.module_model->SetWord(1 << 21);
  ModulePageView v = ReadCommModule();
  EXPECT_EQ(v.Message, "");
  EXPECT_EQ(ModuleKind, kOlderModuleKind);
  EXPECT_EQ(*v.FwText, std::string(32, 'F'));
  EXPECT_EQ(*v.BootText, "ETH-BOOT-1234567");
  EXPECT_EQ(*v.BootChecksum, "CAFEH");
  EXPECT_TRUE(*v.ShowBootChecksum);
  EXPECT_FALSE(v.StationAlias.has_value());

  ml.module_model->SetOlderKind("FW", "XYZ", 1);
  v = ReadCommModule();
  EXPECT_EQ(v.Message, "The Communication Module detected is not an EtherCAT Communication Module!");
  EXPECT_EQ(ModuleReadFailed, 1);
}

TEST_F(CommModuleTest, RefusedOverModbusTcpAndSilentModule) {
  Config.Interface = 2;
  EXPECT_EQ(ReadCommModule().Message,
            "Cannot access the Ethernet module from Modbus TCP. Use Service Serial Interface "
            "connection instead!");
  // The EEPROM restore goes over the serial line only, like the read.
  EXPECT_NE(ModuleLinkRefusal(true), "");
  Config.Interface = 3;
  EXPECT_EQ(ModuleLinkRefusal(false), "");
  EXPECT_NE(ModuleLinkRefusal(true), "");
  Config.Interface = 1;
  EXPECT_EQ(ModuleLinkRefusal(true), "");
  ml.module.InjectFault(test::Refusal(Row::Driver_Status));
  EXPECT_EQ(ReadCommModule().Message, "Unable to communicate with Communication Module!");
}

TEST(CommModuleRules, AliasFilterFitAndDigit) {
  struct Alias {
    const char *text;
    std::optional<int> value;
  } aliases[] = {{"0", 0}, {" 65535 ", 65535}, {"65536", std::nullopt}, {"-1", std::nullopt},
                 {"", std::nullopt}, {"12a", std::nullopt}, {"0x10", std::nullopt}};
  for (const Alias &a : aliases)
    EXPECT_EQ(ParseStationAlias(a.text), a.value) << a.text;

  EXPECT_EQ(ModuleFirmwareFilterIndex(5), 1);
  EXPECT_EQ(ModuleFirmwareFilterIndex(8), 2);
  EXPECT_EQ(ModuleFirmwareFilterIndex(11), 3);
  EXPECT_EQ(ModuleFirmwareFilterIndex(1), 0);

  EXPECT_TRUE(ModuleFileFits(2, 1));
  EXPECT_FALSE(ModuleFileFits(2, 2));
  EXPECT_TRUE(ModuleFileFits(3, 21));
  EXPECT_FALSE(ModuleFileFits(3, 11));
  EXPECT_TRUE(ModuleFileFits(0, 11));
  EXPECT_FALSE(ModuleFileFits(-1, 11));

  // Characters 14 and 17 of "ZYQ71XP_FW_CF?_V?.wib".
  struct Digit {
    char c14, c17;
    int digit;
  } digits[] = {{'4', '6', 6}, {'4', 'x', 4}, {'4', '0', 4}, {'x', 'x', 0}, {'x', '2', 2}};
  for (const Digit &d : digits) {
    const std::string name = std::string("ZYQ71XP_FW_CF") + d.c14 + "_V" + d.c17 + ".wib";
    ASSERT_EQ(name[13], d.c14);
    ASSERT_EQ(name[16], d.c17);
    EXPECT_EQ(ModuleConfigDigit(name), d.digit) << name;
  }
  EXPECT_EQ(ModuleConfigDigit("short"), 0);

  EXPECT_EQ(EcatStateName(0x14), "Safe Operational");
  EXPECT_EQ(EcatStateName(3), "Other");
}

TEST(CommModuleFiles, FirmwareAndBootFormats) {
  struct Case {
    size_t size;
    const char *trailer;
    int result, kind;
  } cases[] = {
      {9, "ZYQ71XP ", 1, -1},       {10, "ZYQ71XP ", 0, 3},        {74, "NUV38   ", 0, 2},
      {74, "XOT52   ", 0, 0},       {74, "XOT52  X", 1, -1},       {kModuleImageMax, "ZYQ71XP ", 0, 3},
      {kModuleImageMax + 1, "ZYQ71XP ", 1, -1},
  };
  for (const Case &c : cases) {
    Bytes f = test::TaggedFirmwareFile(c.size >= 10 ? c.size - 10 : 0, c.trailer, 0x1234);
    f.resize(c.size);
    if (c.size >= 8)
      std::copy_n(c.trailer, 8, f.end() - 8);
    ModuleFirmwareFile file;
    file.FileKind = 77;
    EXPECT_EQ(ParseModuleFirmware(f.data(), f.size(), file), c.result) << c.size;
    EXPECT_EQ(file.FileKind, c.result == 0 ? c.kind : 77) << "a refused file changes nothing";
    if (c.result == 0) {
      EXPECT_EQ(file.Length, static_cast<int>(c.size) - 10);
    }
  }

  Bytes boot(0x4000, 0xAA);
  boot[0x3FFC] = 0x12;
  boot[0x3FFD] = 0x01;
  ModuleBootFile b;
  ASSERT_EQ(ParseModuleBoot(boot.data(), boot.size(), b), 0);
  EXPECT_EQ(ModuleBootVersionText(b.Version), "V01r12");
  EXPECT_EQ(ModuleBootVersionText(0), "V00r00");
  EXPECT_NE(ParseModuleBoot(boot.data(), 0x3FFD, b), 0) << "no room for the version word";
  Bytes big(kModuleBootMax + 1, 0);
  EXPECT_NE(ParseModuleBoot(big.data(), big.size(), b), 0);
}

TEST_F(CommModuleTest, ProgrammingFirmwareAndBoot) {
  struct Case {
    int32_t length;
    std::vector<uint16_t> words; // words carried by each block
  } cases[] = {
      {128, {32, 32}}, // a multiple of 64: the last block is full
      {65, {32}},      // the last block of 0 words is left out
      {133, {32, 32, 2}},
  };
  ml.module_model->SetReadyOnErase(2); // the erase is confirmed at the second try
  ModuleHost quick;
  quick.Flash.Wait = [](int) {};
  long erases = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.length);
    Bytes image(static_cast<size_t>(c.length) + 64, 0);
    for (int32_t i = 0; i < c.length; ++i)
      image[static_cast<size_t>(i)] = static_cast<uint8_t>(i ^ 0x5C);
    std::vector<int> waits;
    ModuleHost host;
    host.Flash.Wait = [&](int ms) { waits.push_back(ms); };
    ASSERT_EQ(ProgramModule(image.data(), c.length, false, host), kModuleDone);
    const auto fw = ml.module_model->Firmware();
    EXPECT_EQ(fw.wordsPerBlock, c.words);
    EXPECT_EQ(fw.image, Bytes(image.begin(), image.begin() + (c.length / 2) * 2));
    EXPECT_EQ(fw.length, static_cast<uint32_t>(c.length));
    EXPECT_TRUE(fw.ended);
    erases += 2;
    EXPECT_EQ(std::count(fw.commands.begin(), fw.commands.end(), 0x0101), erases);
    EXPECT_EQ(waits.front(), 500);
    EXPECT_FALSE(AbortRetries.load());
  }

  Bytes boot(0x4000 + 64, 0x11);
  ASSERT_EQ(ProgramModule(boot.data(), 0x4000, true, quick), kModuleDone);
  const auto b = ml.module_model->Boot();
  EXPECT_EQ(b.image.size(), 0x4000u);
  EXPECT_EQ(b.commands.front(), 0x8001);
  EXPECT_EQ(b.commands.back(), 0x8000);

  ml.module_model->SetReadyOnErase(0);
  EXPECT_EQ(ProgramModule(boot.data(), 0x4000, true, quick), kModuleNotErased);
}

TEST_F(CommModuleTest, ALostReplyEndsTheRunWithoutResending) {
  Bytes image(640 + 64, 0x22);
  int blockWaits = 0;
  ModuleHost host;
  host.Flash.Wait = [&](int ms) {
    if (ms == 2 && ++blockWaits == 4) { // after the second block
      sim::Fault f;
      f.kind = sim::Fault::LostReply;
      f.firstReg = 0x4063;
      ml.module.InjectFault(f);
    }
  };
  EXPECT_EQ(ProgramModule(image.data(), 640, false, host), kModuleTransaction);
  // The third block's command was carried out, its reply lost, and it was
  // not sent again.
  const auto fw = ml.module_model->Firmware();
  EXPECT_EQ(fw.wordsPerBlock.size(), 3u);
  EXPECT_EQ(std::count(fw.commands.begin(), fw.commands.end(), 0x0102), 3);
}

TEST_F(CommModuleTest, EepromRestoreByKind) {
  std::vector<int> waits;
  EXPECT_FALSE(RestoreModuleEeprom(2, 0x5A, [&](int ms) { waits.push_back(ms); }));
  EXPECT_EQ(ml.module_model->SignatureRestores(), 1);
  EXPECT_TRUE(waits.empty());
  EXPECT_FALSE(RestoreModuleEeprom(12, 70, [&](int ms) { waits.push_back(ms); }));
  EXPECT_EQ(ml.module_model->PatternRestores(), 1);
  EXPECT_EQ(waits, (std::vector<int>{1000, 5000}));
  EXPECT_EQ(ml.drive().Resets(), 1) << "the drive of code 70 is reset, once";
  ml.module.InjectFault(test::Refusal(Row::Restore_Parameters));
  EXPECT_TRUE(RestoreModuleEeprom(12, 0x5A, nullptr));
}

} // namespace
} // namespace tavrin
