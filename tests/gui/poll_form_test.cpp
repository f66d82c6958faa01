// The poll wired into the main window, connected to the simulated drive over
// Modbus TCP: the fields and status panels it fills, the move buttons, the
// page refreshers, the lost link shown once, and no tick inside another
// handler's drive operation.

#include <QCoreApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "control/poll.h"
#include "control/watch_state.h"
#include "link/comm.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/identity.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_window.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

class PollFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::WindowDefaults();
    FirstByteTimeout = 1000; // room for the replies on a loaded machine
    TcpReplyTimeout = 1000;
    sim::ApplyIdentity(drive.Objects(), identity);
    ASSERT_GT(test::UseDriveTcp(drive), 0);
    form = std::make_unique<TForm1>();
    form->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                  QMessageBox::StandardButtons buttons) {
      boxes.push_back(text);
      if (onBox)
        onBox();
      return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
    };
    form->ShowConnectionKind();
    form->ButtonConnectClick();
    ASSERT_TRUE(Connected.load());
    form->Timer1->stop(); // the tests run the ticks
    boxes.clear();
    drive.ClearJournal();
  }

  void TearDown() override {
    form.reset();
    CloseCommunication(true);
    drive.Stop();
    Connected = false;
    WatchCount = 0;
    Timer1Busy = 0;
    FirstByteTimeout = 1000;
    TcpReplyTimeout = 1500;
    DefaultSettings();
  }

  size_t Requests() const { return drive.Journal().size(); }

  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path()};
  test::ScopedEnv home{"HOME", dir.path()};
  sim::DriveIdentityPreset identity;
  sim::SimDrive drive{1};
  std::unique_ptr<TForm1> form;
  std::vector<QString> boxes;
  std::function<void()> onBox;
};

TEST_F(PollFormTest, TickFillsTheWindow) {
  drive.Objects().Set(Row::Driver_Status, 0x0031);
  drive.Objects().Set(Row::Drive_Register, 0x0100); // emergency
  drive.Objects().Set(Row::Current_Actual_Value, 0xFFFF);
  drive.Objects().Set(Row::Min_Profile_Velocity, 1234);
  WatchCount = 1;
  WatchList[0] = Row::Current_Actual_Value;
  form->Timer1Timer();
  const bool lit = BlinkPhase != 0;
  EXPECT_TRUE(form->StatusBar1->PanelText(3).startsWith("TX #: "));
  EXPECT_TRUE(form->DRV_STATUS->text().endsWith("0031H"));
  EXPECT_EQ(form->CURRCUR->text(), "-1");
  EXPECT_EQ(form->MINVEL->text(), "1234");
  EXPECT_EQ(form->DRV_REG_ALARM->State(), lit);
  EXPECT_EQ(form->DRV_REG_ALARM->OnColor().red() > form->DRV_REG_ALARM->OnColor().green(), true);
  EXPECT_EQ(form->StatusBar1->PanelText(4), lit ? "Drive is in Emergency Condition!" : "");
  ASSERT_GE(form->Lista_Mon->count(), 1);
  EXPECT_EQ(form->Lista_Mon->item(0)->text(), "1008 Current_Actual_Value = 65535 (FFFFH)");
  EXPECT_TRUE(form->Lista_Mon->updatesEnabled());
  form->Timer1Timer();
  EXPECT_EQ(form->DRV_REG_ALARM->State(), !lit);
  EXPECT_EQ(form->StatusBar1->PanelText(4), !lit ? "Drive is in Emergency Condition!" : "");

  // rpm shown when SPEED_MU_RPM is chosen: 1234 / 6400 * 60.
  drive.Objects().Set(Row::Motor_Actual_Resolution, 6400);
  form->SPEED_MU_RPM->setChecked(true);
  form->Timer1Timer();
  EXPECT_EQ(form->MINVEL->text(), "11.57");
}

TEST_F(PollFormTest, MoveButtonsFollowTheBoxes) {
  // The direct commands' buttons, where they are not built yet.
  std::vector<QPushButton *> buttons;
  for (const char *name : {"ButtonMove", "ButtonStop", "ButtonJogFw", "ButtonJogBw"}) {
    auto *b = form->findChild<QPushButton *>(QLatin1String(name));
    if (!b) {
      b = new QPushButton(form->GroupBox2);
      b->setObjectName(QLatin1String(name));
    }
    buttons.push_back(b);
  }
  form->UpdateMoveEnableByCkDir(false);
  EXPECT_FALSE(form->DISABLE_CKDIR->isChecked());
  for (QPushButton *b : buttons)
    EXPECT_FALSE(b->isEnabled());
  form->UpdateMoveEnableByRxPdo(true);
  EXPECT_TRUE(form->DISABLE_RXPDO->isChecked());
  for (QPushButton *b : buttons)
    EXPECT_TRUE(b->isEnabled());
}

TEST_F(PollFormTest, FailingPageRefreshLosesTheLinkOnce) {
  int ioRefreshes = 0;
  form->RefreshIOPanelHook = [&] {
    ++ioRefreshes;
    return ioRefreshes > 1; // the second refresh finds the drive gone
  };
  form->PageControlTabs->setCurrentWidget(form->TabIO);
  form->Timer1Timer();
  EXPECT_EQ(ioRefreshes, 1);
  EXPECT_TRUE(boxes.empty());

  // While the box is up, ticks keep coming: nothing is sent, no second box.
  size_t sentDuringBox = 0;
  onBox = [&] {
    const size_t before = Requests();
    form->Timer1Timer();
    form->DriveLinkLost();
    sentDuringBox = Requests() - before;
  };
  form->Timer1Timer();
  EXPECT_EQ(ioRefreshes, 2);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], LangQText(207));
  EXPECT_EQ(sentDuringBox, 0u);
  EXPECT_FALSE(Connected.load());
  EXPECT_EQ(form->StatusBar1->PanelText(2), "OFFLINE");
  EXPECT_EQ(form->DRV_STATUS->text(), "----");
  EXPECT_EQ(Timer1Busy, 0);
  // Off line: a lost link again shows nothing, a tick only the counters.
  onBox = nullptr;
  form->DriveLinkLost();
  drive.ClearJournal();
  form->Timer1Timer();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Requests(), 0u);
}

// A handler that processes window messages between its transactions holds
// a drive operation: the ticks that fire meanwhile send nothing.
TEST_F(PollFormTest, NoTickInsideADriveOperation) {
  form->Timer1->setInterval(0);
  form->Timer1->start();
  auto handler = [&](bool hold) {
    std::unique_ptr<DriveOperation> op;
    if (hold)
      op = std::make_unique<DriveOperation>();
    uint32_t v = 0;
    for (int row : {Row::Drive_Register, Row::Drive_Register_Extended, Row::Error_Register}) {
      EXPECT_FALSE(ReadObj(ActiveNodeId, row, &v));
      for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    }
  };
  handler(true);
  std::vector<int> regs;
  for (const auto &e : drive.Journal())
    regs.push_back(e.reg);
  EXPECT_EQ(regs, (std::vector<int>{DrvObjTable[Row::Drive_Register].ModbusReg,
                                    DrvObjTable[Row::Drive_Register_Extended].ModbusReg,
                                    DrvObjTable[Row::Error_Register].ModbusReg}));
  // Without the operation the ticks do run in between.
  drive.ClearJournal();
  handler(false);
  EXPECT_GT(Requests(), 3u);
  form->Timer1->stop();
}

} // namespace
} // namespace tavrin
