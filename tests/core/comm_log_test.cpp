// The communication session without a drive: the log file's bytes, the
// refusal of unusable settings and the local address list.
#include "link/can_libs.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"
#include "tests/support/sim_link.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace tavrin {
namespace {

// Binary mode keeps the carriage returns that the log tests compare. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Runs the session against a temporary home folder, so the log lands there. The folder is declared
// before the two environment overrides because they take their paths from it.
class CommSessionTest : public ::testing::Test {
protected:
  void SetUp() override {
    saved_ = Config;
    Config = Struct_CONFIG{};
    DefaultSettings();
    SetCommMessageSink([this](const std::string &text, const std::string &caption) {
      messages_.push_back(caption + ": " + text);
    });
    // The counters are global, and the error count is printed in the log's footer, so they start
    // from zero.
    CommErrCount = 0;
    CommTxCount = 0;
  }
  void TearDown() override {
    // Closes a link or log that the test left open, while the test's own settings are still in
    // Config.
    CloseCommunication(true);
    // The sink captured this fixture, so it must go before the fixture is destroyed.
    SetCommMessageSink(nullptr);
    Config = saved_;
  }

  test::TempDir tmp_;
  test::ScopedEnv home_{"HOME", tmp_.path()};
  test::ScopedEnv xdg_{"XDG_CONFIG_HOME", tmp_ / "config"};
  std::vector<std::string> messages_;
  Struct_CONFIG saved_{};
};

// The log is opened before the port, so a port failure leaves it open with its header already
// written.
TEST_F(CommSessionTest, LogHasHeaderAndFooterInTextModeEvenWhenThePortFails) {
  Config.CommLog = 1;
  Config.Interface = 1;
  Config.ComPort = 250; // no such port
  EXPECT_TRUE(OpenCommunication());
  EXPECT_EQ(messages_, std::vector<std::string>{"System Message: Error Opening COM Port!"});
  EXPECT_TRUE(CommLogOpen.load());
  EXPECT_EQ(CommLogPath(), tmp_.path() + "/Documents/TAVRIN_COMM_LOG.TXT");
  EXPECT_NE(CommLogFile, nullptr);

  // A close without the log keeps it open and writes no footer.
  EXPECT_FALSE(CloseCommunication(false));
  EXPECT_TRUE(CommLogOpen.load());
  // Changed after the open: the footer must show the count as it stands at the close.
  CommErrCount = 7;
  EXPECT_FALSE(CloseCommunication(true));
  EXPECT_FALSE(CommLogOpen.load());
  EXPECT_EQ(CommLogFile, nullptr);
  // Text mode turns each line feed into a carriage return and a line feed. A written CR LF
  // therefore ends up in the file as CR CR LF.
  EXPECT_EQ(ReadAll(CommLogPath()),
            "-- Tavrin COMMUNICATION LOG FILE --\r\r\n\r\n"
            "\r\n-------------------------------------------\r\n\r\n"
            " Total Communication Errors Detected: 7 \r\r\n\r\n"
            "-- Tavrin COMMUNICATION LOG FILE END --\r\r\n");
}

TEST_F(CommSessionTest, NoLogFileWhenSwitchedOffAndReopenTruncates) {
  Config.CommLog = 0;
  Config.Interface = 1;
  Config.ComPort = 250;
  OpenCommunication();
  EXPECT_FALSE(std::filesystem::exists(CommLogPath()));

  // An output stream does not create folders, and with the log switched off the open above left no
  // log file, so the folder is made here.
  std::filesystem::create_directories(tmp_ / "Documents");
  { std::ofstream(CommLogPath()) << "old contents that must go"; }
  Config.CommLog = 1;
  OpenCommunication();
  CommLogWrite("a\nb");
  CloseCommunication(true);
  const std::string log = ReadAll(CommLogPath());
  EXPECT_EQ(log.find("old contents"), std::string::npos);
  // The match runs from the end of the header to the dashes of the footer, so it also proves that
  // nothing else was written between them. The line feed inside the text has become CR LF.
  EXPECT_NE(log.find("--\r\r\n\r\na\r\nb\r\n---"), std::string::npos);
}

TEST_F(CommSessionTest, UnwritableDocumentsFolderStillOpensTheLink) {
  // A file where the folder should be: the log cannot be created.
  { std::ofstream(tmp_ / "Documents") << "x"; }
  Config.CommLog = 1;
  Config.Interface = 1;
  Config.ComPort = 250;
  // This failure comes from the port, not from the log: the second message shows that the open
  // went on after the log error.
  EXPECT_TRUE(OpenCommunication());
  EXPECT_FALSE(CommLogOpen.load());
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[0], "System Message: Error Opening Log File!");
  EXPECT_EQ(messages_[1], "System Message: Error Opening COM Port!");
}

