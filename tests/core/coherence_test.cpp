// The coherence check on cached values: each rule firing and not firing, the
// 499/500 edge, whole-value and 16-bit comparisons, the order of the lines
// and their texts.
#include "app/coherence.h"

#include "common/language.h"
#include "app/param_lists.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tavrin {
namespace {

using Setup = std::function<void()>;

// Selects the branch of current rules: with this bit set the feedback rules run, without it the
// minimum, maximum and boost current rules.
constexpr int32_t kFeedbackOn = 1 << 4; // Drive_Working_Settings
// With this bit set the check looks at Nominal_Current; without it, at Motor_R and Motor_L.
constexpr int32_t kCurrentMode = 1 << 9; // Drive_Working_Settings_Extended

// Values that pass every rule, with the motor feedback check off.
void SetCoherentValues() {
  // Defaults go in first because they would overwrite the values below; rows not named here keep
  // their default.
  SetAllObjValuesToDefault();
  SetObjValue(Row::Drive_Working_Settings, 0);
  SetObjValue(Row::Drive_Working_Settings_Extended, 0);
  SetObjValue(Row::Motor_R, 100);
  SetObjValue(Row::Motor_L, 100);
  SetObjValue(Row::Nominal_Current, 1500);
  // Exactly the lowest value that passes, since 499 already brings the warning.
  SetObjValue(Row::Min_Current, 500);
  SetObjValue(Row::Max_Current, 1000);
  SetObjValue(Row::Boost_Current, 1500);
  SetObjValue(Row::Feedback_Calibration_Current, 1500);
  SetObjValue(Row::Feedback_Boost_Current, 1500);
  SetObjValue(Row::Feedback_Enc_PPR, 4000);
  SetObjValue(Row::Feedback_Calibration_Speed, 500);
  SetObjValue(Row::Feedback_Kp, 80000);
  SetObjValue(Row::Feedback_Kv, 80000);
  // The feedback type sits in the low bits of this word: 1 passes, while 0x0130 in the cases below
  // counts as type 0 in spite of its higher bits.
  SetObjValue(Row::Feedback_Settings, 1);
  // A code other than 0 keeps the encoder resolution comparison out of play.
  SetObjValue(Row::DS402_SensorSelectionCode, -1);
  // Equal to Feedback_Enc_PPR above, so a case that only sets the sensor code to 0 still passes;
  // one that also sets 4096 here gets entry 103.
  SetObjValue(Row::DS402_PositionEncoderRes_EI, 4000);
  for (int row : {Row::DS402_PositionEncoderRes_MR, Row::DS402_FeedConstantFeed,
                  Row::DS402_FeedConstantShaftRevs, Row::DS402_GearRatioMR, Row::DS402_GearRatioSR,
                  Row::DS402_VelocityFactorNum, Row::DS402_VelocityFactorDen,
                  Row::DS402_AccelerationFactorNum, Row::DS402_AccelerationFactorDen})
    SetObjValue(row, 1);
  SetObjValue(Row::Motor_Resolution, 4000);
  SetObjValue(Row::Motor_Type, 0);
}

// Returns the writes as a function holding its own copy of the list instead of doing them at once.
// The case table is built before the loop resets the values, so writes made while building it
// would be lost.
Setup Set(std::vector<std::pair<int, int32_t>> values) {
  return [values] {
    for (auto [row, v] : values)
      SetObjValue(row, v);
  };
}

// Puts the feedback bit at the front of the list, so a caller's own value for
// Drive_Working_Settings would be written later and win. The whole word is replaced, not just bit
// 4.
Setup FeedbackOn(std::vector<std::pair<int, int32_t>> values = {}) {
  values.insert(values.begin(), {Row::Drive_Working_Settings, kFeedbackOn});
  return Set(values);
}

class CoherenceTest : public ::testing::Test {
protected:
  // Config and the object values outlive a test, so the configuration is saved here and restored
  // in TearDown. English is forced because the expected texts are English.
  void SetUp() override {
    saved_ = Config;
    Config.Language = LangEnglish;
    SetCoherentValues();
  }
  void TearDown() override {
    ResetObjValuesToInitial();
    Config = saved_;
  }

