// The labelling panel and its graph window against the simulated drive's
// labelling firmware on the test bus, with the main window up.
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

#include <qcustomplot.h>

#include "control/ui/graph_options.h"
#include "labelling/ui/form_labelling.h"
#include "labelling/ui/lab_graph.h"
#include "link/can_interface.h"
#include "link/sdo.h"
#include "sim/labelling_model.h"
#include "sim/sim_drive.h"
#include "tests/support/hub_can_driver.h"
#include "tests/support/main_window.h"
#include "tests/support/wait.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace tavrin {
namespace {

// Puts three parties on one test bus: the simulated node that answers SDO, the firmware's sample
// stream, and the application's own CAN driver. Both labelling windows report into one list of
// boxes, and the tests compare what they show with what the firmware holds.
class LabellingFormTest : public test::MainWindowTest {
protected:
  void SetUp() override {
    StartWithModel(u"P1808-1 CO", 0x380);
    if (HasFatalFailure())
      return;
    GoOnLine();
    Config.Interface = 3;
    // Must match the node id 1 given to the drive, the firmware and the bus node below, or the
    // requests would have no one to answer them.
    ActiveNodeId = 1;
    // The timeout is global, so it is kept here and put back in TearDown.
    savedTimeout_ = SdoTimeout.load();
    SdoTimeout = 500;
    // The hub comes first, because the node, the stream and the driver all connect to its path.
    ASSERT_TRUE(hub.Start());
    ASSERT_TRUE(labNode.Start(hub.Path()));
    ASSERT_TRUE(firmware.StartStreaming(hub.Path()));
    // Waits inside the CAN code cost no time in the tests.
    SetCanSleep([](int) {});
    SetCanDriverFactory([this](int) { return std::make_unique<test::HubCanDriver>(hub.Path()); });
    ASSERT_EQ(StartCANInterface(), 0);
    // Node, stream and application driver make three clients. Waiting for all of them keeps a test
    // from sending before the others are on the bus.
    ASSERT_TRUE(test::WaitFor([&] { return hub.Clients() == 3; }));
    MakeLabellingForms();
    panel = FormLabelling;
    graph = FormLabGraph;
    ASSERT_TRUE(panel && graph);
    auto record = [this](const QString &text, const QString &caption, QMessageBox::Icon,
                         QMessageBox::StandardButtons) {
      boxes.push_back(caption + ": " + text);
      return answer;
    };
    panel->MessageBoxHook = record;
    graph->MessageBoxHook = record;
    // A null string accepts the offered default as it stands, while an empty but non-null string
    // counts as typed text.
    panel->InputHook = [this](const QString &, const QString &, const QString &def, bool &ok) {
      ok = true;
      return typed.isNull() ? def : typed;
    };
    graph->FileDialogHook = [this](QFileDialog *) { return dataPath; };
  }
  void TearDown() override {
    // Acquisition is stopped while the link is still up. The pointer is tested because a setup
    // that failed early leaves it null, and TearDown runs all the same.
    if (graph && graph->Acquiring())
      graph->BitBtn2Click();
    // The interface is released before the hub goes down, so the driver does not lose its bus
    // while it is in use; the hub is the last to stop.
    ReleaseCANInterface();
    SetCanDriverFactory({});
    SetCanSleep({});
    firmware.StopStreaming();
    labNode.Stop();
    hub.Stop();
    SdoTimeout = savedTimeout_;
  }
  int WritesTo(int index, int sub = 0) {
    int n = 0;
    for (const auto &w : firmware.Writes())
      n += w.index == index && w.sub == sub;
    return n;
  }
  QString Text(const char *edit) { return panel->FieldEdit(edit)->text(); }

