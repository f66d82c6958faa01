#pragma once
// Settings for the main window (or the link alone) against the simulated
// drive: defaults for node 1 with no communication log and no update check,
// and the Modbus TCP link pointed at the drive's server on 127.0.0.1. Free
// of the test framework, so that the benchmarks use it too.

#include "link/link_state.h"
#include "link/settings.h"
#include "sim/sim_drive.h"

namespace tavrin::test {

// Default settings for node 1, no communication log, no update check, and
// the link marked as not connected.
inline void WindowDefaults() {
  DefaultSettings();
  Config.CommLog = 0;
  Config.NodeId = 1;
  Config.CheckUpdates = 0;
  ActiveNodeId = 1;
  Connected = false;
}

// Starts the drive's Modbus TCP server and points the settings at it
// (interface 2, 127.0.0.1, its port). Returns the port; <= 0 when the
// server did not listen, the address and port then left as they were.
inline int UseDriveTcp(sim::SimDrive &drive) {
  Config.Interface = 2;
  const int port = drive.StartTcp();
  if (port > 0) {
    SetFieldText(Config.IpAddress, "127.0.0.1");
    Config.TcpPort = port;
  }
  return port;
}

} // namespace tavrin::test
