// The motor wizard's typed fields: any bytes as the texts of the page of one
// motor kind, with any combo choices, then the check and the commit.
//
// Checks: the check never divides by zero or crashes; when it passes, every
// value the commit puts into the cache fits its object's type, the currents
// follow the nominal current, and rows that are no parameters are untouched.
#include "fuzz/fuzz_check.h"

#include "control/direct_commands.h"
#include "link/drv_obj.h"
#include "link/settings.h"
#include "wizards/motor_wizard.h"
#include "wizards/wizard_rows.h"

#include <string>
#include <vector>

using namespace tavrin;
using namespace tavrin::wizard_rows;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  fuzz::Input in(data, size);
  const int kind = in.Byte() % 3;
  const int angle = static_cast<int8_t>(in.Byte());
  const int poles = static_cast<int8_t>(in.Byte());
  const int encoder = static_cast<int8_t>(in.Byte());
  const bool feedback = in.Byte() & 1;
  std::vector<std::string> texts(8);
  size_t k = 0;
  for (uint8_t b : in.Rest()) {
    if (b == '\n' && k + 1 < texts.size())
      ++k;
    else
      texts[k].push_back(static_cast<char>(b));
  }

  SetAllObjValuesToDefault();
  std::vector<int32_t> before;
  for (int r = 0; r < kDrvObjRows; ++r)
    before.push_back(GetObjValue(r));

  MotorWizardContext ctx;
  ctx.MotorKind = kind;
  MotorWizard w;
  w.Fill(ctx);
  if (kind == 0) {
    w.StepAngleChanged(angle);
    w.StepperFeedbackChanged(feedback);
    w.StepperEncoderChanged(encoder);
    StepperPage &p = w.Stepper;
    for (auto [f, t] : {std::pair{&p.NominalCurrent, 0}, {&p.Resolution, 1}, {&p.BissSt, 2},
                        {&p.BissMt, 3}, {&p.BissClock, 4}})
      f->Text = texts[static_cast<size_t>(t)];
  } else {
    BlPage &p = w.Bl(kind);
    p.PolePairs = poles;
    w.BlEncoderChanged(kind, encoder);
    for (auto [f, t] : {std::pair{&p.NominalCurrent, 0}, {&p.PeakCurrent, 1}, {&p.PeakTime, 2},
                        {&p.Resolution, 3}, {&p.Hall, 4}, {&p.BissSt, 5}, {&p.BissMt, 6},
                        {&p.BissClock, 7}})
      f->Text = texts[static_cast<size_t>(t)];
  }
  if (w.Compute())
    return 0;
  Struct_CONFIG cfg{};
  w.Commit(cfg);
  for (int r = 0; r < kDrvObjRows; ++r) {
    if (DrvObjTable[r].IsParam != 1) {
      FUZZ_CHECK(GetObjValue(r) == before[static_cast<size_t>(r)]);
      continue;
    }
    if (GetObjValue(r) != before[static_cast<size_t>(r)] && DrvObjTable[r].Type != kTypeI32)
      FUZZ_CHECK(FitsObjectType(r, GetObjValue(r)));
  }
  const int32_t n = GetObjValue(ROW_Nominal_Current);
  FUZZ_CHECK(n > 0);
  FUZZ_CHECK(GetObjValue(ROW_Feedback_Calibration_Current) == n);
  if (kind == 0) {
    FUZZ_CHECK(GetObjValue(ROW_Min_Current) == n * 3 / 10);
    FUZZ_CHECK((GetObjValue(ROW_Motor_Step_Angle) & 0xFFFF) != 0);
  } else {
    FUZZ_CHECK(GetObjValue(ROW_Motor_Pole_Pairs) > 0);
  }
  return 0;
}
