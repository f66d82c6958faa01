// The "CAN Monitor" page: the trace and summary grids over the recorder's
// tables, the bus counters and lamps, capture control, free frames and SYNC,
// the filter, and the text exports. Everything here runs on the GUI thread;
// the recorder's tables are copied under its lock and drawn outside it.

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <mutex>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "app/ui/main_form.h"
#include "link/can_interface.h"
#include "link/can_libs.h"
#include "link/can_recorder.h"
#include "link/link_state.h"
#include "service/can_monitor.h"
#include "service/ui/can_filter_form.h"
#include "service/ui/can_monitor_models.h"
#include "service/ui/sdo_nmt_forms.h"

namespace tavrin {

namespace {

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// assigned in a single expression. The template keeps the concrete type, which is why the result
// fits the typed members without a cast.
template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

const QColor kLedRed(0xE0, 0x20, 0x20);
const QColor kLedGrey(0x70, 0x70, 0x70);

// Calls `fn` on a double-click of the watched widget.
class DoubleClickFilter : public QObject {
public:
  // The parent owns the filter, and it is not the watched widget: BuildCanMonitor passes the form
  // and installs the filter on a label. The callback is kept by value and can run as long as both
  // the filter and the label exist.
  DoubleClickFilter(QObject *parent, std::function<void()> fn)
      : QObject(parent), fn_(std::move(fn)) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // Only the double-click is acted on. Single presses and all other events fall through to the
    // base class untouched.
    if (event->type() == QEvent::MouseButtonDblClick)
      fn_();
    // The base implementation returns false, so the event is not consumed and the label still
    // receives its own double-click after fn_ has run.
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void()> fn_;
};

// Builds a read-only grid with single whole-row selection over `model`. `widths` holds one entry
// per column, counted in digits of the grid's font, and the model must already have those columns.
// The caller places the returned view in a layout.
QTableView *MakeGrid(QWidget *parent, const char *name, QAbstractItemModel *model,
                     const std::vector<int> &widths) {
  auto *grid = Named(new QTableView(parent), name);
  // Fixed row heights, set before the rows exist: a change of the default
  // size later is a resize of every row (the trace has 99999).
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The row height follows the font, with 4 pixels to spare: a font 16 pixels high gives rows of
  // 20.
  grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 4);
  // The model goes in before the column widths are set further down, because a header without
  // sections ignores a width. It also gives the view its selection model, which the navigation
  // methods use.
  grid->setModel(model);
  grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  grid->setSelectionMode(QAbstractItemView::SingleSelection);
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setWordWrap(false);
  // With this policy the view shows no menu itself but emits customContextMenuRequested, which
  // BuildCanMonitor connects to the popup menu of each grid.
  grid->setContextMenuPolicy(Qt::CustomContextMenu);
  grid->verticalHeader()->setVisible(false);
  // Fixed column widths: the view never measures the rows.
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // The last column takes whatever width is left, so its entry in `widths` does not fix its final
  // size.
  grid->horizontalHeader()->setStretchLastSection(true);
  const int digit = grid->fontMetrics().horizontalAdvance(QLatin1Char('0'));
  // Digits become pixels with 12 to spare: at 7 pixels a digit, an entry of 9 gives 9 * 7 + 12 =
  // 75. Widths therefore scale with the font.
  for (size_t c = 0; c < widths.size(); ++c)
    grid->setColumnWidth(static_cast<int>(c), widths[c] * digit + 12);
  return grid;
}

} // namespace

// What the page keeps between calls. The two models are created with the form passed to them, and
// this struct deletes neither, so the pointers here are plain references.
struct TForm1::CanMonitorState {
  CanTraceModel *trace = nullptr;
  CanSummaryModel *summary = nullptr;
  // Decides at each timer tick whether to do nothing, to poll only, or to poll and redraw.
  CanMonitorCadence cadence;
};

