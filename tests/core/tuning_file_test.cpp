// Tuning data files: the record layout, the names of a recording, the
// session and segment files with their questions and errors, and the reader.
#include "control/tuning_file.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;

// A file that cannot be opened reads as an empty vector, so the size checks in the tests also
// catch a missing file.
Bytes ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Truncates, so a shorter file may replace a longer one under the same name, and closes on return,
// before a loader opens the path.
void WriteAll(const std::string &path, const Bytes &b) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

Bytes Header() { return Bytes(kTuningHeader, kTuningHeader + kTuningHeaderSize); }

// Packs the records straight behind the header without the writer, so a test can also build files
// that the reader must refuse, such as one with channel -1 or a time that is not a number.
Bytes FileOf(const std::vector<TuningRecord> &records) {
  Bytes b = Header();
  for (const auto &r : records) {
    uint8_t rec[kTuningRecordSize];
    PackTuningRecord(r, rec);
    b.insert(b.end(), rec, rec + kTuningRecordSize);
  }
  return b;
}

// Copies the bytes instead of casting the pointer: the 14-byte header leaves the doubles
// unaligned, the first time being at offset 22. The caller must keep at + 8 within the vector.
double DoubleAt(const Bytes &b, size_t at) {
  double d;
  std::memcpy(&d, b.data() + at, 8); // little-endian machine
  return d;
}

int32_t IntAt(const Bytes &b, size_t at) {
  int32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

TEST(TuningFile, HeaderAndRecordsAtTheirByteOffsets) {
  test::TempDir dir;
  const std::string path = dir / "a.fdbsm";
  TuningFileWriter w;
  ASSERT_TRUE(w.Open(path));
  for (int n = 0; n < 3; ++n)
    for (int c = 0; c < 10; ++c)
      ASSERT_TRUE(w.Write({c, 4.0 * n, c * 1.5 - n}));
  // Closed before the file is read back, so that nothing still buffered is missing from the size.
  ASSERT_TRUE(w.Close());
  const Bytes b = ReadAll(path);
  ASSERT_EQ(b.size(), 14u + 24u * 30u);
  // Spelled out instead of taken from kTuningHeader: a changed constant would otherwise change the
  // writer and the expectation together and go unnoticed.
  const Bytes head = {0x46, 0x44, 0x42, 0x5F, 0x54, 0x55, 0x4E, 0x45, 0x20, 0x56, 0x31, 0x2E, 0x30, 0x0A};
  EXPECT_EQ(Bytes(b.begin(), b.begin() + 14), head);
  for (int n = 0; n < 3; ++n)
    for (int c = 0; c < 10; ++c) {
      // For n = 1 and c = 2 this is 14 + 24 * 12 = 302: the channel 2 stands at 302, the time 4.0
      // at 310 and the value 3.0 - 1 = 2.0 at 318.
      const size_t at = 14 + 24 * size_t(10 * n + c);
      EXPECT_EQ(IntAt(b, at), c);
      EXPECT_EQ(IntAt(b, at + 4), 0); // reserved
      EXPECT_EQ(DoubleAt(b, at + 8), 4.0 * n);
      EXPECT_EQ(DoubleAt(b, at + 16), c * 1.5 - n);
    }
  // One record spelled out byte by byte: channel 2, 1.0 ms, -2.0.
  uint8_t rec[24];
  PackTuningRecord({2, 1.0, -2.0}, rec);
  // Bytes 4 to 7 are the reserved field. The buffer starts uninitialised, so the packing has to
  // write these zeros itself. The doubles end in their sign and exponent bytes: 1.0 is 0x3FF0
  // followed by zeros, -2.0 is 0xC000 followed by zeros.
  const Bytes expect = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
                        0, 0, 0, 0, 0, 0, 0, 0xC0};
  EXPECT_EQ(Bytes(rec, rec + 24), expect);
}

