// The user-application update dialog over Modbus TCP to the simulated drive,
// and "Import User Vars" on the main window's Variables tab.
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

#include "app/ui/main_form.h"
#include "common/var_alias.h"
#include "link/drive_ident.h"
#include "link/le_bytes.h"
#include "link/obj_rows.h"
#include "service/plc_update.h"
#include "service/ui/plc_upd_form.h"
#include "sim/plc_model.h"
#include "tests/support/drive_identity.h"
#include "tests/support/sim_form.h"

namespace tavrin {
namespace {

// Writes a compiled application file as the header line, one fixed-size record per entry, an end
// record and the image. Each entry of recs is {group, register, value}: {0, 0x1011, 1500} puts 0
// at byte 0, 0x1011 at byte 20 and 1500 at byte 28, little-endian, with the remaining bytes zero.
void WriteCompiled(const std::string &path, const std::vector<std::array<int32_t, 3>> &recs,
                   const std::string &header = "BRENVIK_BIN 1 2 300\n") {
  std::string f = header;
  auto record = [&](int32_t group, int32_t end, int32_t reg, int32_t value) {
    uint8_t r[kPlcRecordSize] = {};
    PutLe<int32_t>(r + 0, group);
    PutLe<int32_t>(r + 4, end);
    PutLe<int32_t>(r + 20, reg);
    PutLe<int32_t>(r + 28, value);
    // The explicit length matters because a record is full of zero bytes, and appending it as a C
    // string would stop at the first one.
    f.append(reinterpret_cast<const char *>(r), sizeof r);
  };
  for (const auto &r : recs)
    record(r[0], 0, r[1], r[2]);
  // The end record is written even when recs is empty, so the image always follows an end mark.
  record(0, kPlcEndMark, 0, 0);
  f.append(kPlcImageSize, '\x3C');
  // Binary mode keeps the bytes untranslated, and the temporary stream closes at the end of the
  // statement, so the file is complete when the caller opens it.
  std::ofstream(path, std::ios::binary) << f;
}

// Replaces the dialog's message, pause, poll and comment callbacks with recorders, so a download
// runs without a modal box and its effects can be compared in order.
class PlcUpdateFormTest : public test::SimFormTest {
protected:
  void SetUp() override {
    OpenLink();
    link.drive.SetStoreReplyDelay(0);
    dlg.MessageHook = [this](const QString &text, const QString &, QMessageBox::Icon icon) {
      boxes.push_back(text);
      // Filled in step with boxes, so icons[i] belongs to boxes[i] only while both are cleared
      // together.
      icons.push_back(icon);
    };
    dlg.PauseHook = [](int) {};
    dlg.PollHook = [this](bool running) { poll.push_back(running); };
    dlg.CommentHook = [this](const QString &c) { comment = c; };
  }

