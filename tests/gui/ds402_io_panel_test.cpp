// The CiA 402 panel and the I/O panel of the main window against the
// simulated drive over Modbus TCP: lamps after a refresh, the command
// sequences as the drive received them, output toggles.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include "common/model_adaptation.h"
#include "common/ui/led.h"
#include "control/cia402.h"
#include "control/io_panel.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "sim/cia402_model.h"
#include "sim/io_model.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

using namespace cia402;
using S = sim::Cia402Model::State;

// Joins the main window to a simulated drive that is open and on line before a test body starts.
// Message boxes are answered with Ok and their texts gathered in messages_, so a test can tell a
// refusal from silent success. Tests set the drive's state through link_, call the form's refresh
// or click handlers, and then compare the widgets, the models and the journal. The refresh calls
// return true on failure.
class Ds402IoPanel : public test::MainWindowTest {
protected:
  void SetUp() override {
    StartWithModel(u"P1808-1 CO", 0x380);
    Form1->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon,
                                   QMessageBox::StandardButtons) {
      messages_.push_back(text);
      return QMessageBox::Ok;
    };
    ASSERT_TRUE(link_.Open(2));
    GoOnLine();
  }
  // Connected is a global and would otherwise still say on line in the next test.
  void TearDown() override { Connected = false; }

  // The control-word values the drive received, with their times (µs).
  std::vector<std::pair<uint16_t, int64_t>> ControlWrites() const {
    // Takes the last value of an entry because the 16-bit control word sits in the final register.
    // Entries without values are skipped, as back() on an empty vector is undefined.
    std::vector<std::pair<uint16_t, int64_t>> out;
    for (const sim::JournalEntry &e : link_.drive.Journal())
      if (e.index == 0x6040 && e.sub == 0 && !e.values.empty())
        out.emplace_back(e.values.back(), e.timeUs);
    return out;
  }
  static bool Lime(QLineEdit *e) {
    return e->palette().color(QPalette::Base) == QColor(0x00, 0xFF, 0x00);
  }
  // Adds each bool as 0 or 1. A result of 1 proves that the box of the former state went dark,
  // which a look at the new box alone would miss.
  int LimeBoxes() const {
    int n = 0;
    for (QLineEdit *e : Form1->Ds402StateEdits)
      n += Lime(e);
    return n;
  }

  test::SimLink link_;
  std::vector<QString> messages_;
};

