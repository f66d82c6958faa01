// The Scope Monitor tab wired into the main window, connected to the
// simulated drive over Modbus TCP: samples reaching the chart in order,
// Start and Stop with their questions, the recording's files, a full disk, a
// failed read, the navigation, Load and Save Acquisition, and the exit
// during an acquisition.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QProgressBar>
#include <QTabWidget>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <thread>
#include <vector>

#include "app/ui/main_form.h"
#include "app/ui/scope_chart.h"
#include "control/poll.h"
#include "control/scope_engine.h"
#include "control/tuning_file.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "sim/drive_models.h"
#include "sim/identity.h"
#include "sim/scope_model.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_window.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

using namespace std::chrono_literals;

struct Box {
  QString text, caption;
};

std::vector<uint8_t> ReadAll(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// A tuning data file from records (header given, default the right one).
void WriteTuning(const std::string &path, const std::vector<TuningRecord> &records,
                 const char *header = kTuningHeader, size_t cutLast = 0) {
  std::ofstream f(path, std::ios::binary);
  f.write(header, kTuningHeaderSize);
  std::vector<uint8_t> bytes(records.size() * kTuningRecordSize);
  for (size_t i = 0; i < records.size(); ++i)
    PackTuningRecord(records[i], &bytes[i * kTuningRecordSize]);
  f.write(reinterpret_cast<const char *>(bytes.data()),
          static_cast<std::streamsize>(bytes.size() - cutLast));
}

// n samples 10 ms apart, every channel: value = channel x 1000 + i.
std::vector<TuningRecord> Samples(int n) {
  std::vector<TuningRecord> r;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 10; ++c)
      r.push_back({c, 10.0 * i, c * 1000.0 + i});
  return r;
}

class ScopeFormTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::WindowDefaults();
    Config.RefreshWatchData = 0;
    FirstByteTimeout = 80;
    TcpReplyTimeout = 80;
    LastDriveRegisterExt = 0;
    sim::ApplyIdentity(drive.Objects(), identity);
    ASSERT_GT(test::UseDriveTcp(drive), 0);
    form = std::make_unique<TForm1>();
    form->MessageBoxHook = [this](const QString &text, const QString &caption,
                                  QMessageBox::Icon, QMessageBox::StandardButtons buttons) {
      boxes.push_back({text, caption});
      if (buttons.testFlag(QMessageBox::Yes)) {
        if (answers.empty())
          return QMessageBox::No;
        const bool yes = answers.front();
        answers.pop_front();
        return yes ? QMessageBox::Yes : QMessageBox::No;
      }
      return QMessageBox::Ok;
    };
    form->ScopeFileHook = [this](bool, const QString &, const QString &) { return fileAnswer; };
    form->ScopeInputHook = [this](const QString &, const QString &, const QString &, bool &ok) {
      ok = true;
      return inputAnswer;
    };
    form->ShowConnectionKind();
    form->ButtonConnectClick();
    ASSERT_TRUE(Connected.load());
    form->Timer1->stop();
    form->InitScopeCharts();
    form->StartScopeWorker();
    boxes.clear();
  }

  void TearDown() override {
    form.reset();
    CloseCommunication(true);
    drive.Stop();
    Connected = false;
    FirstByteTimeout = 1000;
    TcpReplyTimeout = 1500;
    DefaultSettings();
  }

  // Runs the event loop (the drain timer) until pred holds; false after ms.
  template <class F> bool RunUntil(F pred, int ms = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end)
        return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }

  ScopeChart &Chart() { return *form->Chart; }
  bool HasBox(const QString &text) const {
    for (const Box &b : boxes)
      if (b.text == text)
        return true;
    return false;
  }

  // Each point of the chart against the drive's sample firstK + i.
  void ExpectChartHoldsDriveSamples(uint64_t firstK, double msPerSample) {
    const int n = Chart().PointCount(0);
    ASSERT_GT(n, 0);
    for (int c = 1; c < 10; ++c)
      ASSERT_EQ(Chart().PointCount(c), n) << c;
    for (int i = 0; i < n; ++i) {
      const sim::ScopeModelSample e = models.scope->Expected(firstK + uint64_t(i));
      const double want[10] = {e.refSpeed,
                               e.actSpeed,
                               double(e.refCurrent),
                               double(e.actCurrent),
                               double(e.busVoltage),
                               e.stallError / 100.0,
                               double(e.refPosition),
                               double(e.actPosition),
                               double(e.refPosition - e.actPosition),
                               e.speedError / 10.0};
      for (int c = 0; c < 10; ++c) {
        double x = 0, y = 0;
        ASSERT_TRUE(Chart().Point(c, i, &x, &y));
        ASSERT_EQ(x, msPerSample * i) << "sample " << i << " channel " << c;
        ASSERT_DOUBLE_EQ(y, want[c]) << "sample " << i << " channel " << c;
      }
    }
  }

  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path()};
  test::ScopedEnv home{"HOME", dir.path()};
  sim::DriveIdentityPreset identity;
  sim::SimDrive drive{1};
  sim::DriveModels models = sim::InstallDriveModels(drive);
  std::unique_ptr<TForm1> form;
  std::vector<Box> boxes;
  std::deque<bool> answers; // Yes/No questions, in order (No when empty)
  QString fileAnswer;
  QString inputAnswer;
};

