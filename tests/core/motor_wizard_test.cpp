// Drive model selection filter; the motor wizard's catalogue filters, the
// fields a catalogue row fills, the check of typed entries and the commit
// into the cache (never the drive).
#include <gtest/gtest.h>

#include <string>

#include "common/motor_lists.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "tests/support/obj_table.h"
#include "wizards/drive_select.h"
#include "wizards/motor_wizard.h"

namespace tavrin {
namespace {


// Checks the drive model filter, the motor catalogues and the motor wizard's path from a catalogue
// row to the cached object values. A wizard test calls Fill with a context, takes a row or edits
// entries, calls Compute for the check, and then Commit to write the cache and the config struct.
// Until Commit runs, results show only in the wizard's pages and in Working(). The object table
// and WizardHallGains are shared between wizards, so tests that loop reset what they depend on.
TEST(DriveSelectTest, BusAndMotorBoxesAdmitTheirRows) {
  DriveSelectFilter f;
  EXPECT_TRUE(FilterDriveModels(f).empty()); // everything unticked
  struct Case {
    int bus;
    // A pointer to member lets each table row name the single box it ticks; the loop applies it
    // with g.*c.box.
    bool DriveSelectFilter::*box;
    bool admitted;
  };
  // Bus kind 3 is the combined case: either RTU or CANopen admits it, CANMOD does not. Kind 6 is
  // refused by the TCP box although kind 5 is admitted.
  const Case cases[] = {
      {-1, &DriveSelectFilter::NoFieldBus, true}, {0, &DriveSelectFilter::RTU, true},
      {1, &DriveSelectFilter::CANopen, true},     {2, &DriveSelectFilter::CANMOD, true},
      {3, &DriveSelectFilter::RTU, true},         {3, &DriveSelectFilter::CANopen, true},
      {3, &DriveSelectFilter::CANMOD, false},     {4, &DriveSelectFilter::ECAT, true},
      {5, &DriveSelectFilter::TCP, true},         {6, &DriveSelectFilter::TCP, false},
      {7, &DriveSelectFilter::PNET, true},        {8, &DriveSelectFilter::PLINK, true},
      {2, &DriveSelectFilter::RTU, false},
  };
  for (const Case &c : cases) {
    // A new filter per case keeps boxes ticked by earlier cases from admitting this one.
    DriveSelectFilter g;
    g.*c.box = true;
    EXPECT_EQ(BusKindAdmitted(c.bus, g), c.admitted) << "bus " << c.bus;
  }
  DriveSelectFilter m;
  m.BLDC = true;
  EXPECT_FALSE(MotorKindAdmitted(0, m));
  EXPECT_TRUE(MotorKindAdmitted(1, m));
  EXPECT_FALSE(MotorKindAdmitted(3, m));

  // RTU + Stepper: the stepper models of bus kind 0 or 3, in table order.
  f.RTU = true;
  f.Stepper = true;
  std::vector<int> expected;
  // The expected list is worked out from the table itself, so added models don't break the test.
  // Vector equality also compares order, so the filter must return ascending table indexes.
  for (int i = 0; i < DriveModelCount(); ++i)
    if (DriveModelTable[i].MotorKind == 0 &&
        (DriveModelTable[i].BusKind == 0 || DriveModelTable[i].BusKind == 3))
      expected.push_back(i);
  // Guards against a hollow pass: with no matching model, two empty lists would compare equal.
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(FilterDriveModels(f), expected);
}

TEST(MotorCatalogueTest, SearchAndCatalogueChoice) {
  EXPECT_EQ(StepperCatalogueFor(93), StepperCatalogueB);
  EXPECT_EQ(StepperCatalogueFor(145), StepperCatalogueB);
  EXPECT_EQ(StepperCatalogueFor(50), StepperCatalogueA);
  // An empty search keeps every row, so position i holds catalogue row i. The filter returns row
  // indexes, not copies of the rows.
  const auto all = FilterCatalogue(StepperCatalogueA, u"");
  ASSERT_GE(all.size(), 3u);
  for (size_t i = 0; i < all.size(); ++i)
    EXPECT_EQ(all[i], static_cast<int>(i));
  // Lower-case search text finds upper-case names; no hit gives nothing.
  const auto hit = FilterCatalogue(StepperCatalogueA, u"wd03");
  ASSERT_EQ(hit.size(), 1u);
  EXPECT_EQ(std::u16string(StepperCatalogueA[hit[0]].Name), u"QJ45WD0303");
  EXPECT_TRUE(FilterCatalogue(BlacCatalogue, u"zz-none").empty());
  EXPECT_EQ(FilterCatalogue(BldcCatalogue, u"DN57").size(), 2u);
}

TEST(MotorCatalogueTest, StepAngleText) {
  // A full step of 1.8° divided by 16 gives 0.1125°; divided by 65535 it gives about 0.0000275°,
  // shown as 0.00003 at five decimals.
  EXPECT_EQ(StepAngleText(16), "= 0.11250° per step");
  EXPECT_EQ(StepAngleText(65535), "= 0.00003° per step");
  EXPECT_EQ(StepAngleText(0x10000), ""); // no microsteps: nothing computed
}

class MotorWizardTest : public test::DefaultObjTableTest {
protected:
  // Kind 0 is stepper, 1 BLDC and 2 BLAC. Drive code 50 is one that StepperCatalogueFor maps to
  // StepperCatalogueA, which the row numbers in the stepper test rely on.
  MotorWizardContext Ctx(int kind) {
    MotorWizardContext c;
    c.MotorKind = kind;
    c.CatalogueDriveCode = 50;
    return c;
  }
  // Turns a catalogue row into its position in the list on show, which is what TakeStepperRow and
  // TakeBlRow are given. Returns -1 when the row is not listed.
  static int Item(const std::vector<int> &rows, int catalogueRow) {
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i] == catalogueRow)
        return static_cast<int>(i);
    return -1;
  }
  static int V(int row) { return GetObjValue(row); }
};

