// The serial port on a POSIX terminal device.
#include "platform/serial_port.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>

namespace tavrin::platform {

namespace {

int64_t NowUs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

speed_t SpeedFor(unsigned baud) {
  switch (baud) {
  case 9600: return B9600;
  case 19200: return B19200;
  case 38400: return B38400;
  case 57600: return B57600;
  case 115200: return B115200;
  case 230400: return B230400;
  case 460800: return B460800;
  default: return B0;
  }
}

// Time allowed for a write: the bytes at the line rate (10 bits a byte), and
// a generous margin for a busy driver.
int WriteTimeoutMs(unsigned n, unsigned baud) {
  const int64_t lineMs = baud ? int64_t(n) * 10000 / baud : 0;
  return int(std::min<int64_t>(lineMs + 2000, 60000));
}

} // namespace

bool IsSupportedBaudRate(unsigned baud) { return SpeedFor(baud) != B0; }

TSerial::TSerial() = default;

TSerial::~TSerial() { Close(); }

void TSerial::GetError(const std::string &prefix) { GetError(prefix, errno); }

void TSerial::GetError(const std::string &prefix, int code) {
  lastErrorCode_ = code;
  lastErrorText_ = prefix + "\n\r" + std::system_category().message(code);
  if (OnError)
    OnError(*this);
}

bool TSerial::Open(const std::string &device, unsigned baud) {
  Close();
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int e = errno;
    GetError(device + ":", e);
    return false;
  }
  auto fail = [&](const std::string &prefix, int code) {
    ::close(fd);
    GetError(prefix, code);
    return false;
  };
  // Exclusive: an advisory lock that every user of this class honours (also
  // against root), and the terminal's own exclusive mode for other programs.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int e = errno;
    return fail(device + ":", e == EWOULDBLOCK ? EBUSY : e);
  }
  if (!isatty(fd))
    return fail(device + ":", ENOTTY);
  ioctl(fd, TIOCEXCL);

  termios tio{};
  if (tcgetattr(fd, &tio) != 0)
    return fail("GetCommState:", errno);
  const speed_t speed = SpeedFor(baud);
  if (speed == B0)
    return fail("SetCommState:", EINVAL);
  cfmakeraw(&tio);
  tio.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  tio.c_cflag |= CS8 | CLOCAL | CREAD;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  if (cfsetispeed(&tio, speed) != 0 || cfsetospeed(&tio, speed) != 0)
    return fail("SetCommState:", errno);
  if (tcsetattr(fd, TCSANOW, &tio) != 0)
    return fail("SetCommState:", errno);
  // DTR and RTS off; a pseudo-terminal has no modem lines, which is fine.
  int lines = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIC, &lines);
  // Drop stale input only: bytes still leaving the line (a broadcast written
  // just before the port was closed and reopened at another rate) must go out.
  tcflush(fd, TCIFLUSH);

  fd_ = fd;
  device_ = device;
  baud_ = baud;
  return true;
}

bool TSerial::Close() {
  if (fd_ < 0)
    return true;
  const int fd = fd_;
  fd_ = -1;
  ioctl(fd, TIOCNXCL); // the terminal may outlive this open (a pty's slave)
  // The descriptor is gone whatever close reports (also on EINTR).
  if (::close(fd) != 0 && errno != EINTR) {
    GetError("CloseFHandle:");
    return false;
  }
  return true;
}

bool TSerial::Write(const unsigned char *buffer, unsigned n) {
  if (fd_ < 0)
    return false;
  if (n == 0 || !buffer)
    return true;
  const int64_t deadline = NowUs() + int64_t(WriteTimeoutMs(n, baud_)) * 1000;
  unsigned done = 0;
  while (done < n) {
    const ssize_t w = ::write(fd_, buffer + done, n - done);
    if (w > 0) {
      done += unsigned(w);
      continue;
    }
    if (w < 0 && errno == EINTR)
      continue;
    if (w < 0 && errno != EAGAIN) {
      GetError("WriteFile:");
      return false;
    }
    const int64_t left = deadline - NowUs();
    pollfd p{fd_, POLLOUT, 0};
    if (left <= 0 || (::poll(&p, 1, int((left + 999) / 1000)) == 0 && NowUs() >= deadline)) {
      if (OnTimeOutTx)
        OnTimeOutTx(*this);
      return false;
    }
  }
  return true;
}