TEST_F(ScopeFormTest, SamplesReachTheChartInOrderAndStopSendsModeWordZero) {
  const uint64_t firstK = models.scope->SamplesServed();
  answers = {false}; // "Save data to file?" No
  form->BitBtnStartClick();
  ASSERT_TRUE(form->ScopeAcquiring());
  EXPECT_EQ(boxes.size(), 1u); // an empty chart: no warning question
  EXPECT_EQ(boxes[0].text, "Save data to file?");
  EXPECT_FALSE(form->BitBtnStart->isEnabled());
  EXPECT_FALSE(form->BitBtnLoad->isEnabled());
  EXPECT_TRUE(form->BitBtnStop->isEnabled());
  EXPECT_TRUE(form->TimerScope->isActive());
  EXPECT_FALSE(form->Timer1->isActive()); // the poll pauses
  EXPECT_TRUE(ScopeAcquisitionRunning.load());
  EXPECT_FALSE(form->Chart->PanningAllowed()); // AutoScroll ticked
  // The traces keep their scales while the view follows them.
  for (int c = 0; c < ScopeChart::kSeries; ++c)
    EXPECT_EQ(Chart().AxisShown(c), ScopeChannelTable[c].AxisVisible != 0) << c;

  ASSERT_TRUE(RunUntil([&] { return Chart().PointCount(0) >= 400; }));
  // AutoScroll follows the data: the newest sample is in view.
  ASSERT_TRUE(RunUntil([&] { return Chart().BottomRange().Min > 0; }));
  EXPECT_GE(Chart().BottomRange().Max, Chart().MaxTime() - 200);
  // Navigation is inert while the view follows the acquisition.
  const ScopeRange before = Chart().BottomRange();
  form->BitBtn5Click();
  EXPECT_EQ(Chart().BottomRange(), before);

  // The window busy for a while: what the worker read meanwhile waits in the
  // ring, and the stop still brings it to the chart.
  std::this_thread::sleep_for(150ms);
  form->BitBtnStopClick();
  EXPECT_FALSE(form->ScopeAcquiring());
  EXPECT_FALSE(ScopeAcquisitionRunning.load());
  EXPECT_EQ(models.scope->ModeWords(), std::vector<uint16_t>{kSampleModeNormal});
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_FALSE(form->TimerScope->isActive());
  EXPECT_TRUE(form->BitBtnStart->isEnabled());
  EXPECT_FALSE(form->BitBtnStop->isEnabled());
  EXPECT_TRUE(form->Chart->PanningAllowed());
  ExpectChartHoldsDriveSamples(firstK, 4.0);
  const int n = Chart().PointCount(0);
  // All but, at most, the block of a step that was reading at the stop.
  EXPECT_LE(models.scope->SamplesServed() - firstK - uint64_t(n), 4u);
  EXPECT_EQ(form->End_Time->text(), QString::number((n - 1) * 4 / 1000.0, 'g', 10));

  // A new start over the data asks first; No keeps everything as it is.
  boxes.clear();
  answers = {false};
  form->BitBtnStartClick();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Warning! Current data will be lost! Continue?");
  EXPECT_FALSE(form->ScopeAcquiring());
  EXPECT_EQ(Chart().PointCount(0), n);
}

