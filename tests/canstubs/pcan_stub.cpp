// Stand-in for the PCAN-Basic library on the test bus ($TAVRIN_CANBUS).
// Built with TAVRIN_STUB_OMIT_ERROR_TEXT it lacks CAN_GetErrorText, one of
// the entry points that the link requires.
#include "link/can_abi.h"
#include "tests/canstubs/stub_bus.h"

#include <cstring>

using namespace tavrin::canabi;

namespace {

constexpr PcanStatus IllHandle = 0x01C00;
constexpr PcanStatus NotInitialized = 0x40000;
constexpr PcanStatus AlreadyInitialized = 0x04000000;
constexpr PcanStatus NoHardware = 0x01400;
constexpr PcanStatus QXmtFull = 0x00080;
constexpr const char *VersionText = "4.9.0.42";

// The one adapter of this library. Its lock also guards the fields below in the calls that change
// them.
tavrin::stub::StubBus g_bus;
bool g_init = false;
// The raw timing register word, not a speed in kbit/s. It outlives CAN_Uninitialize, so a test can
// still read it after the link has closed.
uint16_t g_bitrate = 0;
// Cleared by each successful CAN_Initialize, so a non-zero value was set since the last one.
uint32_t g_autoReset = 0;

} // namespace

// What the link asked for, read back by the tests.
TAVRIN_STUB_EXPORT uint32_t tavrin_stub_bitrate() { return g_bitrate; }
TAVRIN_STUB_EXPORT uint32_t tavrin_stub_autoreset() { return g_autoReset; }

// Opens the only channel there is; the last three arguments are ignored. State changes only after
// the bus is joined, so a failed call can simply be repeated.
TAVRIN_STUB_EXPORT PcanStatus CAN_Initialize(PcanHandle channel, PcanBaudrate btr0btr1, PcanType,
                                             uint32_t, uint16_t) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  // Must precede Join, which would throw away the queued frames and the pending faults of the open
  // session.
  if (g_init)
    return AlreadyInitialized;
  if (!g_bus.Join())
    return NoHardware;
  // The bus hears a speed, not registers: 0x001C is announced as 500 kbit/s.
  g_bus.AnnounceTiming(static_cast<uint16_t>(btr0btr1));
  g_init = true;
  g_bitrate = btr0btr1;
  g_autoReset = 0;
  return PcanOk;
}

TAVRIN_STUB_EXPORT PcanStatus CAN_Uninitialize(PcanHandle channel) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  g_bus.Leave();
  g_init = false;
  return PcanOk;
}

// ClearFrames first takes in what still waits on the bus, so those frames are dropped too. Read
// errors and refusals ordered by the test stay pending, and the channel stays open.
TAVRIN_STUB_EXPORT PcanStatus CAN_Reset(PcanHandle channel) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  g_bus.ClearFrames();
  return PcanOk;
}

TAVRIN_STUB_EXPORT PcanStatus CAN_GetStatus(PcanHandle channel) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  // Takes in waiting status records first, so the answer reflects the latest one.
  g_bus.Pump();
  const uint32_t s = g_bus.Status();
  // Bus-off is the graver state and wins when both bits are set.
  if (s & tavrin::sim::CanBusRecord::StatusBusOff)
    return PcanBusOff;
  if (s & tavrin::sim::CanBusRecord::StatusWarning)
    return PcanBusHeavy;
  return PcanOk;
}

