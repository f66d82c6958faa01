// The acquisition engine over CANopen: the sample block by segmented upload
// (streamed with Hi Speed) from the simulated drive on the test bus.
#include "control/scope_engine.h"
#include "link/link_state.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "sim/scope_model.h"
#include "sim/sim_drive.h"
#include "tests/support/can_bus_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tavrin {
namespace {

class ScopeCanTest : public test::CanNodeTest {
protected:
  void SetUp() override {
    drive.AddBehaviour(scope);
    test::CanNodeTest::SetUp();
    // A sample block is an upload of 17 segments, and the whole upload has
    // to end within one SDO time-out: room for a loaded machine. Nothing is
    // silent here.
    SdoTimeout = 5000;
  }

  std::shared_ptr<sim::ScopeModel> scope = std::make_shared<sim::ScopeModel>(drive);
};

TEST_F(ScopeCanTest, SegmentedAndStreamedUploadsDeliverEverySampleInOrder) {
  for (bool streamed : {false, true}) {
    SCOPED_TRACE(streamed ? "streamed" : "segmented");
    ScopeEngineOptions o;
    o.PeriodMs = 4;
    o.FirstDueMs = 0;
    ScopeEngine engine(MakeLinkScopeIo(), o);
    engine.StartWorker();
    AcqStartParams p;
    p.Interface = 3;
    p.HiSpeed = streamed;
    p.StartDelayTicks = 0;
    // Taken before Start, so it is the number of this run's first sample; in the second pass it
    // continues from what the first pass used up.
    const uint64_t first = scope->SamplesServed();
    ASSERT_TRUE(engine.Start(p));
    std::vector<ScopePoint> got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (got.size() < 100 && std::chrono::steady_clock::now() < end) {
      engine.Drain(kAcqRingSize, false, [&](const ScopePoint *pts, int n) {
        got.insert(got.end(), pts, pts + n);
        return true;
      });
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GE(got.size(), 100u);
    for (size_t i = 0; i < got.size(); ++i) {
      const sim::ScopeModelSample e = scope->Expected(first + i);
      // One sample is 4 ms of drive time, so sample 25 must carry 100 ms. Drain was given false,
      // so the current below stays unscaled.
      ASSERT_EQ(got[i].TimeMs, 4.0 * double(i));
      ASSERT_EQ(got[i].Value[6], e.refPosition) << i;
      ASSERT_EQ(got[i].Value[2], e.refCurrent) << i;
    }
    EXPECT_FALSE(engine.ErrorRaised());
    engine.Shutdown(); // stops: the mode word 0 goes to the drive
    ASSERT_FALSE(scope->ModeWords().empty());
    EXPECT_EQ(scope->ModeWords().back(), kSampleModeNormal);
  }
}

} // namespace
} // namespace tavrin
