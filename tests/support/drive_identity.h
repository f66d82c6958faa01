#pragma once
// The identification results a test sets for the drive it talks to (drive
// code, hardware version, configuration code), put back afterwards.

#include "link/drive_ident.h"

namespace tavrin::test {

class DriveIdentityScope {
public:
  DriveIdentityScope(int driveCode = 66, int hwVersion = 0x41, int configCode = 0x800)
      : code_(DriveCode), hw_(DriveHwVer), config_(DriveConfigCode) {
    DriveCode = driveCode;
    DriveHwVer = hwVersion;
    DriveConfigCode = configCode;
  }
  ~DriveIdentityScope() {
    DriveCode = code_;
    DriveHwVer = hw_;
    DriveConfigCode = config_;
  }
  DriveIdentityScope(const DriveIdentityScope &) = delete;
  DriveIdentityScope &operator=(const DriveIdentityScope &) = delete;

private:
  int32_t code_, hw_, config_;
};

} // namespace tavrin::test