// Baud indexes -1 and 7 are refused for interfaces 0 and 1, and node ids 0 and 128 for the other
// interfaces that use them. The row {2, 99, 5} shows that interface 2 ignores the baud index: it
// gets as far as connecting and fails there, which is reported as ComPort.
TEST_F(CommSessionTest, SettingsOutsideTheirRangeAreRefusedBeforeAnythingIsOpened) {
  struct Case {
    int iface, baud, node;
    CommOpenResult result;
  };
  const Case cases[] = {
      {1, 7, 1, CommOpenResult::InvalidBaudIndex},  {1, -1, 1, CommOpenResult::InvalidBaudIndex},
      {0, 7, 1, CommOpenResult::InvalidBaudIndex},  {1, 4, 0, CommOpenResult::InvalidNodeId},
      {1, 4, 128, CommOpenResult::InvalidNodeId},   {2, 4, 0, CommOpenResult::InvalidNodeId},
      {3, 4, 128, CommOpenResult::InvalidNodeId},   {2, 99, 5, CommOpenResult::ComPort},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.iface << " " << c.baud << " " << c.node);
    Config.Interface = c.iface;
    Config.BaudIndex = c.baud;
    Config.NodeId = c.node;
    SetFieldText(Config.IpAddress, "127.0.0.1");
    Config.TcpPort = 1; // nothing listens there
    Config.ComPort = 250;
    // Cleared for each case, so the count below shows that one refusal gives exactly one message.
    messages_.clear();
    EXPECT_TRUE(OpenCommunication());
    EXPECT_EQ(LastCommOpenResult(), c.result);
    EXPECT_FALSE(SerialOpen.load());
    EXPECT_EQ(messages_.size(), 1u);
  }
  // The service interface ignores the node id of the settings.
  Config.Interface = 0;
  // With a valid baud index, a ComPort result means that node id 0 passed the range checks and
  // only the missing port stopped the open.
  Config.BaudIndex = 4;
  Config.NodeId = 0;
  EXPECT_TRUE(OpenCommunication());
  EXPECT_EQ(LastCommOpenResult(), CommOpenResult::ComPort);
}

// A pseudo-terminal plays the port. Config.ComPort counts from 0 and ProbeComPort from 1, so 255
// and 256 name the same port here.
TEST_F(CommSessionTest, TheLastPortCom256OpensAndProbes) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  // The slave side can be opened only after both of these calls have succeeded on the master.
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  test::ScopedEnv last("TAVRIN_SERIAL_PORT_255", ptsname(master));
  Config.Interface = 0;
  Config.ComPort = 255; // COM256
  EXPECT_FALSE(OpenCommunication());
  EXPECT_TRUE(SerialOpen.load());
  bool inUse = false;
  EXPECT_TRUE(ProbeComPort(256, &inUse));
  EXPECT_TRUE(inUse); // this program's own open link
  EXPECT_FALSE(CloseCommunication(false));
  EXPECT_TRUE(ProbeComPort(256, &inUse));
  EXPECT_FALSE(inUse);
  for (int n : {0, 257}) {
    // Preset to true, so the check below proves that a refused number still writes false.
    inUse = true;
    EXPECT_FALSE(ProbeComPort(n, &inUse)) << n;
    EXPECT_FALSE(inUse);
  }
  // One past the last index, so the connect must report failure.
  Config.ComPort = 256;
  EXPECT_EQ(ConnectPort(), 1);
  close(master);
}

TEST_F(CommSessionTest, CanBranchReportsItsOpenFailure) {
  // This sink receives the caption first, the other way round from the fixture's sink; both store
  // the same "caption: text" form.
  SetCanMessageSink([this](const std::string &caption, const std::string &text) {
    messages_.push_back(caption + ": " + text);
  });
  Config.Interface = 3;
  Config.NodeId = 1;
  Config.CanBoard = 99; // no such adapter
  EXPECT_TRUE(OpenCommunication());
  // TearDown clears only the other sink, and this one also captured the fixture, so it is removed
  // here.
  SetCanMessageSink(nullptr);
  EXPECT_EQ(LastCommOpenResult(), CommOpenResult::CanInterface);
  EXPECT_EQ(messages_, std::vector<std::string>{"System Message: Error Opening CAN Interface!"});
  EXPECT_FALSE(CanOpen.load());
  EXPECT_FALSE(CloseCommunication(false));
}

// "01 03 ... " with the frame's CRC appended.
std::string HexWithCrc(std::vector<uint8_t> frame) {
  // The CRC covers the frame before it is extended. Its low byte goes first, as Modbus RTU sends
  // it: a CRC of 0xABCD is appended as CD AB.
  const uint16_t crc = ModbusCrc16(frame.data(), static_cast<int>(frame.size()));
  frame.push_back(static_cast<uint8_t>(crc));
  frame.push_back(static_cast<uint8_t>(crc >> 8));
  std::string s;
  char hex[4];
  for (uint8_t b : frame) {
    std::snprintf(hex, sizeof hex, "%02X ", b);
    s += hex;
  }
  return s;
}

