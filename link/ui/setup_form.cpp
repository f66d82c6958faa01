/*
 * Lets the user choose how the program reaches the drive and edits those choices in the shared
 * Config record. Showing the dialog takes a copy of Config and ActiveNodeId and then fills the
 * controls. Ok and the Find buttons both go through one routine that checks the port and copies
 * the controls back into memory, but only Ok writes the settings file. Leaving by any rejecting
 * path restores the copy, so changes made for a scan are undone as well. A second, focusless
 * window shows a drawn picture of the service cable while the pointer rests on an icon.
 */
#include "link/ui/setup_form.h"

#include "link/can_interface.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/scan_selection.h"
#include "link/ui/enumerate_com_port_form.h"
#include "platform/serial_port.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <map>

namespace tavrin {

TSetup *Setup = nullptr;
// May stay null: the hover handlers test it and then do nothing.
TFormSCI *FormSCI = nullptr;

namespace {

constexpr const char *kNodeIdHint = "Sets the node identifier of the target drive";
constexpr const char *kSuggestedPorts = "Suggested TCP Ports:\n"
                                        "502     : MODBUS TCP Standard\n"
                                        "64738 : Vorn TCP Port #2\n"
                                        "64739 : Vorn TCP Port #3";
constexpr const char *kBadTcpPort = "Port #: enter a number from 1 to 65535.";
// Stands in the port field until the dialog is filled, and again when the stored port lies outside
// 1 to 65535.
constexpr int kDefaultTcpPort = 502;

// The item for a stored index: the index when the list has it, else item 0.
int ItemOrFirst(const QComboBox *list, int index) {
  // Guards against a stored index the list does not have: with four items, 3 stays 3, while 4 or
  // -1 gives 0. An empty list also gives 0, which Qt treats as no selection.
  return index >= 0 && index < list->count() ? index : 0;
}

// The 16-pixel picture icon: a small cable plug.
QPixmap PlugIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 84, 150), 1.2));
  p.setBrush(QColor(210, 228, 245));
  p.drawRoundedRect(QRectF(2.5, 4.5, 8, 7), 1.5, 1.5);
  p.drawLine(QPointF(10.5, 8), QPointF(15, 8));
  p.drawLine(QPointF(4.5, 2), QPointF(4.5, 4.5));
  p.drawLine(QPointF(8.5, 2), QPointF(8.5, 4.5));
  return pm;
}

// The "suggested ports" icon: an i in a circle.
QPixmap InfoIcon() {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Without a pen the disc has no outline; the white pen set afterwards draws the dot and stem of
  // the i.
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 84, 150));
  p.drawEllipse(QRectF(1, 1, 14, 14));
  p.setPen(QPen(Qt::white, 2));
  p.drawPoint(QPointF(8, 4.5));
  p.drawLine(QPointF(8, 7), QPointF(8, 12));
  return pm;
}

// The photograph of the service cable: a USB-to-serial converter with its
// USB plug on one end and the drive's service connector on the other.
QPixmap ServiceCablePicture() {
  QPixmap pm(632, 472);
  pm.fill(QColor(236, 236, 232));
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // USB plug
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.setBrush(QColor(200, 200, 205));
  p.drawRect(QRectF(40, 206, 70, 40));
  p.setBrush(QColor(40, 40, 40));
  p.drawRoundedRect(QRectF(110, 196, 60, 60), 6, 6);
  // converter body
  p.setBrush(QColor(30, 60, 110));
  p.drawRoundedRect(QRectF(230, 176, 170, 100), 14, 14);
  p.setPen(Qt::white);
  QFont f = p.font();
  f.setPointSize(14);
  f.setBold(true);
  p.setFont(f);
  p.drawText(QRectF(230, 176, 170, 100), Qt::AlignCenter, QStringLiteral("USB / RS-232"));
  // cables
  QPainterPath c1;
  // All points share y 226, so this cable is a straight line from the plug's right edge (110 + 60
  // = 170) to the converter's left edge at 230.
  c1.moveTo(170, 226);
  c1.cubicTo(200, 226, 200, 226, 230, 226);
  QPainterPath c2;
  c2.moveTo(400, 226);
  // Leaves the converter's right edge (230 + 170 = 400) and bends down to the connector's left
  // edge at x 500, level with its pins at y 330.
  c2.cubicTo(460, 226, 440, 330, 500, 330);
  // The brush must be off here, or the area enclosed by the curved path would be filled with the
  // converter's blue.
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(QColor(25, 25, 25), 9, Qt::SolidLine, Qt::RoundCap));
  p.drawPath(c1);
  p.drawPath(c2);
  // service connector
  p.setPen(QPen(QColor(90, 90, 90), 2));
  p.setBrush(QColor(60, 60, 60));
  p.drawRoundedRect(QRectF(500, 305, 80, 50), 6, 6);
  p.setBrush(QColor(210, 180, 90));
  for (int i = 0; i < 4; ++i)
    p.drawEllipse(QPointF(515 + 17 * i, 330), 4, 4);
  p.setPen(QColor(60, 60, 60));
  f.setPointSize(11);
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRectF(0, 400, 632, 40), Qt::AlignCenter,
             QStringLiteral("Service interface cable: USB-to-serial converter to the drive"));
  return pm;
}

} // namespace

