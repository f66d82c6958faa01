// The user-application download over CANopen: the drive goes pre-operational
// before anything else, the program goes as segmented SDO blocks and the
// reset as one unanswered request.
#include "link/obj_rows.h"
#include "service/plc_update.h"

#include "common/drive_info.h"
#include "common/language.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "sim/canopen_node.h"
#include "sim/drive_models.h"
#include "sim/plc_model.h"
#include "sim/sim_drive.h"
#include "tests/support/can_bus_fixture.h"
#include "tests/support/drive_identity.h"

#include <gtest/gtest.h>

namespace tavrin {
namespace {

class PlcUpdateCanTest : public test::CanSessionTest {
protected:
  void SetUp() override {
    CanSessionTest::SetUp();
    if (HasFatalFailure())
      return;
    drive.SetStoreReplyDelay(0);
    ASSERT_FALSE(OpenCommunication());
    ASSERT_TRUE(WaitClients(3));
    PeerFrame(0x000, {0x01, 0x01}); // start the node
    ASSERT_TRUE(WaitFor([&] { return node.State() == sim::NmtState::Operational; }));
    steps.message = [this](const std::u16string &t, MessageKind) { shown.push_back(Utf16ToUtf8(t)); };
    for (size_t i = 0; i < app.Image.size(); ++i)
      app.Image[i] = static_cast<uint8_t>(i ^ (i >> 8));
    app.AppSize = 0x300;
    app.Records.push_back({0, 0, 0x1011, 1250});
  }

  test::DriveIdentityScope identity;
  sim::DriveModels models = sim::InstallDriveModels(drive);
  PlcCompiledApp app;
  PlcDownloadSteps steps;
  std::vector<std::string> shown;
};

TEST_F(PlcUpdateCanTest, TheDriveGoesPreOperationalFirst) {
  // Refused at the firmware check, right after the NMT command.
  drive.Objects().Set(Row::Firmware_Version, 0x0250);
  app.Records.push_back({0, 0, 0x5880, 1 << 28});
  EXPECT_TRUE(DownloadPlcApplication(app, true, true, steps).failed);
  EXPECT_EQ(shown, std::vector<std::string>{Utf16ToUtf8(LangText(318))});
  EXPECT_EQ(node.State(), sim::NmtState::PreOperational);
}

TEST_F(PlcUpdateCanTest, TheProgramGoesInBySegmentedTransfers) {
  const PlcDownloadResult r = DownloadPlcApplication(app, true, true, steps);
  ASSERT_FALSE(r.failed) << (shown.empty() ? "" : shown[0]);
  EXPECT_EQ(drive.Objects().Get(Row::Max_Current), 1250u);
  EXPECT_EQ(models.plc->Program(), std::vector<uint8_t>(app.Image.begin(), app.Image.end()));
  EXPECT_EQ(models.plc->ProgramEnds(), 1);
  EXPECT_EQ(node.Resets(), 1);
}

} // namespace
} // namespace tavrin
