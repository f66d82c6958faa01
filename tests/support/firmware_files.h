#pragma once
// Firmware files as the drive's and the communication modules' loaders read
// them: the programmed bytes, their checksum word (low byte first) and an
// 8-character tag.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavrin::test {

// `length` programmed bytes of a fixed, non-repeating pattern.
inline std::vector<uint8_t> TaggedFirmwareFile(size_t length, const char *tag,
                                               uint16_t checksum = 0xBEEF) {
  std::vector<uint8_t> f;
  f.reserve(length + 10);
  for (size_t i = 0; i < length; ++i)
    f.push_back(static_cast<uint8_t>(i * 7 + 3));
  f.push_back(static_cast<uint8_t>(checksum));
  f.push_back(static_cast<uint8_t>(checksum >> 8));
  f.insert(f.end(), tag, tag + 8);
  return f;
}

} // namespace tavrin::test
