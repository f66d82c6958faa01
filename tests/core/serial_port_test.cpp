// The serial port over a pseudo-terminal, and the port-number mapping.
#include "platform/serial_port.h"

#include "link/comm_port.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/temp_dir.h"

namespace tavrin::platform {
using tavrin::LinkPortClose;
using tavrin::LinkPortOpen;
using tavrin::LinkPortReadByte;
using tavrin::LinkPortWrite;

namespace {

using Clock = std::chrono::steady_clock;

// The result is cut to whole milliseconds, so a wait of 39.9 ms counts as 39 and fails a check for
// at least 40. The steady clock keeps changes of the system time out of it.
long MsSince(Clock::time_point t) {
  return long(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count());
}

// The far end of the line: a pseudo-terminal master; the port opens its slave.
class Pty {
public:
  Pty() {
    // The slave cannot be opened until grantpt and unlockpt have succeeded. A failure aborts the
    // program because the fatal gtest assertions cannot be used in a constructor.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      std::abort();
    // ptsname returns a buffer that its next call may overwrite, so the name is copied into a
    // string.
    slave_ = ptsname(master_);
  }
  ~Pty() { close(master_); }
  const std::string &slave() const { return slave_; }
  void Send(const std::vector<uint8_t> &bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  // What the port sent, waiting up to 1 s for n bytes.
  std::vector<uint8_t> Take(size_t n) {
    std::vector<uint8_t> out;
    const auto start = Clock::now();
    while (out.size() < n && MsSince(start) < 1000) {
      pollfd p{master_, POLLIN, 0};
      if (poll(&p, 1, 50) > 0) {
        uint8_t buf[256];
        // Never reads more than is still wanted, so further bytes stay in the line for the next
        // call. When the second runs out the result is simply short, and the caller's comparison
        // fails.
        const ssize_t r = read(master_, buf, std::min(sizeof buf, n - out.size()));
        if (r > 0)
          out.insert(out.end(), buf, buf + r);
      }
    }
    return out;
  }

private:
  int master_ = -1;
  std::string slave_;
};

// Waits until bytes the master sent have reached the port's receive buffer.
void WaitForInput(const TSerial &port) {
  // Polling takes nothing out of the buffer. It returns as soon as the first byte is there, so
  // later ones may still be on their way.
  pollfd p{port.Handle(), POLLIN, 0};
  ASSERT_GT(poll(&p, 1, 1000), 0);
}

TEST(SerialPortTest, BytesBothWaysAtEveryTableRate) {
  Pty pty;
  TSerial port;
  // The port is opened again at each rate without a Close in between, so Open has to give up the
  // port's own earlier hold on the line.
  for (unsigned baud : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u, 460800u}) {
    ASSERT_TRUE(port.Open(pty.slave(), baud)) << baud << ": " << port.LastErrorText();
    EXPECT_EQ(port.Baud(), baud);
  }
  // Holds the bytes a terminal would treat specially: 0x03 interrupt, 0x0A and 0x0D line ends,
  // 0x11 and 0x13 flow control, 0x7F erase, and also 0x00 and 0xFF.
  const std::vector<uint8_t> out = {0x01, 0x03, 0x0A, 0x0D, 0x11, 0x13, 0x00, 0xFF, 0x7F};
  ASSERT_TRUE(port.Write(out.data(), unsigned(out.size())));
  EXPECT_EQ(pty.Take(out.size()), out); // raw: no CR/LF mapping, no XON/XOFF

