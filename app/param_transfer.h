#pragma once
// Moving the whole drive configuration between the drive and the cached
// object values: Read (drive to cache), Write (cache to drive, behind the
// guard writes that keep the motor still while its data change), store in
// and restore from the drive's non-volatile memory, and the Read and Write
// commands of the main window around them (coherence check, boxes, message
// list) written against a TransferContext so that the window only supplies
// its boxes and pages.
//
// Every transfer runs on the GUI thread, one blocking transaction at a time,
// on ActiveNodeId. A single object the drive does not accept never stops a
// transfer: it goes into the missing-objects report.
//
// Results named "failed" are true on failure.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/coherence.h"

namespace tavrin {

// The value the drive's user application looks for in User_Long_Var[127]
// after the editor has written its variables.
inline constexpr int32_t kParamWriteMarker = 0x50415241; // "PARA"
// The drive code whose user application takes no marker.
inline constexpr int32_t kNoMarkerDriveCode = 132;

// Bits the write switches off while the motor data change.
inline constexpr int32_t kWsMotorFeedbackCheck = 1 << 4; // WS_MFC, Drive_Working_Settings
inline constexpr int32_t kWseStallDetection = 1 << 13;   // Drive_Working_Settings_Extended

// The report of the last Read or Write: language entry 188 (read) or 189
// (write) followed by the display text and CR LF of every object the drive
// refused. The flag says that an object was refused and the warning option
// is on. Live from the start of one Read or Write to the start of the next.
extern std::u16string MissingObjectsReport;
extern uint8_t MissingObjectsFlag;
// The refused rows, in transfer order (whatever the option); for a write
// also the rows it left out because their values were not known.
extern std::vector<int> MissingObjectRows;
// The objects that a cancelled Read did not read (or a cancelled Write did
// not write); 0 when the last Read or Write ran to its end.
extern int ObjectsLeftByCancel;
// What the last Write could not switch on again after it had switched it
// off (bits below); 0 when everything is on again.
inline constexpr uint8_t kLeftOffFeedbackCheck = 1;
inline constexpr uint8_t kLeftOffStallDetection = 2;
inline constexpr uint8_t kLeftOffCkDirApplication = 4;
extern uint8_t ProtectionsLeftOff;
// Set while the Write command reads the drive: the DS402 list read then skips
// its CiA 402 state refresh.
extern uint8_t SuppressDs402Refresh;

enum class TransferIcon { Information, Warning, Error };
// What a Read or Write is doing: the Write reads first.
enum class TransferStage { Reading, Writing };

struct TransferMessage {
  std::u16string Text;
  std::u16string Caption;
  TransferIcon Icon = TransferIcon::Information;
};

// What a transfer needs from its surroundings. CurrentTransferContext fills
// the flags from the capability flags in force; the rest stays empty.
struct TransferContext {
  // --- Flags of the model, the configuration and the drive ---------------
  bool PlcOnlyDrive = false;
  bool CkDirApplication = false;
  // The "Disable CK&DIR Functionality" box (DISABLE_CKDIR) is ticked.
  bool CkDirDisabled = false;
  int32_t DriveCode = 0;
  CoherenceFlags Coherence;

  // --- Waits of the guard steps (milliseconds) -----------------------------
  int GuardWaitMs = 100;
  int CkDirWaitMs = 50;

  // --- Transfer callbacks (each may be empty) -------------------------------
  // At the start of each Read and each Write (the Write command reads
  // first, then writes).
  std::function<void(TransferStage stage)> Stage;
  // At the start (0 done) and after each object: objects done and the total
  // of this Read or Write.
  std::function<void(int done, int total)> Progress;
  // Between objects and during waits; the window processes its events here
  // (never inside a transaction).
  std::function<void()> KeepAlive;
  // Set by whoever runs the transfer (a Cancel button) to stop a Read or
  // Write between two objects. Not owned.
  const std::atomic<bool> *Cancel = nullptr;
  // A box with an OK button (the report, the result of a store).
  std::function<void(const TransferMessage &)> Message;
  // The display text of an object in the report; DefaultObjectText when
  // empty.
  std::function<std::u16string(int row)> ObjectText;
  // The CiA 402 state refresh (full) that follows the DS402 list read.
  std::function<void()> RefreshDs402State;

