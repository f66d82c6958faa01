// Throughput of the oscilloscope's hot paths on the GUI side: decoding the
// drive's sample blocks, draining a full ring into a chart sink, and the
// same drain writing both tuning data files (session and segment).
//
// The drive delivers 250 samples/s; these figures say how much of a core the
// drain costs per second of acquisition (samples/s handled, far above 250).
//
// Usage: bench_scope_drain [Google Benchmark options]
#include "control/scope_engine.h"
#include "control/tuning_file.h"

#if __has_include(<benchmark/benchmark.h>)
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using namespace tavrin;

namespace {

// A drive whose every read hands out four fresh samples at once.
class BlockIo : public ScopeDriveIo {
public:
  bool ReadSampleBlock(int, int, bool, uint8_t out[kAcqBlockBytes]) override {
    std::memset(out, 0, kAcqBlockBytes);
    for (int i = 0; i < kAcqBlockSamples; ++i) {
      AcqSample s;
      s.RefSpeed = float(k_ % 3000);
      s.RefPosition = int32_t(k_ * 100);
      s.ActPosition = int32_t(k_ * 100 - k_ % 7);
      s.Tick = uint16_t(k_++);
      EncodeAcqSample(s, out + i * kAcqSampleBytes);
    }
    out[112] = kAcqBlockSamples;
    return false;
  }
  bool SwitchToHighSpeed() override { return false; }
  bool ReadFirmwareVersion(int, int32_t *v) override {
    *v = 0;
    return false;
  }
  void WriteSampleMode(int, uint16_t) override {}
  void ReopenAtNormalRate() override {}

private:
  uint64_t k_ = 0;
};

void BM_DecodeBlock(benchmark::State &state) {
  BlockIo io;
  uint8_t block[kAcqBlockBytes];
  io.ReadSampleBlock(1, 2, false, block);
  AcqSample out[kAcqBlockSamples];
  double v[kScopeChannels];
  for (auto _ : state) {
    int n = 0;
    DecodeAcqBlock(block, out, &n);
    for (int i = 0; i < n; ++i)
      ScaleAcqSample(out[i], true, v);
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * kAcqBlockSamples);
}
BENCHMARK(BM_DecodeBlock);

// A full ring (1023 samples) taken out, scaled and handed to a sink.
void BM_RingDrain(benchmark::State &state) {
  static AcqRing ring;
  AcqSample s;
  s.RefSpeed = 1;
  double sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < kAcqRingSize - 1; ++i)
      ring.Push(s, i * 4);
    state.ResumeTiming();
    AcqSample got;
    int64_t t;
    double v[kScopeChannels];
    while (ring.Pop(got, t)) {
      ScaleAcqSample(got, false, v);
      sum += v[0] + double(t);
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * (kAcqRingSize - 1));
}
BENCHMARK(BM_RingDrain);

// Live: the sampling thread steps every millisecond (16 times the drive's
// rate), the GUI side drains what it finds on each call. The CPU time per
// iteration against the real time is the GUI thread's share of a core.
void DrainLoop(benchmark::State &state, TuningRecorder *recorder) {
  ScopeEngineOptions o;
  o.PeriodMs = 1;
  o.FirstDueMs = 0;
  ScopeEngine engine(std::make_unique<BlockIo>(), o);
  engine.StartWorker();
  ScopeDrain drain(engine, [] { return 0; });
  drain.Reset(recorder);
  AcqStartParams p;
  p.Interface = 2;
  p.StartDelayTicks = 0;
  engine.Start(p);
  double sum = 0;
  int64_t samples = 0;
  const ScopePointSink chart = [&](const ScopePoint *pts, int n) {
    for (int i = 0; i < n; ++i)
      sum += pts[i].Value[0];
    return true;
  };
  for (auto _ : state) {
    const ScopeDrainResult r = drain.Step(false, chart);
    samples += r.Drained;
    if (r.Stop != ScopeDrainResult::StopReason::None) {
      state.SkipWithError(r.Text.c_str());
      break;
    }
  }
  benchmark::DoNotOptimize(sum);
  engine.Stop();
  engine.Shutdown();
  state.SetItemsProcessed(samples);
  state.counters["overflow_waits"] = double(engine.OverflowCount());
}

void BM_DrainToChart(benchmark::State &state) { DrainLoop(state, nullptr); }
BENCHMARK(BM_DrainToChart)->UseRealTime()->MinTime(1.0);

void BM_DrainToChartAndFiles(benchmark::State &state) {
  char dir[] = "/tmp/tavrin-bench-scope-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    TuningRecorder recorder;
    if (recorder.Open(std::string(dir) + "/run.fdbsm", true) != TuningRecorder::OpenResult::Ok) {
      state.SkipWithError(recorder.Error().c_str());
    } else {
      DrainLoop(state, &recorder);
      recorder.Close();
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_DrainToChartAndFiles)->UseRealTime()->MinTime(1.0);

// Writing records alone (what a drained sample costs in the files).
void BM_RecordSample(benchmark::State &state) {
  char dir[] = "/tmp/tavrin-bench-scope-XXXXXX";
  if (!::mkdtemp(dir)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  {
    TuningRecorder recorder;
    recorder.Open(std::string(dir) + "/run.fdbsm", true);
    double v[kScopeChannels] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    double t = 0;
    for (auto _ : state) {
      recorder.WriteSample(t, v);
      t += 4;
    }
    state.SetItemsProcessed(state.iterations());
    recorder.Close();
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
}
BENCHMARK(BM_RecordSample);

// One hour of a recording (250 samples/s, ten channels) as a session file,
// made once for the two load benchmarks below.
const std::string &HourFile() {
  static const std::string path = [] {
    char dir[] = "/tmp/tavrin-bench-hour-XXXXXX";
    if (!::mkdtemp(dir))
      return std::string();
    static std::string folder;
    folder = dir;
    std::atexit([] { // some hundred MB: never left behind
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
    const std::string file = folder + "/hour.fdbsm";
    TuningRecorder recorder;
    if (recorder.Open(file, true) != TuningRecorder::OpenResult::Ok)
      return std::string();
    double v[kScopeChannels] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (int i = 0; i < 250 * 3600; ++i)
      recorder.WriteSample(i * 4.0, v);
    recorder.Close();
    return file;
  }();
  return path;
}

// Loading it as the Load button does: every record to a sink.
void BM_LoadHourFile(benchmark::State &state) {
  const std::string &file = HourFile();
  if (file.empty()) {
    state.SkipWithError("no hour file");
    return;
  }
  for (auto _ : state) {
    uint64_t n = 0;
    const TuningLoadResult r =
        LoadTuningFile(file, kScopeChannels, [&](const TuningRecord *, size_t k) { n += k; });
    benchmark::DoNotOptimize(n);
    if (r.status != TuningLoadStatus::Ok)
      state.SkipWithError("load failed");
  }
}
BENCHMARK(BM_LoadHourFile)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same bytes read with a plain loop: the floor the load is measured by.
void BM_ReadHourFilePlain(benchmark::State &state) {
  const std::string &file = HourFile();
  if (file.empty()) {
    state.SkipWithError("no hour file");
    return;
  }
  std::vector<char> buf(1 << 20);
  for (auto _ : state) {
    FILE *f = std::fopen(file.c_str(), "rb");
    size_t total = 0, n = 0;
    while (f && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
      total += n;
    if (f)
      std::fclose(f);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_ReadHourFilePlain)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

#else
#include <cstdio>
int main() {
  std::puts("bench_scope_drain needs Google Benchmark (libbenchmark-dev)");
  return 0;
}
#endif
