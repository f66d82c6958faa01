#pragma once
// A CAN adapter on the test bus, installed behind the CAN interface with
// SetCanDriverFactory: frames go to the hub's socket and come from it, and
// the adapter reports the VCI 3 library so that every counter and lamp of
// the monitor is shown. With a log given, the frames sent are kept in it.
// Free of the test framework, so that the benchmarks use it too.

#include "link/can_interface.h"
#include "link/can_libs.h"
#include "sim/can_hub.h"
#include "tests/support/fake_can.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tavrin::test {

class HubCanDriver : public CanDriver {
public:
  struct Log {
    std::mutex m;
    std::vector<SentFrame> sent;
  };
  explicit HubCanDriver(std::string path, std::shared_ptr<Log> log = nullptr)
      : path_(std::move(path)), log_(std::move(log)) {}
  int Api() const override { return CanApiVci3; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return client_.Connect(path_); }
  bool Restart() override { return true; }
  int Release() override {
    client_.Close();
    return 0;
  }
  bool Send(int cob, int len, const uint8_t *data) override {
    if (log_) {
      SentFrame s;
      s.cob = cob;
      s.len = len;
      if (len > 0)
        std::memcpy(s.data, data, static_cast<size_t>(len));
      std::lock_guard<std::mutex> lock(log_->m);
      log_->sent.push_back(s);
    }
    return client_.SendFrame(static_cast<uint32_t>(cob), data, len);
  }
  CanRxResult Receive(CanFrame &frame, CanBusState &) override {
    CanRxResult r;
    sim::CanBusRecord rec;
    while (client_.Receive(rec, 0)) {
      if (rec.kind != sim::CanBusRecord::Frame)
        continue;
      frame = CanFrame{};
      frame.CobId = static_cast<int32_t>(rec.id);
      frame.Dlc = static_cast<uint8_t>(rec.len & 0x0F);
      std::memcpy(frame.Data, rec.data, 8);
      r.kind = CanRxKind::Data;
      return r;
    }
    return r;
  }

private:
  std::string path_;
  std::shared_ptr<Log> log_;
  sim::CanBusClient client_;
};

} // namespace tavrin::test
