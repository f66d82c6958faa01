// The "Drive Info & Communication" group box: how the connection kind shows,
// connecting to a drive and identifying it, the online and offline states,
// and the small handlers of the group box.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QTimer>

#include <mutex>
#include <optional>

#include "common/drive_info.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/led.h"
#include "common/ui/long_operation.h"
#include "app/ui/main_form.h"
#include "link/can_libs.h"
#include "link/comm.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// Message texts and captions of the language table.
enum : int {
  kTextConnect = 27,
  kTextDisconnect = 78,
  kTextNotConnected = 87,
  kTextReadAllOffer = 89,
  kTextEmergencyOffer = 90,
  kTextErrorOpeningCan = 196,
  kTextErrorOpeningCom = 197,
  kTextConnectFailed = 198,
  kTextNotSupported = 199,
  kTextBootMode = 202,
  kTextOldFirmware = 203,
  kTextLinkLost = 207,
};

// The main window whose CheckConnected is installed, and the same object as
// a QObject (compared when an object is destroyed, when it is no TForm1 any
// more).
TForm1 *gCheckingForm = nullptr;
const QObject *gCheckingObject = nullptr;

bool WindowCheckConnected() {
  if (Connected.load())
    return true;
  if (TForm1 *form = gCheckingForm)
    form->MessageBox(LangQText(kTextNotConnected), LangQText(kTextSystemMessage),
                     QMessageBox::Critical);
  return false;
}

QString Text8(const std::string &s) {
  return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}

// Reads object `row` of the active node: its Size low bytes, zero-extended.
// nullopt when the read failed.
std::optional<int32_t> ReadValue(int row) {
  int32_t v = 0;
  if (ReadObj(ActiveNodeId.load(), row, &v))
    return std::nullopt;
  return v;
}

template <class W> W *Named(W *w, const char *name) {
  w->setObjectName(QLatin1String(name));
  return w;
}

QLineEdit *InfoEdit(QWidget *parent, const char *name) {
  auto *e = Named(new QLineEdit(QLatin1String(kNoDriveText), parent), name);
  e->setReadOnly(true);
  e->setFocusPolicy(Qt::NoFocus);
  return e;
}

// The hourglass while a connect talks to the drive. (A box shown meanwhile
// brings the normal cursor back for itself, TForm1::MessageBox.)
class WaitCursor {
public:
  void Show() {
    if (!shown_)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    shown_ = true;
  }
  void Hide() {
    if (shown_)
      QApplication::restoreOverrideCursor();
    shown_ = false;
  }
  ~WaitCursor() { Hide(); }

private:
  bool shown_ = false;
};

// Keeps a scroll area as tall as its content wants and at least as wide as
// the content needs, so that it scrolls neither way and every field and
// button shows whole (where the window is narrower, the window scrolls):
// follows the content's layout changes (a language's texts, rows shown or
// hidden for a connection kind) and the area's width.
class FitContent : public QObject {
public:
  FitContent(QScrollArea *area, QWidget *content)
      : QObject(area), area_(area), content_(content) {
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content->installEventFilter(this);
    area->installEventFilter(this);
    Fit();
  }

  bool eventFilter(QObject *watched, QEvent *event) override {
    const QEvent::Type t = event->type();
    if ((watched == content_ && t == QEvent::LayoutRequest) ||
        (watched == area_ && t == QEvent::Resize))
      Fit();
    return false;
  }

private:
  void Fit() {
    const int width = content_->minimumSizeHint().width() + 2 * area_->frameWidth();
    if (area_->minimumWidth() != width)
      area_->setMinimumWidth(width);
    int height = content_->sizeHint().height() + 2 * area_->frameWidth();
    if (area_->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff &&
        content_->minimumSizeHint().width() > area_->width() - 2 * area_->frameWidth())
      height += area_->horizontalScrollBar()->sizeHint().height();
    if (area_->minimumHeight() != height)
      area_->setMinimumHeight(height);
  }