  pty.Send(out);
  WaitForInput(port);
  std::vector<uint8_t> in(out.size());
  EXPECT_EQ(port.ReadTimed(in.data(), unsigned(in.size()), 500, 200), int(out.size()));
  EXPECT_EQ(in, out);
  EXPECT_TRUE(port.Close());
  EXPECT_TRUE(port.Close()); // not open: still true
}

TEST(SerialPortTest, LineSettingsAreRaw8N1WithoutFlowControl) {
  Pty pty;
  TSerial port;
  ASSERT_TRUE(port.Open(pty.slave(), 19200));
  termios tio{};
  // The settings are read back from the kernel through the port's own handle. Each flag tested
  // would alter or delay binary data: ICRNL turns 0x0D into 0x0A, ISTRIP clears the top bit, and
  // ICANON holds input back until a line ends.
  ASSERT_EQ(tcgetattr(port.Handle(), &tio), 0);
  EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
  EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
  EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_EQ(tio.c_oflag & OPOST, 0u);
  EXPECT_EQ(cfgetospeed(&tio), speed_t(B19200));
}

TEST(SerialPortTest, UnsupportedBaudRateFails) {
  Pty pty;
  TSerial port;
  // 4800 is a rate the port does not accept. The failure comes after the device name was found
  // good, so the test also checks that the port is not left open.
  EXPECT_FALSE(port.Open(pty.slave(), 4800));
  EXPECT_FALSE(port.IsOpen());
  EXPECT_EQ(port.LastErrorCode(), EINVAL);
  // rfind with start position 0 matches only at the beginning, so this tests the prefix and leaves
  // the system's own message open.
  EXPECT_EQ(port.LastErrorText().rfind("SetCommState:\n\r", 0), 0u) << port.LastErrorText();
}

TEST(SerialPortTest, ReadTimeouts) {
  Pty pty;
  TSerial port;
  ASSERT_TRUE(port.Open(pty.slave(), 115200));
  uint8_t buf[8] = {};

  // Nothing comes: the first-byte time-out ends the read.
  auto start = Clock::now();
  // The arguments are the wanted count, the time-out for the first byte and the time-out between
  // bytes. The upper limit of 450 ms shows that the 500 ms between bytes are not waited for when
  // nothing comes.
  EXPECT_EQ(port.ReadTimed(buf, 4, 40, 500), 0);
  long ms = MsSince(start);
  EXPECT_GE(ms, 40);
  EXPECT_LT(ms, 450);

  // Two of four bytes come: the inter-byte time-out ends it, not the first.
  pty.Send({0xA1, 0xA2});
  start = Clock::now();
  // Here the first-byte time-out is the long one. Ending well before 2000 ms shows that the 30 ms
  // rule took over once data had come.
  EXPECT_EQ(port.ReadTimed(buf, 4, 2000, 30), 2);
  ms = MsSince(start);
  EXPECT_GE(ms, 30);
  EXPECT_LT(ms, 1500);
  EXPECT_EQ(buf[0], 0xA1);
  EXPECT_EQ(buf[1], 0xA2);

  // A single read polls for at most the poll time and is true only when all
  // bytes came.
  unsigned got = 99;
  start = Clock::now();
  EXPECT_FALSE(port.Read(buf, 1, &got));
  ms = MsSince(start);
  EXPECT_EQ(got, 0u);
  EXPECT_GE(ms, kSerialReadPollMs);
  EXPECT_LT(ms, 10 * kSerialReadPollMs);

  pty.Send({0x55, 0x66});
  WaitForInput(port);
  port.DelaymSec(20); // let the second byte follow
  EXPECT_TRUE(port.Read(buf, 2, &got));
  EXPECT_EQ(got, 2u);
  // A time-out of 0 only looks into the buffer, which the read above has emptied.
  EXPECT_EQ(port.ReadByte(0), -1);
}

TEST(SerialPortTest, PurgeDropsWaitingInput) {
  Pty pty;
  TSerial port;
  ASSERT_TRUE(port.Open(pty.slave(), 115200));
  pty.Send({1, 2, 3});
  WaitForInput(port);
  ASSERT_TRUE(port.PurgeRx());
  EXPECT_EQ(port.ReadByte(30), -1);
  pty.Send({4});
  // The purge drops what was waiting but leaves the port able to receive.
  EXPECT_EQ(port.ReadByte(1000), 4);
}

// A request written just before the link closes (the last probe of a scan
// pass, the broadcast before a rate change) still reaches the far end when
// the port opens again before that end has read it; input left from before
// is dropped.
TEST(SerialPortTest, ReopenKeepsWhatWentOutAndDropsStaleInput) {
  Pty pty;
  // The link numbers its ports from 1 and the environment from 0, so link port 31 is variable
  // number 30.
  test::ScopedEnv port{"TAVRIN_SERIAL_PORT_30", pty.slave()};
  ASSERT_EQ(LinkPortOpen(31, 9600), 0);
  const uint8_t request[] = {0x05, 0x03, 0x10, 0x11, 0x00, 0x01};
  ASSERT_TRUE(LinkPortWrite(request, sizeof request));
  LinkPortClose();
  // Sent while the port is closed, so this byte is the stale input that the next open must drop.
  // The request written earlier is still unread at the far end and must survive the same open.
  pty.Send({0x7E});
  ASSERT_EQ(LinkPortOpen(31, 19200), 0);
  EXPECT_EQ(pty.Take(sizeof request), std::vector<uint8_t>(request, request + sizeof request));
  EXPECT_EQ(LinkPortReadByte(30), -1);
  pty.Send({0x42});
  EXPECT_EQ(LinkPortReadByte(1000), 0x42);
  LinkPortClose();
}

TEST(SerialPortTest, SecondOpenOfAHeldPortIsRefused) {
  Pty pty;
  TSerial first, second;
  ASSERT_TRUE(first.Open(pty.slave(), 115200));
  // The refusal holds even though both ports belong to the same process.
  EXPECT_FALSE(second.Open(pty.slave(), 115200));
  EXPECT_EQ(second.LastErrorCode(), EBUSY);
  EXPECT_EQ(second.LastErrorText().rfind(pty.slave() + ":\n\r", 0), 0u);
  bool inUse = false;
  // The probe's result says whether a serial device is there; whether someone holds it is told
  // through the flag alone.
  EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse));
  EXPECT_TRUE(inUse);

