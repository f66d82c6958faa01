// The telemetry window and the error history against the simulated drive
// over Modbus TCP: the pages filled, a failed step's message, the protected
// commands behind their masked boxes, the error list in both time modes.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "app/access_codes.h"
#include "control/error_history.h"
#include "control/ui/diag_form.h"
#include "control/ui/error_history_form.h"
#include "link/drive_ident.h"
#include "link/obj_rows.h"
#include "sim/telemetry_model.h"
#include "tests/support/drive_identity.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

// The fixture opens a link to the simulated drive and puts lambdas in place of the dialogs, so no
// modal box can stop a test. Both windows talk to the same drive and append to the same list of
// boxes. A test sets the drive's objects, answers through typed and answerOk, clicks, then
// compares fields and boxes.
class TelemetryFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(link.Open(2));
    // Caption and text are joined here, while the error window's hook keeps the text alone; the
    // expected strings of the two windows differ for that reason.
    diag.MessageHook = [this](const QString &text, const QString &caption, QMessageBox::Icon) {
      boxes.push_back(caption + ": " + text);
    };
    diag.InputHook = [this](const QString &caption, const QString &, bool &ok) {
      asked.push_back(caption);
      ok = answerOk;
      return typed;
    };
    diag.PauseHook = [](int) {};
    // The reset has a code of its own and the other kind of password falls to the resample code.
    // The comparison is the program's AccessCodeMatches, so the rules about letter case are tested
    // with it.
    diag.PasswordHook = [this](TDiag::Password which, const QString &t) {
      return AccessCodeMatches(t.toStdString(), which == TDiag::Password::TelemetryReset
                                                     ? codes.TelemetryResetPassword
                                                     : codes.ResamplePassword);
    };
    errors.MessageHook = [this](const QString &text, const QString &, QMessageBox::Icon) {
      boxes.push_back(text);
    };
  }
  // The field is dereferenced at once, so the name must be one the window has.
  QString F(const char *name) const { return diag.Field(name)->text(); }

  // Members are built in this order and destroyed in reverse: the identity scope stands before the
  // link and the windows are made, and outlives them.
  test::DriveIdentityScope identity;
  test::SimLink link;
  TDiag diag;
  TLista_Errori errors;
  AccessCodes codes;
  std::vector<QString> boxes, asked;
  QString typed;
  bool answerOk = true;
};

TEST_F(TelemetryFormTest, TheRefreshFillsThePages) {
  link.drive.Objects().Set(Row::Product_Code, 0xFFFFFFFFu);
  // The high half gives the first number and the low half the second: 0x0002 and 0x0005 become
  // "Mnt02 PCB05".
  link.drive.Objects().Set(Row::Revision_Number, 0x00020005);
  diag.BitBtn4Click();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(F("WORK_HH"), "25");
  EXPECT_EQ(F("WORK_HM"), "1");
  EXPECT_EQ(F("WORK_HS"), "1");
  EXPECT_EQ(F("BURN_H"), "2");
  EXPECT_EQ(F("MAX_TEMP"), "61");
  EXPECT_EQ(F("P0C"), "1");
  EXPECT_EQ(F("AL_W12"), "12");
  EXPECT_EQ(F("F7C"), "22");
  EXPECT_EQ(F("PCODE"), "FFFFFFFF");
  EXPECT_EQ(diag.PCODE_LAB->text(), "");
  EXPECT_EQ(diag.RNUM_LAB->text(), "Mnt02 PCB05");
  // The value 5 is binary 101, so the tooltip names bits 0 and 2.
  EXPECT_EQ(F("EESPI_DOM_ERR"), "00000005");
  EXPECT_EQ(diag.Field("EESPI_DOM_ERR")->toolTip(), "Bit #0 Bit #2 ");
  // The extension word continues the numbering at 32: its lowest bit is shown as 32 and its
  // highest, bit 31, as 63.
  EXPECT_EQ(diag.Field("EESPI_DOM_ERR_EXT")->toolTip(), "Bit #32 Bit #63 ");
  EXPECT_EQ(F("EESPI_WRITE_CNT"), "250000");
  // The expected ratio rests on whole hours. With the extra minute and second counted it would be
  // about 9993.
  EXPECT_EQ(F("WH_WC_RATIO"), "10000"); // 250000 writes in 25 hours
  EXPECT_EQ(F("SCI_RX_FAIL"), "7");
  EXPECT_EQ(F("ABS_ENC_FW_VERSION"), "1.2.3");
  EXPECT_EQ(F("ABS_ENC_DEVICE_ID_W2"), "ABCD12345678H");

  // The alarms fail: their message, and the later pages stay as they were.
  link.drive.InjectFault(test::Refusal(Row::Domain_Diagnostic_Alarms));
  // The revision changes together with the fault. Had the refresh gone on past the alarms, the
  // label would read "Mnt03 PCB01".
  link.drive.Objects().Set(Row::Revision_Number, 0x00030001);
  diag.BitBtn4Click();
  // Comparing the whole vector also proves that the failure gives one box, not one for each page
  // left.
  EXPECT_EQ(boxes, std::vector<QString>{"System Error: Unable to get alarms from drive!"});
  EXPECT_EQ(diag.RNUM_LAB->text(), "Mnt02 PCB05");
}

