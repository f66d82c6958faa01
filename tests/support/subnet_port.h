#pragma once
// Simulated drives at one port on several 127.0.0.x hosts, for a walk of
// 127.0.0.0/24: the port is also held (bound, never listening) on every other
// host of the subnet, so that a server of another test that happens to run at
// that port on 127.0.0.1 (ports are handed out per address) never answers
// the walk. Release before the drives stop, or let it go out of scope.

#include "sim/sim_drive.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin::test {

class SubnetPort {
public:
  SubnetPort() = default;
  SubnetPort(const SubnetPort &) = delete;
  SubnetPort &operator=(const SubnetPort &) = delete;
  ~SubnetPort() { Release(); }

  // Starts each drive on 127.0.0.<host> at one port and holds that port on
  // the other hosts; returns the port, or -1 when no port could be had.
  int Start(const std::vector<std::pair<sim::SimDrive *, int>> &drives) {
    for (int attempt = 0; attempt < 50; ++attempt) {
      int port = 0;
      bool ok = true;
      for (const auto &[drive, host] : drives) {
        const int got = drive->StartTcp(port, "127.0.0." + std::to_string(host));
        if (got <= 0 || (port != 0 && got != port)) {
          ok = false;
          break;
        }
        port = got;
      }
      if (ok && HoldOthers(port, drives))
        return port;
      Release();
      for (const auto &d : drives)
        d.first->Stop();
    }
    return -1;
  }

  void Release() {
    for (int fd : held_)
      ::close(fd);
    held_.clear();
  }

private:
  bool HoldOthers(int port, const std::vector<std::pair<sim::SimDrive *, int>> &drives) {
    for (int host = 0; host < 256; ++host) {
      bool drive = false;
      for (const auto &d : drives)
        drive = drive || d.second == host;
      if (drive)
        continue;
      const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(port));
      a.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(host));
      if (fd < 0)
        return false;
      if (::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
        const bool taken = errno == EADDRINUSE;
        ::close(fd);
        if (taken)
          return false; // in use there: another port
        continue;       // an address nothing can listen on either
      }
      held_.push_back(fd);
    }
    return true;
  }

  std::vector<int> held_;
};

} // namespace tavrin::test
