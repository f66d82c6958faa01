#include "sim/labelling_model.h"

#include "link/le_bytes.h"
#include "link/obj_rows.h"
#include "sim/object_store.h"
#include "sim/sim_drive.h"

#include <chrono>
#include <cstring>

namespace tavrin::sim {

namespace {
constexpr uint32_t kControlCob = 0x300;
constexpr uint32_t kSpeedCobBase = 0x380;
constexpr uint32_t kSignalCobBase = 0x3A0;

uint32_t Key(int index, int sub) {
  return (uint32_t(index) & 0xFFFF) << 8 | (uint32_t(sub) & 0xFF);
}

// The low 16 bits of `v`, little-endian.
void Put16(uint8_t *at, int64_t v) { PutLe(at, static_cast<uint16_t>(v)); }
} // namespace

LabellingFirmware::LabellingFirmware(CanopenObjects &base, SimDrive &drive, int node)
    : base_(base), drive_(drive), node_(node) {
  auto add = [&](int index, int sub, int size, uint32_t value = 0) {
    extras_[Key(index, sub)] = {size, value};
  };
  for (int table : {0x3011, 0x3012, 0x3013, 0x3014})
    for (int s = 1; s <= 4; ++s)
      add(table, s, (table == 0x3012 || table == 0x3014) ? 2 : 4);
  add(0x3004, 0, 2); // command
  add(0x3005, 0, 2); // alarm reset
  for (int index :
       {0x3006, 0x3007, 0x3008, 0x3800, 0x3801, 0x3804, 0x3805, 0x3808, 0x380A, 0x380E, 0x3810})
    add(index, 0, 4);
  add(0x3010, 0, 2);
  add(0x3010, 1, 2);
  for (int i = 0; i < 64; ++i)
    add(0x3010, 2 + i, 2, static_cast<uint32_t>(i * 1600));
  SetAppCode(0x60);
}

LabellingFirmware::~LabellingFirmware() { StopStreaming(); }

bool LabellingFirmware::IsExtra(int index, int sub) const {
  return extras_.count(Key(index, sub)) != 0;
}

bool LabellingFirmware::Fails(int index, int sub) {
  for (const auto &[i, s] : failures_)
    if (i == index && s == sub)
      return true;
  return false;
}

int LabellingFirmware::Size(int index, int sub) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = extras_.find(Key(index, sub)); it != extras_.end())
      return it->second.size;
  }
  return base_.Size(index, sub);
}

bool LabellingFirmware::Read(int index, int sub, uint8_t *out, int size) {
  ++accesses_;
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (Fails(index, sub))
      return false;
    if (auto it = extras_.find(Key(index, sub)); it != extras_.end()) {
      for (int i = 0; i < size && i < 4; ++i)
        out[i] = static_cast<uint8_t>(it->second.value >> (8 * i));
      return true;
    }
  }
  return base_.Read(index, sub, out, size);
}

bool LabellingFirmware::Write(int index, int sub, const uint8_t *in, int size) {
  ++accesses_;
  uint32_t v = 0;
  for (int i = std::min(size, 4) - 1; i >= 0; --i)
    v = v << 8 | in[i];
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (Fails(index, sub))
      return false;
    writes_.push_back({index, sub, v, size});
    if (auto it = extras_.find(Key(index, sub)); it != extras_.end()) {
      it->second.value = v;
      return true;
    }
  }
  return base_.Write(index, sub, in, size);
}

int LabellingFirmware::Written(int index, int sub) {
  if (IsExtra(index, sub))
    return 0;
  return base_.Written(index, sub);
}

void LabellingFirmware::Journal(const SdoRequestNote &note) { base_.Journal(note); }

void LabellingFirmware::SetAppCode(uint8_t code) {
  const uint32_t was = drive_.Objects().Get(Row::Drive_Configuration_Code);
  drive_.Objects().Set(Row::Drive_Configuration_Code, (was & ~0xFFu) | code);
}

uint32_t LabellingFirmware::Value(int index, int sub) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = extras_.find(Key(index, sub)); it != extras_.end())
      return it->second.value;
  }
  return drive_.Objects().Get(index, sub).value_or(0);
}

void LabellingFirmware::SetValue(int index, int sub, uint32_t value) {
  {
    std::lock_guard<std::mutex> lock(lock_);
    if (auto it = extras_.find(Key(index, sub)); it != extras_.end()) {
      it->second.value = value;
      return;
    }
  }
  drive_.Objects().Set(index, sub, value);
}

