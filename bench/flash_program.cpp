// Drive flash programming figures: a firmware image programmed into the
// simulated drive over Modbus RTU at 115200 (pseudo-terminal), Modbus TCP on
// 127.0.0.1 and CANopen on the test bus. For each link: the wall time of the
// run, the time it spent in its pauses, and the same transactions (block
// data and block command) timed alone; the remainder is what the run adds of
// its own. On the pseudo-terminal the bytes take no line time; the time the
// frames would take on a real 115200 line is printed beside it.
//
// Usage: bench_flash_program [kib [links]]
//   kib: image size in KiB (default 1024); links: any of "rtu", "tcp", "can"
//   (default all three). A 1 MiB image pauses 10 ms after each of its 16384
//   blocks: close to three minutes a link.
#include "bench/can_test_bus.h"
#include "bench/clocks.h"
#include "link/can_interface.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/firmware_file.h"
#include "service/flash_drive.h"
#include "sim/canopen_node.h"
#include "sim/flash_model.h"
#include "sim/sim_drive.h"
#include "tests/support/firmware_files.h"
#include "tests/support/sim_window.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

using namespace tavrin;
using namespace tavrin::bench;

namespace {

constexpr int kNode = 1;
constexpr int kComPort = 19;

FirmwareImage MakeImage(size_t kib) {
  const std::vector<uint8_t> file = test::TaggedFirmwareFile(kib * 1024 - 10, "SD90    ", 0x1234);
  FirmwareImage image;
  if (ParseFirmwareImage(file.data(), file.size(), image) != FirmwareFileResult::Ok)
    std::abort();
  return image;
}

struct Figures {
  double wall = 0, waits = 0, alone = 0, afterPause = 0;
  int result = -1;
  bool same = false;
};

// One run with real pauses, then the same block transactions alone.
Figures Measure(const FirmwareImage &image, sim::FlashModel &flash, bool can) {
  Figures f;
  FlashHost host;
  host.Wait = [&](int ms) {
    const double t0 = WallSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    f.waits += WallSeconds() - t0;
  };
  FlashRun run;
  run.DriveCode = 0x10;
  const double t0 = WallSeconds();
  f.result = FlashDrive(kNode, image, run, host);
  f.wall = WallSeconds() - t0;
  const std::vector<uint8_t> got = flash.Programmed();
  f.same = got.size() >= static_cast<size_t>(image.Length()) &&
           std::memcmp(got.data(), image.Data.data(), static_cast<size_t>(image.Length())) == 0;

  const int blocks = (image.Length() + 63) / 64;
  const uint16_t block = kFlashBlock;
  const auto send = [&](int b) {
    const uint8_t *data = image.Data.data() + 64 * b;
    if (can) {
      SdoDownloadSegmented(kNode, 0x4040, 0, data, 64);
      SdoDownload(kNode, 0x4041, 0, block, 2);
    } else {
      WriteNWords(kNode, 0x4040, 32, data);
      WriteNWords(kNode, 0x4063, 1, &block);
    }
  };
  const double a0 = WallSeconds();
  for (int b = 0; b < blocks; ++b)
    send(b);
  f.alone = WallSeconds() - a0;
  // The same transactions, each block after the run's 10 ms pause (both
  // ends of the link have gone idle by then), on a sample of the blocks.
  const int sample = blocks < 1000 ? blocks : 1000;
  double paused = 0;
  for (int b = 0; b < sample; ++b) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const double p0 = WallSeconds();
    send(b);
    paused += WallSeconds() - p0;
  }
  f.afterPause = paused * blocks / sample;
  return f;
}

void Print(const char *link, const Figures &f, double lineSeconds) {
  std::printf("%-4s result %d, programmed bytes %s\n", link, f.result, f.same ? "equal the image" : "DIFFER");
  std::printf("     wall %8.2f s = pauses %8.2f s + the rest %7.2f s\n", f.wall, f.waits, f.wall - f.waits);
  std::printf("     the block transactions back to back %7.2f s, each after a 10 ms pause %7.2f s\n",
              f.alone, f.afterPause);
  std::printf("     the rest less the transactions after their pauses: %7.3f s\n",
              f.wall - f.waits - f.afterPause);
  if (lineSeconds > 0)
    std::printf("     on a real 115200 line the frames would add about %.1f s\n", lineSeconds);
}

// RTU: every block is a 73-byte request and an 8-byte reply, every command
// 11 and 8 bytes; 10 bits a byte.
double RtuLineSeconds(int blocks) { return blocks * (73 + 8 + 11 + 8) * 10.0 / 115200.0; }

void ModbusRun(const FirmwareImage &image, bool tcp) {
  test::WindowDefaults();
  Config.DiscardEcho = 0;
  sim::SimDrive drive(kNode);
  auto flash = std::make_shared<sim::FlashModel>();
  drive.AddBehaviour(flash);
  if (tcp) {
    if (test::UseDriveTcp(drive) <= 0)
      return;
  } else {
    const std::string path = drive.StartRtu();
    if (path.empty())
      return;
    Config.Interface = 1;
    Config.BaudIndex = 4;
    Config.ComPort = kComPort;
    setenv(("TAVRIN_SERIAL_PORT_" + std::to_string(kComPort)).c_str(), path.c_str(), 1);
  }
  if (OpenCommunication()) {
    std::printf("%s: the link did not open\n", tcp ? "tcp" : "rtu");
    return;
  }
  const Figures f = Measure(image, *flash, false);
  Print(tcp ? "tcp" : "rtu", f, tcp ? 0 : RtuLineSeconds((image.Length() + 63) / 64));
  CloseCommunication(true);
  drive.Stop();
}

void CanRun(const FirmwareImage &image) {
  BenchCanBus bus("can:");
  if (!bus.Ok())
    return;
  test::WindowDefaults();
  Config.Interface = 3;
  Config.CanBoard = 5;
  Config.CanBitRate = 2;
  if (StartCANInterface() != 0) {
    std::printf("can: skipped, the CAN interface did not open\n");
    return;
  }
  sim::SimDrive drive(kNode);
  auto flash = std::make_shared<sim::FlashModel>();
  drive.AddBehaviour(flash);
  sim::SimDriveObjects objects(drive);
  sim::CanopenNode node(objects, kNode);
  node.Start(bus.Path());
  bus.WaitForClients();
  const Figures f = Measure(image, *flash, true);
  Print("can", f, 0);
  node.Stop();
  ReleaseCANInterface();
}

} // namespace

int main(int argc, char **argv) {
  const size_t kib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const std::string links = argc > 2 ? argv[2] : "rtu,tcp,can";
  if (kib < 1 || kib > 1024) {
    std::fprintf(stderr, "image size 1-1024 KiB\n");
    return 2;
  }
  const FirmwareImage image = MakeImage(kib);
  std::printf("image of %zu KiB: %d bytes to program in %d blocks\n", kib, image.Length(),
              (image.Length() + 63) / 64);
  if (links.find("rtu") != std::string::npos)
    ModbusRun(image, false);
  if (links.find("tcp") != std::string::npos)
    ModbusRun(image, true);
  if (links.find("can") != std::string::npos)
    CanRun(image);
  return 0;
}
