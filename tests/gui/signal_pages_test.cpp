// The Signal Monitor and BLDC Hall pages against the simulated drive over
// Modbus TCP (blocking capture, the capture stepped on the oscilloscope's
// sampling thread, files), and the chart dialogs: option edits reaching the
// chart, Cancel, and the export layouts and failures. Pictures of the pages
// go to $TAVRIN_GRAB_DIR when that is set.
#include "control/ui/graph_options.h"
#include "common/language.h"
#include "app/ui/main_form.h"
#include "app/ui/scope_chart.h"
#include "control/scope_engine.h"
#include "control/signal_capture.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/signal_capture_model.h"
#include "tests/support/sim_form.h"
#include "tests/support/sim_link.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <fstream>

namespace tavrin {
namespace {

// Runs the GUI event loop on the test's thread until cond holds, since work handed over through
// the loop would not arrive during a plain sleep. The condition is tested before the clock, so one
// that already holds returns true without handling an event. After the timeout it is asked once
// more, so a result that came in with the last round still counts.
template <typename F> bool PumpUntil(F cond, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > timeoutMs)
      return cond();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Copies the values out in key order, so a test can hold on to them and compare after later clicks
// have changed or kept the graph.
std::vector<double> Ys(QCPGraph *g) {
  std::vector<double> out;
  for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it)
    out.push_back(it->value);
  return out;
}

// Opens the simulated drive's link first and builds the form on top of it. The tests then press
// the form's real buttons and look at three things: the chart, the messages gathered in boxes, and
// what the drive's model recorded.
class SignalPagesTest : public test::SimFormTest {
protected:
  void SetUp() override {
    TcpReplyTimeout = 1000; // room for the replies on a loaded machine
    OpenLink();
    // A fatal assertion inside OpenLink returns from that function only, so SetUp has to stop by
    // itself before it builds a form without a link.
    if (HasFatalFailure())
      return;
    // These selections are globals that outlive a test. They are put back to 0 before the form is
    // built, because the first axis range checked below depends on the period code.
    SelectedSignal = 0;
    SelectedPeriodCode = 0;
    BuildForm();
    // The hook reads fileAnswer when a dialog is asked for, not now, so a test sets the path just
    // before each click.
    form->FileDialogHook = [this](QFileDialog *) { return fileAnswer; };
    // Both option dialogs are children of the form, which deletes them; the globals only point at
    // them.
    GraphSig_Options = new TGraphSig_Options(form.get());
    GraphBLDC_Options = new TGraphBLDC_Options(form.get());
    ShowForm();
  }
  void TearDown() override {
    // The hook a test installs captures that test's local variables by reference. They are gone by
    // now, so it is dropped before anything else is torn down.
    ChartDialogHook = nullptr;
    SimFormTest::TearDown(); // the dialogs go with the window
    // Cleared only after the form is gone, so that no pointer to a deleted dialog is left for the
    // next test.
    GraphSig_Options = nullptr;
    GraphBLDC_Options = nullptr;
  }
  QCPGraph *Sig() { return form->ChartSig->graph(0); }
  // The drive refuses the next read of buffer block k.
  void FailBlock(int k) {
    // Counts on the buffer's rows following one another in Row: FailBlock(12) hits the row twelve
    // after the first.
    link.drive.InjectFault(test::Refusal(Row::Signal_Tuning_Buffer_0 + k, 0, 1));
  }

