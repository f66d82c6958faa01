#pragma once
// The labelling panel's logic without widgets: the firmware check and the
// variant, the caption, the zero-value warnings before Write All, the I/O
// configuration table, the special-functions and output-polarity bits, the
// on-line editors' objects and the debug tab's monitor, commands and label
// buffer.

#include "labelling/labelling_params.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavrin {

extern int32_t LabellingAppCode; // low byte of Drive_Configuration_Code, last read

constexpr int kLabAppCodeIndex = 0x4004;
constexpr int kLabAppCodeSub = 7;

// ReadObjIndex of 0x4004.7: 0 success (LabellingAppCode set), 1 failure.
int ReadLabellingAppCode(int node);
// The code check: true when the firmware is not labelling firmware or can't
// be asked. A code that was read sets Labelling_Variant (1 for 0x42, else 0).
bool CheckLabellingFirmware(int node);
bool LabellingCodeAccepted(int code);

// "Labelling D703" or "Labelling Z714", with " Modbus" off CAN.
std::string LabellingCaption(uint8_t variant, int interfaceKind);

inline constexpr const char *kMsgLabFirmware =
    "The drive's firmware does not match the required one.\n\rContact Vorn to "
    "get the right "
    "firmware for labelling.";
inline constexpr const char *kMsgLabRead = "Unable to read data!";
inline constexpr const char *kMsgLabWrite = "Unable to write data!";
inline constexpr const char *kMsgLabStoreFailed = "Unable to store drive parameters in NVRAM!";
inline constexpr const char *kMsgLabRestoreFailed = "Unable to restore drive default parameters!";
inline constexpr const char *kMsgLabStored = "Drive parameters stored in NVRAM";
inline constexpr const char *kMsgLabRestored = "Drive default parameters restored";
inline constexpr const char *kMsgLabNoLink = "Unable to establish a connection with the drive!";
inline constexpr const char *kMsgLabResetCounter = "Are you sure to reset Day Labels Counter?";
inline constexpr const char *kMsgLabNoNumber =
    "The value entered does not begin with a number: nothing was written!";
inline constexpr const char *kMsgLabAcquiring =
    "The labelling graph acquisition is running: stop it before talking to the "
    "drive!";

// The warnings Write All shows (in order) for the fields that are zero.
std::vector<std::string> LabellingZeroWarnings(const LabellingParamsRecord &r);

// --- I/O configuration table
// --------------------------------------------------------

struct LabIoTable {
  std::string heading; // "Input" or "Output"
  std::array<std::string, 12> names;
  std::array<std::string, 12> functions;
  bool elecGearEnabled = false;
};
// `inputConf` is the selected INPUT_CONF item (-1 none); `outputs` the
// "Outputs" radio button. Rows 9-12 keep the names they were given.
void FillLabIoTable(LabIoTable &t, int inputConf, bool outputs);

// --- Special functions and polarity
// -------------------------------------------------

struct LabSpecialFunctions {
  int bit0 = 0; // SF_Bit0 item: 0 "4 Etich.", 1 "2 Etich."
  bool bit4 = false;
  int bits5_6 = 0; // SF_Bit5_6 item
  bool bit7 = false;
  int bit8 = 0; // SF_Bit8 item: 0 "Carta", 1 "Acetato"
  std::array<bool, 5> bits10_14{};
};
LabSpecialFunctions SpecialFunctionsFromWord(uint32_t word);
// OK of the dialog: the dialog's bits replaced, every other bit kept. A list
// without a selection keeps its bits.
uint32_t SpecialFunctionsToWord(uint32_t word, const LabSpecialFunctions &f);

std::array<bool, 8> OutputPolarityFromWord(uint32_t word);
// OK of the polarity dialog: bits 16-31 cleared, then one bit per checked box.
uint32_t OutputPolarityToWord(uint32_t word, const std::array<bool, 8> &negative);

// --- On-line editors
// ----------------------------------------------------------------

// The edits of "On-Line Param." that a double click writes to the drive.
extern const std::array<const char *, 20> LabOnlineEditors;
// The drive field of an on-line editor; nullptr for any other edit.
const LabDriveField *FindLabOnlineEditor(const std::string &edit);

// The enable switch: the drive's 0x210E with bit 15 set (item not 0) or
// cleared.
uint32_t SwitchEnableWord(uint32_t driveWord, int item);

// --- Debug monitor
// ------------------------------------------------------------------

struct LabDebugValue {
  const char *control;
  uint16_t index; // 0: the object row below
  int row;
  bool low16; // shown as a signed 16-bit number
};
// The values of one poll tick in their order (status word and the two
// check buffers are the last three).
extern const std::array<LabDebugValue, 13> LabDebugValues;

struct LabCommand {
  const char *button;
  const char *caption;
  uint16_t index;
  int32_t value;
  int size;
};
extern const std::array<LabCommand, 9> LabCommands;
const LabCommand *FindLabCommand(const std::string &button);

// The length of label i from the 64 positions of the ring (d / 1600 x
// G1 / G2 x Roll x 3.14159, single precision, truncated). Sets offsets 128
// and 132 to 8 and 50 and G1, G2 and Roll to 1 where they are 0.
int32_t LabelLength(LabellingParamsRecord &r, const std::array<uint16_t, 64> &positions, int i);

struct LabBufferCell {
  int row, column;
};
// Where label i's position sits in the buffer grid (its length is one
// column to the right).
LabBufferCell LabBufferPositionCell(int i);

} // namespace tavrin
