// The Modbus TCP client against a small server on 127.0.0.1.
#include "platform/tcp_client.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tavrin::platform {
namespace {

using Bytes = std::vector<uint8_t>;

// One piece of what the server sends back, after a pause.
struct Chunk {
  Bytes bytes;
  // Slept on the server thread before the bytes go out; Talk checks it ahead of repeatMs, so a
  // flood can be delayed too.
  int delayMs = 0;
  int repeatMs = 0; // sent again and again, as fast as the client takes them, this long
};
// An empty list closes the connection instead of answering.
using Handler = std::function<std::vector<Chunk>(const Bytes &request)>;

// Puts the seven-byte MBAP header before a PDU: transaction id, protocol 0, length, unit. Only the
// low 16 bits of tid are used, so a caller may pass Tid(req) - 1 or + 1 without masking; an id of
// 0 minus 1 goes out as 0xFFFF.
Bytes Frame(unsigned tid, uint8_t unit, const Bytes &pdu) {
  // The length field counts the unit byte as well as the PDU: {3, 2, 0x22, 0x22} gives 5, in a
  // frame of 11 bytes.
  const size_t len = pdu.size() + 1;
  Bytes f = {uint8_t(tid >> 8), uint8_t(tid), 0, 0, uint8_t(len >> 8), uint8_t(len), unit};
  f.insert(f.end(), pdu.begin(), pdu.end());
  return f;
}
unsigned Tid(const Bytes &req) { return unsigned(req[0]) << 8 | req[1]; }

// The reply a correct server gives: function 3 returns 0xA000 + i for
// register i of the request, functions 6 and 16 echo the request.
Bytes GoodReply(const Bytes &req, unsigned tid, uint8_t unit) {
  // The function code is the first byte after the seven header bytes. The indexes below need a
  // request of at least 12 bytes.
  const uint8_t fn = req[7];
  if (fn == 3) {
    // Only the low byte of the register count is read. That is enough for a Modbus read, which
    // asks for at most 125, and 2 * n then still fits the byte count.
    const int n = req[11];
    Bytes pdu = {3, uint8_t(2 * n)};
    for (int i = 0; i < n; ++i) {
      pdu.push_back(0xA0);
      pdu.push_back(uint8_t(i));
    }
    return Frame(tid, unit, pdu);
  }
  // Function, address and the value or count, five bytes in all. For function 16 this leaves out
  // the byte count and the data, which a Modbus reply does not repeat.
  return Frame(tid, unit, Bytes(req.begin() + 7, req.begin() + 12));
}
Bytes GoodReply(const Bytes &req) { return GoodReply(req, Tid(req), req[6]); }

// One worker thread accepts a connection, talks on it until it ends and only then accepts the
// next, so a second client waits in the listen queue meanwhile. Serve may be called once at most,
// because assigning to a thread that is still joinable terminates the program.
class MbapServer {
public:
  // Binds and listens right away, so port() is valid before Serve, and the kernel can complete
  // connections even if no thread ever accepts them.
  explicit MbapServer(int backlog = 4) {
    listen_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    // sin_port is still 0 here, which makes the kernel pick a free port; getsockname then reads it
    // back into the same structure.
    if (bind(listen_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        listen(listen_, backlog) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len) != 0)
      std::abort();
    port_ = ntohs(a.sin_port);
  }
  // The order matters: the flag makes the worker leave its loops, the join waits for that, and
  // only then is the listening socket closed, since Run still polls it. A chunk's delay is slept
  // out in full first.
  ~MbapServer() {
    stop_ = true;
    // False when Serve was never called; joining then would throw.
    if (thread_.joinable())
      thread_.join();
    close(listen_);
  }
  // The handler is stored before the thread starts, so the worker can read it without a lock. It
  // then runs on the worker thread, and whatever it captures by reference must outlive its calls.
  void Serve(Handler h) {
    handler_ = std::move(h);
    thread_ = std::thread([this] { Run(); });
  }
  int port() const { return port_; }
  // Returns a copy made under the lock, since the worker may be appending while the test looks at
  // the list.
  std::vector<Bytes> requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }

private:
  void Run() {
    while (!stop_) {
      pollfd p{listen_, POLLIN, 0};
      // The 20 ms limit bounds how long the worker can go without looking at stop_; an endless
      // wait would hang the destructor's join.
      if (poll(&p, 1, 20) <= 0)
        continue;
      const int fd = accept(listen_, nullptr, nullptr);
      if (fd < 0)
        continue;
      // Counted on accept, before any request is read, so a client that has received a reply is
      // already included.
      ++connections_;
      Talk(fd);
      close(fd);
    }
  }
  // Collects exactly n bytes however they are segmented. False means that the peer closed, the
  // read failed, or the server was stopped before all had come.
  bool ReadN(int fd, uint8_t *buf, size_t n) {
    size_t got = 0;
    while (got < n && !stop_) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) <= 0)
        continue;
      const ssize_t r = recv(fd, buf + got, n - got, 0);
      if (r <= 0)
        return false;
      got += size_t(r);
    }
    return got == n;
  }
  void Talk(int fd) {
    for (;;) {
      Bytes req(7);
      if (!ReadN(fd, req.data(), 7))
        return;
      // The length counts from the unit byte at index 6, so the whole request is 6 + len bytes, of
      // which seven are already here. A read request has length 6: 12 bytes in all, 5 still to
      // come.
      const size_t len = size_t(req[4]) << 8 | req[5];
      req.resize(6 + len);
      if (!ReadN(fd, req.data() + 7, len - 1))
        return;
      {
        // Recorded before the handler runs, so once the client sees a reply its request is already
        // in requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(req);
      }
      const auto chunks = handler_(req);
      if (chunks.empty())
        return;
      for (const auto &c : chunks) {
        if (stop_)
          return;
        if (c.delayMs)
          std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
        if (c.repeatMs) {
          Flood(fd, c.bytes, c.repeatMs);
          continue;
        }
        // Without MSG_NOSIGNAL, a client that has already gone would raise SIGPIPE and end the
        // whole test program. The result is not looked at; the next ReadN notices a closed
        // connection.
        send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL);
      }
    }
  }

  void Flood(int fd, const Bytes &bytes, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stop_ && std::chrono::steady_clock::now() < end) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, 20) <= 0)
        continue;
      // Writable does not mean there is room for the whole buffer, and a blocking send could hold
      // the loop past its end time. EAGAIN only means the client is behind, so the loop tries
      // again; another error ends the flood.
      if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
          errno != EAGAIN)
        return;
    }
  }

  int listen_ = -1;
  int port_ = 0;
  // Set by the thread that destroys the server and read by the worker, hence atomic.
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  Handler handler_;
  std::thread thread_;
  std::mutex mutex_;
  // Guarded by mutex_.
  std::vector<Bytes> requests_;
};

