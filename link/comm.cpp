// The communication session and the communication log.
#include "link/comm.h"

#include "link/can_interface.h"
#include "link/can_recorder.h"
#include "link/comm_port.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "platform/paths.h"

#include <arpa/inet.h>
#include <cstdarg>
#include <cstdio>
#include <ifaddrs.h>
#include <mutex>
#include <net/if.h>
#include <netinet/in.h>
#include <unistd.h>

namespace tavrin {

std::atomic<bool> SerialOpen{false};
std::atomic<bool> CanOpen{false};
std::atomic<bool> CommLogOpen{false};
std::atomic<int32_t> CommClockStart{0};
FILE *CommLogFile = nullptr;
LocalAddressList LocalAddresses;

namespace {

// Guards CommLogFile: transactions write it under the link lock, the
// session opens and closes it on the GUI thread.
std::mutex gLogMutex;

std::mutex gSinkMutex;
CommMessageFn gMessageSink;

CommOpenResult gLastOpenResult = CommOpenResult::Ok;

void ShowError(const char *text) {
  CommMessageFn sink;
  {
    std::lock_guard<std::mutex> lock(gSinkMutex);
    sink = gMessageSink;
  }
  if (sink)
    sink(text, kCaptionSystemMessage);
  else
    std::fprintf(stderr, "%s: %s\n", kCaptionSystemMessage, text);
}

// Writes text as a text-mode stream does; the caller holds gLogMutex.
void WriteTextLocked(const char *text, size_t len) {
  if (!CommLogFile)
    return;
  size_t start = 0;
  for (size_t i = 0; i < len; ++i) {
    if (text[i] != '\n')
      continue;
    if (i > start)
      std::fwrite(text + start, 1, i - start, CommLogFile);
    std::fwrite("\r\n", 1, 2, CommLogFile);
    start = i + 1;
  }
  if (len > start)
    std::fwrite(text + start, 1, len - start, CommLogFile);
}

void WriteTextLocked(const std::string &s) { WriteTextLocked(s.data(), s.size()); }

bool OpenLogFile() {
  const std::string dir = platform::DocumentsDir();
  platform::MakeDirs(dir);
  std::lock_guard<std::mutex> lock(gLogMutex);
  CommLogFile = std::fopen(CommLogPath().c_str(), "wb");
  if (!CommLogFile)
    return false;
  WriteTextLocked(std::string("-- Tavrin COMMUNICATION LOG FILE --\r\n\n"));
  std::fflush(CommLogFile);
  CommClockStart = static_cast<int32_t>(LinkMillis());
  CommLogOpen = true;
  return true;
}

void CloseLogFile() {
  std::lock_guard<std::mutex> lock(gLogMutex);
  if (!CommLogFile)
    return;
  char line[96];
  WriteTextLocked(std::string("\n-------------------------------------------\n\n"));
  std::snprintf(line, sizeof line, " Total Communication Errors Detected: %d \r\n\n",
                static_cast<int>(CommErrCount.load()));
  WriteTextLocked(std::string(line));
  WriteTextLocked(std::string("-- Tavrin COMMUNICATION LOG FILE END --\r\n"));
  std::fclose(CommLogFile);
  CommLogFile = nullptr;
  CommLogOpen = false;
}

// Which transport ConnectPort opened, so that DisconnectPort closes that one
// even when the settings changed in between.
enum class OpenKind { None, Serial, Tcp };
OpenKind gOpenKind = OpenKind::None;

} // namespace

CommOpenResult LastCommOpenResult() { return gLastOpenResult; }

void SetCommMessageSink(CommMessageFn fn) {
  std::lock_guard<std::mutex> lock(gSinkMutex);
  gMessageSink = std::move(fn);
}

std::string CommLogPath() {
  char path[4096];
  std::snprintf(path, sizeof path, "%s/%s", platform::DocumentsDir().c_str(), kCommLogFileName);
  return path;
}

int32_t CommLogMillis() {
  return static_cast<int32_t>(LinkMillis() - CommClockStart.load());
}

void CommLogWrite(const std::string &text) {
  std::lock_guard<std::mutex> lock(gLogMutex);
  WriteTextLocked(text);
  if (CommLogFile)
    std::fflush(CommLogFile);
}

void CommLogPrintf(const char *fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  if (n <= 0)
    return;
  CommLogWrite(std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n)
                                                                       : sizeof buf - 1));
}

void CommLogBytes(const char *prefix, const uint8_t *bytes, int count, int maskFrom, int maskTo) {
  std::string line(prefix);
  line.reserve(line.size() + 3 * static_cast<size_t>(count) + 2);
  char hex[4];
  for (int i = 0; i < count; ++i) {
    if (i >= maskFrom && i < maskTo) {
      line += "** ";
    } else {
      std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
      line += hex;
    }
  }
  line += "\r\n";
  CommLogWrite(line);
}

