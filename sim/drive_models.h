#pragma once
// The simulated drive's behaviour models, installed together: what
// tavrin-sim and the test fixtures use for a drive that behaves like one.

#include "sim/sim_drive.h"

namespace tavrin::sim {

class Cia402Model;
class FeedbackModel;
class FlashModel;
class IoModel;
class MotionModel;
class PlcModel;
class ScopeModel;
class SignalCaptureModel;
class WiringModel;
class TelemetryModel;

// The models installed on one drive (kept by the drive; these are views).
struct DriveModels {
  std::shared_ptr<Cia402Model> cia402;
  std::shared_ptr<IoModel> io;
  std::shared_ptr<MotionModel> motion;
  std::shared_ptr<ScopeModel> scope;
  std::shared_ptr<FeedbackModel> feedback;
  std::shared_ptr<SignalCaptureModel> signal;
  std::shared_ptr<FlashModel> flash;
  std::shared_ptr<PlcModel> plc;
  std::shared_ptr<WiringModel> wiring;
  std::shared_ptr<TelemetryModel> telemetry;
};

// Adds every behaviour model to `drive`. Installing adds no journal entry and
// changes no value that the models do not own (the CiA 402 model puts its
// initial state into the status word's state bits, the telemetry model fills
// the telemetry domains and the absolute encoder's objects).
DriveModels InstallDriveModels(SimDrive &drive);

} // namespace tavrin::sim
