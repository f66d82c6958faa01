// The direct commands against the simulated drive over Modbus TCP: the
// writes of each command, the jog press and release with the drive moving
// and stopping, the stop that goes out whatever the preparation found, a
// release during the preparation, the failed stop, and bad entries; the
// preparation's sequences; the motion model.
#include "control/direct_commands.h"

#include "link/drv_obj.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "sim/cia402_model.h"
#include "sim/motion_model.h"
#include "tests/support/sim_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace tavrin {
namespace {

using sim::Cia402Model;
using sim::Fault;
using test::SimLink;

constexpr int kRegPar1 = 0x4101, kRegPar2 = 0x4102, kRegCmd = 0x4105;
constexpr int32_t kPlainConfig = 0x200;  // no CiA 402 profile, no user application
constexpr int32_t kPlcConfig = 0x390;    // runs a user application
constexpr int32_t kDs402Config = 0x680;  // CiA 402 profile

// One direct command as the drive received it.
struct Triple {
  int par1;
  int32_t par2;
  int cmd;
  bool operator==(const Triple &) const = default;
};

// The direct commands in the journal, in order (replied writes only).
std::vector<Triple> Triples(const sim::SimDrive &drive) {
  std::vector<Triple> out;
  Triple t{};
  for (const auto &e : drive.Journal()) {
    if (e.outcome != sim::Outcome::Replied || e.values.empty())
      continue;
    if (e.reg == kRegPar1)
      t.par1 = e.values[0];
    else if (e.reg == kRegPar2 && e.values.size() == 2)
      t.par2 = static_cast<int32_t>((uint32_t{e.values[0]} << 16) | e.values[1]);
    else if (e.reg == kRegCmd) {
      t.cmd = e.values[0];
      out.push_back(t);
    }
  }
  return out;
}

// The link to the simulated drive and the session's steps, with messages and
// questions recorded and the pauses run through `onPause`.
struct DirectFixture {
  explicit DirectFixture(int32_t configCode) {
    // Long enough for any reply of the drive on a loaded machine; only the
    // silences injected below wait this long.
    TcpReplyTimeout = 1000;
    EXPECT_TRUE(link.Open(2));
    ctx.configCode = configCode;
    Connected = true;
    steps = LinkDirectSteps();
    steps.checkConnected = [] { return Connected.load(); };
    steps.pause = [this](int ms) {
      pauses.push_back(ms);
      if (onPause)
        onPause(static_cast<int>(pauses.size()));
    };
    steps.ask = [this](const std::u16string &text, const std::u16string &) {
      questions.push_back(text);
      return answer;
    };
    steps.message = [this](const std::u16string &text, const std::u16string &, MessageKind) {
      messages.push_back(text);
    };
  }
  ~DirectFixture() { Connected = false; }

  DirectCommandSession Session() {
    return DirectCommandSession(steps, [this] { return ctx; });
  }
  // The drive already in Operation Enable, profile position, control word 15.
  void EnableDs402() {
    link.models.cia402->SetState(Cia402Model::OperationEnable);
    link.drive.Objects().Set(Row::DS402_ControlWord, 0x0F);
    link.drive.Objects().Set(Row::DS402_ModesOfOperationDisplay, 1);
  }