  // The path every file dialog of the form answers with; it is empty until a test sets it.
  QString fileAnswer;
};

TEST_F(SignalPagesTest, SignalPageCapturesAndDrawsAndAFailedReadKeepsTheChart) {
  TForm1 &f = *form;
  // There is no acquisition to read again before the first capture, so only Start is usable.
  EXPECT_FALSE(f.BitBtnReadSig->isEnabled());
  // 1024 samples at 50 each for period code 0. Code 1 doubles the step to 100, which gives the
  // 102400 checked after the capture.
  EXPECT_EQ(f.ChartSig->xAxis->range().upper, 51200);
  SelectedSignal = 8;
  SelectedPeriodCode = 1;
  f.BitBtnStartSig->click();
  // The message text is evaluated only when the check fails, so boxes[0] is not touched while the
  // list is empty.
  ASSERT_TRUE(boxes.empty()) << boxes[0].toStdString();
  // Built from the same choice the page had, signal 8 and period code 1. The model's samples
  // depend on this word, so it also serves to compute the expected curve.
  const uint16_t w = BuildSignalControlWord(0, 8, 1, false);
  EXPECT_EQ(link.models.signal->LastControl(), w);
  const std::vector<double> y = Ys(Sig());
  ASSERT_EQ(y.size(), 1024u);
  // Raw words are signed 16-bit, and this signal is scaled by 0.1: 0xFFF6 is -10 and has to be
  // drawn as -1.0. ASSERT ends the test at the first wrong sample instead of reporting up to 1024
  // of them.
  for (int k = 0; k < 1024; ++k)
    ASSERT_DOUBLE_EQ(y[size_t(k)], int16_t(sim::SignalCaptureModel::Sample(w, k)) * 0.1) << k;
  EXPECT_EQ(f.GroupBoxSig->title(), QStringLiteral("Graph (Vtarget_Pha)"));
  EXPECT_EQ(f.ChartSig->yAxis->label(), QStringLiteral("Volts"));
  EXPECT_EQ(f.ChartSig->xAxis->range().lower, 0);
  EXPECT_EQ(f.ChartSig->xAxis->range().upper, 102400);
  // The value axis fits the data exactly, without a margin, so the expected bounds are the
  // smallest and largest sample themselves.
  EXPECT_DOUBLE_EQ(f.ChartSig->yAxis->range().lower, *std::min_element(y.begin(), y.end()));
  EXPECT_DOUBLE_EQ(f.ChartSig->yAxis->range().upper, *std::max_element(y.begin(), y.end()));
  EXPECT_TRUE(f.BitBtnReadSig->isEnabled());

  // "Read Acq." with a block that fails: the message, the chart as it was.
  FailBlock(12);
  f.BitBtnReadSig->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("Unable to read data from drive! Acquisition Aborted!"));
  // All 1024 points are compared, so a chart filled with only the blocks that were read before the
  // failure would show up here.
  EXPECT_EQ(Ys(Sig()), y);
  EXPECT_EQ(link.models.signal->Arms(), 1); // read again does not arm

  // Not connected: nothing reaches the drive.
  Connected = false;
  // The journal grows with what reaches the drive, so an unchanged length shows that the click
  // sent nothing.
  const size_t journal = link.drive.Journal().size();
  f.BitBtnStartSig->click();
  EXPECT_EQ(link.drive.Journal().size(), journal);
  Connected = true;
}

TEST_F(SignalPagesTest, BldcPageCapturesAndScales) {
  TForm1 &f = *form;
  SelectedPeriodCode = 0;
  f.BitBtnStartBLDC->click();
  ASSERT_TRUE(boxes.empty()) << boxes[0].toStdString();
  // Only the bit with value 2 is checked here, as the mark of a BLDC capture; the rest of the word
  // is left open.
  EXPECT_EQ(link.models.signal->LastControl() & 2, 2);
  ASSERT_EQ(f.ChartBLDC->graphCount(), 6);
  const uint16_t w = link.models.signal->LastControl();
  // The buffer is split into 256 records of four words, shared by the six curves. Record 9
  // therefore starts at word 9 * 4 = 36, which holds the Hall bits, and its word 2 is sample 38.
  for (int i = 0; i < 6; ++i)
    ASSERT_EQ(f.ChartBLDC->graph(i)->data()->size(), 256) << i;
  // Record 9: Hall bits and the back-EMF of word 2.
  const uint16_t hall = sim::SignalCaptureModel::Sample(w, 36);
  // Graph 1 takes bit 1 of the Hall word: a word ending in binary 010 draws 1, one ending in 101
  // draws 0.
  EXPECT_EQ((f.ChartBLDC->graph(1)->data()->constBegin() + 9)->value, (hall >> 1) & 1);
  EXPECT_DOUBLE_EQ((f.ChartBLDC->graph(4)->data()->constBegin() + 9)->value,
                   int16_t(sim::SignalCaptureModel::Sample(w, 38)) / 1000.0);
  // 256 records at the same 50 per step for period code 0; the axis counts records here, not
  // buffer words.
  EXPECT_EQ(f.ChartBLDC->xAxis->range().upper, 12800);
  EXPECT_TRUE(f.BitBtnReadBLDC->isEnabled());

  f.BitBtnAutoBLDC->click();
  // Hall values 0 and 1 in the sequence: -2.25 .. 1.25.
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(f.ChartBLDC->graph(i)->valueAxis()->range().lower, -2.25) << i;
    EXPECT_DOUBLE_EQ(f.ChartBLDC->graph(i)->valueAxis()->range().upper, 1.25) << i;
  }
  f.BitBtnResetBLDC->click();
  bool found;
  // getValueRange gives the extent of the data itself, and Reset has to set the axis to just that,
  // unlike Auto with its margins. The found flag is only there because the call needs somewhere to
  // put it.
  const QCPRange r = f.ChartBLDC->graph(3)->getValueRange(found);
  EXPECT_EQ(f.ChartBLDC->graph(3)->valueAxis()->range(), r);
}

