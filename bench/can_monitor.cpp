// CAN monitor under a saturated bus: the main window with the "CAN Monitor"
// page in front and the capture running while the test bus carries 9000
// frames/s (a full 1 Mbit/s bus of 8-byte frames) from a producer, for a
// minute (or the seconds given as the first argument). Figures:
// - frames lost: sent by the producer minus received by the program;
// - CPU of the GUI thread (event loop: drain, refresh, drawing), in percent
//   of one core;
// - the time of one refresh of the grids (RefreshCanMonitor plus a repaint
//   of the grid in front) with a full trace.
// Arguments: seconds (60), frames per second (9000). With TAVRIN_BENCH_SHOT
// set, pictures of the two pages are saved at <value>-scroll.png and
// <value>-overwrite.png at the end of the run.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "bench/clocks.h"
#include "bench/program_on_can.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/can_recorder.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "sim/can_hub.h"

using namespace tavrin;
using namespace tavrin::bench;

namespace {

std::string Format(const char *fmt, double a, double b) {
  char buf[256];
  std::snprintf(buf, sizeof buf, fmt, a, b);
  return buf;
}

} // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60.0;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 9000;

  std::string dirPath;
  if (!PrepareProgram("canmon", dirPath))
    return 1;
  const char *dir = dirPath.c_str();
  QApplication app(argc, argv);
  StartProgramOnCan(app);
  Form1->resize(1280, 900);

  sim::CanHub hub(std::string(dir) + "/bus");
  if (!hub.Start())
    return 1;
  if (!OpenCanOnHub(hub))
    return 1;
  CanBusStatusReset();
  CanMonitorReset();
  ActiveNodeId = 1;
  Connected = true;
  Config.Interface = 3;
  Form1->ShowConnectionKind();
  Form1->PageControlTabs->setCurrentWidget(Form1->TabCANMon);
  Form1->PageControlCAN->setCurrentIndex(0);
  Form1->ButtonCANStartClick();
  // No drive answers on this bus: the poll would find the link lost.
  Form1->Timer1->stop();
  Form1->TimerCAN->start();

  // The producer: a paced stream over 64 PDO identifiers plus the node's
  // heartbeat every 100 ms, sent in bursts every millisecond.
  std::atomic<bool> stop{false};
  std::atomic<long> sent{0};
  std::thread producer([&] {
    sim::CanBusClient bus;
    if (!bus.Connect(hub.Path()))
      return;
    const auto start = std::chrono::steady_clock::now();
    long n = 0;
    uint8_t data[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0};
    while (!stop.load()) {
      const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      const long due = static_cast<long>(t * rate);
      while (n < due) {
        data[7] = static_cast<uint8_t>(n);
        if (n % std::max(1, rate / 10) == 0) {
          const uint8_t hb = 0x05;
          bus.SendFrame(0x701, &hb, 1);
        } else if (n % 50 == 1) {
          // An SDO exchange of the node: request and answer.
          const uint8_t rq[8] = {0x40, 0x41, 0x60, 0x00, 0, 0, 0, 0};
          const uint8_t an[8] = {0x4B, 0x41, 0x60, 0x00, 0x37, 0x02, 0, 0};
          bus.SendFrame(0x601, rq, 8);
          bus.SendFrame(0x581, an, 8);
          ++n;
        } else {
          bus.SendFrame(0x181 + static_cast<uint32_t>(n % 64), data, 8);
        }
        ++n;
      }
      sent.store(n);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    sent.store(n);
  });

  // The refresh figures and the pictures are taken while the window is up,
  // after the producer stopped and the monitor drained the bus.
  std::string report;
  auto measureRefresh = [&] {
    // A picture of both pages, to look at.
    if (const char *shot = std::getenv("TAVRIN_BENCH_SHOT")) {
      Form1->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-scroll.png"));
      Form1->PageControlCAN->setCurrentIndex(1);
      Form1->RefreshCanMonitor();
      QCoreApplication::processEvents();
      Form1->grab().save(QString::fromLocal8Bit(shot) + QStringLiteral("-overwrite.png"));
      Form1->PageControlCAN->setCurrentIndex(0);
    }
    // Refreshes while the trace fills to full: each copies the rows recorded
    // since the last (2000 of them, the frames of about 220 ms), selects the
    // newest and redraws the grid; the last leaves the trace full. Then the
    // same refresh with nothing new in a full trace.
    Form1->TimerCAN->stop();
    Form1->PageControlCAN->setCurrentIndex(0);
    Form1->ClearCANMessages();
    const int reps = 50;
    // Times `reps` refreshes and repaints of `grid`, each after prepare(i)
    // under the recorder's lock.
    const auto timeRefreshes = [&](const std::string &what, QWidget *grid,
                                   const std::function<void(int)> &prepare) {
      QElapsedTimer t;
      double worst = 0, total = 0;
      for (int i = 0; i < reps; ++i) {
        {
          std::lock_guard<std::mutex> lock(CanRecorderLock);
          prepare(i);
        }
        t.start();
        Form1->RefreshCanMonitor();
        grid->repaint();
        const double ms = double(t.nsecsElapsed()) / 1e6;
        total += ms;
        worst = std::max(worst, ms);
      }
      report += "  " + what + ": " + Format("%.3f ms average, %.3f ms worst\n", total / reps, worst);
    };
    timeRefreshes("refresh of the trace grid filling to full, 2000 new rows each",
                  Form1->MSG_BUFF->viewport(), [](int i) {
                    CanTraceNext = 1 + (CanTraceMaxRows - 1) * (i + 1) / reps;
                    CanTraceChanged = true;
                    CanCaptureRunning = true;
                  });
    timeRefreshes("refresh of the trace grid, full trace, nothing new", Form1->MSG_BUFF->viewport(),
                  [](int) { CanTraceChanged = true; });
    Form1->PageControlCAN->setCurrentIndex(1);
    timeRefreshes("refresh of the summary grid, 65 lines updated", Form1->MSG_CNTS->viewport(),
                  [](int) {
                    for (int id = 0x181; id < 0x181 + 64; ++id)
                      CanIdStats[id].Updated = 1;
                  });
  };
  const double cpu0 = ThreadCpuSeconds(), wall0 = WallSeconds();
  double fullAt = 0, cpuFull = 0, stopAt = 0, cpu = 0, wall = 0;
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (fullAt == 0 && Form1->ButtonCANStart->isEnabled()) {
      fullAt = WallSeconds() - wall0;
      cpuFull = ThreadCpuSeconds() - cpu0;
    }
    if (std::getenv("TAVRIN_BENCH_TRACE")) {
      static int k = 0;
      if (++k % 10 == 0)
        std::printf("  t %.1f s: sent %ld relayed %llu received %d\n", WallSeconds() - wall0,
                    sent.load(), static_cast<unsigned long long>(hub.Relayed()),
                    CanBusStatus().RxFrames);
    }
    // At the end the producer stops; the monitor then drains what is still
    // on its way for half a second before the program quits.
    if (stopAt == 0 && WallSeconds() - wall0 >= seconds) {
      stopAt = WallSeconds();
      cpu = ThreadCpuSeconds() - cpu0;
      wall = stopAt - wall0;
      stop = true;
    }
    if (stopAt > 0 && WallSeconds() - stopAt >= 0.5) {
      watch.stop();
      measureRefresh();
      app.quit();
    }
  });
  watch.start();
  app.exec();
  producer.join();

  // Whatever the link still holds (nothing, when the monitor kept up).
  while (CanMonitorPoll() > 0) {
  }
  const CanBusState bus = CanBusStatus();
  const long produced = sent.load();
  std::printf("CAN monitor, %.0f frames/s for %.1f s (page \"Scroll\", capture running)\n",
              double(rate), wall);
  std::printf("  frames sent %ld, received %d, lost %ld (hub dropped %llu)\n", produced,
              bus.RxFrames, produced - bus.RxFrames,
              static_cast<unsigned long long>(hub.Dropped()));
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    long recorded = 0;
    for (int id = 0; id < CanIdCount; ++id)
      recorded += CanIdStats[id].Count;
    std::printf("  hub relayed %llu, recorded %ld\n",
                static_cast<unsigned long long>(hub.Relayed()), recorded);
  }
  std::printf("  GUI thread CPU %.2f s = %.1f %% of one core\n", cpu, 100.0 * cpu / wall);
  if (fullAt > 0)
    std::printf("  trace full (%d rows) after %.1f s, the capture then stopped itself;\n"
                "  GUI thread CPU while capturing %.2f s = %.1f %% of one core\n",
                CanTraceMaxRows - 1, fullAt, cpuFull, 100.0 * cpuFull / fullAt);

  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    CanCaptureRunning = false;
  }

  std::fputs(report.c_str(), stdout);

  Connected = false;
  ReleaseCANInterface();
  SetCanDriverFactory({});
  hub.Stop();
  DestroyForms();
  std::filesystem::remove_all(dir);
  return 0;
}
