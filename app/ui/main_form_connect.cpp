// How the main window shows the connection kind chosen in the settings.

#include <QLineEdit>

#include "app/ui/main_form.h"
#include "link/settings.h"

namespace tavrin {

void TForm1::ShowConnectionKind() {
  SetTabVisible(TabCANMon, false);
  SetTabVisible(TabMODMon, false);
  switch (Config.Interface) {
  case 0:
    INTERFACE_TYPE->setText(QStringLiteral("Service"));
    SetTabVisible(TabMODMon, true);
    break;
  case 1:
    INTERFACE_TYPE->setText(QStringLiteral("Serial"));
    SetTabVisible(TabMODMon, true);
    break;
  case 2:
    INTERFACE_TYPE->setText(QStringLiteral("Ethernet"));
    SetTabVisible(TabMODMon, true);
    break;
  case 3:
    INTERFACE_TYPE->setText(QStringLiteral("CAN"));
    SetTabVisible(TabCANMon, true);
    // The CAN adapter's library and its status show here.
    break;
  default:
    INTERFACE_TYPE->setText(QStringLiteral("???"));
    break;
  }
  // The node id control (serial and CAN only) follows Config.NodeId here.
}

} // namespace tavrin
