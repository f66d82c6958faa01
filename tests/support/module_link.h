#pragma once
// The drive and its communication module (address 128) on one simulated
// serial line, the link opened over Modbus RTU as on the service cable.

#include "sim/module_model.h"
#include "sim/sim_bus.h"
#include "tests/support/sim_link.h"

#include <memory>

namespace tavrin::test {

class ModuleLink {
public:
  ModuleLink() : link_(), module_model(sim::ModuleModel::Install(module)) {}
  ~ModuleLink() {
    CloseCommunication(true);
    bus_.Stop();
  }
  ModuleLink(const ModuleLink &) = delete;
  ModuleLink &operator=(const ModuleLink &) = delete;

  // Opens the link over serial RTU (interface 1); false on failure.
  bool Open() {
    bus_.Add(drive(), 0);
    bus_.Add(module, 0);
    const std::string path = bus_.Start();
    if (path.empty())
      return false;
    env_ = std::make_unique<ScopedEnv>("TAVRIN_SERIAL_PORT_19", path);
    Config.Interface = 1;
    Config.ComPort = SimLink::kComPort;
    return !OpenCommunication();
  }
  sim::SimDrive &drive() { return link_.drive; }

private:
  SimLink link_; // settings and time-outs; its drive sits on the line

public:
  sim::SimDrive module{sim::ModuleModel::kAddress};
  std::shared_ptr<sim::ModuleModel> module_model;

private:
  sim::SimRtuBus bus_; // after the drives: stopped first
  std::unique_ptr<ScopedEnv> env_;
};

} // namespace tavrin::test
