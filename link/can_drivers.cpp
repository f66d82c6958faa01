// Drivers for the CAN adapter libraries (PCAN-Basic, the USB-CAN adapter
// library, IXXAT VCI 2 and 3) and the choice of driver by Config.CanBoard.
#include "link/can_drivers.h"

#include "link/can_libs.h"
#include "link/link_state.h"

#include <cstring>

namespace tavrin {

using namespace canabi;

namespace {

// --- PCAN-Basic --------------------------------------------------------------

class PcanDriver final : public CanDriver {
public:
  int Api() const override { return CanApiPcan; }

  bool Load() override { return PcanBasic().Loaded(); }

  // The line argument is unused, since this driver works on the first PCAN-USB channel. The rate
  // word is stored before the first library call because Restart has to initialise the channel
  // again without being given a rate.
  bool Open(const CanBitTiming &rate, int) override {
    PCANBasicClass &pcan = PcanBasic();
    rate_ = rate.pcanWord;
    if (pcan.Initialize(PcanUsbBus1, rate_, 0, 0, 0) != PcanOk)
      return false;
    char version[256] = {};
    if (pcan.GetValue(PcanUsbBus1, PcanApiVersion, version, sizeof version) == PcanOk) {
      version[sizeof version - 1] = '\0';
      SetCanApiVersion(CanVersionPcan, version);
    } else {
      SetCanApiVersion(CanVersionPcan, "???");
    }
    // Without the automatic reset the open counts as failed, and the channel just initialised is
    // given back so that a later Open starts from a closed one.
    if (!EnableAutoReset()) {
      pcan.Uninitialize(PcanUsbBus1);
      return false;
    }
    CanSleep(500);
    return true;
  }

  bool Restart() override {
    PCANBasicClass &pcan = PcanBasic();
    pcan.Uninitialize(PcanUsbBus1);
    CanSleep(250);
    if (pcan.Initialize(PcanUsbBus1, rate_, 0, 0, 0) != PcanOk)
      return false;
    // A fresh initialisation forgets the automatic reset after bus-off.
    return EnableAutoReset();
  }

  // Both calls run even if the first fails, so a refused reset does not keep the channel claimed.
  // The result is 0 when both succeeded and 1 otherwise.
  int Release() override {
    PCANBasicClass &pcan = PcanBasic();
    const PcanStatus reset = pcan.Reset(PcanUsbBus1);
    const PcanStatus uninit = pcan.Uninitialize(PcanUsbBus1);
    return reset == PcanOk && uninit == PcanOk ? 0 : 1;
  }

  // The length must be 0-8, because the copy into the eight data bytes is not bounded here. With
  // length 0 the data pointer is not read, so it may be null.
  bool Send(int cob, int len, const uint8_t *data) override {
    PcanMsg msg{};
    msg.ID = static_cast<uint32_t>(cob);
    msg.MSGTYPE = PcanMsgStandard;
    msg.LEN = static_cast<uint8_t>(len);
    if (len > 0)
      std::memcpy(msg.DATA, data, static_cast<size_t>(len));
    return PcanBasic().Write(PcanUsbBus1, &msg) == PcanOk;
  }

