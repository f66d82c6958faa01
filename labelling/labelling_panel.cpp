#include "labelling/labelling_panel.h"

#include "control/poll.h"
#include "link/obj_rows.h"
#include "link/obj_access.h"
#include "link/sdo.h"

#include <algorithm>
#include <cmath>

namespace tavrin {

int32_t LabellingAppCode = 0;

int ReadLabellingAppCode(int node) {
  if (ReadObjIndex(node, kLabAppCodeIndex, kLabAppCodeSub) != 0)
    return 1;
  LabellingAppCode = SdoValue & 0xFF;
  return 0;
}

bool LabellingCodeAccepted(int code) { return (code >= 0x60 && code <= 0x6F) || code == 0x42; }

bool CheckLabellingFirmware(int node) {
  if (ReadLabellingAppCode(node) != 0)
    return true;
  Labelling_Variant = LabellingAppCode == 0x42 ? 1 : 0;
  return !LabellingCodeAccepted(LabellingAppCode);
}

std::string LabellingCaption(uint8_t variant, int interfaceKind) {
  std::string caption = variant == 1 ? "Labelling D703" : "Labelling Z714";
  if (interfaceKind != 3)
    caption += " Modbus";
  return caption;
}

std::vector<std::string> LabellingZeroWarnings(const LabellingParamsRecord &r) {
  static const std::pair<int, const char *> fields[] = {{0, "G1 Pulley"},
                                                        {4, "G2 Pulley"},
                                                        {8, "Roll Diameter"},
                                                        {12, "Encoder PPR"},
                                                        {16, "Encoder Development"},
                                                        {28, "Speed Max Scale"},
                                                        {84, "Working Speed"},
                                                        {88, "Step by Step Speed"}};
  std::vector<std::string> out;
  for (const auto &[offset, name] : fields)
    if (r.at(offset) == 0)
      out.push_back(std::string("The ") + name + " parameter must be different to zero!");
  return out;
}

// --- I/O configuration table
// ------------------------------------------------------------

void FillLabIoTable(LabIoTable &t, int inputConf, bool outputs) {
  t.heading = outputs ? "Output" : "Input";
  for (int i = 0; i < 8; ++i) {
    t.names[static_cast<size_t>(i)] = (outputs ? "B0_Out" : "B0_In") + std::to_string(i);
    t.functions[static_cast<size_t>(i)].clear();
  }
  if (t.names[8].empty())
    for (int i = 8; i < 12; ++i)
      t.names[static_cast<size_t>(i)] = "B0_In" + std::to_string(i);
  if (inputConf < 0)
    return;
  t.elecGearEnabled = true;
  for (int i = 4; i < 8; ++i)
    t.functions[static_cast<size_t>(i)] = "Not used";
  // Configuration 3, the only one offered.
  static const char *const inputs[12] = {"Start fotocell",
                                         "Stop fotocell",
                                         "Encoder conveyor Phb Opt",
                                         "Encoder conveyor Pha",
                                         "Not Available",
                                         "Pha Encoder Feedback",
                                         "Phb Encoder Feedback",
                                         "Zero Encoder Feedback NU",
                                         "Print Good",
                                         "Code Good",
                                         "Skip Start Delay",
                                         "Free"};
  for (size_t i = 0; i < 12; ++i)
    t.functions[i] = inputs[i];
  if (outputs) {
    static const char *const outs[8] = {
        "Fault",      "Ready",     "Print",        "Trigger Print Check", "Trigger Code Check",
        "Print Good", "Code Good", "Label Missing"};
    for (size_t i = 0; i < 8; ++i) {
      t.names[i] = "B0_Out" + std::to_string(i);
      t.functions[i] = outs[i];
    }
  }
}

// --- Special functions and polarity
// ---------------------------------------------------

LabSpecialFunctions SpecialFunctionsFromWord(uint32_t w) {
  LabSpecialFunctions f;
  f.bit0 = w & 1;
  f.bit4 = (w >> 4) & 1;
  f.bits5_6 = (w >> 5) & 3;
  f.bit7 = (w >> 7) & 1;
  f.bit8 = (w >> 8) & 1;
  for (size_t i = 0; i < 5; ++i)
    f.bits10_14[i] = (w >> (10 + i)) & 1;
  return f;
}

uint32_t SpecialFunctionsToWord(uint32_t w, const LabSpecialFunctions &f) {
  auto put = [&w](int bit, bool on) { w = on ? (w | (1u << bit)) : (w & ~(1u << bit)); };
  if (f.bits5_6 >= 0)
    w = (w & ~(3u << 5)) | (static_cast<uint32_t>(f.bits5_6 & 3) << 5);
  if (f.bit0 >= 0)
    put(0, f.bit0 > 0);
  put(4, f.bit4);
  put(7, f.bit7);
  if (f.bit8 >= 0)
    put(8, f.bit8 > 0);
  for (int i = 0; i < 5; ++i)
    put(10 + i, f.bits10_14[static_cast<size_t>(i)]);
  return w;
}

std::array<bool, 8> OutputPolarityFromWord(uint32_t w) {
  std::array<bool, 8> out{};
  for (size_t i = 0; i < 8; ++i)
    out[i] = (w >> (16 + i)) & 1;
  return out;
}

uint32_t OutputPolarityToWord(uint32_t w, const std::array<bool, 8> &negative) {
  w &= 0xFFFFu;
  for (size_t i = 0; i < 8; ++i)
    if (negative[i])
      w |= 1u << (16 + i);
  return w;
}

// --- On-line editors
// ---------------------------------------------------------------------

const std::array<const char *, 20> LabOnlineEditors = {
    "START_DELAY",   "STOP_COURSE",       "PRINT_DELAY",        "PRINT_TIME",
    "WORK_SPEED",    "SBS_SPEED",         "REC_SPEED",          "MAX_LABEL_LEN",
    "GEAR_ADJ",      "OPEN_PRINT_CHECK",  "CLOSE_PRINT_CHECK",  "VALID_PRINT_PULSES",
    "C_ALARM",       "SBS_MUX1",          "PISTON_ACTIVE_TIME", "RANGE_ML",
    "CONV_SPEED",    "LAB_TOLERANCE",     "PRINT_AFTER_START",  "GEAR_TRASP_LAB",
};

const LabDriveField *FindLabOnlineEditor(const std::string &edit) {
  for (const char *e : LabOnlineEditors)
    if (edit == e)
      return FindLabFieldByName(edit);
  return nullptr;
}

uint32_t SwitchEnableWord(uint32_t driveWord, int item) {
  return item != 0 ? driveWord | 0x8000u : driveWord & ~0x8000u;
}

// --- Debug monitor
// -----------------------------------------------------------------------

const std::array<LabDebugValue, 13> LabDebugValues = {{
    {"Edit8", 0x3008, -1, false},
    {"Edit2", 0x3800, -1, false},
    {"Edit3", 0x3801, -1, true},
    {"Edit4", 0x3804, -1, true},
    {"Edit12", 0, Row::Position_Actual_Value, false},
    {"Edit13", 0, Row::Current_Actual_Value, true},
    {"Edit14", 0x380A, -1, false},
    {"Edit15", 0x3808, -1, false},
    {"Edit1", 0x3805, -1, false},
    {"Edit19", 0x3007, -1, false},
    {"LS", 0x3006, -1, false},
    {"BPC", 0x380E, -1, false},
    {"BCC", 0x3810, -1, false},
}};

const std::array<LabCommand, 9> LabCommands = {{
    {"Button6", "Step by Step", 0x3004, 1, 2},
    {"Button7", "Get Label Len", 0x3004, 2, 2},
    {"Button10", "Start Free Fw", 0x3004, 3, 2},
    {"Button12", "Sync Pos", 0x3004, 9, 2},
    {"Button14", "SBS Mux1", 0x3004, 11, 2},
    {"Button18", "Eject Label", 0x3004, 15, 2},
    {"Button13", "Stop Free Fw", 0x3004, 0xFFFF, 2},
    {"Button3", "Alarm Reset", 0x3005, 1, 2},
    {"Button5", "Reset", 0x3808, 0, 4},
}};

const LabCommand *FindLabCommand(const std::string &button) {
  for (const auto &c : LabCommands)
    if (button == c.button)
      return &c;
  return nullptr;
}

int32_t LabelLength(LabellingParamsRecord &r, const std::array<uint16_t, 64> &positions, int i) {
  r.at(kOffsetLabelScaleA) = 8;
  r.at(kOffsetLabelScaleB) = 50;
  for (int o : {0, 4, 8})
    if (r.at(o) == 0)
      r.at(o) = 1;
  const uint16_t d = static_cast<uint16_t>(positions[static_cast<size_t>((i + 1) % 64)] -
                                           positions[static_cast<size_t>(i)]);
  const double scale = static_cast<double>(r.at(kOffsetLabelScaleA)) * r.at(kOffsetLabelScaleB) * 4;
  const double length = d / scale * (static_cast<double>(r.at(0)) / r.at(4)) * (r.at(8) * 3.14159);
  // Large factors are clamped: beyond the 32-bit range the cast would be
  // undefined.
  const double shown = std::trunc(static_cast<float>(length));
  return static_cast<int32_t>(std::clamp(shown, -2147483648.0, 2147483647.0));
}

LabBufferCell LabBufferPositionCell(int i) {
  return i < 32 ? LabBufferCell{i + 3, 1} : LabBufferCell{i - 29, 4};
}

} // namespace tavrin
