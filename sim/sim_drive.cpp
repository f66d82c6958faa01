/*
 * Runs Modbus requests against a drive's objects and decides what, if anything, is answered.
 * Execute decodes a PDU, sorts out other nodes, draws a queued fault and hands over to
 * ReadRegisters or WriteRegisters; a write then passes through ObjectWritten, which tells the
 * behaviour models and may run store, restore or reset. Execute sends nothing itself: its caller
 * gets the reply PDU, the fault and the delay to act on. Separate locks guard request execution
 * (exec_), the fault queue (faultLock_), the journal with its listener (journalLock_) and the stop
 * signal (stopLock_). The servers of a drive and of a shared line are started and stopped here
 * too.
 */
#include "sim/sim_drive.h"
#include "sim/sim_bus.h"

#include "link/config_device.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "sim/sim_servers.h"

#include <cstdio>
#include <set>

namespace tavrin::sim {

namespace {

constexpr uint32_t kStoreMarker = 0x65766173;   // "save"
constexpr uint32_t kRestoreMarker = 0x64616F6C; // "load"
// 125 registers make 250 data bytes, so the reply's byte count still fits its single byte.
constexpr int kMaxReadRegs = 125;
constexpr int kMaxWriteRegs = 123;

enum : int {
  kExIllegalFunction = 1,
  kExIllegalAddress = 2,
  kExIllegalValue = 3,
};

// Does no bounds check: the caller makes sure that at + 1 is inside the buffer.
int Be16(const std::vector<uint8_t> &b, size_t at) { return b[at] << 8 | b[at + 1]; }

// Appends the low 16 bits of v, high byte first; anything above them is dropped.
void PutBe16(std::vector<uint8_t> &b, uint32_t v) {
  b.push_back(static_cast<uint8_t>(v >> 8));
  b.push_back(static_cast<uint8_t>(v));
}

// True when the request covers at least one of the two value registers. A read of two registers
// from 0xFE00 ends before 0xFE02 and does not count; a read of three does.
bool TouchesTunnelValue(int reg, int count) {
  return reg <= kTunnelValueReg + 1 && reg + count > kTunnelValueReg;
}

// The request is given as start and count, the other range as lo..hi with both ends included. With
// count 0 the request ends before it starts, so reg -1 with count 0 overlaps no range that starts
// at 0 or above.
bool Overlaps(int first, int count, int lo, int hi) {
  return first <= hi && first + count - 1 >= lo;
}

} // namespace

bool SimDrive::TakeMarkerWord(int row, uint32_t &value) {
  uint8_t marker = 0;
  switch (row) {
  case Row::Node_Id:
    marker = kNodeIdStoreMarker;
    break;
  case Row::Baud_Rate:
  case Row::Baud_Rate_485:
    marker = kBaudRateStoreMarker;
    break;
  default:
    return true;
  }
  // Only bits 8 to 15 are compared. On a mismatch `value` is left as it was, so the caller can
  // refuse the write with nothing changed.
  if (((value >> 8) & 0xFF) != marker)
    return false;
  // Drops the marker along with any higher bits: a word of marker and 0x05 becomes 5.
  value &= 0xFF;
  return true;
}

// Works bit by bit, without a table. With len 0 it returns the start value 0xFFFF and does not
// touch `data`.
uint16_t Crc16(const uint8_t *data, size_t len) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

const char *FaceName(Face face) {
  switch (face) {
  case Face::Rtu:
    return "RTU";
  case Face::Tcp:
    return "TCP";
  case Face::Can:
    return "CAN";
  }
  return "?";
}

const char *OutcomeName(Outcome outcome) {
  switch (outcome) {
  case Outcome::Replied:
    return "replied";
  case Outcome::Exception:
    return "exception";
  case Outcome::Broadcast:
    return "broadcast";
  case Outcome::OtherUnit:
    return "other unit";
  case Outcome::BadCrc:
    return "bad CRC";
  case Outcome::Malformed:
    return "malformed";
  case Outcome::Reset:
    return "reset";
  case Outcome::Silent:
    return "silent";
  }
  return "?";
}

// Builds the line piece by piece; the object, the values, the exception code and the note appear
// only when the entry has them.
std::string FormatEntry(const JournalEntry &e) {
  static const char *kFaultNames[] = {"silence",       "delay",      "exception",  "bad CRC",
                                      "short reply",   "split reply", "wrong address",
                                      "wrong echo",    "wrong count", "stale reply",
                                      "disconnect"};
  char buf[160];
  // Time is split into seconds and six digits of microseconds: 1234567 prints as 1.234567. A
  // request without a register (reg -1) shows 0000.
  std::snprintf(buf, sizeof buf, "[%lld.%06lld] %s unit %d fn %d reg %04X n=%d",
                static_cast<long long>(e.timeUs / 1000000),
                static_cast<long long>(e.timeUs % 1000000), FaceName(e.face), e.unit, e.function,
                e.reg < 0 ? 0 : e.reg, e.count);
  std::string s = buf;
  if (e.index >= 0) {
    std::snprintf(buf, sizeof buf, " obj %04X.%d", e.index, e.sub);
    s += buf;
  }
  if (!e.values.empty()) {
    s += " =";
    // At most eight values are printed, then " ...", so a long function 16 write stays readable;
    // the entry itself keeps all of them.
    for (size_t i = 0; i < e.values.size() && i < 8; ++i) {
      std::snprintf(buf, sizeof buf, " %04X", e.values[i]);
      s += buf;
    }
    if (e.values.size() > 8)
      s += " ...";
  }
  s += " -> ";
  s += OutcomeName(e.outcome);
  if (e.outcome == Outcome::Exception) {
    std::snprintf(buf, sizeof buf, " %d", e.exceptionCode);
    s += buf;
  }
  if (e.fault) {
    s += " (fault: ";
    s += kFaultNames[*e.fault];
    s += ")";
  }
  if (!e.note.empty())
    s += " " + e.note;
  return s;
}

// The keys put into nonVolatile_ here are the parameter rows, and no later code adds or removes
// one. RunStore and RunRestore walk this map, and RunReset takes a row's presence in it to mean
// that the row survives a reset.
SimDrive::SimDrive(int node) : node_(node), faces_(std::make_unique<Faces>()) {
  for (int row = 0; row < kDrvObjRows; ++row)
    if (DrvObjTable[row].IsParam)
      nonVolatile_[row] = ObjectStore::DefaultBytes(row);
}

SimDrive::~SimDrive() { Stop(); }

int64_t SimDrive::NowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Waits on stopCv_ instead of sleeping, so that Stop can cut a long reply delay short. With ms of
// 0 or less it does not wait and only reports whether the drive is stopping.
bool SimDrive::Pause(int ms) {
  if (ms <= 0)
    return !stopping_;
  std::unique_lock<std::mutex> lock(stopLock_);
  return !stopCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

// --- Faces -------------------------------------------------------------------

std::string SimDrive::StartRtu(const std::string &linkPath) {
  if (faces_->rtu)
    return faces_->rtu->path;
  // An earlier Stop leaves the flag set; without clearing it, each Pause of the new server would
  // return false at once.
  stopping_ = false;
  auto rtu = std::make_unique<RtuServer>(*this);
  if (!rtu->Start(linkPath))
    return {};
  // The server is kept only after it has started. A failed start leaves the slot empty, so
  // StartRtu can be called again, while a call on a running face just returns its path.
  faces_->rtu = std::move(rtu);
  return faces_->rtu->path;
}

std::string SimDrive::RtuPath() const { return faces_->rtu ? faces_->rtu->path : std::string(); }

// While a server is running, a second call returns its port and ignores both arguments.
int SimDrive::StartTcp(int port, const std::string &address) {
  if (faces_->tcp)
    return faces_->tcp->port;
  stopping_ = false;
  auto tcp = std::make_unique<TcpServer>(*this);
  const int bound = tcp->Start(port, address);
  if (bound < 0)
    return -1;
  faces_->tcp = std::move(tcp);
  // The bound port is stored, not the requested one, as they differ when port 0 asks for an
  // ephemeral port.
  tcpPort_ = bound;
  return bound;
}

// The order matters: the flag is raised and waiters are woken before the servers are destroyed, so
// a thread held in Pause gives up its delay instead of holding up the shutdown. Calling it again
// does no harm, and the destructor relies on that.
void SimDrive::Stop() {
  {
    // The flag is set under the lock that Pause waits with. Otherwise a thread that had just
    // tested the flag but was not yet waiting would miss the notification and sleep out its whole
    // delay.
    std::lock_guard<std::mutex> lock(stopLock_);
    stopping_ = true;
  }
  stopCv_.notify_all();
  if (faces_) {
    faces_->rtu.reset();
    faces_->tcp.reset();
  }
  tcpPort_ = -1;
}

// --- A line of several drives ---------------------------------------------------

SimRtuBus::SimRtuBus() : server_(std::make_unique<RtuServer>()) {}
SimRtuBus::~SimRtuBus() { Stop(); }

std::string SimRtuBus::Start(const std::string &linkPath) {
  // A joinable thread is the sign that the line is already running; the call then returns the
  // current path and ignores linkPath.
  if (server_->thread.joinable())
    return server_->path;
  return server_->Start(linkPath) ? server_->path : std::string();
}

void SimRtuBus::Add(SimDrive &drive, int baud) { server_->Add(drive, baud); }

std::string SimRtuBus::Path() const { return server_->path; }

void SimRtuBus::Stop() { server_->Stop(); }

// --- Commands ----------------------------------------------------------------

std::vector<uint8_t> SimDrive::StoredBytes(int row) const {
  std::lock_guard<std::recursive_mutex> lock(exec_);
  auto it = nonVolatile_.find(row);
  return it == nonVolatile_.end() ? std::vector<uint8_t>() : it->second;
}

// Models are called in the order they were added; a null pointer is ignored. A hook must not call
// this: exec_ is recursive and would let it in, and the push_back could invalidate the loop that
// is calling the hook.
void SimDrive::AddBehaviour(std::shared_ptr<Behaviour> behaviour) {
  std::lock_guard<std::recursive_mutex> lock(exec_);
  if (behaviour)
    behaviours_.push_back(std::move(behaviour));
}

void SimDrive::UpdateBeforeRead() {
  // Execute already holds exec_ when it gets here through ReadRegisters, which is why the mutex
  // has to be recursive. The lock is still needed for callers outside Execute.
  std::lock_guard<std::recursive_mutex> lock(exec_);
  for (const auto &b : behaviours_)
    b->BeforeRead(*this);
}

void SimDrive::UpdateBeforeReadObject(int row) {
  std::lock_guard<std::recursive_mutex> lock(exec_);
  for (const auto &b : behaviours_)
    b->BeforeReadObject(*this, row);
}

// The written value must already be in store_, since both the models and the command checks read
// it from there.
Command SimDrive::ObjectWritten(int row) {
  std::lock_guard<std::recursive_mutex> lock(exec_);
  // The models run before the command, so they see the object as it was written, before a restore
  // or reset replaces values.
  for (const auto &b : behaviours_)
    b->Written(*this, row);
  switch (row) {
  case Row::Store_Parameters:
    if (store_.Get(row) == kStoreMarker) {
      RunStore();
      return Command::Store;
    }
    break;
  case Row::Restore_Parameters:
    if (store_.Get(row) == kRestoreMarker) {
      RunRestore();
      return Command::Restore;
    }
    break;
  case Row::System_Reset:
    // Only the low 16 bits have to match here, while store and restore compare the full 32-bit
    // value.
    if ((store_.Get(row) & 0xFFFF) == SystemResetCommand) {
      RunReset();
      return Command::Reset;
    }
    break;
  default:
    break;
  }
  return Command::None;
}

// Runs with exec_ held, as do RunRestore and RunReset; ObjectWritten takes it before calling them.
void SimDrive::RunStore() {
  for (auto &[row, bytes] : nonVolatile_)
    bytes = store_.GetBytes(row);
  ++stores_;
}

// Writes the defaults to both the stored copy and the live object, so a later reset does not bring
// old values back. Objects that are not parameters keep their values.
void SimDrive::RunRestore() {
  for (auto &[row, bytes] : nonVolatile_) {
    bytes = ObjectStore::DefaultBytes(row);
    store_.SetBytes(row, bytes);
  }
  ++restores_;
}

// A parameter changed but not stored falls back to its last stored value. This calls no Written
// hook for the rows it changes, so a model has to notice the reset through the write of
// System_Reset itself.
void SimDrive::RunReset() {
  for (int row = 0; row < kDrvObjRows; ++row) {
    if (DrvObjTable[row].ReadOnly)
      continue;
    auto it = nonVolatile_.find(row);
    store_.SetBytes(row, it != nonVolatile_.end() ? it->second : ObjectStore::DefaultBytes(row));
  }
  store_.SetRegs(kTunnelIndexReg, {0, 0});
  ++resets_;
}

// --- Faults ------------------------------------------------------------------

void SimDrive::InjectFault(const Fault &fault) {
  // A count of 0 would never be used up, because TakeFault removes an entry only when its count
  // falls from 1 to 0.
  if (fault.count == 0)
    return;
  std::lock_guard<std::mutex> lock(faultLock_);
  faults_.push_back(fault);
}

void SimDrive::ClearFaults() {
  std::lock_guard<std::mutex> lock(faultLock_);
  faults_.clear();
}

int SimDrive::PendingFaults() const {
  std::lock_guard<std::mutex> lock(faultLock_);
  return static_cast<int>(faults_.size());
}

// Returns the first queued fault whose filters all hold and uses up one of its requests. The queue
// order decides between several matches, and later ones keep their count.
std::optional<Fault> SimDrive::TakeFault(Face face, int function, int reg, int count,
                                         int tunnelRow) {
  std::lock_guard<std::mutex> lock(faultLock_);
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    const Fault &f = *it;
    if (f.face && *f.face != face)
      continue;
    if (f.function != 0 && f.function != function)
      continue;
    // A request without decoded registers comes with reg -1 and count 0, so a fault limited to
    // registers never matches it.
    if (f.firstReg >= 0 &&
        !Overlaps(reg, count, f.firstReg, f.lastReg >= 0 ? f.lastReg : f.firstReg))
      continue;
    if (f.row >= 0) {
      if (!IsValidRow(f.row))
        continue;
      const DRV_OBJ &o = DrvObjTable[f.row];
      // An object with its own register is matched by that register range alone, not by access
      // through the tunnel. One without a register is compared by index and subindex instead of
      // row number, so rows that share both count as the same object.
      const bool hit = o.ModbusReg != kNoRegister
                           ? Overlaps(reg, count, o.ModbusReg, o.ModbusReg + ObjRegisterCount(f.row) - 1)
                           : tunnelRow >= 0 && DrvObjTable[tunnelRow].Index == o.Index &&
                                 DrvObjTable[tunnelRow].SubIndex == o.SubIndex;
      if (!hit)
        continue;
    }
    // Copied first because erase ends the life of the element that f refers to. A count of 2
    // serves two requests: it falls to 1, then to 0 and the entry goes. A count of -1 is never
    // lowered and stays until ClearFaults.
    Fault taken = f;
    if (it->count > 0 && --it->count == 0)
      faults_.erase(it);
    return taken;
  }
  return std::nullopt;
}

// --- Journal -----------------------------------------------------------------

std::vector<JournalEntry> SimDrive::Journal() const {
  std::lock_guard<std::mutex> lock(journalLock_);
  return journal_;
}

void SimDrive::ClearJournal() {
  std::lock_guard<std::mutex> lock(journalLock_);
  journal_.clear();
}

// The size is tested under the lock before any waiting, so entries that are already there count
// and an early notification is not missed. ClearJournal sets the count back to zero.
bool SimDrive::WaitForJournal(size_t n, int timeoutMs) const {
  std::unique_lock<std::mutex> lock(journalLock_);
  return journalCv_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return journal_.size() >= n; });
}

