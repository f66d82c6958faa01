// The service tools' logic: the CAN monitor's texts, cadence, filter ranges
// and exports; the SDO/Modbus tools' field parsing and the Modbus page's
// transaction over the simulated drive; the objects list's items and tabs.
#include "app/obj_list.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "service/can_monitor.h"
#include "service/register_tools.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using test::Bytes;
using test::SimLink;

// --- CAN monitor -----------------------------------------------------------------

struct FreeFrameCase {
  const char *text;
  FreeFrameParse result;
  // Compared only when the result is Ok; the failing cases fill it with 0 as a placeholder.
  int id;
  // The bytes expected in the frame, whose number is also the expected Length.
  std::vector<uint8_t> data;
};

TEST(CanMonitorText, FreeFrameParsing) {
  const FreeFrameCase cases[] = {
      {"80", FreeFrameParse::Ok, 0x80, {}},
      {"601 40 41 60 0 0 0 0 0", FreeFrameParse::Ok, 0x601, {0x40, 0x41, 0x60, 0, 0, 0, 0, 0}},
      {"7FF 1FF", FreeFrameParse::Ok, 0x7FF, {0xFF}}, // a data value gives its low byte
      {"  181   a b ", FreeFrameParse::Ok, 0x181, {0x0A, 0x0B}},
      {"100 1 2 3 4 5 6 7 8 9", FreeFrameParse::Ok, 0x100, {1, 2, 3, 4, 5, 6, 7, 8}}, // 10th ignored
      {"200 11 zz 33", FreeFrameParse::Ok, 0x200, {0x11}}, // reading stops at a non-number
      {"", FreeFrameParse::Empty, 0, {}},
      {"   ", FreeFrameParse::Empty, 0, {}},
      {"hello", FreeFrameParse::NoNumber, 0, {}},
      {"x80 1", FreeFrameParse::NoNumber, 0, {}},
      {"800", FreeFrameParse::IdTooLarge, 0, {}},
      {"FFFFFFFF 1", FreeFrameParse::IdTooLarge, 0, {}},
      {"-1", FreeFrameParse::IdTooLarge, 0, {}},
      // Beyond 32 bits nothing wraps into range: 100000000 is not NMT 000.
      {"100000000 81 00", FreeFrameParse::IdTooLarge, 0, {}},
      {"100000007 01", FreeFrameParse::IdTooLarge, 0, {}},
      {"0x0000000100000181 1", FreeFrameParse::IdTooLarge, 0, {}},
      {"181 100000001 2", FreeFrameParse::DataTooLarge, 0, {}},
      {"181 -100000001", FreeFrameParse::DataTooLarge, 0, {}},
      {"181 FFFFFFFF -1", FreeFrameParse::Ok, 0x181, {0xFF, 0xFF}},
      {"00000000181 0000000001", FreeFrameParse::Ok, 0x181, {0x01}}, // leading zeros fit
  };
  for (const FreeFrameCase &c : cases) {
    SCOPED_TRACE(c.text);
    FreeFrame f;
    f.Id = -7;
    ASSERT_EQ(ParseFreeFrame(c.text, &f), c.result);
    if (c.result != FreeFrameParse::Ok) {
      EXPECT_EQ(f.Id, -7); // untouched
      continue;
    }
    EXPECT_EQ(f.Id, c.id);
    EXPECT_EQ(std::vector<uint8_t>(f.Data, f.Data + f.Length), c.data);
  }
}

