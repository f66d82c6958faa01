#pragma once
// The command line of tavrin-sim: what to serve, the objects and identity to
// start from, and the faults the drive shows from its first request on (so
// that the program's behaviour against a failing drive can be tried by
// hand).

#include <string>
#include <vector>

#include "sim/identity.h"
#include "sim/sim_drive.h"

namespace tavrin::sim {

struct SimOptions {
  enum class Action { Run, Help, HelpIdentity };
  Action action = Action::Run;
  int node = 1;
  long tcpPort = -1; // -1: no TCP server
  bool rtu = false;
  std::string rtuLink;
  std::string canPath;
  std::string tcpAddress = "127.0.0.1"; // a loopback address
  int baud = 0;       // the RTU line speed the drive answers at (0: any)
  int canBitRate = 0; // kbit/s the CAN node runs at (0: hears every rate)
  // The node on the CAN bus runs the labelling firmware with this
  // application code (-1: it does not).
  int labellingCode = -1;
  // Further drives on the RTU line and the CAN bus (default objects).
  struct MoreDrive {
    int node = 1;
    int baud = 0;
  };
  std::vector<MoreDrive> more;
  std::string settingsDir;
  std::vector<std::string> sets; // "OBJ=VALUE", applied by the program
  DriveIdentityPreset identity;
  std::vector<Fault> faults; // injected before serving, in this order
  long storeDelay = -1;      // -1: the drive's default
  bool echo = false;
  bool module = false; // a communication module at address 128 on the RTU line
  bool verbose = false;
};

// Parses the arguments after the program name. False with a one-line message
// in *error for an unknown option, a missing or bad value, or a combination
// that cannot run (nothing to serve, --write-settings without --tcp).
bool ParseSimOptions(const std::vector<std::string> &args, SimOptions *out, std::string *error);

// The drive's code for a line speed as its Baud_Rate object holds it (0
// 115200, 1 57600, 2 38400, 3 19200, 4 9600), or -1.
int DriveBaudCode(int baud);

// One --fault value: KIND[,KEY=VALUE...]. KIND is silence, delay, exception,
// bad-crc or disconnect; the keys are object=NAME|ROW, regs=FIRST[-LAST],
// count=N (requests it applies to; default: all), ms=N (delay), code=N
// (exception code, default 4), face=rtu|tcp and function=N. Without object
// or regs the fault applies to every request. Numbers in decimal or 0x hex.
bool ParseFaultOption(const std::string &text, Fault *out, std::string *error);

// The text of --help.
std::string SimUsage();

} // namespace tavrin::sim
