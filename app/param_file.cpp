/*
 * Loads, saves, exports and compares the drive's object values as text files. A load reads the
 * whole file, parses it into a ParamFileContents and applies that to the object cache, the aliases
 * and the watch list once parsing has succeeded. Saving and the three exports build their full
 * text from the same cache first and then hand it to WriteTextFileReplacing, which swaps the file
 * in with a rename. Comparing reuses the line parsers of the load but changes no state.
 */
#include "app/param_file.h"

#include "common/language.h"
#include "common/var_alias.h"
#include "control/watch_state.h"
#include "link/drv_obj.h"

#include <bit>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tavrin {

std::function<void(int ms)> ParamFileSleepHook;
// While a hook is empty the real sleep or write(2) runs. A write hook has to answer like write(2):
// the count taken, or -1 with errno set.
std::function<ssize_t(int fd, const void *data, size_t size)> ParamFileWriteHook;

namespace {

constexpr size_t kMaxFileBytes = 16u << 20; // far beyond any parameter file
constexpr char kCrLf[] = "\r\n";

// ---- Text encodings --------------------------------------------------------

// A name as it goes into a file: UTF-8, line breaks and other control
// characters as blanks (they would break the file's lines), a lone surrogate
// as U+FFFD.
std::string AliasToFile(std::u16string_view s) {
  std::u16string clean(s);
  for (char16_t &c : clean)
    if (c < 0x20 || c == 0x7F)
      c = u' ';
  return Utf16ToUtf8(clean);
}

// Strict UTF-8 into UTF-16; nothing when the bytes are not UTF-8.
std::optional<std::u16string> DecodeUtf8(std::string_view s) {
  std::u16string out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      extra = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      extra = 2;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      extra = 3;
    } else {
      // Refused as a first byte: continuation bytes 80 to BF, C0 and C1, which could begin only
      // overlong forms, and F5 to FF.
      return std::nullopt;
    }
    if (extra > 0 && i + static_cast<size_t>(extra) >= s.size())
      return std::nullopt;
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80)
        return std::nullopt;
      c = (c << 6) | (t & 0x3F);
    }
    // The byte pattern alone lets through overlong forms (E0 80 80 would give 0), encoded
    // surrogates and values above 10FFFF (F4 90 80 80), so the decoded value is checked too.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
      return std::nullopt;
    // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600 after the subtraction and
    // becomes D83D DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
    i += 1 + static_cast<size_t>(extra);
  }
  return out;
}

// A line's text: UTF-8, or Latin-1 when it is not UTF-8 (older files).
std::u16string DecodeLine(std::string_view s) {
  if (auto u = DecodeUtf8(s))
    return std::move(*u);
  std::u16string out;
  out.reserve(s.size());
  // Latin-1 bytes equal their code points. The step through unsigned char keeps 0xE9 as U+00E9
  // where char is signed.
  for (char ch : s)
    out += static_cast<char16_t>(static_cast<unsigned char>(ch));
  return out;
}

// ---- Lines -----------------------------------------------------------------

// The file's lines, each without its LF and one CR before it. A line longer
// than a line is meant to be (a long alias typed by hand) stays whole: its row
// and value are read and its alias is cut, so later lines keep their places.
// A last line without a line end counts.
std::vector<std::u16string> SplitLines(std::string_view bytes) {
  std::vector<std::u16string> lines;
  size_t pos = 0;
  // A file that ends in a line end gives no extra empty line, while empty lines in between are
  // kept.
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    const size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    if (end == std::string_view::npos)
      end = bytes.size();
    std::string_view line = bytes.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    pos = next;
    lines.push_back(DecodeLine(line));
  }
  return lines;
}

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r'; }

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9')
    return c - u'0';
  if (c >= u'a' && c <= u'f')
    return c - u'a' + 10;
  if (c >= u'A' && c <= u'F')
    return c - u'A' + 10;
  return -1;
}

// 1 to 8 hexadecimal digits at `i`; advances past every digit there, also
// past more than 8 of them, which are refused.
std::optional<uint32_t> ReadHex(std::u16string_view s, size_t &i) {
  uint32_t v = 0;
  size_t n = 0;
  while (i < s.size() && HexDigit(s[i]) >= 0) {
    ++n;
    // With more than 8 digits the upper ones are shifted out of v, so the count n, not the value,
    // has to reveal the excess.
    v = (v << 4) | static_cast<uint32_t>(HexDigit(s[i]));
    ++i;
  }
  if (n == 0 || n > 8)
    return std::nullopt;
  return v;
}

