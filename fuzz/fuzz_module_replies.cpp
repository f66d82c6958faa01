// The decoders of the communication module's replies: register values for
// the debug window's fields, a run of received-frames counts for the cycle
// time, and a text field of the module's identity.
//
// Checks: every decoded field is the bits it names and nothing else; the
// cycle time is "No Frames!" or a period no counter reset or wrap can make
// larger than one frame in ten ticks gives; a module text never reaches past
// its field nor holds a NUL; the AL state name is one of the five.
#include "fuzz/fuzz_check.h"

#include "service/comm_module.h"
#include "service/eth_debug.h"

#include <cstring>
#include <set>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const uint32_t v = static_cast<uint32_t>(in.Be16()) << 16 | in.Be16();

  const CanErrorCounters c = DecodeCanErrorCounters(v);
  FUZZ_CHECK(static_cast<uint32_t>(c.Rec | c.Tec << 8 | c.WarningLevel << 16) == (v & 0xFFFFFF));
  FUZZ_CHECK(std::strcmp(c.LastDirection, (v >> 24) & 1 ? "TEC" : "REC") == 0);
  FUZZ_CHECK(std::strcmp(c.LastIncrement, (v >> 25) & 1 ? "+8" : "+1") == 0);
  const CanFrameCounter f = DecodeCanFrameCounter(v);
  FUZZ_CHECK(static_cast<uint32_t>(f.Count) == (v & 0xFFFF) && f.Mode >= 0 && f.Mode <= 3);
  FUZZ_CHECK(f.Overflow == (((v >> 23) & 1) != 0));
  const CanNodeStatus s = DecodeCanNodeStatus(v);
  FUZZ_CHECK(static_cast<uint32_t>(s.LastErrorCode | s.TxOk << 3 | s.RxOk << 4 | s.Alert << 5 |
                                   s.ErrorWarning << 6 | s.BusOff << 7) == (v & 0xFF));
  const EcatRxErrors r = DecodeEcatRxErrors(v);
  const uint32_t rx = static_cast<uint32_t>(r.InvalidP0 | r.RxErrorsP0 << 8 | r.InvalidP1 << 16) |
                      static_cast<uint32_t>(r.RxErrorsP1) << 24;
  FUZZ_CHECK(rx == v);
  static const std::set<std::string> states = {"Init", "Preoperational", "Safe Operational",
                                               "Operational", "Other"};
  FUZZ_CHECK(states.count(EcatStateName(static_cast<int32_t>(v))) == 1);

  // Up to 40 ticks of the received-frames counter.
  CycleTimeMeter meter;
  meter.Start();
  for (int tick = 0; tick < 40 && in.Left() >= 4; ++tick) {
    const uint32_t frames = static_cast<uint32_t>(in.Be16()) << 16 | in.Be16();
    if (const auto text = meter.Tick(frames)) {
      if (*text != "No Frames!") {
        FUZZ_CHECK(!text->empty() && text->size() <= 7);
        FUZZ_CHECK(std::stoull(*text) <= 2500000ull);
      }
    }
  }

  const std::vector<uint8_t> field = in.Rest();
  const std::string text = ModuleFieldText(field.data(), field.size());
  FUZZ_CHECK(text.size() <= field.size());
  FUZZ_CHECK(text.find('\0') == std::string::npos);
  FUZZ_CHECK(text.empty() || std::memcmp(text.data(), field.data(), text.size()) == 0);
  return 0;
}