// Builds every group once; which of them show is decided later by ButtonServiceClick. The order of
// items in the lists matters, because their indexes are stored in Config as they are.
TSetup::TSetup(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Setup"));
  setWindowTitle(QStringLiteral("Setup Communication Interface"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);

  // --- Communication Interface
  GroupBox2 = new QGroupBox(QStringLiteral("Communication Interface"), this);
  ButtonService = new QRadioButton(QStringLiteral("Service Serial Interface (Modbus RTU)"));
  ButtonRTU = new QRadioButton(QStringLiteral("Serial Interface (Modbus RTU)"));
  ButtonTCP = new QRadioButton(QStringLiteral("Ethernet Interface (Modbus TCP)"));
  ButtonCAN = new QRadioButton(QStringLiteral("CAN Interface (CANopen)"));
  Image1 = new QLabel;
  Image1->setPixmap(PlugIcon());
  Image1->setFixedSize(16, 16);
  // A plain label has no signals for hovering or clicking, so both icons report through
  // eventFilter.
  Image1->installEventFilter(this);
  {
    auto *g = new QGridLayout(GroupBox2);
    g->addWidget(ButtonService, 0, 0);
    g->addWidget(Image1, 0, 1);
    g->addWidget(ButtonRTU, 1, 0);
    g->addWidget(ButtonTCP, 2, 0);
    g->addWidget(ButtonCAN, 3, 0);
  }
  // The clicked signal comes from the user only, not from setChecked, so code that selects a
  // button must call ButtonServiceClick itself.
  for (QRadioButton *b : {ButtonService, ButtonRTU, ButtonTCP, ButtonCAN})
    connect(b, &QRadioButton::clicked, this, [this] { ButtonServiceClick(); });

  // --- Serial Interface
  GroupSerial = new QGroupBox(QStringLiteral("Serial Interface"), this);
  Label1 = new QLabel(QStringLiteral("Port:"));
  SerialPortList = new QComboBox;
  SerialPortList->setMinimumWidth(220);
  BitBtn3 = new QPushButton(QStringLiteral("..."));
  BitBtn3->setToolTip(QStringLiteral("Show System COM ports"));
  BitBtn3->setFixedWidth(32);
  Label3 = new QLabel(QStringLiteral("Baud Rate:"));
  SerialBaudRateList = new QComboBox;
  // Positions 0 to 4 are the values of Config.BaudIndex, so 115200 is index 4. Inserting or
  // reordering rates would change the meaning of stored settings.
  SerialBaudRateList->addItems({QStringLiteral("9600"), QStringLiteral("19200"),
                                QStringLiteral("38400"), QStringLiteral("57600"),
                                QStringLiteral("115200")});
  Label2 = new QLabel(QStringLiteral("Drive Id:"));
  DrvNodeIdValue = new QSpinBox;
  DrvNodeIdValue->setRange(1, 127);
  DrvNodeIdValue->setValue(1);
  DrvNodeIdValue->setToolTip(QLatin1String(kNodeIdHint));
  Button1 = new QPushButton(QStringLiteral("Find"));
  {
    auto *g = new QGridLayout(GroupSerial);
    g->addWidget(Label1, 0, 0);
    g->addWidget(SerialPortList, 0, 1);
    g->addWidget(BitBtn3, 0, 2);
    g->addWidget(Label3, 1, 0);
    g->addWidget(SerialBaudRateList, 1, 1);
    g->addWidget(Label2, 2, 0);
    g->addWidget(DrvNodeIdValue, 2, 1);
    g->addWidget(Button1, 2, 2);
  }

  // --- Ethernet Interface
  GroupTCP = new QGroupBox(QStringLiteral("Ethernet Interface"), this);
  Label12 = new QLabel(QStringLiteral("IP Address:"));
  IPAddress = new QLineEdit;
  // Sixteen characters and the terminating NUL fit the 20-byte IpAddress field.
  IPAddress->setMaxLength(16);
  BitBtn5 = new QPushButton(QStringLiteral("Find"));
  Label8 = new QLabel(QStringLiteral("Port #:"));
  TCPPORT = new QLineEdit(QString::number(kDefaultTcpPort));
  TCPPORT->setMaxLength(5);
  // Limits typing to digits but still lets through an empty field, 0 and 99999; the range is
  // checked in ReadSetupControls. Five digits also keep the number well within an int.
  TCPPORT->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), TCPPORT));
  Image2 = new QLabel;
  Image2->setPixmap(InfoIcon());
  Image2->setFixedSize(16, 16);
  Image2->setToolTip(QStringLiteral("Show suggested TCP Ports"));
  Image2->installEventFilter(this);
  {
    auto *g = new QGridLayout(GroupTCP);
    g->addWidget(Label12, 0, 0);
    g->addWidget(IPAddress, 0, 1);
    g->addWidget(BitBtn5, 0, 2);
    g->addWidget(Label8, 1, 0);
    g->addWidget(TCPPORT, 1, 1);
    g->addWidget(Image2, 1, 2);
  }

  // --- CAN Interface Settings
  GroupCAN = new QGroupBox(QStringLiteral("CAN Interface Settings"), this);
  Label4 = new QLabel(QStringLiteral("CAN Board:"));
  CANBoardList = new QComboBox;
  // The list position is the board number, which CANBoardListClick compares with the CanBoard
  // constants and Config.CanBoard stores.
  for (int i = 0; i < CanBoardCount; ++i)
    CANBoardList->addItem(QString::fromLatin1(CanBoardNames[i]));
  CANBoardList->setToolTip(QStringLiteral("Choose the CAN interface you own"));
  Label5 = new QLabel(QStringLiteral("CAN Baud Rate:"));
  CANBaudRateList = new QComboBox;
  // Positions 0 to 3 match the codes of Config.CanBitRate, so 500K is stored as 2.
  CANBaudRateList->addItems({QStringLiteral("125K"), QStringLiteral("250K"), QStringLiteral("500K"),
                             QStringLiteral("1000K")});
  CANBaudRateList->setToolTip(QStringLiteral("Select the correct CAN baud rate"));
  CANLine = new QComboBox;
  CANLine->addItems({QStringLiteral("CAN #1"), QStringLiteral("CAN #2"), QStringLiteral("CAN #3"),
                     QStringLiteral("CAN #4")});
  CANLine->setToolTip(QStringLiteral("Select the correct CAN Line"));
  Label6 = new QLabel(QStringLiteral("CAN Drive Id:"));
  CANDrvNodeId = new QSpinBox;
  CANDrvNodeId->setRange(1, 127);
  CANDrvNodeId->setValue(1);
  CANDrvNodeId->setToolTip(QLatin1String(kNodeIdHint));
  BitBtn4 = new QPushButton(QStringLiteral("Find"));
  {
    auto *g = new QGridLayout(GroupCAN);
    g->addWidget(Label4, 0, 0);
    g->addWidget(CANBoardList, 0, 1, 1, 2);
    g->addWidget(Label5, 1, 0);
    g->addWidget(CANBaudRateList, 1, 1);
    g->addWidget(CANLine, 1, 2);
    g->addWidget(Label6, 2, 0);
    g->addWidget(CANDrvNodeId, 2, 1);
    g->addWidget(BitBtn4, 2, 2);
  }
  // Like clicked, activated fires for a user's choice only, which is why FormShow calls the
  // handler after setting the index.
  connect(CANBoardList, &QComboBox::activated, this, [this] { CANBoardListClick(); });

  BitBtn1 = new QPushButton(QStringLiteral("&Ok"));
  BitBtn2 = new QPushButton(QStringLiteral("&Cancel"));
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
  connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
  connect(BitBtn4, &QPushButton::clicked, this, [this] { BitBtn4Click(); });
  connect(BitBtn5, &QPushButton::clicked, this, [this] { BitBtn5Click(); });
  connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });

  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BitBtn1);
  buttons->addWidget(BitBtn2);
  auto *layout = new QVBoxLayout(this);
  // Ties the dialog's size to its layout, so it shrinks and grows as groups are hidden and shown.
  layout->setSizeConstraint(QLayout::SetFixedSize);
  layout->addWidget(GroupBox2);
  layout->addWidget(GroupSerial);
  layout->addWidget(GroupTCP);
  layout->addWidget(GroupCAN);
  layout->addLayout(buttons);

  ButtonService->setChecked(true);
  ButtonServiceClick();
  CANBoardListClick();
}

