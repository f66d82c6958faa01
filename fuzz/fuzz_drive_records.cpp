// The drive's records about itself as its replies carry them: the telemetry
// domains and the error buffer, any bytes.
//
// Checks: every decoded field is the little-endian value at its offset; the
// error list has one line per non-empty record, newest first, each line the
// code's text followed by " at " (or " at -") and a time whose hours,
// minutes and seconds add up to the record's time (or to the distance from
// the drive's time).
#include "fuzz/fuzz_check.h"

#include "control/error_history.h"
#include "control/telemetry.h"
#include "link/le_bytes.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const uint8_t mode = in.Byte();
  std::vector<uint8_t> d4 = in.Take(4);
  d4.resize(4, 0);
  const uint32_t drive = fuzz::Be32(d4.data());
  std::vector<uint8_t> block = in.Rest();
  block.resize(64, 0);
  const uint8_t *b = block.data();

  const WorkingParameters w = DecodeWorkingParameters(b);
  FUZZ_CHECK(w.workSeconds == GetLe<uint32_t>(b + 8) && w.switchOns == GetLe<uint16_t>(b + 20));
  const HoursMinutesSeconds t = SplitSeconds(w.workSeconds);
  FUZZ_CHECK(t.m < 60 && t.s < 60 && uint64_t(t.h) * 3600 + t.m * 60 + t.s == w.workSeconds);
  const auto alarms = DecodeAlarmCounters(b);
  for (int i = 0; i < kAlarmCounters; ++i)
    FUZZ_CHECK(alarms[size_t(i)] == GetLe<uint16_t>(b + 2 + 2 * i));
  const EepromSpi e = DecodeEepromSpi(b);
  FUZZ_CHECK(e.domainErrorsExt == GetLe<uint32_t>(b + 24) && e.writeCounter == GetLe<uint32_t>(b + 16));
  const std::string hint = DomainErrorHint(e.domainErrors, 0);
  size_t marks = 0;
  for (size_t p = hint.find("Bit #"); p != std::string::npos; p = hint.find("Bit #", p + 1))
    ++marks;
  FUZZ_CHECK(marks == size_t(__builtin_popcount(e.domainErrors)));

  const bool relative = mode & 1;
  const int driveCode = (mode & 2) ? kMotorBlockedDriveCode : 66;
  const std::vector<std::string> lines =
      ErrorHistoryLines(b, drive, relative, driveCode);
  size_t line = 0;
  for (int k = kErrorRecords - 1; k >= 0; --k) {
    const uint8_t code = b[8 * k + 3];
    if (code == 0)
      continue;
    FUZZ_CHECK(line < lines.size());
    const std::string &l = lines[line++];
    const std::string text = ErrorCodeText(code, driveCode);
    FUZZ_CHECK(text.size() >= 30 && l.compare(0, text.size(), text) == 0);
    const std::string at = relative ? " at -" : " at ";
    FUZZ_CHECK(l.compare(text.size(), at.size(), at) == 0);
    unsigned long long h = 0, m = 0, s = 0;
    char tail = 0;
    FUZZ_CHECK(std::sscanf(l.c_str() + text.size() + at.size(), "%lluh.%llum.%llus%c", &h, &m, &s,
                           &tail) == 3);
    const int64_t rec = GetLe<uint32_t>(b + 8 * k + 4);
    const int64_t want = relative ? std::llabs(rec - int64_t(drive)) : rec;
    FUZZ_CHECK(m < 60 && s < 60 && int64_t(h * 3600 + m * 60 + s) == want);
  }
  FUZZ_CHECK(line == lines.size());
  return 0;
}
