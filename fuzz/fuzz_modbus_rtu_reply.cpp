// Modbus RTU replies to functions 3, 6 and 16 (and exception replies), fed to
// the real serial path through a pseudo-terminal: a peer thread reads each
// request on the master side and answers it with the fuzzed bytes.
//
// Input: [kind] [id] [reg hi] [reg lo] [count] [data...for 16] [reply...]
//   kind bits 0-1: 0 read, 1 write one word, 2 write n words; bit 2: the
//   service interface (0) instead of interface 1; bit 3: AbortRetries.
//
// Checks: a transaction succeeds only when the reply (its first expected
// bytes) is well formed for the request: address, function, byte count and
// CRC for a read, the echo for a write; the value decoded equals the
// reply's bytes; a failed read leaves LastReadValue 0 and the block buffer as
// it was; a well-formed reply received in full is taken.
#include "fuzz/fuzz_check.h"
#include "fuzz/fuzz_modbus.h"

#include <algorithm>

#include "link/comm_port.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"

#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdlib.h>
#include <thread>
#include <unistd.h>

using namespace tavrin;
using tavrin::fuzz::Input;

namespace {

constexpr int kComNumber = 20; // settings port 19, device from TAVRIN_SERIAL_PORT_19

struct Peer {
  int master = -1;
  std::mutex m;
  std::condition_variable cv;
  std::vector<uint8_t> reply;
  size_t requestLen = 0;
  std::vector<std::vector<uint8_t>> requests;

  void Run() {
    std::vector<uint8_t> buf;
    for (;;) {
      pollfd p{master, POLLIN, 0};
      if (::poll(&p, 1, -1) <= 0)
        continue;
      uint8_t tmp[512];
      const ssize_t r = ::read(master, tmp, sizeof tmp);
      if (r <= 0)
        continue;
      std::vector<uint8_t> out;
      {
        std::lock_guard<std::mutex> lock(m);
        buf.insert(buf.end(), tmp, tmp + r);
        if (requestLen == 0 || buf.size() < requestLen)
          continue;
        requests.emplace_back(buf.begin(), buf.begin() + static_cast<long>(requestLen));
        buf.clear();
        out = reply;
      }
      size_t done = 0;
      while (done < out.size()) {
        const ssize_t w = ::write(master, out.data() + done, out.size() - done);
        if (w <= 0)
          break;
        done += static_cast<size_t>(w);
      }
    }
  }
};

Peer *gPeer = nullptr;

void SetUp() {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  FUZZ_CHECK(master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0);
  ::setenv("TAVRIN_SERIAL_PORT_19", ::ptsname(master), 1);
  gPeer = new Peer;
  gPeer->master = master;
  std::thread([] { gPeer->Run(); }).detach();
  DefaultSettings();
  Config.Interface = 1;
  Config.DiscardEcho = 0;
  FirstByteTimeout = 1000; // the peer answers at once: only an empty reply waits
  InterByteTimeout = 3;    // a short reply ends quickly
  LongFirstByteTimeout = 1000;
  FUZZ_CHECK(LinkPortOpen(kComNumber, 115200) == 0);
}

bool CrcOk(const std::vector<uint8_t> &r, size_t len) {
  if (r.size() < len || len < 3)
    return false;
  const uint16_t crc = ModbusCrc16(r.data(), static_cast<int>(len - 2));
  return r[len - 2] == (crc & 0xFF) && r[len - 1] == (crc >> 8);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gPeer)
    SetUp();
  Input in(data, size);
  const uint8_t kind = in.Byte();
  const int fn = kind & 3;
  const bool service = kind & 4;
  const int id = 1 + in.Byte() % 247;
  const int reg = in.Be16();
  const uint8_t countByte = in.Byte();
  int n = 1;
  if (fn == 0)
    n = 1 + countByte % kMaxReadRegisters;
  else if (fn == 2)
    n = 1 + countByte % kMaxWriteRegisters;
  if (fn == 3)
    return 0;
  uint8_t words[2 * kMaxWriteRegisters] = {};
  if (fn != 0) {
    const std::vector<uint8_t> d = in.Take(fn == 1 ? 2 : 2 * static_cast<size_t>(n));
    std::copy(d.begin(), d.end(), words);
  }
  const std::vector<uint8_t> reply = in.Rest();
  if (reply.empty())
    return 0; // a silent drive only costs the first-byte time-out

