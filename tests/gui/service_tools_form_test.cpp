// The service tool windows: the CAN monitor page with its filter and memo,
// the SDO and NMT dialogs against the simulated drive's CANopen node on the
// test bus, the Modbus monitor page, and the drive objects list.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/obj_list_form.h"
#include "control/watch_state.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/can_recorder.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/can_monitor.h"
#include "service/ui/can_filter_form.h"
#include "service/ui/can_monitor_models.h"
#include "service/ui/sdo_nmt_forms.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"
#include "tests/support/fake_can.h"
#include "tests/support/hub_can_driver.h"
#include "tests/support/main_window.h"
#include "common/ui/page_tabs.h"
#include "tests/support/sim_link.h"
#include "tests/support/grab.h"
#include "tests/support/typing.h"

namespace tavrin {
namespace {

using test::Pump;

// Holds what one message box said, so a test can check it after the call that raised it has
// returned. The caption is not kept here.
struct Shown {
  QString text;
  QMessageBox::Icon icon;
};

using test::HubCanDriver;

// The main window of a CANopen drive, its message boxes kept in `shown` and
// answered OK.
class ShownBoxesTest : public test::MainWindowTest {
protected:
  // A failed fatal assertion returns only from the function it stands in, so a failed start has to
  // be looked for before Form1 is used. Fixtures calling this repeat the check for the same
  // reason.
  void StartShowing(int32_t config = 0x380) {
    StartWithModel(u"P1808-1 CO", config);
    if (HasFatalFailure())
      return;
    // The hook answers at once, so the code that raised the box runs straight on and a test can
    // check `shown` right after a click.
    Form1->MessageBoxHook = [this](const QString &text, const QString &, QMessageBox::Icon icon,
                                   QMessageBox::StandardButtons) {
      shown.push_back({text, icon});
      return QMessageBox::Ok;
    };
  }

