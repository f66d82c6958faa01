#include "service/ui/fieldbus_pages.h"

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "common/ui/my_input_box.h"
#include "common/ui/named_widgets.h"
#include "link/drive_ident.h"
#include "link/drv_obj.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/obj_access.h"
#include "link/obj_rows.h"
#include "link/settings.h"
#include "service/fieldbus_interface.h"
#include "service/flash_drive.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QProcess>
#include <QRegularExpressionValidator>
#include <QUrl>
#include <QVBoxLayout>

namespace tavrin {

namespace {
enum : int {
  kTextUnableToRead = 186,
  kTextEnterPassword = 360,
  kTextPassword = 361,
  kTextWrongPassword = 362,
};
const char *const kCaption = "System Message";
const char *const kBadOctet = "Each part of the IP address must be a number from 0 to 255!";

QString Q(const std::string &s) { return QString::fromStdString(s); }

QLineEdit *Edit(QWidget *parent, const std::string &name, bool readOnly) {
  auto *e = new QLineEdit(parent);
  e->setObjectName(Q(name));
  e->setReadOnly(readOnly);
  return e;
}

// The trimmed texts of an address row (the IP octets or the MAC bytes).
template <size_t N>
std::array<std::string, N> Texts(const std::array<QLineEdit *, N> &edits) {
  std::array<std::string, N> t;
  for (size_t i = 0; i < N; ++i)
    t[i] = edits[i]->text().trimmed().toStdString();
  return t;
}
} // namespace

TFieldbusPage::TFieldbusPage(QWidget *tab, const char *prefix, const char *title,
                             const char *timeUnit) {
  const std::string p(prefix);
  auto *box = new QGroupBox(QString::fromUtf8(title), tab);
  auto *g = new QGridLayout(box);
  FW_VERS = Edit(box, p + "_FW_VERS", true);
  STATUS = Edit(box, p + "_STATUS", true);
  UPD_TIME = Edit(box, p + "_UPD_TIME", true);
  PCODE = Edit(box, p + "_PCODE", true);
  for (QLineEdit *e : {FW_VERS, STATUS, UPD_TIME, PCODE})
    e->setText(QStringLiteral("----"));
  int row = 0;
  const auto line = [&](const char *label, QWidget *w, const char *unit = nullptr) {
    g->addWidget(new QLabel(QString::fromUtf8(label), box), row, 0);
    g->addWidget(w, row, 1, 1, 6);
    if (unit)
      g->addWidget(new QLabel(QString::fromUtf8(unit), box), row, 7);
    ++row;
  };
  line("Firmware Version:", FW_VERS);
  line("Product Code:", PCODE);
  line("Status:", STATUS);
  line("Update Time:", UPD_TIME, timeUnit);
  auto *octet = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), box);
  auto *hexByte = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Fa-f]{0,2}")), box);
  // The address rows: small edits, each with its own validator.
  const auto addressRow = [&](const char *label, auto &edits, const char *field, int top,
                              QValidator *validator, int width) {
    g->addWidget(new QLabel(QString::fromUtf8(label), box), row, 0);
    for (size_t i = 0; i < edits.size(); ++i) {
      edits[i] = Edit(box, p + field + std::to_string(top - static_cast<int>(i)), false);
      edits[i]->setValidator(validator);
      edits[i]->setMaxLength(width == 50 ? 3 : 2);
      edits[i]->setText(QStringLiteral("--"));
      edits[i]->setMaximumWidth(width);
      g->addWidget(edits[i], row, 1 + static_cast<int>(i));
    }
    ++row;
  };
  addressRow("IP Address:", IP, "_IP_ADDR_B", 3, octet, 50);
  addressRow("MAC Address:", MAC, "_MAC_ADDR_B", 5, hexByte, 40);
  const bool pn = p == "PN";
  Read = new QPushButton(QStringLiteral("Read"), box);
  Read->setObjectName(QLatin1String(pn ? "ButtonReadPN" : "ButtonReadPow"));
  Change = new QPushButton(QStringLiteral("Change"), box);
  Change->setObjectName(Q(pn ? "ButtonStoreIP" : "POW_ButtonStoreIP"));
  Change->setToolTip(QStringLiteral("Store IP Address"));
  FactoryDef = new QPushButton(QStringLiteral("Factory Def."), box);
  FactoryDef->setObjectName(Q(pn ? "ButtonDefPN" : "POW_ButtonDefPN"));
  FactoryDef->setToolTip(QStringLiteral("Restore EEPROM default content"));
  auto *buttons = new QHBoxLayout;
  for (QPushButton *b : {Read, Change, FactoryDef})
    buttons->addWidget(b);
  buttons->addStretch();
  g->addLayout(buttons, row++, 0, 1, 8);

  auto *all = new QVBoxLayout(tab);
  all->addWidget(box);
  auto *update = new QGroupBox(QStringLiteral("Update Firmware"), tab);
  auto *u = new QHBoxLayout(update);
  if (pn) {
    FIRM_NAME = Edit(update, "PN_FIRM_NAME", true);
    Open = new QPushButton(QStringLiteral("Open"), update);
    Open->setObjectName(QStringLiteral("ButtonOpen"));
    u->addWidget(FIRM_NAME, 1);
    u->addWidget(Open);
  }
  Update = new QPushButton(QStringLiteral("Update"), update);
  Update->setObjectName(QLatin1String(pn ? "ButtonUpdate" : "UpdatePow"));
  u->addWidget(Update);
  if (!pn)
    u->addStretch();
  all->addWidget(update);
  all->addStretch();
  if (!pn) {
    // The Powerlink interface takes neither: the buttons stay disabled.
    Change->setEnabled(false);
    FactoryDef->setEnabled(false);
  }
}