  Config.Interface = service ? 0 : 1;
  AbortRetries = (kind & 8) != 0;
  const int requestLen = fn == 0 ? 8 : fn == 1 ? 8 : 2 * n + 9;
  {
    std::lock_guard<std::mutex> lock(gPeer->m);
    gPeer->reply = reply;
    gPeer->requestLen = static_cast<size_t>(requestLen);
    gPeer->requests.clear();
  }

  uint8_t blockBefore[256];
  BlockBuffer[0] = 0x5A;
  for (int i = 1; i < 256; ++i)
    BlockBuffer[i] = static_cast<uint8_t>(i * 7);
  std::memcpy(blockBefore, BlockBuffer, sizeof blockBefore);
  LastReadValue = 0x13572468;
  const int errorsBefore = CommErrCount.load();

  const int result = fuzz::RunModbusTransaction(fn, id, reg, n, words);
  FUZZ_CHECK(result == 0 || result == 1);

  std::vector<std::vector<uint8_t>> requests;
  {
    std::lock_guard<std::mutex> lock(gPeer->m);
    requests = gPeer->requests;
    gPeer->requestLen = 0;
  }
  // Every request the line carried is the one expected, with its CRC.
  FUZZ_CHECK(!requests.empty() && requests.size() <= 3);
  const std::vector<uint8_t> &req = requests.front();
  for (const auto &r : requests)
    FUZZ_CHECK(r == req);
  FUZZ_CHECK(CrcOk(req, req.size()));
  FUZZ_CHECK(req[0] == id && req[1] == (fn == 0 ? 3 : fn == 1 ? 6 : 16));
  FUZZ_CHECK(req[2] == (reg >> 8) && req[3] == (reg & 0xFF));
  if (fn == 2)
    FUZZ_CHECK(req[5] == n && req[6] == 2 * n);
  // Failed attempts are counted; a success after retries counts the others.
  FUZZ_CHECK(CommErrCount.load() - errorsBefore ==
             static_cast<int>(requests.size()) - (result == 0 ? 1 : 0));

  const size_t expected = fn == 0 ? static_cast<size_t>(2 * n + 5) : 8;
  bool wellFormed;
  if (fn == 0) {
    wellFormed = reply.size() >= expected && (service || reply[0] == id) && reply[1] == 3 &&
                 reply[2] == 2 * n && CrcOk(reply, expected);
  } else {
    // A write is taken on its echo alone: its CRC is not looked at, since
    // sending a write again that the drive has carried out repeats it.
    const size_t echo = (fn == 2 && service) ? 0 : 6;
    wellFormed = reply.size() >= expected &&
                 std::memcmp(reply.data(), req.data(), echo) == 0 && reply[1] == req[1];
  }

  if (result == 0) {
    FUZZ_CHECK(wellFormed);
    FUZZ_CHECK(RxCount == static_cast<int32_t>(expected));
    if (fn == 0 && n == 1)
      FUZZ_CHECK(LastReadValue == (reply[3] << 8 | reply[4]));
    else if (fn == 0 && n == 2)
      FUZZ_CHECK(static_cast<uint32_t>(LastReadValue) == fuzz::Be32(&reply[3]));
    else if (fn == 0)
      FUZZ_CHECK(std::memcmp(BlockBuffer, &reply[3], 2 * static_cast<size_t>(n)) == 0);
  } else {
    // A reply received in full and well formed must not be refused; a
    // well-formed one cut short by the line's timing may be.
    FUZZ_CHECK(!wellFormed || RxCount < static_cast<int32_t>(expected));
    if (fn == 0) {
      FUZZ_CHECK(LastReadValue == 0);
      FUZZ_CHECK(std::memcmp(BlockBuffer + 1, blockBefore + 1, sizeof blockBefore - 1) == 0);
    }
  }
  AbortRetries = false;
  return 0;
}
