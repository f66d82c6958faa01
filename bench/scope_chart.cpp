// The scope chart with an hour of data held: appending 10 channels at 250
// samples/s in the drain's batches, then the redraw of a 10 s (and a 5 s)
// window at the end and at the start of the data. The redraw must not grow
// with the data held: only the visible range of each series is drawn.
//
// Usage: QT_QPA_PLATFORM=offscreen bench_scope_chart [minutes, default 60]
//        [ms between redraws while following, default 33]
// (SCOPE_BENCH_TIMER_ONLY=1: the last phase runs the 1 ms timer alone.)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/ui/scope_chart.h"

using namespace tavrin;

namespace {

double ThreadCpu() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Median time (ms) of n redraws of the window [lo, hi].
double Redraw(ScopeChart &chart, double lo, double hi, int n) {
  chart.SetBottomRange({lo, hi});
  std::vector<double> t;
  for (int i = 0; i < n; ++i) {
    const double t0 = Now();
    chart.ReplotNow();
    t.push_back((Now() - t0) * 1e3);
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

} // namespace

int main(int argc, char **argv) {
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 60;
  const int frameMs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 33;
  QApplication app(argc, argv);
  ScopeChart chart;
  chart.resize(1200, 600);
  chart.ApplyLook(0);
  chart.show();
  app.processEvents();

  const double empty = Redraw(chart, 0, 10000, 21);
  const long samples = long(minutes) * 60 * 250;
  constexpr int kBatch = 16; // about what one 1 ms drain finds at 250 samples/s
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
    const double t0 = Now();
    chart.Append(batch.data(), n);
    appendTime += Now() - t0;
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
              Redraw(chart, end - 5000, end, 21));
  std::printf("redraw 10 s window at the start:     %.2f ms\n", Redraw(chart, 0, 10000, 21));

  // The drain's cadence for 5 s of wall time: a 1 ms timer appends what 250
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
    drain.setInterval(1);
    const bool idle = std::getenv("SCOPE_BENCH_TIMER_ONLY") != nullptr;
    QObject::connect(&drain, &QTimer::timeout, [&] {
      if (idle)
        return; // the 1 ms timer alone: the event loop's own share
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
    const double cpu0 = ThreadCpu();
    drain.start();
    QTimer::singleShot(5000, &app, &QCoreApplication::quit);
    app.exec();
    drain.stop();
    const double cpu = ThreadCpu() - cpu0;
    std::printf("following a 5 s window, a redraw every %d ms, for %.1f s: %d redraws, GUI "
                "thread CPU %.1f%% of a core\n",
                frameMs, wall.elapsed() / 1000.0, replots, cpu / (wall.elapsed() / 1000.0) * 100.0);
  }
  return 0;
}
