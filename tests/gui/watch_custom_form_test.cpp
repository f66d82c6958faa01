// The watch list and the user-variable pages of the main window on the
// simulated drive over Modbus TCP: the direct edit (written, refused, a
// failed write), the display styles, delete and columns; the Variables grid
// and its commit when the focus leaves it; the customer pages in the
// window's calling order; Start Exposure, DISABLE_CKDIR and Custom Window.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "app/custom_pages.h"
#include "common/model_adaptation.h"
#include "app/ui/main_form.h"
#include "common/var_alias.h"
#include "control/poll.h"
#include "control/watch_state.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "tests/support/sim_form.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

// Rows are positions in the object table. The user variables are addressed through these helpers,
// so the tests do not depend on where the table puts them.
const int kLong5 = UserLongRow(5);  // register 0x000A
const int kFloat1 = UserFloatRow(1); // register 0x0102

// The fixture opens the link, resets the global state that the main window reads, and then builds
// and shows the form. The input box is replaced by a hook that records what was asked and returns
// typed. The objects have two copies, the drive's and the program's cache, and many tests set them
// apart to see which one a handler uses.
class WatchCustomFormTest : public test::SimFormTest {
protected:
  void SetUp() override {
    OpenLink();
    // A fatal assertion inside OpenLink returns only from OpenLink, so SetUp has to look for it
    // and stop before it builds a form without a link.
    if (HasFatalFailure())
      return;
    Config.ConfigCode = 0x205;
    // The globals are put in a known state before the form is built from them.
    PlcOnlyDrive = 0;
    ResetObjDefaults();
    ClearWatchList();
    BuildForm();
    // The box is always confirmed, so an empty typed means OK on an empty line, not a cancel.
    form->ValueInputHook = [this](const QString &caption, const QString &prompt,
                                  const QString &defaultText, bool &ok) {
      asked.push_back({caption, prompt, defaultText});
      ok = true;
      return typed;
    };
    ShowForm();
  }
  void TearDown() override {
    SimFormTest::TearDown();
    // These are globals that some tests change; left alone, the next test would begin with this
    // one's drive code, watch list and values.
    PlcOnlyDrive = 0;
    DriveCode = 0;
    ClearWatchList();
    ResetObjDefaults();
  }

  // Replaces the whole list and redraws it, since the widget does not follow the global list by
  // itself.
  void Watch(std::vector<int> rows) {
    ClearWatchList();
    AppendWatchRows(rows);
    form->RefreshWatchList();
  }
  QString Line(int i) const { return form->Lista_Mon->item(i)->text(); }
  // Counts the requests in the drive's journal with Modbus function 6, write single register, or
  // 16, write multiple registers. Reads are left out.
  size_t Writes() const {
    size_t n = 0;
    for (const auto &e : link.drive.Journal())
      if (e.function == 6 || e.function == 16)
        ++n;
    return n;
  }

  struct Asked {
    QString caption, prompt, defaultText;
  };
  std::vector<Asked> asked;
  QString typed;
};

TEST_F(WatchCustomFormTest, DirectEditWritesTheDrive) {
  link.drive.Objects().Set(kLong5, 7);
  link.drive.Objects().Set(kFloat1, 0x40000000); // 2.0
  Watch({kFloat1, kLong5});
  EXPECT_EQ(Line(1), "000A User_Long_Var[5] = ????");

  form->Lista_Mon->setCurrentRow(1);
  // A trailing h marks hexadecimal: 1ah is 0x1A, or 26.
  typed = QStringLiteral("1ah");
  form->Lista_MonDblClick();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].caption, "Update Value");
  EXPECT_EQ(asked[0].prompt, "Insert Item New Value");
  EXPECT_EQ(asked[0].defaultText, "7"); // read from the drive
  // A good write must reach all three places: the drive, the cache and the line in the list.
  EXPECT_EQ(link.drive.Objects().Get(kLong5), 0x1Au);
  EXPECT_EQ(GetObjValue(kLong5), 0x1A);
  EXPECT_EQ(Line(1).toStdString(), "000A User_Long_Var[5] = " + FormatObjectValue(kLong5, 0x1A));

  // A decimal comma into a float object.
  form->Lista_Mon->setCurrentRow(0);
  typed = QStringLiteral("2,5");
  form->ChangeValue1Click();
  EXPECT_EQ(asked.back().defaultText, "2");
  // 2.5 as an IEEE 754 single is 1.25 x 2, which gives the bits 0x40200000.
  EXPECT_EQ(link.drive.Objects().Get(kFloat1), 0x40200000u);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(WatchCustomFormTest, RefusedOrUnchangedTextSendsNothing) {
  link.drive.Objects().Set(kLong5, 7);
  Watch({kLong5});
  form->Lista_Mon->setCurrentRow(0);
  // Requests made while the window opened are dropped, so the count covers the edits alone.
  link.drive.ClearJournal();
  // A real for an integer object, junk, the value already there, and nothing. The first two give a
  // message and the last two are passed over in silence.
  for (const char *text : {"2.5", "abc", "7", ""}) {
    typed = QString::fromLatin1(text);
    form->Lista_MonDblClick();
  }
  EXPECT_EQ(Writes(), 0u);
  EXPECT_EQ(boxes.size(), 2u); // the real and the junk are refused with a message
  EXPECT_EQ(link.drive.Objects().Get(kLong5), 7u);
  EXPECT_EQ(Line(0), "000A User_Long_Var[5] = ????");
}

