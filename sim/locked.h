#pragma once
// The models' state is written on the face threads and read by the tests:
// each read and write takes the model's lock.

#include <mutex>
#include <utility>

namespace tavrin::sim {

// A copy of `value`, taken under `m`.
template <typename T>
T LockedCopy(std::mutex &m, const T &value) {
  std::lock_guard<std::mutex> lock(m);
  return value;
}

// `value` set to `v` under `m`.
template <typename T, typename V>
void LockedSet(std::mutex &m, T &value, V &&v) {
  std::lock_guard<std::mutex> lock(m);
  value = std::forward<V>(v);
}

} // namespace tavrin::sim
