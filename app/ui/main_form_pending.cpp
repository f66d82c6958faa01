// Stand-ins for the main window steps of features that are not built yet.
// The start-up sequence and the openers call them at their place; each
// feature removes its function from this file when it brings its own.

#include "app/ui/main_form.h"

namespace tavrin {

// A parameter file into the watch list and the object cache.
void TForm1::LoadParamFile(const QString &) {}

} // namespace tavrin