  // The bus state is read before the message, so the status is brought up to date even when no
  // frame is waiting. The status word is compared as a whole: only PcanOk clears Warning and
  // BusOff, and a value other than the three tested leaves both as they were.
  CanRxResult Receive(CanFrame &frame, CanBusState &status) override {
    PCANBasicClass &pcan = PcanBasic();
    const PcanStatus bus = pcan.GetStatus(PcanUsbBus1);
    if (bus == PcanOk) {
      status.Warning = 0;
      status.BusOff = 0;
    } else if (bus == PcanBusHeavy) {
      status.Warning = 1;
    } else if (bus == PcanBusOff) {
      status.BusOff = 1;
    }
    PcanMsg msg{};
    PcanTimestamp ts{};
    // Only a successful read fills the message: any other result, "nothing
    // waiting" or an error, is no frame.
    if (pcan.Read(PcanUsbBus1, &msg, &ts) != PcanOk)
      return {};
    // Standard data frames and remote requests; 29-bit frames are not taken.
    if ((msg.MSGTYPE & ~PcanMsgRtr) == PcanMsgStandard) {
      // The 32-bit millisecond count and its overflow count are joined and turned into
      // microseconds, then divided down to the 100 us units that the other adapters deliver. For
      // example, millis 5 and micros 250 give 5250 us and a Time of 52. The sum is 64 bits wide so
      // that the multiplication by 1000 does not overflow; the final cast keeps the low 32 bits.
      const uint64_t us =
          (static_cast<uint64_t>(ts.millis_overflow) << 32 | ts.millis) * 1000 + ts.micros;
      frame.Time = static_cast<int32_t>(us / 100);
      frame.CobId = static_cast<int32_t>(msg.ID & 0x7FF);
      frame.Dlc = static_cast<uint8_t>((msg.LEN & CanDlcLengthMask) |
                                       ((msg.MSGTYPE & PcanMsgRtr) ? CanDlcRemote : 0));
      std::memcpy(frame.Data, msg.DATA, sizeof frame.Data);
      return {CanRxKind::Data};
    }
    // Status messages carry no bus frame, so they are reported as an error without a code. Overrun
    // is only ever set in this driver; clearing it is left to the owner of the status.
    if (msg.MSGTYPE == PcanMsgStatus) {
      if (msg.DATA[3] == 2)
        status.Overrun = 1;
      return {CanRxKind::Error, false, 0};
    }
    return {CanRxKind::Other};
  }

private:
  // The parameter is passed by address together with its size, so the variable must be as wide as
  // the library expects, here 32 bits.
  bool EnableAutoReset() {
    uint32_t on = 1;
    return PcanBasic().SetValue(PcanUsbBus1, PcanBusOffAutoReset, &on, sizeof on) == PcanOk;
  }

  uint16_t rate_ = 0x001C;
};

// --- USB-CAN adapter library -------------------------------------------------

class UsbCanDriver final : public CanDriver {
public:
  int Api() const override { return CanApiUsbCan; }

  bool Load() override { return LoadControlCan() == 0; }

  // The loader reports success as 0, but the calls of this library report it as 1, hence the
  // comparisons with 1 here. Once the device is open, each failing step closes it again, so a
  // failed Open holds nothing.
  bool Open(const CanBitTiming &rate, int) override {
    UsbCanLibrary &lib = UsbCanLib;
    if (lib.VCI_OpenDevice(UsbCanDeviceType, 0, 0) != 1)
      return false;
    UsbCanInitConfig config{};
    config.AccCode = 0;
    // With all mask bits set the acceptance code does not matter, and frames of any identifier
    // come through.
    config.AccMask = 0xFFFFFFFF;
    config.Filter = 0;
    config.Timing0 = rate.btr0;
    config.Timing1 = rate.btr1;
    config.Mode = 0;
    if (lib.VCI_InitCAN(UsbCanDeviceType, 0, 0, &config) != 1) {
      lib.VCI_CloseDevice(UsbCanDeviceType, 0);
      return false;
    }
    CanSleep(500);
    if (lib.VCI_StartCAN(UsbCanDeviceType, 0, 0) != 1) {
      lib.VCI_CloseDevice(UsbCanDeviceType, 0);
      return false;
    }
    CanSleep(250);
    return true;
  }

  // A reset and a new start are enough here: the device stays open and the bit timing given to
  // VCI_InitCAN in Open is not sent again.
  bool Restart() override {
    UsbCanLibrary &lib = UsbCanLib;
    if (lib.VCI_ResetCAN(UsbCanDeviceType, 0, 0) != 1)
      return false;
    CanSleep(250);
    return lib.VCI_StartCAN(UsbCanDeviceType, 0, 0) == 1;
  }

  int Release() override {
    UsbCanLib.VCI_ResetCAN(UsbCanDeviceType, 0, 0);
    UsbCanLib.VCI_CloseDevice(UsbCanDeviceType, 0);
    return 0;
  }

  bool Send(int cob, int len, const uint8_t *data) override {
    UsbCanObj obj{};
    obj.ID = static_cast<uint32_t>(cob);
    obj.SendType = 0;
    obj.RemoteFlag = 0;
    obj.ExternFlag = 0;
    obj.DataLen = static_cast<uint8_t>(len);
    if (len > 0)
      std::memcpy(obj.Data, data, static_cast<size_t>(len));
    return UsbCanLib.VCI_Transmit(UsbCanDeviceType, 0, 0, &obj, 1) == 1;
  }