void SimDrive::Record(JournalEntry entry) {
  if (entry.timeUs == 0)
    entry.timeUs = NowUs();
  // The listener is copied under the lock but called after its release. journalLock_ is not
  // recursive, so a listener that calls Journal() would otherwise block on itself.
  std::function<void(const JournalEntry &)> listener;
  {
    std::lock_guard<std::mutex> lock(journalLock_);
    journal_.push_back(entry);
    listener = listener_;
  }
  journalCv_.notify_all();
  if (listener)
    listener(entry);
}

void SimDrive::SetJournalListener(std::function<void(const JournalEntry &)> listener) {
  std::lock_guard<std::mutex> lock(journalLock_);
  listener_ = std::move(listener);
}

// --- Protocol core -----------------------------------------------------------

std::vector<uint8_t> SimDrive::ReadRegisters(int reg, int count, int &exception,
                                             JournalEntry &entry) {
  exception = 0;
  // The models bring their values up to date before any register is copied; a hook that ran after
  // Regs would leave old values in the reply.
  UpdateBeforeRead();
  for (const auto &b : behaviours_)
    b->BeforeReadRegisters(*this, reg, count);
  for (int row : store_.RowsAtRegister(reg))
    if (DrvObjTable[row].ModbusReg == reg)
      UpdateBeforeReadObject(row);
  // One unmapped register refuses the whole read; no partial data is returned.
  for (int r = reg; r < reg + count; ++r)
    if (!store_.IsMapped(r)) {
      exception = kExIllegalAddress;
      return {};
    }
  std::vector<uint16_t> regs = store_.Regs(reg, count);
  if (TouchesTunnelValue(reg, count)) {
    const std::vector<uint16_t> sel = store_.Regs(kTunnelIndexReg, 2);
    entry.index = sel[0];
    entry.sub = sel[1];
    const int row = ObjectStore::FindRow(sel[0], sel[1]);
    // A block object has no single 32-bit value to put in the two registers, so it is refused like
    // an unknown index.
    if (row < 0 || IsBlockObj(row)) {
      exception = kExIllegalAddress;
      return {};
    }
    const uint32_t v = store_.Get(row);
    // Replaces just the value registers that the request covers. With 0x12345678 selected, a read
    // of both gives 0x1234 and 0x5678, and a read of 0xFE03 alone gives 0x5678.
    for (int i = 0; i < count; ++i) {
      if (reg + i == kTunnelValueReg)
        regs[i] = static_cast<uint16_t>(v >> 16);
      else if (reg + i == kTunnelValueReg + 1)
        regs[i] = static_cast<uint16_t>(v);
    }
  }
  std::vector<uint8_t> data;
  for (uint16_t v : regs)
    PutBe16(data, v);
  return data;
}

