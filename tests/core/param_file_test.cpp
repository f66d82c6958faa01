// Parameter files, the exports and the compare: the file layouts byte for
// byte, save -> load round trips, files that must change nothing, write
// failures that must keep the previous file, and one trip through the
// simulated drive (read, save, change the drive, load, write).
#include "app/param_file.h"

#include "common/language.h"
#include "app/param_lists.h"
#include "app/param_transfer.h"
#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/param_state.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tavrin {
namespace {

constexpr int kDrivePlainConfig = 0x400;
// Row 324, written as 0144 in the files.
constexpr int kInt16Row = Row::DS402_SensorSelectionCode; // int16, no register
constexpr int kUserFloat0 = kFirstUserFloatRow;
constexpr int kInputsLevelRow = Row::Drive_Inputs_Level; // 16 bits

// Binary mode keeps CR LF as it is on disk. A file that can't be opened gives an empty string, so
// a missing file and an empty one look alike here.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary: it is flushed and closed at the end of the statement, so the file is
// complete when the function returns.
void WriteFile(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}
// Splits at CR LF alone; a lone LF stays inside its line. The final CR LF adds no empty line,
// because pos then equals the size and the loop ends. Text without a final line end still gives
// its last line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    if (end == std::string::npos)
      end = text.size();
    out.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return out;
}
// Compares whole lines, so a trailing blank counts: "1.500000 1 " and "1.500000 1" are different
// lines.
bool HasLine(const std::string &text, const std::string &line) {
  for (const std::string &l : Lines(text))
    if (l == line)
      return true;
  return false;
}
// Float rows share the int32 storage of the cached values and hold the bit pattern, not a
// converted number: 1.5f is 0x3FC00000.
int32_t Bits(float f) { return std::bit_cast<int32_t>(f); }

using Snapshot = test::ParamState;
Snapshot Take() { return test::TakeParamState(); }

// Every test starts from the default values with an empty watch list and has a folder of its own.
// The cached values, watch list, aliases and hooks are global, so TearDown has to put them back.
class ParamFileTest : public ::testing::Test {
protected:
  void SetUp() override {
    ResetObjDefaults();
    WatchCount = 0;
    // Takes the place of the real sleep: the pauses are recorded and the open retries cost no
    // time.
    ParamFileSleepHook = [this](int ms) { pauses.push_back(ms); };
  }
  void TearDown() override {
    // The sleep hook captures this, and tests install hooks that capture their locals. They must
    // be gone before those objects could be used again.
    ParamFileSleepHook = {};
    ParamFileWriteHook = {};
    ResetObjDefaults();
    ResetObjValuesToInitial();
    WatchCount = 0;
  }
  std::string Path(const std::string &name) const { return dir.path() + "/" + name; }
  // A state away from the defaults, so that a load that changes anything shows.
  void MarkState() {
    SetObjValue(Row::Max_Current, 4321);
    SetObjValue(Row::User_Long_Var_0, 99);
    SetVarAlias(3, u"kept");
    WatchList[0] = 7;
    WatchCount = 1;
  }
  // Files in the folder (a failed write must leave no temporary behind).
  std::vector<std::string> DirEntries() const {
    std::vector<std::string> out;
    if (DIR *d = ::opendir(dir.path().c_str())) {
      while (dirent *e = ::readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
          out.push_back(e->d_name);
      ::closedir(d);
    }
    return out;
  }

  test::TempDir dir;
  std::vector<int> pauses;
};

// --- The parameter file ------------------------------------------------------------

TEST_F(ParamFileTest, SaveWritesTheLayoutByteForByte) {
  // Watch rows are saved as row numbers in four hex digits: 14 becomes 000e and 23 becomes 0017,
  // in list order.
  WatchList[0] = Row::Max_Current;
  WatchList[1] = 23; // Velocity_Actual_Value
  WatchCount = 2;
  SetObjValue(Row::Max_Current, 1000);
  SetObjValue(Row::User_Long_Var_0, 7);
  SetVarAlias(0, u"Speed");
  SetObjValue(kUserFloat0, Bits(1.5f));

  const std::string text = ParamFileText();
  const std::string head = "GORSEL VODARU\r\n000e\r\n0017\r\nDRV_OBJ\r\n0000 00000000\r\n";
  EXPECT_EQ(text.substr(0, head.size()), head);
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 4u + kDrvObjRows); // header, 2 watch rows, section, 645 objects
  // Object lines follow in row order after four leading lines, so the line of row r is lines[4 +
  // r]. 6168 is 0x1818.
  EXPECT_EQ(lines[4 + 4], "0004 00001818");  // Drive_Inputs_Level default 6168
  EXPECT_EQ(lines[4 + 10], "000a 65766173"); // Store_Parameters default "save"
  EXPECT_EQ(lines[4 + 14], "000e 000003e8");
  // Row 384 is 0x180, the first user variable. Its alias follows the value after one blank.
  EXPECT_EQ(lines[4 + 384], "0180 00000007 Speed");
  EXPECT_EQ(lines[4 + 385], "0181 00000000 "); // the blank even without an alias
  EXPECT_EQ(lines[4 + 512], "0200 3fc00000 ");
  // The last of 645 rows is 644, which is 0x284. It is no user variable and so has no blank behind
  // the value.
  EXPECT_EQ(lines.back(), "0284 00000000");
  // Every line ends in CR LF, and only there.
  EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
  // Counting the LFs and those preceded by a CR finds both a bare LF inside a line and a line that
  // was not ended.
  size_t lf = 0, crlf = 0;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '\n') {
      ++lf;
      crlf += i > 0 && text[i - 1] == '\r';
    }
  EXPECT_EQ(lf, lines.size());
  EXPECT_EQ(crlf, lf);

  const std::string path = Path("a.gscfg");
  ASSERT_TRUE(SaveParamFileTo(path));
  EXPECT_EQ(ReadFile(path), text);
}

