#pragma once
// The node, line rate and address that a network scan hands back to the
// communication setup's Find: the setup fills it from Config before the scan,
// the scan puts the chosen drive's values in, and the setup takes them into
// its controls.

#include <cstdint>
#include <string>

namespace tavrin {

struct ScanSelectionRecord {
  int32_t NodeId = 1;
  int32_t BaudIndex = 0;
  int32_t CanBitRate = 0;
  std::string Ip;
};
extern ScanSelectionRecord ScanSelection;

// Fills ScanSelection from Config (NodeId, BaudIndex, CanBitRate, IpAddress).
void ScanSelectionFromConfig();

} // namespace tavrin
