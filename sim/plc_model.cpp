#include "sim/plc_model.h"

namespace tavrin::sim {

namespace {
constexpr uint32_t kBusyBit = 1u << 2;
constexpr uint32_t kStoreSignature = 0x65766173; // "save"
constexpr uint32_t kEndOfProgram = 0xFFFF;
} // namespace

PlcModel::PlcModel()
    : ptrRow_(ObjectStore::FindRowByName("Quarlo_Program_Block_Ptr")),
      blockRow_(ObjectStore::FindRowByName("Quarlo_Program_Block")),
      extRow_(ObjectStore::FindRowByName("Drive_Register_Extended")),
      storeRow_(ObjectStore::FindRowByName("Store_Parameters")),
      program_(static_cast<size_t>(kBlockSize * kBlocks), 0xFF) {}

void PlcModel::SetBusyReads(int reads) {
  std::lock_guard<std::mutex> lock(m_);
  busyReads_ = reads;
}
std::vector<uint8_t> PlcModel::Program() const {
  std::lock_guard<std::mutex> lock(m_);
  return program_;
}
std::vector<int> PlcModel::BlockOrder() const {
  std::lock_guard<std::mutex> lock(m_);
  return order_;
}
int PlcModel::ProgramEnds() const {
  std::lock_guard<std::mutex> lock(m_);
  return ends_;
}
int PlcModel::BusyReads() const {
  std::lock_guard<std::mutex> lock(m_);
  return busyShown_;
}

void PlcModel::Written(SimDrive &drive, int row) {
  ObjectStore &o = drive.Objects();
  std::lock_guard<std::mutex> lock(m_);
  if (row == storeRow_ && o.Get(storeRow_) == kStoreSignature) {
    busyLeft_ = busyReads_;
  } else if (row == ptrRow_ && o.Get(ptrRow_) == kEndOfProgram) {
    ++ends_;
  } else if (row == blockRow_) {
    const uint32_t block = o.Get(ptrRow_);
    order_.push_back(static_cast<int>(block));
    if (block < static_cast<uint32_t>(kBlocks)) {
      const std::vector<uint8_t> bytes = o.GetBytes(blockRow_);
      std::copy(bytes.begin(), bytes.end(), program_.begin() + kBlockSize * block);
    }
  }
}

void PlcModel::BeforeReadObject(SimDrive &drive, int row) {
  if (row != extRow_ || extRow_ < 0)
    return;
  ObjectStore &o = drive.Objects();
  std::lock_guard<std::mutex> lock(m_);
  if (busyLeft_ != 0) {
    o.Set(extRow_, o.Get(extRow_) | kBusyBit);
    ++busyShown_;
    if (busyLeft_ > 0)
      --busyLeft_;
  } else {
    o.Set(extRow_, o.Get(extRow_) & ~kBusyBit);
  }
}

} // namespace tavrin::sim
