// The drive status window: the lamps for the bits set in the simulated
// drive's status objects, the tabs and labels by drive code, the main
// window's "Drive Status" button, and the failure box of "Alarm Reset".

#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstdlib>

#include "common/drive_info.h"
#include "common/model_adaptation.h"
#include "app/ui/main_form.h"
#include "control/poll.h"
#include "control/ui/drv_status.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_link.h"

namespace tavrin {
namespace {

// The tests here run the main window with a fixed model and drive the status window through the
// same globals that it reads: DriveCode, Ds402Mode and the Last... words. Those globals outlive a
// test, so SetUp keeps the DriveCode found after the start and TearDown puts it back and zeroes
// the rest. A test that needs a drive opens its own SimLink, sets objects in it and then brings
// the globals up to date.
class DrvStatusForm : public test::MainWindowTest {
protected:
  void SetUp() override {
    StartWithModel(u"P1808-1 CO", 0x380);
    ASSERT_NE(DrvStatus, nullptr);
    savedCode_ = DriveCode;
  }
  void TearDown() override {
    DriveCode = savedCode_;
    Ds402Mode = 0;
    LastDriverStatus = LastDriveRegister = LastDriveRegisterExt = 0;
    LastErrorRegister = 0;
  }

  // What the poll keeps, read from the drive.
  static void ReadStatusWords() {
    // ReadObj returns true on failure, hence ASSERT_FALSE. A failed assertion leaves this helper
    // only: the calling test goes on with the old words.
    const int node = ActiveNodeId.load();
    uint32_t low = 0, high = 0, reg = 0, ext = 0, err = 0;
    ASSERT_FALSE(ReadObj(node, Row::Driver_Status, &low));
    ASSERT_FALSE(ReadObj(node, Row::Driver_Status_Ext, &high));
    ASSERT_FALSE(ReadObj(node, Row::Drive_Register, &reg));
    ASSERT_FALSE(ReadObj(node, Row::Drive_Register_Extended, &ext));
    ASSERT_FALSE(ReadObj(node, Row::Error_Register, &err));
    // The two 16-bit halves become one 32-bit word, so bit 23 of the whole is bit 7 of the upper
    // half. Halves of 0x0101 and 0x0080 give 0x00800101.
    LastDriverStatus = (low & 0xFFFF) | (high & 0xFFFF) << 16;
    LastDriveRegister = reg & 0xFFFF;
    LastDriveRegisterExt = ext & 0xFFFF;
    LastErrorRegister = static_cast<uint16_t>(err);
  }

  // Goes through QImage because its comparison looks at the pixels, while QPixmap offers no such
  // comparison.
  static QImage Picture(const char *lamp) {
    return DrvStatus->Lamp(FindDrvStatusLamp(lamp))->pixmap().toImage();
  }

