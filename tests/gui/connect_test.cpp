// Connecting to the simulated drive from the main window: the identity
// objects read in their order, what the window shows, the refusals and
// warnings, the offers, going on and off line, and the link lost.

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "common/drive_info.h"
#include "common/language.h"
#include "common/model_adaptation.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/identity.h"
#include "sim/sim_drive.h"
#include "tests/support/sim_window.h"
#include "tests/support/temp_dir.h"

namespace tavrin {
namespace {

using Names = std::vector<std::string>;

// One message box as the window's hook saw it. `yesNo` tells a question from a plain notice, and
// is set when the offered buttons include Yes.
struct Box {
  QString text;
  QString caption;
  QMessageBox::Icon icon;
  bool yesNo;
};

// The name of the object whose first register is `reg` (the connect reads
// only objects that have registers).
std::string RowNameAtRegister(int reg) {
  // A linear search where the first row with a matching register wins. An unknown register gives a
  // text such as "reg 4660" instead of failing, so an unexpected request stays readable in the
  // list comparison.
  for (int row = 0; row < kDrvObjRows; ++row)
    if (DrvObjTable[row].ModbusReg == reg)
      return DrvObjTable[row].Name;
  return "reg " + std::to_string(reg);
}

// The identity objects a normal connect reads, in order, up to the user
// application's marker.
const Names kIdentityReads = {
    "Driver_Status",     "Drive_Type",          "Serial_Number",
    "Drive_Configuration_Code", "Firmware_Customization_Version", "Firmware_Version",
    "Quarlo_Comment",    "Firmware_Motor_Supported", "Motor_Type",
    "Firmware_Checksum", "Drive_Temperature_Actual_Value", "Drive_Voltage_Actual_Value",
    "Boot_Version",      "User_Long_Var[1]"};
// What follows them: the model detection's identity reads and the drive
// register.
const Names kDetectionReads = {"Serial_Number", "Product_Code", "Revision_Number",
                               "Drive_Register"};

// Joins the lists in the order given, duplicates included. Serial_Number stands in both the
// identity and the detection list and must appear twice in the result.
Names Concat(std::initializer_list<Names> parts) {
  Names out;
  for (const Names &p : parts)
    out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Fixture for one window on one simulated drive. A test first edits `identity` and `Config`, then
// calls MakeForm, which copies the identity into the drive; faults and direct object changes come
// after that. Connect then runs one attempt, and Reads, BoxTexts and Field tell what the drive was
// asked and what the window showed.
class ConnectTest : public ::testing::Test {
protected:
  void SetUp() override {
    test::WindowDefaults();
    CommOpenFailed = false;
    // Short timeouts, in place of the 1000, 100 and 1500 that TearDown sets, keep the tests with
    // silent objects quick, since each unanswered request has to run into its timeout.
    FirstByteTimeout = 80;
    InterByteTimeout = 30;
    TcpReplyTimeout = 80;
    sim::ApplyIdentity(drive.Objects(), identity);
  }

  void TearDown() override {
    // The window goes first, while the link and the drive it talks to still exist; then the link
    // is closed, and the drive is stopped last. The form's hook also points into this fixture, so
    // the form must not outlive it.
    form.reset();
    CloseCommunication(true);
    drive.Stop();
    // These globals are shared by all tests in the program, so they are put back here for
    // whichever test runs next.
    Connected = false;
    FirstByteTimeout = 1000;
    InterByteTimeout = 100;
    TcpReplyTimeout = 1500;
    ActiveNodeId = 1;
    DefaultSettings();
  }

  // The window on a drive reached over Modbus TCP (or, with `kind` 0 or 1,
  // over a pseudo-terminal).
  void MakeForm(int kind = 2) {
    // Applied again after SetUp because the test has usually changed `identity` in between;
    // without this the drive would still show the default preset.
    sim::ApplyIdentity(drive.Objects(), identity);
    Config.Interface = kind;
    if (kind == 2) {
      ASSERT_GT(test::UseDriveTcp(drive), 0);
    } else {
      const std::string pty = drive.StartRtu();
      ASSERT_FALSE(pty.empty());
      // The number in the variable's name and Config.ComPort must agree, as that is how port 19
      // leads to the pseudo-terminal. The member keeps the variable set beyond this method, for
      // the connects that follow.
      serialEnv = std::make_unique<test::ScopedEnv>("TAVRIN_SERIAL_PORT_19", pty);
      Config.ComPort = 19;
    }
    form = std::make_unique<TForm1>();
    // Stands in for every message box of the window. The box is recorded first, then `onBox` runs
    // as if the box were still open, and the answer is given last: Ok for a notice, Yes for the
    // question whose text equals `yesTo`, No for other questions.
    form->MessageBoxHook = [this](const QString &text, const QString &caption,
                                  QMessageBox::Icon icon, QMessageBox::StandardButtons buttons) {
      const bool yesNo = buttons.testFlag(QMessageBox::Yes);
      boxes.push_back({text, caption, icon, yesNo});
      if (onBox)
        onBox(boxes.back());
      if (!yesNo)
        return QMessageBox::Ok;
      return text == yesTo ? QMessageBox::Yes : QMessageBox::No;
    };
    // Kind 0 talks to node 1 whatever the settings hold; the other kinds take the node id from the
    // settings.
    ActiveNodeId = kind == 0 ? 1 : Config.NodeId;
    form->ShowConnectionKind();
  }

  // One connect attempt; returns whether the window is on line afterwards. The journal and the
  // boxes are emptied first, so they describe this attempt alone. The button is a toggle: called
  // while on line, this would disconnect and return false.
  bool Connect() {
    drive.ClearJournal();
    boxes.clear();
    form->ButtonConnectClick();
    return Connected.load();
  }

  // The objects the drive was asked for, retries of one request folded.
  Names Reads() const {
    Names out;
    // No key can be -1, so the first entry is not folded away.
    int last = -1;
    for (const auto &e : drive.Journal()) {
      // Function and register packed into one number: function 3 on register 0x1000 gives 0x31000.
      // Registers have 16 bits, so the two parts do not overlap.
      const int key = e.function << 16 | e.reg;
      // Only neighbours with the same key are folded. Two intended requests for the same register
      // in a row would also count as one, while a register asked for again after another one is
      // listed twice.
      if (key == last)
        continue;
      last = key;
      // Function 3 is the Modbus read of holding registers. Any other function gets the prefix
      // "write ", so a stray write during the connect breaks the comparison with the expected
      // reads.
      out.push_back(e.function == 3 ? RowNameAtRegister(e.reg)
                                    : "write " + RowNameAtRegister(e.reg));
    }
    return out;
  }

  std::vector<QString> BoxTexts() const {
    std::vector<QString> out;
    for (const Box &b : boxes)
      out.push_back(b.text);
    return out;
  }

  // Makes the drive leave requests for this object unanswered. The count of -1 keeps the fault in
  // force through retries and later connects, until ClearFaults is called.
  void Silence(int row) {
    sim::Fault f;
    f.kind = sim::Fault::Silence;
    f.count = -1;
    f.row = row;
    drive.InjectFault(f);
  }

  QString Field(const char *name) const {
    auto *e = form->findChild<QLineEdit *>(QLatin1String(name));
    return e ? e->text() : QStringLiteral("<no field>");
  }

  // Must stay ahead of the two environment members: members are built in the order of declaration,
  // and both take their value from dir.path(). They send the settings file into the temporary
  // directory instead of the user's own.
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path()};
  test::ScopedEnv home{"HOME", dir.path()};
  std::unique_ptr<test::ScopedEnv> serialEnv;
  sim::DriveIdentityPreset identity;
  sim::SimDrive drive{1};
  std::unique_ptr<TForm1> form;
  std::vector<Box> boxes;
  // Runs inside the hook, before the box gets its answer, so a test can look at the window or
  // press buttons while a question is open.
  std::function<void(const Box &)> onBox;
  QString yesTo; // the one question answered Yes
};

// Entry of the language table by number. The tests compare through the table, so they don't depend
// on the wording of the texts.
QString L(int entry) { return LangQText(entry); }

TEST_F(ConnectTest, IdentifiesTheDriveOverTcpAndDisconnectsWithoutTraffic) {
  identity.temperature = -5;
  // Fills the whole field, so the end of the text has to come from the length of 32 and not from a
  // terminator.
  identity.comment = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"; // 32 bytes, no NUL
  MakeForm();
  ASSERT_TRUE(Connect());

  EXPECT_EQ(Reads(), Concat({kIdentityReads, kDetectionReads}));
  for (const auto &e : drive.Journal()) {
    EXPECT_EQ(e.unit, 1);
    EXPECT_EQ(e.face, sim::Face::Tcp);
  }
  // The low byte of Drive_Type follows the name as two hex digits and a closing parenthesis:
  // 0x4241 is code 66 with 0x41, shown as "41)".
  EXPECT_EQ(Field("DRIVE_TYPE"), QString::fromLatin1(DriveTypeName(66, nullptr)) + "41)");
  EXPECT_EQ(Field("SNUM"), "00A1B2C3");
  EXPECT_EQ(Field("FW_VER"), "V03 r10");
  EXPECT_EQ(Field("FW_CUST_VER"), "0000");
  EXPECT_EQ(Field("FW_CKS"), "BEEFH");
  EXPECT_EQ(Field("DRV_STATUS"), "00000000H");
  EXPECT_EQ(Field("BOOT_VER"), "V01 r02");
  EXPECT_EQ(Field("CONF_CODE"), "C800");
  // The temperature is read as a signed value; taken as unsigned 16 bits, -5 would show as 65531.
  EXPECT_EQ(Field("DRV_TEMP"), "-5");
  EXPECT_EQ(Field("DRV_VOLTS"), "48");
  EXPECT_EQ(Field("ATO_USER_COMMENT"), "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");
  EXPECT_EQ(AppComment.size(), 32u);
  EXPECT_EQ(FirmwareVersion, 0x0310);
  EXPECT_EQ(DriveConfigCode, 0x800);

  // The only box: the offer to read every parameter, answered No.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L(89));
  EXPECT_EQ(boxes[0].caption, L(88));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  EXPECT_TRUE(boxes[0].yesNo);

  // On line, with the sample model the identity names.
  EXPECT_EQ(form->DriveModel->currentText(), QStringLiteral("P1608-1 ETH"));
  EXPECT_EQ(form->StatusBar1->PanelText(2), "ONLINE");
  EXPECT_EQ(form->ButtonConnect->text(), "Disconnect");
  // What defines the link and the model is locked while on line; the disconnect below has to free
  // it again.
  for (QWidget *w : {static_cast<QWidget *>(form->ButtonChangeComm),
                     static_cast<QWidget *>(form->DriveModel),
                     static_cast<QWidget *>(form->DriveSelect),
                     static_cast<QWidget *>(form->DriveConfig),
                     static_cast<QWidget *>(form->DrvNodeIdValue)})
    EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
  EXPECT_TRUE(form->BitBtn15->isEnabled());
  EXPECT_TRUE(form->BitBtn16->isEnabled());
  EXPECT_FALSE(form->BUTTON_CONF->isHidden()); // configuration class 0x800
  EXPECT_TRUE(form->CheckHiSpeed->isHidden()); // never over Modbus TCP
  EXPECT_TRUE(TForm1::IsTabVisible(form->TabSignal));
  EXPECT_TRUE(form->Timer1->isActive());
  EXPECT_TRUE(CheckConnected());

  // Connect again: the window goes off line and asks the drive nothing.
  drive.ClearJournal();
  // The same handler connects and disconnects, depending on the present state. The journal was
  // emptied just before, so any request made on the way off line would show up.
  form->ButtonConnectClick();
  EXPECT_FALSE(Connected.load());
  EXPECT_FALSE(SerialOpen.load());
  EXPECT_TRUE(drive.Journal().empty());
  for (const char *f : {"DRIVE_TYPE", "SNUM", "BOOT_VER", "FW_VER", "FW_CUST_VER", "FW_CKS",
                        "DRV_TEMP", "DRV_VOLTS", "DRV_STATUS", "CONF_CODE", "ATO_USER_COMMENT"})
    EXPECT_EQ(Field(f), "----") << f;
  EXPECT_EQ(form->StatusBar1->PanelText(2), "OFFLINE");
  EXPECT_EQ(form->ButtonConnect->text(), "Connect");
  EXPECT_TRUE(form->ButtonChangeComm->isEnabled());
  EXPECT_TRUE(form->DrvNodeIdValue->isEnabled());
  EXPECT_FALSE(form->BitBtn15->isEnabled());
  EXPECT_TRUE(form->BUTTON_CONF->isHidden());
}

// One way for a connect to be turned down: the drive's identity or the one silent object, the
// entry of the error text, and the exact reads made before giving up.
struct RefusalCase {
  const char *name;
  int driveCode;
  bool bootMode;
  int silentRow; // -1: none
  int text;      // the box
  Names reads;
  bool linkClosedByDisconnect; // SetDisconnectedState (else CloseCommunication only)
};

// Adds a parameter to the fixture; the cases use all of its helpers unchanged.
class ConnectRefusalTest : public ConnectTest,
                           public ::testing::WithParamInterface<RefusalCase> {};

// Checks that a refusal shows one error box, stops asking at the expected object and leaves the
// window as it was off line. The list of reads is compared in full, so a connect that went on
// reading after the deciding object would fail here.
TEST_P(ConnectRefusalTest, RefusesWithItsTextAndStaysOffline) {
  const RefusalCase &c = GetParam();
  identity.driveCode = c.driveCode;
  identity.bootMode = c.bootMode;
  MakeForm();
  if (c.silentRow >= 0)
    Silence(c.silentRow);
  form->Timer1->stop(); // (it runs from the start) a refused connect does not start it
  EXPECT_FALSE(Connect());
  EXPECT_EQ(Reads(), c.reads);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L(c.text));
  EXPECT_EQ(boxes[0].caption, L(88));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_FALSE(SerialOpen.load());
  EXPECT_EQ(form->StatusBar1->PanelText(2), "OFFLINE");
  EXPECT_EQ(form->ButtonConnect->text(), "Connect");
  EXPECT_TRUE(form->ButtonChangeComm->isEnabled());
  EXPECT_FALSE(form->Timer1->isActive());
  // The link itself did open; the drive was refused afterwards. The flag belongs to a failed open,
  // as in the test with the stopped drive.
  EXPECT_FALSE(CommOpenFailed.load());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr); // the wait cursor went with it
}

