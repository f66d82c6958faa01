/*
 * Filters the drive model table by the ticked fieldbus and motor boxes: a row is kept only when
 * both its motor kind and its bus kind are admitted, so with no motor box ticked the list is
 * empty.
 */
#include "wizards/drive_select.h"

#include "link/drive_ident.h"

namespace tavrin {

bool BusKindAdmitted(int busKind, const DriveSelectFilter &f) {
  switch (busKind) {
  case -1:
    return f.NoFieldBus;
  case 0:
    return f.RTU;
  case 1:
    return f.CANopen;
  case 2:
    return f.CANMOD;
  case 3:
    // Kind 3 passes with either box ticked, RTU or CANopen.
    return f.RTU || f.CANopen;
  case 4:
    return f.ECAT;
  case 5:
    return f.TCP;
  case 7:
    return f.PNET;
  case 8:
    return f.PLINK;
  default:
    return false;
  }
}

bool MotorKindAdmitted(int motorKind, const DriveSelectFilter &f) {
  switch (motorKind) {
  case 0:
    return f.Stepper;
  case 1:
    return f.BLDC;
  case 2:
    return f.BLAC;
  default:
    return false;
  }
}

std::vector<int> FilterDriveModels(const DriveSelectFilter &f) {
  std::vector<int> rows;
  for (int i = 0, n = DriveModelCount(); i < n; ++i) {
    const Struct_DRIVE_MODEL &m = DriveModelTable[i];
    if (MotorKindAdmitted(m.MotorKind, f) && BusKindAdmitted(m.BusKind, f))
      rows.push_back(i);
  }
  return rows;
}

} // namespace tavrin
