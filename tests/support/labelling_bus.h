#pragma once
// The simulated drive with its labelling firmware as CANopen node 1 on the
// test bus, streaming its process data, and the link's adapter on board 5
// (the PCAN stand-in), connected.

#include "sim/labelling_model.h"
#include "tests/support/can_bus_fixture.h"

namespace tavrin::test {

class LabellingBusTest : public CanNodeTest {
protected:
  void SetUp() override {
    CanBusTest::SetUp();
    if (HasFatalFailure())
      return;
    StartNode(labNode);
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(firmware.StartStreaming(hub->Path()));
    ASSERT_TRUE(WaitClients(4));
    Connected = true;
  }
  void TearDown() override {
    Connected = false;
    ReserveCanReceive(false);
    firmware.StopStreaming();
    StopNode(labNode);
    CanBusTest::TearDown();
  }

  sim::LabellingFirmware firmware{objects, drive, 1};
  sim::CanopenNode labNode{firmware, 1};
};

} // namespace tavrin::test