// The read lists show where each check sits. An unsupported code ends right after Drive_Type. Boot
// mode goes on to Boot_Version, and code 90 reads Firmware_Version before that. A silent user
// marker is noticed only at the end of the identity reads, since it is the last of them. The names
// become part of the test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectRefusalTest,
    ::testing::Values(
        RefusalCase{
            "UnsupportedDriveCode", 47, false, -1, 199, {"Driver_Status", "Drive_Type"}, false},
        RefusalCase{
            "BootMode", 66, true, -1, 202, {"Driver_Status", "Drive_Type", "Boot_Version"}, true},
        RefusalCase{"BootModeUserAppDrive",
                    90,
                    true,
                    -1,
                    202,
                    {"Driver_Status", "Drive_Type", "Firmware_Version", "Boot_Version"},
                    true},
        RefusalCase{"SilentStatus", 66, false, Row::Driver_Status, 198, {"Driver_Status"}, false},
        RefusalCase{"SilentDriveType",
                    66,
                    false,
                    Row::Drive_Type,
                    198,
                    {"Driver_Status", "Drive_Type"},
                    false},
        RefusalCase{"SilentUserMarker", 66, false, Row::User_Long_Var_1, 198, kIdentityReads,
                    false}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

// In boot mode the connect is refused, yet the drive type and boot version it managed to read stay
// on screen. The status, although it was read, goes back to its placeholder.
TEST_F(ConnectTest, BootModeLeavesTheStatusFieldsClearedAndTheBootVersionShown) {
  identity.bootMode = true;
  MakeForm();
  EXPECT_FALSE(Connect());
  EXPECT_EQ(Field("DRV_STATUS"), "----");
  EXPECT_EQ(Field("FW_VER"), "----");
  EXPECT_EQ(Field("BOOT_VER"), "V01 r02");
  EXPECT_EQ(Field("DRIVE_TYPE"), QString::fromLatin1(DriveTypeName(66, nullptr)) + "41)");
  EXPECT_TRUE(form->BUTTON_CONF->isHidden());
}

TEST_F(ConnectTest, OpenFailureShowsTheSessionsBoxThenTheConnectText) {
  MakeForm();
  // Stopped only after MakeForm, so the settings point to a port that did exist. TearDown stops
  // the drive once more, which has to be harmless.
  drive.Stop(); // nothing listens on the port any more
  EXPECT_FALSE(Connect());
  EXPECT_TRUE(drive.Journal().empty());
  // Two layers report the failure: the session that could not open the link, then the connect
  // itself. The journal stays empty because no request reached the drive.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, QLatin1String(kMsgErrorOpeningCom));
  EXPECT_EQ(boxes[1].text, L(197));
  EXPECT_EQ(boxes[1].caption, L(88));
  EXPECT_TRUE(CommOpenFailed.load());
  EXPECT_FALSE(Connected.load());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The button's text depends on two things, the language and whether the window is on line. Entry
// 27 is its text off line and entry 78 on line; each switch of one must keep the other.
TEST_F(ConnectTest, ConnectButtonSpeaksTheLanguage) {
  Config.Language = LangChinese;
  MakeForm();
  form->ApplyLanguage();
  EXPECT_EQ(form->ButtonConnect->text(), LangQText(27, LangChinese));
  ASSERT_TRUE(Connect());
  EXPECT_EQ(form->ButtonConnect->text(), LangQText(78, LangChinese));
  form->Korean1Click(); // a change of language keeps the button's meaning
  EXPECT_EQ(form->ButtonConnect->text(), LangQText(78, LangKorean));
  form->ButtonConnectClick();
  EXPECT_EQ(form->ButtonConnect->text(), LangQText(27, LangKorean));
  form->English1Click();
  EXPECT_EQ(form->ButtonConnect->text(), QStringLiteral("Connect"));
}

TEST_F(ConnectTest, WaitCursorWhileTheConnectTalksToTheDriveNormalForItsBoxes) {
  identity.firmware = 0x0110; // a warning box between the reads
  // Held by a shared pointer because the listener stays installed in the drive after the test body
  // has ended, and the drive is stopped only in TearDown. The lock is there since the listener may
  // run on another thread than the test.
  struct Seen {
    std::mutex lock;
    std::vector<int> shapes;
  };
  auto seen = std::make_shared<Seen>();
  auto shape = [] {
    const QCursor *c = QApplication::overrideCursor();
    // -1 stands for no override cursor, which no Qt cursor shape uses.
    return c ? static_cast<int>(c->shape()) : -1;
  };
  // Called by the drive while the window waits for the reply.
  drive.SetJournalListener([seen, shape](const sim::JournalEntry &) {
    const std::lock_guard<std::mutex> hold(seen->lock);
    seen->shapes.push_back(shape());
  });
  MakeForm();
  std::vector<int> boxShapes;
  onBox = [&](const Box &) { boxShapes.push_back(shape()); };
  ASSERT_TRUE(Connect());
  {
    const std::lock_guard<std::mutex> hold(seen->lock);
    // One shape per journal entry proves that the listener saw every request, so the loop below
    // covers the whole connect.
    ASSERT_EQ(seen->shapes.size(), drive.Journal().size());
    for (int s : seen->shapes)
      EXPECT_EQ(s, static_cast<int>(Qt::WaitCursor));
  }
  ASSERT_EQ(boxShapes.size(), 2u); // the firmware warning and the read offer
  // Both outcomes count as a normal pointer while a box is open: the wait cursor taken off, or an
  // arrow laid over it.
  for (int s : boxShapes)
    EXPECT_TRUE(s == -1 || s == static_cast<int>(Qt::ArrowCursor)) << s;
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  form->ButtonConnectClick();
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// One drive that does connect, with what should follow from its firmware, configuration code, user
// marker and drive register. The upper fields go into the identity, the flags below them are the
// expected results.
struct OutcomeCase {
  const char *name;
  int driveCode, productNumber, variant;
  uint16_t firmware;
  uint16_t config;
  int32_t user1;
  uint16_t driveRegister;
  bool warning;   // the firmware warning
  // Expected only with the two clock-direction markers; the marker for inverted I/O alone is
  // settled without it.
  bool extraRead; // User_Long_Var[0] after the marker
  bool ckDir, invertedIo;
  bool configure, signalTab;
  bool emergencyOffer;
};

class ConnectOutcomeTest : public ConnectTest,
                           public ::testing::WithParamInterface<OutcomeCase> {};

// Feeds the case into the drive, connects and compares boxes, reads, flags and tabs. The connect
// succeeds in each case, an old firmware included: that brings a warning, not a refusal.
TEST_P(ConnectOutcomeTest, FollowsFirmwareMarkersAndRegister) {
  const OutcomeCase &c = GetParam();
  identity.driveCode = c.driveCode;
  identity.productNumber = c.productNumber;
  identity.variant = c.variant;
  identity.firmware = c.firmware;
  identity.configCode = c.config;
  identity.userLong1 = c.user1;
  identity.driveRegister = c.driveRegister;
  MakeForm();
  ASSERT_TRUE(Connect());

  // The order matters: the firmware warning comes during the reads, the offer to read all
  // parameters after them, and the emergency offer last.
  std::vector<QString> expected;
  if (c.warning)
    expected.push_back(L(203));
  expected.push_back(L(89));
  if (c.emergencyOffer)
    expected.push_back(L(90));
  EXPECT_EQ(BoxTexts(), expected);
  if (c.warning) {
    EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  }

  Names reads = kIdentityReads;
  // The extra object comes right after the marker that calls for it, ahead of the model detection.
  if (c.extraRead)
    reads.push_back("User_Long_Var[0]");
  EXPECT_EQ(Reads(), Concat({reads, kDetectionReads}));
  EXPECT_EQ(CkDirApplication != 0, c.ckDir);
  EXPECT_EQ(InvertedIoApplication != 0, c.invertedIo);
  EXPECT_EQ(!form->BUTTON_CONF->isHidden(), c.configure);
  EXPECT_EQ(TForm1::IsTabVisible(form->TabSignal), c.signalTab);
  // Without the signal tab the Hall tab must be hidden as well. With it, nothing is claimed about
  // the Hall tab here.
  if (!c.signalTab) {
    EXPECT_FALSE(TForm1::IsTabVisible(form->TabBLDCHall));
  }
}

// Firmware 0x0306 and 0x0307 lie on the two sides of the limit for the signal tab. The Configure
// button follows the class digit of the configuration code: 0x8A3 and 0x890 show it, 0x6A3 and
// 0x200 do not. Firmware 0x0110 warns on code 66 but not on code 90. A drive register of 0x0100
// brings the emergency offer.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectOutcomeTest,
    ::testing::Values(
        // name, code, product, variant, firmware, config, user1, register,
        // warning, extra read, ckdir, inverted, configure, signal tab, emergency
        OutcomeCase{"OldFirmwareWarns", 66, 1608, 1, 0x0110, 0x800, 0, 0, true, false, false,
                    false, true, false, false},
        OutcomeCase{"OldFirmwareOnUserAppDriveDoesNot", 90, 1796, 65, 0x0110, 0x200, 0, 0, false,
                    false, false, false, false, false, false},
        OutcomeCase{"V0306HidesSignalTab", 66, 1608, 1, 0x0306, 0x8A3, 0, 0, false, false, false,
                    false, true, false, false},
        OutcomeCase{"V0307ShowsSignalTab", 66, 1608, 1, 0x0307, 0x6A3, 0, 0, false, false, false,
                    false, false, true, false},
        OutcomeCase{"ClockDirApplication", 66, 1608, 1, 0x0310, 0x890, kCkDirAppMarker, 0, false,
                    true, true, false, true, true, false},
        OutcomeCase{"ClockDirInvertedIo", 66, 1608, 1, 0x0310, 0x890, kCkDirInvertedIoAppMarker, 0,
                    false, true, true, true, true, true, false},
        OutcomeCase{"InvertedIoOnly", 66, 1608, 1, 0x0310, 0x890, kInvertedIoAppMarker, 0, false,
                    false, false, true, true, true, false},
        OutcomeCase{"EmergencyOffersDriveStatus", 66, 1608, 1, 0x0310, 0x800, 0, 0x0100, false,
                    false, false, false, true, true, true}),
    [](const ::testing::TestParamInfo<OutcomeCase> &info) { return info.param.name; });

TEST_F(ConnectTest, EmergencyOfferCanBeSwitchedOffAndReadAllOfferIsAnswered) {
  identity.driveRegister = 0x0100;
  // Turns off the offer but not the reading: the register must still arrive in LastDriveRegister,
  // as checked below.
  Config.DisablePopupOnDriveEmergency = 1;
  // Set before the connect, because the question is put and answered inside it.
  yesTo = L(89);
  MakeForm();
  ASSERT_TRUE(Connect());
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, L(89));
  for (const Box &b : boxes)
    EXPECT_NE(b.text, L(90));
  EXPECT_EQ(LastDriveRegister, 0x0100u);
  // Yes ran the parameter read (a long operation of its own, so the
  // connect's had ended): the drive was asked for more than the connect's
  // objects, and the window stayed on line.
  const Names connectReads = Concat({kIdentityReads, kDetectionReads});
  EXPECT_GT(Reads().size(), connectReads.size());
  EXPECT_TRUE(Connected.load());
  EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(ConnectTest, UnreadableOptionalObjectsShowTheirPlaceholders) {
  MakeForm();
  // The three objects missing from this list are Driver_Status, Drive_Type and User_Long_Var[1]:
  // silence on any of those refuses the connect. Everything listed here is optional.
  for (int row : std::initializer_list<int>{
           Row::Serial_Number, Row::Firmware_Customization_Version, Row::Firmware_Version,
           Row::Quarlo_Comment, Row::Firmware_Motor_Supported, Row::Motor_Type,
           Row::Firmware_Checksum, Row::Drive_Temperature_Actual_Value,
           Row::Drive_Voltage_Actual_Value, Row::Boot_Version, Row::Drive_Configuration_Code,
           Row::Drive_Register})
    Silence(row);
  ASSERT_TRUE(Connect());
  // The placeholders differ by field: the serial number keeps its dashes, the customization
  // version reads as zero, and the others show question marks.
  EXPECT_EQ(Field("SNUM"), "----");
  EXPECT_EQ(Field("FW_CUST_VER"), "0000");
  EXPECT_EQ(Field("FW_VER"), "????");
  EXPECT_EQ(Field("ATO_USER_COMMENT"), "????");
  EXPECT_EQ(Field("FW_CKS"), "????");
  EXPECT_EQ(Field("DRV_TEMP"), "????");
  EXPECT_EQ(Field("DRV_VOLTS"), "????");
  EXPECT_EQ(Field("BOOT_VER"), "????");
  EXPECT_EQ(Field("CONF_CODE"), "C000"); // letter "C" when unreadable, code 0
  EXPECT_EQ(DriveMotorType, 0);
  EXPECT_EQ(LastDriveRegister, 0u);
  // An unreadable firmware counts as too old.
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{L(203), L(89)}));
}

