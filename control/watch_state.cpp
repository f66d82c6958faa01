#include "control/watch_state.h"

#include "link/drv_obj.h"

namespace tavrin {

std::array<int, kWatchListSize> WatchList{};
int32_t WatchCount = 0;

std::string ObjDisplayText(int row) {
  if (!IsValidRow(row) || IsEndRow(row))
    return {};
  return DrvObjTable[row].Name;
}

} // namespace tavrin
