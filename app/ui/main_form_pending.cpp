// Stand-ins for the main window steps of features that are not built yet.
// The start-up sequence and the openers call them at their place; each
// feature removes its function from this file when it brings its own.

#include "app/ui/main_form.h"

namespace tavrin {

} // namespace tavrin