  // The order matters: each member uses the ones above it, objects the drive, the firmware both,
  // and the node the firmware. They are built from top to bottom and destroyed in reverse.
  sim::CanHub hub{dir_.path() + "/bus"};
  sim::SimDrive drive{1};
  sim::SimDriveObjects objects{drive};
  sim::LabellingFirmware firmware{objects, drive, 1};
  sim::CanopenNode labNode{firmware, 1};
  TFormLabelling *panel = nullptr;
  TFormLabGraph *graph = nullptr;
  std::vector<QString> boxes;
  QMessageBox::StandardButton answer = QMessageBox::Ok;
  QString typed;
  QString dataPath = QString::fromStdString(dir_.path() + "/run.labsm");

private:
  int32_t savedTimeout_ = 2000;
};

TEST_F(LabellingFormTest, ReadAllShowsTheDriveAndWriteAllSendsThePanel) {
  firmware.SetAppCode(0x42);
  firmware.SetValue(0x2100, 0, 2);
  // 0xFFFB is shown as the signed 16-bit number -5.
  firmware.SetValue(0x3012, 1, 0xFFFB);
  // The drive's code and the combo's position differ: 5 is item 3. Write All has to turn the item
  // back into 5, which is checked below.
  firmware.SetValue(0x210D, 0, 5);
  Form1->ShowLabellingPanel(0);
  test::Pump();
  ASSERT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Labelling Z714"));
  EXPECT_TRUE(panel->ButtonGraphTuning->isVisible()); // over CAN only
  Form1->ShowLabellingPanel(1);                       // the other code while it is open
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Labelling D703"));
  panel->BitBtn1->click();
  // The streamed text is evaluated only when the check fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(boxes.empty()) << boxes.front().toStdString();
  EXPECT_EQ(panel->windowTitle(), QStringLiteral("Labelling D703"));
  EXPECT_EQ(Text("G1"), QStringLiteral("2"));
  EXPECT_EQ(Text("COMP_ADJ1"), QStringLiteral("-5"));
  EXPECT_EQ(panel->LAYOUT_CONFIG->currentIndex(), 3);

  panel->FieldEdit("G1")->setText(QStringLiteral("7"));
  panel->FieldEdit("COMP_ADJ1")->setText(QStringLiteral("-9"));
  panel->BitBtn2->click();
  EXPECT_EQ(firmware.Value(0x2100, 0), 7u);
  // -9 goes out as 0xFFF7, in 16 bits and without sign bits above them.
  EXPECT_EQ(firmware.Value(0x3012, 1), 0xFFF7u);
  EXPECT_EQ(firmware.Value(0x210D, 0), 5u);
  // Zero fields warn, in order, and the write goes on.
  ASSERT_GE(boxes.size(), 2u);
  EXPECT_EQ(boxes[0],
            QStringLiteral("Warning: The G2 Pulley parameter must be different to zero!"));
  // These three objects are left out when the whole panel is sent.
  EXPECT_EQ(WritesTo(0x2108) + WritesTo(0x2109) + WritesTo(0x211E), 0);

  // Refused firmware: the message, and the record shown as zeros.
  boxes.clear();
  // The earlier code 0x42 was accepted and this one is not. G1 showed 7 until now, so the 0 below
  // proves that old values are not left standing.
  firmware.SetAppCode(0x70);
  panel->BitBtn1->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("does not match the required one")));
  EXPECT_EQ(Text("G1"), QStringLiteral("0"));
}

TEST_F(LabellingFormTest, FillingNeverWritesAndEditorsWriteOnlyWhatTheUserChanged) {
  firmware.SetValue(0x210A, 0, 0); // the factor the spin edit shows as 1
  firmware.SetValue(0x2113, 0, 300);
  Form1->ShowLabellingPanel(0);
  panel->BitBtn1->click();
  EXPECT_EQ(panel->ADJ_LAB_FACTOR->value(), 1);
  // Filling puts 1 in the spin edit while the drive holds 0. If that change counted as the user's,
  // reading would already alter the drive.
  EXPECT_TRUE(firmware.Writes().empty());

  // The user's change of the spin value is written, without a read-back.
  panel->ADJ_LAB_FACTOR->setValue(4);
  EXPECT_EQ(WritesTo(0x210A), 1);
  EXPECT_EQ(firmware.Value(0x210A, 0), 4u);

  // Unchanged text or no number: nothing written, nothing read.
  QLineEdit *startDelay = panel->FieldEdit("START_DELAY");
  for (const char *text : {"300", "abc", " "}) {
    firmware.ClearWrites();
    boxes.clear();
    // Counts reads as well as writes, so the check also catches a read-back after a refused edit.
    const int accesses = firmware.Accesses();
    typed = QString::fromLatin1(text);
    panel->EditDblClick(startDelay);
    EXPECT_TRUE(firmware.Writes().empty()) << text;
    EXPECT_EQ(firmware.Accesses(), accesses) << text;
    // 300 equals the drive's value and is passed over in silence; the two texts that are not
    // numbers give one message each.
    EXPECT_EQ(boxes.size(), std::string(text) == "300" ? 0u : 1u) << text;
  }
  typed = QStringLiteral("-20");
  panel->EditDblClick(startDelay);
  // The object takes the negative delay in 32 bits, as 0xFFFFFFEC.
  EXPECT_EQ(firmware.Value(0x2113, 0), static_cast<uint32_t>(-20));
  EXPECT_EQ(startDelay->text(), QStringLiteral("-20")); // read back

  // The enable switch: bit 15 of the drive's word, the record untouched.
  firmware.SetValue(0x210E, 0, 300);
  panel->SW_ENABLE->setCurrentIndex(1);
  panel->SW_ENABLEChange();
  // The drive's 300 is kept and bit 15 added: 300 + 32768 = 33068.
  EXPECT_EQ(firmware.Value(0x210E, 0), 33068u);
}

