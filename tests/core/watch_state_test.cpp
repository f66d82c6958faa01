// The watch list's model, the object display text in both styles, the
// lookups, and the conversion of a value typed into the direct edit.
#include <gtest/gtest.h>

#include <cstring>

#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {
namespace {

constexpr int kMaxCurrent = Row::Max_Current;                     // U16, register 0x1011, 0x2005.02
constexpr int kInterpTime = Row::DS402_InterpolationTimePeriodTI; // I8, no register, 0x60C2.02
constexpr int kAnalogIn0 = Row::Analog_In_0;                      // I16, register 0x1110
constexpr int kGearMotorRevs = Row::Gear_Ratio_Motor_Revs;        // 0x6091.01, register 0x1022
constexpr int kDs402GearMR = Row::DS402_GearRatioMR;              // 0x6091.01, no register
constexpr int kUserLong0 = Row::User_Long_Var_0;                  // I32, register 0x0000
constexpr int kUserFloat0 = Row::User_Float_Var_0;                // F32, register 0x0100

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

class WatchStateTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = Config;
    savedCount_ = WatchCount;
    savedList_ = WatchList;
    ResetObjDefaults();
  }
  void TearDown() override {
    Config = saved_;
    WatchCount = savedCount_;
    WatchList = savedList_;
    ResetObjDefaults();
  }
  Struct_CONFIG saved_{};
  int32_t savedCount_ = 0;
  std::array<int, kWatchListSize> savedList_{};
};

TEST_F(WatchStateTest, DisplayStyleFollowsConfiguration) {
  struct Case {
    int32_t interface, configCode;
    bool canopen;
  };
  const Case cases[] = {
      {2, 0x680, true},  {2, 0x305, true},  {2, 0xA01, true},  {2, 0x981, true},
      {2, 0x1981, true}, {3, 0x205, true},  {2, 0x205, false}, {1, 0x982, false},
      {0, 0x000, false}, {2, 0x700, false},
  };
  for (const Case &c : cases) {
    Config.Interface = c.interface;
    Config.ConfigCode = c.configCode;
    EXPECT_EQ(CanopenDisplayStyle(), c.canopen) << c.interface << " " << std::hex << c.configCode;
  }
  Config.Interface = 3;
  EXPECT_EQ(ObjDisplayText(kMaxCurrent), "2005.02 Max_Current");
  Config.Interface = 2;
  Config.ConfigCode = 0x205;
  EXPECT_EQ(ObjDisplayText(kMaxCurrent), "1011 Max_Current");
}

TEST_F(WatchStateTest, DisplayTextAndNames) {
  struct Case {
    int row;
    bool canopen;
    const char *text;
  };
  const Case cases[] = {
      {kMaxCurrent, false, "1011 Max_Current"},
      {kMaxCurrent, true, "2005.02 Max_Current"},
      {kInterpTime, false, "FFFF DS402_InterpolationTimePeriodTI"},
      {kInterpTime, true, "60C2.02 DS402_InterpolationTimePeriodTI"},
      {kUserLong0, false, "0000 User_Long_Var[0]"},
      {kUserFloat0, true, "2180.00 User_Float_Var[0]"},
      {-1, false, ""},
      {kDrvObjRows, true, ""}, // the end row
  };
  for (const Case &c : cases)
    EXPECT_EQ(ObjDisplayText(c.row, c.canopen), c.text) << c.row;

  // A user variable with an alias shows the alias (as UTF-8); cleared, its name again.
  SetVarAlias(FindUserVarSlot(DrvObjTable[kUserLong0].Id), u"Speed");
  SetVarAlias(FindUserVarSlot(DrvObjTable[kUserFloat0].Id), u"速度");
  EXPECT_EQ(ObjDisplayText(kUserLong0, false), "0000 Speed");
  EXPECT_EQ(ObjName(kUserFloat0), "\xE9\x80\x9F\xE5\xBA\xA6");
  SetVarAlias(FindUserVarSlot(DrvObjTable[kUserLong0].Id), u"");
  EXPECT_EQ(ObjName(kUserLong0), "User_Long_Var[0]");
  // Only user variables take aliases.
  EXPECT_EQ(ObjName(kMaxCurrent), "Max_Current");
}

