#include "sim/flash_model.h"

#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "service/flash_drive.h"
#include "sim/locked.h"

namespace tavrin::sim {

void FlashModel::SetEraseStatus(uint16_t status) { LockedSet(m_, eraseStatus_, status); }

void FlashModel::SetCodes(const BootHandshakeCodes &codes) { LockedSet(m_, codes_, codes); }

void FlashModel::SetChallenge(uint32_t challenge) { LockedSet(m_, challenge_, challenge); }

std::vector<uint16_t> FlashModel::Commands() const { return LockedCopy(m_, commands_); }

std::vector<uint8_t> FlashModel::Programmed() const { return LockedCopy(m_, image_); }

int FlashModel::Blocks() const {
  std::lock_guard<std::mutex> lock(m_);
  return static_cast<int>(image_.size() / kFlashBlockBytes); // each block is the whole buffer
}

bool FlashModel::Erased() const { return LockedCopy(m_, erased_); }

bool FlashModel::Ended() const { return LockedCopy(m_, ended_); }

int FlashModel::HandshakesPassed() const { return LockedCopy(m_, passed_); }

int FlashModel::HandshakesFailed() const { return LockedCopy(m_, failed_); }

void FlashModel::Written(SimDrive &drive, int row) {
  ObjectStore &store = drive.Objects();
  std::lock_guard<std::mutex> lock(m_);
  if (row == Row::Store_CMD_Reg) {
    const auto command = static_cast<uint16_t>(store.Get(row));
    commands_.push_back(command);
    switch (command) {
    case kFlashErase:
      erased_ = true;
      ended_ = false;
      image_.clear();
      store.Set(Row::Store_Status_Reg, eraseStatus_);
      break;
    case kFlashBlock:
      if (erased_ && !ended_) {
        const std::vector<uint8_t> block = store.GetBytes(Row::Store_Data_Buffer);
        image_.insert(image_.end(), block.begin(), block.end());
      }
      break;
    case kFlashEnd:
      // The drive starts its new firmware: out of the boot loader.
      if (erased_) {
        ended_ = true;
        store.Set(Row::Driver_Status, store.Get(Row::Driver_Status) & ~kBootModeBit);
      }
      break;
    default:
      break;
    }
  } else if (row == Row::User_Long_Var_1) {
    const uint32_t v = store.Get(row);
    if (v == codes_.Request) {
      store.Set(Row::User_Long_Var_2, challenge_);
      challenged_ = true;
    } else if (v == codes_.Complete && challenged_) {
      uint32_t w0 = challenge_, w1 = 0;
      TeaEncipher(w0, w1, codes_.Key);
      if (store.Get(Row::User_Long_Var_3) == w0 && store.Get(Row::User_Long_Var_4) == w1)
        ++passed_;
      else
        ++failed_;
      challenged_ = false;
    }
  }
}

} // namespace tavrin::sim
