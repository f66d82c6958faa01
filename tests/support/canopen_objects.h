/*
 * Keeps object values as raw bytes in a map, with one mutex guarding each access after
 * construction. Read and Write fail on an unknown entry or a length other than the stored one. Get
 * and Set skip those checks, so a test can inspect or reshape the store directly.
 */
#pragma once
// An object store for the simulated CANopen node in tests: every row of the
// drive object table by index and subindex, starting from its default.

#include "link/drv_obj.h"
#include "sim/canopen_node.h"

#include <map>
#include <mutex>
#include <vector>

namespace tavrin::test {

class CanopenTableObjects : public sim::CanopenObjects {
public:
  CanopenTableObjects() {
    for (int row = 0; row < kDrvObjRows; ++row) {
      const DRV_OBJ &o = DrvObjTable[row];
      std::vector<uint8_t> bytes(static_cast<size_t>(o.Size), 0);
      // Low byte first: a default of 0x1234 in a 2-byte object becomes 34 12. Bytes past the
      // fourth stay zero, since shifting a 32-bit value by 32 or more is undefined.
      for (int i = 0; i < o.Size && i < 4; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<uint8_t>(uint32_t(o.Default) >> (8 * i));
      // If two rows share a key, emplace keeps the first.
      store_.emplace(Key(o.Index, o.SubIndex), std::move(bytes));
    }
  }
  int Size(int index, int sub) override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = store_.find(Key(index, sub));
    return it == store_.end() ? -1 : static_cast<int>(it->second.size());
  }
  bool Read(int index, int sub, uint8_t *out, int size) override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = store_.find(Key(index, sub));
    if (it == store_.end() || static_cast<int>(it->second.size()) != size)
      return false;
    std::copy(it->second.begin(), it->second.end(), out);
    return true;
  }
  bool Write(int index, int sub, const uint8_t *in, int size) override {
    std::lock_guard<std::mutex> lock(m_);
    auto it = store_.find(Key(index, sub));
    if (it == store_.end() || static_cast<int>(it->second.size()) != size)
      return false;
    it->second.assign(in, in + size);
    return true;
  }
  std::vector<uint8_t> Get(int index, int sub) {
    std::lock_guard<std::mutex> lock(m_);
    // Throws std::out_of_range for an unknown entry.
    return store_.at(Key(index, sub));
  }
  void Set(int index, int sub, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(m_);
    // Adds a missing entry or replaces one, length included; later Reads and Writes must match the
    // new length.
    store_[Key(index, sub)] = std::move(bytes);
  }

private:
  // The mask keeps the subindex out of the index bits: 0x6040 with subindex 1 gives 0x604001.
  static uint32_t Key(int index, int sub) { return uint32_t(index) << 8 | uint32_t(sub & 0xFF); }
  std::mutex m_;
  std::map<uint32_t, std::vector<uint8_t>> store_;
};

} // namespace tavrin::test
