#pragma once
// The main window on a Modbus TCP link to the simulated drive, for the tests
// of its pages: built on line with its poll stopped (the tests run what they
// test), its message boxes recorded.

#include <QCoreApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/ui/main_form.h"
#include "link/link_state.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

namespace tavrin::test {

class SimFormTest : public ::testing::Test {
protected:
  void OpenLink() { ASSERT_TRUE(link.Open(2)); }
  // Builds the window on line. A box with a Yes button is answered
  // `yesAnswer`, every other one OK.
  void BuildForm() {
    Connected = true;
    form = std::make_unique<TForm1>();
    form->Timer1->stop();
    form->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                  QMessageBox::StandardButtons buttons) {
      boxes.push_back(text);
      return buttons.testFlag(QMessageBox::Yes) ? yesAnswer : QMessageBox::Ok;
    };
  }
  void ShowForm() {
    form->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    form.reset();
    Connected = false;
  }

  TempDir dir;
  ScopedEnv xdg{"XDG_DATA_HOME", dir.path()};
  SimLink link;
  std::unique_ptr<TForm1> form;
  std::vector<QString> boxes;
  QMessageBox::StandardButton yesAnswer = QMessageBox::Yes;
};

} // namespace tavrin::test
