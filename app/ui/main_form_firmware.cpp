// The main window's "Firmware Update": opens the link when no drive is
// connected, stops the poll and an acquisition, shows the firmware download
// dialog modally, then connects again (identifying the drive anew) or closes
// the link it opened. And the communication-module, ProfiNET and Powerlink
// pages, whose handlers stop the poll while they program.

#include "app/ui/main_form.h"

#include "app/access_codes.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/long_operation.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "service/ui/download_form.h"
#include "service/ui/eth_debug_form.h"
#include "service/ui/fieldbus_pages.h"
#include "service/ui/module_pages.h"

#include <QCoreApplication>
#include <QTimer>

namespace tavrin {

namespace {
enum : int {
  kTextErrorOpeningCan = 196,
  kTextErrorOpeningCom = 197,
};
} // namespace

void TForm1::BuildFirmwareUpdate() {
  BitBtn17->setToolTip(QStringLiteral("Firmware Update"));
  BitBtn17->setStatusTip(QStringLiteral("Update the drive's main Firmware"));
  connect(BitBtn17, &QPushButton::clicked, this, &TForm1::BitBtn17Click);

  ModulePagesView = new ModulePages(TabEtherCAT, TabEthernet, this);
  ModulePagesView->StopPoll = [this] { Timer1->stop(); };
  ModulePagesView->StartPoll = [this] { Timer1->start(); };
  ModulePagesView->ShowDebug = [] {
    if (ETH_DEBUG)
      ETH_DEBUG->show();
  };

  FieldbusPagesView = new FieldbusPages(TabProfiNET, TabPowerlink, this);
  FieldbusPagesView->FactoryPassword = [] { return GetAccessCodes().FactoryDefaultsPassword; };
  // The loader is a setting; by default the one beside the program.
  FieldbusPagesView->LoaderPath = [] {
    const std::string set = GetAccessCodes().ModuleLoaderPath;
    return set.empty() ? (QCoreApplication::applicationDirPath() + QStringLiteral("/Morvask")).toStdString()
                       : set;
  };
}

void TForm1::BitBtn17Click() {
  if (!DOWNLOAD)
    return;
  // The whole flow is one long operation: the window does not close under
  // it and no other one starts from its message processing.
  LongOperation op;
  if (!op)
    return;
  const bool wasConnected = Connected.load();
  if (!wasConnected) {
    // As the connect does: a link that did not open sends nothing, one that
    // did clears what an earlier failed open left.
    if (OpenCommunication()) {
      CommOpenFailed = true;
      MessageBox(LangQText(Config.Interface == 3 ? kTextErrorOpeningCan : kTextErrorOpeningCom),
                 LangQText(kTextSystemMessage), QMessageBox::Critical);
      return;
    }
    CommOpenFailed = false;
  }
  Timer1->stop();
  if (TimerScope->isActive()) {
    TimerScope->stop();
    StopAcquisition();
  }
  DOWNLOAD->MOD_ID->setValue(ActiveNodeId.load());
  ExecDialog(DOWNLOAD);
  if (wasConnected) {
    ButtonConnectClick(); // off line
    ButtonConnectClick(); // and identified again
  } else {
    CloseCommunication(false);
  }
  Timer1->start();
}

} // namespace tavrin