  SimLink link;
  MovePrepContext ctx;
  DirectSteps steps;
  std::vector<int> pauses;
  std::function<void(int pauseNo)> onPause;
  std::vector<std::u16string> questions, messages;
  bool answer = true;
};

using R = DirectCommandSession::Result;

TEST(DirectCommandsTest, EachCommandWritesItsTripleInOrder) {
  DirectFixture f(kPlainConfig);
  auto s = f.Session();
  EXPECT_EQ(s.Move(4, "-12345"), R::Sent);
  EXPECT_EQ(s.Stop(2, " 50 "), R::Sent);
  EXPECT_EQ(s.JogPress(false), R::Sent);
  EXPECT_EQ(s.JogRelease(), R::Sent);
  EXPECT_EQ(s.JogPress(true), R::Sent);
  EXPECT_EQ(s.JogRelease(), R::Sent);
  EXPECT_EQ(Triples(f.link.drive), (std::vector<Triple>{{4, -12345, 1},
                                                         {2, 50, 0},
                                                         {0, 0, 1},
                                                         {1, 0, 0},
                                                         {1, 0, 1},
                                                         {1, 0, 0}}));
  // Nothing but the nine writes of each pair: no preparation traffic.
  EXPECT_EQ(f.link.drive.Journal().size(), 18u);
  EXPECT_TRUE(f.messages.empty());
}

TEST(DirectCommandsTest, NonNumericMoveEntryIsRefusedAndStopStillStops) {
  DirectFixture f(kPlainConfig);
  auto s = f.Session();
  for (const char *bad : {"", "12a", "1.5", "0x10", "--3", "+-5", "-+5", "99999999999"}) {
    f.messages.clear();
    EXPECT_EQ(s.Move(2, bad), R::Refused) << bad;
    EXPECT_EQ(f.messages.size(), 1u) << bad;
  }
  EXPECT_TRUE(f.link.drive.Journal().empty());
  // A bad stop entry must not keep the motor running: stop with ramp, then
  // the entry is reported.
  f.messages.clear();
  EXPECT_EQ(s.Stop(2, "abc"), R::Sent);
  EXPECT_EQ(Triples(f.link.drive), (std::vector<Triple>{{1, 0, 0}}));
  EXPECT_EQ(f.messages.size(), 1u);
}

TEST(DirectCommandsTest, NotConnectedSendsNothing) {
  DirectFixture f(kPlainConfig);
  auto s = f.Session();
  Connected = false;
  EXPECT_EQ(s.JogRelease(), R::NotConnected);
  EXPECT_EQ(s.Stop(0, "0"), R::NotConnected);
  EXPECT_EQ(s.Move(0, "0"), R::NotConnected);
  EXPECT_TRUE(f.link.drive.Journal().empty());
}

TEST(DirectCommandsTest, JogOnCiA402DriveMovesAndReleaseStopsIt) {
  DirectFixture f(kDs402Config);
  auto s = f.Session();
  // From Switch On Disabled: the silent preparation enables the drive.
  ASSERT_EQ(s.JogPress(false), R::Sent);
  EXPECT_TRUE(f.questions.empty());
  EXPECT_EQ(f.link.models.cia402->CurrentState(), Cia402Model::OperationEnable);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  int32_t pos = 0;
  ASSERT_FALSE(f.steps.read(Row::Position_Actual_Value, &pos));
  // 20000 steps/s for at least 200 ms.
  EXPECT_GE(pos, 3500);
  EXPECT_TRUE(f.link.models.motion->Moving());
  ASSERT_EQ(s.JogRelease(), R::Sent);
  EXPECT_EQ(f.link.models.motion->Velocity(), 0.0);
  const auto t = Triples(f.link.drive);
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0], (Triple{0, 0, 1}));
  EXPECT_EQ(t[1], (Triple{1, 0, 0}));
  // The release sent the stop at once: no preparation traffic after the start.
  const auto j = f.link.drive.Journal();
  ASSERT_GE(j.size(), 3u);
  EXPECT_EQ(j[j.size() - 3].reg, kRegPar1);
  const double stopped = f.link.models.motion->Position();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(f.link.models.motion->Position(), stopped);
}

TEST(DirectCommandsTest, StopGoesOutWhenThePreparationReadFails) {
  struct Case {
    int32_t config;
    int silentRow;
  };
  for (const Case c :
       {Case{kDs402Config, Row::DS402_StatusWord}, Case{kPlcConfig, Row::Quarlo_Status_Register}}) {
    DirectFixture f(c.config);
    auto s = f.Session();
    Fault silent;
    silent.kind = Fault::Silence;
    silent.count = -1;
    silent.row = c.silentRow;
    f.link.drive.InjectFault(silent);
    EXPECT_EQ(s.JogPress(true), R::PrepStopped);
    EXPECT_EQ(f.messages.size(), 1u); // "Unable to read data!"
    EXPECT_EQ(s.JogRelease(), R::Sent);
    EXPECT_EQ(s.Stop(0, "0"), R::Sent);
    EXPECT_EQ(Triples(f.link.drive), (std::vector<Triple>{{1, 0, 0}, {0, 0, 0}}));
  }
}

