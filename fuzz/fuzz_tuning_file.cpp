// The tuning data file reader: any bytes as a file's contents.
//
// Checks: the file reader and the in-memory reader agree on the outcome and
// the records; the records given are the file's leading records, each with a
// channel 0-9, and the outcome is Ok exactly for a file of the header and
// whole records with good channels; what loads saves back (header and the
// same records, reserved bytes zero) and loads again to the same records.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "control/tuning_file.h"

#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavrin;

namespace {

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::vector<uint8_t> out;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  FUZZ_CHECK(fd >= 0);
  uint8_t buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0)
    out.insert(out.end(), buf, buf + n);
  ::close(fd);
  return out;
}

std::vector<uint8_t> Packed(const std::vector<TuningRecord> &records) {
  std::vector<uint8_t> b(kTuningHeader, kTuningHeader + kTuningHeaderSize);
  for (const auto &r : records) {
    uint8_t rec[kTuningRecordSize];
    PackTuningRecord(r, rec);
    b.insert(b.end(), rec, rec + kTuningRecordSize);
  }
  return b;
}

TuningRecordSink Into(std::vector<TuningRecord> &out) {
  return [&out](const TuningRecord *r, size_t n) { out.insert(out.end(), r, r + n); };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzz::ScratchDir("tuning");
  std::vector<TuningRecord> mem;
  const TuningLoadResult m = ParseTuningData(data, size, 10, Into(mem));
  FUZZ_CHECK(m.records == mem.size());

  const std::string in = dir + "/in.fdbsm";
  fuzz::WriteFile(in, data, size);
  std::vector<TuningRecord> file;
  const TuningLoadResult f = LoadTuningFile(in, 10, Into(file), [](uint64_t, uint64_t) { return true; });
  FUZZ_CHECK(f.status == m.status);
  FUZZ_CHECK(Packed(file) == Packed(mem)); // bitwise: NaN values compare too

  const bool headerOk = size >= 14 && std::memcmp(data, kTuningHeader, 14) == 0;
  if (!headerOk) {
    FUZZ_CHECK(m.status == TuningLoadStatus::BadFormat && mem.empty());
    return 0;
  }
  const size_t whole = (size - 14) / 24;
  FUZZ_CHECK(mem.size() <= whole);
  bool channelsOk = true;
  for (size_t i = 0; i < whole; ++i) {
    const TuningRecord r = UnpackTuningRecord(data + 14 + 24 * i);
    if (i < mem.size()) {
      FUZZ_CHECK(r.channel >= 0 && r.channel < 10 && std::isfinite(r.timeMs));
      FUZZ_CHECK(std::memcmp(&r.timeMs, &mem[i].timeMs, 8) == 0);
      FUZZ_CHECK(std::memcmp(&r.value, &mem[i].value, 8) == 0);
      FUZZ_CHECK(r.channel == mem[i].channel);
    } else if (i == mem.size()) {
      // The reader stopped at a bad channel or a time that is no finite number.
      FUZZ_CHECK(r.channel < 0 || r.channel >= 10 || !std::isfinite(r.timeMs));
      channelsOk = false;
    }
  }
  const bool ok = channelsOk && (size - 14) % 24 == 0;
  FUZZ_CHECK((m.status == TuningLoadStatus::Ok) == ok);
  FUZZ_CHECK(ok || m.status == TuningLoadStatus::BadRecord);

  // What loaded saves back and loads again alike.
  const std::string out = dir + "/out.fdbsm";
  TuningFileWriter w;
  FUZZ_CHECK(w.Open(out));
  for (const auto &r : mem)
    FUZZ_CHECK(w.Write(r));
  FUZZ_CHECK(w.Close());
  const std::vector<uint8_t> saved = ReadFile(out);
  FUZZ_CHECK(saved == Packed(mem));
  for (size_t i = 0; i < mem.size(); ++i) {
    // The same bytes as the input's record, reserved bytes aside.
    const uint8_t *a = data + 14 + 24 * i;
    const uint8_t *b = saved.data() + 14 + 24 * i;
    FUZZ_CHECK(std::memcmp(a, b, 4) == 0 && std::memcmp(a + 8, b + 8, 16) == 0);
    FUZZ_CHECK(b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0);
  }
  std::vector<TuningRecord> again;
  const TuningLoadResult a = ParseTuningData(saved.data(), saved.size(), 10, Into(again));
  FUZZ_CHECK(a.status == TuningLoadStatus::Ok);
  FUZZ_CHECK(Packed(again) == saved);
  return 0;
}
