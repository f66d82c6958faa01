#pragma once
// CAN adapter libraries, loaded at run time by file name on the first CAN
// start that needs them and kept loaded for the rest of the run.
//
//   library                 file                Config.CanBoard   CanApi
//   USB-CAN adapter         libcontrolcan.so    0                 4
//   IXXAT VCI version 2     libvci11un6.so      1-3               0
//   IXXAT VCI version 3     libvcinpl.so        1-4               2  (when v2 is missing)
//   PCAN-Basic              libpcanbasic.so     5                 3
//
// Libraries are looked up by bare file name with the normal dynamic-loader
// search; when TAVRIN_CAN_LIB_PATH names an absolute folder, only that folder
// is searched (the tests point it at their stand-in libraries).

#include "link/can_abi.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace tavrin {

// CanApi codes: which library the running CAN connection uses (-1 none yet).
enum CanApiCode : int32_t {
  CanApiNone = -1,
  CanApiVci2 = 0,
  CanApiVci3 = 2,
  CanApiPcan = 3,
  CanApiUsbCan = 4,
  CanApiSocketCan = 5, // kernel CAN sockets, no library
};
extern std::atomic<int32_t> CanApi;

// CanApiVersion: version texts shown beside the adapter.
enum CanApiVersionIndex { CanVersionVci3 = 0, CanVersionPcan = 1, CanVersionUsbCan = 2 };
std::string CanApiVersion(int index);
void SetCanApiVersion(int index, const std::string &text);

extern const char *const UsbCanLibFile; // "libcontrolcan.so"
extern const char *const Vci2LibFile;   // "libvci11un6.so"
extern const char *const Vci3LibFile;   // "libvcinpl.so"
extern const char *const PcanLibFile;   // "libpcanbasic.so"
constexpr const char *CanLibPathEnv = "TAVRIN_CAN_LIB_PATH";

// Where message boxes of the adapter layer go (caption, text). The GUI
// installs a sink that shows an error box without owner window; until then
// the messages go to standard error.
using CanMessageSink = std::function<void(const std::string &caption, const std::string &text)>;
void SetCanMessageSink(CanMessageSink sink);
void CanShowMessage(const std::string &caption, const std::string &text);

// Opens a library file as described above; nullptr when it cannot be loaded.
void *CanLoadLibrary(const char *fileName);

// --- USB-CAN adapter library -------------------------------------------------
struct UsbCanLibrary {
  void *handle = nullptr;
  bool loaded = false;
  canabi::UsbCanDevFn VCI_OpenDevice = nullptr;
  canabi::UsbCanCloseFn VCI_CloseDevice = nullptr;
  canabi::UsbCanInitFn VCI_InitCAN = nullptr;
  canabi::UsbCanAnyFn VCI_ReadBoardInfo = nullptr;
  canabi::UsbCanErrInfoFn VCI_ReadErrInfo = nullptr;
  canabi::UsbCanAnyFn VCI_ReadCANStatus = nullptr;
  canabi::UsbCanAnyFn VCI_GetReference = nullptr;
  canabi::UsbCanAnyFn VCI_SetReference = nullptr;
  canabi::UsbCanAnyFn VCI_GetReceiveNum = nullptr;
  canabi::UsbCanAnyFn VCI_ClearBuffer = nullptr;
  canabi::UsbCanDevFn VCI_StartCAN = nullptr;
  canabi::UsbCanDevFn VCI_ResetCAN = nullptr;
  canabi::UsbCanTransmitFn VCI_Transmit = nullptr;
  canabi::UsbCanReceiveFn VCI_Receive = nullptr;
  // The entry points that the link calls are all resolved.
  bool Callable() const;
};
extern UsbCanLibrary UsbCanLib;
// 0 success, non-zero failure (library missing, or an entry point that the
// link calls is missing).
int LoadControlCan();

