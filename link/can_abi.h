#pragma once
// Call signatures and records that the CAN adapter libraries exchange with the
// link, written from the libraries' published API descriptions (Linux
// builds: 32-bit DWORD/UINT, C calling convention). Header only: the test
// stand-ins of the libraries include it too.

#include <cstdint>

namespace tavrin::canabi {

// --- PCAN-Basic -------------------------------------------------------------
using PcanHandle = uint16_t;
using PcanStatus = uint32_t;
using PcanBaudrate = uint16_t;
using PcanType = uint8_t;
using PcanParameter = uint8_t;

constexpr PcanHandle PcanUsbBus1 = 0x51; // first PCAN-USB channel
constexpr PcanStatus PcanOk = 0x00000;
constexpr PcanStatus PcanBusHeavy = 0x00008; // error warning
constexpr PcanStatus PcanBusOff = 0x00010;
constexpr PcanStatus PcanQRcvEmpty = 0x00020; // no frame waiting
constexpr PcanStatus PcanQOverrun = 0x00040;
constexpr PcanStatus PcanIllOperation = 0x08000;
constexpr PcanStatus PcanNotLoaded = 0x10000; // the wrapper: library not loaded
constexpr PcanParameter PcanApiVersion = 5;
constexpr PcanParameter PcanBusOffAutoReset = 7;
constexpr uint8_t PcanMsgStandard = 0x00;
constexpr uint8_t PcanMsgRtr = 0x01;
constexpr uint8_t PcanMsgExtended = 0x02;
constexpr uint8_t PcanMsgStatus = 0x80;

struct PcanMsg {
  uint32_t ID;
  uint8_t MSGTYPE;
  uint8_t LEN;
  uint8_t DATA[8];
};
static_assert(sizeof(PcanMsg) == 16);

struct PcanTimestamp {
  uint32_t millis;
  uint16_t millis_overflow;
  uint16_t micros;
};
static_assert(sizeof(PcanTimestamp) == 8);

extern "C" {
using PcanInitializeFn = PcanStatus (*)(PcanHandle, PcanBaudrate, PcanType, uint32_t, uint16_t);
using PcanChannelFn = PcanStatus (*)(PcanHandle);
using PcanReadFn = PcanStatus (*)(PcanHandle, PcanMsg *, PcanTimestamp *);
using PcanWriteFn = PcanStatus (*)(PcanHandle, PcanMsg *);
using PcanValueFn = PcanStatus (*)(PcanHandle, PcanParameter, void *, uint32_t);
// Entry points resolved but not called: only their presence matters.
using PcanAnyFn = void (*)();
}

// --- USB-CAN adapter library --------------------------------------------------
constexpr uint32_t UsbCanDeviceType = 3;
constexpr uint32_t UsbCanErrTxPending = 0x01; // ErrCode bits
constexpr uint32_t UsbCanErrBusOff = 0x10;
constexpr uint32_t UsbCanErrOverrun = 0x40; // exactly this value

struct UsbCanInitConfig {
  uint32_t AccCode;
  uint32_t AccMask;
  uint32_t Reserved;
  uint8_t Filter;
  uint8_t Timing0;
  uint8_t Timing1;
  uint8_t Mode;
};
static_assert(sizeof(UsbCanInitConfig) == 16);

struct UsbCanObj {
  uint32_t ID;
  uint32_t TimeStamp; // 100 us units
  uint8_t TimeFlag;
  uint8_t SendType;
  uint8_t RemoteFlag;
  uint8_t ExternFlag;
  uint8_t DataLen;
  uint8_t Data[8];
  uint8_t Reserved[3];
};
static_assert(sizeof(UsbCanObj) == 24);

struct UsbCanErrInfo {
  uint32_t ErrCode;
  uint8_t Passive_ErrData[3];
  int8_t ArLost_ErrData;
};
static_assert(sizeof(UsbCanErrInfo) == 8);

extern "C" {
using UsbCanDevFn = uint32_t (*)(uint32_t, uint32_t, uint32_t); // open/start/reset
using UsbCanCloseFn = uint32_t (*)(uint32_t, uint32_t);
using UsbCanInitFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, UsbCanInitConfig *);
using UsbCanErrInfoFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, UsbCanErrInfo *);
using UsbCanTransmitFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, UsbCanObj *, uint32_t);
using UsbCanReceiveFn = uint32_t (*)(uint32_t, uint32_t, uint32_t, UsbCanObj *, uint32_t, int32_t);
using UsbCanAnyFn = void (*)();
}

// --- IXXAT VCI version 2 ------------------------------------------------------
constexpr uint8_t Vci2TxQueue = 0;
constexpr uint8_t Vci2RxQueue = 1;
constexpr uint8_t Vci2Accept = 1;