TEST_F(ParamFileTest, LoadTakesTheFileAndLeavesEverythingElseAtItsDefault) {
  // Both line ends must load the same, and the last line is accepted without one.
  for (const char *eol : {"\r\n", "\n"}) {
    SCOPED_TRACE(eol == std::string("\n") ? "LF" : "CR LF");
    // Repeated in each pass, since the first load has already replaced this state.
    MarkState();
    SetObjValue(Row::Drive_Inputs_Level, 1); // not in the file: back to its default
    const std::string e = eol;
    WriteFile(Path("b.gscfg"), "GORSEL VODARU" + e + "000e" + e + "0017" + e + "DRV_OBJ" + e +
                                   "000e 000004b0" + e + "0180 00000007 Speed" + e +
                                   "0200 3fc00000 " + e + "0144 ffff0000" /* no line end */);
    ASSERT_EQ(LoadParamFileFrom(Path("b.gscfg")), ParamFileStatus::Ok);
    // 0x4b0 is 1200. The value comes from the file and neither from MarkState's 4321 nor from the
    // default.
    EXPECT_EQ(GetObjValue(Row::Max_Current), 1200);
    EXPECT_EQ(GetObjValue(Row::User_Long_Var_0), 7);
    EXPECT_EQ(GetObjFloat(kUserFloat0), 1.5f);
    // The row is an int16, but loading doesn't narrow it. The high half is kept so that save and
    // load give back the cached word exactly.
    EXPECT_EQ(static_cast<uint32_t>(GetObjValue(kInt16Row)), 0xFFFF0000u); // 32 bits as written
    EXPECT_EQ(GetObjValue(Row::Drive_Inputs_Level), 6168);
    EXPECT_EQ(VarAlias(0), u"Speed");
    EXPECT_EQ(VarAlias(3), u""); // every alias cleared first
    EXPECT_EQ(WatchCount, 2);
    EXPECT_EQ(WatchList[0], Row::Max_Current);
    EXPECT_EQ(WatchList[1], 23);
    // The first open succeeded, so the retry pause was never entered.
    EXPECT_TRUE(pauses.empty());
  }
}