// --- IXXAT VCI version 2 ------------------------------------------------------
struct Vci2Library {
  canabi::Vci2BoardFn VCI_ResetBoard = nullptr;
  canabi::Vci2BoardFn VCI_ResetTimeStamp = nullptr;
  canabi::Vci2BoardFn VCI_CancelBoard = nullptr;
  canabi::Vci2CanFn VCI_ResetCan = nullptr;
  canabi::Vci2PrepareBoardFn VCI_PrepareBoard = nullptr;
  canabi::Vci2InitCanFn VCI_InitCan = nullptr;
  canabi::Vci2ConfigQueueFn VCI_ConfigQueue = nullptr;
  canabi::Vci2AssignRxQueObjFn VCI_AssignRxQueObj = nullptr;
  canabi::Vci2CanFn VCI_StartCan = nullptr;
  canabi::Vci2TransmitObjFn VCI_TransmitObj = nullptr;
  canabi::Vci2ReadQueObjFn VCI_ReadQueObj = nullptr;
  canabi::Vci2AnyFn VCI_RequestObj = nullptr;
  canabi::Vci2ReadCanStatusFn VCI_ReadCanStatus = nullptr; // optional
};

// --- IXXAT VCI version 3 ------------------------------------------------------
struct Vci3Library {
  // vciInitialize ... vciCharToGuid
  canabi::Vci3InitializeFn vciInitialize = nullptr;
  canabi::Vci3AnyFn vciFormatError = nullptr, vciDisplayError = nullptr;
  canabi::Vci3GetVersionFn vciGetVersion = nullptr;
  canabi::Vci3AnyFn vciLuidToChar = nullptr, vciCharToLuid = nullptr, vciGuidToChar = nullptr,
                    vciCharToGuid = nullptr;
  // device manager
  canabi::Vci3AnyFn vciEnumDeviceOpen = nullptr, vciEnumDeviceClose = nullptr,
                    vciEnumDeviceNext = nullptr, vciEnumDeviceReset = nullptr,
                    vciEnumDeviceWaitEvent = nullptr, vciFindDeviceByHwid = nullptr;
  canabi::Vci3FindDeviceByClassFn vciFindDeviceByClass = nullptr;
  canabi::Vci3AnyFn vciSelectDeviceDlg = nullptr;
  // device
  canabi::Vci3DeviceOpenFn vciDeviceOpen = nullptr;
  canabi::Vci3DeviceOpenDlgFn vciDeviceOpenDlg = nullptr;
  canabi::Vci3CloseFn vciDeviceClose = nullptr;
  canabi::Vci3AnyFn vciDeviceGetInfo = nullptr, vciDeviceGetCaps = nullptr;
  // CAN control
  canabi::Vci3ControlOpenFn canControlOpen = nullptr;
  canabi::Vci3CloseFn canControlClose = nullptr;
  canabi::Vci3AnyFn canControlGetCaps = nullptr;
  canabi::Vci3GetStatusFn canControlGetStatus = nullptr;
  canabi::Vci3AnyFn canControlDetectBitrate = nullptr;
  canabi::Vci3ControlInitializeFn canControlInitialize = nullptr;
  canabi::Vci3CloseFn canControlReset = nullptr;
  canabi::Vci3BoolFn canControlStart = nullptr;
  canabi::Vci3SetAccFilterFn canControlSetAccFilter = nullptr;
  canabi::Vci3AnyFn canControlAddFilterIds = nullptr, canControlRemFilterIds = nullptr;
  // CAN channel
  canabi::Vci3ChannelOpenFn canChannelOpen = nullptr;
  canabi::Vci3CloseFn canChannelClose = nullptr;
  canabi::Vci3AnyFn canChannelGetCaps = nullptr, canChannelGetStatus = nullptr;
  canabi::Vci3ChannelInitializeFn canChannelInitialize = nullptr;
  canabi::Vci3BoolFn canChannelActivate = nullptr;
  canabi::Vci3MessageFn canChannelPeekMessage = nullptr;
  canabi::Vci3MessageFn canChannelPostMessage = nullptr;
  canabi::Vci3AnyFn canChannelWaitRxEvent = nullptr, canChannelWaitTxEvent = nullptr,
                    canChannelReadMessage = nullptr, canChannelSendMessage = nullptr;
};

