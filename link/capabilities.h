#pragma once
// Capability flags derived from the chosen drive model and configuration.
// The main window sets them at connect and when the configuration changes;
// the drive link reads them.

#include <atomic>

namespace tavrin {

// The selected configuration runs a drive-side user application.
extern std::atomic<bool> PlcApplication;

} // namespace tavrin
