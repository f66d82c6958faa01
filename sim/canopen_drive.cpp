// The CANopen node's view of the simulated drive: its object store, its
// commands and its journal.
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"

namespace tavrin::sim {

int SimDriveObjects::Size(int index, int sub) { return drive_.Objects().Size(index, sub); }

// Values are brought up to date first, the general state and then the object's own row, so that
// the store is read after both updates. An index without a row skips the second step.
bool SimDriveObjects::Read(int index, int sub, uint8_t *out, int size) {
  drive_.UpdateBeforeRead();
  if (const int row = ObjectStore::FindRow(index, sub); row >= 0)
    drive_.UpdateBeforeReadObject(row);
  return drive_.Objects().Read(index, sub, out, size);
}

bool SimDriveObjects::Write(int index, int sub, const uint8_t *in, int size) {
  const int row = ObjectStore::FindRow(index, sub);
  if (row >= 0 && size >= 1 && size <= 4) {
    // Builds the value from little-endian bytes: 0x34, 0x12 becomes 0x1234.
    uint32_t v = 0;
    for (int i = size - 1; i >= 0; --i)
      v = v << 8 | in[i];
    const uint32_t was = v;
    // TakeMarkerWord may refuse the write or change the value; a changed value is stored as its
    // low byte, with zeros up to size.
    if (!SimDrive::TakeMarkerWord(row, v))
      return false;
    if (v != was) {
      const uint8_t kept[4] = {static_cast<uint8_t>(v), 0, 0, 0};
      return drive_.Objects().Write(index, sub, kept, size);
    }
  }
  return drive_.Objects().Write(index, sub, in, size);
}

// The delay in milliseconds that the node adds before its reply; only a write that triggers Store
// can have one.
int SimDriveObjects::Written(int index, int sub) {
  const int row = ObjectStore::FindRow(index, sub);
  if (row < 0)
    return 0;
  return drive_.ObjectWritten(row) == Command::Store ? drive_.StoreReplyDelay() : 0;
}

void SimDriveObjects::Journal(const SdoRequestNote &note) {
  JournalEntry e;
  e.face = Face::Can;
  e.request = note.request;
  e.unit = drive_.Node();
  // An empty request reaches the journal too, so -1 stands in for the missing command byte.
  e.function = note.request.empty() ? -1 : note.request[0];
  e.index = note.index;
  e.sub = note.sub;
  e.reply = note.reply;
  switch (note.outcome) {
  case SdoRequestNote::Replied:
    e.outcome = Outcome::Replied;
    break;
  case SdoRequestNote::Aborted:
    e.outcome = Outcome::Exception;
    e.exceptionCode = static_cast<int>(note.abortCode);
    e.note = "abort";
    break;
  case SdoRequestNote::Silent:
    e.outcome = Outcome::Silent;
    e.fault = Fault::Silence;
    break;
  case SdoRequestNote::Reset:
    e.outcome = Outcome::Reset;
    e.note = "reset";
    break;
  case SdoRequestNote::Ignored:
    e.outcome = Outcome::Malformed;
    e.note = "stopped";
    break;
  }
  drive_.Record(std::move(e));
}

} // namespace tavrin::sim
