#include "app/ui/main_form.h"

namespace tavrin {

TForm1::TForm1(QWidget *parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Tavrin"));
  resize(1024, 700);
}

} // namespace tavrin