  first.Close();
  EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse));
  EXPECT_FALSE(inUse);
  EXPECT_TRUE(second.Open(pty.slave(), 115200)) << second.LastErrorText();
}

// A process of its own that waits until the object goes; with a descriptor
// given, it holds that open meanwhile (inherited across the fork).
class OtherProcess {
public:
  OtherProcess() {
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0)
      std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      // The child must close its copy of the write end, or it would keep the pipe open itself and
      // its read would never see the end.
      close(p[1]);
      char c;
      // The read returns 0 once the parent closes its end. Only an interrupting signal makes it
      // try again.
      while (read(p[0], &c, 1) < 0 && errno == EINTR) {
      }
      // Leaves without running destructors, exit handlers or flushing the output buffers that the
      // fork copied from the test program.
      _exit(0);
    }
    close(p[0]);
    wake_ = p[1];
  }
  ~OtherProcess() {
    // The pipe has to close before the wait, since the child ends only then. Waiting also reaps
    // the child, so its process id no longer exists afterwards. An object made later inherits this
    // write end in its child, so objects must go in the reverse order of their making.
    close(wake_);
    waitpid(pid_, nullptr, 0);
  }
  // A copy would close the same pipe end and wait for the same child twice.
  OtherProcess(const OtherProcess &) = delete;
  OtherProcess &operator=(const OtherProcess &) = delete;
  pid_t pid() const { return pid_; }

private:
  pid_t pid_ = -1;
  int wake_ = -1;
};

// The terminal settings that the probe must not disturb, compared by the four flag words and both
// speeds.
struct LineState {
  termios tio{};
  bool operator==(const LineState &o) const {
    return tio.c_iflag == o.tio.c_iflag && tio.c_oflag == o.tio.c_oflag &&
           tio.c_cflag == o.tio.c_cflag && tio.c_lflag == o.tio.c_lflag &&
           cfgetispeed(&tio) == cfgetispeed(&o.tio) && cfgetospeed(&tio) == cfgetospeed(&o.tio);
  }
};

int OpenQuietly(const std::string &device) {
  // Non-blocking, so that neither the open waits for a carrier nor a read for data, and without
  // making the line the test's controlling terminal.
  return open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
}

