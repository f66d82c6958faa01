// The simulated drive itself, driven with raw Modbus frames built here: RTU
// over its pseudo-terminal, Modbus TCP on 127.0.0.1, the object store's
// layout, the drive's commands, faults and the journal.

#include "app/coherence.h"
#include "common/model_adaptation.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/identity.h"
#include "sim/sim_bus.h"
#include "sim/sim_drive.h"
#include "sim/sim_options.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace tavrin {
namespace {

using Bytes = std::vector<uint8_t>;
using sim::Fault;
using sim::Outcome;
using Clock = std::chrono::steady_clock;

// Appends the CRC low byte first, as Modbus RTU requires, although the register values inside a
// frame go high byte first.
Bytes WithCrc(Bytes frame) {
  const uint16_t crc = sim::Crc16(frame.data(), frame.size());
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  return frame;
}

// Uses the steady clock, so a change of the system time cannot distort a measured delay. The
// result is cut down to whole milliseconds.
int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Reads from fd until `n` bytes came or `timeoutMs` passed since the last byte.
Bytes ReadFd(int fd, size_t n, int timeoutMs) {
  // The time-out restarts with each chunk received. On a time-out, end of file or error the bytes
  // so far are returned, so callers see a missing reply as a short or empty result and not as a
  // separate error.
  Bytes out;
  while (out.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
      break;
    uint8_t buf[512];
    // Never asks for more than is still wanted, so surplus bytes stay queued for the next read.
    // Tests that read a split reply in two parts depend on this.
    const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
    if (r <= 0)
      break;
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

// The client's end of the line: the pty slave in raw mode.
class PtyPeer {
public:
  // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw mode is
  // needed because the terminal layer would otherwise echo, translate or act on some of the binary
  // frame bytes.
  explicit PtyPeer(const std::string &path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
      ::cfmakeraw(&t);
      ::tcsetattr(fd_, TCSANOW, &t);
    }
  }
  ~PtyPeer() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const Bytes &b) { ASSERT_EQ(::write(fd_, b.data(), b.size()), ssize_t(b.size())); }
  Bytes Read(size_t n, int timeoutMs = 1000) { return ReadFd(fd_, n, timeoutMs); }
  // A pseudo-terminal has no real bit rate, but the setting is stored in its terminal attributes,
  // where the simulated bus can compare it with each drive's speed.
  void SetSpeed(speed_t speed) {
    termios t{};
    ASSERT_EQ(::tcgetattr(fd_, &t), 0);
    ::cfsetispeed(&t, speed);
    ::cfsetospeed(&t, speed);
    ASSERT_EQ(::tcsetattr(fd_, TCSANOW, &t), 0);
  }
  // Sends and then waits for up to n bytes. The caller gives the exact reply length, so a good
  // reply returns at once and only a missing one costs the whole time-out.
  Bytes Ask(const Bytes &req, size_t n, int timeoutMs = 1000) {
    Send(req);
    return Read(n, timeoutMs);
  }

private:
  int fd_ = -1;
};

class TcpPeer {
public:
  // A refused connection leaves fd_ at -1, which ok() reports, so a test can also check that
  // nobody listens at an address.
  explicit TcpPeer(int port, const char *address = "127.0.0.1") {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~TcpPeer() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  void Send(const Bytes &b) { ASSERT_EQ(::send(fd_, b.data(), b.size(), 0), ssize_t(b.size())); }
  Bytes Read(size_t n, int timeoutMs = 1000) { return ReadFd(fd_, n, timeoutMs); }
  Bytes Ask(const Bytes &req, size_t n) {
    Send(req);
    return Read(n);
  }
  // True when the server has closed the connection.
  bool Closed(int timeoutMs = 1000) {
    // An orderly close makes the socket readable with a receive of zero bytes. A time-out, or a
    // byte that is still waiting, counts as not closed, and such a byte is consumed.
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
      return false;
    uint8_t b;
    return ::recv(fd_, &b, 1, 0) == 0;
  }

private:
  int fd_ = -1;
};

// --- Object store ----------------------------------------------------------------

TEST(SimCrc, KnownFrame) {
  const Bytes f = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
  // The CRC of this frame is 0x0A84, appended as 84 0A.
  EXPECT_EQ(WithCrc(f), (Bytes{0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}));
}

// Registers, rows and index/subindex pairs are three ways to the same value, so each write here is
// read back by another way than the one it was made through.
TEST(SimObjectStore, RegisterLayoutAndIndexLookupShareStorage) {
  sim::ObjectStore s;
  // Profile_Velocity (row 22, 0x6081.0, reg 0x1017, 4 bytes, default 20000).
  EXPECT_EQ(s.Regs(0x1017, 2), (std::vector<uint16_t>{0x0000, 0x4E20}));
  s.SetRegs(0x1017, {0x1234, 0x5678});
  // The first register holds the high word, so 0x1234 and 0x5678 form 0x12345678. Access by index
  // returns the same value as little-endian bytes, 78 56 34 12.
  EXPECT_EQ(s.Get(Row::Profile_Velocity), 0x12345678u);
  EXPECT_EQ(s.Get(0x6081, 0), 0x12345678u);
  uint8_t le[4];
  ASSERT_TRUE(s.Read(0x6081, 0, le, 4));
  EXPECT_EQ(Bytes(le, le + 4), (Bytes{0x78, 0x56, 0x34, 0x12}));

  // Size 2 and Size 1 objects sit in the low bits of one register.
  EXPECT_EQ(s.Reg(0x1011), 1000); // Max_Current
  // The value is cut to the object's size: of 0x1FF only 0xFF remains.
  s.Set(Row::Direct_CMD_Par1, 0x1FF); // Size 1
  EXPECT_EQ(s.Reg(0x4101), 0xFF);

  // A block: memory order, byte 0 in the high half of the first register.
  Bytes block(64);
  for (size_t i = 0; i < block.size(); ++i)
    block[i] = static_cast<uint8_t>(i + 1);
  // Blocks are not swapped like numbers. Bytes 1 and 2 form register 0x0102, so the bytes go over
  // Modbus in memory order.
  s.SetBytes(Row::Store_Data_Buffer, block); // reg 0x4040
  EXPECT_EQ(s.Regs(0x4040, 2), (std::vector<uint16_t>{0x0102, 0x0304}));
  EXPECT_EQ(s.GetBytes(Row::Store_Data_Buffer), block);

  // No register: kept by index and subindex (row 26, I8, default -3).
  EXPECT_EQ(s.Get(Row::DS402_InterpolationTimePeriodTI), 0xFDu);
  EXPECT_EQ(s.Size(0x60C2, 2), 1);
  const uint8_t four[4] = {0x07, 0xAA, 0xBB, 0xCC}; // 4 bytes into a 1-byte object
  // A longer write into a small number is accepted and keeps just its first, lowest byte, 0x07. A
  // block, in contrast, refuses every size but its own.
  EXPECT_TRUE(s.Write(0x60C2, 2, four, 4));
  EXPECT_EQ(s.Get(Row::DS402_InterpolationTimePeriodTI), 0x07u);
  EXPECT_FALSE(s.Write(0x4040, 0, four, 4)); // a block takes its full size only
  // An unknown object gives -1 as its size and an empty optional as its value, so it cannot be
  // mistaken for an object holding zero.
  EXPECT_EQ(s.Size(0x1234, 0), -1);
  EXPECT_FALSE(s.Get(0x1234, 0).has_value());

  // A row without a register that repeats an earlier row's pair is that object.
  s.Set(Row::Velocity_Actual_Value, 0xCAFE0001); // reg 0x1009
  // Both rows name the same index and subindex, so a value set through the row with a register is
  // read through the one without. Lookup by name still returns the row that was asked for.
  EXPECT_EQ(s.Get(Row::DS402_VelocityActualValue), 0xCAFE0001u);
  EXPECT_EQ(sim::ObjectStore::FindRowByName("DS402_VelocityActualValue"),
            Row::DS402_VelocityActualValue);
}

// Two 32-bit objects share a register in the object table, and the store reproduces this overlap
// instead of giving each object storage of its own.
TEST(SimObjectStore, OverlappingRegistersFollowTheTable) {
  sim::ObjectStore s;
  // Profile_Acceleration (0x1019-0x101A) and Profile_Deceleration
  // (0x101A-0x101B), both 100: the later row's default owns 0x101A.
  EXPECT_EQ(s.Regs(0x1019, 3), (std::vector<uint16_t>{0, 0, 100}));
  // Acceleration's default put 100 into 0x101A as its low word. Deceleration's default then wrote
  // its high word, 0, to the same register, so acceleration reads 0.
  EXPECT_EQ(s.Get(Row::Profile_Acceleration), 0u);
  EXPECT_EQ(s.Get(Row::Profile_Deceleration), 100u);
  // Writing the first also changes the second.
  s.Set(Row::Profile_Acceleration, 0x00070008);
  // Acceleration's low word 0x0008 is now deceleration's high word. With deceleration's own low
  // word 100, or 0x0064, that makes 0x00080064.
  EXPECT_EQ(s.Get(Row::Profile_Deceleration), 0x00080064u);
  EXPECT_EQ(s.RowsAtRegister(0x101A), (std::vector<int>{18, 19}));
}

// --- Modbus RTU --------------------------------------------------------------------

class SimRtu : public ::testing::Test {
protected:
  void SetUp() override {
    // StartRtu returns the path of the client's end of the line, or an empty string if the server
    // could not start.
    path = drive.StartRtu();
    ASSERT_FALSE(path.empty());
    peer = std::make_unique<PtyPeer>(path);
    ASSERT_TRUE(peer->ok());
    // A short store delay keeps the tests quick, yet is long enough to be measured.
    drive.SetStoreReplyDelay(60);
  }
  // The reply a correct drive gives to `req`, for fault comparisons.
  static Bytes ReadReply(uint16_t value) {
    return WithCrc({0x01, 0x03, 0x02, static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)});
  }
  // No byte arrives once the drive has taken request number n.
  void ExpectSilence(size_t n) {
    // Waits until the drive has journalled the request before listening, so the silence is that of
    // a drive that has already decided. n counts all entries since the journal was last empty, not
    // only the latest request.
    ASSERT_TRUE(drive.WaitForJournal(n));
    EXPECT_TRUE(peer->Read(1, 60).empty());
  }