  QScrollArea *area_;
  QWidget *content_;
};

} // namespace

// ---------------------------------------------------------------------------
// Controls

void TForm1::BuildDriveInfo() {
  auto *outer = qobject_cast<QGridLayout *>(GroupBox6->layout());
  if (!outer)
    return;
  // Everything of the group box sits in a scroll box, which scrolls when the
  // window is narrower than the fields.
  for (QWidget *w : {static_cast<QWidget *>(Label25), static_cast<QWidget *>(INTERFACE_TYPE),
                     static_cast<QWidget *>(ButtonDiag)})
    outer->removeWidget(w);
  outer->setRowStretch(1, 0);
  outer->setContentsMargins(2, 2, 2, 2);
  auto *scroll = Named(new QScrollArea(GroupBox6), "ScrollBox1");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto *box = Named(new QWidget, "DriveInfoPanel");
  scroll->setWidget(box);
  outer->addWidget(scroll, 0, 0, 1, 3);
  outer->setRowStretch(0, 1);
  for (int col = 0; col < 3; ++col)
    outer->setColumnStretch(col, col == 0 ? 1 : 0);
  auto *grid = new QGridLayout(box);
  grid->setContentsMargins(2, 2, 2, 2);
  grid->setHorizontalSpacing(4);
  grid->setVerticalSpacing(2);

  auto label = [box](const char *name, int entry, const char *english) {
    return Named(new QLabel(LangQTextOr(entry, english), box), name);
  };
  auto button = [box](const char *name, const char *caption) {
    return Named(new QPushButton(QString::fromUtf8(caption), box), name);
  };

  Label10 = label("Label10", 28, "Drive Type:");
  DRIVE_TYPE = InfoEdit(box, "DRIVE_TYPE");
  Label13 = label("Label13", 29, "Serial Number:");
  SNUM = InfoEdit(box, "SNUM");
  Label1 = label("Label1", 30, "Firmware Version:");
  FW_VER = InfoEdit(box, "FW_VER");
  LabelFwCustVer = label("LabelFwCustVer", -1, "Customization:");
  FW_CUST_VER = InfoEdit(box, "FW_CUST_VER");
  Label5 = label("Label5", 31, "Firmware Checksum:");
  FW_CKS = InfoEdit(box, "FW_CKS");
  Label6 = label("Label6", 32, "Boot Version:");
  BOOT_VER = InfoEdit(box, "BOOT_VER");
  Label9 = label("Label9", 33, "Drive Status:");
  DRV_STATUS = InfoEdit(box, "DRV_STATUS");
  Label16 = label("Label16", 34, "Configuration Code:");
  CONF_CODE = InfoEdit(box, "CONF_CODE");
  Label7 = label("Label7", 35, "Drive Temperature:");
  DRV_TEMP = InfoEdit(box, "DRV_TEMP");
  Label12 = label("Label12", 36, "Drive Voltage:");
  DRV_VOLTS = InfoEdit(box, "DRV_VOLTS");
  Label280 = label("Label280", -1, "Appl. Comment:");
  ATO_USER_COMMENT = InfoEdit(box, "ATO_USER_COMMENT");
  ATO_USER_COMMENT->setMaxLength(kAppCommentSize);

  ButtonConnect = button("ButtonConnect", "Connect");
  ButtonChangeComm = button("ButtonChangeComm", "Change");
  BUTTON_CONF = button("BUTTON_CONF", "&Configure Drive");
  BUTTON_CONF->setVisible(false);
  BitBtn15 = button("BitBtn15", "Drive Status");
  BitBtn16 = button("BitBtn16", "Error History");
  BitBtn17 = button("BitBtn17", "Firmware Update");
  BitBtn19 = button("BitBtn19", "Reset");
  APPL_UPDATE = button("APPL_UPDATE", "User App Update");
  BitBtn15->setEnabled(false);
  BitBtn16->setEnabled(false);

  Label70 = label("Label70", -1, "Drive Id:");
  DrvNodeIdValue = Named(new QSpinBox(box), "DrvNodeIdValue");
  DrvNodeIdValue->setRange(1, 127);
  Edit2 = DrvNodeIdValue->findChild<QLineEdit *>();
  if (Edit2)
    Edit2->setObjectName(QStringLiteral("Edit2"));

  CheckHiSpeed = Named(new QCheckBox(QStringLiteral("Hi Speed"), box), "CheckHiSpeed");
  CheckHiSpeed->setVisible(false);

  // The CAN adapter's library on one line and its status (the CAN monitor
  // fills them) on the next; they show on CAN connections only.
  auto *can = Named(new QWidget(box), "CanStatusRow");
  auto *canLines = new QVBoxLayout(can);
  canLines->setContentsMargins(0, 0, 0, 0);
  canLines->setSpacing(2);
  CANApiUsed = Named(new QLabel(can), "CANApiUsed");
  canLines->addWidget(CANApiUsed);
  auto *canRow = new QHBoxLayout;
  canRow->setSpacing(4);
  canLines->addLayout(canRow);
  auto lamp = [can, canRow](TLed *&led, QLabel *&text, const char *ledName, const char *labelName,
                            const char *caption) {
    text = Named(new QLabel(QString::fromUtf8(caption), can), labelName);
    led = Named(new TLed(can), ledName);
    canRow->addWidget(led);
    canRow->addWidget(text);
  };
  lamp(CAN_WARN, Label44, "CAN_WARN", "Label44", "Warn");
  lamp(CAN_BOFF, Label45, "CAN_BOFF", "Label45", "Bus Off");
  lamp(CAN_TXPND, Label46, "CAN_TXPND", "Label46", "Tx Pend");
  lamp(CAN_OVR, Label47, "CAN_OVR", "Label47", "Overrun");
  Label49 = Named(new QLabel(QStringLiteral("Errors:"), can), "Label49");
  CAN_ERRORS = Named(new QLabel(QStringLiteral("0"), can), "CAN_ERRORS");
  Label50 = Named(new QLabel(QStringLiteral("Load:"), can), "Label50");
  CAN_LOAD = Named(new QLabel(QStringLiteral("0%"), can), "CAN_LOAD");
  canRow->addSpacing(8);
  for (QWidget *w : {static_cast<QWidget *>(Label49), static_cast<QWidget *>(CAN_ERRORS),
                     static_cast<QWidget *>(Label50), static_cast<QWidget *>(CAN_LOAD)})
    canRow->addWidget(w);
  canRow->addStretch(1);
  can->setVisible(false);

  // Row 0: the connection kind and the connect buttons.
  auto *top = new QHBoxLayout;
  top->setSpacing(4);
  top->addWidget(ButtonChangeComm);
  top->addWidget(ButtonConnect, 1);
  grid->addWidget(Label25, 0, 0);
  grid->addWidget(INTERFACE_TYPE, 0, 1);
  grid->addLayout(top, 0, 2, 1, 2);
  // The identity in two columns of label and value.
  const std::pair<QLabel *, QLineEdit *> left[] = {
      {Label10, DRIVE_TYPE}, {Label13, SNUM},   {Label1, FW_VER},
      {LabelFwCustVer, FW_CUST_VER}, {Label5, FW_CKS}, {Label6, BOOT_VER}};
  const std::pair<QLabel *, QLineEdit *> right[] = {
      {Label9, DRV_STATUS}, {Label16, CONF_CODE}, {Label7, DRV_TEMP},
      {Label12, DRV_VOLTS}, {Label280, ATO_USER_COMMENT}};
  int row = 1;
  for (const auto &[l, e] : left) {
    grid->addWidget(l, row, 0);
    grid->addWidget(e, row, 1);
    ++row;
  }
  row = 1;
  for (const auto &[l, e] : right) {
    grid->addWidget(l, row, 2);
    grid->addWidget(e, row, 3);
    ++row;
  }
  auto *node = new QHBoxLayout;
  node->addWidget(DrvNodeIdValue);
  node->addStretch(1);
  node->addWidget(CheckHiSpeed);
  grid->addWidget(Label70, row, 2);
  grid->addLayout(node, row, 3);
  row = 7;
  auto *buttons = new QGridLayout;
  buttons->setContentsMargins(0, 2, 0, 0);
  buttons->setSpacing(3);
  int col = 0;
  for (QPushButton *b : {BUTTON_CONF, BitBtn15, BitBtn16, BitBtn17, BitBtn19, ButtonDiag,
                         APPL_UPDATE}) {
    buttons->addWidget(b, col / 4, col % 4);
    ++col;
  }
  grid->addLayout(buttons, row++, 0, 1, 4);
  grid->addWidget(can, row++, 0, 1, 4);
  grid->setRowStretch(row, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  const int valueWidth = box->fontMetrics().horizontalAdvance(QStringLiteral("00000000HH")) + 8;
  for (QLineEdit *e : {INTERFACE_TYPE, SNUM, FW_VER, FW_CUST_VER, FW_CKS, BOOT_VER, DRV_STATUS,
                       CONF_CODE, DRV_TEMP, DRV_VOLTS})
    e->setMinimumWidth(valueWidth);
  // The fields show whole, whatever the language and the rows the connection
  // kind shows. Beside the direct commands it takes the larger share.
  new FitContent(scroll, box);
  if (auto *panel = qobject_cast<QBoxLayout *>(Panel3->layout())) {
    panel->setStretchFactor(GroupBox6, 3);
    panel->setStretchFactor(GroupBox2, 2);
  }

  connect(ButtonConnect, &QPushButton::clicked, this, [this] {
    // A user's click waits for no running long operation (a scan, a
    // programming run) and never drops the link from under one.
    if (!LongOperation::Running())
      ButtonConnectClick();
  });
  connect(ButtonChangeComm, &QPushButton::clicked, this, &TForm1::ButtonChangeCommClick);
  connect(BUTTON_CONF, &QPushButton::clicked, this, &TForm1::BUTTON_CONFClick);
  connect(APPL_UPDATE, &QPushButton::clicked, this, &TForm1::APPL_UPDATEClick);
  connect(DrvNodeIdValue, &QSpinBox::valueChanged, this, &TForm1::DrvNodeIdValueChangingEx);
  connect(StatusBar1, &TStatusBar::DoubleClicked, this, &TForm1::StatusBar1DblClick);

  gCheckingForm = this;
  gCheckingObject = this;
  SetCheckConnected(&WindowCheckConnected);
  connect(this, &QObject::destroyed, [](QObject *gone) {
    if (gone != gCheckingObject)
      return;
    gCheckingForm = nullptr;
    gCheckingObject = nullptr;
    SetCheckConnected(nullptr);
  });
}

// ---------------------------------------------------------------------------
// Connection kind

void TForm1::ShowConnectionKind() {
  SetTabVisible(TabCANMon, false);
  SetTabVisible(TabMODMon, false);
  const int kind = Config.Interface;
  INTERFACE_TYPE->setText(QLatin1String(InterfaceKindText(kind)));
  switch (kind) {
  case 0:
  case 1:
  case 2:
    SetTabVisible(TabMODMon, true);
    break;
  case 3:
    SetTabVisible(TabCANMon, true);
    ShowCanApiUsed();
    break;
  default:
    break;
  }
  if (auto *can = findChild<QWidget *>(QStringLiteral("CanStatusRow")))
    can->setVisible(kind == 3);
  if (DrvNodeIdValue) {
    // Showing the setting is no change of the node id.
    const QSignalBlocker block(DrvNodeIdValue);
    DrvNodeIdValue->setValue(Config.NodeId);
    const bool nodeShown = kind == 1 || kind == 3;
    DrvNodeIdValue->setVisible(nodeShown);
    Label70->setVisible(nodeShown);
  }
}

void TForm1::ShowCanApiUsed() {
  if (!CANApiUsed)
    return;
  const bool ixxat = Config.CanBoard >= 1 && Config.CanBoard <= 4;
  for (QWidget *w :
       {static_cast<QWidget *>(Label44), static_cast<QWidget *>(Label45),
        static_cast<QWidget *>(Label46), static_cast<QWidget *>(Label47),
        static_cast<QWidget *>(Label49), static_cast<QWidget *>(Label50),
        static_cast<QWidget *>(CAN_ERRORS), static_cast<QWidget *>(CAN_LOAD),
        static_cast<QWidget *>(CAN_WARN), static_cast<QWidget *>(CAN_BOFF),
        static_cast<QWidget *>(CAN_TXPND), static_cast<QWidget *>(CAN_OVR)})
    w->setVisible(ixxat);
  QString text;
  switch (CanApi.load()) {
  case CanApiVci2:
    text = QStringLiteral("IXXAT VCI V2");
    break;
  case CanApiVci3:
    text = QStringLiteral("IXXAT VCI (%1)")
               .arg(QString::fromStdString(CanApiVersion(CanVersionVci3)));
    break;
  case CanApiPcan:
    text = QStringLiteral("PEAK PCAN BASIC (%1)")
               .arg(QString::fromStdString(CanApiVersion(CanVersionPcan)));
    break;
  case CanApiUsbCan:
    text = QStringLiteral("GC CAN API (%1)")
               .arg(QString::fromStdString(CanApiVersion(CanVersionUsbCan)));
    break;
  case CanApiSocketCan:
    text = QStringLiteral("SocketCAN");
    break;
  default:
    text = QStringLiteral("Unknown API");
    break;
  }
  CANApiUsed->setText(text);
}

// ---------------------------------------------------------------------------
// Connect and disconnect

void TForm1::ButtonConnectClick() {
  if (connectRunning_)
    return;
  if (Connected.load()) {
    SetDisconnectedState();
    ClearDriveInfo();
    return;
  }
  ConnectToDrive();
}

bool TForm1::ConnectToDrive() {
  connectRunning_ = true;
  struct Running {
    bool &flag;
    ~Running() { flag = false; }
  } running{connectRunning_};
  // The poll stands still for the whole connect, its questions included: it
  // would find a failing link under a question and put the lost link on top
  // of it. It runs again at the end (step 22), or as it did before.
  struct PollPaused {
    QTimer *timer;
    bool wasActive = timer->isActive();
    ~PollPaused() {
      if (wasActive && !timer->isActive())
        timer->start();
    }
  } pollPaused{Timer1};
  Timer1->stop();
  // The drive traffic of the connect is a long operation: no other one
  // starts and the window does not close under it. (The firmware download
  // reconnects from inside its own; this one then does not start and the
  // download's holds.)
  std::optional<LongOperation> op(std::in_place);
  // The wait cursor from the first step to the last read; it goes on every
  // way out.
  WaitCursor cursor;
  cursor.Show();
  const QString caption = LangQText(kTextSystemMessage);
  auto failed = [&](int entry) {
    cursor.Hide();
    MessageBox(LangQText(entry), caption, QMessageBox::Critical);
    CloseCommunication(false);
    return false;
  };

  // 1. Nothing of the drive connected before stays on show, and nothing of
  // it is used: every identity value goes back to its start value, so that
  // an unreadable object of this drive cannot take the last one's.
  ClearDriveInfo();
  ClearDriveIdentityValues();

  // 2. The link.
  if (OpenCommunication()) {
    MessageBox(LangQText(Config.Interface == 3 ? kTextErrorOpeningCan : kTextErrorOpeningCom),
               caption, QMessageBox::Critical);
    CommOpenFailed = true;
    return false;
  }
  CommOpenFailed = false;
  const bool onCan = Config.Interface == 3;
  // 3.
  if (onCan)
    ShowCanApiUsed();
  // 4. (The poll's busy flag is cleared here once the poll exists.)
  DriveConfigCode = 0;

  // 5. The drive's status word.
  const std::optional<int32_t> status = ReadValue(Row::Driver_Status);
  if (!status)
    return failed(kTextConnectFailed);
  LastDriverStatus = static_cast<uint32_t>(*status) & 0xFFFF;
  DRV_STATUS->setText(QString::fromStdString(DriverStatusText(LastDriverStatus)));

  // 6., 7. The drive type.
  if (ReadDriveType(ActiveNodeId.load()) != 0)
    return failed(kTextConnectFailed);
  if (DriveCode < kFirstSupportedDriveCode) {
    MessageBox(LangQText(kTextNotSupported), caption, QMessageBox::Critical);
    CloseCommunication(false);
    return false;
  }

  // 8.
  BUTTON_CONF->setVisible(false);
  DRIVE_TYPE->setText(Text8(DriveTypeText(DriveCode, DriveHwVer)));
  PlcOnlyDrive = IsPlcOnlyDriveCode(DriveCode) ? 1 : 0;
  PlcToolDrive = IsPlcToolDriveCode(DriveCode) ? 1 : 0;

  const bool bootMode = (LastDriverStatus & kBootModeBit) != 0;
  bool offerConfigure = false;
  auto showFirmware = [this](const std::optional<int32_t> &fw) {
    FirmwareVersion = fw ? (*fw & 0xFFFF) : 0;
    FW_VER->setText(fw ? QString::fromStdString(FirmwareVersionText(*fw))
                       : QLatin1String(kUnreadableText));
  };
  if (bootMode) {
    // 9. A drive in boot mode shows only what the boot loader knows.
    for (QLineEdit *e : {FW_VER, FW_CUST_VER, FW_CKS, DRV_TEMP, DRV_VOLTS, DRV_STATUS, SNUM,
                         CONF_CODE})
      e->setText(QLatin1String(kNoDriveText));
    if (PlcOnlyDrive)
      showFirmware(ReadValue(Row::Firmware_Version));
  } else {
    // 10. The identity, in this order.
    const auto serial = ReadValue(Row::Serial_Number);
    SNUM->setText(serial ? QString::fromStdString(SerialNumberText(*serial))
                         : QLatin1String(kNoDriveText));
    if (const auto code = ReadValue(Row::Drive_Configuration_Code))
      DriveConfigCode = *code & 0xFFFF;
    const auto cust = ReadValue(Row::Firmware_Customization_Version);
    FirmwareCustVersion = cust ? (*cust & 0xFFFF) : 0;
    FW_CUST_VER->setText(QString::fromStdString(CustVersionText(FirmwareCustVersion)));
    showFirmware(ReadValue(Row::Firmware_Version));
    offerConfigure = OffersConfigureButton(DriveConfigCode);

    uint8_t comment[kAppCommentSize + 1] = {};
    if (!ReadObj(ActiveNodeId.load(), Row::Quarlo_Comment, comment)) {
      AppComment = CommentFromBlock(comment, kAppCommentSize);
      ATO_USER_COMMENT->setText(Text8(AppComment));
    } else {
      ATO_USER_COMMENT->setText(QLatin1String(kUnreadableText));
    }
    if (const auto motor = ReadValue(Row::Firmware_Motor_Supported))
      DriveMotorLetter = std::string(1, static_cast<char>(*motor & 0xFF));
    if (const auto type = ReadValue(Row::Motor_Type))
      DriveMotorType = *type;
    CONF_CODE->setText(
        Text8(ConfCodeFieldText(DriveMotorLetter, DriveConfigCode, PlcOnlyDrive != 0)));

    const auto checksum = ReadValue(Row::Firmware_Checksum);
    FW_CKS->setText(checksum ? QString::fromStdString(ChecksumText(*checksum))
                             : QLatin1String(kUnreadableText));
    const auto temperature = ReadValue(Row::Drive_Temperature_Actual_Value);
    DRV_TEMP->setText(temperature ? QString::fromStdString(TemperatureText(*temperature))
                                  : QLatin1String(kUnreadableText));
    const auto voltage = ReadValue(Row::Drive_Voltage_Actual_Value);
    DRV_VOLTS->setText(voltage ? QString::fromStdString(VoltageText(*voltage))
                               : QLatin1String(kUnreadableText));
  }

  // 11.
  BUTTON_CONF->setVisible(offerConfigure);
  const auto boot = ReadValue(Row::Boot_Version);
  BOOT_VER->setText(boot ? QString::fromStdString(FirmwareVersionText(*boot))
                         : QLatin1String(kUnreadableText));

  // 12.
  if (bootMode) {
    MessageBox(LangQText(kTextBootMode), caption, QMessageBox::Critical);
    SetDisconnectedState();
    return false;
  }
  // 13.
  const int32_t firmware = FirmwareVersion & 0xFFF;
  if (firmware < kMinFirmware && !PlcOnlyDrive)
    MessageBox(LangQText(kTextOldFirmware), caption, QMessageBox::Warning);

  // 14. The user application's marker.
  CkDirApplication = 0;
  InvertedIoApplication = 0;
  const auto marker = ReadValue(Row::User_Long_Var_1);
  if (!marker)
    return failed(kTextConnectFailed);
  if (*marker == kCkDirAppMarker || *marker == kCkDirInvertedIoAppMarker) {
    CkDirApplication = 1;
    if (*marker == kCkDirInvertedIoAppMarker)
      InvertedIoApplication = 1;
    if (!ReadValue(Row::User_Long_Var_0))
      return failed(kTextConnectFailed);
  } else if (*marker == kInvertedIoAppMarker) {
    InvertedIoApplication = 1;
  }

  // 15. The model and configuration from the identity.
  DriveIdentityValues facts;
  facts.MotorLetter = DriveMotorLetter.empty() ? 'C' : DriveMotorLetter[0];
  facts.MotorType = DriveMotorType;
  facts.ConfigCode = DriveConfigCode;
  facts.DriveCode = DriveCode;
  facts.DriveHwVer = DriveHwVer;
  facts.PlcOnlyDrive = PlcOnlyDrive != 0;
  DetectDriveModel(facts);

  // 16. On line.
  Connected = true;
  BitBtn15->setEnabled(true);
  BitBtn16->setEnabled(true);
  SetWiringCheckErrorButton(true);
  if (onCan)
    TimerCAN->start();
  ShowConnectButtonCaption();
  StatusBar1->SetPanelText(2, QStringLiteral("ONLINE"));
  for (QWidget *w : {static_cast<QWidget *>(ButtonChangeComm), static_cast<QWidget *>(DriveModel),
                     static_cast<QWidget *>(DriveSelect), static_cast<QWidget *>(DriveConfig),
                     static_cast<QWidget *>(DrvNodeIdValue)})
    w->setEnabled(false);

  // 17.
  const auto reg = ReadValue(Row::Drive_Register);
  LastDriveRegister = reg ? (static_cast<uint32_t>(*reg) & 0xFFFF) : 0;
  cursor.Hide();
  op.reset();

  // 18. The offer to read every parameter (a long operation of its own).
  if (MessageBox(LangQText(kTextReadAllOffer), caption, QMessageBox::Warning,
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
    ButtonReadClick();
    // The read puts the window off line when it loses the drive.
    if (!Connected.load())
      return false;
  }
  // 19.
  if ((LastDriveRegister & kDriveEmergencyBit) != 0 && Config.DisablePopupOnDriveEmergency == 0 &&
      MessageBox(LangQText(kTextEmergencyOffer), caption, QMessageBox::Warning,
                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
    ShowDrvStatusWindow();

  // 20.
  if ((Config.Interface == 0 || Config.Interface == 3) && firmware >= kHiSpeedFirmware) {
    CheckHiSpeed->setVisible(true);
  } else {
    CheckHiSpeed->setChecked(false);
    CheckHiSpeed->setVisible(false);
  }
  // 21.
  if (firmware >= kSignalTabFirmware) {
    SetTabVisible(TabSignal, true);
  } else {
    SetTabVisible(TabSignal, false);
    SetTabVisible(TabBLDCHall, false);
  }
  // 22. The poll.
  Timer1->start();
  return true;
}

void TForm1::SetDisconnectedState() {
  Connected = false;
  TimerCAN->stop();
  if (TimerScope->isActive()) {
    TimerScope->stop();
    StopAcquisition();
  }
  ShowConnectButtonCaption();
  BitBtn16->setEnabled(false);
  BitBtn15->setEnabled(false);
  SetWiringCheckErrorButton(false);
  StatusBar1->SetPanelText(2, QStringLiteral("OFFLINE"));
  // The session waits for the link itself and keeps it while the link closes
  // (no transaction of another thread finds it half closed); the CAN popup
  // and the session's boxes come after it is released.
  CloseCommunication(false);
  for (QWidget *w : {static_cast<QWidget *>(ButtonChangeComm), static_cast<QWidget *>(DriveModel),
                     static_cast<QWidget *>(DriveSelect), static_cast<QWidget *>(DriveConfig),
                     static_cast<QWidget *>(DrvNodeIdValue)})
    w->setEnabled(true);
  BUTTON_CONF->setVisible(false);
  CheckHiSpeed->setChecked(false);
  CheckHiSpeed->setVisible(false);
  SetTabVisible(TabSignal, true);
  CloseSdoNmtDialogs();
}

void TForm1::ShowConnectButtonCaption() {
  if (!ButtonConnect)
    return;
  ButtonConnect->setText(Connected.load() ? LangQTextOr(kTextDisconnect, "Disconnect")
                                          : LangQTextOr(kTextConnect, "Connect"));
}

void TForm1::ClearDriveInfo() {
  for (QLineEdit *e : {DRIVE_TYPE, SNUM, BOOT_VER, FW_VER, FW_CUST_VER, FW_CKS, DRV_TEMP, DRV_VOLTS,
                       DRV_STATUS, CONF_CODE, ATO_USER_COMMENT})
    e->setText(QLatin1String(kNoDriveText));
}

void TForm1::DriveLinkLost() {
  // Once per connection: a second lost link, or one when already off line,
  // shows no further box. Connected is 0 before the box shows, so a tick run
  // from the box's message loop sends nothing.
  if (!Connected.load())
    return;
  SetDisconnectedState();
  MessageBox(LangQText(kTextLinkLost), LangQText(kTextSystemMessage), QMessageBox::Critical);
  ClearDriveInfo();
}

// ---------------------------------------------------------------------------
// The group box's other handlers

void TForm1::ButtonChangeCommClick() {
  if (Connected.load())
    return;
  Timer1->stop();
  ShowSetupDialog();
  Timer1->start();
  ShowConnectionKind();
}

void TForm1::BUTTON_CONFClick() { ShowConfigDeviceDialog(); }

void TForm1::DrvNodeIdValueChangingEx(int newValue) {
  if (Connected.load() || newValue < 1 || newValue > 127)
    return;
  Config.NodeId = newValue;
  ActiveNodeId = newValue;
  SaveSettings();
}

void TForm1::StatusBar1DblClick() {
  CommTxCount = 0;
  CommErrCount = 0;
  RespTimeMin = 0;
  RespTimeMax = 0;
}

void TForm1::APPL_UPDATEClick() {
  if (!CheckConnected())
    return;
  ShowPlcUpdateDialog();
}

} // namespace tavrin
