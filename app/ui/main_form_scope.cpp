// The Scope Monitor tab: the chart `Chart`, the start and stop of an
// acquisition, the timer drain into the chart and the recording, the chart
// navigation, the scales and the tuning data files.
//
// The sampling itself runs on the engine's own thread (control/scope_engine.h);
// everything here runs on the GUI thread and holds no link lock while a box
// or a dialog is up.

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "common/ui/flow_layout.h"
#include "common/drive_info.h"
#include "common/language.h"
#include "common/ui/double_click_filter.h"
#include "common/ui/language_ui.h"
#include "common/ui/named_widgets.h"
#include "app/ui/main_form.h"
#include "control/ui/graph_options.h"
#include "app/ui/scope_chart.h"
#include "control/poll.h"
#include "control/scope_engine.h"
#include "control/tuning_file.h"
#include "link/link_state.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// Entry numbers in the language table. LangQTextOr gets each one together with a fallback text, so
// a quoted text here matches the fallback given where the entry is used.
constexpr int kTextDataLost = 193;      // "Warning! Current data will be lost! Continue?"
constexpr int kTextSaveToFile = 194;    // "Save data to file?"
constexpr int kTextFileOpenAbort = 195; // "Error! Unable to open data file! Acquisition aborted!"
constexpr int kTextUpdateValue = 208;   // "Update Value"
constexpr int kTextInsertValue = 209;   // "Insert Item New Value"
constexpr int kTextFileOpen = 215;
constexpr int kTextFileFormat = 216;
constexpr int kTextFileBad = 217;
constexpr int kTextFileImported = 218;
constexpr int kTextReadFailed = 219;
constexpr const char *kScopeFilter = "Scope Monitor Files (*.fdbsm)";
// Redraws of the chart at most this often while samples flow.
constexpr qint64 kScopeReplotMs = 40;

QString Caption88() { return LangQTextOr(kTextSystemMessage, "System Message"); }

// Formats with three decimals and then trims from the right: 5.0 becomes "5.000" and ends as "5",
// 0.25 becomes "0.250" and ends as "0.25". QString::number ignores the locale, so the separator is
// a point on every system.
QString Seconds3(double s) {
  // "0.###": up to three decimals, no trailing zeros.
  QString t = QString::number(s, 'f', 3);
  if (t.contains(QLatin1Char('.'))) {
    // Trimming stops at the point, so 10.0 goes "10.000", "10.", "10" and keeps the zero that
    // belongs to the whole part.
    while (t.endsWith(QLatin1Char('0')))
      t.chop(1);
    if (t.endsWith(QLatin1Char('.')))
      t.chop(1);
  }
  return t;
}

