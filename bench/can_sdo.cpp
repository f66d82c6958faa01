// CANopen link figures:
// - recorder throughput: frames recorded per second and CPU time per frame,
//   with and without a capture running, direct and through the interface's
//   receive path (CanMonitorPoll);
// - expedited and segmented SDO transfers per second over the test bus (hub,
//   PCAN stand-in library, simulated drive as node 1).
//
// The stand-in libraries are looked for in $TAVRIN_CAN_LIB_PATH, else in
// canstubs/full beside this program (they are built with tavrin_core_tests).
#include "bench/can_test_bus.h"
#include "bench/clocks.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/can_recorder.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

// Both clocks start when the object is constructed, so a Timer is declared right before the loop
// it measures. Report reads them without stopping them and divides by count, which must not be
// zero. CPU time is that of the whole process: with two threads recording, it adds up the work of
// both.
struct Timer {
  double wall0 = WallSeconds(), cpu0 = ProcessCpuSeconds();
  void Report(const char *what, long count, const char *unit) const {
    const double wall = WallSeconds() - wall0, cpu = ProcessCpuSeconds() - cpu0;
    std::printf("%-44s %10ld %s in %7.3f s: %12.0f %s/s, CPU %8.3f us per %s\n", what, count, unit,
                wall, double(count) / wall, unit, cpu * 1e6 / double(count), unit);
  }
};

// Each section calls this first, so that the totals CheckAll reads afterwards hold that section's
// frames alone.
void ResetRecorder() {
  CanCaptureStop();
  CanTraceClear();
  CanStatsClear();
  CanMonitorReset();
}

// Sums the per-identifier counters under the recorder's lock, so no recording thread can change
// them halfway through the sum.
long RecordedTotal() {
  std::lock_guard<std::mutex> lock(CanRecorderLock);
  long total = 0;
  for (int id = 0; id < CanIdCount; ++id)
    total += CanIdStats[id].Count;
  return total;
}

void CheckAll(long expected) {
  const long got = RecordedTotal();
  std::printf("    recorded %ld of %ld frames%s\n", got, expected, got == expected ? "" : "  (LOST FRAMES)");
}

// A receive queue in memory, for the interface's own receive path.
class QueueDriver : public CanDriver {
public:
  std::mutex m;
  std::deque<CanFrame> q;
  int Api() const override { return -1; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return true; }
  bool Restart() override { return true; }
  int Release() override { return 0; }
  bool Send(int, int, const uint8_t *) override { return true; }
  // Each call hands out one frame, oldest first. On an empty queue the result goes back as
  // constructed, without the Data kind, and frame is left untouched.
  CanRxResult Receive(CanFrame &frame, CanBusState &) override {
    std::lock_guard<std::mutex> lock(m);
    CanRxResult r;
    if (q.empty())
      return r;
    frame = q.front();
    q.pop_front();
    r.kind = CanRxKind::Data;
    return r;
  }
};

