#pragma once
// The Modbus TCP client: frames requests with the MBAP header, sends them over
// a POSIX TCP socket and takes the reply that belongs to them.
//
// A reply is read by its MBAP length (also when it arrives in several
// segments) and taken only when its transaction identifier and unit match the
// request's; a stale reply to an earlier request or a reply of another unit is
// dropped, and so is whatever waits when a request goes out. TimeOut runs from
// the request, however many other frames arrive. A time-out in the middle of
// a frame drops the part that came and the connection.
//
// A connection made by Connect that the client drops after a failure (a
// broken frame, the server closing it, a failed send) is made again by the
// next operation when AutoConnect is set, and kept open as before.
//
// Failures are false results with the reason in LastResult() (and, for an
// exception reply, the code in LastExceptionCode()); no exception leaves the
// client. Writes never raise SIGPIPE.
//
// Threads: no lock of its own; its users hold the link lock.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin::platform {

constexpr int kModbusTcpMaxReadRegisters = 125;  // function 3
constexpr int kModbusTcpMaxWriteRegisters = 120; // function 16
constexpr int kModbusTcpDefaultPort = 502;

enum class TcpResult {
  Ok,
  InvalidArgument,  // register or count outside what one request carries
  NotConnected,     // no connection and AutoConnect off
  ConnectFailed,    // refused, unreachable, name unknown
  ConnectTimeout,   // no connection within ConnectTimeout
  SendFailed,       // the request could not be written (connection dropped)
  Timeout,          // no matching reply within TimeOut
  ConnectionClosed, // the server closed the connection
  BadReply,         // a garbled frame (protocol id, length) or a wrong reply
  Exception,        // an exception reply; see LastExceptionCode()
};

class TIdModBusClient {
public:
  TIdModBusClient();
  ~TIdModBusClient(); // disconnects
  TIdModBusClient(const TIdModBusClient &) = delete;
  TIdModBusClient &operator=(const TIdModBusClient &) = delete;

  // Properties (used by the next Connect or transaction).
  std::string Host;                     // server address or name
  int Port = kModbusTcpDefaultPort;     // server port
  int ConnectTimeout = 2000;            // ms
  bool AutoConnect = true;              // connect around an operation when not connected
  int BaseRegister = 1;                 // subtracted from every register number
  uint8_t UnitID = 255;                 // MBAP unit identifier
  int TimeOut = 15000;                  // ms allowed for the reply; 0 = take only what waits
  int ReadTimeout = 0;                  // ms, longest wait of one poll of the socket; 0 = up to TimeOut
  uint16_t LastTransactionID = 0;       // last transaction identifier used

  // Connects to Host:Port within ConnectTimeout (TCP_NODELAY on); then
  // LastTransactionID = 0. A held connection is closed first.
  bool Connect();
  // Closes the connection; AutoConnect operations then connect for
  // themselves only.
  void Disconnect();
  bool Connected() const { return fd_ >= 0; }

  // Function 3: count (1-125) registers from reg into registers, host order.
  // On failure registers holds zeros.
  bool ReadHoldingRegisters(int reg, int count, uint16_t *registers);
  // Function 6: one host-order register value.
  bool WriteRegister(int reg, uint16_t value);
  // Function 16: count (1-120) host-order registers. A larger count is
  // refused (InvalidArgument) rather than cut.
  bool WriteRegisters(int reg, const uint16_t *registers, int count);

  TcpResult LastResult() const { return lastResult_; }
  // The exception code of the last exception reply, 0 when the last
  // transaction got none.
  int LastExceptionCode() const { return lastExceptionCode_; }
  // What went wrong, with the system's message where there is one.
  const std::string &LastErrorText() const { return lastErrorText_; }

private:
  bool Transaction(uint8_t function, int reg, const uint16_t *values, int count,
                   uint16_t *readInto);
  bool Fail(TcpResult result, const std::string &text);
  bool SendAll(const uint8_t *data, size_t len, int64_t deadlineUs);
  // Fills rx_ to at least `want` bytes before the deadline: 1 done,
  // 0 time-out, -1 closed or failed (result recorded).
  int FillTo(size_t want, int64_t deadlineUs);
  // Closes the socket and forgets what was received, keeping keepConnected_.
  void Drop();
  // Discards the bytes that wait on the connection: false (result recorded,
  // connection dropped) when the server has closed it.
  bool DropWaiting();

  int fd_ = -1;
  bool keepConnected_ = false; // the connection is Connect's, not one operation's
  std::vector<uint8_t> rx_; // received bytes not yet taken as a frame
  TcpResult lastResult_ = TcpResult::Ok;
  int lastExceptionCode_ = 0;
  std::string lastErrorText_;
};

} // namespace tavrin::platform
