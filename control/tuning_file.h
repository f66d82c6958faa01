#pragma once
// Tuning data files "FDB_TUNE V1.0": the oscilloscope's recordings.
//
// Layout (little-endian): the 14 bytes "FDB_TUNE V1.0\n", then 24-byte
// records: int32 channel 0..9, 4 zero bytes, float64 time in ms from the
// start of the acquisition, float64 value of the channel.
//
// A recorded acquisition writes
// - the session file: the name the user chose, every record;
// - the segment files <base><n>.fdbsm (n = 0, 1, 2, ...), each with its own
//   header and about 15 minutes of records; <base> is the chosen path with
//   its file name cut at its first '.', followed by "_" (a dot in a folder
//   name does not cut it);
// - the companion "<chosen name>.err", empty, created at the start and
//   closed at the stop.
//
// Writes are buffered; every write, flush and close is checked, and the
// first failure is kept with its text so that the acquisition can stop with
// it instead of going on while data are lost.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin {

inline constexpr char kTuningHeader[] = "FDB_TUNE V1.0\n";
constexpr int kTuningHeaderSize = 14;
constexpr int kTuningRecordSize = 24;
inline constexpr const char *kTuningExtension = ".fdbsm";
// Drive time per segment file, ms.
constexpr double kTuningSegmentMs = 900000.0;

// Texts of the files' errors.
inline constexpr const char *kMsgDataFileOpen =
    "Error! Unable to open data file! Acquisition aborted!";
inline constexpr const char *kMsgDataFileOpenOnly = "Error! Unable to open data file!";
inline constexpr const char *kMsgDataFileFormat = "Error! Not recognized file format";
inline constexpr const char *kMsgDataFileBad = "Error! Bad data file! Import aborted!";
inline constexpr const char *kMsgDataFileImported = "Data file imported succesfully!";
inline constexpr const char *kCaptionSystemError = "System Error";

struct TuningRecord {
  int32_t channel = 0;
  double timeMs = 0;
  double value = 0;
  bool operator==(const TuningRecord &) const = default;
};

// One record in its 24 bytes, and back (the reserved bytes are not checked).
void PackTuningRecord(const TuningRecord &r, uint8_t out[kTuningRecordSize]);
TuningRecord UnpackTuningRecord(const uint8_t in[kTuningRecordSize]);

// The names of a recording chosen as `chosen`.
std::string TuningBaseName(const std::string &chosen);          // ".../run_"
std::string TuningSegmentName(const std::string &base, int n);  // base + n + ".fdbsm"
std::string TuningCompanionName(const std::string &chosen);     // chosen + ".err"

// --- Output ---------------------------------------------------------------------
// A file being written. The default one is a buffered stdio file.
class TuningOutput {
public:
  virtual ~TuningOutput() = default;
  // Each false on failure (then ErrorText tells why).
  virtual bool Write(const void *data, size_t n) = 0;
  virtual bool Flush() = 0;
  virtual bool Close() = 0; // idempotent; false when not every byte reached the file
  virtual std::string ErrorText() const = 0;
};
// Creates (truncating) the file at `path` for binary writing; nullptr with
// *error set on failure.
using TuningOutputOpener =
    std::function<std::unique_ptr<TuningOutput>(const std::string &path, std::string *error)>;
std::unique_ptr<TuningOutput> OpenTuningOutput(const std::string &path, std::string *error);

// A tuning data file written record by record (the header goes out at
// Open). Also used by "Save Acquisition".
class TuningFileWriter {
public:
  explicit TuningFileWriter(TuningOutputOpener opener = OpenTuningOutput);
  ~TuningFileWriter(); // closes
  bool Open(const std::string &path);
  bool IsOpen() const { return out_ != nullptr; }
  bool Write(const TuningRecord &r);
  bool Flush();
  bool Close(); // idempotent; true when nothing failed since Open
  // Why the last failure happened: "<path>: <reason>".
  const std::string &Error() const { return error_; }

private:
  bool Fail(const std::string &why);
  TuningOutputOpener opener_;
  std::unique_ptr<TuningOutput> out_;
  std::string path_;
  std::string error_;
  bool failed_ = false;
};

// --- The recording of an acquisition ----------------------------------------------
class TuningRecorder {
public:
  enum class OpenResult {
    Ok,
    // Segment or companion files of that name exist (listed in *existing);
    // nothing was touched: ask the user and call again with overwrite set.
    AskOverwrite,
    Failed, // kMsgDataFileOpen; the files that had opened are closed again
  };

  explicit TuningRecorder(TuningOutputOpener opener = OpenTuningOutput);
  ~TuningRecorder();

  // The files of a recording named `chosen` that exist already and would be
  // overwritten: segment files <base><n>.fdbsm for any n and the companion.
  // (The chosen file itself is the save dialog's question.)
  static std::vector<std::string> ExistingFiles(const std::string &chosen);

  OpenResult Open(const std::string &chosen, bool overwrite,
                  std::vector<std::string> *existing = nullptr);
  bool IsOpen() const { return session_.IsOpen(); }
  // One record to the session file and to the current segment file. False on a
  // write error (Error() tells which), and after one every call is false.
  bool Write(const TuningRecord &r);
  // Ten records of one sample, channels 0..9.
  bool WriteSample(double timeMs, const double values[10]);
  // The segment check (called on the drain's refresh cadence): when t lies
  // more than 15 minutes after the start of the current segment, the next one
  // is opened. Flushes both files as well. False when the new segment cannot be
  // opened (Error(): kMsgDataFileOpen) or a write failed.
  bool RollIfDue(double timeMs);
  // Closes every file; false when a write, flush or close failed (the first
  // failure is in Error()). Idempotent.
  bool Close();
  // The failure in the message shown to the user, e.g. the file error text
  // followed by "<path>: No space left on device".
  const std::string &Error() const { return error_; }
  int SegmentNo() const { return segmentNo_; }

private:
  bool Fail(const std::string &detail);
  TuningOutputOpener opener_;
  TuningFileWriter session_, segment_;
  std::unique_ptr<TuningOutput> companion_;
  std::string companionPath_;
  std::string base_;
  int segmentNo_ = 0;
  double segmentStart_ = 0;
  bool failed_ = false;
  std::string error_;
};

// --- Reading ------------------------------------------------------------------------
enum class TuningLoadStatus {
  Ok,        // kMsgDataFileImported
  OpenFailed, // kMsgDataFileOpenOnly
  BadFormat, // kMsgDataFileFormat
  BadRecord, // kMsgDataFileBad: a channel outside 0..channels-1, a time that is
             // not a finite number, or a partial last record (a file cut
             // short); the records before it were given
  ReadError, // kMsgDataFileBad after a read error
  Cancelled, // progress asked to stop
};
struct TuningLoadResult {
  TuningLoadStatus status = TuningLoadStatus::Ok;
  uint64_t records = 0; // records handed to the sink
  const char *Text() const;
};
// Reads the file (opened read-only) in large chunks: records go to `sink` in
// file order, a batch at a time; `progress` (may be empty) gets the bytes
// read so far and the file size after each batch and returns false to stop.
using TuningRecordSink = std::function<void(const TuningRecord *records, size_t n)>;
using TuningProgress = std::function<bool(uint64_t done, uint64_t total)>;
TuningLoadResult LoadTuningFile(const std::string &path, int channels,
                                const TuningRecordSink &sink,
                                const TuningProgress &progress = {});
// The same over bytes in memory (a whole file).
TuningLoadResult ParseTuningData(const uint8_t *data, size_t size, int channels,
                                 const TuningRecordSink &sink);

} // namespace tavrin