  // Members are destroyed in reverse order, so the peer closes its end of the line before the
  // drive goes.
  sim::SimDrive drive{1};
  std::string path;
  std::unique_ptr<PtyPeer> peer;
};

TEST_F(SimRtu, ReadsAndWritesWithExactFrames) {
  // User_Long_Var[0] at register 0.
  EXPECT_EQ(peer->Ask({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A}, 7),
            (Bytes{0x01, 0x03, 0x02, 0x00, 0x00, 0xB8, 0x44}));
  // Max_Current (0x1011) holds its default 1000.
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x03, 0x10, 0x11, 0x00, 0x01}), 7), ReadReply(1000));

  // Function 16 then 3 on Profile_Velocity, high word first.
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x10, 0x10, 0x17, 0x00, 0x02, 0x04, 0x12, 0x34, 0x56, 0x78}), 8),
            WithCrc({0x01, 0x10, 0x10, 0x17, 0x00, 0x02}));
  // Checks the store directly as well as over the line, so a matching error in the write and read
  // paths cannot cancel out.
  EXPECT_EQ(drive.Objects().Get(Row::Profile_Velocity), 0x12345678u);
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x03, 0x10, 0x17, 0x00, 0x02}), 9),
            WithCrc({0x01, 0x03, 0x04, 0x12, 0x34, 0x56, 0x78}));

  // Function 6 echoes the request.
  const Bytes six = WithCrc({0x01, 0x06, 0x10, 0x11, 0x02, 0x00});
  // The reply to function 6 is the request itself, CRC included, so one constant serves for both.
  EXPECT_EQ(peer->Ask(six, 8), six);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 0x200u);
}

// Silence has three different causes here. The object's value tells whether the request was
// carried out, and the journal outcome tells why no reply was sent.
TEST_F(SimRtu, BroadcastOtherNodeAndBadCrcGetNoReply) {
  peer->Send(WithCrc({0x00, 0x06, 0x10, 0x11, 0x00, 0x05}));
  ExpectSilence(1);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 5u); // executed
  peer->Send(WithCrc({0x02, 0x06, 0x10, 0x11, 0x00, 0x09}));
  ExpectSilence(2);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 5u); // not for this drive
  Bytes bad = WithCrc({0x01, 0x06, 0x10, 0x11, 0x00, 0x09});
  // Flipping one bit of the last byte spoils the CRC alone; the rest would be a valid write of 9.
  bad.back() ^= 0x01;
  peer->Send(bad);
  ExpectSilence(3);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 5u);

  const auto j = drive.Journal();
  ASSERT_EQ(j.size(), 3u);
  // The journal lists ignored requests too, in order of arrival, and keeps the damaged frame just
  // as it came.
  EXPECT_EQ(j[0].outcome, Outcome::Broadcast);
  EXPECT_EQ(j[1].outcome, Outcome::OtherUnit);
  EXPECT_EQ(j[2].outcome, Outcome::BadCrc);
  EXPECT_EQ(j[2].request, bad);
}

