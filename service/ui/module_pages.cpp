#include "service/ui/module_pages.h"

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "common/ui/named_widgets.h"
#include "link/drive_ident.h"
#include "link/drive_operation.h"
#include "link/link_state.h"
#include "link/modbus.h"
#include "link/settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QProgressBar>
#include <QScrollArea>
#include <QThread>
#include <QVBoxLayout>

namespace tavrin {

namespace {

enum : int {
  kTextUpdateValue = 208,
  kTextNewAlias = 239,
  kTextAliasWarning = 237,
  kTextAliasUnread = 238,
  kTextAliasNotStored = 240,
  kTextAliasStored = 241,
  kTextSureUpdate = 242,
  kTextNotFitting = 243,
  kTextConfigMismatch = 244,
  kTextDownloadError = 245,
  kTextErrorOccurred = 246,
  kTextUpdateDone = 247,
  kTextWaitingReset = 248,
  kTextEeWarning = 249,
  kTextEeFailed = 250,
  kTextEeDone = 251,
};

const char *const kFirmwareFilters =
    "ETH Firmware Files (ETH*.wib);;ZYQ Firmware Files (ZYQ*.wib);;JOX Firmware Files "
    "(JOX*.wib);;XOT Firmware Files (XOT*.wib)";

QString Q(const std::string &s) { return QString::fromStdString(s); }

QLineEdit *Field(QWidget *parent, const std::string &name) {
  return ReadOnlyField(parent, name.c_str());
}

} // namespace

TModulePage::TModulePage(QWidget *tab, bool ethernet) {
  // The page scrolls where the tab is smaller than its contents, so that
  // nothing is cut.
  auto *scroll = new QScrollArea(tab);
  scroll->setObjectName(QLatin1String(ethernet ? "ETH_ModuleScroll" : "ModuleScroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto *page = new QWidget;
  scroll->setWidget(page);
  auto *tabLayout = new QVBoxLayout(tab);
  tabLayout->setContentsMargins(0, 0, 0, 0);
  tabLayout->addWidget(scroll);
  // Names: the EtherCAT page's, or the Ethernet page's with ETH_ in front
  // where the two differ.
  const auto n = [ethernet](const char *name, const char *ethName = nullptr) {
    return std::string(ethernet ? (ethName ? ethName : (std::string("ETH_") + name).c_str()) : name);
  };
  auto *info = new QGroupBox(QStringLiteral("Communication Module"), page);
  FW_VERS = Field(info, n("FW_VERS"));
  FW_CK = Field(info, n("FW_CK"));
  BOOT_VERS = Field(info, n("BOOT_VERS"));
  BOOT_CK = Field(info, n("BOOT_CK"));
  Label320 = Label(info, n("Label320").c_str(), "Boot Checksum:");
  ETH_STATUS = Field(info, n("ETH_STATUS", "E_ETH_STATUS"));
  ETH_ALSTATUSCODE = Field(info, n("ETH_ALSTATUSCODE", "E_ETH_ALSTATUSCODE"));
  ETH_STATION_ADR = Field(info, n("ETH_STATION_ADR", "E_ETH_STATION_ADR"));
  ETH_STATION_ALIAS = Field(info, n("ETH_STATION_ALIAS", "E_ETH_STATION_ALIAS"));
  for (QLineEdit *e : {FW_VERS, BOOT_VERS, ETH_STATUS})
    e->setMinimumWidth(200);
  Label325 = Label(info, n("Label325").c_str(), "Station Alias:");
  const auto button = [](QWidget *parent, const std::string &name, const char *text) {
    auto *b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(Q(name));
    return b;
  };
  ButtonReadECAT = button(info, ethernet ? "BitBtn47" : "ButtonReadECAT", "Read");
  CHANGE_ALIAS = button(info, n("CHANGE_ALIAS"), "Change Alias");
  EE_DEFAULT = button(info, n("EE_DEFAULT"), "EE Defaults");
  BtnDebug = button(info, n("BtnDebug"), "Debug");
  for (QWidget *w : {static_cast<QWidget *>(BOOT_CK), static_cast<QWidget *>(Label320)})
    w->setVisible(false);

  auto *g = new QGridLayout(info);
  int row = 0;
  const auto line = [&](const char *text, QWidget *field, QLabel *label = nullptr) {
    g->addWidget(label ? label : new QLabel(QString::fromUtf8(text), info), row, 0);
    g->addWidget(field, row++, 1);
  };
  line("Firmware:", FW_VERS);
  line("Firmware Checksum:", FW_CK);
  line("Boot:", BOOT_VERS);
  line("", BOOT_CK, Label320);
  line("EtherCAT Status:", ETH_STATUS);
  line("AL Status Code:", ETH_ALSTATUSCODE);
  line("Station Address:", ETH_STATION_ADR);
  line("", ETH_STATION_ALIAS, Label325);
  auto *buttons = new QGridLayout;
  buttons->addWidget(ButtonReadECAT, 0, 0);
  buttons->addWidget(CHANGE_ALIAS, 0, 1);
  buttons->addWidget(EE_DEFAULT, 1, 0);
  buttons->addWidget(BtnDebug, 1, 1);
  g->addLayout(buttons, row++, 0, 1, 2);
  g->setColumnStretch(1, 1);

  GroupBoxTCP = new QGroupBox(QStringLiteral("Modbus TCP Statistics"), page);
  GroupBoxTCP->setObjectName(Q(n("GroupBoxTCP")));
  MTCPREAD = Field(GroupBoxTCP, n("MTCPREAD"));
  MTCPREADERR = Field(GroupBoxTCP, n("MTCPREADERR"));
  MTCPWRITE = Field(GroupBoxTCP, n("MTCPWRITE"));
  MTCPWRITEERR = Field(GroupBoxTCP, n("MTCPWRITEERR"));
  auto *t = new QGridLayout(GroupBoxTCP);
  const char *tcpLabels[] = {"Reads:", "Read Errors:", "Writes:", "Write Errors:"};
  QLineEdit *tcpFields[] = {MTCPREAD, MTCPREADERR, MTCPWRITE, MTCPWRITEERR};
  for (int i = 0; i < 4; ++i) {
    t->addWidget(new QLabel(QString::fromUtf8(tcpLabels[i]), GroupBoxTCP), i / 2, (i % 2) * 2);
    t->addWidget(tcpFields[i], i / 2, (i % 2) * 2 + 1);
  }

  // The two update groups share one shape.
  const auto updateGroup = [&](const char *title, QLineEdit *&name, QLineEdit *&value,
                               QPushButton *&open, QPushButton *&update, QLabel *&status,
                               QLabel *&time, QProgressBar *&bar, const std::string &nameN,
                               const std::string &valueN, const std::string &openN,
                               const std::string &updateN, const std::string &statusN,
                               const std::string &timeN, const std::string &barN,
                               const char *valueText) {
    auto *box = new QGroupBox(QString::fromUtf8(title), page);
    name = Field(box, nameN);
    name->setMinimumWidth(180);
    value = Field(box, valueN);
    value->setText(QString::fromUtf8(valueText));
    value->setMaximumWidth(90);
    open = button(box, openN, "Open");
    update = button(box, updateN, "Update");
    status = Label(box, statusN.c_str(), "Ready");
    time = Label(box, timeN.c_str(), "0:00");
    bar = new QProgressBar(box);
    bar->setObjectName(Q(barN));
    bar->setRange(0, 100);
    bar->setValue(0);
    auto *l = new QGridLayout(box);
    l->addWidget(name, 0, 0, 1, 2);
    l->addWidget(open, 0, 2);
    l->addWidget(value, 1, 0);
    l->addWidget(update, 1, 2);
    l->addWidget(status, 2, 0, 1, 2);
    l->addWidget(time, 2, 2);
    l->addWidget(bar, 3, 0, 1, 3);
    l->setColumnStretch(1, 1);
    return box;
  };
  QGroupBox *fw = updateGroup("Update Firmware", FIRM_NAME, N_FW_CK, OPEN_ECAT_FW, ECAT_Update,
                              STATUS, TIME_FW, ProgressBar1, n("FIRM_NAME"), n("N_FW_CK"),
                              ethernet ? "OPEN_ETH_FW" : "OPEN_ECAT_FW",
                              ethernet ? "ETH_Update" : "ECAT_Update",
                              ethernet ? "E_STATUS" : "STATUS", n("TIME_FW"), n("ProgressBar1"),
                              "0000H");
  QGroupBox *boot = updateGroup("Update Boot", BOOT_NAME, N_BOOT_VER, OPEN_ECAT_BOOT,
                                ECAT_UpdateBoot, STATUS_BOOT, TIME_BOOT, ProgressBar2,
                                n("BOOT_NAME"), n("N_BOOT_VER"),
                                ethernet ? "OPEN_ETH_BOOT" : "OPEN_ECAT_BOOT",
                                ethernet ? "ETH_UpdateBoot" : "ECAT_UpdateBoot",
                                ethernet ? "E_STATUS_BOOT" : "STATUS_BOOT", n("TIME_BOOT"),
                                n("ProgressBar2"), "V00r00");

  auto *cols = new QHBoxLayout(page);
  auto *left = new QVBoxLayout;
  left->addWidget(info);
  left->addWidget(GroupBoxTCP);
  left->addStretch();
  auto *right = new QVBoxLayout;
  right->addWidget(fw);
  right->addWidget(boot);
  right->addStretch();
  cols->addLayout(left, 1);
  cols->addLayout(right, 1);
}

ModulePages::ModulePages(QWidget *etherCatPage, QWidget *ethernetPage, QObject *parent)
    : QObject(parent), EtherCat(etherCatPage, false), Ethernet(ethernetPage, true) {
  for (TModulePage *p : Pages()) {
    connect(p->ButtonReadECAT, &QPushButton::clicked, this, [this] { ButtonReadECATClick(); });
    connect(p->CHANGE_ALIAS, &QPushButton::clicked, this, [this] { CHANGE_ALIASClick(); });
    connect(p->EE_DEFAULT, &QPushButton::clicked, this, [this] { EE_DEFAULTClick(); });
    connect(p->BtnDebug, &QPushButton::clicked, this, [this] {
      if (ShowDebug && CheckConnected())
        ShowDebug();
    });
    connect(p->OPEN_ECAT_FW, &QPushButton::clicked, this, [this] { OPEN_ECAT_FWClick(); });
    connect(p->ECAT_Update, &QPushButton::clicked, this, [this] { ECAT_UpdateClick(); });
    connect(p->OPEN_ECAT_BOOT, &QPushButton::clicked, this, [this] { OPEN_ECAT_BOOTClick(); });
    connect(p->ECAT_UpdateBoot, &QPushButton::clicked, this, [this] { ECAT_UpdateBootClick(); });
  }
}

void ModulePages::Message(const QString &text, QMessageBox::Icon icon) {
  const QString caption = LangQText(kTextSystemMessage);
  if (MessageHook) {
    MessageHook(text, caption, icon, false);
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

bool ModulePages::Ask(const QString &text, const QString &caption) {
  if (MessageHook)
    return MessageHook(text, caption, QMessageBox::Warning, true) == QMessageBox::Yes;
  QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Yes | QMessageBox::No,
                  QApplication::activeWindow());
  return box.exec() == QMessageBox::Yes;
}

void ModulePages::Wait(int ms) {
  if (WaitHook)
    WaitHook(ms);
  else
    PauseWithEvents(ms);
}

void ModulePages::Apply(const ModulePageView &v) {
  for (TModulePage *p : Pages()) {
    const auto set = [](QLineEdit *e, const std::optional<std::string> &text) {
      if (text)
        e->setText(Q(*text));
    };
    set(p->FW_VERS, v.FwText);
    set(p->FW_CK, v.FwChecksum);
    set(p->BOOT_VERS, v.BootText);
    set(p->BOOT_CK, v.BootChecksum);
    set(p->ETH_STATUS, v.EthStatus);
    set(p->ETH_ALSTATUSCODE, v.AlStatusCode);
    set(p->ETH_STATION_ADR, v.StationAddress);
    set(p->ETH_STATION_ALIAS, v.StationAlias);
    set(p->MTCPREAD, v.TcpRead);
    set(p->MTCPREADERR, v.TcpReadErrors);
    set(p->MTCPWRITE, v.TcpWrite);
    set(p->MTCPWRITEERR, v.TcpWriteErrors);
    if (v.EthStatusRed)
      p->ETH_STATUS->setStyleSheet(*v.EthStatusRed ? QStringLiteral("color: red;") : QString());
    if (v.ShowBootChecksum) {
      p->BOOT_CK->setVisible(*v.ShowBootChecksum);
      p->Label320->setVisible(*v.ShowBootChecksum);
    }
    if (v.ShowEeDefault)
      p->EE_DEFAULT->setVisible(*v.ShowEeDefault);
    if (v.ShowAlias)
      for (QWidget *w : {static_cast<QWidget *>(p->Label325),
                         static_cast<QWidget *>(p->ETH_STATION_ALIAS),
                         static_cast<QWidget *>(p->CHANGE_ALIAS)})
        w->setVisible(*v.ShowAlias);
    if (v.ShowDebug)
      p->BtnDebug->setVisible(*v.ShowDebug);
    if (v.HideTcpGroup)
      p->GroupBoxTCP->setVisible(false); // for good: nothing shows it again
  }
}

void ModulePages::ButtonReadECATClick() {
  // Nothing slips in between the steps of a run that processes messages.
  if (DriveOperation::Active())
    return;
  ModuleReadFailed = 1;
  if (!CheckConnected())
    return;
  const ModulePageView view = ReadCommModule();
  Apply(view);
  if (!view.Message.empty())
    Message(Q(view.Message), QMessageBox::Critical);
}

void ModulePages::CHANGE_ALIASClick() {
  if (running_ || DriveOperation::Active() || !CheckConnected())
    return;
  if (!Ask(LangQText(kTextAliasWarning), LangQText(kTextSystemMessage)))
    return;
  if (ReadNWords(kModuleAddress, kRegStationAlias, 1) != 0) {
    Message(LangQText(kTextAliasUnread), QMessageBox::Critical);
    return;
  }
  const QString current = EtherCat.ETH_STATION_ALIAS->text();
  bool ok = false;
  QString typed;
  if (InputHook)
    typed = InputHook(LangQText(kTextUpdateValue), LangQText(kTextNewAlias), current, ok);
  else
    typed = QInputDialog::getText(QApplication::activeWindow(), LangQText(kTextUpdateValue),
                                  LangQText(kTextNewAlias), QLineEdit::Normal, current, &ok);
  if (!ok)
    typed = current; // Cancel keeps the shown alias
  const std::optional<int> alias = ParseStationAlias(typed.toStdString());
  if (!alias) {
    Message(QStringLiteral("The station alias must be a whole number from 0 to 65535!"),
            QMessageBox::Critical);
    return;
  }
  const uint16_t v = static_cast<uint16_t>(*alias);
  if (WriteNWords(kModuleAddress, kRegStationAlias, 1, &v) != 0) {
    Message(LangQText(kTextAliasNotStored), QMessageBox::Critical);
    return;
  }
  Message(LangQText(kTextAliasStored), QMessageBox::Information);
}

QString ModulePages::OpenFile(const QString &title, const QString &filter, const QString &suffix,
                              int filterIndex) {
  if (OpenFileHook)
    return OpenFileHook(title, filter, filterIndex);
  QFileDialog dialog(QApplication::activeWindow(), title, QString(), filter);
  dialog.setDefaultSuffix(suffix);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.selectNameFilter(dialog.nameFilters().value(filterIndex));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    return dialog.selectedFiles().first();
  return {};
}

bool ModulePages::LoadFirmware(const QString &path) {
  if (LoadModuleFirmwareFile(path.toStdString(), FirmwareFile) != 0) {
    Message(QStringLiteral("Not a valid firmware!"), QMessageBox::Critical);
    return false;
  }
  for (TModulePage *p : Pages())
    p->N_FW_CK->setText(QStringLiteral("%1H").arg(FirmwareFile.Checksum, 4, 16, QLatin1Char('0')).toUpper());
  return true;
}

bool ModulePages::LoadBoot(const QString &path) {
  if (LoadModuleBootFile(path.toStdString(), BootFile) != 0) {
    Message(QStringLiteral("Not a valid Boot!"), QMessageBox::Critical);
    return false;
  }
  for (TModulePage *p : Pages())
    p->N_BOOT_VER->setText(Q(ModuleBootVersionText(BootFile.Version)));
  return true;
}

void ModulePages::OPEN_ECAT_FWClick() {
  for (TModulePage *p : Pages()) {
    p->FIRM_NAME->clear();
    p->N_FW_CK->setText(QStringLiteral("0000H"));
  }
  const QString path = OpenFile(QStringLiteral("Open Firmware"), QString::fromLatin1(kFirmwareFilters),
                                QStringLiteral("wib"), ModuleFirmwareFilterIndex(ModuleKind));
  if (path.isEmpty())
    return;
  if (!LoadFirmware(path))
    return;
  for (TModulePage *p : Pages())
    p->FIRM_NAME->setText(path);
}

void ModulePages::OPEN_ECAT_BOOTClick() {
  for (TModulePage *p : Pages()) {
    p->BOOT_NAME->clear();
    p->N_BOOT_VER->setText(QStringLiteral("V00r00"));
  }
  const QString path =
      OpenFile(QStringLiteral("Open Boot"), QStringLiteral("Boot Files (*.bin)"), QStringLiteral("bin"), 0);
  if (path.isEmpty())
    return;
  if (!LoadBoot(path))
    return;
  for (TModulePage *p : Pages())
    p->BOOT_NAME->setText(path);
}

ModuleHost ModulePages::Host(bool boot) {
  ModuleHost h;
  h.Flash.Status = [this, boot](const std::string &s) {
    for (TModulePage *p : Pages())
      (boot ? p->STATUS_BOOT : p->STATUS)->setText(Q(s));
  };
  h.Flash.Progress = [this, boot](int v) {
    for (TModulePage *p : Pages())
      (boot ? p->ProgressBar2 : p->ProgressBar1)->setValue(v);
  };
  h.Flash.ProcessEvents = [] { QCoreApplication::processEvents(QEventLoop::AllEvents); };
  h.Flash.Wait = [this](int ms) { Wait(ms); };
  h.Elapsed = [this, boot](const std::string &s) {
    for (TModulePage *p : Pages())
      (boot ? p->TIME_BOOT : p->TIME_FW)->setText(Q(s).trimmed());
  };
  return h;
}

bool ModulePages::MayUpdate() {
  if (running_ || DriveOperation::Active() || !CheckConnected())
    return false;
  if (const std::string refusal = ModuleLinkRefusal(true); !refusal.empty()) {
    Message(Q(refusal), QMessageBox::Critical);
    return false;
  }
  return true;
}

void ModulePages::Program(bool boot, const std::function<void(int result)> &done) {
  LongOperation op;
  running_ = true;
  for (TModulePage *p : Pages()) {
    (boot ? p->ProgressBar2 : p->ProgressBar1)->setValue(0);
    (boot ? p->ECAT_UpdateBoot : p->ECAT_Update)->setEnabled(false);
  }
  if (StopPoll)
    StopPoll();
  const int r = boot ? ProgramModule(BootFile.Image.data(), BootFile.Length, true, Host(true))
                     : ProgramModule(FirmwareFile.Image.data(), FirmwareFile.Length, false, Host(false));
  done(r);
  running_ = false;
  if (StartPoll)
    StartPoll();
}

void ModulePages::ECAT_UpdateClick() {
  if (!MayUpdate())
    return;
  const QString path = EtherCat.FIRM_NAME->text();
  if (path.isEmpty()) {
    Message(QStringLiteral("Select the firmware file to download!"), QMessageBox::Critical);
    return;
  }
  // What is on disk now is what gets programmed; a file that no longer
  // loads is not programmed at all.
  if (!LoadFirmware(path))
    return;
  if (!Ask(LangQText(kTextSureUpdate), LangQText(kTextSystemRequest)))
    return;
  ButtonReadECATClick();
  if (ModuleReadFailed)
    return;
  if (!ModuleFileFits(FirmwareFile.FileKind, ModuleKind)) {
    Message(LangQText(kTextNotFitting), QMessageBox::Critical);
    return;
  }
  if (ModuleKind != kOlderModuleKind && ModuleWord != kModuleNoFirmware &&
      ModuleConfigDigit(QFileInfo(path).fileName().toStdString()) != ((ModuleFwConfig >> 8) & 0xFF)) {
    Message(LangQText(kTextConfigMismatch), QMessageBox::Critical);
    return;
  }
  Program(false, [this](int r) {
    const auto status = [this](const QString &s) {
      for (TModulePage *p : Pages())
        p->STATUS->setText(s);
    };
    const auto enable = [this] {
      for (TModulePage *p : Pages())
        p->ECAT_Update->setEnabled(true);
    };
    if (r != kModuleDone) {
      Message(LangQText(kTextDownloadError), QMessageBox::Critical);
      status(LangQText(kTextErrorOccurred));
      enable();
    } else {
      status(LangQText(kTextWaitingReset));
      QCoreApplication::processEvents();
      Wait(6000);
      status(QStringLiteral("Update completed succesfully!"));
      enable();
      Message(LangQText(kTextUpdateDone), QMessageBox::Information);
      ButtonReadECATClick();
    }
  });
}

void ModulePages::ECAT_UpdateBootClick() {
  if (!MayUpdate())
    return;
  const QString path = EtherCat.BOOT_NAME->text();
  if (path.isEmpty()) {
    Message(QStringLiteral("Select the boot file to download!"), QMessageBox::Critical);
    return;
  }
  if (!LoadBoot(path))
    return;
  if (!Ask(QStringLiteral("Are you sure to update software? If the boot update process fails, the "
                          "drive must be sent to Vorn for repair!"),
           LangQText(kTextSystemRequest)))
    return;
  ButtonReadECATClick();
  if (ModuleReadFailed)
    return;
  if (ModuleKind == kOlderModuleKind) {
    Message(QStringLiteral("Boot of ETH boards cannot be updated!"), QMessageBox::Critical);
    return;
  }
  if (ModuleFwVersion < 0x12) {
    Message(QStringLiteral("Firmware versions lower than V00r12 cannot update boot!"),
            QMessageBox::Critical);
    return;
  }
  Program(true, [this](int r) {
    for (TModulePage *p : Pages()) {
      p->STATUS_BOOT->setText(r == kModuleDone ? QStringLiteral("Update completed succesfully!")
                                               : QStringLiteral("Error occurred"));
      p->ECAT_UpdateBoot->setEnabled(true);
    }
    if (r != kModuleDone) {
      Message(QStringLiteral("Error downloading firmware!"), QMessageBox::Critical);
    } else {
      Message(QStringLiteral("Software update completed succesfully!"), QMessageBox::Information);
      ButtonReadECATClick();
    }
  });
}

void ModulePages::EE_DEFAULTClick() {
  if (running_ || DriveOperation::Active() || !CheckConnected())
    return;
  if (!Ask(LangQText(kTextEeWarning), LangQText(kTextSystemMessage)))
    return;
  // The restore goes to the module on the serial line, as the read does.
  if (const std::string refusal = ModuleLinkRefusal(true); !refusal.empty()) {
    Message(Q(refusal), QMessageBox::Critical);
    return;
  }
  LongOperation op;
  running_ = true;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const bool failed = RestoreModuleEeprom(ModuleKind, DriveCode, [this](int ms) { Wait(ms); });
  QApplication::restoreOverrideCursor();
  running_ = false;
  Message(LangQText(failed ? kTextEeFailed : kTextEeDone),
          failed ? QMessageBox::Critical : QMessageBox::Information);
}

} // namespace tavrin