// Builds the page, wires its signals and leaves it cleared and stopped. It must run before the
// other methods here, since they dereference canMon_ and the widgets without a check. TabCANMon,
// TimerCAN and both popup menus must already exist, while the lamps and labels of the drive info
// box may be null.
void TForm1::BuildCanMonitor() {
  canMon_ = std::make_shared<CanMonitorState>();
  canMon_->trace = new CanTraceModel(this);
  canMon_->summary = new CanSummaryModel(this);

  auto *page = new QVBoxLayout(TabCANMon);
  page->setContentsMargins(4, 4, 4, 4);

  // Free frame, node state and counters.
  auto *top = new QHBoxLayout;
  CANFreeFrame = Named(new QLineEdit(TabCANMon), "CANFreeFrame");
  // Leaves room for a long entry: an ID of eight hex digits and eight data bytes, each a space and
  // two digits, take 8 + 8 * 3 = 32 characters.
  CANFreeFrame->setMaxLength(32);
  CANFreeFrame->setToolTip(QStringLiteral("Syntax: ID (Hex)  D1 D2..D8 Data (Hex) "));
  BtnCANSend = Named(new QPushButton(QStringLiteral("&Send"), TabCANMon), "BtnCANSend");
  CANopenStatus = Named(new QLineEdit(QStringLiteral("<< UNKNOWN >>"), TabCANMon), "CANopenStatus");
  CANopenStatus->setReadOnly(true);
  HB = Named(new TLed(TabCANMon), "HB");
  CAN_RX = Named(new QLabel(QStringLiteral("0"), TabCANMon), "CAN_RX");
  CAN_RX->setToolTip(QStringLiteral("CAN Bus Total Rx Frames"));
  top->addWidget(new QLabel(QStringLiteral("Frame:"), TabCANMon));
  top->addWidget(CANFreeFrame, 2);
  top->addWidget(BtnCANSend);
  top->addSpacing(8);
  top->addWidget(HB);
  top->addWidget(CANopenStatus, 1);
  top->addSpacing(8);
  top->addWidget(new QLabel(QStringLiteral("Rx:"), TabCANMon));
  top->addWidget(CAN_RX);
  page->addLayout(top);

  auto *services = Named(new QGroupBox(QStringLiteral("CANopen Services"), TabCANMon), "GroupBoxCANopenServices");
  auto *servicesLayout = new QHBoxLayout(services);
  ButtonSDO = Named(new QPushButton(QStringLiteral("SDO"), services), "ButtonSDO");
  ButtonNMT = Named(new QPushButton(QStringLiteral("NMT"), services), "ButtonNMT");
  ButtonSYNC = Named(new QPushButton(QStringLiteral("SYNC"), services), "ButtonSYNC");
  servicesLayout->setContentsMargins(4, 2, 4, 2);
  for (QPushButton *b : {ButtonSDO, ButtonNMT, ButtonSYNC})
    servicesLayout->addWidget(b);
  auto *second = new QHBoxLayout;
  second->addWidget(services);
  second->addStretch(1);
  page->addLayout(second);

  // The two grids.
  PageControlCAN = Named(new QTabWidget(TabCANMon), "PageControlCAN");
  // Both sheets are created without a parent; addTab() below gives them to the tab widget, which
  // then owns them.
  TabSheet21 = Named(new QWidget, "TabSheet21");
  TabSheet22 = Named(new QWidget, "TabSheet22");
  // The order of the tabs matters: RefreshCanMonitor takes index 0 to be the scrolling trace and
  // any other index to be the overwrite summary.
  PageControlCAN->addTab(TabSheet21, QStringLiteral("Scroll"));
  PageControlCAN->addTab(TabSheet22, QStringLiteral("Overwrite"));
  page->addWidget(PageControlCAN, 1);

  auto *scroll = new QVBoxLayout(TabSheet21);
  scroll->setContentsMargins(2, 2, 2, 2);
  MSG_BUFF = MakeGrid(TabSheet21, "MSG_BUFF", canMon_->trace, {7, 9, 4, 5, 4, 26});
  scroll->addWidget(MSG_BUFF, 1);
  auto *traceButtons = new QHBoxLayout;
  ButtonCANStart = Named(new QPushButton(QStringLiteral("Start"), TabSheet21), "ButtonCANStart");
  ButtonCANStop = Named(new QPushButton(QStringLiteral("Stop"), TabSheet21), "ButtonCANStop");
  ButtonCANFilter = Named(new QPushButton(QStringLiteral("Filter"), TabSheet21), "ButtonCANFilter");
  ButtonCANClear = Named(new QPushButton(QStringLiteral("Clear"), TabSheet21), "ButtonCANClear");
  for (QPushButton *b : {ButtonCANStart, ButtonCANStop, ButtonCANFilter, ButtonCANClear})
    traceButtons->addWidget(b);
  traceButtons->addStretch(1);
  scroll->addLayout(traceButtons);

  auto *overwrite = new QVBoxLayout(TabSheet22);
  overwrite->setContentsMargins(2, 2, 2, 2);
  // The first six widths match those of the trace grid, so the shared columns line up; the summary
  // has a seventh column.
  MSG_CNTS = MakeGrid(TabSheet22, "MSG_CNTS", canMon_->summary, {7, 9, 4, 5, 4, 26, 24});
  overwrite->addWidget(MSG_CNTS, 1);
  auto *summaryButtons = new QHBoxLayout;
  ButtonCANClear2 = Named(new QPushButton(QStringLiteral("Clear"), TabSheet22), "ButtonCANClear2");
  summaryButtons->addWidget(ButtonCANClear2);
  summaryButtons->addStretch(1);
  overwrite->addLayout(summaryButtons);

  // Popup menus of the grids.
  auto action = [](QMenu *menu, const char *name, const char *caption) {
    QAction *a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(QLatin1String(name));
    return a;
  };
  // The menus themselves come from elsewhere and are only filled here. Running this a second time
  // would add every entry again.
  FirstFrame1 = action(PopupMenu4, "FirstFrame1", "First Frame");
  LastFrame1 = action(PopupMenu4, "LastFrame1", "Last Frame");
  NextErrorFrame1 = action(PopupMenu4, "NextErrorFrame1", "Next Error Frame");
  PopupMenu4->addSeparator();
  Start1 = action(PopupMenu4, "Start1", "Start");
  Stop1 = action(PopupMenu4, "Stop1", "Stop");
  Filter2 = action(PopupMenu4, "Filter2", "Filter");
  // Despite its name this entry is captioned "Clear" and is connected to ButtonCANClearClick. The
  // entry that opens the filter is Filter2.
  Filter1 = action(PopupMenu4, "Filter1", "Clear");
  PopupMenu4->addSeparator();
  SaveMessage1 = action(PopupMenu4, "SaveMessage1", "Save Messages");
  Clear2 = action(PopupMenu5, "Clear2", "Clear");
  SaveMessages1 = action(PopupMenu5, "SaveMessages1", "Save Messages");
  // For a scroll area the reported point is in viewport coordinates, so it is mapped through the
  // viewport and not the view; otherwise the menu would be offset by the header. popup() returns
  // at once and does not block the caller.
  connect(MSG_BUFF, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu4->popup(MSG_BUFF->viewport()->mapToGlobal(p)); });
  connect(MSG_CNTS, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &p) { PopupMenu5->popup(MSG_CNTS->viewport()->mapToGlobal(p)); });

  // The bus status lamps and labels of the drive info box follow the bus.
  for (TLed *led : {HB, CAN_WARN, CAN_BOFF, CAN_TXPND, CAN_OVR}) {
    if (!led)
      continue;
    led->SetOnColor(kLedRed);
    led->SetOffColor(kLedGrey);
  }
  if (CAN_WARN)
    CAN_WARN->setToolTip(QStringLiteral("Red Led: CAN Error Warning Level"));
  if (CAN_BOFF)
    CAN_BOFF->setToolTip(QStringLiteral("Red Led: CAN in bus off status"));
  if (CAN_TXPND)
    CAN_TXPND->setToolTip(QStringLiteral("Red Led: Message Pending in TX Queue"));
  if (CAN_OVR)
    CAN_OVR->setToolTip(QStringLiteral("Red Led: Overrun in RX Queue"));
  if (CAN_ERRORS) {
    CAN_ERRORS->setText(QStringLiteral("0 (0.00 %)"));
    CAN_ERRORS->setToolTip(QStringLiteral("Number of CAN Error Frames Received"));
    CAN_ERRORS->installEventFilter(new DoubleClickFilter(this, [this] { CAN_ERRORSDblClick(); }));
  }
  if (CAN_LOAD) {
    CAN_LOAD->setText(QStringLiteral("0"));
    CAN_LOAD->setToolTip(QStringLiteral("CAN Bus Load "));
  }
  CAN_RX->installEventFilter(new DoubleClickFilter(this, [this] { CAN_RXDblClick(); }));

  // Only the connection is made here; nothing in this method starts the timer.
  connect(TimerCAN, &QTimer::timeout, this, &TForm1::TimerCANTimer);
  connect(BtnCANSend, &QPushButton::clicked, this, &TForm1::BtnCANSendClick);
  // Enter in the frame field takes the same path as the Send button, with the same checks.
  connect(CANFreeFrame, &QLineEdit::returnPressed, this, &TForm1::BtnCANSendClick);
  connect(ButtonSDO, &QPushButton::clicked, this, &TForm1::ButtonSDOClick);
  connect(ButtonNMT, &QPushButton::clicked, this, &TForm1::ButtonNMTClick);
  connect(ButtonSYNC, &QPushButton::clicked, this, &TForm1::ButtonSYNCClick);
  connect(ButtonCANStart, &QPushButton::clicked, this, &TForm1::ButtonCANStartClick);
  connect(Start1, &QAction::triggered, this, &TForm1::ButtonCANStartClick);
  connect(ButtonCANStop, &QPushButton::clicked, this, &TForm1::ButtonCANStopClick);
  connect(Stop1, &QAction::triggered, this, &TForm1::ButtonCANStopClick);
  connect(ButtonCANFilter, &QPushButton::clicked, this, &TForm1::ButtonCANFilterClick);
  connect(Filter2, &QAction::triggered, this, &TForm1::ButtonCANFilterClick);
  connect(ButtonCANClear, &QPushButton::clicked, this, &TForm1::ButtonCANClearClick);
  connect(Filter1, &QAction::triggered, this, &TForm1::ButtonCANClearClick);
  connect(ButtonCANClear2, &QPushButton::clicked, this, &TForm1::ButtonCANClear2Click);
  connect(Clear2, &QAction::triggered, this, &TForm1::ButtonCANClear2Click);
  connect(FirstFrame1, &QAction::triggered, this, &TForm1::FirstFrame1Click);
  connect(LastFrame1, &QAction::triggered, this, &TForm1::LastFrame1Click);
  connect(NextErrorFrame1, &QAction::triggered, this, &TForm1::NextErrorFrame1Click);
  connect(SaveMessage1, &QAction::triggered, this, &TForm1::SaveMessage1Click);
  connect(SaveMessages1, &QAction::triggered, this, &TForm1::SaveMessages1Click);

  // What the recorder must show at once, queued to the GUI thread.
  QPointer<TForm1> self(this);
  // The callback touches no widget itself. It posts to the thread of qApp, the GUI thread, so it
  // returns without waiting for the drawing and may be raised from another thread.
  SetCanRecorderNotify([self](CanRecorderEvent ev) {
    QMetaObject::invokeMethod(
        qApp,
        [self, ev] {
          if (!self)
            return;
          // CaptureStopped brings the Start and Stop controls back in line when the recorder ends
          // a capture itself. Every other event just refreshes the heartbeat lamp and node state.
          if (ev == CanRecorderEvent::CaptureStopped)
            self->StopCANCapture();
          else
            self->ShowCanHeartbeat();
        },
        Qt::QueuedConnection);
  });
  // Takes the callback out of the recorder when the form goes. The lambda captures nothing,
  // because destroyed() is emitted when the TForm1 part of the object is already gone.
  connect(this, &QObject::destroyed, [] { SetCanRecorderNotify({}); });

  // Brings the page to its starting state: both tables cleared, Start enabled and Stop disabled.
  // These calls use the grids, models and buttons, so they must come after all of them are made.
  ClearCANMessages();
  ClearCANCounters();
  StopCANCapture();
}

