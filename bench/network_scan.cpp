// Network scan figures: the wall time of a whole scan against the sum of the
// time-outs its silent addresses may cost.
//   SerialNothingAttached: a pseudo-terminal on which no drive answers, the
//     real 50 ms probe time-out, all five rates (635 probes).
//   TcpLoopbackTwoDrives: the walk of 127.0.0.0/24 (256 hosts) with two
//     simulated drives, at 127.0.0.2 and 127.0.0.7; the others refuse at
//     once, so the walk costs far less than its 200 ms connect time-outs.
// One iteration each; the counters give the probes, the time-out sum and
// the ratio of wall time to it.
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "service/network_scan.h"
#include "sim/sim_bus.h"
#include "sim/sim_drive.h"

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tavrin;

namespace {

constexpr int kComPort = 19; // TAVRIN_SERIAL_PORT_19 points at the pty

struct Outcome {
  int probes = 0;
  int found = 0;
  double seconds = 0;
};

Outcome Scan() {
  Outcome o;
  NetworkScan::Callbacks cb;
  cb.AddLine = [&](const std::string &) { ++o.found; };
  cb.Message = [](const std::string &, const std::string &) {};
  NetworkScan scan(cb);
  const auto t0 = std::chrono::steady_clock::now();
  if (scan.Begin()) {
    while (scan.Step()) {
    }
    o.probes = scan.Position();
    scan.End();
  }
  o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return o;
}

void Report(benchmark::State &state, const Outcome &o, double timeoutSum) {
  state.counters["probes"] = o.probes;
  state.counters["found"] = o.found;
  state.counters["timeout_sum_s"] = timeoutSum;
  state.counters["wall_s"] = o.seconds;
  state.counters["wall_per_timeouts"] = timeoutSum > 0 ? o.seconds / timeoutSum : 0;
}

void BM_SerialNothingAttached(benchmark::State &state) {
  sim::SimRtuBus bus;
  const std::string path = bus.Start();
  if (path.empty()) {
    state.SkipWithError("no pseudo-terminal");
    return;
  }
  setenv("TAVRIN_SERIAL_PORT_19", path.c_str(), 1);
  DefaultSettings();
  Config.CommLog = 0;
  Config.Interface = 1;
  Config.ComPort = kComPort;
  ScanTimeoutSetting = ScanTimeouts{};
  Outcome o;
  for (auto _ : state)
    o = Scan();
  Report(state, o, o.probes * ScanTimeoutSetting.ProbeMs / 1000.0);
  bus.Stop();
}
BENCHMARK(BM_SerialNothingAttached)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TcpLoopbackTwoDrives(benchmark::State &state) {
  sim::SimDrive a(1), b(1);
  for (sim::SimDrive *d : {&a, &b})
    d->Objects().Set(Row::Drive_Type, 0x2A41);
  const int port = a.StartTcp(0, "127.0.0.2");
  if (port <= 0 || b.StartTcp(port, "127.0.0.7") != port) {
    state.SkipWithError("cannot listen on 127.0.0.2 and 127.0.0.7");
    return;
  }
  DefaultSettings();
  Config.CommLog = 0;
  Config.Interface = 2;
  Config.TcpPort = port;
  LocalAddresses = LocalAddressList{};
  LocalAddresses.Count = 1;
  LocalAddresses.Text[0] = "127.0.0.1"; // walks 127.0.0.0/24 only
  ScanTimeoutSetting = ScanTimeouts{};
  Outcome o;
  for (auto _ : state)
    o = Scan();
  Report(state, o, o.probes * ScanTimeoutSetting.TcpConnectMs / 1000.0);
}
BENCHMARK(BM_TcpLoopbackTwoDrives)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

#else
#include <cstdio>
int main() {
  std::puts("bench_network_scan needs Google Benchmark (libbenchmark-dev)");
  return 0;
}
#endif