TEST_F(ScopeFormTest, RecordingWritesSessionSegmentsAndAsksBeforeOverwriting) {
  models.scope->SetTickStep(30000); // 120 s of drive time per sample
  const uint64_t firstK = models.scope->SamplesServed();
  const std::string chosen = dir / "run.fdbsm";
  fileAnswer = QString::fromStdString(chosen);
  answers = {true}; // record
  form->BitBtnStartClick();
  ASSERT_TRUE(form->ScopeAcquiring());
  // Several 15-minute segments: the roll is checked on the drain's refresh
  // cadence, so at this pace of drive time a segment holds hours.
  ASSERT_TRUE(RunUntil([&] { return QFile::exists(QString::fromStdString(dir / "run_2.fdbsm")); }));
  form->BitBtnStopClick();
  EXPECT_TRUE(boxes.size() == 1u) << boxes.back().text.toStdString();
  ExpectChartHoldsDriveSamples(firstK, 120000.0);

  const int n = Chart().PointCount(0);
  const std::vector<uint8_t> session = ReadAll(chosen);
  ASSERT_EQ(session.size(), 14u + 240u * uint64_t(n));
  EXPECT_EQ(std::memcmp(session.data(), kTuningHeader, 14), 0);
  // Record of sample i, channel c at 14 + 24 (10 i + c): the chart's point.
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 10; ++c) {
      const TuningRecord r = UnpackTuningRecord(&session[14 + 24 * (10 * size_t(i) + size_t(c))]);
      double x = 0, y = 0;
      ASSERT_TRUE(Chart().Point(c, i, &x, &y));
      ASSERT_EQ(r, (TuningRecord{c, x, y})) << i << " " << c;
    }
  // The session is the header followed by the segments' records in order.
  std::vector<uint8_t> joined(session.begin(), session.begin() + 14);
  int segments = 0;
  for (;; ++segments) {
    const std::string seg = dir / ("run_" + std::to_string(segments) + ".fdbsm");
    if (!QFile::exists(QString::fromStdString(seg)))
      break;
    const std::vector<uint8_t> bytes = ReadAll(seg);
    ASSERT_GE(bytes.size(), 14u);
    EXPECT_EQ(std::memcmp(bytes.data(), kTuningHeader, 14), 0);
    joined.insert(joined.end(), bytes.begin() + 14, bytes.end());
  }
  EXPECT_GE(segments, 3);
  EXPECT_EQ(joined, session);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(chosen + ".err")));
  EXPECT_EQ(ReadAll(chosen + ".err").size(), 0u);

  // A second recording of that name: the earlier segments are asked about;
  // No starts nothing and leaves the files.
  boxes.clear();
  answers = {true, true, false}; // data lost: yes; record: yes; overwrite: no
  form->BitBtnStartClick();
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_TRUE(boxes[2].text.contains("run_0.fdbsm")) << boxes[2].text.toStdString();
  EXPECT_FALSE(form->ScopeAcquiring());
  EXPECT_EQ(ReadAll(chosen), session);
  EXPECT_EQ(ReadAll(dir / "run_0.fdbsm").size() > 14, true);
  // Yes overwrites and records anew.
  answers = {true, true, true};
  form->BitBtnStartClick();
  ASSERT_TRUE(form->ScopeAcquiring());
  ASSERT_TRUE(RunUntil([&] { return Chart().PointCount(0) >= 2; }));
  form->BitBtnStopClick();
  EXPECT_EQ(ReadAll(chosen).size(), 14u + 240u * uint64_t(Chart().PointCount(0)));
}

