#pragma once
// The object table for the fuzz targets that read form fields into it:
// dirty words in every object beforehand, so that a store into the wrong
// bytes shows, and the check afterwards that only the fields' own objects
// changed, and only within each object's bytes (a 1- or 2-byte object keeps
// the rest of its word).

#include "fuzz/fuzz_check.h"
#include "link/drv_obj.h"

#include <cstdint>
#include <vector>

namespace tavrin::fuzz {

// Resets the table and fills every object with a dirty word; returns the
// values as stored.
inline std::vector<int32_t> DirtyObjects() {
  SetAllObjValuesToDefault();
  for (int r = 0; r < kDrvObjRows; ++r)
    SetObjValue(r, static_cast<int32_t>(0xA5A50000u | static_cast<uint32_t>(r)));
  std::vector<int32_t> before;
  for (int r = 0; r < kDrvObjRows; ++r)
    before.push_back(GetObjValue(r));
  return before;
}

// Objects not in `own` are as `before`; those in it changed only their
// type's low bytes, unless `whole` (when given) lets them take a whole
// 32-bit value.
inline void CheckOwnBytes(const std::vector<int32_t> &before, const std::vector<bool> &own,
                          const std::vector<bool> &whole = {}) {
  for (int r = 0; r < kDrvObjRows; ++r) {
    const auto was = static_cast<uint32_t>(before[static_cast<size_t>(r)]);
    const auto now = static_cast<uint32_t>(GetObjValue(r));
    if (!own[static_cast<size_t>(r)]) {
      FUZZ_CHECK(was == now);
      continue;
    }
    if (!whole.empty() && whole[static_cast<size_t>(r)])
      continue;
    const int sz = DrvObjTable[r].Size;
    if (sz < 4) {
      const uint32_t keep = sz == 1 ? 0xFFFFFF00u : 0xFFFF0000u;
      FUZZ_CHECK((was & keep) == (now & keep));
    }
  }
}

} // namespace tavrin::fuzz
