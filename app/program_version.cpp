/*
 * Builds the version texts: the file version is split into two globals and the caption is put
 * together from them, so the caption shows a version only after SetProgramVersion has run.
 */
#include "app/program_version.h"

#include "app/version.h"

namespace tavrin {

std::string ProgramVersion;
std::string ProgramBuild;

std::string BuildFileVersion() {
  return std::string(TAVRIN_VERSION_TEXT) + "." + TAVRIN_BUILD_NUMBER;
}

bool BuildIsExperimental() { return TAVRIN_EXPERIMENTAL != 0; }

void SetProgramVersion(const std::string &fileVersion) {
  const auto dot = fileVersion.rfind('.');
  if (dot == std::string::npos) {
    ProgramVersion = fileVersion;
    ProgramBuild.clear();
    return;
  }
  ProgramVersion = fileVersion.substr(0, dot);
  ProgramBuild = fileVersion.substr(dot + 1);
}

std::string MainWindowCaption(bool experimental) {
  if (ProgramVersion.empty())
    return "Tavrin";
  return std::string(experimental ? "Tavrin Experimental" : "Tavrin") + " - Release " +
         ProgramVersion + "  (Build: " + ProgramBuild + ")";
}

} // namespace tavrin
