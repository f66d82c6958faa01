/*
 * Holds the program's Config record and moves it to and from disk as raw bytes. Loading ends with
 * either a complete record from the file or a call to DefaultSettings. Saving goes through a
 * temporary file, so the settings path changes only by a rename once all bytes are written.
 */
#include "link/settings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.h"

namespace tavrin {

Struct_CONFIG Config{};

namespace {
constexpr const char *kVendorFolder = "Vorn";
constexpr const char *kSettingsFile = "TAVRIN.CFG";

std::string SettingsDir() { return platform::LocalAppDataDir() + "/" + kVendorFolder; }

bool WriteAll(int fd, const void *data, size_t size) {
  const auto *p = static_cast<const uint8_t *>(data);
  while (size > 0) {
    // write may take fewer bytes than asked, so the loop moves on by what was accepted; an
    // interrupted call is simply repeated.
    const ssize_t n = ::write(fd, p, size);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAll(int fd, void *data, size_t size) {
  auto *p = static_cast<uint8_t *>(data);
  while (size > 0) {
    const ssize_t n = ::read(fd, p, size);
    if (n < 0 && errno == EINTR)
      continue;
    // A result of 0 is end of file before the record is full. It must count as failure, or the
    // loop would never end.
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}
} // namespace

std::string SettingsFilePath() { return SettingsDir() + "/" + kSettingsFile; }

void DefaultSettings() {
  Config.Interface = 0;
  Config.ComPort = 0;
  Config.BaudIndex = 4;
  Config.CanBoard = 0;
  Config.CanBitRate = 2;
  Config.DiscardEcho = 0;
  Config.Reserved330 = 0;
  Config.NodeId = 1;
  SetFieldText(Config.IpAddress, std::string("90.0.0.254"));
  Config.TcpPort = 502;
  Config.CheckUpdates = 1;
  Config.Theme = 0;
  Config.Language = 0;
  Config.NoParametersCheck = 0;
  Config.WarningOnUnavailableObjects = 0;
  Config.DisablePopupOnDriveEmergency = 0;
  Config.CheckSendUserVars = 0;
  Config.StoreParametersOnWrite = 0;
  Config.RefreshWatchData = 0;
}

void LoadSettings() {
  const std::string path = SettingsFilePath();
  struct stat st {};
  // The size is the only format check, so changing the size of Struct_CONFIG makes existing files
  // load as defaults.
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
      st.st_size != static_cast<off_t>(sizeof(Struct_CONFIG))) {
    DefaultSettings();
    return;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    DefaultSettings();
    return;
  }
  // Read into a scratch record so that a short read (the file shrank under
  // us) cannot leave Config half overwritten.
  Struct_CONFIG loaded{};
  const bool ok = ReadAll(fd, &loaded, sizeof loaded);
  ::close(fd);
  if (!ok) {
    DefaultSettings();
    return;
  }
  Config = loaded;
}

bool SaveSettings() {
  const std::string dir = SettingsDir();
  if (!platform::MakeDirs(dir))
    return false;
  // The temporary file lies in the target's folder because rename cannot cross file systems.
  // mkstemp replaces the X's in place, so tmp then holds the real name.
  std::string tmp = dir + "/." + kSettingsFile + ".XXXXXX";
  const int fd = ::mkstemp(tmp.data());
  if (fd < 0)
    return false;
  ::fchmod(fd, 0644);
  bool ok = WriteAll(fd, &Config, sizeof Config);
  // The call stands before "&& ok" so that fsync and close run even after a failed write. Syncing
  // before the rename keeps the new name from pointing at data that never reached the disk.
  ok = (::fsync(fd) == 0) && ok;
  ok = (::close(fd) == 0) && ok;
  if (ok)
    ok = ::rename(tmp.c_str(), SettingsFilePath().c_str()) == 0;
  if (!ok)
    ::unlink(tmp.c_str());
  return ok;
}

void SetFieldText(char *field, size_t size, const std::string &text) {
  if (size == 0)
    return;
  const size_t n = std::min(text.size(), size - 1);
  // The whole field is cleared because the record is saved byte for byte, and the tail of a longer
  // old text would end up in the file.
  std::memset(field, 0, size);
  std::memcpy(field, text.data(), n);
}

void SetFieldText(char16_t *field, size_t size, const std::u16string &text) {
  if (size == 0)
    return;
  // size counts char16_t units, not bytes: a 48-unit field takes at most 47 units of text.
  const size_t n = std::min(text.size(), size - 1);
  std::fill(field, field + size, u'\0');
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n), field);
}

} // namespace tavrin
