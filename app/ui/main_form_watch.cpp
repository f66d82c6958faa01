// The watch list: Lista_Mon shows the rows of WatchList, drawn from the model.

#include "app/ui/main_form.h"
#include "control/watch_state.h"

namespace tavrin {

void TForm1::RefreshWatchList() {
  const QSignalBlocker block(Lista_Mon);
  Lista_Mon->clear();
  for (int i = 0; i < WatchCount && i < kWatchListSize; ++i)
    Lista_Mon->addItem(QString::fromStdString(ObjDisplayText(WatchList[static_cast<size_t>(i)])) +
                       QStringLiteral(" = ????"));
}

} // namespace tavrin