TEST_F(ScopeFormTest, FullDiskStopsTheAcquisitionWithTheFileError) {
  const std::string chosen = dir / "full.fdbsm";
  fileAnswer = QString::fromStdString(chosen);
  form->ScopeFileOpenerHook = [&](const std::string &path, std::string *error) {
    return OpenTuningOutput(path == chosen ? "/dev/full" : path, error);
  };
  answers = {true};
  form->BitBtnStartClick();
  ASSERT_TRUE(form->ScopeAcquiring());
  ASSERT_TRUE(RunUntil([&] { return !form->ScopeAcquiring(); }));
  ASSERT_EQ(boxes.size(), 2u); // the question and the one error
  EXPECT_TRUE(boxes[1].text.startsWith(kMsgDataFileOpen)) << boxes[1].text.toStdString();
  EXPECT_TRUE(boxes[1].text.contains("No space left on device"));
  EXPECT_EQ(boxes[1].caption, "System Error");
  EXPECT_FALSE(form->TimerScope->isActive());
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_EQ(models.scope->ModeWords(), std::vector<uint16_t>{kSampleModeNormal});
}

TEST_F(ScopeFormTest, FailedSampleReadStopsWithItsTextAndKeepsThePoints) {
  answers = {false};
  form->BitBtnStartClick();
  ASSERT_TRUE(RunUntil([&] { return Chart().PointCount(0) >= 20; }));
  sim::Fault f;
  f.kind = sim::Fault::Exception;
  f.exceptionCode = 4;
  f.function = 3;
  f.firstReg = kAcqBlockRegister;
  f.count = -1;
  drive.InjectFault(f);
  ASSERT_TRUE(RunUntil([&] { return !form->ScopeAcquiring(); }));
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Unable to read data from drive! Acquisition Aborted!");
  EXPECT_GE(Chart().PointCount(0), 20);
  drive.ClearFaults();
  // The next start is not aborted by the old failure.
  answers = {true, false};
  form->BitBtnStartClick();
  ASSERT_TRUE(form->ScopeAcquiring());
  ASSERT_TRUE(RunUntil([&] { return Chart().PointCount(0) >= 20; }));
  EXPECT_TRUE(form->ScopeAcquiring());
  form->BitBtnStopClick();
}

