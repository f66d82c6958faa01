#include "app/ui/startup.h"

#include <QApplication>

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "common/ui/theme.h"
#include "link/settings.h"

namespace tavrin {

void StartUp(QApplication &app, const QStringList &arguments) {
  LoadSettings();
  ApplyTheme(app, Config.Theme);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  CreateForms();
  Form1->CommandLine = arguments;
  // The one serial-port object is made here.
  // Linux timers need no change of the system timer resolution.
}

void ReleaseAll() { DestroyForms(); }

} // namespace tavrin
