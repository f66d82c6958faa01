/*
 * Shows the communication settings read from the connected drive and stores the edited ones back.
 * The constructor builds a serial and a network group once; FormShow then picks one by
 * configuration code, reads the drive and fills the controls. On Store, Fields gathers the
 * controls into a plain record, PlanConfigStore turns that into a plan or an error, and
 * RunConfigStore carries the plan out. The visibility that FormShow sets is also data, since
 * Fields reads from it which optional settings are on offer.
 */
#include "link/ui/config_device_form.h"

#include "link/config_device.h"
#include "link/drive_ident.h"
#include "link/link_state.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tavrin {

// Starts null; the constructor does not register the new form here.
TCONFIG_DEVICE *CONFIG_DEVICE = nullptr;

namespace {

const QString kSystemMessage = QStringLiteral("System Message");

// The picture: a drive with its network plug.
QPixmap DevicePicture() {
  QPixmap pm(56, 56);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 84, 150), 2));
  p.setBrush(QColor(210, 228, 245));
  p.drawRoundedRect(QRectF(10, 6, 28, 40), 3, 3);
  p.setBrush(QColor(0, 84, 150));
  p.drawRect(QRectF(16, 14, 16, 8));
  p.drawEllipse(QPointF(24, 34), 3, 3);
  p.drawLine(QPointF(38, 30), QPointF(50, 30));
  p.drawLine(QPointF(50, 30), QPointF(50, 50));
  return pm;
}

// maxLength limits the characters, not the value: three characters still allow 999.
QLineEdit *Edit(QWidget *parent, const char *name, int maxLength) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setMaxLength(maxLength);
  return e;
}

QLabel *Caption(QWidget *parent, const char *name, const char *text) {
  auto *l = new QLabel(QString::fromLatin1(text), parent);
  l->setObjectName(QString::fromLatin1(name));
  return l;
}

} // namespace

