/*
 * Reads one snapshot of the drive's inputs, outputs, analog channels, counters and encoder values,
 * and converts raw words to lamps, digits and text. ReadValues runs the reads in a fixed order and
 * passes the bank and rotary words through the converters, with the layout deciding counts and
 * inversions. Dip lamps and analog type texts are not made there: the snapshot keeps their raw
 * numbers for DipLamp and AnalogTypeText.
 */
#include "control/io_panel.h"

#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"

namespace tavrin::io_panel {

// Only I0 is inverted, and only when the layout shows at least one input; with a count of 0 it
// stays dark.
std::array<bool, 12> InputLamps0(uint32_t bits, const Layout &layout) {
  auto lamps = BitLamps<12>(bits, layout.inputs0);
  if (layout.invertedIo && layout.ckDir && layout.inputs0 > 0)
    lamps[0] = !(bits & 1u);
  return lamps;
}

// With inverted I/O and bits 0b1101, O0 and O2 go dark, O1 lights, and O3 follows its bit
// directly. The test against outputs0 keeps lamps past the count dark.
std::array<bool, 8> OutputLamps0(uint32_t bits, const Layout &layout) {
  auto lamps = BitLamps<8>(bits, layout.outputs0);
  if (layout.invertedIo)
    for (int n = 0; n < 3 && n < layout.outputs0; ++n)
      lamps[static_cast<size_t>(n)] = !((bits >> n) & 1u);
  return lamps;
}

// 0x3A gives SW1 'A' and SW2 '3', or the reverse with swap; bits above 7 are ignored.
RotaryDigits RotaryDigitsOf(uint32_t roto, bool swap) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  const char low = kHex[roto & 0xF], high = kHex[(roto >> 4) & 0xF];
  return swap ? RotaryDigits{high, low} : RotaryDigits{low, high};
}

// Numbers run against the bits: DIP18 is bit 0 and DIP11 bit 7, then DIP24 is bit 8 and DIP21 bit
// 11.
bool DipLamp(uint32_t dips, int number) {
  if (number >= 11 && number <= 18)
    return (dips >> (18 - number)) & 1u;
  if (number >= 21 && number <= 24)
    return (dips >> (8 + 24 - number)) & 1u;
  return false;
}

std::string AnalogTypeText(int32_t type) {
  switch (type) {
  case 0: return "Differential \u00B110V";
  case 1: return "Potentiometer";
  default: return "Type " + std::to_string(type);
  }
}

namespace {

// The row's value as its read delivered it (the cache is left alone).
bool ReadLocal(int row, int32_t &value) {
  int32_t v = 0;
  if (ReadObj(ActiveNodeId, row, &v))
    return false;
  value = v;
  return true;
}

// Takes the value from the object cache after a successful ReadDriveObj, unlike ReadLocal, which
// uses its own variable.
bool ReadCached(int row, int32_t &value) {
  if (ReadDriveObj(row))
    return false;
  value = GetObjValue(row);
  return true;
}

} // namespace

// The result is true on failure, while both read helpers return true on success. The function does
// not reset out, so pass a fresh Values if unread fields are to be empty.
bool ReadValues(const Layout &layout, Values &out) {
  int32_t v = 0;
  if (!ReadCached(Row::Simulated_IO, v))
    return true;
  out.simulated = v & 1;
  if (!ReadCached(Row::B0_Digital_Inputs, v))
    return true;
  out.inputs0 = InputLamps0(static_cast<uint32_t>(v), layout);
  if (!ReadCached(Row::B1_Digital_Inputs, v))
    return true;
  out.inputs1 = BitLamps<8>(static_cast<uint32_t>(v), layout.inputs1);
  if (!ReadCached(Row::B0_Digital_Outputs, v))
    return true;
  out.outputs0 = OutputLamps0(static_cast<uint32_t>(v), layout);
  if (!ReadCached(Row::B1_Digital_Outputs, v))
    return true;
  out.outputs1 = BitLamps<8>(static_cast<uint32_t>(v), layout.outputs1);

  static constexpr int kAnIn[2] = {Row::Analog_In_0, Row::Analog_In_1};
  static constexpr int kAnFilter[2] = {Row::Analog_In_0_K_Filter, Row::Analog_In_1_K_Filter};
  static constexpr int kAnType[2] = {Row::Analog_In_0_Type, Row::Analog_In_1_Type};
  for (int i = 0; i < 2 && i < layout.analogInputs; ++i) {
    // The channel is built in a local and stored after its three reads, so a failure between them
    // leaves no half-filled entry.
    AnalogIn a;
    if (!ReadCached(kAnIn[i], v))
      return true;
    a.value = static_cast<int16_t>(v);
    if (!ReadLocal(kAnFilter[i], v))
      return true;
    a.filter = static_cast<uint16_t>(v);
    if (!ReadCached(kAnType[i], v))
      return true;
    a.type = static_cast<uint16_t>(v);
    out.analogIn[static_cast<size_t>(i)] = a;
  }
  static constexpr int kAnOut[2] = {Row::Analog_Out_0, Row::Analog_Out_1};
  for (int i = 0; i < 2 && i < layout.analogOutputs; ++i) {
    if (!ReadCached(kAnOut[i], v))
      return true;
    out.analogOut[static_cast<size_t>(i)] = static_cast<int16_t>(v);
  }

  static constexpr int kCounters[4] = {Row::Encoder_Actual_Value_0, Row::Encoder_Actual_Value_1,
                                       Row::Encoder_Frequency_0, Row::Encoder_Frequency_1};
  // The pointers must keep the order of kCounters, since one index walks both.
  int32_t *dest[4] = {&out.counter[0], &out.counter[1], &out.frequency[0], &out.frequency[1]};
  for (int i = 0; i < 4; ++i)
    if (!ReadCached(kCounters[i], *dest[i]))
      return true;

  if (!ReadCached(Row::RotoSwitches, v))
    return true;
  out.rotary = RotaryDigitsOf(static_cast<uint32_t>(v), layout.swapRotary);
  if (!ReadCached(Row::Dips, v))
    return true;
  out.dips = static_cast<uint16_t>(v);
  if (!ReadLocal(Row::Drive_Working_Settings, v))
    return true;
  out.wsBit10 = (v >> 10) & 1;
  if (ReadLocal(Row::Drive_Working_Settings_Additional, v))
    out.wsaBit3 = ((v >> 3) & 1) != 0;

  // From here on a failed read just skips its field and no longer ends the refresh.
  auto optional32 = [](int row, std::optional<int32_t> &field) {
    int32_t x = 0;
    if (ReadLocal(row, x))
      field = x;
  };
  optional32(Row::Position_Actual_Value, out.absPosition);
  optional32(Row::Abs_Encoder_Actual_Value, out.absEncoderValue);
  optional32(Row::Abs_Encoder_Internal_Value, out.absInternalValue);
  optional32(Row::Abs_Encoder_Frequency, out.absFrequency);
  optional32(Row::Abs_Encoder_Offset_Value, out.absOffset);
  if (ReadLocal(Row::Abs_Encoder_Status, v))
    out.absStatus = static_cast<uint16_t>(v);
  if (ReadLocal(Row::Abs_Encoder_RxErr, v))
    out.absRxErr = static_cast<uint16_t>(v);
  return false;
}

} // namespace tavrin::io_panel