  // Boxes add up in the order they were raised. A test that counts the boxes of one step clears
  // the list before that step.
  std::vector<Shown> shown;
};

// --- SDO and NMT dialogs on the test bus ---------------------------------------------

class SdoNmtDialogTest : public ::testing::Test {
protected:
  // The order matters: globals are saved before they are changed, the hub runs before the node
  // joins it, and the driver factory is in place before the interface starts, because the
  // interface gets its driver from it.
  void SetUp() override {
    saved_ = Config;
    savedTimeout_ = SdoTimeout.load();
    // The test with a silent node has to wait for this timeout to run out, so a short one keeps it
    // quick.
    SdoTimeout = 100;
    Config.Interface = 3;
    ActiveNodeId = 1;
    ASSERT_TRUE(hub.Start());
    ASSERT_TRUE(node.Start(hub.Path()));
    // Waits that go through this hook return at once. TearDown passes an empty function to take
    // the hook out again.
    SetCanSleep([](int) {});
    // Each driver made here writes to the one shared log, which the fixture also holds, so the
    // frames stay readable whatever becomes of the driver.
    SetCanDriverFactory(
        [this](int) { return std::make_unique<HubCanDriver>(hub.Path(), log); });
    ASSERT_EQ(StartCANInterface(), 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The two clients are the simulated node and the program's own driver. Joining may still be
    // under way when the start calls return, so the count is polled for up to two seconds, and the
    // assertion below stops a test from running on a half-joined bus.
    while (hub.Clients() < 2 && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(hub.Clients(), 2);
    sdo.MessageBoxHook = [this](const QString &text, const QString &caption,
                                QMessageBox::Icon icon, QMessageBox::StandardButtons) {
      EXPECT_EQ(caption, QStringLiteral("System Message"));
      shown.push_back({text, icon});
      return QMessageBox::Ok;
    };
    // The show handlers are called directly instead of opening the dialogs. They run after
    // ActiveNodeId is set, and the node number shown by the NMT dialog is later expected to be
    // that 1.
    sdo.FormShow();
    nmt.FormShow();
  }
  void TearDown() override {
    // The interface is released while the hub and the node still run. The factory goes next: it
    // captured this fixture and must not be callable once the fixture is gone.
    ReleaseCANInterface();
    SetCanDriverFactory({});
    SetCanSleep({});
    node.Stop();
    hub.Stop();
    SdoTimeout = savedTimeout_;
    Config = saved_;
    ActiveNodeId = 1;
  }
  // Returns a copy taken under the lock, so the caller can index into it while a driver goes on
  // logging.
  std::vector<test::SentFrame> Sent() {
    std::lock_guard<std::mutex> lock(log->m);
    return log->sent;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> lock(log->m);
    log->sent.clear();
  }
  // Runs one whole write: write mode first, because it enables the value edit, then the size, the
  // text and the transfer. Index and subindex stay as the caller left them in Edit2 and Edit3.
  void Write(const char *value, QRadioButton *size) {
    sdo.RadioButton2->click();
    size->click();
    sdo.Edit1->setText(QString::fromLatin1(value));
    sdo.BitBtn1->click();
  }

  // Declaration order is build order: the hub's path lies inside `dir`, `objects` is built on
  // `drive` and `node` on `objects`. Destruction runs the other way, so nothing outlives what it
  // was built on.
  test::TempDir dir;
  sim::CanHub hub{dir.path() + "/bus"};
  sim::SimDrive drive{1};
  sim::SimDriveObjects objects{drive};
  sim::CanopenNode node{objects, 1};
  std::shared_ptr<HubCanDriver::Log> log = std::make_shared<HubCanDriver::Log>();
  TSDO sdo;
  TNMT nmt;
  std::vector<Shown> shown;

private:
  Struct_CONFIG saved_{};
  int32_t savedTimeout_ = 2000;
};

// The edits limit typing to 16 characters; a value read is shown whole.
static void ExpectWholeValueAndTypingLimit(QLineEdit *edit) {
  // The caller must have read 0x12345678 into the edit. Its text has 21 characters, five more than
  // typing may enter, which shows that text set by the program is not cut to the typing limit.
  EXPECT_EQ(edit->text(), QStringLiteral("305419896 (12345678H)"));
  // Wide enough to show the longest value without scrolling it.
  EXPECT_GT(edit->minimumWidth(),
            edit->fontMetrics().horizontalAdvance(QStringLiteral("-2147483648 (80000000H)")));
  edit->setCursorPosition(static_cast<int>(edit->text().size()));
  test::TypeText(edit, QStringLiteral("9"));
  EXPECT_EQ(edit->text(), QStringLiteral("305419896 (12345678H)")); // typing adds nothing
  // With everything selected, the first key replaces the old text and the limit counts from an
  // empty edit: of the 20 digits typed, the first 16 stay.
  edit->selectAll();
  test::TypeText(edit, QStringLiteral("12345678901234567890"));
  EXPECT_EQ(edit->text(), QStringLiteral("1234567890123456"));
}

TEST_F(SdoNmtDialogTest, ALongValueIsShownWhole) {
  // This value needs all four bytes, so the answer also has to select RB3, the 4-byte size.
  ASSERT_TRUE(drive.Objects().Set(0x607A, 0, 0x12345678));
  sdo.Edit2->setText(QStringLiteral("607A"));
  sdo.BitBtn1->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_TRUE(sdo.RB3->isChecked());
  sdo.RadioButton2->click(); // the write enables the edit
  ASSERT_TRUE(sdo.Edit1->isEnabled());
  ExpectWholeValueAndTypingLimit(sdo.Edit1);
  ShowWholeText(sdo.Edit1, QStringLiteral("-2147483648 (80000000H)"));
  test::GrabIfAsked(&sdo, QStringLiteral("sdo_long_value"));
}

TEST_F(SdoNmtDialogTest, ReadShowsTheValueAndSelectsTheSizeAnswered) {
  ASSERT_TRUE(drive.Objects().Set(0x6041, 0, 0x0237));
  EXPECT_EQ(sdo.Edit2->text(), QStringLiteral("6000"));
  EXPECT_EQ(sdo.Edit3->text(), QStringLiteral("00"));
  EXPECT_FALSE(sdo.Edit1->isEnabled());
  // Starting from the 4-byte button makes the later check of RB2 mean something: only the 2-byte
  // answer can have moved the selection.
  sdo.RB3->setChecked(true); // the answer decides the size
  sdo.Edit2->setText(QStringLiteral("6041"));
  sdo.BitBtn1->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(sdo.Edit1->text(), QStringLiteral("567 (237H)"));
  EXPECT_TRUE(sdo.RB2->isChecked());
  EXPECT_EQ(sdo.SizeTag, 2);
  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // 0x601 is 0x600 plus node 1. In the data the index goes low byte first, so 6041 appears as 41
  // 60, followed by subindex 00.
  EXPECT_EQ(sent[0].cob, 0x601);
  EXPECT_EQ(sent[0].Bytes(), (std::vector<uint8_t>{0x40, 0x41, 0x60, 0x00, 0, 0, 0, 0}));
}

TEST_F(SdoNmtDialogTest, WriteSizesAndValueTexts) {
  struct Case {
    const char *value;
    int size; // 1, 2 or 4
    std::vector<uint8_t> frame;
  };
  // All three go out as one byte, with the unused data bytes zero. "1FH" is hexadecimal because of
  // its H and gives 1F; without the H, reading stops at the F and leaves 1; -2 becomes its two's
  // complement byte, FE.
  const Case cases[] = {
      {"1FH", 1, {0x2F, 0x60, 0x60, 0x00, 0x1F, 0, 0, 0}},
      {"1F", 1, {0x2F, 0x60, 0x60, 0x00, 0x01, 0, 0, 0}}, // decimal 1
      {"-2", 1, {0x2F, 0x60, 0x60, 0x00, 0xFE, 0, 0, 0}},
  };
  sdo.Edit2->setText(QStringLiteral("6060"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    ClearSent();
    shown.clear();
    Write(c.value, sdo.RB1);
    EXPECT_TRUE(shown.empty());
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Bytes(), c.frame);
  }
  // Besides the frames, the drive's object is checked. It holds the value of the last case, -2 as
  // one byte.
  EXPECT_EQ(drive.Objects().Get(0x6060, 0), 0xFEu);

  // Size 4 to a 2-byte object: the frame says 4 bytes; the drive aborts.
  ClearSent();
  sdo.Edit2->setText(QStringLiteral("6041"));
  // The dialog does not compare the chosen size with the object, so the frame is sent and the
  // refusal comes from the drive. The value travels low byte first: 12345678H becomes 78 56 34 12.
  Write("12345678H", sdo.RB3);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].Bytes(), (std::vector<uint8_t>{0x23, 0x41, 0x60, 0x00, 0x78, 0x56, 0x34, 0x12}));
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("Wrong answer from system!"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Warning);
}

TEST_F(SdoNmtDialogTest, RefusedFieldsAndEmptyValueSendNothing) {
  struct Case {
    const char *index, *sub, *value;
    bool message;
  };
  // Each case spoils one field and leaves the other two valid, so the result can be put down to
  // that field.
  const Case cases[] = {
      {"6060", "00", "", false},     // empty value: no transfer, no message
      {"XYZ", "00", "1", true},      // index is no number
      {"6060", "100", "1", true},    // subindex above FF
      {"6060", "00", "ZZ", true},    // value is no number
      {"", "00", "1", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.index) + "/" + c.sub + "/" + c.value);
    shown.clear();
    sdo.Edit2->setText(QString::fromLatin1(c.index));
    sdo.Edit3->setText(QString::fromLatin1(c.sub));
    Write(c.value, sdo.RB2);
    EXPECT_EQ(shown.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
    }
  }
  // Checked at both ends: the driver logged no frame, and the node counted no request.
  EXPECT_TRUE(Sent().empty());
  EXPECT_EQ(node.Requests(), 0);
}

TEST_F(SdoNmtDialogTest, SilenceAndAbortAreReportedAndTheOldValueStays) {
  ASSERT_TRUE(drive.Objects().Set(0x6041, 0, 0x0237));
  sdo.Edit2->setText(QStringLiteral("6041"));
  // A good read first puts a known value into the edit, so that the failed read after it has
  // something to leave alone.
  sdo.BitBtn1->click();
  ASSERT_EQ(sdo.Edit1->text(), QStringLiteral("567 (237H)"));

  // The silence lasts until ClearFaults below, which has to come before the abort step, or that
  // step would time out as well.
  node.InjectSilence(-1);
  sdo.BitBtn1->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("System not ready!"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  EXPECT_EQ(sdo.Edit1->text(), QStringLiteral("567 (237H)"));
  node.ClearFaults();

  // An abort is still an answer, so it gets another text and a milder icon than silence does.
  // `shown` was not cleared, which makes this the second box.
  node.InjectAbort(0x06020000);
  sdo.BitBtn1->click();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[1].text, QStringLiteral("Wrong answer from system!"));
  EXPECT_EQ(shown[1].icon, QMessageBox::Warning);
}

TEST_F(SdoNmtDialogTest, NmtFramesGoToCobZero) {
  EXPECT_EQ(nmt.ComboBox1->currentIndex(), 0);
  EXPECT_EQ(nmt.CANDrvNodeId->value(), 1);
  // Each pair is a row of the combo box and the command byte expected for it: start, stop, enter
  // pre-operational and reset node.
  const std::pair<int, uint8_t> items[] = {{0, 0x01}, {1, 0x02}, {2, 0x80}, {3, 0x81}};
  for (const auto &[item, cs] : items) {
    ClearSent();
    nmt.ComboBox1->setCurrentIndex(item);
    // The loop addresses node 5 while the simulated node is number 1, so the stop and reset
    // commands are checked as frames without being meant for the node used in the last step.
    nmt.CANDrvNodeId->setValue(5);
    nmt.BitBtn1->click();
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 1u) << item;
    EXPECT_EQ(sent[0].cob, 0x000);
    EXPECT_EQ(sent[0].Bytes(), (std::vector<uint8_t>{cs, 0x05}));
  }
  // Start node to node 1 reaches the node.
  nmt.CANDrvNodeId->setValue(1);
  nmt.ComboBox1->setCurrentIndex(0);
  nmt.BitBtn1->click();
  // An NMT command gets no reply to wait for, so the node's state is polled until it changes or
  // two seconds have passed.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (node.State() != sim::NmtState::Operational && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(node.State(), sim::NmtState::Operational);
}