#pragma pack(push, 1)
struct Vci2CanObj {
  uint32_t time_stamp; // 100 us units with the queue set-up used
  uint32_t id;
  uint8_t len_rtr; // bits 0-3 length, bit 4 remote request
  uint8_t a_data[8];
  uint8_t sts; // 0 data, 0x80 overrun, other: error code
};
#pragma pack(pop)
static_assert(sizeof(Vci2CanObj) == 18);

struct Vci2CanSts {
  uint8_t sts;      // 0x08 tx pending, 0x40 warning, 0x80 bus off
  uint8_t bus_load; // percent
  uint16_t reserved;
};

extern "C" {
using Vci2PrepareBoardFn = int32_t (*)(int32_t, uint16_t, char *, uint8_t, void *, void *, void *);
using Vci2BoardFn = int32_t (*)(uint16_t);        // ResetBoard, CancelBoard, ResetTimeStamp
using Vci2CanFn = int32_t (*)(uint16_t, uint8_t); // StartCan, ResetCan
using Vci2InitCanFn = int32_t (*)(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t);
using Vci2ConfigQueueFn = int32_t (*)(uint16_t, uint8_t, uint8_t, uint16_t, uint16_t, uint16_t,
                                      uint16_t, uint16_t *);
using Vci2AssignRxQueObjFn = int32_t (*)(uint16_t, uint16_t, uint8_t, uint32_t, uint32_t);
using Vci2TransmitObjFn = int32_t (*)(uint16_t, uint16_t, uint32_t, uint8_t, uint8_t *);
using Vci2ReadQueObjFn = int32_t (*)(uint16_t, uint16_t, uint16_t, Vci2CanObj *);
using Vci2ReadCanStatusFn = int32_t (*)(uint16_t, uint8_t, Vci2CanSts *);
using Vci2AnyFn = void (*)();
}

// --- IXXAT VCI version 3 ------------------------------------------------------
using Vci3Result = int32_t; // 0 success
using Vci3Handle = void *;
constexpr Vci3Result Vci3NotLoaded = static_cast<Vci3Result>(0x80004022u);

struct Vci3Guid {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
struct Vci3Id {
  uint64_t value; // locally unique device id
};

constexpr uint8_t Vci3MsgData = 0;
constexpr uint8_t Vci3MsgError = 2;
constexpr uint8_t Vci3FlagRtr = 0x40;
constexpr uint8_t Vci3FlagExt = 0x80;
constexpr uint8_t Vci3ModeStdErr = 0x05; // standard frames and error frames
constexpr uint32_t Vci3StsTxPending = 0x01;
constexpr uint32_t Vci3StsOverrun = 0x02;
constexpr uint32_t Vci3StsWarning = 0x04;
constexpr uint32_t Vci3StsBusOff = 0x08;

struct Vci3CanMsg {
  uint32_t dwTime;
  uint32_t dwMsgId;
  uint8_t bType;
  uint8_t bReserved;
  uint8_t bFlags; // bits 0-3 length, 0x40 remote request, 0x80 29-bit id
  uint8_t bAccept;
  uint8_t abData[8];
};
static_assert(sizeof(Vci3CanMsg) == 20);

struct Vci3LineStatus {
  uint8_t bOpMode;
  uint8_t bBtReg0;
  uint8_t bBtReg1;
  uint8_t bBusLoad;
  uint32_t dwStatus;
};

extern "C" {
using Vci3InitializeFn = Vci3Result (*)();
using Vci3GetVersionFn = Vci3Result (*)(uint32_t *, uint32_t *);
using Vci3FindDeviceByClassFn = Vci3Result (*)(const Vci3Guid *, uint32_t, Vci3Id *);
using Vci3DeviceOpenFn = Vci3Result (*)(const Vci3Id *, Vci3Handle *);
using Vci3DeviceOpenDlgFn = Vci3Result (*)(void *, Vci3Handle *);
using Vci3CloseFn = Vci3Result (*)(Vci3Handle);
using Vci3ChannelOpenFn = Vci3Result (*)(Vci3Handle, uint32_t, int32_t, Vci3Handle *);
using Vci3ChannelInitializeFn = Vci3Result (*)(Vci3Handle, uint16_t, uint16_t, uint16_t, uint16_t);
using Vci3BoolFn = Vci3Result (*)(Vci3Handle, int32_t); // ChannelActivate, ControlStart
using Vci3ControlOpenFn = Vci3Result (*)(Vci3Handle, uint32_t, Vci3Handle *);
using Vci3ControlInitializeFn = Vci3Result (*)(Vci3Handle, uint8_t, uint8_t, uint8_t);
using Vci3SetAccFilterFn = Vci3Result (*)(Vci3Handle, int32_t, uint32_t, uint32_t);
using Vci3GetStatusFn = Vci3Result (*)(Vci3Handle, Vci3LineStatus *);
using Vci3MessageFn = Vci3Result (*)(Vci3Handle, Vci3CanMsg *); // Peek, Post
using Vci3AnyFn = void (*)();
}

} // namespace tavrin::canabi