TEST_F(ParamFileTest, SaveThenLoadGivesBackEveryObjectTheWatchListAndTheAliases) {
  // Every row a value of its own: rows without a register, rows that share
  // an index (0x606B), byte blocks, floats, 16-bit rows with high bytes set.
  for (int row = 0; !IsEndRow(row); ++row)
    SetObjValue(row, static_cast<int32_t>(0x9E3779B9u * static_cast<uint32_t>(row + 1)));
  // The names need one to four bytes per character in UTF-8; the emoji is a surrogate pair in
  // UTF-16 and its name contains a blank. The last name has exactly 32 characters, the most an
  // alias keeps.
  const std::u16string names[] = {u"Speed", u"速度", u"속도", u"Größe", u"😀 x",
                                  u"abcdefghijklmnopqrstuvwxyz012345" /* 32 */};
  // Every seventh record gets a name and those between stay empty, so that a load which packed the
  // aliases together would put them in the wrong records. Record 7 gets names[1] and record 14
  // gets names[2].
  for (int n = 0; n < kVarAliasRecords; n += 7)
    SetVarAlias(n, names[static_cast<size_t>(n / 7) % std::size(names)]);
  SetVarAlias(kVarAliasRecords - 1, u"last");
  // 37 and 645 have no common factor, so the 256 entries are all different and not in ascending
  // order. The list is filled to its capacity.
  for (int i = 0; i < kWatchListSize; ++i)
    WatchList[static_cast<size_t>(i)] = (i * 37) % kDrvObjRows;
  WatchCount = kWatchListSize;
  const Snapshot saved = Take();

  ASSERT_TRUE(SaveParamFileTo(Path("r.gscfg")));
  // Wipes what was saved, so that equality with the snapshot can only come from the file.
  ResetObjDefaults();
  WatchCount = 0;
  ASSERT_EQ(LoadParamFileFrom(Path("r.gscfg")), ParamFileStatus::Ok);
  EXPECT_TRUE(Take() == saved);
  EXPECT_EQ(VarAlias(7), u"速度");
  EXPECT_EQ(VarAlias(14), u"속도");
  // Written as UTF-8.
  EXPECT_NE(ReadFile(Path("r.gscfg")).find("0187 ", 0), std::string::npos);
  // These are the six UTF-8 bytes of the name in record 7, which belongs to row 0x187.
  EXPECT_NE(ReadFile(Path("r.gscfg")).find("\xE9\x80\x9F\xE5\xBA\xA6"), std::string::npos);
}

TEST_F(ParamFileTest, FilesThatAreNotCompleteParameterFilesChangeNothing) {
  // A section that would load by itself. Where it follows a wrong first line, the header alone is
  // the reason for the refusal.
  const std::string objects = "DRV_OBJ\r\n000e 000004b0\r\n";
  // The first line decides between the two results: if it isn't exactly the header, the file is
  // not recognized; if it is, at least one usable object line must follow. Row 0285 is 645, one
  // past the table, and doesn't count as one. The binary case passes its length because the text
  // begins with a zero byte.
  struct Case {
    const char *what;
    std::string bytes;
    ParamFileStatus status;
  } cases[] = {
      {"empty", "", ParamFileStatus::NotRecognized},
      {"header and a blank", "GORSEL VODARU \r\n" + objects, ParamFileStatus::NotRecognized},
      {"header in lower case", "gorsel vodaru\r\n" + objects, ParamFileStatus::NotRecognized},
      {"another program's file", "Z8W MODBUS MON\r\n" + objects, ParamFileStatus::NotRecognized},
      {"binary", std::string("\x00\xff\x13GORSEL", 9), ParamFileStatus::NotRecognized},
      {"header only", "GORSEL VODARU\r\n", ParamFileStatus::NoObjectSection},
      {"cut in the watch rows", "GORSEL VODARU\r\n000e\r\n0017\r\n00", ParamFileStatus::NoObjectSection},
      {"section without objects", "GORSEL VODARU\r\n000e\r\nDRV_OBJ\r\n", ParamFileStatus::NoObjectSection},
      {"section of junk only", "GORSEL VODARU\r\nDRV_OBJ\r\nzz\r\n0285 00000001\r\n",
       ParamFileStatus::NoObjectSection},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    MarkState();
    const Snapshot before = Take();
    WriteFile(Path("f.gscfg"), c.bytes);
    EXPECT_EQ(LoadParamFileFrom(Path("f.gscfg")), c.status);
    // A successful load resets values, aliases and the watch list before it fills them. After a
    // refusal none of that may show, so the snapshot must match in full.
    EXPECT_TRUE(Take() == before);
  }
  EXPECT_STREQ(ParamFileStatusText(ParamFileStatus::NotRecognized), "Not Recognized Configuration File!");
  EXPECT_STREQ(ParamFileStatusText(ParamFileStatus::OpenFailed), "Error Loading Configuration File!");
}

