#include "service/plc_update.h"

#include "common/drive_info.h"
#include "common/language.h"
#include "common/var_alias.h"
#include "link/can_interface.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/drv_obj.h"
#include "link/le_bytes.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/sdo.h"
#include "link/settings.h"
#include "service/flash_drive.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <cctype>

namespace tavrin {

PlcCompiledApp PlcApp;
bool PlcAppLoaded = false;

namespace {

// Texts of the language table.
enum : int {
  kTextUnableToRead = 186,
  kTextUnableToWrite = 191,
  kTextUnableToStore = 222,
  kTextConnecting = 309,
  kTextSendingParameters = 310,
  kTextSendingVariables = 311,
  kTextSendingApplication = 312,
  kTextWaitingReset = 314,
  kTextNeedsFwV3 = 318,
  kTextTooBig = 325,
};

constexpr int kNmtPreOperational = 2;
constexpr uint16_t kEndOfProgramPtr = 0xFFFF;
constexpr int kCanInterface = 3;

constexpr std::string_view kMagics[] = {"VN_QUARLO_K3T_BIN", "BRENVIK_BIN"};
constexpr uint32_t kFormats[] = {2, 0xC002, 0xE002};

// A whole field of hexadecimal digits (an optional "0x" in front), 32 bits.
bool ParseHexField(std::string_view s, uint32_t &out) {
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
    s.remove_prefix(2);
  if (s.empty() || s.size() > 8)
    return false;
  uint32_t v = 0;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  out = v;
  return true;
}

// Leading hexadecimal digits after blanks, as scanf's "%x" reads them.
bool ScanHex(std::string_view s, uint32_t &out) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
    ++i;
  if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') &&
      i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 2])))
    i += 2;
  uint32_t v = 0;
  size_t digits = 0;
  for (; i < s.size() && std::isxdigit(static_cast<unsigned char>(s[i])); ++i, ++digits) {
    const char c = s[i];
    const uint32_t d = c <= '9' ? static_cast<uint32_t>(c - '0')
                                : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    v = (v << 4) | d;
  }
  if (digits == 0)
    return false;
  out = v;
  return true;
}

std::vector<std::string_view> SplitBlanks(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
  while (i < s.size()) {
    while (i < s.size() && blank(s[i]))
      ++i;
    const size_t start = i;
    while (i < s.size() && !blank(s[i]))
      ++i;
    if (i > start)
      out.push_back(s.substr(start, i - start));
  }
  return out;
}

bool ReadWholeFile(const std::string &path, std::string &out, size_t limit) {
  std::ifstream f(path, std::ios::binary);
  if (!f)
    return false;
  std::string data;
  char buf[65536];
  while (f) {
    f.read(buf, sizeof buf);
    data.append(buf, static_cast<size_t>(f.gcount()));
    if (data.size() > limit)
      return false;
  }
  if (f.bad())
    return false;
  out = std::move(data);
  return true;
}

} // namespace

const char *PlcFileErrorText(PlcFileError e) {
  switch (e) {
  case PlcFileError::None: return "loaded";
  case PlcFileError::Open: return "the file cannot be read";
  case PlcFileError::Header: return "the first line is not a header";
  case PlcFileError::Magic: return "not a compiled application";
  case PlcFileError::Numbers: return "the header's numbers are not supported";
  case PlcFileError::NoEndRecord: return "the file ends before its last record";
  case PlcFileError::TooManyRecords: return "more records than an application can have";
  case PlcFileError::ShortImage: return "the file ends inside the program image";
  }
  return "";
}

