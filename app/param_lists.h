#pragma once
// The page object lists: which drive objects each parameter page reads from
// and writes to the drive, in transfer order. Each list is a constant array
// of object rows ended by kObjectListEnd. Two further sets are not listed:
// the working-settings trio (WorkingSettingsObjectList) and the user
// variables (every row of group 6, in table order).

#include <span>
#include <vector>

namespace tavrin {

constexpr int kObjectListEnd = 0xFFFF;

extern const int MotorObjectList[];    // 30 rows
extern const int FeedbackObjectList[]; // 28 rows
extern const int GearObjectList[];     // 15 rows
extern const int IoObjectList[];       // 28 rows
extern const int Ds301ObjectList[];    // 15 rows
extern const int Ds402ObjectList[];    // 73 rows
extern const int AppVarObjectList[];   // 19 rows: the customer application pages
// Drive_Working_Settings, Drive_Working_Settings_Extended,
// Drive_Working_Settings_Additional.
extern const int WorkingSettingsObjectList[];

// The rows of a list up to (not including) its end mark.
std::span<const int> ObjectListRows(const int *list);
// The user variables: every row of group 6 in table order.
std::vector<int> UserVarObjectRows();

// Rows the transfer commands and the coherence check name (in a scope of
// their own: other headers name some of these rows too).
struct ParamRow {
  enum : int {
    Drive_Working_Settings = 5,
    Min_Current = 13,
    Max_Current = 14,
    Boost_Current = 15,
    Motor_Step_Angle = 24,
    Nominal_Current = 47,
    Feedback_Settings = 50,
    Feedback_Calibration_Speed = 53,
    Motor_Type = 62,
    Drive_Working_Settings_Extended = 79,
    Feedback_Calibration_Current = 80,
    Motor_Resolution = 203,
    Motor_R = 227,
    Motor_L = 228,
    Feedback_Kp = 229,
    Feedback_Kv = 230,
    Feedback_Enc_PPR = 234,
    Feedback_Boost_Current = 266,
    DS402_GearRatioMR = 298,
    DS402_GearRatioSR = 299,
    DS402_FeedConstantFeed = 300,
    DS402_FeedConstantShaftRevs = 301,
    DS402_PositionEncoderRes_EI = 302,
    DS402_PositionEncoderRes_MR = 303,
    DS402_VelocityFactorNum = 304,
    DS402_VelocityFactorDen = 305,
    DS402_AccelerationFactorNum = 306,
    DS402_AccelerationFactorDen = 307,
    DS402_SensorSelectionCode = 324,
    Drive_Working_Settings_Additional = 382,
    User_Long_Var_0 = 384,
    User_Long_Var_127 = 511,
  };
};

} // namespace tavrin
