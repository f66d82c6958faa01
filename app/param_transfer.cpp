// Read, Write, store and restore of the whole drive configuration.

#include "app/param_transfer.h"

#include "common/language.h"
#include "common/model_adaptation.h"
#include "app/param_lists.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tavrin {

std::u16string MissingObjectsReport;
uint8_t MissingObjectsFlag = 0;
std::vector<int> MissingObjectRows;
int ObjectsLeftByCancel = 0;
uint8_t ProtectionsLeftOff = 0;
uint8_t SuppressDs402Refresh = 0;

namespace {

// Language entries.
constexpr int kTextDataNotWritten = 191;      // "Unable to write data!"
constexpr int kTextDataNotRead = 186;         // "Unable to read data!"
constexpr int kTextReadReport = 188;          // "Not all Drive Objects uploaded!..."
constexpr int kTextWriteReport = 189;         // "Not all Drive Objects configured!..."
constexpr int kTextCoherenceProblems = 92;    // "Coherence problems found on objects value"
constexpr int kTextSendAnyway = 190;          // "... send them to drive anyway?"
constexpr int kTextStoreFailed = 222;
constexpr int kTextStored = 223;
constexpr int kTextRestoreFailed = 224;
constexpr int kTextRestored = 225;

constexpr int kBusKindCanOpen = 1;

void Show(const TransferContext &ctx, int entry, int caption, TransferIcon icon) {
  if (ctx.Message)
    ctx.Message({LangText(entry), LangText(caption), icon});
}

void StartReport(int entry) {
  MissingObjectsReport = LangText(entry);
  MissingObjectsFlag = 0;
  MissingObjectRows.clear();
  ObjectsLeftByCancel = 0;
  ProtectionsLeftOff = 0;
}

// Step 5 of the read, step 10 of the write. A report of objects the write
// left out is shown whatever the option says.
void FinishReport(const TransferContext &ctx, bool always = false) {
  if (Config.WarningOnUnavailableObjects == 0 && !always)
    MissingObjectsFlag = 0;
  if (MissingObjectsFlag && ctx.Message)
    ctx.Message({MissingObjectsReport, LangText(kTextSystemMessage), TransferIcon::Warning});
}

// One Read or Write: counts what was done for the progress callback and
// what failed.
class Session {
public:
  Session(const TransferContext &ctx, int total, TransferStage stage) : ctx_(ctx), total_(total) {
    if (ctx_.Stage)
      ctx_.Stage(stage);
    if (ctx_.Progress)
      ctx_.Progress(0, total_);
  }

  // False once the transfer is cancelled.
  bool ReadGroup(ParamGroup group) {
    for (int row : ParamGroupRows(group)) {
      if (CancelAsked())
        return false;
      Done(row, ReadDriveObj(row));
    }
    if (group == ParamGroup::Ds402 && !SuppressDs402Refresh && ctx_.RefreshDs402State)
      ctx_.RefreshDs402State();
    return true;
  }

  // Rows in `unknown` are not sent; they go into the report.
  bool WriteGroup(ParamGroup group, const std::vector<int> &unknown = {}) {
    for (int row : ParamGroupRows(group)) {
      if (CancelAsked())
        return false;
      if (std::find(unknown.begin(), unknown.end(), row) != unknown.end()) {
        ++leftOut_;
        Note(row);
        Step();
        continue;
      }
      const bool failed = WriteDriveObj(row);
      if (!failed)
        written_.push_back(row);
      Done(row, failed);
    }
    return true;
  }

  bool AllFailed() const { return attempted_ > 0 && failures_ == attempted_; }
  bool Written(int row) const {
    return std::find(written_.begin(), written_.end(), row) != written_.end();
  }
  bool LeftOut() const { return leftOut_ > 0; }
  bool Cancelled() const { return cancelled_; }
  // The objects not transferred: not reached, refused or left out.
  int NotTransferred() const { return total_ - (attempted_ - failures_); }