TEST(CanMonitorText, AveragePeriodAndErrorLabel) {
  struct Avg {
    int32_t count, first, last;
    const char *text;
  };
  // The average is the time between first and last divided by count - 1, since n frames enclose n
  // - 1 gaps, and the fraction is dropped: (115 - 10) / 2 = 52.5 shows as 52. Below two frames
  // there is no gap to measure, so dashes appear. The last case takes the times close to the
  // int32_t limit.
  for (const Avg &a : {Avg{0, 0, 0, "----"}, Avg{1, 50, 50, "----"}, Avg{2, 1000, 1100, "100"},
                       Avg{3, 10, 115, "52"}, Avg{4, 0, 2147483000, "715827666"}}) {
    SCOPED_TRACE(a.text);
    EXPECT_EQ(AveragePeriodText(a.count, a.first, a.last), a.text);
  }
  struct Label {
    int32_t errors, rx;
    const char *text;
  };
  // The percentage is errors over received frames, 1 of 200 being 0.50. With rx at 0 there is
  // nothing to divide by, and the label shows 0.00 while still giving the error count, as in the 5
  // of 0 case.
  for (const Label &l : {Label{0, 0, "0 (0.00 %)"}, Label{1, 200, "1 (0.50 %)"},
                         Label{5, 0, "5 (0.00 %)"}, Label{1, 3, "1 (33.33 %)"},
                         Label{200, 200, "200 (100.00 %)"}}) {
    SCOPED_TRACE(l.text);
    EXPECT_EQ(CanErrorLabelText(l.errors, l.rx), l.text);
  }
}

TEST(CanMonitorText, SummaryCells) {
  CanIdStat s;
  s.Count = 3;
  s.FirstMs = 100;
  s.LastMs = 300;
  s.Direction = 1;
  s.Length = 3;
  s.Data[0] = 0x2B;
  s.Data[1] = 0x0a;
  s.Data[2] = 0xff;
  std::snprintf(s.Description, sizeof s.Description, "Node: 1 SDO Request");
  // The period cell is (300 - 100) / (3 - 1) = 100. The data cell has two upper case digits and a
  // space after every byte, the last one included, so the trailing space in the expected text is
  // intended.
  EXPECT_EQ(CanSummaryCells(0x601, s),
            (std::array<std::string, 7>{"3", "100", "Tx", "601", "3", "2B 0A FF ",
                                        "Node: 1 SDO Request"}));
  // The same record becomes a received remote frame. Length and Data keep their old values, which
  // shows that RTR replaces the data bytes instead of being added to them.
  s.Remote = 1;
  s.Direction = 0;
  s.Count = 1;
  // With Count at 1 the period falls back to dashes although FirstMs and LastMs still differ.
  EXPECT_EQ(CanSummaryCells(0x05, s)[1], "----");
  EXPECT_EQ(CanSummaryCells(0x05, s)[2], "Rx");
  EXPECT_EQ(CanSummaryCells(0x05, s)[3], "005");
  EXPECT_EQ(CanSummaryCells(0x05, s)[5], "RTR");

  CanIdStat e;
  e.Count = 2;
  e.FirstMs = 10;
  e.LastMs = 40;
  e.Length = 0;
  // Error frames have no identifier, so this variant takes only the record and puts fixed words in
  // the identifier and description cells. The period is worked out as for normal frames: (40 - 10)
  // / 1 = 30.
  EXPECT_EQ(CanErrorSummaryCells(e),
            (std::array<std::string, 7>{"2", "30", "Rx", "Error", "0", "", "Error Frame"}));
}

TEST(CanMonitorCadence, DrainsEveryTickAndRefreshesEveryEleventh) {
  CanMonitorCadence cadence;
  std::vector<CanMonitorCadence::Action> got;
  // Two full rounds of eleven ticks, so the test also sees the counter start again after a
  // refresh. The refresh falls on the 11th and 22nd tick, indexes 10 and 21.
  for (int i = 0; i < 22; ++i)
    got.push_back(cadence.Tick(false));
  for (int i = 0; i < 22; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[static_cast<size_t>(i)], (i == 10 || i == 21)
                                               ? CanMonitorCadence::DrainAndRefresh
                                               : CanMonitorCadence::Drain);
  }
  // A suppressed tick does nothing, and is not counted.
  for (int i = 0; i < 3; ++i)
    cadence.Tick(false);
  EXPECT_EQ(cadence.Tick(true), CanMonitorCadence::Nothing);
  // The 22nd tick put the counter back to 0, the three plain ticks raised it to 3, and the
  // suppressed one left it there. A pause therefore delays the next refresh but does not restart
  // the round.
  EXPECT_EQ(cadence.Count(), 3);
}