TEST_F(SignalPagesTest, CaptureDuringAnAcquisitionRunsOnTheSamplingThread) {
  TForm1 &f = *form;
  // The worker comes first: the engine fetched next is checked for null before an acquisition is
  // started on it.
  form->StartScopeWorker();
  ScopeEngine *e = f.ScopeEngineInstance();
  ASSERT_NE(e, nullptr);
  AcqStartParams p;
  // Kind 2 is Modbus TCP, the link the fixture has opened.
  p.Interface = 2;
  p.StartDelayTicks = 0;
  ASSERT_TRUE(e->Start(p));
  SelectedSignal = 14;
  f.BitBtnStartSig->click();
  // The click returns while the capture is still pending. Both buttons have to be off at that
  // point, or a second request could be made on top of the first.
  EXPECT_FALSE(f.BitBtnStartSig->isEnabled());
  EXPECT_FALSE(f.BitBtnReadSig->isEnabled());
  // The chart of a new form is empty, so 1024 points can only come from this capture.
  ASSERT_TRUE(PumpUntil([&] { return Sig()->data()->size() == 1024; }));
  EXPECT_TRUE(f.BitBtnStartSig->isEnabled());
  EXPECT_TRUE(f.BitBtnReadSig->isEnabled());
  // Tells the two routes apart: the blocking capture would draw a full chart as well, but without
  // setting this flag.
  EXPECT_TRUE(f.SignalCaptureOnScope);
  const uint16_t w = BuildSignalControlWord(0, 14, 0, false);
  // Signal 14 is scaled by 10 where signal 8 used 0.1, so a raw 25 shows as 250. One sample from
  // the middle is enough to prove both the factor and the control word.
  EXPECT_DOUBLE_EQ(Ys(Sig())[100], int16_t(sim::SignalCaptureModel::Sample(w, 100)) * 10.0);

  // A capture that never completes: Stop cancels it and gives the buttons back.
  link.models.signal->SetNeverComplete(true);
  const std::vector<double> before = Ys(Sig());
  f.BitBtnStartSig->click();
  EXPECT_FALSE(f.BitBtnStartSig->isEnabled());
  // The buttons come back through the event loop and not within Stop, hence the wait. A cancelled
  // capture is no error: the old curve stays and no message appears.
  e->Stop();
  ASSERT_TRUE(PumpUntil([&] { return f.BitBtnStartSig->isEnabled(); }));
  EXPECT_EQ(Ys(Sig()), before);
  EXPECT_TRUE(boxes.empty());
  // Ends the sampling side while the form still exists; TearDown destroys the form next.
  form->ShutdownScope();
}

