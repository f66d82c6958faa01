#pragma once
// Shared part of the stand-in adapter libraries: the connection to the test
// bus and the frames and bus events that arrived on it. Built only into the
// stand-ins that the tests load; never installed.

#include "sim/can_hub.h"

#include <cstdint>
#include <deque>
#include <mutex>

#define TAVRIN_STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace tavrin::stub {

class StubBus {
public:
  bool Join() {
    pending_.clear();
    status_ = 0;
    overrun_ = false;
    readErrors_ = 0;
    refusals_ = 0;
    return bus_.Connect();
  }
  void Leave() {
    bus_.Close();
    pending_.clear();
  }
  bool Joined() const { return bus_.Connected(); }

  // Takes every record waiting on the bus: frames are queued, control records
  // change the adapter's state.
  void Pump() {
    sim::CanBusRecord record;
    while (bus_.Receive(record, 0)) {
      switch (record.kind) {
      case sim::CanBusRecord::Frame:
        if (pending_.size() >= MaxPending)
          overrun_ = true; // the adapter's receive queue is full
        else
          pending_.push_back(record);
        break;
      case sim::CanBusRecord::Status:
        status_ = record.value & ~sim::CanBusRecord::StatusOverrun;
        if (record.value & sim::CanBusRecord::StatusOverrun)
          overrun_ = true;
        break;
      case sim::CanBusRecord::ReadError:
        readErrors_ += static_cast<int>(record.value);
        break;
      case sim::CanBusRecord::RefuseWrites:
        refusals_ += static_cast<int>(record.value);
        break;
      default:
        break;
      }
    }
  }

  bool TakeFrame(sim::CanBusRecord &out) {
    if (pending_.empty())
      return false;
    out = pending_.front();
    pending_.pop_front();
    return true;
  }
  void ClearFrames() {
    Pump();
    pending_.clear();
  }
  bool TakeReadError() { return readErrors_ > 0 ? (--readErrors_, true) : false; }
  bool TakeRefusal() { return refusals_ > 0 ? (--refusals_, true) : false; }
  bool TakeOverrun() { return overrun_ ? (overrun_ = false, true) : false; }
  uint32_t Status() const { return status_; }

  // Tells the bus the rate the adapter was opened at, from the SJA1000 timing
  // registers (BTR0 high byte, BTR1 low byte) the libraries take; a timing
  // this table lacks announces none.
  bool AnnounceTiming(uint16_t btr0btr1) {
    uint32_t kbit = 0;
    switch (btr0btr1) {
    case 0x031C: kbit = 125; break;
    case 0x011C: kbit = 250; break;
    case 0x001C: kbit = 500; break;
    case 0x0014: kbit = 1000; break;
    default: break;
    }
    return bus_.SendControl(sim::CanBusRecord::BitRate, kbit);
  }

  bool Send(uint32_t id, const uint8_t *data, int len, uint8_t flags) {
    return bus_.SendFrame(id, data, len, flags);
  }

  std::mutex lock;

private:
  static constexpr size_t MaxPending = 4096;
  sim::CanBusClient bus_;
  std::deque<sim::CanBusRecord> pending_;
  uint32_t status_ = 0;
  bool overrun_ = false;
  int readErrors_ = 0;
  int refusals_ = 0;
};

} // namespace tavrin::stub