TEST(CanMonitorFilter, RangeSetAndUnset) {
  struct Case {
    const char *from, *to;
    bool check, applied;
    // The pair 0 and -1 is an empty range: no identifier satisfies both bounds, so the loop below
    // then expects all checks to be unchanged.
    int first, last; // the range changed, inclusive
  };
  const Case cases[] = {
      {"700", "FFF", true, true, 0x700, 0x7FF}, // To clamped
      {"-5", "3", true, true, 0, 3},            // From clamped
      {"10", "10", true, true, 0x10, 0x10},
      {"20", "1F", true, false, 0, -1}, // From above To: nothing
      {"zz", "7FF", true, false, 0, -1}, // no number: nothing
      {"0", "", true, false, 0, -1},
      {"100", "17f", false, true, 0x100, 0x17F}, // lower case hex, unset
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.from) + ".." + c.to);
    CanFilterChecks checks;
    // Starting from the opposite of the value to be set makes any changed identifier visible,
    // whether the case checks or unchecks.
    checks.fill(!c.check);
    EXPECT_EQ(ApplyCanFilterRange(checks, c.from, c.to, c.check), c.applied);
    for (int id = 0; id < CanIdCount; ++id) {
      const bool inRange = id >= c.first && id <= c.last;
      if (checks[static_cast<size_t>(id)] != (inRange ? c.check : !c.check)) {
        ADD_FAILURE() << "identifier " << id;
        // One wrong bound can affect a long run of identifiers, so only the first mismatch is
        // reported for a case.
        break;
      }
    }
  }
  EXPECT_EQ(CanFilterItemText(0), "000");
  EXPECT_EQ(CanFilterItemText(0x7FF), "7FF");
}

TEST(CanMonitorText, MemoLines) {
  // A fatal check, because the lines below index up to 14.
  ASSERT_EQ(CanIdMemoLines.size(), 15u);
  EXPECT_STREQ(CanIdMemoLines[0], "000H        -> NMT");
  EXPECT_STREQ(CanIdMemoLines[3], "100H        -> Time Stamp");
  EXPECT_STREQ(CanIdMemoLines[14], "701H - 77FH -> NodeGuard");
}

TEST(CanMonitorExport, LineLayouts) {
  // Cells are padded on the right to fixed column widths of 7, 8, 6, 6 and 4 characters, so "601"
  // gets three spaces and "Error" gets one. The data cell comes last and keeps its own trailing
  // space before the line end.
  EXPECT_EQ(CanTraceExportLine({"1", "15", "Tx", "601", "8", "40 41 60 00 00 00 00 00 "}),
            "1      15      Tx    601   8   40 41 60 00 00 00 00 00 \n");
  // Here the length column is only 2 wide, and the data cell is padded too so that the colon and
  // description line up whatever the number of bytes.
  EXPECT_EQ(CanSummaryExportLine({"12", "100", "Rx", "701", "1", "05 ", "Node: 1 Nodeguard"}),
            "12     100     Rx    701   1 05                        : Node: 1 Nodeguard\n");
  EXPECT_EQ(CanTraceExportText({}), kCanTraceExportHeader);
  EXPECT_EQ(CanSummaryExportText({}), kCanSummaryExportHeader);
  EXPECT_EQ(CanTraceExportText({{"1", "0", "Rx", "Error", "0", "bit error: ACK slot"}}),
            std::string(kCanTraceExportHeader) + "1      0       Rx    Error 0   bit error: ACK slot\n");
}