TEST_F(LabellingFormTest, AcquisitionWithThePanelPollingLosesNoFrame) {
  constexpr int kFrames = 2000;
  firmware.SetTimeScale(4);
  firmware.SetFrameLimit(kFrames);
  Form1->ShowLabellingPanel(0);
  // The poll has to be running before the acquisition starts, or the later check that it stays
  // quiet would prove nothing.
  panel->PageControl1->setCurrentWidget(panel->TabSheet7); // the debug poll runs
  test::Pump();
  ASSERT_TRUE(panel->Timer1->isActive() || test::WaitFor([&] {
                test::Pump();
                return panel->Timer1->isActive();
              }));
  // With an interval of an hour the timer is active but does not fire during the test, so its
  // state alone shows that the acquisition pauses it and starts it again.
  Form1->Timer1->setInterval(3600000);
  Form1->Timer1->start();
  panel->ButtonGraphTuning->click();
  ASSERT_TRUE(graph->isVisible());

  graph->BitBtn1Click();
  ASSERT_TRUE(graph->Acquiring());
  EXPECT_FALSE(Form1->Timer1->isActive());
  // Taken after the start, so the accesses of the start sequence itself are not counted.
  const int accesses = firmware.Accesses();
  ASSERT_TRUE(test::WaitFor(
      [&] {
        // The chart is filled from the event loop, so waiting without pumping events would reach
        // the 30 s limit with an empty chart.
        test::Pump();
        return graph->Series(0)->dataCount() >= kFrames;
      },
      30000));
  // The debug poll and the panel left the link alone meanwhile.
  EXPECT_EQ(firmware.Accesses(), accesses);
  boxes.clear();
  // Read All is refused with a message while the samples are coming in, instead of sharing the
  // link with them.
  panel->BitBtn1->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("acquisition is running")));

  graph->BitBtn2Click();
  EXPECT_FALSE(graph->Acquiring());
  EXPECT_TRUE(Form1->Timer1->isActive());
  EXPECT_TRUE(test::WaitFor([&] { return firmware.StopFrames() == 1; }));
  const QCPGraph *tspeed = graph->Series(0);
  ASSERT_EQ(tspeed->dataCount(), kFrames);
  int n = 0;
  for (auto it = tspeed->data()->constBegin(); it != tspeed->data()->constEnd(); ++it) {
    ++n;
    // The stream counts up by one every 2 ms, so point n must have value n and time 2n. A lost,
    // doubled or swapped frame shows at the first point that is out of place.
    ASSERT_EQ(it->value, n);
    ASSERT_EQ(it->key, 2.0 * n);
  }
  // 2000 frames of 2 ms are 4000 ms, shown in seconds.
  EXPECT_EQ(graph->End_Time->text(), QStringLiteral("4"));
  std::ifstream in(dataPath.toStdString(), std::ios::binary | std::ios::ate);
  // Opened at its end, the file tells its size. Each frame gives 4 samples and each fifth frame 20
  // more: 8000 + 8000 = 16000 samples after the header.
  EXPECT_EQ(static_cast<size_t>(in.tellg()),
            kLabDataHeaderBytes + kLabSampleBytes * (kFrames * 4 + kFrames / 5 * 20));

  // The data file loads back into the same chart.
  boxes.clear();
  // Answers any question asked before the load; the last box is the one that reports success.
  answer = QMessageBox::Yes;
  graph->BitBtn4Click();
  EXPECT_EQ(graph->Series(0)->dataCount(), kFrames);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back(), QStringLiteral("System Information: Data file imported succesfully!"));
}

