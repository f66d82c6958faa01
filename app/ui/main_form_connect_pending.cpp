// Stand-ins for the steps of the connect workflow and of the drive info
// group box that belong to features not built yet. Each feature takes its
// function out of this file when it lands.

#include "app/ui/main_form.h"

namespace tavrin {


} // namespace tavrin