// --- Filter dialog and memo ------------------------------------------------------------

class CanFilterDialogTest : public ::testing::Test {
protected:
  // The filter is a global array guarded by the recorder's lock. It is copied here and put back in
  // TearDown, so the changes made by a test do not reach the next one.
  void SetUp() override {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::copy(std::begin(CanIdFilter), std::end(CanIdFilter), saved_);
  }
  void TearDown() override {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::copy(saved_, saved_ + CanIdCount, CanIdFilter);
  }
  uint8_t saved_[CanIdCount] = {};
};

TEST_F(CanFilterDialogTest, RangesApplyOnlyWhenTheDialogCloses) {
  TCANFilter filter;
  TCAN_HLP memo;
  // The filter dialog reaches the memo through this global: BitBtn1 shows the memo and closing the
  // filter hides it.
  CAN_HLP = &memo;
  {
    // One cleared entry among ones shows that the check marks are taken from the array. The block
    // ends before the dialog opens, because std::mutex is not recursive and dialog code taking the
    // same lock on this thread would hang.
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    std::fill(std::begin(CanIdFilter), std::end(CanIdFilter), 1);
    CanIdFilter[0x123] = 0;
  }
  filter.show();
  Pump();
  // The list has one row for each identifier, so a row number is the identifier itself.
  ASSERT_EQ(filter.List1->count(), CanIdCount);
  EXPECT_EQ(filter.List1->item(0x7FF)->text(), QStringLiteral("7FF"));
  EXPECT_EQ(filter.List1->item(0x123)->checkState(), Qt::Unchecked);
  EXPECT_EQ(filter.List1->item(0x124)->checkState(), Qt::Checked);

  filter.Edit1->setText(QStringLiteral("700"));
  // The upper end lies beyond the last identifier and is cut to 7FF. The lower end belongs to the
  // range: 700 is cleared and 6FF keeps its mark.
  filter.Edit2->setText(QStringLiteral("FFF"));
  filter.BitBtn3->click(); // unset 700..7FF
  EXPECT_EQ(filter.List1->item(0x6FF)->checkState(), Qt::Checked);
  EXPECT_EQ(filter.List1->item(0x700)->checkState(), Qt::Unchecked);
  EXPECT_EQ(filter.List1->item(0x7FF)->checkState(), Qt::Unchecked);
  // Only the first field is bad; the second still holds FFF. A range with one unreadable end is
  // dropped whole, so the rows just cleared stay cleared.
  filter.Edit1->setText(QStringLiteral("zz"));
  filter.BitBtn2->click(); // no number: no change
  EXPECT_EQ(filter.List1->item(0x7FF)->checkState(), Qt::Unchecked);
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_EQ(CanIdFilter[0x700], 1); // not yet
  }
  filter.BitBtn1->click();
  Pump();
  EXPECT_TRUE(memo.isVisible());
  // The window's close box stores the list just as OK does, and closes the memo.
  filter.close();
  Pump();
  EXPECT_FALSE(memo.isVisible());
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_EQ(CanIdFilter[0x6FF], 1);
    EXPECT_EQ(CanIdFilter[0x700], 0);
    EXPECT_EQ(CanIdFilter[0x7FF], 0);
    EXPECT_EQ(CanIdFilter[0x123], 0);
    CanIdFilter[0x7FF] = 1; // changed elsewhere: the next opening shows it
  }
  filter.show();
  Pump();
  EXPECT_EQ(filter.List1->item(0x7FF)->checkState(), Qt::Checked);
  // Setting the full range also brings back 123, which has been off since the start, so afterwards
  // every entry of the array must be 1.
  filter.Edit1->setText(QStringLiteral("0"));
  filter.Edit2->setText(QStringLiteral("7FF"));
  filter.BitBtn2->click();
  filter.BitBtn4->click(); // OK
  Pump();
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_TRUE(std::all_of(std::begin(CanIdFilter), std::end(CanIdFilter),
                            [](uint8_t f) { return f == 1; }));
  }
  // The memo is hidden but still holds its text. The last of the 15 pieces is a real line, so the
  // text has no newline at its end; one would give a sixteenth, empty piece.
  const QStringList lines = memo.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 15);
  EXPECT_EQ(lines[1], QStringLiteral("080H        -> SYNC"));
  EXPECT_EQ(lines[14], QStringLiteral("701H - 77FH -> NodeGuard"));
  // The memo is a local of this test and is about to be destroyed, so the global must stop
  // pointing to it.
  CAN_HLP = nullptr;
}

