#pragma once
// The wiring check: a guided test of a freshly wired motor on the connected
// drive (motor data, resistance and inductance, direction, one turn, the
// feedback sensor, the encoder's line count), as plain code that the window
// (wizards/ui/wiring_check_form.cpp) drives: its buttons call the handlers
// below, its two timers call Tick1 and Tick2, and it shows View after each.
//
// The drive, the boxes and the pauses come in through WiringSteps, so the
// whole walk runs against the simulated drive with scripted answers.
//
// What the check guarantees, whatever ends it (the end of the test, Abort,
// the close box, a failed read, a lost link, a drive emergency):
// - Every drive value it changes only for the test (the limit-switch,
//   fast-stop, feedback-check, direction and electric-gear bits of
//   Drive_Working_Settings, RL detection, the real-time modules, the step
//   angle, start delays, ramps, CiA 402 factors, feedback gains it zeroes,
//   the receive-PDO valid bits, the stopped user application, the test
//   speed) is saved the first time it is changed and written back before
//   anything is stored. What the drive cannot take back yet (a lost link)
//   stays saved and is written back as soon as the drive answers again.
// - After a run command, any failure still sends the stop (reported when
//   it fails too): the motor is not left turning.
// - A timer tick that finds a drive emergency stops there; a tick does
//   nothing while a box or a handler of the check is open.
// - The gearbox ratio is a whole number above 0.
// - A value the check writes is cached only when the write succeeded;
//   values refreshed every tick are written only when they change.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "control/direct_commands.h"