// Returns 0 or an exception code. All checks come before the first change to store_, so a refused
// write leaves nothing half done.
int SimDrive::WriteRegisters(int reg, const std::vector<uint16_t> &values, JournalEntry &entry,
                             Command &command) {
  const int count = static_cast<int>(values.size());
  for (int r = reg; r < reg + count; ++r)
    if (!store_.IsMapped(r))
      return kExIllegalAddress;
  // The selector as it stands after this write.
  std::vector<uint16_t> sel = store_.Regs(kTunnelIndexReg, 2);
  // Lets one write both select an object and set it: four registers from 0xFE00 holding index,
  // subindex, 0x0001 and 0x0002 give that object the value 0x00010002, whatever was selected
  // before.
  for (int i = 0; i < count; ++i)
    if (reg + i == kTunnelIndexReg || reg + i == kTunnelSubReg)
      sel[reg + i - kTunnelIndexReg] = values[i];
  int tunnelRow = -1;
  if (TouchesTunnelValue(reg, count)) {
    entry.index = sel[0];
    entry.sub = sel[1];
    tunnelRow = ObjectStore::FindRow(sel[0], sel[1]);
    if (tunnelRow < 0 || IsBlockObj(tunnelRow))
      return kExIllegalAddress;
  }

  // The node id and the baud rates take a new value only with their marker.
  std::vector<uint16_t> written = values;
  for (int i = 0; i < count; ++i)
    for (int row : store_.RowsAtRegister(reg + i)) {
      if (DrvObjTable[row].ModbusReg != reg + i)
        continue;
      uint32_t v = written[i];
      if (!TakeMarkerWord(row, v)) {
        entry.note = "marker refused";
        return kExIllegalValue;
      }
      written[i] = static_cast<uint16_t>(v);
    }
  // For values of one or two bytes the marker sits in the low register, so it is checked only when
  // the write reaches 0xFE03.
  if (tunnelRow >= 0 && DrvObjTable[tunnelRow].Size <= 2) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
      if (reg + i == kTunnelValueReg + 1)
        v = written[i];
    if (reg + count > kTunnelValueReg + 1 && !TakeMarkerWord(tunnelRow, v)) {
      entry.note = "marker refused";
      return kExIllegalValue;
    }
    for (int i = 0; i < count; ++i)
      if (reg + i == kTunnelValueReg + 1)
        written[i] = static_cast<uint16_t>(v);
  }

  // A set, so an object spread over two registers is reported once, after both of its words are in
  // place.
  std::set<int> touched;
  // Starting from the present value is what keeps the other half when only one value register is
  // written.
  uint32_t tunnelValue = tunnelRow >= 0 ? store_.Get(tunnelRow) : 0;
  for (int i = 0; i < count; ++i) {
    const int r = reg + i;
    if (r == kTunnelValueReg) {
      tunnelValue = (tunnelValue & 0xFFFF) | uint32_t(written[i]) << 16;
    } else if (r == kTunnelValueReg + 1) {
      tunnelValue = (tunnelValue & 0xFFFF0000u) | written[i];
    } else {
      store_.SetReg(r, written[i]);
      for (int row : store_.RowsAtRegister(r))
        touched.insert(row);
    }
  }
  if (tunnelRow >= 0) {
    store_.Set(tunnelRow, tunnelValue);
    touched.insert(tunnelRow);
  }
  // Rows are reported in ascending order; if several of them carried a command, the last one is
  // returned.
  command = Command::None;
  for (int row : touched) {
    const Command c = ObjectWritten(row);
    if (c != Command::None)
      command = c;
  }
  for (const auto &b : behaviours_)
    b->RegistersWritten(*this, reg, count);
  return 0;
}

