#pragma once
// The feedback page, its encoder tools and the feedback dialogs as plain
// data and drive steps:
//
//   feedback grid      FDB_Grid, 27 loop parameters
//   feedback settings  the bit set Feedback_Settings as the FDBSET_VALUE
//                      group edits it (mode and error reaction, sensor,
//                      calibration options, torque limit speed)
//   advanced settings  the same bit set as the advanced dialog edits it,
//                      with bit 13 of Drive_Working_Settings
//   status             the Feedback_Status lamps, the calibration phase and
//                      the two loop errors, read from the drive
//   encoder tools      the absolute-encoder word split into its fields and
//                      back; the encoder commands sent to the drive
//   value editors      the texts the schematic's editors take
//
// The fill and read routines never talk to the drive; the drive steps say
// so by name. Numbers are shown and scanned the same whatever the locale.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/gear_io_pages.h"
#include "common/motor_lists.h"

namespace tavrin {

// --- Feedback grid -------------------------------------------------------------

constexpr int kFeedbackGridRows = 27;
extern const std::array<GridRowSpec, kFeedbackGridRows> FeedbackGridRows;
// The gain and limit rows ShowFeedbackGrid rewrites (1-based).
bool FeedbackGridGainRow(int gridRow);

inline ValueGridState FeedbackGridFromCache() {
  return GridFromCache(FeedbackGridRows.data(), kFeedbackGridRows);
}
inline void FeedbackGridToCache(ValueGridState &s) {
  GridToCache(s, FeedbackGridRows.data(), kFeedbackGridRows);
}

// --- Feedback settings group ------------------------------------------------------

// FDB_CTRL items.
enum FdbCtrlItem : int {
  FdbPosition = 0,
  FdbVelocity = 1,
  FdbTorque = 2,
  FdbHybrid = 3,
  FdbPeristaltic = 4,
};
extern const std::array<const char *, 5> FdbCtrlItems;
extern const std::array<const char *, 2> FdbSetErrItems;  // disable, keep
extern const std::array<const char *, 2> FdbSetOpt1Items; // full, light
extern const std::array<const char *, 2> FdbSetOpt2Items; // every enable, startup
extern const std::array<const char *, 2> FdbAbsCalibItems; // "No", "Yes"
// FdbSensorItems: common/motor_lists.h.

struct FeedbackSettingsState {
  int CtrlIndex = -1; // FDB_CTRL, -1 none
  int ErrIndex = 0;   // FDB_SET_ERR
  int SensIndex = 0;  // FDBSET_SENS, -1 none
  int Opt1Index = 0;
  int Opt2Index = 0;
  int AbsCalibIndex = 0;
  bool TorqueLimitSpeed = false; // FDB_SET_T_SPEED_EN
  // Torque control shows the torque-limit box in place of the error combo.
  bool ErrVisible = true;
  bool TorqueLimitVisible = false;
  std::string Caption; // "Feedback Settings (0301H)"
};

FeedbackSettingsState FeedbackSettingsFromCache();
// The low 16 bits of Feedback_Settings anew from the controls. With no
// mode selected the cached bits 4-6 and 13-15 stay; with no sensor item the
// cached sensor code stays.
void FeedbackSettingsToCache(const FeedbackSettingsState &s);

// FDB_TYPE ("MODE 0" ... "MODE 6"): the item of the mode code, -1 when the
// list has none.
int FdbTypeIndex(int32_t feedbackSettings, int itemCount);

// --- Edits of the scope tab -----------------------------------------------------

struct FeedbackEdit {
  const char *Name;
  int Row;
  bool Wide; // "%i"; else the low 16 bits unsigned
};
constexpr int kFeedbackEditCount = 16;
extern const std::array<FeedbackEdit, kFeedbackEditCount> FeedbackEdits;
// The Parameters page's edits (double-click edits), the last nine of
// FeedbackEdits' kind.
constexpr int kFeedbackParamEditCount = 9;
extern const std::array<FeedbackEdit, kFeedbackParamEditCount> FeedbackParamEdits;
std::string FeedbackEditText(const FeedbackEdit &e);

// --- Status ------------------------------------------------------------------------

extern const std::array<const char *, 16> FeedbackStatusLabels;

struct FeedbackStatusView {
  bool StatusKnown = false; // the Feedback_Status read succeeded
  uint16_t Status = 0;
  std::string CalibrationPhase = "????";
  std::optional<std::string> PositionError; // nullopt: the read failed
  std::string VelocityError = "????";
};
// Reads the status objects of the drive in the page's order; true when the
// position-error read failed (the rest is then not read). A failed read
// leaves its cached value as it was.
bool ReadFeedbackStatus(FeedbackStatusView *view);

// --- Absolute encoder -----------------------------------------------------------

struct AbsEncoderFields {
  std::string SingleTurn; // BISS_ST_RES, bits 0-7
  std::string MultiTurn;  // BISS_MT_RES, bits 8-15
  std::string Speed;      // BISS_SPEED, bits 16-27 (kHz)
  int Type = 0;           // BISS_ENC_TYPE item, bits 28-31
};
// The encoder types: "0 - BiSS" ... "15 - Reserved".
std::array<std::string, 16> AbsEncoderTypeItems();
AbsEncoderFields AbsEncoderFieldsFrom(uint32_t config);
// The word from the fields, each masked to its width; a field that does not
// scan keeps its bits of `old`, a type of -1 its type.
uint32_t AbsEncoderConfigFrom(const AbsEncoderFields &f, uint32_t old);

// "Set New Position": the whole text a decimal 32-bit number (blanks
// around it allowed); nullopt otherwise.
std::optional<int32_t> ParseNewPosition(std::string_view text);

// Drive steps on ActiveNodeId; each true on failure, stopping at the first
// failed write (and caching every value written successfully).
bool AbsEncoderGetPosition();
bool AbsEncoderSetPosition(int32_t position);
bool ClearAbsEncoderRxErr();

// FDB_TYPE's change: Feedback_Settings read from the drive, its mode code
// replaced by `mode`, written back; on success the cache takes the value.
// `driveValue` (when given) receives what the drive held before, once read.
enum class ModeWriteResult { Ok, ReadFailed, WriteFailed };
ModeWriteResult WriteFeedbackMode(int mode, int32_t *driveValue = nullptr);

// --- Advanced settings dialog ---------------------------------------------------

extern const std::array<const char *, 8> AdvFdbTypeItems;
struct AdvFdbState {
  int TypeIndex = 0;  // FDBSET_TYPE, -1 none
  int SensIndex = 0;  // FDBSET_SENS, -1 none
  bool CalibMode = false;       // bit 7
  bool StrongCalibType = false; // bit 12
  bool TorqueLimitSpeed = false; // bit 13
  bool AbsCalibrated = false;   // bit 14
  bool Mfea = false;            // Drive_Working_Settings bit 13
  bool MfeaVisible = false;
};
AdvFdbState AdvFdbFromCache();
// Mode item 0 stores mode 1. Bits 4, 5, 6 and 15 keep their cached value; a
// type or sensor with no item keeps its cached code.
void AdvFdbToCache(const AdvFdbState &s);

// --- Value editors of the schematic -------------------------------------------

// The default text of object `row`: a float in general format, else the
// value as its type reads it.
std::string FeedbackValueText(int row);
// An answer typed for object `row`: upper-cased, its first "," a "."; ending
// in "H" hexadecimal; else with ".", "," or "E" a real number (a float
// object takes its pattern, an integer object refuses it); else a decimal
// integer (a float object takes it as a float). nullopt when it does not
// read as a whole or does not fit the object's type.
std::optional<int32_t> ParseFeedbackValue(std::string_view text, int row);
// The bit editor: a decimal integer, its lowest bit.
std::optional<bool> ParseFeedbackBit(std::string_view text);

} // namespace tavrin
