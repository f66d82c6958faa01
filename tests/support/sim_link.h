#pragma once
// The drive link connected to the simulated drive: over Modbus RTU on a
// pseudo-terminal (serial port number 19 is pointed at it) or over Modbus TCP
// on 127.0.0.1. The settings, counters and time-outs the link uses are put
// back afterwards; the time-outs are shortened so that silent replies cost
// tens of milliseconds.

#include "link/comm.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "sim/drive_models.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_window.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin::test {

class SimLink {
public:
  static constexpr int kComPort = 19; // settings number; the device is TAVRIN_SERIAL_PORT_19

  SimLink() : saved_(Config) {
    DefaultSettings();
    Config.CommLog = 0;
    Config.NodeId = 1;
    Config.DiscardEcho = 0;
    ActiveNodeId = 1;
    CommErrCount = 0;
    CommTxCount = 0;
    AbortRetries = false;
    CommOpenFailed = false;
    FirstByteTimeout = 150;
    InterByteTimeout = 50;
    LongFirstByteTimeout = 1500;
    TcpReplyTimeout = 150;
    TcpLongReplyTimeout = 1500;
  }
  ~SimLink() {
    CloseCommunication(true);
    drive.Stop();
    Config = saved_;
    FirstByteTimeout = 1000;
    InterByteTimeout = 100;
    LongFirstByteTimeout = 10000;
    TcpReplyTimeout = 1500;
    TcpLongReplyTimeout = 10000;
    AbortRetries = false;
    CommOpenFailed = false;
    ActiveNodeId = 1;
  }
  SimLink(const SimLink &) = delete;
  SimLink &operator=(const SimLink &) = delete;

  // Opens the link over interface 0 or 1 (RTU) or 2 (TCP); false on failure.
  bool Open(int iface) {
    Config.Interface = iface;
    if (iface == 2) {
      if (UseDriveTcp(drive) <= 0)
        return false;
    } else {
      const std::string path = drive.StartRtu();
      if (path.empty())
        return false;
      env_ = std::make_unique<ScopedEnv>("TAVRIN_SERIAL_PORT_19", path);
      Config.ComPort = kComPort;
    }
    return !OpenCommunication();
  }

  // The requests the drive received, as bytes (RTU frames with their CRC).
  std::vector<std::vector<uint8_t>> Requests() const {
    std::vector<std::vector<uint8_t>> out;
    for (const auto &e : drive.Journal())
      out.push_back(e.request);
    return out;
  }

  sim::SimDrive drive{1};
  // The drive's behaviour (state machine, I/O, motion); declared after drive.
  sim::DriveModels models = sim::InstallDriveModels(drive);

private:
  Struct_CONFIG saved_;
  std::unique_ptr<ScopedEnv> env_;
};

using Bytes = std::vector<uint8_t>;

// A fault by which the drive refuses accesses to the row (with `function`
// 0, of any function code) with exception 4: the next `count` of them, or
// with -1 every one until cleared.
inline sim::Fault Refusal(int row, int function = 0, int count = -1) {
  sim::Fault f;
  f.kind = sim::Fault::Exception;
  f.exceptionCode = 4;
  f.count = count;
  f.row = row;
  f.function = function;
  return f;
}

// How many write requests (function 6 or 16) the drive's journal holds for
// the row's register.
inline int WritesTo(const sim::SimDrive &drive, int row) {
  const int reg = DrvObjTable[row].ModbusReg;
  int n = 0;
  for (const sim::JournalEntry &e : drive.Journal())
    n += (e.function == 6 || e.function == 16) && e.reg == reg;
  return n;
}

} // namespace tavrin::test
