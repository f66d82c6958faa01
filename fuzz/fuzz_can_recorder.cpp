// The CAN traffic recorder fed with fuzzed frames and error frames, as the
// adapters and the SDO client hand them over.
//
// Input: records of [kind] [cob hi] [cob lo] [len] [8 data bytes]; kind bit 0
//   sent/received, bit 1 a remote request, bit 2 an error frame (code in the
//   cob low byte), bit 3 start or stop the capture.
//
// Checks: each frame's statistics record holds its count, length and data
// (none for a remote request); trace rows are appended while the capture
// runs and stay within the trace; the texts of every row can be made; the
// node state text is one of the two the heartbeat gives.
#include "fuzz/fuzz_check.h"

#include "link/can_recorder.h"
#include "link/link_state.h"

#include <algorithm>
#include <cstring>

using namespace tavrin;
using tavrin::fuzz::Input;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool started = false;
  if (!started) {
    CanMonitorReset(); // every identifier recorded
    started = true;
  }
  CanStatsClear();
  CanTraceClear();
  CanMonitorReset();
  NodeStateText.clear();
  ActiveNodeId = 1;
  CanCaptureStart();
  Input in(data, size);
  while (in.Left() >= 12) {
    const uint8_t kind = in.Byte();
    const int cobIn = in.Be16();
    const int lenIn = in.Byte() % 16;
    uint8_t bytes[8];
    for (uint8_t &b : bytes)
      b = in.Byte();
    if (kind & 8) {
      if (CanCaptureRunning)
        CanCaptureStop();
      else
        CanCaptureStart();
    }
    const int32_t rowsBefore = CanTraceNext;
    const bool capturing = CanCaptureRunning;
    if (kind & 4) {
      const int before = CanIdStats[CanErrorRecord].Count;
      CanErrorFrame(bytes, lenIn, static_cast<uint8_t>(cobIn));
      FUZZ_CHECK(CanIdStats[CanErrorRecord].Count == before + 1);
      FUZZ_CHECK(!CanErrorText(static_cast<uint8_t>(cobIn)).empty());
    } else {
      const int cob = cobIn & 0x7FF;
      const bool rtr = kind & 2;
      const int len = std::min(lenIn, 8);
      const int before = CanIdStats[cob].Count;
      CanMonitorRecord(cob, bytes, len, kind & 1, rtr);
      const CanIdStat &s = CanIdStats[cob];
      FUZZ_CHECK(s.Count == before + 1 && s.Length == len && s.Direction == (kind & 1));
      if (rtr) {
        FUZZ_CHECK(s.Remote == 1);
        for (uint8_t b : s.Data)
          FUZZ_CHECK(b == 0);
      } else {
        FUZZ_CHECK(std::memcmp(s.Data, bytes, static_cast<size_t>(len)) == 0);
      }
      FUZZ_CHECK(std::string(s.Description) == CanIdName(cob));
      FUZZ_CHECK(NodeStateText.empty() || NodeStateText == "OPERATIONAL" ||
                 NodeStateText == "PRE-OPERATIONAL");
    }
    FUZZ_CHECK(CanTraceNext >= 1 && CanTraceNext <= CanTraceMaxRows);
    if (capturing)
      FUZZ_CHECK(CanTraceNext == rowsBefore + 1);
    else
      FUZZ_CHECK(CanTraceNext == rowsBefore);
    if (CanTraceNext > 1) {
      const auto texts = CanTraceRowTexts(CanTraceNext - 1, CanTrace[CanTraceNext - 1]);
      FUZZ_CHECK(texts[2] == "Tx" || texts[2] == "Rx");
    }
  }
  CanMonitorSummary();
  FUZZ_CHECK(CanIdList.Count >= 0 && CanIdList.Count <= CanIdCount);
  for (int i = 1; i < CanIdList.Count; ++i)
    FUZZ_CHECK(CanIdList.Ids[i - 1] < CanIdList.Ids[i]);
  return 0;
}
