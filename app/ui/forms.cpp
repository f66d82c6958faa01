#include "app/ui/forms.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <vector>

#include "app/ui/about_box.h"
#include "app/ui/drive_io_cfg.h"
#include "app/ui/feedback_dialogs.h"
#include "common/ui/form_msg.h"
#include "app/ui/form_splash.h"
#include "control/ui/graph_options.h"
#include "app/ui/main_form.h"
#include "common/ui/my_input_box.h"
#include "control/ui/diag_form.h"
#include "control/ui/drv_status.h"
#include "control/ui/error_history_form.h"
#include "link/ui/config_device_form.h"
#include "link/ui/connection_form.h"
#include "link/ui/enumerate_com_port_form.h"
#include "link/ui/setup_form.h"
#include "app/ui/obj_list_form.h"
#include "service/ui/can_filter_form.h"
#include "service/ui/sdo_nmt_forms.h"
#include "service/network_scan.h"
#include "service/ui/download_form.h"
#include "service/ui/eth_debug_form.h"
#include "service/ui/scan_net_form.h"
#include "service/ui/plc_upd_form.h"
#include "labelling/ui/form_labelling.h"
#include "labelling/ui/lab_graph.h"
#include "service/ui/update_forms.h"
#include "link/can_interface.h"

namespace tavrin {

TForm1 *Form1 = nullptr;
TAboutBox *AboutBox = nullptr;
TConnection *Connection = nullptr;
TFormSplash *FormSplash = nullptr;
TFormMsg *FormMsg = nullptr;
TFormBiSSCfg *FormBiSSCfg = nullptr;
TDrive_IO_Cfg *Drive_IO_Cfg = nullptr;
TFormAdvFdb *FormAdvFdb = nullptr;
TFormFdbGain *FormFdbGain = nullptr;

namespace {
// What CreateForms made, in creation order. A form that the main window
// owns may be gone already when DestroyForms runs; QPointer notices.
std::vector<QPointer<QWidget>> gForms;

template <class F> F *Make(F *&instance, QWidget *parent) {
  instance = new F(parent);
  gForms.emplace_back(instance);
  return instance;
}

template <class F> void MakeUnnamed(QWidget *parent) { gForms.emplace_back(new F(parent)); }
} // namespace

void ShowScanOnFind(TSetup &setup) {
  TSCAN_NET local(&setup);
  TSCAN_NET *scan = SCAN_NET ? SCAN_NET : &local;
  scan->exec();
}

void CreateForms() {
  Make(Form1, nullptr);
  Make(FormEnumerateComPort, Form1);
  Make(Setup, Form1);
  Make(OBJ_LIST, Form1);
  // A window of its own (it shares control names with the main window).
  Make(DrvStatus, nullptr);
  Form1->AttachDrvStatus(DrvStatus);
  Make(Lista_Errori, Form1);
  Make(Graph_Options, Form1);
  Make(DOWNLOAD, Form1);
  Make(FormSCI, Form1);
  Make(FormCheckUpd, Form1);
  Make(FormRemoteSupport, Form1);
  // Dialogs are owned by the main window, so that they stay above it.
  Make(AboutBox, Form1);
  Make(CONFIG_DEVICE, Form1);
  Make(SCAN_NET, Form1);
  Setup->OnFind = ShowScanOnFind;
  // The CAN layer counts no error frames while a scan probes silent nodes.
  SetCanScanRunningQuery([] { return ScanRunning.load() != 0; });
  Make(CANFilter, Form1);
  Make(CAN_HLP, Form1);
  Make(SDO, Form1);
  Make(NMT, Form1);
  Make(Connection, Form1);
  Make(FormBiSSCfg, Form1);
  Make(Drive_IO_Cfg, Form1);
  Make(FormSplash, Form1);
  Make(FormExport, Form1);
  Make(FormUpd, Form1);
  Form1->ConnectUpdateWindows();
  Make(FormMsg, Form1);
  Make(Diag, Form1);
  Form1->ConnectTelemetryWindows();
  Make(FormAdvFdb, Form1);
  Make(FormFdbGain, Form1);
  Make(FormPLCUpd, Form1);
  Make(GraphSig_Options, Form1);
  Make(GraphBLDC_Options, Form1);
  MakeUnnamed<TMyInputBox>(Form1);
  Make(ETH_DEBUG, Form1);
}

// The labelling panel and its graph are opened only behind an access code:
// they are made the first time they are needed, not at start-up.
void MakeLabellingForms() {
  if (FormLabelling || !Form1)
    return;
  Make(FormLabelling, Form1);
  Make(FormLabGraph, Form1);
  FormLabelling->Graph = FormLabGraph;
  // The graph's acquisition stops the status poll and restarts it after,
  // when it ran; the CAN monitor leaves the queue to it meanwhile.
  auto pollWasRunning = std::make_shared<bool>(false);
  FormLabGraph->MainPollHook = [pollWasRunning](bool run) {
    if (!Form1 || !Form1->Timer1)
      return;
    if (!run) {
      *pollWasRunning = Form1->Timer1->isActive();
      Form1->Timer1->stop();
    } else if (*pollWasRunning) {
      Form1->Timer1->start();
    }
  };
  Form1->LabGraphAcquisitionRunning = [] { return CanReceiveReserved(); };
}

void DestroyForms() {
  for (auto it = gForms.rbegin(); it != gForms.rend(); ++it)
    delete it->data();
  gForms.clear();
  Form1 = nullptr;
  FormEnumerateComPort = nullptr;
  Setup = nullptr;
  OBJ_LIST = nullptr;
  CANFilter = nullptr;
  CAN_HLP = nullptr;
  SDO = nullptr;
  NMT = nullptr;
  FormSCI = nullptr;
  DOWNLOAD = nullptr;
  ETH_DEBUG = nullptr;
  AboutBox = nullptr;
  CONFIG_DEVICE = nullptr;
  SCAN_NET = nullptr;
  Connection = nullptr;
  DrvStatus = nullptr;
  Lista_Errori = nullptr;
  Diag = nullptr;
  FormSplash = nullptr;
  FormMsg = nullptr;
  FormBiSSCfg = nullptr;
  Drive_IO_Cfg = nullptr;
  FormAdvFdb = nullptr;
  FormFdbGain = nullptr;
  FormPLCUpd = nullptr;
  FormCheckUpd = nullptr;
  FormUpd = nullptr;
  FormRemoteSupport = nullptr;
  Graph_Options = nullptr;
  FormExport = nullptr;
  GraphSig_Options = nullptr;
  GraphBLDC_Options = nullptr;
  FormLabelling = nullptr;
  FormLabGraph = nullptr;
}

} // namespace tavrin