TEST(CanMonitorExport, FileWriteReportsEveryFailure) {
  test::TempDir dir;
  const std::string path = dir.path() + "/trace.txt";
  const std::string text = CanTraceExportText({{"1", "15", "Tx", "601", "0", ""}});
  bool created = false;
  ASSERT_TRUE(WriteCanExportFile(path, text, &created));
  EXPECT_TRUE(created);
  // Binary mode stops the library from translating line ends, so a stray CR in the file would show
  // up in the comparison.
  std::ifstream in(path, std::ios::binary);
  const std::string back((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(back, text); // LF line ends, nothing else
  // Truncates an old, longer file.
  ASSERT_TRUE(WriteCanExportFile(path, "x\n", &created));
  std::ifstream again(path, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "x\n");

  // A folder that does not exist: not created.
  EXPECT_FALSE(WriteCanExportFile(dir.path() + "/none/trace.txt", text, &created));
  EXPECT_FALSE(created);
  // A full disk: created, but the write fails and is reported.
  std::string big(1 << 16, 'x');
  // On Linux /dev/full opens normally but refuses writes with "no space left". The false result
  // together with created being true lets a caller tell a failed write from a file that could not
  // be opened.
  EXPECT_FALSE(WriteCanExportFile("/dev/full", big, &created));
  EXPECT_TRUE(created);
}

// --- Register tools -----------------------------------------------------------------

TEST(RegisterToolsText, ValueParsing) {
  struct Case {
    const char *text;
    FieldParse result;
    int32_t value;
  };
  // A final H, in either case, selects hexadecimal; without it the text is decimal and reading
  // stops at the first other character, so "1F" gives 1 but "ABC" gives nothing. Hex covers all 32
  // bits and is taken as signed, so FFFFFFFFH is -1, while 100000000H needs a 33rd bit and is
  // refused. Decimal stops at 2147483647.
  const Case cases[] = {
      {"1FH", FieldParse::Ok, 31},       {"1fh", FieldParse::Ok, 31},
      {"1F", FieldParse::Ok, 1},         // decimal: the number at the start
      {"567", FieldParse::Ok, 567},      {"-1", FieldParse::Ok, -1},
      {"FFFFFFFFH", FieldParse::Ok, -1}, {" 12 ", FieldParse::Ok, 12},
      {"2147483647", FieldParse::Ok, 2147483647},
      {"", FieldParse::Empty, 0},        {"  ", FieldParse::Empty, 0},
      {"H", FieldParse::Invalid, 0},     {"GH", FieldParse::Invalid, 0},
      {"ABC", FieldParse::Invalid, 0},   {"-", FieldParse::Invalid, 0},
      {"100000000H", FieldParse::Invalid, 0}, {"2147483648", FieldParse::Invalid, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int32_t v = 12345;
    ASSERT_EQ(ParseValueText(c.text, &v), c.result);
    // A parse that is Empty or Invalid must leave the output as it was, hence the 12345 set
    // beforehand.
    EXPECT_EQ(v, c.result == FieldParse::Ok ? c.value : 12345);
  }
}

TEST(RegisterToolsText, AddressFieldsAndDisplays) {
  int32_t v = 0;
  EXPECT_EQ(ParseHexField("6041", 0xFFFF, &v), FieldParse::Ok);
  EXPECT_EQ(v, 0x6041);
  EXPECT_EQ(ParseHexField("0x1a", 0xFF, &v), FieldParse::Ok);
  EXPECT_EQ(v, 0x1A);
  // Unlike a value field, an address field must be a number as a whole: "60G1" and "1 2" are
  // refused instead of being read up to the bad character. "10000" is well formed but above the
  // limit passed in.
  for (const char *bad : {"60G1", "10000", "-1", "x", "1 2"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(ParseHexField(bad, 0xFFFF, &v), FieldParse::Invalid);
  }
  EXPECT_EQ(ParseHexField("100", 0xFF, &v), FieldParse::Invalid);
  EXPECT_EQ(ParseHexField("", 0xFF, &v), FieldParse::Empty);

  EXPECT_EQ(ValueDisplay(567), "567 (237H)");
  EXPECT_EQ(ValueDisplay(65538), "65538 (10002H)");
  EXPECT_EQ(ValueDisplay(-1), "-1 (FFFFFFFFH)");
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
  // Each byte takes three characters, a space and two digits, with the space in front. The Modbus
  // tests below rely on this when they turn text sizes into byte counts.
  EXPECT_EQ(FrameHex(frame, 8), " 01 03 00 00 00 01 84 0A");
  EXPECT_EQ(FrameHex(frame, 0), "");
  // Tags 1 to 4 are their own size in bytes; the others tried here, 0 and 8, fall back to 4.
  for (auto [tag, size] : {std::pair{1, 1}, {2, 2}, {4, 4}, {3, 3}, {0, 4}, {8, 4}})
    EXPECT_EQ(SdoWriteSize(tag), size) << tag;
  EXPECT_EQ(ModbusRequestLength(ModbusToolFunction::Read03, 2), 8);
  EXPECT_EQ(ModbusRequestLength(ModbusToolFunction::WriteOne06, 1), 8);
  // Function 16 needs 2 bytes per word plus 9 more: slave, function, register (2), word count (2),
  // byte count and CRC (2). One word gives 11, two give 13. The other two functions have a fixed 8
  // bytes.
  EXPECT_EQ(ModbusRequestLength(ModbusToolFunction::WriteN16, 1), 11);
  EXPECT_EQ(ModbusRequestLength(ModbusToolFunction::WriteN16, 2), 13);
}

TEST(ModbusToolRtu, FramesAndValuesOverThePty) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  // Register 0 holds the high word of a two-word read, so these values give 1 when one word is
  // read and 0x00010002 = 65538 when two are.
  link.drive.Objects().SetReg(0x0000, 0x0001);
  link.drive.Objects().SetReg(0x0001, 0x0002);

  ModbusToolRequest rq;
  rq.Slave = 1;
  rq.Register = 0x0000;
  rq.Words = 1;
  // The request carries no link, so the link has to be open before this call. Function was not
  // set, and the frame checked below shows that the default is a read with function 3.
  ModbusToolResult r = RunModbusTool(rq);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.ValueText, "1 (1H)");
  EXPECT_EQ(r.TxText, " 01 03 00 00 00 01 84 0A");
  EXPECT_EQ(r.RxText, " 01 03 02 00 01 79 84");

  rq.Words = 2;
  r = RunModbusTool(rq);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.ValueText, "65538 (10002H)");

  // Write n registers: 2 words, high word first; the request is 2w + 9 bytes.
  rq.Function = ModbusToolFunction::WriteN16;
  rq.Register = 0x2202;
  rq.Value = 0x12345678;
  r = RunModbusTool(rq);
  ASSERT_EQ(r.Result, 0);
  Bytes f16{0x01, 0x10, 0x22, 0x02, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78};
  const uint16_t crc = ModbusCrc16(f16.data(), static_cast<int>(f16.size()));
  // Modbus RTU sends the CRC low byte first, the reverse of the order used for registers and
  // values.
  f16.push_back(static_cast<uint8_t>(crc));
  f16.push_back(static_cast<uint8_t>(crc >> 8));
  EXPECT_EQ(r.TxText, FrameHex(f16.data(), static_cast<int>(f16.size())));
  // The text shown to the user and the bytes the simulated drive received are checked apart, so a
  // display that differs from the real frame would fail.
  EXPECT_EQ(link.Requests().back(), f16);
  // A reply to function 16 only repeats the register and word count, so it is 8 bytes however many
  // words were written.
  EXPECT_EQ(r.RxText.size(), 8u * 3);
  EXPECT_EQ(link.drive.Objects().Reg(0x2202), 0x1234);
  EXPECT_EQ(link.drive.Objects().Reg(0x2203), 0x5678);

  // Write one register: only the low 16 bits, function 6.
  rq.Function = ModbusToolFunction::WriteOne06;
  rq.Register = 0x1011;
  rq.Words = 2; // forced to one word
  rq.Value = 0x7FFF0102;
  r = RunModbusTool(rq);
  ASSERT_EQ(r.Result, 0);
  EXPECT_EQ(r.TxText.substr(0, 18), " 01 06 10 11 01 02");
  // Eight bytes prove that the word count of 2 was ignored; the upper half of the value, 7FFF,
  // never reaches the frame.
  EXPECT_EQ(r.TxText.size(), 8u * 3);
  EXPECT_EQ(link.drive.Objects().Reg(0x1011), 0x0102);
}

TEST(ModbusToolRtu, SilenceAndBroadcastShowNoStaleReply) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  AbortRetries = true; // one attempt: the silent slave costs one time-out
  ModbusToolRequest rq;
  rq.Slave = 1;
  rq.Register = 0x0000;
  rq.Words = 1;
  ASSERT_EQ(RunModbusTool(rq).Result, 0);
  // Makes sure an earlier reply is in the receive state. Without it the empty RxText checks below
  // could pass with nothing stale to show.
  ASSERT_GT(RxCount, 0);

  rq.Slave = 7; // nobody answers
  ModbusToolResult r = RunModbusTool(rq);
  EXPECT_EQ(r.Result, 1);
  // The request is still shown after a time-out, so the user can see what was sent.
  EXPECT_EQ(r.TxText.substr(0, 3), " 07");
  EXPECT_EQ(r.RxText, "");
  EXPECT_EQ(r.ValueText, "");

  rq.Slave = 0; // broadcast write: no reply awaited
  rq.Function = ModbusToolFunction::WriteN16;
  rq.Words = 1;
  rq.Register = 0x1011;
  rq.Value = 321;
  r = RunModbusTool(rq);
  EXPECT_EQ(r.Result, 0);
  EXPECT_EQ(r.TxText.substr(0, 6), " 00 10");
  EXPECT_EQ(r.RxText, "");
  // A broadcast gets no answer, so the call can return before the drive has handled the frame.
  // Waiting for the third journal entry, one for each request of this test, keeps the register
  // check from running too early.
  ASSERT_TRUE(link.drive.WaitForJournal(3, 1000));
  EXPECT_EQ(link.drive.Objects().Reg(0x1011), 321);
}