namespace tavrin {

// --- Helpers the pages share ----------------------------------------------------

// The drive follows the CiA 402 profile: the configuration's Ds402 flag (an
// unknown code is not).
bool WiringDs402(int32_t configCode);
// rpm to drive velocity units and back: on a drive without the profile
// testing a BLDC motor 100 units a rpm, otherwise velUnitsPerRpm; truncated
// toward zero. DriveVelocityToRpm divides in whole numbers first and gives 0
// when velUnitsPerRpm is 0.
int32_t RpmToDriveVelocity(float rpm, bool ds402, int testedMotor, int32_t velUnitsPerRpm);
float DriveVelocityToRpm(int32_t value, bool ds402, int testedMotor, int32_t velUnitsPerRpm);
// Writes the value; on failure shows "Unable to write data!" and returns
// true (the caller goes on). The cache takes the value only on success.
bool WriteObjOrWarn(const DirectSteps &steps, int32_t value, int row);

// Hall sequence word: six 4-bit states in bits 0-23; invalid when a state is
// 0 or 7 or two are equal.
bool HallSequenceIsInvalid(uint32_t word);
// The standard encoder line counts, ascending.
extern const int32_t StandardPprTable[16];
int32_t CloserOfTwo(int32_t lower, int32_t upper, double x);
int32_t NearestStandardPpr(const int32_t *table, int count, double measured);
// The line-count result: the measured count (position / (gearbox x 20)), the
// nearest standard count and whether it lies within 1 %; nullopt for a
// gearbox below 1.
struct LineCount {
  double Measured = 0;
  int32_t Nearest = 0;
  bool Accepted = false;
};
std::optional<LineCount> MeasureLineCount(int32_t position, int32_t gearbox);

// The absolute-encoder word as the feedback page packs it: single-turn bits
// 0-7, multi-turn bits 8-15, clock (kHz) bits 16-27, encoder type 28-31.
struct AbsEncoderWordFields {
  std::string SingleTurn, MultiTurn, Clock;
  int Type = 0;
};
AbsEncoderWordFields AbsWordFields(uint32_t word);
// nullopt when a field does not scan or does not fit its bits.
std::optional<uint32_t> AbsWordFrom(const AbsEncoderWordFields &f);

// The pole-pair counts the check offers.
extern const int32_t TestPolePairs[15];
// The item of `pairs` in TestPolePairs, -1 when it has none.
int TestPolePairsItem(int32_t pairs);

// --- Read-back pages ------------------------------------------------------------

struct WiringReadBack {
  // Lettura
  std::string StepAngle, StartDelay, StartDelayPulses, BoostCurrent, MaxCurrent, NominalCurrent,
      MinCurrent, I2tPeak, I2tTime, MaxVelocity, MinVelocity, Velocity, Acceleration, Deceleration;
  int PolePairs = -1, Sensor = -1;
  bool ElectricGear = false, Direction = false, RlDetection = false, I2t = false,
       RealTime = false;
  // Feedback
  bool FeedbackCheck = false;
  std::string FeedbackType, Ppr, FeedbackBoost, Calibration, IqMin, LimitSpeed, VelocityError,
      PositionError, FilterTime, Ki, Kp, Kv, KiLimit, KffwAcc, KffwDec, KfbwAcc, KfbwDec, Kalfas;
};
// From the cache.
WiringReadBack ReadBackFromCache(bool ds402, int testedMotor, int32_t velUnitsPerRpm);

// --- The check ------------------------------------------------------------------

struct WiringSteps {
  // read (the value as its type reads it; the cache takes it), write, pause,
  // ask (Yes/No, true for Yes) and message.
  DirectSteps io;
  std::function<bool()> connected;
  std::function<void()> lostLink;     // the main window goes off line
  std::function<void()> refreshPages; // the main window's parameter pages
  std::function<void(bool busy)> cursor;
  // The manual-move preparation of a CiA 402 drive: true when it must stop.
  std::function<bool()> enableManualMove;
  std::function<void(bool)> moveEnableByRxPdo;
  std::function<int()> pulseAlarms; // 0 success
  // The absolute-encoder form, modal: true on OK with the fields edited.
  std::function<bool(AbsEncoderWordFields &)> editAbsEncoder;
  // The input box "Update Value": the text, or nullopt on Cancel.
  std::function<std::optional<std::string>(const std::string &current)> input;
};

// What the check reads of the main window when it needs it.
struct WiringContext {
  int32_t ConfigCode = 0;
  bool PlcApplication = false;
  bool RxPdoBoxVisible = false; // DISABLE_RXPDO shown
  std::string ConfCodeText;     // CONF_CODE
  int32_t VelUnitsPerRpm = 0;
  int32_t PosUnitsPerTurn = 0;
};

// Pages of the window.
enum WiringPage : int {
  PageInitial = 0,
  PageSetup = 1,
  PageRl = 2,
  PageDirection = 3,
  PageOneTurn = 4,
  PageSensor = 5,
  PageLineCount = 6,
};

struct WiringView {
  int Page = PageInitial;
  int SetupTab = 0; // 0 entry, 1 motor read-back, 2 feedback read-back
  bool ReadBackHeaders = false;
  int Motore = -1;
  std::string Message;
  // setup entries
  std::string Edit1 = "0", Edit2 = "0", Edit3 = "0", Edit4 = "100", Edit5 = "0", Edit43 = "1";
  int ComboBox1 = -1, ComboBox2 = -1;
  bool I2tChecked = false, I2tEnabled = false, Edit3Enabled = false, Edit5Enabled = false;
  bool BissButton = false;
  // results
  std::string Edit6 = "0", Edit7 = "0", Edit8 = "0", Edit9 = "0", Edit20 = "0", Edit21 = "0";
  WiringReadBack ReadBack;
  // buttons
  bool Next0 = false;      // BitBtn7
  bool SetupOk = false;    // BitBtn4
  bool TestRl = false;     // BitBtn10
  bool RlNext = false;     // BitBtn1
  bool OneTurnNext = false; // StepperTest
  bool Verify = false;     // BitBtn5
  bool ShowValues = true;  // BitBtn6
  bool SensorBack = true;  // BitBtn18
  bool LineBack = false;   // BitBtn8
  bool LineStart = true;   // BitBtn11
  // sensor choice: 0 encoder, 1 Hall, 2 BiSS
  bool SensorEnabled[3] = {false, false, false};
  int Sensor = -1;
  // timers
  bool Timer1 = false, Timer2 = false;
  int Timer2Interval = 100;
  bool Closed = false; // the window is to close
};

class WiringCheck {
public:
  WiringCheck(WiringSteps steps, std::function<WiringContext()> context);

  // Before the window opens: the warning and, without the profile, the
  // master register; false when the window must not open.
  bool Open();
  void FormShow();
  // The close box (and the end of Abort): stops the motor, puts the drive
  // back, resets the window.
  void FormClose();

  // Buttons.
  void Start();           // initial page "Next"
  void GoSetup();         // "Setup" of pages 2-4
  void ShowValues();      // sensor page "Show values"
  void SetupOk();         // "OK" of the setup tabs
  void TestRl();          // "Test RL"
  void RlNext();          // the direction check starts
  void RlBack();
  void DirectionNext();
  void DirectionBack();
  void Abort();           // page 3 "Abort"
  void OneTurn();         // "Check"
  void OneTurnNext();
  void OneTurnBack();
  void SelectSensor(int sensor);
  void VerifySensor();
  void SensorBack();
  void LineCountStart();
  void LineCountBack();
  void EndTest();         // "End Test"

