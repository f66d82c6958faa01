#pragma once
// The simulated drive's objects, made from the drive object table.
//
// Storage model:
// - A 65536-entry holding-register space, one 16-bit word per register. An
//   object with a register keeps its value in its (Size + 1) / 2 registers
//   from ModbusReg: one register holds a Size 1 or 2 value in its low bits,
//   two registers a 32-bit value high word first, more registers a byte block
//   in memory order (byte 0 in the high half of the first register).
// - An object without a register (ModbusReg 0xFFFF) is kept by (index,
//   subindex) as Size bytes.
// - Rows sharing an (index, subindex) are one object: a row without a
//   register whose pair an earlier row already has uses that row's storage
//   (DS402_VelocityActualValue is Velocity_Actual_Value's registers).
// - Overlapping register spans stay as the table gives them: the registers
//   are shared, and writing one object also changes the other. Defaults are
//   loaded in row order, so a later row's default wins on a shared register
//   (Profile_Deceleration's default owns 0x101A, not the low word of
//   Profile_Acceleration's).
// - Lookup by (index, subindex) reaches the first row in table order with
//   that pair, and so the same storage as the row's registers.
// - The tunnel registers 0xFE00-0xFE03 are part of the register space (the
//   drive keeps the selector there); the drive gives their meaning.
//
// Every method is thread-safe (one mutex per store).

#include <atomic>
#include <cstdint>
#include <memory>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace tavrin::sim {

constexpr int kRegisterCount = 65536;
constexpr int kTunnelIndexReg = 0xFE00;
constexpr int kTunnelSubReg = 0xFE01;
constexpr int kTunnelValueReg = 0xFE02; // high word; 0xFE03 the low word

class ObjectStore {
public:
  ObjectStore();

  // Every object back to its default (in row order); the tunnel selector to 0.
  void LoadDefaults();

  // --- Register space -------------------------------------------------------
  // An object's register, a tunnel register or a plain register.
  bool IsMapped(int reg) const;
  // Makes registers [first, first + count) plain registers of this store:
  // read and written as they are, outside every object (a device with a
  // register map of its own). Call before the store is served.
  void MapPlain(int first, int count);
  uint16_t Reg(int reg) const;
  void SetReg(int reg, uint16_t value);
  std::vector<uint16_t> Regs(int first, int count) const;
  void SetRegs(int first, const std::vector<uint16_t> &values);
  // Rows whose register span holds `reg` (several where spans overlap).
  std::vector<int> RowsAtRegister(int reg) const;

  // --- Objects by row -------------------------------------------------------
  // Scalars (Size 1, 2, 4): the value zero-extended from its Size bytes.
  uint32_t Get(int row) const;
  // Stores the low Size bytes of `value`.
  void Set(int row, uint32_t value);
  // Size bytes: scalars little-endian (as CANopen carries them), blocks in
  // memory order.
  std::vector<uint8_t> GetBytes(int row) const;
  // Takes at most Size bytes; missing ones become 0.
  void SetBytes(int row, const std::vector<uint8_t> &bytes);
  // The default as Size bytes, in the same order as GetBytes.
  static std::vector<uint8_t> DefaultBytes(int row);

  // --- Objects by index and subindex ----------------------------------------
  // First row in table order with that pair; -1 when the drive has none.
  static int FindRow(int index, int sub);
  // Row by the table's name; -1 when unknown.
  static int FindRowByName(std::string_view name);
  // Size in bytes; -1 for an unknown object.
  int Size(int index, int sub) const;
  std::optional<uint32_t> Get(int index, int sub) const;
  bool Set(int index, int sub, uint32_t value);
  // CANopen shaped access, bytes as GetBytes gives them. Read needs `size`
  // equal to the object's Size. Write takes exactly Size bytes, or for a
  // scalar up to 4 bytes of which it keeps the low Size ones.
  bool Read(int index, int sub, uint8_t *out, int size) const;
  bool Write(int index, int sub, const uint8_t *in, int size);

private:
  static uint32_t Key(int index, int sub) {
    return (uint32_t(index) & 0xFFFF) << 8 | (uint32_t(sub) & 0xFF);
  }
  // The row whose storage `row` uses (itself, or the earlier row with its pair).
  static int StorageRow(int row);
  std::vector<uint8_t> GetBytesLocked(int row) const;
  void SetBytesLocked(int row, const std::vector<uint8_t> &bytes);

  mutable std::mutex m_;
  std::vector<uint16_t> regs_;
  std::unique_ptr<std::atomic<uint8_t>[]> plain_;
  std::map<uint32_t, std::vector<uint8_t>> dict_;
};

} // namespace tavrin::sim
