// The main window's motor and working-settings pages: filled from the cache
// and read back, the user's clicks against code-driven changes, and the
// first motor grid row and steps label following the drive model.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/filling_controls.h"
#include "common/model_adaptation.h"
#include "app/motor_pages.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/main_window.h"
#include "tests/support/obj_table.h"

namespace tavrin {
namespace {

using test::Pump;

// Checks how the motor and working-settings pages carry values between the object cache and the
// widgets. SetObjValue prepares the cache, RefreshParameterPages fills the pages from it, and
// CollectParameterPages reads them back, after which the cache is compared. In between, clicks
// change other boxes and tabs at once but leave the cache alone until the collect. The cache and
// the drive flags are shared by the whole program, so TearDown puts them back for the next test.
class MotorPageFormTest : public test::MainWindowTest {
protected:
  void Start(std::u16string_view model, int32_t config) { StartWithModel(model, config); }

  void TearDown() override {
    Connected = false;
    CkDirApplication = 0;
    ReleaseAll();
    SetAllObjValuesToDefault();
  }

  // Grid rows are counted from 1 here and from 0 in the table, with the value in column 1:
  // Cell(27) reads item(26, 1).
  static QString Cell(int gridRow) { return Form1->MOT_Grid->item(gridRow - 1, 1)->text(); }
  static void SetCell(int gridRow, const QString &text) {
    Form1->MOT_Grid->item(gridRow - 1, 1)->setText(text);
  }
  static bool Tab(QWidget *page) { return TForm1::IsTabVisible(page); }
};

TEST_F(MotorPageFormTest, FillsFromTheCacheAndReadsBackUnchanged) {
  Start(u"P3-1 CO", 0x300); // a stepper
  TForm1 &f = *Form1;
  ASSERT_TRUE(StepperDrive);
  // Feedback and stall detection both set: the fill shows both and runs no
  // handler.
  SetObjValue(Row::Drive_Working_Settings, 0x0411);
  // 0x2200 has bits 9 and 13 set. Bit 13 is stall detection and appears twice, as WSE_BIT13 and as
  // MOT_MSD_EN on the other tab.
  SetObjValue(Row::Drive_Working_Settings_Extended, 0x2200);
  // 0x1A is binary 11010: the two lowest bits give 2, the index expected in WSA_B0B1, and bit 3
  // ticks WSA_B3.
  SetObjValue(Row::Drive_Working_Settings_Additional, 0x1A);
  SetObjValue(Row::Motor_Step_Angle, 16);
  // The grid is expected to show the low 16 bits of this, 65535.
  SetObjValue(Row::Max_Current, 0x0001FFFF);
  SetObjValue(Row::Motor_R, -5);
  SetObjValue(Row::Motor_Type, 0x0001);
  SetObjValue(Row::Motor_Actual_Resolution, 0);
  SetObjValue(Row::Motor_SPR, 1600);
  f.RefreshParameterPages();

  EXPECT_EQ(FillingControls, 0);
  EXPECT_TRUE(f.WorkingSettingsChecks[WsBox::WS_FLSW]->isChecked());
  EXPECT_TRUE(f.WS_MFC->isChecked());
  EXPECT_TRUE(f.WSE_BIT13->isChecked());
  EXPECT_TRUE(f.MOT_FDB_EN->isChecked());
  EXPECT_TRUE(f.MOT_MSD_EN->isChecked());
  EXPECT_TRUE(f.MOT_RL_DET->isChecked());
  EXPECT_FALSE(f.WorkingSettingsChecks[WsBox::WS_BLSW]->isChecked());
  EXPECT_EQ(f.WSA_B0B1->currentIndex(), 2);
  EXPECT_TRUE(f.WorkingSettingsChecks[WsBox::WSA_B3]->isChecked());
  EXPECT_TRUE(Tab(f.TabSheet3));
  EXPECT_EQ(f.MOT_Grid->item(0, 0)->text(), "Motor_Step_Angle");
  EXPECT_EQ(Cell(1), "16 - 1/16");
  EXPECT_EQ(Cell(4), "65535");
  EXPECT_EQ(Cell(14), "-5");
  EXPECT_EQ(Cell(27), "1 - Stepper 3P");
  EXPECT_EQ(f.LabelDS402Factors->text(), "1 motor turn = 1600 steps, 1 RPM = 26.67 Hz");
  // 1600 steps per turn divided by 60 is 26.67. The label keeps two decimals, while the
  // whole-number factor is cut to 26.
  EXPECT_EQ(VelUnitsPerRpm, 26);
  EXPECT_EQ(PosUnitsPerTurn, 1600);

  // The whole cache is compared, so a collect that disturbs a row belonging to no page is noticed
  // too.
  const std::vector<int32_t> before = test::ObjValues();
  f.CollectParameterPages();
  const std::vector<int32_t> after = test::ObjValues();
  for (int r = 0; r < kDrvObjRows; ++r)
    if (r != Row::Motor_Type) {
      EXPECT_EQ(after[static_cast<size_t>(r)], before[static_cast<size_t>(r)])
          << DrvObjTable[r].Name;
    }
  // The type comes back with the marker above its low byte, so this row is left out of the
  // comparison and checked by itself.
  EXPECT_EQ(GetObjValue(Row::Motor_Type), (MotorTypeWriteMarker << 8) | 1);
}

TEST_F(MotorPageFormTest, UserClicksExcludeCodeDrivenChangesDoNot) {
  Start(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  SetObjValue(Row::Drive_Working_Settings, 0x10);
  SetObjValue(Row::Drive_Working_Settings_Extended, 0);
  f.RefreshParameterPages();
  ASSERT_TRUE(f.WS_MFC->isChecked());
  ASSERT_TRUE(Tab(f.TabSheet3));

  // Code ticking stall detection runs no handler.
  f.WSE_BIT13->setChecked(true);
  EXPECT_TRUE(f.WS_MFC->isChecked());
  // Put back by code, so that the click that follows ticks the box instead of clearing it.
  f.WSE_BIT13->setChecked(false);

  // The user's tick unticks both feedback boxes and hides the Feedback tab.
  f.WSE_BIT13->click();
  EXPECT_TRUE(f.WSE_BIT13->isChecked());
  EXPECT_FALSE(f.WS_MFC->isChecked());
  EXPECT_FALSE(f.MOT_FDB_EN->isChecked());
  EXPECT_FALSE(Tab(f.TabSheet3));
  // The user's feedback tick unticks stall detection on both tabs.
  f.MOT_MSD_EN->setChecked(true);
  // The previous step left WS_MFC unticked, so this click ticks it and makes feedback the user's
  // latest choice.
  f.WS_MFC->click();
  EXPECT_FALSE(f.WSE_BIT13->isChecked());
  EXPECT_FALSE(f.MOT_MSD_EN->isChecked());
  EXPECT_TRUE(Tab(f.TabSheet3));
  // Motor RL detection clicked with stall detection ticked.
  f.MOT_MSD_EN->setChecked(true);
  f.MOT_RL_DET->click();
  EXPECT_FALSE(f.WS_MFC->isChecked());

  // Nothing reached the cache yet; the read routine takes what shows.
  EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings), 0x10);
  f.WSE_BIT13->click();
  // The cache changes here and not at the clicks: the feedback bit 0x10 goes and bit 13, 0x2000,
  // comes.
  f.CollectParameterPages();
  EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings), 0);
  EXPECT_EQ(GetObjValue(Row::Drive_Working_Settings_Extended) & (1 << 13), 1 << 13);
}

