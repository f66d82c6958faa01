// Invariants of the drive object table that the rest of the program relies on.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "link/drv_obj.h"
#include "link/obj_rows.h"

using namespace tavrin;

namespace {
// The walk has no other bound than the end row, so the table must contain one.
int RowCountToEnd() {
  int n = 0;
  while (!IsEndRow(n))
    ++n;
  return n;
}
} // namespace

TEST(DrvObjTable, WalkStopsAtEndRowAfter645Rows) {
  EXPECT_EQ(RowCountToEnd(), 645);
  const DRV_OBJ &end = DrvObjTable[645];
  EXPECT_STREQ(end.Name, "");
  EXPECT_EQ(end.Id, 0xFFFF);
  // The OR is zero only if each of these fields is zero, so one comparison covers them all.
  EXPECT_EQ(end.Index | end.SubIndex | end.ModbusReg | end.Size | end.Type | end.Group |
                end.Default | end.Value,
            0);
  // No row before the end may use the end row's Id, so 0xFFFF stays unique to it.
  for (int r = 0; r < 645; ++r)
    EXPECT_NE(DrvObjTable[r].Id, 0xFFFF) << r;
}

// The expected counts add up to 645, the length of the table, so moving a row to another group
// upsets two of them. The maps are compared whole, which makes an unknown group fail as well. The
// 256 of group 6 are the 128 long and 128 float user variables.
TEST(DrvObjTable, GroupCountsMatchTheObjectListTabs) {
  std::map<int32_t, int> count;
  for (int r = 0; !IsEndRow(r); ++r)
    ++count[DrvObjTable[r].Group];
  const std::map<int32_t, int> expected{{0, 61},  {1, 36}, {2, 14},  {3, 4},
                                        {4, 49},  {5, 23}, {6, 256}, {7, 10},
                                        {10, 25}, {11, 74}, {0xFFFF, 93}};
  EXPECT_EQ(count, expected);
}

// Rows 384 to 639 are left out because their Ids start again at 0. An Id is therefore not a row
// number in general, and the two must not be exchanged.
TEST(DrvObjTable, IdsAreRowsExceptUserVariables) {
  for (int r = 0; r < 384; ++r)
    EXPECT_EQ(DrvObjTable[r].Id, r);
  for (int r = 640; r < 645; ++r)
    EXPECT_EQ(DrvObjTable[r].Id, r);
}

// Long variables fill rows 384 to 511 and float variables rows 512 to 639. Ids and indexes run on
// from one block to the other, and each variable takes two Modbus registers, so the floats start
// at register 2 * 128 = 0x100.
TEST(DrvObjTable, UserVariablesFollowTheRule) {
  for (int n = 0; n < 128; ++n) {
    const DRV_OBJ &l = DrvObjTable[384 + n];
    EXPECT_EQ(std::string(l.Name), "User_Long_Var[" + std::to_string(n) + "]");
    EXPECT_EQ(l.Group, 6);
    EXPECT_EQ(l.Id, n);
    EXPECT_EQ(l.Index, 0x2100 + n);
    EXPECT_EQ(l.SubIndex, 0);
    EXPECT_EQ(l.ModbusReg, 2 * n);
    EXPECT_EQ(l.Size, 4);
    EXPECT_EQ(l.Type, kTypeI32);
    // The three flags are read as decimal digits: 11 means ReadOnly 0, FlagB 1 and IsParam 1.
    EXPECT_EQ(l.ReadOnly * 100 + l.FlagB * 10 + l.IsParam, 11);
    const DRV_OBJ &f = DrvObjTable[512 + n];
    EXPECT_EQ(std::string(f.Name), "User_Float_Var[" + std::to_string(n) + "]");
    EXPECT_EQ(f.Id, 128 + n);
    EXPECT_EQ(f.Index, 0x2180 + n);
    EXPECT_EQ(f.ModbusReg, 0x100 + 2 * n);
    EXPECT_EQ(f.Type, kTypeF32);
    EXPECT_EQ(f.ReadOnly * 100 + f.FlagB * 10 + f.IsParam, 11);
  }
  // The rule worked out for one variable: row 512 + 5, Id 128 + 5 = 133, index 0x2180 + 5 and
  // register 0x100 + 2 * 5 = 0x10A.
  const DRV_OBJ &v5 = DrvObjTable[517];
  EXPECT_STREQ(v5.Name, "User_Float_Var[5]");
  EXPECT_EQ(v5.Id, 133);
  EXPECT_EQ(v5.Index, 0x2185);
  EXPECT_EQ(v5.ModbusReg, 0x10A);
}

