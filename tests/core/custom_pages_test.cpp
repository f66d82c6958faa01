// The user variables: the alias table and its rebuild, the Variables grid's
// fill and read-back, the two customer pages, and the Custom Window's codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "app/custom_pages.h"
#include "common/var_alias.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

namespace tavrin {
namespace {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

class UserVarsTest : public ::testing::Test {
protected:
  void SetUp() override { ResetObjDefaults(); }
  void TearDown() override { ResetObjDefaults(); }
  static int32_t Long(int n) { return GetObjValue(UserLongRow(n)); }
};

TEST_F(UserVarsTest, AliasTableRebuildAndLookups) {
  ASSERT_EQ(VarAliasCount, 256);
  EXPECT_EQ(VarAliasTable[0].Id, 0);
  EXPECT_EQ(VarAliasTable[128].Id, 128);
  EXPECT_EQ(VarAliasTable[255].Id, 255);
  EXPECT_EQ(FindUserVarSlot(130), 130);
  EXPECT_EQ(FindUserVarSlot(256), 0xFFFF);
  EXPECT_EQ(UserVarOrdinal(kFirstUserLongRow), 0);
  EXPECT_EQ(UserVarOrdinal(kFirstUserFloatRow + 3), 131);
  EXPECT_EQ(UserVarOrdinal(Row::Max_Current), -1);
  EXPECT_EQ(UserVarOrdinal(kDrvObjRows), -1);

  // Aliases are cut to what the call keeps; the table holds 33 at most.
  SetVarAlias(5, std::u16string(40, u'x'));
  EXPECT_EQ(VarAlias(5).size(), 32u);
  SetVarAlias(6, std::u16string(40, u'y'), 99);
  EXPECT_EQ(VarAlias(6).size(), 33u);
  SetVarAlias(kVarAliasRecords, u"beyond"); // ignored
  EXPECT_EQ(VarAlias(kVarAliasRecords), u"");
  EXPECT_EQ(VarAlias(-1), u"");

  // The reset brings every value to its default and empties every alias.
  SetObjValue(UserLongRow(3), 77);
  SetObjValue(Row::Max_Current, 1);
  ResetObjDefaults();
  EXPECT_EQ(Long(3), 0);
  EXPECT_EQ(GetObjValue(Row::Max_Current), DrvObjTable[Row::Max_Current].Default);
  for (int n = 0; n < kVarAliasRecords; ++n)
    ASSERT_EQ(VarAlias(n), u"") << n;
}

TEST_F(UserVarsTest, GridRowsAndFill) {
  SetObjValue(UserLongRow(3), -42);
  SetObjFloat(UserFloatRow(0), 2.5f);
  SetVarAlias(3, u"Count");
  const std::vector<VarAliasGridRow> rows = VarAliasGridRows();
  ASSERT_EQ(rows.size(), 256u); // with the header: 257 rows
  EXPECT_EQ(rows[3].Name, "User_Long_Var[3]");
  EXPECT_EQ(rows[3].Alias, u"Count");
  EXPECT_EQ(rows[3].Value, "-42");
  EXPECT_EQ(rows[128].Name, "User_Float_Var[0]");
  EXPECT_EQ(rows[128].Value, "2.5");
  EXPECT_EQ(rows[255].Name, "User_Float_Var[127]");
}

TEST_F(UserVarsTest, GridReadBack) {
  // Untouched floats, however small or odd, come back bit for bit.
  const float floats[] = {1.23456e-5f, 3e-8f, 0.1f, 16777217.0f, -0.0f, 3.4028235e38f, 1e-45f};
  for (size_t i = 0; i < std::size(floats); ++i)
    SetObjFloat(UserFloatRow(static_cast<int>(i)), floats[i]);
  const uint32_t nan = 0x7FC01234u; // a NaN with a payload
  SetObjValue(UserFloatRow(20), static_cast<int32_t>(nan));
  SetObjValue(UserLongRow(9), INT32_MIN);
  std::vector<VarAliasGridRow> rows = VarAliasGridRows();
  ReadVarAliasGridRows(rows);
  for (size_t i = 0; i < std::size(floats); ++i)
    EXPECT_EQ(static_cast<uint32_t>(GetObjValue(UserFloatRow(static_cast<int>(i)))), Bits(floats[i])) << i;
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(UserFloatRow(20))), nan);
  EXPECT_EQ(Long(9), INT32_MIN);

  // Edits: a decimal comma, a float row and an integer row; an empty alias
  // clears, a long one is cut to 32; a cell that does not scan keeps its value.
  SetVarAlias(1, u"Old");
  SetObjValue(UserLongRow(4), 11);
  rows[0].Value = "2,5";   // integer row
  rows[1].Alias = u"";
  rows[2].Alias = std::u16string(40, u'a');
  rows[4].Value = "abc";
  rows[5].Value = "  -7 mA";
  rows[129].Value = "2,5"; // float row
  rows[130].Value = "x1";
  ReadVarAliasGridRows(rows);
  EXPECT_EQ(Long(0), 2);
  EXPECT_EQ(VarAlias(1), u"");
  EXPECT_EQ(VarAlias(2), std::u16string(32, u'a'));
  EXPECT_EQ(Long(4), 11);
  EXPECT_EQ(Long(5), -7);
  EXPECT_EQ(GetObjFloat(UserFloatRow(1)), 2.5f);
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(UserFloatRow(2))), Bits(floats[2]));

  // A longer grid than the table stops after the 256th variable.
  rows.resize(300, VarAliasGridRow{"", u"extra", "9"});
  ReadVarAliasGridRows(rows);
  EXPECT_EQ(VarAlias(255), u"");
}

