#pragma once
// Drive operations in progress on the calling thread.
//
// A drive operation is anything that takes more than one transaction and
// must not have other traffic of the same thread put between its steps: an
// object access (over Modbus an object without a register is three
// transactions through the tunnel), a command sequence with pauses, a
// parameter transfer. Handlers that process window messages between steps
// keep the window alive, and a timer tick run from there would otherwise
// slip its own reads in between; the 500 ms poll therefore does nothing
// while an operation is in progress on its thread.
//
//   { DriveOperation op; ...steps... }   // nests freely
//   if (DriveOperation::Active()) return; // in the poll

namespace tavrin {

class DriveOperation {
public:
  DriveOperation();
  ~DriveOperation();
  DriveOperation(const DriveOperation &) = delete;
  DriveOperation &operator=(const DriveOperation &) = delete;

  // True while an operation is in progress on the calling thread.
  static bool Active();
};

} // namespace tavrin
