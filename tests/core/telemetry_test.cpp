// The drive's records about itself: the telemetry decoders and texts, the
// refresh against the simulated drive (its steps, the identity read with
// Simulated_IO put back, the magnetic-encoder table, the service commands)
// and the error history lines.
#include "control/error_history.h"
#include "control/telemetry.h"

#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/obj_rows.h"
#include "sim/telemetry_model.h"
#include "tests/support/drive_identity.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using test::Bytes;

TEST(TelemetryTextTest, DecodersAndTexts) {
  uint8_t w[32] = {};
  PutLe<uint16_t>(w + 2, 20);
  PutLe<uint16_t>(w + 4, 0xFFFF);
  PutLe<uint32_t>(w + 8, 90061);
  PutLe<uint32_t>(w + 12, 0x80000000u);
  PutLe<uint16_t>(w + 20, 7);
  const WorkingParameters p = DecodeWorkingParameters(w);
  EXPECT_EQ(p.minTemp, 20);
  EXPECT_EQ(p.maxTemp, 0xFFFF) << "unsigned";
  EXPECT_EQ(p.burnInSeconds, 0x80000000u);
  EXPECT_EQ(p.switchOns, 7);
  const HoursMinutesSeconds t = SplitSeconds(p.workSeconds);
  EXPECT_EQ((std::array<uint32_t, 3>{t.h, t.m, t.s}), (std::array<uint32_t, 3>{25, 1, 1}));

  uint8_t a[60] = {};
  for (int n = 0; n < 22; ++n)
    PutLe<uint16_t>(a + 2 + 2 * n, static_cast<uint16_t>(100 + n));
  const auto c = DecodeAlarmCounters(a);
  EXPECT_EQ(c.front(), 100);
  EXPECT_EQ(c.back(), 121) << "F7 at offset 44";

  EXPECT_EQ(ProductCodeLabel(0xFFFFFFFFu), "");
  EXPECT_EQ(Hex8(0xFFFFFFFFu), "FFFFFFFF");
  EXPECT_EQ(ProductCodeLabel(0x12340007u), "???V07");
  EXPECT_EQ(RevisionLabel(0x00020005u), "Mnt02 PCB05");
  EXPECT_EQ(RevisionLabel(0xFFFFFFFFu), "");
  EXPECT_EQ(Hex8(5), "00000005");
  EXPECT_EQ(DomainErrorHint(5, 0), "Bit #0 Bit #2 ");
  EXPECT_EQ(DomainErrorHint(0x80000001u, 32), "Bit #32 Bit #63 ");
  EXPECT_EQ(WriteRatio(250000, 2500 * 3600), 100u);
  EXPECT_EQ(WriteRatio(250000, 3599), 0u);

  const struct {
    int row;
    std::optional<uint32_t> v;
    const char *text;
  } abs[] = {
      {174, 305419896, "305419896 (12345678H)"}, {176, 0x00010203, "1.2.3"},
      {177, 0xFFFFFFF6, "-10"},                   {179, 0xFFFF, "65535"},
      {191, 0x69, "105 (0069H)"},                 {222, 0xA, "0000000AH"},
      {161, 0xFFF6, "-10"},                       {640, 100, "100"},
      {175, std::nullopt, "????"},
  };
  for (const auto &x : abs)
    EXPECT_EQ(AbsEncoderText(x.row, x.v), x.text) << x.row;
  EXPECT_EQ(AbsEncoderDeviceIdText(0xABCD, 0x12345678), "ABCD12345678H");
  EXPECT_EQ(AbsEncoderDeviceIdText(std::nullopt, 1), "????");
  EXPECT_EQ(AbsEncoderDeviceIdText(1, std::nullopt), "????");
}