// --- CAN monitor page ----------------------------------------------------------------

class CanMonitorPageTest : public ShownBoxesTest {
protected:
  // The main window comes first, then the fake bus, then going on line. The recorder keeps its
  // state in globals, so the last calls clear what an earlier test may have left in it and in the
  // page.
  void SetUp() override {
    StartShowing();
    if (HasFatalFailure())
      return;
    session = std::make_unique<test::FakeCanSession>();
    ASSERT_TRUE(session->ok());
    Config.Interface = 3;
    GoOnLine();
    ActiveNodeId = 1;
    CanMonitorReset();
    Form1->ClearCANMessages();
    Form1->ClearCANCounters();
  }
  // The program goes off line and the capture stops before the fake bus is released, so the
  // monitor is not left working on a bus that is gone.
  void TearDown() override {
    Connected = false;
    Form1->StopCANCapture();
    Form1->ClearCANMessages();
    Form1->ClearCANCounters();
    session.reset();
  }
  // Rows count from 1 here, like the "Nr." column, while the view's indexes count from 0: the
  // third frame is TraceRow(3) but view row 2.
  std::vector<std::string> TraceRow(int r) {
    const auto c = Form1->CanTraceGrid()->Cells(r);
    return {c.begin(), c.end()};
  }
  QString SummaryCell(int row, int col) {
    auto *m = Form1->CanSummaryGrid();
    return m->data(m->index(row, col)).toString();
  }
  // Eleven timer ticks: ten drains, then the refresh.
  void Ticks(int n = 11) {
    // The timer's handler is called directly, so no real time has to pass and the number of ticks
    // is exact.
    for (int i = 0; i < n; ++i)
      Form1->TimerCANTimer();
  }

  std::unique_ptr<test::FakeCanSession> session;
};

TEST_F(CanMonitorPageTest, BuiltEmptyAndStopped) {
  EXPECT_TRUE(Form1->ButtonCANStart->isEnabled());
  EXPECT_FALSE(Form1->ButtonCANStop->isEnabled());
  EXPECT_FALSE(Form1->Stop1->isEnabled());
  auto *trace = Form1->MSG_BUFF->model();
  // Trace rows count from 1, so the view has one row fewer than CanTraceMaxRows. It has them all
  // even while the trace is empty.
  EXPECT_EQ(trace->rowCount(), CanTraceMaxRows - 1);
  QStringList titles;
  for (int c = 0; c < trace->columnCount(); ++c)
    titles << trace->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles, (QStringList{"Nr.", "Time/ms", "Dir", "Id", "Len", "Data"}));
  auto *summary = Form1->MSG_CNTS->model();
  titles.clear();
  for (int c = 0; c < summary->columnCount(); ++c)
    titles << summary->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(titles,
            (QStringList{"Nr.", "Avg T./ms", "Dir", "Id", "Len", "Data", "Description"}));
  EXPECT_EQ(summary->rowCount(), 1); // the empty last row
  EXPECT_EQ(Form1->CANopenStatus->text(), QStringLiteral("<< UNKNOWN >>"));
  EXPECT_EQ(Form1->CAN_ERRORS->text(), QStringLiteral("0 (0.00 %)"));
}

