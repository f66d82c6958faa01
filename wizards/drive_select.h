#pragma once
// The drive model selection: which DriveModelTable rows the ticked fieldbus
// and motor boxes admit.

#include <vector>

namespace tavrin {

// The boxes of the dialog, in the order of its two groups.
struct DriveSelectFilter {
  bool NoFieldBus = false;
  bool CANopen = false;
  bool RTU = false;
  bool TCP = false;
  bool ECAT = false;
  bool PNET = false;
  bool CANMOD = false;
  bool PLINK = false;
  bool Stepper = false;
  bool BLDC = false;
  bool BLAC = false;
};

// Whether the boxes admit a row of this bus kind / motor kind.
bool BusKindAdmitted(int busKind, const DriveSelectFilter &f);
bool MotorKindAdmitted(int motorKind, const DriveSelectFilter &f);
// The admitted rows of DriveModelTable in table order, up to the row with an
// empty name.
std::vector<int> FilterDriveModels(const DriveSelectFilter &f);

} // namespace tavrin
