/*
 * Reads POSIX clocks as seconds for callers that subtract two readings; thread CPU time belongs to
 * the calling thread, so both readings must come from the same one.
 */
#pragma once
// The clocks the benchmarks read, in seconds.

#include <ctime>

namespace tavrin::bench {

inline double ClockSeconds(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}
inline double WallSeconds() { return ClockSeconds(CLOCK_MONOTONIC); }
inline double ProcessCpuSeconds() { return ClockSeconds(CLOCK_PROCESS_CPUTIME_ID); }
inline double ThreadCpuSeconds() { return ClockSeconds(CLOCK_THREAD_CPUTIME_ID); }

} // namespace tavrin::bench
