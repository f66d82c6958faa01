// Symbol-only stand-in for the IXXAT VCI 3 library: it initialises and tells
// its version (3.5), but finds no device, so every start on it fails. Built
// with TAVRIN_STUB_OMIT_DETECT_BITRATE it lacks canControlDetectBitrate (in
// the fourth entry-point group).
#include "link/can_abi.h"
#include "tests/canstubs/stub_bus.h"

using namespace tavrin::canabi;

namespace {
constexpr Vci3Result NoDevice = static_cast<Vci3Result>(0xE0001006u);
}

TAVRIN_STUB_EXPORT Vci3Result vciInitialize() { return 0; }
TAVRIN_STUB_EXPORT Vci3Result vciGetVersion(uint32_t *major, uint32_t *minor) {
  *major = 3;
  *minor = 5;
  return 0;
}
TAVRIN_STUB_EXPORT Vci3Result vciFindDeviceByClass(const Vci3Guid *, uint32_t, Vci3Id *) {
  return NoDevice;
}
TAVRIN_STUB_EXPORT Vci3Result vciDeviceOpen(const Vci3Id *, Vci3Handle *) { return NoDevice; }
TAVRIN_STUB_EXPORT Vci3Result vciDeviceOpenDlg(void *, Vci3Handle *) { return NoDevice; }
TAVRIN_STUB_EXPORT Vci3Result vciDeviceClose(Vci3Handle) { return NoDevice; }

// Present only so that the library is complete; the link never calls them
// without a device.
#define VCI3_STUB(name)                                                                            \
  TAVRIN_STUB_EXPORT Vci3Result name() { return NoDevice; }
VCI3_STUB(vciFormatError)
VCI3_STUB(vciDisplayError)
VCI3_STUB(vciLuidToChar)
VCI3_STUB(vciCharToLuid)
VCI3_STUB(vciGuidToChar)
VCI3_STUB(vciCharToGuid)
VCI3_STUB(vciEnumDeviceOpen)
VCI3_STUB(vciEnumDeviceClose)
VCI3_STUB(vciEnumDeviceNext)
VCI3_STUB(vciEnumDeviceReset)
VCI3_STUB(vciEnumDeviceWaitEvent)
VCI3_STUB(vciFindDeviceByHwid)
VCI3_STUB(vciSelectDeviceDlg)
VCI3_STUB(vciDeviceGetInfo)
VCI3_STUB(vciDeviceGetCaps)
VCI3_STUB(canControlOpen)
VCI3_STUB(canControlClose)
VCI3_STUB(canControlGetCaps)
VCI3_STUB(canControlGetStatus)
#ifndef TAVRIN_STUB_OMIT_DETECT_BITRATE
VCI3_STUB(canControlDetectBitrate)
#endif
VCI3_STUB(canControlInitialize)
VCI3_STUB(canControlReset)
VCI3_STUB(canControlStart)
VCI3_STUB(canControlSetAccFilter)
VCI3_STUB(canControlAddFilterIds)
VCI3_STUB(canControlRemFilterIds)
VCI3_STUB(canChannelOpen)
VCI3_STUB(canChannelClose)
VCI3_STUB(canChannelGetCaps)
VCI3_STUB(canChannelGetStatus)
VCI3_STUB(canChannelInitialize)
VCI3_STUB(canChannelActivate)
VCI3_STUB(canChannelPeekMessage)
VCI3_STUB(canChannelPostMessage)
VCI3_STUB(canChannelWaitRxEvent)
VCI3_STUB(canChannelWaitTxEvent)
VCI3_STUB(canChannelReadMessage)
VCI3_STUB(canChannelSendMessage)
