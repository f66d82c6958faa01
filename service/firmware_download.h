#pragma once
// The firmware download dialog's work without its window: opening an image
// file and the Start sequence (the file read again, the name check, the
// drive's presence, type and hardware checks, the pre-erase and the
// programming run with its outcome). The dialog supplies the boxes and the
// progress through the callbacks; they are called outside any link lock.

#include "service/flash_drive.h"

#include <functional>
#include <string>

namespace tavrin {

inline constexpr const char *kMsgNotValidBinary = "Not a valid binary file!";
inline constexpr const char *kMsgFirmwareTooOld = "Firmware is too old! Select a newer version!";
inline constexpr const char *kMsgLoadFirmwareFirst = "Load a firmware file first!";
inline constexpr const char *kMsgFirmwareTooLarge =
    "The firmware file is larger than 1 MiB and cannot be programmed!";
inline constexpr const char *kMsgFirmwareUnreadable = "Unable to read the firmware file!";
inline constexpr const char *kMsgNoConnection = "Unable to establish a connection with the drive!";
inline constexpr const char *kMsgDownloadError = "Error downloading firmware!";
inline constexpr const char *kMsgDownloadDone = "Firmware downloaded succesfully!";
inline constexpr const char *kMsgNotModbusFirmware =
    "The new firmware is not a Modbus Firmware!\n\rContinuing could lead to break communication "
    "interface. Continue anyway?";
inline constexpr const char *kMsgBroadcastErase =
    "The flash of this drive is erased first with a command sent to address 0 (broadcast): every "
    "drive on this serial line or network receives it and erases its flash too.\nContinue?";
inline constexpr const char *kNoteTypeNotChecked =
    "The drive type could not be read: the image was not checked against the drive.";
inline constexpr const char *kStatusCompleted = "Download completed";
inline constexpr const char *kStatusErrorOccurred = "Error occurred";

enum class MessageIcon { Error, Warning, Information };

struct FirmwareDialogHost {
  FlashHost Flash;
  std::function<void(const std::string &text, MessageIcon icon)> Message;
  // A Yes/No question with the warning icon; true for Yes.
  std::function<bool(const std::string &text)> Ask;
};

// What the dialog keeps between showings.
struct FirmwareDialogState {
  FirmwareImage Image;
  bool Loaded = false;
  std::string Path; // full name of the accepted file
};

// The text of a refused load.
std::string FirmwareLoadMessage(FirmwareFileResult result);

// Open: loads and checks `path`. True when accepted (state.Path set,
// Config.FirmwareDir the file's folder); false after its message, with the
// file forgotten (state.Loaded false).
bool OpenFirmwareFile(const std::string &path, FirmwareDialogState &state,
                      const FirmwareDialogHost &host);

// Start: programs the accepted file into `node`. Returns the programming
// result, or -1 when it ended before programming (after its message).
int StartFirmwareDownload(int node, FirmwareDialogState &state, const FirmwareDialogHost &host);

} // namespace tavrin
