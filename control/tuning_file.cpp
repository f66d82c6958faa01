#include "control/tuning_file.h"

#include "link/le_bytes.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace tavrin {

namespace {

// stdio file with a large buffer.
class StdioOutput final : public TuningOutput {
public:
  // The buffer has to be set before any other operation on the stream. With 64 KiB held back, a
  // full disk may show up only at a later Write, Flush or Close.
  explicit StdioOutput(FILE *f) : f_(f) { std::setvbuf(f_, nullptr, _IOFBF, 1 << 16); }
  ~StdioOutput() override { Close(); }
  bool Write(const void *data, size_t n) override {
    if (!f_)
      return Fail(EBADF);
    if (std::fwrite(data, 1, n, f_) != n)
      return Fail(errno);
    return true;
  }
  bool Flush() override {
    if (!f_)
      return Fail(EBADF);
    return std::fflush(f_) == 0 || Fail(errno);
  }
  bool Close() override {
    // A repeated call gives the same verdict as the first, because err_ outlives the stream.
    if (!f_)
      return err_ == 0;
    // Each errno is saved at once, as fclose could overwrite the reason the flush failed. f_ is
    // cleared whatever fclose returns: the stream is gone even after a failure, and closing it
    // twice is undefined.
    const bool flushed = std::fflush(f_) == 0;
    const int flushErr = errno;
    const bool closed = std::fclose(f_) == 0;
    const int closeErr = errno;
    f_ = nullptr;
    if (!flushed)
      return Fail(flushErr);
    if (!closed)
      return Fail(closeErr);
    // Still false when an earlier Write or Flush failed, even if the close itself went well.
    return err_ == 0;
  }
  std::string ErrorText() const override { return std::strerror(err_ ? err_ : EIO); }

private:
  // Keeps the first errno, with 0 turned into EIO so that a failure can't look like success in
  // err_. It returns false so that callers can chain it with ||.
  bool Fail(int e) {
    if (err_ == 0)
      err_ = e ? e : EIO;
    return false;
  }
  FILE *f_;
  int err_ = 0;
};

// Indexed by the numeric value of TuningLoadStatus, so the order here must follow the enumerators.
const char *const kLoadTexts[] = {kMsgDataFileImported, kMsgDataFileOpenOnly, kMsgDataFileFormat,
                                  kMsgDataFileBad, kMsgDataFileBad, ""};

// Hands the complete records of [p, p + n) to the sink; false at the first
// channel out of range (the records before it are given).
bool TakeRecords(const uint8_t *p, size_t n, int channels, const TuningRecordSink &sink,
                 std::vector<TuningRecord> &batch, uint64_t &given) {
  batch.clear();
  bool ok = true;
  for (size_t i = 0; i + kTuningRecordSize <= n; i += kTuningRecordSize) {
    const TuningRecord r = UnpackTuningRecord(p + i);
    // A time that is no finite number has no place on the time axis (the
    // view's end would be infinite): a bad record like a foreign channel.
    if (static_cast<uint32_t>(r.channel) >= static_cast<uint32_t>(channels) ||
        !std::isfinite(r.timeMs)) {
      ok = false;
      break;
    }
    batch.push_back(r);
  }
  if (!batch.empty() && sink)
    sink(batch.data(), batch.size());
  given += batch.size();
  return ok;
}

} // namespace

void PackTuningRecord(const TuningRecord &r, uint8_t out[kTuningRecordSize]) {
  PutLe(out, r.channel);
  // The reserved bytes are zeroed because the caller's buffer may be uninitialised, and its
  // leftovers would otherwise land in the file.
  std::memset(out + 4, 0, 4);
  PutLe(out + 8, r.timeMs);
  PutLe(out + 16, r.value);
}

TuningRecord UnpackTuningRecord(const uint8_t in[kTuningRecordSize]) {
  TuningRecord r;
  r.channel = GetLe<int32_t>(in);
  r.timeMs = GetLe<double>(in + 8);
  r.value = GetLe<double>(in + 16);
  return r;
}

