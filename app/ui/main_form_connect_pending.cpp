// Stand-ins for the steps of the connect workflow and of the drive info
// group box that belong to features not built yet. Each feature takes its
// function out of this file when it lands.

#include "app/ui/main_form.h"

namespace tavrin {

// The user-application update dialog, modal.
void TForm1::ShowPlcUpdateDialog() {}

// The wiring check's Control_Error button follows the connection.
void TForm1::SetWiringCheckErrorButton(bool) {}

} // namespace tavrin
