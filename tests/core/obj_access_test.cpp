// Drive object access over Modbus RTU and TCP against the simulated drive:
// register and tunnel frames, the copy into the cached values, the composite
// operations, and failed reads that leave everything as it was.
#include "link/obj_access.h"

#include "link/capabilities.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrin {
namespace {

using sim::Fault;
using test::Bytes;
using test::SimLink;

constexpr int kMaxCurrent = Row::Max_Current;                  // Size 2, register 0x1011
constexpr int kModesOfOperation = Row::DS402_ModesOfOperation; // Size 1, no register: 0x6060.0
constexpr int kPerformanceSamples =
    Row::Feedback_Performance_Samples;                           // Size 114, registers from 0x2440
constexpr int kDriveInputsSettings = Row::Drive_Inputs_Settings; // Size 4, register 0x2204

// Three accesses, five frames: one register write for the current, one for the store, and three
// for the single object that has no register.
TEST(ObjAccessRtuTest, WorkedExamplesAreByteExact) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  SetObjValue(kMaxCurrent, 1000);
  ASSERT_FALSE(WriteDriveObj(kMaxCurrent));
  ASSERT_FALSE(StoreParameters(1));
  link.drive.Objects().Set(kModesOfOperation, 0xFA); // -6
  // The upper bytes are filled first so that a read writing more than the object's own byte shows.
  // 0xFA replaces just 0x44, giving 0x112233FA, with no sign extension of -6 into the rest of the
  // word.
  SetObjValue(kModesOfOperation, 0x11223344);
  ASSERT_FALSE(ReadDriveObj(kModesOfOperation));
  EXPECT_EQ(static_cast<uint32_t>(GetObjValue(kModesOfOperation)), 0x112233FAu);

  const auto req = link.Requests();
  ASSERT_EQ(req.size(), 5u);
  // 1000 is 0x03E8, sent high byte first in one register. The last two bytes of every RTU frame
  // here are the CRC, low byte first.
  EXPECT_EQ(req[0], (Bytes{0x01, 0x10, 0x10, 0x11, 0x00, 0x01, 0x02, 0x03, 0xE8, 0xB4, 0x6E}));
  // A 32-bit value takes two registers with the high word first, so 0x65766173 goes out as 65 76,
  // then 61 73.
  EXPECT_EQ(req[1], (Bytes{0x01, 0x10, 0x23, 0x00, 0x00, 0x02, 0x04, 0x65, 0x76, 0x61, 0x73,
                           0xE9, 0xFD}));
  // The tunnel: index, subindex, then the value.
  EXPECT_EQ(req[2], (Bytes{0x01, 0x10, 0xFE, 0x00, 0x00, 0x01, 0x02, 0x60, 0x60, 0x91, 0xB7}));
  EXPECT_EQ(req[3], (Bytes{0x01, 0x10, 0xFE, 0x01, 0x00, 0x01, 0x02, 0x00, 0x00, 0xB8, 0x4E}));
  // The tunnel reads two registers, four bytes, although the object is one byte wide. Narrowing to
  // the object's size happens on this side, after the reply.
  EXPECT_EQ(req[4], (Bytes{0x01, 0x03, 0xFE, 0x02, 0x00, 0x02, 0x54, 0x23}));
  EXPECT_EQ(link.drive.Objects().Get(kMaxCurrent), 1000u);
  EXPECT_EQ(link.drive.Stores(), 1);
}

TEST(ObjAccessRtuTest, BlocksAndScalarsLandInTheirBytes) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  std::vector<uint8_t> samples(114);
  for (size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<uint8_t>(i * 7 + 1);
  link.drive.Objects().SetBytes(kPerformanceSamples, samples);
  // Six bytes longer than the object, so that a copy running past the end meets the 0xEE fill.
  uint8_t out[120];
  std::memset(out, 0xEE, sizeof out);
  ASSERT_FALSE(ReadObj(1, kPerformanceSamples, out));
  EXPECT_EQ(Bytes(out, out + 114), samples);
  EXPECT_EQ(out[114], 0xEE); // exactly Size bytes
  // 114 bytes are 57 registers, hence the count 0x39.
  EXPECT_EQ(link.Requests().back(), (Bytes{0x01, 0x03, 0x24, 0x40, 0x00, 0x39, 0x8E, 0xFC}));
  // The reply is address, function and byte count (3), the data (114) and the CRC (2), which makes
  // 119.
  EXPECT_EQ(RxCount, 119);

  // Reversing gives contents that differ from what the drive already holds, so a write that did
  // nothing would fail the comparison.
  std::reverse(samples.begin(), samples.end());
  ASSERT_FALSE(WriteObj(1, kPerformanceSamples, samples.data()));
  EXPECT_EQ(link.drive.Objects().GetBytes(kPerformanceSamples), samples);

  link.drive.Objects().Set(kDriveInputsSettings, 0x89ABCDEF);
  int32_t v = 0;
  ASSERT_FALSE(ReadObj(1, kDriveInputsSettings, &v));
  EXPECT_EQ(static_cast<uint32_t>(v), 0x89ABCDEFu);
  // A two-byte object writes only two bytes at the destination.
  uint8_t two[4] = {0xAA, 0xAA, 0xAA, 0xAA};
  link.drive.Objects().Set(kMaxCurrent, 0x1234);
  ASSERT_FALSE(ReadObj(1, kMaxCurrent, two));
  // The wire carries 12 34, but the destination gets 34 12: the value is stored in the host's
  // little-endian order, and the last two bytes keep their fill.
  EXPECT_EQ(Bytes(two, two + 4), (Bytes{0x34, 0x12, 0xAA, 0xAA}));
}

