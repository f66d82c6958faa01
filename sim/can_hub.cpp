/*
 * Relays fixed-size records between processes over a Unix-domain socket and gives each participant
 * a small blocking client. The hub's thread alone owns the list of connections and their bit
 * rates; other threads see only atomic counters. Start creates the listening socket and a wake-up
 * eventfd before the thread that polls them, and Stop signals that eventfd and joins the thread
 * before it closes either. A client builds a record and sends it as one packet, and the hub stamps
 * it and passes it on.
 */
#include "sim/can_hub.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin::sim {

namespace {

// The path needs room for its terminating zero, hence >=: with Linux's 108-byte sun_path, 107
// characters fit and 108 are refused.
bool MakeAddress(const std::string &path, sockaddr_un &addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path)
    return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

} // namespace

int64_t CanBusNowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// --- Hub ---------------------------------------------------------------------

CanHub::CanHub(std::string path) : path_(std::move(path)) {}

CanHub::~CanHub() { Stop(); }

bool CanHub::Start() {
  if (thread_.joinable())
    return true;
  sockaddr_un addr;
  if (!MakeAddress(path_, addr))
    return false;
  listenFd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0)
    return false;
  // bind fails on a name that already exists, even when no process listens there any more.
  unlink(path_.c_str());
  if (bind(listenFd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0 ||
      listen(listenFd_, 16) < 0) {
    close(listenFd_);
    listenFd_ = -1;
    return false;
  }
  wakeFd_ = eventfd(0, EFD_CLOEXEC);
  if (wakeFd_ < 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
    return false;
  }
  // Started last, because Run reads both descriptors without a lock.
  thread_ = std::thread([this] { Run(); });
  return true;
}

void CanHub::Stop() {
  if (thread_.joinable()) {
    uint64_t one = 1;
    // Makes the eventfd readable, which ends the endless poll in Run. The descriptors are closed
    // only after the join, as Run uses them until then.
    [[maybe_unused]] ssize_t n = write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (listenFd_ >= 0) {
    close(listenFd_);
    listenFd_ = -1;
    unlink(path_.c_str());
  }
  if (wakeFd_ >= 0) {
    close(wakeFd_);
    wakeFd_ = -1;
  }
}

void CanHub::Run() {
  std::vector<int> clients;
  std::map<int, uint32_t> bitRates; // per client; absent or 0: not announced
  for (;;) {
    // Rebuilt on each pass: entry 0 is the wake-up, 1 the listener, clients follow from 2. A
    // client accepted in this pass is polled from the next one on, but can already receive
    // records.
    std::vector<pollfd> fds;
    fds.push_back({wakeFd_, POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (int fd : clients)
      fds.push_back({fd, POLLIN, 0});
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (fds[0].revents)
      break;
    if (fds[1].revents & POLLIN) {
      int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Room for what a client has not read yet, like an adapter's receive
        // FIFO: a reader that pauses for a redraw loses no frame (the kernel
        // caps the size at its own limit).
        const int bytes = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        clients.push_back(fd);
        clients_ = static_cast<int>(clients.size());
      }
    }
    // Closing waits until the loop is over, so that clients does not change while it is walked.
    std::vector<int> gone;
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents)
        continue;
      const int from = fds[i].fd;
      CanBusRecord record;
      // One record per ready client and pass; poll reports the client again while more are
      // waiting.
      const ssize_t n = recv(from, &record, sizeof record, MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        gone.push_back(from);
        continue;
      }
      if (n != static_cast<ssize_t>(sizeof record))
        continue; // not a record of this bus
      if (record.kind == CanBusRecord::BitRate) {
        bitRates[from] = record.value;
        continue;
      }
      record.timeUs = CanBusNowUs();
      // A sender at 500 and a receiver at 250 do not hear each other, while 500 and 0 do. Control
      // records skip this test.
      const uint32_t fromRate = bitRates.count(from) ? bitRates[from] : 0;
      for (int to : clients) {
        if (to == from)
          continue;
        const uint32_t toRate = bitRates.count(to) ? bitRates[to] : 0;
        if (record.kind == CanBusRecord::Frame && fromRate && toRate && fromRate != toRate)
          continue; // another bit rate: the frame never reaches that node

        // A full receiver loses the record instead of holding up the whole bus. The counters go by
        // delivery: one frame to three clients adds three.
        if (send(to, &record, sizeof record, MSG_DONTWAIT | MSG_NOSIGNAL) ==
            static_cast<ssize_t>(sizeof record))
          ++relayed_;
        else
          ++dropped_;
      }
    }
    for (int fd : gone) {
      close(fd);
      std::erase(clients, fd);
      // The kernel can give the same descriptor number to the next client, which must not inherit
      // this rate.
      bitRates.erase(fd);
    }
    clients_ = static_cast<int>(clients.size());
  }
  for (int fd : clients)
    close(fd);
  clients_ = 0;
}

// --- Client ------------------------------------------------------------------

CanBusClient::~CanBusClient() { Close(); }

bool CanBusClient::Connect(const std::string &path) {
  // Drops an earlier connection first, so one object never holds two sockets.
  Close();
  std::string where = path;
  if (where.empty()) {
    const char *env = std::getenv(CanBusEnv);
    if (!env)
      return false;
    where = env;
  }
  sockaddr_un addr;
  if (!MakeAddress(where, addr))
    return false;
  fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd_ < 0)
    return false;
  if (connect(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) < 0) {
    // Puts fd_ back to -1, so Connected() does not report a socket that never joined.
    Close();
    return false;
  }
  return true;
}

void CanBusClient::Close() {
  if (fd_ >= 0)
    close(fd_);
  fd_ = -1;
}

bool CanBusClient::Send(const CanBusRecord &record) {
  if (fd_ < 0)
    return false;
  // Without MSG_DONTWAIT this waits while the socket is full; a vanished hub gives false instead
  // of SIGPIPE.
  return send(fd_, &record, sizeof record, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof record);
}

bool CanBusClient::SendFrame(uint32_t id, const uint8_t *data, int len, uint8_t flags) {
  CanBusRecord record;
  record.kind = CanBusRecord::Frame;
  record.id = id;
  record.flags = flags;
  // The length may exceed the data on purpose: 12 goes out as 12, a faulty frame, with just 8
  // bytes copied. Null data leaves the bytes zero.
  record.len = static_cast<uint8_t>(len < 0 ? 0 : len > 15 ? 15 : len);
  if (data)
    std::memcpy(record.data, data, record.len > 8 ? 8 : record.len);
  return Send(record);
}

bool CanBusClient::SendControl(CanBusRecord::Kind kind, uint32_t value) {
  CanBusRecord record;
  record.kind = kind;
  record.value = value;
  return Send(record);
}

bool CanBusClient::Receive(CanBusRecord &out, int timeoutMs) {
  if (fd_ < 0)
    return false;
  pollfd p{fd_, POLLIN, 0};
  int ready;
  do {
    ready = poll(&p, 1, timeoutMs);
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0)
    return false;
  // A hang-up also wakes poll; recv then returns 0 and the size test turns that into false.
  const ssize_t n = recv(fd_, &out, sizeof out, MSG_DONTWAIT);
  return n == static_cast<ssize_t>(sizeof out);
}

} // namespace tavrin::sim
