// The DS402, DS301 and PROFIdrive pages of the main window: fill and read
// through the widgets, the "&Send" buttons, the option-code buttons and the
// receive-PDO switch against the simulated drive over Modbus TCP (what the
// drive received, and the controls after a refused write), and the live
// sub-pages refreshed by the poll's hooks.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <utility>
#include <vector>

#include "app/ds402_pages.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "common/ui/led.h"
#include "app/ui/value_grid.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/main_window_link.h"
#include "tests/support/obj_table.h"

namespace tavrin {
namespace {

using test::Pump;

// Finds the edit by position: Ds402Edits runs parallel to Ds402Fields, so the index of the name in
// the field table is also the index of its widget. The result is used without a check, so the name
// must be one the table holds.
QLineEdit *FieldEdit(const char *name) {
  return Form1->Ds402Edits[static_cast<size_t>(Ds402FieldIndex(name))];
}

// Fixture that starts the main window for one drive model and leaves it disconnected. Tests that
// need the drive call Connect() themselves, which lets them check the disconnected behaviour
// first.
class Ds402PagesForm : public test::MainWindowLinkTest {
protected:
  void SetUp() override {
    StartWithModel(u"P1808-1 CO", 0x380);
    // Message boxes are recorded and answered with Ok at once, so no modal box holds up a test.
    // Tests count messages_ to prove that exactly one message, or none, was shown.
    Form1->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
      messages_.push_back(text);
      return QMessageBox::Ok;
    };
  }
  // The objects whose value the drive took through the tunnel, in order.
  std::vector<int> TunnelWrites() const {
    // Works from the drive's journal and not from the form's state. Writes the drive refused or
    // left unanswered are skipped, and so are objects that have a Modbus register of their own,
    // because the lookup accepts only rows marked kNoRegister. A write that matches no row is
    // dropped silently.
    std::vector<int> rows;
    for (const sim::JournalEntry &e : link_.drive.Journal()) {
      if (e.reg != 0xFE02 || e.function != 16 || e.outcome != sim::Outcome::Replied)
        continue;
      // The journal holds index and subindex, so the table is searched for the row that has both.
      // The first match ends the search, which gives one entry per write.
      for (int r = 0; r < kDrvObjRows; ++r)
        if (DrvObjTable[r].Index == e.index && DrvObjTable[r].SubIndex == e.sub &&
            DrvObjTable[r].ModbusReg == kNoRegister) {
          rows.push_back(r);
          break;
        }
    }
    return rows;
  }