  // Waits ms, keeping the window alive.
  void Wait(int ms) const {
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      if (ctx_.KeepAlive)
        ctx_.KeepAlive();
      const auto now = Clock::now();
      if (now >= end)
        return;
      std::this_thread::sleep_for(std::min<Clock::duration>(end - now, std::chrono::milliseconds(5)));
    }
  }

private:
  bool CancelAsked() {
    if (!cancelled_ && ctx_.Cancel && ctx_.Cancel->load())
      cancelled_ = true;
    return cancelled_;
  }

  void Note(int row) {
    MissingObjectsReport += ctx_.ObjectText ? ctx_.ObjectText(row) : DefaultObjectText(row);
    MissingObjectsReport += u"\r\n";
    MissingObjectsFlag = 1;
    MissingObjectRows.push_back(row);
  }

  void Done(int row, bool failed) {
    ++attempted_;
    if (failed) {
      ++failures_;
      Note(row);
    }
    Step();
  }

  // Progress, then the window's events (outside any transaction).
  void Step() {
    ++done_;
    if (ctx_.Progress)
      ctx_.Progress(done_, total_);
    if (ctx_.KeepAlive)
      ctx_.KeepAlive();
  }

  const TransferContext &ctx_;
  int total_;
  int done_ = 0;
  int attempted_ = 0;
  int failures_ = 0;
  int leftOut_ = 0;
  bool cancelled_ = false;
  std::vector<int> written_;
};

int TotalRows(const std::vector<ParamGroup> &groups) {
  int n = 0;
  for (ParamGroup g : groups)
    n += static_cast<int>(ParamGroupRows(g).size());
  return n;
}

// The DS402 and DS301 groups that the configuration in Config.ConfigCode
// carries (none for a code not in the table).
void AddFieldbusGroups(std::vector<ParamGroup> &groups) {
  const int k = FindDriveConfig(Config.ConfigCode);
  if (k < 0)
    return;
  if (DriveConfigTable[k].Ds402)
    groups.push_back(ParamGroup::Ds402);
  if (DriveConfigTable[k].BusKind == kBusKindCanOpen)
    groups.push_back(ParamGroup::Ds301);
}

// What the write has switched off in the drive and not yet switched on
// again. Switching on is writing the cached working-settings word (which
// holds the bits as they were) or 0 to User_Long_Var[0].
struct Protections {
  bool FeedbackCheck = false; // Drive_Working_Settings bit 4
  bool StallDetection = false; // Drive_Working_Settings_Extended bit 13
  bool CkDirApplication = false; // User_Long_Var[0] = 1 stops the application

  // What is still off, as ProtectionsLeftOff bits.
  uint8_t Pending() const {
    return (FeedbackCheck ? kLeftOffFeedbackCheck : 0) |
           (StallDetection ? kLeftOffStallDetection : 0) |
           (CkDirApplication ? kLeftOffCkDirApplication : 0);
  }
  // Switches everything pending on again; true when one of them failed.
  bool Restore() {
    bool failed = false;
    if (FeedbackCheck) {
      FeedbackCheck = WriteDriveObj(Row::Drive_Working_Settings);
      failed |= FeedbackCheck;
    }
    if (StallDetection) {
      StallDetection = WriteDriveObj(Row::Drive_Working_Settings_Extended);
      failed |= StallDetection;
    }
    if (CkDirApplication) {
      const int32_t zero = 0;
      CkDirApplication = WriteObj(ActiveNodeId, Row::User_Long_Var_0, &zero);
      failed |= CkDirApplication;
    }
    return failed;
  }
  // The write fails: what was switched off is switched on first.
  bool Fail() {
    Restore();
    ProtectionsLeftOff |= Pending();
    return true;
  }
};

} // namespace

TransferContext CurrentTransferContext() {
  TransferContext ctx;
  ctx.PlcOnlyDrive = PlcOnlyDrive != 0;
  ctx.CkDirApplication = CkDirApplication != 0;
  ctx.DriveCode = DriveCode;
  ctx.Coherence = CurrentCoherenceFlags();
  return ctx;
}

