#pragma once
// The serial port: a thin synchronous wrapper of a POSIX terminal device
// (termios), raw 8 data bits, no parity, one stop bit, no flow control, DTR
// and RTS off. Reads poll for at most kSerialReadPollMs each; writes send
// every byte. Failures are false (or -1) results; the system's error code and
// text are kept in the object. No operation throws.
//
// Threads: the object has no lock of its own; its users hold the link lock.
//
// Port numbers: the settings keep a port number (0 = first port).
// ListSerialPorts numbers this computer's serial devices in a stable order
// and SerialPortDevice maps a number to the device to open; the environment
// variable TAVRIN_SERIAL_PORT_<n> names the device of port n directly (for
// example a pseudo-terminal).

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin::platform {

// Each read of the port returns after at most this long.
constexpr int kSerialReadPollMs = 50;

// 9600, 19200, 38400, 57600, 115200, 230400, 460800.
bool IsSupportedBaudRate(unsigned baud);

class TSerial {
public:
  TSerial();
  ~TSerial(); // closes the port
  TSerial(const TSerial &) = delete;
  TSerial &operator=(const TSerial &) = delete;

  // Opens the device (a path such as "/dev/ttyUSB0") for reading and writing,
  // exclusive (no other open of it succeeds while it is held), at the baud
  // rate, 8N1 raw, no flow control, DTR and RTS off, and discards both of its
  // buffers. False on failure, with the error recorded: "<device>:" when the
  // device cannot be opened or is held by another user (EBUSY),
  // "GetCommState:" / "SetCommState:" when its line settings cannot be read or
  // set (EINVAL for a baud rate outside the table). An open port is closed
  // first.
  bool Open(const std::string &device, unsigned baud);
  // Closes the port; true also when none was open. "CloseFHandle:" on failure.
  bool Close();
  bool IsOpen() const { return fd_ >= 0; }
  // The open port's file descriptor, -1 when none.
  int Handle() const { return fd_; }
  const std::string &Device() const { return device_; }
  unsigned Baud() const { return baud_; }

  // Writes all n bytes (true at once for n 0 or no buffer). False when no
  // port is open, when the system refuses ("WriteFile:"), or when the bytes
  // could not all be sent within the write time-out (OnTimeOutTx).
  bool Write(const unsigned char *buffer, unsigned n);
  // One read of up to n bytes: returns with the bytes already waiting, as
  // soon as bytes arrive, or with none after kSerialReadPollMs. True only
  // when all n bytes came (fewer: false and OnTimeOutRx). *got (when given)
  // receives the count read. "ReadFile:" when the system call fails.
  bool Read(unsigned char *buffer, unsigned n, unsigned *got = nullptr);
  // One byte 0-255, or -1 when none came within timeoutMs (monotonic clock;
  // 0 takes only a byte already waiting), the port is not open or the read
  // failed.
  int ReadByte(int timeoutMs);
  // Reads up to n bytes: the first within firstByteMs, each following one
  // within interByteMs of the one before (monotonic clock). Returns the count
  // read (0 when the first did not come), -1 when no port is open or the read
  // failed.
  int ReadTimed(unsigned char *buffer, unsigned n, int firstByteMs, int interByteMs);

  // Discards what waits in the receive buffer.
  bool PurgeRx();

  // Delays on the monotonic clock, at least as long as asked and precise to
  // a few microseconds: long ones sleep first and spin only at the end.
  static void DelaymSec(int ms);
  static void DelayuSec(int us);

  // Records the calling thread's last system error (errno), or the code
  // given, as the last failure with the text "<prefix>\n\r<system message>",
  // then fires OnError.
  void GetError(const std::string &prefix);
  void GetError(const std::string &prefix, int code);
  // The last failure: the system error code (errno) and its text.
  int LastErrorCode() const { return lastErrorCode_; }
  const std::string &LastErrorText() const { return lastErrorText_; }

  // Notifications: after a failure is recorded, after a read that got fewer
  // bytes than asked, after a write that could not send all its bytes.
  std::function<void(TSerial &)> OnError;
  std::function<void(TSerial &)> OnTimeOutRx;
  std::function<void(TSerial &)> OnTimeOutTx;

private:
  int WaitReadable(int timeoutMs); // 1 readable, 0 time-out, -1 error
  int ReadOneByte(int timeoutMs);  // byte, -1 time-out, -2 no port or error

  int fd_ = -1;
  std::string device_;
  unsigned baud_ = 115200;
  int lastErrorCode_ = 0;
  std::string lastErrorText_;
};

// A serial device as a setup dialog lists it.
struct SerialPortEntry {
  int Number = 0;          // the port number the settings keep (0 = first)
  std::string Device;      // the path to open
  std::string DisplayName; // e.g. "usb-FTDI_FT232R_A1B2-if00-port0 (ttyUSB0)"
};

// This computer's serial devices, numbered from 0 in this order:
//  1. /dev/serial/by-id/* (names that follow the adapter, not the socket it
//     is plugged into), sorted by name;
//  2. /dev/ttyUSB*, then /dev/ttyACM*, in numeric order, leaving out those a
//     by-id name already stands for;
//  3. /dev/ttyS* that are real UARTs (a nonzero /sys/class/tty/ttySn/type).
// TAVRIN_SERIAL_PORT_<n> (n 0-255) replaces entry n, or adds it when the
// list is shorter. The result is sorted by number. root stands in for "/"
// (tests point it at a folder of their own).
std::vector<SerialPortEntry> ListSerialPorts(const std::string &root = "/");
// The device of port number n, "" when there is none.
std::string SerialPortDevice(int number, const std::string &root = "/");

// Where programs leave UUCP lock files ("LCK..ttyUSB0" holding their pid).
inline constexpr const char *kSerialLockDir = "/var/lock";

// Tells whether the device exists and is a terminal. *inUse (when given) is
// set when someone else holds it: an open in exclusive mode, the lock this
// class takes (also this program's own open port), a lock file in lockDir
// naming a live process other than this one, or another process with the
// device open (as far as /proc shows that process's descriptors). The probe
// changes nothing on the line: no settings, no flushing, no lock that stays.
bool ProbeSerialDevice(const std::string &device, bool *inUse = nullptr,
                       const std::string &lockDir = kSerialLockDir);

} // namespace tavrin::platform
