#pragma once
// The simulated drive: one node with the drive's objects (ObjectStore), served
// as a Modbus RTU slave on a pseudo-terminal and as a Modbus TCP server on
// 127.0.0.1. Faults can be queued to shape its replies, and every request is
// kept in a journal.
//
// Drive behaviour:
// - Functions 3, 6 and 16 on the register space; an unknown function gives
//   exception 1, a register that belongs to no object (or a tunnel value with
//   no such object selected) exception 2, a bad quantity or byte count
//   exception 3. Read-only objects can be written (the drive does not refuse
//   them).
// - SDO tunnel: 0xFE00 the index, 0xFE01 the subindex, 0xFE02-0xFE03 the
//   selected object's value as 32 bits, high word first, Size 1 or 2 values in
//   the low bits. Writing one half of the value keeps the other half.
// - Store_Parameters (0x2300) written with "save" (0x65766173) copies the
//   parameters (IsParam rows) into the drive's non-volatile copy; the reply
//   comes after StoreReplyDelay (default 300 ms). Restore_Parameters
//   (0x2302) written with "load" (0x64616F6C) brings the parameters and the
//   non-volatile copy back to factory defaults.
// - System_Reset (0x4201) written with SystemResetCommand restarts the drive:
//   the request is executed and never answered; every writable object goes
//   back to its default, the parameters to the non-volatile copy, the tunnel
//   selector to 0. Read-only objects (identity, measured values) stay.
// - RTU: only requests to the node id are answered; address 0 is a broadcast,
//   executed and never answered; a request with a bad CRC is dropped. A frame
//   ends by its expected length or by a silence of FrameGap.
// - TCP: unit id = node id, and 0xFF (the "no unit" of Modbus TCP) are
//   answered; unit 0 is a broadcast (executed, not answered); other units get
//   no reply. A header with a protocol id other than 0 or a length out of
//   2..254 closes the connection. Several connections may be open at once.
// - Node_Id, Baud_Rate and Baud_Rate_485 take a written value only with the
//   store marker in its high byte (they keep the low byte); any other word
//   gets exception 3 (over CAN an abort) and changes nothing.

#include "sim/object_store.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

struct RtuServer;

enum class Face { Rtu, Tcp, Can };
// The Modbus RTU CRC (reflected 0xA001, start 0xFFFF); sent low byte first.
uint16_t Crc16(const uint8_t *data, size_t len);
const char *FaceName(Face face); // "RTU", "TCP", "CAN"

// One queued fault. It applies to the next `count` requests addressed to the
// drive (not to broadcasts or other nodes) that match, then is dropped; only
// the first matching fault applies to a request.
struct Fault {
  enum Kind {
    Silence,      // request ignored: not executed, no reply
    Delay,        // executed; the reply goes out after delayMs
    Exception,    // not executed; exception reply with exceptionCode
    BadCrc,       // RTU: the reply's CRC bytes are wrong (TCP: normal reply)
    ShortReply,   // the reply lacks its last `cut` bytes (TCP: the header still
                  // announces the full length)
    SplitReply,   // the first splitAt bytes (0 = half), a gap of delayMs
                  // (0 = 150 ms), then the rest
    WrongAddress, // the reply comes from `address` (RTU address or TCP unit;
                  // -1 = node + 1), CRC correct
    WrongEcho,    // functions 6 and 16: the reply echoes register + 1
    WrongCount,   // function 3: a consistent reply two data bytes short
    StaleReply,   // TCP: a reply with the previous transaction id and the data
                  // bytes inverted goes out right before the right reply
    Disconnect,   // TCP: the connection is closed instead of a reply (RTU:
                  // as Silence); the request is not executed
    LostReply,    // executed, but the reply is lost on the way (none goes out)
  };
  Kind kind = Silence;
  int count = 1; // -1: until ClearFaults

  // Match (all given ones must hold):
  std::optional<Face> face{}; // any face when empty
  int function = 0;         // 0 any function
  int firstReg = -1;        // request's registers overlap firstReg..lastReg
  int lastReg = -1;         // -1: lastReg = firstReg
  int row = -1;             // the object's registers; for an object without
                            // a register, a tunnel value access to it

  int exceptionCode = 0; // Exception
  int delayMs = 0;       // Delay, SplitReply
  int splitAt = 0;       // SplitReply
  int cut = 1;           // ShortReply
  int address = -1;      // WrongAddress
};

