#include "link/can_interface.h"

#include "link/can_libs.h"
#include "link/link_state.h"
#include "link/settings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavrin {

const char *const CanBoardNames[CanBoardCount] = {
    "GC USBCAN-I",          "IXXAT TinCAN",  "IXXAT iPC/320PCI", "IXXAT USB2CAN",
    "IXXAT VCI3 Selection", "PEAK PCAN-USB", "Linux SocketCAN",
};

const CanBitTiming CanBitRates[4] = {
    {125, 0x03, 0x1C, 0x031C},
    {250, 0x01, 0x1C, 0x011C},
    {500, 0x00, 0x1C, 0x001C},
    {1000, 0x00, 0x14, 0x0014},
};

const CanBitTiming &CanBitRateEntry(int index) {
  if (index < 0 || index > 3)
    index = 2;
  return CanBitRates[index];
}

namespace {

// The adapter lock: serialises every call into the driver and guards the
// received frame and the bus status.
std::mutex g_adapter;
std::unique_ptr<CanDriver> g_driver;
std::atomic<bool> g_open{false};
CanFrame g_rxFrame;
CanBusState g_status;

// Hooks are installed once by the session and the GUI; the lock only keeps a
// late installation from tearing a copy in progress.
std::mutex g_hooks;
CanDriverFactory g_factory;
std::function<void()> g_clockReset;
std::function<void(const CanErrorReport &)> g_errorSink;
std::function<bool()> g_scanRunning;
std::function<void(const std::string &)> g_popup;
std::function<void *()> g_popupWindow;
std::function<void(int)> g_sleep;

template <typename F> F HookCopy(const F &hook) {
  std::lock_guard<std::mutex> lock(g_hooks);
  return hook;
}

void Popup(const std::string &label) {
  if (auto sink = HookCopy(g_popup))
    sink(label);
}

void *PopupWindow() {
  auto query = HookCopy(g_popupWindow);
  return query ? query() : nullptr;
}

void ClockReset() {
  if (auto hook = HookCopy(g_clockReset))
    hook();
}

bool ScanRunning() {
  auto query = HookCopy(g_scanRunning);
  return query && query();
}

} // namespace

void CanSleep(int ms) {
  if (auto sleep = HookCopy(g_sleep))
    sleep(ms);
  else
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetCanDriverFactory(CanDriverFactory factory) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_factory = std::move(factory);
}
void SetCanClockResetHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_clockReset = std::move(hook);
}
void SetCanErrorFrameSink(std::function<void(const CanErrorReport &)> sink) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_errorSink = std::move(sink);
}
void SetCanScanRunningQuery(std::function<bool()> query) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_scanRunning = std::move(query);
}
void SetCanPopupSink(std::function<void(const std::string &)> sink) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_popup = std::move(sink);
}
void SetCanPopupWindowQuery(std::function<void *()> query) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_popupWindow = std::move(query);
}
void SetCanSleep(std::function<void(int)> sleep) {
  std::lock_guard<std::mutex> lock(g_hooks);
  g_sleep = std::move(sleep);
}

int StartCANInterface() {
  Popup("Starting CAN Interface...");
  {
    // A start over an adapter still open releases it first, so that no
    // handle is lost.
    std::lock_guard<std::mutex> lock(g_adapter);
    if (g_open.exchange(false) && g_driver)
      g_driver->Release();
    g_driver.reset();
  }

  const int board = Config.CanBoard;
  auto factory = HookCopy(g_factory);
  std::unique_ptr<CanDriver> driver = factory ? factory(board) : MakeBuiltinCanDriver(board);
  // The loaders may show a box and the device choice is a dialog: both run
  // before the adapter lock is taken. Nothing else uses a driver that is not
  // installed yet, and the libraries are only loaded on this thread.
  bool ok = driver && driver->Load();
  if (ok) {
    CanApi = driver->Api();
    ok = driver->ChooseDevice(PopupWindow());
  }
  if (ok) {
    std::lock_guard<std::mutex> lock(g_adapter);
    ok = driver->Open(CanBitRateEntry(Config.CanBitRate), Config.CanLine);
    if (ok) {
      g_driver = std::move(driver);
      g_open = true;
    }
  }
  if (!ok) {
    Popup("");
    return 1;
  }
  ClockReset();
  Popup("");
  return 0;
}

void RestartCANInterface() {
  std::unique_lock<std::mutex> lock(g_adapter);
  if (!g_open || !g_driver)
    return;
  if (!g_driver->Restart())
    return;
  g_status = CanBusState{};
  lock.unlock();
  ClockReset();
}