  std::vector<QString> messages_;
};

TEST_F(Ds402PagesForm, FillThenReadThroughTheWidgetsKeepsTheCache) {
  TForm1 &f = *Form1;
  ASSERT_TRUE(Ds402Mode);
  // The salt gives the rows differing bit patterns, so a value that lands in the wrong row or
  // loses bits shows up in the comparison. The products wrap modulo 2^32, which is well defined
  // for uint32_t, and an odd multiplier keeps them distinct within each loop.
  uint32_t salt = 1;
  for (const Ds402Field &d : Ds402Fields)
    SetObjValue(d.Row, static_cast<int32_t>(0x9E3779B9u * salt++));
  for (const Ds301Line &l : Ds301Lines)
    SetObjValue(l.Row, static_cast<int32_t>(0x7F4A7C15u * salt++));
  // These values must be set after the two loops, or the patterns would overwrite the rows they
  // share. A code without a matching item leaves its combo at index -1, and collecting must then
  // keep the cached value.
  SetObjValue(Row::DS402_QuickStopOptionCode, 1); // no item shows it
  // As a signed 16-bit number 0xFFFE is -2, which is the code the combo text has to start with.
  SetObjValue(Row::DS402_SensorSelectionCode, 0xFFFE);
  SetObjValue(Row::DS402_FaultReactionOptionCode, 2);
  SetObjValue(Row::DS402_AbortConnectionOptionCode, 7); // none either
  // The low byte 0xB6 is 1011 0110: bits 0 and 1 give 2 for the first combo, and bit 7 is set. The
  // check boxes begin at bit 6, hence the index 7 - 6 below.
  SetObjValue(Row::DS402_Working_Settings, 0x0000A0B6);
  SetObjValue(Row::DS402_FeedConstantFeed, 65536);
  // Zero shaft revolutions would be a division by zero in the position factor. The page has to
  // show 0 units per turn instead.
  SetObjValue(Row::DS402_FeedConstantShaftRevs, 0);
  SetObjValue(Row::DS402_VelocityFactorNum, 1);
  SetObjValue(Row::DS402_VelocityFactorDen, 1);
  SetObjValue(Row::Motor_Actual_Resolution, 0);
  SetObjValue(Row::Motor_SPR, 1600);
  // Taken before the widgets are filled, so the comparison catches a change made by the display as
  // well as one made by the collecting.
  const std::vector<int32_t> before = test::ObjValues();

  f.RefreshParameterPages();
  EXPECT_EQ(f.QSOC->currentIndex(), -1);
  EXPECT_EQ(f.SSC->currentText(), QStringLiteral("-2 - Encoder Used (#1)"));
  EXPECT_EQ(f.ACOC->currentIndex(), -1);
  EXPECT_EQ(f.DS402_WORKING_SETTINGS->text(), QStringLiteral("0000A0B6"));
  EXPECT_EQ(f.Ds402WsCombos[0]->currentIndex(), 2);
  EXPECT_TRUE(f.Ds402WsBoxes[7 - 6]->isChecked());
  // With both velocity factors at 1 and 1600 steps per turn, 1 RPM comes to 1600 / 60 = 26.67,
  // shown without its fraction as 26.
  EXPECT_EQ(f.LabelDS402Factors->text(), QStringLiteral("1 motor turn = 0 p.u., 1 RPM = 26 v.u."));
  EXPECT_EQ(PosUnitsPerTurn, 0);
  // The same object has an edit on the DS402 page and another on the PROFIdrive page, and a
  // refresh must fill both alike.
  EXPECT_EQ(f.PDriveFactorEditsW[0]->text(), FieldEdit("DS402_POSITION_ENC_RES_ENC")->text());

  f.CollectParameterPages();
  // The rows of these pages (the other pages have rules of their own).
  std::vector<int> rows = {Row::DS402_Working_Settings};
  for (const Ds402Field &d : Ds402Fields)
    rows.push_back(d.Row);
  for (const Ds301Line &l : Ds301Lines)
    rows.push_back(l.Row);
  for (const OptionCodeCombo &c : OptionCodeCombos)
    rows.push_back(c.Row);
  const std::vector<int32_t> after = test::ObjValues();
  // Compares row by row and names the object on failure. Rows without a matching combo item are
  // included, so an index of -1 must not be written back as a code.
  for (int r : rows)
    EXPECT_EQ(after[static_cast<size_t>(r)], before[static_cast<size_t>(r)]) << DrvObjTable[r].Name;

  // What the user types goes in, by the object's bytes.
  SetObjValue(Row::DS402_HomingMethod, 0x7F7F7FFF);
  // This object is shown and edited by its lowest byte: 0xFF reads as -1, and 35 (0x23) turns
  // 0x7F7F7FFF into 0x7F7F7F23 with the upper three bytes kept.
  f.ShowDS402Page();
  EXPECT_EQ(FieldEdit("DS402_HOMING_METHOD")->text(), QStringLiteral("-1"));
  FieldEdit("DS402_HOMING_METHOD")->setText(QStringLiteral("35"));
  // The cell is read as hexadecimal in either letter case, and the check is limited to the low
  // word of the object.
  SetValueCell(f.DS301_Grid, 1, QStringLiteral("1a2b"));
  f.CollectParameterPages();
  EXPECT_EQ(GetObjValue(Row::DS402_HomingMethod), 0x7F7F7F23);
  EXPECT_EQ(GetObjValue(Row::Drive_CANopen_Config) & 0xFFFF, 0x1A2B);

  // PROFIdrive configurations read the factor group from their own page.
  PDriveMode = 1;
  // The two edits of one object now disagree on purpose. With PDriveMode set, the 4000 typed here
  // must win over the 1 in the DS402 edit.
  f.PDriveFactorEditsW[0]->setText(QStringLiteral("4000"));
  FieldEdit("DS402_POSITION_ENC_RES_ENC")->setText(QStringLiteral("1"));
  f.CollectParameterPages();
  EXPECT_EQ(GetObjValue(Row::DS402_PositionEncoderRes_EI), 4000);
}

TEST_F(Ds402PagesForm, WorkingSettingsFollowTheUsersChangesOnly) {
  TForm1 &f = *Form1;
  // The upper half has no control on the page. Filling the page must leave it in the cache, since
  // setting widgets from code is not a change by the user.
  SetObjValue(Row::DS402_Working_Settings, static_cast<int32_t>(0xFFFF0000u));
  f.ShowDS402Page();
  EXPECT_EQ(GetObjValue(Row::DS402_Working_Settings), static_cast<int32_t>(0xFFFF0000u));
  // A click rebuilds the word from the controls, so the upper half goes and bit 15 alone remains:
  // 0xFFFF0000 becomes 0x8000.
  f.Ds402WsBoxes[15 - 6]->click();
  EXPECT_EQ(GetObjValue(Row::DS402_Working_Settings), 0x8000);
  EXPECT_EQ(f.DS402_WORKING_SETTINGS->text(), QStringLiteral("00008000"));
  // Nothing reaches the drive until its "&Send".
  Connect();
  // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so the
  // test emits it by hand. The second combo begins at bit 2: index 1 adds 4, and 0x8000 becomes
  // 0x8004.
  f.Ds402WsCombos[1]->setCurrentIndex(1);
  emit f.Ds402WsCombos[1]->activated(1);
  EXPECT_EQ(GetObjValue(Row::DS402_Working_Settings), 0x8004);
  EXPECT_TRUE(TunnelWrites().empty());
  f.BitBtnWriteSet->click();
  EXPECT_EQ(TunnelWrites(), std::vector<int>{Row::DS402_Working_Settings});
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_Working_Settings), 0x8004u);
}

