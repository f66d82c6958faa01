/*
 * Arms a capture in the drive, waits for its status bit, reads the 16 blocks back and turns the
 * samples into chart points or a file. CaptureSignal runs that sequence in one blocking call,
 * while BackgroundSignalCapture spreads it over Step calls and keeps its progress in state_ and
 * block_; both use the same three drive functions. Mind the two return conventions: the drive
 * functions returning bool give true on failure, the file functions give true on success. The
 * period code used for plotting has to be the one the capture was armed with, since the samples
 * carry no time of their own.
 */
#include "control/signal_capture.h"

#include "link/le_bytes.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {

namespace {

constexpr uint32_t kSigLight = 0x0000FF, kSigDark = 0x3030FF;
#define SIGROW(title, scale, unit)                                                                 \
  {title, kSigLight, kSigDark, 2, scale, -32768, 32768, 0, 1, unit, 0, 0, 1}
// The scale of 1 is not read by BldcPlotPoints, which does its own conversion to volts.
#define BLDCROW(title, light, dark, mn, mx, stairs, vis)                                           \
  {title, light, dark, 2, 1, mn, mx, stairs, vis, "", 0, 0, 1}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The options' clock, or the steady clock.
int64_t NowMs(const SignalCaptureOptions &options) {
  return options.NowMs ? options.NowMs() : SteadyMs();
}

} // namespace

// SignalPlotPoints indexes this table with the signal number, the same number that goes into bits
// 8-15 of the control word, so the order of the rows must not change.
const ChartTableRow CapturedSignalTable[kSignalCount + 1] = {
    SIGROW("Itarget_Pha", 1, "mA"),
    SIGROW("Itarget_Phb", 1, "mA"),
    SIGROW("If_Pha", 1, "mA"),
    SIGROW("If_Phb", 1, "mA"),
    SIGROW("Iq", 1, "mA"),
    SIGROW("Id", 1, "mA"),
    SIGROW("If_Phq", 1, "mA"),
    SIGROW("If_Phd", 1, "mA"),
    SIGROW("Vtarget_Pha", 0.1, "Volts"),
    SIGROW("Vtarget_Phb", 0.1, "Volts"),
    SIGROW("Vtarget_Phq", 0.1, "Volts"),
    SIGROW("Vtarget_Phd", 0.1, "Volts"),
    SIGROW("Irms", 1, "mA"),
    SIGROW("Irms_Filt", 1, "mA"),
    SIGROW("ExtFreqCounter1", 10, "Hz"),
    SIGROW("GearExtSpeed_Hz", 10, "Hz"),
    SIGROW("DErrSpeedFilt", 1, "RPM"),
    SIGROW("DErrSpeedFiltNotch", 1, "RPM"),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
};

const ChartTableRow BldcChartTable[kBldcSeries + 1] = {
    BLDCROW("HALL A", 0xFF0000, 0xFFFF00, -4, 4, 1, 0),
    BLDCROW("HALL B", 0x0000FF, 0x3030FF, -3, 5, 1, 0),
    BLDCROW("HALL C", 0x008000, 0x00FF00, -2, 6, 1, 0),
    BLDCROW("BEMF W-U", 0xFF0000, 0xFFFF00, -90, 180, 0, 1),
    BLDCROW("BEMF U-V", 0x0000FF, 0x3030FF, -90, 180, 0, 0),
    BLDCROW("BEMF V-W", 0x008000, 0x00FF00, -90, 180, 0, 0),
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, 0, 0, 0},
};

// The entries are series indexes in the order BldcPlotPoints fills them: 0-2 the Hall inputs, 3-5
// the back-EMF voltages. BldcAutoScale treats row 0 and row 1 differently, so the rows cannot be
// swapped either.
const int BldcScaleGroups[3][8] = {
    {0, 1, 2, -1, 0, 0, 0, 0},
    {3, 4, 5, -1, 0, 0, 0, 0},
    {-1, 0, 0, 0, 0, 0, 0, 0},
};

