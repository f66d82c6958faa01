// Program entry: settings first, then the look, then the windows.
#include <QApplication>

#include "app/ui/main_form.h"
#include "link/settings.h"

int main(int argc, char **argv) {
  tavrin::LoadSettings();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tavrin"));
  tavrin::TForm1 form;
  form.show();
  const int rc = QApplication::exec();
  tavrin::SaveSettings();
  return rc;
}