std::string TuningBaseName(const std::string &chosen) {
  const size_t slash = chosen.find_last_of("/\\");
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // The search starts at the file name, so "/a.b/run.x.dat" has nameStart 5, finds the dot at 8
  // and gives "/a.b/run_". A name without a dot is kept whole.
  const size_t dot = chosen.find('.', nameStart);
  return (dot == std::string::npos ? chosen : chosen.substr(0, dot)) + "_";
}

std::string TuningSegmentName(const std::string &base, int n) {
  return base + std::to_string(n) + kTuningExtension;
}

std::string TuningCompanionName(const std::string &chosen) { return chosen + ".err"; }

std::unique_ptr<TuningOutput> OpenTuningOutput(const std::string &path, std::string *error) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) {
    if (error)
      *error = path + ": " + std::strerror(errno);
    return nullptr;
  }
  // The output owns the stream from here on and closes it in its destructor.
  return std::make_unique<StdioOutput>(f);
}

// --- TuningFileWriter -------------------------------------------------------------

TuningFileWriter::TuningFileWriter(TuningOutputOpener opener) : opener_(std::move(opener)) {}
TuningFileWriter::~TuningFileWriter() { Close(); }

bool TuningFileWriter::Fail(const std::string &why) {
  if (!failed_)
    error_ = path_ + ": " + why;
  failed_ = true;
  return false;
}

bool TuningFileWriter::Open(const std::string &path) {
  // Finishes a file that is still open, which lets one writer serve segment after segment. The old
  // file's outcome is wiped below, so call Close first if it matters.
  Close();
  path_ = path;
  failed_ = false;
  error_.clear();
  std::string why;
  out_ = opener_(path, &why);
  if (!out_) {
    failed_ = true;
    // The opener's text is taken as it is, because OpenTuningOutput already puts the path in
    // front.
    error_ = why.empty() ? path + ": " + std::strerror(EIO) : why;
    return false;
  }
  // If the header can't be written, out_ stays set and IsOpen() is true, but failed_ blocks
  // further writes until the next Open.
  return out_->Write(kTuningHeader, kTuningHeaderSize) || Fail(out_->ErrorText());
}

bool TuningFileWriter::Write(const TuningRecord &r) {
  if (!out_ || failed_)
    return false;
  uint8_t b[kTuningRecordSize];
  PackTuningRecord(r, b);
  return out_->Write(b, sizeof b) || Fail(out_->ErrorText());
}

bool TuningFileWriter::Flush() {
  if (!out_ || failed_)
    return false;
  return out_->Flush() || Fail(out_->ErrorText());
}

bool TuningFileWriter::Close() {
  // With nothing open this repeats the last outcome, so it stays false after a failed Open.
  if (!out_)
    return !failed_;
  const bool closed = out_->Close();
  // The reason has to be fetched before out_ is destroyed.
  if (!closed)
    Fail(out_->ErrorText());
  out_.reset();
  return !failed_;
}

// --- TuningRecorder ------------------------------------------------------------------

TuningRecorder::TuningRecorder(TuningOutputOpener opener)
    : opener_(opener), session_(opener), segment_(opener) {}
TuningRecorder::~TuningRecorder() { Close(); }

std::vector<std::string> TuningRecorder::ExistingFiles(const std::string &chosen) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  const std::string base = TuningBaseName(chosen);
  const size_t slash = base.find_last_of('/');
  const std::string dir = slash == std::string::npos ? "." : base.substr(0, slash + 1);
  const std::string stem = slash == std::string::npos ? base : base.substr(slash + 1);
  std::error_code ec;
  // The error_code forms don't throw on a missing or unreadable folder; the loop just ends.
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    const size_t ext = std::strlen(kTuningExtension);
    // The size test comes first: it guarantees at least one character between stem and extension,
    // and keeps the subtractions below from wrapping. For stem "run_", "run_12.fdbsm" has 12
    // characters against 10 and leaves "12".
    if (name.size() <= stem.size() + ext || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - ext, ext, kTuningExtension) != 0)
      continue;
    const std::string digits = name.substr(stem.size(), name.size() - ext - stem.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos)
      continue;
    found.push_back(slash == std::string::npos ? name : dir + name);
  }
  // This is text order, so "run_10.fdbsm" comes before "run_2.fdbsm".
  std::sort(found.begin(), found.end());
  const std::string companion = TuningCompanionName(chosen);
  if (fs::exists(companion, ec))
    found.push_back(companion);
  return found;
}