class TcpClientTest : public ::testing::Test {
protected:
  // Starts the server but does not connect, so a test can still change the client's settings
  // first. BaseRegister 0 sends register numbers unchanged.
  void Start(Handler h) {
    server_.Serve(std::move(h));
    client_.Host = "127.0.0.1";
    client_.Port = server_.port();
    client_.BaseRegister = 0;
    client_.UnitID = 1;
    client_.TimeOut = 1000;
    client_.ConnectTimeout = 1000;
  }
  void StartGood() {
    Start([](const Bytes &req) { return std::vector<Chunk>{{GoodReply(req)}}; });
  }
  MbapServer server_;
  TIdModBusClient client_;
};

TEST_F(TcpClientTest, RequestsAreFramedByteExact) {
  StartGood();
  ASSERT_TRUE(client_.Connect()) << client_.LastErrorText();
  EXPECT_EQ(client_.LastTransactionID, 0);

  // The client adds one before sending, so the next request carries 5, as the expected bytes show.
  client_.LastTransactionID = 4;
  uint16_t regs[2] = {};
  ASSERT_TRUE(client_.ReadHoldingRegisters(0x2202, 2, regs));
  EXPECT_EQ(regs[0], 0xA000);
  EXPECT_EQ(regs[1], 0xA001);

  // A unit above 127 shows that the id goes out as an unsigned byte, 0x80.
  client_.UnitID = 128;
  ASSERT_TRUE(client_.WriteRegister(0x2300, 0xBEEF));

  client_.UnitID = 1;
  client_.BaseRegister = 1; // the client's default: subtracted on the wire
  const uint16_t value[2] = {0x1234, 0x5678};
  ASSERT_TRUE(client_.WriteRegisters(0x2203, value, 2));

  // The last length is 0x0B: unit 1, function 1, address 2, count 2, byte count 1 and data 4 make
  // 11. Its address is 0x2203 less the BaseRegister of 1.
  const std::vector<Bytes> expected = {
      {0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x22, 0x02, 0x00, 0x02},
      {0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0x80, 0x06, 0x23, 0x00, 0xBE, 0xEF},
      {0x00, 0x07, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x10, 0x22, 0x02, 0x00, 0x02, 0x04, 0x12, 0x34,
       0x56, 0x78},
  };
  EXPECT_EQ(server_.requests(), expected);
  EXPECT_EQ(client_.LastResult(), TcpResult::Ok);
}

