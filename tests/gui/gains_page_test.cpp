// The "Gains" page of the scope tab on the simulated drive over Modbus TCP:
// every up-down steps its own gain by its own step, steps that cannot be
// sent send nothing, the double-click edit and the step buttons. Writes a
// picture of the page to $TAVRIN_GRAB_DIR/gains_page.png when that is set.
#include <QAbstractSpinBox>
#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "app/ui/main_form.h"
#include "control/direct_commands.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "tests/support/sim_form.h"

namespace tavrin {
namespace {

// The values the drive received for the object of `row`.
std::vector<int32_t> WritesTo(const sim::SimDrive &drive, int row) {
  std::vector<int32_t> out;
  for (const auto &e : drive.Journal()) {
    // Reads, refused writes and other objects' registers are skipped: what counts is a replied
    // request with function 6 (one register) or 16 (several). The journal's order is kept, so the
    // tests can compare whole sequences.
    if (e.outcome != sim::Outcome::Replied || e.reg != DrvObjTable[row].ModbusReg ||
        (e.function != 6 && e.function != 16) || e.values.empty())
      continue;
    // Two registers hold a 32-bit value, high word first: 0x0001 and 0x1170 give 0x00011170,
    // 70000. A single register is taken without a sign, so 0xFFFF would come out as 65535.
    out.push_back(e.values.size() == 2
                      ? static_cast<int32_t>((uint32_t{e.values[0]} << 16) | e.values[1])
                      : int32_t{e.values[0]});
  }
  return out;
}

// sendEvent delivers the event before it returns, so the edit it starts, with its hooked input
// box, is over when the caller checks the result.
void DoubleClick(QWidget *w) {
  const QPointF at(2, 2);
  QMouseEvent e(QEvent::MouseButtonDblClick, at, w->mapToGlobal(at), Qt::LeftButton,
                Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void Key(QWidget *w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// Builds the form over an open link to the simulated drive. A test seeds gains with SetGain, calls
// ShowPage, works the widgets, and then compares the drive's journal, the field text and the
// object cache.
class GainsPageTest : public test::SimFormTest {
protected:
  void SetUp() override {
    TcpReplyTimeout = 1000; // room for the replies on a loaded machine
    OpenLink();
    // A failed ASSERT inside OpenLink leaves just that function, so the setup has to stop here
    // itself or it would build the form without a link.
    if (HasFatalFailure())
      return;
    yesAnswer = QMessageBox::Ok;
    BuildForm();
    // Stands in for the value input box and confirms it at once. It reads the member when called,
    // so a test can change the answer before each click.
    form->ValueInputHook = [this](const QString &, const QString &, const QString &, bool &ok) {
      ok = true;
      return answer;
    };
    form->PageControlTabs->setCurrentWidget(form->TabSignal);
    ShowForm();
  }

  // Gives the drive and the cache the same gain, then shows the page (which
  // fills it from the cache).
  void SetGain(int index, int32_t value) {
    // Drive and cache must agree before a step: the page shows the cached value, and the journal
    // then holds just what the step sent.
    const int row = kGainStepStart[index].row;
    link.drive.Objects().Set(row, static_cast<uint32_t>(value));
    SetObjValue(row, value);
  }
  void ShowPage() {
    // QTabWidget reports a tab change only when the current page really changes. Leaving for
    // another tab first makes the next line a true change even if the scope tab was already in
    // front.
    form->PageControlTabs->setCurrentWidget(form->TabSignal);
    form->PageControlTabs->setCurrentWidget(form->TabScope);
    form->PageControlFdb->setCurrentWidget(form->TabSheet9);
    QCoreApplication::processEvents();
  }
  template <class W> W *Find(const char *name) {
    // EXPECT does not end the test, so a missing widget comes back as null. Callers must ASSERT
    // the pointer before using it.
    auto *w = form->findChild<W *>(QLatin1String(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  QString answer;
};

// The seeds differ by index (3000, 3001, 3003 and so on), so an up-down tied to the wrong row
// shows a wrong number. They are also larger than the biggest step, which keeps the step down
// positive.
TEST_F(GainsPageTest, EachUpDownStepsItsOwnGainByItsStep) {
  struct Case {
    int index;
    const char *field, *upDown;
    int32_t step;
  };
  const Case cases[] = {
      {0, "FDB_KI", "UpDown1", 500},         {1, "FDB_KP", "UpDown2", 1000},
      {3, "FDB_KV", "UpDown4", 1000},        {4, "FDB_KFFW_ACC", "UpDown5", 1000},
      {5, "FDB_KFFW_DEC", "UpDown6", 1000},  {6, "FDB_KFBW_ACC", "UpDown7", 1000},
      {7, "FDB_KFBW_DEC", "UpDown8", 1000},
  };
  for (const Case &c : cases)
    SetGain(c.index, 3000 + c.index);
  ShowPage();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.upDown);
    const int row = kGainStepStart[c.index].row;
    auto *field = Find<QLineEdit>(c.field);
    auto *upDown = Find<QAbstractSpinBox>(c.upDown);
    ASSERT_TRUE(field && upDown);
    EXPECT_EQ(field->text(), QString::number(3000 + c.index)); // the cached value
    // One step goes through the key handling and the other through stepBy, so both ways into the
    // handler are exercised.
    Key(upDown, Qt::Key_Up);
    EXPECT_EQ(WritesTo(link.drive, row), (std::vector<int32_t>{3000 + c.index + c.step}));
    upDown->stepBy(-1);
    // The journal is not cleared between the steps, so both values are expected: for UpDown2 that
    // is 4001 and then 3001.
    EXPECT_EQ(WritesTo(link.drive, row),
              (std::vector<int32_t>{3000 + c.index + c.step, 3000 + c.index}));
    EXPECT_EQ(field->text(), QString::number(3000 + c.index));
    EXPECT_EQ(ObjValueAsInt(row), 3000 + c.index);
  }
  EXPECT_TRUE(boxes.empty());
}

TEST_F(GainsPageTest, StepsThatCannotBeSentSendNothing) {
  SetGain(1, 800);
  ShowPage();
  auto *upDown = Find<QAbstractSpinBox>("UpDown2");
  auto *field = Find<QLineEdit>("FDB_KP");
  ASSERT_TRUE(upDown && field);
  const int row = kGainStepStart[1].row;

  upDown->stepBy(-1); // 800 - 1000 is not positive
  EXPECT_TRUE(WritesTo(link.drive, row).empty());
  EXPECT_TRUE(boxes.empty());

  Connected = false; // refused with the "not connected" message
  // 800 + 1000 would be a valid gain, so the lost connection is the sole reason for the refusal.
  // The cache and the field must keep 800, since nothing reached the drive.
  upDown->stepBy(1);
  EXPECT_TRUE(link.drive.Journal().empty());
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(field->text(), QStringLiteral("800"));
  EXPECT_EQ(ObjValueAsInt(row), 800);
}

TEST_F(GainsPageTest, DoubleClickWritesTheTypedNumberAndRefusesOthers) {
  SetGain(0, 500);
  ShowPage();
  auto *field = Find<QLineEdit>("FDB_KI");
  ASSERT_TRUE(field);
  const int row = kGainStepStart[0].row;

  answer = QStringLiteral("12x");
  DoubleClick(field);
  EXPECT_EQ(boxes.size(), 1u);
  // The whole journal is empty, not just the writes of this row: the text is checked before any
  // traffic starts.
  EXPECT_TRUE(link.drive.Journal().empty());
  EXPECT_EQ(field->text(), QStringLiteral("500"));

  answer = QStringLiteral("1234");
  DoubleClick(field);
  EXPECT_EQ(WritesTo(link.drive, row), (std::vector<int32_t>{1234}));
  EXPECT_EQ(field->text(), QStringLiteral("1234"));
  EXPECT_EQ(ObjValueAsInt(row), 1234);
  EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(GainsPageTest, StepButtonSetsTheStepTheUpDownUses) {
  SetGain(1, 2000);
  ShowPage();
  auto *button = Find<QPushButton>("BitBtn4");
  auto *upDown = Find<QAbstractSpinBox>("UpDown2");
  ASSERT_TRUE(button && upDown);
  EXPECT_EQ(button->text(), QStringLiteral("\u00B11000"));

  answer = QStringLiteral("250");
  button->click();
  // The button's text is the visible record of the step, so it must change together with the value
  // the up-down uses.
  EXPECT_EQ(button->text(), QStringLiteral("\u00B1250"));
  answer = QStringLiteral("abc"); // not a number: the step stays
  button->click();
  upDown->stepBy(1);
  // 2000 + 250 = 2250 shows that the typed step replaced the 1000 and that the refused "abc" did
  // not disturb it.
  EXPECT_EQ(WritesTo(link.drive, kGainStepStart[1].row), (std::vector<int32_t>{2250}));
  EXPECT_EQ(form->GainSteps[0], 500); // the other rows keep theirs
  EXPECT_TRUE(boxes.empty());

  if (const QByteArray out = qgetenv("TAVRIN_GRAB_DIR"); !out.isEmpty()) {
    form->resize(1400, 900);
    QCoreApplication::processEvents();
    form->GroupBoxFdb->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/gains_page.png"));
    form->grab().save(QString::fromLocal8Bit(out) + QStringLiteral("/gains_window.png"));
  }
}

} // namespace
} // namespace tavrin