bool IsTableRow(uint32_t row) {
  // The range is tested unsigned and first, so that FFFFFFFF from a file does not become a
  // negative row and IsEndRow sees just rows inside the table.
  return row < static_cast<uint32_t>(kDrvObjRows) && !IsEndRow(static_cast<int>(row));
}

// A watch line: one hexadecimal row, blanks around it allowed.
std::optional<int> ParseWatchLine(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  const auto row = ReadHex(s, i);
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  if (!row || i != s.size() || !IsTableRow(*row))
    return std::nullopt;
  return static_cast<int>(*row);
}

struct ObjectLine {
  int Row;
  std::optional<int32_t> Value; // none when the value is not a 32-bit number
  std::u16string Name;          // what follows the value, from its first non-blank
};

// An object line: row, blanks, value, and optionally blanks and a name. A
// line whose value is malformed still gives its row and name (a user
// variable's line keeps its place among the aliases); a line whose row is
// malformed or outside the table gives nothing.
std::optional<ObjectLine> ParseObjectLine(std::u16string_view s) {
  size_t i = 0;
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  const auto row = ReadHex(s, i);
  // The row must be followed by a blank; a line that ends right after its row gives nothing.
  if (!row || i >= s.size() || !IsBlank(s[i]) || !IsTableRow(*row))
    return std::nullopt;
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  if (i >= s.size())
    return std::nullopt;
  // Braces evaluate left to right, and ReadHex moves i past the value. "0010 00000005 Speed" gives
  // row 16, value 5 and, further down, the name "Speed".
  ObjectLine out{static_cast<int>(*row), ReadHex(s, i), {}};
  if (i < s.size() && !IsBlank(s[i])) {
    out.Value.reset(); // junk after the digits
    while (i < s.size() && !IsBlank(s[i]))
      ++i;
  }
  std::u16string name(s.substr(i));
  // Control characters become blanks before the trimming below, so a leading tab is removed as
  // well.
  for (char16_t &c : name)
    if (c < 0x20 || c == 0x7F)
      c = u' ';
  size_t first = 0;
  while (first < name.size() && name[first] == u' ')
    ++first;
  out.Name = name.substr(first);
  return out;
}

// At most kVarAliasKeep UTF-16 units, never half a surrogate pair.
std::u16string KeepAlias(std::u16string s) {
  if (s.size() > static_cast<size_t>(kVarAliasKeep)) {
    size_t n = static_cast<size_t>(kVarAliasKeep);
    if (s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF)
      --n;
    s.resize(n);
  }
  return s;
}

// ---- Formatting ------------------------------------------------------------

template <typename... A> std::string Format(const char *fmt, A... args) {
  char buf[96];
  // snprintf returns the length it wanted to write, which can exceed the buffer; the cap below
  // then cuts the text to 95 characters.
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  return std::string(buf, n < 0 ? 0 : std::min(static_cast<size_t>(n), sizeof buf - 1));
}

bool IsFloatObj(int row) { return DrvObjTable[row].Type == kTypeF32; }
bool IsUserVar(int row) { return DrvObjTable[row].Group == kGroupVariables; }
// The mask makes a ModbusReg of -1 read as 0xFFFF, the value ModbusMonitorText skips.
unsigned Reg(int row) { return static_cast<unsigned>(DrvObjTable[row].ModbusReg) & 0xFFFFu; }

std::string AliasOfRow(int row) { return AliasToFile(VarAlias(UserVarOrdinal(row))); }

// Whole-file reads and writes.
enum class ReadResult { Ok, OpenFailed, TooBig };
ReadResult ReadWholeFile(const std::string &path, int attempts, std::string *out) {
  int fd = -1;
  // Just the open is retried, with a pause between attempts but none after the last one. A read
  // error later ends the call at once.
  for (int a = 0; a < attempts; ++a) {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0)
      break;
    if (a + 1 < attempts) {
      if (ParamFileSleepHook)
        ParamFileSleepHook(kParamOpenPauseMs);
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(kParamOpenPauseMs));
    }
  }
  if (fd < 0)
    return ReadResult::OpenFailed;
  out->clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      ::close(fd);
      return ReadResult::OpenFailed;
    }
    if (n == 0)
      break;
    out->append(buf, static_cast<size_t>(n));
    // Checked after each block, so memory use stays within the limit plus one 64 KiB buffer, even
    // for an endless source such as a device.
    if (out->size() > kMaxFileBytes) {
      ::close(fd);
      return ReadResult::TooBig;
    }
  }
  ::close(fd);
  return ReadResult::Ok;
}

