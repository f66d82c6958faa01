#pragma once
// The labelling firmware of the simulated drive over CANopen: the labelling
// parameters (0x2100-0x212F, which are the drive's user variables, and the
// compensation tables 0x3011-0x3014), the application code in
// Drive_Configuration_Code, the debug counters, commands and the label
// buffer ring (0x3010), and the process data it streams while a graph
// acquisition runs.
//
// Process data: a control frame 0x300 [node, 0, 1, 0] starts the stream and
// [node, 0, 0, 0] stops it. While streaming, one speed frame (0x380 + node)
// goes out per 2 ms of machine time and a signal frame (0x3A0 + node) after
// every SignalEvery-th speed frame. Machine time can run faster than real
// time (SetTimeScale) so that long runs take little time. The contents count
// the frames so that a reader can tell whether one was lost:
//   speed frame n (n = 1, 2, ...): word 0 = n * 8, word 1 = -n * 8 (each cut
//     to 16 bits),
//     word 2 = n mod 32768, word 3 = -(n mod 32768)
//   signal frame after speed frame n: byte 0 = n & 0xFF, byte 1 = ~n & 0xFF,
//     byte 2 = 150, byte 3 = n & 0x7F, word 4-5 = n mod 32768, word 6-7 = -(n
//     mod 32768)
//
// Faults: objects that fail (abort), a firmware that ignores the start frame,
// short frames, a receive overrun and a bus that goes off.

#include "sim/can_hub.h"
#include "sim/canopen_node.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tavrin::sim {

class SimDrive;

class LabellingFirmware : public CanopenObjects {
public:
  LabellingFirmware(CanopenObjects &base, SimDrive &drive, int node);
  ~LabellingFirmware() override;
  LabellingFirmware(const LabellingFirmware &) = delete;
  LabellingFirmware &operator=(const LabellingFirmware &) = delete;

  // --- Objects --------------------------------------------------------------
  int Size(int index, int sub) override;
  bool Read(int index, int sub, uint8_t *out, int size) override;
  bool Write(int index, int sub, const uint8_t *in, int size) override;
  int Written(int index, int sub) override;
  void Journal(const SdoRequestNote &note) override;

  // The application code (low byte of Drive_Configuration_Code): 0x60-0x6F
  // and 0x42 are labelling firmware.
  void SetAppCode(uint8_t code);
  // The value of a labelling object (user variables through the drive).
  uint32_t Value(int index, int sub);
  void SetValue(int index, int sub, uint32_t value);
  // The label buffer: write pointer, read pointer and the 64 positions.
  void SetLabelBuffer(uint16_t ptrIn, uint16_t ptrOut, const std::array<uint16_t, 64> &positions);
  // Reads and writes of this object fail (the node aborts) until cleared.
  void FailAt(int index, int sub);
  void ClearFailures();

  struct WriteNote {
    int index, sub;
    uint32_t value;
    int size;
  };
  // The writes the drive took, in order.
  std::vector<WriteNote> Writes();
  void ClearWrites();
  // SDO accesses to any object since the start (reads and writes).
  int Accesses() const { return accesses_.load(); }

  // --- Process data ---------------------------------------------------------
  // Joins the bus for the process data (path or $TAVRIN_CANBUS).
  bool StartStreaming(const std::string &busPath = {});
  void StopStreaming();
  void SetTimeScale(double machineMsPerRealMs) { timeScale_ = machineMsPerRealMs; }
  void SetSignalEvery(int n) { signalEvery_ = n; }
  // The firmware ignores start frames.
  void SetDeaf(bool on) { deaf_ = on; }
  // Every n-th frame goes out with 5 data bytes (0: none).
  void SetShortFrameEvery(int n) { shortEvery_ = n; }
  // After that many speed frames, a receive overrun (or a bus off, which also
  // ends the stream) is reported to the adapters (0: never).
  void SetOverrunAfter(int64_t frames) { overrunAfter_ = frames; }
  void SetBusOffAfter(int64_t frames) { busOffAfter_ = frames; }
  // Stops after that many speed frames (0: runs until the stop frame).
  void SetFrameLimit(int64_t frames) { frameLimit_ = frames; }
  bool Streaming() const { return streaming_.load(); }
  int64_t SpeedFramesSent() const { return speedSent_.load(); }
  int64_t SignalFramesSent() const { return signalSent_.load(); }
  int64_t ShortFramesSent() const { return shortSent_.load(); }
  int StartFrames() const { return starts_.load(); }
  int StopFrames() const { return stops_.load(); }

private:
  struct Extra {
    int size;
    uint32_t value;
  };
  void Run();
  void SendSpeed(int64_t n);
  void SendSignal(int64_t n);
  void SendData(uint32_t cob, const uint8_t *data);
  bool Fails(int index, int sub);
  bool IsExtra(int index, int sub) const;

  CanopenObjects &base_;
  SimDrive &drive_;
  const int node_;
  std::mutex lock_;
  std::map<uint32_t, Extra> extras_;
  std::vector<std::pair<int, int>> failures_;
  std::vector<WriteNote> writes_;
  std::atomic<int> accesses_{0};

  CanBusClient bus_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<double> timeScale_{1.0};
  std::atomic<int> signalEvery_{5};
  std::atomic<bool> deaf_{false};
  std::atomic<int> shortEvery_{0};
  std::atomic<int64_t> overrunAfter_{0};
  std::atomic<int64_t> busOffAfter_{0};
  std::atomic<int64_t> frameLimit_{0};
  std::atomic<int64_t> speedSent_{0};
  std::atomic<int64_t> signalSent_{0};
  std::atomic<int64_t> shortSent_{0};
  std::atomic<int> starts_{0};
  std::atomic<int> stops_{0};
  int64_t framesOut_ = 0; // stream thread only
};

} // namespace tavrin::sim