TuningRecorder::OpenResult TuningRecorder::Open(const std::string &chosen, bool overwrite,
                                                std::vector<std::string> *existing) {
  Close();
  failed_ = false;
  error_.clear();
  if (!overwrite) {
    std::vector<std::string> there = ExistingFiles(chosen);
    if (!there.empty()) {
      if (existing)
        *existing = std::move(there);
      return OpenResult::AskOverwrite;
    }
  }
  base_ = TuningBaseName(chosen);
  segmentNo_ = 0;
  segmentStart_ = 0;
  std::string why;
  // All three files are tried even if one fails, so that one cleanup path below serves every
  // combination. The message names the first failure in the order session, companion, segment.
  const bool sessionOk = session_.Open(chosen);
  companionPath_ = TuningCompanionName(chosen);
  companion_ = opener_(companionPath_, &why);
  const bool segmentOk = segment_.Open(TuningSegmentName(base_, 0));
  if (sessionOk && companion_ && segmentOk)
    return OpenResult::Ok;
  std::string detail = !sessionOk ? session_.Error() : !companion_ ? why : segment_.Error();
  session_.Close();
  segment_.Close();
  if (companion_)
    companion_->Close();
  companion_.reset();
  failed_ = true;
  error_ = std::string(kMsgDataFileOpen) + "\n" + detail;
  return OpenResult::Failed;
}

bool TuningRecorder::Fail(const std::string &detail) {
  if (!failed_)
    error_ = std::string(kMsgDataFileOpen) + "\n" + detail;
  failed_ = true;
  return false;
}

bool TuningRecorder::Write(const TuningRecord &r) {
  if (failed_ || !session_.IsOpen())
    return false;
  // The session file goes first, so after a failure it may hold one record that the segment lacks.
  if (!session_.Write(r))
    return Fail(session_.Error());
  if (segment_.IsOpen() && !segment_.Write(r))
    return Fail(segment_.Error());
  return true;
}

bool TuningRecorder::WriteSample(double timeMs, const double values[10]) {
  // Stops at the first failed record, so a sample can be left incomplete in the files.
  for (int c = 0; c < 10; ++c)
    if (!Write(TuningRecord{c, timeMs, values[c]}))
      return false;
  return true;
}

bool TuningRecorder::RollIfDue(double timeMs) {
  if (failed_ || !session_.IsOpen())
    return false;
  if (!session_.Flush())
    return Fail(session_.Error());
  // The limit itself still belongs to the old segment: with a start of 0, time 900000 only flushes
  // and 900000.5 rolls over.
  if (timeMs - segmentStart_ <= kTuningSegmentMs)
    return segment_.Flush() || Fail(segment_.Error());
  if (!segment_.Close())
    return Fail(segment_.Error());
  ++segmentNo_;
  // The next segment counts from the actual roll, not from the nominal limit: a roll at 900250
  // puts the next one after 1800250.
  segmentStart_ = timeMs;
  if (!segment_.Open(TuningSegmentName(base_, segmentNo_)))
    return Fail(segment_.Error());
  return true;
}

bool TuningRecorder::Close() {
  // A failure doesn't end the sequence; every file gets closed, and Fail keeps the first reason.
  if (!session_.Close())
    Fail(session_.Error());
  if (!segment_.Close())
    Fail(segment_.Error());
  if (companion_) {
    if (!companion_->Close())
      Fail(companionPath_ + ": " + companion_->ErrorText());
    companion_.reset();
  }
  return !failed_;
}

