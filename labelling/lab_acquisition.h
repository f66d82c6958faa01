#pragma once
// The labelling graph's CAN acquisition: the process-data frames of the
// labelling firmware decoded into 24 channels, the data file they are written
// to (and read back from), the overrun log, and the acquisition itself, run
// by a 5 ms timer of the graph window.
//
// While an acquisition runs it reserves the CAN receive queue
// (ReserveCanReceive): every frame of the firmware must reach it, since the
// time base advances by 2 ms per speed frame. SDO transfers and the CAN
// monitor's drain then take nothing; the window stops the pollers that would
// try.

#include "link/can_interface.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kLabChannels = 24;
constexpr int kLabControlCob = 0x300;
constexpr int kLabSpeedCobBase = 0x380;
constexpr int kLabSignalCobBase = 0x3A0;
constexpr int kLabMsPerSpeedFrame = 2;

struct LabSample {
  int32_t channel = 0;
  double time = 0; // ms
  double value = 0;
  bool operator==(const LabSample &) const = default;
};

// The control frame (4 bytes) that starts or stops the stream of `node`.
std::vector<uint8_t> LabControlFrame(int node, bool start);

// Turns frames into samples and keeps the acquisition time.
class LabFrameDecoder {
public:
  explicit LabFrameDecoder(int node = 1) : node_(node) {}
  void Reset(int node) {
    node_ = node;
    time_ = 0;
  }
  int Node() const { return node_; }
  int32_t Time() const { return time_; }
  // Appends the samples of one frame to `out`, in channel-table order, and
  // returns how many. Frames of other identifiers, remote requests and frames
  // shorter than 8 bytes give none (a short frame would bring the bytes of an
  // earlier one back).
  int Decode(const CanFrame &frame, std::vector<LabSample> &out);

private:
  int node_;
  int32_t time_ = 0;
};

// --- Data file
// -------------------------------------------------------------------

inline constexpr char kLabDataHeader[] = "LAB_TUNE V1.0\n"; // 14 bytes
constexpr size_t kLabDataHeaderBytes = sizeof kLabDataHeader - 1;
constexpr size_t kLabSampleBytes = 24;

void EncodeLabSample(const LabSample &s, uint8_t *out24);
LabSample DecodeLabSample(const uint8_t *in24);

enum class LabDataResult { Ok, BadHeader, BadChannel, Unreadable };
// Reads a whole data file: the header, then records until fewer than 24
// bytes remain. A channel outside 0-23 ends the read with BadChannel; the
// samples before it stay in `out`.
LabDataResult DecodeLabDataFile(const uint8_t *data, size_t size, std::vector<LabSample> &out);
// The same for the file at `path`; Unreadable when it can't be opened.
LabDataResult LoadLabDataFile(const std::string &path, std::vector<LabSample> &out);

inline constexpr const char *kMsgLabOpenForAcq =
    "Error! Unable to open data file! Acquisition aborted!";
inline constexpr const char *kMsgLabOpenData = "Error! Unable to open data file!";
inline constexpr const char *kMsgLabFormat = "Error! Not recognized file format";
inline constexpr const char *kMsgLabBadData = "Error! Bad data file! Import aborted!";
inline constexpr const char *kMsgLabImported = "Data file imported succesfully!";
inline constexpr const char *kMsgLabDataLost = "Warning! Current data will be lost! Continue?";
inline constexpr const char *kMsgLabStartNotSent =
    "Error! Unable to send the start frame: no data will come from the drive!";
inline constexpr const char *kMsgLabStopNotSent =
    "Error! Unable to send the stop frame: the drive may still be sending "
    "data!";
inline constexpr const char *kMsgLabLinkLost =
    "Error! The connection with the drive was lost: acquisition stopped!";
inline constexpr const char *kMsgLabWriteFailed =
    "Error! Unable to write the data file: acquisition stopped!";

// The overrun log beside a data file: the whole name with ".err" appended.
std::string LabOverrunLogPath(const std::string &dataPath);
// One overrun line as it lies on disk.
std::string LabOverrunLine(int32_t timeMs);

// --- The acquisition
// ---------------------------------------------------------------

class LabAcquisition {
public:
  using SampleSink = std::function<void(const LabSample &)>;
  // Tells whether the link still stands (the main window's connection); by
  // default `Connected`.
  using LinkCheck = std::function<bool()>;

  LabAcquisition() = default;
  ~LabAcquisition();
  LabAcquisition(const LabAcquisition &) = delete;
  LabAcquisition &operator=(const LabAcquisition &) = delete;

  // Creates the data file (with its header) and the overrun log, reserves
  // the receive queue, sets the time to 0 and sends the start frame. false
  // with `error` when a file can't be made (nothing runs then) or when the
  // start frame was not sent (the acquisition runs; the user may stop it).
  bool Start(const std::string &path, int node, std::string &error);

  struct TickResult {
    int frames = 0;     // frames taken from the queue
    int samples = 0;    // samples decoded
    bool ended = false; // the acquisition stopped itself (see message)
    std::string message;
  };
  // One 5 ms tick: takes every waiting frame, logs overruns, decodes and
  // writes the samples and hands them to the sink. When the link is gone, or
  // a write of the data file failed, the acquisition stops (Stop runs) and
  // the result says why.
  TickResult Tick(const SampleSink &sink);

  // Closes the files, frees the receive queue and sends the stop frame.
  // false with `error` when the stop frame was not sent.
  bool Stop(std::string &error);

  bool Running() const { return running_; }
  int32_t Time() const { return decoder_.Time(); }
  int64_t Frames() const { return frames_; }
  int64_t Samples() const { return samples_; }
  void SetLinkCheck(LinkCheck check) { linkCheck_ = std::move(check); }

private:
  void LogCanOverrun();
  void CloseFiles();
  // Sends the control frame that starts or stops the stream; false when it
  // did not go out.
  bool SendControl(bool start) const;

  LabFrameDecoder decoder_;
  std::FILE *data_ = nullptr;
  std::FILE *log_ = nullptr;
  bool running_ = false;
  bool writeFailed_ = false;
  int64_t frames_ = 0;
  int64_t samples_ = 0;
  LinkCheck linkCheck_;
  std::vector<LabSample> batch_;
};

} // namespace tavrin
