#pragma once
// Several simulated drives on one serial line.

#include "sim/sim_drive.h"

#include <memory>
#include <string>

namespace tavrin::sim {

// Several simulated drives on one serial line (a pseudo-terminal), as drives
// daisy-chained on one RS-485 bus: each answers at its own node id and only
// while the line runs at its speed (the speed the client sets with termios).
// The drives must outlive the bus.
class SimRtuBus {
public:
  SimRtuBus();
  ~SimRtuBus(); // stops the line
  SimRtuBus(const SimRtuBus &) = delete;
  SimRtuBus &operator=(const SimRtuBus &) = delete;

  // Opens the pseudo-terminal; returns the slave path that a client opens, or
  // "" on failure. With `linkPath` a symlink to it is made there.
  std::string Start(const std::string &linkPath = {});
  // Puts a drive on the line; baud 0: it answers at any speed.
  void Add(SimDrive &drive, int baud);
  std::string Path() const;
  void Stop();

private:
  std::unique_ptr<RtuServer> server_;
};

} // namespace tavrin::sim
