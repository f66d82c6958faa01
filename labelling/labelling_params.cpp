#include "labelling/labelling_params.h"

#include "control/signal_capture.h"
#include "link/le_bytes.h"
#include "link/obj_access.h"
#include "link/sdo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

namespace tavrin {

LabellingParamsRecord Labelling_Params;
uint8_t Labelling_Variant = 0;

const char *const LabTabNames[TabCount] = {
    "Mech. Param.",       "Work. Param.",      "Conf. Param.",       "On-Line Param.",
    "Print / Code Check", "Labels Comp. Prod", "Labels Comp. Blade", "Debug"};

uint32_t SpecialFunctionsWord(const LabellingParamsRecord &r) {
  return static_cast<uint32_t>(r.at(kOffsetSpecialFunctions));
}
void SetSpecialFunctionsWord(LabellingParamsRecord &r, uint32_t word) {
  r.at(kOffsetSpecialFunctions) = static_cast<int32_t>(word);
}

namespace {
using C = LabControl;
constexpr LabDriveField F(int off, uint16_t idx, uint8_t sub, uint8_t size, C c, LabTab tab,
                          const char *name, const char *caption, const char *unit = "") {
  return {off, idx, sub, size, c, tab, name, caption, unit};
}
} // namespace

const std::array<LabDriveField, kLabDriveFields> LabDriveMap = {{
    F(0, 0x2100, 0, 4, C::Edit, TabMech, "G1", "G1 Pulley:"),
    F(4, 0x2101, 0, 4, C::Edit, TabMech, "G2", "G2 Pulley:"),
    F(8, 0x2102, 0, 4, C::Edit, TabMech, "Roll", "Roll Diameter:", "dmm"),
    F(12, 0x2103, 0, 4, C::Edit, TabMech, "ENC_PPR", "Encoder PPR:"),
    F(16, 0x2104, 0, 4, C::Edit, TabMech, "ENC_DEV", "Encoder Develop.:", "dmm"),
    F(20, 0x2105, 0, 4, C::Edit, TabMech, "D_STOP", "Stop Distance:", "dmm"),
    F(28, 0x2107, 0, 4, C::Edit, TabWork, "SPEED_MAX", "Speed Max Scale:", "mm/min"),
    F(40, 0x2117, 0, 4, C::Edit, TabOnLine, "MAX_LABEL_LEN", "Max Label Length:", "dmm"),
    F(44, 0x211F, 0, 4, C::List, TabOnLine, "ELEC_GEAR_CONF", "Electric Gear Config:"),
    F(48, 0x2118, 0, 4, C::Edit, TabOnLine, "GEAR_ADJ", "Gear Ratio Adjust:", "%"),
    F(52, 0x2119, 0, 4, C::Edit, TabOnLine, "C_ALARM", "Counter Alarm:"),
    F(60, 0x210C, 0, 4, C::InputConfig, TabConf, "IN_EDGE_CONF", "Inputs Edge Config:"),
    F(64, 0x210D, 0, 4, C::Layout, TabConf, "LAYOUT_CONFIG", "Layout Configuration:"),
    F(68, 0x2113, 0, 4, C::Edit, TabOnLine, "START_DELAY", "Start Delay:", "dmm"),
    F(72, 0x2114, 0, 4, C::Edit, TabOnLine, "STOP_COURSE", "Stop Course:", "dmm"),
    F(76, 0x2115, 0, 4, C::Edit, TabOnLine, "PRINT_DELAY", "Print Delay:", "ms"),
    F(80, 0x2116, 0, 4, C::Edit, TabOnLine, "PRINT_TIME", "Print Time:", "ms"),
    F(84, 0x2111, 0, 4, C::Edit, TabOnLine, "WORK_SPEED", "Working Speed:", "mm/min"),
    F(88, 0x2112, 0, 4, C::Edit, TabOnLine, "SBS_SPEED", "Step by Step Speed:", "mm/min"),
    F(180, 0x2120, 0, 4, C::Edit, TabOnLine, "OPEN_PRINT_CHECK", "Open Print Check:", "dmm"),
    F(184, 0x2121, 0, 4, C::Edit, TabOnLine, "CLOSE_PRINT_CHECK", "Close Print Check:", "dmm"),
    F(188, 0x2122, 0, 4, C::Edit, TabOnLine, "VALID_PRINT_PULSES", "Valid Print Pulses:", "steps"),
    F(192, 0x2125, 0, 4, C::List, TabPrintCode, "PRINT_CHECK_TYPE", "Print Check Type:"),
    F(196, 0x2126, 0, 4, C::Edit, TabPrintCode, "PRINT_CHECK_DELAY", "Print Check Delay:", "ms"),
    F(200, 0x2127, 0, 4, C::Edit, TabPrintCode, "PRINT_CHECK_TIME", "Print Check Time:", "ms"),
    F(204, 0x2128, 0, 4, C::Edit, TabPrintCode, "PRINT_CHECK_N_PULSE", "Print Check N Pulse:"),
    F(208, 0x2129, 0, 4, C::Edit, TabPrintCode, "PRINT_CHECK_OFFSET", "Print Check Offset:", "dmm"),
    F(212, 0x212F, 0, 4, C::Edit, TabPrintCode, "PRINT_CODE_TIME", "Print Code Time:", "ms"),
    F(220, 0x210B, 0, 4, C::Edit, TabOnLine, "SBS_MUX1", "Step by Step Mux 1:"),
    F(228, 0x2110, 0, 4, C::Edit, TabOnLine, "REC_SPEED", "Recovery Speed:", "%"),
    F(232, 0x212A, 0, 4, C::List, TabPrintCode, "CODE_CHECK_TYPE", "Code Check Type:"),
    F(236, 0x212B, 0, 4, C::Edit, TabPrintCode, "CODE_CHECK_DELAY", "Code Check Delay:", "ms"),
    F(240, 0x212C, 0, 4, C::Edit, TabPrintCode, "CODE_CHECK_TIME", "Code Check Time:", "ms"),
    F(244, 0x212D, 0, 4, C::Edit, TabPrintCode, "CODE_CHECK_N_PULSE", "Code Check N Pulse:"),
    F(248, 0x212E, 0, 4, C::Edit, TabPrintCode, "CODE_CHECK_OFFSET", "Code Check Offset:", "dmm"),
    F(332, 0x210E, 0, 4, C::SpecialWord, TabConf, "SpecialFunctionsWord", ""),
    F(340, 0x3011, 1, 4, C::Edit, TabCompProd, "COMP_SPEED1", "Comp. Speed 1:", "mm/min"),
    F(344, 0x3011, 2, 4, C::Edit, TabCompProd, "COMP_SPEED2", "Comp. Speed 2:", "mm/min"),
    F(348, 0x3011, 3, 4, C::Edit, TabCompProd, "COMP_SPEED3", "Comp. Speed 3:", "mm/min"),
    F(352, 0x3011, 4, 4, C::Edit, TabCompProd, "COMP_SPEED4", "Comp. Speed 4:", "mm/min"),
    F(356, 0x3012, 1, 2, C::Edit, TabCompProd, "COMP_ADJ1", "Comp. Adjust 1:", "dmm"),
    F(360, 0x3012, 2, 2, C::Edit, TabCompProd, "COMP_ADJ2", "Comp. Adjust 2:", "dmm"),
    F(364, 0x3012, 3, 2, C::Edit, TabCompProd, "COMP_ADJ3", "Comp. Adjust 3:", "dmm"),
    F(368, 0x3012, 4, 2, C::Edit, TabCompProd, "COMP_ADJ4", "Comp. Adjust 4:", "dmm"),
    F(372, 0x210A, 0, 4, C::Spin, TabOnLine, "ADJ_LAB_FACTOR", "Adjust Label Factor:"),
    F(376, 0x2123, 0, 4, C::Edit, TabPrintCode, "CODE_TRIG_OPEN", "Code Trig Open:", "dmm"),
    F(380, 0x2124, 0, 4, C::Edit, TabPrintCode, "CODE_TRIG_CLOSE", "Code Trig Close:", "dmm"),
    F(384, 0x2108, 0, 0, C::Edit, TabOnLine, "LOW_WORK_SPEED", "Low Working Speed:", "mm/min"),
    F(388, 0x2109, 0, 0, C::Edit, TabOnLine, "LOW_SPEED_PROD", "Low Speed Prod.:", "mm/min"),
    F(392, 0x210F, 0, 4, C::Edit, TabOnLine, "PISTON_ACTIVE_TIME", "Piston Active Time:", "ms"),
    F(396, 0x211A, 0, 4, C::Edit, TabOnLine, "RANGE_ML", "Range ML:"),
    F(400, 0x211B, 0, 4, C::Edit, TabOnLine, "CONV_SPEED", "Conveyour Speed:", "mm/min"),
    F(404, 0x211C, 0, 4, C::Edit, TabOnLine, "LAB_TOLERANCE", "Label Tolerance:", "dmm"),
    F(408, 0x211D, 0, 4, C::Edit, TabOnLine, "PRINT_AFTER_START", "Print After Start:", "dmm"),
    F(412, 0x211E, 0, 0, C::Edit, TabOnLine, "PROD_SPEED", "Production Speed:", "Ppm"),
    F(416, 0x2106, 0, 4, C::Edit, TabOnLine, "GEAR_TRASP_LAB", "Gear Trasp Lab:", "0.001"),
    F(420, 0x3013, 1, 4, C::Edit, TabCompBlade, "COMP_SPEED1_EXT", "Comp. Speed 1:", "mm/min"),
    F(424, 0x3013, 2, 4, C::Edit, TabCompBlade, "COMP_SPEED2_EXT", "Comp. Speed 2:", "mm/min"),
    F(428, 0x3013, 3, 4, C::Edit, TabCompBlade, "COMP_SPEED3_EXT", "Comp. Speed 3:", "mm/min"),
    F(432, 0x3013, 4, 4, C::Edit, TabCompBlade, "COMP_SPEED4_EXT", "Comp. Speed 4:", "mm/min"),
    F(436, 0x3014, 1, 2, C::Edit, TabCompBlade, "COMP_ADJ1_EXT", "Comp. Adjust 1:", "dmm"),
    F(440, 0x3014, 2, 2, C::Edit, TabCompBlade, "COMP_ADJ2_EXT", "Comp. Adjust 2:", "dmm"),
    F(444, 0x3014, 3, 2, C::Edit, TabCompBlade, "COMP_ADJ3_EXT", "Comp. Adjust 3:", "dmm"),
    F(448, 0x3014, 4, 2, C::Edit, TabCompBlade, "COMP_ADJ4_EXT", "Comp. Adjust 4:", "dmm"),
}};

const LabDriveField *FindLabField(int index, int sub) {
  for (const auto &f : LabDriveMap)
    if (f.index == index && f.sub == sub)
      return &f;
  return nullptr;
}

const LabDriveField *FindLabFieldByName(const std::string &name) {
  for (const auto &f : LabDriveMap)
    if (name == f.name)
      return &f;
  return nullptr;
}

int LabMapPosition(int offset) {
  for (size_t i = 0; i < LabDriveMap.size(); ++i)
    if (LabDriveMap[i].offset == offset)
      return static_cast<int>(i);
  return -1;
}

namespace {
std::vector<LabObject> WithTables(std::initializer_list<uint16_t> plain) {
  std::vector<LabObject> v;
  for (uint16_t i : plain)
    v.push_back({i, 0});
  for (uint16_t table : {0x3011, 0x3012, 0x3013, 0x3014})
    for (uint8_t s = 1; s <= 4; ++s)
      v.push_back({table, s});
  return v;
}
} // namespace

const std::vector<LabObject> &LabReadOrder() {
  static const std::vector<LabObject> order =
      WithTables({0x2100, 0x2101, 0x2102, 0x2103, 0x2104, 0x2105, 0x2107, 0x2117, 0x2111, 0x211E,
                  0x211C, 0x211D, 0x211B, 0x2108, 0x2109, 0x2119, 0x211A, 0x210F, 0x2118, 0x2106,
                  0x2112, 0x2113, 0x2114, 0x2115, 0x2116, 0x211F, 0x210C, 0x210D, 0x210E, 0x2120,
                  0x2121, 0x2122, 0x2125, 0x2126, 0x2127, 0x2128, 0x2129, 0x212F, 0x212A, 0x212B,
                  0x212C, 0x212D, 0x212E, 0x2123, 0x2124, 0x210B, 0x2110, 0x210A});
  return order;
}

const std::vector<LabObject> &LabWriteOrder() {
  static const std::vector<LabObject> order =
      WithTables({0x2100, 0x2101, 0x2102, 0x2103, 0x2104, 0x2105, 0x2107, 0x2117, 0x211C,
                  0x211D, 0x2111, 0x211B, 0x2119, 0x211A, 0x210F, 0x2118, 0x2106, 0x2112,
                  0x2113, 0x2114, 0x2115, 0x2116, 0x211F, 0x210C, 0x210D, 0x210E, 0x2120,
                  0x2121, 0x2122, 0x2125, 0x2126, 0x2127, 0x2128, 0x2129, 0x212F, 0x212A,
                  0x212B, 0x212C, 0x212D, 0x212E, 0x2123, 0x2124, 0x210B, 0x2110, 0x210A});
  return order;
}

const std::vector<std::string> kElecGearItems = {"OFF", "ON", "AUTO"};
const std::vector<std::string> kCheckTypeItems = {"Disabled", "Trigger 1", "Trigger 2", "Trigger 3",
                                                  "Trigger 4"};
const std::vector<std::string> kLayoutItems = {"With keyboard", "Speed from potentiometer",
                                               "Start Delay & Speed from potentiometer",
                                               "Gear Ratio Adjust from potentiometer"};
const std::vector<std::string> kInputConfItems = {"3"};
const std::vector<std::string> kInEdgeItems = {"0 - Rise, Rise", "1 - Rise, Fall", "2 - Fall, Rise",
                                               "3 - Fall, Fall"};
const std::vector<std::string> kMlFunctItems = {"OFF", "ON", "ON after print"};
const std::vector<std::string> kOffOnItems = {"OFF", "ON"};

// --- Bulk transfers
// ------------------------------------------------------------------

int ReadLabellingParams(int node, LabellingParamsRecord &r) {
  r = LabellingParamsRecord{};
  for (const LabObject &o : LabReadOrder()) {
    if (ReadObjIndex(node, o.index, o.sub) != 0)
      return 1;
    const LabDriveField *f = FindLabField(o.index, o.sub);
    // A 16-bit adjustment comes zero-extended over CAN: -5 would read 65531.
    r.at(f->offset) = f->writeSize == 2 ? static_cast<int16_t>(SdoValue) : SdoValue;
  }
  return 0;
}

int WriteLabellingParams(int node, const LabellingParamsRecord &r) {
  for (const LabObject &o : LabWriteOrder()) {
    const LabDriveField *f = FindLabField(o.index, o.sub);
    int32_t value = r.at(f->offset);
    if (f->writeSize == 2)
      value &= 0xFFFF;
    if (WriteObjIndex(node, o.index, o.sub, value, f->writeSize) != 0)
      return 1;
  }
  return 0;
}

// --- Record and controls
// -------------------------------------------------------------

bool ScanLabNumber(const std::string &text, int32_t &value) {
  size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
    return false;
  int64_t v = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t{1} << 32);
  if (negative)
    v = -v;
  value = static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                   std::numeric_limits<int32_t>::max()));
  return true;
}

