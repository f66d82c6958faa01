// The version file of the update check and the detached signature beside
// the set-up program: any bytes.
//
// Checks: the first line has at most 39 characters and no line end; a
// packed version exists exactly when characters 1, 3 and 5 are digits and
// equals their value; the comparison is strict (never newer than itself,
// never both ways); a signature made of these bytes never passes for the
// maker's key.
#include "fuzz/fuzz_check.h"

#include "service/update_check.h"

#include <string>
#include <string_view>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string_view file(reinterpret_cast<const char *>(data), size);
  const std::string line = VersionFileFirstLine(file);
  FUZZ_CHECK(line.size() <= kVersionLineMax);
  FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(file.substr(0, line.size()) == line);

  auto isDigit = [&](size_t i) { return i < line.size() && line[i] >= '0' && line[i] <= '9'; };
  const auto packed = PackedVersion(line);
  FUZZ_CHECK(packed.has_value() == (isDigit(0) && isDigit(2) && isDigit(4)));
  if (packed)
    FUZZ_CHECK(*packed == uint32_t(line[0] - '0') * 65536 + uint32_t(line[2] - '0') * 256 +
                              uint32_t(line[4] - '0'));

  FUZZ_CHECK(!IsNewerVersion(line, line));
  const std::string other(file.substr(size / 2));
  const std::string otherLine = VersionFileFirstLine(other);
  FUZZ_CHECK(!(IsNewerVersion(line, otherLine) && IsNewerVersion(otherLine, line)));

  const std::span<const uint8_t> bytes(data, size);
  FUZZ_CHECK(VerifyDetachedSignature(bytes.subspan(0, size / 2), file.substr(size / 2)) !=
             SignatureCheck::Valid);
  return 0;
}
