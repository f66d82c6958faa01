// Parameter transfer commands of the main window: Read and Write (buttons
// and the parameter popup menu), default values, store in and restore from
// the drive's non-volatile memory, and the "Send Variables" box. The work is
// done by app/param_transfer; this file supplies its boxes, cursor, pages,
// message list, progress bar and its Cancel button.

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <atomic>

#include "app/coherence.h"
#include "common/language.h"
#include "app/param_transfer.h"
#include "common/var_alias.h"
#include "common/ui/form_msg.h"
#include "app/ui/forms.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "link/drv_obj.h"
#include "link/settings.h"

namespace tavrin {

namespace {

QMessageBox::Icon BoxIcon(TransferIcon icon) {
  switch (icon) {
  case TransferIcon::Warning:
    return QMessageBox::Warning;
  case TransferIcon::Error:
    return QMessageBox::Critical;
  case TransferIcon::Information:
    break;
  }
  return QMessageBox::Information;
}

// While a transfer runs, the window keeps painting and its timers run, but
// the user's input reaches only the Cancel button and a modal box (the
// boxes the transfer shows, during which the filter stands aside, or one
// that comes up meanwhile).
class TransferInputFilter : public QObject {
public:
  explicit TransferInputFilter(QWidget *allowed) : allowed_(allowed) {}
  bool active = true;

protected:
  bool eventFilter(QObject *obj, QEvent *event) override {
    if (!active || !IsUserInput(event->type()))
      return false;
    auto *w = qobject_cast<QWidget *>(obj);
    if (!w) // a window passes the event on to its widgets, filtered there
      return false;
    if (allowed_ && (w == allowed_ || allowed_->isAncestorOf(w)))
      return false;
    QWidget *modal = QApplication::activeModalWidget();
    return !(modal && (w == modal || modal->isAncestorOf(w)));
  }

private:
  static bool IsUserInput(QEvent::Type t) {
    switch (t) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Drop:
      return true;
    default:
      return false;
    }
  }
  QWidget *allowed_;
};

// One command's hold on the window: the wait cursor, the progress bar with
// its Cancel button, the input filter and the stopped poll, all given back
// when the command ends, whatever its path.
class TransferSession {
public:
  explicit TransferSession(TForm1 &form) : form_(form), filter_(form.TransferCancel) {
    // The poll never runs inside a command.
    pollWasActive_ = form_.Timer1 && form_.Timer1->isActive();
    if (pollWasActive_)
      form_.Timer1->stop();
    if (form_.TransferCancel)
      cancelClicked_ = QObject::connect(form_.TransferCancel, &QPushButton::clicked,
                                        [this] { cancel_ = true; });
    qApp->installEventFilter(&filter_);
  }
  ~TransferSession() {
    qApp->removeEventFilter(&filter_);
    QObject::disconnect(cancelClicked_);
    SetBusy(false);
    if (form_.TransferProgress)
      form_.TransferProgress->hide();
    if (form_.TransferCancel)
      form_.TransferCancel->hide();
    if (pollWasActive_)
      form_.Timer1->start();
  }
  TransferSession(const TransferSession &) = delete;
  TransferSession &operator=(const TransferSession &) = delete;

  void SetBusy(bool on) {
    if (on == busy_)
      return;
    busy_ = on;
    if (on)
      QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    else
      QApplication::restoreOverrideCursor();
  }

  // "Reading 120 / 465": the bar moves by objects, the figure says where
  // the transfer stands.
  void Stage(TransferStage stage) {
    if (QProgressBar *bar = form_.TransferProgress)
      bar->setFormat(stage == TransferStage::Reading ? QStringLiteral("Reading %v / %m")
                                                     : QStringLiteral("Writing %v / %m"));
  }

  void Progress(int done, int total) {
    QProgressBar *bar = form_.TransferProgress;
    if (!bar)
      return;
    bar->setRange(0, total > 0 ? total : 1);
    bar->setValue(done);
    bar->setVisible(done < total);
    if (form_.TransferCancel)
      form_.TransferCancel->setVisible(done < total);
  }