TEST(TuningFile, NamesOfARecording) {
  struct Case {
    std::string chosen, base, segment0, companion;
  };
  // The base is cut at the first dot of the file name, while dots in the folder part do not count,
  // after either kind of slash. So run.fdbsm and run.old.fdbsm share the base run_ and with it
  // their segment names. The companion keeps the whole chosen name and stays distinct.
  const Case cases[] = {
      {"/data.old/run.fdbsm", "/data.old/run_", "/data.old/run_0.fdbsm", "/data.old/run.fdbsm.err"},
      {"C:\\data.old\\run.fdbsm", "C:\\data.old\\run_", "C:\\data.old\\run_0.fdbsm",
       "C:\\data.old\\run.fdbsm.err"},
      {"/x/run.old.fdbsm", "/x/run_", "/x/run_0.fdbsm", "/x/run.old.fdbsm.err"},
      {"/x/noext", "/x/noext_", "/x/noext_0.fdbsm", "/x/noext.err"},
      {"plain.fdbsm", "plain_", "plain_0.fdbsm", "plain.fdbsm.err"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(TuningBaseName(c.chosen), c.base) << c.chosen;
    EXPECT_EQ(TuningSegmentName(TuningBaseName(c.chosen), 0), c.segment0);
    EXPECT_EQ(TuningCompanionName(c.chosen), c.companion);
  }
  EXPECT_EQ(TuningSegmentName("/a/r_", 12), "/a/r_12.fdbsm");
}

// 31 minutes of drive time, a sample every second, the segment check after
// each sample as the drain's cadence does it.
TEST(TuningRecorder, ThirtyOneMinutesMakeThreeSegmentsAndTheSessionHoldsThemAll) {
  test::TempDir dir;
  const std::string chosen = dir / "run.fdbsm";
  TuningRecorder rec;
  ASSERT_EQ(rec.Open(chosen, false), TuningRecorder::OpenResult::Ok);
  double v[10];
  // Both ends count, which makes 1861 samples of ten records each; hence the + 1 in the size
  // expected below.
  for (int s = 0; s <= 31 * 60; ++s) {
    // Each value is unique, sample 12 holding 120 to 129, so a lost, doubled or swapped record
    // shows when the files are compared.
    for (int c = 0; c < 10; ++c)
      v[c] = s * 10 + c;
    ASSERT_TRUE(rec.WriteSample(s * 1000.0, v));
    // A roll takes effect from the next sample on. At 900000 ms none is due yet; at 901000 ms one
    // is, after that sample has been written.
    ASSERT_TRUE(rec.RollIfDue(s * 1000.0));
  }
  // Segments count from 0, so 2 is the third.
  EXPECT_EQ(rec.SegmentNo(), 2);
  ASSERT_TRUE(rec.Close());
  EXPECT_TRUE(rec.Close()); // idempotent

  const Bytes session = ReadAll(chosen);
  ASSERT_EQ(session.size(), 14u + 24u * 10u * (31 * 60 + 1));
  // The session must equal one header followed by the records of the segments in order, each
  // segment's own header left out.
  Bytes joined = Header();
  for (int n = 0; n < 3; ++n) {
    const Bytes seg = ReadAll(dir / ("run_" + std::to_string(n) + ".fdbsm"));
    ASSERT_GT(seg.size(), 14u);
    EXPECT_EQ(Bytes(seg.begin(), seg.begin() + 14), Header()) << n;
    joined.insert(joined.end(), seg.begin() + 14, seg.end());
  }
  EXPECT_FALSE(std::filesystem::exists(dir / "run_3.fdbsm"));
  EXPECT_EQ(joined, session);
  // The records of 901 s still went to the first segment; the second one
  // starts with the next sample.
  const Bytes seg1 = ReadAll(dir / "run_1.fdbsm");
  // Skips the header, then the channel and the reserved field, to reach the first record's time.
  EXPECT_EQ(DoubleAt(seg1, 14 + 8), 902000.0);
  EXPECT_TRUE(std::filesystem::exists(dir / "run.fdbsm.err"));
  EXPECT_EQ(std::filesystem::file_size(dir / "run.fdbsm.err"), 0u);
}

TEST(TuningRecorder, ExistingSegmentsAreAskedAboutBeforeAnythingIsOverwritten) {
  test::TempDir dir;
  // An earlier run "run.old.fdbsm" shares the base "run_".
  const Bytes earlier = FileOf({{0, 0, 1}, {1, 0, 2}});
  WriteAll(dir / "run_0.fdbsm", earlier);
  WriteAll(dir / "run_11.fdbsm", earlier);
  WriteAll(dir / "run_x.fdbsm", earlier); // not a segment name
  WriteAll(dir / "other_0.fdbsm", earlier);
  const std::string chosen = dir / "run.fdbsm";

  TuningRecorder rec;
  std::vector<std::string> existing;
  EXPECT_EQ(rec.Open(chosen, false, &existing), TuningRecorder::OpenResult::AskOverwrite);
  // run_11 is found although run_1 to run_10 do not exist, so the search cannot stop at the first
  // gap in the numbers.
  EXPECT_EQ(existing, (std::vector<std::string>{dir / "run_0.fdbsm", dir / "run_11.fdbsm"}));
  EXPECT_FALSE(rec.IsOpen());
  EXPECT_FALSE(std::filesystem::exists(chosen));
  EXPECT_EQ(ReadAll(dir / "run_0.fdbsm"), earlier);

  // The companion alone is asked about, too.
  std::filesystem::remove(dir / "run_0.fdbsm");
  std::filesystem::remove(dir / "run_11.fdbsm");
  // An empty companion is enough to ask: it counts that the file exists, not what it holds.
  WriteAll(dir / "run.fdbsm.err", {});
  EXPECT_EQ(TuningRecorder::ExistingFiles(chosen),
            std::vector<std::string>{dir / "run.fdbsm.err"});

  EXPECT_EQ(rec.Open(chosen, true), TuningRecorder::OpenResult::Ok); // the user said yes
  EXPECT_TRUE(rec.Close());
  // Without any sample the segment still holds its header, which the reader accepts as a file of 0
  // records.
  EXPECT_EQ(ReadAll(dir / "run_0.fdbsm"), Header());
}

TEST(TuningRecorder, FilesThatCannotBeOpenedFailWithTheTextAndCloseTheOthers) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "sub");
  std::vector<std::string> opened;
  // The segment file cannot be created: a folder stands in its way.
  std::filesystem::create_directory(dir / "sub" + "/run_0.fdbsm");
  // Wraps the normal opening to note which files were really opened. The list is captured by
  // reference and therefore declared before the recorder.
  TuningRecorder rec([&](const std::string &path, std::string *error) {
    auto out = OpenTuningOutput(path, error);
    if (out)
      opened.push_back(path);
    return out;
  });
  EXPECT_EQ(rec.Open(dir / "sub" + "/run.fdbsm", true), TuningRecorder::OpenResult::Failed);
  // A result of 0 from rfind with position 0 means that the text starts with the message; the path
  // follows further on.
  EXPECT_EQ(rec.Error().rfind(kMsgDataFileOpen, 0), 0u);
  EXPECT_NE(rec.Error().find("run_0.fdbsm"), std::string::npos) << rec.Error();
  EXPECT_FALSE(rec.IsOpen());
  EXPECT_FALSE(rec.Write({0, 0, 0}));
  EXPECT_EQ(opened.size(), 2u); // session and companion, both closed again

  // A segment that cannot be opened at the roll stops the recording.
  TuningRecorder rec2;
  std::filesystem::create_directory(dir / "run_1.fdbsm");
  ASSERT_EQ(rec2.Open(dir / "run.fdbsm", true), TuningRecorder::OpenResult::Ok);
  double v[10] = {};
  ASSERT_TRUE(rec2.WriteSample(0, v));
  // A segment lasts 900000 ms, fifteen minutes, so this is the first whole millisecond at which a
  // roll is due.
  EXPECT_FALSE(rec2.RollIfDue(900001));
  EXPECT_EQ(rec2.Error().rfind(kMsgDataFileOpen, 0), 0u);
  // The failed roll ends the whole recording, although the session file itself had no error.
  EXPECT_FALSE(rec2.WriteSample(900001, v));
}

