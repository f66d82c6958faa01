// The link's transports: the serial port and the Modbus TCP client.
#include "link/comm_port.h"

namespace tavrin {

int LinkPortOpen(int, int) { return 1; }
void LinkPortClose() {}
bool LinkPortProbe(int, bool *inUse) {
  if (inUse)
    *inUse = false;
  return false;
}
void LinkPortPurgeRx() {}
bool LinkPortWrite(const uint8_t *, int) { return false; }
int LinkPortReadByte(int) { return -2; }
void LinkPortDelay(int) {}
int LinkTcpConnect(const std::string &, int) { return 1; }
void LinkTcpDisconnect() {}
int LinkTcpReadHolding(int, int, int, uint16_t *, int) { return 1; }
int LinkTcpWriteRegister(int, int, uint16_t, int) { return 1; }
int LinkTcpWriteRegisters(int, int, const uint16_t *, int, int) { return 1; }

} // namespace tavrin
