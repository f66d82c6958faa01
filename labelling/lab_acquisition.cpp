/*
 * Records the labelling firmware's CAN stream and reads the recordings back. Start opens both
 * files, reserves the receive queue and sends the start frame; each Tick then moves the waiting
 * frames through the decoder into fixed-size records and on to the sink, until Stop releases it
 * all. Time is counted from speed frames, not taken from a clock, so a lost speed frame shortens
 * the time base.
 */
#include "labelling/lab_acquisition.h"

#include "link/le_bytes.h"
#include "link/link_state.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace tavrin {

// Node 3 gives the bytes 3 0 1 0 to start and 3 0 0 0 to stop.
std::vector<uint8_t> LabControlFrame(int node, bool start) {
  return {static_cast<uint8_t>(node), 0, static_cast<uint8_t>(start ? 1 : 0), 0};
}

int LabFrameDecoder::Decode(const CanFrame &f, std::vector<LabSample> &out) {
  if (f.Rtr() || f.Length() < 8)
    return 0;
  const size_t before = out.size();
  auto add = [&](int channel, double value) {
    out.push_back({channel, static_cast<double>(time_), value});
  };
  const uint8_t *d = f.Data;
  if (f.CobId == kLabSpeedCobBase + node_) {
    // The time advances before the samples are added, so the first speed frame after a reset is
    // stamped 2 ms and the third 6 ms. Signal frames don't advance it: they share the stamp of the
    // last speed frame.
    time_ += kLabMsPerSpeedFrame;
    // Both speeds arrive in eighths: a raw 12 gives 1.5.
    add(0, GetLe<int16_t>(d) / 8.0);
    add(1, GetLe<int16_t>(d + 2) / 8.0);
    add(21, GetLe<int16_t>(d + 4));
    add(4, GetLe<int16_t>(d + 6));
  } else if (f.CobId == kLabSignalCobBase + node_) {
    // Each digital signal gets its own two-unit band above the previous one.
    for (int i = 0; i < 8; ++i)
      add(5 + i, 2 * i + ((d[0] >> i) & 1));
    // The second byte's bands go on above the first's: bit 0 gives 16 or 17, bit 7 gives 30 or 31.
    for (int i = 0; i < 8; ++i)
      add(13 + i, 2 * i + 16 + ((d[1] >> i) & 1));
    add(2, d[2] * 2);
    add(3, d[3]);
    add(22, GetLe<int16_t>(d + 4));
    add(23, GetLe<int16_t>(d + 6));
  }
  return static_cast<int>(out.size() - before);
}

// --- Data file
// ---------------------------------------------------------------------

void EncodeLabSample(const LabSample &s, uint8_t *out) {
  PutLe<int32_t>(out, s.channel);
  // Bytes 4 to 7 are filler that keeps the doubles at offsets 8 and 16; DecodeLabSample skips
  // them.
  PutLe<int32_t>(out + 4, 0);
  PutLe<double>(out + 8, s.time);
  PutLe<double>(out + 16, s.value);
}

LabSample DecodeLabSample(const uint8_t *in) {
  return {GetLe<int32_t>(in), GetLe<double>(in + 8), GetLe<double>(in + 16)};
}

LabDataResult DecodeLabDataFile(const uint8_t *data, size_t size, std::vector<LabSample> &out) {
  if (size < kLabDataHeaderBytes || std::memcmp(data, kLabDataHeader, kLabDataHeaderBytes) != 0)
    return LabDataResult::BadHeader;
  // `at` never passes `size`, since the header check and the loop condition both hold it back, so
  // the unsigned subtraction can't wrap. A 62-byte file holds 14 + 2 * 24 bytes, thus two records;
  // a shorter tail is ignored.
  for (size_t at = kLabDataHeaderBytes; size - at >= kLabSampleBytes; at += kLabSampleBytes) {
    const LabSample s = DecodeLabSample(data + at);
    if (s.channel < 0 || s.channel >= kLabChannels)
      return LabDataResult::BadChannel;
    out.push_back(s);
  }
  return LabDataResult::Ok;
}

LabDataResult LoadLabDataFile(const std::string &path, std::vector<LabSample> &out) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return LabDataResult::Unreadable;
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  return DecodeLabDataFile(bytes.data(), bytes.size(), out);
}

std::string LabOverrunLogPath(const std::string &dataPath) { return dataPath + ".err"; }