TEST_F(SignalPagesTest, FilesRoundTripAndABadFileLeavesTheChart) {
  TForm1 &f = *form;
  // The path itself is usable, so the empty chart is the only reason left for the refusal.
  fileAnswer = QString::fromStdString(dir / "none.ssm");
  f.BitBtnSaveSig->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0], QStringLiteral("No data to save!"));
  boxes.clear();

  SelectedSignal = 3;
  SelectedPeriodCode = 2;
  f.BitBtnStartSig->click();
  ASSERT_TRUE(boxes.empty());
  const std::vector<double> y = Ys(Sig());
  f.ChartSig->yAxis->setRange(-77.9, 88.6); // truncated in the file: -77 .. 88
  const QString path = QString::fromStdString(dir / "sig.ssm");
  fileAnswer = path;
  f.BitBtnSaveSig->click();
  ASSERT_TRUE(boxes.empty()) << boxes[0].toStdString();
  // The file has a fixed length, which the truncated copy below breaks by keeping only 2000 of the
  // 2112 bytes.
  ASSERT_EQ(QFile(path).size(), 2112);

  // Loading it back (after the question) restores the axis written in it.
  SelectedSignal = 0;
  // With the signal number and the control word cleared, the 3 found after loading must have come
  // out of the file.
  f.SignalControlWord = 0;
  f.BitBtnLoadSig->click();
  ASSERT_EQ(boxes.size(), 1u); // "current data will be lost", answered Yes
  EXPECT_EQ(boxes[0], QStringLiteral("Warning! Current data will be lost! Continue?"));
  EXPECT_EQ(SelectedSignal, 3);
  EXPECT_EQ(SelectedPeriodCode, 2);
  EXPECT_EQ(Ys(Sig()), y);
  // The cut is towards zero on both sides: -77.9 becomes -77, where rounding down would give -78,
  // and 88.6 becomes 88, where rounding to nearest would give 89.
  EXPECT_EQ(f.ChartSig->yAxis->range().lower, -77);
  EXPECT_EQ(f.ChartSig->yAxis->range().upper, 88);
  boxes.clear();

  // Truncated, and a bad signal number: refused, the chart as it was.
  const QCPRange axis = f.ChartSig->yAxis->range();
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  QByteArray bytes = in.readAll();
  in.close();
  // Each damaged copy breaks one thing only. The first is too short. The second keeps its full
  // length but has 0x20, that is 32, at offset 4, where the signal number is, and the signal list
  // has just 18 entries, 0 to 17.
  struct Case {
    const char *name;
    QByteArray content;
  } cases[] = {{"short.ssm", bytes.left(2000)},
               {"signal.ssm", QByteArray(bytes).replace(4, 1, "\x20")}};
  for (const Case &c : cases) {
    const QString bad = QString::fromStdString(dir / c.name);
    QFile out(bad);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(c.content);
    out.close();
    fileAnswer = bad;
    f.BitBtnLoadSig->click();
    // The question about losing the current data comes first, as the chart is not empty, and the
    // error follows as the second box.
    ASSERT_EQ(boxes.size(), 2u) << c.name;
    EXPECT_TRUE(boxes[1].startsWith(QStringLiteral("Error! Not recognized file format"))) << c.name;
    // Curve, axis and selection are all compared, because a loader that applied fields while still
    // checking the file would leave one of them changed.
    EXPECT_EQ(Ys(Sig()), y) << c.name;
    EXPECT_EQ(f.ChartSig->yAxis->range(), axis) << c.name;
    EXPECT_EQ(SelectedSignal, 3) << c.name;
    boxes.clear();
  }

  // A save that cannot be written says so.
  fileAnswer = QString::fromStdString(dir / "no/such/dir.ssm");
  f.BitBtnSaveSig->click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Error! Unable to open data file!")));

  // Both texts come from the language table, with the reason after them.
  const int savedLanguage = Config.Language;
  // The language is a global setting. It is put back before the next ASSERT, which could leave the
  // test early and pass Chinese texts on to later tests.
  Config.Language = LangChinese;
  boxes.clear();
  f.BitBtnSaveSig->click();
  fileAnswer = QString::fromStdString(dir / "short.ssm");
  f.BitBtnLoadSig->click();
  Config.Language = savedLanguage;
  // In order: the save error, the load question, the load error. That is why the texts are looked
  // for at 0 and 2.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[0].startsWith(QString::fromUtf8("错误!无法打开数据文件!\n"))) << boxes[0].toStdString();
  EXPECT_TRUE(boxes[0].contains(QStringLiteral("dir.ssm")));
  EXPECT_TRUE(boxes[2].startsWith(QString::fromUtf8("错误!无法识别的文件格式\n"))) << boxes[2].toStdString();
}

