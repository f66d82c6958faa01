// tavrin-sim: the simulated drive as a program, for trying the program without
// a drive. It serves Modbus TCP on 127.0.0.1 and/or Modbus RTU on a
// pseudo-terminal until SIGINT or SIGTERM.

#include "link/config_device.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/labelling_model.h"
#include "sim/drive_models.h"
#include "sim/identity.h"
#include "sim/module_model.h"
#include "sim/sim_bus.h"
#include "sim/sim_drive.h"
#include "sim/sim_options.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using tavrin::sim::SimDrive;

// Base 0 takes decimal, 0x and octal, so "010" gives 8. The whole text must be a number, and errno
// is cleared first because strtol sets it only on overflow. On failure out may still have changed:
// "12ab" leaves 12 in it.
bool ParseInt(const std::string &s, long &out) {
  if (s.empty())
    return false;
  char *end = nullptr;
  errno = 0;
  out = std::strtol(s.c_str(), &end, 0);
  return errno == 0 && end && *end == '\0';
}

// Applies one --set; false with a message on error.
bool ApplySet(SimDrive &drive, const std::string &arg) {
  const size_t eq = arg.find('=');
  // The first "=" splits the argument, so an empty name is refused here, while an empty value goes
  // on and fails as a bad value below.
  if (eq == std::string::npos || eq == 0) {
    std::fprintf(stderr, "tavrin-sim: --set needs OBJ=VALUE, got \"%s\"\n", arg.c_str());
    return false;
  }
  const std::string obj = arg.substr(0, eq), text = arg.substr(eq + 1);
  long row = -1;
  // A number is taken as a table row, other text as an object name. The lookup also replaces
  // whatever the failed parse left in row, and its -1 for an unknown name fails the check that
  // follows.
  if (!ParseInt(obj, row))
    row = drive.Objects().FindRowByName(obj);
  if (!tavrin::IsValidRow(static_cast<int>(row))) {
    std::fprintf(stderr, "tavrin-sim: no object \"%s\"\n", obj.c_str());
    return false;
  }
  const tavrin::DRV_OBJ &o = tavrin::DrvObjTable[row];
  if (o.Size > 4) {
    std::fprintf(stderr, "tavrin-sim: %s is a byte block; --set takes scalars only\n", o.Name);
    return false;
  }
  long value = 0;
  if (ParseInt(text, value)) {
    // Negative values wrap to two's complement, and the store keeps the low bytes that fit: -1
    // becomes 0xFFFF in a two-byte object.
    drive.Objects().Set(static_cast<int>(row), static_cast<uint32_t>(value));
    return true;
  }
  if (o.Type == tavrin::kTypeF32) {
    char *end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    if (end && *end == '\0' && !text.empty()) {
      // The store holds raw bits, so the float is copied bit by bit and not converted: 1.5 is
      // stored as 0x3FC00000.
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      drive.Objects().Set(static_cast<int>(row), bits);
      return true;
    }
  }
  std::fprintf(stderr, "tavrin-sim: bad value \"%s\" for %s\n", text.c_str(), o.Name);
  return false;
}

bool WriteSettings(const std::string &dir, int port, int node) {
  // The environment changes before the settings are loaded and saved, so that both can see the new
  // directory. The last argument makes it replace an inherited value.
  if (::setenv("XDG_DATA_HOME", dir.c_str(), 1) != 0)
    return false;
  tavrin::LoadSettings(); // the defaults when there is no file yet
  tavrin::Config.Interface = 2;
  tavrin::SetFieldText(tavrin::Config.IpAddress, std::string("127.0.0.1"));
  tavrin::Config.TcpPort = port;
  tavrin::Config.NodeId = node;
  return tavrin::SaveSettings();
}

} // namespace