TEST_F(ConnectTest, LockedIdentityLeavesSimulatedIoAsTheDriveHadIt) {
  identity.configCode = kLockedIdentityConfigCode;
  MakeForm();
  // Set after MakeForm, directly in the drive's objects. The value is not zero, so a connect that
  // merely cleared the object afterwards would be caught.
  drive.Objects().Set(Row::Simulated_IO, 0x0005);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(drive.Objects().Get(Row::Simulated_IO), 5u);
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{L(89)}));

  // A drive that keeps the access value is reported; the connect goes on.
  form->ButtonConnectClick(); // off line
  // Both write functions are refused, because a fault names a single function and a write may go
  // out as either one. Reads of the object still work.
  for (int function : {6, 16}) {
    sim::Fault f;
    f.kind = sim::Fault::Exception;
    f.count = -1;
    f.row = Row::Simulated_IO;
    f.function = function;
    f.exceptionCode = 4;
    drive.InjectFault(f);
  }
  ASSERT_TRUE(Connect());
  ASSERT_EQ(boxes.size(), 2u);
  // The warning comes ahead of the read offer, so it belongs to the connect itself and not to what
  // the user chooses next.
  EXPECT_EQ(boxes[0].text, QLatin1String(kTextSimulatedIoNotRestored));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Warning);
  EXPECT_EQ(boxes[1].text, L(89));
}

