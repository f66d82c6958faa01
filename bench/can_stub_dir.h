#pragma once
// Where the benchmarks find the stand-in CAN adapter libraries: the folder
// $TAVRIN_CAN_LIB_PATH names, else <build>/canstubs/full beside the program;
// and the test bus a benchmark runs on.

#include "link/can_interface.h"
#include "link/can_libs.h"
#include "sim/can_hub.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

// A hub in a new folder under /tmp and the link pointed at it and at the
// stand-in libraries, with no settle waits; the folder is removed at the
// end. False (the reason printed after `what`) when the libraries or the hub
// are missing.
struct BenchBus {
  explicit BenchBus(const char *what) {
    const std::string stubs = CanStubDir();
    if (!std::filesystem::exists(stubs)) {
      std::printf("%sskipped, no stand-in libraries in %s (build tavrin_core_tests)\n", what,
                  stubs.c_str());
      return;
    }
    char tmpl[] = "/tmp/tavrin-bench-XXXXXX";
    if (!mkdtemp(tmpl))
      return;
    dir = tmpl;
    auto h = std::make_unique<sim::CanHub>(dir + "/bus");
    if (!h->Start())
      return;
    hub = std::move(h);
    setenv(sim::CanBusEnv, hub->Path().c_str(), 1);
    setenv(CanLibPathEnv, stubs.c_str(), 1);
    SetCanSleep([](int) {});
  }
  ~BenchBus() {
    if (hub)
      hub->Stop();
    if (!dir.empty())
      std::filesystem::remove_all(dir);
  }
  BenchBus(const BenchBus &) = delete;
  BenchBus &operator=(const BenchBus &) = delete;
  explicit operator bool() const { return hub != nullptr; }

  std::string dir;
  std::unique_ptr<sim::CanHub> hub;
};

} // namespace tavrin::bench