TEST_F(MotorWizardTest, StepperRowFillsPageAndCommitGoesToCacheOnly) {
  MotorWizard w;
  auto ctx = Ctx(0);
  ctx.Ds402 = true;
  w.Fill(ctx);
  EXPECT_EQ(w.Stepper.PartNumber, -1); // no saved part number
  EXPECT_FALSE(w.CanAccept());
  // Taken after Fill, so the later comparisons cover what taking a row and Compute do to the
  // cache.
  const auto before = test::ObjValues();

  w.TakeStepperRow(Item(w.Stepper.Rows, 1)); // QJ45WD0303: BiSS 17/16 at 2000 kHz
  EXPECT_TRUE(w.CanAccept());
  EXPECT_EQ(w.Stepper.NominalCurrent.Text, "2000");
  EXPECT_FALSE(w.Stepper.NominalCurrent.Enabled);
  EXPECT_EQ(w.Stepper.EncoderType, 2);
  EXPECT_TRUE(w.Stepper.Feedback);
  EXPECT_TRUE(w.Stepper.BissVisible);
  EXPECT_FALSE(w.Stepper.ResolutionVisible);
  EXPECT_EQ(w.Stepper.BissSt.Text, "17");
  EXPECT_EQ(w.Working(Row::Feedback_Kp), 65000);
  EXPECT_EQ(w.Working(Row::Motor_L), 2000);
  EXPECT_EQ(w.Working(Row::Profile_Acceleration), 33920);
  EXPECT_EQ(test::ObjValues(), before); // taking a row changes only the working copy

  w.StepAngleChanged(6); // 16 microsteps
  EXPECT_EQ(w.Stepper.StepAngleDesc, "= 0.11250° per step");
  // Compute returns an optional error text; an empty optional means that the entries passed.
  ASSERT_FALSE(w.Compute().has_value());
  EXPECT_TRUE(w.Changed());
  EXPECT_EQ(test::ObjValues(), before);

  Struct_CONFIG cfg{};
  w.Commit(cfg);
  EXPECT_EQ(V(Row::Min_Current), 600);
  for (int row : {Row::Max_Current, Row::Boost_Current, Row::Nominal_Current,
                  Row::Feedback_Boost_Current, Row::Feedback_Calibration_Current})
    EXPECT_EQ(V(row), 2000) << row;
  EXPECT_EQ(V(Row::Motor_Step_Angle), 16);
  EXPECT_EQ((V(Row::Feedback_Settings) >> 8) & 0xF, 6);
  // Packs 17 into the low byte, 16 into the next byte and the clock from bit 16 up: 0x11 | 0x1000
  // | 0x07D00000 = 0x07D01011.
  EXPECT_EQ(V(Row::Abs_Encoder_Config), 17 | 16 << 8 | 2000 << 16);
  EXPECT_EQ((V(Row::Drive_Working_Settings) >> 4) & 1, 1);
  EXPECT_EQ(std::u16string(cfg.StepperMotor), u"QJ45WD0303");
  // After Commit the wizard no longer reports a difference, though it did before.
  EXPECT_FALSE(w.Changed());
}

