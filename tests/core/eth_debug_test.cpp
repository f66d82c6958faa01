// The EtherCAT module's debug counters: the decoders with worked values, the
// cycle-time figure, and the read order against the simulated module.
#include "service/eth_debug.h"
#include "tests/support/module_link.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace tavrin {
namespace {

TEST(EthDebugDecoders, WorkedValues) {
  struct Case {
    uint32_t value;
    int rec, tec, level;
    const char *dir, *inc;
  } cases[] = {
      {0x0101A203, 3, 162, 1, "TEC", "+1"}, // bytes 3, 162, 1, 1 from the lowest
      {0x0200FF00, 0, 255, 0, "REC", "+8"}, // bytes 0, 255, 0, 2
  };
  for (const Case &c : cases) {
    const CanErrorCounters d = DecodeCanErrorCounters(c.value);
    EXPECT_EQ(d.Rec, c.rec);
    EXPECT_EQ(d.Tec, c.tec);
    EXPECT_EQ(d.WarningLevel, c.level);
    EXPECT_STREQ(d.LastDirection, c.dir);
    EXPECT_STREQ(d.LastIncrement, c.inc);
  }
  const CanFrameCounter f = DecodeCanFrameCounter(0x00981234); // mode 3, overflow
  EXPECT_EQ(f.Count, 0x1234);
  EXPECT_EQ(f.Mode, 3);
  EXPECT_TRUE(f.Overflow);
  const CanNodeStatus s = DecodeCanNodeStatus(0xA5); // 1010 0101
  EXPECT_EQ(s.LastErrorCode, 5);
  EXPECT_FALSE(s.TxOk);
  EXPECT_FALSE(s.RxOk);
  EXPECT_TRUE(s.Alert);
  EXPECT_FALSE(s.ErrorWarning);
  EXPECT_TRUE(s.BusOff);
  const EcatRxErrors r = DecodeEcatRxErrors(0x04030201);
  EXPECT_EQ(r.InvalidP0, 1);
  EXPECT_EQ(r.RxErrorsP0, 2);
  EXPECT_EQ(r.InvalidP1, 3);
  EXPECT_EQ(r.RxErrorsP1, 4);
}

TEST(CycleTimeMeterTest, FirstFigureAfterFifteenTicksAndResetsAreSkipped) {
  CycleTimeMeter m;
  m.Start();
  uint32_t frames = 1000;
  std::vector<std::optional<std::string>> shown;
  for (int tick = 1; tick <= 15; ++tick)
    shown.push_back(m.Tick(frames += 250));
  for (int i = 0; i < 14; ++i)
    EXPECT_FALSE(shown[static_cast<size_t>(i)].has_value()) << i;
  EXPECT_EQ(shown.back(), "1000") << "2500 frames in ten ticks";

  // No frame for ten ticks.
  for (int tick = 1; tick < 10; ++tick)
    EXPECT_FALSE(m.Tick(frames).has_value());
  EXPECT_EQ(m.Tick(frames), "No Frames!");

  // The counter reset to 0 in the middle adds nothing that tick.
  std::optional<std::string> last;
  for (int tick = 1; tick <= 10; ++tick) {
    frames = tick == 5 ? 0 : frames + 500;
    last = m.Tick(frames);
  }
  EXPECT_EQ(last, std::to_string(100000000ull / (9 * 500 * 40)));
}

TEST(EthDebugRead, ReadOrderAndTheFailedRegister) {
  test::ModuleLink ml;
  ASSERT_TRUE(ml.Open());
  ml.module.Objects().SetRegs(0x3502, {0x0101, 0xA203});
  ml.module.Objects().SetRegs(0x350C, {0x0201});
  ml.module.ClearJournal();
  EthDebugValues v = ReadEthDebug();
  EXPECT_EQ(v.FailedRegister, 0);
  EXPECT_EQ(*v.CanErrors, 0x0101A203u);
  EXPECT_EQ(*v.Forwarded, 0x0201u);
  std::vector<int> regs;
  for (const auto &e : ml.module.Journal())
    regs.push_back(e.reg);
  EXPECT_EQ(regs, (std::vector<int>{0x3502, 0x3508, 0x3506, 0x3504, 0x3500, 0x30A4, 0x350A, 0x350E,
                                    0x350C, 0x350D}));

  sim::Fault refused = test::Refusal(-1);
  refused.firstReg = 0x30A4;
  ml.module.InjectFault(refused);
  v = ReadEthDebug();
  EXPECT_EQ(v.FailedRegister, 0x30A4);
  EXPECT_TRUE(v.Difference.has_value());
  EXPECT_FALSE(v.EcatRx.has_value()) << "the reads stop at the failure";
}

} // namespace
} // namespace tavrin
