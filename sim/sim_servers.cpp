/*
 * Serves simulated drives on a pseudo-terminal serial line and on a loopback TCP port, each server
 * running one poll loop on a thread of its own. Bytes read are gathered into frames, checked, and
 * passed to SimDrive::Execute, whose result gives the answer, a delay and perhaps a fault that
 * spoils the reply. The exchange is journalled before the reply goes out. A pipe wakes the poll
 * loop so that Stop can join the thread before it closes the descriptors, and Stop also cleans up
 * after a Start that failed halfway.
 */
#include "sim/sim_servers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace tavrin::sim {

namespace {

constexpr int kDefaultSplitGapMs = 150;

// Resets the descriptor to -1, so Stop may run after a partial Start and again from the destructor
// without closing a number that has since been reused.
void CloseFd(int &fd) {
  if (fd >= 0)
    ::close(fd);
  fd = -1;
}

bool MakeWakePipe(int (&fds)[2]) { return ::pipe2(fds, O_CLOEXEC | O_NONBLOCK) == 0; }

// One byte is enough: nobody reads it, so the pipe stays readable and every later poll on it
// returns at once.
void Wake(int fd) {
  if (fd >= 0) {
    const uint8_t b = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &b, 1);
  }
}

// Length of the RTU request at the start of `buf` as its function tells it;
// -1 while unknown (the frame then ends by silence).
int ExpectedRtuLength(const std::vector<uint8_t> &buf) {
  // The function code is the second byte, after the address.
  if (buf.size() < 2)
    return -1;
  switch (buf[1]) {
  case 3:
  case 6:
    // Address, function, two 16-bit fields and the CRC: 1 + 1 + 4 + 2 = 8.
    return 8;
  case 16:
    // Byte 6 counts the data bytes. Seven bytes precede the data and two CRC bytes follow, so
    // writing two registers (count 4) takes 13 bytes.
    return buf.size() < 7 ? -1 : 9 + buf[6];
  default:
    return -1;
  }
}

// Size of the first part of a split reply; both parts get at least one byte. For 9 bytes, splitAt
// 0 gives 4 and splitAt 20 gives 8.
int SplitPoint(const Fault &f, size_t size) {
  if (size < 2)
    return static_cast<int>(size);
  const int at = f.splitAt > 0 ? f.splitAt : static_cast<int>(size / 2);
  return std::clamp(at, 1, static_cast<int>(size) - 1);
}

// Drops bytes from the end, at least one, and leaves at least one. The frame must hold two or more
// bytes, or the clamp bounds would cross.
void Cut(std::vector<uint8_t> &frame, const Fault &f) {
  const int cut = std::clamp(f.cut, 1, static_cast<int>(frame.size()) - 1);
  frame.resize(frame.size() - static_cast<size_t>(cut));
}

int WrongAddress(const Fault &f, int node) { return f.address >= 0 ? f.address & 0xFF : (node + 1) & 0xFF; }

} // namespace

// --- RTU ---------------------------------------------------------------------

bool RtuServer::Start(const std::string &linkPath) {
  // Stop leaves this true, so a restart must clear it before the new thread tests it.
  stopping = false;
  master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0)
    return false;
  char name[PATH_MAX];
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0 ||
      ::ptsname_r(master, name, sizeof name) != 0) {
    CloseFd(master);
    return false;
  }
  // Kept so that Stop can tell whether the link still points to this terminal.
  path = name;
  // LineBaud also reads the line settings through this descriptor.
  slaveKeep = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios t{};
  if (slaveKeep < 0 || ::tcgetattr(slaveKeep, &t) != 0) {
    Stop();
    return false;
  }
  ::cfmakeraw(&t);
  // Raw mode passes every byte value unchanged, where a cooked terminal would echo and translate
  // some. A read on the slave side then returns as soon as one byte is there.
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  if (::tcsetattr(slaveKeep, TCSANOW, &t) != 0) {
    Stop();
    return false;
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  if (!linkPath.empty()) {
    struct stat st {};
    // lstat looks at the link itself, so a dangling link left by an earlier run is found and
    // replaced too.
    if (::lstat(linkPath.c_str(), &st) == 0) {
      if (!S_ISLNK(st.st_mode) || ::unlink(linkPath.c_str()) != 0) { // never a real file
        Stop();
        return false;
      }
    }
    if (::symlink(name, linkPath.c_str()) != 0) {
      Stop();
      return false;
    }
    // Set only once the link exists, so a failed Start removes no link that it did not make.
    link = linkPath;
  }
  if (!MakeWakePipe(wake)) {
    Stop();
    return false;
  }
  thread = std::thread(&RtuServer::Run, this);
  return true;
}