TEST_F(TelemetryFormTest, ProtectedCommandsAskForTheirPasswords) {
  typed = "plonk";
  diag.BitBtn13Click();
  EXPECT_EQ(asked.back(), "Enter Password");
  EXPECT_EQ(link.models.telemetry->TelemetryResets(), 1) << "any letter case";
  EXPECT_EQ(F("P0C"), "0") << "refreshed after the reset";

  // The first pass confirms a wrong text, the second cancels with the right one. Both must end in
  // the same message and leave the reset count at 1.
  for (bool ok : {true, false}) {
    answerOk = ok;
    typed = ok ? "PLUNK" : "PLONK"; // a cancelled box counts as wrong
    diag.BitBtn13Click();
    EXPECT_EQ(boxes.back(), "System Message: Wrong Password. Telemetry counter not cleared!");
  }
  EXPECT_EQ(link.models.telemetry->TelemetryResets(), 1);

  // Emptied so that the next check sees just this click. A cancelled box is silent for this
  // command, unlike the reset above.
  boxes.clear();
  answerOk = false;
  diag.BitBtn2Click();
  EXPECT_TRUE(boxes.empty()) << "cancelled: nothing";
  answerOk = true;
  typed = "wimblok";
  diag.BitBtn2Click();
  EXPECT_EQ(boxes.back(), "System Message: Wrong Password");
  // The object still being 0 shows that the wrong password stopped the command before the drive
  // was written.
  EXPECT_EQ(link.drive.Objects().Get(Row::Abs_Encoder_Config), 0u);
  typed = "WimBlock";
  diag.BitBtn2Click();
  EXPECT_EQ(link.drive.Objects().Get(Row::Abs_Encoder_Config), 0xFFFFFFFFu);
  // The accepted password is still in typed, so this click passes the check and fails at the
  // drive, which has its own message.
  link.drive.InjectFault(test::Refusal(Row::Abs_Encoder_Config));
  diag.BitBtn2Click();
  EXPECT_EQ(boxes.back(), "System Message: Unable to send command");

  // Magnetic encoder: the grid only after a complete read.
  link.models.telemetry->SetMagValue(0, static_cast<int16_t>(0xFFFE));
  diag.BitBtn1Click();
  EXPECT_EQ(diag.GridMagEnc->rowCount(), 128);
  EXPECT_EQ(diag.GridMagEnc->item(0, 1)->text(), "-2");
  EXPECT_EQ(diag.GridMagEnc->item(127, 0)->text(), "127");
}

