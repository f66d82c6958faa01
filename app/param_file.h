#pragma once
// Parameter files: the object cache, the watch list and the user variables'
// names in one text file, saved and loaded back; the compare of a parameter
// file with the cache; and three other text forms of the cache (the Modbus
// monitor and CAN monitor configuration files and a readable object dump).
//
// Files are written with CR LF line ends beside the target and renamed over
// it, so a failed write leaves the previous file as it was; lines are read
// with CR LF or LF ends. A load reads the whole file into a scratch copy and
// changes the cache, the aliases and the watch list only when the file is a
// parameter file with an object section.
//
// GUI thread only (the cache rows are atomic words; the watch list and the
// alias table are not).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace tavrin {

inline constexpr char kParamFileHeader[] = "GORSEL VODARU";
inline constexpr char kParamObjSection[] = "DRV_OBJ";
inline constexpr char kModbusMonitorHeader[] = "Z8W MODBUS MON";
// Attempts and pause of the load's open.
inline constexpr int kParamOpenAttempts = 31;
inline constexpr int kParamOpenPauseMs = 100;

// The texts of the boxes (caption kParamFileCaption).
inline constexpr char kParamFileCaption[] = "System Message";
inline constexpr char kMsgErrorLoading[] = "Error Loading Configuration File!";
inline constexpr char kMsgNotRecognized[] = "Not Recognized Configuration File!";
inline constexpr char kMsgNoObjectSection[] =
    "Configuration File Incomplete (no parameters found): nothing loaded!";
inline constexpr char kMsgErrorSaving[] = "Error Saving Configuration File!";
inline constexpr char kMsgErrorSavingText[] = "Error Saving Text File!";
inline constexpr char kMsgExported[] = "Configuration File Exported Succesfully!";
inline constexpr char kMsgTextSaved[] = "Text File Saved Succesfully!";
inline constexpr char kMsgFilesMatch[] = "Configuration File and Tavrin Parameters match!";
inline constexpr char kDifferencesCaption[] = "Differences Found";

enum class ParamFileStatus {
  Ok,
  OpenFailed,      // could not be opened (after the retries of a load)
  NotRecognized,   // first line is not the header
  NoObjectSection, // ends before its object section, or the section is empty
};
// kMsgErrorLoading, kMsgNotRecognized or kMsgNoObjectSection; "" for Ok.
const char *ParamFileStatusText(ParamFileStatus status);

// What a parameter file holds, as read.
struct ParamFileContents {
  std::vector<int> Watch; // rows, at most kWatchListSize
  struct Object {
    int Row;
    int32_t Value;
  };
  std::vector<Object> Objects; // in file order
  struct Alias {
    int Record;
    std::u16string Name; // not empty
  };
  std::vector<Alias> Aliases;
};

// Parses a parameter file's bytes. Ok only when the header is right and the
// object section holds at least one object line.
ParamFileStatus ParseParamFile(std::string_view bytes, ParamFileContents *out);
// Every object to its default and every alias cleared, then the file's
// values and aliases; the watch list becomes the file's watch rows.
void ApplyParamFile(const ParamFileContents &contents);

// The parameter file of the cache, the watch list and the aliases.
std::string ParamFileText();
// The export texts.
std::string ModbusMonitorText();
std::string CanMonitorText();
std::string ObjectsDumpText();

// Loads a parameter file (open retried kParamOpenAttempts times,
// kParamOpenPauseMs apart). Anything but Ok changes nothing.
ParamFileStatus LoadParamFileFrom(const std::string &path);
// Writes `text` as the file at `path`: into a new file beside it, flushed to
// the disk, then renamed over it. False on any failure; the previous file is
// then untouched. An existing path that is not a regular file is refused.
bool WriteTextFileReplacing(const std::string &path, std::string_view text);
// The save and the exports: false on failure.
bool SaveParamFileTo(const std::string &path);
bool ExportModbusMonitorTo(const std::string &path);
bool ExportCanMonitorTo(const std::string &path);
bool ExportObjectsTextTo(const std::string &path);

// One line of the compare's list and its colour code (1 error, 2 difference;
// the codes of the message list).
struct CompareLine {
  std::string Text;
  int Code;
};
// The differences between a parameter file and the cache, for the
// parameters only; objects the file lacks are not listed. A file that is
// not a parameter file or has no object section gives its message as one
// line of code 1.
std::vector<CompareLine> CompareParamText(std::string_view bytes);
// The same for a file (opened once; a failure gives kMsgErrorLoading).
std::vector<CompareLine> CompareParamFileAt(const std::string &path);

// The display forms the exports and the compare share.
// The value as the object's type reads it (1- and 2-byte objects by their
// low bytes, sign- or zero-extended).
int32_t TypedValue(int row, int32_t raw);
// The object's own bits: the low bytes of 1- and 2-byte objects.
uint32_t TypedBits(int row, int32_t raw);
// "%f" of a float bit pattern, with a point whatever the locale.
std::string RealText(int32_t bits);

// Seams for tests: the pause between open attempts, and the write of the
// files' bytes (as ::write).
extern std::function<void(int ms)> ParamFileSleepHook;
extern std::function<ssize_t(int fd, const void *data, size_t size)> ParamFileWriteHook;

} // namespace tavrin