TEST_F(Ds402IoPanel, RefreshLightsTheDrivesState) {
  TForm1 &f = *Form1;
  ASSERT_EQ(f.PageControlDS402->widget(0), f.TabSheet10);
  EXPECT_EQ(f.Ds402StateIndex, -1);
  // Bit 9 is set before SetState, which adds the state's bits and leaves this one alone: 0x0200 |
  // 0x0027 gives the 0227H expected in the title.
  link_.drive.Objects().Set(Row::DS402_StatusWord, 0x0200); // remote
  link_.models.cia402->SetState(S::OperationEnable);
  link_.drive.Objects().Set(Row::DS402_ControlWord, 0x000F);
  // The mode is a signed byte, so 0xFF is -1 and the display must read "-1 - fsc", not 255.
  link_.drive.Objects().Set(Row::DS402_ModesOfOperationDisplay, 0xFF);
  ASSERT_TRUE(f.RefreshDS402PageHook);
  EXPECT_FALSE(f.RefreshDS402PageHook(0));

  EXPECT_EQ(f.DS402_STATE->text(), QStringLiteral("Operation Enable"));
  EXPECT_EQ(f.Ds402StateIndex, 5);
  EXPECT_TRUE(Lime(f.Ds402StateEdits[5]));
  EXPECT_EQ(LimeBoxes(), 1);
  EXPECT_EQ(f.GroupBoxSW->title(), QStringLiteral("6041h.0 - Status Word (0227H)"));
  EXPECT_EQ(f.GroupBoxCW->title(), QStringLiteral("6040h.0 - Control Word (000FH)"));
  EXPECT_TRUE(f.SWB[9]->isChecked());
  EXPECT_FALSE(f.SWB[3]->isChecked());
  EXPECT_TRUE(f.CWB[3]->isChecked());
  EXPECT_EQ(f.MOPD->text(), QStringLiteral("-1 - fsc"));
  EXPECT_EQ(f.SWB[14]->text(), QStringLiteral("Calibration Error"));

  link_.models.cia402->RaiseFault(0x2310);
  EXPECT_FALSE(f.RefreshDS402Page(0));
  EXPECT_EQ(f.DS402_STATE->text(), QStringLiteral("Fault"));
  EXPECT_TRUE(Lime(f.Ds402StateEdits[8]));
  EXPECT_EQ(LimeBoxes(), 1);
  EXPECT_TRUE(f.SWB[3]->isChecked());

  // A full read picks the mode and option codes; pages without live values
  // read nothing.
  link_.drive.Objects().Set(Row::DS402_ModesOfOperation, 0xFF);
  // 0xFFFE is -2 as a signed 16-bit number, so both list picks below start from negative codes.
  link_.drive.Objects().Set(Row::DS402_SensorSelectionCode, 0xFFFE);
  EXPECT_FALSE(f.ReadDS402State(true));
  EXPECT_EQ(f.MOP->currentIndex(), 9);
  EXPECT_EQ(f.SSC->currentIndex(), 2);
  link_.drive.ClearJournal();
  EXPECT_FALSE(f.RefreshDS402Page(1));
  EXPECT_TRUE(link_.drive.Journal().empty());

  // A silent drive: failure, the panel as it was.
  sim::Fault silent;
  silent.kind = sim::Fault::Silence;
  silent.count = -1;
  silent.row = Row::DS402_StatusWord;
  link_.drive.InjectFault(silent);
  // The drive's state is moved away from Fault on purpose: if the panel still says Fault
  // afterwards, it kept its old contents and did not read them anew.
  link_.models.cia402->SetState(S::SwitchedOn);
  EXPECT_TRUE(f.RefreshDS402Page(0));
  EXPECT_EQ(f.DS402_STATE->text(), QStringLiteral("Fault"));
}

