// Modbus transactions end to end against the simulated drive: frames byte
// for byte, retries and error counts, time-outs, faults of the drive, echo,
// broadcast, the lock between threads, and Modbus TCP.
#include "link/modbus.h"

#include "link/comm.h"
#include "link/comm_port.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "platform/serial_port.h"
#include "platform/tcp_client.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tavrin {
namespace {

using sim::Fault;
using test::Bytes;
using test::SimLink;

TEST(ModbusCrcTest, KnownFrames) {
  const uint8_t a[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(ModbusCrc16(a, 6), 0x0A84); // sent 84 0A
  const uint8_t b[] = {0x01, 0x03, 0x12, 0x01, 0x00, 0x01};
  EXPECT_EQ(ModbusCrc16(b, 6), 0xB2D0);
  uint16_t w[2] = {0x1234, 0xABCD};
  SwapWords(w, 2);
  EXPECT_EQ(w[0], 0x3412);
  EXPECT_EQ(w[1], 0xCDAB);
}

TEST(ModbusRtuTest, RequestsAreFramedByteForByte) {
  SimLink link;
  link.drive.SetNode(5);
  Config.NodeId = 5;
  ASSERT_TRUE(link.Open(1));
  link.drive.Objects().SetReg(0x1201, 0x0042);
  ASSERT_EQ(ReadNWords(5, 0x1201, 1), 0);
  EXPECT_EQ(LastReadValue, 0x42);
  EXPECT_EQ(RxCount, 7);
  const uint32_t v = 0x12345678;
  ASSERT_EQ(WriteNWords(5, 0x2202, 2, &v), 0);
  const uint16_t w = 0x0102;
  ASSERT_EQ(WriteOneWord(5, 0x1011, &w), 0);
  EXPECT_EQ(RxCount, 8);
  const auto req = link.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(req[0], (Bytes{0x05, 0x03, 0x12, 0x01, 0x00, 0x01,
                           static_cast<uint8_t>(ModbusCrc16(req[0].data(), 6)),
                           static_cast<uint8_t>(ModbusCrc16(req[0].data(), 6) >> 8)}));
  EXPECT_EQ(req[1], (Bytes{0x05, 0x10, 0x22, 0x02, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78,
                           0x9C, 0xD3}));
  EXPECT_EQ(req[2][1], 0x06);
  EXPECT_EQ(Bytes(req[2].begin() + 2, req[2].begin() + 6), (Bytes{0x10, 0x11, 0x01, 0x02}));
  EXPECT_EQ(link.drive.Objects().Reg(0x2202), 0x1234);
  EXPECT_EQ(link.drive.Objects().Reg(0x2203), 0x5678);
  EXPECT_EQ(CommTxCount.load(), 3);
  EXPECT_EQ(CommErrCount.load(), 0);
}

// One read or write against one queued fault: the result, the errors counted
// and the requests the drive saw.
struct FaultCase {
  const char *name;
  Fault::Kind kind;
  int count;
  bool write;
  bool abort;
  int result;
  int errors;
  int requests;
};

class ModbusRtuFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(ModbusRtuFaultTest, RetriesAndCounts) {
  const FaultCase &c = GetParam();
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  link.drive.Objects().SetReg(0x1011, 777);
  Fault f;
  f.kind = c.kind;
  f.count = c.count;
  f.delayMs = 400; // Delay: beyond the first-byte time-out
  f.cut = 2;
  f.exceptionCode = 2;
  link.drive.InjectFault(f);
  AbortRetries = c.abort;
  LastReadValue = 0x5555;
  const uint16_t v = 1000;
  const int r = c.write ? WriteNWords(1, 0x1011, 1, &v) : ReadNWords(1, 0x1011, 1);
  AbortRetries = false;
  EXPECT_EQ(r, c.result);
  EXPECT_EQ(CommErrCount.load(), c.errors);
  EXPECT_EQ(CommTxCount.load(), c.requests);
  link.drive.WaitForJournal(static_cast<size_t>(c.requests), 300);
  EXPECT_EQ(link.drive.Journal().size(), static_cast<size_t>(c.requests));
  if (!c.write) {
    EXPECT_EQ(LastReadValue, c.result == 0 ? 777 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ModbusRtuFaultTest,
    ::testing::Values(
        FaultCase{"SilentOnce", Fault::Silence, 1, false, false, 0, 1, 2},
        FaultCase{"SilentAlways", Fault::Silence, 3, false, false, 1, 3, 3},
        FaultCase{"SilentWrite", Fault::Silence, 3, true, false, 1, 3, 3},
        FaultCase{"LateReply", Fault::Delay, 1, false, true, 1, 1, 1},
        FaultCase{"ExceptionAlways", Fault::Exception, 3, false, false, 1, 3, 3},
        FaultCase{"ExceptionOnWrite", Fault::Exception, 1, true, false, 0, 1, 2},
        FaultCase{"BadCrcOnce", Fault::BadCrc, 1, false, false, 0, 1, 2},
        // A write's echo is its answer: a damaged CRC does not make the drive
        // carry it out a second time.
        FaultCase{"BadCrcWrite", Fault::BadCrc, 3, true, false, 0, 0, 1},
        FaultCase{"ShortReply", Fault::ShortReply, 3, false, false, 1, 3, 3},
        FaultCase{"WrongAddress", Fault::WrongAddress, 1, false, false, 0, 1, 2},
        FaultCase{"WrongAddressWrite", Fault::WrongAddress, 3, true, false, 1, 3, 3},
        FaultCase{"WrongCount", Fault::WrongCount, 1, false, false, 0, 1, 2},
        FaultCase{"WrongEcho", Fault::WrongEcho, 1, true, false, 0, 1, 2},
        FaultCase{"AbortSilent", Fault::Silence, 3, false, true, 1, 1, 1},
        FaultCase{"AbortSilentWrite", Fault::Silence, 3, true, true, 1, 1, 1},
        FaultCase{"AbortWrongEchoWrite", Fault::WrongEcho, 3, true, true, 1, 1, 1},
        // Checks of a read reply are retried whatever AbortRetries says.
        FaultCase{"AbortBadCrc", Fault::BadCrc, 3, false, true, 1, 3, 3}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ModbusRtuTest, ExceptionReplyEndsTheReceptionAfterFiveBytes) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  Fault f;
  f.kind = Fault::Exception;
  f.exceptionCode = 2;
  f.count = 3;
  link.drive.InjectFault(f);
  InterByteTimeout = 1000;
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadNWords(1, 0x1011, 10), 1);
  EXPECT_EQ(RxCount, 5);
  EXPECT_EQ(Bytes(RxFrame, RxFrame + 5), (Bytes{0x01, 0x83, 0x02, 0xC0, 0xF1}));
  // No wait for the 25 bytes a normal reply would have: that would cost an
  // inter-byte time-out (1 s) on each of the three attempts.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
}

TEST(ModbusRtuTest, GapWithinAReplyEndsItOnlyBeyondTheInterByteTimeOut) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  InterByteTimeout = 100;
  link.drive.Objects().SetReg(0x1011, 777);
  Fault f;
  f.kind = Fault::SplitReply;
  f.splitAt = 3;
  f.delayMs = 20;
  link.drive.InjectFault(f);
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_EQ(LastReadValue, 777);
  EXPECT_EQ(CommErrCount.load(), 0);
  f.delayMs = 300;
  link.drive.InjectFault(f);
  AbortRetries = true;
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  AbortRetries = false;
  EXPECT_EQ(RxCount, 3); // the bytes before the gap
  EXPECT_EQ(LastReadValue, 0);
  EXPECT_EQ(CommErrCount.load(), 1);
}

TEST(ModbusRtuTest, ServiceInterfaceAcceptsAnotherRegisterEchoButNotOnFunction6) {
  SimLink link;
  Config.NodeId = 9; // ignored on the service interface
  Config.BaudIndex = 0;
  ActiveNodeId = 9;
  ASSERT_TRUE(link.Open(0));
  EXPECT_EQ(ActiveNodeId.load(), 1);
  EXPECT_EQ(SerialPort.Baud(), 115200u);
  Fault f;
  f.kind = Fault::WrongEcho;
  f.count = 3;
  link.drive.InjectFault(f);
  const uint16_t v = 5;
  EXPECT_EQ(WriteNWords(1, 0x1011, 1, &v), 0);
  EXPECT_EQ(CommErrCount.load(), 0);
  EXPECT_EQ(WriteOneWord(1, 0x1011, &v), 0); // two faults are left
  EXPECT_EQ(CommErrCount.load(), 2);
}

TEST(ModbusRtuTest, BroadcastSucceedsAtOnceWithoutAReply) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  RxCount = 99;
  const uint16_t v = 321;
  EXPECT_EQ(WriteNWords(0, 0x1011, 1, &v), 0);
  EXPECT_EQ(RxCount, 0);
  EXPECT_EQ(WriteOneWord(0, 0x1012, &v), 0);
  ASSERT_TRUE(link.drive.WaitForJournal(2, 500));
  EXPECT_EQ(link.drive.Journal()[0].outcome, sim::Outcome::Broadcast);
  EXPECT_EQ(link.drive.Objects().Reg(0x1011), 321);
  EXPECT_EQ(CommErrCount.load(), 0);
}

// The oscilloscope's switch to the high rate goes on only when its broadcast
// went out.
TEST(ModbusRtuTest, BroadcastThatDoesNotGoOutFails) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  const uint16_t v = 321;
  CommOpenFailed = true;
  EXPECT_EQ(WriteNWords(0, 0x1011, 1, &v), 1);
  EXPECT_EQ(WriteOneWord(0, 0x1011, &v), 1);
  CommOpenFailed = false;
  ASSERT_EQ(DisconnectPort(), 0); // the write itself fails
  EXPECT_EQ(WriteNWords(0, 0x1011, 1, &v), 1);
  EXPECT_EQ(WriteOneWord(0, 0x1011, &v), 1);
  EXPECT_EQ(RxCount, 0);
  EXPECT_EQ(CommErrCount.load(), 4);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(link.drive.Journal().empty());
  ASSERT_EQ(ConnectPort(), 0);
  EXPECT_EQ(WriteNWords(0, 0x1011, 1, &v), 0);
}

