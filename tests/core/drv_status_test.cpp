// The drive status window's core: which lamp each word and bit lights, the
// rules by drive code, the custom register read, and "Alarm Reset" against
// the simulated drive over Modbus TCP (its journal shows the writes and
// their times).

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common/language.h"
#include "control/alarm_reset.h"
#include "control/drv_status_leds.h"
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

using W = DrvStatusWord;

// One lamp as the test expects it, listed apart from the program's table so that a mistake in the
// table is not repeated here.
struct Expected {
  std::string lamp;
  W word;
  int bit;
  LampColour colour;
};

// The lamps by family: name prefix, word, bits (lamp name = prefix + bit,
// or + position for the alarm window), green bits.
std::vector<Expected> ExpectedLamps() {
  std::vector<Expected> out;
  auto family = [&](const char *prefix, W word, std::vector<int> bits, std::vector<int> green,
                    bool byPosition) {
    for (size_t i = 0; i < bits.size(); ++i) {
      const int bit = bits[i];
      const bool isGreen = std::find(green.begin(), green.end(), bit) != green.end();
      // Lamps are normally numbered by their bit, but those of the alarm window by their place in
      // the list: ZRN00_B2 shows bit 18, the third entry.
      out.push_back({prefix + std::to_string(byPosition ? static_cast<int>(i) : bit), word, bit,
                     isGreen ? LampColour::Green : LampColour::Red});
    }
  };
  std::vector<int> drv;
  // Bits 20 and 21 have no lamp, which leaves 24 in this family.
  for (int b = 0; b <= 25; ++b)
    if (b != 20 && b != 21)
      drv.push_back(b);
  family("DRV_B", W::DriverStatus, drv, {8}, false);
  family("DRV_REG_B", W::DriveRegister, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15}, {},
         false);
  family("ER_B", W::ErrorRegister, {4, 7, 14}, {}, false);
  family("DRV_REG_EXT_B", W::DriveRegisterExt, {4, 5, 6}, {4, 6}, false);
  family("ERC1_B", W::ErrorRegisterCustom1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {}, false);
  // The alarm window reads the same word as the DRV_B lamps. Bits 9, 16, 18, 6 and 3 therefore
  // light a lamp in both families, while 26 to 29 appear only here.
  family("ZRN00_B", W::DriverStatus, {9, 16, 18, 6, 3, 28, 26, 27, 29}, {}, true);
  return out;
}

// Sets a single bit in one word and leaves the other words at their defaults. The error register
// has only 16 bits, so for bit 16 or higher its word comes out as 0.
DrvStatusWords WordsWith(W word, int bit) {
  DrvStatusWords w;
  const uint32_t v = 1u << bit;
  switch (word) {
  case W::DriverStatus: w.driverStatus = v; break;
  case W::DriveRegister: w.driveRegister = v; break;
  case W::ErrorRegister: w.errorRegister = static_cast<uint16_t>(v); break;
  case W::DriveRegisterExt: w.driveRegisterExt = v; break;
  case W::ErrorRegisterCustom1: w.errorRegisterCustom1 = v; break;
  }
  return w;
}

constexpr int kCodeAll = 132; // refreshes the alarm window
// Refreshes the custom register's lamps but not the alarm window, the reverse of kCodeAll. Both
// codes are needed to reach all lamps.
constexpr int kCodeCustom = 79;

TEST(DrvStatusLamps, EachLampIsLitByItsOwnWordAndBitInItsColour) {
  const auto expected = ExpectedLamps();
  // The sizes must agree, so a lamp added to the table also needs an entry in the list above.
  ASSERT_EQ(expected.size(), static_cast<size_t>(kDrvStatusLampCount));
  const auto table = DrvStatusLamps();
  for (const Expected &e : expected) {
    SCOPED_TRACE(e.lamp);
    const int i = FindDrvStatusLamp(e.lamp.c_str());
    ASSERT_GE(i, 0);
    EXPECT_EQ(table[i].set, e.colour);
    // Lit by its bit, and only lamps that read the same word and bit with it.
    const int code = e.word == W::ErrorRegisterCustom1 ? kCodeCustom : kCodeAll;
    const auto states = ComputeDrvStatusLamps(WordsWith(e.word, e.bit), code);
    EXPECT_EQ(states[i], 1);
    // Two lamps may share a bit, such as DRV_B9 and ZRN00_B0, so other lit lamps are allowed if
    // they read the same word and bit.
    for (int j = 0; j < kDrvStatusLampCount; ++j) {
      if (states[j] == 1) {
        EXPECT_TRUE(table[j].word == e.word && table[j].bit == e.bit) << table[j].lamp;
      }
    }
    // The same bit of another word leaves it grey.
    for (W other : {W::DriverStatus, W::DriveRegister, W::ErrorRegister, W::DriveRegisterExt,
                    W::ErrorRegisterCustom1}) {
      if (other != e.word) {
        // The check is for not lit and not for 0, because lamps the drive code does not refresh
        // report -1.
        EXPECT_NE(ComputeDrvStatusLamps(WordsWith(other, e.bit), code)[i], 1);
      }
    }
  }
}

