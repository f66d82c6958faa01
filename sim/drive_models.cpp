#include "sim/drive_models.h"

#include "sim/cia402_model.h"
#include "sim/feedback_model.h"
#include "sim/flash_model.h"
#include "sim/io_model.h"
#include "sim/motion_model.h"
#include "sim/plc_model.h"
#include "sim/scope_model.h"
#include "sim/signal_capture_model.h"
#include "sim/wiring_model.h"
#include "sim/telemetry_model.h"

namespace tavrin::sim {

DriveModels InstallDriveModels(SimDrive &drive) {
  DriveModels models;
  models.cia402 = std::make_shared<Cia402Model>(drive);
  drive.AddBehaviour(models.cia402);
  models.io = std::make_shared<IoModel>(drive);
  drive.AddBehaviour(models.io);
  models.motion = std::make_shared<MotionModel>(drive);
  drive.AddBehaviour(models.motion);
  drive.AddBehaviour(models.scope = std::make_shared<ScopeModel>(drive));
  drive.AddBehaviour(models.feedback = std::make_shared<FeedbackModel>());
  drive.AddBehaviour(models.signal = std::make_shared<SignalCaptureModel>(drive));
  drive.AddBehaviour(models.flash = std::make_shared<FlashModel>());
  drive.AddBehaviour(models.plc = std::make_shared<PlcModel>());
  drive.AddBehaviour(models.wiring = std::make_shared<WiringModel>(models.motion));
  drive.AddBehaviour(models.telemetry = std::make_shared<TelemetryModel>(drive));
  return models;
}

} // namespace tavrin::sim