// Compares the whole log of five transactions. The registers at 0x5910 and 0x5911 are masked in
// requests and replies, while the callers still get the real values.
TEST(CommLogTransactionsTest, RtuTransactionsAreLoggedWithTheirBytesAndSecretsMasked) {
  test::TempDir tmp;
  test::ScopedEnv home("HOME", tmp.path());
  test::ScopedEnv xdg("XDG_CONFIG_HOME", tmp / "config");
  std::string log;
  {
    test::SimLink link;
    // Must be set before the link is opened, because the log file is created during the open.
    Config.CommLog = 1;
    ASSERT_TRUE(link.Open(1));
    link.drive.Objects().SetReg(0x1011, 0x0102);
    ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
    sim::Fault f;
    // One request gets no answer. The read still succeeds through a retry, so the log shows the
    // request twice and the footer counts one error.
    f.kind = sim::Fault::Silence;
    link.drive.InjectFault(f);
    ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
    const uint32_t password = 0x1A2B3C4D;
    ASSERT_EQ(WriteNWords(1, 0x5910, 2, &password), 0);
    // The same low word that the register already holds, so the read of both words below still
    // returns the full value.
    const uint16_t low = 0x3C4D;
    ASSERT_EQ(WriteOneWord(1, 0x5911, &low), 0);
    ASSERT_EQ(ReadNWords(1, 0x5910, 2), 0);
    EXPECT_EQ(static_cast<uint32_t>(LastReadValue), password);
    CloseCommunication(true);
    log = ReadAll(CommLogPath());
  }
  // The time stamps differ from run to run, so each bracketed field of seven digits or blanks is
  // replaced by a fixed mark.
  log = std::regex_replace(log, std::regex("\\[[ 0-9]{7}\\]"), "[T]");
  const std::string read = "\r\nRead N Words (03): Id: 1 Reg: 1011 Words: 1\r\n";
  const std::string tx = "[T] TX: " + HexWithCrc({1, 3, 0x10, 0x11, 0, 1}) + "\r\r\n";
  const std::string rx = "[T] RX: " + HexWithCrc({1, 3, 2, 1, 2}) + "\r\r\n";
  // The masked bytes include the CRC: the first write hides four data bytes and two CRC bytes. Its
  // reply carries no data and is shown in full, while the reply to the single write echoes the
  // value and is masked as well.
  const std::string expected =
      "-- Tavrin COMMUNICATION LOG FILE --\r\r\n\r\n" + read + tx + rx + read + tx +
      "[T]!RX: !!NO RESPONSE!!\r\r\n[T] Error on RX...Retrying..\r\n" + tx + rx +
      "\r\nWrite N Words (16): Id: 1 Reg: 5910 Words: 2\r\n"
      "[T] TX: 01 10 59 10 00 02 04 ** ** ** ** ** ** \r\r\n"
      "[T] RX: " + HexWithCrc({1, 0x10, 0x59, 0x10, 0, 2}) + "\r\r\n"
      "\r\nWrite One Word (06): Id: 1 Reg: 5911\r\n"
      "[T] TX: 01 06 59 11 ** ** ** ** \r\r\n"
      "[T] RX: 01 06 59 11 ** ** ** ** \r\r\n"
      "\r\nRead N Words (03): Id: 1 Reg: 5910 Words: 2\r\n"
      "[T] TX: " + HexWithCrc({1, 3, 0x59, 0x10, 0, 2}) + "\r\r\n"
      "[T] RX: 01 03 04 ** ** ** ** ** ** \r\r\n"
      "\r\n-------------------------------------------\r\n\r\n"
      " Total Communication Errors Detected: 1 \r\r\n\r\n"
      "-- Tavrin COMMUNICATION LOG FILE END --\r\r\n";
  EXPECT_EQ(log, expected);
}

TEST(CommLogTransactionsTest, TcpTrafficIsNotLogged) {
  test::TempDir tmp;
  test::ScopedEnv home("HOME", tmp.path());
  test::ScopedEnv xdg("XDG_CONFIG_HOME", tmp / "config");
  test::SimLink link;
  Config.CommLog = 1;
  ASSERT_TRUE(link.Open(2));
  ASSERT_EQ(ReadNWords(1, 0x1011, 1), 0);
  CloseCommunication(true);
  const std::string log = ReadAll(CommLogPath());
  EXPECT_EQ(log.find("Read N Words"), std::string::npos);
  // Finding the footer proves that the log was written, so the missing transaction above is not
  // just the result of an empty file.
  EXPECT_NE(log.find("LOG FILE END"), std::string::npos);
}

TEST(LocalAddressesTest, ListsNonLoopbackIpv4AddressesInBothForms) {
  LocalAddresses = LocalAddressList{};
  GetLocalAddresses();
  EXPECT_FALSE(LocalAddresses.HostName.empty());
  // Stops the test here if the count is too large, because the loop uses it to index the arrays.
  ASSERT_LE(LocalAddresses.Count, kMaxLocalAddresses);
  for (int i = 0; i < LocalAddresses.Count; ++i) {
    in_addr a{};
    // Assigned without conversion, so Value must hold the address in network byte order for the
    // text to match.
    a.s_addr = LocalAddresses.Value[i];
    EXPECT_EQ(inet_ntoa(a), LocalAddresses.Text[i]);
    EXPECT_NE(LocalAddresses.Text[i].rfind("127.", 0), 0u) << LocalAddresses.Text[i];
  }
}

} // namespace
} // namespace tavrin
