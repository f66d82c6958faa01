// The main window's model and configuration choice and its adaptation to
// them: the saved choice at start, the user's picks (kept in memory until
// the exit), the model selection button, and the choice from a drive's
// identity.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/model_adaptation.h"
#include "app/ui/forms.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "sim/identity.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

using test::Pump;
using test::SettingsOnDisk;

// Takes the main window through its model and configuration choice and checks what follows from
// it: the names and codes in Config, the global drive flags, and the tabs, LEDs and boxes left
// showing. A test begins with Start, then acts through Pick, a button click or a direct call of
// ChooseDriveModel or DetectDriveModel. Config holds the choice in memory, while SettingsOnDisk
// reads what has been saved, so comparing the two shows when a choice reaches the disk. NameOf,
// Shown and Items turn fields and widgets into values that can be compared.
std::u16string NameOf(const Struct_CONFIG &c) { return std::u16string(c.DriveModel); }

// Asks isHidden, the widget's own hide flag, and not isVisible: an LED on a tab that is not in
// front would otherwise count as not shown.
template <class Leds> int Shown(const Leds &leds) {
  int n = 0;
  for (const auto *l : leds)
    n += !l->isHidden();
  return n;
}

// Keeps the combo's order, so a comparison checks the sequence of the offer as well as its
// content.
QStringList Items(QComboBox *box) {
  QStringList items;
  for (int i = 0; i < box->count(); ++i)
    items << box->itemText(i);
  return items;
}

class ModelFormTest : public test::MainWindowTest {
protected:
  void Start(std::u16string_view model, int32_t config) { StartWithModel(model, config); }

  // The user picks an item of a combo.
  static void Pick(QComboBox *box, const QString &text) {
    // findText gives -1 for a missing text. The assertion then leaves this helper, but not the
    // test that called it.
    const int i = box->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    // setCurrentIndex does not emit activated, which Qt keeps for the user's own choice, so the
    // signal is emitted by hand. The index is set first, so that a handler reading the combo finds
    // the new item.
    box->setCurrentIndex(i);
    emit box->activated(i);
  }

  static bool Tab(QWidget *page) { return TForm1::IsTabVisible(page); }

  // gtest runs this after a failed assertion too, so a test that stops half-way on line still
  // leaves Connected cleared for the next one.
  void TearDown() override {
    Connected = false;
    ReleaseAll();
  }
};

TEST_F(ModelFormTest, StartsWithTheSavedModelAndConfiguration) {
  Start(u"P1808-1 CO", 0x380);
  TForm1 &f = *Form1;
  EXPECT_EQ(f.DriveModel->count(), DriveModelCount());
  EXPECT_EQ(f.DriveModel->currentText(), QStringLiteral("P1808-1 CO"));
  // The configurations are listed as hexadecimal digits without a prefix: the saved 0x380 is the
  // item "380".
  EXPECT_EQ(Items(f.DriveConfig), (QStringList{"300", "380", "382", "390"}));
  EXPECT_EQ(f.DriveConfig->currentText(), QStringLiteral("380"));
  EXPECT_EQ(f.DriveBus->text(), QStringLiteral("CANopen"));
  EXPECT_EQ(SelectedModel, f.DriveModel->currentIndex());
  EXPECT_TRUE(BldcDrive);
  EXPECT_TRUE(Ds402Mode);
  EXPECT_EQ(ModelUnits.Speed, "v.u.");
  EXPECT_TRUE(Tab(f.TabDS402));
  EXPECT_TRUE(Tab(f.TabBLDCHall));
  EXPECT_TRUE(Tab(f.TabSheet2));
  EXPECT_FALSE(Tab(f.TabEtherCAT));
  EXPECT_FALSE(Tab(f.TabProfiDrive));
  EXPECT_TRUE(Tab(f.TabSheet1));
  EXPECT_FALSE(Tab(f.TabCKDIRWS));
  EXPECT_FALSE(Tab(f.TabSheetKZ8));
  EXPECT_EQ(Shown(f.InputLeds), 4);
  EXPECT_EQ(Shown(f.InputLabels), 4);
  EXPECT_EQ(Shown(f.OutputLeds), 2);
  EXPECT_EQ(Shown(f.Bank1InputLeds), 0);
  // isVisibleTo tells whether the box would show if TabIO did, so the check holds whichever tab is
  // in front.
  EXPECT_TRUE(f.GroupBox9->isVisibleTo(f.TabIO));
}

