// Modbus TCP replies to functions 3, 6 and 16, fed to the real client over a
// loopback connection: a peer thread accepts the client's connection, reads
// its request, sends the fuzzed bytes and closes. The client connects for
// each transaction, so every input starts from a fresh stream.
//
// Input: [kind] [id] [reg hi] [reg lo] [count] [data...for 6 and 16] [reply...]
//   kind bits 0-1: 0 read, 1 write one word, 2 write n words.
//
// Checks: the request's MBAP header and PDU; the result equals that of a
// reading of the reply stream by its MBAP lengths (frames of other
// transactions or units skipped, a garbled header or a short frame fails, an
// exception or another function fails, a read's byte count must match); the
// value read equals the reply's registers; a failed read keeps LastReadValue
// and the block buffer as they were.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_modbus.h"

#include <algorithm>
#include <cerrno>

#include "link/comm_port.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "platform/tcp_client.h"

#include <arpa/inet.h>
#include <cstring>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace tavrin;
using tavrin::fuzz::Input;

namespace {

struct Peer {
  int listenFd = -1;
  int port = 0;
  std::mutex m;
  std::vector<uint8_t> reply;
  std::vector<std::vector<uint8_t>> requests;

  void Run() {
    for (;;) {
      const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0)
        continue;
      std::vector<uint8_t> req;
      uint8_t tmp[600];
      bool whole = false;
      while (!whole) {
        const ssize_t r = ::recv(fd, tmp, sizeof tmp, 0);
        if (r < 0 && errno == EINTR)
          continue; // the fuzzer's alarm, not the client
        if (r <= 0)
          break;
        req.insert(req.end(), tmp, tmp + r);
        whole = req.size() >= 7 && req.size() >= 6u + (req[4] << 8 | req[5]);
      }
      std::vector<uint8_t> out;
      {
        std::lock_guard<std::mutex> lock(m);
        if (whole)
          requests.push_back(req);
        out = reply;
      }
      size_t done = 0;
      while (whole && done < out.size()) {
        const ssize_t w = ::send(fd, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (w <= 0)
          break;
        done += static_cast<size_t>(w);
      }
      ::close(fd);
    }
  }
};

Peer *gPeer = nullptr;

void SetUp() {
  gPeer = new Peer;
  gPeer->listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  FUZZ_CHECK(::bind(gPeer->listenFd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0);
  FUZZ_CHECK(::listen(gPeer->listenFd, 8) == 0);
  FUZZ_CHECK(::getsockname(gPeer->listenFd, reinterpret_cast<sockaddr *>(&a), &len) == 0);
  gPeer->port = ntohs(a.sin_port);
  std::thread([] { gPeer->Run(); }).detach();
  DefaultSettings();
  Config.Interface = 2;
  // The peer closes after its bytes, so nothing waits this long; generous, so
  // that a peer thread held back on a busy machine is no finding.
  TcpReplyTimeout = 20000;
  TcpLongReplyTimeout = 20000;
  FUZZ_CHECK(LinkTcpConnect("127.0.0.1", gPeer->port) == 0);
  LinkTcpDisconnect(); // each transaction connects and disconnects by itself
}

unsigned Get16(const std::vector<uint8_t> &v, size_t at) { return unsigned(v[at]) << 8 | v[at + 1]; }

// How a correct client takes the reply to transaction 1 of `unit`.
bool ReferenceReply(const std::vector<uint8_t> &s, int unit, int function, int count,
                    std::vector<uint8_t> &data) {
  size_t pos = 0;
  for (;;) {
    if (s.size() - pos < 7)
      return false;
    const unsigned protocol = Get16(s, pos + 2);
    const unsigned len = Get16(s, pos + 4);
    if (protocol != 0 || len < 2 || len > 254)
      return false;
    if (s.size() - pos < 6 + len)
      return false;
    const std::vector<uint8_t> f(s.begin() + static_cast<long>(pos),
                                 s.begin() + static_cast<long>(pos + 6 + len));
    pos += 6 + len;
    if (Get16(f, 0) != 1 || f[6] != unit)
      continue;
    if (f[7] != function)
      return false;
    if (function == 3) {
      if (len < 3 || f[8] != 2 * count || len != 3u + f[8])
        return false;
      data.assign(f.begin() + 9, f.end());
      return true;
    }
    return len == 6;
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gPeer)
    SetUp();
  Input in(data, size);
  const int fn = in.Byte() & 3;
  if (fn == 3)
    return 0;
  const int id = 1 + in.Byte() % 247;
  const int reg = in.Be16();
  const uint8_t countByte = in.Byte();
  const int n = fn == 0 ? 1 + countByte % kMaxReadRegisters
                : fn == 2 ? 1 + countByte % kMaxWriteRegisters
                          : 1;
  uint8_t words[2 * kMaxWriteRegisters] = {};
  if (fn != 0) {
    const std::vector<uint8_t> d = in.Take(2 * static_cast<size_t>(n));
    std::copy(d.begin(), d.end(), words);
  }
  const std::vector<uint8_t> reply = in.Rest();
  {
    std::lock_guard<std::mutex> lock(gPeer->m);
    gPeer->reply = reply;
    gPeer->requests.clear();
  }
  for (int i = 0; i < 256; ++i)
    BlockBuffer[i] = static_cast<uint8_t>(i * 5 + 1);
  uint8_t blockBefore[256];
  std::memcpy(blockBefore, BlockBuffer, sizeof blockBefore);
  LastReadValue = 0x2468ACE0;

  const int function = fn == 0 ? 3 : fn == 1 ? 6 : 16;
  const int result = fuzz::RunModbusTransaction(fn, id, reg, n, words);
  FUZZ_CHECK(result == 0 || result == 1);
  FUZZ_CHECK(!TCPModBus.Connected());

  std::vector<std::vector<uint8_t>> requests;
  {
    std::lock_guard<std::mutex> lock(gPeer->m);
    requests = gPeer->requests;
  }
  if (fn == 2 && n > kMaxTcpWriteRegisters) {
    // Refused rather than cut short.
    FUZZ_CHECK(result == 1 && requests.empty());
    return 0;
  }
  FUZZ_CHECK(requests.size() == 1);
  // The request: transaction 1, protocol 0, its length, the unit, the PDU.
  std::vector<uint8_t> pdu{static_cast<uint8_t>(function), static_cast<uint8_t>(reg >> 8),
                           static_cast<uint8_t>(reg)};
  if (fn == 0) {
    pdu.push_back(0);
    pdu.push_back(static_cast<uint8_t>(n));
  } else if (fn == 1) {
    pdu.push_back(words[1]); // the host-order word, high byte first
    pdu.push_back(words[0]);
  } else {
    pdu.push_back(0);
    pdu.push_back(static_cast<uint8_t>(n));
    pdu.push_back(static_cast<uint8_t>(2 * n));
    if (n == 1) {
      pdu.push_back(words[1]);
      pdu.push_back(words[0]);
    } else if (n == 2) { // a 32-bit value, high word first
      for (int i = 3; i >= 0; --i)
        pdu.push_back(words[i]);
    } else {
      pdu.insert(pdu.end(), words, words + 2 * n);
    }
  }
  std::vector<uint8_t> expect{0, 1, 0, 0, static_cast<uint8_t>((pdu.size() + 1) >> 8),
                              static_cast<uint8_t>(pdu.size() + 1), static_cast<uint8_t>(id)};
  expect.insert(expect.end(), pdu.begin(), pdu.end());
  FUZZ_CHECK(requests[0] == expect);

  std::vector<uint8_t> values;
  const bool taken = ReferenceReply(reply, id, function, n, values);
  FUZZ_CHECK(result == (taken ? 0 : 1));
  if (fn == 0) {
    if (result == 0) {
      if (n == 1)
        FUZZ_CHECK(LastReadValue == (values[0] << 8 | values[1]));
      else if (n == 2)
        FUZZ_CHECK(static_cast<uint32_t>(LastReadValue) == fuzz::Be32(values.data()));
      else
        FUZZ_CHECK(values.empty() || std::memcmp(BlockBuffer, values.data(), values.size()) == 0);
    } else {
      FUZZ_CHECK(LastReadValue == 0x2468ACE0);
      FUZZ_CHECK(std::memcmp(BlockBuffer, blockBefore, sizeof blockBefore) == 0);
    }
  }
  return 0;
}
