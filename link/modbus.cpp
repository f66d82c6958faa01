// Modbus RTU and TCP transactions.
#include "link/modbus.h"

#include "link/comm.h"
#include "link/comm_port.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "platform/tcp_client.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace tavrin {

// Frames and results belong to the thread that ran the transaction. It can read them after the
// link lock is released without another thread overwriting them, but no other thread can see them.
thread_local uint8_t TxFrame[kModbusFrameMax] = {};
thread_local uint8_t RxFrame[kModbusFrameMax] = {};
thread_local int32_t RxCount = 0;
thread_local int32_t LastReadValue = 0;
thread_local uint8_t BlockBuffer[256] = {};

std::atomic<int32_t> RespTimeMin{0};
std::atomic<int32_t> RespTimeMax{0};
std::atomic<int32_t> FirstByteTimeout{1000};
std::atomic<int32_t> InterByteTimeout{100};
std::atomic<int32_t> LongFirstByteTimeout{10000};
std::atomic<int32_t> EchoByteTimeout{50};
TcpReplyTimeoutSetting TcpReplyTimeout;
std::atomic<int32_t> TcpLongReplyTimeout{10000};

TcpReplyTimeoutSetting &TcpReplyTimeoutSetting::operator=(int32_t ms) {
  // The setting has no storage of its own: assignment and load both go to TCPModBus.TimeOut, so
  // the two cannot drift apart.
  TCPModBus.TimeOut = ms;
  return *this;
}

int32_t TcpReplyTimeoutSetting::load() const { return TCPModBus.TimeOut; }

const int32_t BaudRateTable[kBaudRateCount] = {9600, 19200, 38400, 57600, 115200, 230400, 460800};
// Indexed in step with BaudRateTable: 9600 pairs with 4, 19200 with 2, the faster rates with 1. A
// new rate needs an entry in both.
const int32_t ReplyPauseTable[kBaudRateCount] = {4, 2, 1, 1, 1, 1, 1};

