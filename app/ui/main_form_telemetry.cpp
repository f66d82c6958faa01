// The main window's way into the drive telemetry window ("Telem.") and the
// error history ("Error History").

#include <QPushButton>

#include "app/access_codes.h"
#include "app/ui/main_form.h"
#include "control/ui/diag_form.h"
#include "control/ui/error_history_form.h"
#include "link/link_state.h"

namespace tavrin {

// Opens the drive telemetry window and the error history, each only if CheckConnected agrees and
// the window exists. ConnectTelemetryWindows wires the history button and gives Diag its password
// check, which compares the typed text with the access code for the requested action.
void TForm1::ConnectTelemetryWindows() {
  connect(BitBtn16, &QPushButton::clicked, this, &TForm1::BitBtn16Click);
  if (Diag)
    Diag->PasswordHook = [](TDiag::Password which, const QString &typed) {
      const AccessCodes &codes = GetAccessCodes();
      return AccessCodeMatches(typed.toStdString(), which == TDiag::Password::TelemetryReset
                                                        ? codes.TelemetryResetPassword
                                                        : codes.ResamplePassword);
    };
}

void TForm1::ButtonDiagClick() {
  if (!CheckConnected() || !Diag)
    return;
  // Calling show() on a visible window does nothing, so FormShow is run directly.
  if (Diag->isVisible())
    Diag->FormShow();
  else
    Diag->show();
  Diag->raise();
}

void TForm1::BitBtn16Click() {
  if (!CheckConnected() || !Lista_Errori)
    return;
  ExecDialog(Lista_Errori);
}

} // namespace tavrin
