// The user-application download into the simulated drive: its 128 blocks of
// 64 bytes and a few values, over Modbus RTU at 115200 baud (pseudo-terminal),
// Modbus TCP on 127.0.0.1 and CANopen on the test bus. For each face:
//   wall      the download with its pauses slept for real;
//   waits     the pauses it asked for (100 ms steps, 50 ms per block, the
//             reset's 4 s);
//   tx        the same transactions issued one after the other on their own;
//   own       wall - waits - tx: what the download adds of its own.
//
// Usage: bench_plc_download [faces]   faces: any of r, t, c (default rtc)
#include "bench/can_test_bus.h"
#include "bench/clocks.h"
#include "common/drive_info.h"
#include "link/can_interface.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/plc_update.h"
#include "sim/canopen_node.h"
#include "sim/drive_models.h"
#include "sim/plc_model.h"
#include "sim/sim_drive.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kNode = 1;
constexpr int kComPort = 19;

PlcCompiledApp SampleApp() {
  PlcCompiledApp app;
  for (size_t i = 0; i < app.Image.size(); ++i)
    app.Image[i] = static_cast<uint8_t>(i * 13 + 7);
  app.AppSize = 0x700;
  for (int i = 0; i < 8; ++i)
    app.Records.push_back({0, 0, 0x1011, 900 + i}); // Max_Current
  for (int i = 0; i < 8; ++i)
    app.Records.push_back({6, 0, 2 * i, i}); // User_Long_Var[i]
  app.UserVarCount = 8;
  return app;
}

// The download's transactions on their own, in its order (the store's busy
// bit clears at once on the drive of this benchmark).
double Transactions(const PlcCompiledApp &app) {
  const double t0 = WallSeconds();
  auto w = [](int row, uint32_t v) { WriteObj(kNode, row, &v); };
  uint32_t v = 0;
  ReadObj(kNode, Row::Firmware_Version, &v);
  w(132, 0);
  w(8, 0);
  w(260, 0);
  for (const Struct_PLC_OBJ &r : app.Records)
    w(PlcRecordRow(r), static_cast<uint32_t>(r.Value));
  StoreParameters(kNode);
  ReadObj(kNode, Row::Firmware_Version, &v);
  ReadObj(kNode, 107, &v);
  w(225, 0);
  w(226, 0);
  for (int b = 0; b < kPlcBlocks; ++b) {
    w(244, static_cast<uint32_t>(b));
    WriteObj(kNode, 245, app.Image.data() + kPlcBlockSize * b);
  }
  w(244, 0xFFFF);
  const bool keep = AbortRetries.exchange(true);
  w(Row::System_Reset, SystemResetCommand);
  AbortRetries = keep;
  uint8_t comment[32];
  ReadObj(kNode, Row::Quarlo_Comment, comment);
  return WallSeconds() - t0;
}

void Run(const char *face, sim::SimDrive &drive, sim::DriveModels &models) {
  drive.SetStoreReplyDelay(0);
  models.plc->SetBusyReads(0);
  const PlcCompiledApp app = SampleApp();
  double waits = 0;
  PlcDownloadSteps steps;
  steps.pause = [&](int ms) {
    waits += ms / 1000.0;
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  };
  bool ok = true;
  steps.message = [&](const std::u16string &, MessageKind) { ok = false; };
  const double t0 = WallSeconds();
  const PlcDownloadResult r = DownloadPlcApplication(app, true, true, steps);
  const double wall = WallSeconds() - t0;
  const bool image = models.plc->Program() == std::vector<uint8_t>(app.Image.begin(), app.Image.end());
  const double tx = Transactions(app);
  std::printf("%-4s wall %7.3f s  waits %7.3f s  tx %6.3f s  own %+7.3f s  %s\n", face, wall,
              waits, tx, wall - waits - tx,
              ok && !r.failed && image ? "image verified" : "DOWNLOAD FAILED");
}

void Common() {
  DefaultSettings();
  Config.CommLog = 0;
  Config.NodeId = kNode;
  ActiveNodeId = kNode;
  DriveCode = 66;
  DriveHwVer = 0x41;
}

void Modbus(bool tcp) {
  sim::SimDrive drive(kNode);
  sim::DriveModels models = sim::InstallDriveModels(drive);
  Common();
  if (tcp) {
    const int port = drive.StartTcp();
    Config.Interface = 2;
    SetFieldText(Config.IpAddress, "127.0.0.1");
    Config.TcpPort = port;
  } else {
    const std::string path = drive.StartRtu();
    Config.Interface = 1;
    Config.BaudIndex = 4; // 115200
    Config.ComPort = kComPort;
    setenv(("TAVRIN_SERIAL_PORT_" + std::to_string(kComPort)).c_str(), path.c_str(), 1);
  }
  if (OpenCommunication()) {
    std::printf("%s: the link did not open\n", tcp ? "TCP" : "RTU");
    return;
  }
  Run(tcp ? "TCP" : "RTU", drive, models);
  CloseCommunication(true);
  drive.Stop();
}

void Can() {
  BenchCanBus bus("CAN:");
  if (!bus.Ok())
    return;
  setenv("HOME", bus.Dir().c_str(), 1);
  sim::SimDrive drive(kNode);
  sim::DriveModels models = sim::InstallDriveModels(drive);
  sim::SimDriveObjects objects(drive);
  sim::CanopenNode node(objects, kNode);
  node.Start(bus.Path());
  Common();
  Config.Interface = 3;
  Config.CanBoard = 5;
  Config.CanBitRate = 2;
  if (OpenCommunication()) {
    std::printf("CAN: the link did not open\n");
  } else {
    bus.WaitForClients();
    Run("CAN", drive, models);
    CloseCommunication(true);
  }
  node.Stop();
}

} // namespace

int main(int argc, char **argv) {
  const std::string faces = argc > 1 ? argv[1] : "rtc";
  std::printf("PLC download: %d blocks of %d bytes, 16 values\n", kPlcBlocks, kPlcBlockSize);
  if (faces.find('r') != std::string::npos)
    Modbus(false);
  if (faces.find('t') != std::string::npos)
    Modbus(true);
  if (faces.find('c') != std::string::npos)
    Can();
  return 0;
}