int main(int argc, char **argv) {
  tavrin::sim::SimOptions options;
  std::string error;
  if (!tavrin::sim::ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc), &options,
                                    &error)) {
    std::fprintf(stderr, "tavrin-sim: %s\n", error.c_str());
    return 2;
  }
  switch (options.action) {
  case tavrin::sim::SimOptions::Action::Help:
    std::fputs(tavrin::sim::SimUsage().c_str(), stdout);
    return 0;
  case tavrin::sim::SimOptions::Action::HelpIdentity:
    std::fputs(tavrin::sim::IdentityKeysHelp().c_str(), stdout);
    return 0;
  case tavrin::sim::SimOptions::Action::Run:
    break;
  }
  const int node = options.node;
  const long tcpPort = options.tcpPort;
  const bool rtu = options.rtu;
  const std::string &rtuLink = options.rtuLink, &settingsDir = options.settingsDir,
                    &canPath = options.canPath;

  // The servers' threads inherit this mask; the main thread takes the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimDrive drive(node);
  tavrin::sim::ApplyIdentity(drive.Objects(), options.identity);
  tavrin::sim::InstallDriveModels(drive);
  // Node_Id and Baud_Rate say where each drive answers, as a drive's do.
  auto placeDrive = [](SimDrive &d, int nodeId, int baud) {
    d.Objects().Set(tavrin::Row::Node_Id, static_cast<uint32_t>(nodeId));
    if (baud > 0)
      d.Objects().Set(tavrin::Row::Baud_Rate,
                      static_cast<uint32_t>(tavrin::sim::DriveBaudCode(baud)));
  };
  placeDrive(drive, node, options.baud);
  std::vector<std::unique_ptr<SimDrive>> more;
  for (const tavrin::sim::SimOptions::MoreDrive &m : options.more) {
    more.push_back(std::make_unique<SimDrive>(m.node));
    tavrin::sim::ApplyIdentity(more.back()->Objects(), options.identity);
    tavrin::sim::InstallDriveModels(*more.back());
    placeDrive(*more.back(), m.node, m.baud);
  }
  for (const std::string &s : options.sets)
    if (!ApplySet(drive, s))
      return 2;
  for (const tavrin::sim::Fault &f : options.faults)
    drive.InjectFault(f);
  if (options.storeDelay >= 0)
    drive.SetStoreReplyDelay(static_cast<int>(options.storeDelay));
  drive.SetEcho(options.echo);
  if (options.verbose)
    drive.SetJournalListener([](const tavrin::sim::JournalEntry &e) {
      std::printf("%s\n", tavrin::sim::FormatEntry(e).c_str());
      std::fflush(stdout);
    });

  if (tcpPort >= 0) {
    const int port = drive.StartTcp(static_cast<int>(tcpPort), options.tcpAddress);
    if (port < 0) {
      std::fprintf(stderr, "tavrin-sim: cannot listen on %s:%ld: %s\n", options.tcpAddress.c_str(),
                   tcpPort, std::strerror(errno));
      return 1;
    }
    std::printf("tcp %s:%d node %d\n", options.tcpAddress.c_str(), port, node);
    if (!settingsDir.empty()) {
      if (!WriteSettings(settingsDir, port, node)) {
        std::fprintf(stderr, "tavrin-sim: cannot write the settings in %s\n", settingsDir.c_str());
        return 1;
      }
      std::printf("settings %s\n", tavrin::SettingsFilePath().c_str());
    }
  }
  SimDrive module(tavrin::sim::ModuleModel::kAddress);
  if (options.module) {
    tavrin::sim::ModuleModel::Install(module);
    tavrin::sim::InstallFieldbusInterface(drive);
  }
  tavrin::sim::SimRtuBus line;
  if (rtu) {
    line.Add(drive, options.baud);
    if (options.module)
      line.Add(module, options.baud);
    for (size_t i = 0; i < more.size(); ++i)
      line.Add(*more[i], options.more[i].baud);
    const std::string path = line.Start(rtuLink);
    if (path.empty()) {
      std::fprintf(stderr, "tavrin-sim: cannot make the pseudo-terminal%s%s\n",
                   rtuLink.empty() ? "" : " or the link ", rtuLink.c_str());
      return 1;
    }
    std::printf("rtu %s node %d\n", path.c_str(), node);
    for (const tavrin::sim::SimOptions::MoreDrive &m : options.more)
      std::printf("rtu %s node %d\n", path.c_str(), m.node);
    if (!rtuLink.empty())
      std::printf("rtu-link %s\n", rtuLink.c_str());
  }
  std::unique_ptr<tavrin::sim::CanHub> canHub;
  tavrin::sim::SimDriveObjects canObjects(drive);
  tavrin::sim::LabellingFirmware labelling(canObjects, drive, node);
  const bool withLabelling = options.labellingCode >= 0;
  if (withLabelling)
    labelling.SetAppCode(static_cast<uint8_t>(options.labellingCode));
  tavrin::sim::CanopenNode canNode(
      withLabelling ? static_cast<tavrin::sim::CanopenObjects &>(labelling) : canObjects, node);
  std::vector<std::unique_ptr<tavrin::sim::SimDriveObjects>> moreObjects;
  std::vector<std::unique_ptr<tavrin::sim::CanopenNode>> moreNodes;
  if (!canPath.empty()) {
    tavrin::sim::CanBusClient probe;
    if (!probe.Connect(canPath)) {
      canHub = std::make_unique<tavrin::sim::CanHub>(canPath);
      if (!canHub->Start()) {
        std::fprintf(stderr, "tavrin-sim: cannot make the CAN bus %s\n", canPath.c_str());
        return 1;
      }
    }
    probe.Close();
    canNode.EnableHeartbeat(true);
    canNode.SetBitRate(options.canBitRate);
    if (!canNode.Start(canPath, true)) {
      std::fprintf(stderr, "tavrin-sim: cannot join the CAN bus %s\n", canPath.c_str());
      return 1;
    }
    std::printf("can %s node %d\n", canPath.c_str(), node);
    if (withLabelling && !labelling.StartStreaming(canPath)) {
      std::fprintf(stderr, "tavrin-sim: cannot join the CAN bus %s\n", canPath.c_str());
      return 1;
    }
    for (size_t i = 0; i < more.size(); ++i) {
      moreObjects.push_back(std::make_unique<tavrin::sim::SimDriveObjects>(*more[i]));
      moreNodes.push_back(
          std::make_unique<tavrin::sim::CanopenNode>(*moreObjects.back(), options.more[i].node));
      moreNodes.back()->EnableHeartbeat(true);
      moreNodes.back()->SetBitRate(options.canBitRate);
      if (!moreNodes.back()->Start(canPath, true)) {
        std::fprintf(stderr, "tavrin-sim: cannot join the CAN bus %s\n", canPath.c_str());
        return 1;
      }
      std::printf("can %s node %d\n", canPath.c_str(), options.more[i].node);
    }
  }
  std::fflush(stdout);

  int sig = 0;
  sigwait(&signals, &sig);
  for (auto &n : moreNodes)
    n->Stop();
  labelling.StopStreaming();
  canNode.Stop();
  if (canHub)
    canHub->Stop();
  line.Stop();
  for (auto &d : more)
    d->Stop();
  drive.Stop();
  return 0;
}