namespace {
int ItemFor(int32_t value, size_t count) {
  return value >= 0 && static_cast<size_t>(value) < count ? value : -1;
}

template <class State> auto *ListOf(State &p, int offset) {
  switch (offset) {
  case 44:
    return &p.elecGear;
  case 192:
    return &p.printCheckType;
  case 232:
    return &p.codeCheckType;
  default:
    return static_cast<decltype(&p.elecGear)>(nullptr);
  }
}
size_t ListCount(int offset) {
  return offset == 44 ? kElecGearItems.size() : kCheckTypeItems.size();
}

void SetBit(uint32_t &w, int bit, bool on) {
  if (on)
    w |= 1u << bit;
  else
    w &= ~(1u << bit);
}
} // namespace

void LabellingParamsToPanel(const LabellingParamsRecord &r, LabPanelState &p) {
  for (size_t i = 0; i < LabDriveMap.size(); ++i) {
    const LabDriveField &f = LabDriveMap[i];
    const int32_t v = r.at(f.offset);
    switch (f.control) {
    case C::Edit:
      p.text[i] = std::to_string(v);
      break;
    case C::List:
      *ListOf(p, f.offset) = ItemFor(v, ListCount(f.offset));
      break;
    case C::Layout:
      p.layout = v == 5 ? 3 : ItemFor(v, kLayoutItems.size());
      break;
    case C::InputConfig:
      p.inEdge = ItemFor(v & 0xFF, kInEdgeItems.size());
      p.inputConf = 0;
      break;
    case C::SpecialWord: {
      const uint32_t w = static_cast<uint32_t>(v);
      p.enableLabComp = (w >> 9) & 1;
      p.enableLabCompExt = (w >> 3) & 1;
      p.swEnable = (w >> 15) & 1;
      p.mlFunct = ItemFor((w >> 1) & 3, kMlFunctItems.size());
      break;
    }
    case C::Spin:
      p.adjLabFactor = std::clamp(v, 1, 10);
      break;
    }
  }
}