TEST(ErrorHistoryTest, LinesNewestFirstWithTheirTimes) {
  uint8_t b[64] = {};
  auto rec = [&](int k, uint8_t code, uint32_t s) {
    b[8 * k + 3] = code;
    PutLe<uint32_t>(b + 8 * k + 4, s);
  };
  EXPECT_TRUE(ErrorHistoryLines(b, 100, false, 66).empty()) << "an empty buffer has no lines";
  rec(0, 0x15, 3600);
  rec(1, 0x90, 45296);
  rec(3, 0x61, 4000000000u); // after the drive time: still "at -"
  EXPECT_EQ(ErrorHistoryLines(b, 3725, false, 66),
            (std::vector<std::string>{
                "BRAKING RESISTOR OVERLOAD      at 1111111h.6m.40s",
                "Undefined Error #90H !         at 12h.34m.56s",
                "THERMAL PROTECTION             at 1h.0m.0s",
            }));
  EXPECT_EQ(ErrorHistoryLines(b, 3725, true, 115),
            (std::vector<std::string>{
                "MOTOR BLOCKED                  at -1111110h.4m.35s",
                "Undefined Error #90H !         at -11h.32m.51s",
                "THERMAL PROTECTION             at -0h.2m.5s",
            }));
  EXPECT_EQ(DriveTimeText(43503), "12h.5m.3s");
  const struct {
    int code;
    const char *text;
  } texts[] = {
      {0x00, "NO ERROR                      "},
      {0x5B, "MOTOR PARAMETERS OUT OF RANGE "},
      {0x5E, "Undefined Error #5EH !        "},
      {0x60, "Undefined Error #60H !        "},
      {0x81, "RESERVER ERROR #81            "},
      {0x86, "MOTOR BLOCKED                 "},
      {0x87, "Undefined Error #87H !        "},
      {0x1D, "ERROR PROGRAMMING/ERASING EXT FLASH"}, // longer than 30: kept whole
  };
  for (const auto &t : texts)
    EXPECT_EQ(ErrorCodeText(t.code, 66), t.text) << t.code;
  EXPECT_EQ(ErrorCodeText(0x61, 66), "BRAKING RESISTOR OVERLOAD     ");
}

class TelemetryDriveTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(link.Open(2));
  }
  std::vector<int> Writes(int reg) const {
    std::vector<int> v;
    for (const auto &e : link.drive.Journal())
      if ((e.function == 6 || e.function == 16) && e.reg == reg)
        v.push_back(e.values.empty() ? -1 : e.values.back());
    return v;
  }
  test::DriveIdentityScope identity;
  test::SimLink link;
};

TEST_F(TelemetryDriveTest, ARefreshReadsEveryPage) {
  link.drive.Objects().Set(Row::Product_Code, 0x06480001);
  link.drive.Objects().Set(Row::Revision_Number, 0x00020005);
  TelemetryData d;
  std::vector<TelemetryStep> shown;
  ASSERT_EQ(RefreshTelemetry(d, [&](TelemetryStep s) { shown.push_back(s); }), TelemetryStep::Done);
  EXPECT_EQ(shown.size(), 4u);
  EXPECT_EQ(d.working.workSeconds, 90061u);
  EXPECT_EQ(d.alarms[21], 22);
  EXPECT_EQ(d.revision, 0x00020005u);
  EXPECT_EQ(d.eeprom.writeCounter, 250000u) << "the working parameters' counter";
  EXPECT_EQ(d.eeprom.domainErrorsExt, 0x80000001u);
  EXPECT_EQ(d.sci.rxFailures, 7);
  ASSERT_EQ(d.absEncoder.size(), 15u);
  EXPECT_STREQ(d.absEncoder.back().first, "ABS_ENC_DEVICE_ID_W2");
  EXPECT_EQ(d.absEncoder.back().second, "ABCD12345678H");
  EXPECT_TRUE(Writes(0x4013).empty()) << "Simulated_IO is left alone outside configuration 898";

  // A failed step ends the refresh and keeps what it would have changed.
  link.drive.InjectFault(test::Refusal(Row::Domain_EEPROM_SPI));
  d.sci.rxFailures = 99;
  shown.clear();
  EXPECT_EQ(RefreshTelemetry(d, [&](TelemetryStep s) { shown.push_back(s); }),
            TelemetryStep::Peripherals);
  EXPECT_EQ(shown.size(), 3u);
  EXPECT_EQ(d.sci.rxFailures, 99);
  EXPECT_STREQ(TelemetryFailureText(TelemetryStep::Peripherals),
               "Unable to get internal peripherals from drive!");
}