TEST_F(TcpClientTest, TransactionIdWrapsAndRestartsOnConnect) {
  StartGood();
  ASSERT_TRUE(client_.Connect());
  // The next id wraps to 0 and the one after is 1. Connecting again sets the counter back to 0, so
  // the third write also carries 1.
  client_.LastTransactionID = 0xFFFF;
  ASSERT_TRUE(client_.WriteRegister(1, 1));
  ASSERT_TRUE(client_.WriteRegister(1, 1));
  ASSERT_TRUE(client_.Connect());
  ASSERT_TRUE(client_.WriteRegister(1, 1));
  const auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(Tid(reqs[0]), 0u);
  EXPECT_EQ(Tid(reqs[1]), 1u);
  EXPECT_EQ(Tid(reqs[2]), 1u);
}

TEST_F(TcpClientTest, OnlyTheReplyToThisRequestIsTaken) {
  // Each reply comes after a stale one and another unit's, split and joined
  // across segments in different ways.
  std::atomic<int> n{0};
  Start([&](const Bytes &req) {
    // The first request has id 1, so its stale frame has id 0. Taking it would show up as 0xDEAD
    // in the register.
    const Bytes stale = Frame(Tid(req) - 1, req[6], {3, 2, 0xDE, 0xAD});
    // The transaction id matches here, so only the unit id tells this frame from the right one.
    const Bytes foreign = Frame(Tid(req), uint8_t(req[6] + 1), {3, 2, 0xBA, 0xD0});
    const Bytes good = GoodReply(req);
    switch (n++) {
    case 0: { // all in one segment
      Bytes all = stale;
      all.insert(all.end(), foreign.begin(), foreign.end());
      all.insert(all.end(), good.begin(), good.end());
      return std::vector<Chunk>{{all}};
    }
    case 1: // header of the right reply split from its body
      // The cut after four bytes falls before the length field, so the client has to put even the
      // header together from separate reads.
      return std::vector<Chunk>{{stale}, {foreign, 5}, {Bytes(good.begin(), good.begin() + 4), 5},
                                {Bytes(good.begin() + 4, good.end()), 10}};
    default:
      return std::vector<Chunk>{{good}};
    }
  });
  ASSERT_TRUE(client_.Connect());
  // The third pass gets a plain reply and would fail if the earlier ones had left the stream out
  // of step.
  for (int i = 0; i < 3; ++i) {
    uint16_t reg = 0;
    ASSERT_TRUE(client_.ReadHoldingRegisters(0x1201, 1, &reg)) << i << ": " << client_.LastErrorText();
    EXPECT_EQ(reg, 0xA000) << i;
  }
}