TEST_F(SimRtu, ExceptionReplies) {
  // Two of the cases need an address with no object behind it, so this is made sure of first.
  ASSERT_FALSE(drive.Objects().IsMapped(0x3000));
  struct Case {
    Bytes request;
    uint8_t function, code;
  } cases[] = {
      {{0x01, 0x04, 0x10, 0x11, 0x00, 0x01}, 0x84, 1},           // unknown function
      {{0x01, 0x03, 0x30, 0x00, 0x00, 0x01}, 0x83, 2},           // no object there
      {{0x01, 0x03, 0x10, 0x11, 0x00, 0x00}, 0x83, 3},           // zero registers
      {{0x01, 0x03, 0x00, 0x00, 0x00, 0x7E}, 0x83, 3},           // 126 registers
      {{0x01, 0x10, 0x10, 0x11, 0x00, 0x02, 0x02, 0, 1}, 0x90, 3}, // byte count != 2n
      {{0x01, 0x06, 0x30, 0x00, 0x00, 0x01}, 0x86, 2},           // write nowhere
  };
  // An exception reply is five bytes: unit, function with bit 7 set, code and CRC. Function 3 thus
  // comes back as 0x83. The codes are 1 for an unknown function, 2 for a bad address and 3 for a
  // bad count.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(peer->Ask(WithCrc(c.request), 5), WithCrc({0x01, c.function, c.code}));
  }
  // The write with the wrong byte count was aimed at this very register, so the default shows that
  // the request was rejected before anything was stored.
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 1000u); // nothing written
}

// Register 0xFE00 takes an index and 0xFE01 a subindex; the pair at 0xFE02 is then the value of
// the object selected. The selection lasts until it is changed, so the order of the writes
// matters.
TEST_F(SimRtu, TunnelReachesObjectsByIndex) {
  auto write1 = [&](uint16_t reg, uint16_t v) {
    const Bytes req = WithCrc({0x01, 0x10, static_cast<uint8_t>(reg >> 8), static_cast<uint8_t>(reg),
                               0x00, 0x01, 0x02, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
    EXPECT_EQ(peer->Ask(req, 8).size(), 8u);
  };
  // The same read request is used throughout. Which object answers depends only on the selection
  // written last.
  const Bytes readValue = WithCrc({0x01, 0x03, 0xFE, 0x02, 0x00, 0x02});

  // DS402_ModesOfOperation (0x6060.0, no register, Size 1).
  write1(0xFE00, 0x6060);
  write1(0xFE01, 0x0000);
  EXPECT_EQ(peer->Ask(readValue, 9), WithCrc({0x01, 0x03, 0x04, 0, 0, 0, 0}));
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x10, 0xFE, 0x02, 0x00, 0x02, 0x04, 0x00, 0x00, 0x01, 0x03}), 8).size(),
            8u);
  // The request carries 0x00000103, and the one-byte object keeps 0x03.
  EXPECT_EQ(drive.Objects().Get(Row::DS402_ModesOfOperation),
            0x03u); // the low byte of the 32-bit value
  EXPECT_EQ(peer->Ask(readValue, 9), WithCrc({0x01, 0x03, 0x04, 0, 0, 0, 3}));

  // An object that also has a register reads its registers (Max_Current).
  write1(0xFE00, 0x2005);
  write1(0xFE01, 0x0002);
  // 0x2005 subindex 2 is Max_Current, whose default of 1000 is 0x03E8 and fills the low word of
  // the 32-bit value.
  EXPECT_EQ(peer->Ask(readValue, 9), WithCrc({0x01, 0x03, 0x04, 0, 0, 0x03, 0xE8}));

  // No such object: illegal data address on the value, read or write.
  write1(0xFE00, 0x1234);
  // Selecting an unknown index is itself accepted. The error comes only when the value is
  // accessed.
  EXPECT_EQ(peer->Ask(readValue, 5), WithCrc({0x01, 0x83, 0x02}));
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x10, 0xFE, 0x02, 0x00, 0x02, 0x04, 0, 0, 0, 1}), 5),
            WithCrc({0x01, 0x90, 0x02}));
  const auto j = drive.Journal();
  // For a tunnelled request the journal also names the selected object. Subindex 2 is still the
  // one chosen for Max_Current, since only the index was rewritten.
  EXPECT_EQ(j.back().index, 0x1234);
  EXPECT_EQ(j.back().sub, 2);
}

// The drive holds current values and a non-volatile copy. Store fills the copy, reset reloads from
// it, and restore puts the defaults into both, so the steps have to run in this order.
TEST_F(SimRtu, StoreRepliesLateAndResetIsUnanswered) {
  drive.Objects().Set(Row::Max_Current, 1234); // a parameter
  const Bytes store = WithCrc({0x01, 0x10, 0x23, 0x00, 0x00, 0x02, 0x04, 0x65, 0x76, 0x61, 0x73});
  const auto t0 = Clock::now();
  EXPECT_EQ(peer->Ask(store, 8), WithCrc({0x01, 0x10, 0x23, 0x00, 0x00, 0x02}));
  // The delay is set to 60 ms; 55 leaves room for rounding in the clock and timers.
  EXPECT_GE(MsSince(t0), 55);
  EXPECT_EQ(drive.Stores(), 1);
  // 1234 is 0x04D2, and stored bytes are little-endian: D2 04.
  EXPECT_EQ(drive.StoredBytes(Row::Max_Current), (Bytes{0xD2, 0x04}));

  // Volatile changes: a parameter and a command object.
  drive.Objects().Set(Row::Boost_Current, 42); // not stored
  // Not a parameter, so the reset must bring it back to zero and not to a stored value.
  drive.Objects().Set(Row::Master_Register, 4);
  // Sets the tunnel's selection registers, to show that a reset clears them as well.
  drive.Objects().SetRegs(0xFE00, {0x6060, 0});
  peer->Send(WithCrc({0x01, 0x06, 0x42, 0x01, 0x5A, 0xA5}));
  // Ties the bytes 5A A5 in the frame above to the application's constant, so a change to the
  // constant stops the build here.
  static_assert(SystemResetCommand == 0x5AA5);
  // The store was request 1 and the reset is request 2. The drive restarts without answering it.
  ExpectSilence(2);
  EXPECT_EQ(drive.Resets(), 1);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 1234u);   // from the non-volatile copy
  // Boost_Current was changed to 42 after the store, so that value is lost and the default of 1500
  // returns.
  EXPECT_EQ(drive.Objects().Get(Row::Boost_Current), 1500u); // its default
  EXPECT_EQ(drive.Objects().Get(Row::Master_Register), 0u);
  EXPECT_EQ(drive.Objects().Get(Row::System_Reset), 0u);
  EXPECT_EQ(drive.Objects().Regs(0xFE00, 2), (std::vector<uint16_t>{0, 0}));
  EXPECT_EQ(drive.Journal().back().outcome, Outcome::Reset);

  // Restore brings the factory defaults back, also into the stored copy.
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x10, 0x23, 0x02, 0x00, 0x02, 0x04, 0x64, 0x61, 0x6F, 0x6C}), 8).size(),
            8u);
  EXPECT_EQ(drive.Restores(), 1);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 1000u);
  // 1000 is 0x03E8, kept as E8 03. Without this update of the stored copy, the next reset would
  // bring 1234 back.
  EXPECT_EQ(drive.StoredBytes(Row::Max_Current), (Bytes{0xE8, 0x03}));
}

