#pragma once
// CAN interface: opens the configured adapter (Config.CanBoard) at the
// configured bit rate (Config.CanBitRate), restarts and releases it, sends
// single standard frames and polls received ones. Only 11-bit frames are sent
// and taken: data frames, and remote requests (node guarding), which come
// with their remote bit set and no data; 29-bit frames are never delivered.
//
// Every adapter kind plugs in behind CanDriver: the adapter libraries loaded
// at run time (link/can_libs.h), the Linux kernel CAN sockets, and drivers of
// the tests.
//
// Threads: start, restart and release run on the GUI thread. Send and receive
// may be called from any thread; the receive path and CanRxFrame are
// serialised by the adapter lock, and every frame is also handed back by
// value. A frame is taken by the caller that polls first.
//
// No box, popup or device choice runs while the adapter lock or the link lock
// (CommBusyFlag) is held: they run event loops, and a timer inside them may
// start a transaction. The start and the release call them before taking the
// locks and after releasing them.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavrin {

// Config.CanBoard values.
enum CanBoardKind : int32_t {
  CanBoardUsbCan = 0,        // "GC USBCAN-I" (USB-CAN adapter library)
  CanBoardTinCan = 1,        // "IXXAT TinCAN"
  CanBoardIpc320 = 2,        // "IXXAT iPC/320PCI"
  CanBoardUsb2Can = 3,       // "IXXAT USB2CAN"
  CanBoardVci3Selection = 4, // "IXXAT VCI3 Selection"
  CanBoardPcanUsb = 5,       // "PEAK PCAN-USB"
  CanBoardSocketCan = 6,     // "Linux SocketCAN": kernel interface can<CanLine>
  CanBoardCount = 7,
};
// Item texts of the adapter list, index = Config.CanBoard.
extern const char *const CanBoardNames[CanBoardCount];

// Bit-rate table, index Config.CanBitRate (0 125k, 1 250k, 2 500k, 3 1000k).
struct CanBitTiming {
  int32_t kbit;
  uint8_t btr0;      // SJA1000 bus timing register 0
  uint8_t btr1;      // SJA1000 bus timing register 1
  uint16_t pcanWord; // PCAN-Basic bit-rate word
};
extern const CanBitTiming CanBitRates[4];
// The entry for an index; an index outside 0-3 gives the 500 kbit/s entry.
const CanBitTiming &CanBitRateEntry(int index);

constexpr uint8_t CanDlcLengthMask = 0x0F;
constexpr uint8_t CanDlcRemote = 0x10;

// CanRxFrame: the last frame received.
struct CanFrame {
  int32_t Time = 0;  // adapter time stamp, 100 us units (see the drivers)
  int32_t CobId = 0; // 11-bit identifier
  uint8_t Dlc = 0;   // bits 0-3 data length 0-8, bit 4 remote request
  uint8_t Data[8] = {};
  uint8_t Status = 0; // adapter status byte of the object read (0: data)
  int Length() const { return Dlc & CanDlcLengthMask; }
  // A remote request: Length() is the length requested, Data is all 0.
  bool Rtr() const { return (Dlc & CanDlcRemote) != 0; }
};

// CanBusStatus: counters and bus flags shown by the CAN monitor.
struct CanBusState {
  int32_t RxFrames = 0;    // frames taken (data and error frames)
  int32_t ErrorFrames = 0; // error frames taken
  int32_t BusLoad = 0;     // percent, as the adapter reports it
  uint8_t Warning = 0;     // error warning (error limit or bus heavy)
  uint8_t BusOff = 0;
  uint8_t TxPending = 0;
  uint8_t Overrun = 0; // receive overrun
};

// An error frame reported by the adapter, in the error-code form of an
// SJA1000-compatible controller (bits 7-6 kind, bit 5 receiving, bits 4-0
// segment).
struct CanErrorReport {
  CanFrame frame;
  uint8_t code = 0;
};

// What a driver's Receive took from the adapter.
enum class CanRxKind {
  None,  // nothing waiting (or a read error)
  Data,  // a standard data frame, stored in the frame
  Error, // an error frame; report it when `report` is set
  Other, // a frame or message the link does not take
};

struct CanRxResult {
  CanRxKind kind = CanRxKind::None;
  // Error: an error frame to pass to the error-frame sink; such frames are
  // neither counted nor reported while the network scan runs. Without it the
  // error (an adapter status message) is only counted.
  bool report = false;
  uint8_t code = 0; // Error: error code
};

