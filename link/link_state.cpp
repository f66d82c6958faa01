/*
 * Holds the link's shared lock and atomics, a millisecond clock counted from static
 * initialisation, and a connection check that an installed handler can replace.
 */
#include "link/link_state.h"

#include <chrono>

namespace tavrin {

std::mutex CommBusyFlag;
std::atomic<int32_t> CommTxCount{0};
std::atomic<int32_t> CommErrCount{0};
std::atomic<bool> AbortRetries{false};
std::atomic<bool> CommOpenFailed{false};
std::atomic<int> ActiveNodeId{1};
std::atomic<bool> Connected{false};

namespace {
const auto kProgramStart = std::chrono::steady_clock::now();
std::atomic<CheckConnectedFn> gCheckConnected{nullptr};
} // namespace

int64_t LinkMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                               kProgramStart)
      .count();
}

void SetCheckConnected(CheckConnectedFn fn) { gCheckConnected.store(fn); }

bool CheckConnected() {
  // One load serves both the test and the call, so a concurrent SetCheckConnected cannot change
  // the pointer between them.
  if (CheckConnectedFn fn = gCheckConnected.load())
    return fn();
  return Connected.load();
}

} // namespace tavrin