PlcFileError ParsePlcCompiledFile(std::span<const uint8_t> data, PlcCompiledApp &out) {
  // The header line: at most 99 characters and its line feed.
  const size_t scan = std::min<size_t>(data.size(), kPlcHeaderMaxChars + 1);
  size_t eol = 0;
  while (eol < scan && data[eol] != '\n')
    ++eol;
  if (eol == scan)
    return PlcFileError::Header;
  const std::string_view line(reinterpret_cast<const char *>(data.data()), eol);
  if (line.find('\0') != std::string_view::npos)
    return PlcFileError::Header;
  const auto fields = SplitBlanks(line);
  if (fields.size() < 4)
    return PlcFileError::Header;
  if (std::find(std::begin(kMagics), std::end(kMagics), fields[0]) == std::end(kMagics))
    return PlcFileError::Magic;
  uint32_t version = 0, format = 0, size = 0;
  if (!ParseHexField(fields[1], version) || !ParseHexField(fields[2], format) ||
      !ParseHexField(fields[3], size) || version != 1 ||
      std::find(std::begin(kFormats), std::end(kFormats), format) == std::end(kFormats))
    return PlcFileError::Numbers;

  PlcCompiledApp app;
  app.AppSize = size;
  size_t at = eol + 1;
  bool ended = false;
  for (int n = 0; n < kPlcMaxRecords; ++n) {
    if (data.size() - at < static_cast<size_t>(kPlcRecordSize))
      return PlcFileError::NoEndRecord;
    const uint8_t *r = data.data() + at;
    at += kPlcRecordSize;
    Struct_PLC_OBJ rec;
    rec.Group = GetLe<int32_t>(r + 0);
    rec.End = GetLe<int32_t>(r + 4);
    rec.Register = GetLe<int32_t>(r + 20);
    rec.Value = GetLe<int32_t>(r + 28);
    if (rec.End == kPlcEndMark) {
      ended = true;
      break;
    }
    if (rec.Group == kPlcUserVarGroup)
      ++app.UserVarCount;
    app.Records.push_back(rec);
  }
  if (!ended)
    return PlcFileError::TooManyRecords;
  if (data.size() - at < static_cast<size_t>(kPlcImageSize))
    return PlcFileError::ShortImage;
  std::copy_n(data.data() + at, kPlcImageSize, app.Image.begin());
  out = std::move(app);
  return PlcFileError::None;
}

bool LoadPlcCompiledFile(const std::string &path, uint32_t &appSize, PlcFileError *why) {
  std::string bytes;
  // Header, 512 records and the image: nothing beyond is read.
  const size_t limit = kPlcHeaderMaxChars + 1 + kPlcMaxRecords * kPlcRecordSize + kPlcImageSize;
  PlcFileError e = PlcFileError::Open;
  std::ifstream f(path, std::ios::binary);
  if (f) {
    bytes.resize(limit);
    f.read(bytes.data(), static_cast<std::streamsize>(limit));
    if (!f.bad()) {
      bytes.resize(static_cast<size_t>(f.gcount()));
      PlcCompiledApp app;
      e = ParsePlcCompiledFile(
          std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size()),
          app);
      if (e == PlcFileError::None) {
        PlcApp = std::move(app);
        PlcAppLoaded = true;
        appSize = PlcApp.AppSize;
      }
    }
  }
  if (why)
    *why = e;
  return e != PlcFileError::None;
}

bool PlcNeedsFwV3(const PlcCompiledApp &app) {
  for (const Struct_PLC_OBJ &r : app.Records)
    if (r.Register == kPlcEmergencyHandlerReg)
      return (static_cast<uint32_t>(r.Value) & kPlcNeedsFwV3Bit) != 0;
  return false;
}

int PlcRecordRow(const Struct_PLC_OBJ &rec, std::string *why) {
  auto refuse = [&](const char *reason) {
    if (why)
      *why = reason;
    return -1;
  };
  if (rec.Register == kNoRegister)
    return refuse("no register");
  const int row = FindObjByRegister(rec.Register);
  if (row < 0)
    return refuse("not in the object table");
  const DRV_OBJ &o = DrvObjTable[row];
  if (rec.Group == kPlcUserVarGroup) {
    if (o.Group != kGroupVariables)
      return refuse("not a user variable");
    return row;
  }
  if (rec.Register == kPlcEmergencyHandlerReg)
    return row;
  if (o.IsParam != 1 || o.ReadOnly != 0 || o.Size > 4)
    return refuse("not a writable parameter");
  return row;
}

int PlcProgressRange(const PlcCompiledApp &app, bool sendVariables, bool sendParameters) {
  int range = kPlcProgressBase;
  if (sendVariables)
    range += app.UserVarCount;
  if (sendParameters)
    range += app.RecordCount() - app.UserVarCount;
  return range;
}

std::string SkippedRecordsText(const std::vector<PlcSkippedRecord> &skipped) {
  if (skipped.empty())
    return {};
  std::string text = std::to_string(skipped.size()) +
                     (skipped.size() == 1 ? " record" : " records") +
                     " of the application were not written:";
  for (const PlcSkippedRecord &s : skipped) {
    char reg[16];
    std::snprintf(reg, sizeof reg, "%04X", static_cast<unsigned>(s.Register));
    text += "\nrecord " + std::to_string(s.index) + ", register " + reg + "H: " + s.reason;
  }
  return text;
}

