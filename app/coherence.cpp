// The coherence rules. A test that an object is 0 looks at its whole value;
// objects of one or two bytes are compared as unsigned numbers of their
// size. "Too low" means below 500 (the drives' current unit is mA).

#include "app/coherence.h"

#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/param_lists.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"

#include <cstdint>

namespace tavrin {

namespace {

constexpr uint32_t kLowCurrent = 500;
constexpr uint32_t kWsMotorFeedbackCheck = 1u << 4; // Drive_Working_Settings
constexpr uint32_t kWseCurrentMode = 1u << 9;       // Drive_Working_Settings_Extended

// The cached value as an unsigned number of the object's size.
uint32_t Cached(int row) {
  // Masking to the object's size removes any sign extension: a two-byte object cached as -1
  // becomes 0xFFFF, the form in which the nominal current rule below compares it.
  const auto v = static_cast<uint32_t>(GetObjValue(row));
  switch (DrvObjTable[row].Size) {
  case 1:
    return v & 0xFFu;
  case 2:
    return v & 0xFFFFu;
  default:
    return v;
  }
}

// Zero is left out because the rules that use this report zero as an error of its own; 1 to 499 is
// low, 500 is not.
bool IsLow(uint32_t v) { return v >= 1 && v < kLowCurrent; }

} // namespace

CoherenceFlags CurrentCoherenceFlags() {
  CoherenceFlags f;
  f.PlcOnlyDrive = PlcOnlyDrive != 0;
  f.Ds402Mode = Ds402Mode != 0;
  f.StepperDrive = StepperDrive != 0;
  f.BldcDrive = BldcDrive != 0;
  f.BlacDrive = BlacDrive != 0;
  return f;
}

std::vector<CoherenceLine> CheckParametersCoherence(const CoherenceFlags &flags) {
  std::vector<CoherenceLine> lines;
  if (flags.PlcOnlyDrive)
    return lines;
  auto add = [&lines](bool holds, int entry, int code) {
    if (holds)
      lines.push_back({entry, LangText(entry), code});
  };
  constexpr int E = kCoherenceError;
  constexpr int W = kCoherenceWarning;

  const bool currentMode = (Cached(Row::Drive_Working_Settings_Extended) & kWseCurrentMode) != 0;
  const uint32_t nominal = Cached(Row::Nominal_Current);
  add(currentMode && (nominal == 0 || nominal == 0xFFFF), 93, E);
  add(!currentMode && Cached(Row::Motor_R) == 0, 94, E);
  add(!currentMode && Cached(Row::Motor_L) == 0, 95, E);

  const bool feedback = (Cached(Row::Drive_Working_Settings) & kWsMotorFeedbackCheck) != 0;
  if (feedback) {
    const uint32_t calibration = Cached(Row::Feedback_Calibration_Current);
    const uint32_t boost = Cached(Row::Feedback_Boost_Current);
    const uint32_t ppr = Cached(Row::Feedback_Enc_PPR);
    add(calibration == 0, 96, E);
    add(IsLow(calibration), 97, W);
    add(boost == 0, 98, E);
    add(IsLow(boost), 99, W);
    add(ppr == 0, 100, E);
    add(Cached(Row::Feedback_Calibration_Speed) == 0, 101, E);
    add(Cached(Row::Feedback_Kp) == 0 && Cached(Row::Feedback_Kv) == 0, 102, E);
    add(flags.Ds402Mode && Cached(Row::DS402_SensorSelectionCode) == 0 &&
            ppr != Cached(Row::DS402_PositionEncoderRes_EI),
        103, E);
    add((Cached(Row::Feedback_Settings) & 0x0F) == 0, 266, E);
  } else {
    const uint32_t maxCurrent = Cached(Row::Max_Current);
    const uint32_t boost = Cached(Row::Boost_Current);
    add(Cached(Row::Min_Current) < kLowCurrent, 104, W);
    add(maxCurrent == 0, 105, E);
    add(IsLow(maxCurrent), 106, W);
    add(boost == 0, 107, E);
    add(IsLow(boost), 108, W);
  }

  if (flags.Ds402Mode) {
    auto eitherZero = [](int a, int b) { return Cached(a) == 0 || Cached(b) == 0; };
    add(eitherZero(Row::DS402_PositionEncoderRes_EI, Row::DS402_PositionEncoderRes_MR), 109, E);
    add(eitherZero(Row::DS402_FeedConstantFeed, Row::DS402_FeedConstantShaftRevs), 110, E);
    add(eitherZero(Row::DS402_GearRatioMR, Row::DS402_GearRatioSR), 111, E);
    add(eitherZero(Row::DS402_VelocityFactorNum, Row::DS402_VelocityFactorDen), 112, E);
    add(eitherZero(Row::DS402_AccelerationFactorNum, Row::DS402_AccelerationFactorDen), 113, E);
  }

  const uint32_t motorType = Cached(Row::Motor_Type) & 0xFF;
  add(!flags.StepperDrive && Cached(Row::Motor_Resolution) == 0, 322, E);
  add(flags.StepperDrive && !(motorType == 0 || motorType == 1 || motorType == 4 || motorType == 5),
      327, E);
  add(flags.BldcDrive && !(motorType == 3 || motorType == 4), 327, E);
  add(flags.BlacDrive && !(motorType == 2 || motorType == 3), 327, E);
  return lines;
}

} // namespace tavrin