// --- Reading ------------------------------------------------------------------------

const char *TuningLoadResult::Text() const { return kLoadTexts[static_cast<int>(status)]; }

TuningLoadResult ParseTuningData(const uint8_t *data, size_t size, int channels,
                                 const TuningRecordSink &sink) {
  TuningLoadResult res;
  // The length is tested first so that memcmp can't read past a short buffer.
  if (size < static_cast<size_t>(kTuningHeaderSize) ||
      std::memcmp(data, kTuningHeader, kTuningHeaderSize) != 0) {
    res.status = TuningLoadStatus::BadFormat;
    return res;
  }
  std::vector<TuningRecord> batch;
  const size_t body = size - kTuningHeaderSize;
  // Records are taken before the tail is judged: a body of 53 bytes gives the sink two records and
  // then BadRecord for the 5 left over.
  if (!TakeRecords(data + kTuningHeaderSize, body, channels, sink, batch, res.records) ||
      body % kTuningRecordSize != 0)
    res.status = TuningLoadStatus::BadRecord;
  return res;
}

TuningLoadResult LoadTuningFile(const std::string &path, int channels,
                                const TuningRecordSink &sink, const TuningProgress &progress) {
  TuningLoadResult res;
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    res.status = TuningLoadStatus::OpenFailed;
    return res;
  }
  // Closes the stream on every return path below.
  struct Closer {
    FILE *f;
    ~Closer() { std::fclose(f); }
  } closer{f};
  uint64_t total = 0;
  std::error_code ec;
  // The size serves only the progress reports; if it can't be read, total stays 0 and loading goes
  // on.
  const auto sz = std::filesystem::file_size(path, ec);
  if (!ec)
    total = sz;
  uint8_t head[kTuningHeaderSize];
  if (std::fread(head, 1, sizeof head, f) != sizeof head ||
      std::memcmp(head, kTuningHeader, kTuningHeaderSize) != 0) {
    res.status = TuningLoadStatus::BadFormat;
    return res;
  }
  constexpr size_t kChunk = kTuningRecordSize * 43690; // about 1 MB
  std::vector<uint8_t> buf(kChunk);
  std::vector<TuningRecord> batch;
  batch.reserve(kChunk / kTuningRecordSize);
  uint64_t done = kTuningHeaderSize;
  size_t carry = 0; // bytes of a record begun in the previous chunk
  for (;;) {
    // Reads in behind the carried bytes. The carry is always under 24, so there is room to read,
    // and a count of 0 means end of file or an error.
    const size_t got = std::fread(buf.data() + carry, 1, kChunk - carry, f);
    const size_t have = carry + got;
    done += got;
    const size_t whole = have - have % kTuningRecordSize;
    if (!TakeRecords(buf.data(), whole, channels, sink, batch, res.records)) {
      res.status = TuningLoadStatus::BadRecord;
      return res;
    }
    carry = have - whole;
    // Moves the begun record to the front: with have = 100, whole is 96 and 4 bytes move. When
    // whole is 0, source and destination coincide, which memmove allows.
    if (carry)
      std::memmove(buf.data(), buf.data() + whole, carry);
    // Tested after the records were taken, so the last short chunk isn't lost.
    if (got == 0 || std::feof(f) || std::ferror(f))
      break;
    if (progress && !progress(done, total)) {
      res.status = TuningLoadStatus::Cancelled;
      return res;
    }
  }
  // A read error takes precedence over a partial record, which may just be its consequence.
  if (std::ferror(f))
    res.status = TuningLoadStatus::ReadError;
  else if (carry)
    res.status = TuningLoadStatus::BadRecord;
  // The closing report; its answer is ignored because there is nothing left to stop.
  if (progress)
    progress(done, total);
  return res;
}

} // namespace tavrin
