// Modbus link figures: transactions per second and CPU time per transaction
// for a two-register read (function 3) and a two-register write (function
// 16), over Modbus RTU on a pseudo-terminal and Modbus TCP on 127.0.0.1,
// against the simulated drive. The same work is then done by libmodbus's
// client against the same drive, and the ratios (ours / libmodbus) printed.
//
// CPU is given twice: for the whole process (the simulated drive's server
// threads run in this process too) and for the client's thread alone, which
// is the fair comparison of the two clients.
//
// Usage: bench_modbus_link [rtu-count [tcp-count [rounds]]]
//   defaults 2000, 10000, 1; with several rounds the best round is kept.
#include "bench/clocks.h"
#include "link/comm.h"
#include "link/comm_port.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "sim/sim_drive.h"

#include <modbus.h>


#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kComPort = 19; // TAVRIN_SERIAL_PORT_19 points at the pty
constexpr int kNode = 1;
constexpr int kReg = 0x1019; // Profile_Acceleration, two registers
// These operations run before the clocks are read; their results are ignored and they are not in
// the count.
constexpr int kWarmUp = 50;

// Totals of one measured run. A default-made object, with count 0, stands for a case that has not
// run, and the derived figures then give 0 instead of dividing by zero.
struct Figures {
  long count = 0;
  long failures = 0;
  double wall = 0, processCpu = 0, threadCpu = 0;
  double Rate() const { return wall > 0 ? double(count) / wall : 0; }
  double ProcessUs() const { return count ? processCpu * 1e6 / double(count) : 0; }
  double ThreadUs() const { return count ? threadCpu * 1e6 / double(count) : 0; }
};

// Runs `op` (true: success) kWarmUp times, then `count` times under the clocks.
Figures Measure(long count, const std::function<bool(long)> &op) {
  for (long i = 0; i < kWarmUp; ++i)
    op(i);
  Figures f;
  f.count = count;
  const double w0 = WallSeconds(), p0 = ProcessCpuSeconds(),
               t0 = ThreadCpuSeconds();
  // The index starts again at 0 after the warm-up, so the first measured write sends ValueFor(0).
  // A failed operation stays in the count, and its time stays in the totals.
  for (long i = 0; i < count; ++i)
    if (!op(i))
      ++f.failures;
  f.wall = WallSeconds() - w0;
  f.processCpu = ProcessCpuSeconds() - p0;
  f.threadCpu = ThreadCpuSeconds() - t0;
  return f;
}

Figures Best(const Figures &a, const Figures &b) {
  // Count 0 marks the empty starting value of a row, so the first round is taken as it is; later
  // rounds replace it only with a higher rate.
  if (a.count == 0)
    return b;
  return b.Rate() > a.Rate() ? b : a;
}

// Runs from 100000 to 149999 and then starts over: i = 50000 gives 100000 again. All these values
// need more than 16 bits, so both registers carry data.
int32_t ValueFor(long i) { return int32_t(100000 + i % 50000); }

// --- Our link -----------------------------------------------------------------

bool OpenOurs(bool tcp, const std::string &ptyPath, int port) {
  // Comes first because it resets the settings that the lines below then change. The flags and
  // counters are cleared as well, so a previous session leaves nothing behind for this one.
  DefaultSettings();
  Config.CommLog = 0;
  Config.NodeId = kNode;
  Config.DiscardEcho = 0;
  ActiveNodeId = kNode;
  AbortRetries = false;
  CommOpenFailed = false;
  CommErrCount = 0;
  CommTxCount = 0;
  if (tcp) {
    Config.Interface = 2;
    SetFieldText(Config.IpAddress, "127.0.0.1");
    Config.TcpPort = port;
  } else {
    Config.Interface = 1;
    Config.BaudIndex = 4; // 115200
    Config.ComPort = kComPort;
    // The variable maps the port number to the pseudo-terminal and has to be in place before
    // OpenCommunication looks for the port.
    setenv(("TAVRIN_SERIAL_PORT_" + std::to_string(kComPort)).c_str(), ptyPath.c_str(), 1);
  }
  // OpenCommunication returns true on failure, hence the negation: callers get true for an open
  // link.
  return !OpenCommunication();
}

