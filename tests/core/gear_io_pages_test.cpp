// The gear & impact and I/O pages as data: grid round trips over the
// objects' showable values, the values the pages cannot show, the input
// function packing with the missing trigger input 4, the level edge bits,
// the summaries and the polarity boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/gear_io_pages.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "tests/support/obj_table.h"

namespace tavrin {
namespace {

class GearIoPagesTest : public test::DefaultObjTableTest {
protected:
  static uint32_t U(int row) { return static_cast<uint32_t>(GetObjValue(row)); }
};

TEST(GearIoRows, NamedRowsAndKeysMatchTheTable) {
  for (const auto *rows : {GearGridRows.data(), IoGridRows.data()}) {
    const int n = rows == GearGridRows.data() ? kGearGridRows : kIoGridRows;
    for (int i = 0; i < n; ++i) {
      // Every key starts with the object's name; a name that ends in a
      // unit has it in brackets in the key.
      const std::string key = rows[i].Key;
      const std::string name = DrvObjTable[rows[i].Row].Name;
      EXPECT_EQ(name.rfind(key.substr(0, key.find(' ')), 0), 0u) << key << " vs " << name;
      for (const std::string unit : {"mV", "Hz"}) {
        if (name.size() > 3 && name.substr(name.size() - 3) == "_" + unit) {
          EXPECT_NE(key.find("(" + unit + ")"), std::string::npos) << key;
        }
      }
    }
  }
}

// Fill then read gives every row's value back bit for bit, over values at
// the edges of each row's type (with the upper half of 16-bit slots dirty).
TEST_F(GearIoPagesTest, GridsRoundTripEveryShowableValue) {
  const std::vector<uint32_t> patterns = {0u, 1u, 0x7FFFu, 0x8000u, 0xFFFFu, 0x12345u,
                                          0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xDEAD0005u};
  for (const uint32_t p : patterns) {
    SetAllObjValuesToDefault();
    for (const auto &rowSpec : GearGridRows)
      if (rowSpec.Format != CellFormat::List)
        SetObjValue(rowSpec.Row, static_cast<int32_t>(p));
    for (const auto &rowSpec : IoGridRows)
      if (rowSpec.Format != CellFormat::ListNumber)
        SetObjValue(rowSpec.Row, static_cast<int32_t>(p));
    SetObjFloat(Row::Impact_Factor, 1.5f);
    const std::vector<int32_t> before = Snapshot();
    ValueGridState g = GearGridFromCache();
    ValueGridState io = GridFromCache(IoGridRows.data(), kIoGridRows);
    // Not a cell left as filled: each is read as text.
    g.Filled.assign(g.Filled.size(), "\x01");
    io.Filled.assign(io.Filled.size(), "\x01");
    for (auto &c : g.Cells)
      if (c.empty())
        c = "0 - Encoder #0"; // unshown list values are the next test's
    GearGridToCache(g);
    GridToCache(io, IoGridRows.data(), kIoGridRows);
    for (const auto &rowSpec : GearGridRows)
      if (rowSpec.Format != CellFormat::List) {
        EXPECT_EQ(GetObjValue(rowSpec.Row), before[static_cast<size_t>(rowSpec.Row)])
            << rowSpec.Key << " pattern " << std::hex << p;
      }
    for (const auto &rowSpec : IoGridRows)
      if (rowSpec.Format != CellFormat::ListNumber) {
        EXPECT_EQ(GetObjValue(rowSpec.Row), before[static_cast<size_t>(rowSpec.Row)])
            << rowSpec.Key << " pattern " << std::hex << p;
      }
  }
}

TEST_F(GearIoPagesTest, SixteenBitCellsShowTheTypesLowBytes) {
  SetObjValue(Row::Analog_Speed_Min_Scale_mV, static_cast<int32_t>(0x1234FE0Cu)); // -500
  SetObjValue(Row::Motor_Gear_Kp, static_cast<int32_t>(0xFFFF0014u));
  SetObjValue(Row::Analog_In_0_Min_Scale_mV, 0xFE0C);
  SetObjValue(Row::Brake_Control_Settings, static_cast<int32_t>(0xABCD0012u));
  SetObjValue(Row::Start_Trigger_Input_Filter, 5242960);
  SetObjValue(Row::Abs_Encoder_Config, 0x17D00C0D);
  const ValueGridState g = GearGridFromCache();
  EXPECT_EQ(g.Cells[7], "-500");
  EXPECT_EQ(g.Cells[6], "20");
  EXPECT_EQ(g.Cells[12], "1"); // the default Impact_Factor 1.0
  const ValueGridState io = GridFromCache(IoGridRows.data(), kIoGridRows);
  EXPECT_EQ(io.Cells[2], "-500");
  EXPECT_EQ(io.Cells[13], "500050"); // more than 4 digits when needed
  EXPECT_EQ(io.Cells[16], "17D00C0D");
  EXPECT_EQ(io.Cells[17], "0012");
}

TEST_F(GearIoPagesTest, PickListsShowTheirTextAndReadByText) {
  SetObjValue(Row::Counter_Config_1, 10);
  SetObjValue(Row::Motor_Gear_Type, 20);
  SetObjValue(Row::Impact_Source, 10);
  SetObjValue(Row::Analog_In_1_Type, 1);
  ValueGridState g = GearGridFromCache();
  EXPECT_EQ(g.Cells[0], "10 - Clock Up/Clock Down Mode");
  EXPECT_EQ(g.Cells[3], "20 - Clock & Direction Counter #1");
  EXPECT_EQ(g.Cells[14], "10 - Abs Encoder");
  EXPECT_EQ(GridFromCache(IoGridRows.data(), kIoGridRows).Cells[12], "1 - Potentiometer");
  g.Cells[0] = "2 - UP/DOWN MODE"; // the case does not matter
  g.Cells[3] = "no such text";     // stores 0
  g.Cells[14] = "";                // emptied by the user: 0 - Encoder #0
  GearGridToCache(g);
  EXPECT_EQ(GetObjValue(Row::Counter_Config_1), 2);
  EXPECT_EQ(GetObjValue(Row::Motor_Gear_Type), 0);
  EXPECT_EQ(GetObjValue(Row::Impact_Source), 0);
}

TEST_F(GearIoPagesTest, UnshowableValuesAndUnscannableCellsKeepTheCache) {
  SetObjValue(Row::Impact_Source, 7);
  SetObjValue(Row::Motor_Gear_Type, static_cast<int32_t>(0x55AA0063u));
  SetObjValue(Row::Analog_In_0_Type, 9);
  SetObjValue(Row::Gear_Ratio_Motor_Revs, 1234);
  SetObjValue(Row::Gear_Ratio_Shaft_Revs, 77);
  SetObjValue(Row::Hall_Sensors_Sequence_Settings, 0x326451);
  ValueGridState g = GearGridFromCache();
  EXPECT_EQ(g.Cells[14], "");
  EXPECT_EQ(g.Cells[3], "");
  g.Cells[4] = "abc"; // no number: not row 6's value, not 0
  GearGridToCache(g);
  EXPECT_EQ(GetObjValue(Row::Impact_Source), 7);
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Motor_Gear_Type)), 0x55AA0063u);
  EXPECT_EQ(GetObjValue(Row::Gear_Ratio_Motor_Revs), 1234);
  EXPECT_EQ(GetObjValue(Row::Gear_Ratio_Shaft_Revs), 77);

  ValueGridState io = GridFromCache(IoGridRows.data(), kIoGridRows);
  EXPECT_EQ(io.Cells[11], "");
  io.Cells[15] = "xyz";       // hex row without a digit
  io.Cells[16] = "123456789"; // more than 32 bits
  GridToCache(io, IoGridRows.data(), kIoGridRows);
  EXPECT_EQ(GetObjValue(Row::Analog_In_0_Type), 9);
  EXPECT_EQ(GetObjValue(Row::Hall_Sensors_Sequence_Settings), 0x326451);
  EXPECT_EQ(GetObjValue(Row::Abs_Encoder_Config), 0);
}