TEST_F(Ds402PagesForm, GroupSendsWriteTheirObjectsInOrderAndStopAtTheFirstRefusal) {
  TForm1 &f = *Form1;
  // Not connected: nothing is read or written.
  FieldEdit("DS402_HOME_OFFSET")->setText(QStringLiteral("-77"));
  // The typed -77 must not even reach the cache while there is no connection. It stays in the edit
  // and is sent later by the same button, which the check of the home offset after the loop relies
  // on.
  f.findChild<QPushButton *>(QStringLiteral("BitBtn29"))->click();
  EXPECT_NE(GetObjValue(Row::DS402_HomeOffset), -77);
  messages_.clear(); // the request to connect

  Connect();
  struct Case {
    const char *Button;
    Ds402Group Group;
  };
  // Pairs each button with the group it has to send. Two of the buttons send the factor group.
  for (const Case &c : {Case{"BitBtn29", Ds402Group::Homing}, Case{"BitBtn31", Ds402Group::Position},
                        Case{"BitBtn32", Ds402Group::Velocity}, Case{"BitBtn34", Ds402Group::VlMode},
                        Case{"BitBtn37", Ds402Group::Interpolation},
                        Case{"BitBtn39", Ds402Group::Factors},
                        Case{"BitBtn43", Ds402Group::TouchProbe},
                        Case{"BitBtn49", Ds402Group::Factors}}) {
    SCOPED_TRACE(c.Button);
    // Cleared for each button, so that TunnelWrites() holds this send alone.
    link_.drive.ClearJournal();
    f.findChild<QPushButton *>(QString::fromLatin1(c.Button))->click();
    const std::span<const int> rows = Ds402SendRows(c.Group);
    // Compares order as well as content. A refused write would be missing from the left side, so
    // equality also means that the drive accepted the whole group.
    EXPECT_EQ(TunnelWrites(), std::vector<int>(rows.begin(), rows.end()));
  }
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_HomeOffset), static_cast<uint32_t>(-77));

  // The factor send shows the new factors.
  f.findChild<QLineEdit *>(QStringLiteral("DS402_FEED_CONSTANT_SHAFT"))->setText("2");
  f.findChild<QPushButton *>(QStringLiteral("BitBtn39"))->click();
  EXPECT_TRUE(f.LabelDS402Factors->text().startsWith(QStringLiteral("1 motor turn = 32768 p.u.")));

  // A refused object: one message, the objects after it not sent.
  link_.drive.ClearJournal();
  // Refuses function 16, the register write, for one object in the middle of the homing group. The
  // refused write is not in TunnelWrites(), so the list ends with the object before it, and a send
  // that carried on would show up as extra rows.
  Refuse(Row::DS402_HomingSpeedSFZ, 16);
  f.findChild<QPushButton *>(QStringLiteral("BitBtn29"))->click();
  EXPECT_EQ(TunnelWrites(), (std::vector<int>{Row::DS402_HomeOffset, Row::DS402_HomingMethod,
                                              Row::DS402_HomingSpeedSFS}));
  // An ASSERT, because the next line indexes messages_ and must not run when it is empty.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], QStringLiteral("Unable to write data!"));
}