TEST(ModbusToolTcp, FramesStayEmptyButTheValueShows) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().SetReg(0x0000, 0xFFFF);
  link.drive.Objects().SetReg(0x0001, 0xFFFF);
  ModbusToolRequest rq;
  rq.Slave = 1;
  rq.Words = 2;
  const ModbusToolResult r = RunModbusTool(rq);
  ASSERT_EQ(r.Result, 0);
  // Both words are FFFF, which joined and read as a signed 32-bit number give -1.
  EXPECT_EQ(r.ValueText, "-1 (FFFFFFFFH)");
  EXPECT_EQ(r.TxText, "");
  EXPECT_EQ(r.RxText, "");
}

// --- Objects list ---------------------------------------------------------------------

class ObjListTest : public ::testing::Test {
protected:
  // These tests work on program-wide state, so the configuration and the watch list are saved here
  // and put back in TearDown, which GoogleTest also runs after a failed assertion. The count and
  // the list belong together and are saved as a pair.
  void SetUp() override {
    saved_ = Config;
    savedCount_ = WatchCount;
    savedList_ = WatchList;
  }
  void TearDown() override {
    Config = saved_;
    WatchCount = savedCount_;
    WatchList = savedList_;
  }
  // Returns the table row with exactly this name, or -1 when the table ends first. Callers must
  // check for -1 before they use it as an index.
  static int RowNamed(const char *name) {
    for (int r = 0; IsValidRow(r) && !IsEndRow(r); ++r)
      if (std::string(DrvObjTable[r].Name) == name)
        return r;
    return -1;
  }

private:
  Struct_CONFIG saved_{};
  int32_t savedCount_ = 0;
  std::array<int, kWatchListSize> savedList_{};
};

