// The gear & impact, I/O and feedback pages of the main window with their
// dialogs: filled and collected with the other pages, the user's changes
// (combos, polarity dialog, advanced dialog, absolute-encoder form), and
// the handlers that talk to the simulated drive over Modbus TCP (mode
// change, encoder commands, calibration and its code, the status lamps).
// Writes pictures of the pages, in English and Chinese, to
// $TAVRIN_GRAB_DIR when that is set.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/access_codes.h"
#include "app/feedback_pages.h"
#include "app/gear_io_pages.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/ui/drive_io_cfg.h"
#include "app/ui/feedback_dialogs.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "common/ui/my_input_box.h"
#include "app/ui/main_form.h"
#include "app/ui/value_grid.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/feedback_model.h"
#include "tests/support/main_window_link.h"
#include "tests/support/obj_table.h"
#include "tests/support/grab.h"
#include "tests/support/typing.h"

namespace tavrin {
namespace {

void Activate(QComboBox *combo, int index) {
  // QComboBox emits activated for a choice by the user but not for setCurrentIndex. Both are
  // needed here, or handlers tied to activated would not run.
  combo->setCurrentIndex(index);
  emit combo->activated(index);
}

// Starts from a cache full of defaults and off line; a test that needs the drive calls Connect
// itself. Message boxes are answered by answer_ and their texts kept in boxes_, so tests check the
// count as well as the wording.
class ParameterPagesForm : public test::MainWindowLinkTest {
protected:
  void SetUp() override {
    StartWithModel(u"P3-1 CO", 0x300);
    // Without the timer, the traffic a test sees comes from the handlers it calls and not from a
    // background poll.
    Form1->Timer1->stop();
    Form1->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
      boxes_.push_back(text);
      return answer_;
    };
    SetAllObjValuesToDefault();
  }
  std::vector<int> WrittenRegs() const {
    std::vector<int> regs;
    // Writes the drive refused are left out, so an empty list means that no write took effect.
    for (const auto &e : link_.drive.Journal())
      if ((e.function == 6 || e.function == 16) && e.outcome == sim::Outcome::Replied)
        regs.push_back(e.reg);
    return regs;
  }
  std::vector<QString> boxes_;
  QMessageBox::StandardButton answer_ = QMessageBox::Ok;
};

// --- Gear & impact and I/O -------------------------------------------------------------

TEST_F(ParameterPagesForm, PagesFillAndCollectBackUnchanged) {
  TForm1 &f = *Form1;
  ASSERT_EQ(CkDirApplication, 0);
  // A 16-bit value with its sign bit set: 0xFE0C is 65036, and 65036 - 65536 gives the -500
  // expected in the grid.
  SetObjValue(Row::Analog_Speed_Min_Scale_mV, 0xFE0C);
  // Each input has its own hex digit, counted from the right: digit 3 holds 5 and digit 4 holds 6,
  // shown below as B0_In5 and B0_In6. As one number, 0x65210 is 414224.
  SetObjValue(Row::Drive_Inputs_Settings, 0x00065210);
  SetObjValue(Row::Impact_Source, 7); // no item
  // Has more digits than a short display would show, so a factor rounded in its cell would come
  // back from the collect as a different value.
  SetObjFloat(Row::Impact_Factor, 1.234567f);
  // The low byte 0x81 has bits 7 and 0 set; bit 7 is the one checked below as PolarityBoxes[3][7].
  SetObjValue(Row::B1_Digital_Outputs_Polarity, 0x3381);
  SetObjValue(Row::Feedback_Settings, 0x0345);
  SetObjValue(Row::Target_Torque, 0xFFFF);
  f.RefreshParameterPages();
  // Taken after the refresh, so the comparison covers what collecting alone does to the cache.
  const std::vector<int32_t> before = test::ObjValues();

  EXPECT_EQ(ValueCell(f.EG_Grid, 8), QStringLiteral("-500"));
  // The value 7 matches no item, so the cell stays empty. The comparison below still expects 7 in
  // the cache: collecting an empty cell must not turn it into another number.
  EXPECT_EQ(ValueCell(f.EG_Grid, 15), QString());
  EXPECT_EQ(f.InputCombos[3]->currentText(), QStringLiteral("B0_In5"));
  EXPECT_EQ(f.InputCombos[4]->currentText(), QStringLiteral("B0_In6"));
  EXPECT_EQ(f.DIS_VALUE->text(), QStringLiteral("414224 (00065210H)"));
  EXPECT_EQ(ValueCell(f.FDB_Grid, 24), QStringLiteral("-1"));
  EXPECT_EQ(f.FDBSET_VALUE->title(), QStringLiteral("Feedback Settings (0345H)"));
  EXPECT_EQ(f.FDB_CTRL->currentText(), QStringLiteral("Torque Control"));
  EXPECT_TRUE(f.FDB_SET_ERR->isHidden());
  EXPECT_FALSE(f.FDB_SET_T_SPEED_EN->isHidden());
  EXPECT_EQ(f.FDB_TYPE->currentIndex(), 5);
  ASSERT_NE(Drive_IO_Cfg, nullptr);
  EXPECT_TRUE(Drive_IO_Cfg->PolarityBoxes[3][7]->isChecked());

  f.CollectParameterPages();
  const std::vector<int32_t> after = test::ObjValues();
  for (size_t r = 0; r < before.size(); ++r) {
    // The motor page marks the motor type it writes (its own rule).
    if (r == static_cast<size_t>(Row::Motor_Type))
      continue;
    if (before[r] != after[r]) {
      // Goes on after a difference, so one run names every object that changed, with both values
      // in hex.
      ADD_FAILURE() << DrvObjTable[r].Name << " " << std::hex << before[r] << " -> " << after[r];
    }
  }
}

TEST_F(ParameterPagesForm, InputCombosKeepTheSummariesCurrentWithoutSending) {
  TForm1 &f = *Form1;
  f.RefreshParameterPages();
  // Connected on purpose: a write would now be possible, so the empty list at the end shows that
  // these combos touch just the cache and the summaries.
  Connect();
  Activate(f.LevelCombos[3], 3); // trigger start on rising edge: bits 3 and 11
  Activate(f.LevelCombos[4], 2); // trigger stop on falling edge: bit 12 only
  // Item 1 sets the input's low bit, item 2 the bit eight places higher, item 3 both. Together:
  // 0x0008 + 0x0800 + 0x1000 + 0x0001 = 0x1809, which is 6153.
  Activate(f.LevelCombos[0], 1);
  EXPECT_EQ(f.DIL_VALUE->text(), QStringLiteral("6153 (1809H)"));
  // Position and input number differ: item 6 stands for 7, which lands in hex digit 3 and gives
  // 00017210H, 94736. Code that stored the item index would write 6 there.
  Activate(f.InputCombos[3], 6); // B0_In7
  EXPECT_EQ(f.DIS_VALUE->text(), QStringLiteral("94736 (00017210H)"));
  EXPECT_EQ(f.InputCombos[3]->count(), 7); // rebuilt without input 4
  EXPECT_TRUE(WrittenRegs().empty());
}

TEST_F(ParameterPagesForm, PolarityDialogOkStoresAndCancelKeeps) {
  TForm1 &f = *Form1;
  SetObjValue(Row::B0_Digital_Inputs_Polarity, 0x1200);
  f.RefreshParameterPages();
  // An edit of the I/O grid made before the dialog is not lost by it.
  SetValueCell(f.IO_Grid, 11, QStringLiteral("77"));
  // The hook runs in place of the dialog's own event loop. The button click sets the result, and
  // the hook hands it back as the dialog would.
  f.ModalDialogHook = [](QDialog *d) {
    auto *io = static_cast<TDrive_IO_Cfg *>(d);
    io->PolarityBoxes[0][2]->setChecked(true);
    io->PolarityBoxes[2][0]->setChecked(true);
    io->BitBtn1->click(); // Cancel
    return d->result();
  };
  f.BitBtn26Click();
  EXPECT_EQ(GetObjValue(Row::B0_Digital_Inputs_Polarity), 0x1200);
  EXPECT_EQ(GetObjValue(Row::B0_Digital_Outputs_Polarity), 0);
  // The same dialog object is used again next time, so a cancelled tick has to be taken back, or
  // the next OK would store it.
  EXPECT_FALSE(Drive_IO_Cfg->PolarityBoxes[0][2]->isChecked());
  EXPECT_EQ(ValueCell(f.IO_Grid, 11), QStringLiteral("77"));
  // The grid edit went into the cache even though the dialog was cancelled: the page is collected
  // independently of the dialog's answer.
  EXPECT_EQ(GetObjValue(Row::ClockOut_Prescaler), 77);

  f.ModalDialogHook = [](QDialog *d) {
    auto *io = static_cast<TDrive_IO_Cfg *>(d);
    io->PolarityBoxes[0][2]->setChecked(true);
    io->PolarityBoxes[3][7]->setChecked(true);
    io->BitBtn2->click(); // OK
    return d->result();
  };
  f.BitBtn26Click();
  // Bit 2 is added to the old word, 0x1200 + 0x0004 = 0x1204, so the bits that were already set
  // survive. Box 7 of the last group gives 1 << 7 = 0x80.
  EXPECT_EQ(GetObjValue(Row::B0_Digital_Inputs_Polarity), 0x1204);
  EXPECT_EQ(GetObjValue(Row::B1_Digital_Outputs_Polarity), 0x80);
  EXPECT_TRUE(Drive_IO_Cfg->PolarityBoxes[0][2]->isChecked());
}

TEST_F(ParameterPagesForm, ImpactFactorCommaIsCorrectedInTheCell) {
  TForm1 &f = *Form1;
  f.RefreshParameterPages();
  // A decimal comma is accepted as input, but the cell is rewritten with a point, so the text
  // shown and the number stored agree.
  SetValueCell(f.EG_Grid, 13, QStringLiteral("1,5"));
  f.CollectParameterPages();
  EXPECT_EQ(ValueCell(f.EG_Grid, 13), QStringLiteral("1.5"));
  EXPECT_FLOAT_EQ(GetObjFloat(Row::Impact_Factor), 1.5f);
}

// --- Feedback page ---------------------------------------------------------------------

TEST_F(ParameterPagesForm, SettingsControlsFollowEachOther) {
  TForm1 &f = *Form1;
  SetObjValue(Row::Feedback_Settings, 0x0001);
  f.RefreshParameterPages();
  // Mode 1 becomes 5, and the controls follow it: the error choice disappears and the torque speed
  // switch takes its place.
  Activate(f.FDB_CTRL, FdbTorque);
  EXPECT_EQ(GetObjValue(Row::Feedback_Settings), 5);
  EXPECT_TRUE(f.FDB_SET_ERR->isHidden());
  EXPECT_FALSE(f.FDB_SET_T_SPEED_EN->isHidden());
  // The switch is bit 13, so 0x0005 becomes 0x2005 and the mode digit is left alone.
  f.FDB_SET_T_SPEED_EN->click();
  EXPECT_EQ(f.FDBSET_VALUE->title(), QStringLiteral("Feedback Settings (2005H)"));
  Activate(f.FDB_CTRL, FdbVelocity);
  Activate(f.FDB_SET_ERR, 1);
  Activate(f.FDBSET_SENS, 3);
  // The word is built in parts: bit 13 stays from the earlier click, sensor item 3 gives 0x0300,
  // and velocity control with the second error choice is mode 4. The type combo must end on the
  // same 4.
  EXPECT_EQ(GetObjValue(Row::Feedback_Settings), 0x2304);
  EXPECT_EQ(f.FDB_TYPE->currentIndex(), 4);
}

TEST_F(ParameterPagesForm, LoopTypeChangeWritesOrRestores) {
  TForm1 &f = *Form1;
  Connect();
  // The same word is given to the drive and to the cache, so the later difference between them is
  // made by the test alone.
  link_.drive.Objects().Set(Row::Feedback_Settings, 0x0301);
  SetObjValue(Row::Feedback_Settings, 0x0301);
  f.RefreshParameterPages();
  Activate(f.FDB_TYPE, 3);
  // Just the mode digit changes from 1 to 3; the sensor part 0x0300 goes back to the drive as it
  // was.
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Settings), 0x0303u);
  EXPECT_EQ(GetObjValue(Row::Feedback_Settings), 0x0303);
  EXPECT_EQ(f.FDB_CTRL->currentIndex(), FdbVelocity);
  EXPECT_TRUE(boxes_.empty());

  Refuse(Row::Feedback_Settings, 16);
  // The cache still holds mode 3 and the user picked 6, so a combo that ends on 2 can only have
  // got it by reading the drive again after the failed write.
  link_.drive.Objects().Set(Row::Feedback_Settings, 0x0302); // changed at the drive
  Activate(f.FDB_TYPE, 6);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Settings), 0x0302u);
  EXPECT_EQ(f.FDB_TYPE->currentIndex(), 2); // back to what the drive holds
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0], QStringLiteral("Unable to write data!"));
}