// The drive is held by pointer and must outlive the server. Adding while the thread runs is
// allowed; the drive takes part from the next frame on.
void RtuServer::Add(SimDrive &drive, int baud) {
  std::lock_guard<std::mutex> lock(membersLock);
  members.push_back({&drive, baud});
}

// Returns a copy, so the lock is not held while a drive executes a request or pauses.
std::vector<RtuServer::Member> RtuServer::Members() {
  std::lock_guard<std::mutex> lock(membersLock);
  return members;
}

// The shortest gap among the drives ends a frame for all: gaps of 5 and 3 give 3. With no drives
// it is 3 ms. The floor of 1 keeps a negative value from reaching poll, which would then wait
// without limit.
int RtuServer::FrameGapMs() {
  int gap = 0;
  for (const Member &m : Members())
    gap = gap == 0 ? m.drive->frameGapMs_.load() : std::min(gap, m.drive->frameGapMs_.load());
  return std::max(1, gap == 0 ? 3 : gap);
}

int RtuServer::LineBaud() const {
  termios t{};
  if (slaveKeep < 0 || ::tcgetattr(slaveKeep, &t) != 0)
    return 0;
  // The B constants are codes that need not equal the speed, hence the table.
  switch (::cfgetospeed(&t)) {
  case B1200: return 1200;
  case B2400: return 2400;
  case B4800: return 4800;
  case B9600: return 9600;
  case B19200: return 19200;
  case B38400: return 38400;
  case B57600: return 57600;
  case B115200: return 115200;
  case B230400: return 230400;
  case B460800: return 460800;
  case B921600: return 921600;
  default: return 0;
  }
}

// The order matters: the thread uses these descriptors until it is joined, so they are closed only
// afterwards.
void RtuServer::Stop() {
  stopping = true;
  if (thread.joinable()) {
    Wake(wake[1]);
    thread.join();
  }
  CloseFd(wake[0]);
  CloseFd(wake[1]);
  CloseFd(slaveKeep);
  CloseFd(master);
  // The link goes only if it still leads to this terminal; another server may have replaced it
  // meanwhile. readlink adds no terminator, so the length comes from its result.
  if (!link.empty()) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n > 0 && std::string(target, static_cast<size_t>(n)) == path)
      ::unlink(link.c_str());
    link.clear();
  }
}