// Models a line on which the sender hears its own bytes, so a client has to skip its request
// before it finds the reply.
TEST_F(SimRtu, EchoModeSendsTheRequestBack) {
  drive.SetEcho(true);
  const Bytes req = WithCrc({0x01, 0x03, 0x10, 0x11, 0x00, 0x01});
  Bytes expected = req;
  const Bytes reply = ReadReply(1000);
  expected.insert(expected.end(), reply.begin(), reply.end());
  // 15 bytes: the 8-byte request followed by the 7-byte reply.
  EXPECT_EQ(peer->Ask(req, 15), expected);
  // A request for another node still comes back (the line echoes it).
  const Bytes other = WithCrc({0x02, 0x03, 0x10, 0x11, 0x00, 0x01});
  EXPECT_EQ(peer->Ask(other, other.size()), other);
  // Two requests are in the journal, and nothing but the echo follows the second.
  ExpectSilence(2);
}

// Each fault is used up by a single request, so the cases do not affect one another and the drive
// answers normally at the end.
TEST_F(SimRtu, FaultsShapeTheReply) {
  const Bytes req = WithCrc({0x01, 0x03, 0x10, 0x11, 0x00, 0x01});
  const Bytes good = ReadReply(1000);
  Bytes badCrc = good;
  // The reply is 7 bytes long; its last two, at 5 and 6, are the CRC.
  badCrc[5] ^= 0xFF;
  badCrc[6] ^= 0xFF;
  struct Case {
    Fault fault;
    Bytes expected;
  } cases[] = {
      {{.kind = Fault::BadCrc}, badCrc},
      {{.kind = Fault::ShortReply, .cut = 2}, Bytes(good.begin(), good.end() - 2)},
      {{.kind = Fault::WrongAddress, .address = 7}, WithCrc({0x07, 0x03, 0x02, 0x03, 0xE8})},
      {{.kind = Fault::WrongCount}, WithCrc({0x01, 0x03, 0x00})},
      {{.kind = Fault::Exception, .exceptionCode = 4}, WithCrc({0x01, 0x83, 0x04})},
  };
  // The wrong address, wrong count and exception replies carry a correct CRC, so a client can
  // reject them only by looking at the content.
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fault.kind);
    drive.InjectFault(c.fault);
    EXPECT_EQ(peer->Ask(req, c.expected.size()), c.expected);
    EXPECT_EQ(drive.PendingFaults(), 0);
  }
  EXPECT_EQ(peer->Ask(req, 7), good);
  // A wrong echo of a write.
  drive.InjectFault({.kind = Fault::WrongEcho});
  // The write went to register 0x1011, while the faulty confirmation names 0x1012.
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x10, 0x10, 0x11, 0x00, 0x01, 0x02, 0x00, 0x05}), 8),
            WithCrc({0x01, 0x10, 0x10, 0x12, 0x00, 0x01}));
}

TEST_F(SimRtu, SilenceSplitAndDelayFaults) {
  const Bytes req = WithCrc({0x01, 0x03, 0x10, 0x11, 0x00, 0x01});
  const Bytes good = ReadReply(1000);

  // Silence twice, matched by register; other registers are answered meanwhile.
  drive.InjectFault({.kind = Fault::Silence, .count = 2, .firstReg = 0x1011});
  // Register 0x1010 does not match the fault, so it is answered and uses up neither of the two
  // silences.
  EXPECT_EQ(peer->Ask(WithCrc({0x01, 0x03, 0x10, 0x10, 0x00, 0x01}), 7).size(), 7u);
  peer->Send(req);
  ExpectSilence(2);
  peer->Send(req);
  ExpectSilence(3);
  EXPECT_EQ(peer->Ask(req, 7), good);

  // Split: three bytes, a gap longer than a short inter-byte wait, the rest.
  drive.InjectFault({.kind = Fault::SplitReply, .delayMs = 200, .splitAt = 3});
  peer->Send(req);
  // The read gives up after 100 ms, inside the 200 ms gap, and so returns just the first three
  // bytes. The second read then has time to collect the remaining four.
  EXPECT_EQ(peer->Read(7, 100), Bytes(good.begin(), good.begin() + 3));
  EXPECT_EQ(peer->Read(4, 500), Bytes(good.begin() + 3, good.end()));

  // Delay, matched by object row (Max_Current is row 14).
  drive.InjectFault({.kind = Fault::Delay, .row = 14, .delayMs = 80});
  const auto t0 = Clock::now();
  EXPECT_EQ(peer->Ask(req, 7), good);
  EXPECT_GE(MsSince(t0), 75);

  const auto j = drive.Journal();
  // The six entries are the read of 0x1010, two silences, a normal reply, the split one and the
  // delayed one. That puts the first silence at index 1 and the split at index 4.
  ASSERT_EQ(j.size(), 6u);
  EXPECT_EQ(j[1].outcome, Outcome::Silent);
  EXPECT_EQ(j[1].fault, Fault::Silence);
  EXPECT_EQ(j[4].fault, Fault::SplitReply);
  // The journal holds the reply as a whole, however it was cut up on the line.
  EXPECT_EQ(j[4].reply, good);
}

TEST_F(SimRtu, JournalRecordsDecodedRequests) {
  const Bytes req = WithCrc({0x01, 0x10, 0x10, 0x17, 0x00, 0x02, 0x04, 0xAB, 0xCD, 0x00, 0x01});
  peer->Ask(req, 8);
  peer->Ask(WithCrc({0x01, 0x03, 0x10, 0x11, 0x00, 0x01}), 7);
  // The drive runs alongside the test, so wait for both entries before copying the journal.
  ASSERT_TRUE(drive.WaitForJournal(2));
  const auto j = drive.Journal();
  ASSERT_EQ(j.size(), 2u);
  EXPECT_EQ(j[0].face, sim::Face::Rtu);
  EXPECT_EQ(j[0].request, req);
  EXPECT_EQ(j[0].unit, 1);
  EXPECT_EQ(j[0].function, 16);
  EXPECT_EQ(j[0].reg, 0x1017);
  EXPECT_EQ(j[0].count, 2);
  // The four data bytes are decoded into register values, high byte first: AB CD becomes 0xABCD
  // and 00 01 becomes 1.
  EXPECT_EQ(j[0].values, (std::vector<uint16_t>{0xABCD, 0x0001}));
  EXPECT_EQ(j[0].reply, WithCrc({0x01, 0x10, 0x10, 0x17, 0x00, 0x02}));
  EXPECT_EQ(j[1].reply, ReadReply(1000));
  EXPECT_LE(j[0].timeUs, j[1].timeUs);
  EXPECT_NE(sim::FormatEntry(j[0]).find("RTU unit 1 fn 16 reg 1017 n=2 = ABCD 0001 -> replied"),
            std::string::npos);
  drive.ClearJournal();
  EXPECT_TRUE(drive.Journal().empty());
  // Clearing restarts the count, so waiting for one entry now times out although two requests were
  // served before.
  EXPECT_FALSE(drive.WaitForJournal(1, 20));
}