// The build writes Row::<Name> from the table's source; this reads the
// compiled table back, so a row the writer skipped, split or misnamed shows.
TEST(DrvObjTable, RowNamesAreTheTablesRowsInOrder) {
  struct Entry {
    int row;
    const char *name;
  };
  const Entry entries[] = {
#include "link/obj_rows_list.inc"
  };
  ASSERT_EQ(std::size(entries), static_cast<size_t>(kDrvObjRows));
  for (int r = 0; r < kDrvObjRows; ++r) {
    EXPECT_EQ(entries[r].row, r) << entries[r].name;
    EXPECT_STREQ(DrvObjTable[r].Name, entries[r].name) << r;
  }
  EXPECT_EQ(Row::User_Long_Var_4, kFirstUserLongRow + 4);
  EXPECT_EQ(Row::Analog_In_0_Type, 138);
  EXPECT_STREQ(DrvObjTable[Row::Analog_In_0_Type].Name, "Analog_In[0]_Type");
}

TEST(DrvObjTable, SizeAndTypeAgree) {
  // Blocks have no size implied by their type, so the sizes in use are listed. A block of a new
  // size has to be added here too.
  const std::set<int32_t> blockSizes{12, 24, 30, 32, 50, 60, 64, 114, 128, 150};
  for (int r = 0; !IsEndRow(r); ++r) {
    const DRV_OBJ &o = DrvObjTable[r];
    switch (o.Type) {
    case kTypeI8:
    case kTypeU8:
      EXPECT_EQ(o.Size, 1) << o.Name;
      break;
    case kTypeI16:
    case kTypeU16:
      EXPECT_EQ(o.Size, 2) << o.Name;
      break;
    case kTypeI32:
    case kTypeF32:
      EXPECT_EQ(o.Size, 4) << o.Name;
      break;
    case kTypeBlock:
      EXPECT_TRUE(blockSizes.count(o.Size)) << o.Name;
      break;
    default:
      ADD_FAILURE() << "type " << o.Type << " on " << o.Name;
    }
    EXPECT_EQ(o.Spare, 0);
    // A flag of 2 or more would set a higher bit in the OR and exceed 1.
    EXPECT_LE(o.ReadOnly | o.FlagB | o.IsParam, 1);
  }
}

TEST(DrvObjTable, RowsWithoutRegisterAreDs301Ds402AndOneMore) {
  int ds301 = 0, ds402 = 0;
  std::set<int> others;
  // The loop stops before the user variables, which all have registers. The reserved row is
  // skipped because it has no register by design and would be counted among the others.
  for (int r = 0; r < 384; ++r) {
    if (r == kReservedRow || DrvObjTable[r].ModbusReg != kNoRegister)
      continue;
    if (DrvObjTable[r].Group == kGroupDS301)
      ++ds301;
    else if (DrvObjTable[r].Group == kGroupDS402)
      ++ds402;
    else
      others.insert(r);
  }
  EXPECT_EQ(ds301, 25);
  EXPECT_EQ(ds402, 72);
  ASSERT_EQ(others.size(), 1u);
  EXPECT_STREQ(DrvObjTable[*others.begin()].Name, "PDrive_Control_Word2");
  EXPECT_NE(DrvObjTable[200].ModbusReg, kNoRegister);
  EXPECT_NE(DrvObjTable[201].ModbusReg, kNoRegister);
}

TEST(DrvObjTable, ReservedRowCannotBeFoundByRegisterOrIndex) {
  const DRV_OBJ &r = DrvObjTable[kReservedRow];
  EXPECT_EQ(r.ModbusReg, kNoRegister);
  EXPECT_EQ(r.Index, 0);
  EXPECT_EQ(r.SubIndex, 0);
  EXPECT_EQ(r.Group, kNoGroup);
  EXPECT_EQ(r.IsParam, 0);
  // A walk by index 0.0 meets the command objects that have no CANopen
  // index (Store_Target_Address) long before the reserved row.
  int first = -1;
  // Ends at the first match, which is the row a search by index 0.0 would return.
  for (int row = 0; !IsEndRow(row) && first < 0; ++row)
    if (DrvObjTable[row].Index == 0 && DrvObjTable[row].SubIndex == 0)
      first = row;
  EXPECT_LT(first, kReservedRow);
}