  TransferContext Context() {
    TransferContext ctx = CurrentTransferContext();
    if (auto *box = form_.findChild<QCheckBox *>(QStringLiteral("DISABLE_CKDIR")))
      ctx.CkDirDisabled = box->isChecked();
    ctx.Stage = [this](TransferStage stage) { Stage(stage); };
    ctx.Progress = [this](int done, int total) { Progress(done, total); };
    // Called between objects, never inside a transaction. The filter lets
    // only the Cancel button have the user's input.
    ctx.KeepAlive = [] { QCoreApplication::processEvents(); };
    ctx.Cancel = &cancel_;
    ctx.Message = [this](const TransferMessage &m) {
      Box(m, QMessageBox::Ok);
    };
    ctx.Ask = [this](const TransferMessage &m) {
      return Box(m, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    ctx.SetBusy = [this](bool on) { SetBusy(on); };
    ctx.RefreshPages = [this] { form_.RefreshParameterPages(); };
    ctx.CollectPages = [this] { form_.CollectParameterPages(); };
    ctx.PageRows = [this] { return form_.ParameterPageRows(); };
    ctx.FillMessageList = [](const std::vector<CoherenceLine> &lines) {
      if (!FormMsg)
        return;
      FormMsg->setWindowTitle(QString::fromLatin1(kCoherenceCaption));
      FormMsg->Clear();
      for (const CoherenceLine &l : lines)
        FormMsg->AddLine(ToQString(l.Text), l.Code);
      FormMsg->MessageColours.push_back(MsgNote); // the end mark after the last line
    };
    ctx.ShowMessageList = [](bool show) {
      if (!FormMsg)
        return;
      if (show)
        FormMsg->show();
      else
        FormMsg->close();
    };
    return ctx;
  }

private:
  // A box over the normal cursor.
  QMessageBox::StandardButton Box(const TransferMessage &m, QMessageBox::StandardButtons buttons) {
    const bool wasBusy = busy_;
    SetBusy(false);
    filter_.active = false;
    const auto answer =
        form_.MessageBox(ToQString(m.Text), ToQString(m.Caption), BoxIcon(m.Icon), buttons);
    filter_.active = true;
    SetBusy(wasBusy);
    return answer;
  }

  TForm1 &form_;
  TransferInputFilter filter_;
  std::atomic<bool> cancel_{false};
  QMetaObject::Connection cancelClicked_;
  bool pollWasActive_ = false;
  bool busy_ = false;
};

} // namespace

void TForm1::BuildParameterTransfer() {
  // The parameter popup menu, on the settings group box and its pages.
  ReadParameters1 = PopupMenu3->addAction(QStringLiteral("Read Parameters"));
  ReadParameters1->setObjectName(QStringLiteral("ReadParameters1"));
  WriteParameters1 = PopupMenu3->addAction(QStringLiteral("Write Parameters"));
  WriteParameters1->setObjectName(QStringLiteral("WriteParameters1"));
  PopupMenu3->addSeparator();
  LoadParameters1 = PopupMenu3->addAction(QStringLiteral("Load Parameters"));
  LoadParameters1->setObjectName(QStringLiteral("LoadParameters1"));
  SaveParameters1 = PopupMenu3->addAction(QStringLiteral("Save Parameters"));
  SaveParameters1->setObjectName(QStringLiteral("SaveParameters1"));
  PopupMenu3->addSeparator();
  DefaultValue1 = PopupMenu3->addAction(QStringLiteral("Default Values"));
  DefaultValue1->setObjectName(QStringLiteral("DefaultValue1"));
  GroupBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(GroupBox1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &pos) { PopupMenu3->popup(GroupBox1->mapToGlobal(pos)); });

