// The main window's way into the drive status window.

#include "app/ui/main_form.h"
#include "control/ui/drv_status.h"

namespace tavrin {

void TForm1::BitBtn15Click() {
  if (!DrvStatus)
    return;
  DrvStatus->show();
  DrvStatus->raise();
  DrvStatus->UpdateDrvStatusLeds();
}

// Offered by the connect when the drive reports an emergency.
void TForm1::ShowDrvStatusWindow() { BitBtn15Click(); }

} // namespace tavrin