TEST(SerialProbeTest, ALineAnotherProgramHoldsIsInUseAndKeepsItsSettingsAndInput) {
  Pty pty;
  LineState before;
  std::unique_ptr<OtherProcess> holder;
  {
    // The other program: the line raw at 115200 (it takes no lock of any
    // kind), with input it has not read yet.
    const int fd = OpenQuietly(pty.slave());
    ASSERT_GE(fd, 0);
    termios tio{};
    ASSERT_EQ(tcgetattr(fd, &tio), 0);
    cfmakeraw(&tio);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    cfsetspeed(&tio, B115200);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &tio), 0);
    // Read back instead of using the values just set, so that both sides of the later comparison
    // come from the kernel.
    ASSERT_EQ(tcgetattr(fd, &before.tio), 0);
    pty.Send({0x11, 0x22, 0x33});
    pollfd p{fd, POLLIN, 0};
    ASSERT_GT(poll(&p, 1, 1000), 0);
    // The fork comes before the close, so the line is held without a gap and its settings and
    // unread input have an owner throughout.
    holder = std::make_unique<OtherProcess>();
    close(fd); // only the other process holds the line now
  }

  bool inUse = false;
  EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse));
  EXPECT_TRUE(inUse);

  // Opened only after the probe, to look at what it left behind.
  const int fd = OpenQuietly(pty.slave());
  ASSERT_GE(fd, 0);
  LineState after;
  ASSERT_EQ(tcgetattr(fd, &after.tio), 0);
  EXPECT_TRUE(after == before);
  EXPECT_EQ(cfgetospeed(&after.tio), speed_t(B115200));
  int excl = -1;
  ASSERT_EQ(ioctl(fd, TIOCGEXCL, &excl), 0);
  EXPECT_EQ(excl, 0); // the probe left no exclusive mode behind
  uint8_t in[8] = {};
  // All three bytes are still there, so the probe neither read nor flushed the input.
  EXPECT_EQ(read(fd, in, sizeof in), 3);
  EXPECT_EQ(in[0], 0x11);
  EXPECT_EQ(in[2], 0x33);

  // The other program has gone: the line is free again.
  close(fd);
  // Closes the pipe and waits for the child, so its descriptor is surely closed before the next
  // probe.
  holder.reset();
  EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse));
  EXPECT_FALSE(inUse);
}

TEST(SerialProbeTest, ExclusiveModeOfAnotherOpenIsInUse) {
  Pty pty;
  const int fd = OpenQuietly(pty.slave());
  ASSERT_GE(fd, 0);
  // In this mode the kernel answers further opens with EBUSY. The probe must still report the
  // device as present, and as in use.
  ASSERT_EQ(ioctl(fd, TIOCEXCL), 0);
  bool inUse = false;
  EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse));
  EXPECT_TRUE(inUse);
  // The mode belongs to the terminal and not to this descriptor, so it is cleared before the
  // close.
  ioctl(fd, TIOCNXCL);
  close(fd);
}

