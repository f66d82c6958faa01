/*
 * Loads the vendor CAN adapter libraries at run time and keeps their entry points in shared tables
 * that code elsewhere calls through. A loader opens a shared object, looks up its functions by
 * name and keeps the library only when the required ones are found. PCAN-Basic differs: a class
 * object owns the library, and its methods return a "not loaded" status when loading failed. The
 * library tables have no lock, so loading and unloading must not overlap with each other or with
 * calls through them. The version texts and the message sink each have their own lock.
 */
#include "link/can_libs.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <mutex>

namespace tavrin {

// Atomic, so another thread may read the code while a start sets it; UnloadCanLibraries puts it
// back to CanApiNone.
std::atomic<int32_t> CanApi{CanApiNone};

// Bare file names without a slash, so dlopen searches the system's library path unless
// CanLoadLibrary puts a folder in front.
const char *const UsbCanLibFile = "libcontrolcan.so";
const char *const Vci2LibFile = "libvci11un6.so";
const char *const Vci3LibFile = "libvcinpl.so";
const char *const PcanLibFile = "libpcanbasic.so";

// A table is usable once its loaded flag is set. For VciLib, the version field then tells which
// half is filled: 2 for v2, 3 for v3.
UsbCanLibrary UsbCanLib;
VciLibrary VciLib;

namespace {

// Results of the loaders for a missing file or entry point (the values a
// Windows loader reports for the same failures).
constexpr int LibFileMissing = 126;
constexpr int LibEntryMissing = 127;

// Guards g_versions, whose slots 0-2 are indexed by the CanVersion constants; the loaders write
// them and CanApiVersion hands out copies.
std::mutex g_versionLock;
std::string g_versions[3];

std::mutex g_sinkLock;
CanMessageSink g_sink;

// Created by the first PcanBasic() call and destroyed by UnloadCanLibraries.
std::unique_ptr<PCANBasicClass> g_pcan;

// Always writes fn, so a failed lookup leaves null and not an old address. The handle test
// matters: with glibc a null handle means RTLD_DEFAULT, and dlsym would then search the libraries
// already loaded in the process and could return a function of the same name from a different one.
template <typename Fn> bool Resolve(void *handle, const char *name, Fn &fn) {
  fn = handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
  return fn != nullptr;
}

} // namespace

std::string CanApiVersion(int index) {
  if (index < 0 || index > 2)
    return {};
  std::lock_guard<std::mutex> lock(g_versionLock);
  return g_versions[index];
}

void SetCanApiVersion(int index, const std::string &text) {
  if (index < 0 || index > 2)
    return;
  std::lock_guard<std::mutex> lock(g_versionLock);
  g_versions[index] = text;
}

void SetCanMessageSink(CanMessageSink sink) {
  std::lock_guard<std::mutex> lock(g_sinkLock);
  g_sink = std::move(sink);
}

// The sink is copied under the lock and called after it is released. A sink may show a box that
// runs for a long time, and one that called SetCanMessageSink or this function again would
// otherwise deadlock on the non-recursive mutex.
void CanShowMessage(const std::string &caption, const std::string &text) {
  CanMessageSink sink;
  {
    std::lock_guard<std::mutex> lock(g_sinkLock);
    sink = g_sink;
  }
  if (sink)
    sink(caption, text);
  else
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

// Returns null on failure. With the folder set to "/opt/can", PCAN-Basic is opened as
// "/opt/can/libpcanbasic.so", and a file missing there is a failure: the normal search is not
// tried afterwards.
void *CanLoadLibrary(const char *fileName) {
  // Only an absolute folder replaces the normal search: a relative one would
  // load code from wherever the program was started.
  const char *dir = std::getenv(CanLibPathEnv);
  if (dir && dir[0] == '/') {
    std::string path = std::string(dir) + "/" + fileName;
    // RTLD_NOW makes a library with unresolved functions fail here and not at a later call.
    // RTLD_LOCAL keeps its symbols from satisfying references of libraries loaded after it.
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  return dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
}

// --- USB-CAN -----------------------------------------------------------------

bool UsbCanLibrary::Callable() const {
  // Six of the fourteen entry points that LoadControlCan looks up are not required here, among
  // them VCI_ReadBoardInfo and VCI_ClearBuffer. They can be null in a loaded library, so test them
  // before a call.
  return VCI_OpenDevice && VCI_CloseDevice && VCI_InitCAN && VCI_ReadErrInfo && VCI_StartCAN &&
         VCI_ResetCAN && VCI_Transmit && VCI_Receive;
}

// Returns 0 when the library is ready, 126 when it cannot be opened and 127 when a required entry
// point is missing. Once loaded, further calls return 0 at once.
int LoadControlCan() {
  UsbCanLibrary &lib = UsbCanLib;
  if (lib.loaded)
    return 0;
  lib.handle = CanLoadLibrary(UsbCanLibFile);
  if (!lib.handle)
    return LibFileMissing;
  // The library has no version call of its own: its file name stands for it.
  SetCanApiVersion(CanVersionUsbCan, UsbCanLibFile);
  // The single results are ignored on purpose: Callable() judges the required pointers together
  // after the last lookup.
  Resolve(lib.handle, "VCI_OpenDevice", lib.VCI_OpenDevice);
  Resolve(lib.handle, "VCI_CloseDevice", lib.VCI_CloseDevice);
  Resolve(lib.handle, "VCI_InitCAN", lib.VCI_InitCAN);
  Resolve(lib.handle, "VCI_ReadBoardInfo", lib.VCI_ReadBoardInfo);
  Resolve(lib.handle, "VCI_ReadErrInfo", lib.VCI_ReadErrInfo);
  Resolve(lib.handle, "VCI_ReadCANStatus", lib.VCI_ReadCANStatus);
  Resolve(lib.handle, "VCI_GetReference", lib.VCI_GetReference);
  Resolve(lib.handle, "VCI_SetReference", lib.VCI_SetReference);
  Resolve(lib.handle, "VCI_GetReceiveNum", lib.VCI_GetReceiveNum);
  Resolve(lib.handle, "VCI_ClearBuffer", lib.VCI_ClearBuffer);
  Resolve(lib.handle, "VCI_StartCAN", lib.VCI_StartCAN);
  Resolve(lib.handle, "VCI_ResetCAN", lib.VCI_ResetCAN);
  Resolve(lib.handle, "VCI_Transmit", lib.VCI_Transmit);
  Resolve(lib.handle, "VCI_Receive", lib.VCI_Receive);
  // The entry points that the link calls must exist: a missing one would be a
  // call through a null address. Such a library is not kept.
  if (!lib.Callable()) {
    // Close before the reset, because the reset also wipes the handle.
    dlclose(lib.handle);
    lib = UsbCanLibrary{};
    return LibEntryMissing;
  }
  lib.loaded = true;
  return 0;
}

// --- IXXAT VCI ---------------------------------------------------------------

int VciNplOpen() {
  // The library is loaded and initialised by the first open only; later opens just raise the
  // count. Besides 126 and 127, the result can be an error code of the VCI library itself, passed
  // on unchanged.
  VciLibrary &lib = VciLib;
  if (lib.nplOpenCount > 0) {
    ++lib.nplOpenCount;
    return 0;
  }
  lib.nplHandle = CanLoadLibrary(Vci3LibFile);
  if (!lib.nplHandle)
    return LibFileMissing;
  Vci3Library &f = lib.v3;
  int result = 0;
  // Just the two functions needed at this point are looked up; the group loaders below fetch the
  // rest of the table.
  if (!Resolve(lib.nplHandle, "vciInitialize", f.vciInitialize) ||
      !Resolve(lib.nplHandle, "vciGetVersion", f.vciGetVersion)) {
    result = LibEntryMissing;
  } else {
    // Initialise comes before the version query, and each step runs only if the one before it
    // returned 0. A reported major 3 and minor 5 are stored as "3.5".
    result = f.vciInitialize();
    uint32_t major = 0, minor = 0;
    if (result == 0)
      result = f.vciGetVersion(&major, &minor);
    if (result == 0)
      SetCanApiVersion(CanVersionVci3, std::to_string(major) + "." + std::to_string(minor));
  }
  if (result != 0) {
    dlclose(lib.nplHandle);
    lib.nplHandle = nullptr;
    f = Vci3Library{};
    return result;
  }
  // The count becomes 1 only after full success, so a failed open is tried again from the start by
  // the next call.
  lib.nplOpenCount = 1;
  return 0;
}

// These are macros because they must return from the enclosing loader and declare its locals f and
// h.
#define VCI3_GROUP_BEGIN                                                                           \
  VciLibrary &lib = VciLib;                                                                        \
  if (!lib.nplHandle)                                                                              \
    return canabi::Vci3NotLoaded;                                                                  \
  Vci3Library &f = lib.v3;                                                                         \
  void *h = lib.nplHandle;
// One name serves as both the exported symbol and the Vci3Library member, so the two must be
// spelled identically.
#define VCI3_RESOLVE(name)                                                                         \
  if (!Resolve(h, #name, f.name))                                                                  \
    return LibEntryMissing;

// Each group loader needs a successful VciNplOpen first and otherwise returns Vci3NotLoaded. It
// stops at the first missing name with 127, leaving the pointers found so far in place; LoadVci2
// clears them through CloseVci3.
int VciNplLoadVciFuncs() {
  VCI3_GROUP_BEGIN
  VCI3_RESOLVE(vciInitialize)
  VCI3_RESOLVE(vciFormatError)
  VCI3_RESOLVE(vciDisplayError)
  VCI3_RESOLVE(vciGetVersion)
  VCI3_RESOLVE(vciLuidToChar)
  VCI3_RESOLVE(vciCharToLuid)
  VCI3_RESOLVE(vciGuidToChar)
  VCI3_RESOLVE(vciCharToGuid)
  return 0;
}

int VciNplLoadDevMgrFuncs() {
  VCI3_GROUP_BEGIN
  VCI3_RESOLVE(vciEnumDeviceOpen)
  VCI3_RESOLVE(vciEnumDeviceClose)
  VCI3_RESOLVE(vciEnumDeviceNext)
  VCI3_RESOLVE(vciEnumDeviceReset)
  VCI3_RESOLVE(vciEnumDeviceWaitEvent)
  VCI3_RESOLVE(vciFindDeviceByHwid)
  VCI3_RESOLVE(vciFindDeviceByClass)
  VCI3_RESOLVE(vciSelectDeviceDlg)
  return 0;
}

int VciNplLoadDeviceFuncs() {
  VCI3_GROUP_BEGIN
  VCI3_RESOLVE(vciDeviceOpen)
  VCI3_RESOLVE(vciDeviceOpenDlg)
  VCI3_RESOLVE(vciDeviceClose)
  VCI3_RESOLVE(vciDeviceGetInfo)
  VCI3_RESOLVE(vciDeviceGetCaps)
  return 0;
}

int VciNplLoadCanControlFuncs() {
  VCI3_GROUP_BEGIN
  VCI3_RESOLVE(canControlOpen)
  VCI3_RESOLVE(canControlClose)
  VCI3_RESOLVE(canControlGetCaps)
  VCI3_RESOLVE(canControlGetStatus)
  VCI3_RESOLVE(canControlDetectBitrate)
  VCI3_RESOLVE(canControlInitialize)
  VCI3_RESOLVE(canControlReset)
  VCI3_RESOLVE(canControlStart)
  VCI3_RESOLVE(canControlSetAccFilter)
  VCI3_RESOLVE(canControlAddFilterIds)
  VCI3_RESOLVE(canControlRemFilterIds)
  return 0;
}

int VciNplLoadCanChannelFuncs() {
  VCI3_GROUP_BEGIN
  VCI3_RESOLVE(canChannelOpen)
  VCI3_RESOLVE(canChannelClose)
  VCI3_RESOLVE(canChannelGetCaps)
  VCI3_RESOLVE(canChannelGetStatus)
  VCI3_RESOLVE(canChannelInitialize)
  VCI3_RESOLVE(canChannelActivate)
  VCI3_RESOLVE(canChannelPeekMessage)
  VCI3_RESOLVE(canChannelPostMessage)
  VCI3_RESOLVE(canChannelWaitRxEvent)
  VCI3_RESOLVE(canChannelWaitTxEvent)
  VCI3_RESOLVE(canChannelReadMessage)
  VCI3_RESOLVE(canChannelSendMessage)
  return 0;
}

#undef VCI3_GROUP_BEGIN
#undef VCI3_RESOLVE

namespace {

// Ignores how many opens were counted. One dlclose is enough, since repeated VciNplOpen calls
// raise the count without loading the library again.
void CloseVci3() {
  VciLibrary &lib = VciLib;
  if (lib.nplHandle)
    dlclose(lib.nplHandle);
  lib.nplHandle = nullptr;
  lib.nplOpenCount = 0;
  lib.v3 = Vci3Library{};
}

} // namespace

// Prefers VCI 2 and turns to VCI 3 only when the VCI 2 file cannot be opened. A VCI 2 library that
// opens but lacks a required entry point ends in 127 without trying VCI 3.
int LoadVci2() {
  VciLibrary &lib = VciLib;
  if (lib.loaded)
    return 0;
  lib.handle = CanLoadLibrary(Vci2LibFile);
  if (!lib.handle) {
    int result = VciNplOpen();
    if (result != 0)
      return result;
    // All five groups must load. The first failing one closes the library, so no half-filled v3
    // table remains, and its code becomes the result.
    for (int (*group)() : {VciNplLoadVciFuncs, VciNplLoadDevMgrFuncs, VciNplLoadDeviceFuncs,
                           VciNplLoadCanControlFuncs, VciNplLoadCanChannelFuncs}) {
      result = group();
      if (result != 0) {
        CloseVci3();
        return result;
      }
    }
    lib.version = 3;
    lib.loaded = true;
    return 0;
  }
  Vci2Library &f = lib.v2;
  void *h = lib.handle;
  // The chain stops at the first missing name and leaves the later members unresolved, which is
  // why a failure discards the whole table.
  const bool all = Resolve(h, "VCI_ResetBoard", f.VCI_ResetBoard) &&
                   Resolve(h, "VCI_ResetTimeStamp", f.VCI_ResetTimeStamp) &&
                   Resolve(h, "VCI_CancelBoard", f.VCI_CancelBoard) &&
                   Resolve(h, "VCI_ResetCan", f.VCI_ResetCan) &&
                   Resolve(h, "VCI_PrepareBoard", f.VCI_PrepareBoard) &&
                   Resolve(h, "VCI_InitCan", f.VCI_InitCan) &&
                   Resolve(h, "VCI_ConfigQueue", f.VCI_ConfigQueue) &&
                   Resolve(h, "VCI_AssignRxQueObj", f.VCI_AssignRxQueObj) &&
                   Resolve(h, "VCI_StartCan", f.VCI_StartCan) &&
                   Resolve(h, "VCI_TransmitObj", f.VCI_TransmitObj) &&
                   Resolve(h, "VCI_ReadQueObj", f.VCI_ReadQueObj) &&
                   Resolve(h, "VCI_RequestObj", f.VCI_RequestObj);
  if (!all) {
    dlclose(lib.handle);
    lib.handle = nullptr;
    lib.v2 = Vci2Library{};
    return LibEntryMissing;
  }
  // Optional: the load succeeds without it, so the pointer must be tested before use.
  Resolve(h, "VCI_ReadCanStatus", f.VCI_ReadCanStatus);
  lib.version = 2;
  lib.loaded = true;
  return 0;
}

// --- PCAN-Basic --------------------------------------------------------------

PCANBasicClass::PCANBasicClass() {
  // A constructor cannot return a code, so a failure is shown as a message and loaded_ is not set.
  handle_ = CanLoadLibrary(PcanLibFile);
  if (!handle_) {
    CanShowMessage("Error!", "Error: \"Unable to find the DLL PCANBasic.dll!\"");
    return;
  }
  // The FD functions are required too: a library that lacks only CAN_ReadFD is refused as a whole.
  const bool all =
      Resolve(handle_, "CAN_InitializeFD", initializeFD_) &&
      Resolve(handle_, "CAN_Initialize", initialize_) &&
      Resolve(handle_, "CAN_Uninitialize", uninitialize_) &&
      Resolve(handle_, "CAN_Reset", reset_) && Resolve(handle_, "CAN_GetStatus", getStatus_) &&
      Resolve(handle_, "CAN_Read", read_) && Resolve(handle_, "CAN_ReadFD", readFD_) &&
      Resolve(handle_, "CAN_Write", write_) && Resolve(handle_, "CAN_WriteFD", writeFD_) &&
      Resolve(handle_, "CAN_FilterMessages", filterMessages_) &&
      Resolve(handle_, "CAN_GetValue", getValue_) && Resolve(handle_, "CAN_SetValue", setValue_) &&
      Resolve(handle_, "CAN_GetErrorText", getErrorText_);
  // The handle stays open after this failure and is closed by the destructor.
  if (!all) {
    CanShowMessage("Error!", "Error: \"DLL functions could not be loaded!\"");
    return;
  }
  loaded_ = true;
}

PCANBasicClass::~PCANBasicClass() {
  if (handle_)
    dlclose(handle_);
  Clear();
}

// Only forgets the handle and pointers; the library must be closed first, or its handle is lost.
void PCANBasicClass::Clear() {
  handle_ = nullptr;
  loaded_ = false;
  initializeFD_ = nullptr;
  initialize_ = nullptr;
  uninitialize_ = nullptr;
  reset_ = nullptr;
  getStatus_ = nullptr;
  read_ = nullptr;
  readFD_ = nullptr;
  write_ = nullptr;
  writeFD_ = nullptr;
  filterMessages_ = nullptr;
  getValue_ = nullptr;
  setValue_ = nullptr;
  getErrorText_ = nullptr;
}

// This and the wrappers below test loaded_ alone. That is enough because it is set only after
// every pointer was found. Callers get either the library's own status or PcanNotLoaded.
canabi::PcanStatus PCANBasicClass::Initialize(canabi::PcanHandle channel,
                                              canabi::PcanBaudrate btr0btr1,
                                              canabi::PcanType hwType, uint32_t ioPort,
                                              uint16_t interrupt) {
  return loaded_ ? initialize_(channel, btr0btr1, hwType, ioPort, interrupt)
                 : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::Uninitialize(canabi::PcanHandle channel) {
  return loaded_ ? uninitialize_(channel) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::Reset(canabi::PcanHandle channel) {
  return loaded_ ? reset_(channel) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::GetStatus(canabi::PcanHandle channel) {
  return loaded_ ? getStatus_(channel) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::Read(canabi::PcanHandle channel, canabi::PcanMsg *message,
                                        canabi::PcanTimestamp *timestamp) {
  return loaded_ ? read_(channel, message, timestamp) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::Write(canabi::PcanHandle channel, canabi::PcanMsg *message) {
  return loaded_ ? write_(channel, message) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::GetValue(canabi::PcanHandle channel,
                                            canabi::PcanParameter parameter, void *buffer,
                                            uint32_t length) {
  return loaded_ ? getValue_(channel, parameter, buffer, length) : canabi::PcanNotLoaded;
}
canabi::PcanStatus PCANBasicClass::SetValue(canabi::PcanHandle channel,
                                            canabi::PcanParameter parameter, void *buffer,
                                            uint32_t length) {
  return loaded_ ? setValue_(channel, parameter, buffer, length) : canabi::PcanNotLoaded;
}

// The object is kept even when its library failed to load, so the error message appears once and
// later calls do not retry until UnloadCanLibraries has run.
PCANBasicClass &PcanBasic() {
  if (!g_pcan)
    g_pcan = std::make_unique<PCANBasicClass>();
  return *g_pcan;
}

// Call it only when no adapter is in use: it unmaps code that the tables point into, and a
// reference obtained earlier from PcanBasic() dangles afterwards.
void UnloadCanLibraries() {
  g_pcan.reset();
  if (UsbCanLib.handle)
    dlclose(UsbCanLib.handle);
  // Replacing the whole table drops the handle together with the pointers into the closed library,
  // so a later load starts afresh.
  UsbCanLib = UsbCanLibrary{};
  if (VciLib.handle)
    dlclose(VciLib.handle);
  // After a VCI 3 load only this handle is set, after a VCI 2 load normally only the one above;
  // each is tested separately.
  if (VciLib.nplHandle)
    dlclose(VciLib.nplHandle);
  VciLib = VciLibrary{};
  CanApi = CanApiNone;
  for (int i = 0; i < 3; ++i)
    SetCanApiVersion(i, "");
}

} // namespace tavrin