// Runs at each non-spontaneous show, so the controls start from Config and edits left from an
// earlier showing are replaced.
void TSetup::FormShow() {
  // The record as it stands in memory (changes of this run not saved yet
  // stay), kept so that Cancel can put it back.
  onShow_ = Config;
  // Kept beside the record because ReadSetupControls changes both, and restoring Config alone
  // would leave the active node id altered.
  activeNodeIdOnShow_ = ActiveNodeId.load();
  haveSnapshot_ = true;

  // Maps zero-based port numbers to display names; key 0 belongs to COM1.
  std::map<int, QString> names;
  for (const auto &e : platform::ListSerialPorts())
    names[e.Number] = QString::fromStdString(e.DisplayName);
  SerialPortList->clear();
  // Every number gets an item, whether or not the port exists, so that an item's index is always
  // the port number minus one. COM5 is index 4, the form Config.ComPort holds.
  for (int n = 1; n <= kMaxComNumber; ++n) {
    QString item = QStringLiteral("COM") + QString::number(n);
    if (auto it = names.find(n - 1); it != names.end())
      item += QStringLiteral("  ") + it->second;
    SerialPortList->addItem(item);
  }
  SerialPortList->setCurrentIndex(ItemOrFirst(SerialPortList, Config.ComPort));
  // The list stops at 115200: the high-speed rates (and anything else
  // outside it) show as the nearest end of the list.
  SerialBaudRateList->setCurrentIndex(
      std::clamp<int>(Config.BaudIndex, 0, SerialBaudRateList->count() - 1));
  // Both boxes start from the one stored id, since the serial and CAN groups share Config.NodeId.
  DrvNodeIdValue->setValue(Config.NodeId);
  CANDrvNodeId->setValue(Config.NodeId);

  switch (Config.Interface) {
  case 1: ButtonRTU->setChecked(true); break;
  case 2: ButtonTCP->setChecked(true); break;
  case 3: ButtonCAN->setChecked(true); break;
  default: ButtonService->setChecked(true); break;
  }
  IPAddress->setText(QString::fromLatin1(FieldText(Config.IpAddress)));
  const bool portOk = Config.TcpPort >= 1 && Config.TcpPort <= 65535;
  TCPPORT->setText(QString::number(portOk ? Config.TcpPort : kDefaultTcpPort));
  CANBoardList->setCurrentIndex(ItemOrFirst(CANBoardList, Config.CanBoard));
  CANBaudRateList->setCurrentIndex(ItemOrFirst(CANBaudRateList, Config.CanBitRate));
  CANLine->setCurrentIndex(ItemOrFirst(CANLine, Config.CanLine));
  // Needed after the selections above, which emit neither clicked nor activated and so leave the
  // visibility of groups and the line list unchanged.
  ButtonServiceClick();
  CANBoardListClick();
}

