// The I/O panel's lamps and values, read from the simulated drive over
// Modbus TCP.

#include "control/io_panel.h"
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/io_model.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

using namespace io_panel;

// Checks the I/O panel in two layers. The first test feeds raw words straight into the decoding
// functions and needs no link; the fixture tests put state into a simulated drive, then call
// ReadValues or the toggle functions and compare both ends. ReadValues and the toggles return
// false on success, so EXPECT_FALSE around them means that the call worked.
TEST(IoPanel, LampsDigitsAndDips) {
  Layout plain;
  plain.inputs0 = 4;
  // The low nibble 5 is 0101, so lamps 0 and 2 light; bits 4 to 11 are set too but lie beyond the
  // four inputs.
  const auto in = InputLamps0(0x0FF5, plain);
  EXPECT_EQ(in, (std::array<bool, 12>{true, false, true, false})); // past the count: dark

  Layout inverted;
  inverted.invertedIo = true;
  EXPECT_EQ(InputLamps0(0x0000, inverted)[0], false); // needs the clock/direction too
  inverted.ckDir = true;
  EXPECT_EQ(InputLamps0(0x0000, inverted)[0], true);
  EXPECT_EQ(InputLamps0(0x0001, inverted)[0], false);
  // Only outputs 0 to 2 are inverted: in 0xF8 their clear bits light the lamps while set bits 3 to
  // 7 light theirs directly. 0x07 is the exact opposite, so everything is dark.
  EXPECT_EQ(OutputLamps0(0x00F8, inverted),
            (std::array<bool, 8>{true, true, true, true, true, true, true, true}));
  EXPECT_EQ(OutputLamps0(0x0007, inverted), (std::array<bool, 8>{}));

  // Unswapped, sw1 takes the low nibble and sw2 the high one; the flag exchanges them.
  EXPECT_EQ(RotaryDigitsOf(0x3A, false).sw1, 'A');
  EXPECT_EQ(RotaryDigitsOf(0x3A, false).sw2, '3');
  EXPECT_EQ(RotaryDigitsOf(0x3A, true).sw1, '3');
  EXPECT_EQ(RotaryDigitsOf(0x3A, true).sw2, 'A');

  // Lamp numbers run against the bit order: bit 0 is 18 and bit 7 is 11, then bit 8 is 24 and bit
  // 11 is 21. Number 19 has no bit, so it stays dark even with all twelve set.
  EXPECT_TRUE(DipLamp(0x0001, 18));
  EXPECT_TRUE(DipLamp(0x0080, 11));
  EXPECT_TRUE(DipLamp(0x0100, 24));
  EXPECT_TRUE(DipLamp(0x0800, 21));
  EXPECT_FALSE(DipLamp(0x0FFF, 19));
  EXPECT_FALSE(DipLamp(0x0001, 17));
  EXPECT_EQ(AnalogTypeText(0), "Differential \u00B110V");
  EXPECT_EQ(AnalogTypeText(1), "Potentiometer");
}

class IoPanelSim : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(link_.Open(2));
    // Set only once the link is open; TearDown clears it so that the global flag does not leak
    // into the next test.
    Connected = true;
  }
  void TearDown() override { Connected = false; }
  sim::ObjectStore &Objects() { return link_.drive.Objects(); }
  test::SimLink link_;
};

