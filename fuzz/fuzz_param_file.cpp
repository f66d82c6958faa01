// The parameter-file loader and the compare's reader: any bytes as a file.
//
// Checks: a file the load refuses changes nothing (cache, aliases, watch
// list); a file it takes leaves at most 256 watch rows and aliases of at most
// 32 units, and saving that state and loading the save gives the same state
// and the same file again; the saved file compares equal with the cache; the
// compare of a refused file is its one error line.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "app/param_file.h"
#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"
#include "tests/support/param_state.h"

#include <string>
#include <vector>

using namespace tavrin;

namespace {
std::string gPath;

using State = test::ParamState;
State Take() { return test::TakeParamState(); }

// A state no file gives by accident.
void Baseline() {
  ResetObjDefaults();
  for (int row = 0; !IsEndRow(row); ++row)
    SetObjValue(row, static_cast<int32_t>(0x5EED0000u + static_cast<uint32_t>(row)));
  SetVarAlias(0, u"baseline");
  SetVarAlias(200, u"速度");
  WatchList[0] = 14;
  WatchList[1] = 600;
  WatchCount = 2;
}

void SetUp() {
  gPath = fuzz::ScratchDir("param") + "/f.gscfg";
  ParamFileSleepHook = [](int) {};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (gPath.empty())
    SetUp();
  const std::string bytes(reinterpret_cast<const char *>(data), size);
  fuzz::WriteFile(gPath, data, size);

  Baseline();
  const State before = Take();
  const ParamFileStatus status = LoadParamFileFrom(gPath);
  const std::vector<CompareLine> compared = CompareParamText(bytes);
  if (status != ParamFileStatus::Ok) {
    FUZZ_CHECK(Take() == before);
    FUZZ_CHECK(compared.size() == 1 && compared[0].Code == 1);
    return 0;
  }
  for (const CompareLine &l : compared)
    FUZZ_CHECK(l.Code == 2);

  const State loaded = Take();
  FUZZ_CHECK(WatchCount >= 0 && WatchCount <= kWatchListSize);
  for (int n = 0; n < kVarAliasRecords; ++n)
    FUZZ_CHECK(VarAlias(n).size() <= static_cast<size_t>(kVarAliasKeep));

  // Save -> load gives the same state and the same file.
  const std::string saved = ParamFileText();
  FUZZ_CHECK(CompareParamText(saved).empty());
  ParamFileContents again;
  FUZZ_CHECK(ParseParamFile(saved, &again) == ParamFileStatus::Ok);
  Baseline();
  ApplyParamFile(again);
  FUZZ_CHECK(Take() == loaded);
  FUZZ_CHECK(ParamFileText() == saved);
  return 0;
}