void RtuServer::Run() {
  std::vector<uint8_t> buf;
  int64_t firstUs = 0;
  while (!stopping) {
    pollfd p[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
    // With no bytes held the wait has no limit; with part of a frame it lasts one frame gap. A
    // timeout therefore always means silence after some bytes.
    const int n = ::poll(p, 2, buf.empty() ? -1 : FrameGapMs());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (p[1].revents)
      break;
    if (n == 0) { // silence: the frame has ended
      OnFrame(std::move(buf), firstUs);
      // A moved-from vector has no specified content, so it is emptied explicitly.
      buf.clear();
      continue;
    }
    if (p[0].revents & POLLIN) {
      uint8_t tmp[512];
      const ssize_t r = ::read(master, tmp, sizeof tmp);
      if (r > 0) {
        if (buf.empty())
          firstUs = SimDrive::NowUs();
        buf.insert(buf.end(), tmp, tmp + r);
      }
      // One read may hold several requests: 16 bytes with two function 3 requests give two frames.
      // The length is worked out anew for what remains, and a partial rest waits for more bytes or
      // for silence.
      for (int len = ExpectedRtuLength(buf); len > 0 && buf.size() >= size_t(len);
           len = ExpectedRtuLength(buf)) {
        std::vector<uint8_t> frame(buf.begin(), buf.begin() + len);
        buf.erase(buf.begin(), buf.begin() + len);
        OnFrame(std::move(frame), firstUs);
        firstUs = SimDrive::NowUs();
      }
    } else if (p[0].revents & (POLLHUP | POLLERR)) {
      // A hung-up line makes poll return at once each time. Waiting up to 10 ms on the wake pipe
      // avoids a busy loop and still lets Stop through.
      pollfd w{wake[0], POLLIN, 0};
      ::poll(&w, 1, 10);
    }
  }
}

// The master is non-blocking, so a write may take only part of the data; the pointer and length
// then move on to the rest. A full line gets up to 100 ms to make room.
void RtuServer::Send(const uint8_t *data, size_t len) {
  while (len > 0) {
    const ssize_t n = ::write(master, data, len);
    if (n > 0) {
      data += n;
      len -= static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd p{master, POLLOUT, 0};
      if (::poll(&p, 1, 100) > 0)
        continue;
    }
    return; // nobody reads the line: the bytes are lost, as on a bus
  }
}

void RtuServer::OnFrame(std::vector<uint8_t> frame, int64_t arrivedUs) {
  const std::vector<Member> on = Members();
  bool echo = false;
  for (const Member &m : on)
    echo = echo || m.drive->echo_;
  if (echo) // the line's own echo: once, whoever is on it
    Send(frame.data(), frame.size());
  // Read once per frame, so all the drives are judged against the same speed.
  const int line = LineBaud();
  for (const Member &m : on) {
    if (stopping)
      return;
    // On a line at 9600, drives listed with 0 or 9600 serve the frame and one listed with 19200
    // only journals it. An unknown speed is 0 and matches no listed speed.
    if (m.baud == 0 || m.baud == line) {
      Serve(*m.drive, frame, arrivedUs);
      continue;
    }
    // At another speed the drive sees only garbled bytes: it never answers.
    JournalEntry e;
    e.timeUs = arrivedUs;
    e.face = Face::Rtu;
    e.request = frame;
    e.outcome = Outcome::BadCrc;
    e.note = "line at " + std::to_string(line) + " baud, drive at " + std::to_string(m.baud);
    m.drive->Record(std::move(e));
  }
}

// Each path records the entry once, before any reply byte is sent, so a client that has its answer
// can already look it up in the journal.
void RtuServer::Serve(SimDrive &d, const std::vector<uint8_t> &frame, int64_t arrivedUs) {
  JournalEntry e;
  e.timeUs = arrivedUs;
  e.face = Face::Rtu;
  e.request = frame;
  // Address, function and CRC make four bytes; a shorter frame is journalled with whichever of the
  // first two arrived.
  if (frame.size() < 4) {
    if (!frame.empty())
      e.unit = frame[0];
    if (frame.size() > 1)
      e.function = frame[1];
    e.outcome = Outcome::Malformed;
    d.Record(std::move(e));
    return;
  }
  const size_t body = frame.size() - 2;
  const uint16_t crc = Crc16(frame.data(), body);
  // The CRC travels low byte first: 0x34 then 0x12 is 0x1234.
  if ((frame[body] | frame[body + 1] << 8) != crc) {
    e.unit = frame[0];
    e.function = frame[1];
    e.outcome = Outcome::BadCrc;
    d.Record(std::move(e));
    return;
  }
  // Leaves out the address and the CRC: an 8-byte request gives a 5-byte PDU.
  const std::vector<uint8_t> pdu(frame.begin() + 1, frame.begin() + static_cast<long>(body));
  const SimDrive::Handled h = d.Execute(Face::Rtu, frame[0], pdu, e);
  if (!h.answer || h.pdu.empty()) {
    d.Record(std::move(e));
    return;
  }
  // Without a fault this value is only a filler, so every test of kind below also checks h.fault.
  const Fault::Kind kind = h.fault ? h.fault->kind : Fault::Silence;
  std::vector<uint8_t> reply;
  reply.push_back(static_cast<uint8_t>(h.fault && kind == Fault::WrongAddress
                                           ? WrongAddress(*h.fault, d.Node())
                                           : d.Node()));
  reply.insert(reply.end(), h.pdu.begin(), h.pdu.end());
  uint16_t out = Crc16(reply.data(), reply.size());
  // Inverting every bit gives a wrong CRC whatever the right one was.
  if (h.fault && kind == Fault::BadCrc)
    out ^= 0xFFFF;
  reply.push_back(static_cast<uint8_t>(out));
  reply.push_back(static_cast<uint8_t>(out >> 8));
  // Cut comes after the CRC is appended, so the CRC bytes are the first to go.
  if (h.fault && kind == Fault::ShortReply)
    Cut(reply, *h.fault);
  e.reply = reply;
  d.Record(std::move(e));

  // When Pause returns false the reply is given up.
  if (!d.Pause(h.delayMs))
    return;
  if (h.fault && kind == Fault::SplitReply) {
    const int at = SplitPoint(*h.fault, reply.size());
    Send(reply.data(), static_cast<size_t>(at));
    if (!d.Pause(h.fault->delayMs > 0 ? h.fault->delayMs : kDefaultSplitGapMs))
      return;
    Send(reply.data() + at, reply.size() - static_cast<size_t>(at));
  } else {
    Send(reply.data(), reply.size());
  }
}

// --- TCP ---------------------------------------------------------------------

int TcpServer::Start(int wanted, const std::string &address) {
  in_addr host{};
  if (::inet_pton(AF_INET, address.c_str(), &host) != 1 || (ntohl(host.s_addr) >> 24) != 127)
    return -1; // loopback only: the simulated drive never listens on a network
  listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listenFd < 0)
    return -1;
  const int one = 1;
  ::setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(wanted));
  a.sin_addr = host;
  socklen_t len = sizeof a;
  // The range test must come before bind: the cast above would turn 65536 into 0, which asks for
  // any free port.
  if (wanted < 0 || wanted > 0xFFFF || ::bind(listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
      ::listen(listenFd, 8) != 0 ||
      ::getsockname(listenFd, reinterpret_cast<sockaddr *>(&a), &len) != 0 || !MakeWakePipe(wake)) {
    Stop();
    return -1;
  }
  port = ntohs(a.sin_port);
  thread = std::thread(&TcpServer::Run, this);
  return port;
}