// The link gives clients a fixed name for a pseudo-terminal whose real path differs from run to
// run. It must work like the device itself and vanish when the drive stops.
TEST(SimRtuLink, SymlinkFollowsTheServer) {
  test::TempDir dir;
  const std::string link = dir / "COM20";
  sim::SimDrive drive(3);
  const std::string path = drive.StartRtu(link);
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), path);
  {
    // The inner block closes the client before the drive is stopped.
    PtyPeer peer(link);
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(peer.Ask(WithCrc({0x03, 0x03, 0x10, 0x11, 0x00, 0x01}), 7),
              WithCrc({0x03, 0x03, 0x02, 0x03, 0xE8}));
  }
  drive.Stop();
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

// Drives on one line answer at their own node id and only at their own speed.
TEST(SimRtuBus, EachDriveAnswersAtItsSpeedAndNode) {
  sim::SimDrive slow(2), fast(5), any(9);
  sim::SimRtuBus bus;
  bus.Add(slow, 57600);
  bus.Add(fast, 115200);
  // A speed of 0 lets this drive answer at whatever speed the line has.
  bus.Add(any, 0);
  const std::string path = bus.Start();
  ASSERT_FALSE(path.empty());
  PtyPeer peer(path);
  ASSERT_TRUE(peer.ok());
  // The request and the reply differ between the drives only in the node id, because each of them
  // still holds Max_Current's default of 1000, or 0x03E8.
  auto read = [](int node) { return WithCrc({uint8_t(node), 0x03, 0x10, 0x11, 0x00, 0x01}); };
  auto reply = [](int node) { return WithCrc({uint8_t(node), 0x03, 0x02, 0x03, 0xE8}); };

  peer.SetSpeed(B57600);
  EXPECT_EQ(peer.Ask(read(2), 7), reply(2));
  // Silence is the expected result, so the time-out is shortened from its default of one second.
  EXPECT_TRUE(peer.Ask(read(5), 7, 100).empty()); // node 5 runs at 115200
  EXPECT_EQ(peer.Ask(read(9), 7), reply(9));
  peer.SetSpeed(B115200);
  EXPECT_EQ(peer.Ask(read(5), 7), reply(5));
  EXPECT_TRUE(peer.Ask(read(2), 7, 100).empty());

  // The drive at the other speed saw only noise: nothing executed or answered.
  const auto journal = fast.Journal();
  // At the wrong speed a real receiver gets garbage. The simulation journals this as a bad CRC,
  // with the speed of the line in the note.
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.front().outcome, Outcome::BadCrc);
  EXPECT_NE(journal.front().note.find("57600"), std::string::npos);
  bus.Stop();
}

// On the CAN test bus a node hears only adapters at its own bit rate; a
// client that never announced a rate hears everything.
TEST(SimCanBus, NodesHearOnlyTheirBitRate) {
  test::TempDir dir;
  sim::CanHub hub(dir / "bus");
  ASSERT_TRUE(hub.Start());
  sim::SimDrive drive(4);
  sim::SimDriveObjects objects(drive);
  sim::CanopenNode node(objects, 4);
  // The node's bit rate is set before it joins the bus, so it is in force for the first frame.
  node.SetBitRate(250);
  ASSERT_TRUE(node.Start(hub.Path()));
  sim::CanBusClient at500, at250, listener;
  ASSERT_TRUE(at500.Connect(hub.Path()));
  ASSERT_TRUE(at250.Connect(hub.Path()));
  ASSERT_TRUE(listener.Connect(hub.Path()));
  // The announcement is a control record and not a CAN frame. The third client leaves it out on
  // purpose.
  ASSERT_TRUE(at500.SendControl(sim::CanBusRecord::BitRate, 500));
  ASSERT_TRUE(at250.SendControl(sim::CanBusRecord::BitRate, 250));
  // Clients are registered asynchronously. Waits up to 200 * 5 ms = 1 s for all four, the node and
  // three adapters, since a frame sent earlier could miss one of them.
  for (int i = 0; i < 200 && hub.Clients() < 4; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  // An SDO upload request: command 0x40, the index low byte first, then the subindex. By CANopen
  // convention node 4 receives it at 0x600 + 4 and replies at 0x580 + 4.
  const uint8_t upload[8] = {0x40, 0x00, 0x10, 0x00}; // device type 0x1000.0
  auto reply = [](sim::CanBusClient &c, int ms) {
    // Skips records of other kinds or ids, such as the requests themselves, until the node's reply
    // arrives. The time-out applies to each record, not to the whole search.
    sim::CanBusRecord r;
    while (c.Receive(r, ms))
      if (r.kind == sim::CanBusRecord::Frame && r.id == 0x584)
        return true;
    return false;
  };
  ASSERT_TRUE(at500.SendFrame(0x604, upload, 8));
  EXPECT_FALSE(reply(at500, 100));
  // No reply could also mean a refused request; the counter shows that the node never heard it.
  EXPECT_EQ(node.Requests(), 0);
  ASSERT_TRUE(at250.SendFrame(0x604, upload, 8));
  EXPECT_TRUE(reply(at250, 1000));
  EXPECT_TRUE(reply(listener, 1000)); // heard both the request and the reply
  node.Stop();
  hub.Stop();
}

// --- Modbus TCP --------------------------------------------------------------------

class SimTcp : public ::testing::Test {
protected:
  void SetUp() override {
    // Port 0 lets the system pick a free port, so parallel test runs do not collide.
    port = drive.StartTcp(0);
    ASSERT_GT(port, 0);
    EXPECT_EQ(drive.TcpPort(), port);
  }
  sim::SimDrive drive{1};
  int port = -1;
};

// TCP frames replace the CRC with a header: transaction id, protocol 0, then a length that counts
// the unit id and everything after it. The transaction id has to come back unchanged.
TEST_F(SimTcp, MbapFramesAndUnits) {
  TcpPeer peer(port);
  ASSERT_TRUE(peer.ok());
  // Drive_Working_Settings (2112) and its extension (523) at 0x2202.
  EXPECT_EQ(peer.Ask({0x00, 0x05, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x22, 0x02, 0x00, 0x02}, 13),
            (Bytes{0x00, 0x05, 0x00, 0x00, 0x00, 0x07, 0x01, 0x03, 0x04, 0x08, 0x40, 0x02, 0x0B}));
  // Unit 0xFF is answered as this drive.
  EXPECT_EQ(peer.Ask({0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x06, 0x10, 0x11, 0x00, 0x07}, 12),
            (Bytes{0x00, 0x06, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x06, 0x10, 0x11, 0x00, 0x07}));
  // Another unit is not.
  peer.Send({0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x02, 0x03, 0x10, 0x11, 0x00, 0x01});
  // The request for unit 2 is the third one, so the silence is judged only after the drive has
  // dealt with it.
  ASSERT_TRUE(drive.WaitForJournal(3));
  EXPECT_TRUE(peer.Read(1, 60).empty());
  // Two requests in one segment get two replies, and an exception reply.
  peer.Send({0x00, 0x08, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x10, 0x11, 0x00, 0x01,
             0x00, 0x09, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x30, 0x00, 0x00, 0x01});
  // 11 bytes for the value reply and 9 for the exception. The value 7 was written before through
  // unit 0xFF, which shows that both units reach the same objects.
  EXPECT_EQ(peer.Read(20), (Bytes{0x00, 0x08, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x07,
                                  0x00, 0x09, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}));
  const auto j = drive.Journal();
  ASSERT_EQ(j.size(), 5u);
  EXPECT_EQ(j[0].face, sim::Face::Tcp);
  EXPECT_EQ(j[0].transactionId, 5);
  EXPECT_EQ(j[2].outcome, Outcome::OtherUnit);
  EXPECT_EQ(j[4].outcome, Outcome::Exception);
}

TEST_F(SimTcp, ClientsReconnectAndBadHeadersClose) {
  const Bytes req = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x10, 0x11, 0x00, 0x01};
  // Each pass closes its socket at the end of the loop body, so the second client connects after
  // the first has gone.
  for (int i = 0; i < 2; ++i) {
    TcpPeer peer(port);
    ASSERT_TRUE(peer.ok());
    EXPECT_EQ(peer.Ask(req, 11).size(), 11u);
  }
  TcpPeer peer(port);
  // Bytes 2 and 3 carry protocol id 1 where Modbus has 0. The stream can no longer be trusted to
  // be in step, so the connection is closed instead of answered.
  peer.Send({0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x01, 0x03, 0x10, 0x11, 0x00, 0x01});
  EXPECT_TRUE(peer.Closed());
  EXPECT_EQ(drive.Journal().back().outcome, Outcome::Malformed);
}