TEST_F(UserVarsTest, Scanning) {
  EXPECT_EQ(ScanInt("12abc"), 12);
  EXPECT_EQ(ScanInt(" -3"), -3);
  EXPECT_EQ(ScanInt("2.9"), 2);
  EXPECT_EQ(ScanInt("--3"), std::nullopt);
  EXPECT_EQ(ScanInt("abc"), std::nullopt);
  EXPECT_EQ(ScanInt(""), std::nullopt);
  EXPECT_EQ(ScanInt("4294967296"), std::nullopt);
  EXPECT_EQ(ScanFloat("2.5x"), 2.5f);
  EXPECT_EQ(ScanFloat("+1e2"), 100.0f);
  EXPECT_EQ(ScanFloat("-.5"), -0.5f);
  EXPECT_EQ(ScanFloat("nan"), std::nullopt);
  EXPECT_EQ(ScanFloat("--1"), std::nullopt);
  EXPECT_EQ(ScanFloat("1e99"), std::nullopt);
}

TEST_F(UserVarsTest, FirstCustomPage) {
  SetObjValue(UserLongRow(0), 3200);
  SetObjValue(UserLongRow(3), 0x101);
  SetObjValue(UserLongRow(4), 1500);
  SetObjValue(UserLongRow(7), 0xF0);
  SetObjFloat(UserFloatRow(1), 1.23456e-5f);
  CustomPage1State s = ShowCustomPage1State();
  EXPECT_EQ(s.Resolution, "3200");
  EXPECT_TRUE(s.InvertDirection);
  EXPECT_FALSE(s.Polarity);
  EXPECT_EQ(s.SpeedThreshold, "1500");
  EXPECT_EQ(s.Acceleration, "1.23456e-05");

  // Read back untouched: nothing changes.
  ReadCustomPage1State(s, false);
  EXPECT_EQ(Long(0), 3200);
  EXPECT_EQ(Long(3), 0x101);
  EXPECT_EQ(GetObjFloat(UserFloatRow(1)), 1.23456e-5f);

  // Boxes touch bit 0 only; the threshold keeps its bit 0 unless the clock
  // mode box belongs to the application.
  s.InvertDirection = false;
  s.Polarity = true;
  s.SpeedThreshold = "1501";
  s.ClockMode = false;
  s.MinCurrent = "junk";
  s.Deceleration = "0,25";
  ReadCustomPage1State(s, false);
  EXPECT_EQ(Long(3), 0x100);
  EXPECT_EQ(Long(7), 0xF1);
  EXPECT_EQ(Long(4), 1501);
  EXPECT_EQ(Long(1), 0);
  EXPECT_EQ(GetObjFloat(UserFloatRow(2)), 0.25f);
  ReadCustomPage1State(s, true);
  EXPECT_EQ(Long(4), 1500);
}

TEST_F(UserVarsTest, GeneratorPage) {
  struct Status {
    int32_t value;
    const char *text;
  };
  const Status statuses[] = {{0, "STANDBY"}, {1, "EMISSION"}, {2, "COOLING"}, {3, "ERROR"},
                             {4, "INIT"},    {7, "...."},     {-1, "...."}};
  for (const Status &st : statuses) {
    SetObjValue(UserLongRow(0), st.value);
    EXPECT_EQ(ShowCustomPage2State().Status, st.text) << st.value;
  }

  SetObjValue(UserLongRow(0), 2);
  SetObjValue(UserLongRow(2), 0xF4); // 70KV and other bits
  for (int n = 3; n <= 15; ++n)
    SetObjValue(UserLongRow(n), 100 + n);
  CustomPage2State s = ShowCustomPage2State();
  EXPECT_EQ(s.KvSelection, 2);
  EXPECT_EQ(s.FastHeatTime, "108");
  s.KvSelection = 1; // 65KV
  s.EmissionTime = "250";
  s.HeatTime = "junk";
  ReadCustomPage2State(s);
  EXPECT_EQ(Long(2), 2);
  EXPECT_EQ(Long(1), 250);
  EXPECT_EQ(Long(9), 109);
  for (int n : kCustomPage2Cleared)
    EXPECT_EQ(Long(n), 0) << n;
  EXPECT_EQ(Long(5), 105);
  EXPECT_EQ(Long(15), 115);
  EXPECT_EQ(Long(0), 2); // the status is never written

  // The rows the page holds include everything the read writes.
  const std::vector<int> held = CustomPageRows(true);
  for (int n : {1, 2, 5, 8, 9, 3, 4, 6, 7, 10, 11, 12, 13, 14})
    EXPECT_NE(std::find(held.begin(), held.end(), UserLongRow(n)), held.end()) << n;
  EXPECT_EQ(std::find(held.begin(), held.end(), UserLongRow(0)), held.end());
}

TEST(CustomWindowCodes, CaseDoesNotMatter) {
  EXPECT_EQ(CustomWindowVariant("D703"), uint8_t{1});
  EXPECT_EQ(CustomWindowVariant("d703"), uint8_t{1});
  EXPECT_EQ(CustomWindowVariant("z714"), uint8_t{0});
  EXPECT_EQ(CustomWindowVariant(""), std::nullopt);
  EXPECT_EQ(CustomWindowVariant("D7030"), std::nullopt);
  EXPECT_EQ(CustomWindowVariant("Z71"), std::nullopt);
}

} // namespace
} // namespace tavrin