TEST_F(CanMonitorPageTest, FreeFramesAreParsedCheckedAndRecorded) {
  // The capture has to run before the first send, since the rows checked at the end are the sent
  // frames it recorded.
  Form1->ButtonCANStartClick();
  ASSERT_FALSE(Form1->ButtonCANStart->isEnabled());
  struct Case {
    const char *text;
    bool sent;
    const char *message;
  };
  // 800 is one above the highest 11-bit identifier. 100000000 needs 33 bits: cut to 32 it would be
  // identifier 0, and 81 00 would then reset every node, so it must be refused for its size. In
  // the same way 100000001 must not shrink to the data byte 01. A blank field does nothing and
  // raises no box.
  const Case cases[] = {
      {"80", true, nullptr},
      {"601 40 41 60 0 0 0 0 0", true, nullptr},
      {"800 1 2", false, kTextCanIdTooLarge},
      {"100000000 81 00", false, kTextCanIdTooLarge},
      {"181 100000001", false, kTextCanFrameSyntax},
      {"xyz", false, kTextCanFrameSyntax},
      {"   ", false, nullptr},
      {"", false, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    shown.clear();
    const size_t before = session->bus->Sent().size();
    Form1->CANFreeFrame->setText(QString::fromLatin1(c.text));
    Form1->BtnCANSend->click();
    EXPECT_EQ(session->bus->Sent().size(), before + (c.sent ? 1 : 0));
    ASSERT_EQ(shown.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(shown[0].text, QLatin1String(c.message));
    }
  }
  const auto sent = session->bus->Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].cob, 0x80);
  EXPECT_EQ(sent[0].len, 0);
  EXPECT_EQ(sent[1].Bytes(), (std::vector<uint8_t>{0x40, 0x41, 0x60, 0, 0, 0, 0, 0}));

  // A refused send is reported and not recorded.
  session->bus->refuseSends = true;
  shown.clear();
  Form1->CANFreeFrame->setText(QStringLiteral("181 1"));
  Form1->BtnCANSend->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QLatin1String(kTextCanSendError));
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  session->bus->refuseSends = false;
  // The SYNC goes out right after the refused 181 and is expected in row 3, directly after the two
  // good frames. That shows the refused frame left no row.
  Form1->ButtonSYNCClick();

  Form1->RefreshCanMonitor();
  EXPECT_EQ(Form1->CanTraceGrid()->Drawn(), 3);
  const auto row1 = TraceRow(1);
  EXPECT_EQ(row1[0], "1");
  EXPECT_EQ(row1[2], "Tx");
  EXPECT_EQ(row1[3], "080");
  EXPECT_EQ(row1[4], "0");
  EXPECT_EQ(TraceRow(2)[5], "40 41 60 00 00 00 00 00 ");
  EXPECT_EQ(TraceRow(3)[3], "080"); // the SYNC
  // The newest row is selected while the capture runs.
  EXPECT_EQ(Form1->MSG_BUFF->currentIndex().row(), 2);

  // Not connected: nothing is sent.
  Connected = false;
  shown.clear();
  Form1->CANFreeFrame->setText(QStringLiteral("80"));
  Form1->BtnCANSend->click();
  // The three are the two typed frames and the SYNC; the attempt made off line adds none.
  EXPECT_EQ(session->bus->Sent().size(), 3u);
  EXPECT_EQ(shown.size(), 1u); // the connect reminder
}

TEST_F(CanMonitorPageTest, TimerDrainsEveryTickRefreshesEveryEleventhAndYieldsToTheScope) {
  Form1->PageControlCAN->setCurrentIndex(1); // "Overwrite"
  for (int i = 0; i < 3; ++i)
    session->bus->Push(0x701, {0x05});
  Form1->TimerCANTimer(); // one drain, no refresh
  EXPECT_EQ(session->bus->Waiting(), 0u);
  EXPECT_EQ(Form1->CanSummaryGrid()->rowCount(), 1);
  Ticks(10);
  // Two rows are one identifier and the empty last row. The three equal frames share a single row
  // with count 3.
  ASSERT_EQ(Form1->CanSummaryGrid()->rowCount(), 2);
  EXPECT_EQ(SummaryCell(0, 0), QStringLiteral("3"));
  EXPECT_EQ(SummaryCell(0, 3), QStringLiteral("701"));
  EXPECT_EQ(SummaryCell(0, 5), QStringLiteral("05 "));
  // 0x701 is 0x700 plus node 1, and its data byte 05 is the node state that the status label shows
  // as OPERATIONAL.
  EXPECT_EQ(SummaryCell(0, 6), QStringLiteral("Node: 1 Nodeguard"));
  Pump();
  EXPECT_EQ(Form1->CANopenStatus->text(), QStringLiteral("OPERATIONAL"));
  EXPECT_EQ(Form1->CAN_RX->text(), QStringLiteral("3"));

  // While the scope drains, the monitor neither reads nor counts.
  session->bus->Push(0x181, {1});
  // The test pumps no events while this timer is active; its being active is enough to hold the
  // monitor back. Had the 30 ticks counted, two rounds of eleven would have passed and the counter
  // would stand at 8 instead of 0.
  Form1->TimerScope->start();
  Ticks(30);
  Form1->TimerScope->stop();
  EXPECT_EQ(session->bus->Waiting(), 1u);
  EXPECT_EQ(Form1->CanMonitorTick(), 0);
  EXPECT_EQ(Form1->CAN_RX->text(), QStringLiteral("3"));

  // The first error frame takes row 1 and moves the identifiers down.
  const uint8_t none[8] = {};
  CanErrorFrame(none, 0, 0x39);
  // These ticks also drain the 181 that waited while the scope ran. The four rows are the error
  // row, 181, 701 and the empty one: identifiers are sorted by number, not by arrival, since 701
  // came first.
  Ticks();
  ASSERT_EQ(Form1->CanSummaryGrid()->rowCount(), 4);
  EXPECT_EQ(SummaryCell(0, 3), QStringLiteral("Error"));
  EXPECT_EQ(SummaryCell(0, 6), QStringLiteral("Error Frame"));
  EXPECT_EQ(SummaryCell(0, 1), QStringLiteral("----"));
  EXPECT_EQ(SummaryCell(1, 3), QStringLiteral("181"));
  EXPECT_EQ(SummaryCell(2, 3), QStringLiteral("701"));
  EXPECT_EQ(SummaryCell(2, 0), QStringLiteral("3"));
  EXPECT_EQ(SummaryCell(3, 0), QString());

  // Clear empties the grid and the recorder's statistics.
  Form1->ButtonCANClear2->click();
  EXPECT_EQ(Form1->CanSummaryGrid()->rowCount(), 1);
  // The recorder's own figures must be zero too; with the grid alone emptied, the next refresh
  // would bring the rows back.
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  EXPECT_EQ(CanIdList.Count, 0);
  EXPECT_EQ(CanIdStats[0x701].Count, 0);
  EXPECT_EQ(CanIdStats[CanErrorRecord].Count, 0);
}