TEST(DirectCommandsTest, ReleaseDuringPreparationCancelsTheStart) {
  // The full preparation from Switch On Disabled pauses three times (after
  // control words 6 and 7, before the first state poll); the release comes
  // in each of them.
  for (int releaseAt : {1, 2, 3}) {
    DirectFixture f(kDs402Config);
    auto s = f.Session();
    R released = R::Busy;
    f.onPause = [&](int n) {
      if (n == releaseAt) {
        released = s.JogRelease();
        f.link.drive.ClearJournal(); // from here on: what came after the release
      }
    };
    EXPECT_EQ(s.JogPress(false), R::Cancelled) << releaseAt;
    EXPECT_EQ(released, R::Sent);
    EXPECT_TRUE(f.link.drive.Journal().empty()) << releaseAt;
    EXPECT_FALSE(f.link.models.motion->Moving());
    EXPECT_EQ(f.link.models.motion->Moves(), 0);
    EXPECT_FALSE(s.StartPending());
    // The next press is not affected by the old release.
    f.onPause = {};
    EXPECT_EQ(s.JogPress(false), R::Sent);
    EXPECT_EQ(s.JogRelease(), R::Sent);
  }
}

TEST(DirectCommandsTest, PressWhilePreparingIsIgnored) {
  DirectFixture f(kDs402Config);
  auto s = f.Session();
  R second = R::Sent;
  f.onPause = [&](int n) {
    if (n == 1)
      second = s.JogPress(true);
  };
  EXPECT_EQ(s.JogPress(false), R::Sent);
  EXPECT_EQ(second, R::Busy);
  EXPECT_EQ(Triples(f.link.drive), (std::vector<Triple>{{0, 0, 1}}));
  s.JogRelease();
}

TEST(DirectCommandsTest, FailedStopIsRetriedAndReported) {
  {
    // Every attempt fails: kStopAttempts tries, then the message.
    DirectFixture f(kPlainConfig);
    auto s = f.Session();
    Fault silent;
    silent.kind = Fault::Silence;
    silent.count = -1;
    silent.row = Row::Direct_CMD_Par1;
    f.link.drive.InjectFault(silent);
    EXPECT_EQ(s.JogRelease(), R::Failed);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0], u"Unable to send command!");
    size_t tries = 0;
    for (const auto &e : f.link.drive.Journal())
      tries += e.reg == kRegPar1 ? 1 : 0;
    EXPECT_GE(tries, static_cast<size_t>(kStopAttempts)); // RTU would retry each itself
    EXPECT_TRUE(Triples(f.link.drive).empty());
  }
  {
    // The first attempt fails (Modbus TCP sends each write once); the second
    // goes out.
    DirectFixture f(kPlainConfig);
    auto s = f.Session();
    Fault silent;
    silent.kind = Fault::Silence;
    silent.count = 1;
    silent.row = Row::Direct_CMD_Par2;
    f.link.drive.InjectFault(silent);
    EXPECT_EQ(s.Stop(1, "0"), R::Sent);
    EXPECT_TRUE(f.messages.empty());
    EXPECT_EQ(Triples(f.link.drive), (std::vector<Triple>{{1, 0, 0}}));
  }
}

TEST(DirectCommandsTest, FailedMoveWriteEndsTheCommand) {
  DirectFixture f(kPlainConfig);
  auto s = f.Session();
  Fault silent;
  silent.kind = Fault::Silence;
  silent.count = -1;
  silent.row = Row::Direct_CMD_Par2;
  f.link.drive.InjectFault(silent);
  EXPECT_EQ(s.Move(0, "0"), R::Failed);
  ASSERT_EQ(f.messages.size(), 1u);
  for (const auto &e : f.link.drive.Journal())
    EXPECT_NE(e.reg, kRegCmd);
}

// ---- The preparation ----------------------------------------------------------

TEST(DirectCommandsPrepTest, EnabledCiA402DriveNeedsNoQuestion) {
  DirectFixture f(kDs402Config);
  f.EnableDs402();
  f.link.drive.Objects().Set(Row::Profile_Velocity, 0);
  f.link.drive.Objects().Set(Row::Max_Profile_Velocity, 40000);
  auto s = f.Session();
  EXPECT_EQ(s.Move(4, "1000"), R::Sent);
  EXPECT_TRUE(f.questions.empty());
  EXPECT_TRUE(f.pauses.empty());
  EXPECT_EQ(f.link.drive.Objects().Get(Row::Profile_Velocity), 1000u);
  // No control word or mode was written.
  for (const auto &e : f.link.drive.Journal())
    if (e.function != 3 && e.reg == 0xFE02)
      ADD_FAILURE() << "tunnel write to " << std::hex << e.index;
}