TEST(ObjAccessRtuTest, TunnelByIndexAndItsFailedStepEndsTheAccess) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  // The by-index calls return 0 for success, not false as a bool. The size argument is 1, yet the
  // frame below carries the value as 00 00 FF 03 unmasked; the drive object ends up as 0x03.
  ASSERT_EQ(WriteObjIndex(1, 0x6060, 0, 0x0000FF03, 1), 0);
  EXPECT_EQ(link.drive.Objects().Get(kModesOfOperation), 0x03u);
  const auto req = link.Requests();
  ASSERT_EQ(req.size(), 3u);
  EXPECT_EQ(Bytes(req[2].begin(), req[2].begin() + 11),
            (Bytes{0x01, 0x10, 0xFE, 0x02, 0x00, 0x02, 0x04, 0x00, 0x00, 0xFF, 0x03}));
  // Cleared so that the 3 below can only have come from this read and not from an earlier value.
  SdoValue = 0;
  ASSERT_EQ(ReadObjIndex(1, 0x6060, 0), 0);
  EXPECT_EQ(SdoValue, 3);

  // A silent drive at the subindex step: the value is never asked for.
  link.drive.ClearJournal();
  Fault f;
  f.kind = Fault::Silence;
  f.count = 3;
  // Limits the silence to the subindex register. The index step at 0xFE00 is still answered, and
  // the three silent replies use up the three attempts of the second step.
  f.firstReg = 0xFE01;
  link.drive.InjectFault(f);
  EXPECT_NE(ReadObjIndex(1, 0x6060, 0), 0);
  EXPECT_EQ(link.drive.Journal().size(), 4u); // index once, subindex three times
}

// The parameter is the link type handed to SimLink::Open: 1 for RTU, 2 for TCP.
class ObjAccessFailedReadTest : public ::testing::TestWithParam<int> {};

TEST_P(ObjAccessFailedReadTest, LeavesTheCachedValueAsItWas) {
  SimLink link;
  ASSERT_TRUE(link.Open(GetParam()));
  FirstByteTimeout = 60; // the drive stays silent: no reply to wait for
  TcpReplyTimeout = 60;
  Fault f;
  f.kind = Fault::Silence;
  // A negative count keeps the fault in force through the retries of all four reads below, until
  // ClearFaults.
  f.count = -1;
  link.drive.InjectFault(f);
  for (int row : {kMaxCurrent, kModesOfOperation, kDriveInputsSettings}) {
    SetObjValue(row, 0x5A5A5A5A);
    EXPECT_TRUE(ReadDriveObj(row)) << row;
    EXPECT_EQ(GetObjValue(row), 0x5A5A5A5A) << row;
  }
  uint8_t block[114];
  std::memset(block, 0xC3, sizeof block);
  EXPECT_TRUE(ReadObj(1, kPerformanceSamples, block));
  for (uint8_t b : block)
    ASSERT_EQ(b, 0xC3);
  // A drive that answers with an exception does not change it either.
  link.drive.ClearFaults();
  f.kind = Fault::Exception;
  f.exceptionCode = 4;
  link.drive.InjectFault(f);
  EXPECT_TRUE(ReadDriveObj(kMaxCurrent));
  EXPECT_EQ(GetObjValue(kMaxCurrent), 0x5A5A5A5A);
}

INSTANTIATE_TEST_SUITE_P(RtuAndTcp, ObjAccessFailedReadTest, ::testing::Values(1, 2),
                         [](const auto &info) { return info.param == 1 ? "Rtu" : "Tcp"; });