TEST_F(CanMonitorPageTest, CountersZeroOnDoubleClickAndDialogsCloseOffLine) {
  session->bus->Push(0x181, {1});
  session->bus->Push(0x182, {2});
  Ticks();
  EXPECT_EQ(Form1->CAN_RX->text(), QStringLiteral("2"));
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Form1->CAN_RX, &dbl);
  // The double-click zeroes the counter at once, while the label follows at the next refresh,
  // hence the extra ticks.
  EXPECT_EQ(CanBusStatus().RxFrames, 0);
  Ticks();
  EXPECT_EQ(Form1->CAN_RX->text(), QStringLiteral("0"));

  // The SDO and NMT dialogs run modally and close when the program goes
  // off line.
  for (QPushButton *button : {Form1->ButtonSDO, Form1->ButtonNMT}) {
    bool wasUp = false;
    // The click below returns only when the modal dialog has closed. The shot therefore has to be
    // queued first; it fires inside the dialog's event loop, notes which window is up and closes
    // it. That is also why `wasUp` can be captured by reference.
    QTimer::singleShot(0, [&] {
      wasUp = QApplication::activeModalWidget() == SDO || QApplication::activeModalWidget() == NMT;
      Form1->CloseSdoNmtDialogs();
    });
    button->click();
    EXPECT_TRUE(wasUp);
    EXPECT_FALSE(SDO->isVisible());
    EXPECT_FALSE(NMT->isVisible());
  }
}

TEST_F(CanMonitorPageTest, NavigationAndFullTrace) {
  Form1->LastFrame1->trigger(); // empty trace: row 1
  EXPECT_EQ(Form1->MSG_BUFF->currentIndex().row(), 0);
  Form1->NextErrorFrame1->trigger();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QLatin1String(kTextCanNoErrorFrame));
  EXPECT_EQ(shown[0].icon, QMessageBox::Information);

  Form1->ButtonCANStartClick();
  const uint8_t d[1] = {0x05};
  // Four records follow, with the errors as the second and fourth, so they are view rows 1 and 3.
  CanMonitorRecord(0x701, d, 1, 0);
  const uint8_t none[8] = {};
  CanErrorFrame(none, 0, 0xA0);
  CanMonitorRecord(0x701, d, 1, 0);
  CanErrorFrame(none, 0, 0x39);
  Form1->RefreshCanMonitor();
  EXPECT_EQ(TraceRow(2)[3], "Error");
  EXPECT_EQ(TraceRow(2)[5], "stuff error: unknown error");
  // The refresh during a capture selects the newest row, so the search for errors has to be sent
  // back to the start first.
  Form1->FirstFrame1->trigger();
  shown.clear();
  Form1->NextErrorFrame1->trigger();
  EXPECT_EQ(Form1->MSG_BUFF->currentIndex().row(), 1);
  Form1->NextErrorFrame1->trigger();
  EXPECT_EQ(Form1->MSG_BUFF->currentIndex().row(), 3);
  // No error follows row 3: the search does not wrap round to row 1 but shows the box.
  Form1->NextErrorFrame1->trigger();
  EXPECT_EQ(shown.size(), 1u);
  Form1->LastFrame1->trigger();
  EXPECT_EQ(Form1->MSG_BUFF->currentIndex().row(), 3);

  // Clearing keeps the capture state.
  Form1->ButtonCANClear->click();
  EXPECT_EQ(Form1->CanTraceGrid()->Drawn(), 0);
  EXPECT_FALSE(Form1->ButtonCANStart->isEnabled());
  EXPECT_TRUE(TraceRow(1)[0].empty());

  // A trace that fills stops the capture; Start is then refused.
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    // Moving the write position to the last row lets a single record fill the trace.
    CanTraceNext = CanTraceMaxRows - 1;
  }
  CanMonitorRecord(0x701, d, 1, 0);
  Pump(); // the recorder's notice
  EXPECT_TRUE(Form1->ButtonCANStart->isEnabled());
  EXPECT_FALSE(Form1->ButtonCANStop->isEnabled());
  shown.clear();
  // Start is enabled again but must not start on a full trace: the box appears and the button
  // stays enabled, as it is while no capture runs.
  Form1->ButtonCANStartClick();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QLatin1String(kTextCanBufferFull));
  EXPECT_TRUE(Form1->ButtonCANStart->isEnabled());
}

