// The signal monitor file reader: the first byte picks the chart (even: the
// signal chart, odd: the BLDC chart), the rest is the file's contents.
//
// Checks: the file reader and the in-memory reader agree; a file is taken
// exactly when it has 2112 bytes, the marker 1, a period code 0-15 and, for
// the signal chart, a signal 0-17; a refusal leaves the record untouched and
// says why in a text that begins with the format error; what loads has the
// fields at their offsets and saves back to the same bytes (reserved bytes
// after the x position's high word aside, which the save writes as zero).
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "control/signal_capture.h"
#include "link/le_bytes.h"

#include <cstring>
#include <string>

using namespace tavrin;

namespace {

bool SameRecord(const SignalFileRecord &a, const SignalFileRecord &b) {
  return a.Signal == b.Signal && a.PeriodCode == b.PeriodCode && a.Stairs == b.Stairs &&
         a.LeftAuto == b.LeftAuto && a.LeftMin == b.LeftMin && a.LeftMax == b.LeftMax &&
         a.StartUs == b.StartUs && std::memcmp(a.Samples, b.Samples, sizeof a.Samples) == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t rawSize) {
  static const std::string dir = fuzz::ScratchDir("signal");
  if (rawSize == 0)
    return 0;
  const SignalFileKind kind = (raw[0] & 1) ? SignalFileKind::Bldc : SignalFileKind::Signal;
  const uint8_t *data = raw + 1;
  const size_t size = rawSize - 1;

  SignalFileRecord mem;
  mem.Signal = 1234567; // a value no file gives: a refusal must leave it
  std::string memErr;
  const bool memOk = DecodeSignalFile(data, size, kind, &mem, &memErr);

  const std::string path = dir + "/in.ssm";
  fuzz::WriteFile(path, data, size);
  SignalFileRecord disk;
  disk.Signal = 1234567;
  std::string diskErr;
  const bool diskOk = ReadSignalFile(path, kind, &disk, &diskErr);
  FUZZ_CHECK(memOk == diskOk);

  bool expectOk = size == kSignalFileBytes && GetLe<int32_t>(data) == 1;
  if (expectOk) {
    const int32_t period = GetLe<int32_t>(data + 8);
    const int32_t signal = GetLe<int32_t>(data + 4);
    expectOk = period >= 0 && period <= 15 &&
               (kind == SignalFileKind::Bldc || (signal >= 0 && signal <= 17));
  }
  FUZZ_CHECK(memOk == expectOk);
  if (!memOk) {
    FUZZ_CHECK(mem.Signal == 1234567 && disk.Signal == 1234567);
    FUZZ_CHECK(memErr.rfind(kMsgSignalFileFormat, 0) == 0);
    FUZZ_CHECK(memErr.size() > std::strlen(kMsgSignalFileFormat) + 1);
    FUZZ_CHECK(diskErr == memErr);
    return 0;
  }
  FUZZ_CHECK(SameRecord(mem, disk));
  FUZZ_CHECK(mem.Signal == GetLe<int32_t>(data + 4));
  FUZZ_CHECK(mem.LeftMin == GetLe<int32_t>(data + 20));
  FUZZ_CHECK(mem.LeftMax == GetLe<int32_t>(data + 24));
  for (int k = 0; k < kSignalSamples; ++k)
    FUZZ_CHECK(mem.Samples[k] == GetLe<uint16_t>(data + 64 + 2 * k));

  const std::vector<uint8_t> saved = EncodeSignalFile(mem);
  FUZZ_CHECK(saved.size() == kSignalFileBytes);
  FUZZ_CHECK(std::memcmp(saved.data(), data, 36) == 0);
  for (size_t i = 36; i < 64; ++i)
    FUZZ_CHECK(saved[i] == 0);
  FUZZ_CHECK(std::memcmp(saved.data() + 64, data + 64, 2048) == 0);

  const std::string out = dir + "/out.ssm";
  std::string err;
  FUZZ_CHECK(WriteSignalFile(out, mem, &err));
  SignalFileRecord again;
  FUZZ_CHECK(ReadSignalFile(out, kind, &again, &err));
  FUZZ_CHECK(SameRecord(again, mem));
  return 0;
}