  int savedCode_ = 0;
};

TEST_F(DrvStatusForm, LampsShowTheBitsSetInTheDrive) {
  test::SimLink link;
  ASSERT_TRUE(link.Open(2));
  auto &objects = link.drive.Objects();
  objects.Set(Row::Driver_Status, 1u << 0 | 1u << 8);
  objects.Set(Row::Driver_Status_Ext, 1u << (23 - 16));
  objects.Set(Row::Drive_Register, 1u << 8);
  objects.Set(Row::Drive_Register_Extended, 1u << 4 | 1u << 6); // the custom lamps ignore it
  objects.Set(Row::Error_Register, 1u << 14);
  objects.Set(Row::Error_Register_Custom1, 1u << 3 | 1u << 15);
  DriveCode = 79;
  ReadStatusWords();

  // The main window's button opens the window and refreshes it.
  Form1->BitBtn15->setEnabled(true);
  // click() does nothing on a disabled button, so the button is enabled first. The status words
  // must already be in the globals by now, as the lamps are drawn from them.
  Form1->BitBtn15->click();
  test::Pump();
  ASSERT_TRUE(DrvStatus->isVisible());
  EXPECT_TRUE(Form1->DrvStatusVisibleHook && Form1->DrvStatusVisibleHook());

  const QImage red = LED_RED().toImage(), green = LED_GREEN().toImage(),
               grey = LED_GREY().toImage();
  // Without these two checks, identical pictures would let the lamp comparisons below pass
  // whatever the bits were.
  EXPECT_NE(red, grey);
  EXPECT_NE(green, grey);
  const struct {
    const char *lamp;
    const QImage &picture;
  } expect[] = {
      {"DRV_B0", red},          {"DRV_B8", green},          {"DRV_B1", grey},
      {"DRV_B23", red},         {"DRV_REG_B8", red},        {"DRV_REG_B0", grey},
      {"DRV_REG_EXT_B4", green}, {"DRV_REG_EXT_B6", green}, {"DRV_REG_EXT_B5", grey},
      {"ER_B14", red},          {"ER_B4", grey},            {"ERC1_B3", red},
      {"ERC1_B15", red},        {"ERC1_B4", grey},          {"ERC1_B6", grey},
  };
  // The colour of a set bit depends on the lamp: in 0x00800101 bits 0 and 23 show red but bit 8
  // green. ERC1_B4 and ERC1_B6 must stay grey although the same bits are set in the extended drive
  // register.
  for (const auto &e : expect)
    EXPECT_EQ(Picture(e.lamp), e.picture) << e.lamp;

  if (const char *png = std::getenv("TAVRIN_DRV_STATUS_PNG")) { // to look at it
    DrvStatus->grab().save(QString::fromLocal8Bit(png));
    DrvStatus->PageControl1->setCurrentWidget(DrvStatus->TabSheet2);
    DrvStatus->grab().save(QString::fromLocal8Bit(png) + QStringLiteral(".custom.png"));
    // The rest of the test goes on with the first tab in front, whether or not pictures were
    // saved.
    DrvStatus->PageControl1->setCurrentWidget(DrvStatus->TabSheet1);
  }

  // Nothing changed: nothing redrawn.
  const int redraws = DrvStatus->LampRedraws();
  Form1->UpdateDrvStatusLedsHook();
  EXPECT_EQ(DrvStatus->LampRedraws(), redraws);

  // The custom register unreadable: its lamps grey, the others as they were.
  sim::Fault f;
  f.kind = sim::Fault::Silence;
  f.count = -1;
  // The fault names no row, so it is not tied to one object. The DRV lamps can still keep their
  // colours, because their word was stored in the globals before the drive went silent.
  link.drive.InjectFault(f);
  DrvStatus->UpdateDrvStatusLeds();
  EXPECT_EQ(Picture("ERC1_B3"), grey);
  EXPECT_EQ(Picture("ERC1_B15"), grey);
  EXPECT_EQ(Picture("DRV_B0"), red);
  // The two extra redraws are ERC1_B3 and ERC1_B15 going from red to grey. A custom lamp that was
  // grey already is not drawn again.
  EXPECT_EQ(DrvStatus->LampRedraws(), redraws + 2);
  DrvStatus->hide();
}

TEST_F(DrvStatusForm, TabsAndLabelsFollowTheDriveCode) {
  // One row for each drive code tried. Code 132 swaps the status tab for the alarm tab, 79 adds
  // the custom tab, and 115 changes the text of Label61. The leading space in the other label
  // texts is part of what is compared.
  struct Case {
    int code;
    bool statusTab, customTab, alarmTab;
    const char *label61;
  };
  const Case cases[] = {
      {79, true, true, false, " Braking Resistor Overload:"},
      {135, true, false, false, " Braking Resistor Overload:"},
      {132, false, false, true, " Braking Resistor Overload:"},
      {115, true, false, false, "Motor Blocked"},
      {50, true, false, false, " Braking Resistor Overload:"},
  };
  QTabWidget *tabs = DrvStatus->PageControl1;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.code);
    DriveCode = c.code;
    // DriveCode has to be set before show(). The hide() at the end of the round matters too, since
    // show() on a visible window does nothing and the next code would go unnoticed.
    DrvStatus->show();
    test::Pump();
    EXPECT_EQ(DrvStatus->windowTitle(), QStringLiteral("Drive Status & Drive Register"));
    // A single & in a tab text marks a shortcut key in Qt, so the tab needs && to show one. The
    // window title has no such rule and keeps the single &.
    EXPECT_EQ(tabs->tabText(tabs->indexOf(DrvStatus->TabSheet1)),
              QStringLiteral("Drive Status && Drive Register"));
    EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(DrvStatus->TabSheet1)), c.statusTab);
    EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(DrvStatus->TabSheet2)), c.customTab);
    EXPECT_EQ(tabs->isTabVisible(tabs->indexOf(DrvStatus->ZRN00_ALLARMS)), c.alarmTab);
    EXPECT_EQ(tabs->currentWidget(), c.alarmTab ? DrvStatus->ZRN00_ALLARMS : DrvStatus->TabSheet1);
    EXPECT_EQ(DrvStatus->findChild<QLabel *>(QStringLiteral("Label61"))->text(),
              QString::fromUtf8(c.label61));
    DrvStatus->hide();
  }
  // A label with a language entry takes its text, those without keep theirs.
  EXPECT_EQ(DrvStatus->findChild<QLabel *>(QStringLiteral("Label1"))->text(),
            QStringLiteral(" Drive Thermal Protection:"));
  EXPECT_EQ(DrvStatus->findChild<QLabel *>(QStringLiteral("Label66"))->text(),
            QStringLiteral("Watchdog Occured:"));
}

