// The scope chart with an hour of data held: appending 10 channels at 250
// samples/s in the drain's batches, then the redraw of a 10 s (and a 5 s)
// window at the end and at the start of the data. The redraw must not grow
// with the data held: only the visible range of each series is drawn.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_scope_chart [minutes, default 60]
//        [ms between redraws while following, default 40]
//
// The whole window against the simulated drive over Modbus TCP on
// 127.0.0.1, recording both tuning data files:
//        xvfb-run -a -s "-screen 0 1920x1080x24" bench_scope_chart drive
//        [drive minutes, default 60] [ticks per sample, default 240]
// (the offscreen platform's screen is 800 x 800 and squeezes the window; the
// window is 1600 x 1000, SCOPE_BENCH_SIZE=WxH sets another size)
// The drive hands out 250 samples/s; a tick step above 1 compresses its time
// (240: an hour of drive time in 15 s), 1 is normal speed (`drive 1 1`: a
// minute of real time). Every sample is checked against the drive's own
// sequence: lost, out of place, ring waits, GUI thread CPU and the files.
// (SCOPE_BENCH_TIMER_ONLY=1: the last phase runs the drain timer alone;
// SCOPE_BENCH_GRAB=file.png: the 5 s window at the end is saved as an image,
// to compare the frames of two builds pixel by pixel.)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>


#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QDir>
#include <QLabel>

#include <filesystem>
#include <string>
#include <thread>