TEST_F(TcpClientTest, LateReplyIsNotTakenForTheNextRequest) {
  std::atomic<int> n{0};
  Start([&](const Bytes &req) {
    if (n++ == 0) // answers after the client gave up
      return std::vector<Chunk>{{Frame(Tid(req), req[6], {3, 2, 0x11, 0x11}), 150}};
    return std::vector<Chunk>{{Frame(Tid(req), req[6], {3, 2, 0x22, 0x22})}};
  });
  // The client gives up after 60 ms while the reply leaves at about 150 ms. The later sleep of 150
  // ms ends at about 210 ms, when the old reply has arrived.
  client_.TimeOut = 60;
  ASSERT_TRUE(client_.Connect());
  uint16_t reg = 0x7777;
  EXPECT_FALSE(client_.ReadHoldingRegisters(0x10, 1, &reg));
  EXPECT_EQ(client_.LastResult(), TcpResult::Timeout);
  // A failed read clears the caller's buffer, so the 0x7777 does not survive.
  EXPECT_EQ(reg, 0);

  std::this_thread::sleep_for(std::chrono::milliseconds(150)); // the late reply is waiting now
  client_.TimeOut = 1000;
  ASSERT_TRUE(client_.ReadHoldingRegisters(0x10, 1, &reg)) << client_.LastErrorText();
  EXPECT_EQ(reg, 0x2222);
}

TEST_F(TcpClientTest, BytesWaitingBeforeTheRequestAreNotItsReply) {
  std::atomic<int> n{0};
  Start([&](const Bytes &req) {
    if (n++ == 0) { // the reply, and behind it a frame that looks like the next one's
      Bytes all = GoodReply(req);
      // Carries the id and unit of the next request, so matching ids cannot reject it. It has to
      // be dropped because it arrived before that request was sent.
      const Bytes early = Frame(Tid(req) + 1, req[6], {3, 2, 0xDE, 0xAD});
      all.insert(all.end(), early.begin(), early.end());
      return std::vector<Chunk>{{all}};
    }
    // The pause leaves the early frame alone in the stream for a while; a client that kept it
    // would return 0xDEAD before the true reply came.
    return std::vector<Chunk>{{Frame(Tid(req), req[6], {3, 2, 0x22, 0x22}), 20}};
  });
  ASSERT_TRUE(client_.Connect());
  uint16_t reg = 0;
  ASSERT_TRUE(client_.ReadHoldingRegisters(0x10, 1, &reg));
  EXPECT_EQ(reg, 0xA000);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(client_.ReadHoldingRegisters(0x10, 1, &reg)) << client_.LastErrorText();
  EXPECT_EQ(reg, 0x2222);
}

TEST_F(TcpClientTest, TimeOutHoldsWhileOtherFramesKeepArriving) {
  Start([](const Bytes &req) {
    Bytes others; // replies to other transactions, without a pause, for a second
    for (unsigned i = 1; i <= 300; ++i) {
      // For request id 1 these ids run from 0x0102 to 0x022D, so none of them matches.
      const Bytes f = Frame(Tid(req) + 0x100 + i, req[6], {3, 2, 0, 0});
      others.insert(others.end(), f.begin(), f.end());
    }
    return std::vector<Chunk>{{others, 0, 1000}};
  });
  client_.TimeOut = 100;
  client_.ReadTimeout = 5;
  ASSERT_TRUE(client_.Connect());
  uint16_t reg = 0;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.ReadHoldingRegisters(0x10, 1, &reg));
  // The bound lies between the 100 ms TimeOut and the 1000 ms flood. A deadline restarted by each
  // arriving frame would run past it.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_EQ(client_.LastResult(), TcpResult::Timeout);
}