PlcDownloadResult DownloadPlcApplication(const PlcCompiledApp &app, bool sendVariables,
                                         bool sendParameters, const PlcDownloadSteps &steps) {
  DriveOperation op;
  PlcDownloadResult result;
  const int node = ActiveNodeId.load();
  const int range = PlcProgressRange(app, sendVariables, sendParameters);
  int position = 0;
  auto phase = [&](int entry) {
    if (steps.phase)
      steps.phase(LangText(entry));
  };
  auto advance = [&](int by) {
    position = std::min(range, position + by);
    if (steps.progress)
      steps.progress(position, range);
  };
  auto pause = [&](int ms) {
    if (steps.pause)
      steps.pause(ms);
  };
  auto fail = [&](int entry) {
    if (entry >= 0 && steps.message)
      steps.message(LangText(entry), MessageKind::Error);
    result.failed = true;
    return result;
  };
  auto write = [&](int row, uint32_t value) { return WriteObj(node, row, &value); };
  auto readFirmware = [&]() {
    uint32_t v = 0;
    if (ReadObj(node, Row::Firmware_Version, &v))
      return false;
    FirmwareVersion = static_cast<int32_t>(v & 0xFFFFu);
    return true;
  };

  // 1. Over CAN the drive goes pre-operational first.
  phase(kTextConnecting);
  if (steps.progress)
    steps.progress(0, range);
  if (Config.Interface == kCanInterface) {
    NmtCommand(kNmtPreOperational, node);
    CanFlushRx();
  }
  // 2-3. Firmware and size.
  if (!readFirmware())
    return fail(kTextUnableToRead);
  if ((FirmwareVersion & 0xFFF) < kPlcFwV3 && PlcNeedsFwV3(app))
    return fail(kTextNeedsFwV3);
  const bool smallDrive = DriveCode == 95 || DriveCode == 103 || DriveCode == 111 ||
                          ((DriveCode == 79 || DriveCode == 80) && DriveHwVer == 0x41);
  if (smallDrive && app.AppSize > kPlcSmallDriveMaxSize)
    return fail(kTextTooBig);
  // 4. Stop the application.
  for (int row : {static_cast<int>(Row::Quarlo_Master_Register), static_cast<int>(Row::Master_Register),
                  static_cast<int>(Row::RealTime_Modules_Enable)})
    if (write(row, 0))
      return fail(kTextUnableToWrite);
  pause(100);
  // 5-6. The application's values.
  auto sendRecords = [&](bool variables) {
    for (size_t i = 0; i < app.Records.size(); ++i) {
      const Struct_PLC_OBJ &rec = app.Records[i];
      if ((rec.Group == kPlcUserVarGroup) != variables)
        continue;
      std::string why;
      const int row = PlcRecordRow(rec, &why);
      if (row < 0) {
        result.skipped.push_back({static_cast<int>(i), rec.Register, why});
      } else if (write(row, static_cast<uint32_t>(rec.Value))) {
        ++result.writeFailures;
      } else {
        ++result.written;
        SetObjValue(row, rec.Value);
      }
      advance(1);
    }
  };
  if (sendParameters) {
    phase(kTextSendingParameters);
    sendRecords(false);
  }
  if (sendVariables) {
    phase(kTextSendingVariables);
    sendRecords(true);
  }
  // 7-8. Store and wait until the drive has done it.
  if (StoreParameters(node))
    return fail(kTextUnableToStore);
  if (!readFirmware())
    return fail(kTextUnableToRead);
  pause(100);
  for (int polls = 0;; ++polls) {
    uint32_t ext = 0;
    if (ReadObj(node, Row::Drive_Register_Extended, &ext))
      return fail(-1);
    if ((ext & kPlcBusyBit) == 0)
      break;
    if (polls + 1 >= kPlcBusyPolls) {
      if (steps.message)
        steps.message(u"The drive did not finish storing its parameters in time!",
                      MessageKind::Error);
      return fail(-1);
    }
    pause(100);
    advance(3);
  }
  // 9-11. The program image.
  phase(kTextSendingApplication);
  if (write(Row::Quarlo_Program_Counter, 0) || write(Row::Quarlo_Current_Context, 0))
    return fail(kTextUnableToWrite);
  pause(100);
  for (int b = 0; b < kPlcBlocks; ++b) {
    if (write(Row::Quarlo_Program_Block_Ptr, static_cast<uint32_t>(b)) ||
        WriteObj(node, Row::Quarlo_Program_Block, app.Image.data() + kPlcBlockSize * b))
      return fail(kTextUnableToWrite);
    advance(32);
    pause(50);
  }
  if (write(Row::Quarlo_Program_Block_Ptr, kEndOfProgramPtr))
    return fail(kTextUnableToWrite);
  for (int i = 0; i < 10; ++i) {
    pause(100);
    advance(4);
  }
  // 12. Restart. The drive does not answer this write, and a request sent
  // again would reach a drive that is starting up: it goes out once.
  phase(kTextWaitingReset);
  {
    NoRetryScope once;
    write(Row::System_Reset, SystemResetCommand);
  }
  pause(2000);
  const int step = (range - position) / 20 + 1;
  for (int i = 0; i < 20; ++i) {
    pause(100);
    advance(step);
  }
  position = range;
  if (steps.progress)
    steps.progress(position, range);
  // 13. The new application's comment.
  uint8_t block[kAppCommentSize] = {};
  const std::string comment = ReadObj(node, Row::Quarlo_Comment, block)
                                  ? std::string(kUnreadableText)
                                  : CommentFromBlock(block, kAppCommentSize);
  if (steps.comment)
    steps.comment(comment);
  return result;
}

