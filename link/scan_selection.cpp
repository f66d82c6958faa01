#include "link/scan_selection.h"

#include "link/settings.h"

namespace tavrin {

ScanSelectionRecord ScanSelection;

void ScanSelectionFromConfig() {
  ScanSelection.NodeId = Config.NodeId;
  ScanSelection.BaudIndex = Config.BaudIndex;
  ScanSelection.CanBitRate = Config.CanBitRate;
  ScanSelection.Ip = FieldText(Config.IpAddress);
}

} // namespace tavrin
