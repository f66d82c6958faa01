#pragma once
// Modbus transactions: read holding registers (function 3), write single
// register (6) and write multiple registers (16), over the serial line
// (Modbus RTU) or Modbus TCP, chosen by Config.Interface (2: TCP, any other
// value: serial).
//
// Results: 0 success, 1 failure. No exception leaves this layer.
//
// Byte and word order on every path: a register is 16 bits, high byte first;
// one register carries the 16-bit value at the caller's data; two registers a
// 32-bit value, high word first; more registers a byte block in memory order.
//
// Threads: each transaction holds CommBusyFlag from before its request is
// built until its last reply is taken or it gives up, retries included. The
// results (LastReadValue, BlockBuffer, TxFrame, RxFrame, RxCount) belong to
// the thread that made the transaction.

#include <atomic>
#include <cstdint>

namespace tavrin {

constexpr int kModbusFrameMax = 255;
constexpr int kMaxWriteRegisters = 123;    // function 16 on the serial line
constexpr int kMaxTcpWriteRegisters = 120; // function 16 over Modbus TCP
constexpr int kMaxReadRegisters = 125;     // function 3

// Results of the calling thread's last transaction.
extern thread_local uint8_t TxFrame[kModbusFrameMax]; // RTU request
extern thread_local uint8_t RxFrame[kModbusFrameMax]; // RTU reply
extern thread_local int32_t RxCount;         // bytes of the last RTU reply (0 after a broadcast)
extern thread_local int32_t LastReadValue;   // last read of one or two registers
extern thread_local uint8_t BlockBuffer[256]; // last read of more registers, wire order

// Shortest and longest wait for the first byte of an RTU reply, ms.
extern std::atomic<int32_t> RespTimeMin;
extern std::atomic<int32_t> RespTimeMax;
// Serial time-outs, ms: first byte of a reply (the network scan lowers it),
// between two bytes, and the first byte after a store or programming command.
extern std::atomic<int32_t> FirstByteTimeout;     // 1000
extern std::atomic<int32_t> InterByteTimeout;     // 100
extern std::atomic<int32_t> LongFirstByteTimeout; // 10000
// Time allowed for each echoed byte when Config.DiscardEcho is set, ms.
extern std::atomic<int32_t> EchoByteTimeout; // 50
// Modbus TCP reply time-outs, ms. The one in force is the client's own
// TimeOut (TCPModBus.TimeOut, 1500); TcpReplyTimeout reads and sets it. A write
// to a store or programming register raises it to TcpLongReplyTimeout for
// the transaction and puts it back afterwards, whatever the outcome. Set
// while no transaction runs (or under CommBusyFlag).
class TcpReplyTimeoutSetting {
public:
  TcpReplyTimeoutSetting &operator=(int32_t ms);
  int32_t load() const;
  operator int32_t() const { return load(); }
};
extern TcpReplyTimeoutSetting TcpReplyTimeout;
extern std::atomic<int32_t> TcpLongReplyTimeout; // 10000

// Baud-rate table and pause after a reply (ms), index Config.BaudIndex.
constexpr int kBaudRateCount = 7;
extern const int32_t BaudRateTable[kBaudRateCount];
extern const int32_t ReplyPauseTable[kBaudRateCount];
inline bool IsValidBaudIndex(int index) { return index >= 0 && index < kBaudRateCount; }
// The service interface's fixed rate.
constexpr int32_t kServiceBaudRate = 115200;

// Registers whose write waits the long time-out: Store_Parameters and the
// communication module's Store_CMD_Reg (serial and TCP), and
// Quarlo_Program_Block (TCP only).
bool IsLongSerialWriteRegister(int reg);
bool IsLongTcpWriteRegister(int reg);

// The Modbus CRC (reflected 0xA001, initial 0xFFFF); sent low byte first.
uint16_t ModbusCrc16(const uint8_t *data, int len);
// Swaps the two bytes of each of n 16-bit words in place.
void SwapWords(uint16_t *words, int n);

// id: slave address (ActiveNodeId, 128 for the communication module); 0 is a
// broadcast for the two writes, which succeed without a reply.
// data: n 1 a 16-bit value, n 2 a 32-bit value, more a block of 2n bytes.
int WriteNWords(int id, int reg, int n, const void *data);
int WriteOneWord(int id, int reg, const void *data);
int ReadNWords(int id, int reg, int n);

// The same transactions for a caller that already holds CommBusyFlag (the
// sampling thread's switch to the high serial rate: a broadcast write, closing
// and reopening the port, all under one hold of the lock).
int WriteNWordsUnlocked(int id, int reg, int n, const void *data);
int WriteOneWordUnlocked(int id, int reg, const void *data);
int ReadNWordsUnlocked(int id, int reg, int n);

// While one is alive, the communication log shows the data bytes of the
// calling thread's Modbus requests and replies as "**" (exchanges that carry
// guard codes of the drive or the module). Nests.
class CommLogMaskData {
public:
  CommLogMaskData();
  ~CommLogMaskData();
  CommLogMaskData(const CommLogMaskData &) = delete;
  CommLogMaskData &operator=(const CommLogMaskData &) = delete;
};

// Steps of the RTU path; the caller holds CommBusyFlag.
// Sends len bytes of TxFrame (and drops their echo when Config.DiscardEcho).
// True when the whole request went out; false while CommOpenFailed is set
// (nothing is sent) or when the port is closed or the write failed or fell
// short.
bool SerialSend(int len);
// Receives a reply of expectedLen bytes into RxFrame: 0 success, 1 failure.
int SerialReceive(int expectedLen, bool longTimeout);
// One byte 0-255, or -1 when none came within timeoutMs.
int SerialReadByte(int timeoutMs);

} // namespace tavrin