std::u16string DefaultObjectText(int row) {
  const DRV_OBJ &o = DrvObjTable[row];
  const int32_t code = Config.ConfigCode;
  const int32_t bus = code & 0xF00;
  const bool canStyle = bus == 0x600 || bus == 0x300 || bus == 0xA00 ||
                        (code & 0xFFF) == 0x981 || Config.Interface == 3;
  char head[16];
  if (canStyle)
    std::snprintf(head, sizeof head, "%04X.%02X ", static_cast<unsigned>(o.Index & 0xFFFF),
                  static_cast<unsigned>(o.SubIndex & 0xFF));
  else
    std::snprintf(head, sizeof head, "%04X ", static_cast<unsigned>(o.ModbusReg & 0xFFFF));
  return Utf8ToUtf16(std::string(head) + o.Name);
}

std::vector<int> ParamGroupRows(ParamGroup group) {
  auto rows = [](const int *list) {
    const auto span = ObjectListRows(list);
    return std::vector<int>(span.begin(), span.end());
  };
  switch (group) {
  case ParamGroup::Motor:
    return rows(MotorObjectList);
  case ParamGroup::Feedback:
    return rows(FeedbackObjectList);
  case ParamGroup::WorkingSettings:
    return rows(WorkingSettingsObjectList);
  case ParamGroup::Gear:
    return rows(GearObjectList);
  case ParamGroup::Io:
    return rows(IoObjectList);
  case ParamGroup::UserVars:
    return UserVarObjectRows();
  case ParamGroup::Ds402:
    return rows(Ds402ObjectList);
  case ParamGroup::Ds301:
    return rows(Ds301ObjectList);
  case ParamGroup::AppVars:
    return rows(AppVarObjectList);
  }
  return {};
}

void ReadParamGroup(ParamGroup group, const TransferContext &ctx) {
  Session s(ctx, static_cast<int>(ParamGroupRows(group).size()), TransferStage::Reading);
  s.ReadGroup(group);
}

void WriteParamGroup(ParamGroup group, const TransferContext &ctx) {
  Session s(ctx, static_cast<int>(ParamGroupRows(group).size()), TransferStage::Writing);
  s.WriteGroup(group);
}

bool ReadAllParameters(const TransferContext &ctx) {
  StartReport(kTextReadReport);
  if (ctx.PlcOnlyDrive) {
    Session s(ctx, TotalRows({ParamGroup::AppVars}), TransferStage::Reading);
    if (!s.ReadGroup(ParamGroup::AppVars)) {
      ObjectsLeftByCancel = s.NotTransferred();
      return false;
    }
    return s.AllFailed();
  }
  std::vector<ParamGroup> groups = {ParamGroup::Motor, ParamGroup::Feedback,
                                    ParamGroup::WorkingSettings, ParamGroup::Gear,
                                    ParamGroup::Io};
  if (!ctx.CkDirApplication)
    groups.push_back(ParamGroup::UserVars);
  AddFieldbusGroups(groups);

  Session s(ctx, TotalRows(groups), TransferStage::Reading);
  for (ParamGroup g : groups)
    if (!s.ReadGroup(g))
      break;
  // Cancelled: what was read is in the cache, the rest kept its values. The
  // caller says so.
  if (s.Cancelled()) {
    ObjectsLeftByCancel = s.NotTransferred();
    return false;
  }
  // Nothing at all came back: the cache holds only old values. The caller
  // says so; a report listing every object would not help.
  if (s.AllFailed())
    return true;
  FinishReport(ctx);
  return false;
}

bool StoreParametersWithMessage(const TransferContext &ctx) {
  const bool failed = StoreParameters(ActiveNodeId);
  Show(ctx, failed ? kTextStoreFailed : kTextStored, kTextSystemMessage,
       failed ? TransferIcon::Error : TransferIcon::Information);
  return failed;
}

