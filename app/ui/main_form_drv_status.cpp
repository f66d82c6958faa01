// The main window's way into the drive status window.

#include "app/ui/main_form.h"
#include "control/ui/drv_status.h"

namespace tavrin {

// The LEDs are updated last, once the window is on top. Without a status window the click does
// nothing, and ShowDrvStatusWindow takes the same path.
void TForm1::BitBtn15Click() {
  if (!DrvStatus)
    return;
  DrvStatus->show();
  DrvStatus->raise();
  DrvStatus->UpdateDrvStatusLeds();
}

// Offered by the connect when the drive reports an emergency.
void TForm1::ShowDrvStatusWindow() { BitBtn15Click(); }

void TForm1::AttachDrvStatus(TDrvStatus *status) {
  if (BitBtn15)
    connect(BitBtn15, &QPushButton::clicked, this, &TForm1::BitBtn15Click);
  DrvStatusVisibleHook = [status] { return status->isVisible(); };
  UpdateDrvStatusLedsHook = [status] { status->UpdateDrvStatusLeds(); };
  // Both hooks hold a bare pointer to the window, so they must be emptied when it goes. With this
  // form as the context, the connection also ends if the form goes first.
  connect(status, &QObject::destroyed, this, [this] {
    DrvStatusVisibleHook = nullptr;
    UpdateDrvStatusLedsHook = nullptr;
  });
  status->Ds402Steps.readState = [this] { return ReadDS402State(true); };
  status->Ds402Steps.controlWord = [this] { return Ds402ControlWord; };
  // The control word is 16 bits wide, so anything above is cut: 0x1000F is kept as 0x000F.
  status->Ds402Steps.setControlWord = [this](int32_t w) { Ds402ControlWord = w & 0xFFFF; };
  status->Ds402Steps.writeControlWord = [this] { return WriteControlWord(); };
  status->MessageBoxHook = [this](const QString &text, const QString &caption,
                                  QMessageBox::Icon icon) { MessageBox(text, caption, icon); };
}

} // namespace tavrin
