#pragma once
// The main window's 500 ms poll: one tick reads the connected drive's status
// words, measured values and motion profile, and shows them through the
// callbacks of a PollView; it keeps the status words for the other windows
// and ends in the lost-link step when an essential read fails.
//
// The tick does nothing but the link counters while a drive operation
// (link/drive_operation.h) or another long operation is in progress on the
// GUI thread: a tick run from the message processing of a handler that is
// between two transactions would otherwise put its own traffic in between.
//
// GUI thread only (the sampling thread shares the link, each transaction
// takes the link lock by itself).

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "common/drive_info.h" // LastDriverStatus, LastDriveRegister

namespace tavrin {

// --- State of the poll ----------------------------------------------------------

// 1 while a tick runs (a tick never nests in itself); every exit clears it.
extern uint8_t Timer1Busy;
// Ticks skipped while an acquisition runs (the status part runs on every
// sixth tick).
extern int32_t ScopePollDivider;
// Flips on every full tick: the blinking of the alarm lamp and text.
extern uint8_t BlinkPhase;
// The watch entry at which the next thinned tick continues.
extern int32_t WatchPollIndex;
// Steps per motor turn for the rpm display; 65536 when the drive reports 0.
extern int32_t ActualResolution;
// Drive_Register_Extended and Error_Register as last read (0 when the read
// failed). LastDriverStatus (Driver_Status low half, Driver_Status_Ext high
// half) and LastDriveRegister are in app/drive_info.h.
extern uint32_t LastDriveRegisterExt;
extern uint16_t LastErrorRegister;
// An oscilloscope acquisition is running: the tick is thinned out.
extern std::atomic<bool> ScopeAcquisitionRunning;

// Bits of the status words.
constexpr uint32_t kPollBootModeBit = 1u << 10;   // LastDriverStatus
constexpr uint32_t kPollEmergencyBit = 1u << 8;   // LastDriveRegister
constexpr uint32_t kPollSecondAlarmBit = 1u << 2; // LastDriveRegister
// The Driver_Status bits of a PLC-only drive that mean an emergency: 0-4, 7,
// 9, 16, 26-29.
constexpr uint32_t kPlcOnlyEmergencyBits = 0x3C01029Fu;

// The display text of a value of object `row`: "<decimal> (<HEX>H)" by the
// row's type, a float alone in general format.
std::string FormatObjectValue(int row, uint32_t value);
// The general number format of a float: at most 5 significant digits, no
// trailing zeros, scientific with a 4-digit exponent outside 1E-5..99999
// ("1.2346E+0005"). Always '.' as the decimal point.
std::string FormatFloatGeneral(float f);
// The value in rpm at `resolution` steps per turn, "0.00".
std::string RpmText(int32_t value, int32_t resolution);
// The generator status text of User_Long_Var[0] ("...." for other values).
const char *GeneratorStatusText(int32_t value);

// The PLC master's receive PDOs are switched off: with PDriveMode bit 0 of
// Program_Exe, else bit 31 of all four RX_PDOn_Cob_Id (false at the first
// failed read or clear bit).
bool RxPdoDisabled();

// The live fields of the main window.
enum class PollField {
  DrvStatus,
  DrvTemp,
  DrvVolts,
  CurrVel,
  CurrPos,
  CurrCur,
  MinVel,
  MaxVel,
  ProfVel,
  Acc,
  Dec,
  AutoMin,
  AutoMax,
};

// What a tick shows and asks; unset callbacks are skipped (queries answer
// false / 0).
struct PollView {
  std::function<void(const std::string &)> CountersText; // status panel 3
  std::function<void(const std::string &)> AlarmText;    // status panel 4
  // The alarm lamp: lit red (emergency) or green in the lit phase, grey
  // in the other.
  std::function<void(bool emergency, bool lit)> AlarmLamp;
  std::function<void(PollField, const std::string &)> Field;
  // The generator page: status text, start of exposure enabled, Read and
  // Write enabled.
  std::function<void(const std::string &, bool startExposure, bool readWrite)> Generator;
  std::function<bool()> StatusWindowVisible;
  std::function<void()> UpdateDrvStatusLeds;
  std::function<void()> ShowStepsFactors;
  std::function<bool()> SpeedInRpm;
  std::function<void(bool)> MoveEnableByCkDir;
  std::function<void(bool)> MoveEnableByRxPdo;
  std::function<int()> FrontTab; // index of the page in front of PageControlTabs
  // Refreshes the live page of tab 2, 3, 4 or 11; true on a failed read.
  std::function<bool(int tab)> RefreshPage;
  std::function<void(bool frozen)> FreezeWatchList;
  std::function<void(int line, const std::string &)> WatchLine;
  // The customer pages: KZ8 speed and boost controls shown, VRQ07 controls
  // shown (the KZ8 user controls then hidden).
  std::function<void(bool kz8Speed, bool vrq07)> CustomerPage;
  // Another long operation is running on the GUI thread.
  std::function<bool()> OperationRunning;
  // The lost link: off line (Connected 0) first, then the user is told.
  std::function<void()> LinkLost;
};

// How a tick ended.
enum class PollEnd {
  Busy,      // a tick was running already
  Offline,   // not connected: only the counters
  Deferred,  // a drive operation is in progress
  Thinned,   // an acquisition runs and this is not the sixth tick
  ScopeOnly, // an acquisition runs and the scope page is in front
  WatchPart, // an acquisition runs: stopped after four watch entries
  Done,
  LinkLost,
};

// One tick of the poll (Timer1Timer's work).
PollEnd PollTick(const PollView &view);

} // namespace tavrin
