#pragma once
// Little-endian fields in byte buffers (the drive's sample blocks and the
// tuning data files), whatever the host's byte order.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tavrin {

template <typename T> T GetLe(const uint8_t *at) {
  uint8_t b[sizeof(T)];
  for (size_t i = 0; i < sizeof b; ++i)
    b[i] = at[std::endian::native == std::endian::little ? i : sizeof b - 1 - i];
  T v;
  std::memcpy(&v, b, sizeof b);
  return v;
}

template <typename T> void PutLe(uint8_t *at, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof b);
  for (size_t i = 0; i < sizeof b; ++i)
    at[i] = b[std::endian::native == std::endian::little ? i : sizeof b - 1 - i];
}

} // namespace tavrin