bool WriteAllParameters(const TransferContext &ctx, const std::vector<int> &unknown) {
  StartReport(kTextWriteReport);
  const int node = ActiveNodeId;

  if (ctx.PlcOnlyDrive) {
    Session s(ctx, TotalRows({ParamGroup::AppVars}), TransferStage::Writing);
    if (!s.WriteGroup(ParamGroup::AppVars, unknown)) {
      ObjectsLeftByCancel = s.NotTransferred();
      return true;
    }
    // A drive that took none of them has not got the parameters.
    if (s.AllFailed())
      return true;
    if (ctx.DriveCode != kNoMarkerDriveCode) {
      const int32_t marker = kParamWriteMarker;
      if (WriteObj(node, Row::User_Long_Var_127, &marker))
        return true;
    }
    StoreParametersWithMessage(ctx);
    // Refused variables are not reported here; left-out ones are.
    if (s.LeftOut())
      FinishReport(ctx, true);
    return false;
  }

  std::vector<ParamGroup> groups = {ParamGroup::Motor, ParamGroup::Feedback,
                                    ParamGroup::WorkingSettings, ParamGroup::Gear,
                                    ParamGroup::Io};
  if (!ctx.CkDirApplication && Config.CheckSendUserVars == 1)
    groups.push_back(ParamGroup::UserVars);
  AddFieldbusGroups(groups);
  Session s(ctx, TotalRows(groups), TransferStage::Writing);

  // Motor feedback check and stall detection off while the motor data
  // change. The cached words keep their bits: they reach the drive again
  // with the working-settings trio.
  const int32_t ws = GetObjValue(Row::Drive_Working_Settings);
  const int32_t wse = GetObjValue(Row::Drive_Working_Settings_Extended);
  Protections off;
  off.FeedbackCheck = (ws & kWsMotorFeedbackCheck) != 0;
  SetObjValue(Row::Drive_Working_Settings, ws & ~kWsMotorFeedbackCheck);
  bool failed = WriteDriveObj(Row::Drive_Working_Settings);
  if (!failed) {
    s.Wait(ctx.GuardWaitMs);
    off.StallDetection = (wse & kWseStallDetection) != 0;
    SetObjValue(Row::Drive_Working_Settings_Extended, wse & ~kWseStallDetection);
    failed = WriteDriveObj(Row::Drive_Working_Settings_Extended);
    if (!failed)
      s.Wait(ctx.GuardWaitMs);
  }
  SetObjValue(Row::Drive_Working_Settings,
              (GetObjValue(Row::Drive_Working_Settings) & ~kWsMotorFeedbackCheck) |
                  (ws & kWsMotorFeedbackCheck));
  SetObjValue(Row::Drive_Working_Settings_Extended,
              (GetObjValue(Row::Drive_Working_Settings_Extended) & ~kWseStallDetection) |
                  (wse & kWseStallDetection));
  if (failed)
    return off.Fail();

  // The motor stops before its data change.
  const int32_t zero = 0;
  if (ctx.CkDirApplication) {
    if (!ctx.CkDirDisabled) {
      const int32_t one = 1;
      off.CkDirApplication = true;
      if (WriteObj(node, Row::User_Long_Var_0, &one))
        return off.Fail();
      s.Wait(ctx.CkDirWaitMs);
    }
    if (WriteObj(node, Row::Direct_CMD_CMD, &zero))
      return off.Fail();
    s.Wait(ctx.GuardWaitMs);
  } else {
    uint32_t angle = 0;
    if (ReadObj(node, Row::Motor_Step_Angle, &angle))
      return off.Fail();
    const auto cachedAngle = static_cast<uint32_t>(GetObjValue(Row::Motor_Step_Angle));
    if ((angle & 0xFFFF) != (cachedAngle & 0xFFFF)) {
      if (WriteObj(node, Row::Direct_CMD_CMD, &zero))
        return off.Fail();
      s.Wait(ctx.GuardWaitMs);
      uint32_t drivenWs = 0;
      if (ReadObj(node, Row::Drive_Working_Settings, &drivenWs))
        return off.Fail();
      drivenWs &= ~static_cast<uint32_t>(kWsMotorFeedbackCheck);
      if (WriteObj(node, Row::Drive_Working_Settings, &drivenWs))
        return off.Fail();
      s.Wait(ctx.GuardWaitMs);
    }
  }

  for (ParamGroup g : groups)
    if (!s.WriteGroup(g, unknown))
      break;

  // The trio switched the protections on again, unless the drive missed
  // their words (or the write did not get so far): then once more, and a
  // write that leaves one off fails.
  if (s.Written(Row::Drive_Working_Settings))
    off.FeedbackCheck = false;
  if (s.Written(Row::Drive_Working_Settings_Extended))
    off.StallDetection = false;
  // Cancelled between two objects, or nothing was taken: the write fails
  // as a failed guard step does.
  if (s.Cancelled()) {
    ObjectsLeftByCancel = s.NotTransferred();
    return off.Fail();
  }
  if (s.AllFailed())
    return off.Fail();
  if ((off.FeedbackCheck || off.StallDetection) && off.Restore()) {
    ProtectionsLeftOff |= off.Pending();
    off.FeedbackCheck = off.StallDetection = false; // tried twice
    return off.Fail();
  }

  if (ctx.CkDirApplication) {
    StoreParametersWithMessage(ctx);
    if (!ctx.CkDirDisabled) {
      off.CkDirApplication = false;
      if (WriteObj(node, Row::User_Long_Var_0, &zero)) {
        ProtectionsLeftOff |= kLeftOffCkDirApplication;
        return true;
      }
    }
  } else if (Config.StoreParametersOnWrite == 1) {
    if (StoreParameters(node))
      return true;
  }
  FinishReport(ctx, s.LeftOut());
  return false;
}