// --- Source file ----------------------------------------------------------------

const char *PlcSourceErrorText(PlcSourceError e) {
  switch (e) {
  case PlcSourceError::None: return "";
  case PlcSourceError::Open: return "Unable to load User Application!";
  case PlcSourceError::NotRecognized: return "Not recognized User Application!";
  case PlcSourceError::Version: return "Not supported File Version!";
  case PlcSourceError::UnexpectedEnd: return "Unexpected end of file! Quarlo program corrupted!";
  }
  return "";
}

std::u16string ParsePlcVarNameLine(std::string_view line) {
  std::u16string name;
  for (size_t i = 0; i < static_cast<size_t>(kVarAliasChars); ++i) {
    const size_t at = 5 * i;
    uint32_t unit = 0;
    if (at >= line.size() || !ScanHex(line.substr(at, 5), unit))
      unit = 0;
    unit &= 0xFFFF;
    if (unit == 0)
      break;
    name.push_back(static_cast<char16_t>(unit));
  }
  return name;
}

PlcSourceError ParsePlcSource(std::string_view text, std::vector<PlcUserVarName> &names) {
  size_t at = 0;
  auto nextLine = [&](std::string_view &line) {
    if (at >= text.size())
      return false;
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos)
      end = text.size();
    line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || (line != "VN QUARLO PROGRAM" && line != "BRENVIK PROGRAM"))
    return PlcSourceError::NotRecognized;
  if (!nextLine(line) || (line != "V03" && line != "V04" && line != "VC3" && line != "VDL"))
    return PlcSourceError::Version;
  for (int i = 0; i < 4; ++i)
    if (!nextLine(line))
      return PlcSourceError::UnexpectedEnd;
  do {
    if (!nextLine(line))
      return PlcSourceError::UnexpectedEnd;
  } while (line != "PROGRAM_SECTION_END");
  std::vector<PlcUserVarName> found;
  for (;;) {
    if (!nextLine(line))
      return PlcSourceError::UnexpectedEnd;
    if (line == "USER_DEFINE_SECTION_END")
      break;
    uint32_t id = 0;
    const bool hasId = ScanHex(line, id);
    if (!nextLine(line))
      return PlcSourceError::UnexpectedEnd;
    if (hasId)
      found.push_back({static_cast<int32_t>(id), ParsePlcVarNameLine(line)});
  }
  names = std::move(found);
  return PlcSourceError::None;
}

int LoadPlcUserVars(const std::string &path,
                    const std::function<void(const std::u16string &text)> &message) {
  auto report = [&](PlcSourceError e) {
    if (message)
      message(Utf8ToUtf16(PlcSourceErrorText(e)));
    return 1;
  };
  std::string text;
  // A source file is a few hundred kilobytes at most.
  if (!ReadWholeFile(path, text, 64u << 20))
    return report(PlcSourceError::Open);
  std::vector<PlcUserVarName> names;
  const PlcSourceError e = ParsePlcSource(text, names);
  if (e != PlcSourceError::None)
    return report(e);
  for (const PlcUserVarName &n : names) {
    const int slot = FindUserVarSlot(n.id);
    if (slot != 0xFFFF)
      SetVarAlias(slot, n.name, kVarAliasChars);
  }
  return 0;
}

} // namespace tavrin
