#pragma once
// The object table in tests: its values row by row, to see what a read, a
// refused write or a bad text changed, and a fixture that puts the table at
// its defaults before and after each test.

#include "link/drv_obj.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tavrin::test {

inline std::vector<int32_t> ObjValues() {
  std::vector<int32_t> v;
  for (int r = 0; r < kDrvObjRows; ++r)
    v.push_back(GetObjValue(r));
  return v;
}

class DefaultObjTableTest : public ::testing::Test {
protected:
  void SetUp() override { SetAllObjValuesToDefault(); }
  void TearDown() override { SetAllObjValuesToDefault(); }
  static std::vector<int32_t> Snapshot() { return ObjValues(); }
};

} // namespace tavrin::test
