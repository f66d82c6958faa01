#pragma once
// The simulated drive's Modbus faces (inside the sim library only): an RTU
// slave on a pseudo-terminal and a Modbus TCP server on 127.0.0.1, each on
// its own thread, both executing requests through SimDrive::Execute.

#include "sim/sim_drive.h"

#include <map>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

struct RtuServer {
  explicit RtuServer(SimDrive &drive) : d(drive) {}
  ~RtuServer() { Stop(); }
  bool Start(const std::string &linkPath);
  void Stop();

  SimDrive &d;
  int master = -1;
  int slaveKeep = -1; // keeps the slave side open, so the master never hangs up
  int wake[2] = {-1, -1};
  std::string path;
  std::string link;
  std::thread thread;

private:
  void Run();
  void OnFrame(std::vector<uint8_t> frame, int64_t arrivedUs);
  void Send(const uint8_t *data, size_t len);
};

struct TcpServer {
  explicit TcpServer(SimDrive &drive) : d(drive) {}
  ~TcpServer() { Stop(); }
  int Start(int port);
  void Stop();

  SimDrive &d;
  int listenFd = -1;
  int wake[2] = {-1, -1};
  int port = -1;
  std::thread thread;

private:
  struct Conn {
    int fd;
    std::vector<uint8_t> in;
  };
  void Run();
  // False when the connection is to be closed.
  bool OnAdu(Conn &c, const std::vector<uint8_t> &adu, int64_t arrivedUs);
  bool Send(int fd, const uint8_t *data, size_t len);
  std::vector<Conn> conns;
};

struct SimDrive::Faces {
  std::unique_ptr<RtuServer> rtu;
  std::unique_ptr<TcpServer> tcp;
};

} // namespace tavrin::sim