TEST_F(MotorPageFormTest, GridAndModalityEditsGoBackOnRead) {
  Start(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  SetObjValue(Row::Motor_Step_Angle, 3); // no list row
  SetObjValue(Row::Motor_Type, 9);       // no list row
  SetObjValue(Row::Min_Current, 0);
  f.RefreshParameterPages();
  EXPECT_EQ(Cell(1), "");
  EXPECT_EQ(Cell(27), "");
  // Row 3 is Min_Current, cached as 0 above, and row 4 is Max_Current.
  SetCell(3, "400");
  SetCell(4, "lots"); // no number: Max_Current stays
  // Read before the collect, since afterwards there would be nothing to compare the rejected text
  // with.
  const int32_t maxCurrent = GetObjValue(Row::Max_Current);

  // The user picks through the pick-list cells' drop-downs.
  QAbstractItemDelegate *d = f.MOT_Grid->itemDelegateForColumn(1);
  for (int row : {1, 2, 27}) {
    // Asks the delegate for the editor directly, as the view does when a cell is opened, so no
    // cell has to be clicked.
    QWidget *editor = d->createEditor(f.MOT_Grid->viewport(), QStyleOptionViewItem(),
                                      f.MOT_Grid->model()->index(row - 1, 1));
    auto *box = qobject_cast<QComboBox *>(editor);
    ASSERT_NE(box, nullptr) << row;
    EXPECT_FALSE(box->isEditable());
    if (row == 27) {
      box->setCurrentIndex(box->findText("4 - Brushed DC"));
      // A choice in the drop-down stays in the editor until setModelData writes it to the cell.
      d->setModelData(box, f.MOT_Grid->model(), f.MOT_Grid->model()->index(row - 1, 1));
    }
    // The view did not open this editor and will not close it, so the test deletes it.
    delete editor;
  }
  EXPECT_EQ(Cell(27), "4 - Brushed DC");

  CkDirApplication = 1;
  SetObjValue(Row::Counter_Config_1, 0);
  SetObjValue(Row::Motor_Gear_Type, 11);
  f.ShowMotorOptions();
  EXPECT_EQ(f.COUNTER_CONFIG1->currentIndex(), 0);
  // Index 1 stands for the stored value 10, not 1, and the same collect moves Motor_Gear_Type from
  // 11 to 30.
  f.COUNTER_CONFIG1->setCurrentIndex(1);
  f.CollectParameterPages();

  // The cell was empty because 3 has no list row. Reading an empty cell must leave the cached
  // value and not store 0.
  EXPECT_EQ(GetObjValue(Row::Motor_Step_Angle), 3);
  EXPECT_EQ(GetObjValue(Row::Min_Current), 400);
  EXPECT_EQ(GetObjValue(Row::Max_Current), maxCurrent);
  // The number at the start of the picked text, 4, replaces the unlisted 9 and gets the marker.
  EXPECT_EQ(GetObjValue(Row::Motor_Type), (MotorTypeWriteMarker << 8) | 4);
  EXPECT_EQ(GetObjValue(Row::Counter_Config_1), 10);
  EXPECT_EQ(GetObjValue(Row::Motor_Gear_Type), 30);
}

TEST_F(MotorPageFormTest, FirstRowAndStepsLabelFollowTheModel) {
  Start(u"P1808-1 CO", 0x380); // BLDC, CiA 402, no motor feedback check
  TForm1 &f = *Form1;
  ASSERT_TRUE(BldcDrive);
  EXPECT_EQ(f.MOT_Grid->item(0, 0)->text(), "Motor_Resolution");
  SetObjValue(Row::Motor_Resolution, 4096);
  SetObjValue(Row::Drive_Working_Settings, 0x10);
  f.RefreshParameterPages();
  EXPECT_EQ(Cell(1), "4096");
  // Bit 4 is set in the cache, yet the box stays clear on this model; the same 0x10 ticks it on
  // the P3-1 CO.
  EXPECT_FALSE(f.WS_MFC->isChecked());
  EXPECT_TRUE(f.MOT_Grid->item(0, 1)->data(Qt::UserRole + 1).toStringList().isEmpty());

  const int stepper = f.DriveModel->findText("P3-1 CO");
  ASSERT_GE(stepper, 0);
  f.DriveModel->setCurrentIndex(stepper);
  // setCurrentIndex alone does not emit activated, so the user's pick is completed by hand. No
  // refresh is called afterwards: the model change itself has to relabel and refill the first row.
  emit f.DriveModel->activated(stepper);
  ASSERT_TRUE(StepperDrive);
  EXPECT_EQ(f.MOT_Grid->item(0, 0)->text(), "Motor_Step_Angle");
  EXPECT_EQ(Cell(1), "8  - 1/8"); // the cached default step angle
  ASSERT_FALSE(Ds402Mode);
  EXPECT_EQ(f.LabelDS402Factors->text(), "1 motor turn = 1600 steps, 1 RPM = 26.67 Hz");
}

} // namespace
} // namespace tavrin
