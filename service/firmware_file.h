#pragma once
// Drive firmware image files (".wib") and the checks made on them and on the
// drive before programming.
//
// File layout: a body of (size - 8) bytes, the firmware as 16-bit
// little-endian words in file order, whose last word is the image checksum
// (shown, not verified, not programmed); then an 8-character ASCII trailer
// tag naming the image's target, a row of FirmwareTagTable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

// The image buffer: 1 MiB, plus room for one full 64-byte block behind the
// last word (the last block always carries 64 bytes).
constexpr size_t kFirmwareImageMax = 1048576;
constexpr size_t kFlashBlockBytes = 64;
constexpr size_t kFirmwareBufferBytes = kFirmwareImageMax + kFlashBlockBytes;
// Smallest file with a checksum word and a trailer.
constexpr size_t kFirmwareFileMin = 10;
constexpr size_t kTrailerBytes = 8;

// One target of an image: its trailer tag (a model code blank-padded to 8
// characters), the drive code it is built for (the high byte of Drive_Type)
// and, where HwCheck is 1, the hardware version (low byte) it requires.
struct FirmwareTagRow {
  const char *Tag; // nullptr in the end row
  int32_t DriveCode;
  uint8_t HwCheck;
  int32_t HwVersion;
};
// Sample rows; the end row has no tag.
extern const FirmwareTagRow FirmwareTagTable[];

struct FirmwareImage {
  std::vector<uint8_t> Data = std::vector<uint8_t>(kFirmwareBufferBytes, 0);
  int32_t LastWordIndex = -1; // last 16-bit word to program
  int32_t FileDriveCode = 0;
  uint8_t HwCheck = 0;
  int32_t HwVersion = 0;
  uint16_t Checksum = 0;
  size_t BodyBytes = 0;
  // Bytes to program: (LastWordIndex + 1) * 2.
  int32_t Length() const { return (LastWordIndex + 1) * 2; }
};

enum class FirmwareFileResult {
  Ok,
  CannotOpen,
  TooLarge, // more than 1 MiB: refused before it is read
  TooSmall, // fewer than 10 bytes
  NoTag,    // the trailer names no row of the table
};

// Puts n bytes at the start of an image buffer of `capacity` bytes, zeros
// behind them.
void PutImage(std::vector<uint8_t> &buffer, size_t capacity, const uint8_t *bytes, size_t n);

// The whole of a regular file of `min` to `max` bytes, its size checked
// before it is read and again after (a file that grew meanwhile is refused).
// Ok, CannotOpen, TooLarge or TooSmall.
FirmwareFileResult ReadImageFile(const std::string &path, size_t min, size_t max,
                                 std::vector<uint8_t> &bytes);

// The row whose 8 characters equal the trailer, or nullptr.
const FirmwareTagRow *MatchFirmwareTrailer(const uint8_t *trailer);
// Checks a whole file held in memory and, on success only, fills `image`
// (body in Data, zeros behind it; the tag row's codes; the checksum).
FirmwareFileResult ParseFirmwareImage(const uint8_t *bytes, size_t size, FirmwareImage &image);
// The same for a file on disk; its size is checked before it is read (and
// again after, for a file that changed meanwhile).
FirmwareFileResult LoadFirmwareFile(const std::string &path, FirmwareImage &image);

// The firmware version a drive-code-70 image carries in its name: the 9th
// and 8th characters from the end are the high byte, the 6th and 5th the low
// byte, in hexadecimal ("..02_64.wib" gives 0x0264). -1 when those
// characters are not hexadecimal digits or the name is too short.
int FirmwareVersionFromName(const std::string &fullName);
constexpr int kFirmwareVersionNameCode = 70;
constexpr int kOldestNamedFirmware = 0x0264;

// True when the file name (without folder) names a firmware that may not be
// a Modbus firmware, so the user is asked before it is programmed: the name
// begins with "QOR" and its n-th character (n = 14, or 15 when the 14th is
// "C"; counting from 1) is none of "4", "5", "6".
bool FirmwareNameNeedsQuestion(const std::string &fileName);

// Boot-check drive codes: their boot loader decides what fits.
bool IsBootCheckedDrive(int driveCode);
// The boot check's table: true when an image of `fileCode` must not go into
// a drive of `driveCode`; drives other than the boot-checked ones always
// take the image.
bool BootTableRefuses(int driveCode, int fileCode);

// The dialog's acceptance: the codes equal, or the drive is boot-checked;
// then with HwCheck the hardware versions must equal too.
bool FirmwareFitsDrive(const FirmwareImage &image, int driveCode, int driveHwVer);
// "The new firmware has not been designed for the target drive!\nFile Code:
// 5AH Drive Code: 5BH HW Ver: 41H".
std::string FirmwareMismatchText(int fileCode, int driveCode, int driveHwVer);

// Drives that get the flash erase before programming when not yet in their
// boot loader (kBootModeBit of Driver_Status clear).
bool NeedsPreErase(int driveCode, int driverStatus);

} // namespace tavrin