// Example: previous 0x000C, signal 4, period code 3, no BLDC gives 0x000C | 0x0001 | 0x0030 |
// 0x0400 = 0x043D. Values too large for their field are masked, not refused: period code 16
// becomes 0.
uint16_t BuildSignalControlWord(uint16_t previous, int signal, int periodCode, bool bldc) {
  uint16_t w = uint16_t(previous & 0x000C); // bits 2-3 kept
  w |= 1;
  if (bldc)
    w |= 2;
  w |= uint16_t((periodCode & 0x0F) << 4);
  w |= uint16_t((signal & 0xFF) << 8);
  return w;
}

// --- Drive access ----------------------------------------------------------------------

bool ArmSignalCapture(int node, uint16_t controlWord) {
  const uint32_t v = controlWord; // the write takes a 32-bit word
  return WriteObj(node, Row::Signal_Tuning_Control, &v);
}

int GetSignalCaptureStatus(int node) {
  uint8_t b[4] = {};
  if (ReadObj(node, Row::Signal_Tuning_Status, b))
    return -1;
  return b[0] & 1; // the low bytes of the value, host order
}

// The blocks are consecutive rows of the table.
static_assert(Row::Signal_Tuning_Buffer_15 - Row::Signal_Tuning_Buffer_0 == kSignalBlocks - 1);

bool ReadSignalBlock(int node, int k, uint16_t out[kSignalBlockSamples]) {
  if (k < 0 || k >= kSignalBlocks)
    return true;
  // Read into a local buffer first, so that a failed read leaves `out` untouched.
  uint8_t b[kSignalBlockBytes];
  if (ReadObj(node, Row::Signal_Tuning_Buffer_0 + k, b))
    return true;
  for (int i = 0; i < kSignalBlockSamples; ++i)
    out[i] = GetLe<uint16_t>(b + 2 * i);
  return false;
}

bool CaptureSignal(int node, uint16_t controlWord, bool readOnly, uint16_t samples[kSignalSamples],
                   const SignalCaptureOptions &options) {
  auto now = [&] { return NowMs(options); };
  if (!readOnly && ArmSignalCapture(node, controlWord))
    return true;
  const int64_t t0 = now();
  for (;;) {
    const int status = GetSignalCaptureStatus(node);
    if (status < 0)
      return true;
    if (status == 1)
      break;
    // Tested after the status, so a capture found finished is accepted even when the time is
    // already up. The limit covers the polling only, not the block reads below.
    if (now() - t0 > options.TimeoutMs)
      return true;
    if (options.Between)
      options.Between();
  }
  // Collected here and copied at the end, because a failure at a later block must not leave the
  // caller with a mix of new and old samples.
  uint16_t got[kSignalSamples];
  for (int k = 0; k < kSignalBlocks; ++k) {
    if (ReadSignalBlock(node, k, got + k * kSignalBlockSamples))
      return true;
    if (options.Between)
      options.Between();
  }
  std::memcpy(samples, got, sizeof got);
  return false;
}

// --- Background capture ------------------------------------------------------------------

BackgroundSignalCapture::BackgroundSignalCapture(SignalCaptureOptions options)
    : options_(std::move(options)) {}

int64_t BackgroundSignalCapture::Now() const { return NowMs(options_); }

// Fills plain, unsynchronised fields that Step reads, so no hook may be stepping this object
// during the call. samples_ is not cleared: it holds the former values until the blocks overwrite
// them.
void BackgroundSignalCapture::Prepare(int node, uint16_t controlWord, bool readAgain,
                                      int64_t startUs) {
  node_ = node;
  control_ = controlWord;
  startUs_ = readAgain ? 0 : startUs;
  state_ = readAgain ? 10 : 0;
  block_ = 0;
  // Cleared so that the Done() of an earlier capture is not taken for this one.
  done_.store(false, std::memory_order_relaxed);
  pending_.store(true, std::memory_order_release);
}