void TSetup::ButtonServiceClick() {
  const bool service = ButtonService->isChecked();
  // The service and RTU interfaces share the serial group; for service only the port choice
  // remains in it, as the loop below hides the rest.
  GroupSerial->setVisible(service || ButtonRTU->isChecked());
  GroupTCP->setVisible(ButtonTCP->isChecked());
  GroupCAN->setVisible(ButtonCAN->isChecked());
  // The service interface always runs at 115200 baud with node 1.
  for (QWidget *w : std::initializer_list<QWidget *>{SerialBaudRateList, Label2, Label3,
                                                     DrvNodeIdValue, Button1})
    w->setVisible(!service);
  if (layout())
    layout()->activate();
}

void TSetup::CANBoardListClick() {
  // A line to choose: the several lines of a VCI 3 device, or the kernel's
  // interfaces can0 to can3.
  const int board = CANBoardList->currentIndex();
  CANLine->setVisible(board == CanBoardVci3Selection || board == CanBoardSocketCan);
  if (layout())
    layout()->activate();
}

// Copies the controls into Config and ActiveNodeId without saving. The port check comes before the
// first assignment, so a false return leaves both untouched.
bool TSetup::ReadSetupControls() {
  int port = 0;
  const QByteArray portText = TCPPORT->text().toLatin1();
  // An empty field yields no conversion, so it counts as no number rather than as port 0.
  const bool portNumber = std::sscanf(portText.constData(), "%d", &port) == 1;
  const bool portOk = portNumber && port >= 1 && port <= 65535;
  if (ButtonTCP->isChecked() && !portOk) {
    Message(QLatin1String(kBadTcpPort), QMessageBox::Warning);
    TCPPORT->setFocus();
    return false;
  }

  Config.ComPort = SerialPortList->currentIndex();
  // The index is stored whichever interface is chosen, even while the rate list is hidden.
  Config.BaudIndex = SerialBaudRateList->currentIndex();
  // The two id boxes can differ, so the one belonging to the chosen interface is taken; the
  // service interface uses the serial box although it is hidden.
  Config.NodeId = ButtonCAN->isChecked() ? CANDrvNodeId->value() : DrvNodeIdValue->value();
  Config.Interface = ButtonRTU->isChecked()   ? 1
                     : ButtonTCP->isChecked() ? 2
                     : ButtonCAN->isChecked() ? 3
                                              : 0;
  // Over the service interface the drive is addressed as node 1 while the stored id is kept: with
  // 5 in the box, Config.NodeId is 5 and ActiveNodeId is 1.
  ActiveNodeId = Config.Interface == 0 ? 1 : Config.NodeId;
  SetFieldText(Config.IpAddress, IPAddress->text().toLatin1().toStdString());
  // With another kind chosen, a port field that is no valid port leaves the
  // stored one as it was.
  if (portOk)
    Config.TcpPort = port;
  Config.CanBoard = CANBoardList->currentIndex();
  Config.CanBitRate = CANBaudRateList->currentIndex();
  Config.CanLine = CANLine->currentIndex();
  // The VCI 3 device is asked for at each start of the adapter, so there is
  // no earlier choice to forget here.
  return true;
}