TEST(DirectCommandsPrepTest, FaultIsResetThenOperationEnabled) {
  DirectFixture f(kDs402Config);
  f.link.models.cia402->RaiseFault(0x1234);
  f.link.drive.Objects().Set(Row::DS402_ControlWord, 0x80); // bit 7 already set
  auto s = f.Session();
  EXPECT_EQ(s.Move(0, "0"), R::Sent);
  ASSERT_EQ(f.questions.size(), 1u); // profile position and Operation Enable
  EXPECT_EQ(f.link.models.cia402->CurrentState(), Cia402Model::OperationEnable);
  std::vector<int> words;
  int mode = -1;
  for (const auto &e : f.link.drive.Journal()) {
    if (e.reg != 0xFE02 || e.function == 3 || e.values.size() != 2)
      continue;
    if (e.index == 0x6040)
      words.push_back(e.values[1]);
    if (e.index == 0x6060)
      mode = e.values[1] & 0xFF;
  }
  EXPECT_EQ(words, (std::vector<int>{0x00, 0x80, 0x00, 6, 7, 15}));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(std::vector<int>(f.pauses.begin(), f.pauses.begin() + 5),
            (std::vector<int>{10, 500, 100, 200, 200}));
  f.Session().JogRelease();
}

TEST(DirectCommandsPrepTest, AnswersNoAndFailuresStopTheMove) {
  {
    DirectFixture f(kDs402Config);
    f.answer = false;
    auto s = f.Session();
    EXPECT_EQ(s.Move(0, "0"), R::PrepStopped);
    EXPECT_TRUE(Triples(f.link.drive).empty());
  }
  {
    // The user application runs: asked, stopped with 0 to the master register.
    DirectFixture f(kPlcConfig);
    f.link.drive.Objects().Set(Row::Quarlo_Status_Register, 1);
    f.link.drive.Objects().Set(Row::Quarlo_Master_Register, 1);
    auto s = f.Session();
    f.answer = false;
    EXPECT_EQ(s.Move(0, "0"), R::PrepStopped);
    EXPECT_EQ(f.link.drive.Objects().Get(Row::Quarlo_Master_Register), 1u);
    f.answer = true;
    EXPECT_EQ(s.Move(0, "0"), R::Sent);
    EXPECT_EQ(f.link.drive.Objects().Get(Row::Quarlo_Master_Register), 0u);
    EXPECT_EQ(f.questions.size(), 2u);
  }
  {
    // In Fault, and the drive refuses the control word: the reset ends there.
    DirectFixture f(kDs402Config);
    f.link.models.cia402->RaiseFault(1);
    Fault silent;
    silent.kind = Fault::Exception;
    silent.exceptionCode = 4;
    silent.count = -1;
    silent.row = Row::DS402_ControlWord;
    silent.function = 16;
    f.link.drive.InjectFault(silent);
    auto s = f.Session();
    EXPECT_EQ(s.Move(0, "0"), R::PrepStopped);
    ASSERT_EQ(f.messages.size(), 1u);
    EXPECT_EQ(f.messages[0], u"Unable to write ControlWord!");
    EXPECT_TRUE(Triples(f.link.drive).empty());
  }
}

TEST(DirectCommandsPrepTest, PDriveMasterRegisterIsSetOnce) {
  DirectFixture f(0x981);
  f.ctx.pDriveMode = true;
  auto s = f.Session();
  EXPECT_EQ(s.JogPress(false), R::Sent);
  EXPECT_EQ(f.link.drive.Objects().Get(Row::Master_Register), 1u);
  EXPECT_EQ(f.pauses, (std::vector<int>{kPDriveEnablePauseMs}));
  EXPECT_EQ(s.JogRelease(), R::Sent);
  f.pauses.clear();
  EXPECT_EQ(s.JogPress(false), R::Sent); // already 1: nothing written
  EXPECT_TRUE(f.pauses.empty());
  s.JogRelease();
}