void PanelToLabellingParams(const LabPanelState &p, LabellingParamsRecord &r) {
  for (size_t i = 0; i < LabDriveMap.size(); ++i) {
    const LabDriveField &f = LabDriveMap[i];
    int32_t &v = r.at(f.offset);
    switch (f.control) {
    case C::Edit: {
      int32_t n = 0;
      if (ScanLabNumber(p.text[i], n))
        v = n;
      break;
    }
    case C::List: {
      const int item = *ListOf(p, f.offset);
      if (item >= 0)
        v = item;
      break;
    }
    case C::Layout:
      if (p.layout >= 0)
        v = p.layout > 2 ? p.layout + 2 : p.layout;
      break;
    case C::InputConfig: {
      int32_t low = v & 0xFF;
      if (p.inEdge >= 0)
        low = p.inEdge;
      int32_t high = (v >> 8) & 0xFF;
      if (p.inputConf >= 0 && static_cast<size_t>(p.inputConf) < kInputConfItems.size())
        high = std::stoi(kInputConfItems[static_cast<size_t>(p.inputConf)]);
      v = (high << 8) | low;
      break;
    }
    case C::SpecialWord: {
      uint32_t w = static_cast<uint32_t>(v);
      if (p.mlFunct >= 0)
        w = (w & ~0x6u) | (static_cast<uint32_t>(p.mlFunct) << 1);
      if (p.swEnable >= 0)
        SetBit(w, 15, p.swEnable != 0);
      SetBit(w, 9, p.enableLabComp);
      SetBit(w, 3, p.enableLabCompExt);
      v = static_cast<int32_t>(w);
      break;
    }
    case C::Spin:
      v = p.adjLabFactor;
      break;
    }
  }
}