TEST(ModbusRtuTest, EchoOfATwoWireLineIsDroppedWhenConfigured) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  link.drive.SetEcho(true);
  link.drive.Objects().SetReg(0x1011, 4321);
  Config.DiscardEcho = 1;
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_EQ(LastReadValue, 4321);
  const uint32_t v = 0xCAFE0001;
  EXPECT_EQ(WriteNWords(1, 0x2202, 2, &v), 0);
  EXPECT_EQ(CommErrCount.load(), 0);
  // Without the option the echo is taken for the reply and refused.
  Config.DiscardEcho = 0;
  EXPECT_EQ(ReadNWords(1, 0x1011, 2), 1);
  EXPECT_EQ(CommErrCount.load(), 3);
}

TEST(ModbusRtuTest, OnlyStoreWaitsTheLongTimeOut) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  link.drive.SetStoreReplyDelay(400); // beyond FirstByteTimeout (150 ms)
  const uint32_t save = 0x65766173, load = 0x64616F6C;
  EXPECT_EQ(WriteNWords(1, 0x2300, 2, &save), 0);
  EXPECT_EQ(link.drive.Stores(), 1);
  // Restore_Parameters and an ordinary register get the normal time-out.
  Fault slow;
  slow.kind = Fault::Delay;
  slow.delayMs = 400;
  slow.firstReg = 0x2302;
  link.drive.InjectFault(slow);
  AbortRetries = true;
  EXPECT_EQ(WriteNWords(1, 0x2302, 2, &load), 1);
  slow.firstReg = 0x1011;
  link.drive.InjectFault(slow);
  const uint16_t v = 1;
  EXPECT_EQ(WriteNWords(1, 0x1011, 1, &v), 1);
  EXPECT_EQ(CommErrCount.load(), 2);
  EXPECT_GE(RespTimeMax.load(), 350);
  EXPECT_LE(RespTimeMin.load(), RespTimeMax.load());
}

