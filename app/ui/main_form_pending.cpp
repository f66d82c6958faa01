// Stand-ins for the main window steps of features that are not built yet.
// The start-up sequence and the openers call them at their place; each
// feature removes its function from this file when it brings its own.

#include "app/ui/main_form.h"

#include "app/custom_pages.h"

namespace tavrin {

// The labelling panel: only the variant is taken for now.
void TForm1::ShowLabellingPanel(uint8_t variant) { Labelling_Variant = variant; }

} // namespace tavrin
