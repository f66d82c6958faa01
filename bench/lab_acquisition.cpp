// The labelling graph's 5 ms CAN acquisition with the labelling panel open:
// the main window up, the panel on its "Debug" tab (its poll waiting), the
// graph window acquiring from the simulated labelling firmware on the test
// bus. The firmware's machine time runs faster than real time, so that ten
// minutes of drive time take one (first argument: minutes of drive time,
// 10; second: machine ms per real ms, 10). Figures:
// - frames lost: process-data frames the firmware sent minus those the
//   acquisition took, and whether the speed frames came in unbroken order;
// - CPU of the GUI thread (the 5 ms tick, the redraws) in percent of one
//   core, and the process' CPU;
// - the samples drawn and the data file's size.
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QTabWidget>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <qcustomplot.h>

#include "app/ui/form_splash.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "app/ui/startup.h"
#include "bench/clocks.h"
#include "bench/program_on_can.h"
#include "labelling/ui/form_labelling.h"
#include "labelling/ui/lab_graph.h"
#include "link/can_interface.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/labelling_model.h"
#include "sim/sim_drive.h"

using namespace tavrin;
using namespace tavrin::bench;

int main(int argc, char **argv) {
  const double driveMinutes = argc > 1 ? std::atof(argv[1]) : 10.0;
  const double scale = argc > 2 ? std::atof(argv[2]) : 10.0;

  std::string dirPath;
  if (!PrepareProgram("labacq", dirPath))
    return 1;
  const char *dir = dirPath.c_str();
  QApplication app(argc, argv);
  StartProgramOnCan(app);

  sim::CanHub hub(std::string(dir) + "/bus");
  if (!hub.Start())
    return 1;
  sim::SimDrive drive(1);
  sim::SimDriveObjects objects(drive);
  sim::LabellingFirmware firmware(objects, drive, 1);
  sim::CanopenNode node(firmware, 1);
  const int64_t frames = static_cast<int64_t>(driveMinutes * 60000 / kLabMsPerSpeedFrame);
  firmware.SetTimeScale(scale);
  firmware.SetFrameLimit(frames);
  if (!node.Start(hub.Path()) || !firmware.StartStreaming(hub.Path()))
    return 1;
  if (!OpenCanOnHub(hub))
    return 1;
  ActiveNodeId = 1;
  Connected = true;
  Form1->Timer1->stop(); // the poll is not measured here

  TFormLabelling *panel = FormLabelling;
  TFormLabGraph *graph = FormLabGraph;
  auto quiet = [](const QString &text, const QString &, QMessageBox::Icon,
                  QMessageBox::StandardButtons) {
    std::fprintf(stderr, "box: %s\n", text.toUtf8().constData());
    return QMessageBox::Ok;
  };
  panel->MessageBoxHook = quiet;
  graph->MessageBoxHook = quiet;
  const std::string dataPath = std::string(dir) + "/run.labsm";
  graph->FileDialogHook = [&](QFileDialog *) { return QString::fromStdString(dataPath); };
  Form1->ShowLabellingPanel(0);
  panel->PageControl1->setCurrentWidget(panel->TabSheet7);
  panel->ButtonGraphTuningClick();
  for (int i = 0; i < 20; ++i)
    QCoreApplication::processEvents();

  const double cpu0 = ThreadCpuSeconds(), proc0 = ProcessCpuSeconds(), wall0 = WallSeconds();
  graph->BitBtn1Click();
  if (!graph->Acquiring())
    return 1;
  double wall = 0, cpu = 0, proc = 0;
  int64_t points = 0, n = 0, breaks = 0;
  double redrawMs = 0;
  QTimer watch;
  watch.setInterval(100);
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // The firmware sends its last frame; the acquisition takes what is on
    // its way (for at most five seconds more).
    static double doneAt = 0;
    if (doneAt == 0 && !firmware.Streaming())
      doneAt = WallSeconds();
    const bool drained =
        graph->Acquisition().Frames() >= firmware.SpeedFramesSent() + firmware.SignalFramesSent();
    if (doneAt > 0 && (drained || WallSeconds() - doneAt >= 5)) {
      wall = WallSeconds() - wall0;
      cpu = ThreadCpuSeconds() - cpu0;
      proc = ProcessCpuSeconds() - proc0;
      graph->BitBtn2Click();
      // Counted now: quitting closes the windows, and closing the graph
      // discards its points.
      const QCPGraph *tspeed = graph->Series(0);
      for (auto it = tspeed->data()->constBegin(); it != tspeed->data()->constEnd(); ++it)
        // TSpeed is frame n's word n x 8 (16 bits) over 8.
        if (it->value != static_cast<int16_t>(++n * 8) / 8.0)
          ++breaks;
      for (int i = 0; i < kLabChannels; ++i)
        points += graph->Series(i)->dataCount();
      // One redraw of the last frame of the data, as the acquisition shows it.
      if (const auto end = LabGoToEnd(graph->MaxTimeOfSeries(), graph->FrameMs()))
        graph->Chart->xAxis->setRange(end->min, end->max);
      const double r0 = WallSeconds();
      for (int i = 0; i < 10; ++i)
        graph->Chart->replot(QCustomPlot::rpImmediateRefresh);
      redrawMs = (WallSeconds() - r0) * 100;
      watch.stop();
      app.quit();
    }
  });
  watch.start();
  app.exec();

  const int64_t sent = firmware.SpeedFramesSent() + firmware.SignalFramesSent();
  const int64_t taken = graph->Acquisition().Frames();
  std::printf("Labelling graph acquisition, %.1f min of drive time at %.0fx in %.1f s, panel open "
              "on \"Debug\"\n",
              driveMinutes, scale, wall);
  std::printf("  frames sent %lld, taken %lld, lost %lld; speed frames out of order %lld\n",
              static_cast<long long>(sent), static_cast<long long>(taken),
              static_cast<long long>(sent - taken), static_cast<long long>(breaks));
  std::printf("  GUI thread CPU %.1f %% of one core (%.2f s); process %.1f %%\n",
              100.0 * cpu / wall, cpu, 100.0 * proc / wall);
  std::printf("  samples drawn %lld; data file %llu bytes\n", static_cast<long long>(points),
              static_cast<unsigned long long>(std::filesystem::file_size(dataPath)));
  std::printf("  per minute of drive time: GUI thread %.2f s of CPU\n", cpu / driveMinutes);
  std::printf("  one redraw of the chart with its last %d s in view: %.1f ms\n",
              graph->FrameMs() / 1000, redrawMs);

  ReleaseCANInterface();
  firmware.StopStreaming();
  node.Stop();
  DestroyForms();
  hub.Stop();
  std::filesystem::remove_all(dir);
  return sent == taken && breaks == 0 && n == firmware.SpeedFramesSent() ? 0 : 2;
}