TEST_F(ConnectTest, NothingOfThePreviousDriveSurvivesTheNextConnect) {
  identity.firmware = 0x0310;
  // Not zero on purpose: the silent second connect must show "0000", which could not be told from
  // a leftover if the first drive had zero too.
  identity.custVersion = 0x1234;
  identity.comment = "first drive";
  identity.driveRegister = 0x0100;
  Config.DisablePopupOnDriveEmergency = 1;
  MakeForm();
  ASSERT_TRUE(Connect());
  ASSERT_EQ(Field("FW_VER"), "V03 r10");
  form->ButtonConnectClick(); // off line

  // The same link, now a drive whose firmware objects do not answer: its
  // firmware must not be taken for the last one's.
  Silence(Row::Firmware_Version);
  Silence(Row::Firmware_Customization_Version);
  Silence(Row::Quarlo_Comment);
  Silence(Row::Drive_Register);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Field("FW_VER"), "????");
  EXPECT_EQ(FirmwareVersion, 0);
  EXPECT_EQ(FirmwareCustVersion, 0);
  EXPECT_EQ(Field("FW_CUST_VER"), "0000");
  EXPECT_TRUE(AppComment.empty());
  EXPECT_EQ(LastDriveRegister, 0u);
  EXPECT_FALSE(TForm1::IsTabVisible(form->TabSignal));
  EXPECT_EQ(BoxTexts(), (std::vector<QString>{L(203), L(89)}));
  // Back off line first, because the next press of the button has to be a connect.
  form->ButtonConnectClick();

  // A drive that answers nothing at all shows nothing of the one before.
  drive.ClearFaults();
  Silence(Row::Driver_Status);
  EXPECT_FALSE(Connect());
  for (const char *f : {"DRIVE_TYPE", "SNUM", "FW_VER", "DRV_STATUS", "CONF_CODE"})
    EXPECT_EQ(Field(f), "----") << f;
  EXPECT_EQ(BoxTexts(), std::vector<QString>{L(198)});
}

