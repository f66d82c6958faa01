#pragma once
// The simulated drive's user-application memory as the PLC download sees it:
// the program memory assembled from Quarlo_Program_Block_Ptr (block number)
// and Quarlo_Program_Block (64 bytes into that block), the end of a download
// marked by the pointer 0xFFFF, and the busy bit (bit 2 of
// Drive_Register_Extended) that the drive shows while it stores its
// parameters: set for the next k reads after each store, or for ever.

#include "sim/sim_drive.h"

#include <cstdint>
#include <mutex>
#include <vector>

namespace tavrin::sim {

class PlcModel : public SimDrive::Behaviour {
public:
  static constexpr int kBlockSize = 64;
  static constexpr int kBlocks = 128;
  static constexpr int kForever = -1;

  PlcModel();

  // Reads of Drive_Register_Extended that show the busy bit after a store
  // (default 2; kForever: the bit never clears).
  void SetBusyReads(int reads);
  // The program memory (8192 bytes, 0xFF where nothing was written).
  std::vector<uint8_t> Program() const;
  // Blocks written, in order (their pointer values).
  std::vector<int> BlockOrder() const;
  // Times the pointer was written with 0xFFFF (a download's end).
  int ProgramEnds() const;
  // Busy-bit reads answered with the bit set.
  int BusyReads() const;

  void Written(SimDrive &drive, int row) override;
  void BeforeReadObject(SimDrive &drive, int row) override;

private:
  mutable std::mutex m_;
  int ptrRow_, blockRow_, extRow_, storeRow_;
  std::vector<uint8_t> program_;
  std::vector<int> order_;
  int ends_ = 0;
  int busyReads_ = 2;
  int busyLeft_ = 0;
  int busyShown_ = 0;
};

} // namespace tavrin::sim