// One adapter kind. Calls are serialised by the interface: a driver needs no
// lock of its own.
class CanDriver {
public:
  virtual ~CanDriver() = default;
  // CanApi code of the library used (see can_libs.h), -1 for none.
  virtual int Api() const = 0;
  // Loads what the adapter needs (a library, a socket). false: fail the start.
  // Called without the adapter lock (the loaders may show a box), on the GUI
  // thread.
  virtual bool Load() = 0;
  // Lets the user choose the device where the adapter asks for it, with
  // `window` (the popup's native window, or null) as the dialog's owner.
  // false: fail the start. Called without any lock, after Load.
  virtual bool ChooseDevice(void *window) {
    (void)window;
    return true;
  }
  // Opens and sets up the controller at the rate. false: the start fails and
  // the driver has released whatever it had opened.
  virtual bool Open(const CanBitTiming &rate, int line) = 0;
  // Restarts the controller; true when every step succeeded.
  virtual bool Restart() = 0;
  // Releases the adapter; 0 success, 1 failure.
  virtual int Release() = 0;
  // Hands one standard data frame (len 0-8) to the adapter; true when taken.
  virtual bool Send(int cob, int len, const uint8_t *data) = 0;
  // Takes one waiting frame, if any, into `frame` and updates the bus flags
  // and the bus load of `status` as the adapter reports them. The interface
  // counts RxFrames and ErrorFrames from the result.
  virtual CanRxResult Receive(CanFrame &frame, CanBusState &status) = 0;
};

using CanDriverFactory = std::function<std::unique_ptr<CanDriver>(int board)>;
// Replaces the driver chosen for a board (tests); an empty factory restores
// the built-in choice.
void SetCanDriverFactory(CanDriverFactory factory);
// The built-in driver for a board, nullptr for a board outside 0-6.
std::unique_ptr<CanDriver> MakeBuiltinCanDriver(int board);

// --- Operations -----------------------------------------------------------

// Opens Config.CanBoard at Config.CanBitRate: 0 success, 1 failure. The
// caller reports a failure with "Error Opening CAN Interface!".
int StartCANInterface();
// Restarts the controller; on success zeroes the bus status and resets the
// clock base. Results are not reported.
void RestartCANInterface();
// Releases the adapter: 0 success, 1 failure ("Error Closing CAN Interface!").
// Waits until no transaction holds the link (CommBusyFlag) and keeps it while
// the adapter closes, so that no transfer finds it half closed; the popup is
// shown before and hidden after. The caller must not hold CommBusyFlag.
int ReleaseCANInterface();
// True while an adapter is open (the session's CanOpen flag follows it).
bool CanInterfaceOpen();
// True when no thread holds the adapter lock at this moment. The boxes and
// the popup of the adapter layer are only shown while it is free.
bool CanAdapterLockFree();

// 0 when the frame was handed to the adapter, -1 otherwise (not open, refused,
// queue full, len outside 0-8, id outside 0-0x7FF). Counts one request in
// CommTxCount when the adapter is open.
int CanSendFrame(int cob, int len, const uint8_t *data);
// 1 when a data frame was stored in CanRxFrame (and in *out when given), 0
// when none was waiting, the adapter is not open, or the frame taken was an
// error frame or another kind of message.
int CanReceiveFrame(CanFrame *out = nullptr);
// Calls CanReceiveFrame until it returns 0.
void CanFlushRx();

// A copy of CanRxFrame, the last frame stored by CanReceiveFrame.
CanFrame CanRxFrame();
// A copy of CanBusStatus.
CanBusState CanBusStatus();
// Zeroes CanBusStatus (the CAN monitor's reset and the restart).
void CanBusStatusReset();
// Zero one counter of CanBusStatus (the CAN monitor's double-clicks).
void CanBusStatusZeroRx();
void CanBusStatusZeroErrors();
// Clears the receive-overrun flag once it has been noted.
void CanBusStatusClearOverrun();

// While a reader has reserved the receive queue (the labelling graph's
// acquisition, which must see every process-data frame), it is the queue's
// only reader: SDO transfers fail at once with 2, sending nothing and taking
// nothing, and the recorder's poll takes no frames.
void ReserveCanReceive(bool on);
bool CanReceiveReserved();

// The session's CAN branch, for the communication session to call. Like the
// session's open and close they return true on failure, after showing the
// failure through the adapter layer's message sink (can_libs.h) with the
// caption "System Message".
// Open: nothing when already open; else start ("Error Opening CAN
// Interface!" when that fails) and restart the controller.
bool OpenCanLink();
// Close: when open, release ("Error Closing CAN Interface!" when that fails,
// shown after the locks are released). The caller must not hold CommBusyFlag.
bool CloseCanLink();

// --- Hooks installed by the session, the recorder and the GUI -------------

// Called on a successful start and restart: the session sets CommClockStart.
void SetCanClockResetHook(std::function<void()> hook);
// Receives the adapter's error frames (the recorder's CanErrorFrame). Called
// outside the adapter lock.
void SetCanErrorFrameSink(std::function<void(const CanErrorReport &)> sink);
// Tells whether the network scan runs (error frames are then not counted).
void SetCanScanRunningQuery(std::function<bool()> query);
// The "CAN Interface" popup: called with "Starting CAN Interface..." or
// "Releasing CAN Interface..." to show it, with an empty text to hide it.
// Never called while the adapter lock or the link lock is held.
void SetCanPopupSink(std::function<void(const std::string &label)> sink);
// The popup's native window, the owner of an adapter's device choice dialog
// (null when there is none).
void SetCanPopupWindowQuery(std::function<void *()> query);
// The settle waits of the start and restart (500, 250, 10 ms). Tests install
// a shorter one; an empty function restores the real sleep.
void SetCanSleep(std::function<void(int ms)> sleep);

} // namespace tavrin