TEST(ModbusRtuTest, ResponseTimesSpanTheWaitsSinceTheCountWasZeroed) {
  // A late reply and a silence far apart from a prompt reply, so that a
  // loaded machine's slow prompt reply still falls on its side.
  constexpr int kLateMs = 300, kTimeoutMs = 1000;
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  FirstByteTimeout = kTimeoutMs;
  RespTimeMin = 5000;
  RespTimeMax = 5000;
  Fault late;
  late.kind = Fault::Delay;
  late.delayMs = kLateMs;
  link.drive.InjectFault(late);
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0); // the first request sets both
  EXPECT_GE(RespTimeMin.load(), kLateMs - 5);
  EXPECT_LT(RespTimeMax.load(), 5000);
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_LT(RespTimeMin.load(), kLateMs - 5);
  EXPECT_GE(RespTimeMax.load(), kLateMs - 5);
  // A wait that ends without a byte counts too.
  Fault silent;
  silent.kind = Fault::Silence;
  link.drive.InjectFault(silent);
  AbortRetries = true;
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  AbortRetries = false;
  EXPECT_GE(RespTimeMax.load(), kTimeoutMs);
  // Zeroing the request count starts the statistics anew.
  CommTxCount = 0;
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_LT(RespTimeMax.load(), kTimeoutMs);
  EXPECT_LE(RespTimeMin.load(), RespTimeMax.load());
}