TEST_F(ParameterPagesForm, StatusLampsFollowThePollAndAFailedReadIsNoAllClear) {
  TForm1 &f = *Form1;
  Connect();
  // 0x0202 has bits 1 and 9 set, and each lamp shows the bit of its own index, so lamps 1 and 9
  // must be on and lamp 0 off.
  link_.drive.Objects().Set(Row::Feedback_Status, 0x0202);
  link_.drive.Objects().Set(Row::Feedback_Calibration_Phase, 0xFF);
  // Calling an empty std::function would throw, so the poll's hook is checked before it is used.
  ASSERT_TRUE(f.RefreshFeedbackStatusHook);
  EXPECT_FALSE(f.RefreshFeedbackStatusHook());
  EXPECT_TRUE(f.FdbStatusLeds[1]->State());
  EXPECT_TRUE(f.FdbStatusLeds[9]->State());
  EXPECT_FALSE(f.FdbStatusLeds[0]->State());
  // The phase is shown as a signed number: 0xFF appears as -1, not as 255.
  EXPECT_EQ(f.FDB_CALIB_PHASE->text(), QStringLiteral("-1"));
  const QColor normalOff = f.FdbStatusLeds[0]->OffColor();

  Refuse(Row::Feedback_Status);
  // The result is false here and after a good read too, so it does not tell whether the read
  // worked. The lamps' colour does.
  EXPECT_FALSE(f.RefreshFeedbackStatus());
  for (TLed *lamp : f.FdbStatusLeds)
    EXPECT_NE(lamp->OffColor(), normalOff); // unknown, not "all off"
  link_.drive.ClearFaults();
  // The next good read must bring back the normal off colour, or the lamps would go on looking
  // unknown.
  EXPECT_FALSE(f.RefreshFeedbackStatus());
  EXPECT_EQ(f.FdbStatusLeds[0]->OffColor(), normalOff);
  EXPECT_TRUE(f.FdbStatusLeds[1]->State());
}

