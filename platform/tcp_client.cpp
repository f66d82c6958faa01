// The Modbus TCP client on POSIX sockets.
#include "platform/tcp_client.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <system_error>
#include <unistd.h>

namespace tavrin::platform {

namespace {

constexpr size_t kHeaderLen = 7;    // transaction, protocol, length, unit
// The length field counts from the unit identifier on, so a whole frame takes 6 + length bytes, at
// most 260.
constexpr unsigned kMaxLength = 254; // unit identifier and a PDU of at most 253 bytes
constexpr int kSendTimeoutMs = 2000;

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

// Rounds up, so the last fraction of a millisecond still gives poll a wait of 1 instead of a busy
// loop on 0: 1500 us left gives 2, 1 us gives 1, and a passed deadline gives 0.
int MsLeft(int64_t deadlineUs) {
  const int64_t left = deadlineUs - NowUs();
  return left > 0 ? int((left + 999) / 1000) : 0;
}

std::string SystemText(int code) { return std::system_category().message(code); }

// Modbus sends the high byte first: 300 (0x012C) goes out as 0x01, 0x2C.
void Put16(std::vector<uint8_t> &out, unsigned v) {
  out.push_back(uint8_t(v >> 8));
  out.push_back(uint8_t(v));
}

unsigned Get16(const uint8_t *p) { return unsigned(p[0]) << 8 | p[1]; }

} // namespace

TIdModBusClient::TIdModBusClient() = default;

TIdModBusClient::~TIdModBusClient() { Disconnect(); }

// Always returns false, so a failing method can record the reason and return in one statement.
bool TIdModBusClient::Fail(TcpResult result, const std::string &text) {
  lastResult_ = result;
  lastErrorText_ = text;
  return false;
}

// Tries the resolved addresses in turn until one accepts. Any earlier connection is closed first,
// even when the new attempt then fails.
bool TIdModBusClient::Connect() {
  Disconnect();
  lastExceptionCode_ = 0;
  if (Host.empty())
    return Fail(TcpResult::ConnectFailed, "No host");
  if (Port < 1 || Port > 65535)
    return Fail(TcpResult::ConnectFailed, "Port out of range");

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  addrinfo *found = nullptr;
  const std::string service = std::to_string(Port);
  // getaddrinfo reports failure through its own codes, not errno, hence gai_strerror instead of
  // SystemText.
  if (const int rc = getaddrinfo(Host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return Fail(TcpResult::ConnectFailed, Host + ": " + gai_strerror(rc));

  // One deadline is shared by all the addresses, so a host with several of them does not multiply
  // ConnectTimeout.
  const int64_t deadline = NowUs() + int64_t(std::max(ConnectTimeout, 0)) * 1000;
  TcpResult result = TcpResult::ConnectFailed;
  std::string text = Host + ": no address";
  for (addrinfo *a = found; a; a = a->ai_next) {
    // Non-blocking, so that connect returns at once and poll can enforce the deadline; SendAll and
    // FillTo rely on this mode too.
    const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            a->ai_protocol);
    if (fd < 0) {
      text = "socket: " + SystemText(errno);
      continue;
    }
    int err = 0;
    if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
      err = errno;
      if (err == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int r;
        do
          r = ::poll(&p, 1, MsLeft(deadline));
        while (r < 0 && errno == EINTR && NowUs() < deadline);
        if (r == 0) {
          ::close(fd);
          // The shared time is used up, so the remaining addresses are not tried.
          result = TcpResult::ConnectTimeout;
          text = Host + ": connect timed out";
          break;
        }
        // A writable socket only means that the attempt has ended. SO_ERROR tells how: 0 for
        // connected, otherwise the error code.
        socklen_t len = sizeof err;
        if (r < 0 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
          err = errno;
      }
    }
    if (err != 0) {
      ::close(fd);
      // A refused or unreachable address replaces the earlier failure text, so the caller sees the
      // error of the last address tried.
      result = TcpResult::ConnectFailed;
      text = Host + ": " + SystemText(err);
      if (NowUs() >= deadline)
        break;
      continue;
    }
    int one = 1;
    // Requests are small and each waits for its reply, so they must not be held back to be merged
    // with later data.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    fd_ = fd;
    break;
  }
  freeaddrinfo(found);
  if (fd_ < 0)
    return Fail(result, text);
  LastTransactionID = 0;
  keepConnected_ = true;
  lastResult_ = TcpResult::Ok;
  lastErrorText_.clear();
  return true;
}

// Unlike Drop, this also forgets the wish to stay connected, so a later operation with AutoConnect
// connects for itself only.
void TIdModBusClient::Disconnect() {
  Drop();
  keepConnected_ = false;
}

// Closes the socket but leaves keepConnected_ alone, which lets Transaction restore a lasting
// connection after a failure. The buffered bytes go too, because they belong to the old stream.
void TIdModBusClient::Drop() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
  rx_.clear();
}

bool TIdModBusClient::DropWaiting() {
  rx_.clear();
  uint8_t chunk[4096];
  // Bounded, so that a peer that never stops sending cannot hold the caller
  // here; what still comes is skipped by its transaction identifier.
  for (int i = 0; i < 64; ++i) {
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
    if (got > 0)
      continue;
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return true;
    // The text is built before Drop, since close may overwrite errno.
    const std::string text =
        got == 0 ? std::string("Connection closed by the server") : SystemText(errno);
    Drop();
    return Fail(TcpResult::ConnectionClosed, text);
  }
  return true;
}

// Sends everything or drops the connection: after a partial request the server would take the next
// one for the rest of it.
bool TIdModBusClient::SendAll(const uint8_t *data, size_t len, int64_t deadlineUs) {
  size_t done = 0;
  while (done < len) {
    // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
    // process by default.
    const ssize_t w = ::send(fd_, data + done, len - done, MSG_NOSIGNAL);
    if (w > 0) {
      done += size_t(w);
      continue;
    }
    if (w < 0 && errno == EINTR)
      continue;
    if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      const int e = errno;
      Drop();
      return Fail(TcpResult::SendFailed, "send: " + SystemText(e));
    }
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, MsLeft(deadlineUs)) == 0 && NowUs() >= deadlineUs) {
      Drop();
      return Fail(TcpResult::SendFailed, "send: timed out");
    }
  }
  return true;
}