TEST_F(IoPanelSim, RefreshShowsWhatTheDriveHolds) {
  link_.models.io->SetInputs(0, 0x0A05);
  link_.models.io->SetInputs(1, 0x0081);
  link_.models.io->SetOutputs(0, 0x0003);
  link_.models.io->SetAnalogIn(0, -1234);
  Objects().Set(Row::Analog_In_0_K_Filter, 3);
  Objects().Set(Row::Analog_In_0_Type, 1);
  Objects().Set(Row::Analog_In_1, 777);
  // Stored as 0xFFFB, so reading back -5 proves the 16-bit value is sign-extended.
  Objects().Set(Row::Analog_Out_0, static_cast<uint16_t>(-5));
  Objects().Set(Row::Encoder_Actual_Value_1, static_cast<uint32_t>(-100000));
  Objects().Set(Row::RotoSwitches, 0x3A);
  Objects().Set(Row::Dips, 0x0101);
  Objects().Set(Row::Drive_Working_Settings, 1u << 10);
  Objects().Set(Row::Abs_Encoder_Status, 2);

  Layout layout;
  layout.analogInputs = 1; // the second input is not read
  layout.analogOutputs = 2;
  Values v;
  EXPECT_FALSE(ReadValues(layout, v));
  EXPECT_EQ(v.inputs0, (std::array<bool, 12>{true, false, true, false, false, false, false,
                                             false, false, true, false, true}));
  EXPECT_EQ(v.inputs1, (std::array<bool, 8>{true, false, false, false, false, false, false, true}));
  EXPECT_EQ(v.outputs0, (std::array<bool, 8>{true, true}));
  ASSERT_TRUE(v.analogIn[0]);
  EXPECT_EQ(v.analogIn[0]->value, -1234);
  EXPECT_EQ(v.analogIn[0]->filter, 3);
  EXPECT_EQ(v.analogIn[0]->type, 1);
  EXPECT_FALSE(v.analogIn[1]);
  EXPECT_EQ(v.analogOut[0], -5);
  EXPECT_EQ(v.counter[1], -100000);
  EXPECT_EQ(v.rotary.sw1, 'A');
  EXPECT_TRUE(DipLamp(v.dips, 18));
  EXPECT_TRUE(DipLamp(v.dips, 24));
  EXPECT_TRUE(v.wsBit10);
  EXPECT_EQ(v.absStatus, 2);

  // Input simulation on: the program's writes to the inputs stand.
  Objects().Set(Row::Simulated_IO, 1);
  // Bit 1 is clear in 0x0A05, so the toggle must light inputs0[1].
  EXPECT_FALSE(ToggleInputBit(0, 1));
  Values sim;
  EXPECT_FALSE(ReadValues(layout, sim));
  EXPECT_TRUE(sim.simulated);
  EXPECT_TRUE(sim.inputs0[1]);
}

TEST_F(IoPanelSim, OutputToggleReachesTheDrive) {
  EXPECT_FALSE(ToggleOutputBit(0, 3));
  EXPECT_EQ(link_.models.io->Outputs(0), 0x0008);
  EXPECT_FALSE(ToggleOutputBit(1, 7));
  EXPECT_FALSE(ToggleOutputBit(0, 3));
  EXPECT_EQ(link_.models.io->Outputs(0), 0x0000);
  EXPECT_EQ(link_.models.io->Outputs(1), 0x0080);
  // Two toggles of output word 0 make two writes; the one to word 1 is not counted here.
  EXPECT_EQ(link_.models.io->OutputWrites(0), 2);
}

TEST_F(IoPanelSim, NeededReadFailsTheRefreshOptionalOnesShowUnknown) {
  Layout layout;
  sim::Fault missing;
  missing.kind = sim::Fault::Exception;
  missing.exceptionCode = 2;
  missing.count = -1;
  missing.row = Row::Abs_Encoder_Frequency;
  link_.drive.InjectFault(missing);
  missing.row = Row::Drive_Working_Settings_Additional;
  link_.drive.InjectFault(missing);
  Values v;
  EXPECT_FALSE(ReadValues(layout, v));
  EXPECT_FALSE(v.absFrequency);
  EXPECT_FALSE(v.wsaBit3);
  EXPECT_TRUE(v.absOffset);

  // Without this the two optional faults would still be active alongside the needed one.
  link_.drive.ClearFaults();
  missing.row = Row::B1_Digital_Outputs;
  link_.drive.InjectFault(missing);
  // A recognisable value in the cache shows whether the failed read overwrites it.
  SetObjValue(Row::B1_Digital_Outputs, 0x55);
  Values failed;
  EXPECT_TRUE(ReadValues(layout, failed));
  EXPECT_EQ(GetObjValue(Row::B1_Digital_Outputs), 0x55); // the cache as it was
  const auto journal = link_.drive.Journal();
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().reg, DrvObjTable[Row::B1_Digital_Outputs].ModbusReg); // stopped there
}

} // namespace
} // namespace tavrin
