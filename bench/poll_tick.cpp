// The wall time of one full poll tick against the simulated drive, over
// Modbus RTU at 115200 baud (pseudo-terminal) and Modbus TCP (127.0.0.1),
// set against the sum of its transactions' own times: the same objects read
// one by one with ReadObj, in the tick's order, each under the clock. The
// tick should add no time of its own (ratio within 1.10).
//
// Usage: bench_poll_tick [rtu-ticks [tcp-ticks]]   defaults 50, 300.
#include "bench/clocks.h"
#include "control/poll.h"
#include "control/watch_state.h"
#include "link/comm.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/object_store.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_window.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kComPort = 19;
constexpr int kWatchEntries = 4;

// The rows of the journal's reads (register reads by register, tunnel value
// reads by the object selected).
std::vector<int> ReadRows(const sim::SimDrive &drive) {
  std::vector<int> rows;
  for (const auto &e : drive.Journal()) {
    if (e.function != 3)
      continue;
    if (e.reg == sim::kTunnelValueReg) {
      rows.push_back(sim::ObjectStore::FindRow(e.index, e.sub));
      continue;
    }
    for (int row = 0; row < kDrvObjRows; ++row)
      if (DrvObjTable[row].ModbusReg == e.reg) {
        rows.push_back(row);
        break;
      }
  }
  return rows;
}

bool Open(bool tcp, sim::SimDrive &drive) {
  test::WindowDefaults();
  Config.DiscardEcho = 0;
  CommOpenFailed = false;
  if (tcp) {
    if (test::UseDriveTcp(drive) <= 0)
      return false;
  } else {
    const std::string pty = drive.StartRtu();
    if (pty.empty())
      return false;
    Config.Interface = 1;
    Config.BaudIndex = 4; // 115200
    Config.ComPort = kComPort;
    setenv(("TAVRIN_SERIAL_PORT_" + std::to_string(kComPort)).c_str(), pty.c_str(), 1);
  }
  return !OpenCommunication();
}

void Run(bool tcp, int ticks) {
  sim::SimDrive drive(1);
  if (!Open(tcp, drive)) {
    std::printf("%s: the link did not open\n", tcp ? "TCP" : "RTU");
    return;
  }
  drive.Objects().Set(Row::Motor_Actual_Resolution, 6400);
  Connected = true;
  WatchCount = kWatchEntries;
  for (int i = 0; i < kWatchEntries; ++i)
    WatchList[static_cast<size_t>(i)] = kFirstUserLongRow + i;

  // What the window would show: the texts are made, as in the program.
  size_t shown = 0;
  PollView view;
  view.CountersText = [&](const std::string &t) { shown += t.size(); };
  view.AlarmText = [&](const std::string &t) { shown += t.size(); };
  view.Field = [&](PollField, const std::string &t) { shown += t.size(); };
  view.WatchLine = [&](int, const std::string &t) { shown += t.size(); };
  view.SpeedInRpm = [] { return true; };

  for (int i = 0; i < 5; ++i)
    PollTick(view); // warm up
  drive.ClearJournal();
  PollTick(view);
  const std::vector<int> rows = ReadRows(drive);

  double tickTime = 0, sumTime = 0;
  int failures = 0;
  for (int t = 0; t < ticks; ++t) {
    const double t0 = WallSeconds();
    if (PollTick(view) != PollEnd::Done)
      ++failures;
    tickTime += WallSeconds() - t0;
    for (int row : rows) {
      uint32_t v[2] = {0, 0};
      const double r0 = WallSeconds();
      if (ReadObj(ActiveNodeId, row, v))
        ++failures;
      sumTime += WallSeconds() - r0;
    }
  }
  Connected = false;
  CloseCommunication(true);
  drive.Stop();
  const double tickMs = tickTime * 1e3 / ticks, sumMs = sumTime * 1e3 / ticks;
  std::printf("%s: %zu reads a tick; tick %.3f ms, sum of its transactions %.3f ms, "
              "ratio %.3f (%d ticks, %d failures)\n",
              tcp ? "TCP" : "RTU 115200", rows.size(), tickMs, sumMs,
              sumMs > 0 ? tickMs / sumMs : 0.0, ticks, failures);
  (void)shown;
}

} // namespace

int main(int argc, char **argv) {
  const int rtu = argc > 1 ? std::atoi(argv[1]) : 50;
  const int tcp = argc > 2 ? std::atoi(argv[2]) : 300;
  Run(false, rtu > 0 ? rtu : 50);
  Run(true, tcp > 0 ? tcp : 300);
  return 0;
}