TEST_F(ParamFileTest, LinesAreTakenWholeAndUserVariablesKeepTheirPlaces) {
  // The prefix "0180 00000005 " has 14 characters, so with 85 more the cut falls exactly at 99. A
  // reader that took the rest as a new line would find "0005 0000abcd", a valid object line for
  // row 5.
  const std::string longName(85, 'a');
  // A line longer than the 99 characters a line is meant to hold: its row and
  // value are read, its alias cut, and its tail is no line of its own.
  const std::string overLong = "0180 00000005 " + longName + "0005 0000abcd";
  ASSERT_GT(overLong.size(), 99u);
  const std::string file = "GORSEL VODARU\n"
                           "zz\n"       // not a row
                           "12zz\n"     // not a row either
                           "0285\n"     // beyond the table
                           "  0017  \n" // blanks around are fine
                           "DRV_OBJ\n"
                           "0285 00000001\n"   // beyond the table
                           "000e 3e8zz\n"      // junk after the value
                           "000e 1000000000\n" // more than 32 bits
                           "0004 00000001 ignored name\n" +
                           overLong + "\n" +                                    // 1st user-variable line
                           "0181 00000001 B\n"                                 // 2nd
                           "0184 123456789 nine\n"                             // 3rd: value refused
                           "0180 00000002\n"                                   // 4th: no name
                           "0182 00000003   Gr\xF6\xDF" "e  \n"                // 5th: Latin-1
                           "0183 00000004 abcdefghijklmnopqrstuvwxyz0123456789\n"; // 6th: cut to 32
  WriteFile(Path("l.gscfg"), file);
  // The fourth user-variable line has no name, so this alias must be cleared and not left over.
  SetVarAlias(3, u"old");
  ASSERT_EQ(LoadParamFileFrom(Path("l.gscfg")), ParamFileStatus::Ok);
  // Of the four lines in the watch section, one names a row of the table once its blanks are
  // removed. The others are skipped without ending the section.
  EXPECT_EQ(WatchCount, 1);
  EXPECT_EQ(WatchList[0], 23);
  // A value must be hex digits to its end and fit in 32 bits. 3e8zz is not cut down to 3e8, and
  // 1000000000 has ten digits.
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1000); // both lines refused: default
  // Row 4 takes its value, and the name behind it is ignored because the row is no user variable.
  // It must not use up an alias record either, or the records checked below would shift.
  EXPECT_EQ(GetObjValue(Row::Drive_Inputs_Level), 1);
  EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings),
            DrvObjTable[Row::Drive_Working_Settings].Default); // the tail was not read as a line
  EXPECT_EQ(GetObjValue(Row::User_Long_Var_1), 1);
  // A row may appear twice; the later line wins.
  EXPECT_EQ(GetObjValue(Row::User_Long_Var_0), 2); // the long line's 5, then the 4th line's 2
  // Nine digits are refused as a value, so the default stays, but the line still counts and its
  // name goes to record 2.
  EXPECT_EQ(GetObjValue(Row::User_Long_Var_4), DrvObjTable[Row::User_Long_Var_4].Default);
  // Record n is the n-th user-variable line, whatever its row or length.
  EXPECT_EQ(VarAlias(0), std::u16string(32, u'a'));
  EXPECT_EQ(VarAlias(1), u"B");
  EXPECT_EQ(VarAlias(2), u"nine");
  EXPECT_EQ(VarAlias(3), u"");
  // F6 DF is not valid UTF-8, so the bytes are taken as Latin-1. The blanks before the name are
  // dropped, while the two behind it are kept.
  EXPECT_EQ(VarAlias(4), u"Größe  ");
  // The name in the file has 36 characters; the last four are lost.
  EXPECT_EQ(VarAlias(5), u"abcdefghijklmnopqrstuvwxyz012345");
}

TEST_F(ParamFileTest, TheWatchSectionKeepsAtMost256Rows) {
  std::string file = "GORSEL VODARU\r\n";
  // All 300 numbers are valid rows of the table, so the capacity of the list is the one reason to
  // stop taking them.
  for (int i = 0; i < 300; ++i) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%04x", i);
    file += std::string(buf) + "\r\n";
  }
  WriteFile(Path("w.gscfg"), file + "DRV_OBJ\r\n0000 00000000\r\n");
  ASSERT_EQ(LoadParamFileFrom(Path("w.gscfg")), ParamFileStatus::Ok);
  EXPECT_EQ(WatchCount, kWatchListSize);
  // Entry 255 holds row 255: the first 256 rows are kept and the surplus is dropped, with no
  // wrapping round. The object section behind the surplus is still found.
  EXPECT_EQ(WatchList[255], 255);
}