// The member pointers are not deleted here: each widget has the dialog or one of its groups as
// parent, and Qt deletes children with their parent.
TCONFIG_DEVICE::TCONFIG_DEVICE(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("CONFIG_DEVICE"));
  setWindowTitle(QStringLiteral("Configure Device"));
  setModal(true);
  auto *top = new QHBoxLayout(this);
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setPixmap(DevicePicture());
  Image2->setAlignment(Qt::AlignTop);
  top->addWidget(Image2);
  auto *column = new QVBoxLayout;
  top->addLayout(column);

  GroupBoxRTU = new QGroupBox(QStringLiteral("Current Configuration"), this);
  GroupBoxRTU->setObjectName(QStringLiteral("GroupBoxRTU"));
  auto *rtu = new QGridLayout(GroupBoxRTU);
  Label1 = Caption(GroupBoxRTU, "Label1", "Node Id:");
  NODE_ID = new QSpinBox(GroupBoxRTU);
  NODE_ID->setObjectName(QStringLiteral("NODE_ID"));
  NODE_ID->setRange(1, 127);
  Label2 = Caption(GroupBoxRTU, "Label2", "Baud Rate:");
  BAUD_RATE = new QComboBox(GroupBoxRTU);
  BAUD_RATE->setObjectName(QStringLiteral("BAUD_RATE"));
  Label8 = Caption(GroupBoxRTU, "Label8", "Baud Rate 485:");
  BAUD_RATE485 = new QComboBox(GroupBoxRTU);
  BAUD_RATE485->setObjectName(QStringLiteral("BAUD_RATE485"));
  // This list does not depend on the drive, so it is filled once. The items of BAUD_RATE do, and
  // FormShow refills them each time.
  for (const std::string &item : BaudRate485Items())
    BAUD_RATE485->addItem(QString::fromStdString(item));
  rtu->addWidget(Label1, 0, 0);
  rtu->addWidget(NODE_ID, 0, 1);
  rtu->addWidget(Label2, 1, 0);
  rtu->addWidget(BAUD_RATE, 1, 1);
  rtu->addWidget(Label8, 2, 0);
  rtu->addWidget(BAUD_RATE485, 2, 1);
  column->addWidget(GroupBoxRTU);

  GroupBoxTCP = new QGroupBox(QStringLiteral("Current Configuration"), this);
  GroupBoxTCP->setObjectName(QStringLiteral("GroupBoxTCP"));
  auto *tcp = new QGridLayout(GroupBoxTCP);
  Label3 = Caption(GroupBoxTCP, "Label3", "IP Address:");
  Label4 = Caption(GroupBoxTCP, "Label4", "NetMask:");
  Label5 = Caption(GroupBoxTCP, "Label5", "Gateway:");
  IP_ADDR_B3 = Edit(GroupBoxTCP, "IP_ADDR_B3", 3);
  IP_ADDR_B2 = Edit(GroupBoxTCP, "IP_ADDR_B2", 3);
  IP_ADDR_B1 = Edit(GroupBoxTCP, "IP_ADDR_B1", 3);
  IP_ADDR_B0 = Edit(GroupBoxTCP, "IP_ADDR_B0", 3);
  IP_NETMASK_B3 = Edit(GroupBoxTCP, "IP_NETMASK_B3", 3);
  IP_NETMASK_B2 = Edit(GroupBoxTCP, "IP_NETMASK_B2", 3);
  IP_NETMASK_B1 = Edit(GroupBoxTCP, "IP_NETMASK_B1", 3);
  IP_NETMASK_B0 = Edit(GroupBoxTCP, "IP_NETMASK_B0", 3);
  IP_GW_B3 = Edit(GroupBoxTCP, "IP_GW_B3", 3);
  IP_GW_B2 = Edit(GroupBoxTCP, "IP_GW_B2", 3);
  IP_GW_B1 = Edit(GroupBoxTCP, "IP_GW_B1", 3);
  IP_GW_B0 = Edit(GroupBoxTCP, "IP_GW_B0", 3);
  int row = 0;
  // Ip, Mask and Gw copy the edit pointers into arrays, so all twelve edits must exist before this
  // loop. It leaves row at 3, where the timeout line goes in.
  for (auto [label, edits] : {std::pair{Label3, Ip()}, std::pair{Label4, Mask()},
                              std::pair{Label5, Gw()}}) {
    tcp->addWidget(label, row, 0);
    for (int i = 0; i < 4; ++i) {
      edits[i]->setFixedWidth(44);
      tcp->addWidget(edits[i], row, 1 + i);
    }
    ++row;
  }
  // The pattern also matches empty text, and five digits reach 99999, so a valid edit can still
  // hold a number that is out of range or missing.
  const auto digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this);
  Label6 = Caption(GroupBoxTCP, "Label6", "Connection Timeout:");
  CONN_TIMEOUT = Edit(GroupBoxTCP, "CONN_TIMEOUT", 5);
  CONN_TIMEOUT->setValidator(digits);
  CONN_TIMEOUT->setToolTip(QStringLiteral(
      "Connection timeout in seconds (0 or 65535 mean connection timeout disabled)"));
  Label7 = Caption(GroupBoxTCP, "Label7", "s");
  Label9 = Caption(GroupBoxTCP, "Label9", "Socket TCP Port:");
  TCP_PORT = Edit(GroupBoxTCP, "TCP_PORT", 5);
  TCP_PORT->setValidator(digits);
  TCP_PORT->setToolTip(QStringLiteral("TCP Port for Custom Socket"));
  tcp->addWidget(Label6, row, 0);
  // The edit spans columns 1 and 2, which puts the "s" caption right after it in column 3.
  tcp->addWidget(CONN_TIMEOUT, row, 1, 1, 2);
  tcp->addWidget(Label7, row, 3);
  ++row;
  tcp->addWidget(Label9, row, 0);
  tcp->addWidget(TCP_PORT, row, 1, 1, 2);
  column->addWidget(GroupBoxTCP);

  BitBtn1 = new QPushButton(QStringLiteral("&Store"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  // Push buttons in a QDialog are auto-default, so without this Enter in one of the edits could
  // press Store.
  BitBtn1->setAutoDefault(false);
  column->addWidget(BitBtn1, 0, Qt::AlignRight);
  connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
  // Matches the initial ethernet_ = false, so the two groups are not both on show before the first
  // FormShow.
  GroupBoxTCP->hide();
}

// All messages of the form pass through here, so a hook can answer them without a modal loop.
QMessageBox::StandardButton TCONFIG_DEVICE::Message(const QString &text, const QString &caption,
                                                    QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons) {
  if (MessageBoxHook)
    return MessageBoxHook(text, caption, icon, buttons);
  QMessageBox box(icon, caption, text, buttons, this);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

bool TCONFIG_DEVICE::FormShow() {
  // FormShow can run again on the same form, so the old items go first; otherwise each run would
  // append another list.
  BAUD_RATE->clear();
  for (const std::string &item : BaudRateItems(DriveConfigCode, DriveCode))
    BAUD_RATE->addItem(QString::fromStdString(item));
  // Kept in a member so that Fields later describes the group that was shown, even if
  // DriveConfigCode has changed since.
  ethernet_ = IsEthernetConfig(DriveConfigCode);
  GroupBoxRTU->setVisible(!ethernet_);
  GroupBoxTCP->setVisible(ethernet_);
  // The 485 pair stays hidden unless a serial read reports has485, which also covers the failed
  // read and the network case.
  Label8->hide();
  BAUD_RATE485->hide();

  ConfigDeviceData d;
  // An empty string means success. On failure the baud list and the visible group have already
  // changed, but the values in the other controls are still those from before.
  const std::string failed = ReadConfigDevice(ActiveNodeId, DriveConfigCode, d);
  if (!failed.empty()) {
    Message(QString::fromStdString(failed), kSystemMessage, QMessageBox::Critical);
    return false;
  }
  if (!ethernet_) {
    Label8->setVisible(d.has485);
    BAUD_RATE485->setVisible(d.has485);
    // A value outside a list leaves no choice, which Store then refuses.
    BAUD_RATE485->setCurrentIndex(d.baudRate485 < BAUD_RATE485->count() ? d.baudRate485 : -1);
    // The spin box clamps to its range, so a drive that reports 0 is shown as 1.
    NODE_ID->setValue(d.nodeId);
    BAUD_RATE->setCurrentIndex(d.baudRate < BAUD_RATE->count() ? d.baudRate : -1);
  } else {
    for (auto [value, edits] : {std::pair{d.ip, Ip()}, std::pair{d.netmask, Mask()},
                                std::pair{d.gateway, Gw()}}) {
      // Octet 0 goes to the _B3 edit, which is the leftmost of the row.
      const auto octets = UnpackIp(value);
      for (int i = 0; i < 4; ++i)
        edits[i]->setText(QString::number(octets[i]));
    }
    Label6->setVisible(d.hasTimeout);
    Label7->setVisible(d.hasTimeout);
    CONN_TIMEOUT->setVisible(d.hasTimeout);
    // When the drive has no timeout the hidden edit keeps its old text, so its content counts only
    // together with hasTimeout.
    if (d.hasTimeout)
      CONN_TIMEOUT->setText(QString::number(d.timeout));
    Label9->setVisible(d.hasPort);
    TCP_PORT->setVisible(d.hasPort);
    if (d.hasPort)
      TCP_PORT->setText(QString::number(d.port));
  }
  // Fits the window to the controls now visible, as the groups differ in height.
  adjustSize();
  return true;
}

// Copies both groups whichever one is shown; f.ethernet tells them apart. Numbers typed into line
// edits stay text, so an empty or malformed entry reaches PlanConfigStore as it is.
ConfigDeviceFields TCONFIG_DEVICE::Fields() const {
  ConfigDeviceFields f;
  f.ethernet = ethernet_;
  f.nodeId = NODE_ID->value();
  f.baudIndex = BAUD_RATE->currentIndex();
  f.baudCount = BAUD_RATE->count();
  // isHidden reports the control's own state, as set in FormShow. isVisible would also be false
  // whenever the dialog itself is not on screen, and the setting would drop out.
  f.shows485 = !BAUD_RATE485->isHidden();
  f.baud485Index = BAUD_RATE485->currentIndex();
  for (int i = 0; i < 4; ++i) {
    // The address edits have no validator, so blanks can be typed and are trimmed here.
    f.ip[i] = Ip()[i]->text().trimmed().toStdString();
    f.netmask[i] = Mask()[i]->text().trimmed().toStdString();
    f.gateway[i] = Gw()[i]->text().trimmed().toStdString();
  }
  f.hasTimeout = !CONN_TIMEOUT->isHidden();
  f.timeout = CONN_TIMEOUT->text().trimmed().toStdString();
  f.hasPort = !TCP_PORT->isHidden();
  f.port = TCP_PORT->text().trimmed().toStdString();
  return f;
}

// Asks first, then checks the entries. A refusal, an error and a success all leave the dialog
// open, so the user can correct the entries and store again.
void TCONFIG_DEVICE::BitBtn1Click() {
  if (Message(QStringLiteral("Are you sure to store new configuration?"),
              QStringLiteral("System Request"), QMessageBox::Information,
              QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  const ConfigStorePlan plan = PlanConfigStore(Fields());
  // Stops before RunConfigStore, so a rejected entry starts no store.
  if (!plan.error.empty()) {
    Message(QString::fromStdString(plan.error), kSystemMessage, QMessageBox::Critical);
    return;
  }
  std::string failed;
  {
    // Plain pauses between the writes: no window messages while storing.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Uses ActiveNodeId, the node the settings were read from, and not the id typed into NODE_ID,
    // which is only a value to be stored.
    failed = RunConfigStore(ActiveNodeId, plan, WaitHook);
    // Override cursors stack, so each set needs its restore. It comes before the messages below so
    // that they do not appear under a wait cursor.
    QApplication::restoreOverrideCursor();
  }
  if (!failed.empty()) {
    Message(QString::fromStdString(failed), kSystemMessage, QMessageBox::Critical);
    return;
  }
  Message(QStringLiteral("New configuration stored succesfully!\nReset drive to makes it active."),
          kSystemMessage, QMessageBox::Information);
}

void TCONFIG_DEVICE::ShowModal() {
  if (FormShow())
    exec();
}

} // namespace tavrin
