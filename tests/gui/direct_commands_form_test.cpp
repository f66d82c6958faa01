// The "Direct Commands" box of the main window on the simulated drive over
// Modbus TCP: the jog buttons' press and release, Move and Stop with the
// box's entries, a release while the press is still preparing, the value
// edits' input and refusal, Reset, and the jog view. Writes a picture of the
// box to $TAVRIN_GRAB_DIR/direct_commands.png when that is set.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "app/ui/main_form.h"
#include "control/direct_commands.h"
#include "control/poll.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "sim/cia402_model.h"
#include "sim/motion_model.h"
#include "tests/support/sim_form.h"
#include "tests/support/sim_link.h"
#include "tests/support/grab.h"
#include "tests/support/typing.h"

namespace tavrin {
namespace {

constexpr int kRegPar1 = 0x4101, kRegPar2 = 0x4102, kRegCmd = 0x4105;

// The direct commands the drive received: par1, par2, cmd.
std::vector<std::array<int32_t, 3>> Triples(const sim::SimDrive &drive) {
  std::vector<std::array<int32_t, 3>> out;
  // Kept from one journal entry to the next: the parameters arrive in writes of their own, and a
  // triple is complete only when the command register is written. A command sent without new
  // parameters is listed with the earlier ones.
  std::array<int32_t, 3> t{};
  for (const auto &e : drive.Journal()) {
    // Requests that the drive did not answer normally, or that carry no values, do not count as
    // received.
    if (e.outcome != sim::Outcome::Replied || e.values.empty())
      continue;
    // The second parameter spans two registers with the high word first: {0, 4000} gives 4000, and
    // {0xFFFF, 0xFFFE} gives -2 after the cast to signed.
    if (e.reg == kRegPar1)
      t[0] = e.values[0];
    else if (e.reg == kRegPar2 && e.values.size() == 2)
      t[1] = static_cast<int32_t>((uint32_t{e.values[0]} << 16) | e.values[1]);
    else if (e.reg == kRegCmd) {
      t[2] = e.values[0];
      out.push_back(t);
    }
  }
  return out;
}

// sendEvent runs the handler before it returns, so a press comes back only when its whole
// preparation is over. On a release the button is no longer among those held, which is how Qt
// reports it.
void Mouse(QWidget *w, QEvent::Type type) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

class DirectCommandsFormTest : public test::SimFormTest {
protected:
  void SetUp() override {
    TcpReplyTimeout = 1000; // room for the replies on a loaded machine
    OpenLink();
    if (HasFatalFailure())
      return;
    Config.ConfigCode = 0x680; // CiA 402 profile
    BuildForm();
    form->DirectPauseHook = [this](int ms) {
      pauses.push_back(ms);
      if (onPause)
        onPause();
    };
    ShowForm();
  }