// Fills the journal entry as it goes, but leaves recording it to the caller. exec_ is held
// throughout, so requests from different faces cannot mix.
SimDrive::Handled SimDrive::Execute(Face face, int unit, const std::vector<uint8_t> &pdu,
                                    JournalEntry &entry) {
  std::lock_guard<std::recursive_mutex> lock(exec_);
  Handled h;
  entry.face = face;
  entry.unit = unit;
  if (pdu.empty()) {
    entry.outcome = Outcome::Malformed;
    h.answer = false;
    return h;
  }
  const int function = pdu[0];
  entry.function = function;

  // Decode what the request names.
  bool wellFormed = true;
  std::vector<uint16_t> values;
  int reg = -1, count = 0, byteCount = -1;
  if (function == 3 || function == 6) {
    wellFormed = pdu.size() == 5;
    if (wellFormed) {
      reg = Be16(pdu, 1);
      if (function == 3) {
        count = Be16(pdu, 3);
      } else {
        count = 1;
        values.push_back(static_cast<uint16_t>(Be16(pdu, 3)));
      }
    }
  } else if (function == 16) {
    // Only the fixed part is required here. A wrong quantity or byte count gets an exception reply
    // further down, while a PDU too short to hold these fields gets no answer.
    wellFormed = pdu.size() >= 6;
    if (wellFormed) {
      reg = Be16(pdu, 1);
      count = Be16(pdu, 3);
      byteCount = pdu[5];
      for (size_t i = 6; i + 1 < pdu.size(); i += 2)
        values.push_back(static_cast<uint16_t>(Be16(pdu, i)));
    }
  }
  // Filled in before the unit is checked, so requests to other nodes also show their registers in
  // the journal.
  entry.reg = reg;
  entry.count = count;
  entry.values = values;

  const bool broadcast = unit == 0;
  const bool mine = unit == node_.load() || (face == Face::Tcp && unit == 0xFF);
  if (!broadcast && !mine) {
    entry.outcome = Outcome::OtherUnit;
    h.answer = false;
    return h;
  }
  if (!wellFormed) {
    entry.outcome = Outcome::Malformed;
    h.answer = false;
    return h;
  }
  // Sets the top bit of the function code, so a refused read starts with 0x83. A broadcast gets no
  // reply even when refused, though the entry keeps the exception code.
  auto exception = [&](int code) {
    h.pdu = {static_cast<uint8_t>(function | 0x80), static_cast<uint8_t>(code)};
    entry.outcome = Outcome::Exception;
    entry.exceptionCode = code;
    if (broadcast) {
      h.pdu.clear();
      h.answer = false;
      entry.outcome = Outcome::Broadcast;
    }
  };

  if (!broadcast) {
    int tunnelRow = -1;
    if (reg >= 0 && TouchesTunnelValue(reg, count)) {
      const std::vector<uint16_t> sel = store_.Regs(kTunnelIndexReg, 2);
      tunnelRow = ObjectStore::FindRow(sel[0], sel[1]);
    }
    // Drawn before the quantity and address checks, so a request that is refused later still uses
    // up a fault, as does one whose function the fault's kind does not affect.
    h.fault = TakeFault(face, function, reg, count, tunnelRow);
    if (h.fault) {
      entry.fault = h.fault->kind;
      if (h.fault->kind == Fault::Silence || h.fault->kind == Fault::Disconnect) {
        entry.outcome = Outcome::Silent;
        h.answer = false;
        return h;
      }
      if (h.fault->kind == Fault::Exception) {
        exception(h.fault->exceptionCode);
        return h;
      }
      if (h.fault->kind == Fault::Delay)
        h.delayMs = h.fault->delayMs;
    }
  }

  entry.outcome = Outcome::Replied;
  if (function == 3) {
    if (broadcast) { // a read cannot be broadcast: ignored
      entry.outcome = Outcome::Broadcast;
      h.answer = false;
      return h;
    }
    if (count < 1 || count > kMaxReadRegs || reg + count > kRegisterCount) {
      // Quantity goes before address: a count of 0 gives exception 3 wherever the read starts.
      exception(count < 1 || count > kMaxReadRegs ? kExIllegalValue : kExIllegalAddress);
      return h;
    }
    int ex = 0;
    std::vector<uint8_t> data = ReadRegisters(reg, count, ex, entry);
    if (ex) {
      exception(ex);
      return h;
    }
    // The data is cut before the byte count is taken from it, so the reply stays consistent: a
    // read of two registers announces 2 bytes and carries 2.
    if (h.fault && h.fault->kind == Fault::WrongCount && data.size() >= 2)
      data.resize(data.size() - 2);
    h.pdu = {3, static_cast<uint8_t>(data.size())};
    h.pdu.insert(h.pdu.end(), data.begin(), data.end());
  } else if (function == 6 || function == 16) {
    // These checks guarantee that `values` holds exactly `count` words, which WriteRegisters
    // relies on as it takes its count from the vector. Two registers need a byte count of 4 and a
    // PDU of 10 bytes.
    if (function == 16 && (count < 1 || count > kMaxWriteRegs || byteCount != 2 * count ||
                           pdu.size() != size_t(6 + byteCount))) {
      exception(kExIllegalValue);
      return h;
    }
    if (reg + count > kRegisterCount) {
      exception(kExIllegalAddress);
      return h;
    }
    Command command = Command::None;
    const int ex = WriteRegisters(reg, values, entry, command);
    if (ex) {
      exception(ex);
      return h;
    }
    switch (command) {
    case Command::Store:
      entry.note = "store";
      // Added to the delay of a Delay fault: 200 ms there and 300 ms here make 500 ms.
      h.delayMs += storeDelayMs_.load();
      break;
    case Command::Restore:
      entry.note = "restore";
      break;
    case Command::Reset:
      entry.note = "reset";
      entry.outcome = Outcome::Reset;
      h.answer = false;
      return h;
    case Command::None:
      break;
    }
    if (function == 6) {
      // The reply repeats the request as sent, so a written marker comes back even though the
      // object kept only the low byte.
      h.pdu = pdu;
    } else {
      h.pdu = {16};
      PutBe16(h.pdu, static_cast<uint32_t>(reg));
      PutBe16(h.pdu, static_cast<uint32_t>(count));
    }
    if (h.fault && h.fault->kind == Fault::WrongEcho) {
      // Masked to 16 bits, so register 0xFFFF is echoed as 0. Both kinds of write reply carry the
      // register in bytes 1 and 2.
      const uint32_t wrong = static_cast<uint32_t>(reg + 1) & 0xFFFF;
      h.pdu[1] = static_cast<uint8_t>(wrong >> 8);
      h.pdu[2] = static_cast<uint8_t>(wrong);
    }
  } else {
    exception(kExIllegalFunction);
    return h;
  }
  // The write has taken effect by now; only the reply is dropped.
  if (broadcast) {
    entry.outcome = Outcome::Broadcast;
    h.pdu.clear();
    h.answer = false;
  } else if (h.fault && h.fault->kind == Fault::LostReply) {
    entry.outcome = Outcome::Silent;
    entry.note = "reply lost";
    h.pdu.clear();
    h.answer = false;
  }
  return h;
}

} // namespace tavrin::sim
