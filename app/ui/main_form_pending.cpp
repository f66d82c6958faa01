// Stand-ins for the main window steps of features that are not built yet.
// The start-up sequence and the openers call them at their place; each
// feature removes its function from this file when it brings its own.

#include "app/ui/main_form.h"

namespace tavrin {

// A parameter file into the watch list and the object cache.
void TForm1::LoadParamFile(const QString &) {}

// Cached object values into every parameter page.
void TForm1::RefreshParameterPages() {}

// Every parameter page back into the cached object values.
void TForm1::CollectParameterPages() {}

} // namespace tavrin