TEST_F(Ds402PagesForm, TorqueSendWritesTargetAndWindow) {
  TForm1 &f = *Form1;
  Connect();
  FieldEdit("DS402_TARGET_TORQUE")->setText(QStringLiteral("-500"));
  FieldEdit("DS402_TORQUE_WINDOW")->setText(QStringLiteral("20"));
  FieldEdit("DS402_TORQUE_WINDOW_TIME")->setText(QStringLiteral("30"));
  f.findChild<QPushButton *>(QStringLiteral("BitBtn9"))->click();
  EXPECT_TRUE(messages_.empty());
  // -500 is sent as a 16-bit two's complement number: 0x10000 - 500 = 0xFE0C. The mask leaves out
  // the upper half of the stored value, and ObjValueAsInt below has to give the sign back.
  EXPECT_EQ(link_.drive.Objects().Get(Row::Target_Torque) & 0xFFFF, 0xFE0Cu);
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_Torque_Window), 20u);
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_Torque_Window_Time), 30u);
  EXPECT_EQ(ObjValueAsInt(Row::Target_Torque), -500);
}

TEST_F(Ds402PagesForm, OptionCodeButtonsWriteTheLeadingCode) {
  TForm1 &f = *Form1;
  Connect();
  // The number at the start of the item's text is written, not its index: item 2 carries code 6,
  // and item 3 of the sensor combo carries -3, which is 0xFFFD in 16 bits.
  f.QSOC->setCurrentIndex(2);
  f.OptionCodeButtons[OptQuickStop]->click();
  f.SSC->setCurrentIndex(3);
  f.OptionCodeButtons[OptSensorSelection]->click();
  EXPECT_TRUE(messages_.empty());
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_QuickStopOptionCode) & 0xFFFF, 6u);
  EXPECT_EQ(link_.drive.Objects().Get(Row::DS402_SensorSelectionCode) & 0xFFFF, 0xFFFDu);
  EXPECT_EQ(f.OptionCodeButtons[OptQuickStop]->toolTip(), QStringLiteral("Write new selection"));

  // Refused: said so, the combo and the cache back to what the drive holds.
  Refuse(Row::DS402_FaultReactionOptionCode, 16);
  // Gives the cache a known code to go back to. Item 2 is then chosen and refused, so an index or
  // a cached value other than 1 would show a choice the drive never took.
  SetObjValue(Row::DS402_FaultReactionOptionCode, 1);
  f.FROC->setCurrentIndex(2);
  f.OptionCodeButtons[OptFaultReaction]->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], QStringLiteral("Unable to write data!"));
  EXPECT_EQ(f.FROC->currentIndex(), 1);
  EXPECT_EQ(GetObjValue(Row::DS402_FaultReactionOptionCode), 1);
}