TEST_F(LabellingFormTest, DebugCommandsPollAndLabelBuffer) {
  Form1->ShowLabellingPanel(0);
  auto click = [&](const char *name) {
    panel->findChild<QPushButton *>(QLatin1String(name))->click();
  };
  click("Button13"); // Stop Free Fw
  const auto writes = firmware.Writes();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0].index, 0x3004);
  EXPECT_EQ(writes[0].value, 0xFFFFu);
  EXPECT_EQ(writes[0].size, 2);

  // The counter reset asks first; No sends nothing, Yes resets and stores.
  firmware.ClearWrites();
  firmware.SetValue(0x3808, 0, 77);
  answer = QMessageBox::No;
  click("Button5");
  EXPECT_TRUE(firmware.Writes().empty());
  answer = QMessageBox::Yes;
  // The base for the check below: after Yes the counter is reset and the drive stores once more.
  const int stores = drive.Stores();
  click("Button5");
  EXPECT_EQ(firmware.Value(0x3808, 0), 0u);
  EXPECT_EQ(drive.Stores(), stores + 1);

  // The poll with the label buffer shown: positions and lengths, the cell of
  // the write pointer empty.
  std::array<uint16_t, 64> pos{};
  for (int i = 0; i < 64; ++i)
    pos[static_cast<size_t>(i)] = static_cast<uint16_t>(1000 + 1600 * i);
  firmware.SetLabelBuffer(5, 2, pos);
  firmware.SetValue(0x3801, 0, 0xFFFE); // -2 in the low half
  Labelling_Params.at(0) = 2;
  Labelling_Params.at(4) = 1;
  Labelling_Params.at(8) = 500;
  panel->PageControl1->setCurrentWidget(panel->TabSheet7);
  panel->Button8Click();
  boxes.clear();
  // Called directly, so one complete poll has finished when the checks begin.
  panel->Timer1Timer();
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(panel->DebugEdits[2]->text(), QStringLiteral("-2"));
  QTableWidget *grid = panel->Buffer_Label->StringGrid1;
  EXPECT_EQ(grid->item(1, 1)->text(), QStringLiteral("5"));
  // Entry i is in grid row 3 + i: row 3 holds position 1000, and row 8 holds entry 5, 1000 + 5 *
  // 1600 = 9000.
  EXPECT_EQ(grid->item(3, 1)->text(), QStringLiteral("1000"));
  // Neighbouring positions are 1600 apart. With the parameters 2, 1 and 500 the length is 1000 pi,
  // 3141.59, cut to a whole number and not rounded.
  EXPECT_EQ(grid->item(3, 2)->text(), QStringLiteral("3141"));
  EXPECT_EQ(grid->item(8, 1)->text(), QStringLiteral("9000"));
  // Row 8 is where the write pointer 5 stands, so its position is shown but no length.
  EXPECT_EQ(grid->item(8, 2)->text(), QString());
  EXPECT_TRUE(panel->Timer1->isActive());

  // A drive that stops answering: one message, and the poll stays stopped.
  firmware.FailAt(0x3008, 0);
  // Stopped first, so the check at the end shows that a failed poll does not start the timer
  // again, as the good one above left it running.
  panel->Timer1->stop();
  panel->Timer1Timer();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0],
            QStringLiteral("System Message: Unable to establish a connection with the drive!"));
  EXPECT_FALSE(panel->Timer1->isActive());
}