TEST_F(ParameterPagesForm, CalibrationAsksForTheCodeInTheMaskedBox) {
  TForm1 &f = *Form1;
  Connect();
  std::vector<QString> defaults;
  QString typed;
  bool ok = true;
  // Caption, prompt and default are checked on each call. The answer and the OK flag are captured
  // by reference, so the steps below change them without a new hook.
  f.MaskedInputHook = [&](const QString &caption, const QString &prompt, const QString &def,
                          bool &okOut) {
    EXPECT_EQ(caption, QStringLiteral("System Request"));
    EXPECT_EQ(prompt, QStringLiteral("Calibration Code"));
    defaults.push_back(def);
    okOut = ok;
    return typed;
  };
  answer_ = QMessageBox::No; // the warning refused: no code asked
  f.ButtonFdbCalibClick();
  EXPECT_TRUE(defaults.empty());
  ASSERT_EQ(boxes_.size(), 1u);

  answer_ = QMessageBox::Yes;
  typed = QStringLiteral("999");
  f.ButtonFdbCalibClick();
  // One box from the refused warning, then the warning again and the wrong-code message: three in
  // all.
  ASSERT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(boxes_[2], QStringLiteral("Wrong Calibration Code!"));
  EXPECT_EQ(link_.models.feedback->Calibrations(), 0);

  // Asked once only; the last code is the default; the right code starts it.
  typed = QString::fromStdString(GetAccessCodes().CalibrationCode);
  f.ButtonFdbCalibClick();
  // Still three: once answered with Yes, the warning is not repeated, and a correct code gives no
  // message.
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults[0], QString());
  // Even a wrong code is offered again the next time; on the first request the box was empty.
  EXPECT_EQ(defaults[1], QStringLiteral("999"));

  // Cancel and an empty answer do nothing.
  ok = false;
  f.ButtonFdbCalibClick();
  ok = true;
  typed.clear();
  f.MaskedInputHook = [&](const QString &, const QString &, const QString &, bool &okOut) {
    okOut = true;
    return QString();
  };
  f.ButtonFdbCalibClick();
  EXPECT_EQ(boxes_.size(), 3u);
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);

  // The drive refuses the command.
  f.MaskedInputHook = [&](const QString &, const QString &, const QString &, bool &okOut) {
    okOut = true;
    return QString::fromStdString(GetAccessCodes().CalibrationCode);
  };
  // The code is accepted and the command itself is refused, so the message speaks of the
  // calibration and not of the code.
  Refuse(Row::Direct_CMD_CMD);
  f.ButtonFdbCalibClick();
  ASSERT_EQ(boxes_.size(), 4u);
  EXPECT_EQ(boxes_[3], QStringLiteral("Unable to perform calibration!"));
}

