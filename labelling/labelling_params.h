#pragma once
// The labelling machine's parameter record: one mirror of the 64 drive
// objects of the labelling firmware (0x2100-0x212F and the four compensation
// tables 0x3011-0x3014), plus fields that only travel with the configuration
// file. The record moves between the drive (Read All, Write All), the panel's
// controls (through LabPanelState, the controls' contents without widgets)
// and the configuration file.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kLabParamsFields = 113;
constexpr int kLabParamsBytes = kLabParamsFields * 4; // 452

// 113 signed 32-bit fields addressed by byte offset (0-448); all zero at start.
struct LabellingParamsRecord {
  std::array<int32_t, kLabParamsFields> field{};
  int32_t &at(int offset) { return field[static_cast<size_t>(offset / 4)]; }
  int32_t at(int offset) const { return field[static_cast<size_t>(offset / 4)]; }
  bool operator==(const LabellingParamsRecord &) const = default;
};
extern LabellingParamsRecord Labelling_Params;

// 1 for the firmware variant with application code 0x42, 0 for 0x60-0x6F.
extern uint8_t Labelling_Variant;

constexpr int kOffsetSpecialFunctions = 332; // SpecialFunctionsWord, object 0x210E
constexpr int kOffsetInputConfig = 60;
constexpr int kOffsetLayout = 64;
constexpr int kOffsetAdjLabFactor = 372;
constexpr int kOffsetLabelScaleA = 128; // set to 8 by the label buffer
constexpr int kOffsetLabelScaleB = 132; // set to 50 by the label buffer

uint32_t SpecialFunctionsWord(const LabellingParamsRecord &r);
void SetSpecialFunctionsWord(LabellingParamsRecord &r, uint32_t word);

// --- The drive map
// ---------------------------------------------------------------

enum class LabControl : uint8_t {
  Edit,        // a number edit
  List,        // an item list holding the item index
  Layout,      // LAYOUT_CONFIG: items 0, 1, 2 and 5
  InputConfig, // INPUT_CONF (bits 8-15) and IN_EDGE_CONF (bits 0-7)
  SpecialWord, // SpecialFunctionsWord
  Spin,        // ADJ_LAB_FACTOR, 1 to 10
};

enum LabTab : uint8_t {
  TabMech,
  TabWork,
  TabConf,
  TabOnLine,
  TabPrintCode,
  TabCompProd,
  TabCompBlade,
  TabDebug,
  TabCount
};
extern const char *const LabTabNames[TabCount];

struct LabDriveField {
  int offset;
  uint16_t index;
  uint8_t sub;
  uint8_t writeSize; // 4, 2 (low 16 bits; read back sign-extended), 0: never
                     // written
  LabControl control;
  LabTab tab;
  const char *name;    // the control's name
  const char *caption; // the text beside it
  const char *unit;    // "" for none
};
constexpr int kLabDriveFields = 64;
// In offset order.
extern const std::array<LabDriveField, kLabDriveFields> LabDriveMap;
// The map entry of an object, nullptr when it is not in the map.
const LabDriveField *FindLabField(int index, int sub);
const LabDriveField *FindLabFieldByName(const std::string &name);

struct LabObject {
  uint16_t index;
  uint8_t sub;
};
// The order in which Read All reads (64 objects) and Write All writes (61).
const std::vector<LabObject> &LabReadOrder();
const std::vector<LabObject> &LabWriteOrder();

// Item texts of the lists.
extern const std::vector<std::string> kElecGearItems;  // "OFF", "ON", "AUTO"
extern const std::vector<std::string> kCheckTypeItems; // "Disabled", "Trigger 1" to "Trigger 4"
extern const std::vector<std::string> kLayoutItems;    // four, coded 0, 1, 2, 5
extern const std::vector<std::string> kInputConfItems; // "3"
extern const std::vector<std::string> kInEdgeItems;    // "0 - Rise, Rise" ...
extern const std::vector<std::string> kMlFunctItems;   // "OFF", "ON", "ON after print"
extern const std::vector<std::string> kOffOnItems;     // "OFF", "ON"

// --- Bulk transfers
// ---------------------------------------------------------------

// Read All: zeroes the record, then reads the 64 objects of node in order.
// 0 success, 1 at the first failed object (the fields read so far stay, the
// rest are 0). The eight 16-bit compensation adjustments are sign-extended.
int ReadLabellingParams(int node, LabellingParamsRecord &r = Labelling_Params);
// Write All: the 61 writable objects in order; 0 success, 1 at the first
// failure.
int WriteLabellingParams(int node, const LabellingParamsRecord &r = Labelling_Params);

// --- Record and controls
// ----------------------------------------------------------

// What the panel's parameter controls hold. Item indexes are -1 for no
// selection.
struct LabPanelState {
  std::array<std::string, kLabDriveFields> text; // edits, by map position
  int elecGear = -1, printCheckType = -1, codeCheckType = -1;
  int layout = -1, inputConf = -1, inEdge = -1;
  int mlFunct = -1, swEnable = -1;
  bool enableLabComp = false, enableLabCompExt = false;
  int adjLabFactor = 1;
};
int LabMapPosition(int offset); // position in LabDriveMap, -1 when none

// Scans a signed decimal number at the start of `text` (leading blanks, an
// optional sign, the digits up to the first other character), saturated to
// 32 bits. false when the text holds no number at its start.
bool ScanLabNumber(const std::string &text, int32_t &value);

// Shows the record: edits as signed decimals, lists by index when in range.
void LabellingParamsToPanel(const LabellingParamsRecord &r, LabPanelState &p);
// Takes the controls back into the record. An edit without a number, and a
// list without a selection, keep the field (or its bits) as they were.
void PanelToLabellingParams(const LabPanelState &p, LabellingParamsRecord &r);

// --- Configuration file
// -----------------------------------------------------------

inline constexpr char kLabConfigHeader[] = "LABELLING Z714\n"; // 15 bytes
constexpr size_t kLabConfigHeaderBytes = sizeof kLabConfigHeader - 1;
constexpr size_t kLabConfigFileBytes = kLabConfigHeaderBytes + kLabParamsBytes; // 467

inline constexpr const char *kMsgLabConfigLoad = "Error Loading Configuration File!";
inline constexpr const char *kMsgLabConfigFormat =
    "Not Recognized Configuration File (Not a Labelling Config File)!";
inline constexpr const char *kMsgLabConfigSize =
    "The configuration file is damaged (wrong size): nothing was loaded!";
inline constexpr const char *kMsgLabConfigSave = "Error Saving Configuration File!";

std::vector<uint8_t> EncodeLabellingConfig(const LabellingParamsRecord &r);
// Decodes a whole file; on failure returns false with the message for the
// user in `error` and leaves `out` unchanged.
bool DecodeLabellingConfig(const uint8_t *data, size_t size, LabellingParamsRecord &out,
                           std::string &error);
// The file on disk; the save goes to a file beside it that is renamed over
// it. Both return false with the message in `error`, and change nothing.
bool LoadLabellingConfig(const std::string &path, LabellingParamsRecord &r, std::string &error);
bool SaveLabellingConfig(const std::string &path, const LabellingParamsRecord &r,
                         std::string &error);

} // namespace tavrin
