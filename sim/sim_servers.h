#pragma once
// The simulated drive's Modbus faces (inside the sim library only): an RTU
// slave on a pseudo-terminal and a Modbus TCP server on 127.0.0.1, each on
// its own thread, both executing requests through SimDrive::Execute.

#include "sim/sim_drive.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

// One pseudo-terminal line with one or more drives on it. A drive listed
// with a line speed answers only while the client's line runs at that speed
// (read from the line settings when a frame ends); speed 0 answers at any.
struct RtuServer {
  struct Member {
    SimDrive *drive;
    int baud; // 0: any speed
  };
  RtuServer() = default;
  explicit RtuServer(SimDrive &drive) : members{{&drive, 0}} {}
  ~RtuServer() { Stop(); }
  bool Start(const std::string &linkPath);
  void Stop();
  void Add(SimDrive &drive, int baud);
  // The speed the client set on the line, in baud (0 when unknown).
  int LineBaud() const;

  std::mutex membersLock;
  std::vector<Member> members; // under membersLock
  std::atomic<bool> stopping{false};
  int master = -1;
  int slaveKeep = -1; // keeps the slave side open, so the master never hangs up
  int wake[2] = {-1, -1};
  std::string path;
  std::string link;
  std::thread thread;

private:
  void Run();
  std::vector<Member> Members();
  int FrameGapMs();
  void OnFrame(std::vector<uint8_t> frame, int64_t arrivedUs);
  void Serve(SimDrive &d, const std::vector<uint8_t> &frame, int64_t arrivedUs);
  void Send(const uint8_t *data, size_t len);
};

struct TcpServer {
  explicit TcpServer(SimDrive &drive) : d(drive) {}
  ~TcpServer() { Stop(); }
  // Listens on address:port; the address must be a loopback one (127.x.x.x).
  int Start(int port, const std::string &address);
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