int TSerial::WaitReadable(int timeoutMs) {
  const int64_t deadline = NowUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
  for (;;) {
    const int64_t left = deadline - NowUs();
    pollfd p{fd_, POLLIN, 0};
    const int r = ::poll(&p, 1, left > 0 ? int((left + 999) / 1000) : 0);
    if (r > 0) {
      if (p.revents & (POLLIN | POLLHUP | POLLERR))
        return 1;
    } else if (r < 0 && errno != EINTR) {
      GetError("ReadFile:");
      return -1;
    }
    if (NowUs() >= deadline)
      return 0;
  }
}

bool TSerial::Read(unsigned char *buffer, unsigned n, unsigned *got) {
  if (got)
    *got = 0;
  if (fd_ < 0)
    return false;
  if (n == 0 || !buffer)
    return true;
  const int w = WaitReadable(kSerialReadPollMs);
  if (w < 0)
    return false;
  unsigned count = 0;
  if (w > 0) {
    ssize_t r;
    do
      r = ::read(fd_, buffer, n);
    while (r < 0 && errno == EINTR);
    if (r < 0 && errno != EAGAIN) {
      GetError("ReadFile:");
      return false;
    }
    count = r > 0 ? unsigned(r) : 0;
  }
  if (got)
    *got = count;
  if (count < n) {
    if (OnTimeOutRx)
      OnTimeOutRx(*this);
    return false;
  }
  return true;
}

int TSerial::ReadByte(int timeoutMs) {
  const int b = ReadOneByte(timeoutMs);
  return b >= 0 ? b : -1;
}

int TSerial::ReadOneByte(int timeoutMs) {
  if (fd_ < 0)
    return -2;
  const int64_t deadline = NowUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
  for (;;) {
    const int64_t left = deadline - NowUs();
    const int w = WaitReadable(left > 0 ? int((left + 999) / 1000) : 0);
    if (w < 0)
      return -2;
    if (w > 0) {
      unsigned char b = 0;
      const ssize_t r = ::read(fd_, &b, 1);
      if (r == 1)
        return b;
      if (r < 0 && errno != EAGAIN && errno != EINTR) {
        GetError("ReadFile:");
        return -2;
      }
      // Readable but nothing came (the far end hung up): wait on without
      // spinning until the time is up.
      if (r == 0 && NowUs() < deadline)
        ::poll(nullptr, 0, 1);
    }
    if (NowUs() >= deadline)
      return -1;
  }
}

int TSerial::ReadTimed(unsigned char *buffer, unsigned n, int firstByteMs, int interByteMs) {
  if (fd_ < 0)
    return -1;
  unsigned count = 0;
  while (count < n) {
    const int b = ReadOneByte(count == 0 ? firstByteMs : interByteMs);
    if (b == -2)
      return -1;
    if (b < 0)
      break;
    buffer[count++] = uint8_t(b);
  }
  return int(count);
}

bool TSerial::PurgeRx() { return fd_ >= 0 && tcflush(fd_, TCIFLUSH) == 0; }


void TSerial::DelaymSec(int ms) { DelayuSec(ms > 0 ? ms * 1000 : 0); }

void TSerial::DelayuSec(int us) {
  if (us <= 0)
    return;
  const int64_t end = NowUs() + us;
  // Sleep through most of a long delay (Linux wakes a sleeper within a few
  // tens of microseconds) and spin only the last stretch, so the delay keeps
  // its precision without burning a core for every reply pause.
  constexpr int64_t kSpinUs = 50;
  if (us > kSpinUs) {
    const int64_t wakeUs = end - kSpinUs;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const int64_t nowUs = int64_t(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    if (wakeUs > nowUs) {
      const int64_t sleepUs = wakeUs - nowUs;
      timespec until = now;
      until.tv_sec += time_t(sleepUs / 1000000);
      until.tv_nsec += long(sleepUs % 1000000) * 1000;
      if (until.tv_nsec >= 1000000000) {
        until.tv_nsec -= 1000000000;
        ++until.tv_sec;
      }
      while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
      }
    }
  }
  while (NowUs() < end) {
  }
}

