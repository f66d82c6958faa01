/*
 * Builds the item lists of the object tabs and decides which tabs a drive configuration shows.
 * ObjListItems scans the object table once per call, keeping rows by group and then by filter, and
 * each item carries its table row along with its text. That row is what ObjListAddWatch takes, so
 * sorting or filtering does not affect which object is added. Nothing is cached between calls.
 */
#include "app/obj_list.h"

#include <algorithm>
#include <cctype>

#include "control/watch_state.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"

namespace tavrin {

// clang-format off
const ObjListTab ObjListTabs[kObjListTabCount] = {
    {"TabSheet1",     "Motor",         "ListaMot",   "Src_ListaMot",   kGroupMotor,         true},
    {"TabSheet2",     "Electric Gear", "ListaEG",    "Src_ListaEG",    kGroupElectricGear,  true},
    {"TabSheet3",     "Feedback",      "ListaFdb",   "Src_ListaFdb",   kGroupFeedback,      true},
    {"TabSheet4",     "Impact",        "ListaImp",   "Src_ListaImp",   kGroupImpact,        true},
    {"TabSheet5",     "I/O",           "ListaIO",    "Src_ListaIO",    kGroupIO,            true},
    {"TabSheet6",     "Settings",      "ListaSet",   "Src_ListaSet",   kGroupSettings,      true},
    {"TabSheet7",     "Variables",     "ListaVar",   "Src_ListaVar",   kGroupVariables,     false},
    {"Miscellaneous", "Miscellaneous", "ListaMisc",  "Src_ListaMisc",  kGroupMiscellaneous, true},
    {"TabSheet8",     "DS 301",        "ListaDS301", "Src_ListaDS301", kGroupDS301,         true},
    {"TabSheetDS402", "DS 402",        "ListaDS402", "Src_ListaDS402", kGroupDS402,         true},
};
// clang-format on

namespace {

// Indexes into ObjListTabs; reordering that table means changing these.
constexpr int kTabMotor = 0, kTabVariables = 6, kTabDS301 = 8, kTabDS402 = 9;

// The cast to unsigned char is needed because std::tolower is undefined for negative char values.
std::string Lower(std::string s) {
  for (char &c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

} // namespace

std::string ObjListText(int row, bool canopenStyle) { return ObjDisplayText(row, canopenStyle); }

std::string ObjListText(int row) { return ObjDisplayText(row); }

std::vector<ObjListItem> ObjListItems(int32_t group, const std::string &filter, bool sorted,
                                      bool canopenStyle) {
  std::vector<ObjListItem> items;
  const std::string needle = Lower(filter);
  for (int row = 0; IsValidRow(row) && !IsEndRow(row); ++row) {
    if (DrvObjTable[row].Group != group)
      continue;
    // The filter is matched against the text in the requested style, so the same filter can find
    // different rows in each style.
    std::string text = ObjListText(row, canopenStyle);
    if (!needle.empty() && Lower(text).find(needle) == std::string::npos)
      continue;
    items.push_back({row, std::move(text)});
  }
  // The comparison is case-sensitive, unlike the filter. Rows with equal texts keep their table
  // order.
  if (sorted)
    std::stable_sort(items.begin(), items.end(),
                     [](const ObjListItem &a, const ObjListItem &b) { return a.Text < b.Text; });
  return items;
}

std::array<bool, kObjListTabCount> ObjListTabsShown(int32_t configCode) {
  std::array<bool, kObjListTabCount> shown;
  shown.fill(true);
  const int i = FindDriveConfig(configCode);
  if (i < 0)
    return shown;
  const Struct_DRIVE_CONFIG &c = DriveConfigTable[i];
  for (int t = 0; t < kObjListTabCount; ++t) {
    // Skipped tabs keep the true set by fill.
    if (t == kTabMotor || t == kTabVariables)
      continue;
    if (t == kTabDS301)
      shown[t] = c.BusKind == kBusCanopen;
    else if (t == kTabDS402)
      shown[t] = c.Ds402 != 0;
    else
      shown[t] = c.PlcOnly == 0;
  }
  return shown;
}

// One row is passed, so a result of 1 means it was added.
bool ObjListAddWatch(int row) { return AppendWatchRows({row}) == 1; }

} // namespace tavrin