TEST_F(LabellingFormTest, ConfigFilesFromThePanel) {
  Form1->ShowLabellingPanel(0);
  QString path = QString::fromStdString(dir_.path() + "/machine.cfg");
  panel->FileDialogHook = [&](QFileDialog *) { return path; };
  panel->FieldEdit("G1")->setText(QStringLiteral("12"));
  panel->IN_EDGE_CONF->setCurrentIndex(-1); // no selection: the field keeps its bits
  // The combo has no selection, so saving must take these bits from the record and not from the
  // index -1.
  Labelling_Params.at(60) = 0x307;
  Labelling_Params.at(100) = 55; // a field only the file carries
  panel->BitBtn6Click();
  EXPECT_TRUE(boxes.empty());
  std::ifstream in(path.toStdString(), std::ios::binary | std::ios::ate);
  EXPECT_EQ(in.tellg(), 467);
  // The folder of the chosen file is remembered with its closing slash.
  EXPECT_EQ(std::string(Config.SaveDir), dir_.path() + "/");

  // Record and panel are both blanked, so the values found after loading can only come from the
  // file.
  Labelling_Params = LabellingParamsRecord{};
  panel->LabellingParamsToPanel();
  panel->BitBtn3Click();
  EXPECT_EQ(Text("G1"), QStringLiteral("12"));
  EXPECT_EQ(Labelling_Params.at(60), 0x307);
  EXPECT_EQ(Labelling_Params.at(100), 55);

  // A file cut short is refused and changes nothing; a folder longer than
  // its field is cut to fit.
  std::filesystem::resize_file(path.toStdString(), 400);
  panel->BitBtn3Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].contains(QLatin1String(kMsgLabConfigSize)));
  EXPECT_EQ(Labelling_Params.at(100), 55);
  path = QString::fromStdString(dir_.path() + "/" + std::string(300, 'd') + "/x.cfg");
  panel->BitBtn3Click();
  // The folder is longer than the field and is cut to 255 characters, with room kept for the
  // closing zero. It is remembered although there is no such file.
  EXPECT_EQ(std::strlen(Config.LoadDir), 255u);
}

TEST_F(LabellingFormTest, GraphNavigationLegendAndALostLink) {
  // Nearly 200 s of data from a file: a point every 2 s.
  {
    // The inner block closes the stream at its end, so the data is on disk before the graph loads
    // the file.
    std::ofstream out(dataPath.toStdString(), std::ios::binary);
    out.write(kLabDataHeader, kLabDataHeaderBytes);
    uint8_t rec[kLabSampleBytes];
    // Times run 2, 2002, 4002 and so on up to 198002 ms, which makes 100 points.
    for (int t = 2; t <= 200000; t += 2000) {
      EncodeLabSample({0, double(t), 1.0}, rec);
      out.write(reinterpret_cast<const char *>(rec), sizeof rec);
    }
  }
  graph->show();
  graph->BitBtn4Click();
  graph->BitBtn6Click();                                // the end
  // The view is 120000 ms wide and ends at the last point: 198002 - 120000 = 78002.
  EXPECT_EQ(graph->Chart->xAxis->range().lower, 78002); // the last point, 198002 ms
  EXPECT_EQ(graph->Chart->xAxis->range().upper, 198002);
  graph->BitBtn5Click(); // the beginning
  EXPECT_EQ(graph->Chart->xAxis->range().upper, 120000);

  graph->InputHook = [](const QString &, const QString &, const QString &, bool &k) {
    k = true;
    return QStringLiteral("2,5");
  };
  graph->Time_FrameDblClick();
  // The comma is read as a decimal point: 2.5 s are 2500 ms. The step follows as a tenth of it,
  // 250, and the field is rewritten with a point.
  EXPECT_EQ(graph->FrameMs(), 2500);
  EXPECT_EQ(graph->STEP_TIME->text(), QStringLiteral("250"));
  EXPECT_EQ(graph->Time_Frame->text(), QStringLiteral("2.5"));
  graph->InputHook = [](const QString &, const QString &, const QString &, bool &k) {
    k = true;
    return QStringLiteral("abc");
  };
  boxes.clear();
  graph->Time_FrameDblClick();
  // Text that is not a number gives a message and leaves the frame as it was.
  EXPECT_EQ(graph->FrameMs(), 2500);
  EXPECT_EQ(boxes.size(), 1u);

  // Shift-click on "Vbus": hidden, and the options dialog on this chart with it chosen.
  QDialog *shown = nullptr;
  // The hook is global and refers to a local variable, so it is cleared right after the click.
  ChartDialogHook = [&](QDialog *d) { shown = d; };
  const bool wasVisible = graph->Series(2)->visible();
  graph->LegendClick(2, Qt::ShiftModifier);
  ChartDialogHook = nullptr;
  EXPECT_NE(graph->Series(2)->visible(), wasVisible);
  EXPECT_EQ(shown, static_cast<QDialog *>(Graph_Options));
  EXPECT_EQ(GraphOptionsTarget, 1);
  EXPECT_EQ(GraphOptionsSeries, 2);

  // The link goes while it acquires: a message, and the window and poll as before.
  answer = QMessageBox::Yes;
  Form1->Timer1->setInterval(3600000);
  Form1->Timer1->start();
  graph->BitBtn1Click();
  ASSERT_TRUE(graph->Acquiring());
  boxes.clear();
  Connected = false;
  // The window's timer handler is called directly; it is the place where a running acquisition
  // notices that the link has gone.
  graph->Timer1xTimer();
  EXPECT_FALSE(graph->Acquiring());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("System Error: ") + QLatin1String(kMsgLabLinkLost));
  EXPECT_TRUE(graph->BitBtn1->isEnabled());
  EXPECT_FALSE(graph->BitBtn2->isEnabled());
  EXPECT_TRUE(Form1->Timer1->isActive());
  // The acquisition's claim on received CAN frames must be given up on this path too, just as the
  // main window's poll must be running again.
  EXPECT_FALSE(CanReceiveReserved());
}