TEST(DrvStatusLamps, CustomRegisterLampsShowItsBitsInOrderNotTheExtendedRegister) {
  const int first = FindDrvStatusLamp("ERC1_B0");
  ASSERT_GE(first, 0);
  for (int bit = 0; bit < 16; ++bit) {
    DrvStatusWords w;
    w.errorRegisterCustom1 = 1u << bit;
    const auto states = ComputeDrvStatusLamps(w, kCodeCustom);
    // Looks at all 16 lamps for each bit, so a lamp that follows a second bit is caught as well as
    // one in the wrong order.
    for (int n = 0; n < 16; ++n)
      EXPECT_EQ(states[FindDrvStatusLamp(("ERC1_B" + std::to_string(n)).c_str())], n == bit ? 1 : 0)
          << "bit " << bit << " lamp " << n;
  }
  DrvStatusWords ext;
  ext.driveRegisterExt = 0xFFFF;
  const auto states = ComputeDrvStatusLamps(ext, kCodeCustom);
  // Counts on from ERC1_B0, which relies on the 16 lamps standing together in the table. They must
  // read 0 and not -1, since this drive code refreshes them.
  for (int n = 0; n < 16; ++n)
    EXPECT_EQ(states[first + n], 0) << n;
}

TEST(DrvStatusLamps, RulesByDriveCode) {
  struct Case {
    int code;
    bool readsCustom, customTab, alarmWindow, motorBlocked;
  };
  // Reading the custom register and showing its tab are separate rules: codes 135 and 136 read it
  // without a tab. Code 50 stands for drives with none of the special cases.
  const Case cases[] = {
      {79, true, true, false, false},   {145, true, true, false, false},
      {135, true, false, false, false}, {136, true, false, false, false},
      {132, false, false, true, false}, {115, false, false, false, true},
      {50, false, false, false, false},
  };
  // With each bit set, a refreshed lamp must be 1. Any other state then depends only on the drive
  // code.
  DrvStatusWords all;
  all.driverStatus = all.driveRegister = all.driveRegisterExt = all.errorRegisterCustom1 =
      0xFFFFFFFFu;
  all.errorRegister = 0xFFFF;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ReadsErrorRegisterCustom1(c.code), c.readsCustom);
    EXPECT_EQ(ShowsCustomRegisterTab(c.code), c.customTab);
    EXPECT_EQ(ShowsAlarmWindow(c.code), c.alarmWindow);
    EXPECT_EQ(ShowsMotorBlocked(c.code), c.motorBlocked);
    // Lamps that the code does not refresh keep their state (-1).
    const auto states = ComputeDrvStatusLamps(all, c.code);
    const auto table = DrvStatusLamps();
    for (int i = 0; i < kDrvStatusLampCount; ++i) {
      // Only the custom register and alarm window groups depend on the code; the other groups are
      // refreshed for all codes.
      const bool refreshed = table[i].group == LampGroup::Custom1       ? c.readsCustom
                             : table[i].group == LampGroup::AlarmWindow ? c.alarmWindow
                                                                        : true;
      EXPECT_EQ(states[i], refreshed ? 1 : -1) << table[i].lamp;
    }
  }
}

// --- Against the simulated drive ----------------------------------------------

class DrvStatusSim : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(link.Open(2)); }

  // With no row or function given, the fault applies to all requests, and the count of -1 keeps it
  // in force until ClearFaults().
  void Silence() {
    sim::Fault f;
    f.kind = sim::Fault::Silence;
    f.count = -1;
    link.drive.InjectFault(f);
  }

  // Values written to an object through the tunnel or its registers.
  std::vector<std::pair<int64_t, uint32_t>> Writes(int row) {
    std::vector<std::pair<int64_t, uint32_t>> out;
    const DRV_OBJ &o = DrvObjTable[row];
    for (const auto &e : link.drive.Journal()) {
      // Modbus functions 6 and 16 write one register and several registers.
      if (e.function != 6 && e.function != 16)
        continue;
      // A tunnelled write goes to the shared data register, so the object is recognised by index
      // and subindex. A direct write is recognised by the object's own register.
      const bool tunnel = e.reg == kTunnelDataReg && e.index == o.Index && e.sub == o.SubIndex;
      if (!tunnel && e.reg != o.ModbusReg)
        continue;
      uint32_t v = 0;
      // Registers arrive with the high word first: 0x0000 and 0x000F give 0x0000000F.
      for (uint16_t r : e.values)
        v = v << 16 | r;
      out.emplace_back(e.timeUs, v);
    }
    return out;
  }

  // Counts from the steady clock's own epoch, so that it can be compared with the journal's times.
  static int64_t NowUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }

  test::SimLink link;
};