// Drives of one subnet: one port, several loopback addresses; never a
// network address.
TEST(SimTcpHosts, DrivesOnSeveralLoopbackAddresses) {
  // All three use node id 1, so over TCP only the address can tell them apart.
  sim::SimDrive a(1), b(1), c(1);
  const int port = a.StartTcp(0, "127.0.0.2");
  ASSERT_GT(port, 0);
  // The second drive asks for the port the first was given, which works because the addresses
  // differ.
  ASSERT_EQ(b.StartTcp(port, "127.0.0.7"), port);
  // An address outside the loopback range and a text that is no address at all both give -1, and
  // no server is started.
  EXPECT_EQ(c.StartTcp(0, "10.0.0.1"), -1);
  EXPECT_EQ(c.StartTcp(0, "not an address"), -1);
  const int row = 47; // Nominal_Current: one register
  // Distinct values reveal which drive has answered.
  a.Objects().Set(row, 0x1111);
  b.Objects().Set(row, 0x2222);
  const int reg = DrvObjTable[row].ModbusReg;
  const Bytes req = {0, 1, 0, 0, 0, 6, 1, 3, uint8_t(reg >> 8), uint8_t(reg), 0, 1};
  TcpPeer toA(port, "127.0.0.2"), toB(port, "127.0.0.7"), toNone(port, "127.0.0.3");
  ASSERT_TRUE(toA.ok());
  ASSERT_TRUE(toB.ok());
  EXPECT_FALSE(toNone.ok());
  EXPECT_EQ(toA.Ask(req, 11), (Bytes{0, 1, 0, 0, 0, 5, 1, 3, 2, 0x11, 0x11}));
  EXPECT_EQ(toB.Ask(req, 11), (Bytes{0, 1, 0, 0, 0, 5, 1, 3, 2, 0x22, 0x22}));
}

TEST_F(SimTcp, StaleSplitAndDisconnectFaults) {
  TcpPeer peer(port);
  const Bytes req = {0x00, 0x10, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x10, 0x11, 0x00, 0x01};
  const Bytes good = {0x00, 0x10, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x03, 0xE8};

  drive.InjectFault({.kind = Fault::StaleReply});
  // The stale reply comes first, with the previous transaction id, 0x000F, and the value inverted:
  // 0x03E8 becomes 0xFC17. A client that ignores the id would take a wrong value.
  Bytes expected = {0x00, 0x0F, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0xFC, 0x17};
  expected.insert(expected.end(), good.begin(), good.end());
  EXPECT_EQ(peer.Ask(req, 22), expected);

  drive.InjectFault({.kind = Fault::SplitReply, .face = sim::Face::Tcp, .delayMs = 200});
  peer.Send(req);
  // With no split position given, the break comes after five bytes, inside the 7-byte header. A
  // client must therefore be able to collect even the header in pieces.
  EXPECT_EQ(peer.Read(11, 100), Bytes(good.begin(), good.begin() + 5));
  EXPECT_EQ(peer.Read(6, 500), Bytes(good.begin() + 5, good.end()));

  drive.InjectFault({.kind = Fault::Disconnect});
  peer.Send(req);
  EXPECT_TRUE(peer.Closed());
  // A dropped connection is journalled as Silent, because no reply was sent.
  EXPECT_EQ(drive.Journal().back().outcome, Outcome::Silent);
}

// --- The default drive -----------------------------------------------------------------