TEST_F(ScopeFormTest, NavigationAndScales) {
  // 10 s of data: every channel's value = channel x 1000 + i, 10 ms apart.
  const std::vector<TuningRecord> data = Samples(1001);
  Chart().AddRecords(data.data(), data.size());
  form->AutoScroll->setChecked(false);
  form->ApplyScopeAutoScroll();
  struct Step {
    const char *what;
    std::function<void()> act;
    ScopeRange view;
    int32_t frame, step;
  } steps[] = {
      {"frame 0.4", [&] { inputAnswer = "0,4"; form->Time_FrameDblClick(); }, {0, 5000}, 5000,
       500},
      {"frame abc keeps", [&] { inputAnswer = "abc"; form->Time_FrameDblClick(); }, {0, 5000},
       5000, 500},
      {"go to 3", [&] { inputAnswer = "3"; form->GotoTime1Click(); }, {500, 5500}, 5000, 500},
      {"go to 12.5 past the end", [&] { inputAnswer = "12.5"; form->GotoTime1Click(); },
       {500, 5500}, 5000, 500},
      {"step back", [&] { form->BitBtn7Click(); }, {0, 5000}, 5000, 500},
      {"step back at 0", [&] { form->BitBtn7Click(); }, {0, 5000}, 5000, 500},
      {"step 0 -> 500", [&] { inputAnswer = "0"; form->STEP_TIMEDblClick(); }, {0, 5000}, 5000,
       500},
      {"step 2000", [&] { inputAnswer = "2000"; form->STEP_TIMEDblClick(); }, {0, 5000}, 5000,
       2000},
      {"step forward", [&] { form->BitBtn8Click(); }, {2000, 7000}, 5000, 2000},
      {"end", [&] { form->BitBtn6Click(); }, {5000, 10000}, 5000, 2000},
      {"step forward at the end", [&] { form->BitBtn8Click(); }, {5000, 10000}, 5000, 2000},
      {"beginning", [&] { form->BitBtn5Click(); }, {0, 5000}, 5000, 2000},
      {"minus", [&] { form->BitTmFMClick(); }, {0, 4000}, 4000, 400},
      {"plus", [&] { form->BitTmFPClick(); }, {0, 5000}, 5000, 500},
      {"frame 12", [&] { inputAnswer = "12"; form->Time_FrameDblClick(); }, {0, 12000}, 12000,
       1200},
      {"end inside the window", [&] { form->BitBtn6Click(); }, {0, 12000}, 12000, 1200},
  };
  for (const Step &s : steps) {
    s.act();
    EXPECT_EQ(Chart().BottomRange(), s.view) << s.what;
    EXPECT_EQ(form->ScopeWin.FrameMs, s.frame) << s.what;
    EXPECT_EQ(form->ScopeWin.StepMs, s.step) << s.what;
    EXPECT_EQ(form->STEP_TIME->text(), QString::number(s.step)) << s.what;
  }
  EXPECT_EQ(form->Time_Frame->text(), "12");

  // Auto Scale by groups: speeds and speed error share one scale.
  form->BitBtn1Click();
  const ScopeRange speeds = ScopeAutoScaleRange(0, 9000 + 1000); // channels 0, 1 and 9
  for (int c : {0, 1, 9})
    EXPECT_EQ(Chart().AxisRange(c), speeds) << c;
  EXPECT_EQ(Chart().AxisRange(4), ScopeAutoScaleRange(4000, 5000));
  EXPECT_EQ(Chart().AxisRange(2), Chart().AxisRange(3));
  // Reset Scale: the table's ranges and the default window.
  form->BitBtn2Click();
  for (int c = 0; c < 10; ++c)
    EXPECT_EQ(Chart().AxisRange(c), (ScopeRange{ScopeChannelTable[c].Min, ScopeChannelTable[c].Max}))
        << c;
  EXPECT_EQ(Chart().BottomRange(), (ScopeRange{0, 5000}));
  EXPECT_EQ(form->Time_Frame->text(), "5");
  EXPECT_EQ(form->STEP_TIME->text(), "50");

  // The legend: Shift switches a series, Ctrl the legend's style.
  EXPECT_TRUE(Chart().SeriesActive(0));
  form->ChartClickLegend(0, Qt::ShiftModifier);
  EXPECT_FALSE(Chart().SeriesActive(0));
  form->ChartClickLegend(0, Qt::ControlModifier);
  EXPECT_TRUE(Chart().LastValueLegend());
}