struct VciLibrary {
  void *handle = nullptr;    // the VCI 2 library
  void *nplHandle = nullptr; // the VCI 3 library
  int nplOpenCount = 0;
  bool loaded = false;
  int version = 0; // 2 or 3 once chosen
  Vci2Library v2;
  Vci3Library v3;
};
extern VciLibrary VciLib;

// 0 success (an IXXAT library is loaded; VciLib.version tells which),
// non-zero failure.
int LoadVci2();
// Opens the VCI 3 library: 0, the system's error when the library or an entry
// point is missing, else the first non-zero result of its calls.
int VciNplOpen();
// The five entry-point groups of VCI 3: 0, the system's error for a missing
// entry point, or 0x80004022 when the library is not loaded.
int VciNplLoadVciFuncs();
int VciNplLoadDevMgrFuncs();
int VciNplLoadDeviceFuncs();
int VciNplLoadCanControlFuncs();
int VciNplLoadCanChannelFuncs();

// --- PCAN-Basic ---------------------------------------------------------------
class PCANBasicClass {
public:
  // Loads the library and resolves its 13 entry points; failures are shown
  // through the message sink and leave the wrapper not loaded.
  PCANBasicClass();
  ~PCANBasicClass();
  PCANBasicClass(const PCANBasicClass &) = delete;
  PCANBasicClass &operator=(const PCANBasicClass &) = delete;

  bool Loaded() const { return loaded_; }

  // Each forwards to the library; 0x10000 when it is not loaded.
  canabi::PcanStatus Initialize(canabi::PcanHandle channel, canabi::PcanBaudrate btr0btr1,
                                canabi::PcanType hwType = 0, uint32_t ioPort = 0,
                                uint16_t interrupt = 0);
  canabi::PcanStatus Uninitialize(canabi::PcanHandle channel);
  canabi::PcanStatus Reset(canabi::PcanHandle channel);
  canabi::PcanStatus GetStatus(canabi::PcanHandle channel);
  canabi::PcanStatus Read(canabi::PcanHandle channel, canabi::PcanMsg *message,
                          canabi::PcanTimestamp *timestamp);
  canabi::PcanStatus Write(canabi::PcanHandle channel, canabi::PcanMsg *message);
  canabi::PcanStatus GetValue(canabi::PcanHandle channel, canabi::PcanParameter parameter,
                              void *buffer, uint32_t length);
  canabi::PcanStatus SetValue(canabi::PcanHandle channel, canabi::PcanParameter parameter,
                              void *buffer, uint32_t length);

private:
  void Clear();

  void *handle_ = nullptr;
  bool loaded_ = false;
  canabi::PcanAnyFn initializeFD_ = nullptr;
  canabi::PcanInitializeFn initialize_ = nullptr;
  canabi::PcanChannelFn uninitialize_ = nullptr;
  canabi::PcanChannelFn reset_ = nullptr;
  canabi::PcanChannelFn getStatus_ = nullptr;
  canabi::PcanReadFn read_ = nullptr;
  canabi::PcanAnyFn readFD_ = nullptr;
  canabi::PcanWriteFn write_ = nullptr;
  canabi::PcanAnyFn writeFD_ = nullptr;
  canabi::PcanAnyFn filterMessages_ = nullptr;
  canabi::PcanValueFn getValue_ = nullptr;
  canabi::PcanValueFn setValue_ = nullptr;
  canabi::PcanAnyFn getErrorText_ = nullptr;
};
// The wrapper created by the first start of a PEAK adapter, kept for the run.
PCANBasicClass &PcanBasic();

// Releases every library and forgets every choice (CanApi, the IXXAT version,
// the PCAN-Basic wrapper, the version texts). Only tests call it: the program
// keeps its libraries until it ends.
void UnloadCanLibraries();

} // namespace tavrin