TEST_F(MotorWizardTest, SavedPartNumberIsSelectedOnlyWhenListed) {
  MotorWizard w;
  auto ctx = Ctx(2);
  ctx.BlacMotor = u"KR77TN0101";
  w.Fill(ctx);
  ASSERT_GE(w.Blac.PartNumber, 0);
  EXPECT_EQ(w.Blac.PeakCurrent.Text, "8700");
  EXPECT_EQ(w.Blac.Hall.Text, "645132");
  // The page holds an index into PolePairsList, not the number of pairs, so 3 pairs must be looked
  // up.
  EXPECT_EQ(w.Blac.PolePairs, FindKeyIndex(PolePairsList, 3));
  EXPECT_TRUE(w.CanAccept());
  // A search without hits also drops the selected part, and that alone takes away CanAccept.
  w.BlSearch(2, u"nothing");
  EXPECT_EQ(w.Blac.PartNumber, -1);
  EXPECT_FALSE(w.CanAccept());
}

// Entries that must fail the check with entry 264, each on a fresh wizard.
TEST_F(MotorWizardTest, BadEntriesFailTheCheck) {
  struct Case {
    const char *what;
    int kind;
    // A plain function pointer: the lambdas in the table convert to it only while they capture
    // nothing.
    void (*edit)(MotorWizard &);
  };
  const Case cases[] = {
      {"stepper current 0", 0, [](MotorWizard &w) { w.Stepper.NominalCurrent.Text = "0"; }},
      {"stepper current text", 0, [](MotorWizard &w) { w.Stepper.NominalCurrent.Text = "12a"; }},
      {"stepper current too big", 0,
       [](MotorWizard &w) { w.Stepper.NominalCurrent.Text = "70000"; }},
      {"stepper no step angle", 0, [](MotorWizard &w) { w.StepAngleChanged(-1); }},
      {"stepper BiSS all 0", 0,
       [](MotorWizard &w) {
         // The base entries leave encoder type 0, so type 2 must be chosen before the BiSS fields
         // count.
         w.StepperEncoderChanged(2);
         w.Stepper.BissSt.Text = w.Stepper.BissMt.Text = w.Stepper.BissClock.Text = "0";
       }},
      {"stepper BiSS clock beyond 12 bits", 0,
       [](MotorWizard &w) {
         w.StepperEncoderChanged(2);
         // Twelve bits hold at most 4095.
         w.Stepper.BissClock.Text = "5000";
       }},
      {"stepper incremental ppr 0", 0, [](MotorWizard &w) { w.Stepper.Resolution.Text = "0"; }},
      {"bldc no pole pairs", 1, [](MotorWizard &w) { w.Bldc.PolePairs = -1; }},
      {"bldc current 0", 1, [](MotorWizard &w) { w.Bldc.NominalCurrent.Text = "0"; }},
      {"bldc hall not hex", 1, [](MotorWizard &w) { w.Bldc.Hall.Text = "12G"; }},
      {"bldc no encoder", 1, [](MotorWizard &w) { w.BlEncoderChanged(1, -1); }},
      {"blac peak time text", 2, [](MotorWizard &w) { w.Blac.PeakTime.Text = ""; }},
      {"blac current 0", 2, [](MotorWizard &w) { w.Blac.NominalCurrent.Text = "0"; }},
  };
  for (const Case &c : cases) {
    SetAllObjValuesToDefault();
    MotorWizard w;
    w.Fill(Ctx(c.kind));
    // The stepper entries are made valid for every kind; BLDC and BLAC cases otherwise start from
    // what Fill gives.
    w.StepAngleChanged(6);
    w.Stepper.NominalCurrent.Text = "1000";
    w.Stepper.Resolution.Text = "4000";
    w.StepperEncoderChanged(0);
    // Proves that the failure below comes from the case's own edit and not from a bad starting
    // entry.
    ASSERT_FALSE(w.Compute().has_value()) << c.what << ": the base entries pass";
    c.edit(w);
    const auto err = w.Compute();
    ASSERT_TRUE(err.has_value()) << c.what;
    EXPECT_EQ(*err, u"Errors on parameters value. Check parameters!") << c.what;
  }
}