TEST_F(ConnectTest, ASilentProductCodeDoesNotTakeTheLastDrivesModel) {
  // First an EtherCAT drive.
  identity.driveCode = 63;
  identity.productNumber = 1574;
  identity.variant = 1;
  identity.configCode = 0x680;
  MakeForm();
  ASSERT_TRUE(Connect());
  ASSERT_EQ(form->DriveModel->currentText(), QStringLiteral("P1574-1 EC"));
  ASSERT_TRUE(TForm1::IsTabVisible(form->TabEtherCAT));
  form->ButtonConnectClick(); // off line

  // Then an Ethernet drive whose Product_Code does not answer; the user has
  // picked its model while off line.
  sim::ApplyIdentity(drive.Objects(), sim::DriveIdentityPreset{});
  Silence(Row::Product_Code);
  form->DriveModel->setCurrentIndex(form->DriveModel->findText(QStringLiteral("P1608-1 ETH")));
  // Called directly, so the choice takes effect whatever signal of the combo box the window
  // listens to.
  form->DriveModelChange();
  ASSERT_TRUE(Connect());
  // Zero here, and in the object table below, shows that the 1574 of the first drive was dropped.
  // Otherwise the detection could find the EtherCAT model again and override the user's choice.
  EXPECT_EQ(DriveIdentity.ProductCode, 0);
  EXPECT_EQ(GetObjValue(Row::Product_Code), 0);
  EXPECT_EQ(DriveIdentity.SerialNumber, 0x00A1B2C3); // the others were read
  EXPECT_EQ(form->DriveModel->currentText(), QStringLiteral("P1608-1 ETH"));
  EXPECT_FALSE(TForm1::IsTabVisible(form->TabEtherCAT));
  EXPECT_TRUE(TForm1::IsTabVisible(form->TabEthernet));
}

