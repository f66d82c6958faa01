#pragma once
// Programming a firmware image into the drive's flash through its store
// objects (Store_Data_Buffer, Store_CMD_Reg, Store_Status_Reg), over Modbus
// (RTU or TCP) or CANopen SDO, and the boot check with its challenge-response
// handshake.
//
// A run goes on the calling (GUI) thread and hands control back between its
// steps through the callbacks: the status text, the progress bar, the waits
// and the window messages. No callback is called while the link lock is
// held. The run holds a DriveOperation and keeps AbortRetries set from start
// to end, so a failed transaction is never sent a second time: a lost reply
// to a block command would otherwise program that block twice.

#include "common/drive_info.h"
#include "link/obj_rows.h"
#include "service/firmware_file.h"
#include "service/guard_codes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

// Store_CMD_Reg commands and the ready status.
constexpr uint16_t kFlashPrepare = 0x01FF;
constexpr uint16_t kFlashErase = 0x0101;
constexpr uint16_t kFlashBlock = 0x0102;
constexpr uint16_t kFlashEnd = 0x0100;
constexpr uint16_t kFlashReady = 0x0100;

// Results of a run.
enum FlashResult : int {
  kFlashDone = 0,
  kFlashNotReady = 1,     // the status after the erase was not ready
  kFlashTransaction = 2,  // a transaction failed
  kFlashBootRefused = 3,  // the boot check refused the image
};

// Texts.
inline constexpr const char *kMsgIncompatibleBoot = "Incompatible boot detected!";
inline constexpr const char *kStatusConnecting = "Connecting to DRIVE";
inline constexpr const char *kStatusClearing = "Clearing FLASH";
inline constexpr const char *kNoteTypeUnread =
    "The drive type could not be read after the erase: the boot check was skipped.";
inline constexpr const char *kNoteHandshakeFailed =
    "The boot loader's handshake failed; programming went on.";

struct FlashHost {
  std::function<void(const std::string &)> Status;
  std::function<void(int position)> Progress; // 0-100
  std::function<void()> ProcessEvents;
  // Pauses between steps; sleeps when not given.
  std::function<void(int ms)> Wait;
  // An error box (text, caption "System Message").
  std::function<void(const std::string &)> Error;
};

struct FlashRun {
  // Drive code the dialog read from the node (-1: unknown). It decides the
  // preparation command and lets the boot table refuse before the erase.
  int DriveCode = -1;
  BootHandshakeCodes Codes = kDriveBootCodes;
  // Filled by the run: what was noticed but did not stop it.
  std::vector<std::string> Notes;
};

// AbortRetries set for a scope and put back as it was: a run in which no
// failed transaction may be sent again.
class NoRetryScope {
public:
  NoRetryScope();
  ~NoRetryScope();
  NoRetryScope(const NoRetryScope &) = delete;
  NoRetryScope &operator=(const NoRetryScope &) = delete;

private:
  bool was_;
};

// The host's pause: its Wait, or a plain sleep when it has none.
void HostWait(const FlashHost &host, int ms);

// The host's callbacks, those not given doing nothing (Wait sleeps, Error
// goes to stderr).
struct HostCalls {
  const FlashHost &h;
  void Status(const std::string &s) const;
  void Progress(int position) const;
  void Events() const;
  void Wait(int ms) const;
  void Error(const std::string &s) const;
  // The status, shown at once.
  void StatusNow(const std::string &s) const;
};

// The progress of a run: one percent (up to 100) each time the offset
// passes the mark, which then moves on by a hundredth of the length.
struct FlashProgressMark {
  int32_t length;
  int32_t mark = 0;
  int position = 0;
  // True when `offset` passed the mark: `position` has moved on.
  bool Passed(int32_t offset);
};

// The published TEA block cipher: 32 cycles, delta 0x9E3779B9, arithmetic
// modulo 2^32, on the block (v0, v1) under the 128-bit key k.
void TeaEncipher(uint32_t &v0, uint32_t &v1, const uint32_t k[4]);

// Writes a flash command to Store_CMD_Reg of `node` over the link of
// Config.Interface; false when the transaction failed.
bool FlashCommand(int node, uint16_t command);
// Programs `image` into `node` over the link of Config.Interface.
int FlashDrive(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &host);
int FlashDriveModbus(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &host);
int FlashDriveCan(int node, const FirmwareImage &image, FlashRun &run, const FlashHost &host);

// True when the image must not be programmed into `node`. Reads the drive
// type of the node (refreshing DriveCode and DriveHwVer) and, for a
// boot-checked drive that takes the image, runs the handshake. A failed type
// read accepts the image and a failed handshake does not stop it; both are
// noted in run.Notes.
bool CheckBootCompatibility(int node, const FirmwareImage &image, FlashRun &run);
// The challenge-response exchange; true when a step failed.
bool BootHandshake(int node, const BootHandshakeCodes &codes);

} // namespace tavrin