  // Setup editors (the text is what the input box returned).
  void EditNominalCurrent();
  void EditPeakCurrent();
  void EditI2tTime();
  void EditRatedSpeed();
  void EditTestSpeed();
  void EditGearbox();
  void PolePairsChanged(int item);
  void FeedbackChanged(int item);
  void I2tClicked(bool checked);
  void BissClicked();

  void Tick1();
  void Tick2();

  const WiringView &View() const { return view_; }
  int TestedMotor() const { return testedMotor_; }
  int32_t TestGearbox() const { return gearbox_; }
  bool TestErrorFlag() const { return testError_; }
  // Drive values saved and not yet written back.
  size_t PendingRestores() const { return saved_.size(); }

private:
  struct Saved {
    int row;
    uint32_t original;
    uint32_t mask; // the bits to put back
  };
  class Busy;

  bool Ds402() const;
  bool Read(int row, int32_t *value, bool report = true);
  bool Write(int row, int32_t value, bool report = true); // cached on success
  bool WriteOrWarn(int row, int32_t value);
  void Tell(const std::u16string &text, MessageKind kind);
  void TellEntry(int entry, MessageKind kind = MessageKind::Error);
  void Show(const std::string &message) { view_.Message = message; }
  void Cursor(bool busy);
  void RefreshPages();
  // The Yes/No box: true for Yes, false also without a box to ask with.
  bool Confirm(const char *question, const std::u16string &caption);
  void Pause(int ms);
  void SetPage(int page);

  // The test configuration and its way back.
  void SaveOnce(int row, uint32_t value, uint32_t mask = 0xFFFFFFFFu);
  bool Saved_(int row) const;
  // Writes every saved value back (the last saved first); true when all
  // went back. Reports one box when something could not.
  bool RestoreDrive();
  void Prepare();
  void StopUserApplication();
  bool SetRxPdosInvalid(bool invalid);

  // Direct commands.
  bool Run();
  bool Move(int32_t distance);
  bool StopMotor(); // best effort; true when it could not be sent
  bool Command(int par1, std::optional<int32_t> par2, int cmd);

  void FillSetupPage();
  // Profile_Velocity and Max_Profile_Velocity into the setup page; false
  // when a read failed (reported).
  bool ReadSetupSpeeds(int32_t *maxVelocity);
  // The setup page's speeds, and the feedback speed limit that follows the
  // rated speed when it changed.
  void RefreshSetupSpeeds();
  // Feedback_Limit_Speed from Max_Profile_Velocity (drive units), written
  // when `always` or when it differs from the last one written.
  void WriteLimitSpeed(int32_t maxVelocity, bool always);
  void SensorEnter();
  void VerifyEncoder(bool biss);
  void VerifyHall();
  void LostLink();
  void Emergency(const char *text);
  void ResetWindow();
  float ToRpm(int32_t v) const;
  int32_t FromRpm(float rpm) const;
  std::optional<std::string> Ask(const std::string &current);
  // The input box on a field: the number typed (a whole number above or at
  // 0 that the row holds, or rpm), nullopt when cancelled, unchanged or
  // refused (reported).
  std::optional<int32_t> AskNumber(const std::string &field, int row);
  std::optional<double> AskRpm(const std::string &field);
  // The same, then written to `row` (in drive units for rpm, `written`);
  // nullopt also when the write failed (reported).
  std::optional<int32_t> AskAndWrite(const std::string &field, int row);
  std::optional<double> AskAndWriteRpm(const std::string &field, int row, int32_t *written);

  WiringSteps steps_;
  std::function<WiringContext()> context_;
  WiringContext ctx_;
  WiringView view_;
  std::vector<Saved> saved_;
  bool restorePending_ = false; // a restore could not finish: the ticks retry it
  int busy_ = 0;
  bool testing_ = false; // from a start until the end of the test
  int testedMotor_ = 0;
  int32_t gearbox_ = 1;
  bool testError_ = false;
  bool sensorReady_ = true;
  std::string sensorMessage_;
  int lastMotorType_ = -1;
  bool running_ = false; // a run or move command went out and no stop since
  bool lineCount_ = false; // the line-count move was started
  std::optional<int32_t> lastLimitSpeed_;
  int absZeroedFor_ = -1; // the feedback item for which Abs_Encoder_Config was zeroed
  int returnPage_ = PageInitial; // where the setup page's OK goes back to
};

} // namespace tavrin
