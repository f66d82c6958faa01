// The CAN adapters' receive records (USB-CAN, IXXAT VCI 2 and VCI 3) turned
// into the link's frames: the adapter libraries' entry points are this
// target's functions, which hand out fuzzed records, and every record goes
// through the real driver and CanReceiveFrame.
//
// Input: [kind 0-2] then per receive call: [result byte] [the adapter's record
// as raw bytes] [status bytes].
//
// Checks: a frame is delivered exactly when the record is a data
// frame or a remote request with an 11-bit identifier (29-bit frames are not
// taken); what is delivered carries the record's identifier, at most 8 data
// bytes with zeros after them (none for a remote request, which keeps its
// remote bit and requested length); error frames passed on never carry more
// than 8 bytes.
#include "fuzz/fuzz_check.h"

#include "link/can_abi.h"
#include "link/can_drivers.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/settings.h"

#include <algorithm>
#include <cstring>

using namespace tavrin;
using namespace tavrin::canabi;
using tavrin::fuzz::Input;

namespace {

Input *gIn = nullptr;
int gKind = 0;
struct Last {
  bool data = false;
  bool remote = false;
  uint32_t id = 0;
  int len = 0;
  uint8_t bytes[8] = {};
} gLast;

void TakeRaw(void *out, size_t n) {
  const std::vector<uint8_t> b = gIn->Take(n);
  std::memset(out, 0, n);
  std::copy(b.begin(), b.end(), static_cast<uint8_t *>(out));
}

void Note(bool data, bool remote, uint32_t id, int len, const uint8_t *bytes) {
  gLast.data = data;
  gLast.remote = remote;
  gLast.id = id;
  gLast.len = std::min(len & 0x0F, 8);
  std::memcpy(gLast.bytes, bytes, 8);
}

extern "C" uint32_t UsbReceive(uint32_t, uint32_t, uint32_t, UsbCanObj *obj, uint32_t, int32_t) {
  const uint8_t rc = gIn->Byte();
  TakeRaw(obj, sizeof *obj);
  if (!(rc & 1))
    return 0;
  Note(!obj->ExternFlag, obj->RemoteFlag != 0, obj->ID, obj->DataLen, obj->Data);
  return 1;
}
extern "C" uint32_t UsbErrInfo(uint32_t, uint32_t, uint32_t, UsbCanErrInfo *info) {
  TakeRaw(info, sizeof *info);
  return gIn->Byte() & 1;
}
extern "C" int32_t Vci2Read(uint16_t, uint16_t, uint16_t, Vci2CanObj *obj) {
  const uint8_t rc = gIn->Byte();
  TakeRaw(obj, sizeof *obj);
  if (!(rc & 1))
    return static_cast<int8_t>(rc) < 0 ? -1 : 0;
  Note(obj->sts == 0 || obj->sts == 0x80, (obj->len_rtr & 0x10) != 0, obj->id, obj->len_rtr,
       obj->a_data);
  return 1;
}
extern "C" int32_t Vci2Status(uint16_t, uint8_t, Vci2CanSts *sts) {
  TakeRaw(sts, sizeof *sts);
  return 0;
}
extern "C" Vci3Result Vci3Status(Vci3Handle, Vci3LineStatus *line) {
  TakeRaw(line, sizeof *line);
  return gIn->Byte() & 1;
}
extern "C" Vci3Result Vci3Peek(Vci3Handle, Vci3CanMsg *msg) {
  const uint8_t rc = gIn->Byte();
  TakeRaw(msg, sizeof *msg);
  if (rc & 1)
    return 1; // nothing waiting
  Note(msg->bType == Vci3MsgData && !(msg->bFlags & Vci3FlagExt),
       (msg->bFlags & Vci3FlagRtr) != 0, msg->dwMsgId,
       msg->bFlags, msg->abData);
  return 0;
}

// The real drivers, opened without an adapter: their libraries are the
// functions above.
class Adapters : public CanDriver {
public:
  Adapters() : usb_(MakeUsbCanDriver()), vci_(MakeVciDriver(CanBoardTinCan)) {}
  int Api() const override { return -1; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override { return true; }
  bool Restart() override { return true; }
  int Release() override { return 0; }
  bool Send(int, int, const uint8_t *) override { return true; }
  CanRxResult Receive(CanFrame &frame, CanBusState &status) override {
    if (gKind == 0)
      return usb_->Receive(frame, status);
    VciLib.version = gKind == 1 ? 2 : 3;
    return vci_->Receive(frame, status);
  }

private:
  std::unique_ptr<CanDriver> usb_, vci_;
};

bool gStarted = false;

void SetUp() {
  UsbCanLib.VCI_Receive = UsbReceive;
  UsbCanLib.VCI_ReadErrInfo = UsbErrInfo;
  VciLib.v2.VCI_ReadQueObj = Vci2Read;
  VciLib.v2.VCI_ReadCanStatus = Vci2Status;
  VciLib.v3.canControlGetStatus = Vci3Status;
  VciLib.v3.canChannelPeekMessage = Vci3Peek;
  SetCanSleep([](int) {});
  SetCanDriverFactory([](int) { return std::make_unique<Adapters>(); });
  SetCanErrorFrameSink([](const CanErrorReport &r) {
    FUZZ_CHECK(r.frame.Length() <= 8 && !(r.frame.Dlc & ~CanDlcLengthMask));
  });
  DefaultSettings();
  FUZZ_CHECK(StartCANInterface() == 0);
  gStarted = true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (!gStarted)
    SetUp();
  Input in(data, size);
  gIn = &in;
  gKind = in.Byte() % 3;
  for (int calls = 0; in.Left() > 0 && calls < 64; ++calls) {
    gLast = Last{};
    CanFrame out;
    const int r = CanReceiveFrame(&out);
    FUZZ_CHECK(r == (gLast.data ? 1 : 0));
    if (r == 1) {
      FUZZ_CHECK(out.CobId == static_cast<int32_t>(gLast.id & 0x7FF));
      FUZZ_CHECK(out.Length() == gLast.len && out.Rtr() == gLast.remote);
      FUZZ_CHECK((out.Dlc & ~(CanDlcLengthMask | CanDlcRemote)) == 0);
      // A remote request carries no data.
      const int carried = gLast.remote ? 0 : gLast.len;
      FUZZ_CHECK(std::memcmp(out.Data, gLast.bytes, static_cast<size_t>(carried)) == 0);
      for (int i = carried; i < 8; ++i)
        FUZZ_CHECK(out.Data[i] == 0);
      const CanFrame kept = CanRxFrame();
      FUZZ_CHECK(kept.CobId == out.CobId && kept.Dlc == out.Dlc &&
                 std::memcmp(kept.Data, out.Data, 8) == 0);
    }
  }
  gIn = nullptr;
  return 0;
}