// Returns 1 once rx_ holds at least want bytes, 0 on time-out and -1 after a failure that dropped
// the connection. Bytes beyond want stay in rx_ for the next frame. A time-out leaves the
// connection open, and the caller decides what to do with it.
int TIdModBusClient::FillTo(size_t want, int64_t deadlineUs) {
  uint8_t chunk[512];
  while (rx_.size() < want) {
    pollfd p{fd_, POLLIN, 0};
    int wait = MsLeft(deadlineUs);
    // ReadTimeout only shortens a single poll; the loop goes on until the deadline.
    if (ReadTimeout > 0 && wait > ReadTimeout)
      wait = ReadTimeout;
    const int r = ::poll(&p, 1, wait);
    if (r < 0 && errno != EINTR) {
      const int e = errno;
      Drop();
      Fail(TcpResult::ConnectionClosed, "poll: " + SystemText(e));
      return -1;
    }
    if (r > 0) {
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got > 0) {
        rx_.insert(rx_.end(), chunk, chunk + got);
        if (rx_.size() >= want)
          break;
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        const std::string text =
            got == 0 ? std::string("Connection closed by the server") : SystemText(errno);
        Drop();
        Fail(TcpResult::ConnectionClosed, text);
        return -1;
      }
    }
    // The deadline holds whatever arrives in the meantime.
    if (NowUs() >= deadlineUs) {
      Fail(TcpResult::Timeout, "No reply");
      return 0;
    }
  }
  return 1;
}