// The real masked box answers an emptied edit with its default, the code
// typed last: that must not start the calibration again.
TEST_F(ParameterPagesForm, AnEmptiedCodeBoxDoesNotCalibrateAgain) {
  TForm1 &f = *Form1;
  Connect();
  answer_ = QMessageBox::Yes;
  const QString code = QString::fromStdString(GetAccessCodes().CalibrationCode);
  QString offered;
  auto answerWith = [&](const QString &typed) {
    // Set up before the click, because ButtonFdbCalibClick does not return until the modal box is
    // closed. The text is captured by value: the callback runs after answerWith has returned, when
    // a temporary passed to it is gone. The other captures live as long as the test.
    test::WhenModal([&, typed](QWidget *w) {
      auto *box = qobject_cast<TMyInputBox *>(w);
      ASSERT_NE(box, nullptr);
      // Read before the edit is cleared, since this is the default the box offered.
      offered = box->TntEdit1->text();
      test::GrabIfAsked(box, QStringLiteral("calibration_code_box"));
      box->TntEdit1->clear();
      test::TypeText(box->TntEdit1, typed);
      box->TntBitBtn1->click();
    });
  };
  answerWith(code);
  f.ButtonFdbCalibClick();
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
  answerWith(QString());
  // The box gives back its default, which is the correct code, so a caller that looked at the
  // returned text alone would start a second calibration.
  f.ButtonFdbCalibClick();
  EXPECT_EQ(offered, code);
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
  EXPECT_EQ(boxes_.size(), 1u); // the warning asked once, and no message
  answerWith(QString());
  f.ButtonFdbCalibClick();
  EXPECT_EQ(offered, code); // the last code is still offered
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
}