TEST_F(WatchStateTest, Lookups) {
  EXPECT_EQ(FindObjByRegister(0x1011), kMaxCurrent);
  // The reserved row (register and index blank) shadows nothing.
  EXPECT_EQ(FindObjByRegister(0x0000), kUserLong0);
  EXPECT_NE(FindObjByIndex(0, 0), kReservedRow);
  EXPECT_EQ(FindObjByRegister(0xFFFF), kInterpTime); // the first object without a register
  EXPECT_EQ(FindObjByRegister(0x7777), -1);
  EXPECT_EQ(FindObjByIndex(0x2005, 2), kMaxCurrent);
  EXPECT_EQ(FindObjByIndex(0x6091, 1), kGearMotorRevs); // first of the rows sharing it
  EXPECT_EQ(FindObjByIndex(0x2005, 0x77), -1);

  struct Case {
    const char *line;
    int row;
  };
  const Case lines[] = {
      {"1011 Max_Current = 1000 (03E8H)", kMaxCurrent},
      {"2005.02 Max_Current = ????", kMaxCurrent},
      {"60c2.02 x", kInterpTime},
      {"0100", kUserFloat0},
      {"zz12 x", -1},
      {"", -1},
      {"2005.x2 Max_Current", -1},
  };
  for (const Case &c : lines)
    EXPECT_EQ(FindObjByDisplayText(c.line), c.row) << c.line;
}

TEST_F(WatchStateTest, RealTextAndComma) {
  EXPECT_TRUE(IsRealText("2.5"));
  EXPECT_TRUE(IsRealText("2,5"));
  EXPECT_TRUE(IsRealText("1E3"));
  EXPECT_FALSE(IsRealText("1e3")); // upper-case E only
  EXPECT_FALSE(IsRealText("-12"));
  EXPECT_EQ(CommaToPoint("1,5,6"), "1.5,6");
  EXPECT_EQ(CommaToPoint("15"), "15");
}

TEST_F(WatchStateTest, ModelKeepsRowsAndCaps) {
  ClearWatchList();
  // Objects without a register and objects sharing an index stay what they are.
  EXPECT_EQ(AppendWatchRows({kDs402GearMR, kGearMotorRevs, -5, kInterpTime, kDrvObjRows}), 3);
  ASSERT_EQ(WatchCount, 3);
  EXPECT_EQ(WatchList[0], kDs402GearMR);
  EXPECT_EQ(WatchList[1], kGearMotorRevs);
  EXPECT_EQ(WatchList[2], kInterpTime);
  EXPECT_TRUE(DeleteWatchEntry(0));
  EXPECT_FALSE(DeleteWatchEntry(2));
  EXPECT_FALSE(DeleteWatchEntry(-1));
  ASSERT_EQ(WatchCount, 2);
  EXPECT_EQ(WatchList[0], kGearMotorRevs);
  EXPECT_EQ(WatchList[1], kInterpTime);

  std::vector<int> many(300, kMaxCurrent);
  EXPECT_EQ(AppendWatchRows(many), kWatchListSize - 2);
  EXPECT_EQ(WatchCount, kWatchListSize);
  EXPECT_EQ(AppendWatchRows({kMaxCurrent}), 0);
  ClearWatchList();
  EXPECT_EQ(WatchCount, 0);
}

TEST_F(WatchStateTest, EditDefaultText) {
  EXPECT_EQ(WatchEditDefaultText(kUserFloat0, Bits(2.5f)), "2.5");
  EXPECT_EQ(WatchEditDefaultText(kUserFloat0, Bits(0.1f)), "0.1");
  EXPECT_EQ(WatchEditDefaultText(kUserLong0, 0xFFFFFFFEu), "-2");
  EXPECT_EQ(WatchEditDefaultText(kAnalogIn0, 0xFFFF), "-1");   // I16 low bytes
  EXPECT_EQ(WatchEditDefaultText(kMaxCurrent, 0xFFFF0000u), "0"); // U16 low bytes
  EXPECT_EQ(WatchEditDefaultText(kInterpTime, 0xFD), "-3");
}