TEST_F(ObjListTest, FilterIsCaseBlindAndMatchesTheAddressToo) {
  const int row = RowNamed("Max_Current");
  ASSERT_GE(row, 0);
  const DRV_OBJ &o = DrvObjTable[row];
  const int32_t group = o.Group;
  const auto all = ObjListItems(group, "", true, false);
  // With fewer than two items the order check below would compare nothing and pass.
  ASSERT_GT(all.size(), 1u);
  for (size_t i = 1; i < all.size(); ++i)
    EXPECT_LE(all[i - 1].Text, all[i].Text); // sorted by text
  auto has = [&](const std::vector<ObjListItem> &items) {
    return std::any_of(items.begin(), items.end(), [&](const ObjListItem &it) { return it.Row == row; });
  };
  const auto lower = ObjListItems(group, "max_cur", true, false);
  EXPECT_TRUE(has(lower));
  // Finding the row is not enough, since a filter that did nothing would find it too; the list
  // must also get shorter.
  EXPECT_LT(lower.size(), all.size());
  char reg[8];
  std::snprintf(reg, sizeof reg, "%04x", static_cast<unsigned>(o.ModbusReg));
  EXPECT_TRUE(has(ObjListItems(group, reg, true, false))); // by register, lower case
  char index[12];
  std::snprintf(index, sizeof index, "%04X.%02X", static_cast<unsigned>(o.Index),
                static_cast<unsigned>(o.SubIndex));
  const auto byIndex = ObjListItems(group, index, true, true);
  EXPECT_TRUE(has(byIndex));
  // The last argument puts the address in front of the item text: four index digits, a dot and two
  // sub-index digits make the 7 characters compared.
  EXPECT_EQ(byIndex.front().Text.substr(0, 7), index);
  EXPECT_TRUE(ObjListItems(group, "no object has this name", true, false).empty());
  // Every item is of its group, in table order when unsorted.
  const auto vars = ObjListItems(kGroupVariables, "", false, false);
  ASSERT_FALSE(vars.empty());
  for (size_t i = 0; i < vars.size(); ++i) {
    EXPECT_EQ(DrvObjTable[vars[i].Row].Group, kGroupVariables);
    if (i > 0) {
      // Strictly rising rows also rule out the same object being listed twice.
      EXPECT_LT(vars[i - 1].Row, vars[i].Row);
    }
  }
}

