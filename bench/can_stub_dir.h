#pragma once
// Where the benchmarks find the stand-in CAN adapter libraries: the folder
// $TAVRIN_CAN_LIB_PATH names, else <build>/canstubs/full beside the program.

#include "link/can_libs.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

} // namespace tavrin::bench