TEST_F(Ds402IoPanel, TargetStatesSendTheirSequences200msApart) {
  TForm1 &f = *Form1;
  // No state shown yet: nothing is sent.
  f.TargetStateClick(TargetOperationEnabled);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], QStringLiteral("Cannot switch to this state from current state!"));
  EXPECT_TRUE(ControlWrites().empty());

  // Each row gives the start state, the word already in the drive, the target and the exact words
  // expected. A far target is reached step by step: 0x0006, 0x0007, 0x000F, then 0x000B for the
  // quick stop. Starting from 0x010F only bit 0 is cleared, giving 0x010E, so bit 8 survives. A
  // target equal to the present state sends nothing.
  struct Case {
    S from;
    uint16_t controlWord; // the drive's, before
    int target;
    std::vector<uint16_t> words;
    S reached;
  } cases[] = {
      {S::Fault, 0x0000, TargetOperationEnabled, {0x0080, 0x0006, 0x0007, 0x000F},
       S::OperationEnable},
      {S::SwitchOnDisabled, 0x0000, TargetQuickStopActive, {0x0006, 0x0007, 0x000F, 0x000B},
       S::QuickStopActive},
      {S::QuickStopActive, 0x000B, TargetSwitchedOn, {0x000F, 0x0007}, S::SwitchedOn},
      {S::SwitchedOn, 0x0007, TargetSwitchOnDisabled, {0x0005}, S::SwitchOnDisabled},
      {S::OperationEnable, 0x010F, TargetReadyToSwitchOn, {0x010E}, S::ReadyToSwitchOn},
      {S::ReadyToSwitchOn, 0x0006, TargetReadyToSwitchOn, {}, S::ReadyToSwitchOn},
  };
  for (const Case &c : cases) {
    link_.drive.Objects().Set(Row::DS402_ControlWord, c.controlWord);
    link_.models.cia402->SetState(c.from);
    if (c.from == S::Fault)
      link_.models.cia402->RaiseFault(0x5530);
    // The handler works from the state shown on the panel, so the refresh must come before the
    // click. The journal is cleared after it to leave only the click's own traffic.
    ASSERT_FALSE(f.RefreshDS402Page(0));
    link_.drive.ClearJournal();
    f.TargetStateClick(c.target);
    const auto writes = ControlWrites();
    std::vector<uint16_t> words;
    for (auto [w, t] : writes)
      words.push_back(w);
    EXPECT_EQ(words, c.words) << "target " << c.target << " from " << int(c.from);
    // Times are in microseconds, so a gap of 200400 counts as 200 ms. The lower limit allows 5 ms
    // under the nominal 200, the upper one leaves room for a slow machine. Starting at 1 skips
    // sequences of no word or one word, which have no gap.
    for (size_t i = 1; i < writes.size(); ++i) {
      const int64_t gapMs = (writes[i].second - writes[i - 1].second) / 1000;
      EXPECT_GE(gapMs, 195) << i;
      EXPECT_LT(gapMs, 1000) << i;
    }
    EXPECT_EQ(link_.models.cia402->CurrentState(), c.reached);
  }
  // Still the one message from the click before the loop: none of the cases brought up a box, not
  // even the target already reached.
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(Ds402IoPanel, ArrowsAndBoxesWriteTheControlWord) {
  TForm1 &f = *Form1;
  link_.models.cia402->SetState(S::SwitchOnDisabled);
  ASSERT_FALSE(f.RefreshDS402Page(0));
  link_.drive.ClearJournal();
  // The order matters, as each click starts from the state the one before it left. The walk goes
  // up to operation enabled, into quick stop with 0x0B, back with 0x0F, and down through 0x07 to
  // 0x05, where bit 1 is cleared and the drive is in SwitchOnDisabled again.
  for (int arrow : {2, 3, 4, 11, 16, 5, 9})
    f.CwTransitionArrows[static_cast<size_t>(arrow)]->click();
  std::vector<uint16_t> words;
  for (auto [w, t] : ControlWrites())
    words.push_back(w);
  EXPECT_EQ(words, (std::vector<uint16_t>{0x06, 0x07, 0x0F, 0x0B, 0x0F, 0x07, 0x05}));
  EXPECT_EQ(link_.models.cia402->CurrentState(), S::SwitchOnDisabled);

  // A redraw of the boxes sends nothing; a click of the user does.
  link_.drive.ClearJournal();
  f.Ds402ControlWord = 0x0006;
  f.ShowControlWord();
  // While this is non-zero a change of the boxes is not sent. The click on box 0 therefore ticks
  // it on screen only, and the boxes then stand for 0x0007.
  f.FillingCwBoxes = 1;
  f.CWB[0]->click();
  f.FillingCwBoxes = 0;
  EXPECT_TRUE(ControlWrites().empty());
  f.CWB[1]->click(); // un-ticks Enable Voltage: 0x0004 (and bit 0 from the click above)
  ASSERT_EQ(ControlWrites().size(), 1u);
  EXPECT_EQ(ControlWrites()[0].first, 0x0005);

  // The mode goes out as its one byte; the display follows.
  f.MOP->setCurrentIndex(9);
  f.ButtonMOP->click();
  ASSERT_FALSE(f.RefreshDS402Page(0));
  EXPECT_EQ(f.MOPD->text(), QStringLiteral("-1 - fsc"));
  EXPECT_TRUE(messages_.empty());

  // Here the drive refuses the control word instead of staying silent. No message had been shown
  // up to this point, so the one counted below comes from this write.
  link_.drive.InjectFault(test::Refusal(Row::DS402_ControlWord));
  f.CwTransitionArrows[2]->click();
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0], QStringLiteral("Unable to write ControlWord!"));
}

