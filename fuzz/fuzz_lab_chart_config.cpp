// The labelling graph's chart configuration file reader.
//
// Checks: the file reader and the text reader agree; without the header line
// nothing changes; every series either keeps its values or takes values
// that a line of the file gave (flags 0/1, finite single-precision limits);
// what was read saves and reads back to the same configuration.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "labelling/lab_chart_config.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzz::ScratchDir("labchart");
  const std::string text(reinterpret_cast<const char *>(data), size);
  const LabChartConfig before = DefaultLabChartConfig(0);

  LabChartConfig mem = before;
  const LabChartParse r = ParseLabChartConfig(text, mem);
  const std::string path = dir + "/in.cancfg";
  fuzz::WriteFile(path, data, size);
  LabChartConfig disk = before;
  std::string error;
  const bool ok = LoadLabChartConfig(path, disk, error);
  FUZZ_CHECK(ok == (r == LabChartParse::Ok));
  FUZZ_CHECK(disk == mem);
  if (!ok) {
    FUZZ_CHECK(mem == before && error == kMsgLabChartFormat);
    return 0;
  }
  FUZZ_CHECK(text.rfind(kLabChartHeader, 0) == 0);
  for (size_t i = 0; i < mem.size(); ++i) {
    if (mem[i] == before[i])
      continue;
    FUZZ_CHECK(std::isfinite(mem[i].min) && std::isfinite(mem[i].max));
    FUZZ_CHECK(static_cast<double>(static_cast<float>(mem[i].min)) == mem[i].min);
    FUZZ_CHECK(static_cast<double>(static_cast<float>(mem[i].max)) == mem[i].max);
  }
  LabChartConfig again = DefaultLabChartConfig(0);
  FUZZ_CHECK(ParseLabChartConfig(EncodeLabChartConfig(mem), again) == LabChartParse::Ok);
  for (size_t i = 0; i < mem.size(); ++i) {
    FUZZ_CHECK(again[i].active == mem[i].active && again[i].stairs == mem[i].stairs);
    FUZZ_CHECK(again[i].axisVisible == mem[i].axisVisible && again[i].axisAuto == mem[i].axisAuto);
    // Six decimals: the limits come back within rounding of the last one.
    FUZZ_CHECK(std::fabs(again[i].min - mem[i].min) <=
               1e-6 * std::fmax(1.0, std::fabs(mem[i].min)) + 1e-6);
    FUZZ_CHECK(std::fabs(again[i].max - mem[i].max) <=
               1e-6 * std::fmax(1.0, std::fabs(mem[i].max)) + 1e-6);
  }
  return 0;
}