int ReleaseCANInterface() {
  bool popup = false;
  {
    std::lock_guard<std::mutex> lock(g_adapter);
    if (!g_open || !g_driver) {
      g_open = false;
      return 0;
    }
    // The USB-CAN adapter is released without the popup.
    popup = g_driver->Api() != CanApiUsbCan;
  }
  if (popup)
    Popup("Releasing CAN Interface...");
  int result = 0;
  {
    // No transfer finds the adapter half closed: the release waits for the
    // link and keeps it (the link lock first, as the transfers take them).
    std::lock_guard<std::mutex> link(CommBusyFlag);
    std::lock_guard<std::mutex> lock(g_adapter);
    result = g_driver ? g_driver->Release() : 0;
    g_open = false;
    g_driver.reset();
  }
  if (popup)
    Popup("");
  return result;
}

bool CanInterfaceOpen() { return g_open; }

bool CanAdapterLockFree() {
  if (!g_adapter.try_lock())
    return false;
  g_adapter.unlock();
  return true;
}

int CanSendFrame(int cob, int len, const uint8_t *data) {
  if (!g_open)
    return -1;
  ++CommTxCount;
  if (cob < 0 || cob > 0x7FF || len < 0 || len > 8 || (len > 0 && !data))
    return -1;
  std::lock_guard<std::mutex> lock(g_adapter);
  if (!g_open || !g_driver)
    return -1;
  return g_driver->Send(cob, len, data) ? 0 : -1;
}

int CanReceiveFrame(CanFrame *out) {
  if (!g_open)
    return 0;
  std::unique_lock<std::mutex> lock(g_adapter);
  if (!g_open || !g_driver)
    return 0;
  CanFrame frame;
  const CanRxResult result = g_driver->Receive(frame, g_status);
  switch (result.kind) {
  case CanRxKind::Data: {
    // The data length is a 4-bit field: never more than the 8 data bytes.
    const uint8_t len = std::min<uint8_t>(frame.Dlc & CanDlcLengthMask, 8);
    frame.Dlc = static_cast<uint8_t>((frame.Dlc & CanDlcRemote) | len);
    frame.CobId &= 0x7FF;
    // A remote request carries no data, whatever its length field asks for.
    const uint8_t kept = (frame.Dlc & CanDlcRemote) ? 0 : len;
    std::memset(frame.Data + kept, 0, sizeof frame.Data - kept);
    ++g_status.RxFrames;
    g_rxFrame = frame;
    if (out)
      *out = frame;
    return 1;
  }
  case CanRxKind::Error: {
    if (!result.report) {
      ++g_status.ErrorFrames;
      ++g_status.RxFrames;
      return 0;
    }
    if (ScanRunning())
      return 0;
    ++g_status.ErrorFrames;
    ++g_status.RxFrames;
    CanErrorReport report;
    report.frame = frame;
    report.frame.Dlc = std::min<uint8_t>(frame.Dlc & CanDlcLengthMask, 8);
    report.code = result.code;
    lock.unlock();
    if (auto sink = HookCopy(g_errorSink))
      sink(report);
    return 0;
  }
  case CanRxKind::None:
  case CanRxKind::Other:
    break;
  }
  return 0;
}

void CanFlushRx() {
  while (CanReceiveFrame() != 0) {
  }
}

bool OpenCanLink() {
  if (CanInterfaceOpen())
    return false;
  if (StartCANInterface() != 0) {
    CanShowMessage("System Message", "Error Opening CAN Interface!");
    return true;
  }
  RestartCANInterface();
  return false;
}

bool CloseCanLink() {
  if (!CanInterfaceOpen())
    return false;
  if (ReleaseCANInterface() != 0) {
    CanShowMessage("System Message", "Error Closing CAN Interface!");
    return true;
  }
  return false;
}

CanFrame CanRxFrame() {
  std::lock_guard<std::mutex> lock(g_adapter);
  return g_rxFrame;
}

CanBusState CanBusStatus() {
  std::lock_guard<std::mutex> lock(g_adapter);
  return g_status;
}

void CanBusStatusReset() {
  std::lock_guard<std::mutex> lock(g_adapter);
  g_status = CanBusState{};
}

void CanBusStatusZeroRx() {
  std::lock_guard<std::mutex> lock(g_adapter);
  g_status.RxFrames = 0;
}

void CanBusStatusZeroErrors() {
  std::lock_guard<std::mutex> lock(g_adapter);
  g_status.ErrorFrames = 0;
}

void CanBusStatusClearOverrun() {
  std::lock_guard<std::mutex> lock(g_adapter);
  g_status.Overrun = 0;
}

namespace {
std::atomic<bool> g_rxReserved{false};
}
void ReserveCanReceive(bool on) { g_rxReserved.store(on); }
bool CanReceiveReserved() { return g_rxReserved.load(); }

} // namespace tavrin