FieldbusPages::FieldbusPages(QWidget *profinetTab, QWidget *powerlinkTab, QObject *parent)
    : QObject(parent),
      ProfiNET(profinetTab, "PN", "ProfiNET Module Informations", "ms"),
      Powerlink(powerlinkTab, "POW", "Powerlink Module Informations", "us") {
  connect(ProfiNET.Read, &QPushButton::clicked, this, [this] { ButtonReadPNClick(); });
  connect(ProfiNET.Change, &QPushButton::clicked, this, [this] { ButtonStoreIPClick(); });
  connect(ProfiNET.FactoryDef, &QPushButton::clicked, this, [this] { ButtonDefPNClick(); });
  connect(ProfiNET.Open, &QPushButton::clicked, this, [this] { ButtonOpenClick(); });
  connect(ProfiNET.Update, &QPushButton::clicked, this, [this] { ButtonUpdateClick(); });
  connect(Powerlink.Read, &QPushButton::clicked, this, [this] { ButtonReadPowClick(); });
  connect(Powerlink.Update, &QPushButton::clicked, this, [this] { UpdatePowClick(); });
  Launch = [](const std::string &program, const std::vector<std::string> &args) {
    QStringList list;
    for (const std::string &a : args)
      list << Q(a);
    return QProcess::startDetached(Q(program), list);
  };
  OpenUrl = [](const std::string &url) { return QDesktopServices::openUrl(QUrl(Q(url))); };
}

