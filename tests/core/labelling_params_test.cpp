/*
 * Checks the labelling parameter record on its three routes: a configuration file, the fields of
 * the panel, and a drive reached over CANopen. The record is a row of 32-bit fields addressed by
 * byte offset, and LabDriveMap ties offsets to drive objects. Fields without a drive object travel
 * with the file. Reading and writing the drive follow separate orders and stop at the first
 * failure. The panel is filled from a record and written back into one, and must leave alone the
 * bits and lists it can't show.
 */
#include "labelling/labelling_params.h"

#include "tests/support/labelling_bus.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace tavrin {
namespace {

using test::TempDir;

// Gives the fields values that differ from each other and from byte to byte, so swapped fields or
// a wrong byte order show. The first is 0x01020304 with the top bit flipped, 0x81020304, which
// also covers negative numbers.
LabellingParamsRecord Distinct() {
  LabellingParamsRecord r;
  for (int i = 0; i < kLabParamsFields; ++i)
    r.field[static_cast<size_t>(i)] = static_cast<int32_t>(0x01020304u * (i + 1) ^ 0x80000000u);
  return r;
}

std::vector<uint8_t> Bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream is closed at the end of the statement, so the file is complete when a test
// loads it.
void Put(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char *>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

TEST(LabellingMap, CoversTheRecordAndTheTransferOrders) {
  std::set<int> mapped;
  // insert reports false for an offset seen before, so two drive objects can't share one field.
  for (const auto &f : LabDriveMap)
    EXPECT_TRUE(mapped.insert(f.offset).second) << f.name;
  // The fields that only travel with the file.
  std::set<int> unmapped = {24, 32, 36, 56, 216, 224, 336};
  for (int o = 92; o <= 176; o += 4)
    unmapped.insert(o);
  for (int o = 252; o <= 328; o += 4)
    unmapped.insert(o);
  // Both counts are 0 or 1 and must differ, so a field is either mapped or listed as unmapped. A
  // field added to the record has to join one of the two sides.
  for (int o = 0; o < kLabParamsBytes; o += 4)
    EXPECT_NE(mapped.count(o), unmapped.count(o)) << o;
  EXPECT_EQ(unmapped.size(), 49u);

  std::set<std::pair<int, int>> read;
  for (const auto &o : LabReadOrder())
    read.insert({o.index, o.sub});
  EXPECT_EQ(LabReadOrder().size(), 64u);
  EXPECT_EQ(read.size(), 64u);
  ASSERT_EQ(LabWriteOrder().size(), 61u);
  for (const auto &o : LabWriteOrder()) {
    const LabDriveField *f = FindLabField(o.index, o.sub);
    ASSERT_NE(f, nullptr);
    EXPECT_NE(f->writeSize, 0) << std::hex << o.index;
  }
  // These three have no write size, which accounts for 61 objects in the write order against 64 in
  // the read order.
  for (int never : {0x2108, 0x2109, 0x211E})
    EXPECT_EQ(FindLabField(never, 0)->writeSize, 0);
}

TEST(LabellingConfigFile, LayoutAndRoundTripByteForByte) {
  TempDir dir;
  const LabellingParamsRecord r = Distinct();
  std::string error;
  ASSERT_TRUE(SaveLabellingConfig(dir / "m.cfg", r, error)) << error;
  const std::vector<uint8_t> bytes = Bytes(dir / "m.cfg");
  // 15 header bytes plus 113 fields of 4 bytes: 15 + 452 = 467.
  ASSERT_EQ(bytes.size(), 467u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "LABELLING Z714\n");
  // Field at offset 332 (SpecialFunctionsWord), little-endian after the header.
  const uint32_t w = static_cast<uint32_t>(r.at(332));
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(bytes[15 + 332 + i], static_cast<uint8_t>(w >> (8 * i)));
  EXPECT_EQ(bytes, EncodeLabellingConfig(r));

  LabellingParamsRecord back;
  ASSERT_TRUE(LoadLabellingConfig(dir / "m.cfg", back, error)) << error;
  EXPECT_EQ(back, r); // unmapped fields included
}

TEST(LabellingConfigFile, RefusedFilesChangeNothing) {
  TempDir dir;
  const std::vector<uint8_t> good = EncodeLabellingConfig(Distinct());
  // Changes a copy, so one case can't spoil the good bytes for the next.
  auto with = [&](auto change) {
    std::vector<uint8_t> b = good;
    change(b);
    return b;
  };
  const struct {
    const char *what;
    std::vector<uint8_t> bytes;
    const char *message;
  } cases[] = {
      {"header without its line feed", with([](auto &b) { b.erase(b.begin() + 14); }),
       kMsgLabConfigFormat},
      {"other header", with([](auto &b) { b[10] = 'X'; }), kMsgLabConfigFormat},
      {"empty", {}, kMsgLabConfigFormat},
      {"body one byte short", with([](auto &b) { b.pop_back(); }), kMsgLabConfigSize},
      {"header only", with([](auto &b) { b.resize(15); }), kMsgLabConfigSize},
      {"body one byte long", with([](auto &b) { b.push_back(0); }), kMsgLabConfigSize},
  };
  for (const auto &c : cases) {
    Put(dir / "bad.cfg", c.bytes);
    LabellingParamsRecord r;
    // A marker value: without it, a failed load that reset the record could go unnoticed.
    r.at(8) = 77;
    const LabellingParamsRecord before = r;
    std::string error;
    EXPECT_FALSE(LoadLabellingConfig(dir / "bad.cfg", r, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(r, before) << c.what;
  }
  LabellingParamsRecord r;
  std::string error;
  EXPECT_FALSE(LoadLabellingConfig(dir / "missing.cfg", r, error));
  // A file that can't be opened has its own message, apart from those for a wrong format and a
  // wrong size.
  EXPECT_EQ(error, kMsgLabConfigLoad);
}

TEST(LabellingConfigFile, FailedSaveKeepsTheOldFile) {
  TempDir dir;
  std::string error;
  ASSERT_TRUE(SaveLabellingConfig(dir / "m.cfg", Distinct(), error));
  const auto old = Bytes(dir / "m.cfg");
  EXPECT_FALSE(SaveLabellingConfig(dir / "no-such-folder/m.cfg", LabellingParamsRecord{}, error));
  EXPECT_EQ(error, kMsgLabConfigSave);
  EXPECT_EQ(Bytes(dir / "m.cfg"), old);
}

TEST(LabellingPanelFields, EditsScanAPrefixAndKeepTheFieldWithoutOne) {
  const int pos = LabMapPosition(68); // START_DELAY
  // Leading blanks and a sign are accepted and the scan stops at the first character that doesn't
  // fit, so 12abc gives 12. Without a digit the field keeps its 99, and a number beyond 32 bits
  // stops at the nearer limit.
  const struct {
    const char *text;
    int32_t expected;
  } cases[] = {{"12abc", 12},
               {"-7", -7},
               {"  +40", 40},
               {"", 99},
               {"abc", 99},
               {"-", 99},
               {"99999999999", 2147483647},
               {"-99999999999", INT32_MIN}};
  for (const auto &c : cases) {
    LabellingParamsRecord r;
    r.at(68) = 99;
    LabPanelState p;
    // The panel is filled from the record first, so the edits not under test write back what was
    // there.
    LabellingParamsToPanel(r, p);
    p.text[static_cast<size_t>(pos)] = c.text;
    PanelToLabellingParams(p, r);
    EXPECT_EQ(r.at(68), c.expected) << c.text;
  }
}

TEST(LabellingPanelFields, ListsAndCodes) {
  // Layout: items 0-2 as they are, item 3 stored as 5.
  const struct {
    int32_t stored;
    int item;
  } layouts[] = {{0, 0}, {2, 2}, {3, 3}, {5, 3}, {4, -1}, {-1, -1}};
  for (const auto &c : layouts) {
    LabellingParamsRecord r;
    r.at(kOffsetLayout) = c.stored;
    LabPanelState p;
    LabellingParamsToPanel(r, p);
    EXPECT_EQ(p.layout, c.item) << c.stored;
  }
  LabellingParamsRecord r;
  LabPanelState p;
  LabellingParamsToPanel(r, p);
  p.layout = 3;
  p.inEdge = 2;
  PanelToLabellingParams(p, r);
  // Item 3 is written as 5, although a stored 3 is shown as the same item.
  EXPECT_EQ(r.at(kOffsetLayout), 5);
  EXPECT_EQ(r.at(kOffsetInputConfig), 0x302);

  // Lists without a selection keep their field's bits (never -1 or 0xFFFFFFFF).
  r.at(44) = 7;
  r.at(192) = 9;
  r.at(kOffsetLayout) = 4;
  r.at(kOffsetInputConfig) = 0x307;
  // 0x8006 is bit 15 plus both bits 1-2. The two lists that edit these bits are set to -1 below,
  // so the word must come through as it is.
  SetSpecialFunctionsWord(r, 0x8006);
  LabellingParamsToPanel(r, p);
  EXPECT_EQ(p.elecGear, -1);
  EXPECT_EQ(p.inEdge, -1);
  p.mlFunct = -1;
  p.swEnable = -1;
  PanelToLabellingParams(p, r);
  EXPECT_EQ(r.at(44), 7);
  EXPECT_EQ(r.at(192), 9);
  EXPECT_EQ(r.at(kOffsetLayout), 4);
  EXPECT_EQ(r.at(kOffsetInputConfig), 0x307);
  EXPECT_EQ(SpecialFunctionsWord(r), 0x8006u);
}

TEST(LabellingPanelFields, PanelBitsLeaveTheDialogsBits) {
  LabellingParamsRecord r;
  // ML_FUNCT "ON after print" (bits 1-2 = 2), polarity and special bits.
  SetSpecialFunctionsWord(r, 0x00FF0000u | (2u << 1) | 1u | (1u << 4) | (1u << 9));
  LabPanelState p;
  LabellingParamsToPanel(r, p);
  EXPECT_EQ(p.mlFunct, 2);
  EXPECT_TRUE(p.enableLabComp);
  p.mlFunct = 0;
  p.enableLabComp = false;
  p.enableLabCompExt = true;
  p.swEnable = 1;
  PanelToLabellingParams(p, r);
  // mlFunct 0 clears bits 1-2, enableLabComp off clears bit 9, enableLabCompExt adds bit 3 and
  // swEnable adds bit 15. Bits 0, 4 and 16-23 don't belong to the panel and stay.
  EXPECT_EQ(SpecialFunctionsWord(r), 0x00FF0000u | 1u | (1u << 4) | (1u << 3) | (1u << 15));
}

TEST(LabellingPanelFields, AdjustLabelFactorIsClamped) {
  // The shown value is held between 1 and 10, so 0 and -3 show as 1 and 11 shows as 10.
  for (auto [stored, shown] : {std::pair{0, 1}, {5, 5}, {11, 10}, {-3, 1}}) {
    LabellingParamsRecord r;
    r.at(kOffsetAdjLabFactor) = stored;
    LabPanelState p;
    LabellingParamsToPanel(r, p);
    EXPECT_EQ(p.adjLabFactor, shown);
  }
}

// --- Over CANopen against the simulated labelling firmware
// ---------------------------

class LabellingTransferTest : public test::LabellingBusTest {};

TEST_F(LabellingTransferTest, ReadAllFillsTheRecordAndSignExtendsAdjustments) {
  firmware.SetValue(0x2100, 0, 2);
  firmware.SetValue(0x2113, 0, static_cast<uint32_t>(-1500));
  firmware.SetValue(0x3012, 1, 0xFFFB); // -5 in 16 bits
  firmware.SetValue(0x3014, 4, 300);
  LabellingParamsRecord r;
  r.at(24) = 5; // an unmapped field goes to 0
  ASSERT_EQ(ReadLabellingParams(1, r), 0);
  EXPECT_EQ(r.at(0), 2);
  EXPECT_EQ(r.at(68), -1500);
  // The 16-bit value is sign-extended, so 0xFFFB becomes -5 and not 65531, while the positive 300
  // below stays the same.
  EXPECT_EQ(r.at(356), -5);
  EXPECT_EQ(r.at(448), 300);
  EXPECT_EQ(r.at(24), 0);
}

TEST_F(LabellingTransferTest, ReadAllStopsAtTheFirstFailure) {
  // The mapped objects all answer 1, so a 1 in the record marks a field that was read.
  for (const auto &f : LabDriveMap)
    firmware.SetValue(f.index, f.sub, 1);
  firmware.FailAt(0x2119, 0);
  LabellingParamsRecord r;
  EXPECT_EQ(ReadLabellingParams(1, r), 1);
  // These fields are read before 0x2119 fails. They keep their new values, so after an error the
  // caller holds a partly filled record.
  const std::set<int> filled = {0, 4, 8, 12, 16, 20, 28, 40, 84, 384, 388, 400, 404, 408, 412};
  for (int o = 0; o < kLabParamsBytes; o += 4)
    EXPECT_EQ(r.at(o), filled.count(o) ? 1 : 0) << o;
}

TEST_F(LabellingTransferTest, WriteAllSendsTheWritableObjectsInOrder) {
  LabellingParamsRecord r = Distinct();
  r.at(356) = -5;
  ASSERT_EQ(WriteLabellingParams(1, r), 0);
  const auto writes = firmware.Writes();
  ASSERT_EQ(writes.size(), 61u);
  for (size_t i = 0; i < writes.size(); ++i) {
    const LabObject o = LabWriteOrder()[i];
    const LabDriveField *f = FindLabField(o.index, o.sub);
    EXPECT_EQ(writes[i].index, o.index);
    EXPECT_EQ(writes[i].sub, o.sub);
    EXPECT_EQ(writes[i].size, f->writeSize);
    const uint32_t v = static_cast<uint32_t>(r.at(f->offset));
    // An object of 2 bytes gets the low half of its field, so -5 goes out as 0xFFFB.
    EXPECT_EQ(writes[i].value, f->writeSize == 2 ? (v & 0xFFFF) : v) << std::hex << o.index;
  }
  EXPECT_EQ(firmware.Value(0x3012, 1), 0xFFFBu);

  // Cleared so that the count below covers the second run alone. The write that fails is not
  // counted.
  firmware.ClearWrites();
  firmware.FailAt(0x2111, 0);
  EXPECT_EQ(WriteLabellingParams(1, r), 1);
  EXPECT_EQ(firmware.Writes().size(), 10u); // up to 0x211D, the one before it
}

} // namespace
} // namespace tavrin
