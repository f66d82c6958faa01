#pragma once
// The CiA 402 (DS402) parameter tabs, the CANopen (DS301) grid and the
// PROFIdrive factor group as plain data: what their controls show for the
// cached object values, how what the controls hold goes back into the cache,
// which objects each "&Send" button writes, the unit factors, and the live
// values of the DS402 sub-pages. The main window copies these into its
// widgets and back (app/ui/main_form_ds402_params.cpp).
//
// Objects of 1 or 2 bytes are shown by their type's low bytes (sign- or
// zero-extended) and stored into those bytes only, the rest of the cached
// word kept. A field whose text does not begin with a number leaves its
// object as it is; an option-code combo with no item chosen leaves its
// code as it is. Numbers are shown and scanned the same whatever the locale.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/gear_io_pages.h" // HexText, ScanCellHex

namespace tavrin {

// --- Objects (rows of DrvObjTable) -------------------------------------------

struct Ds402Row {
  enum : int {
    Position_Actual_Value = 27,
    Program_Exe = 84,
    Drive_CANopen_Config = 85,
    Producer_Heartbeat_Time = 86,
    Drive_CANopen_Config_Extended = 87,
    RX_PDO1_Cob_Id = 88, // to RX_PDO4_Cob_Id = 91
    RX_PDO1_Transmission_Type = 92, // to 95
    TX_PDO1_Event_Timer = 149,      // to 152
    TX_PDO1_Transmission_Type = 153, // to 156
    PDrive_Control_Word2 = 159,
    Motor_SPR = 195,
    DS402_Torque_Window = 200,
    DS402_Torque_Window_Time = 201,
    Target_Torque = 250,
    Torque_Demand = 252,
    Torque_Actual_Value = 253,
    DS402_ControlWord = 292,
    DS402_StatusWord = 293,
    DS402_QuickStopOptionCode = 294,
    DS402_VelocityActualValue = 297,
    DS402_GearRatioMR = 298,
    DS402_GearRatioSR = 299,
    DS402_FeedConstantFeed = 300,
    DS402_FeedConstantShaftRevs = 301,
    DS402_PositionEncoderRes_EI = 302,
    DS402_PositionEncoderRes_MR = 303,
    DS402_VelocityFactorNum = 304,
    DS402_VelocityFactorDen = 305,
    DS402_AccelerationFactorNum = 306,
    DS402_AccelerationFactorDen = 307,
    DS402_HomeOffset = 308,
    DS402_HomingMethod = 309,
    DS402_HomingSpeedSFS = 310,
    DS402_HomingSpeedSFZ = 311,
    DS402_HomingAcceleration = 312,
    DS402_TargetPosition = 313,
    DS402_HomingPresetPosition = 314,
    DS402_HomingInputsSettings = 315,
    DS402_PositionActualValue = 316,
    DS402_PositionDemandValue = 317,
    DS402_PositionWindow = 318,
    DS402_PositionWindowTime = 319,
    DS402_TargetVelocity = 320,
    DS402_InterpolationDataRecord = 321,
    DS402_InterpolationTimePeriodTU = 322,
    DS402_InterpolationIpSynch = 323,
    DS402_SensorSelectionCode = 324,
    DS402_FollowingErrorActualValue = 325,
    DS402_FollowingErrorWindow = 326,
    DS402_FollowingErrorTimeout = 327,
    DS402_QuickStopDeceleration = 328,
    DS402_MotionProfileType = 329,
    DS402_VelocityDemandValue = 330,
    DS402_VelocityWindow = 331,
    DS402_VelocityWindowTime = 332,
    DS402_vl_TargetVelocity = 333,
    DS402_VelocityDemand = 334,
    DS402_ControlEffort = 335,
    DS402_VelocityMinAmount = 336,
    DS402_VelocityMaxAmount = 337,
    DS402_VelocityAccDeltaSpeed = 338,
    DS402_VelocityAccDeltaTime = 339,
    DS402_VelocityDecDeltaSpeed = 340,
    DS402_VelocityDecDeltaTime = 341,
    DS402_VelocityDimFactorNum = 342,
    DS402_VelocityDimFactorDen = 343,
    DS402_TouchProbeFunction = 344,
    DS402_TouchProbeStatus = 345,
    DS402_TouchProbe1PosEdgePos = 346,
    DS402_TouchProbe1NegEdgePos = 347,
    DS402_TouchProbe2PosEdgePos = 348,
    DS402_TouchProbe2NegEdgePos = 349,
    DS402_TouchProbe1Source = 350,
    DS402_TouchProbe2Source = 351,
    DS402_TouchProbe1PosEdgeCnt = 352,
    DS402_TouchProbe1NegEdgeCnt = 353,
    DS402_TouchProbe2PosEdgeCnt = 354,
    DS402_TouchProbe2NegEdgeCnt = 355,
    DS402_TouchProbe1Filter = 356,
    DS402_TouchProbe2Filter = 357,
    DS402_Working_Settings = 358,
    DS402_Digital_Inputs = 359,
    DS402_FaultReactionOptionCode = 360,
    DS402_AbortConnectionOptionCode = 381,
    Motor_Actual_Resolution = 383,
  };
};

// --- Edit fields ----------------------------------------------------------------

// The groups of edits; each but Display has its read routine and, except
// TorqueWindow, its "&Send" button.
enum class Ds402Group : int {
  Homing,        // BitBtn29
  Position,      // BitBtn31
  Velocity,      // BitBtn32
  TorqueWindow,  // read by ReadDS402TorqueWindow, sent by BitBtn9
  VlMode,        // BitBtn34
  Interpolation, // BitBtn37
  Factors,       // BitBtn39 (and the PROFIdrive BitBtn49)
  TouchProbe,    // BitBtn43
  Display,       // shown only (not read back here)
};

enum class FieldFormat {
  Dec,       // signed decimal of the whole 32-bit value, read back whole
  LowByteI8, // the low byte as signed
  Hd,        // the low 16 bits signed
  Hu,        // the low 16 bits unsigned
  Hex4,      // 4 upper-case hex digits (more when the value needs them)
  Hex8,      // 8 upper-case hex digits
};

struct Ds402Field {
  const char *Name; // the edit's object name
  int Row;
  FieldFormat Fill;
  Ds402Group Group;
  int Tab; // index in PageControlDS402
};

constexpr int kDs402FieldCount = 48;
extern const std::array<Ds402Field, kDs402FieldCount> Ds402Fields;
// The index of the field named `name`, -1 when none.
int Ds402FieldIndex(std::string_view name);

// The text of a field for the cached value.
std::string FieldTextFromCache(int row, FieldFormat fmt);
// Stores a field's text: hex fields scan hexadecimal, the others decimal;
// a Dec field stores the whole 32-bit value, the others give 1- and 2-byte
// objects their low bytes only. False (the object unchanged) when the text
// does not begin with a number that fits.
bool StoreFieldText(int row, FieldFormat fmt, std::string_view text);

// The objects a group's "&Send" writes, in order.
std::span<const int> Ds402SendRows(Ds402Group group);

// --- Option codes -----------------------------------------------------------------

enum OptionCode : int { OptQuickStop, OptSensorSelection, OptFaultReaction, OptAbortConnection };
constexpr int kOptionCodeCount = 4;
struct OptionCodeCombo {
  const char *Name; // QSOC, SSC, FROC, ACOC
  int Row;
  std::span<const char *const> Items;
};
extern const std::array<OptionCodeCombo, kOptionCodeCount> OptionCodeCombos;
// The PROFIdrive sensor list (PDrive_Sensor); item 1 carries the note.
extern const std::array<const char *, 4> PDriveSensorItems;

// The item a cached code selects, -1 for none.
int OptionCodeItem(int combo, int32_t cached);
// The leading signed decimal number of an item's text ("-3 - ..." -> -3).
std::optional<int32_t> LeadingCode(std::string_view text);
// Stores the code of the chosen item; false (the code unchanged) when the
// text carries none.
bool StoreOptionCode(int combo, std::string_view itemText);

// --- Working settings ---------------------------------------------------------------

struct Ds402WorkingSettingsState {
  std::array<int, 5> Combos{};      // DS402_WS_B0_B1, DS402_WS_B2 .. DS402_WS_B5
  std::array<bool, 10> Boxes{};     // DS402_WS_B6 .. DS402_WS_B15
};
extern const std::array<const char *, 5> WorkingSettingsComboNames;
extern const std::array<std::span<const char *const>, 5> WorkingSettingsComboItems;
// Captions of DS402_WS_B6 .. DS402_WS_B15.
extern const std::array<const char *, 10> WorkingSettingsBoxCaptions;

Ds402WorkingSettingsState Ds402WorkingSettingsFromValue(uint32_t value);
// The value the controls make: bits 0-15 only.
uint32_t Ds402WorkingSettingsValue(const Ds402WorkingSettingsState &state);

// --- The DS402 page as a whole -------------------------------------------------------

struct Ds402PageState {
  std::array<std::string, kDs402FieldCount> Texts;
  std::array<int, kOptionCodeCount> OptionItems{};
  Ds402WorkingSettingsState WorkingSettings;
  std::string WorkingSettingsText; // DS402_WORKING_SETTINGS
};
Ds402PageState Ds402PageFromCache();
// One group's fields back into the cache.
void Ds402GroupToCache(const Ds402PageState &state, Ds402Group group);
// The option codes whose combo has an item chosen.
void Ds402OptionCodesToCache(const Ds402PageState &state);
// Stores the working settings; returns the display text.
std::string Ds402WorkingSettingsToCache(const Ds402WorkingSettingsState &state);

// --- Unit factors ------------------------------------------------------------------

struct Ds402FactorInputs {
  int32_t ActualResolution = 0; // Motor_Actual_Resolution
  int32_t Spr = 0;              // Motor_SPR (low 16 bits unsigned)
  int32_t VelNum = 1, VelDen = 1;
  int32_t Feed = 65536, ShaftRevs = 1;
  int32_t GearMR = 1, GearSR = 1;
};
struct Ds402Factors {
  std::string Label; // LabelDS402Factors
  int32_t VelUnitsPerRpm = 0;
  int32_t PosUnitsPerTurn = 0;
};
// A factor whose terms divide by 0 (a zero divisor, or a ratio of 0 that is
// divided by) is 0, as is one too large for 32 bits.
Ds402Factors ComputeDs402Factors(const Ds402FactorInputs &in);
Ds402FactorInputs Ds402FactorInputsFromCache();
// From the cache; sets VelUnitsPerRpm and PosUnitsPerTurn, returns the label.
std::string ShowDs402FactorsFromCache();

// --- DS301 grid ----------------------------------------------------------------------

constexpr int kDs301Rows = 15;
struct Ds301Line {
  const char *Key;
  int Row;
  bool Hex; // hex 4 / "%x"; else decimal
};
extern const std::array<Ds301Line, kDs301Rows> Ds301Lines;
std::array<std::string, kDs301Rows> Ds301FromCache();
void Ds301ToCache(const std::array<std::string, kDs301Rows> &cells);

// --- PROFIdrive factor group ---------------------------------------------------------

// PDRIVE_POSITION_ENC_RES_ENC ...: the edits mirroring the ten DS402 factor
// edits, in the order of Ds402SendRows(Factors).
struct PDriveFactorEdit {
  const char *Name;
  int Row;
};
extern const std::array<PDriveFactorEdit, 10> PDriveFactorEdits;

// --- The PLC master's receive PDOs -------------------------------------------------------

// Object transfers with the drive: true on failure (as ReadObj / WriteObj).
struct ObjPort {
  std::function<bool(int row, int32_t *value)> Read;
  std::function<bool(int row, int32_t value)> Write;
};
// ReadObj / WriteObj of ActiveNodeId.
ObjPort DriveObjPort();
// Disables (or enables again) the receive PDOs of the PLC master: on
// PROFIdrive bit 0 of Program_Exe, else the CANopen configuration words
// (0xFFFF becomes 0) and bit 31 of RX_PDO1..4_Cob_Id. Stops at the first
// failing transfer and returns true; every value written is also cached.
bool SetPLCMasterRxPDO(bool disable, bool pdriveMode, const ObjPort &port);

// --- Live values of the DS402 sub-pages ----------------------------------------------------

enum class LiveFormat { Signed, Hex4, Hex8, Hd, Hu };
struct LiveField {
  const char *Name; // the read-only edit
  int Row;
  LiveFormat Format;
};
// The fields of sub-page `index` in read order (empty where nothing is live).
std::span<const LiveField> Ds402LiveFields(int index);
// The text of a live value from the cache.
std::string LiveText(int row, LiveFormat fmt);
// Reads and shows the live fields of sub-page `index`. `read` returns true
// on failure. A failed read ends the refresh with true, except on the torque
// page (5), which shows "????" for it and goes on.
bool RefreshDs402Live(int index, const std::function<bool(int row)> &read,
                      const std::function<void(const char *name, const std::string &text)> &show);

} // namespace tavrin
