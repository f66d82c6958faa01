#pragma once
// Checks of the fuzz targets: a failed check prints what failed and aborts,
// which libFuzzer reports as a crash with the input that caused it.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#define FUZZ_CHECK(cond)                                                                   \
  do {                                                                                     \
    if (!(cond)) {                                                                         \
      std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond);        \
      std::abort();                                                                        \
    }                                                                                      \
  } while (0)

namespace tavrin::fuzz {

// Reads the fuzzer's bytes front to back; past the end every read gives 0.
class Input {
public:
  Input(const uint8_t *data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() { return p_ < end_ ? *p_++ : 0; }
  uint16_t Be16() { return static_cast<uint16_t>(Byte() << 8 | Byte()); }
  size_t Left() const { return static_cast<size_t>(end_ - p_); }
  std::vector<uint8_t> Take(size_t n) {
    if (n > Left())
      n = Left();
    std::vector<uint8_t> out(p_, p_ + n);
    p_ += n;
    return out;
  }
  std::vector<uint8_t> Rest() { return Take(Left()); }

private:
  const uint8_t *p_;
  const uint8_t *end_;
};

inline uint32_t Be32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace tavrin::fuzz
