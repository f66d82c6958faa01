// Stand-in for the USB-CAN adapter library on the test bus ($TAVRIN_CANBUS).
// Built with TAVRIN_STUB_OMIT_RECEIVE it lacks VCI_Receive.
#include "link/can_abi.h"
#include "tests/canstubs/stub_bus.h"

#include <cstring>

using namespace tavrin::canabi;

namespace {

tavrin::stub::StubBus g_bus;
// Open and started are two steps. g_started is true only while g_open is, so transmit and receive
// need to test only the former.
bool g_open = false;
bool g_started = false;
// Outlives VCI_CloseDevice, so the tests can read it afterwards; zero until the first VCI_InitCAN.
UsbCanInitConfig g_config{};
// Origin of the time stamps that VCI_Receive hands out.
int64_t g_startUs = 0;

bool Ours(uint32_t type, uint32_t index) { return type == UsbCanDeviceType && index == 0; }

} // namespace

// What the link asked for, read back by the tests: timing 0 and 1, and the
// acceptance mask.
TAVRIN_STUB_EXPORT uint32_t tavrin_stub_bitrate() {
  // Timing0 goes into the high byte: 0x03 and 0x1C give 0x031C, the same layout as the PCAN
  // register word.
  return static_cast<uint32_t>(g_config.Timing0) << 8 | g_config.Timing1;
}
TAVRIN_STUB_EXPORT uint32_t tavrin_stub_accmask() { return g_config.AccMask; }

// As in the other working calls, 0 is failure. g_open is tested before Join, so a second open
// leaves the running session's queue alone.
TAVRIN_STUB_EXPORT uint32_t VCI_OpenDevice(uint32_t type, uint32_t index, uint32_t) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || g_open || !g_bus.Join())
    return 0;
  g_open = true;
  g_started = false;
  return 1;
}

TAVRIN_STUB_EXPORT uint32_t VCI_CloseDevice(uint32_t type, uint32_t index) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || !g_open)
    return 0;
  // Leaving the bus also drops the frames nobody has read.
  g_bus.Leave();
  g_open = g_started = false;
  return 1;
}

TAVRIN_STUB_EXPORT uint32_t VCI_InitCAN(uint32_t type, uint32_t index, uint32_t can,
                                        UsbCanInitConfig *config) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || can != 0 || !g_open || !config)
    return 0;
  // Copied, so the caller's structure is not needed after the call.
  g_config = *config;
  g_bus.AnnounceTiming(static_cast<uint16_t>(config->Timing0 << 8 | config->Timing1));
  return 1;
}

TAVRIN_STUB_EXPORT uint32_t VCI_StartCAN(uint32_t type, uint32_t index, uint32_t can) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || can != 0 || !g_open)
    return 0;
  g_started = true;
  // Every start moves the time origin, so time stamps begin again near zero.
  g_startUs = tavrin::sim::CanBusNowUs();
  return 1;
}

// Also stops the channel: nothing is sent or received until VCI_StartCAN is called again.
TAVRIN_STUB_EXPORT uint32_t VCI_ResetCAN(uint32_t type, uint32_t index, uint32_t can) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || can != 0 || !g_open)
    return 0;
  g_bus.ClearFrames();
  g_started = false;
  return 1;
}

// Returns how many objects went out, counted from the first. If the second of three is refused the
// result is 1, and the caller can go on from objs[1].
TAVRIN_STUB_EXPORT uint32_t VCI_Transmit(uint32_t type, uint32_t index, uint32_t can,
                                         UsbCanObj *objs, uint32_t count) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || can != 0 || !g_started)
    return 0;
  g_bus.Pump();
  uint32_t sent = 0;
  for (; sent < count; ++sent) {
    if (g_bus.TakeRefusal())
      break;
    const UsbCanObj &o = objs[sent];
    const uint8_t flags =
        static_cast<uint8_t>((o.RemoteFlag ? tavrin::sim::CanBusRecord::FlagRtr : 0) |
                             (o.ExternFlag ? tavrin::sim::CanBusRecord::FlagExt : 0));
    // Data holds 8 bytes, so a larger DataLen is cut to 8.
    if (!g_bus.Send(o.ID, o.Data, o.DataLen > 8 ? 8 : o.DataLen, flags))
      break;
  }
  return sent;
}

#ifndef TAVRIN_STUB_OMIT_RECEIVE
// Returns the number of objects filled in. The last argument is ignored, and with no frame queued
// the result is 0.
TAVRIN_STUB_EXPORT uint32_t VCI_Receive(uint32_t type, uint32_t index, uint32_t can,
                                        UsbCanObj *objs, uint32_t count, int32_t) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || can != 0 || !g_started)
    return 0;
  g_bus.Pump();
  // This value marks a failed read, so the caller must test for it before using the result as a
  // count. The queued frames stay for the next call.
  if (g_bus.TakeReadError())
    return 0xFFFFFFFF;
  uint32_t n = 0;
  tavrin::sim::CanBusRecord r;
  // The room is tested first; the other way round, a frame would leave the queue with nowhere to
  // go.
  while (n < count && g_bus.TakeFrame(r)) {
    UsbCanObj &o = objs[n++];
    std::memset(&o, 0, sizeof o);
    o.ID = r.id;
    // Counts steps of 100 us since the start: 25000 us gives 250.
    o.TimeStamp = static_cast<uint32_t>((r.timeUs - g_startUs) / 100);
    o.TimeFlag = 1;
    o.RemoteFlag = (r.flags & r.FlagRtr) ? 1 : 0;
    o.ExternFlag = (r.flags & r.FlagExt) ? 1 : 0;
    o.DataLen = r.len;
    std::memcpy(o.Data, r.data, sizeof o.Data);
  }
  return n;
}
#endif

// Needs only an open device, not a started channel, and ignores the channel number.
TAVRIN_STUB_EXPORT uint32_t VCI_ReadErrInfo(uint32_t type, uint32_t index, uint32_t,
                                            UsbCanErrInfo *info) {
  std::lock_guard<std::mutex> lock(g_bus.lock);
  if (!Ours(type, index) || !g_open || !info)
    return 0;
  g_bus.Pump();
  std::memset(info, 0, sizeof *info);
  const uint32_t s = g_bus.Status();
  if (s & tavrin::sim::CanBusRecord::StatusTxPending)
    info->ErrCode |= UsbCanErrTxPending;
  if (s & tavrin::sim::CanBusRecord::StatusBusOff)
    info->ErrCode |= UsbCanErrBusOff;
  // An overrun is taken only when no other error is reported. During bus-off it stays pending and
  // shows up in a later call, once the status is clear.
  if (info->ErrCode == 0 && g_bus.TakeOverrun())
    info->ErrCode = UsbCanErrOverrun;
  return 1;
}

// Present only so that the library is complete; the link never calls them.
TAVRIN_STUB_EXPORT uint32_t VCI_ReadBoardInfo() { return 0; }
// These return 0, the value that means failure in the calls above.
TAVRIN_STUB_EXPORT uint32_t VCI_ReadCANStatus() { return 0; }
TAVRIN_STUB_EXPORT uint32_t VCI_GetReference() { return 0; }
TAVRIN_STUB_EXPORT uint32_t VCI_SetReference() { return 0; }
TAVRIN_STUB_EXPORT uint32_t VCI_GetReceiveNum() { return 0; }
TAVRIN_STUB_EXPORT uint32_t VCI_ClearBuffer() { return 0; }