namespace {

constexpr int kAttempts = 3;
constexpr int kRegStoreParameters = 0x2300;
constexpr int kRegStoreCmd = 0x4063;
constexpr int kRegProgramBlock = 0x5801;

// Byte ranges of the current thread's frames that the log shows masked.
thread_local int tTxMaskFrom = 0, tTxMaskTo = 0;
thread_local int tRxMaskFrom = 0, tRxMaskTo = 0;

// Equal ends mean an empty range. The ranges are cleared before and after each transaction, so one
// request's mask does not carry over to the next frame's log line.
void ClearMasks() { tTxMaskFrom = tTxMaskTo = tRxMaskFrom = tRxMaskTo = 0; }

// CommLogMaskData guards alive on this thread.
thread_local int tMaskAllData = 0;

// True when registers [reg, reg + n) touch the program password, or every
// exchange of this thread is masked.
bool TouchesSecret(int reg, int n) {
  if (tMaskAllData > 0)
    return true;
  const DRV_OBJ &pw = DrvObjTable[Row::Quarlo_Program_Password];
  const int from = pw.ModbusReg;
  const int to = from + (pw.Size + 1) / 2;
  return reg < to && reg + n > from;
}

// Interface value 2 selects TCP; every other value, the service interface's 0 included, takes the
// serial path.
bool OnTcp() { return Config.Interface == 2; }
bool OnServiceInterface() { return Config.Interface == 0; }

// Modbus sends the CRC low byte first, unlike the big-endian registers. The buffer needs two free
// bytes after len.
void PutCrc(uint8_t *frame, int len) {
  const uint16_t crc = ModbusCrc16(frame, len);
  frame[len] = static_cast<uint8_t>(crc & 0xFF);
  frame[len + 1] = static_cast<uint8_t>(crc >> 8);
}

bool CrcMatches(const uint8_t *frame, int lenWithCrc) {
  // Anything shorter than one byte plus the CRC cannot match, and the test keeps the indexes below
  // from going negative.
  if (lenWithCrc < 3)
    return false;
  const uint16_t crc = ModbusCrc16(frame, lenWithCrc - 2);
  return frame[lenWithCrc - 2] == (crc & 0xFF) && frame[lenWithCrc - 1] == (crc >> 8);
}

void LogLine(const char *text) {
  if (CommLogOpen.load())
    CommLogPrintf("[%7d] %s", CommLogMillis(), text);
}

// The n registers of a write as big-endian wire bytes (2n bytes at out).
void DataToWire(const void *data, int n, uint8_t *out) {
  // One or two registers are a single number in host order and are turned high byte first:
  // 0x12345678 goes out as 12 34 56 78. Longer blocks are copied as they are, so the caller must
  // supply them in wire order. The memcpy calls allow data to be unaligned.
  if (n == 1) {
    uint16_t v;
    std::memcpy(&v, data, 2);
    out[0] = static_cast<uint8_t>(v >> 8);
    out[1] = static_cast<uint8_t>(v);
  } else if (n == 2) {
    uint32_t v;
    std::memcpy(&v, data, 4);
    out[0] = static_cast<uint8_t>(v >> 24);
    out[1] = static_cast<uint8_t>(v >> 16);
    out[2] = static_cast<uint8_t>(v >> 8);
    out[3] = static_cast<uint8_t>(v);
  } else {
    std::memcpy(out, data, static_cast<size_t>(2 * n));
  }
}

// Stores the data bytes of a read reply (2n bytes, wire order).
void StoreReadData(const uint8_t *bytes, int n) {
  // The mirror of DataToWire: one or two registers go to LastReadValue, longer blocks to
  // BlockBuffer still in wire order. A single register is not sign-extended, so FF FE gives 65534,
  // not -2.
  if (n == 1) {
    LastReadValue = static_cast<int32_t>((bytes[0] << 8) | bytes[1]);
  } else if (n == 2) {
    LastReadValue = static_cast<int32_t>((static_cast<uint32_t>(bytes[0]) << 24) |
                                         (static_cast<uint32_t>(bytes[1]) << 16) |
                                         (static_cast<uint32_t>(bytes[2]) << 8) | bytes[3]);
  } else {
    std::memcpy(BlockBuffer, bytes, static_cast<size_t>(2 * n));
  }
}

bool ValidAddress(int id, int reg) { return id >= 0 && id <= 255 && reg >= 0 && reg <= 0xFFFF; }

// Ends a failed write attempt. Returns true when the transaction gives up.
bool WriteAttemptFailed(int attempt, bool rxFailure, const char *line) {
  // Every failed attempt counts as an error, the last one included.
  ++CommErrCount;
  // Attempts count from 1, so the third failure ends the transaction, before a line that announces
  // a retry is logged.
  if (attempt >= kAttempts)
    return true;
  if (rxFailure) {
    if (AbortRetries.load())
      return true;
    LogLine(line);
    return false;
  }
  LogLine(line);
  return AbortRetries.load();
}

constexpr const char *kLineErrorOnRx = "Error on RX...Retrying..\n";
constexpr const char *kLineWrongAnswer = "Wrong Answer...Retrying..\n";
constexpr const char *kLineAnswerLength = "Error on answer length...Retrying..\n";
constexpr const char *kLineWrongChecksum = "Wrong Checksum...Retrying..\n";

// --- Serial line -----------------------------------------------------------

// Sends the write request built in TxFrame and checks the 8-byte reply; the
// first `echoLen` bytes of the reply must equal the request's. The reply's
// CRC is not checked: a write whose echo matches has been carried out, and
// sending it again would carry it out twice.
int RtuWrite(int id, int len, int echoLen, bool longTimeout) {
  for (int attempt = 1;; ++attempt) {
    // For an addressed drive the send result is not tested here: a request that did not go out
    // shows up as a missing reply and is retried like one.
    const bool sent = SerialSend(len);
    if (id == 0) {
      // A broadcast has no reply: its result is whether it went out.
      RxCount = 0;
      if (sent)
        return 0;
      ++CommErrCount;
      return 1;
    }
    // A normal reply to function 6 or 16 is 8 bytes long, whatever the size of the request.
    if (SerialReceive(8, longTimeout) != 0) {
      if (WriteAttemptFailed(attempt, true, kLineErrorOnRx))
        return 1;
      continue;
    }
    // With echoLen 0 the memcmp compares nothing and succeeds, so the function code test is then
    // the only check on the reply.
    if (std::memcmp(RxFrame, TxFrame, static_cast<size_t>(echoLen)) == 0 && RxFrame[1] == TxFrame[1])
      return 0;
    if (WriteAttemptFailed(attempt, false, kLineWrongAnswer))
      return 1;
  }
}

int RtuWriteNWords(int id, int reg, int n, const void *data) {
  TxFrame[0] = static_cast<uint8_t>(id);
  TxFrame[1] = 16;
  TxFrame[2] = static_cast<uint8_t>(reg >> 8);
  TxFrame[3] = static_cast<uint8_t>(reg);
  TxFrame[4] = 0;
  TxFrame[5] = static_cast<uint8_t>(n);
  TxFrame[6] = static_cast<uint8_t>(2 * n);
  DataToWire(data, n, TxFrame + 7);
  // Seven header bytes, 2n data bytes and two CRC bytes: two registers make 13, with the CRC at 11
  // and 12.
  const int len = 2 * n + 9;
  PutCrc(TxFrame, len - 2);
  if (TouchesSecret(reg, n)) {
    // The mask covers the data and the CRC computed over it. The reply needs none, as function 16
    // answers with the register and count only.
    tTxMaskFrom = 7;
    tTxMaskTo = len;
  }
  if (CommLogOpen.load())
    CommLogPrintf("\nWrite N Words (16): Id: %d Reg: %04X Words: %d\n", id, reg, n);
  // On the service interface the drive's register echo is not compared.
  return RtuWrite(id, len, OnServiceInterface() ? 0 : 6, IsLongSerialWriteRegister(reg));
}

int RtuWriteOneWord(int id, int reg, const void *data) {
  TxFrame[0] = static_cast<uint8_t>(id);
  TxFrame[1] = 6;
  TxFrame[2] = static_cast<uint8_t>(reg >> 8);
  TxFrame[3] = static_cast<uint8_t>(reg);
  DataToWire(data, 1, TxFrame + 4);
  PutCrc(TxFrame, 6);
  if (TouchesSecret(reg, 1)) {
    // Function 6 echoes the written value, so the same bytes are masked in both directions.
    tTxMaskFrom = tRxMaskFrom = 4;
    tTxMaskTo = tRxMaskTo = 8;
  }
  if (CommLogOpen.load())
    CommLogPrintf("\nWrite One Word (06): Id: %d Reg: %04X\n", id, reg);
  return RtuWrite(id, 8, 6, IsLongSerialWriteRegister(reg));
}

int RtuReadNWords(int id, int reg, int n) {
  TxFrame[0] = static_cast<uint8_t>(id);
  TxFrame[1] = 3;
  TxFrame[2] = static_cast<uint8_t>(reg >> 8);
  TxFrame[3] = static_cast<uint8_t>(reg);
  TxFrame[4] = 0;
  TxFrame[5] = static_cast<uint8_t>(n);
  PutCrc(TxFrame, 6);
  // Address, function and byte count, then 2n data bytes and the CRC: two registers make 9 bytes.
  const int replyLen = 2 * n + 5;
  if (TouchesSecret(reg, n)) {
    tRxMaskFrom = 3;
    tRxMaskTo = replyLen;
  }
  if (CommLogOpen.load())
    CommLogPrintf("\nRead N Words (03): Id: %d Reg: %04X Words: %d\n", id, reg, n);
  // Cleared before the first attempt, so a read that fails leaves LastReadValue at 0 instead of
  // the previous object's value.
  LastReadValue = 0;
  BlockBuffer[0] = 0;
  for (int attempt = 1;; ++attempt) {
    // The send result is not tested: an unsent request ends in a receive time-out and goes through
    // the retry path below.
    SerialSend(8);
    const char *line = nullptr;
    if (SerialReceive(replyLen, false) != 0) {
      ++CommErrCount;
      if (attempt >= kAttempts || AbortRetries.load())
        return 1;
      LogLine(kLineErrorOnRx);
      continue;
    }
    // The service interface's drive may answer under its own address.
    if ((!OnServiceInterface() && RxFrame[0] != TxFrame[0]) || RxFrame[1] != 3)
      line = kLineErrorOnRx;
    else if (RxFrame[2] != 2 * n)
      line = kLineAnswerLength;
    else if (!CrcMatches(RxFrame, replyLen))
      line = kLineWrongChecksum;
    // Data is stored only after address, function, length and CRC have passed, so a rejected reply
    // never reaches LastReadValue or BlockBuffer.
    if (!line) {
      StoreReadData(RxFrame + 3, n);
      return 0;
    }
    ++CommErrCount;
    if (attempt >= kAttempts)
      return 1;
    LogLine(line);
  }
}

// --- Modbus TCP ------------------------------------------------------------

// The reply time-out of a transaction: the client's own TimeOut, raised for
// the store and programming registers (and put back afterwards).
constexpr int kClientTimeout = -1;
int TcpWriteTimeout(int reg) {
  return IsLongTcpWriteRegister(reg) ? TcpLongReplyTimeout.load() : kClientTimeout;
}

int TcpWriteNWords(int id, int reg, int n, const void *data) {
  if (n > kMaxTcpWriteRegisters)
    return 1; // the client would cut the request short
  uint16_t regs[kMaxWriteRegisters];
  uint8_t wire[2 * kMaxWriteRegisters];
  // Going through DataToWire gives TCP the same register order as the serial line: 0x12345678
  // becomes 0x1234 followed by 0x5678.
  DataToWire(data, n, wire);
  for (int i = 0; i < n; ++i)
    regs[i] = static_cast<uint16_t>((wire[2 * i] << 8) | wire[2 * i + 1]);
  ++CommTxCount;
  return LinkTcpWriteRegisters(id, reg, regs, n, TcpWriteTimeout(reg)) == 0 ? 0 : 1;
}

int TcpWriteOneWord(int id, int reg, const void *data) {
  uint16_t v;
  std::memcpy(&v, data, 2);
  ++CommTxCount;
  if (LinkTcpWriteRegister(id, reg, v, TcpWriteTimeout(reg)) == 0)
    return 0;
  ++CommErrCount;
  return 1;
}

int TcpReadNWords(int id, int reg, int n) {
  uint16_t regs[kMaxReadRegisters] = {};
  ++CommTxCount;
  if (LinkTcpReadHolding(id, reg, n, regs, kClientTimeout) != 0)
    return 1;
  // The registers are turned back into wire bytes so that StoreReadData can serve both transports.
  uint8_t wire[2 * kMaxReadRegisters];
  for (int i = 0; i < n; ++i) {
    wire[2 * i] = static_cast<uint8_t>(regs[i] >> 8);
    wire[2 * i + 1] = static_cast<uint8_t>(regs[i]);
  }
  StoreReadData(wire, n);
  return 0;
}

} // namespace

