// The "Change" button's dialog: the communication setup.

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "link/ui/setup_form.h"

namespace tavrin {

// Modal; OK has saved the settings when it returns. The caller shows the
// connection kind afterwards (ButtonChangeCommClick).
void TForm1::ShowSetupDialog() {
  if (Setup)
    Setup->exec();
}

} // namespace tavrin