TEST_F(TelemetryDriveTest, ConfigurationUnlockedIdentityPutsSimulatedIoBack) {
  DriveConfigCode = kLockedIdentityConfigCode;
  link.drive.Objects().Set(Row::Simulated_IO, 0x0001);
  SetObjValue(Row::Simulated_IO, 0x0000);
  TelemetryData d;
  bool restoreFailed = true;
  EXPECT_TRUE(ReadTelemetryIdentity(d, &restoreFailed));
  EXPECT_FALSE(restoreFailed);
  EXPECT_EQ(Writes(0x4013), (std::vector<int>{0xA55A, 0xA55A, 0x0001}));
  EXPECT_EQ(link.drive.Objects().Get(Row::Simulated_IO), 1u) << "the drive's own value again";
  EXPECT_EQ(GetObjValue(Row::Simulated_IO) & 0xFFFF, 1);

  // A drive that refuses the restore is reported.
  link.drive.ClearJournal();
  for (int function : {6, 16}) {
    sim::Fault f = test::Refusal(Row::Simulated_IO, function);
    f.count = 3;
    link.drive.InjectFault(f);
  }
  EXPECT_FALSE(ReadTelemetryIdentity(d, &restoreFailed));
  EXPECT_TRUE(restoreFailed);
}

TEST_F(TelemetryDriveTest, MagneticEncoderAndServiceCommands) {
  link.models.telemetry->SetMagValue(5, static_cast<int16_t>(0xFFFE));
  std::array<int16_t, kMagEncoderValues> v{};
  ASSERT_TRUE(ReadMagEncoderValues(v));
  EXPECT_EQ(v[5], -2);
  EXPECT_EQ(v[127], 37 * 127 - 2000);
  const std::vector<int> index = Writes(0x2209);
  ASSERT_EQ(index.size(), 128u);
  EXPECT_EQ(index.front(), 2000);
  EXPECT_EQ(index.back(), 2127);

  // Any failure leaves the values as they were.
  std::array<int16_t, kMagEncoderValues> kept{};
  kept.fill(9);
  sim::Fault f = test::Refusal(Row::Variable_Index_Value);
  link.drive.InjectFault(f);
  EXPECT_FALSE(ReadMagEncoderValues(kept));
  EXPECT_EQ(kept[0], 9);
  link.drive.ClearFaults();

  EXPECT_FALSE(SendTelemetryReset());
  EXPECT_EQ(link.models.telemetry->TelemetryResets(), 1);
  EXPECT_EQ(link.drive.Resets(), 0) << "not a restart";
  TelemetryData d;
  ASSERT_EQ(RefreshTelemetry(d), TelemetryStep::Done);
  EXPECT_EQ(d.alarms[0], 0);

  EXPECT_FALSE(SendAbsEncoderResample());
  EXPECT_EQ(link.drive.Objects().Get(Row::Abs_Encoder_Config), 0xFFFFFFFFu);
}

TEST_F(TelemetryDriveTest, ErrorHistoryIsReadAndCleared) {
  link.models.telemetry->SetErrorRecord(link.drive, 2, 0x17, 3600);
  ErrorHistory h;
  ASSERT_TRUE(FillErrorHistory(true, h));
  EXPECT_EQ(h.currentTime, "25h.1m.1s");
  EXPECT_EQ(h.lines, std::vector<std::string>{"CURRENT PROTECTION             at -24h.1m.1s"});

  link.drive.InjectFault(test::Refusal(Row::Buffer_Errors));
  ErrorHistory kept{"kept", {"line"}};
  EXPECT_FALSE(FillErrorHistory(false, kept));
  EXPECT_EQ(kept.lines, std::vector<std::string>{"line"});
  link.drive.ClearFaults();

  EXPECT_FALSE(ClearErrorHistory());
  EXPECT_EQ(link.models.telemetry->ErrorClears(), 1);
  ASSERT_TRUE(FillErrorHistory(false, h));
  EXPECT_TRUE(h.lines.empty());
  DriveCode = kNoWorkingParamsDriveCode;
  EXPECT_FALSE(FillErrorHistory(false, h)) << "no running time, no list";
}

} // namespace
} // namespace tavrin