TEST_F(TcpClientTest, WrongRepliesAreFailures) {
  // The reply is built as raw bytes so that a case can break the header too; exceptionCode is 0
  // unless the server sent an exception.
  struct Case {
    const char *name;
    std::function<Bytes(const Bytes &)> reply;
    TcpResult result;
    int exceptionCode;
  };
  // Each case answers a read of two registers, whose right byte count is 4. "short byte count" is
  // a well-formed reply for one register, while "byte count beyond the frame" announces four data
  // bytes and carries two.
  const std::vector<Case> cases = {
      {"exception 83 02", [](const Bytes &r) { return Frame(Tid(r), r[6], {0x83, 0x02}); },
       TcpResult::Exception, 2},
      {"other function", [](const Bytes &r) { return Frame(Tid(r), r[6], {0x04, 2, 0, 0}); },
       TcpResult::BadReply, 0},
      {"short byte count", [](const Bytes &r) { return Frame(Tid(r), r[6], {3, 2, 0, 1}); },
       TcpResult::BadReply, 0},
      {"byte count beyond the frame",
       [](const Bytes &r) { return Frame(Tid(r), r[6], {3, 4, 0, 1}); }, TcpResult::BadReply, 0},
      {"length 0",
       [](const Bytes &r) { return Bytes{r[0], r[1], 0, 0, 0, 0, r[6], 3}; },
       TcpResult::BadReply, 0},
      {"length 1", [](const Bytes &r) { return Bytes{r[0], r[1], 0, 0, 0, 1, r[6]}; },
       TcpResult::BadReply, 0},
      {"length 0xFFFF", [](const Bytes &r) { return Bytes{r[0], r[1], 0, 0, 0xFF, 0xFF, r[6], 3}; },
       TcpResult::BadReply, 0},
      {"protocol 1",
       [](const Bytes &r) {
         Bytes f = GoodReply(r);
         f[3] = 1;
         return f;
       },
       TcpResult::BadReply, 0},
      {"truncated frame",
       [](const Bytes &r) {
         Bytes f = GoodReply(r);
         // The good reply has 13 bytes and its length field still promises them all. With 10 sent
         // the client keeps waiting, so the result is a time-out and not a bad reply.
         f.resize(f.size() - 3);
         return f;
       },
       TcpResult::Timeout, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A new server and client for each case, so that no leftover bytes or connection state reach
    // the next one. The client is declared last and so destroyed first.
    MbapServer server;
    server.Serve([&](const Bytes &req) { return std::vector<Chunk>{{c.reply(req)}}; });
    TIdModBusClient client;
    client.Host = "127.0.0.1";
    client.Port = server.port();
    client.TimeOut = 100;
    client.AutoConnect = false;
    ASSERT_TRUE(client.Connect());
    // Non-zero start values let the checks below prove that both registers were cleared.
    uint16_t regs[2] = {0x5555, 0x5555};
    EXPECT_FALSE(client.ReadHoldingRegisters(0x20, 2, regs));
    EXPECT_EQ(client.LastResult(), c.result) << client.LastErrorText();
    EXPECT_EQ(client.LastExceptionCode(), c.exceptionCode);
    EXPECT_EQ(regs[0], 0);
    EXPECT_EQ(regs[1], 0);
  }
}

TEST_F(TcpClientTest, ExceptionReplyToAWriteIsAFailure) {
  Start([](const Bytes &req) {
    // An exception reply is the function code with its top bit set: 6 becomes 0x86 and 16 becomes
    // 0x90, followed by the exception code.
    return std::vector<Chunk>{{Frame(Tid(req), req[6], {uint8_t(req[7] | 0x80), 0x04})}};
  });
  ASSERT_TRUE(client_.Connect());
  EXPECT_FALSE(client_.WriteRegister(0x5801, 7));
  EXPECT_EQ(client_.LastExceptionCode(), 4);
  const uint16_t regs[3] = {1, 2, 3};
  EXPECT_FALSE(client_.WriteRegisters(0x5801, regs, 3));
  EXPECT_EQ(client_.LastResult(), TcpResult::Exception);
}

TEST_F(TcpClientTest, CountsBeyondOneRequestAreRefusedUnsent) {
  StartGood();
  ASSERT_TRUE(client_.Connect());
  // Larger than any count used below, so a refusal comes from the count and not from the buffer.
  std::vector<uint16_t> regs(130, 1);
  EXPECT_FALSE(client_.WriteRegisters(0, regs.data(), 121));
  EXPECT_EQ(client_.LastResult(), TcpResult::InvalidArgument);
  EXPECT_FALSE(client_.ReadHoldingRegisters(0, 126, regs.data()));
  EXPECT_FALSE(client_.ReadHoldingRegisters(0, 0, regs.data()));
  client_.BaseRegister = 1;
  EXPECT_FALSE(client_.WriteRegister(0, 1)); // register -1 on the wire
  EXPECT_EQ(client_.LastResult(), TcpResult::InvalidArgument);
  // The connection is open, so an empty list shows that the calls failed before anything was sent.
  EXPECT_TRUE(server_.requests().empty());

  client_.BaseRegister = 0;
  // 120 registers for a write and 125 for a read are the largest counts accepted; one more of
  // either was refused above.
  ASSERT_TRUE(client_.WriteRegisters(0, regs.data(), 120));
  ASSERT_TRUE(client_.ReadHoldingRegisters(0, 125, regs.data()));
  // Register 124 is 0x7C in the low byte of the server's 0xA000 + i pattern.
  EXPECT_EQ(regs[124], 0xA07C);
  const auto reqs = server_.requests();
  ASSERT_EQ(reqs.size(), 2u);
  // Seven header bytes, then function, address, count and byte count make 13; 120 registers add
  // 240.
  EXPECT_EQ(reqs[0].size(), 13u + 240u);
}

TEST_F(TcpClientTest, AutoConnectWrapsAnOperation) {
  StartGood();
  uint16_t reg = 0;
  // No Connect comes first: the client opens a connection for this one call and closes it
  // afterwards, hence two connections for two operations.
  ASSERT_TRUE(client_.ReadHoldingRegisters(5, 1, &reg)) << client_.LastErrorText();
  EXPECT_FALSE(client_.Connected());
  ASSERT_TRUE(client_.WriteRegister(5, 1));
  EXPECT_EQ(server_.connections(), 2);
  EXPECT_EQ(Tid(server_.requests()[1]), 1u); // each connect starts over

  client_.AutoConnect = false;
  EXPECT_FALSE(client_.WriteRegister(5, 1));
  EXPECT_EQ(client_.LastResult(), TcpResult::NotConnected);
}

TEST_F(TcpClientTest, ServerClosingTheConnectionIsAFailure) {
  // The empty list makes Talk return after reading the request, and Run then closes the socket
  // while the client is waiting for its answer.
  Start([](const Bytes &) { return std::vector<Chunk>{}; });
  client_.AutoConnect = false;
  ASSERT_TRUE(client_.Connect());
  EXPECT_FALSE(client_.WriteRegister(1, 2));
  EXPECT_EQ(client_.LastResult(), TcpResult::ConnectionClosed);
  EXPECT_FALSE(client_.Connected());
}

TEST(TcpConnectTest, RefusedAndUnansweredConnects) {
  // A bound port that does not listen refuses.
  const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
  ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr *>(&a), &len), 0);
  TIdModBusClient client;
  client.Host = "127.0.0.1";
  client.Port = ntohs(a.sin_port);
  client.ConnectTimeout = 500;
  EXPECT_FALSE(client.Connect());
  EXPECT_EQ(client.LastResult(), TcpResult::ConnectFailed);
  EXPECT_NE(client.LastErrorText().find("refused"), std::string::npos) << client.LastErrorText();
  uint16_t reg = 1;
  EXPECT_FALSE(client.ReadHoldingRegisters(1, 1, &reg)); // AutoConnect fails the same way
  EXPECT_EQ(client.LastResult(), TcpResult::ConnectFailed);
  // Held open until here so that nothing else can take the port and answer on it.
  close(bound);

  // A listener whose queue is full drops the handshake: the time-out ends it.
  MbapServer full(0);
  std::vector<int> fillers;
  for (int i = 0; i < 3; ++i) {
    // Non-blocking, so that connect returns at once even for a filler whose own handshake is
    // dropped.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    s.sin_port = htons(uint16_t(full.port()));
    connect(fd, reinterpret_cast<sockaddr *>(&s), sizeof s);
    fillers.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  client.Port = full.port();
  client.ConnectTimeout = 80;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(client.Connect());
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(client.LastResult(), TcpResult::ConnectTimeout);
  // Shows that the client really waited instead of failing at once; the bound is 10 ms below
  // ConnectTimeout.
  EXPECT_GE(ms, 70);
  EXPECT_LT(ms, 1000);
  for (int fd : fillers)
    close(fd);

  client.Host = "";
  EXPECT_FALSE(client.Connect());
  EXPECT_EQ(client.LastResult(), TcpResult::ConnectFailed);
}

} // namespace
} // namespace tavrin::platform