Figures OursRead(long count) {
  return Measure(count, [](long) { return ReadNWords(kNode, kReg, 2) == 0; });
}

Figures OursWrite(long count) {
  return Measure(count, [](long i) {
    const int32_t v = ValueFor(i);
    return WriteNWords(kNode, kReg, 2, &v) == 0;
  });
}

// --- libmodbus ----------------------------------------------------------------

modbus_t *OpenTheirs(bool tcp, const std::string &ptyPath, int port) {
  modbus_t *ctx = tcp ? modbus_new_tcp("127.0.0.1", port)
                      : modbus_new_rtu(ptyPath.c_str(), 115200, 'N', 8, 1);
  if (!ctx)
    return nullptr;
  modbus_set_slave(ctx, kNode);
  if (modbus_connect(ctx) != 0) {
    // The error text is taken before modbus_free, as errno may change there. The null result
    // leaves the caller nothing to free.
    std::fprintf(stderr, "libmodbus connect: %s\n", modbus_strerror(errno));
    modbus_free(ctx);
    return nullptr;
  }
  return ctx;
}

void CloseTheirs(modbus_t *ctx) {
  if (!ctx)
    return;
  modbus_close(ctx);
  modbus_free(ctx);
}

Figures TheirsRead(modbus_t *ctx, long count) {
  return Measure(count, [ctx](long) {
    uint16_t regs[2];
    // libmodbus returns the number of registers read, or -1 on error, so 2 means success here,
    // unlike the 0 of our link.
    return modbus_read_registers(ctx, kReg, 2, regs) == 2;
  });
}

Figures TheirsWrite(modbus_t *ctx, long count) {
  return Measure(count, [ctx](long i) {
    const uint32_t v = uint32_t(ValueFor(i));
    // High word first, as CheckAgreement expects: 100000 is 0x000186A0 and goes out as 0x0001,
    // 0x86A0.
    const uint16_t regs[2] = {uint16_t(v >> 16), uint16_t(v)};
    return modbus_write_registers(ctx, kReg, 2, regs) == 2;
  });
}

// --- Checks ---------------------------------------------------------------------

// Both clients must see the value the other wrote, high word first.
bool CheckAgreement(bool tcp, const std::string &ptyPath, int port) {
  const int32_t value = 0x12345678;
  bool ok = OpenOurs(tcp, ptyPath, port) && WriteNWords(kNode, kReg, 2, &value) == 0;
  // Our link lets go of the port before libmodbus opens it, since the serial port is opened
  // exclusively; the same holds in the other direction below.
  CloseCommunication(true);
  modbus_t *ctx = ok ? OpenTheirs(tcp, ptyPath, port) : nullptr;
  uint16_t regs[2] = {};
  // A failure of the first step is carried on by the null ctx, which makes ok false here.
  ok = ctx && modbus_read_registers(ctx, kReg, 2, regs) == 2 && regs[0] == 0x1234 &&
       regs[1] == 0x5678;
  // A different value from the first, so that reading it back proves this write arrived: the two
  // words must come back as 0x01020304.
  const uint16_t back[2] = {0x0102, 0x0304};
  ok = ok && modbus_write_registers(ctx, kReg, 2, back) == 2;
  CloseTheirs(ctx);
  ok = ok && OpenOurs(tcp, ptyPath, port) && ReadNWords(kNode, kReg, 2) == 0 &&
       LastReadValue == 0x01020304;
  CloseCommunication(true);
  return ok;
}

// --- Report ---------------------------------------------------------------------

struct Row {
  const char *face;
  const char *op;
  Figures ours, theirs;
};

