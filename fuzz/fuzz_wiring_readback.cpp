// The wiring check's read-back decoding: any drive values for the objects
// the read-back pages, the Hall test and the line-count test decode, and any
// unit factors and gearbox.
//
// Checks: no input divides by zero or crashes; the combos' choices are items
// that exist; a line count is measured only for a gearbox of 1 or more and
// its nearest count is a standard one; the Hall verdict agrees with a plain
// count of the six states; the absolute-encoder word survives its fields.
#include "fuzz/fuzz_check.h"

#include "link/drv_obj.h"
#include "wizards/wiring_check.h"
#include "wizards/wizard_rows.h"

#include <algorithm>
#include <cmath>

using namespace tavrin;
using namespace tavrin::wizard_rows;

namespace {
int32_t Word(fuzz::Input &in) {
  return static_cast<int32_t>(uint32_t{in.Be16()} << 16 | in.Be16());
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const bool ds402 = in.Byte() & 1;
  const int tested = static_cast<int8_t>(in.Byte());
  const int32_t units = Word(in);
  const int32_t position = Word(in);
  const int32_t gearbox = Word(in);
  const uint32_t hall = static_cast<uint32_t>(Word(in));
  for (int row : {ROW_Motor_Step_Angle, ROW_Motor_Pole_Pairs, ROW_Feedback_Settings,
                  ROW_Drive_Working_Settings, ROW_Drive_Working_Settings_Extended,
                  ROW_Max_Profile_Velocity, ROW_Min_Profile_Velocity, ROW_Profile_Velocity,
                  ROW_Feedback_Velocity_Error_Limit, ROW_RealTime_Modules_Enable})
    SetObjValue(row, Word(in));

  const WiringReadBack r = ReadBackFromCache(ds402, tested, units);
  FUZZ_CHECK(r.Sensor >= -1 && r.Sensor <= 10);
  FUZZ_CHECK(r.PolePairs >= -1 && r.PolePairs < 15);
  FUZZ_CHECK(r.FeedbackType.rfind("MODE ", 0) == 0 && r.FeedbackType.size() <= 7);
  FUZZ_CHECK(std::isfinite(DriveVelocityToRpm(position, ds402, tested, units)));

  const auto m = MeasureLineCount(position, gearbox);
  FUZZ_CHECK(m.has_value() == (gearbox >= 1));
  if (m) {
    FUZZ_CHECK(std::find(StandardPprTable, StandardPprTable + 16, m->Nearest) !=
               StandardPprTable + 16);
    if (m->Accepted)
      FUZZ_CHECK(std::fabs(m->Measured - m->Nearest) * 100.0 / m->Nearest < 1.0);
  }

  int counts[16] = {0};
  bool invalid = false;
  for (int i = 0; i < 6; ++i) {
    const uint32_t s = (hall >> (4 * i)) & 0xFu;
    invalid = invalid || s == 0 || s == 7 || ++counts[s] > 1;
  }
  FUZZ_CHECK(HallSequenceIsInvalid(hall) == invalid);

  const uint32_t word = static_cast<uint32_t>(Word(in)) & ~0x0000F000u & ~0xF0000000u;
  const uint32_t typed = word | (static_cast<uint32_t>(in.Byte() & 0xF) << 28);
  FUZZ_CHECK(AbsWordFrom(AbsWordFields(typed)) == typed);
  return 0;
}