TEST_F(ParameterPagesForm, CalibrationOnPlcMasterNeedsTheRxPdoOff) {
  TForm1 &f = *Form1;
  Connect();
  // In this mode the Yes/No warning is replaced by a condition: RxPDO must be switched off first.
  // With the box unchecked, the handler stops before it asks for the code.
  PDriveMode = 1;
  bool asked = false;
  f.MaskedInputHook = [&](const QString &, const QString &, const QString &, bool &ok) {
    asked = true;
    ok = true;
    return QString::fromStdString(GetAccessCodes().CalibrationCode);
  };
  f.DISABLE_RXPDO->setChecked(false);
  f.ButtonFdbCalibClick();
  EXPECT_FALSE(asked);
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_TRUE(boxes_[0].startsWith(QStringLiteral("To perform the feedback calibration the you")));
  f.DISABLE_RXPDO->setChecked(true);
  f.ButtonFdbCalibClick();
  EXPECT_TRUE(asked);
  EXPECT_EQ(boxes_.size(), 1u); // no Yes/No warning here
  EXPECT_EQ(link_.models.feedback->Calibrations(), 1);
}

TEST_F(ParameterPagesForm, AbsEncoderFormEditsTheConfigWord) {
  TForm1 &f = *Form1;
  f.RefreshParameterPages();
  // This edit is pending in the grid when the form opens. It has to reach the cache first, or
  // refilling the page after the dialog would throw it away.
  SetValueCell(f.IO_Grid, 1, QStringLiteral("9")); // collected first
  f.ModalDialogHook = [](QDialog *d) {
    auto *b = static_cast<TFormBiSSCfg *>(d);
    EXPECT_EQ(b->BISS_SPEED->text(), QStringLiteral("0"));
    b->BISS_ST_RES->setText(QStringLiteral("13"));
    b->BISS_MT_RES->setText(QStringLiteral("12"));
    b->BISS_SPEED->setText(QStringLiteral("2000"));
    b->BISS_ENC_TYPE->setCurrentIndex(1);
    // The hook's return value decides, so the fields are set directly and no button is clicked.
    return int(QDialog::Accepted);
  };
  f.BitBtn27Click();
  // The fields are packed from the right: 13 is 0x0D, 12 is 0x0C in the next byte, 2000 is 0x7D0
  // from bit 16 and type 1 is bit 28. Together they make 0x17D00C0D.
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Abs_Encoder_Config)), 0x17D00C0Du);
  EXPECT_EQ(ValueCell(f.IO_Grid, 17), QStringLiteral("17D00C0D"));
  EXPECT_EQ(GetObjValue(Row::Analog_In_0_K_Filter), 9);
  f.ModalDialogHook = [](QDialog *d) {
    static_cast<TFormBiSSCfg *>(d)->BISS_SPEED->setText(QStringLiteral("800"));
    return int(QDialog::Rejected);
  };
  // The form was changed to 800 and then rejected, so the word must keep the 2000 stored before.
  f.BitBtn27Click();
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(Row::Abs_Encoder_Config)), 0x17D00C0Du);
}

