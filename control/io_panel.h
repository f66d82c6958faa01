#pragma once
// The I/O panel's live values: what one refresh reads from the connected
// drive (in the panel's order) and the lamp, digit and text each value
// gives.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "link/obj_access.h"

namespace tavrin::io_panel {

// What the panel shows of the selected model and the connected drive.
struct Layout {
  // Lamps shown per table (the model adaptation's counts); lamps past the
  // count stay dark.
  int inputs0 = 12, inputs1 = 8, outputs0 = 8, outputs1 = 8;
  int analogInputs = 0;  // 0-2
  int analogOutputs = 0; // 0-2
  bool invertedIo = false;  // InvertedIoApplication
  bool ckDir = false;       // CkDirApplication
  bool swapRotary = false;  // SwapRotarySwitches
};

// Lamps of one table from the object's bits: lamp n lit when bit n is set,
// n below `count`.
template <size_t N> std::array<bool, N> BitLamps(uint32_t bits, int count) {
  std::array<bool, N> lamps{};
  for (size_t n = 0; n < N; ++n)
    lamps[n] = static_cast<int>(n) < count && ((bits >> n) & 1u);
  return lamps;
}
// Bank 0 inputs: I0 lit when bit 0 is clear with both inverted I/O and the
// clock/direction application.
std::array<bool, 12> InputLamps0(uint32_t bits, const Layout &layout);
// Bank 0 outputs: O0-O2 lit when their bits are clear with inverted I/O.
std::array<bool, 8> OutputLamps0(uint32_t bits, const Layout &layout);

// The rotary digits: SW1 the low nibble and SW2 bits 4-7 (swapped when set).
struct RotaryDigits {
  char sw1, sw2;
};
RotaryDigits RotaryDigitsOf(uint32_t roto, bool swap);
// Dip lamps by their number: bits 0-7 light DIP18..DIP11, bits 8-11 DIP24..
// DIP21. Returns the state of DIP<number> (11-18, 21-24), false otherwise.
bool DipLamp(uint32_t dips, int number);
// "Differential ±10V" (0), "Potentiometer" (1), "Type <n>" otherwise.
std::string AnalogTypeText(int32_t type);

struct AnalogIn {
  int16_t value = 0;
  uint16_t filter = 0;
  int32_t type = 0;
};

// One refresh. A field left empty was not read (the model lacks it) or, for
// the optional rows, its read failed.
struct Values {
  bool simulated = false;
  std::array<bool, 12> inputs0{};
  std::array<bool, 8> inputs1{}, outputs0{}, outputs1{};
  std::array<std::optional<AnalogIn>, 2> analogIn;
  std::array<std::optional<int16_t>, 2> analogOut;
  std::array<int32_t, 2> counter{}, frequency{};
  RotaryDigits rotary{'0', '0'};
  uint32_t dips = 0;
  bool wsBit10 = false;
  std::optional<bool> wsaBit3;
  // Absolute encoder: each "????" in its field when empty.
  std::optional<int32_t> absPosition, absEncoderValue, absInternalValue, absFrequency, absOffset;
  std::optional<uint16_t> absStatus, absRxErr;
};

// Reads the panel's objects of the connected drive in the panel's order
// (Simulated_IO, the four banks, analog inputs and outputs per the layout,
// counters and frequencies, RotoSwitches, Dips, the working settings, the
// absolute encoder). True when a needed read failed: the reads stop there
// and `out` holds what came before.
bool ReadValues(const Layout &layout, Values &out);

} // namespace tavrin::io_panel
