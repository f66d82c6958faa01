/*
 * Checks how the service codes get their values, where their file is looked for and how typed text
 * is matched against them. A new AccessCodes holds the defaults, and LoadAccessCodes then
 * overwrites entries of that same object. The first test therefore depends on its order: defaults,
 * missing file, real file.
 */
#include "app/access_codes.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

TEST(AccessCodes, DefaultsAndFileOverrides) {
  test::TempDir dir;
  AccessCodes codes;
  EXPECT_EQ(codes.CustomWindowCode1, "D703");
  EXPECT_EQ(codes.CustomWindowCode0, "Z714");
  EXPECT_EQ(codes.TelemetryResetPassword, "PLONK");
  EXPECT_EQ(codes.ResamplePassword, "WIMBLOCK");
  EXPECT_EQ(codes.FactoryDefaultsPassword, "PLONK");

  EXPECT_FALSE(LoadAccessCodes(dir / "missing.conf", codes));
  EXPECT_EQ(codes.CalibrationCode, AccessCodes().CalibrationCode);

  // The text mixes LF and CRLF ends, and spaces and none around the equals sign; the calibration
  // value must come out as 917 without blank or carriage return.
  std::ofstream(dir / "access.conf") << "# service codes\n"
                                        "calibration_code = 917\r\n"
                                        "resample_password=Secret\n"
                                        "factory_defaults_password =\n"
                                        "no equals sign here\n"
                                        "unknown_key=1\n";
  ASSERT_TRUE(LoadAccessCodes(dir / "access.conf", codes));
  EXPECT_EQ(codes.CalibrationCode, "917");
  EXPECT_EQ(codes.ResamplePassword, "Secret");
  // An empty value would let a cancelled box (empty text) pass: kept.
  EXPECT_EQ(codes.FactoryDefaultsPassword, "PLONK");
}

TEST(AccessCodes, FileLocation) {
  {
    test::ScopedEnv conf("TAVRIN_ACCESS_CONF", "/some/where.conf");
    EXPECT_EQ(AccessCodesFilePath(), "/some/where.conf");
  }
  // An empty variable counts as unset, so the lookup goes on to XDG_CONFIG_HOME.
  test::ScopedEnv conf("TAVRIN_ACCESS_CONF", "");
  test::ScopedEnv xdg("XDG_CONFIG_HOME", "/cfg");
  EXPECT_EQ(AccessCodesFilePath(), "/cfg/tavrin/access.conf");
}

TEST(AccessCodes, TypedTextIsComparedUpperCased) {
  EXPECT_TRUE(AccessCodeMatches("d703", "D703"));
  EXPECT_TRUE(AccessCodeMatches("WimBlock", "WIMBLOCK"));
  // The stored code is upper-cased too.
  EXPECT_TRUE(AccessCodeMatches("SECRET", "Secret"));
  EXPECT_FALSE(AccessCodeMatches("D70", "D703"));
  EXPECT_FALSE(AccessCodeMatches("D7030", "D703"));
  EXPECT_FALSE(AccessCodeMatches("Z714", "D703"));
  EXPECT_FALSE(AccessCodeMatches("", ""));
  // Five characters with a NUL at the end: the whole length counts.
  EXPECT_FALSE(AccessCodeMatches(std::string("D703\0", 5), "D703"));
}

} // namespace
} // namespace tavrin
