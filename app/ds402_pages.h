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