// The connections belong to the thread while it runs, so they need no lock but may be touched here
// only after the join.
void TcpServer::Stop() {
  if (thread.joinable()) {
    Wake(wake[1]);
    thread.join();
  }
  for (Conn &c : conns)
    CloseFd(c.fd);
  conns.clear();
  CloseFd(wake[0]);
  CloseFd(wake[1]);
  CloseFd(listenFd);
}

bool TcpServer::Send(int fd, const uint8_t *data, size_t len) {
  while (len > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = ::send(fd, data, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    len -= static_cast<size_t>(n);
  }
  return true;
}

void TcpServer::Run() {
  while (!d.stopping_) {
    // Entry 0 is the wake pipe, 1 the listener, and i + 2 belongs to conns[i]. The connection list
    // must therefore stay unchanged until all the events have been looked at.
    std::vector<pollfd> p;
    p.push_back({wake[0], POLLIN, 0});
    p.push_back({listenFd, POLLIN, 0});
    for (const Conn &c : conns)
      p.push_back({c.fd, POLLIN, 0});
    if (::poll(p.data(), p.size(), -1) < 0) {
      if (errno == EINTR)
        continue;
      break;
    }
    if (p[0].revents)
      break;
    std::vector<size_t> closing;
    for (size_t i = 0; i < conns.size(); ++i) {
      if (!p[i + 2].revents)
        continue;
      Conn &c = conns[i];
      uint8_t tmp[1024];
      const ssize_t r = ::recv(c.fd, tmp, sizeof tmp, 0);
      if (r <= 0) {
        if (r < 0 && errno == EINTR)
          continue;
        closing.push_back(i);
        continue;
      }
      const int64_t now = SimDrive::NowUs();
      c.in.insert(c.in.end(), tmp, tmp + r);
      // Seven bytes are the header up to the unit. The loop serves every complete request received
      // and leaves a partial one for the next read.
      while (c.in.size() >= 7) {
        const int protocol = c.in[2] << 8 | c.in[3];
        const int length = c.in[4] << 8 | c.in[5];
        // The length counts the unit and the PDU, so 2 is a bare function code and 254 the Modbus
        // maximum. After a bad header the start of the next request is unknown, so the connection
        // cannot go on.
        if (protocol != 0 || length < 2 || length > 254) {
          JournalEntry e;
          e.timeUs = now;
          e.face = Face::Tcp;
          e.request = c.in;
          e.transactionId = c.in[0] << 8 | c.in[1];
          e.unit = c.in[6];
          e.outcome = Outcome::Malformed;
          e.note = "bad header: connection closed";
          d.Record(std::move(e));
          closing.push_back(i);
          break;
        }
        // Six bytes precede the counted part: length 6 makes 12 bytes in all.
        const size_t total = 6 + static_cast<size_t>(length);
        if (c.in.size() < total)
          break;
        std::vector<uint8_t> adu(c.in.begin(), c.in.begin() + static_cast<long>(total));
        c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(total));
        if (!OnAdu(c, adu, now)) {
          closing.push_back(i);
          break;
        }
      }
    }
    // Indices were gathered in rising order, so erasing from the back keeps the rest valid: for 1
    // and 3, connection 3 goes first.
    for (auto it = closing.rbegin(); it != closing.rend(); ++it) {
      CloseFd(conns[*it].fd);
      conns.erase(conns.begin() + static_cast<long>(*it));
    }
    // New connections are added last, as they have no entry in this pass's poll list.
    if (p[1].revents & POLLIN) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        // Without this, small writes could be held back and merged, which would hide the gap in a
        // split reply.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        conns.push_back({fd, {}});
      }
    }
  }
}