TEST_F(ScopeFormTest, LoadShowsProgressAndRefusesBadFilesWithTheirTexts) {
  const std::string good = dir / "good.fdbsm";
  const std::vector<TuningRecord> big = Samples(20000); // 4.8 MB, several chunks
  WriteTuning(good, big);
  // The progress shows while the file is read.
  bool progressSeen = false;
  QTimer probe;
  probe.setInterval(0);
  QObject::connect(&probe, &QTimer::timeout, [&] {
    if (form->ScopeLoadProgress->isVisibleTo(form.get()) && form->ScopeLoadProgress->value() > 0)
      progressSeen = true;
  });
  probe.start();
  fileAnswer = QString::fromStdString(good);
  form->BitBtnLoadClick();
  probe.stop();
  EXPECT_TRUE(progressSeen);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Data file imported succesfully!");
  EXPECT_EQ(Chart().PointCount(7), 20000);
  EXPECT_EQ(form->End_Time->text(), "199.99");
  EXPECT_FALSE(form->ScopeLoadProgress->isVisibleTo(form.get()));
  EXPECT_TRUE(form->BitBtnLoad->isEnabled());

  struct Case {
    const char *what;
    std::vector<TuningRecord> records;
    const char *header;
    size_t cut;
    const char *text;
    int pointsAfter; // series 0; -1: the earlier data stay
  } cases[] = {
      {"version 1.1", Samples(3), "FDB_TUNE V1.1\n", 0, "Error! Not recognized file format", -1},
      {"short header", {}, "FDB_TUNE", 0, "Error! Not recognized file format", -1},
      {"channel 12", {{0, 0, 1}, {1, 0, 2}, {0, 10, 3}, {12, 10, 4}, {0, 20, 5}}, kTuningHeader,
       0, "Error! Bad data file! Import aborted!", 2},
      // The last record lacks 5 bytes: sample 3 reached channel 0 still.
      {"cut short", Samples(4), kTuningHeader, 5, "Error! Bad data file! Import aborted!", 4},
  };
  for (const Case &c : cases) {
    // The good file first, so that "the earlier data" are known.
    boxes.clear();
    answers = {true};
    fileAnswer = QString::fromStdString(good);
    form->BitBtnLoadClick();
    ASSERT_EQ(Chart().PointCount(0), 20000) << c.what;
    const std::string bad = dir / "bad.fdbsm";
    if (std::strlen(c.header) < 14) {
      std::ofstream f(bad, std::ios::binary);
      f << c.header;
    } else {
      WriteTuning(bad, c.records, c.header, c.cut);
    }
    boxes.clear();
    answers = {true};
    fileAnswer = QString::fromStdString(bad);
    form->BitBtnLoadClick();
    ASSERT_EQ(boxes.size(), 2u) << c.what;
    EXPECT_EQ(boxes[0].text, "Warning! Current data will be lost! Continue?") << c.what;
    EXPECT_EQ(boxes[1].text, c.text) << c.what;
    EXPECT_EQ(Chart().PointCount(0), c.pointsAfter < 0 ? 20000 : c.pointsAfter) << c.what;
  }
  // A file that cannot be opened.
  boxes.clear();
  answers = {true};
  fileAnswer = QString::fromStdString(dir / "missing.fdbsm");
  form->BitBtnLoadClick();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[1].text, "Error! Unable to open data file!");
  // No to the question: nothing is loaded.
  boxes.clear();
  answers = {false};
  fileAnswer = QString::fromStdString(good);
  const int before = Chart().PointCount(0);
  form->BitBtnLoadClick();
  EXPECT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Chart().PointCount(0), before);
}