TEST_F(SignalPagesTest, SignalOptionsReachTheChartAndCancelDiscards) {
  TForm1 &f = *form;
  std::function<void(TGraphSig_Options &)> drive;
  // Takes the place of running the dialog. FormShow is called by hand, since it fills the controls
  // from the chart, and then the current drive function plays the user. drive is captured by
  // reference, so assigning a new one before a click is enough to change the script.
  ChartDialogHook = [&](QDialog *d) {
    auto *o = qobject_cast<TGraphSig_Options *>(d);
    ASSERT_NE(o, nullptr);
    o->FormShow();
    drive(*o);
  };
  drive = [](TGraphSig_Options &o) {
    EXPECT_EQ(o.Signal->count(), 18);
    EXPECT_EQ(o.Prescaler->count(), 16);
    // The last entry is 50 * 16, the step for period code 15.
    EXPECT_EQ(o.Prescaler->itemText(15), QStringLiteral("800"));
    EXPECT_EQ(o.Y_MIN->text(), QStringLiteral("-1000"));
    o.Signal->setCurrentIndex(9);
    o.Prescaler->setCurrentIndex(4);
    o.CheckStairs->setChecked(false);
    o.Y_MIN->setText(QStringLiteral("abc")); // no number: the bound stays
    // A comma is taken as the decimal sign, and OK writes the field back with a point.
    o.Y_MAX->setText(QStringLiteral("1,5"));
    o.BitBtnOK->click();
    EXPECT_EQ(o.Y_MAX->text(), QStringLiteral("1.5"));
  };
  f.BitBtnOptSig->click();
  EXPECT_EQ(SelectedSignal, 9);
  EXPECT_EQ(SelectedPeriodCode, 4);
  EXPECT_EQ(Sig()->lineStyle(), QCPGraph::lsLine);
  // The bound of the field that held "abc" is still the one the dialog showed on opening, while
  // the other bound was applied: one unreadable field does not block the rest.
  EXPECT_EQ(f.ChartSig->yAxis->range().lower, -1000);
  EXPECT_EQ(f.ChartSig->yAxis->range().upper, 1.5);

  drive = [](TGraphSig_Options &o) {
    o.Y_MIN->setText(QStringLiteral("10"));
    o.Y_MAX->setText(QStringLiteral("10"));
    o.BitBtnOK->click();
  };
  f.BitBtnOptSig->click();
  // Equal bounds would leave the axis without any height, so the lower one is moved down by 0.001.
  EXPECT_DOUBLE_EQ(f.ChartSig->yAxis->range().lower, 9.999);
  EXPECT_DOUBLE_EQ(f.ChartSig->yAxis->range().upper, 10);

  drive = [](TGraphSig_Options &o) {
    o.Signal->setCurrentIndex(1);
    o.Y_MAX->setText(QStringLiteral("500"));
    o.CheckStairs->setChecked(true);
    o.BitBtnCancel->click();
  };
  f.BitBtnOptSig->click();
  // Each control edited before Cancel has its counterpart checked here: the signal, the upper
  // bound and the line style.
  EXPECT_EQ(SelectedSignal, 9);
  EXPECT_DOUBLE_EQ(f.ChartSig->yAxis->range().upper, 10);
  EXPECT_EQ(Sig()->lineStyle(), QCPGraph::lsLine);
}

TEST_F(SignalPagesTest, BldcOptionsKeepSwitchedSeriesAndTheLegendPreselects) {
  TForm1 &f = *form;
  // One set of fields serves all six series, so what was typed for a series has to be kept when
  // the list moves on, and OK has to apply every edited series and not only the one on show.
  std::function<void(TGraphBLDC_Options &)> drive;
  ChartDialogHook = [&](QDialog *d) {
    auto *o = qobject_cast<TGraphBLDC_Options *>(d);
    ASSERT_NE(o, nullptr);
    o->FormShow();
    drive(*o);
  };
  drive = [](TGraphBLDC_Options &o) {
    EXPECT_TRUE(o.ComboBox1->isEnabled());
    EXPECT_EQ(o.ComboBox1->count(), 6);
    EXPECT_EQ(o.ComboBox1->itemText(3), QStringLiteral("BEMF W-U"));
    o.Y_MAX->setText(QStringLiteral("7,25")); // series 0
    o.CheckBox2->setChecked(true);
    o.ComboBox1->setCurrentIndex(4);
    o.ComboBox1Change(); // the list's change: series 0 keeps its edits
    o.Y_MIN->setText(QStringLiteral("-5"));
    o.Prescaler->setCurrentIndex(7);
    o.BitBtnOK->click();
  };
  f.BitBtnOptBLDC->click();
  // Series 0 was no longer the one shown when OK was pressed, so 7.25 arriving here proves that
  // its edits were kept.
  EXPECT_EQ(f.ChartBLDC->graph(0)->valueAxis()->range().upper, 7.25);
  EXPECT_TRUE(f.ChartBLDC->graph(0)->valueAxis()->visible());
  EXPECT_EQ(f.ChartBLDC->graph(4)->valueAxis()->range().lower, -5);
  EXPECT_EQ(SelectedPeriodCode, 7);

  // Shift on the legend item of series 2: it is switched off and the dialog
  // shows it with the list locked; Cancel applies nothing.
  drive = [](TGraphBLDC_Options &o) {
    EXPECT_FALSE(o.ComboBox1->isEnabled());
    EXPECT_EQ(o.ComboBox1->currentIndex(), 2);
    EXPECT_FALSE(o.CheckBox1->isChecked());
    o.Y_MAX->setText(QStringLiteral("99"));
    o.Prescaler->setCurrentIndex(1);
    o.BitBtnCancel->click();
  };
  // Taken after the first dialog and before the click, so it is the bound that Cancel has to leave
  // alone when 99 was typed.
  const double upper = f.ChartBLDC->graph(2)->valueAxis()->range().upper;
  f.ChartBLDCClickLegend(2, Qt::ShiftModifier);
  // Switching the series off belongs to the legend click and not to the dialog, so Cancel does not
  // bring it back.
  EXPECT_FALSE(f.ChartBLDC->graph(2)->visible());
  EXPECT_EQ(f.ChartBLDC->graph(2)->valueAxis()->range().upper, upper);
  EXPECT_EQ(SelectedPeriodCode, 7);
}