// Each call makes at most one drive access, so the sampling thread is held up only briefly. The
// states run 0 or 10, then 1, then 2 once per block, then 3.
ScopeHookResult BackgroundSignalCapture::Step() {
  switch (state_.load(std::memory_order_relaxed)) {
  case 0:
    if (ArmSignalCapture(node_, control_))
      break;
    [[fallthrough]];
  case 10: // a read again: no arm
    // Noted after the arming write has returned, so the wait and the timeout both count from
    // there.
    notedMs_ = Now();
    // Period code 3 gives 4 x 51200 / 1000 = 204 ms, the 204.8 ms recording time truncated. The
    // status is not read before that.
    waitMs_ = SignalCaptureWaitMs(ControlWordPeriod(control_));
    state_ = 1;
    return ScopeHookResult::Continue;
  case 1: {
    const int64_t elapsed = Now() - notedMs_;
    if (elapsed < waitMs_)
      return ScopeHookResult::Continue;
    const int status = GetSignalCaptureStatus(node_);
    // Unlike in CaptureSignal, the timeout wins here: a status of 1 read after TimeoutMs still
    // fails.
    if (status < 0 || elapsed > options_.TimeoutMs)
      break;
    if (status == 1) {
      block_ = 0;
      state_ = 2;
    }
    return ScopeHookResult::Continue;
  }
  case 2:
    if (ReadSignalBlock(node_, block_, samples_ + block_ * kSignalBlockSamples))
      break;
    if (++block_ < kSignalBlocks)
      return ScopeHookResult::Continue;
    // In state 3 further steps fall to the default case and touch nothing, so the samples stay
    // stable while the GUI thread reads them.
    state_ = 3;
    pending_.store(false, std::memory_order_release);
    done_.store(true, std::memory_order_release); // last: the samples are complete
    return ScopeHookResult::Finished;
  default:
    return ScopeHookResult::Continue;
  }
  // Every `break` above ends here. done_ stays false, so samples from a partly read capture are
  // never published.
  pending_.store(false, std::memory_order_release);
  return ScopeHookResult::Failed;
}

ScopeStepHook BackgroundSignalCapture::Hook(std::shared_ptr<BackgroundSignalCapture> capture) {
  return [capture = std::move(capture)] { return capture->Step(); };
}

// --- Plot points ------------------------------------------------------------------------------

std::vector<ChartPoint> SignalPlotPoints(const uint16_t samples[kSignalSamples], int signal,
                                         int periodCode, int64_t startUs) {
  std::vector<ChartPoint> pts;
  // Also keeps signal 18, the end row with its null title, from being used as a signal.
  if (signal < 0 || signal >= kSignalCount || periodCode < 0 || periodCode >= kSignalPeriodCodes)
    return pts;
  const ChartTableRow &row = CapturedSignalTable[signal];
  const int64_t dt = SignalSamplePeriodUs(periodCode);
  pts.reserve(kSignalSamples);
  for (int k = 0; k < kSignalSamples; ++k) {
    // Example for a row of scale 0.1: 0xFFF6 is -10 as a signed value and plots as -1.0.
    const double raw = row.DataType == 2 ? double(int16_t(samples[k])) : double(samples[k]);
    pts.push_back({double(startUs + k * dt), raw * row.Scale});
  }
  return pts;
}

std::vector<std::vector<ChartPoint>> BldcPlotPoints(const uint16_t samples[kSignalSamples],
                                                    int periodCode) {
  // Sized before the check, so a bad period code still returns six series, all empty, and the
  // caller can index them.
  std::vector<std::vector<ChartPoint>> s(kBldcSeries);
  if (periodCode < 0 || periodCode >= kSignalPeriodCodes)
    return s;
  const int64_t dt = SignalSamplePeriodUs(periodCode);
  for (auto &v : s)
    v.reserve(kBldcRecords);
  // A record is four consecutive words sharing one x: the Hall bits, then three voltages. 256
  // records at 50 µs span 12800 µs, which is BldcWindowUs(0).
  for (int j = 0; j < kBldcRecords; ++j) {
    const double x = double(j * dt);
    const uint16_t *r = samples + 4 * j;
    for (int b = 0; b < 3; ++b)
      s[b].push_back({x, double((r[0] >> b) & 1)});
    // The words are signed thousandths of a volt: 0xD120 is -12000 and gives -12.0.
    for (int w = 0; w < 3; ++w)
      s[3 + w].push_back({x, double(int16_t(r[1 + w])) / 1000.0});
  }
  return s;
}

