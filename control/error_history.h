#pragma once
// The drive's error history: the last eight errors it stored (Buffer_Errors,
// 64 bytes: record k at byte 8k, its code in byte 3, the drive's running time
// in seconds at bytes 4-7, little-endian; code 0 is an empty record), shown
// newest first with the time the error occurred ("Abs") or the time elapsed
// since ("Rel"), and the clear of the buffer.
//
// GUI thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tavrin {

constexpr int kErrorRecords = 8;
constexpr int kErrorBufferSize = 64;
// The drive that reports code 0x61 as its own "MOTOR BLOCKED".
constexpr int kMotorBlockedDriveCode = 115;
// Written to Buffer_Errors_Clear, the drive empties its error buffer.
constexpr uint16_t kErrorBufferClearCode = 0xC1EA;


struct ErrorRecord {
  uint8_t code = 0;
  uint32_t seconds = 0;
};
// The eight records of the buffer.
std::vector<ErrorRecord> DecodeErrorBuffer(const uint8_t *buffer);

// The text of a code as the list shows it: the table's text padded with
// blanks to 30 characters, or "Undefined Error #XXH !        " for a code
// without one; drive code 115 shows 0x61 as "MOTOR BLOCKED".
std::string ErrorCodeText(int code, int driveCode);
// "12h.5m.3s": hours, minutes and seconds of a time in seconds.
std::string DriveTimeText(int64_t seconds);
// The list lines, newest record first, empty records left out.
std::vector<std::string> ErrorHistoryLines(const uint8_t *buffer, uint32_t driveSeconds,
                                           bool relative, int driveCode);

struct ErrorHistory {
  std::string currentTime;
  std::vector<std::string> lines;
};
// Reads the drive's running time and its error buffer (ActiveNodeId) and
// builds the list; false when either read failed (nothing is changed then).
bool FillErrorHistory(bool relative, ErrorHistory &out);
// Empties the drive's buffer; true on failure.
bool ClearErrorHistory();

} // namespace tavrin