TEST_F(ParamFileTest, OpenIsTriedThirtyOneTimes) {
  EXPECT_EQ(LoadParamFileFrom(Path("missing.gscfg")), ParamFileStatus::OpenFailed);
  // Pauses lie between attempts, with none after the last: 31 attempts, 30 pauses of 100 ms, about
  // three seconds before the load gives up.
  EXPECT_EQ(pauses, std::vector<int>(30, 100));

  // A file that turns up during the retries is loaded.
  pauses.clear();
  const std::string late = Path("late.gscfg");
  // The file is created during the fifth pause, so the sixth attempt opens it and no further pause
  // is recorded.
  ParamFileSleepHook = [&](int ms) {
    pauses.push_back(ms);
    if (pauses.size() == 5)
      WriteFile(late, "GORSEL VODARU\nDRV_OBJ\n000e 00000010\n");
  };
  EXPECT_EQ(LoadParamFileFrom(late), ParamFileStatus::Ok);
  EXPECT_EQ(pauses.size(), 5u);
  EXPECT_EQ(GetObjValue(Row::Max_Current), 16);
}

TEST_F(ParamFileTest, AFailedWriteKeepsThePreviousFileAndLeavesNoTemporary) {
  // The four writers make the same promise, so they run through the same failures.
  struct Writer {
    const char *what;
    bool (*write)(const std::string &);
  } writers[] = {{"save", SaveParamFileTo},
                 {"modbus", ExportModbusMonitorTo},
                 {"can", ExportCanMonitorTo},
                 {"dump", ExportObjectsTextTo}};
  const std::string path = Path("old.txt");
  for (const Writer &w : writers) {
    SCOPED_TRACE(w.what);
    WriteFile(path, "previous contents");
    // With 0 the first write fails and nothing gets out. With 1 the first call stores up to 100
    // bytes and the second fails, leaving a partly written file to be cleaned up.
    for (int failAfter : {0, 1}) { // the first write, or a later one (disk full)
      int calls = 0;
      ParamFileWriteHook = [&](int fd, const void *data, size_t size) -> ssize_t {
        if (calls++ >= failAfter) {
          errno = ENOSPC;
          return -1;
        }
        // Accepts at most 100 bytes per call, so the writer has to carry on after a short write.
        // This also makes sure there is a second call to fail.
        return ::write(fd, data, size < 100 ? size : 100);
      };
      EXPECT_FALSE(w.write(path));
      EXPECT_EQ(ReadFile(path), "previous contents");
      // The folder must hold the old file and nothing else, so the new contents may not replace it
      // before they are completely written.
      EXPECT_EQ(DirEntries(), std::vector<std::string>{"old.txt"});
    }
    // With real writes back in place the same call must succeed over the existing file, which
    // shows that the failures left nothing in the way.
    ParamFileWriteHook = {};
    EXPECT_TRUE(w.write(path));
    EXPECT_NE(ReadFile(path), "previous contents");
  }
  // No folder to write in, and a target that is not a regular file.
  EXPECT_FALSE(SaveParamFileTo(Path("no/such/folder.gscfg")));
  // The target is an existing folder, which must not be replaced.
  EXPECT_FALSE(SaveParamFileTo(dir.path()));
  EXPECT_FALSE(SaveParamFileTo("/dev/full"));
  struct stat st {};
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  // Still a character device: the save must not have put a regular file in the place of the device
  // node.
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// --- Exports -------------------------------------------------------------------------

class ExportTest : public ParamFileTest {
protected:
  void SetUp() override {
    ParamFileTest::SetUp();
    SetObjValue(Row::User_Long_Var_0, 7);
    SetVarAlias(0, u"Speed");
    SetObjValue(kUserFloat0, Bits(1.5f));
  }
};

TEST_F(ExportTest, ModbusMonitorLayout) {
  // The row is 16 bits wide, so 0xABCD1818 has to appear as 1818. The cached word may carry other
  // bits above the object's own.
  SetObjValue(kInputsLevelRow, static_cast<int32_t>(0xABCD1818)); // high bytes not its own
  const std::string text = ModbusMonitorText();
  EXPECT_EQ(text.substr(0, 25), "Z8W MODBUS MON\r\nDRV_OBJ\r\n");
  // Columns are register, value in four hex digits and the value as a float. An integer row shows
  // 0.000000 in the float column and a float row shows 0000 in the hex one. User variables end
  // with a blank and then the alias, if there is one.
  for (const char *line : {"2200 1818 0.000000 1", "1011 03e8 0.000000 1",
                           "0000 0007 0.000000 1 Speed", "0100 0000 1.500000 1 "})
    EXPECT_TRUE(HasLine(text, line)) << line;
  // Only parameters with a register.
  const std::vector<std::string> lines = Lines(text);
  // The count is derived from the table, so rows added later are covered. The first two lines, the
  // header and the section name, are taken off before comparing.
  int expected = 0;
  for (int row = 0; !IsEndRow(row); ++row)
    expected += DrvObjTable[row].IsParam && DrvObjTable[row].ModbusReg != kNoRegister;
  EXPECT_EQ(static_cast<int>(lines.size()) - 2, expected);
  for (size_t i = 2; i < lines.size(); ++i)
    EXPECT_NE(lines[i].substr(0, 5), "ffff ");
}

TEST_F(ExportTest, CanMonitorLayout) {
  SetObjValue(kInt16Row, static_cast<int32_t>(0xFFFF0000)); // reads 0 as an int16
  const std::string text = CanMonitorText();
  std::string head;
  // The layout begins with eight lines of ten zeros, followed by the nine characters of the
  // section line.
  for (int i = 0; i < 8; ++i)
    head += "0 0 0 0 0 0 0 0 0 0\r\n";
  EXPECT_EQ(text.substr(0, head.size() + 9), head + "DRV_OBJ\r\n");
  // Here a line starts with the index and subindex, and numbers are hex without leading zeros: row
  // 14 is 2005 2 with the value 3e8. The 606a line shows 0 because the low 16 bits of 0xFFFF0000
  // are zero.
  for (const char *line : {"2005 2 3e8 0.000000 1", "2180 0 0 1.500000 1 ",
                           "2100 0 7 0.000000 1 Speed", "606a 0 0 0.000000 1"})
    EXPECT_TRUE(HasLine(text, line)) << line;
  const std::vector<std::string> lines = Lines(text);
  // Starts behind the eight zero lines and the section line. From there on, a line beginning with
  // "0 " would be an object with index 0.
  for (size_t i = 9; i < lines.size(); ++i)
    EXPECT_NE(lines[i].substr(0, 2), "0 ") << lines[i];
}

TEST_F(ExportTest, ObjectDumpLayout) {
  // Integers are printed in decimal and in hex at the object's own width, so an int16 of 0xFFFF
  // gives -1 (FFFFH) and not 65535. User variables carry their alias in brackets, empty or not,
  // and have no hex form. Rows without a register show FFFF in the first column.
  struct Case {
    int row;
    int32_t value;
    const char *line;
  } cases[] = {
      {kInputsLevelRow, 6168, "2200 2200.01 Drive_Inputs_Level = 6168 (1818H)"},
      {Row::Max_Current, 1000, "1011 2005.02 Max_Current = 1000 (3E8H)"},
      {Row::DS402_GearRatioMR, 1, "FFFF 6091.01 DS402_GearRatioMR = 1 (1H)"},
      {kInt16Row, static_cast<int32_t>(0xFFFF0000),
       "FFFF 606A.00 DS402_SensorSelectionCode = 0 (0H)"},
      {kInt16Row, 0x0000FFFF, "FFFF 606A.00 DS402_SensorSelectionCode = -1 (FFFFH)"},
      {Row::User_Long_Var_0, -5, "0000 2100.00 User_Long_Var[0] (Speed) = -5"},
      {kUserFloat0, Bits(1.5f), "0100 2180.00 User_Float_Var[0] () = 1.500000"},
      {kUserFloat0, Bits(-0.25f), "0100 2180.00 User_Float_Var[0] () = -0.250000"},
  };
  for (const Case &c : cases) {
    // The values build up from case to case. Each dump is made anew after its row is set, so the
    // later cases for the same row replace the earlier ones.
    SetObjValue(c.row, c.value);
    EXPECT_TRUE(HasLine(ObjectsDumpText(), c.line)) << c.line;
  }
  int params = 0;
  for (int row = 0; !IsEndRow(row); ++row)
    params += DrvObjTable[row].IsParam;
  EXPECT_EQ(static_cast<int>(Lines(ObjectsDumpText()).size()), params); // no header
}

// --- Compare -------------------------------------------------------------------------

TEST_F(ParamFileTest, CompareListsTheParametersThatDiffer) {
  // Contains a watch row, so the compare has to pass over that section to reach the objects.
  const std::string head = "GORSEL VODARU\r\n000e\r\nDRV_OBJ\r\n";
  // The cache function sets the program's side and objects the file's side. Values are compared
  // through the row's type: 0xFFFF0000 equals 0 in an int16 row, and the file's 0000ffff reads as
  // -1. Rows that are not parameters are left out even when they differ, and differences are
  // listed in the order of the file.
  struct Case {
    const char *what;
    std::function<void()> cache;
    std::string objects;
    std::vector<CompareLine> lines;
    std::string file = {}; // the whole file, when not head + objects
  } cases[] = {
      {"equal", [] { SetObjValue(Row::Max_Current, 1000); }, "000e 000003e8\r\n", {}},
      {"integer",
       [] { SetObjValue(Row::Max_Current, 1000); },
       "000e 000004b0\r\n",
       {{"Max_Current = 1000 (3E8H),   FILE = 1200 (4B0H)", 2}}},
      {"float",
       [] { SetObjFloat(kUserFloat0, 1.5f); },
       "0200 40000000 name ignored\r\n",
       {{"User_Float_Var[0] = 1.500000,   FILE = 2.000000", 2}}},
      {"16-bit by its low bytes",
       [] { SetObjValue(kInt16Row, static_cast<int32_t>(0xFFFF0000)); },
       "0144 00000000\r\n",
       {}},
      {"16-bit negative",
       [] { SetObjValue(kInt16Row, 0); },
       "0144 0000ffff\r\n",
       {{"DS402_SensorSelectionCode = 0 (0H),   FILE = -1 (FFFFH)", 2}}},
      {"not a parameter",
       [] { SetObjValue(Row::Velocity_Actual_Value, 0); },
       "0017 00000005\r\n",
       {}},
      {"outside the table and junk",
       [] {},
       "0285 00000005\r\n0004 00000000\r\nzz\r\n",
       {{"Drive_Inputs_Level = 6168 (1818H),   FILE = 0 (0H)", 2}}},
      {"two in file order",
       [] { SetObjValue(Row::Max_Current, 1000); },
       "0180 00000001\r\n000e 00000000\r\n",
       {{"User_Long_Var[0] = 0 (0H),   FILE = 1 (1H)", 2},
        {"Max_Current = 1000 (3E8H),   FILE = 0 (0H)", 2}}},
      {"foreign",
       [] {},
       "",
       {{"Not Recognized Configuration File!", 1}},
       "GORSEL VODARU \r\nDRV_OBJ\r\n000e 00000001\r\n"},
      {"no object section", [] {}, "", {{kMsgNoObjectSection, 1}}, "GORSEL VODARU\r\n000e\r\n"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the defaults, as the previous one has changed the cache. The junk case
    // depends on this: its 6168 is the default of row 4.
    ResetObjDefaults();
    c.cache();
    const Snapshot before = Take();
    WriteFile(Path("c.gscfg"), c.file.empty() ? head + c.objects : c.file);
    const std::vector<CompareLine> got = CompareParamFileAt(Path("c.gscfg"));
    // Must stop here on a mismatch, because the loop below indexes both lists with the same i.
    ASSERT_EQ(got.size(), c.lines.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].Text, c.lines[i].Text);
      // Code 2 marks a differing parameter and 1 a message about the file itself, so a caller can
      // tell them apart without reading the text.
      EXPECT_EQ(got[i].Code, c.lines[i].Code);
    }
    EXPECT_TRUE(Take() == before); // a compare changes nothing
  }
  // A missing file gives one message line and not an empty list, which would mean that nothing
  // differs.
  const std::vector<CompareLine> missing = CompareParamFileAt(Path("missing.gscfg"));
  ASSERT_EQ(missing.size(), 1u);
  EXPECT_EQ(missing[0].Text, "Error Loading Configuration File!");
  EXPECT_EQ(missing[0].Code, 1);
  EXPECT_TRUE(pauses.empty()); // one attempt only
}

