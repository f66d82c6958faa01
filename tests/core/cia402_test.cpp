// The CiA 402 panel's decoding and command tables, and the simulated
// drive's state machine that plays them back.

#include "control/cia402.h"
#include "link/drv_obj.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "sim/cia402_model.h"
#include "sim/drive_models.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tavrin {
namespace {

using namespace cia402;

// A status word is matched on certain bits only, and which bits count depends on the state. Bit 5
// is ignored for 0xFF30, 0x0028 and 0x002F, yet it alone separates 0x0007 (quick stop active) from
// 0x0027 (operation enabled). The last rows are near misses: 0x0001 lacks bit 5 for ready to
// switch on, and 0x0048 has bits 3 and 6 together, which fits no state.
TEST(Cia402, StatusWordDecoding) {
  struct Case {
    uint16_t sw;
    int state;
  } cases[] = {
      // Each state's pattern, with bits outside it set where they do not count.
      {0x0000, StateNotReadyToSwitchOn}, {0xFF30, StateNotReadyToSwitchOn},
      {0x0040, StateSwitchOnDisabled},   {0x0250, StateSwitchOnDisabled},
      {0x0021, StateReadyToSwitchOn},    {0x0231, StateReadyToSwitchOn},
      {0x0023, StateSwitchedOn},         {0x0027, StateOperationEnable},
      {0x0237, StateOperationEnable},    {0x0007, StateQuickStopActive},
      {0x0217, StateQuickStopActive},    {0x000F, StateFaultReactionActive},
      {0x002F, StateFaultReactionActive}, {0x0008, StateFault},
      {0x0028, StateFault},
      // No state: Start.
      {0x0048, StateStart}, {0x0061, StateStart}, {0x0001, StateStart},
      {0x0063, StateStart}, {0x0067, StateStart}, {0x004F, StateStart},
      {0x0002, StateStart}, {0x000B, StateStart},
  };
  for (const Case &c : cases)
    EXPECT_EQ(DecodeState(c.sw), c.state) << std::hex << c.sw;
  // Captions show the word as four upper-case hex digits, so 0x0237 keeps its leading zero.
  EXPECT_EQ(StatusWordCaption(0x0237), "6041h.0 - Status Word (0237H)");
  EXPECT_EQ(ControlWordCaption(0xBEEF), "6040h.0 - Control Word (BEEFH)");
}

// Each result shows which bits a command forces and which it leaves. Shutdown on 0x000F clears bit
// 0 and keeps bit 3, giving 0x000E; quick stop on 0x008F clears bits 7 and 2 and gives 0x000B.
// Fault reset only sets bit 7, so 0x1237 becomes 0x12B7. An unknown command such as 99 returns the
// word unchanged.
TEST(Cia402, CommandsChangeOnlyTheirBits) {
  struct Case {
    uint16_t cw;
    int command;
    uint16_t result;
  } cases[] = {
      {0x000F, CmdShutdown, 0x000E},          {0x008F, CmdQuickStop, 0x000B},
      {0xFF00, CmdShutdown, 0xFF06},          {0xFF8F, CmdSwitchOn, 0xFF07},
      {0x00FF, CmdDisableVoltage, 0x007D},    {0x0000, CmdDisableOperation, 0x0007},
      {0x0080, CmdEnableOperation, 0x000F},   {0x1237, CmdFaultReset, 0x12B7},
      {0x1234, 99, 0x1234},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ApplyCommand(c.cw, c.command), c.result) << c.command << " on " << std::hex << c.cw;
  EXPECT_EQ(CommandItem(CmdShutdown), "Shutdown (2,6,8)");
  EXPECT_EQ(CommandItem(CmdFaultReset), "Fault Reset (15)");
  // Pairs of a transition number and the command that triggers it. Several transitions share one
  // command: 2, 6 and 8 all map to 0, the same numbers that the Shutdown caption lists.
  // Transitions 1, 13 and 14 are made by the drive itself, so no command belongs to them and the
  // answer is -1.
  const std::pair<int, int> arrows[] = {{2, 0}, {6, 0}, {8, 0}, {3, 1}, {9, 2}, {12, 2},
                                        {7, 3}, {10, 3}, {11, 3}, {5, 4}, {4, 5}, {16, 5},
                                        {15, 6}, {13, -1}, {14, -1}, {1, -1}};
  for (auto [arrow, command] : arrows)
    EXPECT_EQ(ArrowCommand(arrow), command) << arrow;
}

// Rows are targets, columns the decoded state the drive is in, and cells the commands to send in
// order. The longest path leads from fault (8) to quick stop: 6, 0, 1, 5, 3, that is fault reset,
// shutdown, switch on, enable operation, quick stop.
TEST(Cia402, TargetSequences) {
  using V = std::vector<int>;
  const int from[6] = {2, 3, 4, 5, 6, 8};
  const V table[5][6] = {
      {{0}, {}, {0}, {0}, {5, 0}, {6, 0}},
      {{}, {2}, {2}, {2}, {2}, {6}},
      {{0, 1}, {1}, {}, {4}, {5, 4}, {6, 0, 1}},
      {{0, 1, 5}, {1, 5}, {5}, {}, {5}, {6, 0, 1, 5}},
      {{0, 1, 5, 3}, {1, 5, 3}, {5, 3}, {3}, {}, {6, 0, 1, 5, 3}},
  };
  for (int t = 0; t < 5; ++t) {
    for (int c = 0; c < 6; ++c)
      EXPECT_EQ(TargetSequence(t, from[c]), table[t][c]) << "target " << t << " from " << from[c];
    // From these states no sequence exists, which must stay distinct from the empty list in the
    // table: an empty list means that the drive is already at the target.
    for (int none : {-1, 0, 1, 7, 9})
      EXPECT_FALSE(TargetSequence(t, none).has_value()) << none;
  }
}

TEST(Cia402, ModeTextsReadTheOneByteObjectAsSigned) {
  // The cached word of a one-byte object keeps stale upper bytes.
  EXPECT_EQ(ModeFromCache(0x000000FF), -1);
  // Just the low byte counts: 0x12345601 reads as 1, while 0x81 and 0xFB below become -127 and -5
  // by sign extension.
  EXPECT_EQ(ModeFromCache(0x12345601), 1);
  EXPECT_EQ(ModeSpecificTexts(ModeFromCache(0x000000FF)).display, "-1 - fsc");
  EXPECT_EQ(ModeSpecificTexts(ModeFromCache(0x000000FF)).swb14, "Calibration Error");
  EXPECT_EQ(ModeSpecificTexts(ModeFromCache(0x00000081)).display, "-127 - rt");
  EXPECT_EQ(ModeSpecificTexts(5).display, "5 - ??");
  EXPECT_EQ(ModeSpecificTexts(ModeFromCache(0x000000FB)).display, "-5 - ??");
  EXPECT_EQ(ModeSpecificTexts(ModeFromCache(0xFFFFFFFB)).display, "-5 - ??");
  const ModeTexts pp = ModeSpecificTexts(1);
  EXPECT_EQ(pp.display, "01 - pp");
  EXPECT_EQ(pp.cwb4, "New set point (1)");
  EXPECT_EQ(pp.swb13, "Following Error");
  EXPECT_EQ(ModeSpecificTexts(8).swb10, "Reserved");

  // ModeItem turns a mode number into its position in the selection list, here -1 to item 9 and 10
  // to item 8; a mode that the list does not offer gives -1.
  EXPECT_EQ(ModeItem(ModeFromCache(0xFF)), 9);
  EXPECT_EQ(ModeItem(10), 8);
  EXPECT_EQ(ModeItem(5), -1);
  // Round trip over the whole list: the number at the start of each item's text must lead back to
  // the same item, so a changed text or order shows up here.
  for (int i = 0; i < kModeItemCount; ++i)
    EXPECT_EQ(ModeItem(*LeadingNumber(ModeItemText(i))), i) << ModeItemText(i);
  EXPECT_EQ(LeadingNumber("-1 - Feedback Sensor Calib. Mode"), -1);
  // A minus sign without digits directly after it is not a number, and neither is an empty text.
  EXPECT_FALSE(LeadingNumber("- none").has_value());
  EXPECT_FALSE(LeadingNumber("").has_value());

  EXPECT_EQ(QuickStopOptionItem(6), 2);
  EXPECT_EQ(QuickStopOptionItem(1), -1);
  EXPECT_EQ(SensorSelectionItem(0xFFFD), 3); // -3 as signed 16-bit
  EXPECT_EQ(SensorSelectionItem(0), 0);
  EXPECT_EQ(SensorSelectionItem(3), -1);
}

// ---- The simulated drive's state machine ---------------------------------

class SimCia402 : public ::testing::Test {
protected:
  // The models are installed on drive_, so drive_ must stay declared before models_: members are
  // constructed in declaration order and destroyed in reverse.
  SimCia402() : models_(sim::InstallDriveModels(drive_)) {}
  using S = sim::Cia402Model::State;
  // Plays a control word write as the drive would see it: the value is stored first, then the
  // write is announced, so the model finds the new word when it reacts.
  void WriteCw(uint16_t cw) {
    drive_.Objects().Set(Row::DS402_ControlWord, cw);
    drive_.ObjectWritten(Row::DS402_ControlWord);
  }
  uint16_t Sw() { return static_cast<uint16_t>(drive_.Objects().Get(Row::DS402_StatusWord)); }
  sim::SimDrive drive_{1};
  sim::DriveModels models_;
};

TEST_F(SimCia402, TransitionsByControlWord) {
  struct Case {
    S from;
    uint16_t cw;
    S to;
  } cases[] = {
      {S::SwitchOnDisabled, 0x0006, S::ReadyToSwitchOn},  // 2
      {S::SwitchOnDisabled, 0x0007, S::SwitchOnDisabled}, // no switch-on from here
      {S::SwitchOnDisabled, 0x000F, S::SwitchOnDisabled},
      {S::ReadyToSwitchOn, 0x0007, S::SwitchedOn},        // 3
      {S::ReadyToSwitchOn, 0x000F, S::OperationEnable},   // 3 and 4
      {S::ReadyToSwitchOn, 0x0000, S::SwitchOnDisabled},  // 7
      {S::ReadyToSwitchOn, 0x0002, S::SwitchOnDisabled},  // 7 by quick stop
      {S::SwitchedOn, 0x000F, S::OperationEnable},        // 4
      {S::SwitchedOn, 0x0006, S::ReadyToSwitchOn},        // 6
      {S::SwitchedOn, 0x0005, S::SwitchOnDisabled},       // 10
      {S::OperationEnable, 0x0007, S::SwitchedOn},        // 5
      {S::OperationEnable, 0x0006, S::ReadyToSwitchOn},   // 8
      {S::OperationEnable, 0x0000, S::SwitchOnDisabled},  // 9
      {S::OperationEnable, 0x000B, S::QuickStopActive},   // 11
      {S::OperationEnable, 0x010F, S::OperationEnable},   // halt bit: no change
      {S::QuickStopActive, 0x0000, S::SwitchOnDisabled},  // 12
      {S::QuickStopActive, 0x000F, S::OperationEnable},   // 16
      {S::QuickStopActive, 0x0006, S::QuickStopActive},
      {S::OperationEnable, 0x0086, S::OperationEnable},   // bit 7: no command
      {S::Fault, 0x000F, S::Fault},
      {S::Fault, 0x0080, S::SwitchOnDisabled},            // 15
  };
  for (const Case &c : cases) {
    // Clears bit 7 left by an earlier case, so that 0x0080 in the last one is a rising edge. This
    // has to come before SetState: a zero word written afterwards would itself move the drive, for
    // example from ready to switch on to switch on disabled.
    WriteCw(0);
    models_.cia402->SetState(c.from);
    WriteCw(c.cw);
    EXPECT_EQ(models_.cia402->CurrentState(), c.to)
        << "from " << int(c.from) << " with " << std::hex << c.cw;
    // The model's state numbers must equal those that the panel decodes from the status word,
    // which ties the simulation to DecodeState.
    EXPECT_EQ(DecodeState(Sw()), int(c.to));
  }
}

TEST_F(SimCia402, FaultsResetOnTheRisingEdgeAndModesShowInTheDisplay) {
  drive_.Objects().Set(Row::DS402_StatusWord, 0x0200); // remote: not the model's bit
  models_.cia402->SetState(S::OperationEnable);
  models_.cia402->RaiseFault(0x7500);
  // The fault pattern 0x08 replaces the state bits while bit 9, set above, survives: 0x0200 +
  // 0x0008.
  EXPECT_EQ(Sw(), 0x0208);
  EXPECT_EQ(models_.cia402->ErrorCode(), 0x7500);
  WriteCw(0x0080); // the rising edge resets
  EXPECT_EQ(models_.cia402->CurrentState(), S::SwitchOnDisabled);
  EXPECT_EQ(models_.cia402->ErrorCode(), 0);
  // A fault that comes while bit 7 is high needs a new edge.
  models_.cia402->RaiseFault(0x1234);
  // Repeats the word already in place, so bit 7 shows no edge and the fault stays until the word
  // has gone through 0.
  WriteCw(0x0080);
  EXPECT_EQ(models_.cia402->CurrentState(), S::Fault);
  WriteCw(0x0000);
  WriteCw(0x0080);
  EXPECT_EQ(models_.cia402->CurrentState(), S::SwitchOnDisabled);
  EXPECT_EQ(Sw(), 0x0240);
  EXPECT_EQ(models_.cia402->ErrorCode(), 0);

  drive_.Objects().Set(Row::DS402_ModesOfOperation, 0xFF);
  drive_.ObjectWritten(Row::DS402_ModesOfOperation);
  // The display takes the mode byte as it is, 0xFF and not a sign-extended word.
  EXPECT_EQ(drive_.Objects().Get(Row::DS402_ModesOfOperationDisplay), 0xFFu);
}

// The whole path over Modbus TCP: the tunnel carries the control word.
TEST(SimCia402Link, ControlWordThroughTheTunnel) {
  test::SimLink link;
  ASSERT_TRUE(link.Open(2));
  Connected = true;
  // Puts the value in the local cache and then sends that object to the drive. A true result means
  // failure, hence the ASSERT_FALSE around these calls.
  auto cw = [](int32_t v) {
    SetObjValue(Row::DS402_ControlWord, v);
    return WriteDriveObj(Row::DS402_ControlWord);
  };
  ASSERT_FALSE(ReadDriveObj(Row::DS402_StatusWord));
  EXPECT_EQ(DecodeState(GetObjValue(Row::DS402_StatusWord) & 0xFFFF), StateSwitchOnDisabled);
  // Three writes are needed, for transitions 2, 3 and 4: from switch on disabled, 0x0F on its own
  // would change nothing.
  for (int32_t v : {0x06, 0x07, 0x0F})
    ASSERT_FALSE(cw(v));
  ASSERT_FALSE(ReadDriveObj(Row::DS402_StatusWord));
  EXPECT_EQ(DecodeState(GetObjValue(Row::DS402_StatusWord) & 0xFFFF), StateOperationEnable);
  link.models.cia402->RaiseFault(0x2310);
  ASSERT_FALSE(ReadDriveObj(Row::DS402_StatusWord));
  // The low four bits are 8 in the fault state; a fault reaction still under way would show 0x0F.
  EXPECT_EQ(GetObjValue(Row::DS402_StatusWord) & 0x0F, 0x08);
  Connected = false;
}

} // namespace
} // namespace tavrin