  // Reduces the lines to their entry numbers but keeps order and repeats, so a test can tell {327}
  // from {327, 327}.
  static std::vector<int> Entries(const CoherenceFlags &flags) {
    std::vector<int> out;
    for (const CoherenceLine &l : CheckParametersCoherence(flags))
      out.push_back(l.Entry);
    return out;
  }

private:
  Struct_CONFIG saved_;
};

// One row of the rule table: setup changes the coherent values, and entries lists the expected
// lines in the order the check reports them.
struct Case {
  const char *name;
  CoherenceFlags flags;
  Setup setup;
  std::vector<int> entries;
};

// Flags not named keep their defaults. Designated initialisers must follow the declaration order
// of CoherenceFlags, so reordering its members can break these lines and the combined flags
// further down.
constexpr CoherenceFlags kPlain{};
constexpr CoherenceFlags kDs402{.Ds402Mode = true};
constexpr CoherenceFlags kStepper{.StepperDrive = true};
constexpr CoherenceFlags kBldc{.BldcDrive = true};
constexpr CoherenceFlags kBlac{.BlacDrive = true};

// Comparison widths matter here. Motor_R = 65536 (0x10000) is compared whole and passes, but the
// same number in Max_Current has a low word of 0 and gives 105. For the motor type the low byte
// decides: 0x7F02 is type 2 and refused for a stepper, 0x0105 is type 5 and accepted.
TEST_F(CoherenceTest, RulesFireInOrderOnTheirConditions) {
  // Zero and too low exclude each other: Max_Current 0 gives only 105, 499 only 106, and 500
  // nothing. Min_Current has no error of its own, so 0 and 499 both give 104. The case named
  // "table order" writes its rows in a different order from the expected entries, which shows that
  // the order comes from the rules and not from the writes. The last case shows that PlcOnlyDrive
  // silences the motor, current and CiA 402 rules, even with Ds402Mode set.
  const Case cases[] = {
      {"coherent values", kPlain, [] {}, {}},
      {"coherent with feedback", kDs402, FeedbackOn(), {}},
      // Motor data: the current-mode bit chooses between rule 1 and rules 2-3.
      {"nominal 0xFFFF hides R and L",
       kPlain,
       Set({{Row::Drive_Working_Settings_Extended, kCurrentMode},
            {Row::Nominal_Current, 0xFFFF},
            {Row::Motor_R, 0},
            {Row::Motor_L, 0}}),
       {93}},
      {"nominal 0",
       kPlain,
       Set({{Row::Drive_Working_Settings_Extended, kCurrentMode}, {Row::Nominal_Current, 0}}),
       {93}},
      {"nominal set",
       kPlain,
       Set({{Row::Drive_Working_Settings_Extended, kCurrentMode}, {Row::Nominal_Current, 1200}}),
       {}},
      {"nominal 0 without current mode", kPlain, Set({{Row::Nominal_Current, 0}}), {}},
      {"R and L zero", kPlain, Set({{Row::Motor_R, 0}, {Row::Motor_L, 0}}), {94, 95}},
      {"R 65536 is not zero", kPlain, Set({{Row::Motor_R, 65536}}), {}},
      // Feedback check on: rules 4-12, never the plain current rules.
      {"calibration current 0",
       kPlain,
       FeedbackOn({{Row::Feedback_Calibration_Current, 0}, {Row::Min_Current, 0}}),
       {96}},
      {"calibration current 499",
       kPlain,
       FeedbackOn({{Row::Feedback_Calibration_Current, 499}}),
       {97}},
      {"calibration current 500",
       kPlain,
       FeedbackOn({{Row::Feedback_Calibration_Current, 500}}),
       {}},
      {"feedback boost 0", kPlain, FeedbackOn({{Row::Feedback_Boost_Current, 0}}), {98}},
      {"feedback boost 1", kPlain, FeedbackOn({{Row::Feedback_Boost_Current, 1}}), {99}},
      {"encoder ppr 0", kPlain, FeedbackOn({{Row::Feedback_Enc_PPR, 0}}), {100}},
      {"calibration speed 0", kPlain, FeedbackOn({{Row::Feedback_Calibration_Speed, 0}}), {101}},
      {"kp alone 0", kPlain, FeedbackOn({{Row::Feedback_Kp, 0}}), {}},
      {"kp and kv 0", kPlain, FeedbackOn({{Row::Feedback_Kp, 0}, {Row::Feedback_Kv, 0}}), {102}},
      {"sensor code 0, resolutions differ",
       kDs402,
       FeedbackOn({{Row::DS402_SensorSelectionCode, 0}, {Row::DS402_PositionEncoderRes_EI, 4096}}),
       {103}},
      {"sensor code 0, resolutions match",
       kDs402,
       FeedbackOn({{Row::DS402_SensorSelectionCode, 0}}),
       {}},
      {"sensor code 0 without DS402",
       kPlain,
       FeedbackOn({{Row::DS402_SensorSelectionCode, 0}, {Row::DS402_PositionEncoderRes_EI, 4096}}),
       {}},
      {"feedback type 0", kPlain, FeedbackOn({{Row::Feedback_Settings, 0x0130}}), {266}},
      // Feedback check off: rules 13-17.
      {"min current 0 is only a warning", kPlain, Set({{Row::Min_Current, 0}}), {104}},
      {"min current 499", kPlain, Set({{Row::Min_Current, 499}}), {104}},
      {"max current 0", kPlain, Set({{Row::Max_Current, 0}}), {105}},
      {"max current 499", kPlain, Set({{Row::Max_Current, 499}}), {106}},
      {"max current 500", kPlain, Set({{Row::Max_Current, 500}}), {}},
      {"16-bit max current compares its low word",
       kPlain,
       Set({{Row::Max_Current, 0x10000}}),
       {105}},
      {"boost 0", kPlain, Set({{Row::Boost_Current, 0}}), {107}},
      {"boost 499", kPlain, Set({{Row::Boost_Current, 499}}), {108}},
      {"feedback rules off with the check off",
       kPlain,
       Set({{Row::Feedback_Calibration_Current, 0}, {Row::Feedback_Enc_PPR, 0}}),
       {}},
      // CiA 402 factors.
      {"encoder resolution MR 0", kDs402, Set({{Row::DS402_PositionEncoderRes_MR, 0}}), {109}},
      {"feed constant revs 0", kDs402, Set({{Row::DS402_FeedConstantShaftRevs, 0}}), {110}},
      {"gear ratio MR 0", kDs402, Set({{Row::DS402_GearRatioMR, 0}}), {111}},
      {"velocity factor den 0", kDs402, Set({{Row::DS402_VelocityFactorDen, 0}}), {112}},
      {"acceleration factor num 0", kDs402, Set({{Row::DS402_AccelerationFactorNum, 0}}), {113}},
      {"zero factors without DS402",
       kPlain,
       Set({{Row::DS402_GearRatioMR, 0}, {Row::DS402_VelocityFactorNum, 0}}),
       {}},
      // Motor family.
      {"motor resolution 0", kPlain, Set({{Row::Motor_Resolution, 0}}), {322}},
      {"stepper needs no resolution", kStepper, Set({{Row::Motor_Resolution, 0}}), {}},
      {"stepper type 2, any high byte", kStepper, Set({{Row::Motor_Type, 0x7F02}}), {327}},
      {"stepper type 5", kStepper, Set({{Row::Motor_Type, 0x0105}}), {}},
      {"bldc type 4", kBldc, Set({{Row::Motor_Type, 4}}), {}},
      {"bldc type 2", kBldc, Set({{Row::Motor_Type, 2}}), {327}},
      {"blac type 2", kBlac, Set({{Row::Motor_Type, 2}}), {}},
      {"blac type 4", kBlac, Set({{Row::Motor_Type, 4}}), {327}},
      {"each rejecting family adds a line",
       {.StepperDrive = true, .BldcDrive = true},
       Set({{Row::Motor_Type, 2}}),
       {327, 327}},
      // Several rules in table order.
      {"table order",
       kDs402,
       Set({{Row::Motor_Resolution, 0},
            {Row::DS402_GearRatioSR, 0},
            {Row::Max_Current, 0},
            {Row::Motor_L, 0},
            {Row::Min_Current, 100}}),
       {95, 104, 105, 111, 322}},
      {"user-application drive",
       {.PlcOnlyDrive = true, .Ds402Mode = true},
       Set({{Row::Motor_R, 0}, {Row::Max_Current, 0}, {Row::DS402_GearRatioMR, 0}}),
       {}},
  };
  for (const Case &c : cases) {
    // Every case starts from the coherent values again; otherwise a zero left by the previous case
    // would add its own line.
    SetCoherentValues();
    c.setup();
    // Compares the complete list, so an extra line fails a case just as a missing one does.
    EXPECT_EQ(Entries(c.flags), c.entries) << c.name;
  }
}

// Four passes over different values together bring up every entry in the table, because some rules
// exclude each other and cannot fire in one pass. In the expected lines code 1 goes with an ERROR
// text and code 3 with a WARNING.
TEST_F(CoherenceTest, LinesCarryTheirTextsAndCodes) {
  const std::map<int, std::pair<std::string, int>> expected = {
      {93, {"ERROR: Nominal_Current not set", 1}},
      {94, {"ERROR: Motor_R not set", 1}},
      {95, {"ERROR: Motor_L not set", 1}},
      {96, {"ERROR: Feedback_Calibration_Current cannot be zero", 1}},
      {97, {"WARNING: Feedback_Calibration_Current may be too low", 3}},
      {98, {"ERROR: Feedback_Boost_Current cannot be zero", 1}},
      {99, {"WARNING: Feedback_Boost_Current may be too low", 3}},
      {100, {"ERROR: Feedback_Enc_PPR cannot be zero", 1}},
      {101, {"ERROR: Feedback_Calibration_Speed cannot be zero", 1}},
      {102, {"ERROR: Feedback_Kp and Feedback_Kv cannot be both zero", 1}},
      {103,
       {"ERROR: With Sensor_Selection_Code = 0 Feedback_Enc_PPR and Position Encoder Resolution "
        "must match",
        1}},
      {104, {"WARNING: Min_Current may be too low", 3}},
      {105, {"ERROR: Max_Current cannot be zero", 1}},
      {106, {"WARNING: Max_Current may be too low", 3}},
      {107, {"ERROR: Boost_Current cannot be zero", 1}},
      {108, {"WARNING: Boost_Current may be too low", 3}},
      {109, {"ERROR: Position Encoder Resolution cannot be zero", 1}},
      {110, {"ERROR: Feed Constant Feed cannot be zero", 1}},
      {111, {"ERROR: Gear Ratio cannot be zero", 1}},
      {112, {"ERROR: Velocity Factor cannot be zero", 1}},
      {113, {"ERROR: Acceleration Factor cannot be zero", 1}},
      {266, {"ERROR: Feedback Type 0 no more supported!", 1}},
      {322, {"ERROR: Motor_Resolution cannot be zero", 1}},
      {327, {"ERROR: Not supported motor type!", 1}},
  };
  // Gathers the lines of all passes by entry. An entry reported again overwrites the earlier one,
  // so repeats and order are not checked here but in the rule table test.
  std::map<int, std::pair<std::string, int>> seen;
  auto collect = [&seen](const CoherenceFlags &flags) {
    for (const CoherenceLine &l : CheckParametersCoherence(flags))
      seen[l.Entry] = {Utf16ToUtf8(l.Text), l.Code};
  };
  // Everything zero fires every rule of its branch.
  for (int row = 0; row < kDrvObjRows; ++row)
    SetObjValue(row, 0);
  // A value of 1 is neither zero nor high enough, so this and the next line bring the warnings 97
  // and 99 in place of the errors 96 and 98.
  SetObjValue(Row::Feedback_Calibration_Current, 1);
  SetObjValue(Row::Feedback_Boost_Current, 1);
  // A type that a stepper does not support, for entry 327; it needs the StepperDrive flag of the
  // first pass, since without a family flag the type is not judged.
  SetObjValue(Row::Motor_Type, 9);
  SetObjValue(Row::Drive_Working_Settings, kFeedbackOn);
  // Differs from Feedback_Enc_PPR, which is 0, while the sensor code is 0 too: that is the
  // mismatch behind entry 103.
  SetObjValue(Row::DS402_PositionEncoderRes_EI, 1);
  // First pass: 94, 95, 97, 99 to 103, 109 to 113, 266 and 327. Ds402Mode is needed for 103 and
  // the factor rules.
  collect({.Ds402Mode = true, .StepperDrive = true});
  SetObjValue(Row::Feedback_Calibration_Current, 0);
  SetObjValue(Row::Feedback_Boost_Current, 0);
  // Second pass, now with both feedback currents at zero: adds 96 and 98. Without the stepper flag
  // the zero Motor_Resolution counts as well and adds 322.
  collect({});
  // Feedback check off: from here on the plain current rules apply, and the feedback rows, still
  // zero, no longer matter.
  SetObjValue(Row::Drive_Working_Settings, 0);
  SetObjValue(Row::Max_Current, 1);
  SetObjValue(Row::Boost_Current, 1);
  // Third pass: adds the warnings 104, 106 and 108, the first from Min_Current, which is still 0.
  collect({});
  SetObjValue(Row::Max_Current, 0);
  SetObjValue(Row::Boost_Current, 0);
  // Switches the motor data check from Motor_R and Motor_L to Nominal_Current, which is 0, so the
  // last pass adds 93 next to 105 and 107.
  SetObjValue(Row::Drive_Working_Settings_Extended, kCurrentMode);
  collect({});
  // Equality of the two maps catches an entry that never fired, one that is not expected, and any
  // changed text or code.
  EXPECT_EQ(seen, expected);
}

} // namespace
} // namespace tavrin