// Runs one request and its reply for functions 3, 6 and 16: checks the arguments, connects if
// needed, sends, then reads frames until one matches. Only function 3 uses readInto, which holds
// zeros after a failure with a valid count.
bool TIdModBusClient::Transaction(uint8_t function, int reg, const uint16_t *values, int count,
                                  uint16_t *readInto) {
  lastExceptionCode_ = 0;
  if (readInto && count > 0 && count <= kModbusTcpMaxReadRegisters)
    std::fill(readInto, readInto + count, uint16_t(0));
  // With BaseRegister 1, register 100 goes out as address 99.
  const int address = reg - BaseRegister;
  if (address < 0 || address > 0xFFFF)
    return Fail(TcpResult::InvalidArgument, "Register out of range");
  const int maxCount = function == 3    ? kModbusTcpMaxReadRegisters
                       : function == 16 ? kModbusTcpMaxWriteRegisters
                                        : 1;
  if (count < 1 || count > maxCount || (function != 3 && !values) || (function == 3 && !readInto))
    return Fail(TcpResult::InvalidArgument, "Register count out of range");

  bool connectedHere = false;
  if (fd_ < 0) {
    if (!AutoConnect)
      return Fail(TcpResult::NotConnected, "Not connected");
    // A connection that this client dropped after a failure is made again
    // and kept; otherwise it is made for this operation only.
    const bool reconnect = keepConnected_;
    if (!Connect()) {
      // Connect has cleared the flag through Disconnect; putting it back lets the next operation
      // try again for a lasting connection.
      keepConnected_ = reconnect;
      return false;
    }
    keepConnected_ = reconnect;
    connectedHere = !reconnect;
  }

  // A lambda, so that every early return still passes through the clean-up below.
  const bool ok = [&] {
    // Whatever waits was sent before this request (a late reply to an
    // earlier one) and is no reply to it. A connection the server has closed
    // fails here.
    if (!DropWaiting())
      return false;

    // Wraps from 65535 to 0; it only has to differ from the identifiers of recent requests.
    const uint16_t tid = uint16_t(LastTransactionID + 1);
    LastTransactionID = tid;
    const uint8_t unit = UnitID;
    std::vector<uint8_t> req;
    req.reserve(kHeaderLen + 6 + 2 * size_t(count));
    Put16(req, tid);
    Put16(req, 0);
    Put16(req, 0); // length, below
    req.push_back(unit);
    req.push_back(function);
    Put16(req, unsigned(address));
    // Function 6 carries the value itself where the others carry the register count.
    if (function == 6) {
      Put16(req, values[0]);
    } else {
      Put16(req, unsigned(count));
      if (function == 16) {
        req.push_back(uint8_t(2 * count));
        for (int i = 0; i < count; ++i)
          Put16(req, values[i]);
      }
    }
    // The first six bytes are not counted: a read request of 12 bytes has length 6, and writing
    // two registers takes 17 bytes with length 11.
    const size_t length = req.size() - 6;
    req[4] = uint8_t(length >> 8);
    req[5] = uint8_t(length);
    if (!SendAll(req.data(), req.size(), NowUs() + int64_t(kSendTimeoutMs) * 1000))
      return false;

    // The time-out runs from the request. A time-out in the middle of a frame
    // leaves the stream where it cannot be followed: the part that came and
    // the connection are dropped (the next operation connects again).
    const int64_t deadline = NowUs() + int64_t(std::max(TimeOut, 0)) * 1000;
    auto fill = [&](size_t want) {
      const int r = FillTo(want, deadline);
      // With rx_ empty the time-out fell between frames, so the stream is still in step and the
      // connection can stay.
      if (r == 0 && !rx_.empty())
        Drop();
      return r > 0;
    };
    for (;;) {
      if (!fill(kHeaderLen))
        return false;
      const unsigned protocol = Get16(&rx_[2]);
      const unsigned len = Get16(&rx_[4]);
      // A length below 2 has no room for the unit and function bytes, which are read from the
      // frame below.
      if (protocol != 0 || len < 2 || len > kMaxLength) {
        // The stream cannot be followed any more.
        Drop();
        return Fail(TcpResult::BadReply, "Garbled reply header");
      }
      if (!fill(6 + len))
        return false;
      const std::vector<uint8_t> frame(rx_.begin(), rx_.begin() + 6 + len);
      // Only this frame is removed; the start of a following one may already be behind it.
      rx_.erase(rx_.begin(), rx_.begin() + 6 + len);
      if (Get16(&frame[0]) != tid || frame[6] != unit) {
        // A late reply to an earlier request, or another unit's.
        if (NowUs() >= deadline) {
          if (!rx_.empty())
            Drop();
          return Fail(TcpResult::Timeout, "No reply");
        }
        continue;
      }
      const uint8_t fn = frame[7];
      // An exception reply repeats the function with its top bit set, such as 0x83 for function 3,
      // followed by a one-byte code.
      if (fn == (function | 0x80)) {
        lastExceptionCode_ = len >= 3 ? frame[8] : 0;
        return Fail(TcpResult::Exception,
                    "Exception reply " + std::to_string(lastExceptionCode_));
      }
      if (fn != function)
        return Fail(TcpResult::BadReply, "Reply of another function");
      if (function == 3) {
        const unsigned bytes = len >= 3 ? frame[8] : 0;
        // Ten registers need a byte count of 20 and a length of 23: unit, function, the count byte
        // and the data.
        if (bytes != 2u * unsigned(count) || len != 3 + bytes)
          return Fail(TcpResult::BadReply, "Reply of a wrong length");
        for (int i = 0; i < count; ++i)
          readInto[i] = uint16_t(Get16(&frame[9 + 2 * i]));
      } else if (len != 6) {
        // A write reply is unit, function, address and one more 16-bit field, six bytes in all.
        return Fail(TcpResult::BadReply, "Reply of a wrong length");
      }
      lastResult_ = TcpResult::Ok;
      lastErrorText_.clear();
      return true;
    }
  }();

  if (!ok && readInto)
    std::fill(readInto, readInto + count, uint16_t(0));
  // Closing leaves the recorded result and error text in place for the caller.
  if (connectedHere)
    Disconnect();
  return ok;
}

bool TIdModBusClient::ReadHoldingRegisters(int reg, int count, uint16_t *registers) {
  return Transaction(3, reg, nullptr, count, registers);
}

bool TIdModBusClient::WriteRegister(int reg, uint16_t value) {
  // The by-value parameter serves as an array of one element and outlives the call, which finishes
  // before returning.
  return Transaction(6, reg, &value, 1, nullptr);
}

bool TIdModBusClient::WriteRegisters(int reg, const uint16_t *registers, int count) {
  return Transaction(16, reg, registers, count, nullptr);
}

} // namespace tavrin::platform