TEST_F(DrvStatusForm, AlarmResetOnASilentDriveSaysWhatFailed) {
  test::SimLink link;
  ASSERT_TRUE(link.Open(2));
  sim::Fault f;
  f.kind = sim::Fault::Silence;
  f.count = -1;
  link.drive.InjectFault(f);
  struct Seen {
    QString text, caption;
    QMessageBox::Icon icon;
  };
  std::vector<Seen> seen;
  // The hook takes the place of the modal box, which would otherwise block the test until someone
  // closed it.
  Form1->MessageBoxHook = [&](const QString &text, const QString &caption, QMessageBox::Icon icon,
                              QMessageBox::StandardButtons) {
    seen.push_back({text, caption, icon});
    return QMessageBox::Ok;
  };
  // The same button takes two paths. With Ds402Mode 0 the reset itself is reported as failed; with
  // 1 the failure reported is that of a read, which comes before any write.
  Ds402Mode = 0;
  DrvStatus->Button1->click();
  Ds402Mode = 1;
  DrvStatus->Button1->click();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].text, QStringLiteral("Unable to reset alarms!"));
  EXPECT_EQ(seen[0].caption, QStringLiteral("System Message"));
  EXPECT_EQ(seen[1].text, QStringLiteral("Unable to read data!"));
  EXPECT_EQ(seen[1].caption, QStringLiteral("System Message"));
  for (const Seen &s : seen)
    EXPECT_EQ(s.icon, QMessageBox::Critical);
}

TEST_F(DrvStatusForm, AlarmResetOnACia402DrivePulsesThroughThePanel) {
  test::SimLink link;
  ASSERT_TRUE(link.Open(2));
  link.drive.Objects().Set(Row::DS402_ControlWord, 0x0006);
  Ds402Mode = 1;
  bool boxShown = false;
  Form1->MessageBoxHook = [&](const QString &, const QString &, QMessageBox::Icon,
                              QMessageBox::StandardButtons) {
    boxShown = true;
    return QMessageBox::Ok;
  };
  // Drops what was logged so far, so that the journal holds only what the click causes.
  link.drive.ClearJournal();
  DrvStatus->Button1->click();
  EXPECT_FALSE(boxShown);
  std::vector<uint16_t> written;
  // Keeps the multi-register writes (function 16) to object 0x6040. The value takes two registers
  // with the low half second, hence values[1].
  for (const auto &e : link.drive.Journal())
    if (e.reg == kTunnelDataReg && e.function == 16 && e.index == 0x6040 && e.values.size() == 2)
      written.push_back(e.values[1]);
  // The pulse sets bit 7 on top of the word found in the drive, 0x0006 | 0x0080 = 0x0086, and then
  // writes the old word back. Leaving the bit set would give the drive no new rising edge at the
  // next reset.
  EXPECT_EQ(written, (std::vector<uint16_t>{0x0086, 0x0006}));
  EXPECT_EQ(Form1->Ds402ControlWord, 0x0006);
}

} // namespace
} // namespace tavrin
