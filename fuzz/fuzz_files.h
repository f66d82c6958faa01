#pragma once
// Files for the fuzz targets that read from disk: a scratch folder of the
// target's own and the input written into a file there.

#include "fuzz/fuzz_check.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>

namespace tavrin::fuzz {

// A new folder under /tmp named after `name` (/tmp/tavrin-fuzz-<name>-XXXXXX).
inline std::string ScratchDir(const std::string &name) {
  std::string dir = "/tmp/tavrin-fuzz-" + name + "-XXXXXX";
  FUZZ_CHECK(::mkdtemp(dir.data()) != nullptr);
  return dir;
}

// Replaces the file at `path` with the bytes given.
inline void WriteFile(const std::string &path, const uint8_t *data, size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  FUZZ_CHECK(fd >= 0);
  FUZZ_CHECK(size == 0 || ::write(fd, data, size) == static_cast<ssize_t>(size));
  ::close(fd);
}

} // namespace tavrin::fuzz