TEST_F(Ds402PagesForm, ReceivePdoSwitchNeverLooksAcceptedWhenNotTaken) {
  TForm1 &f = *Form1;
  // Disconnected: nothing reaches the drive and the box stays clear.
  f.DISABLE_RXPDO->setVisible(true);
  // A click toggles the box before the handler runs, so the handler has to clear it again when
  // nothing could be sent.
  f.DISABLE_RXPDO->click();
  EXPECT_FALSE(f.DISABLE_RXPDO->isChecked());
  messages_.clear(); // the request to connect

  Connect();
  // The poll ticking the box in code sends nothing.
  f.UpdateMoveEnableByRxPdo(true);
  // Ends with the box clear, so the next click is the one that disables the PDOs.
  f.UpdateMoveEnableByRxPdo(false);
  EXPECT_TRUE(link_.drive.Journal().empty());
  // The four COB-ID rows follow one another in the object table, which is why RX_PDO1_Cob_Id + i
  // reaches them all.
  for (int i = 0; i < 4; ++i)
    link_.drive.Objects().Set(Row::RX_PDO1_Cob_Id + i, 0x200u + static_cast<uint32_t>(i));
  link_.drive.Objects().Set(Row::Drive_CANopen_Config, 0xFFFF);
  f.DISABLE_RXPDO->click();
  EXPECT_TRUE(f.DISABLE_RXPDO->isChecked());
  EXPECT_TRUE(messages_.empty());
  // Bit 31 of a COB-ID marks the PDO as not valid in CANopen. The switch sets that bit and keeps
  // the identifier: 0x201 becomes 0x80000201.
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(link_.drive.Objects().Get(Row::RX_PDO1_Cob_Id + i), 0x80000200u + i);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Drive_CANopen_Config), 0u);

  // Enabling again with the third PDO refused: said so, the box stays ticked.
  Refuse(Row::RX_PDO1_Cob_Id + 2, 16);
  f.DISABLE_RXPDO->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_TRUE(f.DISABLE_RXPDO->isChecked());
  // The objects before the refusal stay enabled and are not rolled back, while the third keeps bit
  // 31. The ticked box therefore stands for "not all enabled again".
  EXPECT_EQ(link_.drive.Objects().Get(Row::RX_PDO1_Cob_Id), 0x200u);
  EXPECT_EQ(link_.drive.Objects().Get(Row::RX_PDO1_Cob_Id + 2), 0x80000202u);
}

TEST_F(Ds402PagesForm, LiveSubPagesThroughThePollsHook) {
  TForm1 &f = *Form1;
  Connect();
  ASSERT_TRUE(f.RefreshDS402PageHook);
  // Values are put straight into the simulated drive, past the form's cache, so they can reach the
  // widgets only through the hook's own reads.
  auto &store = link_.drive.Objects();
  store.Set(Row::Torque_Actual_Value, 0xFF9C); // -100
  store.Set(Row::Target_Torque, 0xFE0C);
  store.Set(Row::DS402_Torque_Window, 0xFFFF);
  sim::Fault missing;
  missing.kind = sim::Fault::Exception;
  missing.exceptionCode = 2;
  missing.count = -1;
  missing.row = Row::Torque_Demand;
  link_.drive.InjectFault(missing);
  EXPECT_FALSE(f.RefreshDS402PageHook(5)); // no lost link
  QWidget *torque = f.PageControlDS402->widget(5);
  // Looks the edit up inside the given page. The name must exist there, because the pointer is
  // used unchecked.
  auto text = [](QWidget *page, const char *name) {
    return page->findChild<QLineEdit *>(QString::fromLatin1(name))->text();
  };
  EXPECT_EQ(text(torque, "DS402_TORQUE_DEMAND"), QStringLiteral("????"));
  EXPECT_EQ(text(torque, "DS402_TORQUE_ACTUAL_VALUE"), QStringLiteral("-100"));
  EXPECT_EQ(text(torque, "DS402_TARGET_TORQUE_READ"), QStringLiteral("-500"));
  // The window is unsigned and 0xFFFF shows as 65535, whereas the torques above are signed and
  // 0xFF9C shows as -100.
  EXPECT_EQ(text(torque, "DS402_TORQUE_WINDOW_READ"), QStringLiteral("65535"));

  store.Set(Row::DS402_PositionActualValue, static_cast<uint32_t>(-123456));
  store.Set(Row::DS402_FollowingErrorActualValue, 17);
  EXPECT_FALSE(f.RefreshDS402PageHook(3));
  QWidget *pp = f.PageControlDS402->widget(3);
  EXPECT_EQ(text(pp, "DS402_POSITION_ACT_VALUE"), QStringLiteral("-123456"));
  EXPECT_EQ(text(pp, "DS402_FOLLOWING_ERR_ACTUAL"), QStringLiteral("17"));

  // Elsewhere a failed read is a lost link.
  link_.drive.ClearFaults();
  sim::Fault silent;
  // Here the drive gives no answer at all, unlike the exception above, and the hook has to return
  // true.
  silent.kind = sim::Fault::Silence;
  silent.count = -1;
  silent.row = Row::DS402_TouchProbeStatus;
  link_.drive.InjectFault(silent);
  EXPECT_TRUE(f.RefreshDS402PageHook(9));
}

