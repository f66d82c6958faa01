#pragma once
// The link's transports as the Modbus transactions use them: the serial port
// and the Modbus TCP client that the communication session opens and closes.
// The caller holds CommBusyFlag (or is the session opening or closing the
// link).

#include <cstdint>
#include <string>

namespace tavrin {

namespace platform {
class TSerial;
class TIdModBusClient;
} // namespace platform

// The one serial port and the one Modbus TCP client of the program.
extern platform::TSerial SerialPort;
extern platform::TIdModBusClient TCPModBus;

// --- Serial port -------------------------------------------------------------
// Opens serial port COMn at the baud rate (8N1, no flow control) and discards
// what waits in its receive buffer: 0 success, 1 failure. Closes it, after
// what was written has gone out.
int LinkPortOpen(int comNumber, int baud);
void LinkPortClose();
// Tells whether COMn exists; *inUse when it is held (see ProbeSerialDevice).
bool LinkPortProbe(int comNumber, bool *inUse);
// Discards what waits in the receive buffer.
void LinkPortPurgeRx();
// Writes the bytes; false when the port is not open or the write failed.
bool LinkPortWrite(const uint8_t *data, int len);
// One poll of the port: a byte 0-255 as soon as one comes, -1 when none came
// within at most pollMs, -2 at once when the port is not open.
int LinkPortReadByte(int pollMs);
// Busy-waits ms milliseconds.
void LinkPortDelay(int ms);

// --- Modbus TCP client ----------------------------------------------------------
// Connects to host:port within the client's connect time-out: 0 success,
// 1 failure. Disconnects.
int LinkTcpConnect(const std::string &host, int port);
void LinkTcpDisconnect();
// Each: 0 success, 1 failure (no reply within timeoutMs, -1: the client's
// own TimeOut, an exception reply,
// a wrong reply, a lost connection). Registers are host-order values.
int LinkTcpReadHolding(int unit, int reg, int count, uint16_t *registers, int timeoutMs);
int LinkTcpWriteRegister(int unit, int reg, uint16_t value, int timeoutMs);
int LinkTcpWriteRegisters(int unit, int reg, const uint16_t *registers, int count,
                          int timeoutMs);

} // namespace tavrin
