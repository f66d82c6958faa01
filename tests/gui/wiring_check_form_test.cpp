// The wiring check window on the main window, on line with the simulated
// drive: its buttons walk the pages, the close box puts the drive back; and
// pictures of each page.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>

#include <cstdlib>

#include "link/obj_rows.h"
#include "sim/motion_model.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_form.h"
#include "wizards/ui/wiring_check_form.h"

namespace tavrin {
namespace {


class WiringCheckForm : public test::SimFormTest {
protected:
  void SetUp() override {
    OpenLink();
    Config.ConfigCode = 0x300;
    link.drive.Objects().Set(Row::Motor_Type, 3);
    link.drive.Objects().Set(Row::Motor_Step_Angle, 16);
    link.drive.Objects().Set(Row::Motor_Resolution, 4000);
    link.models.motion->SetEnableSource(sim::MotionModel::EnableSource::Always);
    BuildForm();
    w = form->BLDC_Check;
    ASSERT_NE(w, nullptr);
  }
  void TearDown() override {
    if (w && w->isVisible())
      w->reject();
    test::SimFormTest::TearDown();
  }
  // The window as the menu item opens it, without its modal loop.
  void OpenWindow() {
    ASSERT_TRUE(w->Check().Open());
    w->show();
    test::Pump();
  }
  TBLDC_Check *w = nullptr;
};

TEST_F(WiringCheckForm, ButtonsWalkThePagesAndTheCloseBoxPutsTheDriveBack) {
  OpenWindow();
  EXPECT_EQ(w->PageControl1->currentIndex(), PageInitial);
  EXPECT_TRUE(w->Timer2->isActive());
  w->Check().Tick2();
  w->Sync();
  ASSERT_TRUE(w->BitBtn7->isEnabled()) << w->Messaggi->toPlainText().toStdString();
  EXPECT_EQ(w->Motore->currentText(), QStringLiteral("BLDC"));
  w->BitBtn7->click();
  ASSERT_EQ(w->PageControl1->currentIndex(), PageRl);
  EXPECT_TRUE(w->Timer1->isActive());
  EXPECT_FALSE(w->Timer2->isActive());
  EXPECT_EQ(link.drive.Objects().Get(Row::Motor_Step_Angle), 0xFFFFu);

  w->BitBtn14->click(); // Setup
  ASSERT_EQ(w->PageControl1->currentIndex(), PageSetup);
  EXPECT_FALSE(w->Impostazioni->tabBar()->isVisible());
  w->reject(); // the close box
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Timer1->isActive());
  EXPECT_EQ(link.drive.Objects().Get(Row::Motor_Step_Angle), 16u);
  EXPECT_EQ(w->Check().PendingRestores(), 0u);
}

TEST_F(WiringCheckForm, MenuItemOpensTheWindowAfterTheWarning) {
  QTimer::singleShot(0, w, [this] { w->reject(); });
  form->WiringCheck1->trigger();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0], QStringLiteral("Ensure that there is nothing attached to the motor gear "
                                     "before proceeding to the test"));
}

// Not a check: pictures of the pages for a look by eye.
TEST_F(WiringCheckForm, GrabThePages) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString out = QString::fromUtf8(dir);
  OpenWindow();
  w->Check().Tick2();
  w->Sync();
  const QSize first = w->size();
  auto grab = [&](const QString &name) {
    test::Pump();
    EXPECT_TRUE(w->grab().save(out + "/wiring_" + name + ".png"));
    w->resize(w->minimumSizeHint());
    test::Pump();
    EXPECT_TRUE(w->grab().save(out + "/wiring_" + name + "_min.png"));
    w->resize(first);
  };
  grab("0_initial");
  w->BitBtn7->click();
  w->Check().Tick1();
  w->Sync();
  grab("2_rl");
  w->BitBtn14->click();
  w->Check().Tick1();
  w->Sync();
  grab("1_setup");
  w->Check().SetupOk();
  // The pages shown by hand: the check's ticks would show its own page again.
  w->Timer1->stop();
  w->Timer2->stop();
  for (int page : {PageDirection, PageOneTurn, PageSensor, PageLineCount}) {
    w->PageControl1->setCurrentIndex(page);
    grab(QString::number(page));
  }
  w->Check().ShowValues();
  w->Sync();
  grab("1_readback");
  w->Impostazioni->setCurrentIndex(2);
  grab("1_feedback");
}

} // namespace
} // namespace tavrin