TEST_F(ConnectTest, LinkLostPutsTheWindowOfflineAndClearsTheFields) {
  MakeForm();
  ASSERT_TRUE(Connect());
  // The connect left its read offer in the list; without this the count of one below would be
  // wrong.
  boxes.clear();
  // Called directly, so the test needs no real loss of the link and no waiting for the poll to
  // notice one.
  form->DriveLinkLost();
  EXPECT_FALSE(Connected.load());
  EXPECT_FALSE(SerialOpen.load());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L(207));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  EXPECT_EQ(Field("FW_VER"), "----");
  EXPECT_EQ(form->StatusBar1->PanelText(2), "OFFLINE");
  // The poll keeps ticking (it shows the counters off line too).
  EXPECT_TRUE(form->Timer1->isActive());
  // And the next connect works again.
  EXPECT_TRUE(Connect());
}

// A drive whose live values (registers 0x1000-0x10FF) no longer answer:
// while the connect's question is open the poll does not tick, so the lost
// link is not put on top of it, and Yes reads the drive on line. The poll
// runs again after the connect.
TEST_F(ConnectTest, ThePollWaitsWhileTheConnectAsks) {
  MakeForm();
  sim::Fault f;
  f.kind = sim::Fault::Silence;
  f.count = -1;
  // A fault on a span of registers instead of one object, so it covers every value in that block
  // whatever its row.
  f.firstReg = 0x1000;
  f.lastReg = 0x10FF;
  drive.InjectFault(f);
  yesTo = L(89);
  // Starts as true so that the test also fails if the question never comes up.
  bool pollDuringQuestion = true;
  onBox = [&](const Box &b) {
    if (b.text != L(89))
      return;
    pollDuringQuestion = form->Timer1->isActive();
    // The user reads the question for a while; the window's events run.
    QEventLoop loop;
    QTimer::singleShot(1500, &loop, &QEventLoop::quit);
    loop.exec();
  };
  ASSERT_TRUE(Connect());
  EXPECT_FALSE(pollDuringQuestion);
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes[0].text, L(89));
  // The list also holds the boxes raised by the parameter read that Yes started, so it may be
  // longer than one and is searched as a whole.
  for (const Box &b : boxes) {
    EXPECT_NE(b.text, L(207)); // "Connection with drive lost!"
    EXPECT_NE(b.text, L(87));  // "You need to be connected ..."
  }
  EXPECT_TRUE(Connected.load());
  EXPECT_TRUE(form->Timer1->isActive());
}