TEST_F(GearIoPagesTest, NumberTextsFollowTheirScanFormats) {
  ValueGridState io = GridFromCache(IoGridRows.data(), kIoGridRows);
  io.Cells[11] = "1 - whatever";   // leading number
  io.Cells[13] = "  0x1f";         // %x with prefix
  io.Cells[18] = "-1";             // 16-bit row keeps the upper half
  io.Cells[2] = " +12ab";          // stops at the first non-digit
  SetObjValue(Row::Brake_Control_Time1_Close_Brake, static_cast<int32_t>(0xAAAA0000u));
  GridToCache(io, IoGridRows.data(), kIoGridRows);
  EXPECT_EQ(GetObjValue(Row::Analog_In_0_Type), 1);
  EXPECT_EQ(GetObjValue(Row::Start_Trigger_Input_Filter), 0x1F);
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Brake_Control_Time1_Close_Brake)), 0xAAAAFFFFu);
  EXPECT_EQ(GetObjValue(Row::Analog_In_0_Min_Scale_mV) & 0xFFFF, 12);
}

TEST_F(GearIoPagesTest, ImpactFactorTakesADecimalCommaAndKeepsUntouchedBits) {
  SetObjFloat(Row::Impact_Factor, 1.234567f);
  const int32_t exact = GetObjValue(Row::Impact_Factor);
  ValueGridState g = GearGridFromCache();
  EXPECT_EQ(g.Cells[12], "1.2346");
  GearGridToCache(g);
  EXPECT_EQ(GetObjValue(Row::Impact_Factor), exact); // not rounded to 5 digits

  g.Cells[12] = "1,5";
  GearGridToCache(g);
  EXPECT_EQ(g.Cells[12], "1.5"); // corrected in the cell
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Impact_Factor)), 0x3FC00000u);

  g.Cells[12] = "2.5E-0003";
  GearGridToCache(g);
  EXPECT_FLOAT_EQ(GetObjFloat(Row::Impact_Factor), 0.0025f);
  g.Cells[12] = "none";
  GearGridToCache(g);
  EXPECT_FLOAT_EQ(GetObjFloat(Row::Impact_Factor), 0.0025f);
}