// --- Port numbers ------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

std::string Join(const std::string &root, const std::string &rel) {
  if (root.empty() || root == "/")
    return "/" + rel;
  return root.back() == '/' ? root + rel : root + "/" + rel;
}

std::string Canonical(const fs::path &p) {
  std::error_code ec;
  const fs::path c = fs::canonical(p, ec);
  return ec ? p.lexically_normal().string() : c.string();
}

// Names "<prefix><number>" in the folder, in numeric order.
std::vector<std::pair<long, std::string>> NumberedNames(const std::string &dir,
                                                        const std::string &prefix) {
  std::vector<std::pair<long, std::string>> out;
  std::error_code ec;
  for (const auto &e : fs::directory_iterator(dir, ec)) {
    const std::string name = e.path().filename().string();
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
      continue;
    long n = 0;
    const char *first = name.data() + prefix.size();
    const char *last = name.data() + name.size();
    const auto r = std::from_chars(first, last, n);
    if (r.ec != std::errc() || r.ptr != last)
      continue;
    out.emplace_back(n, name);
  }
  std::sort(out.begin(), out.end());
  return out;
}

bool IsUart(const std::string &root, const std::string &name) {
  std::ifstream f(Join(root, "sys/class/tty/" + name + "/type"));
  long type = 0;
  return f && (f >> type) && type != 0;
}

} // namespace

constexpr int kMaxPortNumber = 255;

std::vector<SerialPortEntry> ListSerialPorts(const std::string &root) {
  std::vector<SerialPortEntry> list;
  std::vector<std::string> covered; // canonical targets already listed

  std::vector<std::string> byId;
  std::error_code ec;
  const std::string byIdDir = Join(root, "dev/serial/by-id");
  for (const auto &e : fs::directory_iterator(byIdDir, ec))
    byId.push_back(e.path().filename().string());
  std::sort(byId.begin(), byId.end());
  for (const auto &name : byId) {
    const std::string path = byIdDir + "/" + name;
    const std::string target = Canonical(path);
    if (std::find(covered.begin(), covered.end(), target) != covered.end())
      continue;
    covered.push_back(target);
    list.push_back({int(list.size()), path, name + " (" + fs::path(target).filename().string() + ")"});
  }

  const std::string devDir = Join(root, "dev");
  for (const char *prefix : {"ttyUSB", "ttyACM"}) {
    for (const auto &[n, name] : NumberedNames(devDir, prefix)) {
      const std::string path = devDir + "/" + name;
      const std::string target = Canonical(path);
      if (std::find(covered.begin(), covered.end(), target) != covered.end())
        continue;
      covered.push_back(target);
      list.push_back({int(list.size()), path, name});
    }
  }
  for (const auto &[n, name] : NumberedNames(devDir, "ttyS")) {
    if (!IsUart(root, name))
      continue;
    const std::string path = devDir + "/" + name;
    const std::string target = Canonical(path);
    if (std::find(covered.begin(), covered.end(), target) != covered.end())
      continue;
    covered.push_back(target);
    list.push_back({int(list.size()), path, name});
  }

  // Overrides from the environment, by port number.
  std::map<int, SerialPortEntry> byNumber;
  for (auto &e : list)
    byNumber[e.Number] = std::move(e);
  for (int n = 0; n <= kMaxPortNumber; ++n) {
    const std::string var = "TAVRIN_SERIAL_PORT_" + std::to_string(n);
    const char *value = std::getenv(var.c_str());
    if (!value || !*value)
      continue;
    byNumber[n] = {n, value, std::string(value) + " (" + var + ")"};
  }
  list.clear();
  for (auto &[n, e] : byNumber)
    list.push_back(std::move(e));
  return list;
}

std::string SerialPortDevice(int number, const std::string &root) {
  if (number < 0 || number > kMaxPortNumber)
    return {};
  const std::string var = "TAVRIN_SERIAL_PORT_" + std::to_string(number);
  if (const char *value = std::getenv(var.c_str()); value && *value)
    return value;
  for (const auto &e : ListSerialPorts(root))
    if (e.Number == number)
      return e.Device;
  return {};
}