// The drive moves as its configuration enables it: one without the CiA 402
// profile at once, a PROFIdrive one once Master_Register is set, a CiA 402
// one only in Operation Enable. A move sent before the preparation shows
// which; the jog and the move through the session then move every one of
// them, as the position and velocity read back over the link show.
TEST(DirectCommandsTest, TheDriveMovesAsItsConfigurationEnablesIt) {
  constexpr int kControlWordIndex = 0x6040; // reached through the tunnel
  struct Case {
    int32_t config;
    bool pDrive;
    bool movesUnprepared;
  };
  for (const Case c : {Case{0x800, false, true}, Case{kPlainConfig, false, true},
                       Case{0x981, true, false}, Case{kDs402Config, false, false}}) {
    SCOPED_TRACE(c.config);
    DirectFixture f(c.config);
    f.ctx.pDriveMode = c.pDrive;
    sim::ObjectStore &store = f.link.drive.Objects();
    store.Set(Row::Drive_Configuration_Code, static_cast<uint32_t>(c.config));
    store.Set(Row::Profile_Velocity, 1000);
    int64_t now = 1'000'000;
    f.link.models.motion->SetClock([&now] { return now; });
    auto read = [&f](int row) {
      int32_t v = -1;
      EXPECT_FALSE(f.steps.read(row, &v));
      return v;
    };

    // Free forward, straight to the drive.
    ASSERT_FALSE(f.steps.write(Row::Direct_CMD_Par1, 0));
    ASSERT_FALSE(f.steps.write(Row::Direct_CMD_Par2, 0));
    ASSERT_FALSE(f.steps.write(Row::Direct_CMD_CMD, 1));
    now += 500'000;
    EXPECT_EQ(read(Row::Velocity_Actual_Value), c.movesUnprepared ? 1000 : 0);
    EXPECT_EQ(read(Row::Position_Actual_Value), c.movesUnprepared ? 500 : 0);
    ASSERT_FALSE(f.steps.write(Row::Direct_CMD_CMD, 0));
    store.Set(Row::Position_Actual_Value, 0);

    f.link.drive.ClearJournal();
    auto s = f.Session();
    ASSERT_EQ(s.JogPress(false), R::Sent);
    now += 1'500'000;
    EXPECT_EQ(read(Row::Velocity_Actual_Value), 1000);
    EXPECT_EQ(read(Row::Position_Actual_Value), 1500);
    ASSERT_EQ(s.JogRelease(), R::Sent);
    EXPECT_EQ(read(Row::Velocity_Actual_Value), 0);
    ASSERT_EQ(s.Move(4, "2000"), R::Sent); // to the absolute position 2000
    now += 250'000;
    EXPECT_EQ(read(Row::Position_Actual_Value), 1750);
    now += 1'000'000;
    EXPECT_EQ(read(Row::Position_Actual_Value), 2000);
    EXPECT_EQ(read(Row::Velocity_Actual_Value), 0);

    // Only the CiA 402 drive went through its state machine.
    const auto j = f.link.drive.Journal();
    const bool controlWordWritten = std::any_of(j.begin(), j.end(), [](const sim::JournalEntry &e) {
      return e.index == kControlWordIndex && !e.values.empty();
    });
    EXPECT_EQ(controlWordWritten, c.config == kDs402Config);
  }
}

TEST(DirectCommandsTest, ResetWritesTheResetCommandAndWaits) {
  DirectFixture f(kPlainConfig);
  auto s = f.Session();
  std::vector<bool> cursor;
  f.answer = false;
  EXPECT_EQ(s.Reset([&](bool b) { cursor.push_back(b); }), R::PrepStopped);
  EXPECT_TRUE(f.link.drive.Journal().empty());
  f.answer = true;
  R during = R::Sent;
  f.onPause = [&](int) { during = s.JogPress(false); };
  EXPECT_EQ(s.Reset([&](bool b) { cursor.push_back(b); }), R::Sent);
  EXPECT_EQ(f.questions.back(), u"Are you sure to reset Drive?");
  EXPECT_EQ(f.pauses, (std::vector<int>{kResetWaitMs}));
  EXPECT_EQ(cursor, (std::vector<bool>{true, false}));
  EXPECT_EQ(during, R::Busy); // no move starts while the drive restarts
  EXPECT_EQ(f.link.drive.Resets(), 1);
}

// ---- Value edits ------------------------------------------------------------