TEST_F(MotorWizardTest, BldcValuesByI2tAndHallGains) {
  struct Case {
    bool i2t;
    int32_t boost;
  };
  // Bit 0x400 of the extended settings decides the result: with it set, the committed boost
  // current is three times as large, 10500 instead of 3500.
  for (const Case c : {Case{false, 3500}, Case{true, 10500}}) {
    SetAllObjValuesToDefault();
    const int32_t ext = V(Row::Drive_Working_Settings_Extended);
    // Only that bit is forced; the other default bits stay as they were.
    SetObjValue(Row::Drive_Working_Settings_Extended, c.i2t ? ext | 0x400 : ext & ~0x400);
    // These gains outlive a wizard, so clearing them each pass shows that the 1000 found below was
    // stored by this pass.
    WizardHallGains[0] = WizardHallGains[1] = WizardHallGains[2] = 0;
    MotorWizard w;
    w.Fill(Ctx(1));
    w.TakeBlRow(1, Item(w.Bldc.Rows, 1)); // DN42HL0101: Hall sensor, 4 pairs
    EXPECT_EQ(w.Working(Row::Feedback_Settings) & 0xF, 3);
    // Replaces the sequence taken from the row. The digits are read as hex, so each one fills four
    // bits.
    w.Bldc.Hall.Text = "154623";
    ASSERT_FALSE(w.Compute().has_value());
    Struct_CONFIG cfg{};
    w.Commit(cfg);
    EXPECT_EQ(V(Row::Feedback_Boost_Current), c.boost);
    EXPECT_EQ(V(Row::Motor_Pole_Pairs), 4);
    EXPECT_EQ(V(Row::Hall_Sensors_Sequence_Settings), 0x154623); // last digit in bits 0-3
    EXPECT_EQ((V(Row::Drive_Working_Settings_Extended) >> 9) & 1, 1);
    EXPECT_EQ(WizardHallGains[1], 1000); // Hall feedback remembers the gains
    EXPECT_EQ(std::u16string(cfg.BldcMotor), u"DN42HL0101");
  }
  // Leaves no remembered gains for tests that run later.
  WizardHallGains[0] = WizardHallGains[1] = WizardHallGains[2] = 0;
}

TEST(MotorWizardParseTest, HallHexAndItsLimits) {
  // Surrounding blanks are ignored and eight digits fill all 32 bits. A ninth digit, empty text or
  // a sign yields no value, which keeps bad input distinct from a real 0.
  EXPECT_EQ(ParseWizardHex(" 326451 "), 0x326451u);
  EXPECT_EQ(ParseWizardHex("ffffffff"), 0xFFFFFFFFu);
  EXPECT_FALSE(ParseWizardHex("123456789").has_value());
  EXPECT_FALSE(ParseWizardHex("").has_value());
  EXPECT_FALSE(ParseWizardHex("-1").has_value());
}

} // namespace
} // namespace tavrin