TEST(TuningRecorder, DiskFullIsReportedWithTheReason) {
  // On Linux /dev/full opens normally but fails each write for lack of space. The path passed in
  // is ignored, so the folder in the name below need not exist.
  TuningRecorder rec([](const std::string &, std::string *error) {
    return OpenTuningOutput("/dev/full", error);
  });
  ASSERT_EQ(rec.Open("/nonexistent-dir/x.fdbsm", true), TuningRecorder::OpenResult::Ok);
  double v[10] = {};
  bool failed = false;
  // The buffered writes fail at the latest when the buffer is flushed.
  for (int i = 0; i < 1000 && !failed; ++i)
    failed = !rec.WriteSample(i * 4.0, v) || !rec.RollIfDue(i * 4.0);
  EXPECT_TRUE(failed);
  EXPECT_NE(rec.Error().find("No space left on device"), std::string::npos) << rec.Error();
  EXPECT_FALSE(rec.Close());
}

// ---------------------------------------------------------------------------
// Reader

struct Loaded {
  TuningLoadResult result;
  std::vector<TuningRecord> records;
  std::vector<std::pair<uint64_t, uint64_t>> progress;
};

// Accepts the channels 0 to 9. Records arrive in blocks and are appended, so the vector shows the
// order and number over all calls.
Loaded Load(const std::string &path) {
  Loaded l;
  l.result = LoadTuningFile(
      path, 10, [&](const TuningRecord *r, size_t n) { l.records.insert(l.records.end(), r, r + n); },
      [&](uint64_t done, uint64_t total) {
        l.progress.emplace_back(done, total);
        return true;
      });
  return l;
}

