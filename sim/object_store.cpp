#include "sim/object_store.h"

#include "link/drv_obj.h"

#include <algorithm>
#include <unordered_map>

namespace tavrin::sim {

namespace {

bool HasRegister(int row) { return DrvObjTable[row].ModbusReg != kNoRegister; }

// Built once from the table: storage row per row, first row per (index, sub),
// mapped registers.
struct Layout {
  std::vector<int> storageRow;
  std::unordered_map<uint32_t, int> firstRow;
  std::vector<uint8_t> mapped;

  Layout() : storageRow(kDrvObjRows), mapped(kRegisterCount, 0) {
    for (int row = 0; row < kDrvObjRows; ++row) {
      const DRV_OBJ &o = DrvObjTable[row];
      // Index and subindex are packed as 0x6041, 0 to 0x604100. This must equal what Key yields,
      // since FindRow searches the map with it.
      const uint32_t key = (uint32_t(o.Index) & 0xFFFF) << 8 | (uint32_t(o.SubIndex) & 0xFF);
      auto it = firstRow.find(key);
      if (it == firstRow.end()) {
        firstRow.emplace(key, row);
        storageRow[row] = row;
      } else {
        // A repeated object with a register of its own is stored there; one without shares the
        // first row's storage, so a write through either row is seen by both.
        storageRow[row] = HasRegister(row) ? row : storageRow[it->second];
      }
      if (HasRegister(row))
        for (int i = 0; i < ObjRegisterCount(row); ++i)
          if (o.ModbusReg + i < kRegisterCount)
            mapped[o.ModbusReg + i] = 1;
    }
    // The tunnel registers count as mapped whatever the table says; the last value register is
    // kTunnelValueReg + 1.
    for (int reg = kTunnelIndexReg; reg <= kTunnelValueReg + 1; ++reg)
      mapped[reg] = 1;
  }
};

const Layout &TheLayout() {
  // Built on first use; C++ makes this initialisation happen once even when threads race for it.
  static const Layout layout;
  return layout;
}

} // namespace

ObjectStore::ObjectStore()
    : regs_(kRegisterCount, 0), plain_(new std::atomic<uint8_t>[kRegisterCount]) {
  for (int r = 0; r < kRegisterCount; ++r)
    plain_[r] = 0;
  LoadDefaults();
}

void ObjectStore::MapPlain(int first, int count) {
  for (int r = first; r < first + count; ++r)
    if (r >= 0 && r < kRegisterCount)
      plain_[r] = 1;
}

void ObjectStore::LoadDefaults() {
  std::lock_guard<std::mutex> lock(m_);
  std::fill(regs_.begin(), regs_.end(), 0);
  dict_.clear();
  // Rows that share storage are written in table order, so the last one's default stays.
  for (int row = 0; row < kDrvObjRows; ++row)
    SetBytesLocked(row, DefaultBytes(row));
}

bool ObjectStore::IsMapped(int reg) const {
  return reg >= 0 && reg < kRegisterCount && (TheLayout().mapped[reg] != 0 || plain_[reg] != 0);
}

uint16_t ObjectStore::Reg(int reg) const {
  std::lock_guard<std::mutex> lock(m_);
  // Outside the range the result is 0, just like a register holding 0; IsMapped tells the two
  // apart.
  return reg >= 0 && reg < kRegisterCount ? regs_[reg] : 0;
}

void ObjectStore::SetReg(int reg, uint16_t value) {
  std::lock_guard<std::mutex> lock(m_);
  if (reg >= 0 && reg < kRegisterCount)
    regs_[reg] = value;
}

std::vector<uint16_t> ObjectStore::Regs(int first, int count) const {
  std::lock_guard<std::mutex> lock(m_);
  std::vector<uint16_t> out;
  // Registers out of range are filled in as 0, so the result has count entries, and one lock for
  // the whole run keeps multi-register values consistent.
  for (int i = 0; i < count; ++i)
    out.push_back(first + i >= 0 && first + i < kRegisterCount ? regs_[first + i] : 0);
  return out;
}

void ObjectStore::SetRegs(int first, const std::vector<uint16_t> &values) {
  std::lock_guard<std::mutex> lock(m_);
  for (size_t i = 0; i < values.size(); ++i) {
    const int reg = first + static_cast<int>(i);
    if (reg >= 0 && reg < kRegisterCount)
      regs_[reg] = values[i];
  }
}

std::vector<int> ObjectStore::RowsAtRegister(int reg) const {
  std::vector<int> rows;
  for (int row = 0; row < kDrvObjRows; ++row) {
    const DRV_OBJ &o = DrvObjTable[row];
    // Any register of an object matches, so the second half of a 32-bit value finds its row too,
    // and overlapping rows are all returned.
    if (HasRegister(row) && reg >= o.ModbusReg && reg < o.ModbusReg + ObjRegisterCount(row))
      rows.push_back(row);
  }
  return rows;
}

int ObjectStore::StorageRow(int row) { return TheLayout().storageRow[row]; }

std::vector<uint8_t> ObjectStore::DefaultBytes(int row) {
  const DRV_OBJ &o = DrvObjTable[row];
  std::vector<uint8_t> bytes(static_cast<size_t>(o.Size), 0);
  // Scalars come out lowest byte first, 0x0310 as 0x10, 0x03. Larger blocks start as zeros.
  if (o.Size <= 4)
    for (int i = 0; i < o.Size; ++i)
      bytes[i] = static_cast<uint8_t>(uint32_t(o.Default) >> (8 * i));
  return bytes;
}

std::vector<uint8_t> ObjectStore::GetBytesLocked(int row) const {
  const int size = DrvObjTable[row].Size;
  // The size comes from the row asked for, the place from the row that stores it; the two can
  // differ for a repeated object.
  const DRV_OBJ &s = DrvObjTable[StorageRow(row)];
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  if (s.ModbusReg == kNoRegister) {
    auto it = dict_.find(Key(s.Index, s.SubIndex));
    if (it != dict_.end())
      std::copy_n(it->second.begin(), std::min(it->second.size(), bytes.size()), bytes.begin());
    return bytes;
  }
  const int reg = s.ModbusReg;
  auto at = [&](int i) -> uint32_t { return reg + i < kRegisterCount ? regs_[reg + i] : 0; };
  if (size <= 4) {
    // A 32-bit value has its high word in the first register: 0x00010003 lies there as 0x0001,
    // 0x0003.
    const uint32_t v = size <= 2 ? at(0) : at(0) << 16 | at(1);
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(v >> (8 * i));
  } else {
    // Blocks put the earlier byte in the high half of a register, so "AB" is 0x4142.
    for (int i = 0; i < size; ++i)
      bytes[i] = static_cast<uint8_t>(i % 2 == 0 ? at(i / 2) >> 8 : at(i / 2));
  }
  return bytes;
}

void ObjectStore::SetBytesLocked(int row, const std::vector<uint8_t> &in) {
  const int size = DrvObjTable[row].Size;
  std::vector<uint8_t> bytes(static_cast<size_t>(size), 0);
  // Short input is padded with zeros and long input cut off, so a short write also clears the rest
  // of the object.
  std::copy_n(in.begin(), std::min(in.size(), bytes.size()), bytes.begin());
  const DRV_OBJ &s = DrvObjTable[StorageRow(row)];
  if (s.ModbusReg == kNoRegister) {
    dict_[Key(s.Index, s.SubIndex)] = std::move(bytes);
    return;
  }
  const int reg = s.ModbusReg;
  auto put = [&](int i, uint32_t v) {
    if (reg + i < kRegisterCount)
      regs_[reg + i] = static_cast<uint16_t>(v);
  };
  if (size <= 4) {
    uint32_t v = 0;
    for (int i = 0; i < size; ++i)
      v |= uint32_t(bytes[i]) << (8 * i);
    if (size <= 2) {
      put(0, v);
    } else {
      put(0, v >> 16);
      put(1, v & 0xFFFF);
    }
  } else {
    for (int i = 0; i < size; i += 2) {
      const uint32_t hi = bytes[i];
      // With an odd size the last register's low byte lies outside the object and keeps its value.
      const uint32_t lo = i + 1 < size ? bytes[i + 1] : (regs_[reg + i / 2] & 0xFF);
      put(i / 2, hi << 8 | lo);
    }
  }
}

uint32_t ObjectStore::Get(int row) const {
  // The row is checked here because the Locked methods index the table without a check. A block
  // reads as 0; GetBytes is the way to its contents.
  if (!IsValidRow(row) || IsBlockObj(row))
    return 0;
  std::lock_guard<std::mutex> lock(m_);
  const std::vector<uint8_t> bytes = GetBytesLocked(row);
  uint32_t v = 0;
  // There is no sign extension: -1 in a two-byte object comes back as 0xFFFF, and the caller has
  // to cast it.
  for (size_t i = 0; i < bytes.size(); ++i)
    v |= uint32_t(bytes[i]) << (8 * i);
  return v;
}

void ObjectStore::Set(int row, uint32_t value) {
  if (!IsValidRow(row) || IsBlockObj(row))
    return;
  // All four bytes are passed on and the object's size picks the low ones: 0x12345678 leaves
  // 0x5678 in a two-byte object.
  std::vector<uint8_t> bytes(4);
  for (int i = 0; i < 4; ++i)
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  std::lock_guard<std::mutex> lock(m_);
  SetBytesLocked(row, bytes);
}

std::vector<uint8_t> ObjectStore::GetBytes(int row) const {
  if (!IsValidRow(row))
    return {};
  std::lock_guard<std::mutex> lock(m_);
  return GetBytesLocked(row);
}

void ObjectStore::SetBytes(int row, const std::vector<uint8_t> &bytes) {
  if (!IsValidRow(row))
    return;
  std::lock_guard<std::mutex> lock(m_);
  SetBytesLocked(row, bytes);
}

int ObjectStore::FindRow(int index, int sub) {
  const auto &first = TheLayout().firstRow;
  auto it = first.find(Key(index, sub));
  // For a repeated object this is the first row in the table.
  return it == first.end() ? -1 : it->second;
}

int ObjectStore::FindRowByName(std::string_view name) {
  for (int row = 0; row < kDrvObjRows; ++row)
    if (name == DrvObjTable[row].Name)
      return row;
  return -1;
}

int ObjectStore::Size(int index, int sub) const {
  const int row = FindRow(index, sub);
  return row < 0 ? -1 : DrvObjTable[row].Size;
}

std::optional<uint32_t> ObjectStore::Get(int index, int sub) const {
  const int row = FindRow(index, sub);
  // An empty result separates a missing object or a block from a stored 0.
  if (row < 0 || IsBlockObj(row))
    return std::nullopt;
  // No lock may be held here, since the call takes m_ itself and a std::mutex cannot be locked
  // twice by one thread.
  return Get(row);
}

bool ObjectStore::Set(int index, int sub, uint32_t value) {
  const int row = FindRow(index, sub);
  if (row < 0 || IsBlockObj(row))
    return false;
  Set(row, value);
  return true;
}

bool ObjectStore::Read(int index, int sub, uint8_t *out, int size) const {
  const int row = FindRow(index, sub);
  // The size must match exactly, so out receives just the number of bytes the caller stated.
  if (row < 0 || size != DrvObjTable[row].Size)
    return false;
  const std::vector<uint8_t> bytes = GetBytes(row);
  std::copy(bytes.begin(), bytes.end(), out);
  return true;
}

bool ObjectStore::Write(int index, int sub, const uint8_t *in, int size) {
  const int row = FindRow(index, sub);
  if (row < 0)
    return false;
  const int objSize = DrvObjTable[row].Size;
  // A scalar also accepts up to four bytes and keeps the low ones: 34 12 00 00 stores 0x1234 in a
  // two-byte object. Writes that are too short, and blocks of another size, are refused.
  if (size != objSize && !(objSize <= 4 && size > objSize && size <= 4))
    return false;
  SetBytes(row, std::vector<uint8_t>(in, in + std::min(size, objSize)));
  return true;
}

} // namespace tavrin::sim