bool OpenCommunication() {
  gLastOpenResult = CommOpenResult::Ok;
  if (!CommLogOpen.load() && Config.CommLog == 1) {
    if (!OpenLogFile()) {
      gLastOpenResult = CommOpenResult::LogFile;
      ShowError(kMsgErrorOpeningLog);
    }
  }

  const int kind = Config.Interface;
  if (kind == 3) {
    if (CanOpen.load() && CanInterfaceOpen())
      return false;
  } else if (SerialOpen.load()) {
    return false;
  }

  // Values from the settings file are checked before they are used: a baud
  // index outside the table would index it, and node 0 would turn every
  // request into a broadcast that nobody answers and that still "succeeds".
  if (kind != 2 && kind != 3 && !IsValidBaudIndex(Config.BaudIndex)) {
    gLastOpenResult = CommOpenResult::InvalidBaudIndex;
    ShowError(kMsgInvalidBaudIndex);
    return true;
  }
  if (kind != 0 && (Config.NodeId < 1 || Config.NodeId > 127)) {
    gLastOpenResult = CommOpenResult::InvalidNodeId;
    ShowError(kMsgInvalidNodeId);
    return true;
  }

  if (kind == 3) {
    // The CAN branch shows its own failure through the adapter layer's
    // message sink; a start and a restart reset the log's clock.
    SetCanClockResetHook([] { CommClockStart = static_cast<int32_t>(LinkMillis()); });
    // The traffic recorder stamps its rows on the same clock as the log and
    // decodes the adapter's error frames.
    SetCanRecorderClock([]() -> int64_t { return CommLogMillis(); });
    ConnectCanRecorder();
    const bool failed = OpenCanLink();
    CanOpen = CanInterfaceOpen();
    if (failed) {
      gLastOpenResult = CommOpenResult::CanInterface;
      return true;
    }
    return false;
  }
  if (ConnectPort() != 0) {
    gLastOpenResult = CommOpenResult::ComPort;
    ShowError(kMsgErrorOpeningCom);
    return true;
  }
  return false;
}

bool CloseCommunication(bool closeLog) {
  if (closeLog && CommLogOpen.load())
    CloseLogFile();
  if (Config.Interface == 3) {
    if (CanOpen.load() || CanInterfaceOpen()) {
      // The release takes the link lock itself, around the adapter's close
      // only: its popup and the "Error Closing CAN Interface!" box come
      // outside it.
      const bool failed = CloseCanLink();
      CanOpen = CanInterfaceOpen();
      if (failed)
        return true;
    }
    return false;
  }
  // No transaction of another thread finds the port half closed.
  const std::lock_guard<std::mutex> linkFree(CommBusyFlag);
  DisconnectPort();
  return false;
}

namespace {

// The configured serial port at `baud`.
int OpenSerialAt(int32_t baud) {
  if (Config.ComPort < 0 || Config.ComPort >= kMaxComNumber || baud <= 0)
    return 1;
  if (LinkPortOpen(Config.ComPort + 1, baud) != 0)
    return 1;
  gOpenKind = OpenKind::Serial;
  SerialOpen = true;
  return 0;
}

} // namespace

int ConnectPort() {
  try {
    if (Config.Interface == 2) {
      if (LinkTcpConnect(FieldText(Config.IpAddress), Config.TcpPort) != 0)
        return 1;
      gOpenKind = OpenKind::Tcp;
      SerialOpen = true;
      return 0;
    }
    int baud;
    if (Config.Interface == 0) {
      baud = kServiceBaudRate;
      ActiveNodeId = 1;
    } else {
      if (!IsValidBaudIndex(Config.BaudIndex))
        return 1;
      baud = BaudRateTable[Config.BaudIndex];
    }
    return OpenSerialAt(baud);
  } catch (...) {
    return 1;
  }
}

int ConnectPortAtRate(int32_t baud) {
  try {
    return OpenSerialAt(baud);
  } catch (...) {
    return 1;
  }
}

int DisconnectPort() {
  if (SerialOpen.load()) {
    try {
      if (gOpenKind == OpenKind::Tcp)
        LinkTcpDisconnect();
      else
        LinkPortClose();
    } catch (...) {
    }
  }
  gOpenKind = OpenKind::None;
  SerialOpen = false;
  return 0;
}

bool ProbeComPort(int n, bool *inUse) {
  bool busy = false;
  const bool exists = n >= 1 && n <= kMaxComNumber && LinkPortProbe(n, &busy);
  if (inUse)
    *inUse = exists && busy;
  return exists;
}

void GetLocalAddresses() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) == 0)
    LocalAddresses.HostName = host;
  ifaddrs *list = nullptr;
  if (getifaddrs(&list) != 0)
    return;
  LocalAddressList found;
  found.HostName = LocalAddresses.HostName;
  for (ifaddrs *a = list; a && found.Count < kMaxLocalAddresses; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET)
      continue;
    if (!(a->ifa_flags & IFF_UP) || (a->ifa_flags & IFF_LOOPBACK))
      continue;
    const in_addr addr = reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &addr, text, sizeof text))
      continue;
    found.Text[found.Count] = text;
    found.Value[found.Count] = addr.s_addr;
    ++found.Count;
  }
  freeifaddrs(list);
  LocalAddresses = found;
}

} // namespace tavrin