#include "app/ui/main_form.h"
#include "app/ui/scope_chart.h"
#include "bench/clocks.h"
#include "control/poll.h"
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

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// Median time (ms) of n redraws of the window [lo, hi].
double Redraw(ScopeChart &chart, double lo, double hi, int n) {
  chart.SetBottomRange({lo, hi});
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    const double t0 = WallSeconds();
    chart.ReplotNow();
    t.push_back((WallSeconds() - t0) * 1e3);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// The acquisition through the window against the simulated drive.
int DriveRun(QApplication &app, int driveMinutes, int tickStep) {
  char tmpl[] = "/tmp/scope_bench_XXXXXX";
  if (!mkdtemp(tmpl)) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = tmpl;
  // The window keeps its settings under the home folder: a folder of its own.
  setenv("HOME", tmpl, 1);
  setenv("XDG_DATA_HOME", tmpl, 1);
  setenv("XDG_CONFIG_HOME", tmpl, 1);
  test::WindowDefaults();
  Config.RefreshWatchData = 0;
  LastDriveRegisterExt = 0;
  sim::DriveIdentityPreset identity;
  sim::SimDrive drive{1};
  sim::DriveModels models = sim::InstallDriveModels(drive);
  sim::ApplyIdentity(drive.Objects(), identity);
  models.scope->SetTickStep(uint16_t(tickStep));
  if (test::UseDriveTcp(drive) <= 0) {
    std::fprintf(stderr, "the simulated drive did not listen\n");
    return 1;
  }
  const std::string chosen = dir + "/run.fdbsm";
  {
    auto form = std::make_unique<TForm1>();
    form->MessageBoxHook = [&](const QString &text, const QString &, QMessageBox::Icon,
                               QMessageBox::StandardButtons buttons) {
      std::printf("asked: %s\n", text.toUtf8().constData());
      if (buttons.testFlag(QMessageBox::Yes)) // record; nothing else
        return text == QLatin1String("Save data to file?") ? QMessageBox::Yes : QMessageBox::No;
      std::fprintf(stderr, "message: %s\n", text.toUtf8().constData());
      return QMessageBox::Ok;
    };
    form->ScopeFileHook = [&](bool, const QString &, const QString &) {
      return QString::fromStdString(chosen);
    };
    form->ShowConnectionKind();
    form->ButtonConnectClick();
    if (!Connected.load()) {
      std::fprintf(stderr, "no connection to the simulated drive\n");
      return 1;
    }
    form->Timer1->stop();
    form->InitScopeCharts();
    form->StartScopeWorker();
    // The Scope Monitor tab in view, as an engineer watches it.
    int width = 1600, height = 1000;
    if (const char *size = std::getenv("SCOPE_BENCH_SIZE"))
      std::sscanf(size, "%dx%d", &width, &height);
    form->resize(width, height);
    form->show();
    form->PageControlTabs->setCurrentIndex(0);
    app.processEvents();

    const uint64_t firstK = models.scope->SamplesServed();
    const double msPerSample = 4.0 * tickStep;
    const double wantMs = driveMinutes * 60000.0;
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = ThreadCpuSeconds();
    form->BitBtnStartClick();
    if (!form->ScopeAcquiring()) {
      std::fprintf(stderr, "the acquisition did not start\n");
      return 1;
    }
    ScopeChart &chart = *form->Chart;
    // The window's own event loop: the drain timer, the redraws.
    QTimer watch;
    watch.setInterval(50);
    bool stoppedByItself = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
      stoppedByItself = !form->ScopeAcquiring();
      if (stoppedByItself || chart.MaxTime() >= wantMs)
        app.quit();
    });
    watch.start();
    app.exec();
    watch.stop();
    const double cpu = ThreadCpuSeconds() - cpu0;
    const double secs = wall.elapsed() / 1000.0;
    std::printf("chart: %d x %d pixels\n", form->Chart->width(), form->Chart->height());
    if (const char *grab = std::getenv("SCOPE_BENCH_GRAB"))
      form->grab().save(QString::fromLocal8Bit(grab));
    const QString waits = form->Label75->text();
    form->BitBtnStopClick();
    app.processEvents();
    const uint64_t served = models.scope->SamplesServed() - firstK;

    const int n = chart.PointCount(0);
    long misplaced = 0;
    for (int c = 1; c < 10; ++c)
      if (chart.PointCount(c) != n)
        ++misplaced;
    for (int i = 0; i < n; ++i) {
      const sim::ScopeModelSample e = models.scope->Expected(firstK + uint64_t(i));
      double x = 0, y = 0;
      if (!chart.Point(0, i, &x, &y) || x != msPerSample * i || y != double(e.refSpeed) ||
          !chart.Point(7, i, &x, &y) || y != double(e.actPosition))
        ++misplaced;
    }
    std::printf("drive run: %d min of drive time asked, tick step %d (%.0f ms a sample), "
                "%.1f s real%s\n",
                driveMinutes, tickStep, msPerSample, secs,
                stoppedByItself ? " (the acquisition stopped by itself)" : "");
    std::printf("samples: %llu served by the drive, %d in the chart, %lld not in it (a step "
                "reading at the stop brings at most 4, discarded), %ld out of place, ring "
                "waits (overflow counter) %s\n",
                static_cast<unsigned long long>(served), n,
                static_cast<long long>(served) - n, misplaced, waits.toUtf8().constData());
    std::printf("drive time held: %.1f min; GUI thread CPU %.1f%% of a core over the run\n",
                chart.MaxTime() / 60000.0, cpu / secs * 100.0);
    std::uintmax_t segmentBytes = 0;
    int segments = 0;
    std::uintmax_t sessionBytes = 0;
    for (const auto &f : std::filesystem::directory_iterator(dir)) {
      if (!f.is_regular_file())
        continue; // the window's settings
      const std::uintmax_t size = f.file_size();
      std::printf("file %s: %ju bytes\n", f.path().filename().c_str(), size);
      if (f.path() == chosen)
        sessionBytes = size;
      else if (f.path().extension() != ".err") {
        ++segments;
        segmentBytes += size - kTuningHeaderSize;
      }
    }
    std::printf("session: %ju bytes = header + %d x 10 records: %s; segments: %d, their "
                "records %s the session's\n",
                sessionBytes, n,
                sessionBytes == kTuningHeaderSize + std::uintmax_t(n) * 10 * kTuningRecordSize
                    ? "yes"
                    : "NO",
                segments,
                segmentBytes + kTuningHeaderSize == sessionBytes ? "make up" : "do NOT make up");
  }
  CloseCommunication(true);
  drive.Stop();
  std::filesystem::remove_all(dir);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc > 1 && std::string(argv[1]) == "drive") {
    QApplication app(argc, argv);
    const int driveMinutes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
    const int tickStep = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, 30000) : 240;
    return DriveRun(app, driveMinutes, tickStep);
  }
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int frameMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  QApplication app(argc, argv);
  ScopeChart chart;
  chart.resize(1200, 600);
  chart.ApplyLook(0);
  chart.show();
  app.processEvents();

  const double empty = Redraw(chart, 0, 10000, 21);
  const long samples = long(minutes) * 60 * 250;
  constexpr int kBatch = 4; // what one drain finds: a block of the worker's 16 ms step
  std::vector<ScopePoint> batch(kBatch);
  double appendTime = 0;
  for (long k = 0; k < samples; k += kBatch) {
    const int n = int(std::min<long>(kBatch, samples - k));
    for (int i = 0; i < n; ++i) {
      ScopePoint &p = batch[size_t(i)];
      const double t = 4.0 * double(k + i);
      p.TimeMs = t;
      for (int c = 0; c < 10; ++c)
        p.Value[c] = 1000 * std::sin(t / 500.0 + c) + c * 10;
    }
    const double t0 = WallSeconds();
    chart.Append(batch.data(), n);
    appendTime += WallSeconds() - t0;
  }
  const double end = chart.MaxTime();
  std::printf("held: %d min, %ld samples x 10 channels (%ld points)\n", minutes, samples,
              samples * 10);
  std::printf("append: %.3f s in all, %.3f us per sample (%.3f%% of a core at 250 samples/s)\n",
              appendTime, appendTime * 1e6 / double(samples),
              appendTime / (double(samples) / 250.0) * 100.0);
  std::printf("redraw 10 s window, empty chart:     %.2f ms\n", empty);
  std::printf("redraw 10 s window at the end:       %.2f ms\n",
              Redraw(chart, end - 10000, end, 21));
  std::printf("redraw  5 s window at the end:       %.2f ms\n",
              Redraw(chart, end - 5000, end, 101));
  if (const char *grab = std::getenv("SCOPE_BENCH_GRAB"))
    chart.grab().save(QString::fromLocal8Bit(grab));
  std::printf("redraw 10 s window at the start:     %.2f ms\n", Redraw(chart, 0, 10000, 21));

  // The drain's cadence for 5 s of wall time: a 10 ms timer appends what 250
  // samples/s bring, the view follows the newest 5 s and is redrawn every
  // frameMs, an hour of data held. GUI thread CPU over wall time.
  {
    QElapsedTimer wall;
    wall.start();
    long k = samples;
    qint64 lastReplot = 0;
    int replots = 0;
    QTimer drain;
    drain.setTimerType(Qt::PreciseTimer);
    drain.setInterval(10);
    const bool idle = std::getenv("SCOPE_BENCH_TIMER_ONLY") != nullptr;
    QObject::connect(&drain, &QTimer::timeout, [&] {
      if (idle)
        return; // the drain timer alone: the event loop's own share
      const long due = samples + wall.elapsed() / 4;
      while (k < due) {
        const int n = int(std::min<long>(kBatch, due - k));
        for (int i = 0; i < n; ++i) {
          ScopePoint &p = batch[size_t(i)];
          p.TimeMs = 4.0 * double(k + i);
          for (int c = 0; c < 10; ++c)
            p.Value[c] = 1000 * std::sin(p.TimeMs / 500.0 + c) + c * 10;
        }
        chart.Append(batch.data(), n);
        k += n;
      }
      if (wall.elapsed() - lastReplot >= frameMs) {
        lastReplot = wall.elapsed();
        const double e = 4.0 * double(k - 1);
        chart.SetBottomRange({e - 5000, e + 500});
        ++replots;
      }
    });
    const double cpu0 = ThreadCpuSeconds();
    drain.start();
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();
    drain.stop();
    const double cpu = ThreadCpuSeconds() - cpu0;
    std::printf("following a 5 s window, a redraw every %d ms, for %.1f s: %d redraws, GUI "
                "thread CPU %.1f%% of a core\n",
                frameMs, wall.elapsed() / 1000.0, replots, cpu / (wall.elapsed() / 1000.0) * 100.0);
  }
  return 0;
}
