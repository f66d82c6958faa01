#pragma once
// The drive objects list: the objects of the object table grouped on ten
// tabs, each with a filter, from which the user adds objects to the watch
// list. This is the dialog's logic without a display: the item texts, the
// filtering, the tabs shown for a configuration and the append to the watch
// list. GUI thread only.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kObjListTabCount = 10;

struct ObjListTab {
  const char *Page;    // tab page component
  const char *Caption; // tab caption
  const char *List;    // list box component
  const char *Filter;  // filter edit component
  int32_t Group;       // DRV_OBJ group shown
  bool Sorted;         // items ordered by their text
};
extern const ObjListTab ObjListTabs[kObjListTabCount];

// An object's list text: its watch display text (ObjDisplayText), in the
// current style or the one given.
std::string ObjListText(int row);
std::string ObjListText(int row, bool canopenStyle);

struct ObjListItem {
  int Row;
  std::string Text;
};
// The items of a group: every row of the group in table order (up to the end
// row) whose text contains `filter` without regard to case (every row when
// the filter is empty); sorted by text when `sorted`.
std::vector<ObjListItem> ObjListItems(int32_t group, const std::string &filter, bool sorted,
                                      bool canopenStyle);

// Which tabs show (indexes of ObjListTabs) for a configuration code: Motor
// and Variables always; the six device tabs not when the configuration runs
// only the user application; DS 301 only on a CANopen configuration; DS 402
// only when it has the DS 402 profile. A code the configuration table lacks
// shows every tab.
std::array<bool, kObjListTabCount> ObjListTabsShown(int32_t configCode);

// Appends a row to the watch list model (AppendWatchRows). False, with
// nothing changed, when the list is full or the row is not an object of the
// table.
bool ObjListAddWatch(int row);

// Message texts.
inline constexpr const char *kObjListLimitText = "Max watch objects limit reached!";

} // namespace tavrin