TEST(InputFunctions, TriggerCombosSkipInput4) {
  const std::vector<std::string> trig = InputFunctionItems(3);
  ASSERT_EQ(trig.size(), 7u);
  EXPECT_EQ(trig[3], "B0_In3");
  EXPECT_EQ(trig[4], "B0_In5");
  EXPECT_EQ(InputFunctionItems(0).size(), 8u);
  EXPECT_EQ(InputLevelItems(4).back(), "rising edge");
  struct Case {
    int f;
    uint32_t nibble;
    int item;
    uint32_t back;
  };
  for (const Case c : {Case{3, 5, 4, 5}, Case{3, 4, 3, 3}, Case{4, 7, 6, 7}, Case{3, 8, -1, 0},
                       Case{0, 7, 7, 7}, Case{0, 8, -1, 0}, Case{2, 3, 3, 3}}) {
    EXPECT_EQ(InputItemForNibble(c.f, c.nibble), c.item) << c.f << " " << c.nibble;
    if (c.item >= 0) {
      EXPECT_EQ(InputNibbleForItem(c.f, c.item), c.back);
    }
  }
}

TEST_F(GearIoPagesTest, IoPageFillsAndReadsThePackedObjects) {
  // Defaults: inputs 0,1,2, triggers 0,1; both triggers on "rising edge".
  IoPageState s = IoPageFromCache();
  EXPECT_EQ(s.DisValue, "66064 (00010210H)");
  EXPECT_EQ(s.DilValue, "6168 (1818H)");
  EXPECT_EQ(s.LevelIndex[3], 3);

  SetObjValue(Row::Drive_Inputs_Settings, static_cast<int32_t>(0xFFF45210u));
  SetObjValue(Row::Drive_Inputs_Level, static_cast<int32_t>(0x55551807u));
  s = IoPageFromCache();
  EXPECT_EQ(s.InputIndex[3], 4); // trigger start input 5
  EXPECT_EQ(s.InputIndex[4], 3); // input 4 is not offered: "B0_In3"
  EXPECT_EQ(s.DilValue, "6151 (1807H)");
  EXPECT_EQ(s.LevelIndex[0], 1);
  EXPECT_EQ(s.LevelIndex[3], 2); // bit 11 only: falling edge
  IoPageToCache(s);
  // Built anew: bits 20-31 cleared, input 4 became 3.
  EXPECT_EQ(U(Row::Drive_Inputs_Settings), 0x35210u);
  EXPECT_EQ(U(Row::Drive_Inputs_Level), 0x55551807u);

  s.LevelIndex[3] = 3; // rising edge: bits 3 and 11
  s.LevelIndex[4] = 2; // falling edge: bit 12 only
  s.LevelIndex[0] = 0;
  IoPageToCache(s);
  EXPECT_EQ(U(Row::Drive_Inputs_Level) & 0xFFFFu, 0x1806u | 0x08u);
}

TEST_F(GearIoPagesTest, InputWithoutAnItemKeepsItsNibble) {
  SetObjValue(Row::Drive_Inputs_Settings, 0x000C9A10);
  IoPageState s = IoPageFromCache();
  EXPECT_EQ(s.InputIndex[2], -1);
  EXPECT_EQ(s.InputIndex[3], -1);
  EXPECT_EQ(s.InputIndex[4], -1);
  s.InputIndex[0] = 5;
  IoPageToCache(s);
  EXPECT_EQ(U(Row::Drive_Inputs_Settings), 0x000C9A15u);
}

TEST_F(GearIoPagesTest, PolarityBoxesTakeOnlyTheLowByte) {
  SetObjValue(Row::B0_Digital_Inputs_Polarity, 0x1281);
  SetObjValue(Row::B1_Digital_Outputs_Polarity, 0xFF00);
  IoPageState s = IoPageFromCache();
  EXPECT_EQ(s.Polarity[0], 0x81);
  EXPECT_EQ(s.Polarity[3], 0x00);
  s.Polarity[0] = 0x02;
  s.Polarity[3] = 0xFF;
  s.Polarity[1] = 0x10;
  IoPageToCache(s);
  EXPECT_EQ(GetObjValue(Row::B0_Digital_Inputs_Polarity), 0x1202);
  EXPECT_EQ(GetObjValue(Row::B1_Digital_Inputs_Polarity), 0x10);
  EXPECT_EQ(GetObjValue(Row::B0_Digital_Outputs_Polarity), 0);
  EXPECT_EQ(GetObjValue(Row::B1_Digital_Outputs_Polarity), 0xFFFF);
}

} // namespace
} // namespace tavrin
