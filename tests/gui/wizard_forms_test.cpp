// The drive model selection and motor wizard windows: the list follows the
// boxes and hands back a double-clicked model; the wizard's OK refuses bad
// entries with its message and commits only after the overwrite question.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>

#include <cstdlib>

#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/obj_table.h"
#include "app/ui/main_form.h"
#include "tests/support/main_window.h"
#include "wizards/ui/drive_select_form.h"
#include "wizards/ui/motor_wizard_form.h"

namespace tavrin {
namespace {


// The list needs a protocol box and a motor box together: RTU alone leaves it empty, and adding
// the stepper box fills it with row 0 current. The dialog is shown without a modal loop, so
// acceptance is read from result().
TEST(DriveSelectForm, ListFollowsBoxesAndDoubleClickAccepts) {
  TFormDrvSel d;
  d.show();
  test::Pump();
  EXPECT_EQ(d.DriveModel->count(), 0);
  d.CheckRTU->click();
  EXPECT_EQ(d.DriveModel->count(), 0); // no motor box yet
  d.CheckMotStepper->click();
  ASSERT_GT(d.DriveModel->count(), 0);
  EXPECT_EQ(d.DriveModel->currentRow(), 0);
  // Qt button text takes a single ampersand as a shortcut mark, so the doubled one is what text()
  // returns for one drawn on screen.
  EXPECT_EQ(d.CheckCANMOD->text(), QStringLiteral("CANopen && Modbus RTU"));
  const QString name = d.DriveModel->item(0)->text();
  QListWidgetItem *item = d.DriveModel->item(0);
  emit d.DriveModel->itemDoubleClicked(item);
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.SelectedName(), name);
}

// The main window's "Select" with the dialog itself: closing it, or a
// double click on an empty list, leaves the model; a listed model is taken.
class DriveSelectOnMainWindow : public test::MainWindowTest {};

TEST_F(DriveSelectOnMainWindow, CloseLeavesTheModelAndAPickIsTaken) {
  StartWithModel(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  const QString model = f.DriveModel->currentText();
  // Queued before the click because the click blocks in the dialog's modal loop, and that loop is
  // what runs the lambda.
  QTimer::singleShot(0, &f, [&f] { f.FormDrvSel->reject(); });
  f.DriveSelect->click();
  EXPECT_EQ(f.DriveModel->currentText(), model);

  QTimer::singleShot(0, &f, [&f] {
    TFormDrvSel &d = *f.FormDrvSel;
    // A null item must leave the dialog open. Had it closed, the RTU box would not be clicked here
    // and the check for a changed model below would catch it.
    emit d.DriveModel->itemDoubleClicked(nullptr); // nothing listed yet
    if (d.isVisible())
      d.CheckRTU->click();
    d.CheckMotStepper->click();
    d.DriveModel->setCurrentRow(1);
    emit d.DriveModel->itemDoubleClicked(d.DriveModel->item(1));
  });
  f.DriveSelect->click();
  EXPECT_NE(f.DriveModel->currentText(), model);
  // The pick has to reach both the combo box and the stored settings.
  EXPECT_EQ(std::u16string(Config.DriveModel), f.DriveModel->currentText().toStdU16String());
}

// The hook records each message text and returns the preset answer, so no box waits for a user.
// Config is global, so a copy is put back after each test, before the base class tears down.
class MotorWizardForm : public test::DefaultObjTableTest {
protected:
  void SetUp() override {
    test::DefaultObjTableTest::SetUp();
    saved_ = Config;
    form.MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                 QMessageBox::StandardButtons) {
      boxes.push_back(text);
      return answer;
    };
  }
  void TearDown() override {
    Config = saved_;
    test::DefaultObjTableTest::TearDown();
  }
  // Kind 0 uses the MOT_STEP controls; kinds 1 and 2 use the entry of Bl with that index.
  MotorWizardContext Ctx(int kind) {
    MotorWizardContext c;
    c.MotorKind = kind;
    c.CatalogueDriveCode = 50;
    return c;
  }
  TFormMotorWizard form;
  std::vector<QString> boxes;
  QMessageBox::StandardButton answer = QMessageBox::Yes;
  Struct_CONFIG saved_;
};

TEST_F(MotorWizardForm, BadEntryIsRefusedAndNoLeavesCacheAlone) {
  form.Open(Ctx(0));
  form.show();
  EXPECT_FALSE(form.ButtonOK->isEnabled()); // no part number yet
  form.MOT_STEP_PN->setCurrentIndex(0);
  // Setting the index from code does not emit activated, so the user's choice is signalled by
  // hand.
  emit form.MOT_STEP_PN->activated(0); // the generic stepper: current typed
  // Called directly so that the state of OK is refreshed without waiting for the timer.
  form.Timer1Timer();
  ASSERT_TRUE(form.ButtonOK->isEnabled());
  ASSERT_TRUE(form.MOT_STEP_NOM_CURR->isEnabled());
  form.MOT_STEP_NOM_CURR->setText(QStringLiteral("0"));
  // Taken after the entries are made, so the later comparison covers only what the clicks on OK
  // do.
  const auto before = test::ObjValues();
  form.ButtonOK->click();
  // One box means the bad value stopped the commit before the overwrite question.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("Errors on parameters value. Check parameters!"));
  EXPECT_TRUE(form.isVisible());

  form.MOT_STEP_NOM_CURR->setText(QStringLiteral("2000"));
  answer = QMessageBox::No;
  form.ButtonOK->click();
  ASSERT_EQ(boxes.size(), 2u); // the overwrite question
  // Answering No still closes the window, hence the second Open below.
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(test::ObjValues(), before);
  EXPECT_EQ(Config.StepperMotor[0], saved_.StepperMotor[0]);

  form.Open(Ctx(0));
  form.show();
  emit form.MOT_STEP_PN->activated(0);
  form.MOT_STEP_NOM_CURR->setText(QStringLiteral("2000"));
  answer = QMessageBox::Yes;
  form.ButtonOK->click();
  EXPECT_EQ(GetObjValue(Row::Nominal_Current), 2000);
  // With 2000 typed as nominal current, the minimum is stored as 600, which is 30 percent of it.
  EXPECT_EQ(GetObjValue(Row::Min_Current), 600);
  EXPECT_EQ(std::u16string(Config.StepperMotor), u"Generic Stepper");
}

TEST_F(MotorWizardForm, SearchNarrowsTheList) {
  form.Open(Ctx(1));
  const int all = form.Bl[1].PN->count();
  form.Bl[1].Src->setText(QStringLiteral("dn57"));
  // setText does not emit textEdited, so the typing is signalled by hand.
  emit form.Bl[1].Src->textEdited(QStringLiteral("dn57"));
  // The count depends on the motor catalogue: two entries match this text.
  EXPECT_EQ(form.Bl[1].PN->count(), 2);
  EXPECT_LT(form.Bl[1].PN->count(), all);
  // Narrowing leaves nothing selected, so a motor has to be picked again from the shorter list.
  EXPECT_EQ(form.Bl[1].PN->currentIndex(), -1);
}

// Not a check: pictures of the windows for a look by eye.
TEST_F(MotorWizardForm, GrabTheWindows) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString out = QString::fromUtf8(dir);
  for (int kind : {0, 1, 2}) {
    form.Open(Ctx(kind));
    form.show();
    QComboBox *pn = kind == 0 ? form.MOT_STEP_PN : form.Bl[kind].PN;
    emit pn->activated(1);
    test::Pump();
    EXPECT_TRUE(form.grab().save(out + "/motor_wizard_" + QString::number(kind) + ".png"));
    form.resize(form.minimumSizeHint());
    test::Pump();
    EXPECT_TRUE(form.grab().save(out + "/motor_wizard_" + QString::number(kind) + "_min.png"));
    form.hide();
  }
  TFormDrvSel d;
  d.show();
  d.CheckRTU->click();
  d.CheckCANopen->click();
  // The motor box is needed as well as the protocol boxes, or the picture would show an empty
  // list.
  d.CheckMotStepper->click();
  test::Pump();
  EXPECT_TRUE(d.grab().save(out + "/drive_select.png"));
}

} // namespace
} // namespace tavrin
