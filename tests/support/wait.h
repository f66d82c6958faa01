#pragma once
// Waiting for another thread in tests: polls a condition every millisecond.

#include <chrono>
#include <thread>

namespace tavrin::test {

// Waits until cond() holds, at most timeoutMs; returns cond().
template <typename F> bool WaitFor(F cond, int timeoutMs = 5000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end)
      return cond();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

} // namespace tavrin::test
