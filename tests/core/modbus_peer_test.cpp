// The Modbus framing against a server this project did not write
// (libmodbus), over a pseudo-terminal and over TCP on 127.0.0.1.
#include "link/comm.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <modbus/modbus.h>

#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tavrin {
namespace {

// Two pseudo-terminals whose masters a thread joins, so that two programs can
// each open a slave as their serial port.
class PtyBridge {
public:
  // The thread starts last, once both masters are open and both slaves are raw, because Run uses
  // master_ without a lock.
  PtyBridge() {
    for (int i = 0; i < 2; ++i) {
      master_[i] = posix_openpt(O_RDWR | O_NOCTTY);
      if (master_[i] < 0 || grantpt(master_[i]) != 0 || unlockpt(master_[i]) != 0)
        std::abort();
      path_[i] = ptsname(master_[i]);
      // Held open so that the master never reads EIO while no one has the
      // slave open.
      hold_[i] = open(path_[i].c_str(), O_RDWR | O_NOCTTY);
      termios t{};
      tcgetattr(hold_[i], &t);
      // Raw mode turns off echo and newline translation in the terminal layer; with them, binary
      // Modbus bytes would be altered or sent back to their writer.
      cfmakeraw(&t);
      tcsetattr(hold_[i], TCSANOW, &t);
    }
    thread_ = std::thread([this] { Run(); });
  }
  // Join comes before the closes so that Run never polls or reads a descriptor that is already
  // closed.
  ~PtyBridge() {
    stop_ = true;
    thread_.join();
    for (int i = 0; i < 2; ++i) {
      close(hold_[i]);
      close(master_[i]);
    }
  }
  const std::string &path(int i) const { return path_[i]; }

private:
  void Run() {
    while (!stop_) {
      pollfd p[2] = {{master_[0], POLLIN, 0}, {master_[1], POLLIN, 0}};
      // The 10 ms limit lets an idle bridge notice stop_; a time-out and a failed poll both just
      // go round again.
      if (poll(p, 2, 10) <= 0)
        continue;
      for (int i = 0; i < 2; ++i) {
        if (!(p[i].revents & POLLIN))
          continue;
        uint8_t buf[512];
        const ssize_t n = read(master_[i], buf, sizeof buf);
        // Whatever arrives on one master goes to the other, 1 - i. A partial write aborts the test
        // program instead of silently losing part of a frame.
        if (n > 0 && write(master_[1 - i], buf, static_cast<size_t>(n)) != n)
          std::abort();
      }
    }
  }
  int master_[2] = {-1, -1};
  int hold_[2] = {-1, -1};
  std::string path_[2];
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A libmodbus server answering for slave 1 from holding registers
// 0x1000-0x2FFF (others get exception 2), in a thread. The test reads and
// sets the registers under the same lock as the server's replies.
class LibmodbusServer {
public:
  static constexpr int kFirst = 0x1000;
  static constexpr int kCount = 0x2000;

  // Shutting down the listening socket wakes a thread still waiting in accept. The context and the
  // map are freed only after the join, since Serve uses both. The null and -1 checks cover a
  // server that was never started or only partly started.
  ~LibmodbusServer() {
    stop_ = true;
    if (listen_ >= 0)
      shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable())
      thread_.join();
    if (listen_ >= 0)
      close(listen_);
    if (ctx_) {
      modbus_close(ctx_);
      modbus_free(ctx_);
    }
    if (map_)
      modbus_mapping_free(map_);
  }

  void StartRtu(const std::string &device) {
    tcp_ = false;
    ctx_ = modbus_new_rtu(device.c_str(), 115200, 'N', 8, 1);
    ASSERT_NE(ctx_, nullptr);
    modbus_set_slave(ctx_, 1);
    ASSERT_EQ(modbus_connect(ctx_), 0);
    // A wait for a request ends after 20 ms with ETIMEDOUT, so Serve can look at stop_ while the
    // line is quiet.
    modbus_set_indication_timeout(ctx_, 0, 20000);
    MakeMap();
    thread_ = std::thread([this] { Serve(); });
  }

  // Returns the port it listens on.
  int StartTcp() {
    tcp_ = true;
    // Port 0 lets the system choose a free port, which getsockname reads back below.
    ctx_ = modbus_new_tcp("127.0.0.1", 0);
    map_ = nullptr;
    if (!ctx_)
      return -1;
    listen_ = modbus_tcp_listen(ctx_, 1);
    if (listen_ < 0)
      return -1;
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(listen_, reinterpret_cast<sockaddr *>(&a), &len);
    MakeMap();
    // The socket is already listening here, so a client may connect as soon as the port is
    // returned, even before this thread reaches accept.
    thread_ = std::thread([this] {
      int s = listen_;
      if (modbus_tcp_accept(ctx_, &s) < 0)
        return;
      Serve();
    });
    return ntohs(a.sin_port);
  }

  // Takes the protocol address, which must lie from kFirst to kFirst + kCount - 1: 0x1011 is entry
  // 0x11 of the table.
  uint16_t Reg(int reg) {
    std::lock_guard lock(mapLock_);
    return map_->tab_registers[reg - kFirst];
  }
  void SetReg(int reg, uint16_t value) {
    std::lock_guard lock(mapLock_);
    map_->tab_registers[reg - kFirst] = value;
  }

private:
  void MakeMap() {
    map_ = modbus_mapping_new_start_address(0, 0, 0, 0, kFirst, kCount, 0, 0);
    ASSERT_NE(map_, nullptr);
  }
  void Serve() {
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    while (!stop_) {
      // On TCP no indication time-out is set, so this blocks until a request comes or the client
      // disconnects. On RTU an error such as a damaged frame only leads to the next receive.
      const int rc = modbus_receive(ctx_, query);
      if (rc > 0) {
        std::lock_guard lock(mapLock_);
        modbus_reply(ctx_, query, rc, map_);
      } else if (rc < 0 && errno != ETIMEDOUT && modbus_get_socket(ctx_) >= 0 && tcp_) {
        return; // the TCP client went away
      }
    }
  }

