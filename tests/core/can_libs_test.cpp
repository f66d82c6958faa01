// Loading the CAN adapter libraries: the stand-ins of tests/canstubs play the
// vendor libraries, TAVRIN_CAN_LIB_PATH points the loader at one of their
// folders.
#include "link/can_libs.h"
#include "tests/support/can_bus_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <dlfcn.h>
#include <unistd.h>

namespace tavrin {
namespace {

using test::CanBusTest;

// Every member of a table of entry points is set.
template <typename T> bool AllResolved(const T &table) {
  static_assert(sizeof(T) % sizeof(void *) == 0);
  void *slots[sizeof(T) / sizeof(void *)];
  std::memcpy(slots, &table, sizeof table);
  for (void *p : slots)
    if (!p)
      return false;
  return true;
}

using CanLibsTest = CanBusTest;

TEST_F(CanLibsTest, PcanBasicLoadsAllEntryPointsAndReportsItsVersion) {
  PCANBasicClass &pcan = PcanBasic();
  EXPECT_TRUE(pcan.Loaded());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(&PcanBasic(), &pcan) << "one wrapper for the run";

  StartBoard(CanBoardPcanUsb);
  EXPECT_EQ(CanApi, CanApiPcan);
  EXPECT_EQ(CanApiVersion(CanVersionPcan), "4.9.0.42");
}

TEST_F(CanLibsTest, UsbCanLoadsAllEntryPointsAndNamesItsFile) {
  ASSERT_EQ(LoadControlCan(), 0);
  EXPECT_TRUE(UsbCanLib.loaded);
  struct {
    void *fn[14]; // the 14 entry points, from VCI_OpenDevice on
  } entries;
  std::memcpy(&entries, &UsbCanLib.VCI_OpenDevice, sizeof entries);
  EXPECT_TRUE(AllResolved(entries));
  EXPECT_EQ(CanApiVersion(CanVersionUsbCan), "libcontrolcan.so");

  void *handle = UsbCanLib.handle;
  EXPECT_EQ(LoadControlCan(), 0);
  EXPECT_EQ(UsbCanLib.handle, handle) << "a second load finds it loaded";
}

TEST_F(CanLibsTest, IxxatVersion2IsTakenWhenPresent) {
  ASSERT_EQ(LoadVci2(), 0);
  EXPECT_TRUE(VciLib.loaded);
  EXPECT_EQ(VciLib.version, 2);
  EXPECT_TRUE(AllResolved(VciLib.v2));
  EXPECT_EQ(VciLib.nplHandle, nullptr) << "version 3 is not opened";

  // The stand-in has no board: the start fails cleanly, on version 2.
  Config.CanBoard = CanBoardUsb2Can;
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_EQ(CanApi, CanApiVci2);
  EXPECT_FALSE(CanInterfaceOpen());
}

TEST_F(CanLibsTest, IxxatFallsBackToVersion3AndKeepsThatChoice) {
  UseLibraries("vci3");
  ASSERT_EQ(LoadVci2(), 0);
  EXPECT_TRUE(VciLib.loaded);
  EXPECT_EQ(VciLib.version, 3);
  EXPECT_TRUE(AllResolved(VciLib.v3));
  EXPECT_EQ(CanApiVersion(CanVersionVci3), "3.5");

  UseLibraries("full"); // version 2 would now be found
  ASSERT_EQ(LoadVci2(), 0);
  EXPECT_EQ(VciLib.version, 3);

  // The stand-in has no device: the start fails cleanly, on version 3.
  Config.CanBoard = CanBoardTinCan;
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_EQ(CanApi, CanApiVci3);
  EXPECT_FALSE(CanInterfaceOpen());
}

TEST_F(CanLibsTest, IxxatSelectionBoardNeedsVersion3) {
  Config.CanBoard = CanBoardVci3Selection;
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_EQ(CanApi, CanApiVci2);
  EXPECT_FALSE(CanInterfaceOpen());
}

TEST_F(CanLibsTest, MissingLibrariesFailTheStart) {
  UseLibraries(""); // an empty folder

  EXPECT_NE(LoadControlCan(), 0);
  EXPECT_FALSE(UsbCanLib.loaded);
  EXPECT_NE(LoadVci2(), 0);
  EXPECT_FALSE(VciLib.loaded);

  Config.CanBoard = CanBoardPcanUsb;
  EXPECT_TRUE(OpenCanLink());
  EXPECT_FALSE(CanInterfaceOpen());
  EXPECT_FALSE(PcanBasic().Loaded());
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Error!", "Error: \"Unable to find the DLL PCANBasic.dll!\""},
      {"System Message", "Error Opening CAN Interface!"},
  };
  EXPECT_EQ(messages, expected);

  // Nothing is retried: the wrapper stays as it was made.
  messages.clear();
  UseLibraries("full");
  EXPECT_EQ(StartCANInterface(), 1);
  EXPECT_TRUE(messages.empty());
}

TEST_F(CanLibsTest, MissingRequiredEntryPointFailsTheLoad) {
  UseLibraries("broken");

  PCANBasicClass &pcan = PcanBasic();
  EXPECT_FALSE(pcan.Loaded());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].first, "Error!");
  EXPECT_EQ(messages[0].second, "Error: \"DLL functions could not be loaded!\"");
  canabi::PcanMsg msg{};
  EXPECT_EQ(pcan.Initialize(canabi::PcanUsbBus1, 0x001C), canabi::PcanNotLoaded);
  EXPECT_EQ(pcan.Write(canabi::PcanUsbBus1, &msg), canabi::PcanNotLoaded);

  // VCI 2 found but incomplete: no fall-back to version 3, nothing loaded.
  EXPECT_NE(LoadVci2(), 0);
  EXPECT_FALSE(VciLib.loaded);
  EXPECT_EQ(VciLib.handle, nullptr);

  // The USB-CAN library lacks VCI_Receive, which the link calls.
  EXPECT_NE(LoadControlCan(), 0);

  Config.CanBoard = CanBoardUsbCan;
  EXPECT_EQ(StartCANInterface(), 1);
}

TEST_F(CanLibsTest, Version3GroupWithMissingEntryPointFailsAndReleasesTheLibrary) {
  UseLibraries("vci3-broken");
  EXPECT_NE(LoadVci2(), 0);
  EXPECT_FALSE(VciLib.loaded);
  EXPECT_EQ(VciLib.nplHandle, nullptr);
  EXPECT_EQ(VciLib.nplOpenCount, 0);
  EXPECT_EQ(VciNplLoadCanControlFuncs(), canabi::Vci3NotLoaded);
}

TEST_F(CanLibsTest, RelativeSearchFolderIsNotUsed) {
  // A library that an earlier test of this process loaded may stay resident
  // (dlclose need not unload it); the loader's search by name then finds it
  // by its soname, whatever the folder. ctest runs each test alone.
  if (void *resident = dlopen("libpcanbasic.so", RTLD_NOLOAD | RTLD_LAZY)) {
    dlclose(resident);
    GTEST_SKIP() << "the stand-in library is still resident in this process";
  }
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(TAVRIN_CANSTUBS_DIR), 0);
  test::ScopedEnv relative(CanLibPathEnv, "full");
  const bool loaded = PcanBasic().Loaded();
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_FALSE(loaded);
}

} // namespace
} // namespace tavrin
