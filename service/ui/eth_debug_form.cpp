#include "service/ui/eth_debug_form.h"

#include "common/ui/double_click_filter.h"
#include "common/ui/led.h"
#include "common/ui/long_operation.h"
#include "common/ui/named_widgets.h"
#include "link/drive_operation.h"
#include "service/comm_module.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QShowEvent>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace tavrin {

TETH_DEBUG *ETH_DEBUG = nullptr;

namespace {
const QString kEmpty = QStringLiteral("<<>>");

TLed *Lamp(QWidget *parent, const char *name) {
  auto *led = new TLed(parent);
  led->setObjectName(QLatin1String(name));
  return led;
}
} // namespace

TETH_DEBUG::TETH_DEBUG(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ETH_DEBUG"));
  setWindowTitle(QStringLiteral("EtherCAT Debug Info"));

  auto *can = new QGroupBox(QStringLiteral("CAN Register Monitor"), this);
  auto *cg = new QGridLayout(can);
  int row = 0;
  const auto field = [&](QGroupBox *box, QGridLayout *g, int &r, const char *name, const char *label,
                         int col = 0) {
    QLineEdit *e = ReadOnlyField(box, name);
    e->setText(QStringLiteral("<< >>"));
    e->setMinimumWidth(90);
    g->addWidget(new QLabel(QString::fromUtf8(label), box), r, col);
    g->addWidget(e, r, col + 1);
    if (col == 0 || col == 2)
      ++r;
    return e;
  };
  const auto lamp = [&](QGroupBox *box, QGridLayout *g, int &r, const char *name, const char *label) {
    TLed *led = Lamp(box, name);
    g->addWidget(new QLabel(QString::fromUtf8(label), box), r, 0);
    g->addWidget(led, r++, 1, Qt::AlignLeft);
    return led;
  };
  REC = field(can, cg, row, "REC", "Received Error Counter:");
  TEC = field(can, cg, row, "TEC", "Transmit Error Counter:");
  EWRNLVL = field(can, cg, row, "EWRNLVL", "Error Warning Level:");
  LETD = field(can, cg, row, "LETD", "Last Error Transfer Direction:");
  LEINC = field(can, cg, row, "LEINC", "Last Error Increment:");
  CFC = field(can, cg, row, "CFC", "Error Frame Counter:");
  CFMOD = field(can, cg, row, "CFMOD", "Frame Counter Mode:");
  CFMOD->setToolTip(QStringLiteral("3 = Error Count Mode, 0 = Frame Counter Mode"));
  LedCFCOV = lamp(can, cg, row, "LedCFCOV", "Frame Counter Overflow Flag:");
  LEC = field(can, cg, row, "LEC", "Last Error Code:");
  LedTXOK = lamp(can, cg, row, "LedTXOK", "Message Transmitted Successfully:");
  LedRXOK = lamp(can, cg, row, "LedRXOK", "Message Received Successfully:");
  LedALERT = lamp(can, cg, row, "LedALERT", "Alert Warning:");
  LedEWRN = lamp(can, cg, row, "LedEWRN", "Error Warning Status:");
  LedBOFF = lamp(can, cg, row, "LedBOFF", "Bus-off Status:");
  RECEIVEDFrames = ReadOnlyField(can, "RECEIVEDFrames");
  Label16 = Label(can, "Label16", "Received Frames:");
  cg->addWidget(Label16, row, 0);
  cg->addWidget(RECEIVEDFrames, row++, 1);
  Frame_SEC = field(can, cg, row, "Frame_SEC", "Cycle Time (usec):");
  DIFFERENCE_TxRx = ReadOnlyField(can, "DIFFERENCE_TxRx");
  Label15 = Label(can, "Label15", "Difference Counter:");
  cg->addWidget(Label15, row, 0);
  cg->addWidget(DIFFERENCE_TxRx, row++, 1);
  for (QLineEdit *e : {RECEIVEDFrames, DIFFERENCE_TxRx})
    e->setText(QStringLiteral("<< >>"));

  auto *ecat = new QGroupBox(QStringLiteral("ETHERCAT Register Monitor"), this);
  auto *eg = new QGridLayout(ecat);
  int erow = 0;
  N_ETH_STATUS = field(ecat, eg, erow, "N_ETH_STATUS", "EtherCAT Status:");
  ETH_STATUS = Lamp(ecat, "ETH_STATUS");
  ETH_STATUS->SetOnColor(Qt::red);
  ETH_STATUS->SetOffColor(Qt::lightGray);
  eg->addWidget(ETH_STATUS, erow - 1, 2, Qt::AlignLeft);
  N_ETH_ALSTATUSCODE = field(ecat, eg, erow, "N_ETH_ALSTATUSCODE", "AL Status Code:");
  FRAME_ERROR_P0 = field(ecat, eg, erow, "FRAME_ERROR_P0", "RX_Invalid_Frame_counter:");
  FRAME_ERROR_P1 = field(ecat, eg, erow, "FRAME_ERROR_P1", "RX_Invalid_Frame_counter:");
  RX_ERROR_P0 = field(ecat, eg, erow, "RX_ERROR_P0", "RX Error Counter port 0:");
  RX_ERROR_P1 = field(ecat, eg, erow, "RX_ERROR_P1", "RX Error Counter port 1:");
  LOST_LINK_P0 = field(ecat, eg, erow, "LOST_LINK_P0", "Lost Link Counter port 0:");
  LOST_LINK_P1 = field(ecat, eg, erow, "LOST_LINK_P1", "Lost Link Counter port 1:");
  FOR_RX_ERROR_P0 = field(ecat, eg, erow, "FOR_RX_ERROR_P0", "Forwarded RX Error port 0:");
  FOR_RX_ERROR_P1 = field(ecat, eg, erow, "FOR_RX_ERROR_P1", "Forwarded RX Error port 1:");
  PDI_ERROR = field(ecat, eg, erow, "PDI_ERROR", "Register PDI Error Counter:");
  PU_ERROR = field(ecat, eg, erow, "PU_ERROR", "Ecat PU Error Counter:");
  eg->setRowStretch(erow, 1);

  BitBtn4 = new QPushButton(QStringLiteral("Read"), this);
  BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
  BitBtn1 = new QPushButton(QStringLiteral("Clear Error"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  CheckBox1 = new QCheckBox(QStringLiteral(" On Line"), this);
  CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
  Led_ONLINE = Lamp(this, "Led_ONLINE");
  Led_ONLINE->SetOnColor(QColor(0, 255, 0));

  auto *bottom = new QHBoxLayout;
  bottom->addWidget(BitBtn4);
  bottom->addWidget(BitBtn1);
  bottom->addStretch();
  bottom->addWidget(CheckBox1);
  bottom->addWidget(Led_ONLINE);
  auto *cols = new QHBoxLayout;
  cols->addWidget(can);
  cols->addWidget(ecat);
  auto *all = new QVBoxLayout(this);
  all->addLayout(cols);
  all->addLayout(bottom);

  Timer1 = new QTimer(this);
  Timer1->setInterval(250);
  blink_ = new QTimer(this);
  blink_->setInterval(500);
  connect(blink_, &QTimer::timeout, this, [this] { Led_ONLINE->SetState(!Led_ONLINE->State()); });
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { Read(); });
  connect(BitBtn1, &QPushButton::clicked, this, [this] { Clear(); });
  connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
  auto *dbl = new DoubleClickFilter(this, [this](QObject *o) {
    if (o == Label15)
      Reset_Counter();
    else if (o == Label16)
      Reset_Frames();
  });
  Label15->installEventFilter(dbl);
  Label16->installEventFilter(dbl);
}

void TETH_DEBUG::showEvent(QShowEvent *e) {
  QDialog::showEvent(e);
  if (!e->spontaneous())
    Refresh_form();
}

void TETH_DEBUG::Message(const QString &text) {
  if (MessageHook) {
    MessageHook(text);
    return;
  }
  QMessageBox box(QMessageBox::Critical, QStringLiteral("System Message"), text, QMessageBox::Ok,
                  this);
  box.exec();
}

void TETH_DEBUG::Wait(int ms) {
  if (WaitHook)
    WaitHook(ms);
  else
    PauseWithEvents(ms);
}

void TETH_DEBUG::ClearCanFields() {
  for (QLineEdit *e : {REC, TEC, EWRNLVL, LETD, LEINC, CFC, CFMOD, LEC})
    e->setText(kEmpty);
  for (TLed *l : {LedCFCOV, LedTXOK, LedRXOK, LedALERT, LedEWRN, LedBOFF})
    l->SetState(false);
}

void TETH_DEBUG::Refresh_form() {
  ClearCanFields();
  DIFFERENCE_TxRx->setText(kEmpty);
  RECEIVEDFrames->setText(kEmpty);
}

bool TETH_DEBUG::Show(const EthDebugValues &v) {
  const auto num = [](QLineEdit *e, long long n) { e->setText(QString::number(n)); };
  if (v.CanErrors) {
    const CanErrorCounters c = DecodeCanErrorCounters(*v.CanErrors);
    num(REC, c.Rec);
    num(TEC, c.Tec);
    num(EWRNLVL, c.WarningLevel);
    LETD->setText(QLatin1String(c.LastDirection));
    LEINC->setText(QLatin1String(c.LastIncrement));
  }
  if (v.FrameCounter) {
    const CanFrameCounter c = DecodeCanFrameCounter(*v.FrameCounter);
    num(CFC, c.Count);
    num(CFMOD, c.Mode);
    LedCFCOV->SetState(c.Overflow);
  }
  if (v.NodeStatus) {
    const CanNodeStatus s = DecodeCanNodeStatus(*v.NodeStatus);
    num(LEC, s.LastErrorCode);
    LedTXOK->SetState(s.TxOk);
    LedRXOK->SetState(s.RxOk);
    LedALERT->SetState(s.Alert);
    LedEWRN->SetState(s.ErrorWarning);
    LedBOFF->SetState(s.BusOff);
  }
  if (v.Received)
    num(RECEIVEDFrames, *v.Received);
  if (v.Difference)
    num(DIFFERENCE_TxRx, *v.Difference);
  if (v.EcatStatus) {
    N_ETH_STATUS->setText(QString::fromStdString(EcatStateName(static_cast<int32_t>(*v.EcatStatus & 0xFFFF))));
    ETH_STATUS->SetOffColor(QColor(0, 255, 0));
    ETH_STATUS->SetState((*v.EcatStatus >> 4) & 1);
    N_ETH_ALSTATUSCODE->setText(QStringLiteral("%1H").arg(*v.EcatStatus >> 16, 4, 16, QLatin1Char('0')).toUpper());
  } else if (v.FailedRegister == kRegEcatStatus) {
    N_ETH_STATUS->setText(QStringLiteral("<< Undefined >>"));
    N_ETH_ALSTATUSCODE->setText(QStringLiteral("----"));
  }
  if (v.EcatRx) {
    const EcatRxErrors r = DecodeEcatRxErrors(*v.EcatRx);
    num(FRAME_ERROR_P0, r.InvalidP0);
    num(RX_ERROR_P0, r.RxErrorsP0);
    num(FRAME_ERROR_P1, r.InvalidP1);
    num(RX_ERROR_P1, r.RxErrorsP1);
  }
  const auto pair = [&](const std::optional<uint32_t> &v16, QLineEdit *low, QLineEdit *high) {
    if (v16) {
      num(low, *v16 & 0xFF);
      num(high, (*v16 >> 8) & 0xFF);
    }
  };
  pair(v.LostLink, LOST_LINK_P0, LOST_LINK_P1);
  pair(v.Forwarded, FOR_RX_ERROR_P0, FOR_RX_ERROR_P1);
  pair(v.PdiPu, PDI_ERROR, PU_ERROR);
  return v.FailedRegister == 0;
}

void TETH_DEBUG::Read() {
  ClearCanFields();
  for (QLineEdit *e : {RECEIVEDFrames, DIFFERENCE_TxRx, N_ETH_STATUS, N_ETH_ALSTATUSCODE,
                       FRAME_ERROR_P0, FRAME_ERROR_P1, RX_ERROR_P0, RX_ERROR_P1, LOST_LINK_P0,
                       LOST_LINK_P1, FOR_RX_ERROR_P0, FOR_RX_ERROR_P1, PDI_ERROR, PU_ERROR})
    e->setText(kEmpty);
  ETH_STATUS->SetOffColor(Qt::lightGray);
  ETH_STATUS->SetState(false);
  Wait(200);
  const EthDebugValues v = ReadEthDebug();
  if (!Show(v) && v.FailedRegister != kRegEcatStatus)
    Message(QStringLiteral("Unable to communicate with ETH Module!"));
}

void TETH_DEBUG::Timer1Timer() {
  // A programming run processes messages between its steps: its own
  // transactions go first.
  if (DriveOperation::Active())
    return;
  const EthDebugValues v = ReadEthDebug();
  if (v.Received)
    if (const auto text = meter_.Tick(*v.Received))
      Frame_SEC->setText(QString::fromStdString(*text));
  if (!Show(v)) {
    CheckBox1->setChecked(false); // stops the timer: the message comes once
    Message(QStringLiteral("Unable to communicate with ETH Module!"));
  }
}

void TETH_DEBUG::CheckBox1Click() {
  if (CheckBox1->isChecked()) {
    meter_.Start();
    Timer1->start();
    BitBtn4->setEnabled(false);
    blink_->start();
  } else {
    Timer1->stop();
    BitBtn4->setEnabled(true);
    blink_->stop();
    Led_ONLINE->SetState(false);
    Frame_SEC->setText(QStringLiteral("<< >>"));
  }
}

void TETH_DEBUG::Clear() {
  ClearCanFields();
  for (int reg : {kRegFrameCounter, kRegNodeStatus, kRegCanErrors}) {
    Wait(100);
    if (WriteEthDebugRegister(reg, 1) != 0)
      return;
  }
  Read();
}

void TETH_DEBUG::Reset_Frames() { ResetCounter(RECEIVEDFrames, kRegReceived, 0); }

void TETH_DEBUG::Reset_Counter() { ResetCounter(DIFFERENCE_TxRx, kRegDifference, 1); }

void TETH_DEBUG::ResetCounter(QLineEdit *field, int reg, uint32_t value) {
  field->setText(kEmpty);
  if (WriteEthDebugRegister(reg, value) != 0)
    return;
  Wait(100);
  Read();
}

void TETH_DEBUG::closeEvent(QCloseEvent *e) {
  Timer1->stop();
  if (CheckBox1->isChecked())
    CheckBox1->setChecked(false);
  QDialog::closeEvent(e);
}

} // namespace tavrin