TEST_F(WatchCustomFormTest, FailedWriteKeepsTheDrivesValue) {
  link.drive.Objects().Set(kLong5, 7);
  // Three different numbers tell the outcomes apart: 3 is the old cache, 7 the drive and 99 the
  // refused edit. Afterwards the cache and the line must hold 7.
  SetObjValue(kLong5, 3); // a stale cache
  Watch({kLong5});
  form->Lista_Mon->setCurrentRow(0);
  sim::Fault f;
  f.kind = sim::Fault::Exception;
  // The fault is tied to function 16, so the write fails while reads of the same object still
  // work.
  f.function = 16;
  f.row = kLong5;
  f.exceptionCode = 4;
  link.drive.InjectFault(f);
  typed = QStringLiteral("99");
  form->Lista_MonDblClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Unable to change Object Value!");
  EXPECT_EQ(link.drive.Objects().Get(kLong5), 7u);
  EXPECT_EQ(GetObjValue(kLong5), 7);
  EXPECT_EQ(Line(0).toStdString(), "000A User_Long_Var[5] = " + FormatObjectValue(kLong5, 7));
}

TEST_F(WatchCustomFormTest, StyleDeleteAndColumns) {
  Watch({14, 298, 33});
  EXPECT_EQ(Line(0), "1011 Max_Current = ????");
  EXPECT_EQ(Line(1), "FFFF DS402_GearRatioMR = ????");
  // The interface setting picks how an object is named: 2 gives the register in hex, 3 the index
  // and subindex. It takes effect at the next refresh of the list.
  Config.Interface = 3;
  form->RefreshWatchList();
  EXPECT_EQ(Line(0), "2005.02 Max_Current = ????");
  // Objects sharing an index stay apart: the rows are the model.
  EXPECT_EQ(Line(1), "6091.01 DS402_GearRatioMR = ????");
  EXPECT_EQ(Line(2), "6091.01 Gear_Ratio_Motor_Revs = ????");
  // The list is not refreshed here; the deletion below redraws it in this style.
  Config.Interface = 2;

  form->Lista_Mon->setCurrentRow(0);
  form->Delete1Click();
  ASSERT_EQ(WatchCount, 2);
  // The entries after the deleted one move up, in the global list as well as in the widget.
  EXPECT_EQ(WatchList[0], 298);
  EXPECT_EQ(Line(0), "FFFF DS402_GearRatioMR = ????");

  // The question is answered No first, and both rows must stay.
  yesAnswer = QMessageBox::No;
  form->DeleteAll1Click();
  EXPECT_EQ(WatchCount, 2);
  yesAnswer = QMessageBox::Yes;
  form->DeleteAll1Click();
  EXPECT_EQ(WatchCount, 0);
  EXPECT_EQ(form->Lista_Mon->count(), 0);
  EXPECT_EQ(boxes.back(), "Delete all elements?");

  typed = QStringLiteral("3");
  form->WatchColumn1Click();
  EXPECT_EQ(asked.back().defaultText, "1"); // no columns shows as 1
  // One column is stored as 0, which turns wrapping off. The box shows that 0 as 1, and typing 1
  // stores 0 again.
  EXPECT_EQ(form->WatchColumns, 3);
  EXPECT_TRUE(form->Lista_Mon->isWrapping());
  typed = QStringLiteral("1");
  form->WatchColumn1Click();
  EXPECT_EQ(form->WatchColumns, 0);
  EXPECT_FALSE(form->Lista_Mon->isWrapping());
}