TEST_F(LabellingFormTest, ChartConfigurationRoundTrip) {
  graph->show();
  LabChartConfig c = graph->ChartConfig();
  // Changes one series, so a load that left the defaults in place would fail the comparison.
  c[3] = {true, true, true, false, -50, 75};
  graph->ApplyChartConfig(c);
  dataPath = QString::fromStdString(dir_.path() + "/chart.cancfg");
  graph->SaveChartConfig1Click();
  // The defaults are applied between saving and loading, so the final match has to come from the
  // file.
  graph->ApplyChartConfig(DefaultLabChartConfig(0));
  graph->LoadChartConfig1Click();
  EXPECT_EQ(graph->ChartConfig(), c);
  EXPECT_TRUE(boxes.empty());
}

// Not a check: pictures of the panel's tabs, its dialogs and the graph.
TEST_F(LabellingFormTest, GrabTheWindows) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString out = QString::fromUtf8(dir);
  firmware.SetFrameLimit(3000);
  firmware.SetTimeScale(4);
  Form1->ShowLabellingPanel(0);
  panel->BitBtn1->click();
  for (int i = 0; i < panel->PageControl1->count(); ++i) {
    panel->PageControl1->setCurrentIndex(i);
    if (panel->PageControl1->currentWidget() == panel->TabSheet7)
      panel->Timer1Timer();
    test::Pump();
    EXPECT_TRUE(panel->grab().save(out + QStringLiteral("/labelling_tab%1.png").arg(i)));
  }
  // The smallest size the layout allows, where cut or overlapping controls would show.
  panel->resize(panel->minimumSizeHint());
  test::Pump();
  EXPECT_TRUE(panel->grab().save(out + QStringLiteral("/labelling_small.png")));
  for (QDialog *d : std::initializer_list<QDialog *>{panel->ADV_OPTS, panel->OUT_POL1}) {
    d->show();
    test::Pump();
    EXPECT_TRUE(d->grab().save(out + "/" + d->objectName() + ".png"));
    d->hide();
  }
  panel->Button8Click();
  panel->Timer1Timer();
  test::Pump();
  EXPECT_TRUE(panel->Buffer_Label->grab().save(out + "/labelling_buffer.png"));
  graph->show();
  graph->BitBtn1Click();
  // The result is not checked: if the time runs out, the pictures are still taken with the data
  // that has arrived.
  test::WaitFor(
      [&] {
        test::Pump();
        return graph->Series(0)->dataCount() >= 3000;
      },
      30000);
  graph->BitBtn2Click();
  graph->BitBtn5Click();
  // 3000 frames of 2 ms fill exactly this range.
  graph->Chart->xAxis->setRange(0, 6000);
  graph->Chart->replot();
  EXPECT_TRUE(graph->grab().save(out + "/labelling_graph.png"));
  graph->resize(graph->minimumSizeHint());
  test::Pump();
  EXPECT_TRUE(graph->grab().save(out + "/labelling_graph_small.png"));
}

} // namespace
} // namespace tavrin