TEST_F(ModelFormTest, AnUnknownSavedModelSelectsTheFirst) {
  Start(u"no such model", 0x400);
  EXPECT_EQ(Form1->DriveModel->currentIndex(), 0);
  EXPECT_EQ(SelectedModel, 0);
}

TEST_F(ModelFormTest, TheUsersPicksAdaptTheWindowAndAreSavedAtExit) {
  Start(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  // Kept from before the combo is moved by code; an unchanged row afterwards shows that no
  // adaptation ran.
  const int applied = f.ModelPlan.ModelRow;

  // Code moving the combo runs no handler.
  f.DriveModel->setCurrentIndex(f.DriveModel->findText(QStringLiteral("P1574-1 EC")));
  EXPECT_EQ(NameOf(Config), u"P3-1 CO");
  EXPECT_EQ(f.ModelPlan.ModelRow, applied);

  // Both are set by hand as if a connect had found them, so that the zero expected after the pick
  // is a real change.
  CkDirApplication = 1;
  InvertedIoApplication = 1;
  Pick(f.DriveModel, QStringLiteral("P1574-1 EC"));
  EXPECT_EQ(NameOf(Config), u"P1574-1 EC");
  // The configuration does not carry over from the old model: 0x300 gives way to 0x680, the first
  // item the new model offers.
  EXPECT_EQ(Config.ConfigCode, 0x680);
  EXPECT_EQ(Items(f.DriveConfig), (QStringList{"680", "690"}));
  EXPECT_EQ(f.DriveConfig->currentIndex(), 0);
  EXPECT_FALSE(CkDirApplication); // off line: the connect's findings are dropped
  EXPECT_FALSE(InvertedIoApplication);
  EXPECT_TRUE(Tab(f.TabEtherCAT));
  EXPECT_TRUE(Tab(f.TabDS402));
  EXPECT_FALSE(Tab(f.TabSheet2));
  EXPECT_EQ(Shown(f.InputLeds), 12);
  EXPECT_EQ(Shown(f.Bank1OutputLeds), 8);
  EXPECT_EQ(f.DriveBus->text(), QStringLiteral("EtherCAT"));

  Pick(f.DriveConfig, QStringLiteral("690"));
  EXPECT_EQ(Config.ConfigCode, 0x690);
  EXPECT_FALSE(Tab(f.TabDS402));
  EXPECT_TRUE(PlcApplication);

  // Nothing is written before the exit.
  EXPECT_EQ(NameOf(SettingsOnDisk()), u"P3-1 CO");
  EXPECT_EQ(SettingsOnDisk().ConfigCode, 0x300);
  // The exit does the saving. Up to here the disk still holds the P3-1 CO and 0x300 that the test
  // started with.
  f.Exit1Click();
  EXPECT_EQ(NameOf(SettingsOnDisk()), u"P1574-1 EC");
  EXPECT_EQ(SettingsOnDisk().ConfigCode, 0x690);
}

TEST_F(ModelFormTest, TheSelectButtonTakesTheDialogsModel) {
  Start(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  QString offer;
  bool ok = false;
  // The hook refers to offer and ok, so the test changes them between clicks. It fills in the name
  // even when it returns false, so the cancelled click also shows that a name without consent is
  // ignored.
  f.DriveSelectDialogHook = [&](QString *name) {
    *name = offer;
    return ok;
  };
  offer = QStringLiteral("P1796-65");
  f.DriveSelect->click(); // cancelled
  EXPECT_EQ(NameOf(Config), u"P3-1 CO");

  ok = true;
  f.DriveSelect->click();
  EXPECT_EQ(NameOf(Config), u"P1796-65");
  EXPECT_EQ(f.DriveModel->currentText(), offer);
  EXPECT_EQ(Config.ConfigCode, 0x200);
  // A user-application drive: no parameter pages, no right-hand pages.
  EXPECT_TRUE(PlcOnlyDrive);
  EXPECT_FALSE(Tab(f.TabSheet1));
  EXPECT_FALSE(Tab(f.TabSheet6));
  EXPECT_FALSE(Tab(f.TabVarAlias));
  EXPECT_TRUE(f.PageControlTabs->isHidden());
  EXPECT_TRUE(f.Panel4->isHidden());
  EXPECT_TRUE(f.GroupBox2->isHidden());
  EXPECT_TRUE(f.ButtonDiag->isHidden());
}

TEST_F(ModelFormTest, TheDrivesIdentityChoosesModelAndConfiguration) {
  Start(u"P3-1 CO", 0x300);
  TForm1 &f = *Form1;
  GoOnLine();

  // A user-application drive without a product number of its own.
  DriveIdentityValues plc;
  // The product code is left unset, so the model has to come from the other values: drive code 90
  // with hardware version 65 gives P1796-65.
  plc.DriveCode = 90;
  plc.DriveHwVer = 65;
  plc.ConfigCode = 0x200;
  plc.PlcOnlyDrive = true;
  EXPECT_FALSE(f.ChooseDriveModel(plc));
  EXPECT_EQ(f.DriveModel->currentText(), QStringLiteral("P1796-65"));
  EXPECT_EQ(f.DriveConfig->currentText(), QStringLiteral("200"));
  EXPECT_TRUE(Tab(f.TabSheetKZ8));
  EXPECT_FALSE(Tab(f.TabSheetZRN00));
  EXPECT_FALSE(f.Panel5->isHidden());
  EXPECT_FALSE(Tab(f.TabSheet1));

  // A configuration the model is not offered: the first is shown, the
  // drive's code kept, the model's default configuration used.
  DriveIdentityValues drive;
  // The product number stands in the upper 16 bits and the variant in the lower: 1540 and 2 make
  // 0x06040002, which selects P1540-2 CO.
  drive.ProductCode = (1540 << 16) | 2;
  drive.ConfigCode = 0x3A0;
  drive.MotorLetter = 'B';
  drive.MotorType = 2;
  EXPECT_FALSE(f.ChooseDriveModel(drive));
  EXPECT_EQ(f.DriveModel->currentText(), QStringLiteral("P1540-2 CO"));
  EXPECT_EQ(f.DriveConfig->currentIndex(), 0);
  // Combo and Config differ on purpose here: the combo shows its first item while Config keeps the
  // 0x3A0 that the drive reported.
  EXPECT_EQ(Config.ConfigCode, 0x3A0);
  EXPECT_TRUE(Tab(f.TabSheet2));
  EXPECT_TRUE(Tab(f.TabSheet1));
  EXPECT_TRUE(BlacDrive); // the drive's motor letter and type
  EXPECT_FALSE(Tab(f.TabBLDCHall));
  EXPECT_EQ(Shown(f.Bank1InputLeds), 4);

  // An unknown drive changes nothing.
  DriveIdentityValues unknown;
  unknown.ProductCode = 9999 << 16;
  unknown.ConfigCode = 0x400;
  // True means that no model was found; the two calls above returned false after choosing one. The
  // 0x400 given here must not replace the earlier 0x3A0.
  EXPECT_TRUE(f.ChooseDriveModel(unknown));
  EXPECT_EQ(f.DriveModel->currentText(), QStringLiteral("P1540-2 CO"));
  EXPECT_EQ(NameOf(Config), u"P1540-2 CO");
  EXPECT_EQ(Config.ConfigCode, 0x3A0);
}

// The connect's call: the identity comes from the drive itself.
TEST_F(ModelFormTest, DetectionReadsTheProductCodeFromTheDrive) {
  Start(u"P3-1 CO", 0x300);
  test::SimLink link;
  sim::DriveIdentityPreset id;
  id.productNumber = 1540;
  id.variant = 2;
  sim::ApplyIdentity(link.drive.Objects(), id);
  ASSERT_TRUE(link.Open(2));
  DriveIdentityValues values;
  // Only the configuration is handed in. The product code has to be read over the link, from the
  // identity put into the simulated drive before the link was opened.
  values.ConfigCode = 0x380;
  EXPECT_FALSE(Form1->DetectDriveModel(values));
  EXPECT_EQ(Form1->DriveModel->currentText(), QStringLiteral("P1540-2 CO"));
  EXPECT_EQ(Form1->DriveConfig->currentText(), QStringLiteral("380"));
  EXPECT_TRUE(Tab(Form1->TabDS402));
}

} // namespace
} // namespace tavrin
