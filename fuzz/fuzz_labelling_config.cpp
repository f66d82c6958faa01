// The labelling configuration file reader.
//
// Checks: the file reader and the in-memory reader agree; a file is taken
// exactly when it is the header line and a 452-byte record; a refusal leaves
// the record untouched and gives one of the two format messages; what loads
// saves back to the same bytes; a record shown on the panel and taken back
// unchanged stays the same record (the clamped factor and the layout code
// 3, which reads as the item coded 5, aside).
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_files.h"

#include "labelling/labelling_params.h"

#include <cstring>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string dir = fuzz::ScratchDir("labcfg");
  LabellingParamsRecord sentinel;
  sentinel.at(0) = 0x5EED;

  LabellingParamsRecord mem = sentinel;
  std::string memErr;
  const bool memOk = DecodeLabellingConfig(data, size, mem, memErr);

  const std::string path = dir + "/in.cfg";
  fuzz::WriteFile(path, data, size);
  LabellingParamsRecord disk = sentinel;
  std::string diskErr;
  const bool diskOk = LoadLabellingConfig(path, disk, diskErr);
  FUZZ_CHECK(memOk == diskOk);

  const bool expectOk = size == kLabConfigFileBytes &&
                        std::memcmp(data, kLabConfigHeader, kLabConfigHeaderBytes) == 0;
  FUZZ_CHECK(memOk == expectOk);
  if (!memOk) {
    FUZZ_CHECK(mem == sentinel && disk == sentinel);
    FUZZ_CHECK(memErr == kMsgLabConfigFormat || memErr == kMsgLabConfigSize);
    FUZZ_CHECK(diskErr == memErr);
    return 0;
  }
  FUZZ_CHECK(mem == disk);
  const std::vector<uint8_t> saved = EncodeLabellingConfig(mem);
  FUZZ_CHECK(saved.size() == size && std::memcmp(saved.data(), data, size) == 0);

  // The panel round trip keeps every field but the clamped factor, the
  // lists shown without a selection aside (they keep their field).
  LabPanelState panel;
  LabellingParamsToPanel(mem, panel);
  LabellingParamsRecord back = mem;
  PanelToLabellingParams(panel, back);
  for (int o = 0; o < kLabParamsBytes; o += 4) {
    if (o == kOffsetAdjLabFactor || o == kOffsetInputConfig || o == kOffsetSpecialFunctions ||
        o == kOffsetLayout)
      continue;
    FUZZ_CHECK(back.at(o) == mem.at(o));
  }
  FUZZ_CHECK((back.at(kOffsetInputConfig) & 0xFF) == (mem.at(kOffsetInputConfig) & 0xFF));
  // A stored 3 shows as the fourth layout item, which is coded 5.
  FUZZ_CHECK(back.at(kOffsetLayout) == (mem.at(kOffsetLayout) == 3 ? 5 : mem.at(kOffsetLayout)));
  FUZZ_CHECK(back.at(kOffsetSpecialFunctions) == mem.at(kOffsetSpecialFunctions));
  FUZZ_CHECK(back.at(kOffsetAdjLabFactor) >= 1 && back.at(kOffsetAdjLabFactor) <= 10);
  return 0;
}