  // A frame takes precedence: the error information is read only when the receive call delivers
  // none. While frames keep arriving, the status is therefore left unchanged. A 29-bit frame is
  // taken from the queue and reported as Other, with the caller's frame untouched.
  CanRxResult Receive(CanFrame &frame, CanBusState &status) override {
    UsbCanObj obj{};
    if (UsbCanLib.VCI_Receive(UsbCanDeviceType, 0, 0, &obj, 1, 0) == 1) {
      if (obj.ExternFlag)
        return {CanRxKind::Other};
      frame.Time = static_cast<int32_t>(obj.TimeStamp);
      frame.CobId = static_cast<int32_t>(obj.ID & 0x7FF);
      frame.Dlc = static_cast<uint8_t>((obj.DataLen & CanDlcLengthMask) |
                                       (obj.RemoteFlag ? CanDlcRemote : 0));
      std::memcpy(frame.Data, obj.Data, sizeof frame.Data);
      return {CanRxKind::Data};
    }
    UsbCanErrInfo info{};
    if (UsbCanLib.VCI_ReadErrInfo(UsbCanDeviceType, 0, 0, &info) == 1) {
      // The first two tests look at single bits, the overrun test at the whole value. ErrCode 0x11
      // sets TxPending and BusOff, 0x40 sets Overrun, but 0x41 sets only TxPending. These flags
      // are set here and not cleared.
      if (info.ErrCode & UsbCanErrTxPending)
        status.TxPending = 1;
      if (info.ErrCode & UsbCanErrBusOff)
        status.BusOff = 1;
      if (info.ErrCode == UsbCanErrOverrun)
        status.Overrun = 1;
    }
    return {};
  }
};

// --- IXXAT VCI 2 and 3 -------------------------------------------------------

constexpr Vci3Guid TinCanClass{
    0x5A56027D, 0x3D41, 0x4A82, {0x98, 0x21, 0xF4, 0xE4, 0x6F, 0xA2, 0x6F, 0x0B}};
constexpr Vci3Guid Ipc320Class{
    0x78B139E9, 0x503A, 0x47A8, {0xB6, 0x71, 0xB2, 0xFC, 0x29, 0x44, 0x47, 0x17}};
constexpr Vci3Guid Usb2CanClass{
    0x853857B3, 0x0B08, 0x454C, {0x93, 0xFB, 0x2D, 0x16, 0x6B, 0x72, 0xA5, 0xAA}};
// Second device class for the Usb2Can board, tried only when the search with the first class finds
// nothing.
constexpr Vci3Guid Usb2CanClassAlt{
    0x2219F6A0, 0x732A, 0x4750, {0xB6, 0x6F, 0x0A, 0xE7, 0x31, 0xFB, 0x40, 0xE1}};

// One driver for both library generations: VciLib.version selects the path in each call, so the
// library must be loaded before any other method is used. Version 3 works with the device, channel
// and control handles, version 2 with a board handle and two queue handles. The two sets are
// separate, and only the one for the loaded version is filled.
class VciDriver final : public CanDriver {
public:
  explicit VciDriver(int board) : board_(board) {}

  int Api() const override { return VciLib.version == 3 ? CanApiVci3 : CanApiVci2; }

  bool Load() override { return LoadVci2() == 0; }

  // "IXXAT VCI3 Selection": the library's own dialog lets the user choose
  // the device, owned by the popup's window. It runs before the adapter lock
  // is taken; Open goes on with the device chosen.
  bool ChooseDevice(void *window) override {
    // Other boards need no choice and pass. The selection board also passes here when version 3 is
    // not loaded; Open2 is what refuses it then.
    if (board_ != CanBoardVci3Selection || VciLib.version != 3)
      return true;
    // The dialog leaves an open device in device_, which Open3 uses as it is. Close3 clears it, so
    // after a Release or a failed line set-up the user has to choose again before the next Open.
    return VciLib.v3.vciDeviceOpenDlg(window, &device_) == 0;
  }

  bool Open(const CanBitTiming &rate, int line) override {
    rate_ = rate;
    return VciLib.version == 3 ? Open3(line) : Open2();
  }