TEST_F(Ds402IoPanel, IoLampsFollowTheDriveAndOutputsToggle) {
  TForm1 &f = *Form1;
  ASSERT_TRUE(f.RefreshIOPanelHook);
  // 0x0005 sets bits 0 and 2, which is why lamps 0 and 2 must light and lamp 1 between them must
  // not.
  link_.models.io->SetInputs(0, 0x0005);
  link_.models.io->SetInputs(1, 0x0002);
  link_.models.io->SetOutputs(1, 0x0001);
  // The byte holds two hexadecimal digits, one for each switch: SW1 shows the low one, A, and SW2
  // the high one, 3.
  link_.drive.Objects().Set(Row::RotoSwitches, 0x3A);
  link_.drive.Objects().Set(Row::Dips, 0x0001);
  EXPECT_FALSE(f.RefreshIOPanelHook());
  ASSERT_GE(f.ModelPlan.Lamps.Inputs0, 3);
  ASSERT_GE(f.ModelPlan.Lamps.Outputs0, 1);
  EXPECT_FALSE(InvertedIoApplication);
  EXPECT_TRUE(f.InputLeds[0]->State());
  EXPECT_FALSE(f.InputLeds[1]->State());
  EXPECT_TRUE(f.InputLeds[2]->State());
  // Bit 1 is set in the drive, but the lamp may light only if the model has more than one input in
  // this bank, so the expected value comes from the plan.
  EXPECT_EQ(f.Bank1InputLeds[1]->State(), f.ModelPlan.Lamps.Inputs1 > 1);
  EXPECT_EQ(f.Bank1OutputLeds[0]->State(), f.ModelPlan.Lamps.Outputs1 > 0);
  EXPECT_EQ(f.SW1->text(), QStringLiteral("A"));
  EXPECT_EQ(f.SW2->text(), QStringLiteral("3"));
  EXPECT_TRUE(f.DipLeds1[7]->State()); // DIP18

  // The double click turns the output from 0 to 1 in the drive. The lamp is checked only after a
  // refresh, which reads the new state back.
  f.OutputLampDblClick(0, 0);
  EXPECT_EQ(link_.models.io->Outputs(0), 0x0001);
  EXPECT_FALSE(f.RefreshIOPanel());
  EXPECT_TRUE(f.OutputLeds[0]->State());

  // Analog output: a number goes out, anything else is refused unsent.
  f.InputQueryHook = [](const QString &, const QString &, QString *text) {
    *text = QStringLiteral("-300");
    return true;
  };
  f.AnalogOutDblClick(0);
  EXPECT_EQ(link_.models.io->AnalogOut(0), -300);
  EXPECT_EQ(f.ANOUT0->text(), QStringLiteral("-300"));
  // The text starts with valid digits, so a conversion that stopped at the first letter would send
  // 12. The whole entry has to be a number: nothing is sent, one message appears and the output
  // stays at -300.
  f.InputQueryHook = [](const QString &, const QString &, QString *text) {
    *text = QStringLiteral("12abc");
    return true;
  };
  link_.drive.ClearJournal();
  f.AnalogOutDblClick(0);
  EXPECT_TRUE(link_.drive.Journal().empty());
  EXPECT_EQ(messages_.size(), 1u);
  EXPECT_EQ(link_.models.io->AnalogOut(0), -300);

  // A needed read that fails reports failure.
  sim::Fault silent;
  silent.kind = sim::Fault::Silence;
  silent.count = -1;
  // Only the bank 0 inputs stay silent, and that one failed read is enough for the refresh to
  // report failure. The lamp lit earlier keeps its state.
  silent.row = Row::B0_Digital_Inputs;
  link_.drive.InjectFault(silent);
  EXPECT_TRUE(f.RefreshIOPanel());
  EXPECT_TRUE(f.InputLeds[0]->State());
}

// Not a check: writes the DS 402 tab as a picture for a look by eye when
// TAVRIN_GRAB_DIR is set.
TEST_F(Ds402IoPanel, GrabTheTabs) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  TForm1 &f = *Form1;
  f.resize(1400, 900);
  link_.models.cia402->SetState(S::OperationEnable);
  link_.drive.Objects().Set(Row::DS402_ModesOfOperationDisplay, 1);
  // Sets bits 0, 2, 4, 6 and 8, so lit and dark lamps alternate in the picture.
  link_.models.io->SetInputs(0, 0x0155);
  f.PageControlTabs->setCurrentWidget(f.TabDS402);
  // Lets the pending layout and paint events run before the tab is filled and grabbed.
  test::Pump();
  ASSERT_FALSE(f.RefreshDS402Page(0));
  test::Pump();
  EXPECT_TRUE(f.TabDS402->grab().save(QString::fromUtf8(dir) + "/ds402.png"));
  f.PageControlTabs->setCurrentWidget(f.TabIO);
  test::Pump();
  ASSERT_FALSE(f.RefreshIOPanel());
  test::Pump();
  EXPECT_TRUE(f.TabIO->grab().save(QString::fromUtf8(dir) + "/io.png"));
}

} // namespace
} // namespace tavrin