TEST_F(CanMonitorPageTest, ExportsWriteWhatTheGridsShowAndReportFailures) {
  test::TempDir out;
  QString answer;
  // The hook reads `answer` by reference, so each step sets the path before it triggers an action.
  // Both exports ask with the same title.
  Form1->SaveFileHook = [&](const QString &title, const QString &) {
    EXPECT_EQ(title, QStringLiteral("Save CAN Messages to text file"));
    return answer;
  };
  auto read = [](const QString &path) {
    std::ifstream in(path.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), {});
  };
  // Empty trace and summary: the header alone.
  answer = QString::fromStdString(out.path() + "/empty.txt");
  Form1->SaveMessage1->trigger();
  EXPECT_EQ(read(answer), kCanTraceExportHeader);
  // This goes to the same path as the trace export before it. Finding the summary header alone
  // shows that a save replaces the file instead of adding to it.
  Form1->SaveMessages1->trigger();
  EXPECT_EQ(read(answer), kCanSummaryExportHeader);
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, QLatin1String(kTextCanSaved));

  Form1->ButtonCANStartClick();
  const uint8_t sdo[8] = {0x40, 0x41, 0x60, 0, 0, 0, 0, 0};
  // The last argument, 1, marks the frame as sent, which the summary shows as Tx.
  CanMonitorRecord(0x601, sdo, 8, 1);
  Form1->PageControlCAN->setCurrentIndex(1);
  Form1->RefreshCanMonitor();
  answer = QString::fromStdString(out.path() + "/trace.txt");
  Form1->SaveMessage1->trigger();
  // The expected line is built from the grid's cells with the program's own formatter, so the
  // literal check of the data cell below is what ties it to the recorded bytes.
  const auto cells = Form1->CanTraceGrid()->Cells(1);
  EXPECT_EQ(read(answer), std::string(kCanTraceExportHeader) + CanTraceExportLine(cells));
  EXPECT_EQ(cells[5], "40 41 60 00 00 00 00 00 ");
  answer = QString::fromStdString(out.path() + "/summary.txt");
  Form1->SaveMessages1->trigger();
  EXPECT_EQ(read(answer),
            std::string(kCanSummaryExportHeader) +
                "1      ----    Tx    601   8 40 41 60 00 00 00 00 00   : Node: 1 SDO Request\n");

  // Failures: never "saved".
  shown.clear();
  // The folder does not exist, so the file cannot be created. /dev/full can be opened but refuses
  // each write for lack of space, so that error shows only if the export checks its writes.
  answer = QString::fromStdString(out.path() + "/missing/trace.txt");
  Form1->SaveMessage1->trigger();
  answer = QStringLiteral("/dev/full");
  Form1->SaveMessage1->trigger();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].text, QLatin1String(kTextCanCreateError));
  EXPECT_EQ(shown[1].text, QLatin1String(kTextCanWriteError));
  EXPECT_EQ(shown[1].icon, QMessageBox::Critical);
  // Cancelled: nothing.
  shown.clear();
  // An empty path is what the hook gives for a cancelled dialog: no file, no box.
  answer.clear();
  Form1->SaveMessages1->trigger();
  EXPECT_TRUE(shown.empty());
}

// --- Modbus monitor page ------------------------------------------------------------

class ModbusMonitorPageTest : public ShownBoxesTest {
protected:
  void SetUp() override {
    StartShowing();
    if (HasFatalFailure())
      return;
    link = std::make_unique<test::SimLink>();
    ASSERT_TRUE(link->Open(1));
    GoOnLine();
    AbortRetries = true;
  }
  void TearDown() override {
    // The program is marked off line before the link under it is destroyed.
    Connected = false;
    link.reset();
  }
  std::unique_ptr<test::SimLink> link;
};

TEST_F(ModbusMonitorPageTest, ReadWriteAndNoStaleReply) {
  // The first register is the high word: 1 * 65536 + 2 gives 65538, or 10002H.
  link->drive.Objects().SetReg(0x0000, 0x0001);
  link->drive.Objects().SetReg(0x0001, 0x0002);
  EXPECT_FALSE(Form1->MOD_VALUE->isEnabled());
  EXPECT_EQ(Form1->MOD_IDX->text(), QStringLiteral("0000"));
  Form1->ButtonMOD->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Form1->MOD_VALUE->text(), QStringLiteral("65538 (10002H)"));
  // The request reads slave 1, function 03, from register 0000, two registers.
  EXPECT_TRUE(Form1->TX_Data->text().startsWith(QStringLiteral(" 01 03 00 00 00 02")));
  // Each byte is shown as a space and two digits. The reply has nine: slave, function, byte count,
  // four data bytes and two of checksum.
  EXPECT_EQ(Form1->RX_Data->text().size(), 9 * 3);

  // A long value is shown whole; typing stays limited.
  link->drive.Objects().SetReg(0x0000, 0x1234);
  link->drive.Objects().SetReg(0x0001, 0x5678);
  Form1->ButtonMOD->click();
  // In read mode the edit is disabled, and typing into it needs it enabled.
  Form1->MOD_VALUE->setEnabled(true);
  ExpectWholeValueAndTypingLimit(Form1->MOD_VALUE);
  ShowWholeText(Form1->MOD_VALUE, QStringLiteral("-2147483648 (80000000H)"));
  test::GrabIfAsked(Form1->MOD_VALUE->parentWidget(), QStringLiteral("modbus_long_value"));

  // A silent slave: the RX field is empty, not the last reply.
  Form1->MOD_ID->setValue(9);
  Form1->ButtonMOD->click();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("System not ready!"));
  EXPECT_TRUE(Form1->TX_Data->text().startsWith(QStringLiteral(" 09 03")));
  EXPECT_EQ(Form1->RX_Data->text(), QString());

  // Write one register forces one word.
  Form1->MOD_ID->setValue(1);
  Form1->RadioButton2->click();
  EXPECT_TRUE(Form1->ModRB1->isChecked());
  EXPECT_FALSE(Form1->ModRB2->isEnabled());
  Form1->MOD_IDX->setText(QStringLiteral("1011"));
  Form1->MOD_VALUE->setText(QStringLiteral("1FH"));
  shown.clear();
  Form1->ButtonMOD->click();
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(link->drive.Objects().Reg(0x1011), 0x1F);
  // A single-register write has eight bytes: slave, function, two each for register and value, and
  // two of checksum.
  EXPECT_EQ(Form1->TX_Data->text().size(), 8 * 3);

  // Refused fields send nothing.
  const size_t before = link->Requests().size();
  Form1->MOD_VALUE->setText(QStringLiteral("HELLO"));
  Form1->ButtonMOD->click();
  Form1->MOD_VALUE->setText(QString());
  Form1->ButtonMOD->click(); // empty: silently nothing
  Form1->MOD_VALUE->setText(QStringLiteral("1"));
  Form1->MOD_IDX->setText(QStringLiteral("G000"));
  Form1->ButtonMOD->click();
  // The two boxes belong to HELLO and G000; the empty value between them raised none. The request
  // count taken before shows that none of the three reached the link.
  EXPECT_EQ(shown.size(), 2u);
  EXPECT_EQ(link->Requests().size(), before);
}