void FieldbusPages::Message(const QString &text, QMessageBox::Icon icon, const QString &caption) {
  const QString c = caption.isEmpty() ? QLatin1String(kCaption) : caption;
  if (MessageHook) {
    MessageHook(text, c, icon, false);
    return;
  }
  QMessageBox box(icon, c, text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

void FieldbusPages::Wait(int ms) {
  if (WaitHook)
    WaitHook(ms);
  else
    PauseWithEvents(ms);
}

bool FieldbusPages::ReadPage(TFieldbusPage &page) {
  const InterfaceView v = ReadInterface(ActiveNodeId.load());
  const auto set = [](QLineEdit *e, const std::optional<std::string> &t) {
    if (t)
      e->setText(Q(*t));
  };
  set(page.FW_VERS, v.Firmware);
  set(page.PCODE, v.ProductCode);
  set(page.STATUS, v.Status);
  set(page.UPD_TIME, v.UpdateTime);
  if (v.Ip)
    for (size_t i = 0; i < 4; ++i)
      page.IP[i]->setText(Q((*v.Ip)[i]));
  if (v.Mac)
    for (size_t i = 0; i < 6; ++i)
      page.MAC[i]->setText(Q((*v.Mac)[i]));
  if (!v.Message.empty()) {
    Message(Q(v.Message), QMessageBox::Critical, LangQText(kTextSystemMessage));
    return false;
  }
  return true;
}

void FieldbusPages::ButtonReadPNClick() {
  if (!CheckConnected() || !ReadPage(ProfiNET))
    return;
  uint32_t serial = 0;
  if (ReadObj(ActiveNodeId.load(), Row::Serial_Number, &serial)) {
    Message(QStringLiteral("Unable to read Serial Number!"), QMessageBox::Critical);
    return;
  }
  const auto mac = ParseMacBytes(Texts(ProfiNET.MAC));
  if (!mac || !MacMatchesSerial(*mac, serial))
    Message(QStringLiteral("MAC Address different than Serial Number! Press Factory Def."),
            QMessageBox::Warning);
}

void FieldbusPages::ButtonReadPowClick() {
  if (CheckConnected())
    ReadPage(Powerlink);
}

void FieldbusPages::ButtonStoreIPClick() {
  if (!CheckConnected())
    return;
  const QString question = QStringLiteral("Are you sure to store new IP Address?");
  const bool yes = MessageHook ? MessageHook(question, LangQText(kTextSystemRequest),
                                             QMessageBox::Information, true) == QMessageBox::Yes
                               : QMessageBox(QMessageBox::Information, LangQText(kTextSystemRequest),
                                             question, QMessageBox::Yes | QMessageBox::No,
                                             QApplication::activeWindow())
                                         .exec() == QMessageBox::Yes;
  if (!yes)
    return;
  const auto ip = ParseIpOctets(Texts(ProfiNET.IP));
  if (!ip) {
    Message(QLatin1String(kBadOctet), QMessageBox::Critical);
    return;
  }
  if (!StoreInterfaceIp(ActiveNodeId.load(), *ip))
    Message(QStringLiteral("Unable to store new IP Address!"), QMessageBox::Critical);
  else
    Message(QStringLiteral("New configuration stored succesfully!"), QMessageBox::Information);
}

void FieldbusPages::ButtonDefPNClick() {
  if (!CheckConnected())
    return;
  bool ok = false;
  const QString typed = PasswordHook ? PasswordHook(ok)
                                     : MyInputBox(LangQText(kTextEnterPassword),
                                                  LangQText(kTextPassword), QString(),
                                                  Config.Language, ok);
  if (!ok)
    return;
  const std::string password = FactoryPassword ? FactoryPassword() : std::string();
  if (password.empty() || typed.toUpper().toStdString() != QString::fromStdString(password).toUpper().toStdString()) {
    Message(LangQText(kTextWrongPassword), QMessageBox::Critical, LangQText(kTextSystemMessage));
    return;
  }
  const int node = ActiveNodeId.load();
  uint32_t serial = 0;
  if (ReadObj(node, Row::Serial_Number, &serial)) {
    Message(QStringLiteral("Unable to read Serial Number!"), QMessageBox::Critical);
    return;
  }
  const std::array<uint8_t, 6> mac = FactoryMac(serial);
  for (size_t i = 0; i < 4; ++i)
    ProfiNET.IP[i]->setText(QString::number((kFactoryIp >> (24 - 8 * i)) & 0xFF));
  for (size_t i = 0; i < 6; ++i)
    ProfiNET.MAC[i]->setText(QStringLiteral("%1").arg(mac[i], 2, 16, QLatin1Char('0')).toUpper());
  // Taken back from the fields, as typed values would be.
  const auto ip = ParseIpOctets(Texts(ProfiNET.IP));
  const auto macBack = ParseMacBytes(Texts(ProfiNET.MAC));
  if (!ip || !macBack || !StoreInterfaceIp(node, *ip)) {
    Message(QStringLiteral("Unable to store new IP Address!"), QMessageBox::Critical);
    return;
  }
  Wait(500);
  int written = 0;
  if (!StoreInterfaceMac(node, *macBack, &written)) {
    Message(Q(PartialFactoryText(*ip, written)), QMessageBox::Critical);
    return;
  }
  Message(QStringLiteral("Factory default configuration stored succesfully!"),
          QMessageBox::Information);
}

void FieldbusPages::ButtonOpenClick() {
  ProfiNET.FIRM_NAME->clear();
  QString path;
  if (OpenFileHook)
    path = OpenFileHook();
  else
    path = QFileDialog::getOpenFileName(QApplication::activeWindow(), QStringLiteral("Open Firmware"),
                                        QString(),
                                        QStringLiteral("ProfiNET Module Firmware Files (PFX*.bin)"));
  if (!path.isEmpty())
    ProfiNET.FIRM_NAME->setText(path);
}

void FieldbusPages::ButtonUpdateClick() {
  if (!CheckConnected())
    return;
  const QString file = ProfiNET.FIRM_NAME->text();
  if (file.isEmpty()) {
    Message(QStringLiteral("Select the firmware file to download!"), QMessageBox::Critical);
    return;
  }
  const auto ip = ParseIpOctets(Texts(ProfiNET.IP));
  if (!ip) {
    Message(QLatin1String(kBadOctet), QMessageBox::Critical);
    return;
  }
  // The loader is checked before the interface is told to wait for it.
  const LoaderLaunch launch =
      BuildLoaderLaunch(LoaderPath ? LoaderPath() : std::string(), file.toStdString(), *ip);
  if (!launch.Error.empty()) {
    Message(Q(launch.Error), QMessageBox::Critical);
    return;
  }
  const int node = ActiveNodeId.load();
  if (ReadNWords(node, kRegInterfaceFirmware, 1) != 0) {
    Message(LangQText(kTextUnableToRead), QMessageBox::Critical, LangQText(kTextSystemMessage));
    return;
  }
  const uint16_t start = kInterfaceUpdateCommand;
  {
    NoRetryScope once;
    if (WriteNWords(node, DrvObjTable[Row::Store_CMD_Reg].ModbusReg, 1, &start) != 0) {
      Message(QStringLiteral("Unable to start update process!"), QMessageBox::Critical);
      return;
    }
  }
  Wait(500);
  if (!Launch || !Launch(launch.Program, launch.Arguments))
    Message(QStringLiteral("The firmware loader could not be started!"), QMessageBox::Critical);
}

void FieldbusPages::UpdatePowClick() {
  if (!CheckConnected())
    return;
  const auto ip = ParseIpOctets(Texts(Powerlink.IP));
  if (!ip) {
    Message(QLatin1String(kBadOctet), QMessageBox::Critical);
    return;
  }
  if (!OpenUrl || !OpenUrl(PowerlinkAdminUrl(*ip)))
    Message(QStringLiteral("The web page could not be opened!"), QMessageBox::Critical);
}

} // namespace tavrin
