#pragma once
// The user application (PLC program) of the drive: the compiled file that the
// maker's PLC tools produce, its download into the drive, and the names of the
// user variables taken from the application's source file.
//
// Compiled file (binary, .vnplcobj / .brenvikobj):
//   "<magic> <x> <x> <x>" + line end: a text line of at most 99 characters;
//     magic "VN_QUARLO_K3T_BIN" or "BRENVIK_BIN", the numbers in hexadecimal:
//     1, then 2, 0xC002 or 0xE002, then the application size;
//   32-byte records (little-endian), up to and including the first whose End
//     field is 0xFFFF: Group at 0 (6: a user variable), End at 4, Register at
//     20 (the object's Modbus register), Value at 28;
//   the program image, 8192 bytes.
// A file is read whole into temporaries and takes the place of the loaded
// application only when every part of it is there; a refused file leaves the
// application loaded before.
//
// The file's records are outside input: a record may write only a writable
// parameter (IsParam 1, ReadOnly 0), the application's emergency handler, or
// (group 6) a user variable. Records that name anything else (the drive's
// commands, the program memory objects, a register the table lacks or 0xFFFF)
// are not written; the download lists them.
//
// Source file (text, .vnplc / .brenvik; LF or CR LF line ends): magic line,
// version line, four lines not used, the program section up to
// "PROGRAM_SECTION_END", then pairs (id in hexadecimal; the name as 33 fields
// of 5 characters, each a UTF-16 code unit in hexadecimal, the first 0 ends
// it) up to "USER_DEFINE_SECTION_END".
//
// GUI thread only.

#include "common/message_kind.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin {

constexpr int kPlcMaxRecords = 512; // the end record included
constexpr int kPlcRecordSize = 32;
constexpr int kPlcHeaderMaxChars = 99;
constexpr int kPlcBlockSize = 64;
constexpr int kPlcBlocks = 128;
constexpr int kPlcImageSize = kPlcBlockSize * kPlcBlocks; // 8192
constexpr int32_t kPlcEndMark = 0xFFFF;
constexpr int32_t kPlcUserVarGroup = 6;
constexpr int32_t kPlcEmergencyHandlerReg = 0x5880;
constexpr uint32_t kPlcNeedsFwV3Bit = 1u << 28; // in the emergency handler's value
constexpr int32_t kPlcFwV3 = 0x300;             // low 12 bits of Firmware_Version
constexpr uint32_t kPlcSmallDriveMaxSize = 1934;
constexpr int kPlcProgressBase = 4346;
// Drive_Register_Extended bit 2: the drive is still storing.
constexpr uint32_t kPlcBusyBit = 1u << 2;
// How many times the busy bit is read (100 ms apart) before the download
// gives up: 30 s.
constexpr int kPlcBusyPolls = 300;

struct Struct_PLC_OBJ {
  int32_t Group = 0;
  int32_t End = 0;
  int32_t Register = 0;
  int32_t Value = 0;
};

struct PlcCompiledApp {
  std::vector<Struct_PLC_OBJ> Records; // the records before the end record
  int32_t UserVarCount = 0;            // of group 6 among them
  std::array<uint8_t, kPlcImageSize> Image{};
  uint32_t AppSize = 0;
  int32_t RecordCount() const { return static_cast<int32_t>(Records.size()); }
};

enum class PlcFileError {
  None,
  Open,         // the file cannot be read
  Header,       // no line end within the first 100 bytes, or not four fields
  Magic,        // neither magic word
  Numbers,      // a number that is no hexadecimal number or not one allowed
  NoEndRecord,  // the file ends before the end record
  TooManyRecords, // no end record among the first 512
  ShortImage,   // the file ends inside the program image
};
const char *PlcFileErrorText(PlcFileError e);

// Parses a compiled file's bytes into `out` (left as it was on an error).
PlcFileError ParsePlcCompiledFile(std::span<const uint8_t> data, PlcCompiledApp &out);

// The loaded application (the dialog's state for the rest of the run).
extern PlcCompiledApp PlcApp;
extern bool PlcAppLoaded;

// Reads the file; on success it becomes PlcApp, PlcAppLoaded is set and
// appSize holds its size. True on failure (nothing changed then).
bool LoadPlcCompiledFile(const std::string &path, uint32_t &appSize, PlcFileError *why = nullptr);

// The application needs firmware V03r00 or later: bit 28 of the value of its
// emergency-handler record (false when it has none).
bool PlcNeedsFwV3(const PlcCompiledApp &app);

// The row a record may write, or -1 with the reason in *why.
int PlcRecordRow(const Struct_PLC_OBJ &rec, std::string *why = nullptr);

// Progress range of a download.
int PlcProgressRange(const PlcCompiledApp &app, bool sendVariables, bool sendParameters);

// What the download needs from the window.
struct PlcDownloadSteps {
  std::function<void(const std::u16string &text)> phase;
  std::function<void(int position, int range)> progress;
  // Waits ms milliseconds; the window stays alive meanwhile.
  std::function<void(int ms)> pause;
  std::function<void(const std::u16string &text, MessageKind kind)> message;
  // The application's comment as read back at the end ("????" when unread).
  std::function<void(const std::string &comment)> comment;
};

struct PlcSkippedRecord {
  int index = 0; // position in the file
  int32_t Register = 0;
  std::string reason;
};

struct PlcDownloadResult {
  bool failed = false;
  std::vector<PlcSkippedRecord> skipped;
  int written = 0;      // record values written
  int writeFailures = 0; // record values the drive refused (not reported)
};

// The download of `app` into the drive at ActiveNodeId: stop the
// application, write its parameter and variable values as asked, store,
// wait for the store to end, send the program image block by block, reset
// the drive and read the comment back. On failure the step's message has
// been shown (with steps.message) and the drive is left where the step
// stopped. Runs as a drive operation: the poll stays out.
PlcDownloadResult DownloadPlcApplication(const PlcCompiledApp &app, bool sendVariables,
                                         bool sendParameters, const PlcDownloadSteps &steps);

// "N records of the application were not written: ..." for a non-empty list.
std::string SkippedRecordsText(const std::vector<PlcSkippedRecord> &skipped);

// --- Source file ----------------------------------------------------------------

enum class PlcSourceError {
  None,
  Open,          // "Unable to load User Application!"
  NotRecognized, // "Not recognized User Application!"
  Version,       // "Not supported File Version!"
  UnexpectedEnd, // "Unexpected end of file! Quarlo program corrupted!"
};
const char *PlcSourceErrorText(PlcSourceError e);

struct PlcUserVarName {
  int32_t id = 0;
  std::u16string name;
};

// Parses a source file's text; on success `names` holds each pair whose id
// line holds a number, in file order.
PlcSourceError ParsePlcSource(std::string_view text, std::vector<PlcUserVarName> &names);
// The name of one second line of a pair: 33 fields of 5 characters.
std::u16string ParsePlcVarNameLine(std::string_view line);

// Reads the source file and stores the names of the user variables the alias
// table has (FindUserVarSlot); ids it lacks are passed over. 0 done, 1 failed
// after `message` showed why (the table is then unchanged).
int LoadPlcUserVars(const std::string &path,
                    const std::function<void(const std::u16string &text)> &message);

} // namespace tavrin