  modbus_t *ctx_ = nullptr;
  modbus_mapping_t *map_ = nullptr;
  int listen_ = -1;
  bool tcp_ = false; // set before the thread starts
  std::mutex mapLock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class ModbusPeerTest : public ::testing::TestWithParam<int> {
protected:
  // The settings are saved before DefaultSettings overwrites them, and the server runs before the
  // link is opened. OpenCommunication returns true on failure.
  void SetUp() override {
    saved_ = Config;
    DefaultSettings();
    Config.CommLog = 0;
    Config.NodeId = 1;
    ActiveNodeId = 1;
    CommErrCount = 0;
    CommTxCount = 0;
    Config.Interface = GetParam();
    if (GetParam() == 1) {
      // Port 17 is the number in the environment variable that port_ sets, so the code under test
      // opens one end of the bridge and the server the other.
      Config.ComPort = 17;
      server_.StartRtu(bridge_.path(0));
    } else {
      SetFieldText(Config.IpAddress, "127.0.0.1");
      Config.TcpPort = server_.StartTcp();
      ASSERT_GT(Config.TcpPort, 0);
    }
    ASSERT_FALSE(OpenCommunication());
  }
  void TearDown() override {
    CloseCommunication(false);
    Config = saved_;
  }

  // Declaration order matters: port_ needs the bridge's path, and the server, destroyed first,
  // stops using its terminal before the bridge closes.
  PtyBridge bridge_;
  test::ScopedEnv port_{"TAVRIN_SERIAL_PORT_17", bridge_.path(1)};
  LibmodbusServer server_;
  Struct_CONFIG saved_{};
};

TEST_P(ModbusPeerTest, ValuesAndBlocksCrossInTheAgreedByteAndWordOrder) {
  const uint32_t v32 = 0x12345678;
  ASSERT_EQ(WriteNWords(1, 0x2202, 2, &v32), 0);
  EXPECT_EQ(server_.Reg(0x2202), 0x1234);
  EXPECT_EQ(server_.Reg(0x2203), 0x5678);

  SetObjValue(Row::Max_Current, 1000); // one register
  ASSERT_FALSE(WriteDriveObj(Row::Max_Current));
  EXPECT_EQ(server_.Reg(0x1011), 1000);

  const uint16_t one = 0xBEEF;
  ASSERT_EQ(WriteOneWord(1, 0x1500, &one), 0);
  EXPECT_EQ(server_.Reg(0x1500), 0xBEEF);

  // Three registers or more are passed as bytes in wire order, unlike the one- and two-register
  // values above, which are host integers: bytes 1 and 2 become 0x0102.
  uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  ASSERT_EQ(WriteNWords(1, 0x1600, 3, block), 0);
  EXPECT_EQ(server_.Reg(0x1600), 0x0102);
  EXPECT_EQ(server_.Reg(0x1602), 0x0506);

  server_.SetReg(0x1700, 0xFEDC);
  server_.SetReg(0x1701, 0xBA98);
  ASSERT_EQ(ReadNWords(1, 0x1700, 1), 0);
  // A single register is not sign-extended: 0xFEDC reads as 65244, not as a negative number.
  EXPECT_EQ(LastReadValue, 0xFEDC);
  ASSERT_EQ(ReadNWords(1, 0x1700, 2), 0);
  EXPECT_EQ(static_cast<uint32_t>(LastReadValue), 0xFEDCBA98u);
  ASSERT_EQ(ReadNWords(1, 0x1600, 3), 0);
  EXPECT_EQ(std::memcmp(BlockBuffer, block, 6), 0);
  // The largest read and write.
  ASSERT_EQ(ReadNWords(1, 0x1000, kMaxReadRegisters), 0);
  uint8_t big[2 * kMaxTcpWriteRegisters] = {};
  // The last byte is the low half of the last register, so reading 0x0077 there shows that the
  // whole block arrived.
  big[2 * kMaxTcpWriteRegisters - 1] = 0x77;
  ASSERT_EQ(WriteNWords(1, 0x1800, kMaxTcpWriteRegisters, big), 0);
  EXPECT_EQ(server_.Reg(0x1800 + kMaxTcpWriteRegisters - 1), 0x0077);
  EXPECT_EQ(CommErrCount.load(), 0);
}

TEST_P(ModbusPeerTest, ExceptionReplyFailsTheRead) {
  LastReadValue = 0x1111;
  EXPECT_EQ(ReadNWords(1, 0x0100, 1), 1); // outside the server's registers
  if (GetParam() == 1) {
    EXPECT_EQ(CommErrCount.load(), 3); // every attempt answered with 83 02
    // The five bytes are address, function 0x03 with its top bit set (0x83), exception code and
    // two CRC bytes.
    EXPECT_EQ(RxCount, 5);
    EXPECT_EQ(RxFrame[1], 0x83);
    EXPECT_EQ(LastReadValue, 0);
  } else {
    EXPECT_EQ(CommErrCount.load(), 0); // one attempt, no error counted
    EXPECT_EQ(LastReadValue, 0x1111);
  }
  const uint16_t v = 1;
  EXPECT_EQ(WriteOneWord(1, 0x0100, &v), 1);
}

// The parameter is the value for Config.Interface: 1 runs each test over the bridge, 2 over TCP.
INSTANTIATE_TEST_SUITE_P(RtuAndTcp, ModbusPeerTest, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "Rtu" : "Tcp"; });

} // namespace
} // namespace tavrin
