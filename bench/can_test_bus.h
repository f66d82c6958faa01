#pragma once
// The test bus the CAN benchmarks run on: the stand-in adapter libraries
// (the folder $TAVRIN_CAN_LIB_PATH names, else <build>/canstubs/full beside
// the program) and a hub on a socket in a new temporary folder.

#include "link/can_interface.h"
#include "link/can_libs.h"
#include "sim/can_hub.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace tavrin::bench {

inline std::string CanStubDir() {
  if (const char *env = std::getenv(CanLibPathEnv))
    return env;
  char exe[4096] = {};
  const ssize_t len = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (len <= 0)
    return {};
  return (std::filesystem::path(std::string(exe, size_t(len))).parent_path() / "canstubs" / "full")
      .string();
}

// Starts the hub and points the CAN layer at it and at the stand-in
// libraries, with its pauses skipped. Ok() is false when the bus could not be
// set up (a missing library folder is reported after `label`). The hub stops
// and the folder goes when the bus does.
class BenchCanBus {
public:
  explicit BenchCanBus(const char *label) {
    const std::string stubs = CanStubDir();
    if (!std::filesystem::exists(stubs)) {
      std::printf("%s skipped, no stand-in libraries in %s (build tavrin_core_tests)\n", label,
                  stubs.c_str());
      return;
    }
    char tmpl[] = "/tmp/tavrin-bench-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir_ = tmpl;
    path_ = dir_ + "/bus";
    hub_ = std::make_unique<sim::CanHub>(path_);
    if (!hub_->Start())
      return;
    setenv(sim::CanBusEnv, path_.c_str(), 1);
    setenv(CanLibPathEnv, stubs.c_str(), 1);
    SetCanSleep([](int) {});
    ok_ = true;
  }
  ~BenchCanBus() {
    if (hub_)
      hub_->Stop();
    if (!dir_.empty())
      std::filesystem::remove_all(dir_);
  }
  BenchCanBus(const BenchCanBus &) = delete;
  BenchCanBus &operator=(const BenchCanBus &) = delete;

  bool Ok() const { return ok_; }
  const std::string &Dir() const { return dir_; }
  const std::string &Path() const { return path_; }
  sim::CanHub &Hub() { return *hub_; }
  // Until the program and the simulated node are both on the bus.
  void WaitForClients(int n = 2) const {
    while (hub_->Clients() < n)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

private:
  std::string dir_, path_;
  std::unique_ptr<sim::CanHub> hub_;
  bool ok_ = false;
};

} // namespace tavrin::bench
