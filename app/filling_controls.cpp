#include "app/filling_controls.h"

namespace tavrin {

int FillingControls = 0;

} // namespace tavrin
