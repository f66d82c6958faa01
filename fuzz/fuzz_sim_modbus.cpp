// The simulated drive's Modbus requests: a fuzzed byte stream sent to its
// Modbus TCP server on 127.0.0.1 (ADUs framed by their MBAP length; the
// stream ends with the connection's close), and single request PDUs given to
// the drive's protocol core as RTU requests.
//
// Input: [face] then the TCP stream (face bit 0 clear), or [unit] and the PDU.
//
// Checks: every reply is a whole MBAP frame of protocol 0 that answers a
// request of the stream in order (its transaction id and unit) with the
// request's function or its exception; a read's reply carries 2 bytes per
// register asked; a write's echoes its register; broadcasts get no reply.
#include "fuzz/fuzz_check.h"

#include <algorithm>
#include <cerrno>

#include "sim/sim_drive.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace tavrin;
using tavrin::fuzz::Input;

namespace {

sim::SimDrive *gDrive = nullptr;
int gPort = -1;

// Whether `rep` is a proper answer to the request PDU `req`.
bool ReplyFits(const std::vector<uint8_t> &req, const std::vector<uint8_t> &rep) {
  if (req.empty() || rep.empty())
    return false;
  const uint8_t fn = req[0];
  if (rep[0] == (fn | 0x80))
    return rep.size() == 2 && rep[1] >= 1 && rep[1] <= 4;
  if (rep[0] != fn)
    return false;
  if (fn == 3) {
    if (req.size() != 5)
      return false;
    const int count = req[3] << 8 | req[4];
    return count >= 1 && count <= 125 && rep.size() == 2u + 2u * static_cast<unsigned>(count) &&
           rep[1] == 2 * count;
  }
  if (fn == 6)
    return req.size() >= 5 && rep == req;
  return fn == 16 && rep.size() == 5 && req.size() >= 5 &&
         std::equal(rep.begin() + 1, rep.end(), req.begin() + 1);
}

// Waits for `events` on fd with no time limit (a drive that neither answers
// nor closes is a hang, which the fuzzer reports itself); a signal, such as
// the fuzzer's own alarm, only interrupts the wait.
short WaitFor(int fd, short events) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int n = ::poll(&p, 1, -1);
    if (n > 0)
      return p.revents;
    FUZZ_CHECK(n < 0 && errno == EINTR);
  }
}

// Sends the stream and reads every reply at once, so that neither side waits
// on the other however long the stream; returns the bytes the drive sent
// before it closed the connection.
std::vector<uint8_t> Exchange(const std::vector<uint8_t> &stream) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  FUZZ_CHECK(fd >= 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(gPort));
  if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
    FUZZ_CHECK(errno == EINPROGRESS || errno == EINTR);
    WaitFor(fd, POLLOUT);
    int error = 0;
    socklen_t len = sizeof error;
    FUZZ_CHECK(::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len) == 0 && error == 0);
  }
  size_t done = 0;
  bool shut = false;
  std::vector<uint8_t> in;
  for (;;) {
    if (done == stream.size() && !shut) {
      ::shutdown(fd, SHUT_WR); // the drive closes when the stream ends
      shut = true;
    }
    const short revents = WaitFor(fd, static_cast<short>(POLLIN | (shut ? 0 : POLLOUT)));
    if (!shut && (revents & POLLOUT)) {
      const ssize_t w = ::send(fd, stream.data() + done, stream.size() - done, MSG_NOSIGNAL);
      if (w > 0)
        done += static_cast<size_t>(w);
      else if (errno != EAGAIN && errno != EINTR)
        done = stream.size(); // the drive closed the connection on a garbled header
    }
    if (revents & (POLLIN | POLLHUP | POLLERR)) {
      uint8_t tmp[4096];
      const ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
      if (r > 0)
        in.insert(in.end(), tmp, tmp + r);
      else if (r == 0 || (errno != EAGAIN && errno != EINTR))
        break;
    }
  }
  ::close(fd);
  return in;
}

void RunTcp(const std::vector<uint8_t> &stream) {
  const std::vector<uint8_t> in = Exchange(stream);

  // The requests of the stream, as the drive must frame them.
  std::vector<std::vector<uint8_t>> requests;
  for (size_t pos = 0; stream.size() - pos >= 7;) {
    const unsigned protocol = stream[pos + 2] << 8 | stream[pos + 3];
    const unsigned len = stream[pos + 4] << 8 | stream[pos + 5];
    if (protocol != 0 || len < 2 || len > 254 || stream.size() - pos < 6 + len)
      break;
    requests.emplace_back(stream.begin() + static_cast<long>(pos),
                          stream.begin() + static_cast<long>(pos + 6 + len));
    pos += 6 + len;
  }
  size_t next = 0;
  for (size_t pos = 0; pos < in.size();) {
    FUZZ_CHECK(in.size() - pos >= 8);
    const unsigned len = in[pos + 4] << 8 | in[pos + 5];
    FUZZ_CHECK(in[pos + 2] == 0 && in[pos + 3] == 0 && len >= 2 && in.size() - pos >= 6 + len);
    const std::vector<uint8_t> rep(in.begin() + static_cast<long>(pos + 7),
                                   in.begin() + static_cast<long>(pos + 6 + len));
    // The request it answers: a later one in order with its id and unit
    // (requests left unanswered are skipped, and ids may repeat, so the
    // first whose answer this can be).
    auto answers = [&](const std::vector<uint8_t> &r) {
      return r[0] == in[pos] && r[1] == in[pos + 1] && r[6] == in[pos + 6] &&
             ReplyFits(std::vector<uint8_t>(r.begin() + 7, r.end()), rep);
    };
    while (next < requests.size() && !answers(requests[next]))
      ++next;
    FUZZ_CHECK(next < requests.size());
    const int unit = requests[next][6];
    FUZZ_CHECK(unit != 0 && (unit == gDrive->Node() || unit == 0xFF));
    ++next;
    pos += 6 + len;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gDrive) {
    gDrive = new sim::SimDrive(1);
    gDrive->SetStoreReplyDelay(0);
    gPort = gDrive->StartTcp();
    FUZZ_CHECK(gPort > 0);
  }
  Input in(data, size);
  const uint8_t face = in.Byte();
  // Every input meets the drive as it starts, so that a finding replays.
  gDrive->Objects().LoadDefaults();
  gDrive->ClearJournal();
  if (!(face & 1)) {
    RunTcp(in.Rest());
    return 0;
  }
  const int unit = in.Byte();
  const std::vector<uint8_t> pdu = in.Rest();
  sim::JournalEntry e;
  const sim::SimDrive::Handled h = gDrive->Execute(sim::Face::Rtu, unit, pdu, e);
  if (unit == 0 || unit != gDrive->Node())
    FUZZ_CHECK(!h.answer || h.pdu.empty());
  if (h.answer && !h.pdu.empty())
    FUZZ_CHECK(ReplyFits(pdu, h.pdu));
  return 0;
}
