/*
 * Checks the rules behind the labelling panel and its chart without opening a window: captions and
 * warnings, bit fields edited in dialogs, label lengths, the chart settings file and the time
 * navigation. The rule functions work on plain values and records, so the tests call them
 * directly. Some also write: the label length stores values back into the record, and the firmware
 * check, run against a simulated drive, sets the global Labelling_Variant.
 */
#include "labelling/lab_chart_config.h"
#include "labelling/labelling_panel.h"

#include "tests/support/labelling_bus.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tavrin {
namespace {

TEST(LabellingPanelRules, CaptionsAndWarnings) {
  EXPECT_EQ(LabellingCaption(1, 3), "Labelling D703");
  EXPECT_EQ(LabellingCaption(1, 2), "Labelling D703 Modbus");
  EXPECT_EQ(LabellingCaption(0, 3), "Labelling Z714");
  // The range 0x60 to 0x6F and the single code 0x42 are accepted. The values just outside the
  // range are tried to fix its limits.
  for (auto [code, ok] : {std::pair{0x5F, false},
                          {0x60, true},
                          {0x6F, true},
                          {0x70, false},
                          {0x42, true},
                          {0x41, false}})
    EXPECT_EQ(LabellingCodeAccepted(code), ok) << code;

  LabellingParamsRecord r;
  for (int o : {0, 4, 8, 12, 16, 28, 84, 88})
    r.at(o) = 1;
  r.at(0) = 0;
  r.at(28) = 0;
  EXPECT_EQ(LabellingZeroWarnings(r),
            (std::vector<std::string>{"The G1 Pulley parameter must be different to zero!",
                                      "The Speed Max Scale parameter must be different to zero!"}));
}

TEST(LabellingPanelRules, IoTableForInputsAndOutputs) {
  LabIoTable t;
  FillLabIoTable(t, 0, true);
  EXPECT_EQ(t.heading, "Output");
  EXPECT_EQ(t.names[0], "B0_Out0");
  EXPECT_EQ(t.functions[0], "Fault");
  EXPECT_EQ(t.functions[7], "Label Missing");
  EXPECT_EQ(t.names[8], "B0_In8");
  EXPECT_EQ(t.functions[8], "Print Good");
  EXPECT_EQ(t.names[11], "B0_In11");
  EXPECT_EQ(t.functions[11], "Free");
  // The same table is filled again, so names and functions from the first fill must be
  // overwritten. With -1 the functions become blank.
  FillLabIoTable(t, -1, false);
  EXPECT_EQ(t.names[0], "B0_In0");
  EXPECT_EQ(t.functions[0], "");
}

TEST(LabellingPanelRules, DialogBitsKeepTheOthers) {
  // Special functions: the dialog's bits only.
  const uint32_t word = 0xABCD0000u | (1u << 9) | (1u << 15) | (2u << 1) | (1u << 3);
  LabSpecialFunctions f = SpecialFunctionsFromWord(word | 1u | (3u << 5));
  EXPECT_EQ(f.bit0, 1);
  EXPECT_EQ(f.bits5_6, 3);
  f.bit0 = 0;
  f.bits5_6 = 1;
  f.bit7 = true;
  f.bits10_14[4] = true;
  EXPECT_EQ(SpecialFunctionsToWord(word | 1u | (3u << 5), f),
            word | (1u << 5) | (1u << 7) | (1u << 14));
  // A list without a selection keeps its bits.
  f.bits5_6 = -1;
  EXPECT_EQ(SpecialFunctionsToWord(3u << 5, f) & (3u << 5), 3u << 5);

  // Polarity: only B0_OUT0 shown for bit 16; OK with nothing checked clears
  // 16-31.
  const auto shown = OutputPolarityFromWord(1u << 16);
  EXPECT_TRUE(shown[0]);
  EXPECT_EQ(std::count(shown.begin(), shown.end(), true), 1);
  EXPECT_EQ(OutputPolarityToWord(0xFFFF8206u, {}), 0x8206u);
  std::array<bool, 8> neg{};
  // Entry i stands for bit 16 + i, so entry 7 sets bit 23, and the low half 0x12 stays.
  neg[7] = true;
  EXPECT_EQ(OutputPolarityToWord(0x12u, neg), 0x12u | (1u << 23));

  // The switch is bit 15: 300 + 32768 = 33068, and 0 takes it off again.
  EXPECT_EQ(SwitchEnableWord(300, 1), 33068u);
  EXPECT_EQ(SwitchEnableWord(33068, 0), 300u);
}

TEST(LabellingPanelRules, LabelLengths) {
  std::array<uint16_t, 64> pos{};
  LabellingParamsRecord r;
  r.at(0) = 2;
  r.at(4) = 1;
  r.at(8) = 500;
  pos[0] = 1000;
  pos[1] = 2600;
  // The distance is 2600 - 1000 = 1600. Then 1600 x 2 x 500 / 1600 = 1000, and 1000 x 3.14159 =
  // 3141.59 is cut to 3141. The call also writes offsets 128 and 132 of the record.
  EXPECT_EQ(LabelLength(r, pos, 0), 3141);
  EXPECT_EQ(r.at(128), 8);
  EXPECT_EQ(r.at(132), 50);
  // Positions are 16-bit and may wrap between two labels: 100 - 65000 = -64900, and adding 65536
  // gives the distance 636.
  pos[2] = 65000;
  pos[3] = 100;
  r.at(0) = 1600;
  r.at(8) = 0; // made 1: length = d x 3.14159
  EXPECT_EQ(LabelLength(r, pos, 2), static_cast<int32_t>(static_cast<float>(636 * 3.14159)));
  EXPECT_EQ(r.at(8), 1);
  // Label 63 uses position 0 minus position 63.
  pos[63] = 999;
  EXPECT_EQ(LabelLength(r, pos, 63), static_cast<int32_t>(static_cast<float>(1 * 3.14159)));
  // Huge factors stay within the 32-bit range.
  r.at(0) = INT32_MAX;
  r.at(8) = INT32_MAX;
  // The product is far beyond 32 bits and has to stop at INT32_MAX instead of wrapping to a wrong
  // length.
  EXPECT_EQ(LabelLength(r, pos, 0), INT32_MAX);

  EXPECT_EQ(LabBufferPositionCell(0).row, 3);
  EXPECT_EQ(LabBufferPositionCell(31).row, 34);
  EXPECT_EQ(LabBufferPositionCell(32).row, 3);
  EXPECT_EQ(LabBufferPositionCell(32).column, 4);
  EXPECT_EQ(FindLabCommand("Button13")->value, 0xFFFF);
}

class LabellingFirmwareCheckTest : public test::LabellingBusTest {};

TEST_F(LabellingFirmwareCheckTest, CodesSetTheVariant) {
  for (auto [code, refused, variant] :
       {std::tuple{0x42, false, 1}, {0x60, false, 0}, {0x6F, false, 0}, {0x70, true, 0}}) {
    // No case expects 7, so a variant left unwritten would show. The check returns true for a
    // refusal, and a refused code still sets the variant to 0.
    Labelling_Variant = 7;
    firmware.SetAppCode(static_cast<uint8_t>(code));
    EXPECT_EQ(CheckLabellingFirmware(1), refused) << code;
    EXPECT_EQ(Labelling_Variant, variant) << code;
  }
  // A drive that doesn't answer is refused and the variant stays.
  firmware.FailAt(kLabAppCodeIndex, kLabAppCodeSub);
  Labelling_Variant = 1;
  EXPECT_TRUE(CheckLabellingFirmware(1));
  EXPECT_EQ(Labelling_Variant, 1);
}

// --- Chart configuration
// --------------------------------------------------------------

TEST(LabChartConfig, FileLinesAndRoundTrip) {
  LabChartConfig c = DefaultLabChartConfig(0);
  const std::string text = EncodeLabChartConfig(c);
  EXPECT_EQ(text.substr(0, 28), "LAB_TUNE CHART CONFIG V1.0\r\n");
  // The searched text includes the line ends on both sides, so it matches a whole line and not
  // part of a longer one.
  EXPECT_NE(text.find("\r\n1 0 0 0 -100.000000 1500.000000\r\n"), std::string::npos);
  EXPECT_NE(text.find("\r\n0 0 1 0 0.000000 32.000000\r\n"), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);

  c[2] = {false, true, true, true, -1.5, 2.25};
  test::TempDir dir;
  std::string error;
  ASSERT_TRUE(SaveLabChartConfig(dir / "c.cancfg", c, error));
  LabChartConfig back = DefaultLabChartConfig(0);
  ASSERT_TRUE(LoadLabChartConfig(dir / "c.cancfg", back, error)) << error;
  EXPECT_EQ(back, c);
}

TEST(LabChartConfig, UnreadableLinesLeaveTheirSeries) {
  const LabChartConfig defaults = DefaultLabChartConfig(0);
  const struct {
    const char *what;
    std::string text;
    LabChartParse result;
  } cases[] = {
      {"other header", "LAB_TUNE CHART CONFIG V1.1\n1 1 1 1 0 1\n", LabChartParse::BadHeader},
      {"header without its line feed", "LAB_TUNE CHART CONFIG V1.0", LabChartParse::BadHeader},
      {"header only", "LAB_TUNE CHART CONFIG V1.0\r\n", LabChartParse::Ok},
      {"garbled first line, then two lines",
       "LAB_TUNE CHART CONFIG V1.0\nx y\n1 1 1 1 -5 5\n0 0 0 0 1 2 extra\n", LabChartParse::Ok},
  };
  for (const auto &cs : cases) {
    LabChartConfig c = defaults;
    EXPECT_EQ(ParseLabChartConfig(cs.text, c), cs.result) << cs.what;
    // The garbled case, the one whose name starts with g, does change the settings and is checked
    // after the loop.
    if (cs.what[0] != 'g') {
      EXPECT_EQ(c, defaults) << cs.what;
    }
  }
  // Lines belong to series by position. The unreadable first line uses up series 0, the next two
  // set series 1 and 2, and a word after the sixth value is ignored.
  LabChartConfig c = defaults;
  ParseLabChartConfig(cases[3].text, c);
  EXPECT_EQ(c[0], defaults[0]); // unreadable: unchanged
  EXPECT_EQ(c[1], (LabSeriesConfig{true, true, true, true, -5, 5}));
  EXPECT_EQ(c[2], (LabSeriesConfig{false, false, false, false, 1, 2}));
  for (size_t i = 3; i < 24; ++i)
    EXPECT_EQ(c[i], c[2]) << i; // the last line read, for the series without one

  test::TempDir dir;
  std::ofstream(dir / "bad.cancfg") << "nonsense\n";
  std::string error;
  c = defaults;
  EXPECT_FALSE(LoadLabChartConfig(dir / "bad.cancfg", c, error));
  EXPECT_EQ(error, kMsgLabChartFormat);
  EXPECT_FALSE(LoadLabChartConfig(dir / "none.cancfg", c, error));
  EXPECT_EQ(error, kMsgLabChartOpen);
  EXPECT_EQ(c, defaults);
}

TEST(LabChartTime, EntriesAndNavigation) {
  // Entries are in seconds, and a decimal comma is accepted. The step becomes a tenth of the
  // frame: 2500 / 10 = 250 ms. An entry of 0 selects 120 s.
  const auto f = ParseLabTimeFrame("2,5");
  ASSERT_TRUE(f);
  EXPECT_EQ(f->frameMs, 2500);
  EXPECT_EQ(f->stepMs, 250);
  EXPECT_EQ(f->text, "2.5");
  const auto zero = ParseLabTimeFrame("0");
  EXPECT_EQ(zero->frameMs, 120000);
  EXPECT_EQ(zero->stepMs, 12000);
  EXPECT_EQ(zero->text, "120");
  EXPECT_FALSE(ParseLabTimeFrame("abc"));
  EXPECT_FALSE(ParseLabTimeFrame("-3"));
  EXPECT_EQ(ParseLabStep("0"), 12000);
  EXPECT_EQ(ParseLabStep("25"), 25);
  EXPECT_FALSE(ParseLabStep(""));

  const LabAxisRange view{0, 120000};
  // The time is put in the middle of a view of unchanged width: 30000 - 60000 = -30000 and 30000 +
  // 60000 = 90000. The left edge may lie below 0, but a time of 75 s, past the 60000 ms limit, is
  // refused.
  const auto go = LabGoToTime(view, 30, 60000);
  ASSERT_TRUE(go);
  EXPECT_EQ(go->min, -30000);
  EXPECT_EQ(go->max, 90000);
  EXPECT_FALSE(LabGoToTime(view, 75, 60000));
  EXPECT_FALSE(LabGoToTime(view, 0, 60000));
  const auto end = LabGoToEnd(200000, 120000);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->min, 80000);
  EXPECT_EQ(end->max, 200000);
  EXPECT_FALSE(LabGoToEnd(100000, 120000));
  EXPECT_FALSE(LabStepBack({5, 105}, 10));
  // Stepping back may reach 0 but not pass it: 10 - 10 is accepted, 5 - 10 above is not.
  EXPECT_EQ(LabStepBack({10, 110}, 10)->min, 0);
  EXPECT_FALSE(LabStepForward({0, 100}, 10, 100));
  // A step forward needs an end beyond the right edge, even by 1 ms, and may then run past it: 101
  // allows a view up to 110.
  EXPECT_EQ(LabStepForward({0, 100}, 10, 101)->max, 110);
  EXPECT_EQ(LabFormatDecimals(3.14159, 4), "3.1416");
  EXPECT_EQ(LabFormatDecimals(120, 3), "120");
}

} // namespace
} // namespace tavrin