namespace {

// A process id that a lock file holds: ten digits in text (the common form)
// or a native int (the older binary form); 0 when it holds neither.
pid_t LockFilePid(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return 0;
  char buf[64] = {};
  f.read(buf, sizeof buf - 1);
  const std::streamsize n = f.gcount();
  const char *p = buf;
  const char *end = buf + n;
  while (p < end && (*p == ' ' || *p == '\t'))
    ++p;
  long pid = 0;
  const auto r = std::from_chars(p, end, pid);
  if (r.ec == std::errc() && r.ptr != p) {
    const char *q = r.ptr;
    while (q < end && (*q == ' ' || *q == '\t' || *q == '\n' || *q == '\r'))
      ++q;
    if (q == end)
      return pid > 0 && pid <= INT32_MAX ? pid_t(pid) : 0;
  }
  // Not text: four bytes are the binary form (whose bytes may look like
  // digits, as 0x00003631 does).
  if (n == sizeof(int32_t)) {
    int32_t binary = 0;
    std::memcpy(&binary, buf, sizeof binary);
    return binary > 0 ? pid_t(binary) : 0;
  }
  return 0;
}

bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The names a UUCP lock file of the device may carry: "LCK.." followed by the
// device's file name, or by its path below /dev with '/' written as '_',
// for the path as given and for the device it leads to.
std::vector<std::string> LockFileNames(const std::string &device) {
  std::vector<std::string> names;
  auto add = [&](const std::string &path) {
    const fs::path p(path);
    std::string base = p.filename().string();
    if (!base.empty())
      names.push_back("LCK.." + base);
    const std::string dev = "/dev/";
    if (path.compare(0, dev.size(), dev) == 0) {
      std::string rel = path.substr(dev.size());
      std::replace(rel.begin(), rel.end(), '/', '_');
      names.push_back("LCK.." + rel);
    }
  };
  add(device);
  add(Canonical(device));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

bool LockedByLockFile(const std::string &device, const std::string &lockDir) {
  if (lockDir.empty())
    return false;
  const pid_t self = ::getpid();
  for (const auto &name : LockFileNames(device)) {
    const pid_t pid = LockFilePid(Join(lockDir, name));
    if (pid > 0 && pid != self && ProcessAlive(pid))
      return true;
  }
  return false;
}

// Whether a process other than this one has the character device open: one
// of the descriptors in /proc/<pid>/fd leads to it. Processes whose
// descriptors cannot be read (other users') are not seen.
bool OpenByAnotherProcess(dev_t rdev) {
  const std::string self = std::to_string(::getpid());
  std::error_code ec;
  for (const auto &proc : fs::directory_iterator("/proc", ec)) {
    const std::string pid = proc.path().filename().string();
    if (pid.empty() || pid == self ||
        !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    std::error_code fdEc;
    for (const auto &fd : fs::directory_iterator(proc.path() / "fd", fdEc)) {
      struct stat st {};
      if (::stat(fd.path().c_str(), &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == rdev)
        return true;
    }
  }
  return false;
}

} // namespace

bool ProbeSerialDevice(const std::string &device, bool *inUse, const std::string &lockDir) {
  if (inUse)
    *inUse = false;
  if (device.empty())
    return false;
  // Only looks: the device is opened without becoming the controlling
  // terminal and without waiting for a carrier, and nothing is set, flushed
  // or locked that outlasts the probe, so a program using the line keeps
  // its settings and its waiting input.
  const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EBUSY) { // held in exclusive mode by another open
      if (inUse)
        *inUse = true;
      return true;
    }
    return false;
  }
  struct stat st {};
  if (!isatty(fd) || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  bool busy = false;
  int exclusive = 0;
  // Exclusive mode does not keep root out; it still means someone holds it.
  if (ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive)
    busy = true;
  // The lock this class takes (this program's own open port among them).
  if (!busy) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0)
      busy = errno == EWOULDBLOCK;
    else
      flock(fd, LOCK_UN);
  }
  ::close(fd);
  if (!busy)
    busy = LockedByLockFile(device, lockDir) || OpenByAnotherProcess(st.st_rdev);
  if (inUse)
    *inUse = busy;
  return true;
}

} // namespace tavrin::platform