TEST(DrvObjTable, SpecialRowsAndDefaults) {
  int32_t save = DrvObjTable[Row::Store_Parameters].Default;
  EXPECT_EQ(std::memcmp(&save, "save", 4), 0); // little-endian host
  int32_t load = DrvObjTable[Row::Restore_Parameters].Default;
  EXPECT_EQ(std::memcmp(&load, "load", 4), 0);
  EXPECT_EQ(DrvObjTable[Row::Store_Parameters].ModbusReg, 0x2300);
  EXPECT_EQ(DrvObjTable[Row::Restore_Parameters].ModbusReg, 0x2302);

  const DRV_OBJ &ti = DrvObjTable[26];
  EXPECT_STREQ(ti.Name, "DS402_InterpolationTimePeriodTI");
  EXPECT_EQ(ti.Type, kTypeI8);
  EXPECT_EQ(ti.Default, -3);
  EXPECT_EQ(ti.ModbusReg, kNoRegister);

  EXPECT_EQ(DrvObjTable[Row::Impact_Factor].Default, 0x3F800000);
  EXPECT_STREQ(DrvObjTable[178].Name, "Abs_Encoder_Busy_Timey"); // spelled as the drive spells it
}

TEST(DrvObjTable, StableChecksumOverTheWireDescription) {
  // FNV-1a over each row's name, index, subindex, register, size and type.
  // A change here means a row that the drive and the parameter files know
  // has changed: check it against the drive documentation before updating.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](const void *p, size_t n) {
    const auto *b = static_cast<const uint8_t *>(p);
    for (size_t i = 0; i < n; ++i) {
      h ^= b[i];
      h *= 1099511628211ull;
    }
  };
  for (int r = 0; !IsEndRow(r); ++r) {
    const DRV_OBJ &o = DrvObjTable[r];
    // The closing NUL is hashed too, so a character cannot move between a name and the field after
    // it unnoticed.
    mix(o.Name, std::strlen(o.Name) + 1);
    // Copying the fields to int32_t keeps their widths in the struct and any padding out of the
    // hash. Group, flags, Default and Value are not part of it and can change without touching the
    // checksum.
    const int32_t f[5] = {o.Index, o.SubIndex, o.ModbusReg, o.Size, o.Type};
    mix(f, sizeof f);
  }
  EXPECT_EQ(h, 7825510153450417438ull);
}

TEST(DrvObjValue, InitialValuesThenDefaults) {
  ResetObjValuesToInitial();
  EXPECT_EQ(GetObjValue(Row::Motor_SPR), 1600);
  for (int r = 298; r <= 307; ++r)
    EXPECT_EQ(GetObjValue(r), DrvObjTable[r].Default) << r;
  EXPECT_EQ(GetObjValue(302), 1600);
  EXPECT_EQ(GetObjValue(300), 65536);
  EXPECT_EQ(GetObjValue(Row::Store_Parameters), 0);
  EXPECT_EQ(GetObjValue(Row::Impact_Factor), 0);

  SetAllObjValuesToDefault();
  EXPECT_FLOAT_EQ(GetObjFloat(Row::Impact_Factor), 1.0f);
  EXPECT_EQ(ObjValueAsInt(26), -3);
  for (int r = 0; !IsEndRow(r); ++r)
    EXPECT_EQ(GetObjValue(r), DrvObjTable[r].Default);
  ResetObjValuesToInitial();
}

// A read replaces only as many low bytes as the object has and keeps the rest of the cached value.
// For the i8 row, -3 is 0xFD, so 0x12345678 becomes 0x123456FD. ObjValueAsInt ignores the stale
// upper bytes and extends the sign by type: 0x8000 is -32768 as i16, while 0xABCD stays positive
// as u16.
TEST(DrvObjValue, DriveReadStoresOnlyTheObjectsBytes) {
  struct Case {
    int row;
    int32_t before, read, after, asInt;
  } cases[] = {
      {26, 0x12345678, -3, 0x123456FD, -3},                        // i8
      {0, 0x12345678, 0xABCD, 0x1234ABCD, 0xABCD},                 // u16
      {37, 0x7FFF0000, static_cast<int32_t>(0xFFFF8000), 0x7FFF8000, -32768},            // i16
      {18, 0x11111111, static_cast<int32_t>(0xDEADBEEF), static_cast<int32_t>(0xDEADBEEF),
       static_cast<int32_t>(0xDEADBEEF)},                          // i32
  };
  for (const Case &c : cases) {
    SetObjValue(c.row, c.before);
    StoreObjValueFromDrive(c.row, c.read);
    EXPECT_EQ(GetObjValue(c.row), c.after) << DrvObjTable[c.row].Name;
    EXPECT_EQ(ObjValueAsInt(c.row), c.asInt) << DrvObjTable[c.row].Name;
  }
  ResetObjValuesToInitial();
}