TEST_F(ConnectTest, ConnectIsOneLongOperationAndIsNotStartedTwice) {
  // Gives two boxes, the warning and the read offer, so the second press is tried at two points of
  // the connect.
  identity.firmware = 0x0110; // a warning box while the reads run
  MakeForm();
  bool longOpDuringReads = false;
  onBox = [&](const Box &b) {
    // Checked at the warning only, because it comes up before the connect has finished its reads.
    if (b.text == L(203))
      longOpDuringReads = LongOperation::Running();
    // A second press while the first connect still asks: ignored.
    form->ButtonConnectClick();
  };
  ASSERT_TRUE(Connect());
  EXPECT_TRUE(longOpDuringReads);
  EXPECT_FALSE(LongOperation::Running());
  EXPECT_EQ(Reads(), Concat({kIdentityReads, kDetectionReads})); // one sequence only
  EXPECT_EQ(form->ButtonConnect->text(), "Disconnect");

  // The button itself does nothing while another long operation runs.
  {
    // Holds the long operation for this block only. At the closing brace it is released, and the
    // same click then disconnects.
    LongOperation other;
    ASSERT_TRUE(other);
    // Goes through the real button, unlike the direct calls of the handler elsewhere, so it covers
    // the way from the click to the handler too.
    form->ButtonConnect->click();
    EXPECT_TRUE(Connected.load());
  }
  form->ButtonConnect->click();
  EXPECT_FALSE(Connected.load());
}

// Off line, CheckConnected returns false and tells the user; on line it returns true without a
// box. Its box reaches the hook of the form, so the form has to exist first.
TEST_F(ConnectTest, CheckConnectedAsksThePressOfConnect) {
  MakeForm();
  EXPECT_FALSE(CheckConnected());
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L(87));
  EXPECT_EQ(boxes[0].caption, L(88));
  EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
  ASSERT_TRUE(Connect());
  boxes.clear();
  EXPECT_TRUE(CheckConnected());
  EXPECT_TRUE(boxes.empty());
}

// One value of Config.Interface with the text it should show and whether a node id is of use
// there.
struct KindCase {
  int kind;
  const char *text;
  bool nodeShown;
};

class ConnectKindTest : public ConnectTest, public ::testing::WithParamInterface<KindCase> {};

TEST_P(ConnectKindTest, ShowsTheKindAndTheNodeIdOnlyWhereItCounts) {
  // The window is built over TCP, and only then is the kind changed and shown. Nothing connects,
  // so kinds without a simulated link, such as CAN and the unknown 9, can be tried as well.
  const KindCase c = GetParam();
  Config.NodeId = 7;
  MakeForm();
  Config.Interface = c.kind;
  form->ShowConnectionKind();
  EXPECT_EQ(form->INTERFACE_TYPE->text(), QLatin1String(c.text));
  EXPECT_EQ(!form->DrvNodeIdValue->isHidden(), c.nodeShown);
  EXPECT_EQ(!form->Label70->isHidden(), c.nodeShown);
  auto *canRow = form->findChild<QWidget *>(QStringLiteral("CanStatusRow"));
  ASSERT_NE(canRow, nullptr);
  // The CAN status row is tied to kind 3 alone, while the node id field is also shown for kind 1.
  EXPECT_EQ(!canRow->isHidden(), c.kind == 3);
  EXPECT_EQ(form->DrvNodeIdValue->value(), 7);
  // MakeForm put 7 here for its TCP kind. Showing kind 0 must not turn it into 1 already, though a
  // connect of that kind uses node 1.
  EXPECT_EQ(ActiveNodeId.load(), 7); // showing the setting changes no node id
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConnectKindTest,
                         ::testing::Values(KindCase{0, "Service", false},
                                           KindCase{1, "Serial", true},
                                           KindCase{2, "Ethernet", false},
                                           KindCase{3, "CAN", true},
                                           KindCase{9, "???", false}));