TEST_F(TelemetryFormTest, ErrorHistoryInBothModesAndClear) {
  // Times are in seconds: 3600 is 1 h and 90000 is 25 h. The later record has the higher index and
  // is expected at the top of the list.
  link.models.telemetry->SetErrorRecord(link.drive, 0, 0x15, 3600);
  link.models.telemetry->SetErrorRecord(link.drive, 1, 0x90, 90000);
  errors.FormShow();
  EXPECT_EQ(errors.CURR_TIME->text(), "25h.1m.1s");
  ASSERT_EQ(errors.Lista->count(), 2);
  EXPECT_EQ(errors.Lista->item(0)->text(), "Undefined Error #90H !         at 25h.0m.0s");
  errors.REL_TIME->click();
  // Relative time is the record minus the drive's clock. The clock reads 25h.1m.1s, or 90061 s,
  // and 3600 - 90061 = -86461 s, which is -24h.1m.1s.
  EXPECT_EQ(errors.Lista->item(1)->text(), "THERMAL PROTECTION             at -24h.1m.1s");

  link.drive.InjectFault(test::Refusal(Row::Buffer_Errors));
  // Changing the time mode reads the drive again, so the injected fault shows up here. The old
  // lines must survive a failed read.
  errors.ABS_TIME->click();
  EXPECT_EQ(boxes, std::vector<QString>{"Unable to read buffer errors!"});
  EXPECT_EQ(errors.Lista->count(), 2) << "the list stays";
  // The refusal has to go before the clear below, which is expected to succeed and leave an empty
  // list.
  link.drive.ClearFaults();

  errors.BitBtn1->click();
  EXPECT_EQ(errors.Lista->count(), 0);
  EXPECT_EQ(link.models.telemetry->ErrorClears(), 1);
  link.drive.InjectFault(test::Refusal(Row::Buffer_Errors_Clear));
  errors.BitBtn1->click();
  EXPECT_EQ(boxes.back(), "Unable to clear buffer errors!");
}

// Not a check: the windows as pictures at their first and smallest sizes,
// for a look by eye when TAVRIN_GRAB_DIR is set.
TEST_F(TelemetryFormTest, GrabTheWindows) {
  const char *out = std::getenv("TAVRIN_GRAB_DIR");
  // Without the variable the test is skipped, so an ordinary run writes no pictures.
  if (!out)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString dir = QString::fromUtf8(out);
  link.drive.Objects().Set(Row::Product_Code, 0x06480001);
  link.drive.Objects().Set(Row::Revision_Number, 0x00020005);
  diag.show();
  // Pending show and layout events are handled before the size is taken and the pictures are made.
  QApplication::processEvents();
  diag.BitBtn1Click();
  // Kept to bring the window back to its first size after the small picture.
  const QSize first = diag.size();
  for (int tab = 0; tab < diag.PageControl1->count(); ++tab) {
    diag.PageControl1->setCurrentIndex(tab);
    QApplication::processEvents();
    // A failed save is recorded without ending the loop, so the other tabs are still grabbed.
    EXPECT_TRUE(diag.grab().save(dir + QStringLiteral("/diag_%1.png").arg(tab)));
  }
  diag.resize(diag.minimumSizeHint());
  diag.PageControl1->setCurrentIndex(5);
  QApplication::processEvents();
  EXPECT_TRUE(diag.grab().save(dir + "/diag_small.png"));
  diag.resize(first);

  link.models.telemetry->SetErrorRecord(link.drive, 0, 0x15, 3600);
  link.models.telemetry->SetErrorRecord(link.drive, 1, 0x1D, 7200);
  link.models.telemetry->SetErrorRecord(link.drive, 2, 0x90, 90000);
  errors.show();
  QApplication::processEvents();
  EXPECT_TRUE(errors.grab().save(dir + "/errors.png"));
  errors.resize(errors.minimumSizeHint());
  QApplication::processEvents();
  EXPECT_TRUE(errors.grab().save(dir + "/errors_small.png"));
}

} // namespace
} // namespace tavrin