TEST(DirectCommandsValueTest, MotionValuesFromText) {
  struct Case {
    int row;
    const char *text;
    bool rpm;
    std::optional<int32_t> value;
  };
  const Case cases[] = {
      {Row::Profile_Velocity, "1500", true, 100000},    // 1500 / 60 x 4000
      {Row::Profile_Velocity, "1.5", true, 100},
      {Row::Profile_Velocity, "-1.5", true, -100},
      {Row::Profile_Velocity, "1,5", true, std::nullopt}, // C locale only
      {Row::Profile_Velocity, "1500", false, 1500},
      {Row::Profile_Velocity, "1.5", false, std::nullopt},
      {Row::Profile_Acceleration, "1500", true, 1500}, // no rpm for others
      {Row::Position_Actual_Value, "-20", false, -20},
      {Row::Position_Actual_Value, "+20", false, 20},
      {Row::Position_Actual_Value, "+-5", false, std::nullopt}, // one sign only
      {Row::Profile_Velocity, "+-1.5", true, std::nullopt},
      {Row::Profile_Velocity, "-+1.5", true, std::nullopt},
      {Row::Position_Actual_Value, "abc", false, std::nullopt},
      {Row::Position_Actual_Value, "", false, std::nullopt},
      {Row::Min_Profile_Velocity, "65535", false, 65535}, // 16 bits unsigned
      {Row::Min_Profile_Velocity, "65536", false, std::nullopt},
      {Row::Min_Profile_Velocity, "-1", false, std::nullopt},
      {Row::Max_Profile_Velocity, "1e9", true, std::nullopt},
  };
  for (const Case &c : cases)
    EXPECT_EQ(MotionValueFromText(c.row, c.text, c.rpm, 4000), c.value) << c.text;
  EXPECT_EQ(FormatRpm(1500), "1500.00");
  EXPECT_EQ(SteppedGain(800, -1000), std::nullopt);
  EXPECT_EQ(SteppedGain(800, -800), std::nullopt);
  EXPECT_EQ(SteppedGain(800, 500), 1300);
}

// ---- The motion model -----------------------------------------------------------

TEST(MotionModelTest, FollowsCommandsAndStops) {
  sim::SimDrive drive;
  auto models = sim::InstallDriveModels(drive);
  auto &m = *models.motion;
  auto &store = drive.Objects();
  store.Set(Row::Drive_Configuration_Code, kDs402Config);
  store.Set(Row::Profile_Velocity, 1000);
  int64_t now = 0;
  m.SetClock([&now] { return now; });
  auto at = [&](int64_t us) {
    now = us;
    m.BeforeRead(drive);
  };
  auto command = [&](int par1, int32_t par2, int cmd, int64_t atUs) {
    now = atUs;
    store.Set(Row::Direct_CMD_Par1, static_cast<uint32_t>(par1));
    store.Set(Row::Direct_CMD_Par2, static_cast<uint32_t>(par2));
    store.Set(Row::Direct_CMD_CMD, static_cast<uint32_t>(cmd));
    m.Written(drive, Row::Direct_CMD_CMD);
  };
  const int64_t t0 = 1'000'000;
  at(t0);
  // Not enabled (Switch On Disabled): the move is refused.
  command(0, 0, 1, t0);
  at(t0 + 500'000);
  EXPECT_EQ(store.Get(Row::Position_Actual_Value), 0u);
  EXPECT_EQ(m.RefusedMoves(), 1);

  models.cia402->SetState(Cia402Model::OperationEnable);
  command(0, 0, 1, t0 + 1'000'000); // free forward, 1000 steps/s
  at(t0 + 1'500'000);
  EXPECT_EQ(static_cast<int32_t>(store.Get(Row::Position_Actual_Value)), 500);
  EXPECT_EQ(static_cast<int32_t>(store.Get(Row::Velocity_Actual_Value)), 1000);
  command(1, 0, 0, t0 + 2'000'000); // stop with ramp
  at(t0 + 3'000'000);
  EXPECT_EQ(static_cast<int32_t>(store.Get(Row::Position_Actual_Value)), 1000);
  EXPECT_EQ(store.Get(Row::Velocity_Actual_Value), 0u);

  command(3, 300, 1, t0 + 3'000'000); // 300 steps backward, then stands
  at(t0 + 4'000'000);
  EXPECT_EQ(static_cast<int32_t>(store.Get(Row::Position_Actual_Value)), 700);
  command(4, 2000, 1, t0 + 4'000'000); // to 2000
  at(t0 + 4'250'000);
  EXPECT_EQ(static_cast<int32_t>(store.Get(Row::Position_Actual_Value)), 950);
  // Disabled while moving: the motion stops.
  models.cia402->SetState(Cia402Model::SwitchedOn);
  at(t0 + 4'500'000);
  at(t0 + 5'000'000);
  EXPECT_LE(static_cast<int32_t>(store.Get(Row::Position_Actual_Value)), 1200);
  EXPECT_EQ(store.Get(Row::Velocity_Actual_Value), 0u);
  EXPECT_FALSE(m.Moving());
}

} // namespace
} // namespace tavrin