CommLogMaskData::CommLogMaskData() { ++tMaskAllData; }
CommLogMaskData::~CommLogMaskData() { --tMaskAllData; }

bool IsLongSerialWriteRegister(int reg) { return reg == kRegStoreParameters || reg == kRegStoreCmd; }

bool IsLongTcpWriteRegister(int reg) {
  // The serial long-wait registers count here as well; the program block register gets the long
  // time-out over TCP only.
  return IsLongSerialWriteRegister(reg) || reg == kRegProgramBlock;
}

uint16_t ModbusCrc16(const uint8_t *data, int len) {
  // The reflected CRC-16 of Modbus, starting at 0xFFFF. The request 01 03 00 00 00 0A gives
  // 0xCDC5, which PutCrc appends as C5 CD.
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < len; ++i) {
    crc ^= data[i];
    for (int b = 0; b < 8; ++b)
      crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
  }
  return crc;
}

// Swaps the bytes inside each word and leaves the word order alone: 0x1234 becomes 0x3412, and a
// second call restores it.
void SwapWords(uint16_t *words, int n) {
  for (int i = 0; i < n; ++i)
    words[i] = static_cast<uint16_t>((words[i] >> 8) | (words[i] << 8));
}

int SerialReadByte(int timeoutMs) {
  if (CommOpenFailed.load())
    return -1;
  const int64_t start = LinkMillis();
  for (;;) {
    // The wait is cut into slices of 1 to 50 ms and the deadline is checked after each: 120 ms
    // becomes about 50, 50 and 20. Even a time-out of 0 makes one read of 1 ms.
    const int64_t left = timeoutMs - (LinkMillis() - start);
    const int b = LinkPortReadByte(static_cast<int>(left < 1 ? 1 : (left > 50 ? 50 : left)));
    if (b >= 0)
      return b;
    if (LinkMillis() - start >= timeoutMs)
      return -1;
    if (b == -2) // port closed: nothing will come before the time-out
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool SerialSend(int len) {
  if (CommOpenFailed.load())
    return false;
  if (len < 0 || len > kModbusFrameMax)
    return false;
  // Bytes left from an earlier, late reply are dropped before the request goes out; otherwise they
  // would be taken for the start of this reply.
  LinkPortPurgeRx();
  ++CommTxCount;
  const bool sent = LinkPortWrite(TxFrame, len);
  if (CommLogOpen.load()) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "[%7d] TX: ", CommLogMillis());
    CommLogBytes(prefix, TxFrame, len, tTxMaskFrom, tTxMaskTo);
  }
  if (Config.DiscardEcho) {
    // With DiscardEcho set, one byte is read and dropped for each byte sent, or the echo would be
    // parsed as the reply. Missing echo bytes are tolerated but cost time: 8 of them at the
    // initial 50 ms add about 400 ms.
    const int wait = EchoByteTimeout.load();
    for (int i = 0; i < len; ++i)
      SerialReadByte(wait);
  }
  return sent;
}