// A new user's first Read from the simulated drive as it starts: every object
// as the drive holds it, the window adapted to the model its identity names.
TEST(SimDefaultDrive, PassesTheCoherenceCheckOfItsOwnModel) {
  sim::SimDrive drive(1);
  const sim::DriveIdentityPreset identity;
  // Writes the preset's identity into the objects, so that the product code read below is the
  // drive's own.
  sim::ApplyIdentity(drive.Objects(), identity);
  DriveIdentityValues facts;
  facts.ProductCode = int32_t(drive.Objects().Get(Row::Product_Code));
  facts.ConfigCode = identity.configCode;
  facts.DriveCode = identity.driveCode;
  facts.DriveHwVer = identity.hwVersion;
  facts.MotorLetter = identity.motorLetter;
  facts.MotorType = identity.motorType;
  const DetectionResult found = DetectModelFromIdentity(facts);
  ASSERT_FALSE(found.Failed);
  const int model = SelectModelIndex(identity.productNumber, identity.variant);
  ASSERT_GE(model, 0);
  // The model is found in two ways, by detection from the identity facts and by product number and
  // variant. Both must lead to the same table entry, or the window would be adapted to the wrong
  // model.
  EXPECT_EQ(found.Name, std::u16string(DriveModelTable[model].Name));
  AdaptationInputs in;
  in.ModelRow = model;
  in.ConfigCode = identity.configCode;
  in.Drive = {identity.motorLetter, identity.motorType, identity.driveCode};
  const ModelViewPlan plan = PlanDriveModel(in);

  // The object values are global to the process. They are saved here and put back before anything
  // is reported, so tests that run later see them unchanged.
  std::vector<int32_t> saved(kDrvObjRows);
  for (int row = 0; row < kDrvObjRows; ++row) {
    saved[static_cast<size_t>(row)] = GetObjValue(row);
    // Block objects do not fit in a 32-bit value and keep what they hold.
    if (!IsBlockObj(row))
      SetObjValue(row, static_cast<int32_t>(drive.Objects().Get(row)));
  }
  CoherenceFlags flags;
  // The coherence check has a flag type of its own, so the model plan's flags are copied one at a
  // time. A flag left out would keep its default and change which rules apply.
  flags.PlcOnlyDrive = plan.Flags.PlcOnlyDrive;
  flags.Ds402Mode = plan.Flags.Ds402Mode;
  flags.StepperDrive = plan.Flags.StepperDrive;
  flags.BldcDrive = plan.Flags.BldcDrive;
  flags.BlacDrive = plan.Flags.BlacDrive;
  const std::vector<CoherenceLine> lines = CheckParametersCoherence(flags);
  for (int row = 0; row < kDrvObjRows; ++row)
    SetObjValue(row, saved[static_cast<size_t>(row)]);
  // Every line the check returns is a complaint. Each one becomes a failure of its own, so a
  // single run shows them all.
  for (const CoherenceLine &l : lines)
    ADD_FAILURE() << "entry " << l.Entry << ": "
                  << std::string(l.Text.begin(), l.Text.end()); // the texts are ASCII
}

// --- The tavrin-sim program ----------------------------------------------------------

TEST(SimOptions, SeveralDrivesAndTheirSpeeds) {
  sim::SimOptions o;
  std::string error;
  ASSERT_TRUE(sim::ParseSimOptions({"--rtu", "--baud", "57600", "--more-node", "3", "--more-node",
                                    "9@115200", "--can", "/tmp/bus", "--can-bitrate", "250",
                                    "--labelling", "0x42"},
                                   &o, &error))
      << error;
  EXPECT_EQ(o.baud, 57600);
  EXPECT_EQ(o.canBitRate, 250);
  // Numbers may be given in hexadecimal: 0x42 is the labelling code 66.
  EXPECT_EQ(o.labellingCode, 0x42);
  ASSERT_EQ(o.more.size(), 2u);
  EXPECT_EQ(o.more[0].node, 3);
  EXPECT_EQ(o.more[0].baud, 57600); // the line's own speed unless given
  EXPECT_EQ(o.more[1].node, 9);
  EXPECT_EQ(o.more[1].baud, 115200);
  EXPECT_EQ(sim::DriveBaudCode(57600), 1);
  // Each list is a complete command line that must be refused as a whole, for example for an
  // unsupported speed, a TCP address outside loopback, node 0, which Modbus reserves for
  // broadcasts, or a labelling code that does not fit in one byte.
  for (const std::vector<std::string> &bad : std::vector<std::vector<std::string>>{
           {"--rtu", "--baud", "56000"},
           {"--tcp", "0", "--tcp-address", "10.0.0.1"},
           {"--rtu", "--can-bitrate", "800"},
           {"--rtu", "--more-node", "0"},
           {"--rtu", "--more-node", "3@1200"},
           {"--tcp", "0", "--more-node", "3"},
           {"--can", "/tmp/bus", "--labelling", "256"},
       })
    EXPECT_FALSE(sim::ParseSimOptions(bad, &o, &error)) << bad.back();
}

TEST(SimOptions, FaultsFromTheCommandLine) {
  // The option names the object, while the parsed fault stores its row number.
  const int productRow = Row::Product_Code;
  // -1 in row or registers means that the option set no such filter. The last column is the
  // exception code, which is 4 unless given.
  struct Good {
    const char *option;
    Fault::Kind kind;
    int row, firstReg, lastReg, count, delayMs, code;
  };
  for (const Good &g : {
           Good{"silence,object=Product_Code", Fault::Silence, productRow, -1, -1, -1, 0, 4},
           Good{"delay,regs=0x1000-0x10FF,ms=800", Fault::Delay, -1, 0x1000, 0x10FF, -1, 800, 4},
           Good{"exception,object=83,code=2,count=3", Fault::Exception, 83, -1, -1, 3, 0, 2},
           Good{"bad-crc,regs=0x4000", Fault::BadCrc, -1, 0x4000, 0x4000, -1, 0, 4},
           Good{"disconnect", Fault::Disconnect, -1, -1, -1, -1, 0, 4},
       }) {
    // A single register, as in regs=0x4000, becomes a range with equal ends. Without a count the
    // parser stores -1, unlike a fault built in code, which by default serves one request.
    Fault f;
    std::string error;
    ASSERT_TRUE(sim::ParseFaultOption(g.option, &f, &error)) << g.option << ": " << error;
    EXPECT_EQ(f.kind, g.kind) << g.option;
    EXPECT_EQ(f.row, g.row) << g.option;
    EXPECT_EQ(f.firstReg, g.firstReg) << g.option;
    EXPECT_EQ(f.lastReg, g.lastReg) << g.option;
    EXPECT_EQ(f.count, g.count) << g.option;
    EXPECT_EQ(f.delayMs, g.delayMs) << g.option;
    EXPECT_EQ(f.exceptionCode, g.code) << g.option;
  }
  // Among the refused forms are a trailing comma, a key without a value, a delay without a time, a
  // reversed range, a register above 0xFFFF, a count of zero and a fault matched by object and
  // registers at once.
  for (const char *bad : {"", "burn", "silence,", "silence,object=No_Such_Object",
                          "silence,object=99999", "delay,object=83", "delay,ms=-1",
                          "exception,code=0", "silence,regs=0x20-0x10", "silence,regs=0x10000",
                          "silence,count=0", "silence,object=83,regs=1", "silence,face=can",
                          "silence,colour=red", "silence,object"}) {
    Fault f;
    std::string error;
    EXPECT_FALSE(sim::ParseFaultOption(bad, &f, &error)) << bad;
    // A refusal must come with a message, since the text is all a user of the command line gets to
    // see.
    EXPECT_FALSE(error.empty()) << bad;
  }

  // On the whole command line: in order, with the other options.
  sim::SimOptions o;
  std::string error;
  ASSERT_TRUE(sim::ParseSimOptions({"--tcp", "0", "--fault", "silence,object=Product_Code",
                                    "--identity", "product=1574", "--fault",
                                    "delay,ms=5,count=1", "--node", "3"},
                                   &o, &error))
      << error;
  // A repeated --fault adds to the list and does not replace the earlier one, and the order is
  // kept.
  ASSERT_EQ(o.faults.size(), 2u);
  EXPECT_EQ(o.faults[0].row, productRow);
  EXPECT_EQ(o.faults[1].kind, Fault::Delay);
  EXPECT_EQ(o.identity.productNumber, 1574);
  EXPECT_EQ(o.node, 3);
  EXPECT_EQ(o.tcpPort, 0);
  EXPECT_FALSE(sim::ParseSimOptions({"--tcp", "0", "--fault", "burn"}, &o, &error));
  // The message has to quote the word it could not read.
  EXPECT_NE(error.find("burn"), std::string::npos);
  for (const std::vector<std::string> &bad :
       std::initializer_list<std::vector<std::string>>{{"--tcp", "0", "--fault"},
                                                       {"--fault", "silence"}, // nothing served
                                                       {"--tcp", "70000"},
                                                       {"--rtu", "--write-settings", "/tmp/x"},
                                                       {"--rtu", "--bogus"}})
    EXPECT_FALSE(sim::ParseSimOptions(bad, &o, &error)) << bad.back();
  // Help is valid on its own, although other command lines that serve nothing are refused.
  ASSERT_TRUE(sim::ParseSimOptions({"--help"}, &o, &error));
  EXPECT_EQ(o.action, sim::SimOptions::Action::Help);
  for (const char *word : {"--fault", "silence", "delay", "exception", "bad-crc", "disconnect",
                           "object=", "regs="})
    EXPECT_NE(sim::SimUsage().find(word), std::string::npos) << word;
}

