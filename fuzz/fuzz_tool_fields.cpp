// The texts typed into the service tools: the CAN monitor's free frame and
// filter range edits, the SDO and Modbus tools' value and address fields.
// Any bytes as those texts.
//
// Checks: a free frame that parses has an identifier of 0-0x7FF and at most
// eight data bytes, and a refused one leaves the frame as it was; a range
// edit changes only identifiers inside 0-0x7FF, all to the same state; a
// value that parses shows as a "%d (%XH)" text that reads back to it; an
// address that parses is within its bound.
#include "fuzz/fuzz_check.h"

#include "service/can_monitor.h"
#include "service/register_tools.h"

#include <cstdio>
#include <string>

using namespace tavrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const size_t split = in.Byte();
  const bool check = in.Byte() & 1;
  std::vector<uint8_t> rest = in.Rest();
  const std::string all(rest.begin(), rest.end());
  const std::string first = all.substr(0, split < all.size() ? split : all.size());
  const std::string second = all.substr(first.size());

  FreeFrame frame;
  frame.Id = -5;
  const FreeFrameParse parsed = ParseFreeFrame(all, &frame);
  if (parsed == FreeFrameParse::Ok) {
    FUZZ_CHECK(frame.Id >= 0 && frame.Id <= 0x7FF);
    FUZZ_CHECK(frame.Length >= 0 && frame.Length <= 8);
  } else {
    FUZZ_CHECK(frame.Id == -5);
  }

  CanFilterChecks checks;
  checks.fill(!check);
  if (ApplyCanFilterRange(checks, first, second, check)) {
    bool seen = false, ended = false;
    for (int id = 0; id < CanIdCount; ++id) {
      const bool changed = checks[static_cast<size_t>(id)] == check;
      FUZZ_CHECK(!(changed && ended)); // one contiguous range
      if (changed)
        seen = true;
      else if (seen)
        ended = true;
    }
    FUZZ_CHECK(seen);
  } else {
    for (bool c : checks)
      FUZZ_CHECK(c == !check);
  }

  int32_t value = 77;
  const FieldParse v = ParseValueText(all, &value);
  if (v == FieldParse::Ok) {
    const std::string shown = ValueDisplay(value);
    int back = 0;
    unsigned bits = 0;
    FUZZ_CHECK(std::sscanf(shown.c_str(), "%d (%XH)", &back, &bits) == 2);
    FUZZ_CHECK(back == value && bits == static_cast<uint32_t>(value));
  } else {
    FUZZ_CHECK(value == 77);
  }

  int32_t address = -1;
  if (ParseHexField(all, 0xFF, &address) == FieldParse::Ok)
    FUZZ_CHECK(address >= 0 && address <= 0xFF);
  else
    FUZZ_CHECK(address == -1);
  return 0;
}