TEST_F(ObjListTest, TabsShownPerConfiguration) {
  // Motor, Electric Gear, Feedback, Impact, I/O, Settings, Variables, Misc,
  // DS 301, DS 402.
  struct Case {
    int32_t code;
    std::array<bool, kObjListTabCount> shown;
  };
  // The flags follow the tab order given above. From 0x300 to 0x380 only the last one changes, so
  // DS 402 is added and DS 301 stays; 0x680 has DS 402 without DS 301.
  const Case cases[] = {
      {0x400, {1, 1, 1, 1, 1, 1, 1, 1, 0, 0}}, // Modbus RTU
      {0x300, {1, 1, 1, 1, 1, 1, 1, 1, 1, 0}}, // CANopen
      {0x380, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, // CANopen with DS 402
      {0x680, {1, 1, 1, 1, 1, 1, 1, 1, 0, 1}}, // EtherCAT with DS 402
      {0x200, {1, 0, 0, 0, 0, 0, 1, 0, 0, 0}}, // user application only
      {0x123, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}}, // not in the table: all
  };
  for (const Case &c : cases) {
    // A failure prints the code in decimal, so 0x400 appears as 1024.
    SCOPED_TRACE(c.code);
    EXPECT_EQ(ObjListTabsShown(c.code), c.shown);
  }
}

TEST_F(ObjListTest, WatchAppendStopsAt256) {
  ClearWatchList();
  const int row = RowNamed("Max_Current");
  ASSERT_GE(row, 0);
  EXPECT_FALSE(ObjListAddWatch(-1));
  // The rows just outside both ends of the table are refused, and the count must stay at 0
  // afterwards.
  EXPECT_FALSE(ObjListAddWatch(kDrvObjRows));
  EXPECT_EQ(WatchCount, 0);
  for (int i = 0; i < kWatchListSize; ++i)
    ASSERT_TRUE(ObjListAddWatch(row));
  // The loop filled the list with one and the same row, so duplicates are allowed and this refusal
  // comes from the size limit alone.
  EXPECT_FALSE(ObjListAddWatch(row));
  EXPECT_EQ(WatchCount, kWatchListSize);
}

} // namespace
} // namespace tavrin
