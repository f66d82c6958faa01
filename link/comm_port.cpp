// The link's transports: the serial port and the Modbus TCP client.
#include "link/comm_port.h"

#include "platform/serial_port.h"
#include "platform/tcp_client.h"

#include <termios.h>
#include <unistd.h>

namespace tavrin {

platform::TSerial SerialPort;
platform::TIdModBusClient TCPModBus;

namespace {
// The instance's settings: register numbers as they are, a 2 s connect, a
// reply time-out of 1.5 s that stays in force until a caller changes it (the
// long registers raise it for their one transaction).
struct TcpSetup {
  TcpSetup() {
    TCPModBus.ConnectTimeout = 2000;
    TCPModBus.AutoConnect = true;
    TCPModBus.BaseRegister = 0;
    TCPModBus.UnitID = 1;
    TCPModBus.TimeOut = 1500;
  }
} gTcpSetup;

// Sets the unit and the reply time-out for one transaction and puts the
// previous time-out back afterwards, whatever the outcome.
class TcpTransaction {
public:
  TcpTransaction(int unit, int timeoutMs) : saved_(TCPModBus.TimeOut) {
    TCPModBus.UnitID = static_cast<uint8_t>(unit);
    if (timeoutMs >= 0)
      TCPModBus.TimeOut = timeoutMs;
  }
  ~TcpTransaction() { TCPModBus.TimeOut = saved_; }
  TcpTransaction(const TcpTransaction &) = delete;
  TcpTransaction &operator=(const TcpTransaction &) = delete;

private:
  int saved_;
};

// Bytes taken from the port after the one LinkPortReadByte returned: a reply
// that has arrived is read in one go instead of one system call pair a byte.
// Used under CommBusyFlag like the port itself; emptied whenever the port's
// own receive buffer is.
struct RxAhead {
  uint8_t bytes[256];
  int head = 0, tail = 0;
  void Clear() { head = tail = 0; }
} gRxAhead;
} // namespace

int LinkPortOpen(int comNumber, int baud) {
  gRxAhead.Clear();
  const std::string device = platform::SerialPortDevice(comNumber - 1);
  if (device.empty())
    return 1;
  if (!SerialPort.Open(device, static_cast<unsigned>(baud)))
    return 1;
  // Stale input goes. The transmit side holds nothing of this open, and what
  // an earlier one wrote was drained at its close: on a pseudo-terminal (a
  // bridged line) a transmit flush would drop those bytes while the far end
  // has not read them yet, such as the last request before a rate change.
  SerialPort.PurgeRx();
  return 0;
}

void LinkPortClose() {
  // Bytes still on their way (the broadcast written just before a switch of
  // the line's rate) go out before the port closes; opening it again
  // discards both buffers.
  if (SerialPort.IsOpen())
    tcdrain(SerialPort.Handle());
  SerialPort.Close();
  gRxAhead.Clear();
}

bool LinkPortProbe(int comNumber, bool *inUse) {
  if (inUse)
    *inUse = false;
  const std::string device = platform::SerialPortDevice(comNumber - 1);
  return !device.empty() && platform::ProbeSerialDevice(device, inUse);
}

void LinkPortPurgeRx() {
  gRxAhead.Clear();
  SerialPort.PurgeRx();
}

bool LinkPortWrite(const uint8_t *data, int len) {
  return len >= 0 && SerialPort.Write(data, static_cast<unsigned>(len));
}

int LinkPortReadByte(int pollMs) {
  if (!SerialPort.IsOpen()) {
    gRxAhead.Clear();
    return -2;
  }
  if (gRxAhead.head < gRxAhead.tail)
    return gRxAhead.bytes[gRxAhead.head++];
  const int b = SerialPort.ReadByte(pollMs);
  if (b >= 0) {
    // What else has arrived, without waiting (the port is non-blocking).
    const ssize_t n = ::read(SerialPort.Handle(), gRxAhead.bytes, sizeof gRxAhead.bytes);
    gRxAhead.head = 0;
    gRxAhead.tail = n > 0 ? static_cast<int>(n) : 0;
  }
  return b;
}

void LinkPortDelay(int ms) { platform::TSerial::DelaymSec(ms); }

int LinkTcpConnect(const std::string &host, int port) {
  if (port < 1 || port > 65535)
    return 1;
  TCPModBus.Host = host;
  TCPModBus.Port = port;
  return TCPModBus.Connect() ? 0 : 1;
}

void LinkTcpDisconnect() { TCPModBus.Disconnect(); }

int LinkTcpReadHolding(int unit, int reg, int count, uint16_t *registers, int timeoutMs) {
  try {
    TcpTransaction t(unit, timeoutMs);
    return TCPModBus.ReadHoldingRegisters(reg, count, registers) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int LinkTcpWriteRegister(int unit, int reg, uint16_t value, int timeoutMs) {
  try {
    TcpTransaction t(unit, timeoutMs);
    return TCPModBus.WriteRegister(reg, value) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

int LinkTcpWriteRegisters(int unit, int reg, const uint16_t *registers, int count,
                          int timeoutMs) {
  try {
    TcpTransaction t(unit, timeoutMs);
    return TCPModBus.WriteRegisters(reg, registers, count) ? 0 : 1;
  } catch (...) {
    return 1;
  }
}

} // namespace tavrin