bool WriteAll(int fd, const char *p, size_t n) {
  while (n > 0) {
    const ssize_t w = ParamFileWriteHook ? ParamFileWriteHook(fd, p, n) : ::write(fd, p, n);
    if (w < 0 && errno == EINTR)
      continue;
    // A count of 0 is a failure too; otherwise the loop could run forever without progress.
    if (w <= 0)
      return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

} // namespace

// ---- Values ------------------------------------------------------------------

int32_t TypedValue(int row, int32_t raw) {
  // Cuts the raw word to the object's width and extends the sign where the type has one: raw
  // 0x0000FFFE is -2 as I16, 65534 as U16 and 254 as U8.
  switch (DrvObjTable[row].Type) {
  case kTypeI8:
    return static_cast<int8_t>(raw & 0xFF);
  case kTypeU8:
    return raw & 0xFF;
  case kTypeI16:
    return static_cast<int16_t>(raw & 0xFFFF);
  case kTypeU16:
    return raw & 0xFFFF;
  default:
    return raw;
  }
}

// The same width as TypedValue but without sign extension, for hexadecimal output and for
// comparing: -2 as I16 gives FFFE.
uint32_t TypedBits(int row, int32_t raw) {
  const uint32_t u = static_cast<uint32_t>(raw);
  switch (DrvObjTable[row].Type) {
  case kTypeI8:
  case kTypeU8:
    return u & 0xFFu;
  case kTypeI16:
  case kTypeU16:
    return u & 0xFFFFu;
  default:
    return u;
  }
}

// Takes the word as the bit pattern of a float, not as a number to convert: 0x3FC00000 gives
// "1.500000".
std::string RealText(int32_t bits) {
  const double d = std::bit_cast<float>(bits);
  char buf[128];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 6);
  if (r.ec != std::errc())
    return "0.000000";
  return std::string(buf, r.ptr);
}

const char *ParamFileStatusText(ParamFileStatus status) {
  switch (status) {
  case ParamFileStatus::Ok:
    return "";
  case ParamFileStatus::OpenFailed:
    return kMsgErrorLoading;
  case ParamFileStatus::NotRecognized:
    return kMsgNotRecognized;
  case ParamFileStatus::NoObjectSection:
    return kMsgNoObjectSection;
  }
  return "";
}

// ---- Parameter file ------------------------------------------------------------

ParamFileStatus ParseParamFile(std::string_view bytes, ParamFileContents *out) {
  *out = ParamFileContents{};
  const std::vector<std::u16string> lines = SplitLines(bytes);
  // The match is exact, so a trailing blank or a byte order mark in front makes the file
  // NotRecognized.
  if (lines.empty() || lines[0] != u"GORSEL VODARU")
    return ParamFileStatus::NotRecognized;
  size_t i = 1;
  // Malformed watch lines are skipped, and rows beyond kWatchListSize are dropped without failing
  // the load.
  for (; i < lines.size() && lines[i] != u"DRV_OBJ"; ++i)
    if (const auto row = ParseWatchLine(lines[i]); row && out->Watch.size() < kWatchListSize)
      out->Watch.push_back(*row);
  if (i >= lines.size())
    return ParamFileStatus::NoObjectSection;
  int userVarLine = 0;
  for (++i; i < lines.size(); ++i) {
    auto obj = ParseObjectLine(lines[i]);
    if (!obj)
      continue;
    if (obj->Value)
      out->Objects.push_back({obj->Row, *obj->Value});
    // An alias belongs to the record given by the position of its line among the user variable
    // lines, not by its row: the third such line names record 2. A line with a bad value or no
    // name must therefore still be counted, or later aliases would move up by one.
    if (IsUserVar(obj->Row)) {
      if (userVarLine < kVarAliasRecords && !obj->Name.empty())
        out->Aliases.push_back({userVarLine, KeepAlias(std::move(obj->Name))});
      ++userVarLine;
    }
  }
  // A section without one readable value counts as missing, so it cannot reset the cache to
  // defaults.
  if (out->Objects.empty())
    return ParamFileStatus::NoObjectSection;
  return ParamFileStatus::Ok;
}

void ApplyParamFile(const ParamFileContents &contents) {
  // The reset has to come first: objects the file lacks then hold their defaults, and the file's
  // values are not wiped. If a row occurs twice, its last line wins.
  ResetObjDefaults();
  for (const auto &o : contents.Objects)
    SetObjValue(o.Row, o.Value);
  for (const auto &a : contents.Aliases)
    SetVarAlias(a.Record, a.Name);
  WatchCount = 0;
  for (int row : contents.Watch)
    if (WatchCount < kWatchListSize)
      WatchList[static_cast<size_t>(WatchCount++)] = row;
}