TEST(SerialProbeTest, UucpLockFileWithALiveProcessIsInUse) {
  Pty pty;
  OtherProcess alive;
  pid_t dead;
  {
    OtherProcess gone;
    // The process is reaped at the end of this block, which leaves the id of a process that has
    // ended, for the stale lock.
    dead = gone.pid();
  }
  const std::string base = std::filesystem::path(pty.slave()).filename().string();
  auto ascii = [](pid_t pid) {
    char text[16];
    // The text form is the id right-aligned in ten characters and a newline: 11 characters, which
    // fit the buffer.
    std::snprintf(text, sizeof text, "%10d\n", int(pid));
    return std::string(text);
  };
  // The binary form is the four raw bytes of the id, so the type must have exactly this width.
  const int32_t binaryPid = alive.pid();
  struct Case {
    const char *what;
    std::string name, contents;
    bool inUse;
  };
  // A lock counts only if it names this line and a living process other than the test itself. For
  // /dev/pts/5 the base is "5", so both LCK..5 and LCK..pts_5 name the line.
  const Case cases[] = {
      {"no lock", "", "", false},
      {"live, text", "LCK.." + base, ascii(alive.pid()), true},
      {"live, binary", "LCK.." + base,
       std::string(reinterpret_cast<const char *>(&binaryPid), sizeof binaryPid), true},
      {"live, /dev path form", "LCK..pts_" + base, ascii(alive.pid()), true},
      {"another line", "LCK..ttyUSB99", ascii(alive.pid()), false},
      {"stale", "LCK.." + base, ascii(dead), false},
      {"our own", "LCK.." + base, ascii(getpid()), false},
      {"garbage", "LCK.." + base, "not a pid\n", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so that no lock file carries over into the next.
    test::TempDir lockDir;
    if (!c.name.empty())
      std::ofstream(lockDir / c.name, std::ios::binary) << c.contents;
    // Starts as the opposite of the expected answer, so a probe that never sets the flag fails.
    bool inUse = !c.inUse;
    EXPECT_TRUE(ProbeSerialDevice(pty.slave(), &inUse, lockDir.path()));
    EXPECT_EQ(inUse, c.inUse);
  }
}

TEST(SerialPortTest, MissingOrNonTerminalDeviceFails) {
  TSerial port;
  int errors = 0;
  // Counts the reports. The failed open makes one, and the calls on the closed port further down
  // make none, so the count is 2 only after GetError.
  port.OnError = [&](TSerial &) { ++errors; };
  const std::string missing = "/nonexistent/ttyUSB9";
  EXPECT_FALSE(port.Open(missing, 115200));
  EXPECT_EQ(port.LastErrorCode(), ENOENT);
  EXPECT_EQ(port.LastErrorText(), missing + ":\n\r" + std::strerror(ENOENT));
  EXPECT_EQ(errors, 1);
  uint8_t b = 0x42;
  EXPECT_FALSE(port.Write(&b, 1));
  EXPECT_FALSE(port.Read(&b, 1));
  EXPECT_EQ(port.ReadTimed(&b, 1, 10, 10), -1);
  EXPECT_FALSE(port.Write(&b, 0)); // no port: even an empty write fails
  // GetError takes its code from errno, which is set by hand here to get a known message.
  errno = EIO;
  port.GetError("ReadFile:");
  EXPECT_EQ(port.LastErrorCode(), EIO);
  EXPECT_EQ(port.LastErrorText(), std::string("ReadFile:\n\r") + std::strerror(EIO));
  EXPECT_EQ(errors, 2);

  test::TempDir dir;
  // An ordinary file can be opened, so the refusal has to come from the check that it is a
  // terminal.
  std::ofstream(dir / "plain") << "x";
  EXPECT_FALSE(port.Open(dir / "plain", 115200));
  EXPECT_EQ(port.LastErrorCode(), ENOTTY);
  EXPECT_FALSE(ProbeSerialDevice(dir / "plain"));
  EXPECT_FALSE(ProbeSerialDevice(missing));
}

TEST(SerialPortTest, EmptyWriteOnOpenPortAndZeroDelays) {
  Pty pty;
  TSerial port;
  ASSERT_TRUE(port.Open(pty.slave(), 115200));
  // With no bytes to send the pointer is not needed, and on an open port that counts as success.
  EXPECT_TRUE(port.Write(nullptr, 0));
  auto start = Clock::now();
  TSerial::DelaymSec(0);
  // A negative delay returns at once, just like zero.
  TSerial::DelayuSec(-5);
  EXPECT_LT(MsSince(start), 5);
  start = Clock::now();
  TSerial::DelaymSec(5);
  EXPECT_GE(MsSince(start), 5);
}

// A stand-in for "/": dev/, dev/serial/by-id/ and sys/class/tty/.
class SerialListTest : public ::testing::Test {
protected:
  // Builds adapters with and without a stable name, on-board ports with and without hardware, and
  // two names, ttyUSBx and tty0, that must not be listed. The links are relative, as ../../ttyUSB1
  // leads from by-id back to dev, so they resolve inside the temporary tree.
  void SetUp() override {
    namespace fs = std::filesystem;
    fs::create_directories(root_ / "dev/serial/by-id");
    for (const char *name : {"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB10", "ttyACM0", "ttyACM1",
                             "ttyS0", "ttyS1", "ttyS2", "ttyUSBx", "tty0"})
      std::ofstream(root_ / ("dev/" + std::string(name)));
    fs::create_symlink("../../ttyUSB1", root_ / "dev/serial/by-id/usb-Maker_B-if00-port0");
    fs::create_symlink("../../ttyACM0", root_ / "dev/serial/by-id/usb-Maker_A-if00");
    Uart("ttyS0", "4");
    Uart("ttyS1", "0"); // a placeholder port without hardware
    Uart("ttyS2", "4");
  }
  void Uart(const std::string &name, const std::string &type) {
    std::filesystem::create_directories(root_ / ("sys/class/tty/" + name));
    std::ofstream(root_ / ("sys/class/tty/" + name + "/type")) << type << "\n";
  }
  // Gives each entry as its number and device. The temporary root is cut off the front, except
  // where the device already begins with /dev/, as one set through the environment does.
  std::vector<std::string> Devices() {
    std::vector<std::string> out;
    for (const auto &e : ListSerialPorts(root_.path()))
      out.push_back(std::to_string(e.Number) + " " + e.Device.substr(
          e.Device.rfind("/dev/") == 0 ? 0 : root_.path().size()));
    return out;
  }
  test::TempDir root_;
};

// ttyUSB1 and ttyACM0 are missing because their stable names already stand for them. ttyUSB10
// follows ttyUSB2 since the numbers are compared as numbers, and ttyS1 is left out for its type 0.
TEST_F(SerialListTest, StableNamesFirstThenAdaptersThenUarts) {
  const std::vector<std::string> expected = {
      "0 /dev/serial/by-id/usb-Maker_A-if00",
      "1 /dev/serial/by-id/usb-Maker_B-if00-port0",
      "2 /dev/ttyUSB0",
      "3 /dev/ttyUSB2",
      "4 /dev/ttyUSB10",
      "5 /dev/ttyACM1",
      "6 /dev/ttyS0",
      "7 /dev/ttyS2",
  };
  EXPECT_EQ(Devices(), expected);
  const auto list = ListSerialPorts(root_.path());
  EXPECT_EQ(list[0].DisplayName, "usb-Maker_A-if00 (ttyACM0)");
  EXPECT_EQ(list[2].DisplayName, "ttyUSB0");
  EXPECT_EQ(SerialPortDevice(1, root_.path()), root_ / "dev/serial/by-id/usb-Maker_B-if00-port0");
  // The list ends at 7; a number outside it gives an empty name, not an error.
  EXPECT_EQ(SerialPortDevice(8, root_.path()), "");
  EXPECT_EQ(SerialPortDevice(-1, root_.path()), "");
}

TEST_F(SerialListTest, NumbersFollowTheAdapterNotThePlugOrder) {
  // The same two adapters, enumerated the other way round by the kernel.
  namespace fs = std::filesystem;
  fs::remove(root_ / "dev/serial/by-id/usb-Maker_B-if00-port0");
  fs::remove(root_ / "dev/serial/by-id/usb-Maker_A-if00");
  fs::create_symlink("../../ttyUSB0", root_ / "dev/serial/by-id/usb-Maker_B-if00-port0");
  fs::create_symlink("../../ttyACM1", root_ / "dev/serial/by-id/usb-Maker_A-if00");
  const auto list = ListSerialPorts(root_.path());
  ASSERT_GE(list.size(), 2u);
  // Maker_A keeps number 0 though it is now ttyACM1, because the stable names are sorted by their
  // own text and not by their targets.
  EXPECT_EQ(list[0].DisplayName, "usb-Maker_A-if00 (ttyACM1)");
  EXPECT_EQ(list[1].DisplayName, "usb-Maker_B-if00-port0 (ttyUSB0)");
}

// Number 1 is in the list, so its device is replaced and the others keep their numbers. Number 12
// lies beyond the end and is added, while 8 to 11 stay without a device.
TEST_F(SerialListTest, EnvironmentOverridesAPortNumber) {
  test::ScopedEnv one("TAVRIN_SERIAL_PORT_1", "/dev/pts/5");
  test::ScopedEnv far("TAVRIN_SERIAL_PORT_12", "/dev/pts/7");
  const std::vector<std::string> expected = {
      "0 /dev/serial/by-id/usb-Maker_A-if00", "1 /dev/pts/5", "2 /dev/ttyUSB0",
      "3 /dev/ttyUSB2", "4 /dev/ttyUSB10", "5 /dev/ttyACM1", "6 /dev/ttyS0", "7 /dev/ttyS2",
      "12 /dev/pts/7"};
  EXPECT_EQ(Devices(), expected);
  EXPECT_EQ(SerialPortDevice(1, root_.path()), "/dev/pts/5");
  EXPECT_EQ(SerialPortDevice(12, root_.path()), "/dev/pts/7");
  EXPECT_EQ(SerialPortDevice(11, root_.path()), "");
}

TEST(SerialPortTest, OverriddenPortNumberOpensThePty) {
  Pty pty;
  // With an empty root no device can be found by search, so number 0 can only come from the
  // environment.
  test::TempDir empty;
  test::ScopedEnv env("TAVRIN_SERIAL_PORT_0", pty.slave());
  TSerial port;
  ASSERT_TRUE(port.Open(SerialPortDevice(0, empty.path()), 115200)) << port.LastErrorText();
  const uint8_t b = 0x5A;
  ASSERT_TRUE(port.Write(&b, 1));
  EXPECT_EQ(pty.Take(1), std::vector<uint8_t>{0x5A});
}

} // namespace
} // namespace tavrin::platform