int SerialReceive(int expectedLen, bool longTimeout) {
  // Clamped so that the first byte and the loop below stay inside RxFrame.
  if (expectedLen < 1)
    expectedLen = 1;
  if (expectedLen > kModbusFrameMax)
    expectedLen = kModbusFrameMax;
  const int64_t t0 = LinkMillis();
  // Only the first byte gets the long wait, because the drive may still be working on the request;
  // the bytes after it use InterByteTimeout.
  int b = SerialReadByte(longTimeout ? LongFirstByteTimeout.load() : FirstByteTimeout.load());
  const int32_t waited = static_cast<int32_t>(LinkMillis() - t0);
  // A transmit count of 1 marks the first request, which starts both extremes afresh; later ones
  // can only widen them. A wait that ended without a reply is included.
  if (CommTxCount.load() == 1) {
    RespTimeMin = waited;
    RespTimeMax = waited;
  } else {
    if (waited < RespTimeMin.load())
      RespTimeMin = waited;
    if (waited > RespTimeMax.load())
      RespTimeMax = waited;
  }
  if (b < 0) {
    if (CommLogOpen.load())
      CommLogPrintf("[%7d]!RX: !!NO RESPONSE!!\r\n", CommLogMillis());
    return 1;
  }
  RxFrame[0] = static_cast<uint8_t>(b);
  int count = 1;
  bool ok = true;
  while (count < expectedLen) {
    b = SerialReadByte(InterByteTimeout.load());
    if (b < 0) {
      ok = false;
      break;
    }
    RxFrame[count++] = static_cast<uint8_t>(b);
    // An exception reply sets the top bit of the function code and is 5 bytes long: address,
    // function, exception code and CRC. Stopping here avoids waiting for bytes that will not come.
    if (count == 5 && (RxFrame[1] & 0x80)) {
      ok = false; // exception reply
      break;
    }
  }
  RxCount = count;
  if (CommLogOpen.load()) {
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, ok ? "[%7d] RX: " : "[%7d]!RX: ", CommLogMillis());
    CommLogBytes(prefix, RxFrame, count, tRxMaskFrom, tRxMaskTo);
  }
  if (!ok)
    return 1;
  const int idx = Config.BaudIndex;
  // The pause follows a complete reply only. An index outside the table falls back to 1 instead of
  // reading past the array.
  LinkPortDelay(IsValidBaudIndex(idx) ? ReplyPauseTable[idx] : 1);
  return 0;
}

