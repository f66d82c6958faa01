#pragma once
// The user-variable pages as plain data: the Variables grid (every user
// variable with its alias and value) and the two customer application pages
// (KZ8/VRQ07 and the ZRN00 generator), between the cached object values and
// what their controls show. The main window copies these states into its
// widgets and back (app/ui/main_form_custom.cpp); nothing here talks to the
// drive.
//
// Floats show as their shortest round-trip decimal text, so that reading a
// page back never changes a value the user did not touch. A cell or edit
// whose text does not begin with a number leaves its object as it was.
// Numbers are shown and scanned the same whatever the locale.

#include <array>
#include "labelling/labelling_params.h" // Labelling_Variant

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// Rows of the user variables.
int UserLongRow(int n);  // User_Long_Var[n]
int UserFloatRow(int n); // User_Float_Var[n]

// Shortest round-trip decimal text of a float ("0.1", "1e-07").
std::string FloatText(float f);
// The leading number of a text as "%d" and "%f" take it (blanks first, then
// a sign and digits; for the float also a fraction and an exponent);
// nothing when the text does not begin with one or the integer does not fit
// 32 bits.
std::optional<int32_t> ScanInt(const std::string &text);
std::optional<float> ScanFloat(const std::string &text);

// --- Variables grid ------------------------------------------------------------

struct VarAliasGridRow {
  std::string Name;     // the object's table name, e.g. "User_Long_Var[3]"
  std::u16string Alias; // of the variable's alias record
  std::string Value;    // "%i" of the value; a float's shortest round-trip text
};
// The k-th entry for the k-th user variable in table order.
std::vector<VarAliasGridRow> VarAliasGridRows();
// Reads entry k back into alias record k (at most 32 characters; empty
// clears it) and the k-th user variable's value (first "," read as "."),
// for k below the entries given, VarAliasCount and 256. A value cell that
// shows the object's value as the grid would show it leaves the object
// untouched.
void ReadVarAliasGridRows(const std::vector<VarAliasGridRow> &rows);

// --- First customer page (KZ8 / VRQ07) -----------------------------------------

struct CustomPage1State {
  std::string Resolution;      // KZ8_USER_RESOLUTION, User_Long_Var[0]
  std::string MinCurrent;      // KZ8_USER_MIN_CURR, [1]
  std::string MaxCurrent;      // KZ8_USER_MAX_CURR, [2]
  bool InvertDirection = false;// KZ8_VAR3_B0, bit 0 of [3]
  std::string SpeedThreshold;  // KZ8_SPEED_TRESHOLD, [4]
  std::string BoostCurrent;    // KZ8_BOOST_CURRENT, [5]
  std::string LowSpeed;        // VRQ07_LOW_SPEED, User_Float_Var[0]
  std::string Acceleration;    // VRQ07_ACCELERATION, User_Float_Var[1]
  std::string Deceleration;    // VRQ07_DECELERATION, User_Float_Var[2]
  bool ClockMode = false;      // VRQ07_CLOCK_MOD, bit 0 of [4]
  bool Polarity = false;       // VRQ07_POLARITY, bit 0 of [7]
};
CustomPage1State ShowCustomPage1State();
// Numeric edits first (minimum, maximum current, resolution, threshold,
// boost), then the floats (acceleration, deceleration, low speed; a decimal
// comma taken as the point), then the boxes, each setting or clearing bit 0
// only. User_Long_Var[4] is shared by
// the threshold (whole value, KZ8) and the clock-mode box (bit 0, VRQ07):
// the box sets bit 0 only on the VRQ07 application (`vrq07`), whose page
// shows it; on the other the threshold as typed is kept whole.
void ReadCustomPage1State(const CustomPage1State &s, bool vrq07);

// --- Second customer page (ZRN00 generator) -------------------------------------

struct CustomPage2State {
  std::string Status;        // ZRN00_STATUS: text of User_Long_Var[0]
  std::string EmissionTime;  // [1]
  int KvSelection = -1;      // radio 0 "60KV", 1 "65KV", 2 "70KV" (bits 0-2 of [2]); -1 none
  std::string CoolingTime;   // [5]
  std::string FastHeatTime;  // [8]
  std::string HeatTime;      // [9]
};
CustomPage2State ShowCustomPage2State();
// Emission, heat, fast heat and cooling time; [2] := the bit of the radio
// chosen; [7], [3], [4], [6], [10]-[14] := 0. [0] is never written.
void ReadCustomPage2State(const CustomPage2State &s);
// The variables ReadCustomPage2State clears.
constexpr std::array<int, 9> kCustomPage2Cleared{7, 3, 4, 6, 10, 11, 12, 13, 14};

// The rows the customer page of this drive holds (generator page for
// `generator`).
std::vector<int> CustomPageRows(bool generator);

// The drive code whose customer page is the generator page.
constexpr int kGeneratorPageDriveCode = 132;
// The drive code of the VRQ07 application.
constexpr int kVrq07PageDriveCode = 90;

// --- Custom Window --------------------------------------------------------------

// The labelling variant the typed access code opens (1 or 0), nothing for
// any other text. Case does not matter.
std::optional<uint8_t> CustomWindowVariant(const std::string &typed);

} // namespace tavrin
