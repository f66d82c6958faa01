#pragma once
// The program's own version as the build gives it, and the main window's
// caption built from it.

#include <string>

namespace tavrin {

// "a.b.c" and "d" of the four-number file version "a.b.c.d".
extern std::string ProgramVersion;
extern std::string ProgramBuild;

// The four-number version of this build: project version and build number.
std::string BuildFileVersion();
// True when the build is marked experimental.
bool BuildIsExperimental();

// Splits a file version at its last point into ProgramVersion and
// ProgramBuild. A text without a point is all version and no build.
void SetProgramVersion(const std::string &fileVersion);

// "Tavrin - Release <version>  (Build: <build>)", with "Tavrin Experimental"
// in front for an experimental build; just "Tavrin" when no version is known.
std::string MainWindowCaption(bool experimental);

} // namespace tavrin
