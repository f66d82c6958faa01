/*
 * Computes the contents of one block object on demand. Just before a read of that row, four
 * samples derived from a running counter are packed into a byte block and put into the object
 * store, from which the read is then served. A write of the row only adds a mode word and notes
 * the bytes it left. The counter, the mode words and the step-aside flag share one mutex with the
 * last known block, which tells the model's own bytes from foreign ones.
 */
#include "sim/scope_model.h"

#include <bit>
#include <cstring>

namespace tavrin::sim {

namespace {

template <typename T> void Put(uint8_t *at, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof b);
  // The drive's memory is little-endian whatever this computer's order is.
  if constexpr (std::endian::native == std::endian::big)
    for (size_t i = 0; i < sizeof b; ++i)
      at[i] = b[sizeof b - 1 - i];
  else
    std::memcpy(at, b, sizeof b);
}

} // namespace

// row_ is -1 when the table has no such pair, and both hooks then return early. lastPut_ starts as
// the block already in the store, so that this content does not count as a fixture.
ScopeModel::ScopeModel(SimDrive &drive) : row_(ObjectStore::FindRow(0x2440, 0)) {
  if (row_ >= 0)
    lastPut_ = drive.Objects().GetBytes(row_);
}

void ScopeModel::SetTickStep(uint16_t step) {
  std::lock_guard<std::mutex> lock(m_);
  tickStep_ = step;
}

void ScopeModel::SetFirstTick(uint16_t tick) {
  std::lock_guard<std::mutex> lock(m_);
  firstTick_ = tick;
}

ScopeModelSample ScopeModel::Expected(uint64_t k) const {
  std::lock_guard<std::mutex> lock(m_);
  return ExpectedLocked(k);
}

ScopeModelSample ScopeModel::ExpectedLocked(uint64_t k) const {
  ScopeModelSample s;
  s.refSpeed = static_cast<float>(static_cast<int>(k % 3000) - 1500);
  s.actSpeed = s.refSpeed - 0.5f;
  s.refCurrent = static_cast<uint16_t>(k % 8000);
  s.actCurrent = static_cast<uint16_t>((k * 3) % 8000);
  s.busVoltage = static_cast<uint16_t>(300 + k % 50);
  s.stallError = static_cast<int16_t>(static_cast<int>(k % 2000) - 1000);
  // The product is cut to 32 bits, so a long run wraps: k = 21474836 gives 2147483600 and the next
  // k gives -2147483596.
  s.refPosition = static_cast<int32_t>(static_cast<uint32_t>(k * 100));
  s.actPosition = static_cast<int32_t>(static_cast<uint32_t>(k * 100 - k % 1000));
  s.speedError = static_cast<int16_t>(static_cast<int>(k % 200) - 100);
  s.tick = static_cast<uint16_t>(firstTick_ + k * tickStep_);
  return s;
}

uint64_t ScopeModel::SamplesServed() const {
  std::lock_guard<std::mutex> lock(m_);
  return next_;
}

int ScopeModel::BlockReads() const {
  std::lock_guard<std::mutex> lock(m_);
  return reads_;
}

std::vector<uint16_t> ScopeModel::ModeWords() const {
  std::lock_guard<std::mutex> lock(m_);
  return modes_;
}

void ScopeModel::BeforeReadObject(SimDrive &drive, int row) {
  if (row != row_ || row_ < 0)
    return;
  std::vector<uint8_t> block(kBlockBytes, 0);
  {
    const std::vector<uint8_t> now = drive.Objects().GetBytes(row_);
    std::lock_guard<std::mutex> lock(m_);
    // The default block is exempt because a restore or reset of the drive puts it back without
    // calling Written; otherwise the model would step aside after one.
    if (!aside_ && now != lastPut_ && now != ObjectStore::DefaultBytes(row_))
      aside_ = true;
    if (aside_)
      return;
    ++reads_;
    for (int i = 0; i < kSamplesPerRead; ++i) {
      const ScopeModelSample s = ExpectedLocked(next_++);
      uint8_t *p = block.data() + i * kSampleBytes;
      Put(p + 0, s.refSpeed);
      Put(p + 4, s.actSpeed);
      Put(p + 8, s.refCurrent);
      Put(p + 10, s.actCurrent);
      Put(p + 12, s.busVoltage);
      Put(p + 14, s.stallError);
      Put(p + 16, s.refPosition);
      Put(p + 20, s.actPosition);
      Put(p + 24, s.speedError);
      Put(p + 26, s.tick);
    }
    Put(block.data() + 112, static_cast<uint16_t>(kSamplesPerRead));
    lastPut_ = block;
  }
  drive.Objects().SetBytes(row_, block);
}

void ScopeModel::Written(SimDrive &drive, int row) {
  if (row != row_ || row_ < 0)
    return;
  const std::vector<uint8_t> b = drive.Objects().GetBytes(row_);
  if (b.size() < 2)
    return;
  std::lock_guard<std::mutex> lock(m_);
  modes_.push_back(static_cast<uint16_t>(b[0] | b[1] << 8));
  // Without this the next read would take the mode word for a fixture and stop producing samples.
  lastPut_ = b;
}

} // namespace tavrin::sim