  bool Restart() override {
    if (VciLib.version == 3) {
      const Vci3Library &f = VciLib.v3;
      // Only the control and the channel are closed; the device and its line number stay for
      // OpenLine3. The handles are cleared at once, so if reopening stops half way, a later Close3
      // does not close the old ones a second time.
      f.canControlClose(control_);
      f.canChannelClose(channel_);
      control_ = channel_ = nullptr;
      CanSleep(250);
      const bool ok = OpenLine3(false);
      CanSleep(10);
      return ok;
    }
    const Vci2Library &f = VciLib.v2;
    // Version 2 keeps its board and queue handles across the restart. The results of these calls
    // are not looked at, so this path reports success in every case. Frame times begin again
    // because the time stamp is reset.
    f.VCI_ResetCan(board_hdl_, 0);
    CanSleep(250);
    f.VCI_ResetTimeStamp(board_hdl_);
    f.VCI_StartCan(board_hdl_, 0);
    CanSleep(10);
    return true;
  }

  int Release() override {
    if (VciLib.version == 3) {
      Close3();
      return 0;
    }
    VciLib.v2.VCI_ResetBoard(board_hdl_);
    VciLib.v2.VCI_CancelBoard(board_hdl_);
    return 0;
  }

  bool Send(int cob, int len, const uint8_t *data) override {
    if (VciLib.version == 3) {
      Vci3CanMsg msg{};
      msg.dwTime = 0;
      msg.dwMsgId = static_cast<uint32_t>(cob);
      msg.bType = Vci3MsgData;
      // The low four bits hold the length. The remote and 29-bit flags stay clear, which makes
      // this a standard data frame: length 8 gives flags 0x08.
      msg.bFlags = static_cast<uint8_t>(len & 0x0F);
      if (len > 0)
        std::memcpy(msg.abData, data, static_cast<size_t>(len));
      return VciLib.v3.canChannelPostMessage(channel_, &msg) == 0;
    }
    uint8_t bytes[8] = {};
    if (len > 0)
      std::memcpy(bytes, data, static_cast<size_t>(len));
    return VciLib.v2.VCI_TransmitObj(board_hdl_, txQueue_, static_cast<uint32_t>(cob),
                                     static_cast<uint8_t>(len), bytes) == 1;
  }

  CanRxResult Receive(CanFrame &frame, CanBusState &status) override {
    return VciLib.version == 3 ? Receive3(frame, status) : Receive2(frame, status);
  }

private:
  bool Open3(int line) {
    const Vci3Library &f = VciLib.v3;
    if (board_ == CanBoardVci3Selection) {
      if (!device_)
        return false; // no device chosen
      line_ = static_cast<uint32_t>(line < 0 ? 0 : line);
    } else {
      const Vci3Guid &cls = board_ == CanBoardTinCan   ? TinCanClass
                            : board_ == CanBoardIpc320 ? Ipc320Class
                                                       : Usb2CanClass;
      Vci3Id id{};
      Vci3Result found = f.vciFindDeviceByClass(&cls, 0, &id);
      if (found != 0 && board_ == CanBoardUsb2Can)
        found = f.vciFindDeviceByClass(&Usb2CanClassAlt, 0, &id);
      if (found != 0)
        return false;
      if (f.vciDeviceOpen(&id, &device_) != 0)
        return false;
      line_ = 0;
    }
    if (!OpenLine3(true)) {
      Close3();
      return false;
    }
    return true;
  }

  // Channel and control on line_, from opening to the controller's start;
  // the start waits 250 ms before starting the controller, the restart not.
  bool OpenLine3(bool settle) {
    const Vci3Library &f = VciLib.v3;
    // The chain stops at the first call that does not return 0. Handles opened up to then stay in
    // the members, where Close3 finds them. The controller is started last, after the channel is
    // active and the filter is set, so the first frames have somewhere to go.
    if (f.canChannelOpen(device_, line_, 0, &channel_) != 0 ||
        f.canChannelInitialize(channel_, 1024, 1, 128, 1) != 0 ||
        f.canChannelActivate(channel_, 1) != 0 ||
        f.canControlOpen(device_, line_, &control_) != 0 ||
        f.canControlInitialize(control_, Vci3ModeStdErr, rate_.btr0, rate_.btr1) != 0 ||
        f.canControlSetAccFilter(control_, 0, 0, 0) != 0)
      return false;
    if (settle)
      CanSleep(250);
    return f.canControlStart(control_, 1) == 0;
  }