std::string ParamFileText() {
  std::string out;
  out.reserve(24 * 1024);
  out += kParamFileHeader;
  out += kCrLf;
  for (int i = 0; i < WatchCount && i < kWatchListSize; ++i) {
    out += Format("%04x", static_cast<unsigned>(WatchList[static_cast<size_t>(i)]));
    out += kCrLf;
  }
  out += kParamObjSection;
  out += kCrLf;
  // Every row up to the end row is written, parameter or not, with its full 32 bits.
  // ParseParamFile places aliases by counting user variable lines, so the table order must be kept
  // and no such row may be left out, even if its alias is empty.
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row) {
    out += Format("%04x %08x", static_cast<unsigned>(row), static_cast<uint32_t>(GetObjValue(row)));
    if (IsUserVar(row)) {
      out += ' ';
      out += AliasOfRow(row);
    }
    out += kCrLf;
  }
  return out;
}

ParamFileStatus LoadParamFileFrom(const std::string &path) {
  std::string bytes;
  switch (ReadWholeFile(path, kParamOpenAttempts, &bytes)) {
  case ReadResult::OpenFailed:
    return ParamFileStatus::OpenFailed;
  case ReadResult::TooBig:
    return ParamFileStatus::NotRecognized;
  case ReadResult::Ok:
    break;
  }
  ParamFileContents contents;
  // Parsing fills a separate struct, so a file that fails leaves the cache, the aliases and the
  // watch list as they were.
  const ParamFileStatus status = ParseParamFile(bytes, &contents);
  if (status == ParamFileStatus::Ok)
    ApplyParamFile(contents);
  return status;
}

// ---- Exports -----------------------------------------------------------------

std::string ModbusMonitorText() {
  std::string out = std::string(kModbusMonitorHeader) + kCrLf + kParamObjSection + kCrLf;
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row) {
    if (Reg(row) == 0xFFFFu || !DrvObjTable[row].IsParam)
      continue;
    const int32_t v = GetObjValue(row);
    // A float leaves the hexadecimal column 0 and uses the real column; other types do the
    // reverse. Value 5 in register 0x0010 gives "0010 0005 0.000000 1".
    if (IsFloatObj(row))
      out += Format("%04x %04x ", Reg(row), 0u) + RealText(v) + " 1";
    else
      out += Format("%04x %04x %s %d", Reg(row), TypedBits(row, v), "0.000000", 1);
    if (IsUserVar(row))
      out += " " + AliasOfRow(row);
    out += kCrLf;
  }
  return out;
}

std::string CanMonitorText() {
  std::string out;
  for (int i = 0; i < 8; ++i)
    out += std::string("0 0 0 0 0 0 0 0 0 0") + kCrLf;
  out += std::string(kParamObjSection) + kCrLf;
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row) {
    const DRV_OBJ &o = DrvObjTable[row];
    // Objects without an index are left out. Numbers here are not padded: index 0x2000, subindex
    // 1, value 5 gives "2000 1 5 0.000000 1".
    if (o.Index == 0 || !o.IsParam)
      continue;
    const int32_t v = GetObjValue(row);
    const auto index = static_cast<unsigned>(o.Index), sub = static_cast<unsigned>(o.SubIndex);
    if (IsFloatObj(row))
      out += Format("%x %x %x ", index, sub, 0u) + RealText(v) + " 1";
    else
      out += Format("%x %x %x %s %d", index, sub, TypedBits(row, v), "0.000000", 1);
    if (IsUserVar(row))
      out += " " + AliasOfRow(row);
    out += kCrLf;
  }
  return out;
}

// Unlike the two monitor exports, this keeps parameters that have no register or index. An I16 of
// -2 ends in "-2 (FFFEH)"; user variables show the decimal alone.
std::string ObjectsDumpText() {
  std::string out;
  for (int row = 0; row < kDrvObjRows && !IsEndRow(row); ++row) {
    const DRV_OBJ &o = DrvObjTable[row];
    if (!o.IsParam)
      continue;
    const int32_t v = GetObjValue(row);
    out += Format("%04X %04X.%02X %s", Reg(row), static_cast<unsigned>(o.Index) & 0xFFFFu,
                  static_cast<unsigned>(o.SubIndex) & 0xFFu, o.Name);
    if (IsUserVar(row))
      out += " (" + AliasOfRow(row) + ")";
    out += " = ";
    if (IsFloatObj(row))
      out += RealText(v);
    else if (IsUserVar(row))
      out += Format("%d", TypedValue(row, v));
    else
      out += Format("%d (%XH)", TypedValue(row, v), TypedBits(row, v));
    out += kCrLf;
  }
  return out;
}

