// The EtherCAT debug window against the simulated module: the cycle time on
// line, a module that stops answering while on line, Read, and the pictures.
#include "common/ui/led.h"
#include "link/drive_operation.h"
#include "service/ui/eth_debug_form.h"
#include "tests/support/module_link.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace tavrin {
namespace {

// Fixture that opens a link to the simulated module and sets the global Connected flag, which
// TearDown clears so that it does not leak into other tests. Messages are recorded and waits
// return at once.
class EthDebugFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(ml.Open());
    Connected = true;
    form.MessageHook = [this](const QString &t) { messages.push_back(t); };
    form.WaitHook = [](int) {};
  }
  void TearDown() override { Connected = false; }
  void SetFrames(uint32_t n) {
    // The 32-bit counter takes two registers, high word first: 70250 is 0x1126A and is stored as
    // 0x0001, 0x126A.
    ml.module.Objects().SetRegs(0x3504, {static_cast<uint16_t>(n >> 16), static_cast<uint16_t>(n)});
  }
  test::ModuleLink ml;
  TETH_DEBUG form;
  std::vector<QString> messages;
};

TEST_F(EthDebugFormTest, OnLineShowsTheCycleTimeAndStopsOnceWhenTheModuleFallsSilent) {
  form.CheckBox1->setChecked(true);
  EXPECT_TRUE(form.Timer1->isActive());
  EXPECT_FALSE(form.BitBtn4->isEnabled());
  form.Timer1->stop(); // the test drives the ticks
  // Starts above 65535, so the high word counts as well. Fifteen ticks of 250 frames end at 73750.
  uint32_t frames = 70000;
  for (int tick = 1; tick <= 15; ++tick) {
    SetFrames(frames += 250);
    form.Timer1Timer();
  }
  EXPECT_EQ(form.Frame_SEC->text(), QStringLiteral("1000"));
  EXPECT_EQ(form.RECEIVEDFrames->text(), QString::number(frames));
  {
    // Inside a programming run's message processing the tick reads nothing.
    DriveOperation run;
    // DriveOperation lasts to the end of this block, and the empty journal proves that the tick
    // sent no request meanwhile.
    ml.module.ClearJournal();
    form.Timer1Timer();
    EXPECT_TRUE(ml.module.Journal().empty());
  }

  sim::Fault refused = test::Refusal(-1);
  refused.firstReg = 0x3500;
  ml.module.InjectFault(refused);
  // The timer was stopped by hand above. Starting it again makes the later isActive() check prove
  // that the failed tick stopped it.
  form.Timer1->start();
  form.Timer1Timer();
  EXPECT_FALSE(form.CheckBox1->isChecked());
  EXPECT_FALSE(form.Timer1->isActive());
  EXPECT_TRUE(form.BitBtn4->isEnabled());
  // Compares the whole list, so a second message would fail the test too.
  EXPECT_EQ(messages, (std::vector<QString>{QStringLiteral("Unable to communicate with ETH Module!")}));
  EXPECT_EQ(form.Frame_SEC->text(), QStringLiteral("<< >>"));
}

TEST_F(EthDebugFormTest, ReadDecodesAndAnUnreadableStatusIsSilent) {
  ml.module.Objects().SetRegs(0x3502, {0x0200, 0xFF00});
  ml.module.Objects().SetRegs(0x3506, {0, 0x18}); // TX and RX OK
  form.BitBtn4->click();
  EXPECT_TRUE(messages.empty());
  // 255 is the 0xFF in the high byte of the second register written above.
  EXPECT_EQ(form.TEC->text(), QStringLiteral("255"));
  EXPECT_EQ(form.LEINC->text(), QStringLiteral("+8"));
  EXPECT_TRUE(form.LedTXOK->State() && form.LedRXOK->State());
  EXPECT_EQ(form.N_ETH_STATUS->text(), QStringLiteral("Operational"));

  sim::Fault refused = test::Refusal(-1);
  // Refuses the status read alone. The two status fields must fall back to their placeholders
  // without a message.
  refused.firstReg = 0x30A4;
  ml.module.InjectFault(refused);
  form.BitBtn4->click();
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(form.N_ETH_STATUS->text(), QStringLiteral("<< Undefined >>"));
  EXPECT_EQ(form.N_ETH_ALSTATUSCODE->text(), QStringLiteral("----"));
}

// Not a check: writes the window as a picture when TAVRIN_GRAB_DIR is set.
TEST_F(EthDebugFormTest, GrabTheWindow) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  form.show();
  // Read fills the fields first, so the picture shows values.
  form.BitBtn4->click();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.grab().save(QString::fromUtf8(dir) + "/eth_debug.png"));
  // Takes the window at its smallest hinted size as well, where clipped or overlapping controls
  // would show.
  form.resize(form.minimumSizeHint());
  QCoreApplication::processEvents();
  EXPECT_TRUE(form.grab().save(QString::fromUtf8(dir) + "/eth_debug_small.png"));
}

} // namespace
} // namespace tavrin
