// A CAN session end to end: the communication opens the adapter on the test
// bus, the object access reaches the simulated drive by SDO, and the traffic
// recorder stamps the frames on the session's clock.
#include "link/can_interface.h"
#include "link/can_recorder.h"
#include "link/comm.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "sim/sim_drive.h"
#include "tests/support/can_bus_fixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace tavrin {
namespace {

constexpr int kRowMaxCurrent = Row::Max_Current; // 0x2005.2, Size 2

class CommCanTest : public test::CanSessionTest {
protected:
  CommCanTest() : CanSessionTest(200) {}
  void SetUp() override {
    CanSessionTest::SetUp();
    if (HasFatalFailure())
      return;
    CanMonitorReset(); // as the main window does when first shown
  }
};

TEST_F(CommCanTest, ObjectsAreReadAndWrittenThroughTheSession) {
  ASSERT_FALSE(OpenCommunication()) << "the CAN session opens on the test bus";
  ASSERT_TRUE(WaitClients(3));
  EXPECT_TRUE(CanOpen.load());

  drive.Objects().Set(kRowMaxCurrent, 1234);
  SetObjValue(kRowMaxCurrent, 0x7FFF0000);
  ASSERT_FALSE(ReadDriveObj(kRowMaxCurrent));
  EXPECT_EQ(GetObjValue(kRowMaxCurrent), 0x7FFF0000 | 1234) << "only the object's two bytes change";

  SetObjValue(kRowMaxCurrent, 900);
  ASSERT_FALSE(WriteDriveObj(kRowMaxCurrent));
  EXPECT_EQ(drive.Objects().Get(kRowMaxCurrent), 900u);

  // The recorder runs on the session clock: its stamps count from the open.
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    EXPECT_GE(CanIdStats[0x581].Count, 2);
    EXPECT_GE(CanIdStats[0x581].LastMs, 0);
    EXPECT_LT(CanIdStats[0x581].LastMs, 60000);
  }

  EXPECT_FALSE(CloseCommunication(true));
  EXPECT_FALSE(CanOpen.load());
  SetObjValue(kRowMaxCurrent, 5);
  EXPECT_TRUE(ReadDriveObj(kRowMaxCurrent)) << "no reads once the session is closed";
  EXPECT_EQ(GetObjValue(kRowMaxCurrent), 5);
}

TEST_F(CommCanTest, MissingAdapterLibraryRefusesTheSession) {
  UseLibraries(""); // an empty folder: no adapter library to load
  EXPECT_TRUE(OpenCommunication());
  EXPECT_FALSE(CanOpen.load());
  bool sawRefusal = false;
  for (const auto &m : messages)
    sawRefusal |= m.second == "Error Opening CAN Interface!";
  EXPECT_TRUE(sawRefusal);
}

} // namespace
} // namespace tavrin
