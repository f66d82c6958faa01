#include "service/firmware_download.h"

#include "common/drive_info.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {

namespace {

void Show(const FirmwareDialogHost &host, const std::string &text, MessageIcon icon) {
  if (host.Message)
    host.Message(text, icon);
}

void Forget(FirmwareDialogState &state) {
  state.Loaded = false;
  state.Path.clear();
}

std::string FileName(const std::string &path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Loads `path` into a fresh image and applies the version rule; the state
// changes only when the file is taken.
bool LoadChecked(const std::string &path, FirmwareDialogState &state, const FirmwareDialogHost &host) {
  FirmwareImage image;
  const FirmwareFileResult r = LoadFirmwareFile(path, image);
  if (r != FirmwareFileResult::Ok) {
    Show(host, FirmwareLoadMessage(r), MessageIcon::Error);
    Forget(state);
    return false;
  }
  if (image.FileDriveCode == kFirmwareVersionNameCode &&
      FirmwareVersionFromName(path) < kOldestNamedFirmware) {
    // A name without a readable version counts as too old.
    Show(host, kMsgFirmwareTooOld, MessageIcon::Error);
    Forget(state);
    return false;
  }
  state.Image = std::move(image);
  return true;
}

} // namespace

std::string FirmwareLoadMessage(FirmwareFileResult result) {
  switch (result) {
  case FirmwareFileResult::TooLarge:
    return kMsgFirmwareTooLarge;
  case FirmwareFileResult::CannotOpen:
    return kMsgFirmwareUnreadable;
  default:
    return kMsgNotValidBinary;
  }
}

bool OpenFirmwareFile(const std::string &path, FirmwareDialogState &state,
                      const FirmwareDialogHost &host) {
  if (!LoadChecked(path, state, host))
    return false;
  state.Loaded = true;
  state.Path = path;
  const size_t slash = path.find_last_of('/');
  if (slash != std::string::npos)
    SetFieldText(Config.FirmwareDir, path.substr(0, slash));
  return true;
}

int StartFirmwareDownload(int node, FirmwareDialogState &state, const FirmwareDialogHost &host) {
  if (!state.Loaded) {
    Show(host, kMsgLoadFirmwareFirst, MessageIcon::Error);
    return -1;
  }
  // The file as it is on disk now is what gets programmed.
  if (!LoadChecked(state.Path, state, host))
    return -1;
  if (FirmwareNameNeedsQuestion(FileName(state.Path)) &&
      !(host.Ask && host.Ask(kMsgNotModbusFirmware)))
    return -1;

  FlashRun run;
  int driverStatus = 0;
  {
    DriveOperation op;
    if (ReadObj(node, Row::Driver_Status, &driverStatus)) {
      Show(host, kMsgNoConnection, MessageIcon::Error);
      return -1;
    }
    LastDriverStatus = (LastDriverStatus & 0xFFFF0000u) | (static_cast<uint32_t>(driverStatus) & 0xFFFF);
    if (ReadDriveType(node) == 0) {
      run.DriveCode = DriveCode;
    } else {
      run.Notes.push_back(kNoteTypeNotChecked);
    }
  }
  if (run.DriveCode >= 0 && !FirmwareFitsDrive(state.Image, run.DriveCode, DriveHwVer)) {
    Show(host, FirmwareMismatchText(state.Image.FileDriveCode, run.DriveCode, DriveHwVer),
         MessageIcon::Error);
    return -1;
  }

  if (run.DriveCode >= 0 && NeedsPreErase(run.DriveCode, driverStatus)) {
    // Broadcast over Modbus, after the question; no node 0 answers an SDO,
    // so over CANopen the erase goes to the node itself.
    const bool can = Config.Interface == 3;
    if (!can && !(host.Ask && host.Ask(kMsgBroadcastErase)))
      return -1;
    FlashCommand(can ? node : 0, kFlashErase);
    HostWait(host.Flash, 500);
  }

  const int result = FlashDrive(node, state.Image, run, host.Flash);
  if (host.Flash.Status)
    host.Flash.Status(result == kFlashDone ? kStatusCompleted : kStatusErrorOccurred);
  if (result == kFlashDone)
    Show(host, kMsgDownloadDone, MessageIcon::Information);
  else
    Show(host, kMsgDownloadError, MessageIcon::Error);
  for (const std::string &note : run.Notes)
    Show(host, note, MessageIcon::Warning);
  return result;
}

} // namespace tavrin
