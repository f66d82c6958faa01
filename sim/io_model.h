#pragma once
// The simulated drive's I/O: the inputs that a test sets (the terminals),
// the outputs that the program writes, and analog values.
//
// Bank 0 is B0_Digital_Inputs / B0_Digital_Outputs, bank 1 B1_Digital_Inputs
// / B1_Digital_Outputs. Inputs set with SetInputs are the terminals' levels:
// while input simulation is off (Simulated_IO bit 0 clear) they are what the
// drive reports, whatever the program wrote; with it on, the program's writes
// to the input objects stand. Until a test sets a bank the model leaves its
// input object alone.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>

namespace tavrin::sim {

class IoModel : public SimDrive::Behaviour {
public:
  explicit IoModel(SimDrive &drive);

  void SetInputs(int bank, uint16_t bits);
  uint16_t Inputs(int bank) const;   // what the drive reports now
  uint16_t Outputs(int bank) const;  // as the program last wrote them
  void SetOutputs(int bank, uint16_t bits);
  // Analog input / output channel 0 or 1, signed 16-bit.
  void SetAnalogIn(int channel, int16_t value);
  int16_t AnalogOut(int channel) const;
  // Outputs writes seen since installation, per bank.
  int OutputWrites(int bank) const;

  void Written(SimDrive &drive, int row) override;
  void BeforeRead(SimDrive &drive) override;

private:
  static int Bank(int bank) { return bank == 0 ? 0 : 1; }
  void ApplyTerminals(); // with m_ held

  mutable std::mutex m_;
  SimDrive &drive_;
  int inRow_[2], outRow_[2], anInRow_[2], anOutRow_[2], simRow_;
  bool terminalsSet_[2] = {false, false};
  uint16_t terminals_[2] = {0, 0};
  int outputWrites_[2] = {0, 0};
};

} // namespace tavrin::sim
