// Program entry.

#include <QApplication>
#include <QMessageBox>
#include <exception>

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"

namespace {

void ShowException(const char *what) {
  QMessageBox::critical(nullptr, QStringLiteral("Tavrin"), QString::fromUtf8(what));
}

// Shows an exception that escapes an event handler and carries on, as the
// application's standard exception box does.
class TApplication : public QApplication {
public:
  using QApplication::QApplication;
  bool notify(QObject *receiver, QEvent *event) override {
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
      ShowException(e.what());
    } catch (...) {
      ShowException("Unknown exception");
    }
    return false;
  }
};

} // namespace

int main(int argc, char **argv) {
  TApplication app(argc, argv);
  try {
    tavrin::StartUp(app, QApplication::arguments().mid(1));
    tavrin::Form1->show();
    QApplication::exec();
  } catch (const std::exception &e) {
    ShowException(e.what());
  } catch (...) {
    ShowException("Unknown exception");
  }
  tavrin::ReleaseAll();
  return 0;
}
