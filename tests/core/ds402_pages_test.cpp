// The DS402, DS301 and PROFIdrive pages as data: fill from the cache and
// read back, the formats of single fields, the option codes, the working
// settings, the unit factors with their zero divisors, the receive-PDO
// switch against a scripted drive and the live values of the sub-pages.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "app/ds402_pages.h"
#include "app/motor_pages.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "tests/support/obj_table.h"

namespace tavrin {
namespace {

// The tests share one object cache, written with SetObjValue and read back with GetObjValue.
// UnitFactors sets only the two motor resolutions before it reads the cache and expects 65536 and
// 26, so the base class has to leave the table defaults in place at the start of each test.
class Ds402PagesTest : public test::DefaultObjTableTest {};

// The groups that Ds402GroupToCache writes back in the round trip below. Option codes and working
// settings have store functions of their own, and the working settings drop bits 16-31, so they
// could not pass a bit-for-bit check. A group left out here goes unnoticed, because an object
// nobody writes compares equal.
constexpr Ds402Group kReadGroups[] = {Ds402Group::Homing,        Ds402Group::Position,
                                      Ds402Group::Velocity,      Ds402Group::TorqueWindow,
                                      Ds402Group::VlMode,        Ds402Group::Interpolation,
                                      Ds402Group::Factors,       Ds402Group::TouchProbe};

TEST_F(Ds402PagesTest, FillThenReadGivesTheCacheBackBitForBit) {
  // Patterns with the upper bytes of 1- and 2-byte objects set (they must
  // survive), negative values, and the extremes.
  for (uint32_t pattern : {0x00000000u, 0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 0xA5A5FF80u,
                           0x1234FE0Cu, 0x00008000u}) {
    // The salt differs from row to row, so a value that lands in the wrong object shows up as a
    // difference. With pattern 0 the third field holds 0x02020202.
    uint32_t salt = 0;
    for (const Ds402Field &f : Ds402Fields)
      SetObjValue(f.Row, static_cast<int32_t>(pattern ^ (salt++ * 0x01010101u)));
    for (const Ds301Line &l : Ds301Lines)
      SetObjValue(l.Row, static_cast<int32_t>(pattern ^ (salt++ * 0x01000001u)));
    const std::vector<int32_t> before = Snapshot();

    // The page state is taken once and each group is stored from it, so a group that disturbs
    // another group's object is caught by the final comparison.
    const Ds402PageState s = Ds402PageFromCache();
    for (Ds402Group g : kReadGroups)
      Ds402GroupToCache(s, g);
    Ds301ToCache(Ds301FromCache());
    EXPECT_EQ(Snapshot(), before) << std::hex << pattern;
  }
}

TEST_F(Ds402PagesTest, FieldFormats) {
  struct Case {
    int Row;
    FieldFormat Fmt;
    int32_t Cached;
    const char *Shown;
    const char *Typed;
    int32_t Stored;
  };
  const Case cases[] = {
      // Homing method: one byte, shown signed; the typed value goes into the
      // low byte only.
      {Row::DS402_HomingMethod, FieldFormat::LowByteI8, 0x123456FF, "-1", "35", 0x12345623},
      // The default touch-probe filter.
      {Row::DS402_TouchProbe1Filter, FieldFormat::Hex8, 0x80008, "00080008", "80008", 0x80008},
      {Row::DS402_TouchProbeFunction, FieldFormat::Hex4, 0x7777001F, "001F", "0x2a", 0x7777002A},
      // A signed 16-bit value by its low bytes.
      {Row::Target_Torque, FieldFormat::Hd, static_cast<int32_t>(0x0000FE0C), "-500", "-501",
       0x0000FE0B},
      {Row::DS402_Torque_Window, FieldFormat::Hu, static_cast<int32_t>(0xABCDFFFF), "65535", "7",
       static_cast<int32_t>(0xABCD0007)},
      // "%i" and "%d" take the whole 32-bit slot, also of a 2-byte object:
      // the touch-probe sources' defaults show as -1 and -2, and -100 reads
      // back as -100.
      {Row::DS402_PositionWindowTime, FieldFormat::Dec, 0x00010005, "65541", " 12ms", 12},
      {Row::DS402_TouchProbe1Source, FieldFormat::Dec, -1, "-1", "-100", -100},
      {Row::DS402_TouchProbe2Source, FieldFormat::Dec, -2, "-2", "-100", -100},
      {Row::DS402_TouchProbe1Source, FieldFormat::Dec, 0, "0", "-100", -100},
      {Row::DS402_HomeOffset, FieldFormat::Dec, -7, "-7", "4294967295", -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(DrvObjTable[c.Row].Name);
    SetObjValue(c.Row, c.Cached);
    EXPECT_EQ(FieldTextFromCache(c.Row, c.Fmt), c.Shown);
    EXPECT_TRUE(StoreFieldText(c.Row, c.Fmt, c.Typed));
    EXPECT_EQ(GetObjValue(c.Row), c.Stored);
  }
}

TEST_F(Ds402PagesTest, TextsThatDoNotScanLeaveTheirObject) {
  for (const char *text : {"", "abc", "  -", "99999999999", "x12"}) {
    SCOPED_TRACE(text);
    SetObjValue(Row::DS402_HomeOffset, 1234);
    EXPECT_FALSE(StoreFieldText(Row::DS402_HomeOffset, FieldFormat::Dec, text));
    EXPECT_EQ(GetObjValue(Row::DS402_HomeOffset), 1234);
  }
  for (const char *text : {"", "xyz", "123456789", " g1"}) {
    SCOPED_TRACE(text);
    SetObjValue(Row::DS402_TouchProbe1Filter, 77);
    EXPECT_FALSE(StoreFieldText(Row::DS402_TouchProbe1Filter, FieldFormat::Hex8, text));
    EXPECT_EQ(GetObjValue(Row::DS402_TouchProbe1Filter), 77);
  }
  // In a group read, a bad field keeps its own object and never takes its
  // neighbour's value.
  SetObjValue(Row::DS402_HomingSpeedSFS, 10);
  SetObjValue(Row::DS402_HomingSpeedSFZ, 20);
  Ds402PageState s = Ds402PageFromCache();
  s.Texts[static_cast<size_t>(Ds402FieldIndex("DS402_HOMING_SFS"))] = "555";
  s.Texts[static_cast<size_t>(Ds402FieldIndex("DS402_HOMING_SFZ"))] = "fast";
  Ds402GroupToCache(s, Ds402Group::Homing);
  EXPECT_EQ(GetObjValue(Row::DS402_HomingSpeedSFS), 555);
  EXPECT_EQ(GetObjValue(Row::DS402_HomingSpeedSFZ), 20);
}

TEST_F(Ds402PagesTest, OptionCodes) {
  struct Case {
    int Combo;
    int32_t Cached;
    int Item;
  };
  const Case cases[] = {
      {OptQuickStop, 0, 0},       {OptQuickStop, 2, 1},        {OptQuickStop, 6, 2},
      {OptQuickStop, 1, -1},      {OptQuickStop, 0x10006, 2},  {OptSensorSelection, 0, 0},
      {OptSensorSelection, 0xFFFF, 1}, {OptSensorSelection, 0xFFFE, 2},
      {OptSensorSelection, -3, 3}, {OptSensorSelection, 1, -1}, {OptSensorSelection, -4, -1},
      {OptFaultReaction, 2, 2},   {OptFaultReaction, 3, -1},   {OptAbortConnection, 3, 3},
      {OptAbortConnection, 0xFFFF, -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(OptionCodeItem(c.Combo, c.Cached), c.Item) << c.Combo << " " << c.Cached;
  EXPECT_EQ(std::string(OptionCodeCombos[OptSensorSelection].Items[2]),
            "-2 - Encoder Used (#1)");

  // The items carry their code first.
  EXPECT_TRUE(StoreOptionCode(OptQuickStop, "6 - Slow down QSR&Stay"));
  EXPECT_EQ(ObjValueAsInt(Row::DS402_QuickStopOptionCode), 6);
  EXPECT_TRUE(StoreOptionCode(OptSensorSelection, "-3 - Encoder Used (Biss)"));
  EXPECT_EQ(ObjValueAsInt(Row::DS402_SensorSelectionCode), -3);

  // A code no item shows is kept by a read with no item chosen.
  SetObjValue(Row::DS402_QuickStopOptionCode, 1);
  SetObjValue(Row::DS402_AbortConnectionOptionCode, 9);
  Ds402PageState s = Ds402PageFromCache();
  EXPECT_EQ(s.OptionItems[OptQuickStop], -1);
  Ds402OptionCodesToCache(s);
  EXPECT_EQ(GetObjValue(Row::DS402_QuickStopOptionCode), 1);
  EXPECT_EQ(GetObjValue(Row::DS402_AbortConnectionOptionCode), 9);
  EXPECT_FALSE(StoreOptionCode(OptQuickStop, ""));
  EXPECT_EQ(GetObjValue(Row::DS402_QuickStopOptionCode), 1);
}

TEST_F(Ds402PagesTest, WorkingSettingsAreBuiltAnewFromTheControls) {
  // Every box clear and every combo on item 0 stores 0, whatever the drive
  // had above bit 15.
  SetObjValue(Row::DS402_Working_Settings, static_cast<int32_t>(0xFFFF0000u));
  EXPECT_EQ(Ds402WorkingSettingsToCache(Ds402WorkingSettingsState{}), "00000000");
  EXPECT_EQ(GetObjValue(Row::DS402_Working_Settings), 0);

  Ds402WorkingSettingsState s;
  s.Combos = {3, 1, 0, 1, 1}; // bits 0-1, 2, 3, 4, 5
  s.Boxes[7 - 6] = true;
  s.Boxes[15 - 6] = true;
  EXPECT_EQ(Ds402WorkingSettingsToCache(s), "000080B7");

  // Bits 0-15 come back as they were; bits 16-31 are dropped.
  for (uint32_t v : {0x0000FFFFu, 0x12345678u, 0x00000042u})
    EXPECT_EQ(Ds402WorkingSettingsValue(Ds402WorkingSettingsFromValue(v)), v & 0xFFFFu);
}

TEST_F(Ds402PagesTest, UnitFactors) {
  struct Case {
    const char *What;
    Ds402FactorInputs In;
    int32_t Pos, Vel;
  };
  auto in = [](auto change) {
    Ds402FactorInputs i; // the table defaults
    i.Spr = 1600;
    change(i);
    return i;
  };
  const Case cases[] = {
      {"defaults", in([](auto &) {}), 65536, 26},
      {"actual resolution first", in([](auto &i) { i.ActualResolution = 6000; }), 65536, 100},
      {"no resolution at all", in([](auto &i) { i.Spr = 0x10000; }), 65536, 1092},
      {"double arithmetic", in([](auto &i) { i.VelNum = 3, i.VelDen = 2; }), 65536, 17},
      {"gear ratio", in([](auto &i) { i.GearMR = 3, i.GearSR = 2; }), 43690, 26},
      {"feed per two shafts", in([](auto &i) { i.ShaftRevs = 2; }), 32768, 26},
      {"shaft revs 0", in([](auto &i) { i.ShaftRevs = 0; }), 0, 26},
      {"gear motor revs 0", in([](auto &i) { i.GearMR = 0; }), 0, 26},
      {"gear shaft revs 0", in([](auto &i) { i.GearSR = 0; }), 0, 26},
      {"velocity den 0", in([](auto &i) { i.VelDen = 0; }), 65536, 0},
      {"velocity num 0", in([](auto &i) { i.VelNum = 0; }), 65536, 0},
      {"negative feed", in([](auto &i) { i.Feed = -1000, i.ShaftRevs = 3; }), -333, 26},
      {"too large", in([](auto &i) { i.Feed = INT32_MAX, i.GearSR = 1000; }), 0, 26},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const Ds402Factors f = ComputeDs402Factors(c.In);
    EXPECT_EQ(f.PosUnitsPerTurn, c.Pos);
    EXPECT_EQ(f.VelUnitsPerRpm, c.Vel);
    EXPECT_EQ(f.Label, "1 motor turn = " + std::to_string(c.Pos) + " p.u., 1 RPM = " +
                           std::to_string(c.Vel) + " v.u.");
  }

  // From the cache: the table defaults with Motor_SPR 1600.
  VelUnitsPerRpm = PosUnitsPerTurn = -1;
  SetObjValue(Row::Motor_Actual_Resolution, 0);
  SetObjValue(Row::Motor_SPR, 1600);
  EXPECT_EQ(ShowDs402FactorsFromCache(), "1 motor turn = 65536 p.u., 1 RPM = 26 v.u.");
  EXPECT_EQ(PosUnitsPerTurn, 65536);
  EXPECT_EQ(VelUnitsPerRpm, 26);
  SetObjValue(Row::DS402_FeedConstantShaftRevs, 0);
  EXPECT_EQ(ShowDs402FactorsFromCache(), "1 motor turn = 0 p.u., 1 RPM = 26 v.u.");
  EXPECT_EQ(PosUnitsPerTurn, 0);
}

TEST_F(Ds402PagesTest, Ds301Grid) {
  SetObjValue(Row::Drive_CANopen_Config, 0x5A5A00AB);
  SetObjValue(Row::Producer_Heartbeat_Time, 500);
  SetObjValue(Row::TX_PDO1_Transmission_Type + 3, 0x112233FE);
  const auto cells = Ds301FromCache();
  EXPECT_EQ(cells[0], "00AB");
  EXPECT_EQ(cells[2], "500");
  EXPECT_EQ(cells[14], "287454206"); // "%i": the whole slot, not the object's one byte
  auto edited = cells;
  edited[0] = "ffff";
  edited[2] = "1000";
  edited[14] = "1";
  edited[7] = "?"; // TX_PDO1_Event_Timer kept
  SetObjValue(Row::TX_PDO1_Event_Timer, 33);
  Ds301ToCache(edited);
  EXPECT_EQ(GetObjValue(Row::Drive_CANopen_Config), 0x5A5AFFFF);
  EXPECT_EQ(GetObjValue(Row::Producer_Heartbeat_Time), 1000);
  EXPECT_EQ(GetObjValue(Row::TX_PDO1_Transmission_Type + 3), 1); // "%d" stores 32 bits
  EXPECT_EQ(GetObjValue(Row::TX_PDO1_Event_Timer), 33);
}

// A drive that answers from a map, refuses one transfer, and logs them.
struct ScriptedDrive {
  // The drive's own objects, apart from the cache, so a test can tell what was sent from what was
  // cached. A row never set reads as 0, because the map creates it on access.
  std::map<int, int32_t> values;
  std::vector<std::string> log;
  // No row has index -1, so nothing is refused by default. failWrite chooses whether the read or
  // the write of failRow is refused.
  int failRow = -1;
  bool failWrite = false;
  // The callbacks capture this, so the drive must outlive the port and stay where it is. They
  // return true for failure, and they log before refusing, so a refused transfer still appears in
  // the log.
  ObjPort Port() {
    ObjPort p;
    p.Read = [this](int row, int32_t *v) {
      log.push_back("R " + std::string(DrvObjTable[row].Name));
      if (row == failRow && !failWrite)
        return true;
      *v = values[row];
      return false;
    };
    p.Write = [this](int row, int32_t v) {
      log.push_back("W " + std::string(DrvObjTable[row].Name));
      if (row == failRow && failWrite)
        return true;
      values[row] = v;
      return false;
    };
    return p;
  }
};

TEST_F(Ds402PagesTest, PlcMasterRxPdoSwitch) {
  ScriptedDrive d;
  d.values[Row::Drive_CANopen_Config] = 0xFFFF;
  d.values[Row::Drive_CANopen_Config_Extended] = 0x0003;
  for (int i = 0; i < 4; ++i)
    d.values[Row::RX_PDO1_Cob_Id + i] = 0x200 + i;
  d.values[Row::RX_PDO1_Cob_Id + 2] = static_cast<int32_t>(0x80000202u);
  EXPECT_FALSE(SetPLCMasterRxPDO(true, false, d.Port()));
  const std::vector<std::string> expected = {
      "R Drive_CANopen_Config", "W Drive_CANopen_Config", "R Drive_CANopen_Config_Extended",
      "R RX_PDO1_Cob_Id",       "W RX_PDO1_Cob_Id",       "R RX_PDO2_Cob_Id",
      "W RX_PDO2_Cob_Id",       "R RX_PDO3_Cob_Id",       "W RX_PDO3_Cob_Id",
      "R RX_PDO4_Cob_Id",       "W RX_PDO4_Cob_Id"};
  EXPECT_EQ(d.log, expected);
  EXPECT_EQ(d.values[Row::Drive_CANopen_Config], 0);
  EXPECT_EQ(d.values[Row::Drive_CANopen_Config_Extended], 3);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(static_cast<uint32_t>(d.values[Row::RX_PDO1_Cob_Id + i]), 0x80000200u + i);
    // What the drive took is cached.
    EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::RX_PDO1_Cob_Id + i)), 0x80000200u + i);
  }
  EXPECT_EQ(GetObjValue(Row::Drive_CANopen_Config) & 0xFFFF, 0);