  std::vector<int> pauses;
  std::function<void()> onPause;
};

TEST_F(DirectCommandsFormTest, JogButtonsStartOnPressAndStopOnRelease) {
  form->ShowJogs->click();
  ASSERT_TRUE(form->ButtonJogFw->isVisible());
  EXPECT_FALSE(form->ButtonMove->isVisible());
  EXPECT_FALSE(form->Mov_Par1->isVisible());
  // The backward button, so the speed must be negative; a mix-up of the two directions would fail
  // below.
  Mouse(form->ButtonJogBw, QEvent::MouseButtonPress);
  EXPECT_TRUE(link.models.motion->Moving());
  EXPECT_LT(link.models.motion->Velocity(), 0);
  Mouse(form->ButtonJogBw, QEvent::MouseButtonRelease);
  EXPECT_EQ(link.models.motion->Velocity(), 0.0);
  // Press and release differ only in the last number, the command: 1 starts the jog and 0 ends it.
  EXPECT_EQ(Triples(link.drive), (std::vector<std::array<int32_t, 3>>{{1, 0, 1}, {1, 0, 0}}));
  EXPECT_TRUE(boxes.empty()); // the jog's preparation asks nothing
  form->ShowJogs->click();
  EXPECT_FALSE(form->ButtonJogFw->isVisible());
  EXPECT_TRUE(form->ButtonMove->isVisible());
}

TEST_F(DirectCommandsFormTest, ReleaseWhileThePressPreparesCancelsTheStart) {
  form->ShowJogs->click();
  // The release arrives in the press's first pause (its nested wait).
  onPause = [this] {
    onPause = {};
    Mouse(form->ButtonJogFw, QEvent::MouseButtonRelease);
  };
  Mouse(form->ButtonJogFw, QEvent::MouseButtonPress);
  // Only the stop reached the drive. The press must notice the release when its pause ends and
  // give up its start, or the motor would run with no button held.
  EXPECT_EQ(Triples(link.drive), (std::vector<std::array<int32_t, 3>>{{1, 0, 0}}));
  EXPECT_EQ(link.models.motion->Moves(), 0);
  EXPECT_FALSE(link.models.motion->Moving());
}

TEST_F(DirectCommandsFormTest, ReleaseIsHandledInsideThePressesRealWait) {
  // No pause hook: the press waits with the window alive, and the release
  // (a queued event) is handled in that wait; the poll's tick stays out.
  form->DirectPauseHook = {};
  form->ShowJogs->click();
  // Starts as true, so the test also fails if the timer's action never ran during the press.
  bool pollWouldRun = true;
  // Due as soon as events are handled, which first happens in the press's own wait. The form as
  // context object drops the call if the form is destroyed before.
  QTimer::singleShot(0, form.get(), [this, &pollWouldRun] {
    pollWouldRun = !DriveOperation::Active();
    Mouse(form->ButtonJogFw, QEvent::MouseButtonRelease);
  });
  Mouse(form->ButtonJogFw, QEvent::MouseButtonPress);
  EXPECT_FALSE(pollWouldRun);
  EXPECT_EQ(Triples(link.drive), (std::vector<std::array<int32_t, 3>>{{1, 0, 0}}));
  EXPECT_EQ(link.models.motion->Moves(), 0);
}

TEST_F(DirectCommandsFormTest, MoveAndStopSendTheBoxEntries) {
  link.models.cia402->SetState(sim::Cia402Model::OperationEnable);
  link.drive.Objects().Set(Row::DS402_ControlWord, 0x0F);
  link.drive.Objects().Set(Row::DS402_ModesOfOperationDisplay, 1);
  form->Mov_Par0->setCurrentIndex(2);
  form->Mov_Par1->setText(QStringLiteral("4000"));
  form->ButtonMove->click();
  form->Stop_Par0->setCurrentIndex(0);
  form->Stop_Par1->setText(QStringLiteral("0"));
  form->ButtonStop->click();
  EXPECT_EQ(Triples(link.drive), (std::vector<std::array<int32_t, 3>>{{2, 4000, 1}, {0, 0, 0}}));
  EXPECT_TRUE(boxes.empty());

  if (const QByteArray out = qgetenv("TAVRIN_GRAB_DIR"); !out.isEmpty())
  {
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    form->GroupBox2->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/direct_commands.png"));
    form->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/main_window.png"));
  }
}

TEST_F(DirectCommandsFormTest, ValueEditsWriteNumbersAndRefuseOthers) {
  QString answer;
  form->ValueInputHook = [&](const QString &, const QString &, const QString &, bool &ok) {
    ok = true;
    return answer;
  };
  auto doubleClick = [](QWidget *w) {
    const QPointF at(2, 2);
    QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
  };
  answer = QStringLiteral("12x");
  doubleClick(form->ACC);
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(link.drive.Journal().empty());

  answer = QStringLiteral("2500");
  doubleClick(form->ACC);
  EXPECT_EQ(link.drive.Objects().Get(Row::Profile_Acceleration), 2500u);
  EXPECT_EQ(form->ACC->text(), QStringLiteral("2500"));

  // Velocities in rpm: 1500 rpm at 4000 steps per turn.
  ActualResolution = 4000;
  form->SPEED_MU_RPM->setChecked(true);
  answer = QStringLiteral("1500");
  doubleClick(form->PROFVEL);
  EXPECT_EQ(link.drive.Objects().Get(Row::Profile_Velocity), 100000u);
  EXPECT_EQ(form->PROFVEL->text(), QStringLiteral("1500.00"));
  EXPECT_EQ(boxes.size(), 1u);
}

// A velocity, position or gain about to be written is shown as typed, not
// masked like an access code.
TEST_F(DirectCommandsFormTest, ValueBoxesShowWhatIsTyped) {
  const std::vector<std::pair<const char *, std::function<void()>>> edits = {
      {"motion value", [&] { form->EditMotionValue(form->ACC, Row::Profile_Acceleration); }},
      {"gain", [&] { form->EditFeedbackGain(form->ACC, Row::Profile_Acceleration); }},
      {"gain step", [&] { form->EditGainStep(0); }},
  };
  for (const auto &[name, edit] : edits) {
    SCOPED_TRACE(name);
    QString shown;
    bool asked = false;
    test::WhenModal([&](QWidget *w) {
      asked = true;
      auto *field = w->findChild<QLineEdit *>();
      if (field) {
        field->clear();
        test::TypeText(field, QStringLiteral("-1234"));
        shown = field->displayText();
        test::GrabIfAsked(w, QStringLiteral("value_box"));
      }
      w->close();
    });
    edit();
    EXPECT_TRUE(asked);
    EXPECT_EQ(shown, QStringLiteral("-1234"));
  }
  EXPECT_TRUE(link.drive.Journal().empty()); // closed: nothing written
}

TEST_F(DirectCommandsFormTest, ResetWritesTheCommandAndWaitsWithTheHourglass) {
  Qt::CursorShape during = Qt::ArrowCursor;
  // The cursor has to be looked at during the pause, as the form removes it afterwards. The arrow
  // as start value makes the test fail if the hourglass was never set.
  onPause = [&] {
    if (QApplication::overrideCursor())
      during = QApplication::overrideCursor()->shape();
  };
  form->BitBtn19->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("Are you sure to reset Drive?"));
  // The form asks for a wait of 5000 ms, which the hook records without spending it.
  EXPECT_EQ(pauses, (std::vector<int>{5000}));
  EXPECT_EQ(during, Qt::WaitCursor);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(link.drive.Resets(), 1);
}

} // namespace
} // namespace tavrin