// Runs the real program as a child process and checks it from outside: its printed port, the
// settings file it writes, its replies over TCP and its exit status.
TEST(SimProgram, WritesSettingsAndServesUntilTerminated) {
  const std::string exe = std::string(TAVRIN_BINARY_DIR) + "/tavrin-sim";
  // The program is a separate build target, so its absence skips the test and does not fail it.
  if (::access(exe.c_str(), X_OK) != 0)
    GTEST_SKIP() << "tavrin-sim not built";
  test::TempDir dir;
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // Makes the pipe the child's standard output and closes the child's copy of the reading end.
  posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  posix_spawn_file_actions_addclose(&fa, out[0]);
  // --set takes an object by name or by row number; row 14 is Max_Current. Port 0 means that the
  // real port has to be learned from the output.
  std::vector<std::string> args = {exe,     "--node", "5", "--tcp", "0", "--write-settings",
                                   dir.path(), "--set", "Serial_Number=1234", "--set", "14=0x20",
                                   "--fault", "exception,object=Drive_Type,code=2"};
  // argv points into the strings of args, so args must stay alive and unchanged until the program
  // has been started. The list has to end with a null pointer.
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&fa);
  ::close(out[1]);
  struct Reaper { // a failed check must not leave the program running
    pid_t pid;
    ~Reaper() {
      if (pid > 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
      }
    }
  } reaper{pid};

  // "tcp 127.0.0.1:PORT node 5", then "settings PATH".
  std::string text;
  // Output can arrive in pieces, so reading goes on until the settings line has come with its line
  // end. text.back() is safe on the first pass: an empty text already satisfies the first
  // condition and the second is not evaluated.
  while (text.find("settings") == std::string::npos || text.back() != '\n') {
    pollfd p{out[0], POLLIN, 0};
    char buf[256];
    // Waits at most 3 s for each piece. A time-out, an error or the end of the output leaves the
    // loop, and the check on the port below then shows the text received so far.
    const ssize_t n = ::poll(&p, 1, 3000) > 0 ? ::read(out[0], buf, sizeof buf) : 0;
    if (n <= 0)
      break;
    text.append(buf, static_cast<size_t>(n));
  }
  ::close(out[0]);
  int port = 0;
  ASSERT_EQ(std::sscanf(text.c_str(), "tcp 127.0.0.1:%d node 5", &port), 1) << text;

  {
    // Points the settings lookup at the temporary folder, so the file just written is loaded and
    // not the user's own.
    test::ScopedEnv env("XDG_DATA_HOME", dir.path());
    // Config is global; it is copied here and put back at the end of the block for the tests that
    // follow.
    const Struct_CONFIG saved = Config;
    LoadSettings();
    EXPECT_EQ(Config.Interface, 2);
    EXPECT_EQ(FieldText(Config.IpAddress), "127.0.0.1");
    EXPECT_EQ(Config.TcpPort, port);
    EXPECT_EQ(Config.NodeId, 5);
    EXPECT_EQ(Config.BaudIndex, 4); // the other fields have their defaults
    Config = saved;
  }

  TcpPeer peer(port);
  ASSERT_TRUE(peer.ok());
  // Serial_Number was set by name to 1234, which is 0x000004D2 and arrives high word first.
  EXPECT_EQ(peer.Ask({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x05, 0x03, 0x40, 0xA2, 0x00, 0x02}, 13),
            (Bytes{0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x05, 0x03, 0x04, 0x00, 0x00, 0x04, 0xD2}));
  // Row 14 was set to 0x20 by its number, so Max_Current now answers with 32 instead of 1000.
  EXPECT_EQ(peer.Ask({0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x05, 0x03, 0x10, 0x11, 0x00, 0x01}, 11),
            (Bytes{0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x05, 0x03, 0x02, 0x00, 0x20}));
  // The fault of the command line: Drive_Type (0x40BC) is refused.
  EXPECT_EQ(peer.Ask({0x00, 0x03, 0x00, 0x00, 0x00, 0x06, 0x05, 0x03, 0x40, 0xBC, 0x00, 0x01}, 9),
            (Bytes{0x00, 0x03, 0x00, 0x00, 0x00, 0x03, 0x05, 0x83, 0x02}));

  // SIGTERM must lead to an orderly exit with status 0. A program merely killed by the signal
  // would fail the WIFEXITED check.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // The child has been collected and its process id may be given to another process, so the reaper
  // is disarmed to keep it from killing a stranger.
  reaper.pid = 0;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
} // namespace tavrin