// On a refused port the dialog stays open with the entries as typed.
void TSetup::BitBtn1Click() {
  if (!ReadSetupControls())
    return;
  SaveSettings();
  // Dropping the copy marks the changes as accepted, so a later reject cannot put the old settings
  // back.
  haveSnapshot_ = false;
  accept();
}

void TSetup::BitBtn2Click() { reject(); }

// Escape and closing the window arrive here as the Cancel button does, because QDialog routes them
// through reject. The flag makes the restore happen at most once per showing.
void TSetup::reject() {
  if (haveSnapshot_) {
    Config = onShow_;
    ActiveNodeId = activeNodeIdOnShow_;
    haveSnapshot_ = false;
  }
  QDialog::reject();
}

// Puts the current controls into Config first, so a scan starts from what the user sees, not from
// what was last saved. Returns false without scanning when the port is refused; with no OnFind set
// it still returns true.
bool TSetup::RunFind() {
  if (!ReadSetupControls())
    return false;
  // A scan closed without a choice hands back the settings just copied.
  ScanSelectionFromConfig();
  if (OnFind)
    OnFind(*this);
  return true;
}

// Serves both the serial and the CAN Find button. The result goes only into the controls; Config
// takes it at the next ReadSetupControls.
void TSetup::Button1Click() {
  if (!RunFind())
    return;
  DrvNodeIdValue->setValue(ScanSelection.NodeId);
  CANDrvNodeId->setValue(ScanSelection.NodeId);
  // The serial Find button is hidden for the service interface and the other sits in the CAN
  // group, so a value other than 1 means CAN here.
  if (Config.Interface == 1)
    SerialBaudRateList->setCurrentIndex(
        std::clamp<int>(ScanSelection.BaudIndex, 0, SerialBaudRateList->count() - 1));
  else
    CANBaudRateList->setCurrentIndex(ItemOrFirst(CANBaudRateList, ScanSelection.CanBitRate));
}