void PrintFigures(const char *who, const Figures &f) {
  std::printf("  %-10s %7ld tx %7.3f s %10.0f tx/s  CPU/tx process %8.1f us  client thread %8.1f us%s\n",
              who, f.count, f.wall, f.Rate(), f.ProcessUs(), f.ThreadUs(),
              f.failures ? "  (FAILURES)" : "");
  if (f.failures)
    std::printf("             %ld failed transactions\n", f.failures);
}

// Gives 0 when there is no figure to divide by, as when libmodbus did not connect.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

} // namespace

int main(int argc, char **argv) {
  // Text that is no number reads as 0 and is raised to 1, so a measured run has at least one
  // transaction.
  const long rtuCount = argc > 1 ? std::max(1L, std::atol(argv[1])) : 2000;
  const long tcpCount = argc > 2 ? std::max(1L, std::atol(argv[2])) : 10000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;

  sim::SimDrive drive(kNode);
  const std::string ptyPath = drive.StartRtu();
  const int port = drive.StartTcp(0);
  if (ptyPath.empty() || port <= 0) {
    std::fprintf(stderr, "the simulated drive did not start\n");
    return 1;
  }
  SetCommMessageSink([](const std::string &text, const std::string &) {
    std::fprintf(stderr, "link: %s\n", text.c_str());
  });

  std::printf("Modbus link: 2-register read (3) and write (16) of register 0x%04X, node %d\n", kReg,
              kNode);
  std::printf("RTU on %s at 115200 (reply pause %d ms), TCP on 127.0.0.1:%d\n\n", ptyPath.c_str(),
              ReplyPauseTable[4], port);

  // A disagreement does not stop the measurements, but it makes the exit status 1.
  bool agreed = true;
  for (bool tcp : {false, true})
    if (!CheckAgreement(tcp, ptyPath, port)) {
      std::printf("%s: the two clients disagree on the register values\n", tcp ? "TCP" : "RTU");
      agreed = false;
    }

  // Each case: our link, then libmodbus, each opening and closing its own
  // port (the serial port is opened exclusively), best of the rounds.
  Row rows[4] = {{"RTU", "read", {}, {}},
                 {"RTU", "write", {}, {}},
                 {"TCP", "read", {}, {}},
                 {"TCP", "write", {}, {}}};
  for (int round = 0; round < rounds; ++round) {
    for (int k = 0; k < 4; ++k) {
      // Must match the order of the rows above: k = 0 and 1 are RTU, 2 and 3 are TCP, and odd k
      // are writes. So k = 3 is the TCP write.
      const bool tcp = k >= 2, write = k % 2 == 1;
      const long count = tcp ? tcpCount : rtuCount;
      Row &r = rows[k];
      // The drive's journal is emptied before each client's turn, so both start from the same
      // state.
      drive.ClearJournal();
      if (OpenOurs(tcp, ptyPath, port))
        r.ours = Best(r.ours, write ? OursWrite(count) : OursRead(count));
      else
        std::printf("%s: our link did not open\n", r.face);
      CloseCommunication(true);
      drive.ClearJournal();
      if (modbus_t *ctx = OpenTheirs(tcp, ptyPath, port)) {
        r.theirs = Best(r.theirs, write ? TheirsWrite(ctx, count) : TheirsRead(ctx, count));
        CloseTheirs(ctx);
      } else {
        std::printf("%s: libmodbus did not connect\n", r.face);
      }
    }
  }

  // Where our RTU read's time goes: the pause after each reply alone, and the
  // same request and reply through the link's byte path without the pause.
  Figures pause, bytePath;
  if (OpenOurs(false, ptyPath, port)) {
    // The pause is a plain wait, so at most 1000 repeats are made: with the default count of 2000
    // this gives n = 1000.
    const long n = std::min(rtuCount, 1000L);
    pause = Measure(n, [](long) {
      // Index 4 is the BaudIndex that OpenOurs sets for RTU, so this is the pause belonging to
      // 115200.
      LinkPortDelay(ReplyPauseTable[4]);
      return true;
    });
    bytePath = Measure(rtuCount, [](long) {
      // TxFrame and the port are shared by the link's users, so the lock is held from building the
      // request to the last reply byte.
      std::lock_guard<std::mutex> lock(CommBusyFlag);
      TxFrame[0] = kNode;
      TxFrame[1] = 3;
      // Register 0x1019 goes out as 0x10, 0x19, followed by the register count 0x00, 0x02.
      TxFrame[2] = uint8_t(kReg >> 8);
      TxFrame[3] = uint8_t(kReg);
      TxFrame[4] = 0;
      TxFrame[5] = 2;
      const uint16_t crc = ModbusCrc16(TxFrame, 6);
      // Modbus RTU sends the CRC low byte first, unlike the register fields.
      TxFrame[6] = uint8_t(crc);
      TxFrame[7] = uint8_t(crc >> 8);
      SerialSend(8);
      // The reply has 9 bytes: node, function, byte count, 4 data bytes and 2 of CRC. The first
      // byte gets its own timeout, since it includes the drive's time to answer.
      for (int i = 0; i < 9; ++i)
        if (SerialReadByte(i == 0 ? FirstByteTimeout.load() : InterByteTimeout.load()) < 0)
          return false;
      return true;
    });
  }
  CloseCommunication(true);

  for (const Row &r : rows) {
    std::printf("%s %s\n", r.face, r.op);
    PrintFigures("ours", r.ours);
    PrintFigures("libmodbus", r.theirs);
    std::printf("  ratio ours/libmodbus: rate %.3f, CPU/tx process %.3f, client thread %.3f\n\n",
                Ratio(r.ours.Rate(), r.theirs.Rate()), Ratio(r.ours.ProcessUs(), r.theirs.ProcessUs()),
                Ratio(r.ours.ThreadUs(), r.theirs.ThreadUs()));
  }

  std::printf("%-4s %-5s | %10s %10s %6s | %9s %9s %6s | %9s %9s %6s\n", "face", "op", "ours tx/s",
              "lmb tx/s", "ratio", "ours proc", "lmb proc", "ratio", "ours thr", "lmb thr", "ratio");
  for (const Row &r : rows)
    std::printf("%-4s %-5s | %10.0f %10.0f %6.3f | %9.1f %9.1f %6.3f | %9.1f %9.1f %6.3f\n", r.face,
                r.op, r.ours.Rate(), r.theirs.Rate(), Ratio(r.ours.Rate(), r.theirs.Rate()),
                r.ours.ProcessUs(), r.theirs.ProcessUs(), Ratio(r.ours.ProcessUs(), r.theirs.ProcessUs()),
                r.ours.ThreadUs(), r.theirs.ThreadUs(), Ratio(r.ours.ThreadUs(), r.theirs.ThreadUs()));
  std::printf("(CPU in us per transaction; proc = whole process incl. the simulated drive)\n\n");
  std::printf("RTU read, where the time goes\n");
  std::printf("  reply pause alone    %8.1f us wall, client thread CPU %8.1f us\n",
              pause.count ? pause.wall * 1e6 / double(pause.count) : 0.0, pause.ThreadUs());
  std::printf("  byte path, no pause  %8.1f us wall, client thread CPU %8.1f us%s\n",
              bytePath.count ? bytePath.wall * 1e6 / double(bytePath.count) : 0.0,
              bytePath.ThreadUs(), bytePath.failures ? "  (FAILURES)" : "");
  // The time per read is the inverse of the rate: 500 tx/s would print as 2000 us. rows[0] is the
  // RTU read.
  std::printf("  libmodbus read       %8.1f us wall, client thread CPU %8.1f us\n",
              rows[0].theirs.Rate() > 0 ? 1e6 / rows[0].theirs.Rate() : 0.0, rows[0].theirs.ThreadUs());

  drive.Stop();
  bool failed = !agreed;
  // Failed transactions in the kept rounds of either client also make the exit status 1.
  for (const Row &r : rows)
    failed = failed || r.ours.failures || r.theirs.failures;
  return failed ? 1 : 0;
}