TEST_F(ParamFileTest, ASavedFileComparesEqual) {
  // Fills rows of every type with bits of their own, including high bytes that a 16-bit row does
  // not use. Neither the hex text nor the typed compare may turn these into a difference.
  for (int row = 0; !IsEndRow(row); ++row)
    SetObjValue(row, static_cast<int32_t>(0x01000193u * static_cast<uint32_t>(row + 3)));
  ASSERT_TRUE(SaveParamFileTo(Path("s.gscfg")));
  EXPECT_TRUE(CompareParamFileAt(Path("s.gscfg")).empty());
}

// --- Through the simulated drive --------------------------------------------------

TEST(ParamFileDriveTest, ASavedConfigurationGoesBackToTheDrive) {
  test::SimLink link;
  // Type 2 is the TCP link.
  ASSERT_TRUE(link.Open(2));
  test::TempDir dir;
  const std::string path = dir.path() + "/drive.gscfg";
  Config.Language = LangEnglish;
  Config.ConfigCode = kDrivePlainConfig;
  Config.WarningOnUnavailableObjects = 0;
  // Lets the write send the user variables; without them two of the three values checked at the
  // end would not reach the drive.
  Config.CheckSendUserVars = 1;
  Config.StoreParametersOnWrite = 0;
  link.drive.SetStoreReplyDelay(0);
  TransferContext ctx;
  // Cuts the waits of the transfer to 1 ms.
  ctx.GuardWaitMs = 1;
  ctx.CkDirWaitMs = 1;
  ctx.CheckConnected = [] { return true; };

  ResetObjDefaults();
  // One ordinary parameter, one integer variable and one float, each unlike its later value in the
  // drive, so the three kinds are followed all the way round.
  link.drive.Objects().Set(Row::Max_Current, 1234);
  link.drive.Objects().Set(Row::User_Long_Var_0, 0xCAFE);
  link.drive.Objects().Set(kUserFloat0, static_cast<uint32_t>(Bits(2.25f)));
  // The transfer calls return true on failure, the opposite of SaveParamFileTo below.
  ASSERT_FALSE(ReadAllParameters(ctx));
  ASSERT_EQ(GetObjValue(Row::Max_Current), 1234);
  SetVarAlias(0, u"Speed");
  ASSERT_TRUE(SaveParamFileTo(path));

  // The drive changes; the cache forgets.
  link.drive.Objects().Set(Row::Max_Current, 500);
  link.drive.Objects().Set(Row::User_Long_Var_0, 1);
  link.drive.Objects().Set(kUserFloat0, static_cast<uint32_t>(Bits(-1.0f)));
  // With the cache at its defaults and the drive changed, the file is the one place left that
  // holds 1234, 0xCAFE and 2.25.
  ResetObjDefaults();

  ASSERT_EQ(LoadParamFileFrom(path), ParamFileStatus::Ok);
  EXPECT_EQ(VarAlias(0), u"Speed");
  ASSERT_FALSE(WriteAllParameters(ctx));
  EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), 1234u);
  EXPECT_EQ(link.drive.Objects().Get(Row::User_Long_Var_0), 0xCAFEu);
  // Compared as bits, since the drive object holds the float's pattern in a 32-bit word.
  EXPECT_EQ(link.drive.Objects().Get(kUserFloat0), static_cast<uint32_t>(Bits(2.25f)));
  // And every object the write sends holds what the file holds.
  for (ParamGroup g : {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::Gear, ParamGroup::Io,
                       ParamGroup::UserVars})
    for (int row : ParamGroupRows(g))
      EXPECT_EQ(TypedBits(row, static_cast<int32_t>(link.drive.Objects().Get(row))),
                TypedBits(row, GetObjValue(row)))
          << DrvObjTable[row].Name;
  // This test doesn't use the fixture, so it resets the shared object values itself for the tests
  // that follow.
  ResetObjDefaults();
  ResetObjValuesToInitial();
}

} // namespace
} // namespace tavrin
