/*
 * Gives the drive fixed telemetry contents when it is built, then reacts to writes of the reset,
 * clear and index objects. The object contents live in the drive's ObjectStore, while the magnetic
 * table and the two counters are kept here under m_. Written reads the new value back from the
 * store, so the value must be stored before Written is called.
 */
#include "sim/telemetry_model.h"

#include "link/obj_rows.h"

namespace tavrin::sim {

namespace {
// Stores the low byte first: 90061 is 0x15FCD and is written in four bytes as CD 5F 01 00. The
// buffer must already reach to at + bytes, as it is not enlarged here.
void PutLe(std::vector<uint8_t> &b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i)
    b[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
}
} // namespace

TelemetryModel::TelemetryModel(SimDrive &drive)
    : resetRow_(Row::System_Reset), indexRow_(Row::Variable_Index),
      valueRow_(Row::Variable_Index_Value), alarmsRow_(Row::Domain_Diagnostic_Alarms),
      errorsRow_(Row::Buffer_Errors), clearRow_(Row::Buffer_Errors_Clear) {
  // Runs from -2000 at index 0 to 2699 at index 127, so no two entries are equal and all of them
  // fit in 16 bits.
  for (int i = 0; i < kMagValues; ++i)
    mag_[static_cast<size_t>(i)] = static_cast<int16_t>(37 * i - 2000);
  LoadKnownValues(drive.Objects());
}

void TelemetryModel::LoadKnownValues(ObjectStore &o) const {
  // Working parameters: 20/61/35 degrees, 90061 s worked, 7200 s burn-in,
  // 250000 EEPROM writes, 42 switch-ons.
  std::vector<uint8_t> w(32, 0);
  PutLe(w, 2, 20, 2);
  PutLe(w, 4, 61, 2);
  PutLe(w, 6, 35, 2);
  PutLe(w, 8, 90061, 4);
  PutLe(w, 12, 7200, 4);
  PutLe(w, 16, 250000, 4);
  PutLe(w, 20, 42, 2);
  o.SetBytes(Row::Domain_Working_Parameters, w);
  // Alarm counter n (0-21) at 2 + 2n holds n + 1.
  std::vector<uint8_t> a(60, 0);
  for (int n = 0; n < 22; ++n)
    PutLe(a, static_cast<size_t>(2 + 2 * n), static_cast<uint32_t>(n + 1), 2);
  o.SetBytes(alarmsRow_, a);
  std::vector<uint8_t> e(30, 0);
  PutLe(e, 2, 0x0003, 2);
  PutLe(e, 4, 4, 2);
  PutLe(e, 6, 5, 2);
  PutLe(e, 8, 6, 2);
  PutLe(e, 16, 111, 4); // replaced by the working parameters' counter
  PutLe(e, 20, 0x00000005, 4);
  PutLe(e, 24, 0x80000001, 4);
  o.SetBytes(Row::Domain_EEPROM_SPI, e);
  std::vector<uint8_t> s(12, 0);
  PutLe(s, 2, 1000, 2);
  PutLe(s, 4, 999, 2);
  PutLe(s, 6, 7, 2);
  PutLe(s, 8, 2, 2);
  o.SetBytes(Row::Domain_SCI, s);
  // The absolute encoder.
  const struct {
    const char *name;
    uint32_t value;
  } abs[] = {
      {"Abs_Encoder_SN_Detected", 305419896},  {"Abs_Encoder_SN_Calibrated", 305419896},
      {"Abs_Encoder_Fw_Version", 0x00010203},  {"Abs_Encoder_Line_Delay", 0xFFFFFFF6},
      {"Abs_Encoder_Busy_Timey", 250},         {"Abs_Encoder_SCLKCFG", 4},
      {"Abs_Encoder_Max_Speed", 6000},         {"Abs_Encoder_Manuf_Id", 0x0069},
      {"Abs_Encoder_Error_Register", 0},       {"Abs_Encoder_Warning_Register", 0x10},
      {"Abs_Encoder_Temperature", 0xFFF6},     {"Abs_Encoder_Timeout", 100},
      {"Abs_Encoder_Timeout_Detected", 3},     {"Abs_Encoder_Hardware_Preset", 1},
      {"Abs_Encoder_DeviceId_W0W1", 0x12345678}, {"Abs_Encoder_DeviceId_W2", 0xABCD},
  };
  for (const auto &x : abs)
    o.Set(ObjectStore::FindRowByName(x.name), x.value);
}

// Reads the whole buffer, changes one record and writes it back, so the other records and the
// first three bytes of this one are kept. For k = 2 the code goes to byte 19 and the seconds to
// bytes 20-23. A k outside 0-7 is ignored.
void TelemetryModel::SetErrorRecord(SimDrive &drive, int k, uint8_t code, uint32_t seconds) {
  if (k < 0 || k > 7)
    return;
  ObjectStore &o = drive.Objects();
  std::vector<uint8_t> b = o.GetBytes(errorsRow_);
  b[static_cast<size_t>(8 * k + 3)] = code;
  PutLe(b, static_cast<size_t>(8 * k + 4), seconds, 4);
  o.SetBytes(errorsRow_, b);
}

void TelemetryModel::SetMagValue(int i, int16_t value) {
  std::lock_guard<std::mutex> lock(m_);
  if (i >= 0 && i < kMagValues)
    mag_[static_cast<size_t>(i)] = value;
}
int TelemetryModel::TelemetryResets() const {
  std::lock_guard<std::mutex> lock(m_);
  return resets_;
}
int TelemetryModel::ErrorClears() const {
  std::lock_guard<std::mutex> lock(m_);
  return clears_;
}

// The reset and clear rows act only on their exact command value; another value written there
// changes neither buffer nor counter.
void TelemetryModel::Written(SimDrive &drive, int row) {
  ObjectStore &o = drive.Objects();
  std::lock_guard<std::mutex> lock(m_);
  if (row == resetRow_ && o.Get(resetRow_) == kTelemetryResetCommand) {
    ++resets_;
    o.SetBytes(alarmsRow_, std::vector<uint8_t>(60, 0));
  } else if (row == clearRow_ && o.Get(clearRow_) == kErrorClearCode) {
    ++clears_;
    o.SetBytes(errorsRow_, std::vector<uint8_t>(64, 0));
  } else if (row == indexRow_) {
    const uint32_t index = o.Get(indexRow_);
    // The entry is widened with its sign: index 2003 picks entry 3, by default -1889, and stores
    // 0xFFFFF89F. An index outside the table leaves the value object as it was.
    if (index >= 2000 && index < 2000u + kMagValues)
      o.Set(valueRow_, static_cast<uint32_t>(static_cast<int32_t>(mag_[index - 2000])));
  }
}

} // namespace tavrin::sim