// What the drive did with a request.
enum class Outcome {
  Replied,   // a reply went out (possibly shaped by `fault`)
  Exception, // an exception reply went out (exceptionCode)
  Broadcast, // executed, not answered
  OtherUnit, // addressed to another node: ignored
  BadCrc,    // damaged request: ignored
  Malformed, // too short or bad header: ignored
  Reset,     // System_Reset: executed, not answered
  Silent,    // Fault Silence or Disconnect: not executed, not answered
};
const char *OutcomeName(Outcome outcome);

struct JournalEntry {
  int64_t timeUs = 0; // steady clock, µs
  Face face = Face::Rtu;
  std::vector<uint8_t> request; // as received: RTU frame with CRC, TCP ADU
  int transactionId = -1;       // TCP only
  int unit = -1;                // RTU address or TCP unit id
  int function = -1;
  int reg = -1;
  int count = 0;                // registers read or written
  std::vector<uint16_t> values; // registers written (6: one, 16: all)
  // Tunnel value accesses: the object selected (-1 otherwise).
  int index = -1;
  int sub = -1;
  Outcome outcome = Outcome::Replied;
  int exceptionCode = 0;
  std::optional<Fault::Kind> fault; // the fault that applied
  std::vector<uint8_t> reply;       // bytes sent (after any fault shaping)
  std::string note;                 // e.g. "store", "restore", "reset"
};
// One line: "[t] RTU 01 03 1201 n=1 -> replied", for logs and --verbose.
std::string FormatEntry(const JournalEntry &e);

// A command that a write carried.
enum class Command { None, Store, Restore, Reset };

class SimDrive {
public:
  explicit SimDrive(int node = 1);
  ~SimDrive(); // stops the servers
  SimDrive(const SimDrive &) = delete;
  SimDrive &operator=(const SimDrive &) = delete;

  int Node() const { return node_.load(); }
  void SetNode(int node) { node_ = node; }
  ObjectStore &Objects() { return store_; }

  // --- Faces -----------------------------------------------------------------
  // Opens a pseudo-terminal and serves RTU on it; returns the slave path that
  // a client opens, or "" on failure. With `linkPath` a symlink to the slave
  // is made there (replacing an old link) and removed by Stop.
  std::string StartRtu(const std::string &linkPath = {});
  std::string RtuPath() const;
  // Listens on address:port (0: an ephemeral port); returns the port, or -1.
  // Only loopback addresses (127.x.x.x) are taken: several drives can listen
  // at one port on 127.0.0.2, 127.0.0.3, ... as drives of one subnet.
  int StartTcp(int port = 0, const std::string &address = "127.0.0.1");
  int TcpPort() const { return tcpPort_.load(); }
  // Joins the server threads, closes the pty and every socket.
  void Stop();

  // --- Behaviour -------------------------------------------------------------
  void SetStoreReplyDelay(int ms) { storeDelayMs_ = ms; }
  int StoreReplyDelay() const { return storeDelayMs_.load(); }
  // Two-wire RS-485: every request's bytes come back before the reply.
  void SetEcho(bool on) { echo_ = on; }
  // RTU: silence that ends a frame whose length is not yet known (default 3).
  void SetFrameGap(int ms) { frameGapMs_ = ms; }

  // Counters of the drive's commands.
  int Stores() const { return stores_.load(); }
  int Restores() const { return restores_.load(); }
  int Resets() const { return resets_.load(); }
  // The non-volatile copy of a parameter row (its default until a store).
  std::vector<uint8_t> StoredBytes(int row) const;

  // Runs the command that a write of `row` carried (store, restore, reset) and
  // says which. Every face calls it after writing an object; the CANopen face
  // decides the reply itself.
  Command ObjectWritten(int row);
  // The node id and the baud rates accept a write only with their store
  // marker in the high byte: false for a wrong marker, otherwise true with
  // `value` reduced to what the object keeps (the low byte). Other rows: true.
  static bool TakeMarkerWord(int row, uint32_t &value);