TEST(ModbusRtuTest, NothingIsSentWhileOpeningFailed) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  CommOpenFailed = true;
  FirstByteTimeout = 1000; // what a wait for a reply would cost
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  const uint16_t v = 1;
  EXPECT_EQ(WriteNWords(1, 0x1011, 1, &v), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(1000));
  EXPECT_EQ(CommErrCount.load(), 6);
  EXPECT_EQ(CommTxCount.load(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(link.drive.Journal().empty());
}

TEST(ModbusRtuTest, RequestsBeyondAFrameAreRefusedUnsent) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  uint8_t block[2 * 130] = {};
  EXPECT_EQ(WriteNWords(1, 0x1000, kMaxWriteRegisters + 1, block), 1);
  EXPECT_EQ(ReadNWords(1, 0x1000, kMaxReadRegisters + 1), 1);
  EXPECT_EQ(ReadNWords(1, 0x1000, 0), 1);
  EXPECT_EQ(CommTxCount.load(), 0);
}

// Two threads on the link at once, each checking that it gets its own
// object's value back: a transaction is never torn by the other thread.
TEST(ModbusRtuTest, TwoThreadsNeverSeeEachOthersResults) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  link.drive.Objects().SetReg(0x1011, 1111);
  link.drive.Objects().SetReg(0x1012, 2222);
  std::atomic<int> bad{0};
  auto worker = [&](int reg, int32_t expect, int rounds) {
    for (int i = 0; i < rounds; ++i) {
      if (ReadNWords(1, reg, 1) != 0 || LastReadValue != expect)
        ++bad;
      const uint16_t v = static_cast<uint16_t>(expect);
      if (WriteNWords(1, reg, 1, &v) != 0)
        ++bad;
    }
  };
  std::thread other(worker, 0x1012, 2222, 60);
  worker(0x1011, 1111, 60);
  other.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(CommErrCount.load(), 0);
  EXPECT_EQ(CommTxCount.load(), 240);
}

TEST(ModbusRtuTest, UnlockedCallsServeACallerHoldingTheLock) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  std::lock_guard<std::mutex> hold(CommBusyFlag);
  const uint16_t v = 9;
  EXPECT_EQ(WriteNWordsUnlocked(0, 0x1011, 1, &v), 0);
  // On a pseudo-terminal the reopen would discard bytes the drive has not
  // taken yet; a real line has sent them when the port closes.
  ASSERT_TRUE(link.drive.WaitForJournal(1, 500));
  EXPECT_EQ(DisconnectPort(), 0);
  EXPECT_EQ(ConnectPort(), 0);
  EXPECT_EQ(ReadNWordsUnlocked(1, 0x1011, 1), 0);
  EXPECT_EQ(LastReadValue, 9);
  EXPECT_EQ(WriteOneWordUnlocked(1, 0x1011, &v), 0);
}

TEST(ModbusRtuTest, ProbeTellsAHeldPortFromAMissingOne) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  bool inUse = false;
  EXPECT_TRUE(ProbeComPort(SimLink::kComPort + 1, &inUse));
  EXPECT_TRUE(inUse);
  inUse = true;
  EXPECT_FALSE(ProbeComPort(250, &inUse));
  EXPECT_FALSE(inUse);
}

// --- Modbus TCP -------------------------------------------------------------

