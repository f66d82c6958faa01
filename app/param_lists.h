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

} // namespace tavrin