// With the legend showing last values (Ctrl on the legend), the dialogs'
// series lists and the export's header still name each series by its title.
TEST_F(SignalPagesTest, SeriesKeepTheirTitlesWhileTheLegendShowsValues) {
  TForm1 &f = *form;
  auto *plot = qobject_cast<QCustomPlot *>(f.Chart->PlotWidget());
  ASSERT_NE(plot, nullptr);
  QStringList titles;
  for (int i = 0; i < plot->graphCount(); ++i)
    titles << plot->graph(i)->name();
  // Three points at 0, 4 and 8 ms with the same value in every series, so the legend text is known
  // in advance for whichever series is looked at.
  std::vector<ScopePoint> points(3);
  for (size_t k = 0; k < points.size(); ++k) {
    points[k].TimeMs = 4.0 * static_cast<double>(k);
    for (double &v : points[k].Value)
      v = -433;
  }
  // Points go in before the legend is switched over, so that there is a last value to show.
  f.Chart->Append(points.data(), static_cast<int>(points.size()));
  f.Chart->ToggleLegendStyle();
  ASSERT_EQ(plot->graph(0)->name(), titles[0] + QStringLiteral(" = -433")); // the legend's text

  // -1 means that no series was picked from the legend. Any index left by an earlier test would
  // preselect it and lock the list.
  GraphOptionsSeries = -1;
  TGraph_Options options;
  // The chart has to be set before FormShow, which builds the series list from it.
  options.SetChart(plot);
  options.FormShow();
  TFormExport exporter;
  exporter.SetChart(plot);
  exporter.FormShow();
  ASSERT_EQ(options.ComboBox1->count(), titles.size());
  // One entry more than there are series, because the export list starts with "(All)". Series i is
  // therefore found at i + 1, and entry 1 is the first series.
  ASSERT_EQ(exporter.ComboBox1->count(), titles.size() + 1);
  for (int i = 0; i < titles.size(); ++i) {
    EXPECT_EQ(options.ComboBox1->itemText(i), titles[i]);
    EXPECT_EQ(exporter.ComboBox1->itemText(i + 1), titles[i]);
  }
  exporter.ComboBox1->setCurrentIndex(1);
  exporter.RadioTXT->setChecked(true);
  const std::string path = dir / "legend.txt";
  ASSERT_TRUE(exporter.ExportTo(QString::fromStdString(path)));
  std::ifstream in(path);
  std::string header;
  std::getline(in, header);
  EXPECT_EQ(header, "Index\t" + titles[0].toStdString() + " X\t" + titles[0].toStdString() + " Y");

  // The BLDC chart's legend likewise.
  for (int i = 0; i < f.ChartBLDC->graphCount(); ++i)
    f.ChartBLDC->graph(i)->addData(0, 1.5);
  // Series -1 stands for the legend as a whole and not for one of its items; the points added just
  // before give it values to show.
  f.ChartBLDCClickLegend(-1, Qt::ControlModifier);
  // Without this check the loop below could pass simply because the names had never changed.
  ASSERT_NE(f.ChartBLDC->graph(0)->name(), QString::fromLatin1(BldcChartTable[0].Title));
  BldcOptionsSeries = -1;
  TGraphBLDC_Options bldc;
  bldc.SetChart(f.ChartBLDC);
  bldc.FormShow();
  ASSERT_EQ(bldc.ComboBox1->count(), f.ChartBLDC->graphCount());
  for (int i = 0; i < f.ChartBLDC->graphCount(); ++i)
    EXPECT_EQ(bldc.ComboBox1->itemText(i), QString::fromLatin1(BldcChartTable[i].Title));
}