TEST_F(ParameterPagesForm, EncoderCommandsValidateAndReportRefusals) {
  TForm1 &f = *Form1;
  Connect();
  f.ABS_SET_POSITION->setText(QStringLiteral("12x"));
  f.ABS_ENC_SET_POSClick();
  EXPECT_TRUE(WrittenRegs().empty()); // nothing written for a bad entry
  ASSERT_EQ(boxes_.size(), 1u);

  f.ABS_SET_POSITION->setText(QStringLiteral("-4000"));
  f.ABS_ENC_SET_POSClick();
  // The sign survives the trip through the registers: the drive's model receives -4000 and not a
  // large positive number.
  EXPECT_EQ(link_.models.feedback->LastNewPosition(), -4000);
  EXPECT_EQ(boxes_.size(), 1u);

  Refuse(Row::Direct_CMD_Par1);
  // The successful command above left its writes in the journal; without clearing them the next
  // check would count them.
  link_.drive.ClearJournal();
  f.ABS_ENC_GET_POSClick();
  // The parameter is refused and nothing is written after it: the command must not go out with a
  // parameter the drive did not take.
  EXPECT_TRUE(WrittenRegs().empty());
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], QStringLiteral("Unable to send command!"));

  link_.drive.ClearFaults();
  link_.drive.Objects().Set(Row::Abs_Encoder_RxErr, 5);
  const QPointF at(2, 2);
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, f.ABS_ENC_RXERR->mapToGlobal(at),
                  Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  // A double-click on the error counter clears it in the drive, from 5 to 0.
  QCoreApplication::sendEvent(f.ABS_ENC_RXERR, &dbl);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Abs_Encoder_RxErr), 0u);
}

TEST_F(ParameterPagesForm, GainEditOnTheScopeTabIsNotUndoneByTheGrid) {
  TForm1 &f = *Form1;
  Connect();
  f.RefreshParameterPages();
  f.ValueInputHook = [](const QString &, const QString &, const QString &, bool &ok) {
    ok = true;
    return QStringLiteral("12345");
  };
  f.EditFeedbackGain(f.FeedbackParamFields[0], Row::Feedback_Position_Error_Limit);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Position_Error_Limit), 12345u);
  // The gain is also shown in the feedback grid. If this cell kept its old text, the collect below
  // would put the old value back into the cache.
  EXPECT_EQ(ValueCell(f.FDB_Grid, 16), QStringLiteral("12345"));
  f.CollectParameterPages();
  EXPECT_EQ(GetObjValue(Row::Feedback_Position_Error_Limit), 12345);
}

// --- Feedback dialogs -------------------------------------------------------------------

TEST_F(ParameterPagesForm, AdvancedDialogStoresOnCloseAndRefreshesThePage) {
  TForm1 &f = *Form1;
  SetObjValue(Row::Feedback_Settings, 0x0041); // mode 1 with the feed-forward switch
  f.RefreshParameterPages();
  f.ModalDialogHook = [](QDialog *d) {
    auto *a = static_cast<TFormAdvFdb *>(d);
    a->show();
    EXPECT_EQ(a->FDBSET_TYPE->currentIndex(), 1);
    EXPECT_TRUE(a->WS_MFEA->isHidden());
    // Index and mode are not the same number: the first item stores mode 1.
    a->FDBSET_TYPE->setCurrentIndex(0); // stores mode 1
    a->FDBSET_SENS->setCurrentIndex(2);
    a->FDB_ABS_CALIB->setChecked(true);
    // Closing the window stores the settings; no OK button is involved.
    a->close();
    return a->result();
  };
  f.ButtonFdbAdvClick();
  // 0x4000 for the absolute calibration, 0x0200 for sensor item 2, the old 0x0040 and mode 1 add
  // up to 0x4241. The feed-forward switch has to survive although the dialog did not touch it.
  EXPECT_EQ(GetObjValue(Row::Feedback_Settings), 0x4241);
  EXPECT_EQ(f.FDBSET_SENS->currentIndex(), 2);
  EXPECT_EQ(f.FDB_ABS_CALIB->currentIndex(), 1);
}

