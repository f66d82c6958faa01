#include "app/access_codes.h"

#include <cstdlib>
#include <fstream>

#include "platform/paths.h"

namespace tavrin {

namespace {

std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t'))
    ++b;
  // The carriage return is stripped at the end only; it is what getline leaves of a CRLF line end.
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
    --e;
  return std::string(s.substr(b, e - b));
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

} // namespace

std::string AccessCodesFilePath() {
  if (const char *p = std::getenv("TAVRIN_ACCESS_CONF"); p && *p)
    return p;
  if (const char *x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/')
    return std::string(x) + "/tavrin/access.conf";
  return platform::HomeDir() + "/.config/tavrin/access.conf";
}

bool LoadAccessCodes(const std::string &path, AccessCodes &codes) {
  std::ifstream in(path);
  if (!in)
    return false;
  AccessCodes read = codes;
  std::string line;
  while (std::getline(in, line)) {
    const std::string t = Trim(line);
    if (t.empty() || t[0] == '#')
      continue;
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
      continue;
    const std::string key = Trim(std::string_view(t).substr(0, eq));
    const std::string value = Trim(std::string_view(t).substr(eq + 1));
    if (value.empty())
      continue;
    if (key == "calibration_code")
      read.CalibrationCode = value;
    else if (key == "custom_window_code_1")
      read.CustomWindowCode1 = value;
    else if (key == "custom_window_code_0")
      read.CustomWindowCode0 = value;
    else if (key == "telemetry_reset_password")
      read.TelemetryResetPassword = value;
    else if (key == "resample_password")
      read.ResamplePassword = value;
    else if (key == "factory_defaults_password")
      read.FactoryDefaultsPassword = value;
    else if (key == "maker_web_site")
      read.MakerWebSite = value;
    else if (key == "module_loader_path")
      read.ModuleLoaderPath = value;
    else if (key == "support_mail")
      read.SupportMail = value;
    else if (key == "support_phone")
      read.SupportPhone = value;
    else if (key == "remote_support_program")
      read.RemoteSupportProgram = value;
  }
  if (in.bad())
    return false;
  codes = std::move(read);
  return true;
}

const AccessCodes &GetAccessCodes() {
  static const AccessCodes codes = [] {
    AccessCodes c;
    LoadAccessCodes(AccessCodesFilePath(), c);
    return c;
  }();
  return codes;
}

bool AccessCodeMatches(std::string_view typed, std::string_view code) {
  if (code.empty())
    return false;
  unsigned diff = typed.size() == code.size() ? 0u : 1u;
  // The loop runs over the longer text and pads the shorter with NULs, with no early exit.
  const size_t n = typed.size() > code.size() ? typed.size() : code.size();
  for (size_t i = 0; i < n; ++i) {
    const char a = i < typed.size() ? Upper(typed[i]) : '\0';
    const char b = i < code.size() ? Upper(code[i]) : '\0';
    diff |= static_cast<unsigned char>(a ^ b);
  }
  return diff == 0;
}

} // namespace tavrin
