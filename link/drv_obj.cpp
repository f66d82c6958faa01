#include "link/drv_obj.h"

#include "link/obj_rows.h"

#include <bit>

namespace tavrin {

// The row ranges of drv_obj.h are the table's own rows.
static_assert(kFirstUserLongRow == Row::User_Long_Var_0 &&
              kFirstUserLongRow + kUserVarCount - 1 == Row::User_Long_Var_127);
static_assert(kFirstUserFloatRow == Row::User_Float_Var_0 &&
              kFirstUserFloatRow + kUserVarCount - 1 == Row::User_Float_Var_127);
static_assert(kFirstAbsEncoderRow == Row::Abs_Encoder_Timeout);
static_assert(kReservedRow == Row::Reserved_215);

namespace {
uint32_t LowMask(int32_t size) {
  if (size == 1)
    return 0xFFu;
  if (size == 2)
    return 0xFFFFu;
  return 0xFFFFFFFFu;
}
} // namespace

void StoreObjValueFromDrive(int row, int32_t v) {
  const uint32_t mask = LowMask(DrvObjTable[row].Size);
  std::atomic<int32_t> &slot = DrvObjTable[row].Value;
  int32_t old = slot.load(std::memory_order_relaxed);
  int32_t next;
  // If another thread stores in between, the exchange fails, reloads old and the merge is redone.
  // With size 2, a cached 0x12345678 and v 0x9ABC give 0x12349ABC.
  do {
    next = static_cast<int32_t>((static_cast<uint32_t>(old) & ~mask) |
                                (static_cast<uint32_t>(v) & mask));
  } while (!slot.compare_exchange_weak(old, next, std::memory_order_relaxed));
}

int FindObjByRegister(int32_t reg) {
  for (int row = 0; !IsEndRow(row); ++row)
    if (row != kReservedRow && DrvObjTable[row].ModbusReg == reg)
      return row;
  return -1;
}

int FindObjByIndex(int32_t index, int32_t subIndex) {
  for (int row = 0; !IsEndRow(row); ++row)
    if (row != kReservedRow && DrvObjTable[row].Index == index &&
        DrvObjTable[row].SubIndex == subIndex)
      return row;
  return -1;
}

int32_t ObjValueAsInt(int row) {
  const int32_t v = GetObjValue(row);
  switch (DrvObjTable[row].Type) {
  case kTypeI8:
    return static_cast<int8_t>(v & 0xFF);
  case kTypeU8:
    return v & 0xFF;
  case kTypeI16:
    return static_cast<int16_t>(v & 0xFFFF);
  case kTypeU16:
    return v & 0xFFFF;
  default:
    return v;
  }
}

float GetObjFloat(int row) {
  return std::bit_cast<float>(GetObjValue(row));
}

void SetObjFloat(int row, float f) { SetObjValue(row, std::bit_cast<int32_t>(f)); }

void SetAllObjValuesToDefault() {
  for (int row = 0; !IsEndRow(row); ++row)
    SetObjValue(row, DrvObjTable[row].Default);
}

void ResetObjValuesToInitial() {
  for (int row = 0; !IsEndRow(row); ++row) {
    const bool startsAtDefault = row == Row::Motor_SPR || (row >= Row::DS402_GearRatioMR &&
                                                           row <= Row::DS402_AccelerationFactorDen);
    SetObjValue(row, startsAtDefault ? DrvObjTable[row].Default : 0);
  }
}

} // namespace tavrin
