// The main window's caption from the program's four-number version.

#include <gtest/gtest.h>

#include "app/program_version.h"

namespace tavrin {
namespace {

// Splits a dotted version at its last dot into version and build, stores both, then checks the
// window caption made from them and the experimental flag.
TEST(ProgramVersion, CaptionFromTheFileVersion) {
  struct Case {
    const char *fileVersion;
    bool experimental;
    const char *version, *build, *caption;
  };
  for (const Case &c : {
           Case{"2.4.1.17", false, "2.4.1", "17", "Tavrin - Release 2.4.1  (Build: 17)"},
           Case{"2.4.1.17", true, "2.4.1", "17",
                "Tavrin Experimental - Release 2.4.1  (Build: 17)"},
           Case{"3.10.0.0", false, "3.10.0", "0", "Tavrin - Release 3.10.0  (Build: 0)"},
           Case{"", false, "", "", "Tavrin"}, // no version known
       }) {
    // Sets ProgramVersion and ProgramBuild, which the caption call below takes no arguments for,
    // so it must come first; the next case overwrites both.
    SetProgramVersion(c.fileVersion);
    EXPECT_EQ(ProgramVersion, c.version) << c.fileVersion;
    EXPECT_EQ(ProgramBuild, c.build) << c.fileVersion;
    EXPECT_EQ(MainWindowCaption(c.experimental), c.caption) << c.fileVersion;
  }
}

} // namespace
} // namespace tavrin
