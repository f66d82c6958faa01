#pragma once
// The drive object table: the one description of the drive. Every value the
// program reads from or writes to a drive is a row here; other code names an
// object by its row number, written Row::<Name> (link/obj_rows.h, which the
// build writes from the table). Only `Value` changes at run time: it is the cache
// of the drive's values, shared by the GUI thread and the sampling thread, so
// it is an atomic word.

#include <atomic>
#include <cstdint>

namespace tavrin {

constexpr int kDrvObjRows = 645;        // rows before the end row
constexpr int32_t kNoRegister = 0xFFFF; // ModbusReg: reached through the tunnel
constexpr int32_t kNoGroup = 0xFFFF;    // Group: not listed by the object lists
constexpr int32_t kEndRowId = 0xFFFF;   // Id of the end row

// Row ranges.
constexpr int kFirstUserLongRow = 384;
constexpr int kFirstUserFloatRow = 512;
constexpr int kUserVarCount = 128;
constexpr int kFirstAbsEncoderRow = 640;
constexpr int kReservedRow = 215;

// Data type codes.
enum ObjType : int32_t {
  kTypeI8 = 0,
  kTypeU8 = 1,
  kTypeI16 = 2,
  kTypeU16 = 3,
  kTypeI32 = 4,
  kTypeF32 = 5,   // held as its IEEE 754 bit pattern
  kTypeBlock = 6, // byte block: never held in Value
};

// Group codes (the object list's tabs).
enum ObjGroup : int32_t {
  kGroupMotor = 0,
  kGroupFeedback = 1,
  kGroupElectricGear = 2,
  kGroupImpact = 3,
  kGroupIO = 4,
  kGroupSettings = 5,
  kGroupVariables = 6,
  kGroupMiscellaneous = 7,
  kGroupDS301 = 10,
  kGroupDS402 = 11,
};

struct DRV_OBJ {
  const char *Name; // ASCII, spelled as the drive's parameter files spell it
  int32_t Group;
  int32_t Id;
  int32_t Index;
  int32_t SubIndex;
  int32_t ModbusReg;
  int32_t Size; // bytes on the wire; over Modbus (Size + 1) / 2 registers
  int32_t Type;
  uint8_t ReadOnly;
  uint8_t FlagB;
  uint8_t IsParam;
  uint8_t Spare;
  int32_t Default; // bit pattern (floats for type 5)
  std::atomic<int32_t> Value;
};

extern DRV_OBJ DrvObjTable[kDrvObjRows + 1];

inline bool IsEndRow(int row) { return DrvObjTable[row].Id == kEndRowId; }
inline bool IsValidRow(int row) { return row >= 0 && row < kDrvObjRows; }
inline bool IsBlockObj(int row) { return DrvObjTable[row].Size > 4; }
inline int ObjRegisterCount(int row) { return (DrvObjTable[row].Size + 1) / 2; }

// Cached value access. Each is one atomic operation on the row's word.
inline int32_t GetObjValue(int row) {
  return DrvObjTable[row].Value.load(std::memory_order_relaxed);
}
inline void SetObjValue(int row, int32_t v) {
  DrvObjTable[row].Value.store(v, std::memory_order_relaxed);
}
// Stores what a read of the object delivered: only the low Size bytes of v
// for objects of 1 or 2 bytes, the whole word otherwise; the other bytes of
// the cached word stay as they were.
void StoreObjValueFromDrive(int row, int32_t v);

// The first row in table order with this Modbus register (0xFFFF: the first
// object without one), -1 when none. The reserved row is never found.
int FindObjByRegister(int32_t reg);
// The first row with this index and subindex, -1 when none.
int FindObjByIndex(int32_t index, int32_t subIndex);

// The value as the object's type reads it: sign- or zero-extended low bytes.
int32_t ObjValueAsInt(int row);
float GetObjFloat(int row);
void SetObjFloat(int row, float f);

// Every row's Value set to its Default (what the main window does when first
// shown), and back to the program-start values.
void SetAllObjValuesToDefault();
void ResetObjValuesToInitial();

} // namespace tavrin