TEST_F(ConnectTest, NodeIdChangeIsSavedAtOnceAndCountersReset) {
  MakeForm(1);
  // Setting the value is enough: no connect and no closing of the window stands between this and
  // the checks of the file.
  form->DrvNodeIdValue->setValue(9);
  EXPECT_EQ(Config.NodeId, 9);
  EXPECT_EQ(ActiveNodeId.load(), 9);
  ASSERT_TRUE(std::filesystem::exists(SettingsFilePath()));
  std::ifstream in(SettingsFilePath(), std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  Struct_CONFIG saved{};
  // The settings file is a plain memory image of the structure, so its length must equal the
  // structure's size before the copy. A change of the structure's layout changes the file as well.
  ASSERT_EQ(bytes.size(), sizeof saved);
  std::memcpy(&saved, bytes.data(), sizeof saved);
  EXPECT_EQ(saved.NodeId, 9);

  // Values other than zero, so the zeros after the double click can only come from the reset.
  CommTxCount = 12;
  CommErrCount = 3;
  RespTimeMax = 40;
  form->StatusBar1DblClick();
  EXPECT_EQ(CommTxCount.load(), 0);
  EXPECT_EQ(CommErrCount.load(), 0);
  EXPECT_EQ(RespTimeMax.load(), 0);
}

// One serial connect: the interface kind, the node id in the settings, the node the drive answers
// to, and whether the high-speed box should appear.
struct SerialCase {
  const char *name;
  int kind;
  int settingsNode; // Config.NodeId
  int driveNode;
  uint16_t firmware;
  bool hiSpeed;
};

class ConnectSerialTest : public ConnectTest, public ::testing::WithParamInterface<SerialCase> {};

// Connects over a pseudo-terminal and expects the same reads as over TCP. The drive's node is set
// before MakeForm starts the serial side, and the journal must show that node in each request.
TEST_P(ConnectSerialTest, ConnectsOverTheSerialLine) {
  const SerialCase &c = GetParam();
  identity.firmware = c.firmware;
  Config.NodeId = c.settingsNode;
  Config.BaudIndex = 0;
  drive.SetNode(c.driveNode);
  MakeForm(c.kind);
  ASSERT_TRUE(Connect());
  EXPECT_EQ(Reads(), Concat({kIdentityReads, kDetectionReads}));
  for (const auto &e : drive.Journal()) {
    EXPECT_EQ(e.face, sim::Face::Rtu);
    EXPECT_EQ(e.unit, c.driveNode);
  }
  // For the service interface this is 1 although the settings say 5, so the node in use follows
  // the interface and not the settings alone.
  EXPECT_EQ(ActiveNodeId.load(), c.driveNode);
  EXPECT_EQ(!form->CheckHiSpeed->isHidden(), c.hiSpeed);
  // Ticked first so that the disconnect has something to undo; a tick left behind on the hidden
  // box would carry over to the next connect.
  form->CheckHiSpeed->setChecked(true);
  form->ButtonConnectClick();
  EXPECT_TRUE(form->CheckHiSpeed->isHidden());
  EXPECT_FALSE(form->CheckHiSpeed->isChecked());
}

// Firmware 0x0292 is the first of the pair to offer high speed, 0x0291 is not. The RTU case has
// the newer 0x0310 and still hides the box, so the interface kind counts as well as the firmware.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConnectSerialTest,
    ::testing::Values(
        // The service interface talks to node 1 whatever the settings say.
        SerialCase{"ServiceV0292ShowsHiSpeed", 0, 5, 1, 0x0292, true},
        SerialCase{"ServiceV0291HidesHiSpeed", 0, 5, 1, 0x0291, false},
        SerialCase{"RtuNode3", 1, 3, 3, 0x0310, false}),
    [](const ::testing::TestParamInfo<SerialCase> &info) { return info.param.name; });

TEST(DriveInfoText, FormatsTheFields) {
  EXPECT_EQ(FirmwareVersionText(0x0292), "V02 r92");
  // The bits above 16 are dropped: 0x1AB0C becomes 0xAB0C, high byte AB and low byte 0C.
  EXPECT_EQ(FirmwareVersionText(0x1AB0C), "VAB r0C"); // 16 bits only
  EXPECT_EQ(ConfCodeFieldText("C", 0x8A3, false), "C8A3");
  // The flag widens the code from three hex digits to four, so 0x8A3 is shown as 08A3.
  EXPECT_EQ(ConfCodeFieldText("D", 0x8A3, true), "D08A3");
  EXPECT_EQ(DriverStatusText(0x400), "00000400H");
  EXPECT_EQ(ChecksumText(0x1BEEF), "BEEFH");
  // The same raw 0xFFFF is signed as a temperature and unsigned as a voltage.
  EXPECT_EQ(TemperatureText(0xFFFF), "-1");
  EXPECT_EQ(VoltageText(0xFFFF), "65535");
  // The text ends at the first zero byte, so the 'c' behind it is dropped.
  const uint8_t block[40] = {'a', 'b', 0, 'c'};
  EXPECT_EQ(CommentFromBlock(block, 40), "ab");
  uint8_t full[40];
  std::fill(std::begin(full), std::end(full), uint8_t('x'));
  // Without a zero byte the text is cut at 32, even though the block given is 40 bytes long.
  EXPECT_EQ(CommentFromBlock(full, 40).size(), 32u);
  EXPECT_EQ(std::string(DriveTypeName(200, nullptr)) + "07)", DriveTypeText(200, 7));
}

TEST(SimIdentity, CommandLineFieldsAreCheckedAndApplied) {
  sim::DriveIdentityPreset id;
  std::string error;
  EXPECT_TRUE(sim::SetIdentityField(id, "firmware=0x0292", &error));
  EXPECT_TRUE(sim::SetIdentityField(id, "boot-mode=1", &error));
  EXPECT_TRUE(sim::SetIdentityField(id, "comment=hello world", &error));
  EXPECT_TRUE(sim::SetIdentityField(id, "motor-letter=D", &error));
  // In turn: one more than 16 bits can hold, not a number, an unknown key, no equals sign, two
  // letters where one is allowed, and a comment of 33 characters where 32 fit.
  for (const char *bad : {"firmware=0x10000", "drive-code=x", "nokey=1", "comment",
                          "motor-letter=DD", "comment=123456789012345678901234567890123"}) {
    EXPECT_FALSE(sim::SetIdentityField(id, bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
  sim::ObjectStore store;
  // Applied after the refused fields, so the values below also show that those left the preset
  // alone: the firmware is still 0x0292 and the drive code still 66.
  sim::ApplyIdentity(store, id);
  EXPECT_EQ(store.Get(Row::Firmware_Version), 0x0292u);
  // Boot mode appears in the drive as bit 0x0400 of the status.
  EXPECT_EQ(store.Get(Row::Driver_Status), 0x0400u);
  EXPECT_EQ(store.Get(Row::Firmware_Motor_Supported), uint32_t('D'));
  EXPECT_EQ(store.Get(Row::Drive_Type), (66u << 8) | 0x41);
  // Product number in the upper 16 bits, variant in the lower: 1608 is 0x648, which gives
  // 0x06480001.
  EXPECT_EQ(store.Get(Row::Product_Code), (1608u << 16) | 1);
  const std::vector<uint8_t> comment = store.GetBytes(Row::Quarlo_Comment);
  ASSERT_EQ(comment.size(), 32u);
  EXPECT_EQ(std::string(comment.begin(), comment.begin() + 11), "hello world");
  // "hello world" takes bytes 0 to 10, so byte 11 is the first of the zero padding up to 32.
  EXPECT_EQ(comment[11], 0);
}

} // namespace
} // namespace tavrin