// --- Commands ---------------------------------------------------------------

namespace {

bool DriveConnected(const TransferContext &ctx) {
  return ctx.CheckConnected ? ctx.CheckConnected() : tavrin::CheckConnected();
}

void Busy(const TransferContext &ctx, bool on) {
  if (ctx.SetBusy)
    ctx.SetBusy(on);
}

// The coherence check into the message list; true when it found something.
bool RunCoherenceCheck(const TransferContext &ctx) {
  if (ctx.Coherence.PlcOnlyDrive)
    return false;
  const std::vector<CoherenceLine> lines = CheckParametersCoherence(ctx.Coherence);
  if (ctx.FillMessageList)
    ctx.FillMessageList(lines);
  return !lines.empty();
}

void ShowList(const TransferContext &ctx, bool show) {
  if (ctx.ShowMessageList)
    ctx.ShowMessageList(show);
}

// What a cancelled transfer says (the language table has no entry for it).
void ShowCancelled(const TransferContext &ctx, const std::string &text,
                   TransferIcon icon = TransferIcon::Warning) {
  if (ctx.Message)
    ctx.Message({Utf8ToUtf16(text), LangText(kTextSystemMessage), icon});
}

std::string CancelledText(const char *what, int left, const char *verb) {
  return std::string(what) + " cancelled: " + std::to_string(left) +
         (left == 1 ? " object not " : " objects not ") + verb;
}

// The protections that a cancelled or failed write could not switch on
// again, in a line of their own; empty when all are on.
std::string LeftOffText(uint8_t left) {
  std::string names;
  auto add = [&](uint8_t bit, const char *name) {
    if (!(left & bit))
      return;
    if (!names.empty())
      names += ", ";
    names += name;
  };
  add(kLeftOffFeedbackCheck, "Motor Feedback Check");
  add(kLeftOffStallDetection, "Motor Stall Detection");
  add(kLeftOffCkDirApplication, "CK&DIR application");
  return names.empty() ? names : "\r\nCould not be switched back on: " + names;
}

// The rows the write's own read did not get that no page holds: the cache
// does not know their values.
std::vector<int> UnknownRows(const std::vector<int> &unread, const TransferContext &ctx) {
  const std::vector<int> held = ctx.PageRows ? ctx.PageRows() : std::vector<int>{};
  std::vector<int> out;
  for (int row : unread)
    if (std::find(held.begin(), held.end(), row) == held.end())
      out.push_back(row);
  return out;
}

} // namespace

