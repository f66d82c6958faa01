// The labelling graph's data file reader and the process-data frame decoder.
// The first byte picks the part: even the data file (the rest is its
// contents), odd the decoder (the rest is a list of frames: id high, id low,
// length, 8 data bytes).
//
// Checks, data file: a file without the header is refused with no samples; a
// file with it gives one sample per whole record up to the first channel
// outside 0-23, each equal to its bytes, and the samples re-encode to them.
// Decoder: only frames of 8 bytes or more of the node's two identifiers give
// samples (4 for a speed frame, 20 for a signal frame), channels are 0-23,
// the time rises by 2 ms per speed frame and never otherwise, the digital
// channels sit in their bands.
#include "fuzz/fuzz_check.h"

#include "labelling/lab_acquisition.h"

#include <cstring>

using namespace tavrin;

namespace {

void DataFile(const uint8_t *data, size_t size) {
  std::vector<LabSample> out;
  const LabDataResult r = DecodeLabDataFile(data, size, out);
  const bool header =
      size >= kLabDataHeaderBytes && std::memcmp(data, kLabDataHeader, kLabDataHeaderBytes) == 0;
  if (!header) {
    FUZZ_CHECK(r == LabDataResult::BadHeader && out.empty());
    return;
  }
  const size_t records = (size - kLabDataHeaderBytes) / kLabSampleBytes;
  FUZZ_CHECK(out.size() <= records);
  FUZZ_CHECK((r == LabDataResult::Ok) == (out.size() == records));
  uint8_t bytes[kLabSampleBytes];
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t *at = data + kLabDataHeaderBytes + i * kLabSampleBytes;
    FUZZ_CHECK(out[i].channel >= 0 && out[i].channel < kLabChannels);
    EncodeLabSample(out[i], bytes);
    FUZZ_CHECK(std::memcmp(bytes, at, 4) == 0 && std::memcmp(bytes + 8, at + 8, 16) == 0);
  }
}

void Frames(const uint8_t *data, size_t size) {
  LabFrameDecoder dec(1);
  for (size_t at = 0; at + 11 <= size; at += 11) {
    CanFrame f;
    f.CobId = (data[at] << 8 | data[at + 1]) & 0x7FF;
    f.Dlc = data[at + 2] & 0x1F;
    std::memcpy(f.Data, data + at + 3, 8);
    const int32_t before = dec.Time();
    std::vector<LabSample> out;
    const int n = dec.Decode(f, out);
    FUZZ_CHECK(n == static_cast<int>(out.size()));
    const bool whole = !f.Rtr() && f.Length() >= 8;
    const bool speed = whole && f.CobId == kLabSpeedCobBase + 1;
    const bool signal = whole && f.CobId == kLabSignalCobBase + 1;
    FUZZ_CHECK(n == (speed ? 4 : signal ? 20 : 0));
    FUZZ_CHECK(dec.Time() == before + (speed ? 2 : 0));
    for (const LabSample &s : out) {
      FUZZ_CHECK(s.channel >= 0 && s.channel < kLabChannels);
      FUZZ_CHECK(s.time == dec.Time());
      if (s.channel >= 5 && s.channel <= 20) {
        const int band = 2 * (s.channel - 5);
        FUZZ_CHECK(s.value == band || s.value == band + 1);
      }
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *raw, size_t size) {
  if (size == 0)
    return 0;
  if (raw[0] & 1)
    Frames(raw + 1, size - 1);
  else
    DataFile(raw + 1, size - 1);
  return 0;
}
