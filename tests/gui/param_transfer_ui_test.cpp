// The main window's parameter transfer commands on the simulated drive: the
// message list, boxes, cursor, progress bar and poll around a Read and a
// Write, a second command refused while one runs, a cell being edited when
// Write starts, Cancel of a Read, and the Store/Restore and "Send Variables"
// controls.

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/param_lists.h"
#include "app/param_transfer.h"
#include "common/ui/form_msg.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

struct Box {
  QString text;
  QString caption;
  bool yesNo;
};

class TransferUiTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(link.Open(2));
    link.drive.SetStoreReplyDelay(0);
    Config.Language = LangEnglish;
    Config.ConfigCode = 0x400;
    Config.CheckUpdates = 0;
    SetAllObjValuesToDefault();
    form = std::make_unique<TForm1>();
    msg = std::make_unique<TFormMsg>();
    FormMsg = msg.get();
    form->MessageBoxHook = [this](const QString &text, const QString &caption,
                                  QMessageBox::Icon, QMessageBox::StandardButtons buttons) {
      const bool yesNo = buttons.testFlag(QMessageBox::Yes);
      boxes.push_back({text, caption, yesNo});
      // A box comes up over the normal cursor.
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      return yesNo ? (answerYes ? QMessageBox::Yes : QMessageBox::No) : QMessageBox::Ok;
    };
    Connected = true;
    StepperDrive = 1;
    BldcDrive = BlacDrive = Ds402Mode = PlcOnlyDrive = CkDirApplication = 0;
  }
  void TearDown() override {
    Connected = false;
    StepperDrive = 0;
    FormMsg = nullptr;
    msg.reset();
    form.reset();
    ResetObjValuesToInitial();
  }

  std::vector<QString> Lines() const {
    std::vector<QString> out;
    for (int i = 0; i < msg->Lista->count(); ++i)
      out.push_back(msg->Lista->item(i)->text());
    return out;
  }
  bool DriveWasWritten() const {
    for (const auto &e : link.drive.Journal())
      if ((e.function == 6 || e.function == 16) && e.reg < sim::kTunnelIndexReg)
        return true;
    return false;
  }

  test::SimLink link;
  std::unique_ptr<TForm1> form;
  std::unique_ptr<TFormMsg> msg;
  std::vector<Box> boxes;
  bool answerYes = false;
};

TEST_F(TransferUiTest, ReadAndWriteShowTheCoherenceProblemsAndGiveTheWindowBack) {
  // The drive's defaults hold a minimum current of 0.
  form->Timer1->start(60000);
  form->ButtonRead->click();
  EXPECT_EQ(Lines(), (std::vector<QString>{LangQText(104)}));
  EXPECT_EQ(msg->MessageColours, (std::vector<int>{3, 0}));
  EXPECT_EQ(msg->windowTitle(), "Coherence problems found");
  EXPECT_TRUE(msg->isVisible());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LangQText(92));
  EXPECT_EQ(boxes[0].caption, LangQText(91));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  EXPECT_FALSE(form->TransferProgress->isVisible());
  EXPECT_TRUE(form->Timer1->isActive());

  // Write, answered No: nothing is sent and the list stays open.
  boxes.clear();
  link.drive.ClearJournal();
  form->ButtonWrite->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].yesNo);
  EXPECT_EQ(boxes[0].text, LangQText(190));
  EXPECT_FALSE(link.drive.Journal().empty()); // the write's read
  EXPECT_FALSE(DriveWasWritten());
  EXPECT_TRUE(msg->isVisible());

  // With a minimum current set (read into the pages, which win over the
  // write's own read) the list closes and Write sends.
  link.drive.Objects().Set(Row::Min_Current, 600);
  form->ButtonRead->click();
  EXPECT_FALSE(msg->isVisible());
  boxes.clear();
  link.drive.ClearJournal();
  form->ButtonWrite->click();
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(DriveWasWritten());
  EXPECT_FALSE(msg->isVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  form->Timer1->stop();
}

TEST_F(TransferUiTest, ACommandWaitsForNoOtherLongOperation) {
  {
    LongOperation other;
    ASSERT_TRUE(other);
    form->ButtonRead->click();
    form->ButtonWrite->click();
    form->BitBtn20->click();
  }
  EXPECT_TRUE(link.drive.Journal().empty());
  EXPECT_TRUE(boxes.empty());
  form->BitBtn20->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, LangQText(223));
  EXPECT_EQ(link.drive.Stores(), 1);
  form->BitBtn21->click();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, LangQText(225));
  EXPECT_EQ(link.drive.Restores(), 1);
}