TEST_F(WatchCustomFormTest, VariablesGrid) {
  QTableWidget *grid = form->GridVarAlias;
  ASSERT_NE(grid, nullptr);
  // The cache is filled before the refresh, because the grid takes its texts at that moment.
  SetObjFloat(kFloat1, 1.23456e-5f);
  SetObjValue(UserLongRow(2), 5);
  SetVarAlias(2, u"Old");
  form->RefreshParameterPages();
  EXPECT_EQ(grid->rowCount() + 1, 257); // the header and 256 variables
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Variable #");
  EXPECT_EQ(grid->horizontalHeaderItem(2)->text(), "Value");
  EXPECT_EQ(grid->item(3, 0)->text(), "User_Long_Var[3]");
  // The first 128 rows are the long variables and the rest the floats, so row 129 is float 129 -
  // 128 = 1.
  EXPECT_EQ(grid->item(129, 2)->text(), "1.23456e-05");

  // Untouched, a collect changes nothing; the edits go in.
  grid->item(2, 1)->setText(QString());
  grid->item(4, 1)->setText(QStringLiteral("Speed"));
  // The same text goes into a long and a float row. The long keeps 2, without the fraction, and
  // the float row 130, variable 2, keeps 2.5.
  grid->item(0, 2)->setText(QStringLiteral("2,5"));
  grid->item(130, 2)->setText(QStringLiteral("2,5"));
  form->CollectParameterPages();
  // The untouched float must come back bit for bit after its trip through the cell's text.
  EXPECT_EQ(GetObjFloat(kFloat1), 1.23456e-5f);
  EXPECT_EQ(GetObjValue(UserLongRow(0)), 2);
  EXPECT_EQ(GetObjFloat(UserFloatRow(2)), 2.5f);
  EXPECT_EQ(VarAlias(2), u"");
  EXPECT_EQ(ObjName(UserLongRow(4)), "Speed");
  // With its alias emptied, a variable goes back to its built-in name.
  EXPECT_EQ(ObjName(UserLongRow(2)), "User_Long_Var[2]");

  // The grid's rows are held by the pages.
  const std::vector<int> held = form->ParameterPageRows();
  // A binary search needs ascending order, so ParameterPageRows has to return its rows sorted.
  // Float 127 is the last row of the grid.
  EXPECT_TRUE(std::binary_search(held.begin(), held.end(), UserFloatRow(127)));

  // "Default Values" empties every alias, in the table and the grid.
  form->DefaultValue1Click();
  EXPECT_EQ(VarAlias(4), u"");
  EXPECT_EQ(grid->item(4, 1)->text(), QString());
  EXPECT_EQ(grid->item(0, 2)->text(), "0");

  // The focus leaving the grid commits it, with what its cell editor holds;
  // moving from the grid into its own editor does not.
  form->activateWindow();
  grid->setFocus();
  // Focus changes and the opening of the cell editor go through the event loop, so it runs after
  // each step.
  QCoreApplication::processEvents();
  QTableWidgetItem *cell = grid->item(5, 1);
  grid->setCurrentItem(cell);
  grid->editItem(cell);
  QCoreApplication::processEvents();
  // With the cell open, the focus is in the line edit inside the grid. A platform without keyboard
  // focus gives none, and the rest is skipped after the checks above have run.
  auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
  if (!editor)
    GTEST_SKIP() << "no keyboard focus on this platform";
  editor->setText(QStringLiteral("Five"));
  grid->item(6, 1)->setText(QStringLiteral("Six"));
  // The focus has moved from the grid into its own editor, which does not count as leaving, so the
  // new text is still uncommitted.
  EXPECT_EQ(VarAlias(6), u"");
  form->Lista_Mon->setFocus();
  QCoreApplication::processEvents();
  // "Five" was just in the open editor and "Six" already in its cell; one commit must take in
  // both.
  EXPECT_EQ(VarAlias(5), u"Five");
  EXPECT_EQ(VarAlias(6), u"Six");
}

