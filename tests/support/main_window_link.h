#pragma once
// The main window with the link to the simulated drive over Modbus TCP,
// opened by Connect(); each test leaves the link marked down, the drive
// mode cleared and the object table at its defaults.

#include "common/model_adaptation.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "sim/sim_drive.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

namespace tavrin::test {

class MainWindowLinkTest : public MainWindowTest {
protected:
  void TearDown() override {
    Connected = false;
    PDriveMode = 0;
    SetAllObjValuesToDefault();
  }
  void Connect() {
    ASSERT_TRUE(link_.Open(2));
    GoOnLine();
    link_.drive.ClearJournal();
  }
  // From now on the drive refuses the row's accesses (see Refusal).
  void Refuse(int row, int function = 0) { link_.drive.InjectFault(Refusal(row, function)); }

  SimLink link_;
};

} // namespace tavrin::test