  test::DriveIdentityScope identity;
  TFormPLCUpd dlg;
  std::vector<QMessageBox::Icon> icons;
  std::vector<bool> poll;
  QString comment;
};

TEST_F(PlcUpdateFormTest, AFileIsLoadedAndDownloaded) {
  PlcAppLoaded = false;
  dlg.ButtonUpdateClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Load an User Application Object File first!");
  EXPECT_TRUE(poll.empty()) << "nothing is sent before a file is loaded";

  const std::string good = dir / "app.brenvikobj", bad = dir / "bad.brenvikobj";
  // The first entry must reach the drive as Max_Current = 1500; the second names register 4201H,
  // which the download is expected to warn about.
  WriteCompiled(good, {{0, 0x1011, 1500}, {0, 0x4201, 0x5AA5}});
  WriteCompiled(bad, {}, "BRENVIK_BIN 1 3 300\n");
  dlg.OpenFileHook = [&] { return QString::fromStdString(good); };
  dlg.BitBtn3Click();
  EXPECT_EQ(dlg.QUARLO_APP->text().toStdString(), good);
  dlg.OpenFileHook = [&] { return QString::fromStdString(bad); };
  dlg.BitBtn3Click();
  EXPECT_EQ(boxes.back(), "Invalid Application Object File!");
  EXPECT_EQ(dlg.QUARLO_APP->text().toStdString(), good) << "the loaded application stays";

  boxes.clear();
  icons.clear();
  link.drive.Objects().SetBytes(Row::Quarlo_Comment, {'L', 'a', 'b', 'e', 'l', ' ', '2'});
  dlg.UPD_VARS->setChecked(false);
  dlg.ButtonUpdate->click();
  EXPECT_EQ(dlg.result(), TFormPLCUpd::kUpdateResult);
  ASSERT_EQ(boxes.size(), 2u);
  // The warning about one register does not end the download: the success box still follows it.
  EXPECT_NE(boxes[0].indexOf("register 4201H"), -1) << boxes[0].toStdString();
  EXPECT_EQ(icons[0], QMessageBox::Warning);
  EXPECT_EQ(boxes[1], "User Applicaton downloaded successfully!");
  EXPECT_EQ(icons[1], QMessageBox::Information);
  EXPECT_EQ(dlg.DLOAD_PHASE->text(), "Download Completed..");
  EXPECT_EQ(dlg.ProgressBar1->value(), dlg.ProgressBar1->maximum());
  EXPECT_EQ(dlg.ProgressBar1->maximum(), 4346 + 2);
  // One download gives exactly one false and then one true, so the poll is off during the transfer
  // and on again afterwards.
  EXPECT_EQ(poll, (std::vector<bool>{false, true}));
  EXPECT_EQ(link.drive.Objects().Get(Row::Max_Current), 1500u);
  EXPECT_EQ(link.models.plc->Program(), std::vector<uint8_t>(kPlcImageSize, 0x3C));
  EXPECT_TRUE(dlg.ButtonUpdate->isEnabled());
  EXPECT_EQ(comment, "Label 2");

  // A drive that refuses the stop: the step's message, then the outcome.
  boxes.clear();
  // Without this the earlier {false, true} would still be in front and the comparison below would
  // see four entries.
  poll.clear();
  link.drive.InjectFault(test::Refusal(132));
  // No file is opened again, as the application loaded earlier is still held.
  dlg.ButtonUpdateClick();
  EXPECT_EQ(boxes, (std::vector<QString>{"Unable to write data!",
                                         "Errors encountered during User Applicaton download!"}));
  EXPECT_EQ(dlg.DLOAD_PHASE->text(), "Download Error..");
  EXPECT_EQ(poll, (std::vector<bool>{false, true})) << "the poll runs again after a failure";
}

TEST_F(PlcUpdateFormTest, ImportUserVarsFillsTheGrid) {
  BuildForm();
  ResetObjDefaults();
  const std::string src = dir / "app.brenvik";
  // The line after the 3 holds the name as hexadecimal character codes: 53 70 65 65 64 is "Speed",
  // expected in grid row 3, column 1.
  std::ofstream(src) << "BRENVIK PROGRAM\r\nV04\r\n\r\n\r\n\r\n\r\nLD 1\r\nPROGRAM_SECTION_END\r\n"
                        "3\r\n   53   70   65   65   64\r\nUSER_DEFINE_SECTION_END\r\n";
  form->FileDialogHook = [&](QFileDialog *d) {
    EXPECT_EQ(d->windowTitle(), "Open User Application");
    return QString::fromStdString(src);
  };
  form->ButtonImpVarsClick();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(form->GridVarAlias->item(3, 1)->text(), "Speed");

  // Reopening the path truncates it, so the same dialog hook now returns a file whose version line
  // is refused; the grid must keep the earlier name.
  std::ofstream(src) << "BRENVIK PROGRAM\nV09\n";
  form->ButtonImpVarsClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], "Not supported File Version!");
  EXPECT_EQ(form->GridVarAlias->item(3, 1)->text(), "Speed");
  ResetObjDefaults();
}

// Not a check: the dialog as a picture at its first and smallest size, for
// a look by eye when TAVRIN_GRAB_DIR is set.
TEST_F(PlcUpdateFormTest, GrabTheDialog) {
  const char *out = std::getenv("TAVRIN_GRAB_DIR");
  if (!out)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  dlg.show();
  dlg.QUARLO_APP->setText(QStringLiteral("/home/user/applications/labeller_v2.brenvikobj"));
  dlg.DLOAD_PHASE->setText(QStringLiteral("Sending Application"));
  dlg.ProgressBar1->setRange(0, 4346);
  dlg.ProgressBar1->setValue(1800);
  // Pending layout and paint events are handled before the grab, and again after the resize, so
  // each picture shows the dialog at its current size.
  QApplication::processEvents();
  EXPECT_TRUE(dlg.grab().save(QString::fromUtf8(out) + "/plc_upd.png"));
  dlg.resize(dlg.minimumSizeHint());
  QApplication::processEvents();
  EXPECT_TRUE(dlg.grab().save(QString::fromUtf8(out) + "/plc_upd_small.png"));
}

} // namespace
} // namespace tavrin