TEST(TuningReader, RoundTripInBulkWithProgress) {
  test::TempDir dir;
  std::vector<TuningRecord> recs;
  // The integer division gives ten channels the same time: i = 25 is channel 5 at 2 * 4.0 = 8.0
  // ms.
  for (int i = 0; i < 120000; ++i) // about 2.9 MB: several chunks
    recs.push_back({i % 10, i / 10 * 4.0, std::sin(i * 0.001) * 1e6});
  // A negative time and an infinite value are both valid; only the time has to be finite.
  recs.push_back({3, -1.0, std::numeric_limits<double>::infinity()});
  const std::string path = dir / "big.fdbsm";
  TuningFileWriter w;
  ASSERT_TRUE(w.Open(path));
  for (const auto &r : recs)
    ASSERT_TRUE(w.Write(r));
  ASSERT_TRUE(w.Close());
  // Without write permission the load succeeds only if the file is opened just for reading.
  std::filesystem::permissions(path, std::filesystem::perms::owner_read); // read-only loads

  const Loaded l = Load(path);
  EXPECT_EQ(l.result.status, TuningLoadStatus::Ok);
  EXPECT_STREQ(l.result.Text(), "Data file imported succesfully!");
  EXPECT_EQ(l.result.records, recs.size());
  EXPECT_EQ(l.records, recs);
  ASSERT_GE(l.progress.size(), 3u);
  const uint64_t size = std::filesystem::file_size(path);
  EXPECT_EQ(l.progress.back(), std::make_pair(size, size));
  for (size_t i = 1; i < l.progress.size(); ++i)
    EXPECT_GE(l.progress[i].first, l.progress[i - 1].first);
}

TEST(TuningReader, ErrorsAndWhatStaysLoaded) {
  test::TempDir dir;
  const std::vector<TuningRecord> good = {{0, 0, 1}, {1, 0, 2}, {9, 0, 3}};
  struct Case {
    const char *what;
    Bytes bytes;
    TuningLoadStatus status;
    // The records delivered before the bad one. They are not taken back, and nothing after it is
    // read.
    size_t kept;
  };
  Bytes v11 = FileOf(good);
  v11[12] = '1'; // "FDB_TUNE V1.1\n"
  // The bad channel stands fourth, so three records stay and the good one behind it is not
  // delivered.
  Bytes ch12 = FileOf({{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {12, 0, 4}, {3, 0, 5}});
  Bytes negative = FileOf({{0, 0, 1}, {-1, 0, 4}});
  Bytes cut = FileOf(good);
  // 86 bytes become 81: the header, two whole records and 19 bytes of a third, which must be
  // reported and not dropped silently.
  cut.resize(cut.size() - 5);
  const double inf = std::numeric_limits<double>::infinity();
  Bytes nanTime = FileOf({{0, 0, 1}, {1, 4, 2}, {2, std::nan(""), 3}, {3, 8, 4}});
  Bytes infTime = FileOf({{0, 0, 1}, {1, inf, 2}});
  Bytes minusInfTime = FileOf({{0, -inf, 1}});
  const Case cases[] = {
      {"good", FileOf(good), TuningLoadStatus::Ok, 3},
      {"header only", Header(), TuningLoadStatus::Ok, 0},
      {"version 1.1", v11, TuningLoadStatus::BadFormat, 0},
      {"short header", Bytes(kTuningHeader, kTuningHeader + 10), TuningLoadStatus::BadFormat, 0},
      {"empty", {}, TuningLoadStatus::BadFormat, 0},
      {"channel 12", ch12, TuningLoadStatus::BadRecord, 3},
      {"negative channel", negative, TuningLoadStatus::BadRecord, 1},
      {"cut short", cut, TuningLoadStatus::BadRecord, 2},
      {"time not a number", nanTime, TuningLoadStatus::BadRecord, 2},
      {"infinite time", infTime, TuningLoadStatus::BadRecord, 1},
      {"minus infinite time", minusInfTime, TuningLoadStatus::BadRecord, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir / "f.fdbsm";
    WriteAll(path, c.bytes);
    const Loaded l = Load(path);
    EXPECT_EQ(l.result.status, c.status);
    EXPECT_EQ(l.records.size(), c.kept);
    EXPECT_EQ(l.result.records, c.kept);
    // The same over the bytes in memory.
    size_t inMemory = 0;
    // Runs without a progress callback and must agree with the file reader on both status and
    // count.
    const TuningLoadResult m = ParseTuningData(c.bytes.data(), c.bytes.size(), 10,
                                               [&](const TuningRecord *, size_t n) { inMemory += n; });
    EXPECT_EQ(m.status, c.status);
    EXPECT_EQ(inMemory, c.kept);
  }
  TuningLoadResult text;
  text.status = TuningLoadStatus::BadFormat;
  EXPECT_STREQ(text.Text(), "Error! Not recognized file format");
  text.status = TuningLoadStatus::BadRecord;
  EXPECT_STREQ(text.Text(), "Error! Bad data file! Import aborted!");
  const Loaded missing = Load(dir / "none.fdbsm");
  EXPECT_EQ(missing.result.status, TuningLoadStatus::OpenFailed);
  EXPECT_STREQ(missing.result.Text(), "Error! Unable to open data file!");
}

} // namespace
} // namespace tavrin
