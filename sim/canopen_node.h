#pragma once
// The simulated drive as a CANopen node on the test bus: an SDO server on the
// drive's object store (expedited, segmented and streamed upload, expedited
// and segmented download, aborts), the NMT states, a heartbeat producer, EMCY
// frames on demand and fault injection. It runs its own thread with its own
// bus client.

#include "sim/can_hub.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

// What the SDO server did with one request, for the drive's journal.
struct SdoRequestNote {
  enum Outcome { Replied, Aborted, Silent, Reset, Ignored };
  std::vector<uint8_t> request;
  int index = -1; // the object addressed (segments: the transfer's)
  int sub = -1;
  Outcome outcome = Replied;
  uint32_t abortCode = 0;     // Aborted
  std::vector<uint8_t> reply; // first frame sent for it
};

// What the SDO server reaches: objects by index and subindex, as bytes in
// little-endian order (blocks in memory order).
class CanopenObjects {
public:
  virtual ~CanopenObjects() = default;
  // The object's size in bytes, -1 when there is no such object.
  virtual int Size(int index, int sub) = 0;
  virtual bool Read(int index, int sub, uint8_t *out, int size) = 0;
  virtual bool Write(int index, int sub, const uint8_t *in, int size) = 0;
  // Runs what a write carried (store, restore, reset); returns how long the
  // drive takes before it answers, in ms.
  virtual int Written(int, int) { return 0; }
  // Notes one SDO request in the drive's journal.
  virtual void Journal(const SdoRequestNote &) {}
};

class ObjectStore;
class SimDrive;

// The objects of an ObjectStore, without journal or commands.
class StoreObjects : public CanopenObjects {
public:
  explicit StoreObjects(ObjectStore &store) : store_(store) {}
  int Size(int index, int sub) override;
  bool Read(int index, int sub, uint8_t *out, int size) override;
  bool Write(int index, int sub, const uint8_t *in, int size) override;

private:
  ObjectStore &store_;
};

// The simulated drive's objects and commands; requests go to its journal
// (face "CAN").
class SimDriveObjects : public CanopenObjects {
public:
  explicit SimDriveObjects(SimDrive &drive) : drive_(drive) {}
  int Size(int index, int sub) override;
  bool Read(int index, int sub, uint8_t *out, int size) override;
  bool Write(int index, int sub, const uint8_t *in, int size) override;
  int Written(int index, int sub) override;
  void Journal(const SdoRequestNote &note) override;

private:
  SimDrive &drive_;
};

enum class NmtState : uint8_t {
  Stopped = 0x04,
  Operational = 0x05,
  PreOperational = 0x7F,
};

class CanopenNode {
public:
  CanopenNode(CanopenObjects &objects, int node);
  ~CanopenNode();
  CanopenNode(const CanopenNode &) = delete;
  CanopenNode &operator=(const CanopenNode &) = delete;

  // Joins the bus (path, or $TAVRIN_CANBUS when empty) and starts serving.
  // With `bootUp` the node announces itself (0x700 + node, 00).
  bool Start(const std::string &busPath = {}, bool bootUp = false);
  // The bit rate the node runs at, kbit/s (0: it hears every rate). Set before
  // Start; the node then hears only adapters opened at that rate.
  void SetBitRate(int kbit) { bitRateKbit_ = kbit; }
  void Stop();
  int Node() const { return node_; }

  NmtState State() const { return state_.load(); }
  // Resets of the node (NMT reset node / communication, System_Reset).
  int Resets() const { return resets_.load(); }

  // Heartbeat producer: off until enabled; the period comes from the
  // Producer_Heartbeat_Time object (0x1017.0) and 0 stops it.
  void EnableHeartbeat(bool on) { heartbeat_ = on; }
  // Sends an EMCY frame (0x080 + node): error code, error register and five
  // manufacturer bytes.
  void SendEmcy(uint16_t code, uint8_t errorRegister, const uint8_t *vendor = nullptr);
  // Sends any frame from the node (unrelated traffic for filter tests).
  void SendRaw(uint32_t cob, const std::vector<uint8_t> &data);
  // Hands a bus status or an overrun to the adapters (CanBusRecord bits).
  void SetBusStatus(uint32_t bits);

  // --- Fault injection (each applies to the next `count` SDO requests; -1
  // for all until cleared) -------------------------------------------------------
  void InjectSilence(int count);
  void InjectAbort(uint32_t code, int count = 1);
  // The next upload or download segment reply carries the wrong toggle bit.
  void InjectWrongToggle(int count = 1);
  // Replies go out delayMs after the request (the request is carried out at
  // once), from the request after the next `skip` ones on.
  void InjectDelay(int delayMs, int count = 1, int skip = 0);
  // Streamed uploads pause this long between segments.
  void SetStreamGap(int ms) { streamGapMs_ = ms; }
  void ClearFaults();

  // Frames the node took (dir 0) and sent (dir 1), in order.
  struct LoggedFrame {
    int dir;
    uint32_t cob;
    std::vector<uint8_t> data;
  };
  std::vector<LoggedFrame> Log();
  void ClearLog();
  // SDO requests served (answered or not).
  int Requests() const { return requests_.load(); }

private:
  int bitRateKbit_ = 0;
  struct Pending {
    int64_t dueUs;
    std::vector<uint8_t> data;
  };
  enum class Transfer { None, Upload, Download };

  void Run();
  void OnFrame(const CanBusRecord &r);
  void OnSdo(const uint8_t *d, int len);
  void OnNmt(const uint8_t *d, int len);
  void Reply(const uint8_t *d, int len = 8);
  void Send(uint32_t cob, const uint8_t *d, int len);
  void Abort(int index, int sub, uint32_t code);
  void AddReplyDelay(int ms);
  void SendUploadSegment(bool streamed);
  void FlushDue();
  void Heartbeat();
  void ResetNode();
  bool TakeFault(int &counter);

  CanopenObjects &objects_;
  const int node_;
  CanBusClient bus_;
  std::mutex sendLock_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<NmtState> state_{NmtState::PreOperational};
  std::atomic<int> resets_{0};
  std::atomic<int> requests_{0};
  std::atomic<bool> heartbeat_{false};
  int64_t nextHeartbeatUs_ = 0;

  std::mutex faultLock_;
  int silence_ = 0;
  int abort_ = 0;
  uint32_t abortCode_ = 0;
  int wrongToggle_ = 0;
  int delay_ = 0;
  int delayMs_ = 0;
  int delaySkip_ = 0;
  std::atomic<int> streamGapMs_{0};
  int64_t replyDelayUs_ = 0; // for the request being served
  std::deque<Pending> pending_;

  // SDO server state (node thread only).
  Transfer transfer_ = Transfer::None;
  int index_ = 0, sub_ = 0;
  int toggle_ = 0;
  std::vector<uint8_t> buffer_;
  size_t offset_ = 0;
  uint32_t expected_ = 0;
  SdoRequestNote note_; // the request being served
  std::vector<std::vector<uint8_t>> outbox_; // its replies, sent after the journal

  std::mutex logLock_;
  std::vector<LoggedFrame> log_;
};

} // namespace tavrin::sim