// Run passes at least 8 bytes (length 2 or more), so the header fields and one PDU byte are there
// to read.
bool TcpServer::OnAdu(Conn &c, const std::vector<uint8_t> &adu, int64_t arrivedUs) {
  JournalEntry e;
  e.timeUs = arrivedUs;
  e.face = Face::Tcp;
  e.request = adu;
  const int tid = adu[0] << 8 | adu[1];
  e.transactionId = tid;
  const int unit = adu[6];
  const std::vector<uint8_t> pdu(adu.begin() + 7, adu.end());
  const SimDrive::Handled h = d.Execute(Face::Tcp, unit, pdu, e);
  const Fault::Kind kind = h.fault ? h.fault->kind : Fault::Silence;
  // Tested before the check for an answer, so this fault closes the connection even when there is
  // no PDU.
  if (h.fault && kind == Fault::Disconnect) {
    e.note = "connection closed";
    d.Record(std::move(e));
    return false;
  }
  if (!h.answer || h.pdu.empty()) {
    d.Record(std::move(e));
    return true;
  }
  // Builds a whole reply for a given transaction id, so the stale and the real reply differ only
  // in what is changed afterwards. A 5-byte PDU gives length 6 and 12 bytes in all.
  auto frame = [&](int id) {
    std::vector<uint8_t> f;
    f.push_back(static_cast<uint8_t>(id >> 8));
    f.push_back(static_cast<uint8_t>(id));
    f.push_back(0);
    f.push_back(0);
    const size_t len = 1 + h.pdu.size();
    f.push_back(static_cast<uint8_t>(len >> 8));
    f.push_back(static_cast<uint8_t>(len));
    f.push_back(static_cast<uint8_t>(h.fault && kind == Fault::WrongAddress
                                         ? WrongAddress(*h.fault, d.Node())
                                         : unit));
    f.insert(f.end(), h.pdu.begin(), h.pdu.end());
    return f;
  };
  std::vector<uint8_t> reply = frame(tid);
  std::vector<uint8_t> stale;
  if (h.fault && kind == Fault::StaleReply) {
    // The id before this one, wrapping from 0 to 65535.
    stale = frame((tid - 1) & 0xFFFF);
    // In a read reply the data starts at byte 9, after the header, function and byte count.
    // Inverting it makes the stale values differ from the real ones, so a client that takes them
    // is noticed.
    if (h.pdu[0] == 3)
      for (size_t i = 9; i < stale.size(); ++i)
        stale[i] = static_cast<uint8_t>(~stale[i]);
  }
  // The header keeps the full length, so the client goes on waiting for bytes that do not come.
  if (h.fault && kind == Fault::ShortReply)
    Cut(reply, *h.fault);
  // The journal holds both replies in the order they are sent.
  e.reply = stale;
  e.reply.insert(e.reply.end(), reply.begin(), reply.end());
  d.Record(std::move(e));

  if (!d.Pause(h.delayMs))
    return true;
  if (!stale.empty() && !Send(c.fd, stale.data(), stale.size()))
    return false;
  if (h.fault && kind == Fault::SplitReply) {
    const int at = SplitPoint(*h.fault, reply.size());
    if (!Send(c.fd, reply.data(), static_cast<size_t>(at)))
      return false;
    if (!d.Pause(h.fault->delayMs > 0 ? h.fault->delayMs : kDefaultSplitGapMs))
      return true;
    return Send(c.fd, reply.data() + at, reply.size() - static_cast<size_t>(at));
  }
  return Send(c.fd, reply.data(), reply.size());
}

} // namespace tavrin::sim