// ---------------------------------------------------------------------------
// Timer and refresh

bool TForm1::CanMonitorSuppressed() const {
  // True while the scope timer runs or the lab graph reports an acquisition. Both sources are
  // optional, and a missing one counts as idle. The result goes into the cadence, which decides
  // what a suppressed tick still does.
  return (TimerScope && TimerScope->isActive()) ||
         (LabGraphAcquisitionRunning && LabGraphAcquisitionRunning());
}

void TForm1::TimerCANTimer() {
  // Tick() is called on every timeout, suppressed or not, so the cadence sees each tick.
  const auto action = canMon_->cadence.Tick(CanMonitorSuppressed());
  if (action == CanMonitorCadence::Nothing)
    return;
  // Polling comes before the redraw, so a refresh in the same tick already works on the tables as
  // the poll left them. On the ticks in between, only the poll runs.
  CanMonitorPoll();
  if (action == CanMonitorCadence::DrainAndRefresh)
    RefreshCanMonitor();
}

int TForm1::CanMonitorTick() const { return canMon_->cadence.Count(); }

void TForm1::RefreshCanMonitor() {
  // Counters and lamps are updated whichever tab is showing.
  ShowCANBusStatistics();
  const bool scroll = PageControlCAN->currentIndex() == 0;
  // Called for either tab, with a flag that tells the model whether its grid is the one on view.
  // The summary, in contrast, is refreshed only while its own tab is open.
  const auto copied = canMon_->trace->CopyNewRows(scroll);
  if (scroll) {
    // The view follows the newest frame only during a capture and only when rows have changed, so
    // a stopped trace leaves the user's selection and scroll position alone. Newest counts from 1
    // and model rows from 0: a Newest of 5 selects index 4, and 0 means there is no row to go to.
    if (copied.Capturing && copied.Newest >= 1 && copied.Changed) {
      const QModelIndex newest = canMon_->trace->index(copied.Newest - 1, 0);
      MSG_BUFF->selectionModel()->setCurrentIndex(
          newest, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
      MSG_BUFF->scrollTo(newest);
    }
  } else {
    canMon_->summary->Refresh();
  }
}

void TForm1::ShowCanHeartbeat() {
  bool toggle = false;
  std::string state;
  {
    // Both values are copied under one lock so that they belong together. The widgets are updated
    // after its release, so the recorder never waits for drawing.
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    toggle = HeartbeatToggle;
    state = NodeStateText;
  }
  HB->SetState(toggle);
  // An empty state keeps the text already shown, which at first is "<< UNKNOWN >>".
  if (!state.empty())
    CANopenStatus->setText(QString::fromStdString(state));
}

void TForm1::ShowCANBusStatistics() {
  ShowCanHeartbeat();
  // One copy of the status feeds all the labels and lamps below, so they agree with each other.
  const CanBusState bus = CanBusStatus();
  CAN_RX->setText(QString::number(bus.RxFrames));
  // With an interface that gives no bus details, the load, lamps and error label keep what they
  // last showed; only the heartbeat and the Rx count are updated.
  if (!CanApiShowsBusDetails(CanApi.load()))
    return;
  if (CAN_LOAD)
    CAN_LOAD->setText(QString::number(bus.BusLoad));
  // A lamp is lit by any nonzero flag, and the null test in the loop covers an absent lamp.
  const std::pair<TLed *, uint8_t> lamps[] = {
      {CAN_WARN, bus.Warning}, {CAN_BOFF, bus.BusOff}, {CAN_TXPND, bus.TxPending}, {CAN_OVR, bus.Overrun}};
  for (const auto &[led, flag] : lamps)
    if (led)
      led->SetState(flag != 0);
  if (CAN_ERRORS)
    CAN_ERRORS->setText(QString::fromStdString(CanErrorLabelText(bus.ErrorFrames, bus.RxFrames)));
}

// ---------------------------------------------------------------------------
// Frames

void TForm1::BtnCANSendClick() {
  if (!CheckConnected())
    return;
  const QString text = CANFreeFrame->text();
  if (text.isEmpty())
    return;
  FreeFrame frame;
  // Each rejected entry returns before anything is sent and leaves the text in the field for
  // correction. Empty stays silent, like the blank field above; the other failures show a message.
  switch (ParseFreeFrame(text.toStdString(), &frame)) {
  case FreeFrameParse::Empty:
    return;
  case FreeFrameParse::NoNumber:
  case FreeFrameParse::DataTooLarge:
    MessageBox(QLatin1String(kTextCanFrameSyntax), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  case FreeFrameParse::IdTooLarge:
    MessageBox(QLatin1String(kTextCanIdTooLarge), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  case FreeFrameParse::Ok:
    break;
  }
  // A negative result means the frame was not sent.
  if (CanSendFrame(frame.Id, frame.Length, frame.Data) < 0) {
    MessageBox(QLatin1String(kTextCanSendError), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
    return;
  }
  // Frames sent from here are entered in the monitor by hand, and only after a successful send, so
  // the trace holds no frame that the interface refused.
  CanMonitorRecord(frame.Id, frame.Data, frame.Length, 1);
}

void TForm1::ButtonSYNCClick() {
  if (!CheckConnected())
    return;
  // SYNC carries no data, hence length 0 and a null pointer. A failed send is not recorded and
  // shows no message.
  if (CanSendFrame(kSyncCobId, 0, nullptr) >= 0)
    CanMonitorRecord(kSyncCobId, nullptr, 0, 1);
}

void TForm1::ButtonSDOClick() {
  // exec() runs its own event loop: TimerCAN keeps ticking while the dialog is open, and the call
  // returns only when the dialog is closed, by the user or by CloseSdoNmtDialogs.
  if (CheckConnected() && SDO)
    SDO->exec();
}

void TForm1::ButtonNMTClick() {
  if (CheckConnected() && NMT)
    NMT->exec();
}

void TForm1::CloseSdoNmtDialogs() {
  // The casts give both pointers the one type that the braced list needs. A missing or hidden
  // dialog is skipped; rejecting an open one makes its exec() return.
  for (QDialog *d : {static_cast<QDialog *>(SDO), static_cast<QDialog *>(NMT)})
    if (d && d->isVisible())
      d->reject();
}

// ---------------------------------------------------------------------------
// Capture

void TForm1::ButtonCANStartClick() {
  if (!CheckConnected())
    return;
  int next = 0;
  {
    // The lock covers only the copy. Holding it during the message box below would stall the
    // recorder until the user answered.
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    next = CanTraceNext;
  }
  // CanTraceNext is the row, counted from 1, after the last one filled. Once it reaches
  // CanTraceMaxRows, a capture cannot be started here until the trace has been cleared.
  if (next < CanTraceMaxRows)
    StartCANCapture();
  else
    MessageBox(QLatin1String(kTextCanBufferFull), LangQText(kTextSystemMessage),
               QMessageBox::Critical);
}

void TForm1::ButtonCANStopClick() { StopCANCapture(); }

void TForm1::StartCANCapture() {
  // The controls change before the capture starts. A CaptureStopped event is queued and so handled
  // later, which means it cannot be overwritten by these lines.
  ButtonCANStart->setEnabled(false);
  Start1->setEnabled(false);
  ButtonCANStop->setEnabled(true);
  Stop1->setEnabled(true);
  CanCaptureStart();
}

void TForm1::StopCANCapture() {
  // This method may run when no capture is active: BuildCanMonitor calls it at startup, and the
  // recorder's own stop event leads here as well.
  CanCaptureStop();
  ButtonCANStart->setEnabled(true);
  Start1->setEnabled(true);
  ButtonCANStop->setEnabled(false);
  Stop1->setEnabled(false);
}

void TForm1::ClearCANMessages() {
  // Painting is held off while the rows are emptied, then switched on again for a single repaint.
  // Selecting row 0 afterwards moves the current row back to the top, where the search for error
  // frames starts again. Capture is neither started nor stopped.
  MSG_BUFF->setUpdatesEnabled(false);
  canMon_->trace->Clear();
  MSG_BUFF->setUpdatesEnabled(true);
  MSG_BUFF->selectRow(0);
}

// Clears the overwrite summary only. The totals in CAN_RX and CAN_ERRORS are reset separately, by
// double-clicking their labels.
void TForm1::ClearCANCounters() { canMon_->summary->Clear(); }

void TForm1::ButtonCANClearClick() { ClearCANMessages(); }
void TForm1::ButtonCANClear2Click() { ClearCANCounters(); }

void TForm1::ButtonCANFilterClick() {
  // show() returns at once, unlike the exec() of the SDO and NMT dialogs, and no connection is
  // asked for.
  if (CANFilter)
    CANFilter->show();
}

// Only the stored count is reset; the label follows at the next ShowCANBusStatistics.
void TForm1::CAN_RXDblClick() { CanBusStatusZeroRx(); }
void TForm1::CAN_ERRORSDblClick() { CanBusStatusZeroErrors(); }

// ---------------------------------------------------------------------------
// Navigation

int TForm1::CanTraceSelectedRow() const {
  const QModelIndex current = MSG_BUFF->currentIndex();
  // Rows are counted from 1 here, as in the recorder, which leaves 0 free to mean that nothing is
  // selected.
  return current.isValid() ? current.row() + 1 : 0;
}

void TForm1::SelectCanTraceRow(int row) {
  // `row` counts from 1 and must not be less, as 0 would give an invalid index. The three callers
  // below keep to this.
  const QModelIndex index = canMon_->trace->index(row - 1, 0);
  MSG_BUFF->selectionModel()->setCurrentIndex(
      index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  MSG_BUFF->scrollTo(index);
}

void TForm1::FirstFrame1Click() { SelectCanTraceRow(1); }

void TForm1::LastFrame1Click() {
  int next = 1;
  {
    std::lock_guard<std::mutex> lock(CanRecorderLock);
    next = CanTraceNext;
  }
  // The last filled row is the one before the next free one: 8 gives row 7. An empty trace has 1
  // here and stays on row 1 instead of going to 0.
  SelectCanTraceRow(next < 2 ? 1 : next - 1);
}

void TForm1::NextErrorFrame1Click() {
  // The search starts from the selected row, and each hit becomes the selection, so repeated
  // clicks step through the error frames. When nothing is found the selection stays where it was.
  const int row = canMon_->trace->NextErrorRow(CanTraceSelectedRow());
  if (row > 0) {
    SelectCanTraceRow(row);
    return;
  }
  MessageBox(QLatin1String(kTextCanNoErrorFrame), LangQText(kTextSystemMessage),
             QMessageBox::Information);
}

// ---------------------------------------------------------------------------
// Exports

QString TForm1::AskCanExportFile() {
  const QString title = QStringLiteral("Save CAN Messages to text file");
  const QString filter = QStringLiteral("Text Files (*.txt)");
  // A hook, if set, replaces the dialog entirely, including its suffix and overwrite handling. In
  // both cases an empty string means no file was chosen, and the callers then write nothing.
  if (SaveFileHook)
    return SaveFileHook(title, filter);
  QFileDialog dialog(this, title, QString(), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  // Turning this option off keeps the question before an existing file is replaced.
  dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return {};
  return dialog.selectedFiles().first();
}

void TForm1::WriteCanExport(const QString &path, const std::string &text) {
  // Tells the two failures apart: still false means the file could not be created, true means it
  // was created but writing failed. It has to start as false for the first message to be chosen.
  bool created = false;
  if (WriteCanExportFile(path.toLocal8Bit().toStdString(), text, &created)) {
    MessageBox(QLatin1String(kTextCanSaved), LangQText(kTextSystemMessage),
               QMessageBox::Information);
    return;
  }
  MessageBox(QLatin1String(created ? kTextCanWriteError : kTextCanCreateError),
             LangQText(kTextSystemMessage), QMessageBox::Critical);
}

void TForm1::SaveMessage1Click() {
  const QString path = AskCanExportFile();
  if (path.isEmpty())
    return;
  // The export text is built only after a name has been given, so a cancelled dialog costs no pass
  // over the trace.
  WriteCanExport(path, CanTraceExportText(canMon_->trace->AllCells()));
}

void TForm1::SaveMessages1Click() {
  const QString path = AskCanExportFile();
  if (path.isEmpty())
    return;
  WriteCanExport(path, CanSummaryExportText(canMon_->summary->Lines()));
}

// Both accessors lend the model without giving it away, and work only after BuildCanMonitor has
// set canMon_.
CanTraceModel *TForm1::CanTraceGrid() const { return canMon_->trace; }
CanSummaryModel *TForm1::CanSummaryGrid() const { return canMon_->summary; }

} // namespace tavrin