void TSetup::BitBtn4Click() { Button1Click(); }

void TSetup::BitBtn5Click() {
  if (!RunFind())
    return;
  IPAddress->setText(QString::fromLatin1(ScanSelection.Ip.c_str()));
}

void TSetup::BitBtn3Click() {
  TFormEnumerateComPort local(this);
  // Uses the shared form when there is one, otherwise the local one, which lives until this method
  // returns.
  TFormEnumerateComPort *form = FormEnumerateComPort ? FormEnumerateComPort : &local;
  // The form counts ports from 1 and the list from 0, so COM3 selects index 2. A result of 0 means
  // no port was chosen and keeps the present selection.
  if (form->exec() == QDialog::Accepted && form->SelectedComNumber() >= 1)
    SerialPortList->setCurrentIndex(form->SelectedComNumber() - 1);
}

void TSetup::Image1MouseEnter() {
  if (FormSCI)
    FormSCI->ShowAtTopRight();
}

void TSetup::Image1MouseLeave() {
  if (FormSCI)
    FormSCI->hide();
}

void TSetup::Image2Click() { Message(QLatin1String(kSuggestedPorts), QMessageBox::Information); }

// With MessageHook set no box opens, so the caller continues without waiting for the user.
void TSetup::Message(const QString &text, QMessageBox::Icon icon) {
  const QString caption = QLatin1String(kCaptionSystemMessage);
  if (MessageHook) {
    MessageHook(text, caption, icon);
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, this);
  box.exec();
}

void TSetup::showEvent(QShowEvent *e) {
  // Spontaneous shows come from the window system, for example on restoring a minimised window;
  // refilling then would discard edits and replace the copy kept for Cancel.
  if (!e->spontaneous())
    FormShow();
  // Centring follows FormShow because the visible groups, and with them the dialog's size, are
  // settled there.
  if (QScreen *s = screen())
    move(s->availableGeometry().center() - rect().center());
  QDialog::showEvent(e);
}

bool TSetup::eventFilter(QObject *watched, QEvent *event) {
  if (watched == Image1 && event->type() == QEvent::Enter)
    Image1MouseEnter();
  else if (watched == Image1 && event->type() == QEvent::Leave)
    Image1MouseLeave();
  else if (watched == Image2 && event->type() == QEvent::MouseButtonRelease)
    Image2Click();
  // The events are only observed: they go on to the base class and are not swallowed here.
  return QDialog::eventFilter(watched, event);
}

TFormSCI::TFormSCI(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("FormSCI"));
  // The window must not take focus or activation, since it appears merely because the pointer
  // passes over an icon in the dialog.
  setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                 Qt::WindowDoesNotAcceptFocus);
  setAttribute(Qt::WA_ShowWithoutActivating);
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  Image1 = new QLabel(this);
  Image1->setFixedSize(632, 472);
  layout->addWidget(Image1);
  // The picture's 632 by 472 pixels plus the 4-pixel layout margin on each side; a change to
  // either must be made here too.
  setFixedSize(632 + 8, 472 + 8);
}

void TFormSCI::showEvent(QShowEvent *event) {
  // The picture is drawn the first time the window shows.
  if (Image1->pixmap().isNull())
    Image1->setPixmap(ServiceCablePicture());
  QWidget::showEvent(event);
}

// Aligns the right edges of window and primary screen: on a screen 1920 wide starting at 0, the
// 640-pixel window is placed at x 1280.
void TFormSCI::ShowAtTopRight() {
  if (QScreen *s = QGuiApplication::primaryScreen())
    move(s->geometry().left() + s->geometry().width() - width(), s->geometry().top());
  show();
}

} // namespace tavrin