TEST_F(DrvStatusSim, CustomRegisterIsReadOnlyForItsDriveCodesAndZeroWhenSilent) {
  link.drive.Objects().Set(Row::Error_Register_Custom1, 0x8421);
  EXPECT_EQ(ReadErrorRegisterCustom1(50), 0u);
  EXPECT_TRUE(link.drive.Journal().empty());
  EXPECT_EQ(ReadErrorRegisterCustom1(kCodeCustom), 0x8421u);
  EXPECT_FALSE(link.drive.Journal().empty());
  Silence();
  EXPECT_EQ(ReadErrorRegisterCustom1(kCodeCustom), 0u);
}

TEST_F(DrvStatusSim, Ds402PulseWritesTheFaultResetBitWithItsPauses) {
  struct Case {
    uint32_t before;
    std::vector<uint32_t> written;
    std::vector<int> pausesMs; // after each write
  };
  const Case cases[] = {
      {0x008F, {0x000F, 0x008F, 0x000F}, {10, 200, 100}},
      {0x0106, {0x0186, 0x0106}, {200, 100}}, // bits 8-15 kept
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.before);
    link.drive.Objects().Set(Row::DS402_ControlWord, c.before);
    SetObjValue(Row::DS402_ControlWord, 0x5555); // the read brings the drive's word
    link.drive.ClearJournal();
    EXPECT_EQ(RunAlarmReset(true, DriveDs402ResetSteps()), AlarmResetResult::Done);
    const int64_t end = NowUs();
    const auto writes = Writes(Row::DS402_ControlWord);
    ASSERT_EQ(writes.size(), c.written.size());
    for (size_t i = 0; i < writes.size(); ++i) {
      EXPECT_EQ(writes[i].second & 0xFFFF, c.written[i]) << i;
      const int64_t next = i + 1 < writes.size() ? writes[i + 1].first : end;
      const int64_t gapUs = next - writes[i].first;
      EXPECT_GE(gapUs, std::max(c.pausesMs[i] - 20, c.pausesMs[i] / 2) * 1000) << i;
      EXPECT_LT(gapUs, 1'000'000) << i;
    }
  }
}

TEST_F(DrvStatusSim, OtherDrivesPulseMasterRegisterBit2) {
  link.drive.Objects().Set(Row::Master_Register, 0x0010);
  EXPECT_EQ(RunAlarmReset(false, DriveDs402ResetSteps()), AlarmResetResult::Done);
  const auto writes = Writes(Row::Master_Register);
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_EQ(writes[0].second & 0xFFFF, 0x0014u);
  EXPECT_EQ(writes[1].second & 0xFFFF, 0x0010u);
  EXPECT_TRUE(Writes(Row::DS402_ControlWord).empty());
}

TEST_F(DrvStatusSim, FailuresEndTheSequenceWithTheirTexts) {
  // A silent drive: the state read fails, nothing is written.
  Silence();
  EXPECT_EQ(RunAlarmReset(true, DriveDs402ResetSteps()), AlarmResetResult::ReadFailed);
  EXPECT_EQ(RunAlarmReset(false, DriveDs402ResetSteps()), AlarmResetResult::PulseFailed);
  link.drive.ClearFaults();
  EXPECT_TRUE(Writes(Row::DS402_ControlWord).empty());

  // Only the control word's writes go unanswered: the first one ends it.
  sim::Fault f;
  f.kind = sim::Fault::Silence;
  f.count = -1;
  f.row = Row::DS402_ControlWord;
  f.function = 16;
  link.drive.InjectFault(f);
  link.drive.Objects().Set(Row::DS402_ControlWord, 0x008F);
  link.drive.ClearJournal();
  EXPECT_EQ(RunAlarmReset(true, DriveDs402ResetSteps()), AlarmResetResult::WriteFailed);
  // The first write (and any retries of it) and nothing after it.
  const auto journal = link.drive.Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().reg, kTunnelDataReg);
  int valueWrites = 0;
  for (const auto &e : journal) {
    if (e.reg != kTunnelDataReg || e.function != 16)
      continue;
    ++valueWrites;
    EXPECT_EQ(e.outcome, sim::Outcome::Silent);
    if (e.values.size() == 2) {
      EXPECT_EQ(e.values[1], 0x000Fu);
    }
  }
  EXPECT_GE(valueWrites, 1);
  EXPECT_EQ(link.drive.Objects().Get(Row::DS402_ControlWord), 0x008Fu);

  const struct {
    AlarmResetResult result;
    std::u16string text, caption;
  } texts[] = {
      {AlarmResetResult::ReadFailed, LangText(186), LangText(kTextSystemMessage)},
      {AlarmResetResult::WriteFailed, u"Unable to write ControlWord!", LangText(kTextSystemMessage)},
      {AlarmResetResult::PulseFailed, u"Unable to reset alarms!", u"System Message"},
      {AlarmResetResult::Done, u"", u""},
  };
  EXPECT_EQ(LangTextEnglish(186), u"Unable to read data!");
  for (const auto &t : texts) {
    const AlarmResetMessage m = AlarmResetFailureMessage(t.result);
    EXPECT_EQ(m.text, t.text);
    EXPECT_EQ(m.caption, t.caption);
  }
}

} // namespace
} // namespace tavrin