  // Works for a set-up that stopped at any point, since null handles are skipped. Channel and
  // control go before the device they were opened on, and clearing all three makes a second call
  // do nothing.
  void Close3() {
    const Vci3Library &f = VciLib.v3;
    if (channel_)
      f.canChannelClose(channel_);
    if (control_)
      f.canControlClose(control_);
    if (device_)
      f.vciDeviceClose(device_);
    channel_ = control_ = device_ = nullptr;
  }

  bool Open2() {
    if (board_ == CanBoardVci3Selection)
      return false; // the device choice needs VCI 3
    const Vci2Library &f = VciLib.v2;
    const int type = board_ == CanBoardTinCan ? 3 : board_ == CanBoardIpc320 ? 7 : 15;
    // A negative result means no board. As with version 3, the Usb2Can board gets a second
    // attempt: type 15 first, then 28.
    int32_t handle = f.VCI_PrepareBoard(type, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (handle < 0 && board_ == CanBoardUsb2Can)
      handle = f.VCI_PrepareBoard(28, 0, nullptr, 0, nullptr, nullptr, nullptr);
    if (handle < 0)
      return false;
    board_hdl_ = static_cast<uint16_t>(handle);
    // Negative results are failures here too. The receive queue has to be configured before
    // identifiers are assigned to it, because that call fills in rxQueue_. Any failure from here
    // on ends at VCI_CancelBoard, which gives the prepared board back.
    const bool ok =
        f.VCI_InitCan(board_hdl_, 0, rate_.btr0, rate_.btr1, 0x10) >= 0 &&
        f.VCI_ConfigQueue(board_hdl_, 0, Vci2TxQueue, 50, 0, 0, 23, &txQueue_) >= 0 &&
        f.VCI_ConfigQueue(board_hdl_, 0, Vci2RxQueue, 1000, 0, 0, 100, &rxQueue_) >= 0 &&
        f.VCI_AssignRxQueObj(board_hdl_, rxQueue_, Vci2Accept, 0, 0) >= 0;
    if (ok) {
      CanSleep(250);
      if (f.VCI_ResetTimeStamp(board_hdl_) >= 0 && f.VCI_StartCan(board_hdl_, 0) >= 0)
        return true;
    }
    f.VCI_CancelBoard(board_hdl_);
    return false;
  }

  CanRxResult Receive3(CanFrame &frame, CanBusState &status) {
    const Vci3Library &f = VciLib.v3;
    Vci3LineStatus line{};
    // Every flag is written as 0 or 1 from the current line status, so a condition that has ended
    // clears itself, Overrun included. If the status cannot be read, the previous values stay.
    if (f.canControlGetStatus(control_, &line) == 0) {
      status.BusLoad = line.bBusLoad;
      status.TxPending = (line.dwStatus & Vci3StsTxPending) ? 1 : 0;
      status.Warning = (line.dwStatus & Vci3StsWarning) ? 1 : 0;
      status.BusOff = (line.dwStatus & Vci3StsBusOff) ? 1 : 0;
      status.Overrun = (line.dwStatus & Vci3StsOverrun) ? 1 : 0;
    }
    Vci3CanMsg msg{};
    if (f.canChannelPeekMessage(channel_, &msg) != 0)
      return {};
    // The frame is filled in before the message type is known. For an Error or Other result its
    // contents are therefore not a received data frame, and the caller has to go by the result
    // kind.
    frame.Time = static_cast<int32_t>(msg.dwTime);
    frame.CobId = static_cast<int32_t>(msg.dwMsgId & 0x7FF);
    frame.Dlc = msg.bFlags & CanDlcLengthMask;
    std::memcpy(frame.Data, msg.abData, sizeof frame.Data);
    if (msg.bType == Vci3MsgData) {
      if (msg.bFlags & Vci3FlagExt)
        return {CanRxKind::Other};
      if (msg.bFlags & Vci3FlagRtr)
        frame.Dlc |= CanDlcRemote;
      return {CanRxKind::Data};
    }
    if (msg.bType == Vci3MsgError)
      return {CanRxKind::Error, true, Vci3ErrorCode(msg.abData[0])};
    return {CanRxKind::Other};
  }

  CanRxResult Receive2(CanFrame &frame, CanBusState &status) {
    const Vci2Library &f = VciLib.v2;
    // The status call is optional in this library: without the entry point the frames are still
    // read, and only TxPending, Warning, BusOff and BusLoad are not updated.
    if (f.VCI_ReadCanStatus) {
      Vci2CanSts sts{};
      if (f.VCI_ReadCanStatus(board_hdl_, 0, &sts) >= 0) {
        status.TxPending = (sts.sts & 0x08) ? 1 : 0;
        status.Warning = (sts.sts & 0x40) ? 1 : 0;
        status.BusOff = (sts.sts & 0x80) ? 1 : 0;
        status.BusLoad = sts.bus_load;
      }
    }
    // The version 2 status read above does not supply Overrun; it comes from received objects, so
    // it is held for a while and then dropped. An overrun noted at 5000 ms is still shown at 6000
    // and is cleared by the first call from 6001 on. Each further overrun restarts the time.
    if (status.Overrun && LinkMillis() - overrunMs_ > 1000)
      status.Overrun = 0;
    Vci2CanObj obj{};
    if (f.VCI_ReadQueObj(board_hdl_, rxQueue_, 1, &obj) <= 0)
      return {};
    frame.Time = static_cast<int32_t>(obj.time_stamp);
    frame.CobId = static_cast<int32_t>(obj.id & 0x7FF);
    frame.Dlc = obj.len_rtr & (CanDlcLengthMask | CanDlcRemote);
    std::memcpy(frame.Data, obj.a_data, sizeof frame.Data);
    frame.Status = obj.sts;
    // 0x80: frames were lost before this one, which is itself a data frame.
    if (obj.sts == 0x80) {
      status.Overrun = 1;
      overrunMs_ = LinkMillis();
    } else if (obj.sts != 0) {
      // An error object hands its code over in the result, and the frame's Status goes back to 0.
      // A data frame after an overrun, by contrast, keeps 0x80 in Status.
      const uint8_t code = obj.sts;
      frame.Status = 0;
      return {CanRxKind::Error, true, code};
    }
    return {CanRxKind::Data};
  }

  int board_;
  CanBitTiming rate_{};
  // VCI 3
  Vci3Handle device_ = nullptr, channel_ = nullptr, control_ = nullptr;
  uint32_t line_ = 0;
  // VCI 2
  uint16_t board_hdl_ = 0, txQueue_ = 0, rxQueue_ = 0;
  int64_t overrunMs_ = 0;
};

} // namespace

// Turns the version 3 error kind into a one-byte code like the one version 2 delivers in its sts
// byte. Bit 0x20 is set in each, so the code is never 0: kind 1 gives 0xA0, kind 3 gives 0x39, and
// an unlisted kind such as 5 gives 0xE0.
uint8_t Vci3ErrorCode(uint8_t kind) {
  switch (kind) {
  case 1:
    return 0x20 | 0x80; // stuff
  case 2:
    return 0x20 | 0x40; // form
  case 3:
    return 0x20 | 0x19; // acknowledge
  case 4:
    return 0x20 | 0x00; // bit
  case 6:
    return 0x20 | 0x08; // CRC
  default:
    return 0x20 | 0xC0;
  }
}

std::unique_ptr<CanDriver> MakePcanDriver() { return std::make_unique<PcanDriver>(); }
std::unique_ptr<CanDriver> MakeUsbCanDriver() { return std::make_unique<UsbCanDriver>(); }
std::unique_ptr<CanDriver> MakeVciDriver(int board) { return std::make_unique<VciDriver>(board); }

// Only creates the driver; loading the library and opening the adapter are separate calls. The
// four VCI boards share one class and differ by the board number passed on. An unknown number
// gives a null pointer, which the caller must check for.
std::unique_ptr<CanDriver> MakeBuiltinCanDriver(int board) {
  switch (board) {
  case CanBoardUsbCan:
    return MakeUsbCanDriver();
  case CanBoardTinCan:
  case CanBoardIpc320:
  case CanBoardUsb2Can:
  case CanBoardVci3Selection:
    return MakeVciDriver(board);
  case CanBoardPcanUsb:
    return MakePcanDriver();
  case CanBoardSocketCan:
    return MakeSocketCanDriver();
  default:
    return nullptr;
  }
}

} // namespace tavrin