// --- Configuration file
// --------------------------------------------------------------

std::vector<uint8_t> EncodeLabellingConfig(const LabellingParamsRecord &r) {
  std::vector<uint8_t> out(kLabConfigFileBytes);
  std::memcpy(out.data(), kLabConfigHeader, kLabConfigHeaderBytes);
  for (int i = 0; i < kLabParamsFields; ++i)
    PutLe<int32_t>(out.data() + kLabConfigHeaderBytes + 4 * i, r.field[static_cast<size_t>(i)]);
  return out;
}

bool DecodeLabellingConfig(const uint8_t *data, size_t size, LabellingParamsRecord &out,
                           std::string &error) {
  // The first line, up to and including its line feed, must be the header.
  const size_t lineMax = std::min<size_t>(size, 99);
  const auto *lf = static_cast<const uint8_t *>(std::memchr(data, '\n', lineMax));
  const size_t line = lf ? static_cast<size_t>(lf - data) + 1 : lineMax;
  if (line != kLabConfigHeaderBytes || std::memcmp(data, kLabConfigHeader, line) != 0) {
    error = kMsgLabConfigFormat;
    return false;
  }
  // A shorter or longer body would mix parameters of two machines.
  if (size != kLabConfigFileBytes) {
    error = kMsgLabConfigSize;
    return false;
  }
  for (int i = 0; i < kLabParamsFields; ++i)
    out.field[static_cast<size_t>(i)] = GetLe<int32_t>(data + kLabConfigHeaderBytes + 4 * i);
  return true;
}

bool LoadLabellingConfig(const std::string &path, LabellingParamsRecord &r, std::string &error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = kMsgLabConfigLoad;
    return false;
  }
  // Anything beyond the expected size is enough to refuse the file.
  std::vector<uint8_t> bytes(kLabConfigFileBytes + 1);
  in.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) {
    error = kMsgLabConfigLoad;
    return false;
  }
  return DecodeLabellingConfig(bytes.data(), static_cast<size_t>(in.gcount()), r, error);
}

bool SaveLabellingConfig(const std::string &path, const LabellingParamsRecord &r,
                         std::string &error) {
  const std::vector<uint8_t> bytes = EncodeLabellingConfig(r);
  std::string why;
  if (!WriteFileReplacing(path, bytes.data(), bytes.size(), &why)) {
    error = kMsgLabConfigSave;
    return false;
  }
  return true;
}

} // namespace tavrin