// The chart options and export on a plot of the test's own, named as the
// oscilloscope's chart is.
class ChartDialogsTest : public ::testing::Test {
protected:
  // Ten series of growing length: series i has i + 1 points at x = 4k with y = 10i + k + 0.5. S3
  // is thus 30.5 to 33.5 at 0, 4, 8 and 12. Each has its own left axis, so a range edited for one
  // series leaves the others at 0 to 100.
  void SetUp() override {
    host.setObjectName(QStringLiteral("host"));
    plot = new QCustomPlot(&host);
    plot->setObjectName(QStringLiteral("Chart"));
    for (int i = 0; i < 10; ++i) {
      QCPAxis *a = plot->axisRect()->addAxis(QCPAxis::atLeft);
      QCPGraph *g = plot->addGraph(plot->xAxis, a);
      g->setName(QStringLiteral("S%1").arg(i));
      a->setRange(0, 100);
      for (int k = 0; k <= i; ++k)
        g->addData(k * 4.0, i * 10 + k + 0.5);
    }
  }
  void TearDown() override { ChartDialogHook = nullptr; }
  QWidget host;
  // A child of host, which deletes it.
  QCustomPlot *plot = nullptr;
  test::TempDir dir;
};

TEST_F(ChartDialogsTest, ChartOptionsPreselectionEditsAndCancel) {
  ASSERT_EQ(FindScopePlot(&host), plot);
  TGraph_Options o(&host);
  o.SetChart(plot);
  // FormShow reads this global, so it has to be set before each call.
  GraphOptionsSeries = 3; // from a legend click
  o.FormShow();
  EXPECT_FALSE(o.ComboBox1->isEnabled());
  EXPECT_EQ(o.ComboBox1->currentIndex(), 3);
  EXPECT_EQ(o.Edit2->text(), QStringLiteral("100"));
  o.CheckBox3->setChecked(true);
  o.Edit1->setText(QStringLiteral("10"));
  o.Edit2->setText(QStringLiteral("10"));
  o.BitBtn1->click();
  // The same step of 0.001 as on the signal page, needed because both fields hold 10.
  EXPECT_DOUBLE_EQ(plot->graph(3)->valueAxis()->range().lower, 9.999);
  EXPECT_EQ(plot->graph(3)->lineStyle(), QCPGraph::lsStepLeft);
  // Only the axis gets 9.999; the field keeps what was typed.
  EXPECT_EQ(o.Edit1->text(), QStringLiteral("10"));

  GraphOptionsSeries = -1; // from the options button
  o.FormShow();
  EXPECT_TRUE(o.ComboBox1->isEnabled());
  EXPECT_EQ(o.ComboBox1->currentIndex(), 0);
  o.CheckBox1->setChecked(false);
  o.Edit2->setText(QStringLiteral("55"));
  o.BitBtn2->click(); // Cancel discards
  EXPECT_TRUE(plot->graph(0)->visible());
  EXPECT_EQ(plot->graph(0)->valueAxis()->range().upper, 100);
  // Showing the dialog again reads the chart afresh, so the discarded 55 must not turn up.
  o.FormShow();
  EXPECT_EQ(o.Edit2->text(), QStringLiteral("100"));
}

