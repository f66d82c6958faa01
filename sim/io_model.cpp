/*
 * Keeps the terminal levels apart from the object store and copies them into the input objects in
 * BeforeRead, or at once when SetInputs or a write of the simulation object calls for it. Outputs
 * and analog values live in the store alone. The mutex covers the terminal levels and the write
 * counts, which tests and the drive's callbacks share.
 */
#include "sim/io_model.h"

namespace tavrin::sim {

IoModel::IoModel(SimDrive &drive)
    : drive_(drive), inRow_{ObjectStore::FindRow(0x6000, 1), ObjectStore::FindRow(0x6100, 2)},
      outRow_{ObjectStore::FindRow(0x6200, 1), ObjectStore::FindRow(0x6300, 2)},
      anInRow_{ObjectStore::FindRow(0x6404, 1), ObjectStore::FindRow(0x6404, 2)},
      anOutRow_{ObjectStore::FindRow(0x6414, 1), ObjectStore::FindRow(0x6414, 2)},
      simRow_(ObjectStore::FindRow(0x4005, 1)) {}

void IoModel::ApplyTerminals() {
  const bool simulated = simRow_ >= 0 && (drive_.Objects().Get(simRow_) & 1);
  // Copying now would overwrite the input values that the program wrote.
  if (simulated)
    return;
  for (int b = 0; b < 2; ++b)
    if (terminalsSet_[b] && inRow_[b] >= 0)
      drive_.Objects().Set(inRow_[b], terminals_[b]);
}

void IoModel::SetInputs(int bank, uint16_t bits) {
  std::lock_guard<std::mutex> lock(m_);
  const int b = Bank(bank);
  terminals_[b] = bits;
  terminalsSet_[b] = true;
  ApplyTerminals();
}

uint16_t IoModel::Inputs(int bank) const {
  const int row = inRow_[Bank(bank)];
  return row >= 0 ? static_cast<uint16_t>(drive_.Objects().Get(row)) : 0;
}

uint16_t IoModel::Outputs(int bank) const {
  const int row = outRow_[Bank(bank)];
  return row >= 0 ? static_cast<uint16_t>(drive_.Objects().Get(row)) : 0;
}

void IoModel::SetOutputs(int bank, uint16_t bits) {
  const int row = outRow_[Bank(bank)];
  if (row >= 0)
    drive_.Objects().Set(row, bits);
}

void IoModel::SetAnalogIn(int channel, int16_t value) {
  const int row = anInRow_[Bank(channel)];
  // Going through uint16_t keeps the sign out of the upper bits: -1 is stored as 0xFFFF, and
  // AnalogOut's cast turns 0xFFFF back into -1.
  if (row >= 0)
    drive_.Objects().Set(row, static_cast<uint16_t>(value));
}

int16_t IoModel::AnalogOut(int channel) const {
  const int row = anOutRow_[Bank(channel)];
  return row >= 0 ? static_cast<int16_t>(drive_.Objects().Get(row)) : 0;
}

int IoModel::OutputWrites(int bank) const {
  std::lock_guard<std::mutex> lock(m_);
  return outputWrites_[Bank(bank)];
}

void IoModel::Written(SimDrive &, int row) {
  std::lock_guard<std::mutex> lock(m_);
  for (int b = 0; b < 2; ++b)
    if (row == outRow_[b])
      ++outputWrites_[b];
  // Clearing bit 0 brings the terminal levels back without waiting for a read.
  if (row == simRow_)
    ApplyTerminals();
}

void IoModel::BeforeRead(SimDrive &) {
  std::lock_guard<std::mutex> lock(m_);
  ApplyTerminals();
}

} // namespace tavrin::sim
