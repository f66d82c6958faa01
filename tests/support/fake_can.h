#pragma once
// CAN adapters for tests, installed behind the CAN interface with
// SetCanDriverFactory:
// - FakeCanBus: frames sent are kept and may be answered by a responder that
//   queues received frames (byte-exact protocol tests);
// - CanSession<Driver>: opens the interface on a driver and closes it again.

#include "link/can_interface.h"
#include "link/link_state.h"

#include <cstring>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

namespace tavrin::test {

struct SentFrame {
  int cob = 0;
  int len = 0;
  uint8_t data[8] = {};
  int64_t ms = 0; // LinkMillis() when sent
  std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data, data + len); }
};

class FakeCanBus {
public:
  // Called for every frame the link sends, outside the bus's own lock.
  std::function<void(const SentFrame &)> responder;
  bool refuseSends = false;

  void Push(int cob, std::initializer_list<uint8_t> bytes) {
    Push(cob, std::vector<uint8_t>(bytes));
  }
  void Push(int cob, const std::vector<uint8_t> &bytes) {
    CanFrame f;
    f.CobId = cob;
    f.Dlc = static_cast<uint8_t>(bytes.size());
    std::memcpy(f.Data, bytes.data(), bytes.size() > 8 ? 8 : bytes.size());
    std::lock_guard<std::mutex> lock(m_);
    rx_.push_back(f);
  }
  // A remote request asking for `len` bytes; its data bytes are left as the
  // adapter delivered them (`garbage`), for the interface to clear.
  void PushRemote(int cob, int len, uint8_t garbage = 0) {
    CanFrame f;
    f.CobId = cob;
    f.Dlc = static_cast<uint8_t>(CanDlcRemote | (len & CanDlcLengthMask));
    std::memset(f.Data, garbage, sizeof f.Data);
    std::lock_guard<std::mutex> lock(m_);
    rx_.push_back(f);
  }
  std::vector<SentFrame> Sent() {
    std::lock_guard<std::mutex> lock(m_);
    return sent_;
  }
  size_t Waiting() {
    std::lock_guard<std::mutex> lock(m_);
    return rx_.size();
  }

  bool OnSend(int cob, int len, const uint8_t *data) {
    if (refuseSends)
      return false;
    SentFrame s;
    s.cob = cob;
    s.len = len;
    if (len > 0)
      std::memcpy(s.data, data, static_cast<size_t>(len));
    s.ms = LinkMillis();
    {
      std::lock_guard<std::mutex> lock(m_);
      sent_.push_back(s);
    }
    if (responder)
      responder(s);
    return true;
  }
  bool OnReceive(CanFrame &out) {
    std::lock_guard<std::mutex> lock(m_);
    if (rx_.empty())
      return false;
    out = rx_.front();
    rx_.pop_front();
    return true;
  }

private:
  std::mutex m_;
  std::deque<CanFrame> rx_;
  std::vector<SentFrame> sent_;
};

class FakeCanDriver : public CanDriver {
public:
  explicit FakeCanDriver(std::shared_ptr<FakeCanBus> bus) : bus_(std::move(bus)) {}
  int Api() const override { return -1; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return true; }
  bool Restart() override { return true; }
  int Release() override { return 0; }
  bool Send(int cob, int len, const uint8_t *data) override { return bus_->OnSend(cob, len, data); }
  CanRxResult Receive(CanFrame &frame, CanBusState &) override {
    CanRxResult r;
    if (bus_->OnReceive(frame))
      r.kind = CanRxKind::Data;
    return r;
  }

private:
  std::shared_ptr<FakeCanBus> bus_;
};

// Opens the CAN interface on drivers made by `make` for the scope's life.
class CanSession {
public:
  explicit CanSession(std::function<std::unique_ptr<CanDriver>()> make) {
    SetCanSleep([](int) {});
    SetCanDriverFactory([make](int) { return make(); });
    ok_ = StartCANInterface() == 0;
  }
  ~CanSession() {
    ReleaseCANInterface();
    SetCanDriverFactory({});
    SetCanSleep({});
  }
  bool ok() const { return ok_; }

private:
  bool ok_ = false;
};

// A CanSession on a fresh FakeCanBus.
class FakeCanSession {
public:
  FakeCanSession()
      : bus(std::make_shared<FakeCanBus>()),
        session_([b = bus] { return std::make_unique<FakeCanDriver>(b); }) {}
  bool ok() const { return session_.ok(); }
  std::shared_ptr<FakeCanBus> bus;

private:
  CanSession session_;
};

} // namespace tavrin::test