TEST_F(WatchStateTest, EditConversion) {
  using O = WatchEdit::Outcome;
  struct Case {
    int row;
    const char *answer;
    const char *defaultText;
    O outcome;
    uint32_t value;
  };
  const Case cases[] = {
      // Hexadecimal with the H suffix, either case.
      {kUserLong0, "1ah", "0", O::Write, 0x1A},
      {kUserLong0, "1AH", "0", O::Write, 0x1A},
      {kUserLong0, "FFFFFFFFh", "0", O::Write, 0xFFFFFFFFu},
      {kUserFloat0, "40200000h", "0", O::Write, 0x40200000u}, // the float's bits
      {kMaxCurrent, "FFFFh", "0", O::Write, 0xFFFF},
      {kMaxCurrent, "10000h", "0", O::Refused, 0},
      {kUserLong0, "100000000h", "0", O::Refused, 0},
      {kUserLong0, "h", "0", O::Refused, 0},
      {kUserLong0, "1.5h", "0", O::Refused, 0},
      // Reals into a float object, a decimal comma too; an integer converted.
      {kUserFloat0, "2,5", "0", O::Write, Bits(2.5f)},
      {kUserFloat0, "2.5", "0", O::Write, Bits(2.5f)},
      {kUserFloat0, "-1.5e3", "0", O::Write, Bits(-1500.0f)},
      {kUserFloat0, "3", "0", O::Write, Bits(3.0f)},
      {kUserFloat0, " 3 ", "0", O::Write, Bits(3.0f)},
      {kUserFloat0, "1e39", "0", O::Refused, 0},
      // A real for an integer object never sends the float's bits.
      {kUserLong0, "2.5", "0", O::Refused, 0},
      {kUserLong0, "2,5", "0", O::Refused, 0},
      {kUserLong0, "1E3", "0", O::Refused, 0},
      // Junk.
      {kUserLong0, "abc", "0", O::Refused, 0},
      {kUserLong0, "12x", "0", O::Refused, 0},
      {kUserFloat0, "2.5.1", "0", O::Refused, 0},
      {kUserLong0, "-", "0", O::Refused, 0},
      {kUserLong0, "   ", "0", O::Refused, 0},
      // Decimal integers by the object's type.
      {kUserLong0, "-2147483648", "0", O::Write, 0x80000000u},
      {kUserLong0, "2147483648", "0", O::Refused, 0},
      {kUserLong0, "+7", "0", O::Write, 7},
      {kMaxCurrent, "65535", "0", O::Write, 65535},
      {kMaxCurrent, "65536", "0", O::Refused, 0},
      {kMaxCurrent, "-1", "0", O::Refused, 0},
      {kAnalogIn0, "-32768", "0", O::Write, 0xFFFF8000u},
      {kAnalogIn0, "32768", "0", O::Refused, 0},
      {kInterpTime, "-128", "0", O::Write, 0xFFFFFF80u},
      {kInterpTime, "128", "0", O::Refused, 0},
      // Nothing typed, or the default as it was: nothing is sent.
      {kUserLong0, "", "5", O::Unchanged, 0},
      {kUserLong0, "5", "5", O::Unchanged, 0},
      {kUserFloat0, "2.5", "2.5", O::Unchanged, 0},
  };
  for (const Case &c : cases) {
    const WatchEdit e = ConvertWatchEdit(c.row, c.answer, c.defaultText);
    EXPECT_EQ(e.outcome, c.outcome) << c.row << " '" << c.answer << "'";
    if (c.outcome == O::Write) {
      EXPECT_EQ(e.value, c.value) << c.row << " '" << c.answer << "'";
    }
    if (c.outcome == O::Refused) {
      EXPECT_FALSE(e.message.empty()) << c.answer;
    }
  }
  // At most 255 characters count: the rest is cut off, not read.
  const WatchEdit cut = ConvertWatchEdit(kUserLong0, "12" + std::string(253, ' ') + "x", "0");
  EXPECT_EQ(cut.outcome, O::Write);
  EXPECT_EQ(cut.value, 12u);
}

} // namespace
} // namespace tavrin