TEST(ObjAccessRtuTest, ToggleBitFlipsOneBitAndNeedsAConnectedDrive) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  // 0x0009 has bits 0 and 3 set. Toggling bit 3 must leave 0x0001, which shows that the
  // neighbouring bit survives the read, flip and write back.
  link.drive.Objects().Set(Row::B0_Digital_Inputs, 0x0009);
  Connected = false;
  EXPECT_TRUE(ToggleInputBit(0, 3));
  // The connection is checked before anything goes on the bus, so the refusal costs no frame.
  EXPECT_TRUE(link.drive.Journal().empty());
  Connected = true;
  EXPECT_FALSE(ToggleInputBit(0, 3));
  EXPECT_EQ(link.Requests().back(),
            (Bytes{0x01, 0x10, 0x11, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01, 0x66, 0x91}));
  EXPECT_EQ(link.drive.Objects().Get(Row::B0_Digital_Inputs), 0x0001u);
  EXPECT_FALSE(ToggleOutputBit(1, 15));
  EXPECT_EQ(link.drive.Objects().Get(Row::B1_Digital_Outputs), 0x8000u);
  EXPECT_TRUE(ToggleOutputBit(0, 16)); // no such bit
  // A failed read writes nothing.
  Fault f;
  f.kind = Fault::Silence;
  f.count = 3;
  link.drive.InjectFault(f);
  link.drive.ClearJournal();
  EXPECT_TRUE(ToggleInputBit(1, 0));
  // Three attempts of the read and no function 16 behind them: without the current value there is
  // nothing to flip.
  EXPECT_EQ(link.drive.Journal().size(), 3u);
  EXPECT_EQ(link.drive.Journal()[0].function, 3);
  Connected = false;
}

TEST(ObjAccessRtuTest, PulseMasterRegisterBit2SetsThenClearsIt) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  link.drive.Objects().Set(Row::Master_Register, 0x0101);
  EXPECT_EQ(PulseMasterRegisterBit2(1), 0);
  // Reads are filtered out to leave the written values in order. Bit 2 is 0x0004, so 0x0101
  // becomes 0x0105 and then returns to 0x0101 with the other bits kept.
  std::vector<uint16_t> written;
  for (const auto &e : link.drive.Journal())
    if (e.function == 16)
      written.push_back(e.values.at(0));
  EXPECT_EQ(written, (std::vector<uint16_t>{0x0105, 0x0101}));
  Fault f;
  f.kind = Fault::Silence;
  f.count = 3;
  link.drive.InjectFault(f);
  link.drive.ClearJournal();
  EXPECT_EQ(PulseMasterRegisterBit2(1), 1);
  EXPECT_EQ(link.drive.Journal().size(), 3u); // stopped at the first read
}

TEST(ObjAccessRtuTest, FeedbackCalibrationWritesTheDirectCommandTwice) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  for (bool plc : {false, true}) {
    SCOPED_TRACE(plc);
    PlcApplication = plc;
    // The command is set to 1 as a whole: bits left in the cached word by an
    // earlier edit do not go out with it.
    SetObjValue(Row::Direct_CMD_CMD, 0x0300);
    link.drive.ClearJournal();
    EXPECT_FALSE(StartFeedbackCalibration());
    EXPECT_EQ(GetObjValue(Row::Direct_CMD_CMD), 1);
    std::vector<std::pair<int, std::vector<uint16_t>>> writes;
    // Requests are collected without looking at the function code, so a read mixed in would also
    // break the comparison.
    for (const auto &e : link.drive.Journal())
      writes.emplace_back(e.reg, e.values);
    // The two passes differ in the 32-bit value at 0x4102: 0 first, then 1, as high and low word.
    // The 1 at 0x4105 comes last in each pass, after its operands are in place.
    std::vector<std::pair<int, std::vector<uint16_t>>> expect = {
        {0x4101, {127}}, {0x4102, {0, 0}}, {0x4105, {1}},
        {0x4101, {127}}, {0x4102, {0, 1}}, {0x4105, {1}}};
    // With the PLC application the sequence is preceded by one extra write of 0, which must come
    // before the first command.
    if (plc)
      expect.insert(expect.begin(), {0x5984, {0}});
    EXPECT_EQ(writes, expect);
  }
  // The flag is global and would otherwise change the writes of later tests in the same process.
  PlcApplication = false;
}

TEST(ObjAccessRtuTest, RowsOutsideTheTableAreRefused) {
  SimLink link;
  ASSERT_TRUE(link.Open(1));
  int32_t v = 0;
  EXPECT_TRUE(ReadObj(1, -1, &v));
  // kDrvObjRows is the first index past the end. Both bounds are tested before the table is looked
  // up, and the empty journal shows that no frame was sent.
  EXPECT_TRUE(ReadObj(1, kDrvObjRows, &v));
  EXPECT_TRUE(WriteObj(1, kDrvObjRows, &v));
  EXPECT_TRUE(link.drive.Journal().empty());
}

} // namespace
} // namespace tavrin
