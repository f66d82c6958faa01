#pragma once
// A CAN bus in user space for tests and the simulated drive: a hub on a
// Unix-domain socket (SOCK_SEQPACKET) relays every record it receives from one
// client to all other clients, stamped with the hub's time. The stand-in
// adapter libraries and the simulated drive join it with CanBusClient; the
// socket path comes from TAVRIN_CANBUS unless given.
//
// A client may announce the bit rate it runs at (a BitRate record): frames
// then pass only between clients of one bit rate, as on a real bus where a
// node at another rate hears only errors. A client that announced none (or
// 0) hears every frame and is heard by all.
//
// Besides frames the bus carries control records that the stand-in adapter
// libraries act on: a bus status (warning, bus-off, overrun, transmit
// pending), read errors and refused writes. Like frames, they reach every
// client but the sender.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

constexpr const char *CanBusEnv = "TAVRIN_CANBUS";

struct CanBusRecord {
  enum Kind : uint8_t {
    Frame = 0,        // a CAN frame: id, flags, len, data
    Status = 1,       // value: the bus status bits below (replaces the last)
    ReadError = 2,    // value: that many following reads of the adapter fail
    RefuseWrites = 3, // value: that many following writes are refused
    BitRate = 4,      // value: the sender's bit rate in kbit/s (0: none); the
                      // hub keeps it and relays it to nobody
  };
  static constexpr uint8_t FlagRtr = 0x01; // remote request
  static constexpr uint8_t FlagExt = 0x02; // 29-bit identifier
  static constexpr uint32_t StatusWarning = 0x01;
  static constexpr uint32_t StatusBusOff = 0x02;
  static constexpr uint32_t StatusOverrun = 0x04; // one receive overrun event
  static constexpr uint32_t StatusTxPending = 0x08;

  uint8_t kind = Frame;
  uint8_t flags = 0;
  uint8_t len = 0; // as sent, 0-15: above 8 is a faulty frame
  uint8_t reserved = 0;
  uint32_t id = 0;
  uint8_t data[8] = {};
  uint32_t value = 0;
  int64_t timeUs = 0; // set by the hub: monotonic clock, microseconds
};
static_assert(sizeof(CanBusRecord) == 32);

// Microseconds on the monotonic clock that the hub stamps records with.
int64_t CanBusNowUs();

class CanHub {
public:
  explicit CanHub(std::string path);
  ~CanHub();
  CanHub(const CanHub &) = delete;
  CanHub &operator=(const CanHub &) = delete;

  // Binds the socket (replacing a stale file of that name) and starts the
  // relay thread. false when the socket cannot be made.
  bool Start();
  // Stops the thread, disconnects every client and removes the socket file.
  void Stop();

  const std::string &Path() const { return path_; }
  int Clients() const { return clients_.load(); }
  uint64_t Relayed() const { return relayed_.load(); }
  // Records not delivered because a client's queue was full.
  uint64_t Dropped() const { return dropped_.load(); }

private:
  void Run();

  std::string path_;
  int listenFd_ = -1;
  int wakeFd_ = -1;
  std::thread thread_;
  std::atomic<int> clients_{0};
  std::atomic<uint64_t> relayed_{0};
  std::atomic<uint64_t> dropped_{0};
};

class CanBusClient {
public:
  CanBusClient() = default;
  ~CanBusClient();
  CanBusClient(const CanBusClient &) = delete;
  CanBusClient &operator=(const CanBusClient &) = delete;

  // Joins the bus at `path`, or at $TAVRIN_CANBUS when empty.
  bool Connect(const std::string &path = {});
  void Close();
  bool Connected() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  bool Send(const CanBusRecord &record);
  bool SendFrame(uint32_t id, const uint8_t *data, int len, uint8_t flags = 0);
  bool SendControl(CanBusRecord::Kind kind, uint32_t value);
  // The next record, waiting up to timeoutMs (0: only what is waiting, -1:
  // without limit). false when none came or the bus is gone.
  bool Receive(CanBusRecord &out, int timeoutMs);

private:
  int fd_ = -1;
};

} // namespace tavrin::sim