// The user types into a motor grid cell and starts Write from the popup
// menu with the editor still open: the typed value is what goes out.
TEST_F(TransferUiTest, AWriteSendsTheCellBeingEdited) {
  link.drive.Objects().Set(Row::Min_Current, 600);
  form->ButtonRead->click();
  answerYes = true;
  QTableWidget *grid = form->MOT_Grid;
  constexpr int kMaxCurrentRow = 3; // grid row 4
  grid->setCurrentCell(kMaxCurrentRow, 1);
  grid->editItem(grid->item(kMaxCurrentRow, 1));
  auto *editor = qobject_cast<QLineEdit *>(grid->indexWidget(grid->currentIndex()));
  ASSERT_NE(editor, nullptr);
  editor->setText(QStringLiteral("1700"));

  form->WriteParameters1->trigger();
  EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), 1700u);
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1700);
  EXPECT_EQ(grid->item(kMaxCurrentRow, 1)->text(), "1700");
  EXPECT_EQ(grid->indexWidget(grid->currentIndex()), nullptr); // the editor closed
}

// The bar counts the objects: the Write reads before it writes, and each
// stage counts its own objects.
TEST_F(TransferUiTest, TheBarSaysHowManyObjectsAreDone) {
  link.drive.Objects().Set(Row::Min_Current, 600); // coherent: Write asks nothing
  std::vector<QString> texts;
  QObject::connect(form->TransferProgress, &QProgressBar::valueChanged, form.get(),
                   [this, &texts] { texts.push_back(form->TransferProgress->text()); });
  int read = 0;
  for (ParamGroup g : {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings,
                       ParamGroup::Gear, ParamGroup::Io, ParamGroup::UserVars})
    read += static_cast<int>(ParamGroupRows(g).size());
  const int written = read - static_cast<int>(ParamGroupRows(ParamGroup::UserVars).size());
  form->CheckSendUserVars->setChecked(false);

  form->ButtonRead->click();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.front(), QStringLiteral("Reading 0 / %1").arg(read));
  EXPECT_EQ(texts.back(), QStringLiteral("Reading %1 / %1").arg(read));
  texts.clear();
  form->ButtonWrite->click();
  ASSERT_TRUE(boxes.empty());
  const auto firstWrite = std::find(texts.begin(), texts.end(),
                                    QStringLiteral("Writing 0 / %1").arg(written));
  ASSERT_NE(firstWrite, texts.end());
  EXPECT_EQ(*(firstWrite - 1), QStringLiteral("Reading %1 / %1").arg(read));
  EXPECT_EQ(texts.back(), QStringLiteral("Writing %1 / %1").arg(written));
  EXPECT_TRUE(form->TransferProgress->isHidden());
}

// A Read of a drive that has stopped answering: the Cancel button beside
// the progress bar stops it after the object in progress; the rest of the
// window takes no input meanwhile.
TEST_F(TransferUiTest, CancelStopsAReadOfASilentDrive) {
  AbortRetries = true;
  link.drive.InjectFault({.kind = sim::Fault::Silence, .count = -1});
  const bool sendVars = form->CheckSendUserVars->isChecked();
  bool cancelShown = false;
  auto click = [](QWidget *w) {
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      const QPointF at = w->rect().center();
      QMouseEvent e(t, at, w->mapToGlobal(at), Qt::LeftButton,
                    t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                    Qt::NoModifier);
      QApplication::sendEvent(w, &e);
    }
  };
  // Runs from the window's events between two objects.
  QTimer::singleShot(0, form.get(), [&] {
    cancelShown = !form->TransferCancel->isHidden();
    click(form->CheckSendUserVars);
    click(form->TransferCancel);
  });
  form->ButtonRead->click();

  EXPECT_TRUE(cancelShown);
  EXPECT_EQ(form->CheckSendUserVars->isChecked(), sendVars);
  int total = 0;
  for (ParamGroup g : {ParamGroup::Motor, ParamGroup::Feedback, ParamGroup::WorkingSettings,
                       ParamGroup::Gear, ParamGroup::Io, ParamGroup::UserVars})
    total += static_cast<int>(ParamGroupRows(g).size());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, QStringLiteral("Read cancelled: %1 objects not read").arg(total));
  EXPECT_LE(link.drive.Journal().size(), 2u);
  EXPECT_TRUE(form->TransferCancel->isHidden());
  EXPECT_TRUE(form->TransferProgress->isHidden());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(TransferUiTest, SendVariablesAndDefaultValues) {
  form->CheckSendUserVars->setChecked(true);
  EXPECT_EQ(Config.CheckSendUserVars, 1);
  form->CheckSendUserVars->setChecked(false);
  EXPECT_EQ(Config.CheckSendUserVars, 0);

  SetObjValue(Row::Max_Current, 1);
  answerYes = false;
  form->DefaultValue1->trigger();
  EXPECT_EQ(GetObjValue(Row::Max_Current), 1);
  answerYes = true;
  form->DefaultValue1->trigger();
  EXPECT_EQ(GetObjValue(Row::Max_Current), DrvObjTable[Row::Max_Current].Default);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, LangQText(221));
  EXPECT_TRUE(link.drive.Journal().empty()); // nothing sent
}

} // namespace
} // namespace tavrin