TEST_F(Ds402PagesForm, ProfidriveWordsAndSensorSelection) {
  TForm1 &f = *Form1;
  Connect();
  ASSERT_TRUE(f.RefreshPDrivePageHook);
  auto &store = link_.drive.Objects();
  // 0x047F has bit 10 set and bit 7 clear, 0x8001 has bit 15 set and 0x0237 has bit 9 set. The
  // lamps checked below are indexed by these bit numbers.
  store.Set(Row::DS402_ControlWord, 0x047F);
  store.Set(Row::PDrive_Control_Word2, 0x8001);
  store.Set(Row::DS402_StatusWord, 0x0237);
  store.Set(Row::Drive_CANopen_Config, 0x0066); // telegram 102
  store.Set(Row::DS402_SensorSelectionCode, 0xFFFF);
  EXPECT_FALSE(f.RefreshPDrivePageHook(0));
  EXPECT_EQ(f.PDRIVE_CONTROL_WORD1->text(), QStringLiteral("047F"));
  EXPECT_EQ(f.PDRIVE_CONTROL_WORD2->text(), QStringLiteral("8001"));
  EXPECT_EQ(f.PDRIVE_STATUS_WORD1->text(), QStringLiteral("0237"));
  EXPECT_EQ(f.PDRIVE_TELEGRAM_SELECTION->text(), QStringLiteral("102"));
  EXPECT_TRUE(f.PdStw1[10]->State());
  EXPECT_FALSE(f.PdStw1[7]->State());
  EXPECT_TRUE(f.PdStw2[15]->State());
  EXPECT_TRUE(f.PdZsw1[9]->State());
  // The list position is the negated code: 0xFFFF is -1 and selects item 1, and item 3 is written
  // as 0xFFFD. The two sensor labels show for code -1 and are hidden for code 0.
  EXPECT_EQ(f.PDrive_Sensor->currentIndex(), 1);
  EXPECT_FALSE(f.LabelPDriveSensor->isHidden());
  EXPECT_FALSE(f.LabelPDriveSensorFC->isHidden());

  // While the list is open the selection stays; control word 2 missing
  // shows "????" and keeps its lamps.
  store.Set(Row::DS402_SensorSelectionCode, 0);
  sim::Fault missing;
  missing.kind = sim::Fault::Exception;
  missing.exceptionCode = 2;
  missing.count = -1;
  missing.row = Row::PDrive_Control_Word2;
  link_.drive.InjectFault(missing);
  // Between drop-down and close-up a poll must not move the selection under the user's mouse. The
  // drive already holds 0, yet index 1 stays until the first refresh after closing.
  f.PDrive_SensorDropDown();
  EXPECT_FALSE(f.RefreshPDrivePageHook(0));
  EXPECT_EQ(f.PDrive_Sensor->currentIndex(), 1);
  EXPECT_EQ(f.PDRIVE_CONTROL_WORD2->text(), QStringLiteral("????"));
  // Still lit from the earlier 0x8001, since a failed read brings no new bits to show.
  EXPECT_TRUE(f.PdStw2[15]->State());
  f.PDrive_SensorCloseUp();
  EXPECT_FALSE(f.RefreshPDrivePageHook(0));
  EXPECT_EQ(f.PDrive_Sensor->currentIndex(), 0);
  EXPECT_TRUE(f.LabelPDriveSensor->isHidden());
  EXPECT_FALSE(f.RefreshPDrivePageHook(1));

  // The user's choice is written; a refused one goes back.
  f.PDrive_Sensor->setCurrentIndex(3);
  emit f.PDrive_Sensor->activated(3);
  EXPECT_EQ(store.Get(Row::DS402_SensorSelectionCode) & 0xFFFF, 0xFFFDu);
  Refuse(Row::DS402_SensorSelectionCode, 16);
  f.PDrive_Sensor->setCurrentIndex(2);
  emit f.PDrive_Sensor->activated(2);
  ASSERT_EQ(messages_.size(), 1u);
  // Item 3 was the last choice the drive accepted, so that is where the list returns, after a
  // refusal and also without a connection.
  EXPECT_EQ(f.PDrive_Sensor->currentIndex(), 3);
  // Not connected: nothing sent, the list back as well.
  Connected = false;
  link_.drive.ClearJournal();
  f.PDrive_Sensor->setCurrentIndex(0);
  emit f.PDrive_Sensor->activated(0);
  EXPECT_EQ(f.PDrive_Sensor->currentIndex(), 3);
  EXPECT_TRUE(link_.drive.Journal().empty());
}