void BldcAutoScale(const double seriesMin[kBldcSeries], const double seriesMax[kBldcSeries],
                   const bool seriesHasPoints[kBldcSeries], AxisRange ranges[kBldcSeries]) {
  for (int g = 0; BldcScaleGroups[g][0] >= 0; ++g) {
    bool any = false;
    double mn = 0, mx = 0;
    for (int i = 0; BldcScaleGroups[g][i] >= 0; ++i) {
      const int s = BldcScaleGroups[g][i];
      if (!seriesHasPoints[s])
        continue;
      // The first series with points sets both limits; starting from the zeros above would force 0
      // into the range.
      mn = any ? std::min(mn, seriesMin[s]) : seriesMin[s];
      mx = any ? std::max(mx, seriesMax[s]) : seriesMax[s];
      any = true;
    }
    if (!any)
      continue;
    // Taken once from the untouched span, since mn and mx both move next.
    const double margin = (mx - mn) * 0.25;
    mn -= margin;
    mx += margin;
    // Moves the two groups apart in height. Hall data 0 to 1 becomes -0.25 to 1.25, then -2.25 to
    // 1.25, which puts the traces in the upper part. Back-EMF data -10 to 30 becomes -20 to 40,
    // then -20 to 100, which keeps them in the lower part.
    if (g == 0)
      mn -= 2;
    else if (g == 1)
      mx *= 2.5;
    // The whole group gets the range, including a series without points; only a group with no
    // points at all keeps its old ranges.
    for (int i = 0; BldcScaleGroups[g][i] >= 0; ++i)
      ranges[BldcScaleGroups[g][i]] = {mn, mx};
  }
}

// --- File -----------------------------------------------------------------------------------

std::vector<uint8_t> EncodeSignalFile(const SignalFileRecord &r) {
  // The zero fill also supplies the reserved bytes 36-63, which are not written below.
  std::vector<uint8_t> b(kSignalFileBytes, 0);
  PutLe<int32_t>(b.data() + 0, 1);
  PutLe<int32_t>(b.data() + 4, r.Signal);
  PutLe<int32_t>(b.data() + 8, r.PeriodCode);
  PutLe<int32_t>(b.data() + 12, r.Stairs);
  PutLe<int32_t>(b.data() + 16, r.LeftAuto);
  PutLe<int32_t>(b.data() + 20, r.LeftMin);
  PutLe<int32_t>(b.data() + 24, r.LeftMax);
  // Split as unsigned so the shift is well defined for negative values too. 0x100000005 is stored
  // as 5 and then 1.
  const uint64_t x = uint64_t(r.StartUs);
  PutLe<uint32_t>(b.data() + 28, uint32_t(x));
  PutLe<uint32_t>(b.data() + 32, uint32_t(x >> 32));
  for (int k = 0; k < kSignalSamples; ++k)
    PutLe<uint16_t>(b.data() + 64 + 2 * k, r.Samples[k]);
  return b;
}