std::string LabOverrunLine(int32_t timeMs) {
  return "Overrun at: " + std::to_string(timeMs) + " ms\r\n";
}

// --- The acquisition
// -------------------------------------------------------------------

LabAcquisition::~LabAcquisition() {
  // A destructor can't report an error, but the queue must still be freed and the drive told to
  // stop.
  if (running_) {
    std::string ignored;
    Stop(ignored);
  }
}

bool LabAcquisition::Start(const std::string &path, int node, std::string &error) {
  if (running_)
    return true;
  data_ = std::fopen(path.c_str(), "wb");
  log_ = data_ ? std::fopen(LabOverrunLogPath(path).c_str(), "wb") : nullptr;
  if (!data_ || !log_ ||
      std::fwrite(kLabDataHeader, 1, kLabDataHeaderBytes, data_) != kLabDataHeaderBytes) {
    CloseFiles();
    error = kMsgLabOpenForAcq;
    return false;
  }
  decoder_.Reset(node);
  frames_ = samples_ = 0;
  writeFailed_ = false;
  // Set before the start frame goes out: if sending fails, Stop still has files to close and a
  // queue to release.
  running_ = true;
  // Whatever waits in the queue is older than this acquisition.
  CanFlushRx();
  // An overrun from before the start would otherwise be logged as one of this acquisition.
  CanBusStatusClearOverrun();
  ReserveCanReceive(true);
  if (!SendControl(true)) {
    error = kMsgLabStartNotSent;
    return false;
  }
  return true;
}

bool LabAcquisition::SendControl(bool start) const {
  const std::vector<uint8_t> frame = LabControlFrame(decoder_.Node(), start);
  // The node comes from the decoder, so Start resets the decoder before it sends.
  return CanSendFrame(kLabControlCob, static_cast<int>(frame.size()), frame.data()) == 0;
}

void LabAcquisition::LogCanOverrun() {
  if (!CanBusStatus().Overrun)
    return;
  const std::string line = LabOverrunLine(decoder_.Time());
  if (std::fwrite(line.data(), 1, line.size(), log_) != line.size())
    writeFailed_ = true;
  // Cleared once logged, so that one overrun doesn't give a line on every later call.
  CanBusStatusClearOverrun();
}

LabAcquisition::TickResult LabAcquisition::Tick(const SampleSink &sink) {
  TickResult res;
  if (!running_)
    return res;
  CanFrame f;
  uint8_t record[kLabSampleBytes];
  while (CanReceiveFrame(&f) == 1) {
    ++res.frames;
    LogCanOverrun();
    // Decode appends, so the reused buffer must be emptied for each frame.
    batch_.clear();
    decoder_.Decode(f, batch_);
    for (const LabSample &s : batch_) {
      EncodeLabSample(s, record);
      if (std::fwrite(record, 1, sizeof record, data_) != sizeof record)
        writeFailed_ = true;
      if (sink)
        sink(s);
    }
    res.samples += static_cast<int>(batch_.size());
  }
  // Catches an overrun flagged after the last frame was taken, or in a tick without frames.
  LogCanOverrun();
  frames_ += res.frames;
  samples_ += res.samples;

  const bool linkUp = (linkCheck_ ? linkCheck_() : Connected.load()) && CanInterfaceOpen() &&
                      !CanBusStatus().BusOff;
  if (!linkUp || writeFailed_) {
    res.ended = true;
    res.message = writeFailed_ ? kMsgLabWriteFailed : kMsgLabLinkLost;
    std::string ignored; // the stop frame may well not go out now
    Stop(ignored);
  }
  return res;
}

void LabAcquisition::CloseFiles() {
  // Null handles are skipped, so this also serves a Start that opened only one file or none.
  if (data_ && std::fclose(data_) != 0)
    writeFailed_ = true;
  if (log_)
    std::fclose(log_);
  data_ = log_ = nullptr;
}

bool LabAcquisition::Stop(std::string &error) {
  if (!running_)
    return true;
  // Cleared first, so a later Stop or the destructor finds nothing left to do, even when the stop
  // frame fails.
  running_ = false;
  CloseFiles();
  ReserveCanReceive(false);
  if (!SendControl(false)) {
    error = kMsgLabStopNotSent;
    return false;
  }
  return true;
}

} // namespace tavrin
