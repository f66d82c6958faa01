// The ProfiNET and Powerlink interfaces through the drive: the read against
// the simulated drive, the factory MAC rule, the checks of typed addresses
// and what starts the loader.
#include "link/drv_obj.h"
#include "service/fieldbus_interface.h"
#include "sim/module_model.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace tavrin {
namespace {

TEST(FieldbusInterface, ReadThroughTheDrive) {
  test::SimLink link;
  sim::InstallFieldbusInterface(link.drive);
  ASSERT_TRUE(link.Open(1));
  const InterfaceView v = ReadInterface(1);
  EXPECT_EQ(v.Message, "");
  EXPECT_EQ(*v.Firmware, "V01 r03");
  EXPECT_EQ(*v.ProductCode, "0A2C");
  EXPECT_EQ(*v.Ip, (std::array<std::string, 4>{"192", "168", "0", "7"}));
  EXPECT_EQ(*v.Mac, (std::array<std::string, 6>{"11", "22", "55", "66", "33", "44"}));
  EXPECT_EQ(*v.Status, "0001");
  EXPECT_EQ(*v.UpdateTime, "1000");

  link.drive.InjectFault(test::Refusal(-1, 0, -1));
  const InterfaceView failed = ReadInterface(1);
  EXPECT_EQ(failed.Message, "Unable to read data!");
  EXPECT_FALSE(failed.Firmware.has_value());
}

TEST(FieldbusInterface, FactoryMacAndTheWritesItMakes) {
  test::SimLink link;
  sim::InstallFieldbusInterface(link.drive);
  ASSERT_TRUE(link.Open(1));
  const std::array<uint8_t, 6> mac = FactoryMac(0x00123456);
  EXPECT_EQ(mac, (std::array<uint8_t, 6>{0x08, 0x01, 0x06, 0x48, 0xD1, 0x58}));
  EXPECT_TRUE(MacMatchesSerial(mac, 0x00123456));
  EXPECT_TRUE(MacMatchesSerial(FactoryMac(0xFFC00001), 0xFFC00001)) << "high bits shifted out";
  ASSERT_TRUE(StoreInterfaceIp(1, kFactoryIp));
  int written = 0;
  ASSERT_TRUE(StoreInterfaceMac(1, mac, &written));
  EXPECT_EQ(written, 3);
  EXPECT_EQ(link.drive.Objects().Regs(0x40D2, 5),
            (std::vector<uint16_t>{0xD158, 0x0648, 0x0801, 0x5A00, 0x00FD}));

  link.drive.InjectFault([] {
    sim::Fault f = test::Refusal(-1);
    f.firstReg = 0x40D3;
    return f;
  }());
  EXPECT_FALSE(StoreInterfaceMac(1, mac, &written));
  EXPECT_EQ(written, 1);
  EXPECT_EQ(PartialFactoryText(kFactoryIp, written),
            "Unable to store new MAC Address!\nThe IP address 90.0.0.253 was stored; of the MAC "
            "address bytes 1 and 0 only were stored.");
}

TEST(FieldbusInterface, TypedAddressesAreCheckedBeforeAnyWrite) {
  struct Ip {
    std::array<std::string, 4> octets;
    std::optional<uint32_t> value;
  } ips[] = {
      {{"90", "0", "0", "253"}, 0x5A0000FD}, {{"255", "255", "255", "255"}, 0xFFFFFFFF},
      {{"256", "0", "0", "1"}, std::nullopt}, {{"", "0", "0", "1"}, std::nullopt},
      {{"--", "0", "0", "1"}, std::nullopt}, {{"1", "-1", "0", "1"}, std::nullopt},
  };
  for (const Ip &c : ips)
    EXPECT_EQ(ParseIpOctets(c.octets), c.value) << c.octets[0];
  EXPECT_TRUE(ParseMacBytes({"08", "01", "06", "48", "d1", "5"}).has_value());
  EXPECT_FALSE(ParseMacBytes({"08", "01", "06", "48", "G1", "58"}).has_value());
  EXPECT_FALSE(ParseMacBytes({"08", "01", "06", "48", "", "58"}).has_value());
  EXPECT_FALSE(ParseMacBytes({"08", "01", "06", "48", "100", "58"}).has_value());
  EXPECT_EQ(PowerlinkAdminUrl(0xC0A80007), "http://192.168.0.7/netx/Admin.html");
}

TEST(FieldbusInterface, LoaderArgumentList) {
  test::TempDir dir;
  const std::string loader = dir / "Morvask";
  std::ofstream(loader) << "#!/bin/sh\n";
  ::chmod(loader.c_str(), 0755);
  const std::string file = dir / "PFX \"odd\" name.bin"; // blanks and quotes stay in one argument
  std::ofstream(file) << "x";

  LoaderLaunch l = BuildLoaderLaunch(loader, file, kFactoryIp);
  EXPECT_EQ(l.Error, "");
  EXPECT_EQ(l.Program, loader);
  EXPECT_EQ(l.Arguments, (std::vector<std::string>{file, "90.0.0.253", "999"}));

  EXPECT_NE(BuildLoaderLaunch("Morvask", file, kFactoryIp).Error, "") << "no bare names";
  EXPECT_NE(BuildLoaderLaunch(dir / "missing", file, kFactoryIp).Error, "");
  EXPECT_NE(BuildLoaderLaunch(loader, dir / "none.bin", kFactoryIp).Error, "");
  ::chmod(loader.c_str(), 0644);
  EXPECT_NE(BuildLoaderLaunch(loader, file, kFactoryIp).Error, "") << "not executable";
}

} // namespace
} // namespace tavrin