bool DecodeSignalFile(const uint8_t *data, size_t size, SignalFileKind kind, SignalFileRecord *out,
                      std::string *error) {
  auto fail = [&](const std::string &why) {
    if (error)
      *error = std::string(kMsgSignalFileFormat) + "\n" + why;
    return false;
  };
  // The size is settled first because everything below reads at fixed offsets without further
  // checks.
  if (size < kSignalFileBytes)
    return fail("The file is truncated: " + std::to_string(size) + " of 2112 bytes.");
  if (size > kSignalFileBytes)
    return fail("The file is longer than 2112 bytes.");
  if (GetLe<int32_t>(data) != 1)
    return fail("The file does not begin with the signal monitor marker.");
  // Decoded into a local record, so a refusal leaves `out` unchanged.
  SignalFileRecord r;
  r.Signal = GetLe<int32_t>(data + 4);
  r.PeriodCode = GetLe<int32_t>(data + 8);
  if (r.PeriodCode < 0 || r.PeriodCode >= kSignalPeriodCodes)
    return fail("Period code " + std::to_string(r.PeriodCode) + " is not 0 to 15.");
  // A BLDC file has no use for the signal number, so there it is taken over unchecked.
  if (kind == SignalFileKind::Signal && (r.Signal < 0 || r.Signal >= kSignalCount))
    return fail("Signal " + std::to_string(r.Signal) + " is not 0 to 17.");
  r.Stairs = GetLe<int32_t>(data + 12);
  r.LeftAuto = GetLe<int32_t>(data + 16);
  r.LeftMin = GetLe<int32_t>(data + 20);
  r.LeftMax = GetLe<int32_t>(data + 24);
  r.StartUs = int64_t(uint64_t(GetLe<uint32_t>(data + 28)) |
                      uint64_t(GetLe<uint32_t>(data + 32)) << 32);
  for (int k = 0; k < kSignalSamples; ++k)
    r.Samples[k] = GetLe<uint16_t>(data + 64 + 2 * k);
  *out = r;
  return true;
}

bool WriteFileReplacing(const std::string &path, const void *bytes, size_t size,
                        std::string *error) {
  // In the same directory as the target, because rename replaces a file in one step only within
  // one file system.
  const std::string tmp = path + ".part";
  auto fail = [&](const std::string &what, int err) {
    if (error)
      *error = what + ": " + std::strerror(err);
    return false;
  };
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0)
    return fail(std::string(kMsgSignalFileOpen) + "\n" + tmp, errno);
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  size_t left = size;
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // errno is saved before close and unlink can change it. A write of 0 bytes sets no errno, so
      // it is reported as a full disk.
      const int err = n < 0 ? errno : ENOSPC;
      ::close(fd);
      ::unlink(tmp.c_str());
      return fail("Error! Unable to write data file!\n" + path, err);
    }
    // write may accept only part of the data; the loop goes on with the rest.
    p += n;
    left -= size_t(n);
  }
  // The data must reach the disk before the rename, or a crash could leave the target name on an
  // incomplete file.
  if (::fsync(fd) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(tmp.c_str());
    return fail("Error! Unable to write data file!\n" + path, err);
  }
  // close can still report a delayed write error, so the target is not replaced until it succeeds.
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("Error! Unable to write data file!\n" + path, err);
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(tmp.c_str());
    return fail("Error! Unable to write data file!\n" + path, err);
  }
  return true;
}

bool WriteSignalFile(const std::string &path, const SignalFileRecord &r, std::string *error) {
  const std::vector<uint8_t> b = EncodeSignalFile(r);
  return WriteFileReplacing(path, b.data(), b.size(), error);
}

bool ReadSignalFile(const std::string &path, SignalFileKind kind, SignalFileRecord *out,
                    std::string *error) {
  std::FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) {
    if (error)
      *error = std::string(kMsgSignalFileOpen) + "\n" + path + ": " + std::strerror(errno);
    return false;
  }
  // One byte more than a valid file, so that a longer one is noticed: a file of 5000 bytes yields
  // n = 2113 and DecodeSignalFile refuses it.
  std::vector<uint8_t> b(kSignalFileBytes + 1);
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  const bool bad = std::ferror(f) != 0;
  std::fclose(f);
  if (bad) {
    if (error)
      *error = std::string(kMsgSignalFileOpen) + "\n" + path;
    return false;
  }
  return DecodeSignalFile(b.data(), n, kind, out, error);
}

} // namespace tavrin