TEST_F(ParameterPagesForm, SchematicEditorsCacheAndWriteAtOnce) {
  TForm1 &f = *Form1;
  ASSERT_NE(FormFdbGain, nullptr);
  QString typed;
  f.ValueInputHook = [&](const QString &, const QString &, const QString &, bool &ok) {
    ok = true;
    return typed;
  };
  // Off line: the cache only.
  typed = QStringLiteral("1f4h");
  FormFdbGain->Region(QStringLiteral("FDB_KP"))->click();
  EXPECT_EQ(GetObjValue(Row::Feedback_Kp), 500);
  EXPECT_EQ(f.findChild<QLineEdit *>(QStringLiteral("FDB_KP"))->text(), QStringLiteral("500"));

  Connect();
  typed = QStringLiteral("3"); // only the lowest bit counts
  FormFdbGain->Region(QStringLiteral("FDB_SWITCH_KFF"))->click();
  // 3 & 1 is 1, which sets the switch at bit 6, 0x40. On line, the cache and the drive must both
  // have it.
  EXPECT_EQ(GetObjValue(Row::Feedback_Settings) & 0x40, 0x40);
  EXPECT_EQ(link_.drive.Objects().Get(Row::Feedback_Settings) & 0x40, 0x40u);

  typed = QStringLiteral("2.5"); // no real number for an integer gain
  FormFdbGain->Region(QStringLiteral("FDB_TRQ_KV"))->click();
  // This test has not set Kv before, so 80000 is the default from the setup and shows that the
  // refused text changed nothing.
  EXPECT_EQ(GetObjValue(Row::Feedback_Kv), 80000);
  ASSERT_EQ(boxes_.size(), 1u);

  Refuse(Row::Feedback_Ki_Limit);
  // On line the cache follows the drive: a refused write must leave the held value, or the page
  // would show a limit the drive does not use.
  const int32_t heldKiLimit = GetObjValue(Row::Feedback_Ki_Limit);
  typed = QStringLiteral("1234");
  FormFdbGain->Region(QStringLiteral("FDB_KI_LIMIT"))->click();
  EXPECT_EQ(GetObjValue(Row::Feedback_Ki_Limit), heldKiLimit); // the drive refused it
  ASSERT_EQ(boxes_.size(), 2u);
  EXPECT_EQ(boxes_[1], QStringLiteral("Unable to write data!"));
}

// Not a check: pictures of the pages for a look by eye.
TEST_F(ParameterPagesForm, GrabThePages) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  TForm1 &f = *Form1;
  f.resize(1400, 900);
  SetObjValue(Row::Feedback_Settings, 0x2305);
  f.RefreshParameterPages();
  const QString out = QString::fromUtf8(dir);
  for (int language : {LangEnglish, LangChinese}) {
    SelectLanguage(language);
    ApplyLanguageTo(&f);
    const QString tag = language == LangEnglish ? QStringLiteral("en") : QStringLiteral("zh");
    for (QWidget *page : {f.TabSheet7, f.TabSheet8, f.TabSheet3}) {
      f.ZRN_KV_SELECTION->setCurrentWidget(page);
      test::Pump();
      EXPECT_TRUE(page->grab().save(out + "/" + page->objectName() + "_" + tag + ".png"));
    }
    f.PageControlTabs->setCurrentWidget(f.TabFeedback);
    test::Pump();
    EXPECT_TRUE(f.TabFeedback->grab().save(out + "/TabFeedback_" + tag + ".png"));
    // Each dialog is a window of its own and is given the language separately from the main form.
    for (QDialog *d : std::initializer_list<QDialog *>{Drive_IO_Cfg, FormAdvFdb, FormFdbGain,
                                                       FormBiSSCfg}) {
      ApplyLanguageTo(d);
      d->show();
      test::Pump();
      EXPECT_TRUE(d->grab().save(out + "/" + d->objectName() + "_" + tag + ".png"));
      d->hide();
    }
  }
  // The language is global and outlives the fixture, so English is put back for the tests that run
  // after this one.
  SelectLanguage(LangEnglish);
  ApplyLanguageTo(&f);
}

} // namespace
} // namespace tavrin