  // Enabling again clears bit 31; a refused write ends the switch there.
  d.log.clear();
  d.failRow = Row::RX_PDO1_Cob_Id + 1;
  d.failWrite = true;
  SetObjValue(Row::RX_PDO1_Cob_Id + 1, 0x1234);
  EXPECT_TRUE(SetPLCMasterRxPDO(false, false, d.Port()));
  EXPECT_EQ(d.log.back(), "W RX_PDO2_Cob_Id");
  EXPECT_EQ(d.values[Row::RX_PDO1_Cob_Id], 0x200);
  EXPECT_EQ(static_cast<uint32_t>(d.values[Row::RX_PDO1_Cob_Id + 1]), 0x80000201u);
  EXPECT_EQ(GetObjValue(Row::RX_PDO1_Cob_Id + 1), 0x1234); // not taken, not cached

  // A failed read: nothing written.
  d.log.clear();
  d.failRow = Row::Drive_CANopen_Config;
  d.failWrite = false;
  EXPECT_TRUE(SetPLCMasterRxPDO(true, false, d.Port()));
  EXPECT_EQ(d.log, std::vector<std::string>{"R Drive_CANopen_Config"});

  // PROFIdrive: bit 0 of Program_Exe, the other bits kept.
  ScriptedDrive p;
  p.values[Row::Program_Exe] = 0x00F0;
  EXPECT_FALSE(SetPLCMasterRxPDO(true, true, p.Port()));
  EXPECT_EQ(p.values[Row::Program_Exe], 0x00F1);
  EXPECT_FALSE(SetPLCMasterRxPDO(false, true, p.Port()));
  EXPECT_EQ(p.values[Row::Program_Exe], 0x00F0);
  EXPECT_EQ(p.log.size(), 4u);
}

TEST_F(Ds402PagesTest, LiveSubPages) {
  std::map<std::string, std::string> shown;
  std::vector<int> reads;
  int failRow = -1;
  auto read = [&](int row) {
    reads.push_back(row);
    return row == failRow;
  };
  auto show = [&](const char *name, const std::string &text) { shown[name] = text; };

  // Pages without live values read nothing.
  for (int page : {1, 7, 8, 10}) {
    EXPECT_FALSE(RefreshDs402Live(page, read, show));
  }
  EXPECT_TRUE(reads.empty());

  // The torque page shows "????" for what fails and goes on.
  SetObjValue(Row::Torque_Actual_Value, 0xFFFF);
  SetObjValue(Row::Target_Torque, 0x1FF38);
  SetObjValue(Row::DS402_Torque_Window_Time, static_cast<int32_t>(0xFFFFFFFFu));
  failRow = Row::Torque_Demand;
  EXPECT_FALSE(RefreshDs402Live(5, read, show));
  EXPECT_EQ(reads.size(), 5u);
  EXPECT_EQ(shown["DS402_TORQUE_DEMAND"], "????");
  EXPECT_EQ(shown["DS402_TORQUE_ACTUAL_VALUE"], "-1");
  EXPECT_EQ(shown["DS402_TARGET_TORQUE_READ"], "-200");
  EXPECT_EQ(shown["DS402_TORQUE_WINDOW_TIME_READ"], "65535");

  // Elsewhere a failed read ends the refresh as a failure.
  reads.clear();
  shown.clear();
  failRow = Row::Position_Actual_Value;
  SetObjValue(Row::DS402_TargetPosition, -12);
  EXPECT_TRUE(RefreshDs402Live(3, read, show));
  EXPECT_EQ(reads.size(), 3u);
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown["DS402_TARGET_POSITION_READ"], "-12");

  failRow = -1;
  SetObjValue(Row::DS402_TouchProbeStatus, 0x0203);
  SetObjValue(Row::DS402_Digital_Inputs, 0x30001);
  EXPECT_FALSE(RefreshDs402Live(9, read, show));
  EXPECT_EQ(shown["DS402_TP_STATUS"], "0203");
  EXPECT_FALSE(RefreshDs402Live(2, read, show));
  EXPECT_EQ(shown["DS402_DIGITAL_INPUTS"], "00030001");
}

} // namespace
} // namespace tavrin