TEST_F(ScopeFormTest, SaveAcquisitionWritesTheDataUpToTheViewAndLoadsBack) {
  const std::vector<TuningRecord> data = Samples(1001); // 0..10000 ms
  Chart().AddRecords(data.data(), data.size());
  Chart().SetBottomRange({2000, 5000});
  const std::string saved = dir / "saved.fdbsm";
  fileAnswer = QString::fromStdString(saved);
  form->SaveAcq1Click();
  EXPECT_TRUE(boxes.empty());
  const std::vector<uint8_t> bytes = ReadAll(saved);
  // Series by series, from the first point up to 5000 ms: 501 points each.
  ASSERT_EQ(bytes.size(), 14u + 24u * 501u * 10u);
  for (int c = 0; c < 10; ++c)
    for (int i = 0; i <= 500; ++i) {
      const TuningRecord r = UnpackTuningRecord(&bytes[14 + 24 * (size_t(c) * 501 + size_t(i))]);
      ASSERT_EQ(r, (TuningRecord{c, 10.0 * i, c * 1000.0 + i})) << c << " " << i;
    }
  // Loaded back, a series-by-series file gives the same chart as the
  // sample-by-sample one it came from, as far as it reached.
  answers = {true};
  form->BitBtnLoadClick();
  ASSERT_EQ(boxes.back().text, "Data file imported succesfully!");
  for (int c = 0; c < 10; ++c) {
    ASSERT_EQ(Chart().PointCount(c), 501);
    for (int i = 0; i <= 500; ++i) {
      double x = 0, y = 0;
      ASSERT_TRUE(Chart().Point(c, i, &x, &y));
      ASSERT_EQ(x, 10.0 * i);
      ASSERT_EQ(y, c * 1000.0 + i);
    }
  }
  // With everything in view, every point is saved.
  Chart().SetBottomRange({0, 20000});
  form->SaveAcq1Click();
  EXPECT_EQ(ReadAll(saved).size(), 14u + 24u * 501u * 10u);
  // A folder that does not exist: the open error, no file.
  boxes.clear();
  fileAnswer = QString::fromStdString(dir / "no/such/dir/x.fdbsm");
  form->SaveAcq1Click();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_TRUE(boxes[0].text.startsWith(kMsgDataFileOpen));
}

TEST_F(ScopeFormTest, ExitDuringAnAcquisitionStopsItAndJoinsTheWorker) {
  answers = {false};
  form->BitBtnStartClick();
  ASSERT_TRUE(RunUntil([&] { return Chart().PointCount(0) >= 8; }));
  form->Exit1Click();
  EXPECT_FALSE(form->ScopeAcquiring());
  EXPECT_EQ(models.scope->ModeWords(), std::vector<uint16_t>{kSampleModeNormal});
  const int reads = models.scope->BlockReads();
  std::this_thread::sleep_for(60ms);
  EXPECT_EQ(models.scope->BlockReads(), reads); // the worker is gone
  EXPECT_FALSE(ScopeAcquisitionRunning.load());
}

// Pictures of the tab while samples flow, in the dark and the light look,
// into $TAVRIN_GRAB_DIR when that is set.
TEST_F(ScopeFormTest, GrabTheTabWhileSamplesFlow) {
  const char *out = std::getenv("TAVRIN_GRAB_DIR");
  if (!out)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  form->resize(1400, 900);
  form->show();
  form->PageControlTabs->setCurrentIndex(0);
  for (int theme : {0, 1}) {
    Config.Theme = theme;
    form->InitScopeCharts();
    answers = Chart().HasPoints() ? std::deque<bool>{true, false} : std::deque<bool>{false};
    form->BitBtnStartClick();
    ASSERT_TRUE(form->ScopeAcquiring());
    ASSERT_TRUE(RunUntil([&] { return Chart().MaxTime() > 7000; }));
    RunUntil([] { return false; }, 100);
    const QString name = QStringLiteral("%1/scope_%2.png").arg(QString::fromLocal8Bit(out),
                                                                theme ? "light" : "dark");
    EXPECT_TRUE(form->TabScope->grab().save(name));
    EXPECT_TRUE(form->grab().save(name + ".window.png"));
    form->BitBtnStopClick();
    form->AutoScroll->setChecked(false);
    form->BitBtn1Click(); // auto scale, axes shown
    RunUntil([] { return false; }, 100);
    EXPECT_TRUE(form->TabScope->grab().save(
        QStringLiteral("%1/scope_%2_scaled.png").arg(QString::fromLocal8Bit(out),
                                                     theme ? "light" : "dark")));
    form->AutoScroll->setChecked(true);
  }
}

} // namespace
} // namespace tavrin
