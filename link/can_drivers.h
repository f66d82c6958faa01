#pragma once
// The built-in CAN drivers, one per adapter kind, and helpers they share.

#include "link/can_interface.h"

#include <cstdint>
#include <memory>

struct can_frame;

namespace tavrin {

// The settle waits of the adapters (SetCanSleep replaces them in tests).
void CanSleep(int ms);

std::unique_ptr<CanDriver> MakePcanDriver();
std::unique_ptr<CanDriver> MakeUsbCanDriver();
std::unique_ptr<CanDriver> MakeVciDriver(int board);
std::unique_ptr<CanDriver> MakeSocketCanDriver();

// The SJA1000 error code of an IXXAT VCI 3 error message's kind (data byte 0):
// 0x20 (received) plus 0x80 stuff (1), 0x40 form (2), 0x19 acknowledge (3),
// 0x00 bit (4), 0x08 CRC (6), 0xC0 any other kind.
uint8_t Vci3ErrorCode(uint8_t kind);

// Turns a frame read from a kernel CAN socket into the link's form, updating
// the bus flags of `status` from error frames. timeUs: its receive time.
CanRxResult SocketCanToFrame(const struct can_frame &in, int64_t timeUs, CanFrame &out,
                             CanBusState &status);

} // namespace tavrin
