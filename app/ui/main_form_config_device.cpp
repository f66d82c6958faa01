// The "Configure Drive" button's dialog: the connected drive's own
// communication settings.

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "link/ui/config_device_form.h"

namespace tavrin {

// The drive's communication settings dialog, modal.
void TForm1::ShowConfigDeviceDialog() {
  if (!CONFIG_DEVICE)
    return;
  // Its messages go through the main window's, like every other box.
  if (!CONFIG_DEVICE->MessageBoxHook)
    CONFIG_DEVICE->MessageBoxHook = [this](const QString &text, const QString &caption,
                                           QMessageBox::Icon icon,
                                           QMessageBox::StandardButtons buttons) {
      return MessageBox(text, caption, icon, buttons);
    };
  CONFIG_DEVICE->ShowModal();
}

} // namespace tavrin