// Hands out one thing per call: ordered read errors first, then an overrun, then frames. With two
// read errors and one frame waiting, the third call returns the frame.
TAVRIN_STUB_EXPORT PcanStatus CAN_Read(PcanHandle channel, PcanMsg *msg, PcanTimestamp *ts) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  g_bus.Pump();
  if (g_bus.TakeReadError()) {
    // A failed read leaves whatever the buffer held: make that a plausible
    // frame so that taking it would show.
    msg->ID = 0x123;
    msg->MSGTYPE = PcanMsgStandard;
    msg->LEN = 8;
    std::memset(msg->DATA, 0xEE, sizeof msg->DATA);
    return PcanQOverrun;
  }
  // An overrun is told in place of a frame with PcanOk, so the caller must look at MSGTYPE before
  // taking the message for data. The time stamp is not written here.
  if (g_bus.TakeOverrun()) {
    std::memset(msg, 0, sizeof *msg);
    msg->MSGTYPE = PcanMsgStatus;
    msg->LEN = 4;
    msg->DATA[3] = 2;
    return PcanOk;
  }
  tavrin::sim::CanBusRecord r;
  if (!g_bus.TakeFrame(r))
    return PcanQRcvEmpty;
  msg->ID = r.id;
  msg->MSGTYPE = static_cast<uint8_t>(((r.flags & r.FlagRtr) ? PcanMsgRtr : 0) |
                                      ((r.flags & r.FlagExt) ? PcanMsgExtended : 0));
  msg->LEN = r.len;
  std::memcpy(msg->DATA, r.data, sizeof msg->DATA);
  // The time stamp is optional. 5000123 us becomes 5000 ms and 123 us; milliseconds beyond 32 bits
  // go into millis_overflow.
  if (ts) {
    const uint64_t ms = static_cast<uint64_t>(r.timeUs) / 1000;
    ts->millis = static_cast<uint32_t>(ms);
    ts->millis_overflow = static_cast<uint16_t>(ms >> 32);
    ts->micros = static_cast<uint16_t>(static_cast<uint64_t>(r.timeUs) % 1000);
  }
  return PcanOk;
}

TAVRIN_STUB_EXPORT PcanStatus CAN_Write(PcanHandle channel, PcanMsg *msg) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  // Pumping first lets a refusal that already waits on the bus apply to this very write.
  g_bus.Pump();
  // Each refusal costs one write and the frame is not sent; once they are used up, the same frame
  // passes.
  if (g_bus.TakeRefusal())
    return QXmtFull;
  const uint8_t flags = static_cast<uint8_t>(
      ((msg->MSGTYPE & PcanMsgRtr) ? tavrin::sim::CanBusRecord::FlagRtr : 0) |
      ((msg->MSGTYPE & PcanMsgExtended) ? tavrin::sim::CanBusRecord::FlagExt : 0));
  // DATA holds 8 bytes, so a larger LEN is cut to 8. A failed send looks the same to the caller as
  // a full queue.
  return g_bus.Send(msg->ID, msg->DATA, msg->LEN > 8 ? 8 : msg->LEN, flags) ? PcanOk : QXmtFull;
}

// Needs neither the lock nor an open channel, as it reads only a constant; the version can be
// asked before CAN_Initialize.
TAVRIN_STUB_EXPORT PcanStatus CAN_GetValue(PcanHandle, PcanParameter parameter, void *buffer,
                                           uint32_t length) {
  if (parameter != PcanApiVersion || !buffer || length == 0)
    return 0x08000; // illegal parameter for this stand-in
  // strncpy adds no terminator when the text fills the space, so the last byte is set by hand. A
  // length of 5 yields "4.9.".
  std::strncpy(static_cast<char *>(buffer), VersionText, length - 1);
  static_cast<char *>(buffer)[length - 1] = '\0';
  return PcanOk;
}

TAVRIN_STUB_EXPORT PcanStatus CAN_SetValue(PcanHandle channel, PcanParameter parameter,
                                           void *buffer, uint32_t length) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (channel != PcanUsbBus1)
    return IllHandle;
  if (!g_init)
    return NotInitialized;
  if (parameter != PcanBusOffAutoReset || length != 4 || !buffer)
    return 0x08000;
  // memcpy makes no demand on the alignment of the caller's buffer.
  std::memcpy(&g_autoReset, buffer, 4);
  return PcanOk;
}

// Present only so that the library is complete; the link never calls them.
TAVRIN_STUB_EXPORT PcanStatus CAN_InitializeFD() { return 0x08000; }
// C linkage leaves parameter types out of the symbol name, so empty parameter lists are enough for
// a lookup by name.
TAVRIN_STUB_EXPORT PcanStatus CAN_ReadFD() { return 0x08000; }
TAVRIN_STUB_EXPORT PcanStatus CAN_WriteFD() { return 0x08000; }
TAVRIN_STUB_EXPORT PcanStatus CAN_FilterMessages() { return 0x08000; }
#ifndef TAVRIN_STUB_OMIT_ERROR_TEXT
TAVRIN_STUB_EXPORT PcanStatus CAN_GetErrorText() { return 0x08000; }
#endif