  // --- Command callbacks ------------------------------------------------------
  // Whether a drive is connected (telling the user when not); the link's
  // CheckConnected when empty.
  std::function<bool()> CheckConnected;
  // The hourglass cursor on (true) and off.
  std::function<void(bool busy)> SetBusy;
  // A Yes/No box: true for Yes. Without one the answer is No.
  std::function<bool(const TransferMessage &)> Ask;
  // Cached values into the pages, and the pages into the cached values.
  std::function<void()> RefreshPages;
  std::function<void()> CollectPages;
  // The rows whose values the pages hold (CollectPages puts them into the
  // cache). Empty: the pages hold none.
  std::function<std::vector<int>()> PageRows;
  // The coherence lines into the message list (its caption
  // kCoherenceCaption, its list cleared first); not called for a drive that
  // only runs the user application.
  std::function<void(const std::vector<CoherenceLine> &)> FillMessageList;
  // Shows (true) or closes the message list.
  std::function<void(bool show)> ShowMessageList;
};

TransferContext CurrentTransferContext();

// "2005.02 Max_Current" or "1011 Max_Current", by the connection kind and
// the configuration code, with the object's table name.
std::u16string DefaultObjectText(int row);

// --- Parameter groups ------------------------------------------------------------

enum class ParamGroup {
  Motor,
  Feedback,
  WorkingSettings, // the trio
  Gear,
  Io,
  UserVars, // every row of group 6
  Ds402,
  Ds301,
  AppVars,
};
std::vector<int> ParamGroupRows(ParamGroup group);

// One group, row by row in order, into (read) or from (write) the cached
// values. A failure adds the row to the report and the loop goes on.
// Reading the DS402 group ends with the CiA 402 state refresh unless
// SuppressDs402Refresh is set.
void ReadParamGroup(ParamGroup group, const TransferContext &ctx);
void WriteParamGroup(ParamGroup group, const TransferContext &ctx);

// --- Whole configuration ---------------------------------------------------------

// Every parameter of the drive into the cache. Failed only when every object
// failed (nothing was read: the link is gone or the drive refuses all);
// single refused objects are in the report, which is shown (caption entry 88,
// warning icon) when Config.WarningOnUnavailableObjects is 1.
bool ReadAllParameters(const TransferContext &ctx);
// Every parameter from the cache to the drive, except the rows in `unknown`
// (values the cache does not know: the drive did not give them and no page
// holds them). Those go into the report, which is then shown whatever the
// warning option says. Failed when a guard write or read failed, when the
// drive refused every object it was sent, when the write was cancelled, or
// when a store asked for failed. The protections switched off at
// the start (motor feedback check, stall detection) and the disabled
// clock/direction application are switched back on before a failure is
// returned; a write also fails when a protection could not be switched on
// again.
bool WriteAllParameters(const TransferContext &ctx, const std::vector<int> &unknown = {});

// StoreParameters on ActiveNodeId with its box (entry 222 error / 223
// information, caption entry 88).
bool StoreParametersWithMessage(const TransferContext &ctx);

// --- Commands ---------------------------------------------------------------------

// Read: check connected, read everything, pages, coherence check and its
// message list. A read of which every object failed shows "Unable to read
// data!" and leaves the pages and the message list alone. A cancelled read
// says how many objects it did not read (their cached values stay) and
// shows the cache in the pages, without a coherence check.
void ReadParametersCommand(const TransferContext &ctx);
// Write: read what no page shows, pages into the cache, coherence question,
// write. An object that the read did not get and no page holds is not sent.
// Returns true when the write ran and failed (a cancelled write has failed;
// cancelled during its read, it sends nothing and returns false). A write
// cancelled while it sends says, once the protections are on again, how
// many objects it did not write; this box and that of a failed write name
// the protections that could not be switched on again.
bool WriteParametersCommand(const TransferContext &ctx);
// Store in NVRAM and Restore Defaults: check connected, the command, its box
// (222/223, 224/225). Neither re-reads the parameters.
void StoreParametersCommand(const TransferContext &ctx);
void RestoreParametersCommand(const TransferContext &ctx);

} // namespace tavrin