// ---- Files -------------------------------------------------------------------

bool WriteTextFileReplacing(const std::string &path, std::string_view text) {
  if (path.empty())
    return false;
  // The text goes to a temporary file that is renamed over the target once complete, so the old
  // content survives a failed write and a reader does not meet half a file.
  std::string target = path;
  mode_t mode = 0644;
  struct stat st {};
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // Replace the file the link points to, not the link.
    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved))
      return false;
    target = resolved;
  }
  if (::stat(target.c_str(), &st) == 0) {
    // An existing directory or device is refused, since the rename is meant to replace a regular
    // file. The old file's permission bits carry over; a new file gets 0644.
    if (!S_ISREG(st.st_mode))
      return false;
    mode = st.st_mode & 07777;
  }
  const size_t slash = target.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  if (base.empty())
    return false;
  // The temporary file sits in the target's own directory because rename works only within one
  // file system.
  std::string tmp = dir + "/." + base + ".XXXXXX";
  // mkstemp fills in the X characters and creates the file with mode 0600, hence the fchmod that
  // follows.
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    return false;
  ::fchmod(fd, mode);
  bool ok = WriteAll(fd, text.data(), text.size());
  // The call stands left of ok on purpose: fsync and close run even after an earlier failure, so
  // the descriptor is closed on every path while the failure is remembered.
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok)
    ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok)
    ::unlink(tmp.c_str());
  return ok;
}

bool SaveParamFileTo(const std::string &path) { return WriteTextFileReplacing(path, ParamFileText()); }
bool ExportModbusMonitorTo(const std::string &path) {
  return WriteTextFileReplacing(path, ModbusMonitorText());
}
bool ExportCanMonitorTo(const std::string &path) {
  return WriteTextFileReplacing(path, CanMonitorText());
}
bool ExportObjectsTextTo(const std::string &path) {
  return WriteTextFileReplacing(path, ObjectsDumpText());
}

// ---- Compare -----------------------------------------------------------------

std::vector<CompareLine> CompareParamText(std::string_view bytes) {
  const std::vector<std::u16string> lines = SplitLines(bytes);
  if (lines.empty() || lines[0] != u"GORSEL VODARU")
    return {{kMsgNotRecognized, 1}};
  size_t i = 1;
  // Watch lines are passed over without being parsed. Without a DRV_OBJ line i ends beyond the
  // lines, the loop below does not run, and the missing section is reported.
  while (i < lines.size() && lines[i] != u"DRV_OBJ")
    ++i;
  std::vector<CompareLine> out;
  bool anyObject = false;
  for (++i; i < lines.size(); ++i) {
    const auto obj = ParseObjectLine(lines[i]);
    if (!obj || !obj->Value)
      continue;
    // Set before the IsParam test, so a file holding just other objects counts as readable and
    // gives an empty result.
    anyObject = true;
    const int row = obj->Row;
    if (!DrvObjTable[row].IsParam)
      continue;
    const int32_t cached = GetObjValue(row);
    const int32_t value = *obj->Value;
    // Compares within the object's width: for an I16, cached FFFFFFFE and 0000FFFE from the file
    // are equal. Floats are compared bit by bit, so two different values can print the same six
    // decimals.
    if (TypedBits(row, cached) == TypedBits(row, value))
      continue;
    std::string text = std::string(DrvObjTable[row].Name) + " = ";
    if (IsFloatObj(row)) {
      text += RealText(cached) + ",   FILE = " + RealText(value);
    } else {
      text += Format("%d (%XH)", TypedValue(row, cached), TypedBits(row, cached));
      text += ",   FILE = ";
      text += Format("%d (%XH)", TypedValue(row, value), TypedBits(row, value));
    }
    out.push_back({std::move(text), 2});
  }
  if (!anyObject)
    return {{kMsgNoObjectSection, 1}};
  return out;
}

std::vector<CompareLine> CompareParamFileAt(const std::string &path) {
  std::string bytes;
  // One attempt, so unlike a load this does not pause and retry when the file cannot be opened.
  switch (ReadWholeFile(path, 1, &bytes)) {
  case ReadResult::OpenFailed:
    return {{kMsgErrorLoading, 1}};
  case ReadResult::TooBig:
    return {{kMsgNotRecognized, 1}};
  case ReadResult::Ok:
    break;
  }
  return CompareParamText(bytes);
}

} // namespace tavrin