TEST(ModbusTcpTest, OneAttemptAndOnlyFunction6CountsAnError) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().SetReg(0x1011, 1234);
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_EQ(LastReadValue, 1234);

  Fault f;
  f.kind = Fault::Exception;
  f.exceptionCode = 2;
  f.count = 3;
  link.drive.InjectFault(f);
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  EXPECT_EQ(LastReadValue, 1234); // kept on Modbus TCP
  const uint16_t v = 1;
  EXPECT_EQ(WriteNWords(1, 0x1011, 1, &v), 1);
  EXPECT_EQ(CommErrCount.load(), 0);
  EXPECT_EQ(WriteOneWord(1, 0x1011, &v), 1);
  EXPECT_EQ(CommErrCount.load(), 1);
  EXPECT_EQ(CommTxCount.load(), 4);
  EXPECT_EQ(link.drive.Journal().size(), 4u);

  // The client cuts function 16 at 120 registers: more is refused unsent.
  uint8_t block[2 * kMaxWriteRegisters] = {};
  EXPECT_EQ(WriteNWords(1, 0x1000, kMaxTcpWriteRegisters + 1, block), 1);
  EXPECT_EQ(link.drive.Journal().size(), 4u);
}

TEST(ModbusTcpTest, LongTimeOutOnlyForTheProgrammingRegisters) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  Fault slow;
  slow.kind = Fault::Delay;
  slow.delayMs = 400; // beyond TcpReplyTimeout (150 ms)
  slow.firstReg = 0x5801;
  link.drive.InjectFault(slow);
  const uint16_t v = 0;
  // Quarlo_Program_Block waits the long time-out on TCP (the drive has no
  // object there and answers with an exception, after the delay).
  const auto t0 = std::chrono::steady_clock::now();
  WriteNWords(1, 0x5801, 1, &v);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(380));
  slow.firstReg = 0x1011;
  link.drive.InjectFault(slow);
  EXPECT_EQ(WriteNWords(1, 0x1011, 1, &v), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The next transaction does not take the late reply for its own.
  link.drive.Objects().SetReg(0x1011, 42);
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  EXPECT_EQ(LastReadValue, 42);
}

TEST(ModbusTcpTest, ClientTimeOutIsTheOneInForce) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  Fault slow;
  slow.kind = Fault::Delay;
  slow.delayMs = 300;
  slow.firstReg = 0x1011;
  link.drive.InjectFault(slow);
  TCPModBus.TimeOut = 1000;
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 0);
  TCPModBus.TimeOut = 50; // as the network scan sets it
  link.drive.InjectFault(slow);
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  // Raised for a programming register, and put back.
  slow.firstReg = 0x5801;
  link.drive.InjectFault(slow);
  const uint16_t v = 0;
  const auto t0 = std::chrono::steady_clock::now();
  WriteOneWord(1, 0x5801, &v);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(280));
  EXPECT_EQ(TCPModBus.TimeOut, 50);
  slow.firstReg = 0x2302; // Restore_Parameters is not one of them
  link.drive.InjectFault(slow);
  const uint32_t load = 0x64616F6C;
  EXPECT_EQ(WriteNWords(1, 0x2302, 2, &load), 1);
  EXPECT_EQ(TCPModBus.TimeOut, 50);
}

// A reply cut short leaves nothing behind: the next transactions get their
// replies over one new connection.
TEST(ModbusTcpTest, ReplyCutShortIsDroppedWithItsConnection) {
  SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().SetReg(0x1011, 1234);
  Fault f;
  f.kind = Fault::ShortReply;
  f.cut = 2;
  link.drive.InjectFault(f);
  EXPECT_EQ(ReadNWords(1, 0x1011, 1), 1);
  link.drive.ClearJournal();
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0) << i;
    EXPECT_EQ(LastReadValue, 1234);
  }
  EXPECT_TRUE(TCPModBus.Connected());
  const auto journal = link.drive.Journal();
  ASSERT_EQ(journal.size(), 3u);
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(journal[static_cast<size_t>(i)].transactionId, i + 1);
  EXPECT_EQ(CommErrCount.load(), 0);
}

TEST(ModbusTcpTest, ConnectToAPortWhereNothingListensFails) {
  SimLink link;
  Config.Interface = 2;
  SetFieldText(Config.IpAddress, "127.0.0.1");
  Config.TcpPort = 1;
  EXPECT_TRUE(OpenCommunication());
  EXPECT_EQ(LastCommOpenResult(), CommOpenResult::ComPort);
  EXPECT_FALSE(SerialOpen.load());
}

} // namespace
} // namespace tavrin