// --- Drive objects list -------------------------------------------------------------

class ObjListDialogTest : public ShownBoxesTest {
protected:
  // A plain method instead of SetUp, because each test picks its own configuration and interface.
  void Start(int32_t config, int iface) {
    StartShowing(config);
    if (HasFatalFailure())
      return;
    // The list has a message box hook of its own. With a copy of the main window's hook, its boxes
    // land in the same `shown`.
    OBJ_LIST->MessageBoxHook = Form1->MessageBoxHook;
    Config.Interface = iface;
    ClearWatchList();
    Form1->RefreshWatchList();
  }
  std::vector<bool> TabsShown() {
    std::vector<bool> v;
    for (int t = 0; t < kObjListTabCount; ++t)
      v.push_back(TabShown(OBJ_LIST->PageControl1, t));
    return v;
  }
};

TEST_F(ObjListDialogTest, TabsFiltersAndWatchEntries) {
  Start(0x380, 1);
  ASSERT_NE(OBJ_LIST, nullptr);
  OBJ_LIST->show();
  Pump();
  EXPECT_EQ(TabsShown(), (std::vector<bool>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
  QListWidget *motor = OBJ_LIST->Lists[0];
  const int all = motor->count();
  ASSERT_GT(all, 1);
  // CANopen style for configuration 0x380.
  EXPECT_EQ(motor->item(0)->text().mid(4, 1), QStringLiteral("."));

  OBJ_LIST->Filters[0]->setText(QStringLiteral("current"));
  const int filtered = motor->count();
  // The filter has to keep some entries and drop others; an empty or an unchanged list would pass
  // the loop below without proving anything.
  EXPECT_GT(filtered, 0);
  EXPECT_LT(filtered, all);
  for (int i = 0; i < filtered; ++i)
    EXPECT_TRUE(motor->item(i)->text().contains(QStringLiteral("current"), Qt::CaseInsensitive));

  // A double-click adds the entry and its line.
  motor->setCurrentRow(0);
  const QString text = motor->item(0)->text();
  // The argument picks the list, not the row; the row is the list's current one, which is why
  // clearing the selection below makes the same call do nothing.
  OBJ_LIST->ListDblClick(0);
  ASSERT_EQ(WatchCount, 1);
  EXPECT_EQ(QString::fromStdString(ObjDisplayText(WatchList[0])), text);
  ASSERT_EQ(Form1->Lista_Mon->count(), 1);
  // The question marks stand where the value goes, as none has been read yet.
  EXPECT_EQ(Form1->Lista_Mon->item(0)->text(), text + QStringLiteral(" = ????"));
  // No selection: nothing.
  motor->setCurrentRow(-1);
  OBJ_LIST->ListDblClick(0);
  EXPECT_EQ(WatchCount, 1);
  OBJ_LIST->hide();

  // The filter is kept at the next opening; the style follows the connection.
  Config.Interface = 1;
  Config.ConfigCode = 0x400;
  OBJ_LIST->show();
  Pump();
  EXPECT_EQ(OBJ_LIST->Filters[0]->text(), QStringLiteral("current"));
  EXPECT_EQ(motor->count(), filtered);
  EXPECT_NE(motor->item(0)->text().mid(4, 1), QStringLiteral("."));
  EXPECT_EQ(TabsShown(), (std::vector<bool>{1, 1, 1, 1, 1, 1, 1, 1, 0, 0}));
  OBJ_LIST->hide();
  Config.Interface = 3;
  OBJ_LIST->show();
  Pump();
  EXPECT_EQ(motor->item(0)->text().mid(4, 1), QStringLiteral("."));
  OBJ_LIST->Filters[0]->clear();
  EXPECT_EQ(motor->count(), all);

  // The user-application-only configuration.
  OBJ_LIST->hide();
  Config.ConfigCode = 0x200;
  OBJ_LIST->show();
  Pump();
  EXPECT_EQ(TabsShown(), (std::vector<bool>{1, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

  // The 256th entry is the last.
  motor->setCurrentRow(0);
  // The same row is added again and again until the list is full, so this relies on duplicates
  // being accepted; if one were refused, the loop would not end.
  while (WatchCount < kWatchListSize)
    OBJ_LIST->ListDblClick(0);
  EXPECT_EQ(Form1->Lista_Mon->count(), kWatchListSize);
  shown.clear();
  OBJ_LIST->ListDblClick(0);
  EXPECT_EQ(WatchCount, kWatchListSize);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, QStringLiteral("Max watch objects limit reached!"));
  EXPECT_EQ(shown[0].icon, QMessageBox::Critical);
  OBJ_LIST->hide();
  // The watch list is global and outlives the test, so the entries are removed here.
  ClearWatchList();
}

TEST_F(ObjListDialogTest, InsertNewOpensTheListAndRedrawsTheWatch) {
  Start(0x400, 1);
  // Insert1Click opens the list modally and returns after it closes, so the steps are queued first
  // and run inside the dialog's event loop. The accept call at their end lets Insert1Click return.
  QTimer::singleShot(0, [] {
    ASSERT_TRUE(OBJ_LIST->isVisible());
    OBJ_LIST->Lists[0]->setCurrentRow(0);
    OBJ_LIST->ListDblClick(0);
    OBJ_LIST->accept();
  });
  Form1->Insert1Click();
  ASSERT_EQ(WatchCount, 1);
  ASSERT_EQ(Form1->Lista_Mon->count(), 1);
  EXPECT_EQ(Form1->Lista_Mon->item(0)->text(),
            QString::fromStdString(ObjDisplayText(WatchList[0])) + QStringLiteral(" = ????"));
  ClearWatchList();
}

} // namespace
} // namespace tavrin
