#pragma once
// The watch list: the objects whose values the main window's watch box
// (Lista_Mon) shows live, one line each, refreshed by the poll.
// GUI thread only.

#include <array>
#include <cstdint>
#include <string>

namespace tavrin {

constexpr int kWatchListSize = 256;
// Rows of DrvObjTable; the first WatchCount entries are in use.
extern std::array<int, kWatchListSize> WatchList;
extern int32_t WatchCount;

// The text a watch line shows for an object: its name in the table ("" for
// a row that is not in the table).
std::string ObjDisplayText(int row);

} // namespace tavrin
