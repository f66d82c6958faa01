#pragma once
// The whole state a parameter file carries (the object values, the variable
// aliases and the watch list), to see that a load or a compare changed
// nothing. Free of the test framework, so that the fuzz targets use it too.

#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::test {

struct ParamState {
  std::vector<int32_t> values;
  std::vector<std::u16string> aliases;
  std::vector<int> watch;
  bool operator==(const ParamState &) const = default;
};

inline ParamState TakeParamState() {
  ParamState s;
  for (int row = 0; !IsEndRow(row); ++row)
    s.values.push_back(GetObjValue(row));
  for (int n = 0; n < kVarAliasRecords; ++n)
    s.aliases.push_back(VarAlias(n));
  s.watch.assign(WatchList.begin(), WatchList.begin() + WatchCount);
  return s;
}

} // namespace tavrin::test