TEST_F(ChartDialogsTest, ExportLayoutsSelectionAndWriteFailure) {
  TFormExport e(&host);
  e.SetChart(plot);
  e.FormShow();
  // The ten series and "(All)" in front of them.
  ASSERT_EQ(e.ComboBox1->count(), 11);
  EXPECT_EQ(e.ComboBox1->itemText(0), QStringLiteral("(All)"));
  EXPECT_TRUE(e.RadioXLS->isEnabled());
  EXPECT_TRUE(e.RadioXLS->isChecked());
  QString chosen, suffix;
  // Stands in for the save dialog: chosen is the path the user would have picked, and an empty one
  // means cancelled. The dialog has to arrive with a file name already suggested.
  e.SaveHook = [&](QFileDialog *d) {
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Export Chart Data"));
    EXPECT_FALSE(d->selectedFiles().isEmpty());
    suffix = d->defaultSuffix();
    return chosen;
  };
  std::vector<QString> errors;
  e.ErrorHook = [&](const QString &t) { errors.push_back(t); };
  // Returns the whole file, or an empty string when it does not exist, so a missing export fails
  // the comparison.
  auto read = [](const std::string &p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };

  // The default format: an Excel workbook (a ZIP container).
  e.ComboBox1->setCurrentIndex(4);
  chosen = QString::fromStdString(dir / "one.xlsx");
  e.BitBtnExport->click();
  EXPECT_EQ(suffix, QStringLiteral("xlsx"));
  EXPECT_EQ(read(dir / "one.xlsx").substr(0, 4), std::string("PK\x03\x04", 4));

  // The fifth entry is the fourth series (S3: 4 points).
  e.RadioTXT->setChecked(true);
  chosen = QString::fromStdString(dir / "one.txt");
  e.BitBtnExport->click();
  EXPECT_EQ(read(dir / "one.txt"), "Index\tS3 X\tS3 Y\n0\t0\t30.5\n1\t4\t31.5\n2\t8\t32.5\n"
                                   "3\t12\t33.5\n");

  // All series: the longest sets the rows, shorter ones leave cells empty.
  e.ComboBox1->setCurrentIndex(0);
  e.RadioHTML->setChecked(true);
  chosen = QString::fromStdString(dir / "all.htm");
  e.BitBtnExport->click();
  const std::string html = read(dir / "all.htm");
  EXPECT_NE(html.find("<tr><th>Index</th><th>S0 X</th><th>S0 Y</th><th>S1 X</th>"),
            std::string::npos);
  // S9 is the longest with ten points, so the last row has index 9. S0 has a single point and
  // leaves both its cells empty there, while S9 ends the row with x = 9 * 4 = 36 and y = 90 + 9 +
  // 0.5 = 99.5.
  EXPECT_NE(html.find("<tr><td>9</td><td></td><td></td>"), std::string::npos);
  EXPECT_NE(html.find("<td>36</td><td>99.5</td></tr>"), std::string::npos);
  EXPECT_TRUE(errors.empty());

  // A file that cannot be written: the error, and the earlier file kept.
  chosen = QString::fromStdString(dir / "missing/x.htm");
  e.BitBtnExport->click();
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Error! Unable to write the export file!")));
  chosen.clear(); // cancelled: nothing happens
  e.BitBtnExport->click();
  EXPECT_EQ(errors.size(), 1u);
}

// Not a check: pictures of the two pages in the dark and light looks.
TEST_F(SignalPagesTest, GrabThePages) {
  // Without the variable the test is skipped, so a normal run writes no pictures.
  const char *out = std::getenv("TAVRIN_GRAB_DIR");
  if (!out)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  TForm1 &f = *form;
  f.resize(1400, 900);
  SelectedSignal = 4;
  f.BitBtnStartBLDC->click();
  f.BitBtnStartSig->click(); // last: the buffer holds the signal
  for (int theme : {0, 1}) {
    Config.Theme = theme;
    // Sets the charts up again for the theme just chosen. The axes are fitted to the data only
    // after that.
    f.InitSignalCharts();
    f.BitBtnResetSigClick();
    f.BitBtnAutoBLDCClick();
    const QString tag = theme == 0 ? QStringLiteral("dark") : QStringLiteral("light");
    for (QWidget *page : {f.TabSignal, f.TabBLDCHall}) {
      // The page has to be the current one, and the pending events handled, for the picture to
      // show it laid out at its real size.
      f.PageControlTabs->setCurrentWidget(page);
      QCoreApplication::processEvents();
      EXPECT_TRUE(page->grab().save(QString::fromUtf8(out) + "/" + page->objectName() + "_" +
                                    tag + ".png"));
    }
  }
}

} // namespace
} // namespace tavrin
