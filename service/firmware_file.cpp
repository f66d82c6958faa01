#include "service/firmware_file.h"

#include "common/drive_info.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace tavrin {

// Sample rows: model codes of the sample drive-type table ("SD<code>"), one
// hardware variant with its own row, and the boot-checked drives' images.
const FirmwareTagRow FirmwareTagTable[] = {
    {"SD48    ", 48, 0, 0},    {"SD51    ", 0x33, 0, 0},  {"SD68    ", 0x44, 0, 0},
    {"SD70    ", 70, 0, 0},    {"SD86    ", 0x56, 0, 0},  {"SD90    ", 0x5A, 0, 0},
    {"SD90_41 ", 0x5A, 1, 0x41}, {"SD91_43 ", 0x5B, 1, 0x43}, {"SD94    ", 0x5E, 0, 0},
    {"SD102   ", 102, 0, 0},   {"SD116   ", 116, 0, 0},   {"SD129   ", 129, 0, 0},
    {"SD132   ", 0x84, 0, 0},  {"SD134   ", 134, 0, 0},   {"SD139   ", 139, 0, 0},
    {"SD147_48", 147, 1, 0x48},
    {nullptr, 0, 0, 0},
};

void PutImage(std::vector<uint8_t> &buffer, size_t capacity, const uint8_t *bytes, size_t n) {
  buffer.assign(capacity, 0);
  std::memcpy(buffer.data(), bytes, n);
}

const FirmwareTagRow *MatchFirmwareTrailer(const uint8_t *trailer) {
  for (const FirmwareTagRow *row = FirmwareTagTable; row->Tag; ++row)
    if (std::memcmp(row->Tag, trailer, kTrailerBytes) == 0)
      return row;
  return nullptr;
}

FirmwareFileResult ParseFirmwareImage(const uint8_t *bytes, size_t size, FirmwareImage &image) {
  if (size > kFirmwareImageMax)
    return FirmwareFileResult::TooLarge;
  if (size < kFirmwareFileMin || !bytes)
    return FirmwareFileResult::TooSmall;
  const FirmwareTagRow *row = MatchFirmwareTrailer(bytes + size - kTrailerBytes);
  if (!row)
    return FirmwareFileResult::NoTag;
  const size_t body = size - kTrailerBytes;
  PutImage(image.Data, kFirmwareBufferBytes, bytes, body);
  image.BodyBytes = body;
  const size_t checksumWord = body / 2 - 1;
  image.Checksum = static_cast<uint16_t>(bytes[2 * checksumWord] | bytes[2 * checksumWord + 1] << 8);
  // The checksum word is not programmed.
  image.LastWordIndex = static_cast<int32_t>(checksumWord) - 1;
  image.FileDriveCode = row->DriveCode;
  image.HwCheck = row->HwCheck;
  image.HwVersion = row->HwVersion;
  return FirmwareFileResult::Ok;
}

FirmwareFileResult ReadImageFile(const std::string &path, size_t min, size_t max,
                                 std::vector<uint8_t> &bytes) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return FirmwareFileResult::CannotOpen;
  if (static_cast<uint64_t>(st.st_size) > max)
    return FirmwareFileResult::TooLarge;
  if (static_cast<uint64_t>(st.st_size) < min)
    return FirmwareFileResult::TooSmall;
  std::unique_ptr<FILE, int (*)(FILE *)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!f)
    return FirmwareFileResult::CannotOpen;
  // Read at most one byte more than the limit: a file that grew since the
  // size was taken is still refused.
  bytes.assign(max + 1, 0);
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), f.get());
  if (std::ferror(f.get()))
    return FirmwareFileResult::CannotOpen;
  if (got > max)
    return FirmwareFileResult::TooLarge;
  bytes.resize(got);
  return FirmwareFileResult::Ok;
}

FirmwareFileResult LoadFirmwareFile(const std::string &path, FirmwareImage &image) {
  std::vector<uint8_t> bytes;
  const FirmwareFileResult read = ReadImageFile(path, kFirmwareFileMin, kFirmwareImageMax, bytes);
  if (read != FirmwareFileResult::Ok)
    return read;
  return ParseFirmwareImage(bytes.data(), bytes.size(), image);
}

namespace {
int HexDigit(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  return -1;
}
} // namespace

int FirmwareVersionFromName(const std::string &fullName) {
  const size_t n = fullName.size();
  if (n < 9)
    return -1;
  const int d[4] = {HexDigit(fullName[n - 9]), HexDigit(fullName[n - 8]), HexDigit(fullName[n - 6]),
                    HexDigit(fullName[n - 5])};
  for (int v : d)
    if (v < 0)
      return -1;
  return d[0] << 12 | d[1] << 8 | d[2] << 4 | d[3];
}

bool FirmwareNameNeedsQuestion(const std::string &fileName) {
  if (fileName.rfind("QOR", 0) != 0)
    return false;
  const size_t n = fileName.size() >= 14 && fileName[13] == 'C' ? 15 : 14;
  if (fileName.size() < n)
    return true;
  const char c = fileName[n - 1];
  return c != '4' && c != '5' && c != '6';
}

bool IsBootCheckedDrive(int driveCode) {
  return driveCode == 139 || driveCode == 140 || driveCode == 141;
}

bool BootTableRefuses(int driveCode, int fileCode) {
  switch (driveCode) {
  case 139:
    return fileCode == 116 || fileCode == 129;
  case 140:
    return fileCode != 129;
  case 141:
    return fileCode != 116;
  default:
    return false;
  }
}

bool FirmwareFitsDrive(const FirmwareImage &image, int driveCode, int driveHwVer) {
  if (image.FileDriveCode != driveCode && !IsBootCheckedDrive(driveCode))
    return false;
  return !image.HwCheck || image.HwVersion == driveHwVer;
}

std::string FirmwareMismatchText(int fileCode, int driveCode, int driveHwVer) {
  char buf[160];
  std::snprintf(buf, sizeof buf,
                "The new firmware has not been designed for the target drive!\nFile Code: %02XH "
                "Drive Code: %02XH HW Ver: %02XH",
                static_cast<unsigned>(fileCode) & 0xFF, static_cast<unsigned>(driveCode) & 0xFF,
                static_cast<unsigned>(driveHwVer) & 0xFF);
  return buf;
}

bool NeedsPreErase(int driveCode, int driverStatus) {
  switch (driveCode) {
  case 0x33:
  case 0x56:
  case 0x44:
  case 0x5A:
  case 0x5E:
  case 0x84:
    return (static_cast<uint32_t>(driverStatus) & kBootModeBit) == 0;
  default:
    return false;
  }
}

} // namespace tavrin
