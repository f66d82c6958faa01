// tavrin-sim: the simulated drive as a program, for trying the program without
// a drive. It serves Modbus TCP on 127.0.0.1 and/or Modbus RTU on a
// pseudo-terminal until SIGINT or SIGTERM.

#include "link/drv_obj.h"
#include "link/settings.h"
#include "sim/can_hub.h"
#include "sim/canopen_node.h"
#include "sim/identity.h"
#include "sim/sim_drive.h"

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

const char *kUsage =
    "Usage: tavrin-sim [options]\n"
    "Simulates one drive for the program. Runs until interrupted (Ctrl+C, SIGTERM).\n"
    "\n"
    "  --node N              node id / Modbus slave address (default 1)\n"
    "  --tcp PORT            serve Modbus TCP on 127.0.0.1:PORT (0: any free port)\n"
    "  --rtu                 serve Modbus RTU on a new pseudo-terminal and print its path\n"
    "  --rtu-link PATH       also make PATH a symbolic link to that pseudo-terminal\n"
    "                        (implies --rtu)\n"
    "  --can PATH            join the CAN test bus at PATH as CANopen node N, with its\n"
    "                        heartbeat (a bus is started at PATH when none runs there)\n"
    "  --write-settings DIR  write DIR/Vorn/TAVRIN.CFG for the program: Modbus TCP to\n"
    "                        127.0.0.1 at the --tcp port, this node id (other settings\n"
    "                        already in that file are kept); start the program with\n"
    "                        XDG_DATA_HOME=DIR\n"
    "  --set OBJ=VALUE       set an object before serving; OBJ is a row number or an\n"
    "                        object name (e.g. Serial_Number=1234, 83=0x10); VALUE is\n"
    "                        decimal, 0x hex, or a decimal fraction for float objects\n"
    "  --identity KEY=VALUE  change one field of the drive's identity (what the program\n"
    "                        reads when it connects; see --help-identity); without it\n"
    "                        the drive is the sample model P1608-1 ETH, ready to connect\n"
    "  --help-identity       list the identity keys\n"
    "  --store-delay MS      delay of the reply to a parameter store (default 300)\n"
    "  --echo                echo every RTU request before the reply (two-wire line)\n"
    "  --verbose             print one line per request\n"
    "  --help                show this text\n"
    "\n"
    "Example: tavrin-sim --tcp 15020 --write-settings /tmp/demo &\n"
    "         XDG_DATA_HOME=/tmp/demo tavrin\n";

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
  if (eq == std::string::npos || eq == 0) {
    std::fprintf(stderr, "tavrin-sim: --set needs OBJ=VALUE, got \"%s\"\n", arg.c_str());
    return false;
  }
  const std::string obj = arg.substr(0, eq), text = arg.substr(eq + 1);
  long row = -1;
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
    drive.Objects().Set(static_cast<int>(row), static_cast<uint32_t>(value));
    return true;
  }
  if (o.Type == tavrin::kTypeF32) {
    char *end = nullptr;
    const float f = std::strtof(text.c_str(), &end);
    if (end && *end == '\0' && !text.empty()) {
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
  int node = 1;
  long tcpPort = -1;
  bool rtu = false, verbose = false, echo = false;
  long storeDelay = -1;
  std::string rtuLink, settingsDir, canPath;
  std::vector<std::string> sets;
  tavrin::sim::DriveIdentityPreset identity;

  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&](std::string &out) {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tavrin-sim: %s needs a value\n", a.c_str());
        return false;
      }
      out = argv[++i];
      return true;
    };
    std::string v;
    long n = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--node") {
      if (!next(v) || !ParseInt(v, n) || n < 1 || n > 255) {
        std::fprintf(stderr, "tavrin-sim: --node takes 1-255\n");
        return 2;
      }
      node = static_cast<int>(n);
    } else if (a == "--tcp") {
      if (!next(v) || !ParseInt(v, tcpPort) || tcpPort < 0 || tcpPort > 65535) {
        std::fprintf(stderr, "tavrin-sim: --tcp takes a port 0-65535\n");
        return 2;
      }
    } else if (a == "--rtu") {
      rtu = true;
    } else if (a == "--rtu-link") {
      if (!next(rtuLink))
        return 2;
      rtu = true;
    } else if (a == "--can") {
      if (!next(canPath))
        return 2;
    } else if (a == "--write-settings") {
      if (!next(settingsDir))
        return 2;
    } else if (a == "--set") {
      if (!next(v))
        return 2;
      sets.push_back(v);
    } else if (a == "--help-identity") {
      std::fputs(tavrin::sim::IdentityKeysHelp().c_str(), stdout);
      return 0;
    } else if (a == "--identity") {
      std::string error;
      if (!next(v))
        return 2;
      if (!tavrin::sim::SetIdentityField(identity, v, &error)) {
        std::fprintf(stderr, "tavrin-sim: %s\n", error.c_str());
        return 2;
      }
    } else if (a == "--store-delay") {
      if (!next(v) || !ParseInt(v, storeDelay) || storeDelay < 0) {
        std::fprintf(stderr, "tavrin-sim: --store-delay takes milliseconds\n");
        return 2;
      }
    } else if (a == "--echo") {
      echo = true;
    } else if (a == "--verbose") {
      verbose = true;
    } else {
      std::fprintf(stderr, "tavrin-sim: unknown option %s (see --help)\n", a.c_str());
      return 2;
    }
  }
  if (tcpPort < 0 && !rtu && canPath.empty()) {
    std::fprintf(stderr, "tavrin-sim: give --tcp PORT, --rtu and/or --can PATH (see --help)\n");
    return 2;
  }
  if (!settingsDir.empty() && tcpPort < 0) {
    std::fprintf(stderr, "tavrin-sim: --write-settings needs --tcp\n");
    return 2;
  }

  // The servers' threads inherit this mask; the main thread takes the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  SimDrive drive(node);
  tavrin::sim::ApplyIdentity(drive.Objects(), identity);
  for (const std::string &s : sets)
    if (!ApplySet(drive, s))
      return 2;
  if (storeDelay >= 0)
    drive.SetStoreReplyDelay(static_cast<int>(storeDelay));
  drive.SetEcho(echo);
  if (verbose)
    drive.SetJournalListener([](const tavrin::sim::JournalEntry &e) {
      std::printf("%s\n", tavrin::sim::FormatEntry(e).c_str());
      std::fflush(stdout);
    });

  if (tcpPort >= 0) {
    const int port = drive.StartTcp(static_cast<int>(tcpPort));
    if (port < 0) {
      std::fprintf(stderr, "tavrin-sim: cannot listen on 127.0.0.1:%ld: %s\n", tcpPort,
                   std::strerror(errno));
      return 1;
    }
    std::printf("tcp 127.0.0.1:%d node %d\n", port, node);
    if (!settingsDir.empty()) {
      if (!WriteSettings(settingsDir, port, node)) {
        std::fprintf(stderr, "tavrin-sim: cannot write the settings in %s\n", settingsDir.c_str());
        return 1;
      }
      std::printf("settings %s\n", tavrin::SettingsFilePath().c_str());
    }
  }
  if (rtu) {
    const std::string path = drive.StartRtu(rtuLink);
    if (path.empty()) {
      std::fprintf(stderr, "tavrin-sim: cannot make the pseudo-terminal%s%s\n",
                   rtuLink.empty() ? "" : " or the link ", rtuLink.c_str());
      return 1;
    }
    std::printf("rtu %s node %d\n", path.c_str(), node);
    if (!rtuLink.empty())
      std::printf("rtu-link %s\n", rtuLink.c_str());
  }
  std::unique_ptr<tavrin::sim::CanHub> canHub;
  tavrin::sim::SimDriveObjects canObjects(drive);
  tavrin::sim::CanopenNode canNode(canObjects, node);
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
    if (!canNode.Start(canPath, true)) {
      std::fprintf(stderr, "tavrin-sim: cannot join the CAN bus %s\n", canPath.c_str());
      return 1;
    }
    std::printf("can %s node %d\n", canPath.c_str(), node);
  }
  std::fflush(stdout);

  int sig = 0;
  sigwait(&signals, &sig);
  canNode.Stop();
  if (canHub)
    canHub->Stop();
  drive.Stop();
  return 0;
}