void ReadParametersCommand(const TransferContext &ctx) {
  if (!DriveConnected(ctx))
    return;
  Busy(ctx, true);
  const bool failed = ReadAllParameters(ctx);
  Busy(ctx, false);
  if (ObjectsLeftByCancel > 0) {
    // The pages show the cache as it now is: what was read and, for the
    // rest, what it held before.
    ShowCancelled(ctx, CancelledText("Read", ObjectsLeftByCancel, "read"));
    if (ctx.RefreshPages)
      ctx.RefreshPages();
    return;
  }
  if (failed) {
    Show(ctx, kTextDataNotRead, kTextSystemMessage, TransferIcon::Error);
    return;
  }
  if (ctx.RefreshPages)
    ctx.RefreshPages();
  const bool problems = RunCoherenceCheck(ctx);
  if (!problems || Config.NoParametersCheck == 1) {
    ShowList(ctx, false);
    return;
  }
  Show(ctx, kTextCoherenceProblems, kTextSystemInformation, TransferIcon::Warning);
  ShowList(ctx, true);
}

bool WriteParametersCommand(const TransferContext &ctx) {
  if (!DriveConnected(ctx))
    return false;
  Busy(ctx, true);
  // Objects that no page shows take the drive's present values.
  SuppressDs402Refresh = 1;
  const bool readFailed = ReadAllParameters(ctx);
  SuppressDs402Refresh = 0;
  if (ObjectsLeftByCancel > 0) {
    Busy(ctx, false);
    ShowCancelled(ctx, "Write cancelled: nothing was sent to the drive");
    return false;
  }
  if (readFailed) {
    // Nothing answered: nothing is sent either.
    Busy(ctx, false);
    Show(ctx, kTextDataNotRead, kTextSystemMessage, TransferIcon::Error);
    return false;
  }
  // Refused in the read and held by no page: the cache has no value to send
  // for them (often only the default), so they are not sent.
  const std::vector<int> unread = MissingObjectRows;
  if (ctx.CollectPages)
    ctx.CollectPages();
  const std::vector<int> unknown = UnknownRows(unread, ctx);
  const bool problems = RunCoherenceCheck(ctx);
  const bool showList = problems && Config.NoParametersCheck == 0;
  if (showList) {
    const bool yes =
        ctx.Ask && ctx.Ask({LangText(kTextSendAnyway), LangText(kTextSystemRequest),
                            TransferIcon::Warning});
    if (!yes) {
      Busy(ctx, false);
      ShowList(ctx, true);
      return false;
    }
  }
  if (WriteAllParameters(ctx, unknown)) {
    Busy(ctx, false);
    // Shown once the protections are on again; the box names any that are
    // not.
    const std::string leftOff = LeftOffText(ProtectionsLeftOff);
    if (ObjectsLeftByCancel > 0)
      ShowCancelled(ctx, CancelledText("Write", ObjectsLeftByCancel, "written") + leftOff,
                    ProtectionsLeftOff ? TransferIcon::Error : TransferIcon::Warning);
    else if (ctx.Message)
      ctx.Message({LangText(kTextDataNotWritten) + Utf8ToUtf16(leftOff),
                   LangText(kTextSystemMessage), TransferIcon::Error});
    return true;
  }
  Busy(ctx, false);
  ShowList(ctx, showList);
  return false;
}

void StoreParametersCommand(const TransferContext &ctx) {
  if (!DriveConnected(ctx))
    return;
  StoreParametersWithMessage(ctx);
}

void RestoreParametersCommand(const TransferContext &ctx) {
  if (!DriveConnected(ctx))
    return;
  const bool failed = RestoreParameters(ActiveNodeId);
  Show(ctx, failed ? kTextRestoreFailed : kTextRestored, kTextSystemMessage,
       failed ? TransferIcon::Error : TransferIcon::Information);
}

} // namespace tavrin