// The caller must already hold CommBusyFlag. The mutex is not recursive, so code that holds it has
// to use this form and not WriteNWords.
int WriteNWordsUnlocked(int id, int reg, int n, const void *data) {
  // Rejected before anything is sent. The upper bound on n also protects the fixed-size frame and
  // the register arrays further down.
  if (!data || n < 1 || n > kMaxWriteRegisters || !ValidAddress(id, reg))
    return 1;
  try {
    ClearMasks();
    const int r = OnTcp() ? TcpWriteNWords(id, reg, n, data) : RtuWriteNWords(id, reg, n, data);
    ClearMasks();
    return r;
  } catch (...) {
    // Clears the masks on this path too, so an exception does not leave a range behind, and
    // reports it as an ordinary failure.
    ClearMasks();
    return 1;
  }
}

int WriteOneWordUnlocked(int id, int reg, const void *data) {
  if (!data || !ValidAddress(id, reg))
    return 1;
  try {
    ClearMasks();
    const int r = OnTcp() ? TcpWriteOneWord(id, reg, data) : RtuWriteOneWord(id, reg, data);
    ClearMasks();
    return r;
  } catch (...) {
    ClearMasks();
    return 1;
  }
}

int ReadNWordsUnlocked(int id, int reg, int n) {
  // An id of 0 passes this check, although only the serial writes treat it as a broadcast without
  // a reply.
  if (n < 1 || n > kMaxReadRegisters || !ValidAddress(id, reg))
    return 1;
  try {
    ClearMasks();
    const int r = OnTcp() ? TcpReadNWords(id, reg, n) : RtuReadNWords(id, reg, n);
    ClearMasks();
    return r;
  } catch (...) {
    ClearMasks();
    return 1;
  }
}

int WriteNWords(int id, int reg, int n, const void *data) {
  try {
    // The lock is held through all retries: with a silent drive and the initial 1000 ms first-byte
    // time-out, a serial write can keep other threads waiting for about 3 seconds, and longer for
    // the store registers.
    std::lock_guard<std::mutex> lock(CommBusyFlag);
    return WriteNWordsUnlocked(id, reg, n, data);
  } catch (...) {
    return 1;
  }
}

int WriteOneWord(int id, int reg, const void *data) {
  try {
    std::lock_guard<std::mutex> lock(CommBusyFlag);
    return WriteOneWordUnlocked(id, reg, data);
  } catch (...) {
    return 1;
  }
}

int ReadNWords(int id, int reg, int n) {
  // The lock is taken inside the try because locking a mutex can itself throw; the caller then
  // gets 1 like any other failure.
  try {
    std::lock_guard<std::mutex> lock(CommBusyFlag);
    return ReadNWordsUnlocked(id, reg, n);
  } catch (...) {
    return 1;
  }
}

} // namespace tavrin