  // --- Behaviour models -------------------------------------------------------
  // A model of part of the drive's behaviour (the CiA 402 state machine,
  // motion, I/O): it sees every object written, on every face, and brings the
  // values it owns up to date before any read. Both run with the drive's
  // request lock held, one request at a time, on a server's thread.
  struct Behaviour {
    virtual ~Behaviour() = default;
    virtual void Written(SimDrive &drive, int row) {
      (void)drive;
      (void)row;
    }
    virtual void BeforeRead(SimDrive &drive) { (void)drive; }
    // Before a read of object `row` in particular (after BeforeRead): a
    // Modbus read that starts at the object's first register, a CANopen
    // upload of its index and subindex.
    virtual void BeforeReadObject(SimDrive &drive, int row) {
      (void)drive;
      (void)row;
    }
    // Modbus only: before a read of `count` registers from `reg`, and after
    // a write of them (after Written of the objects it touched).
    virtual void BeforeReadRegisters(SimDrive &drive, int reg, int count) {
      (void)drive;
      (void)reg;
      (void)count;
    }
    virtual void RegistersWritten(SimDrive &drive, int reg, int count) {
      (void)drive;
      (void)reg;
      (void)count;
    }
  };
  void AddBehaviour(std::shared_ptr<Behaviour> behaviour);
  // Runs every model's BeforeRead; the faces call it before reading objects.
  void UpdateBeforeRead();
  // Runs every model's BeforeReadObject for `row`.
  void UpdateBeforeReadObject(int row);

  // --- Faults ----------------------------------------------------------------
  void InjectFault(const Fault &fault);
  void ClearFaults();
  int PendingFaults() const;

  // --- Journal ---------------------------------------------------------------
  // Entries are added when a request has been executed, before its reply goes
  // out (a delayed reply is already in the journal).
  std::vector<JournalEntry> Journal() const;
  void ClearJournal();
  // True once the journal holds at least n entries; false after timeoutMs.
  bool WaitForJournal(size_t n, int timeoutMs = 2000) const;
  // Adds an entry of another face (time stamp filled in when 0).
  void Record(JournalEntry entry);
  // Called with each entry as it is added (on the server's thread); for
  // --verbose. Set before starting a face.
  void SetJournalListener(std::function<void(const JournalEntry &)> listener);

  // --- Protocol core (exposed for the faces) ----------------------------------
  struct Handled {
    std::vector<uint8_t> pdu; // reply PDU (function, data); empty: no reply
    std::optional<Fault> fault;
    bool answer = true; // false: no reply at all
    int delayMs = 0;    // wait before the reply
  };
  // Executes one request PDU for `unit` arriving on `face`, fills `entry`'s
  // decoded fields and outcome and picks the fault that applies.
  Handled Execute(Face face, int unit, const std::vector<uint8_t> &pdu, JournalEntry &entry);

private:
  struct Faces;
  std::optional<Fault> TakeFault(Face face, int function, int reg, int count, int tunnelRow);
  std::vector<uint8_t> ReadRegisters(int reg, int count, int &exception, JournalEntry &entry);
  int WriteRegisters(int reg, const std::vector<uint16_t> &values, JournalEntry &entry,
                     Command &command);
  void RunStore();
  void RunRestore();
  void RunReset();
  static int64_t NowUs();
  // Sleeps ms or until Stop; false when stopping.
  bool Pause(int ms);

  std::atomic<int> node_;
  ObjectStore store_;
  std::atomic<int> storeDelayMs_{300};
  std::atomic<bool> echo_{false};
  std::atomic<int> frameGapMs_{3};
  std::atomic<int> stores_{0}, restores_{0}, resets_{0};
  std::atomic<int> tcpPort_{-1};

  // Serialises request execution across faces.
  mutable std::recursive_mutex exec_;
  std::vector<std::shared_ptr<Behaviour>> behaviours_; // under exec_
  std::map<int, std::vector<uint8_t>> nonVolatile_; // under exec_

  mutable std::mutex faultLock_;
  std::deque<Fault> faults_;

  mutable std::mutex journalLock_;
  mutable std::condition_variable journalCv_;
  std::vector<JournalEntry> journal_;
  std::function<void(const JournalEntry &)> listener_;

  std::mutex stopLock_;
  std::condition_variable stopCv_;
  std::atomic<bool> stopping_{false};
  std::unique_ptr<Faces> faces_;

  friend struct RtuServer;
  friend struct TcpServer;
};

} // namespace tavrin::sim