// True when the chart is empty or the user lets its points go.
bool MayDiscardChart(TForm1 &f) {
  // An empty chart short-circuits the test, so the question appears only when there are points to
  // lose. Both the start of a run and the loading of a file ask through here before they clear
  // anything.
  return !f.Chart->HasPoints() ||
         f.MessageBox(LangQTextOr(kTextDataLost, "Warning! Current data will be lost! Continue?"),
                      LangQTextOr(kTextSystemRequest, "System Request"), QMessageBox::Warning,
                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Widgets that belong together (a caption and its field, a row of arrows)
// in one group, which a wrapping tool row keeps on one line.
QWidget *ToolGroup(QWidget *parent, std::initializer_list<QWidget *> widgets) {
  // The group belongs to the parent and takes over the widgets, which are laid out left to right
  // in list order. They may have been created under another parent, since they are re-parented
  // here.
  auto *group = new QWidget(parent);
  auto *row = new QHBoxLayout(group);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  for (QWidget *w : widgets) {
    w->setParent(group);
    row->addWidget(w);
  }
  return group;
}

// Where the drain puts the points: into the chart, marking it for a redraw.
ScopePointSink ChartSink(ScopeChart *chart, bool *dirty) {
  // The returned sink keeps the two raw pointers, so the chart and the flag must outlive it. Here
  // it is built afresh for each drain call. It only marks the chart as dirty; the redraw is left
  // to the caller, which keeps a burst of samples from causing a burst of redraws.
  return [chart, dirty](const ScopePoint *p, int n) {
    chart->Append(p, n);
    *dirty = true;
    return true;
  };
}

} // namespace

// ---------------------------------------------------------------------------
// Building

void TForm1::BuildScopePage() {
  // TabScope, PopupMenu2 and TimerScope are used without being created here, so they must exist
  // before this runs. Chart is set here as well, and ApplyScopeLanguage and ScopeMaxTime test it
  // so that they can be called earlier.
  ScopePanel = new QWidget(TabScope);
  ScopePanel->setObjectName(QStringLiteral("ScopePanel"));
  auto *v = new QVBoxLayout(ScopePanel);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  // The tool rows wrap where the chart's width runs out, whole in every
  // language.
  auto *tools = new FlowLayout(nullptr, 4, 2);
  // The layout is created without a parent because addLayout hands it to the outer column.
  v->addLayout(tools);

  BitBtnStart = HintedButton(ScopePanel, "BitBtnStart", "Start Acq.", nullptr);
  BitBtnStop = HintedButton(ScopePanel, "BitBtnStop", "Stop Acq.", nullptr);
  // Start and Stop are enabled in turn: BitBtnStartClick enables this one once the engine runs,
  // and StopAcquisition disables it again.
  BitBtnStop->setEnabled(false);
  BitBtnLoad = HintedButton(ScopePanel, "BitBtnLoad", "Load Data", nullptr);
  BitBtnOption = HintedButton(ScopePanel, "BitBtnOption", "Options", nullptr);
  AutoScroll = new QCheckBox(QStringLiteral("AutoScroll"), ScopePanel);
  AutoScroll->setObjectName(QStringLiteral("AutoScroll"));
  AutoScroll->setToolTip(QStringLiteral("Enable or Disable Graph autoscroll"));
  AutoScroll->setChecked(true);
  auto *endLabel = new QLabel(QStringLiteral("End (s):"), ScopePanel);
  End_Time = ReadOnlyField(ScopePanel, "End_Time", 70);
  for (QWidget *w : {static_cast<QWidget *>(BitBtnStart), static_cast<QWidget *>(BitBtnStop),
                     static_cast<QWidget *>(BitBtnLoad), static_cast<QWidget *>(BitBtnOption),
                     static_cast<QWidget *>(AutoScroll),
                     ToolGroup(ScopePanel, {endLabel, End_Time})})
    tools->addWidget(w);

  auto *frameLabel = new QLabel(QStringLiteral("Time Frame (s):"), ScopePanel);
  Time_Frame = ReadOnlyField(ScopePanel, "Time_Frame", 60);
  Time_Frame->setToolTip(QStringLiteral("Double-click to change"));
  BitTmFP = HintedButton(ScopePanel, "BitTmFP", "+", "Increase TimeFrame ");
  BitTmFM = HintedButton(ScopePanel, "BitTmFM", "-", "Decrease TimeFrame ");
  auto *stepLabel = new QLabel(QStringLiteral("Step (ms):"), ScopePanel);
  STEP_TIME = ReadOnlyField(ScopePanel, "STEP_TIME", 60);
  STEP_TIME->setToolTip(QStringLiteral("Double-click to change"));
  BitBtn5 = HintedButton(ScopePanel, "BitBtn5", "<", "Go to chart beginning");
  BitBtn6 = HintedButton(ScopePanel, "BitBtn6", ">", "Go to chart end");
  BitBtn7 = HintedButton(ScopePanel, "BitBtn7", "<<", "Go time step backward");
  BitBtn8 = HintedButton(ScopePanel, "BitBtn8", ">>", "Go time step forward");
  BitBtn1 = HintedButton(ScopePanel, "BitBtn1", "Auto Scale", nullptr);
  BitBtn2 = HintedButton(ScopePanel, "BitBtn2", "Reset Scale", nullptr);
  for (QPushButton *b : {BitTmFP, BitTmFM, BitBtn5, BitBtn6, BitBtn7, BitBtn8})
    b->setMaximumWidth(32);
  for (QWidget *w : {ToolGroup(ScopePanel, {frameLabel, Time_Frame, BitTmFP, BitTmFM}),
                     ToolGroup(ScopePanel, {stepLabel, STEP_TIME}),
                     ToolGroup(ScopePanel, {BitBtn5, BitBtn7, BitBtn8, BitBtn6}),
                     static_cast<QWidget *>(BitBtn1), static_cast<QWidget *>(BitBtn2)})
    tools->addWidget(w);
  // The two counters stay hidden. Label75 receives the overflow count of the engine and Label175
  // the number of unread samples, both refreshed by the timer drain.
  Label75 = new QLabel(QStringLiteral("0"), ScopePanel);
  Label75->setObjectName(QStringLiteral("Label75"));
  Label75->setVisible(false);
  Label175 = new QLabel(QStringLiteral("0"), ScopePanel);
  Label175->setObjectName(QStringLiteral("Label175"));
  Label175->setVisible(false);
  tools->addWidget(Label75);
  tools->addWidget(Label175);

  Chart = new ScopeChart(ScopePanel);
  Chart->setObjectName(QStringLiteral("Chart"));
  v->addWidget(Chart, 1);
  ScopeLoadProgress = new QProgressBar(ScopePanel);
  ScopeLoadProgress->setObjectName(QStringLiteral("ScopeLoadProgress"));
  // The range is in thousandths, matching the done * 1000 / total that LoadScopeFile computes.
  ScopeLoadProgress->setRange(0, 1000);
  ScopeLoadProgress->setVisible(false);
  v->addWidget(ScopeLoadProgress);

  // The tab's layout holds a stretch where the chart area goes, then the
  // feedback box.
  if (auto *tab = qobject_cast<QBoxLayout *>(TabScope->layout())) {
    // Only a spacer in first place is removed, so a real widget there is never lost. takeAt gives
    // up ownership of the item, hence the delete.
    if (tab->count() > 0 && tab->itemAt(0)->spacerItem())
      delete tab->takeAt(0);
    // Inserted at the front with stretch 1, so whatever the tab already holds stays behind the
    // chart area.
    tab->insertWidget(0, ScopePanel, 1);
  } else {
    auto *tabLayout = new QHBoxLayout(TabScope);
    tabLayout->addWidget(ScopePanel, 1);
  }

  GotoTime1 = PopupMenu2->addAction(QStringLiteral("Go to Time..."));
  GotoTime1->setObjectName(QStringLiteral("GotoTime1"));
  ExportChart1 = PopupMenu2->addAction(QStringLiteral("Export Chart"));
  ExportChart1->setObjectName(QStringLiteral("ExportChart1"));
  SaveAcq1 = PopupMenu2->addAction(QStringLiteral("Save Acquisition"));
  SaveAcq1->setObjectName(QStringLiteral("SaveAcq1"));

  connect(BitBtnStart, &QPushButton::clicked, this, &TForm1::BitBtnStartClick);
  connect(BitBtnStop, &QPushButton::clicked, this, &TForm1::BitBtnStopClick);
  connect(BitBtnLoad, &QPushButton::clicked, this, &TForm1::BitBtnLoadClick);
  connect(BitBtnOption, &QPushButton::clicked, this, &TForm1::BitBtnOptionClick);
  // Connected to clicked, not toggled: setChecked from code does not move the view, only an action
  // of the user does.
  connect(AutoScroll, &QCheckBox::clicked, this, &TForm1::ApplyScopeAutoScroll);
  connect(BitTmFP, &QPushButton::clicked, this, &TForm1::BitTmFPClick);
  connect(BitTmFM, &QPushButton::clicked, this, &TForm1::BitTmFMClick);
  connect(BitBtn5, &QPushButton::clicked, this, &TForm1::BitBtn5Click);
  connect(BitBtn6, &QPushButton::clicked, this, &TForm1::BitBtn6Click);
  connect(BitBtn7, &QPushButton::clicked, this, &TForm1::BitBtn7Click);
  connect(BitBtn8, &QPushButton::clicked, this, &TForm1::BitBtn8Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(GotoTime1, &QAction::triggered, this, &TForm1::GotoTime1Click);
  connect(ExportChart1, &QAction::triggered, this, &TForm1::ExportChart1Click);
  connect(SaveAcq1, &QAction::triggered, this, &TForm1::SaveAcq1Click);
  connect(Chart, &ScopeChart::LegendClicked, this, &TForm1::ChartClickLegend);
  connect(Chart, &ScopeChart::MenuRequested, this,
          [this](const QPoint &pos) { PopupMenu2->popup(pos); });
  // One filter serves both read-only fields and tells them apart by the widget it is handed. The
  // fields cannot be typed into, so a double-click is the way to change their values.
  auto *edits = new DoubleClickFilter(this, [this](QObject *w) {
    if (w == Time_Frame)
      Time_FrameDblClick();
    else if (w == STEP_TIME)
      STEP_TIMEDblClick();
  });
  Time_Frame->installEventFilter(edits);
  STEP_TIME->installEventFilter(edits);

  // A coarse timer may drift by about five percent and be bundled with others; the drain needs an
  // even beat to keep up with the samples.
  TimerScope->setTimerType(Qt::PreciseTimer);
  connect(TimerScope, &QTimer::timeout, this, &TForm1::TimerScopeTimer);

  // This creates the engine only. Its worker is started by StartScopeWorker, so building the page
  // starts no sampling.
  scopeEngine_ = std::make_shared<ScopeEngine>(MakeLinkScopeIo());
  scopeRecorder_ = std::make_shared<TuningRecorder>();
  Time_Frame->setText(QStringLiteral("5"));
  STEP_TIME->setText(QStringLiteral("50"));
}

// Brings the look, the window and both fields back to one state: the fields are derived from a
// default ScopeWindow, so they replace the texts that BuildScopePage put in. The bottom axis is in
// milliseconds while the Time Frame field shows seconds.
void TForm1::InitScopeCharts() {
  Chart->ApplyLook(Config.Theme);
  ScopeWin = ScopeWindow{};
  Time_Frame->setText(Seconds3(ScopeWin.FrameMs / 1000.0));
  STEP_TIME->setText(QString::number(ScopeWin.StepMs));
  Chart->SetBottomRange({0, double(ScopeWin.FrameMs)});
}

void TForm1::ApplyScopeLanguage() {
  if (!Chart)
    return;
  // Series 0-4 and 6-8 from entries 62-66 and 67-69; series 5 is "Free1" in
  // every language and series 9 keeps its title.
  static constexpr int kEntries[9] = {62, 63, 64, 65, 66, -1, 67, 68, 69};
  // The index is the series number, and -1 marks the series with the fixed name: series 4 takes
  // entry 66, series 5 takes "Free1", series 6 takes entry 67. An entry that yields no text falls
  // back to the title in ScopeChannelTable.
  for (int i = 0; i < 9; ++i) {
    Chart->SetSeriesTitle(i, kEntries[i] < 0
                                 ? QStringLiteral("Free1")
                                 : LangQTextOr(kEntries[i], ScopeChannelTable[i].Title));
  }
}

// Runs at most once for the form: the flag is set on the first call and never cleared here, so
// later acquisitions reuse the same worker.
void TForm1::StartScopeWorker() {
  if (scopeWorkerStarted_ || !scopeEngine_)
    return;
  scopeWorkerStarted_ = true;
  scopeEngine_->StartWorker();
}

// The order matters. The timer stops first so that no drain step comes in between, then a running
// acquisition is ended so that the rest of the ring reaches the chart and the files, and only then
// is the engine shut down. Timer1 is not restarted here, unlike in the other ways to stop.
void TForm1::ShutdownScope() {
  if (!scopeEngine_)
    return;
  if (TimerScope)
    TimerScope->stop();
  if (scopeEngine_->Running())
    StopAcquisition();
  scopeEngine_->Shutdown();
}

bool TForm1::ScopeAcquiring() const { return scopeEngine_ && scopeEngine_->Running(); }

// The result is in milliseconds, and 0 while there is no chart. Callers divide by 1000 for
// display.
double TForm1::ScopeMaxTime() const { return Chart ? Chart->MaxTime() : 0; }

// Returns an empty string when the user cancels, which callers take as "do nothing". If
// ScopeFileHook is set it answers in place of the dialog, and its path is used as it comes,
// without the default suffix.
QString TForm1::ScopeAskFile(bool save, const QString &title) {
  const QString filter = QLatin1String(kScopeFilter);
  if (ScopeFileHook)
    return ScopeFileHook(save, title, filter);
  QFileDialog dialog(this, title, QString(), filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(QStringLiteral("fdbsm"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().first();
}

// Through ok the caller can tell a cancelled box from an empty answer. ScopeInputHook replaces the
// box when it is set, and must then set ok itself.
QString TForm1::ScopeInput(const QString &caption, const QString &prompt, const QString &def,
                           bool &ok) {
  if (ScopeInputHook)
    return ScopeInputHook(caption, prompt, def, ok);
  return QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, def, &ok);
}

// ---------------------------------------------------------------------------
// Start, stop and the drain

void TForm1::BitBtnStartClick() {
  // Also refuses while a file is loading, because the loader runs the event loop between chunks
  // and a new run would write into the same chart.
  if (!CheckConnected() || !scopeEngine_ || ScopeAcquiring() || scopeLoading_)
    return;
  if (!MayDiscardChart(*this))
    return;
  // Any answer but Yes means a run without recording, not a cancelled start. Cancelling the file
  // dialog that follows Yes does cancel the start.
  const bool recording =
      MessageBox(LangQTextOr(kTextSaveToFile, "Save data to file?"),
                 LangQTextOr(kTextSystemRequest, "System Request"), QMessageBox::Information,
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
  if (recording) {
    const QString chosen = ScopeAskFile(true, QStringLiteral("Save Data to File"));
    if (chosen.isEmpty())
      return;
    // With ScopeFileOpenerHook set, a new recorder is made for each recorded run so that it uses
    // the current hook. This must come before scopeDrain_->Reset, which is given the raw pointer
    // of the recorder.
    if (!scopeRecorder_ || ScopeFileOpenerHook)
      scopeRecorder_ = std::make_shared<TuningRecorder>(
          ScopeFileOpenerHook ? TuningOutputOpener(ScopeFileOpenerHook)
                              : TuningOutputOpener(OpenTuningOutput));
    const std::string name = chosen.toStdString();
    std::vector<std::string> existing;
    // The first attempt is made without leave to overwrite. If it answers AskOverwrite, the names
    // found are listed for the user and Open is called again with true; the check below then
    // judges whichever result came last.
    TuningRecorder::OpenResult r = scopeRecorder_->Open(name, false, &existing);
    if (r == TuningRecorder::OpenResult::AskOverwrite) {
      // Files of an earlier recording under the same base: never destroyed
      // without asking.
      QString list;
      for (const std::string &f : existing)
        list += QString::fromStdString(f) + QLatin1Char('\n');
      if (MessageBox(QStringLiteral("These files of an earlier recording will be overwritten:\n") +
                         list + QStringLiteral("Continue?"),
                     LangQTextOr(kTextSystemRequest, "System Request"), QMessageBox::Warning,
                     QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
      r = scopeRecorder_->Open(name, true);
    }
    if (r != TuningRecorder::OpenResult::Ok) {
      // The heading comes from the language table, so the first line of the recorder's error is
      // dropped: from "A\nB" only "B" is appended.
      MessageBox(LangQTextOr(kTextFileOpenAbort, kMsgDataFileOpen) + QLatin1Char('\n') +
                     QString::fromStdString(scopeRecorder_->Error())
                         .section(QLatin1Char('\n'), 1),
                 Caption88(), QMessageBox::Critical);
      return;
    }
  }
  // Built on the first start and kept for later ones, so ScopeMemoryLoadHook has to be set before
  // that first start to have an effect.
  if (!scopeDrain_)
    scopeDrain_ = std::make_shared<ScopeDrain>(
        *scopeEngine_, ScopeMemoryLoadHook ? MemoryLoadSource(ScopeMemoryLoadHook)
                                           : MemoryLoadSource());
  // The chart is cleared only now, after all questions are answered and the files are open, so a
  // start given up earlier leaves the old points. It also comes before Start, so the samples of
  // the new run meet an empty chart.
  Chart->Clear();
  Chart->SetBottomRange({0, double(ScopeWin.FrameMs)});
  // A null recorder means the points go to the chart only. The drain gets a plain pointer, which
  // StopAcquisition takes back before it closes the recorder.
  scopeDrain_->Reset(recording ? scopeRecorder_.get() : nullptr);
  scopeFileErrorShown_ = false;
  scopeDirty_ = false;

  AcqStartParams p;
  p.Interface = Config.Interface;
  p.Node = ActiveNodeId.load();
  // isHidden is true only for a box that was hidden itself. isVisible would also be false when
  // merely its page is not showing, and the choice of the user would be lost.
  p.HiSpeed = CheckHiSpeed && !CheckHiSpeed->isHidden() && CheckHiSpeed->isChecked();
  p.FirmwareVersion = FirmwareVersion;
  StartScopeWorker();
  // On failure the files just opened are closed again. The buttons and timers need no undoing
  // because they are changed only further down; the old points, however, are already gone.
  if (!scopeEngine_->Start(p)) {
    if (recording)
      scopeRecorder_->Close();
    MessageBox(LangQTextOr(kTextReadFailed, kMsgAcqReadFailed), Caption88(), QMessageBox::Critical);
    return;
  }
  SignalCaptureOnScope = false; // a new run: the last capture is not on its axis

  // Options and loading are blocked along with Start for the length of the run; StopAcquisition
  // enables the same four widgets again.
  for (QWidget *w : {static_cast<QWidget *>(BitBtnStart), static_cast<QWidget *>(BitBtnOption),
                     static_cast<QWidget *>(BitBtnLoad), static_cast<QWidget *>(CheckHiSpeed)})
    w->setEnabled(false);
  BitBtnStop->setEnabled(true);
  // The value axes stay in view while following: the traces keep their scale.
  if (AutoScroll->isChecked())
    Chart->SetPanning(false);
  TimerScope->start();
  // With a setting of 0 the watch timer rests during the run. BitBtnStopClick and
  // ScopeStopWithMessage start it again whatever the setting is.
  if (Config.RefreshWatchData == 0)
    Timer1->stop();
  // The frame keeps its length; the call refreshes the fields and the axis. As the engine is
  // running by now, it also applies the auto-scroll state.
  SetScopeTimeFrame(ScopeWin.FrameMs / 1000);
  End_Time->setText(QStringLiteral("0"));
  Label75->setText(QString::number(scopeEngine_->OverflowCount()));
  Label175->setText(QStringLiteral("0"));
  if (Config.RefreshWatchData == 0)
    RefreshWatchList();
}

// Ends a run in a fixed order: stop the engine, drain the rest, detach the recorder, close the
// files, and only then report. Callers stop TimerScope first, as the box at the end runs an event
// loop in which a timeout could otherwise start another drain step.
void TForm1::StopAcquisition() {
  if (!scopeEngine_)
    return;
  // Handshake: no sample enters the ring after this; the drive gets the
  // mode word 0 and the service port its normal rate back.
  scopeEngine_->Stop();
  // What the ring still holds was read before the stop: into the chart and
  // the files before they close.
  bool finishFailed = false;
  // The text is kept for later so that the controls are restored and the files closed before any
  // box comes up.
  std::string finishError;
  if (scopeDrain_) {
    const ScopeDrainResult r = scopeDrain_->Finish(
        (LastDriveRegisterExt & kCurrentTimesTenBit) != 0, ChartSink(Chart, &scopeDirty_));
    // Only a file error is carried on from the final drain; other stop reasons are not reported at
    // this point.
    finishFailed = r.Stop == ScopeDrainResult::StopReason::FileError;
    finishError = r.Text;
  }
  for (QWidget *w : {static_cast<QWidget *>(BitBtnStart), static_cast<QWidget *>(BitBtnLoad),
                     static_cast<QWidget *>(BitBtnOption), static_cast<QWidget *>(CheckHiSpeed)})
    w->setEnabled(true);
  BitBtnStop->setEnabled(false);
  Chart->SetPanning(true);
  if (scopeDrain_)
    scopeDrain_->Reset(nullptr); // nothing more goes to the files
  ScopeShowEndTime();
  Chart->RequestReplot();
  // A run without recording has no open recorder and skips this. Close can fail too, for example
  // when the last buffered data does not fit on the disk, so its result counts as well.
  if (scopeRecorder_ && scopeRecorder_->IsOpen()) {
    const bool ok = scopeRecorder_->Close();
    // An error from the final drain came first and keeps its text; the error from Close is used
    // only when the drain had none.
    if (!ok && !finishFailed)
      finishError = scopeRecorder_->Error();
    finishFailed = finishFailed || !ok;
  }
  // One box per run. When TimerScopeTimer has met a file error it sets the flag before it stops,
  // so this box is skipped and the one from ScopeStopWithMessage remains the only one.
  if (finishFailed && !scopeFileErrorShown_) {
    scopeFileErrorShown_ = true;
    MessageBox(QString::fromStdString(finishError), QLatin1String(kCaptionSystemError),
               QMessageBox::Critical);
  }
}

void TForm1::BitBtnStopClick() {
  TimerScope->stop();
  Timer1->start();
  StopAcquisition();
}

// The box comes last: by then the engine is stopped and the files are closed, however long the
// user leaves it open.
void TForm1::ScopeStopWithMessage(const QString &text, const QString &caption) {
  TimerScope->stop();
  Timer1->start();
  StopAcquisition();
  MessageBox(text, caption, QMessageBox::Critical);
}

void TForm1::ScopeShowEndTime() {
  End_Time->setText(Seconds3(ScopeMaxTime() / 1000.0));
}

// One beat of the drain: Step moves waiting samples from the engine through the sink, and to the
// recorder if one is attached. Each stop reason other than None ends the run and returns at once,
// so the fields and the chart are not touched again after StopAcquisition has updated them.
void TForm1::TimerScopeTimer() {
  if (!scopeDrain_ || !scopeEngine_)
    return;
  // Read on every beat, so a change of the register during a run takes effect with the next block.
  const bool timesTen = (LastDriveRegisterExt & kCurrentTimesTenBit) != 0;
  const ScopeDrainResult r = scopeDrain_->Step(timesTen, ChartSink(Chart, &scopeDirty_));
  using Stop = ScopeDrainResult::StopReason;
  switch (r.Stop) {
  case Stop::None:
    break;
  case Stop::ReadFailed:
    ScopeStopWithMessage(LangQTextOr(kTextReadFailed, kMsgAcqReadFailed), Caption88());
    return;
  case Stop::OutOfMemory:
    ScopeStopWithMessage(QLatin1String(kMsgOutOfMemory), QStringLiteral("System Message"));
    return;
  case Stop::FileError:
    // Must be set before ScopeStopWithMessage, which calls StopAcquisition, where the flag
    // suppresses a second box about the files.
    scopeFileErrorShown_ = true;
    ScopeStopWithMessage(QString::fromStdString(r.Text), QLatin1String(kCaptionSystemError));
    return;
  }
  // Refresh comes from the drain and decides how often the texts change, independently of the
  // redraw below.
  if (r.Refresh) {
    Label75->setText(QString::number(r.Overflow));
    Label175->setText(QString::number(r.Unread));
    End_Time->setText(QString::number(r.LastTimeMs / 1000));
  }
  // The chart is redrawn at display rate, never per sample; the view follows
  // the newest sample on the same cadence, so it never runs off the edge for
  // longer than a frame.
  if (scopeDirty_) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // With the last redraw at 10000, a beat at 10020 is too early and one at 10040 draws. The
    // second test covers a system clock that was set back: at 4000 the difference is -6000, and
    // without it the chart would stand still until the clock caught up.
    if (now - scopeLastReplotMs_ >= kScopeReplotMs || now < scopeLastReplotMs_) {
      scopeLastReplotMs_ = now;
      // Cleared only when a redraw really follows. A beat that comes too early leaves the flag
      // set, so its points are drawn later even if no new ones arrive.
      scopeDirty_ = false;
      double lo = 0, hi = 0;
      if (AutoScroll->isChecked() &&
          ScopeAutoScrollRange(r.LastTimeMs, ScopeWin.FrameMs, Chart->BottomRange().Max, &lo,
                               &hi))
        Chart->FollowBottomRange({lo, hi});
      Chart->RequestReplot();
    }
  }
}

// ---------------------------------------------------------------------------
// Window, step and navigation

void TForm1::SetScopeTimeFrame(int64_t seconds) {
  // The helper may adapt the step to the new frame, which is why both fields are rewritten from
  // ScopeWin. The view goes to the start of the time axis, and during a run ApplyScopeAutoScroll
  // then takes it to the newest samples if following is on.
  SetScopeWindowSeconds(ScopeWin, seconds);
  STEP_TIME->setText(QString::number(ScopeWin.StepMs));
  Chart->SetBottomRange({0, double(ScopeWin.FrameMs)});
  Time_Frame->setText(Seconds3(ScopeWin.FrameMs / 1000.0));
  if (ScopeAcquiring())
    ApplyScopeAutoScroll();
}

// Following and panning exclude each other: while the box is checked the user cannot drag the view
// away, and unchecking leaves it where it is and frees it.
void TForm1::ApplyScopeAutoScroll() {
  if (AutoScroll->isChecked()) {
    Chart->SetPanning(false);
    const ScopeRange r = ScopeFollowRange(ScopeWin, ScopeMaxTime());
    Chart->SetBottomRange(r);
  } else {
    Chart->SetPanning(true);
  }
}

// True only when both hold. A stopped chart can be moved even with the box checked, and a running
// one once it is unchecked.
bool TForm1::ScopeNavigationLocked() const { return ScopeAcquiring() && AutoScroll->isChecked(); }

void TForm1::Time_FrameDblClick() {
  bool ok = false;
  const QString answer = ScopeInput(LangQTextOr(kTextUpdateValue, "Update Value"),
                                    LangQTextOr(kTextInsertValue, "Insert Item New Value"),
                                    Time_Frame->text(), ok);
  if (!ok)
    return;
  // Text that gives no valid frame is dropped silently and the old frame stays. The check lies in
  // ScopeFrameFromText, so SetScopeTimeFrame gets only values it has let through.
  const std::optional<int64_t> s = ScopeFrameFromText(answer.toStdString());
  if (s)
    SetScopeTimeFrame(*s);
}

void TForm1::STEP_TIMEDblClick() {
  bool ok = false;
  const QString answer = ScopeInput(LangQTextOr(kTextUpdateValue, "Update Value"),
                                    LangQTextOr(kTextInsertValue, "Insert Item New Value"),
                                    STEP_TIME->text(), ok);
  if (!ok || answer == STEP_TIME->text())
    return;
  const std::optional<int32_t> step = ScopeStepFromText(answer.toStdString());
  if (!step)
    return;
  // Only the stored step and its field change; frame and view stay as they are.
  ScopeWin.StepMs = *step;
  STEP_TIME->setText(QString::number(ScopeWin.StepMs));
}

// Widening also takes the right edge of the present view into account. SetScopeTimeFrame then
// brings the fields and the axis in line with the changed ScopeWin, as it does after narrowing.
void TForm1::BitTmFPClick() {
  IncreaseScopeWindow(ScopeWin, Chart->BottomRange().Max);
  SetScopeTimeFrame(ScopeWin.FrameMs / 1000);
}

void TForm1::BitTmFMClick() {
  DecreaseScopeWindow(ScopeWin);
  SetScopeTimeFrame(ScopeWin.FrameMs / 1000);
}

void TForm1::BitBtn5Click() {
  if (!ScopeNavigationLocked())
    Chart->SetBottomRange(ScopeBeginRange(ScopeWin));
}

void TForm1::BitBtn6Click() {
  if (ScopeNavigationLocked())
    return;
  // An empty result means there is nowhere to go, and the view stays put. The step buttons and "Go
  // to Time" follow the same pattern.
  if (const auto r = ScopeEndRange(ScopeWin, ScopeMaxTime()))
    Chart->SetBottomRange(*r);
}

void TForm1::BitBtn7Click() {
  if (ScopeNavigationLocked())
    return;
  if (const auto r = ScopeStepBackRange(ScopeWin, Chart->BottomRange()))
    Chart->SetBottomRange(*r);
}

void TForm1::BitBtn8Click() {
  if (ScopeNavigationLocked())
    return;
  if (const auto r = ScopeStepForwardRange(ScopeWin, Chart->BottomRange(), ScopeMaxTime()))
    Chart->SetBottomRange(*r);
}

void TForm1::GotoTime1Click() {
  if (ScopeNavigationLocked())
    return;
  bool ok = false;
  const QString answer = ScopeInput(QStringLiteral("Go to Time.."),
                                    QStringLiteral("Insert Time Value to go (s)"), QString(), ok);
  if (!ok || answer.trimmed().isEmpty())
    return;
  // The number is passed on in seconds as typed, while the bottom range and the maximum time are
  // in milliseconds.
  const std::optional<double> t = ParseScopeNumber(answer.toStdString());
  if (!t)
    return;
  if (const auto r = ScopeGoToRange(*t, Chart->BottomRange(), ScopeMaxTime()))
    Chart->SetBottomRange(*r);
}

// ---------------------------------------------------------------------------
// Scales, legend and dialogs

void TForm1::BitBtn1Click() {
  // Works group by group: the channels of a table row get one common scale, so their traces can be
  // compared. A row that starts with -1 ends the table.
  for (int g = 0; ScopeGroupTable[g][0] != -1; ++g) {
    bool any = false;
    double lo = 0, hi = 0;
    // The count is tested before the entry is read, so a row with four channels needs no closing
    // -1.
    for (int k = 0; k < 4 && ScopeGroupTable[g][k] != -1; ++k) {
      double a = 0, b = 0;
      if (!Chart->ValueRange(ScopeGroupTable[g][k], &a, &b))
        continue;
      // The first channel with points sets the limits and later ones widen them: -2 to 5 and 1 to
      // 9 give -2 to 9. Without the test of any, the starting zeros would count, and a lone trace
      // from 100 to 120 would be scaled from 0 to 120.
      lo = any ? std::min(lo, a) : a;
      hi = any ? std::max(hi, b) : b;
      any = true;
    }
    if (!any)
      continue; // a group without points keeps its scale
    // The range goes to every axis of the group, including channels that have no points yet, so
    // the group stays on one scale.
    const ScopeRange r = ScopeAutoScaleRange(lo, hi);
    for (int k = 0; k < 4 && ScopeGroupTable[g][k] != -1; ++k)
      Chart->SetAxisRange(ScopeGroupTable[g][k], r);
  }
}

// Resets the time window and the step as well as the value axes, which return to the limits in
// ScopeChannelTable. The points stay.
void TForm1::BitBtn2Click() {
  ScopeWin = ScopeWindow{};
  Time_Frame->setText(QStringLiteral("5"));
  STEP_TIME->setText(QStringLiteral("50"));
  Chart->SetBottomRange({0, double(ScopeWin.FrameMs)});
  for (int i = 0; i < kScopeChannels; ++i)
    Chart->SetAxisRange(i, {ScopeChannelTable[i].Min, ScopeChannelTable[i].Max});
  // The view was just set to the start of the axis; during a run with following on, this takes it
  // back to the newest samples.
  if (ScopeAcquiring())
    ApplyScopeAutoScroll();
}

void TForm1::ChartClickLegend(int series, Qt::KeyboardModifiers modifiers) {
  // Shift is tested first and wins when Ctrl is held too. It switches the clicked series on or off
  // and then opens the options for it; a negative series skips the switch and only opens the
  // dialog. A click without either key does nothing.
  if (modifiers.testFlag(Qt::ShiftModifier)) {
    if (ScopeNavigationLocked())
      return;
    if (series >= 0)
      Chart->SetSeriesActive(series, !Chart->SeriesActive(series));
    ShowChartOptions(series);
  } else if (modifiers.testFlag(Qt::ControlModifier)) {
    Chart->ToggleLegendStyle();
  }
}

void TForm1::BitBtnOptionClick() { ShowChartOptions(-1); }

void TForm1::ExportChart1Click() { ShowChartExport(); }

// ---------------------------------------------------------------------------
// Tuning data files

void TForm1::BitBtnLoadClick() {
  if (ScopeAcquiring() || scopeLoading_)
    return;
  if (!MayDiscardChart(*this))
    return;
  const QString path = ScopeAskFile(false, QStringLiteral("Open Data File"));
  if (!path.isEmpty())
    LoadScopeFile(path);
}

void TForm1::LoadScopeFile(const QString &path) {
  // The header is checked before the chart is touched: a file that is not
  // a tuning data file leaves what the chart holds.
  {
    // The inner block closes the file before LoadTuningFile opens it again by its path.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
      MessageBox(LangQTextOr(kTextFileOpen, kMsgDataFileOpenOnly), Caption88(), QMessageBox::Critical);
      return;
    }
    // A file shorter than the header returns fewer bytes, so the comparison fails and it is
    // reported as a wrong format too.
    if (f.read(kTuningHeaderSize) != QByteArray(kTuningHeader, kTuningHeaderSize)) {
      MessageBox(LangQTextOr(kTextFileFormat, kMsgDataFileFormat), Caption88(), QMessageBox::Critical);
      return;
    }
  }
  // Set before the first processEvents: timers and other queued events still run during the load,
  // and this flag keeps a start or a second load from getting in.
  scopeLoading_ = true;
  for (QWidget *w : {static_cast<QWidget *>(BitBtnLoad), static_cast<QWidget *>(BitBtnStart)})
    w->setEnabled(false);
  Chart->Clear();
  Chart->SetBottomRange({0, double(ScopeWin.FrameMs)});
  // Hidden while records pour in, so the event loop between chunks spends no time painting a
  // half-filled chart.
  Chart->setVisible(false);
  ScopeLoadProgress->setValue(0);
  ScopeLoadProgress->setVisible(true);
  qint64 lastEvents = 0; // the progress shows after the first chunk, then every 50 ms
  // The file is read in large chunks; between them the window repaints and
  // shows the progress (no link lock is held here, and user input waits).
  const TuningLoadResult res = LoadTuningFile(
      path.toStdString(), ScopeChart::kSeries,
      [this](const TuningRecord *r, size_t n) { Chart->AddRecords(r, n); },
      [&](uint64_t done, uint64_t total) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        // The last chunk is left out, as the bar is hidden right after it. The second time test
        // keeps the progress going if the system clock is set back during the load.
        if (done < total && (now - lastEvents >= 50 || now < lastEvents)) {
          lastEvents = now;
          // Thousandths of the file: 3 of 12 million bytes give 250.
          ScopeLoadProgress->setValue(total ? int(done * 1000 / total) : 1000);
          // Key presses and mouse clicks stay queued until the load is over, so none of them can
          // act on the chart in the middle of it.
          QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        return true;
      });
  ScopeLoadProgress->setVisible(false);
  Chart->setVisible(true);
  // The controls are usable again and the flag is cleared before the result is reported, since the
  // box below runs an event loop of its own.
  for (QWidget *w : {static_cast<QWidget *>(BitBtnLoad), static_cast<QWidget *>(BitBtnStart)})
    w->setEnabled(true);
  scopeLoading_ = false;
  ScopeShowEndTime();
  Chart->RequestReplot();
  // The chart is not cleared again on a failure: records added before the error stay in it, and
  // the end time already shown refers to them.
  switch (res.status) {
  case TuningLoadStatus::Ok:
    MessageBox(LangQTextOr(kTextFileImported, kMsgDataFileImported), Caption88(),
               QMessageBox::Information);
    break;
  case TuningLoadStatus::OpenFailed:
    MessageBox(LangQTextOr(kTextFileOpen, kMsgDataFileOpenOnly), Caption88(), QMessageBox::Critical);
    break;
  case TuningLoadStatus::BadFormat:
    MessageBox(LangQTextOr(kTextFileFormat, kMsgDataFileFormat), Caption88(), QMessageBox::Critical);
    break;
  case TuningLoadStatus::BadRecord:
  case TuningLoadStatus::ReadError:
  case TuningLoadStatus::Cancelled:
    MessageBox(LangQTextOr(kTextFileBad, kMsgDataFileBad), Caption88(), QMessageBox::Critical);
    break;
  }
}

void TForm1::SaveAcq1Click() {
  const QString path = ScopeAskFile(true, QStringLiteral("Save Data to File"));
  if (path.isEmpty())
    return;
  TuningFileWriter writer(ScopeFileOpenerHook ? TuningOutputOpener(ScopeFileOpenerHook)
                                              : TuningOutputOpener(OpenTuningOutput));
  if (!writer.Open(path.toStdString())) {
    MessageBox(LangQTextOr(kTextFileOpenAbort, kMsgDataFileOpen) + QLatin1Char('\n') +
                   QString::fromStdString(writer.Error()),
               Caption88(), QMessageBox::Critical);
    return;
  }
  // Series by series, each from its first point up to the last one in view.
  const double last = Chart->BottomRange().Max;
  bool ok = true;
  for (int s = 0; s < ScopeChart::kSeries && ok; ++s)
    Chart->ForEachPoint(s, last, [&](double x, double y) {
      // After a failed write the remaining points of the series are passed over, and the loop
      // condition then ends the other series.
      if (ok)
        ok = writer.Write({s, x, y});
    });
  // Close stands first so that it runs even after a failed write; with the operands swapped, the
  // short-circuit would skip it. One message covers both kinds of failure.
  if (!writer.Close() || !ok)
    MessageBox(QString::fromUtf8(kMsgDataFileOpen) + QLatin1Char('\n') +
                   QString::fromStdString(writer.Error()),
               QLatin1String(kCaptionSystemError), QMessageBox::Critical);
}

// --- The openers of the scope chart's dialogs -------------------------------------------------

void TForm1::ShowChartOptions(int series) {
  // The dialog may not exist, in which case the request is ignored. A series of -1, as the Options
  // button passes it, means that no particular one was picked.
  if (!Graph_Options)
    return;
  // Target and series are set before RunChartDialog, so they are in place when the dialog comes
  // up. The plot is looked up anew on each opening.
  GraphOptionsTarget = 2;
  GraphOptionsSeries = series;
  Graph_Options->SetChart(FindScopePlot(this));
  RunChartDialog(Graph_Options);
}

void TForm1::ShowChartExport() {
  if (!FormExport)
    return;
  FormExport->SetChart(FindScopePlot(this));
  RunChartDialog(FormExport);
}

} // namespace tavrin