  // The Store/Restore page.
  auto *grid = new QGridLayout(TabSheet5);
  BitBtn20 = new QPushButton(LangQText(70), TabSheet5);
  BitBtn20->setObjectName(QStringLiteral("BitBtn20"));
  Label77 = new QLabel(LangQText(72), TabSheet5);
  Label77->setObjectName(QStringLiteral("Label77"));
  BitBtn21 = new QPushButton(LangQText(71), TabSheet5);
  BitBtn21->setObjectName(QStringLiteral("BitBtn21"));
  Label76 = new QLabel(LangQText(73), TabSheet5);
  Label76->setObjectName(QStringLiteral("Label76"));
  grid->addWidget(BitBtn20, 0, 0);
  grid->addWidget(Label77, 0, 1);
  grid->addWidget(BitBtn21, 1, 0);
  grid->addWidget(Label76, 1, 1);
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(2, 1);
  // The texts wrap in a narrow panel.
  for (QLabel *l : {Label77, Label76})
    l->setWordWrap(true);

  // "Send Variables" belongs to the Variables page, which places it.
  CheckSendUserVars = new QCheckBox(QStringLiteral("Send Variables"), TabVarAlias);
  CheckSendUserVars->setObjectName(QStringLiteral("CheckSendUserVars"));
  CheckSendUserVars->setChecked(Config.CheckSendUserVars != 0);

  TransferProgress = new QProgressBar(StatusBar1);
  TransferProgress->setObjectName(QStringLiteral("TransferProgress"));
  TransferProgress->setTextVisible(true);
  TransferProgress->setAlignment(Qt::AlignCenter);
  // Wide enough for the figure of the largest transfer on one line.
  TransferProgress->setFixedWidth(
      TransferProgress->fontMetrics().horizontalAdvance(QStringLiteral("Writing 0000 / 0000")) + 24);
  StatusBar1->addPermanentWidget(TransferProgress);
  TransferProgress->hide();
  TransferCancel = new QPushButton(LangQText(263), StatusBar1); // "Cancel"
  TransferCancel->setObjectName(QStringLiteral("TransferCancel"));
  StatusBar1->addPermanentWidget(TransferCancel);
  TransferCancel->hide();

  connect(ButtonRead, &QPushButton::clicked, this, &TForm1::ButtonReadClick);
  connect(ButtonWrite, &QPushButton::clicked, this, &TForm1::ButtonWriteClick);
  connect(ReadParameters1, &QAction::triggered, this, &TForm1::ButtonReadClick);
  connect(WriteParameters1, &QAction::triggered, this, &TForm1::ButtonWriteClick);
  connect(LoadParameters1, &QAction::triggered, ButtonLoad, &QPushButton::click);
  connect(SaveParameters1, &QAction::triggered, ButtonSave, &QPushButton::click);
  connect(DefaultValue1, &QAction::triggered, this, &TForm1::DefaultValue1Click);
  connect(BitBtn20, &QPushButton::clicked, this, &TForm1::BitBtn20Click);
  connect(BitBtn21, &QPushButton::clicked, this, &TForm1::BitBtn21Click);
  connect(CheckSendUserVars, &QCheckBox::toggled, this, &TForm1::CheckSendUserVarsClick);
}

void TForm1::ButtonReadClick() {
  LongOperation op;
  if (!op)
    return;
  TransferSession session(*this);
  ReadParametersCommand(session.Context());
}

void TForm1::ButtonWriteClick() {
  LongOperation op;
  if (!op)
    return;
  TransferSession session(*this);
  WriteParametersCommand(session.Context());
}

void TForm1::DefaultValue1Click() {
  if (MessageBox(LangQText(221), LangQText(kTextSystemRequest), QMessageBox::Warning,
                 QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  // The user-variable names go with the values.
  ResetObjDefaults();
  RefreshParameterPages();
}

void TForm1::BitBtn20Click() {
  LongOperation op;
  if (!op)
    return;
  TransferSession session(*this);
  StoreParametersCommand(session.Context());
}

void TForm1::BitBtn21Click() {
  LongOperation op;
  if (!op)
    return;
  TransferSession session(*this);
  RestoreParametersCommand(session.Context());
}

void TForm1::CheckSendUserVarsClick() {
  Config.CheckSendUserVars = CheckSendUserVars->isChecked() ? 1 : 0;
}

} // namespace tavrin