TEST_F(Ds402PagesForm, TouchProbeHintsShowWhileTheMouseIsOver) {
  TForm1 &f = *Form1;
  f.PageControlTabs->setCurrentWidget(f.TabDS402);
  f.PageControlDS402->setCurrentIndex(9);
  Pump();
  for (auto [field, picture] : {std::pair{"DS402_TP_FUNCTION", f.ImageTouchProbeFunc},
                                std::pair{"DS402_TP_STATUS", f.ImageTouchProbeStat}}) {
    SCOPED_TRACE(field);
    QWidget *e = f.findChild<QLineEdit *>(QString::fromLatin1(field));
    ASSERT_NE(e, nullptr);
    // isHidden() tests the picture's own flag, so the result does not depend on whether its
    // parents are on screen.
    EXPECT_TRUE(picture->isHidden());
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    // sendEvent delivers the event before it returns, so the picture can be checked at once
    // without pumping the event loop.
    QCoreApplication::sendEvent(e, &enter);
    EXPECT_FALSE(picture->isHidden());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(e, &leave);
    EXPECT_TRUE(picture->isHidden());
  }
}

// Each page as a picture, in English and Chinese, where TAVRIN_GRAB_DIR asks.
TEST_F(Ds402PagesForm, Pictures) {
  const QByteArray dir = qgetenv("TAVRIN_GRAB_DIR");
  if (dir.isEmpty())
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  TForm1 &f = *Form1;
  f.resize(1400, 1000);
  f.RefreshParameterPages();
  f.PageControlTabs->setCurrentWidget(f.TabDS402);
  for (int lang : {LangEnglish, LangChinese}) {
    Config.Language = lang;
    f.ApplyLanguage();
    Pump();
    for (int i = 0; i <= 9; ++i) {
      f.PageControlDS402->setCurrentIndex(i);
      // Lets the layout and painting of the new page finish before the picture is taken.
      Pump();
      f.grab().save(QDir(QString::fromLocal8Bit(dir))
                        .filePath(QStringLiteral("ds402_%1_%2.png").arg(lang).arg(i)));
    }
    f.ZRN_KV_SELECTION->setCurrentWidget(f.TabSheet2);
    TForm1::SetTabVisible(f.TabSheet2, true);
    Pump();
    f.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("ds301_%1.png").arg(lang)));
    // The tab has to be in the tab widget first, because QTabWidget ignores setCurrentWidget for a
    // page it does not hold.
    TForm1::SetTabVisible(f.TabProfiDrive, true);
    f.PageControlTabs->setCurrentWidget(f.TabProfiDrive);
    for (int i = 0; i < 2; ++i) {
      f.PageControlPDrive->setCurrentIndex(i);
      Pump();
      f.grab().save(QDir(QString::fromLocal8Bit(dir))
                        .filePath(QStringLiteral("pdrive_%1_%2.png").arg(lang).arg(i)));
    }
    // Back to the DS402 tab, or the next language's first pictures would show the PROFIdrive page.
    f.PageControlTabs->setCurrentWidget(f.TabDS402);
  }
  // Config is global, so the language is put back for tests that run later in the same process.
  Config.Language = LangEnglish;
  f.ApplyLanguage();
}

} // namespace
} // namespace tavrin
