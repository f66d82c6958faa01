#pragma once
// Access codes and service passwords that typed input is checked against,
// and the maker's web address. They are settings of the program, kept apart
// from the fixed-size settings record: each has a default and can be changed
// in a plain key=value file, by default $XDG_CONFIG_HOME/tavrin/access.conf
// ($HOME/.config/tavrin/access.conf), or the file that $TAVRIN_ACCESS_CONF
// names. Keys: calibration_code, custom_window_code_1, custom_window_code_0,
// telemetry_reset_password, resample_password, factory_defaults_password,
// maker_web_site, module_loader_path, support_mail, support_phone,
// remote_support_program. Lines starting with '#' and unknown keys are ignored; an
// empty value keeps the default (an empty code would match a cancelled box).

#include <string>
#include <string_view>

namespace tavrin {

struct AccessCodes {
  std::string CalibrationCode = "246";            // feedback calibration
  std::string CustomWindowCode1 = "D703";          // labelling panel, variant 1
  std::string CustomWindowCode0 = "Z714";          // labelling panel, variant 0
  std::string TelemetryResetPassword = "PLONK";    // clearing the telemetry counter
  std::string ResamplePassword = "WIMBLOCK";       // telemetry resampling
  std::string FactoryDefaultsPassword = "PLONK";   // module factory defaults
  std::string MakerWebSite = "https://www.example.com/";
  // The ProfiNET interface's firmware loader: an absolute path; empty means
  // "Morvask" beside the program.
  std::string ModuleLoaderPath;
  std::string SupportMail = "support@example.com";  // remote-support requests
  std::string SupportPhone = "+00 000 000 000";
  // The remote-support program; a name without a folder is looked for
  // beside the program's own file.
  std::string RemoteSupportProgram = "Vorn_Holvast";
};

// The file the settings are read from.
std::string AccessCodesFilePath();
// Reads `path` over `codes`; false when the file cannot be read (codes then
// keep what they held). Values are never logged.
bool LoadAccessCodes(const std::string &path, AccessCodes &codes);
// The settings in force: the defaults overlaid with the file, read once.
const AccessCodes &GetAccessCodes();

// True when the typed text, upper-cased, equals the code (also upper-cased).
// An empty code never matches. The comparison time does not depend on where
// the texts differ.
bool AccessCodeMatches(std::string_view typed, std::string_view code);

} // namespace tavrin