void LabellingFirmware::SetLabelBuffer(uint16_t ptrIn, uint16_t ptrOut,
                                       const std::array<uint16_t, 64> &positions) {
  std::lock_guard<std::mutex> lock(lock_);
  extras_[Key(0x3010, 0)].value = ptrIn;
  extras_[Key(0x3010, 1)].value = ptrOut;
  for (int i = 0; i < 64; ++i)
    extras_[Key(0x3010, 2 + i)].value = positions[static_cast<size_t>(i)];
}

void LabellingFirmware::FailAt(int index, int sub) {
  std::lock_guard<std::mutex> lock(lock_);
  failures_.emplace_back(index, sub);
}

void LabellingFirmware::ClearFailures() {
  std::lock_guard<std::mutex> lock(lock_);
  failures_.clear();
}

std::vector<LabellingFirmware::WriteNote> LabellingFirmware::Writes() {
  std::lock_guard<std::mutex> lock(lock_);
  return writes_;
}

void LabellingFirmware::ClearWrites() {
  std::lock_guard<std::mutex> lock(lock_);
  writes_.clear();
}

// --- Process data
// -------------------------------------------------------------------

bool LabellingFirmware::StartStreaming(const std::string &busPath) {
  if (running_)
    return true;
  if (!bus_.Connect(busPath))
    return false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void LabellingFirmware::StopStreaming() {
  running_ = false;
  if (thread_.joinable())
    thread_.join();
  bus_.Close();
  streaming_ = false;
}

void LabellingFirmware::SendData(uint32_t cob, const uint8_t *data) {
  int len = 8;
  const int every = shortEvery_.load();
  if (every > 0 && ++framesOut_ % every == 0) {
    len = 5;
    ++shortSent_;
  }
  bus_.SendFrame(cob, data, len);
}

void LabellingFirmware::SendSpeed(int64_t n) {
  uint8_t d[8];
  const int m = static_cast<int>(n % 32768);
  Put16(d, n * 8);
  Put16(d + 2, -n * 8);
  Put16(d + 4, m);
  Put16(d + 6, -m);
  SendData(kSpeedCobBase + static_cast<uint32_t>(node_), d);
  ++speedSent_;
}

void LabellingFirmware::SendSignal(int64_t n) {
  uint8_t d[8];
  const int m = static_cast<int>(n % 32768);
  d[0] = static_cast<uint8_t>(n);
  d[1] = static_cast<uint8_t>(~n);
  d[2] = 150;
  d[3] = static_cast<uint8_t>(n & 0x7F);
  Put16(d + 4, m);
  Put16(d + 6, -m);
  SendData(kSignalCobBase + static_cast<uint32_t>(node_), d);
  ++signalSent_;
}

void LabellingFirmware::Run() {
  int64_t startUs = 0;
  int64_t sent = 0; // speed frames of this stream
  while (running_) {
    CanBusRecord r;
    if (bus_.Receive(r, streaming_ ? 0 : 5) && r.kind == CanBusRecord::Frame &&
        r.id == kControlCob && r.len >= 3 && r.data[0] == static_cast<uint8_t>(node_)) {
      if (r.data[2] == 1) {
        ++starts_;
        if (!deaf_ && !streaming_) {
          streaming_ = true;
          startUs = CanBusNowUs();
          sent = 0;
        }
      } else if (r.data[2] == 0) {
        ++stops_;
        streaming_ = false;
      }
    }
    if (!streaming_)
      continue;
    const double machineMs =
        static_cast<double>(CanBusNowUs() - startUs) / 1000.0 * timeScale_.load();
    const int64_t due = static_cast<int64_t>(machineMs / 2.0);
    // At most a burst of 64 frames between looks at the control frames.
    for (int burst = 0; sent < due && burst < 64 && streaming_; ++burst) {
      ++sent;
      SendSpeed(sent);
      const int every = signalEvery_.load();
      if (every > 0 && sent % every == 0)
        SendSignal(sent);
      if (overrunAfter_ > 0 && sent == overrunAfter_)
        bus_.SendControl(CanBusRecord::Status, CanBusRecord::StatusOverrun);
      if (busOffAfter_ > 0 && sent == busOffAfter_) {
        bus_.SendControl(CanBusRecord::Status, CanBusRecord::StatusBusOff);
        streaming_ = false;
      }
      if (frameLimit_ > 0 && sent >= frameLimit_)
        streaming_ = false;
    }
    if (streaming_ && sent >= due)
      std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
}

} // namespace tavrin::sim