TEST_F(WatchCustomFormTest, CustomerPagesInCallingOrder) {
  PlcOnlyDrive = 1;
  // The drive code selects the customer page, so it is set before the refresh that fills it.
  DriveCode = kGeneratorPageDriveCode;
  SetObjValue(UserLongRow(0), 7);
  SetObjValue(UserLongRow(2), 4);
  SetObjValue(UserLongRow(3), 9);
  form->RefreshParameterPages();
  EXPECT_EQ(form->ZRN00_STATUS->text(), "....");
  // The buttons stand for single bits: the value 4 is 1 << 2 and ticks button 2, and button 1 is
  // collected as 1 << 1 = 2.
  EXPECT_TRUE(form->ZrnKvButtons[2]->isChecked());
  form->ZrnKvButtons[1]->setChecked(true);
  form->CollectParameterPages();
  EXPECT_EQ(GetObjValue(UserLongRow(2)), 2);
  // Collecting this page sets variable 3 back to 0, whatever it held, and leaves variable 0 alone.
  EXPECT_EQ(GetObjValue(UserLongRow(3)), 0);
  EXPECT_EQ(GetObjValue(UserLongRow(0)), 7);

  DriveCode = 68; // the first page
  // The same user variables now fill other fields: variable 2, behind the buttons before, is the
  // maximum current on this page.
  SetObjValue(UserLongRow(0), 3200);
  SetObjFloat(UserFloatRow(0), 0.1f);
  form->RefreshParameterPages();
  EXPECT_EQ(form->KZ8_USER_RESOLUTION->text(), "3200");
  EXPECT_EQ(form->VRQ07_LOW_SPEED->text(), "0.1");
  form->KZ8_USER_MAX_CURR->setText(QStringLiteral("1800"));
  form->CollectParameterPages();
  EXPECT_EQ(GetObjValue(UserLongRow(2)), 1800);
  // The text "0.1" has to turn back into exactly the same float, so an unedited field does not
  // alter the value.
  EXPECT_EQ(GetObjFloat(UserFloatRow(0)), 0.1f);
  const std::vector<int> held = form->ParameterPageRows();
  EXPECT_TRUE(std::binary_search(held.begin(), held.end(), UserLongRow(2)));
  // The page holds the rows it uses and not every user variable.
  EXPECT_FALSE(std::binary_search(held.begin(), held.end(), UserLongRow(100)));
}

TEST_F(WatchCustomFormTest, DirectCommandsOnUserVariables) {
  // Start Exposure checks the connection first.
  Connected = false;
  link.drive.ClearJournal();
  form->ZRN00_START_EXPOSURE->click();
  // The disconnected click must send nothing at all, so the journal is counted and not just the
  // one object.
  EXPECT_EQ(Writes(), 0u);
  Connected = true;
  form->ZRN00_START_EXPOSURE->click();
  EXPECT_EQ(link.drive.Objects().Get(UserLongRow(3)), 1u);

  // A click changes the tick and writes the new state to the drive at once, 1 for ticked and 0 for
  // cleared.
  form->DISABLE_CKDIR->click(); // ticks it
  EXPECT_EQ(link.drive.Objects().Get(UserLongRow(0)), 1u);
  EXPECT_TRUE(form->DISABLE_CKDIR->isChecked());
  form->DISABLE_CKDIR->click();
  EXPECT_EQ(link.drive.Objects().Get(UserLongRow(0)), 0u);

  sim::Fault f;
  f.kind = sim::Fault::Exception;
  f.row = UserLongRow(3);
  f.exceptionCode = 4;
  link.drive.InjectFault(f);
  // Emptied so that the count below belongs to the refused write alone.
  boxes.clear();
  form->ZRN00_START_EXPOSURE->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Unable to write data!");
}

TEST_F(WatchCustomFormTest, CustomWindowAccessCodes) {
  struct Case {
    const char *typed;
    int variant; // -1: nothing happens
  };
  const Case cases[] = {{"d703", 1}, {"Z714", 0}, {"D703", 1}, {"wrong", -1}, {"", -1}};
  for (const Case &c : cases) {
    // Neither code sets 7, so a 7 left at the end proves that the variant was not touched. It is
    // set anew for each case because the one before may have changed it.
    Labelling_Variant = 7;
    typed = QString::fromLatin1(c.typed);
    form->CustomWindow1->trigger();
    EXPECT_EQ(Labelling_Variant, c.variant < 0 ? 7 : c.variant) << c.typed;
  }
  EXPECT_EQ(asked.back().caption, "Enter Password");
  EXPECT_TRUE(boxes.empty()); // a wrong code says nothing

  // The import asks for a source file; cancelled, nothing happens.
  form->FileDialogHook = [](QFileDialog *) { return QString(); };
  // The empty path from the hook stands for a cancelled file dialog, which must end the import
  // without a message.
  form->ButtonImpVars->click();
  EXPECT_TRUE(boxes.empty());
}

} // namespace
} // namespace tavrin