void RecorderBench() {
  std::printf("CAN recorder\n");
  const uint8_t data[8] = {0x40, 0x41, 0x60, 0, 1, 2, 3, 4};
  const long n = 2000000;

  ResetRecorder();
  {
    Timer t;
    // Cycles through 64 identifiers, 0x181 to 0x1C0, so each one is counted 31250 times.
    for (long i = 0; i < n; ++i)
      CanMonitorRecord(0x181 + int(i % 64), data, 8, int(i & 1));
    t.Report("CanMonitorRecord, statistics only", n, "frame");
  }
  CheckAll(n);

  ResetRecorder();
  CanCaptureStart();
  // One frame short of CanTraceMaxRows, so the run ends before the trace reaches its row limit.
  const long traced = CanTraceMaxRows - 1;
  {
    Timer t;
    for (long i = 0; i < traced; ++i)
      CanMonitorRecord(0x181 + int(i % 64), data, 8, 0);
    t.Report("CanMonitorRecord, capture running", traced, "frame");
  }
  CheckAll(traced);

  // Two threads recording at once (GUI and sampling thread).
  ResetRecorder();
  {
    Timer t;
    // The bases give the threads separate identifiers, 0x181 to 0x1A0 and 0x581 to 0x5A0. They
    // share the recorder but no counter, and each records half of n.
    auto work = [&](int base) {
      for (long i = 0; i < n / 2; ++i)
        CanMonitorRecord(base + int(i % 32), data, 8, 0);
    };
    std::thread a(work, 0x181), b(work, 0x581);
    a.join();
    b.join();
    t.Report("CanMonitorRecord, two threads", n, "frame");
  }
  CheckAll(n);

  // Through the interface: CanReceiveFrame + CanMonitorRecord per frame.
  ResetRecorder();
  // Borrowed pointer: the factory's caller owns the driver, so this is used only while the
  // interface is open.
  QueueDriver *driver = nullptr;
  SetCanSleep([](int) {});
  SetCanDriverFactory([&](int) {
    auto d = std::make_unique<QueueDriver>();
    driver = d.get();
    return d;
  });
  if (StartCANInterface() == 0 && driver) {
    const long m = 1000000;
    // The queue is filled before the Timer exists, so building the frames is not in the figure.
    for (long i = 0; i < m; ++i) {
      CanFrame f;
      f.CobId = 0x181 + int(i % 64);
      f.Dlc = 8;
      std::memcpy(f.Data, data, 8);
      driver->q.push_back(f);
    }
    Timer t;
    long polls = 0;
    // The call that finds nothing ends the loop and is not counted. At 150 frames a call, 1000000
    // frames make 6667 polls, the last one taking 100.
    while (CanMonitorPoll() > 0)
      ++polls;
    t.Report("CanMonitorPoll (150 a call), queue drained", m, "frame");
    std::printf("    %ld polls\n", polls);
    CheckAll(m);
    ReleaseCANInterface();
  }
  // The factory captured a local variable by reference, so it must be gone before this function
  // returns.
  SetCanDriverFactory({});
  SetCanSleep({});
}


void SdoBench() {
  std::printf("SDO over the test bus (PCAN stand-in, simulated node 1)\n");
  // Must come before StartCANInterface, because its constructor sets the environment variables
  // that name the hub and the libraries. Declared first, it is also destroyed last.
  BenchCanBus bus("   ");
  if (!bus.Ok())
    return;
  Config.CanBoard = 5;
  Config.CanBitRate = 2;
  if (StartCANInterface() != 0) {
    std::printf("    skipped: the CAN interface did not open\n");
    return;
  }
  sim::SimDrive drive(1);
  sim::SimDriveObjects objects(drive);
  sim::CanopenNode node(objects, 1);
  node.Start(bus.Path());
  // Waits until the interface and the node are both on the hub; a request sent earlier could find
  // no node to answer it.
  bus.WaitForClients();
  ResetRecorder();
  SdoTimeout = 1000;

  const long reads = 5000;
  long failures = 0;
  {
    Timer t;
    // The comparison binds tighter than +=, so each failed transfer adds one, whatever its error
    // code.
    for (long i = 0; i < reads; ++i)
      failures += SdoUpload(1, 0x2005, 2) != 0;
    t.Report("SdoUpload (expedited, 2 bytes)", reads, "read");
  }
  const long blocks = 500;
  {
    Timer t;
    // A segment carries up to 7 bytes: 16 segments take 112 of the 114 bytes and the 17th the last
    // 2. The figure is per whole block.
    for (long i = 0; i < blocks; ++i)
      failures += SdoUploadSegmented(1, 0x2440, 0, 0) != 0;
    t.Report("SdoUploadSegmented (114 bytes, 17 segments)", blocks, "read");
  }
  {
    Timer t;
    for (long i = 0; i < blocks; ++i)
      failures += SdoUploadSegmented(1, 0x2440, 0, 1) != 0;
    t.Report("SdoUploadSegmented streamed (114 bytes)", blocks, "read");
  }
  std::printf("    failed transfers: %ld; hub dropped %llu records\n", failures,
              static_cast<unsigned long long>(bus.Hub().Dropped()));
  // The node stops while the objects and drive it uses still exist, and the interface closes
  // before the hub goes.
  node.Stop();
  ReleaseCANInterface();
}

} // namespace

// The exit code is 0 even after lost frames or failed transfers; these show only in the printed
// text.
int main() {
  RecorderBench();
  SdoBench();
  return 0;
}
