#pragma once
// Every window of the program is one form made once at start-up, main
// window first, and kept for the whole run; dialogs are shown and hidden
// again, never made later. Each has one instance pointer named after its
// class without the leading T. The masked input box is reached through
// TMyInputBox::Instance() (MyInputBox is the function that asks with it).
//
// A new form adds its pointer here and its line in CreateForms() at its
// place in the creation order. The program's 41 forms, in that order
// (instance, class):
//    1 Form1 TForm1 (first, and so the application's main form)
//    2 FormEnumerateComPort TFormEnumerateComPort
//    3 Setup TSetup
//    4 OBJ_LIST TOBJ_LIST
//    5 DrvStatus TDrvStatus
//    6 Lista_Errori TLista_Errori
//    7 Graph_Options TGraph_Options
//    8 DOWNLOAD TDOWNLOAD
//    9 FormSCI TFormSCI
//   10 FormCheckUpd TFormCheckUpd
//   11 FormRemoteSupport TFormRemoteSupport
//   12 AboutBox TAboutBox
//   13 CONFIG_DEVICE TCONFIG_DEVICE
//   14 SCAN_NET TSCAN_NET
//   15 CANFilter TCANFilter
//   16 CAN_HLP TCAN_HLP
//   17 SDO TSDO
//   18 NMT TNMT
//   19 Connection TConnection
//   20 FormBiSSCfg TFormBiSSCfg
//   21 Drive_IO_Cfg TDrive_IO_Cfg
//   22 FormSplash TFormSplash
//   23 FormExport TFormExport
//   24 FormUpd TFormUpd
//   25 FormMsg TFormMsg
//   26 FormDrvSel TFormDrvSel
//   27 Diag TDiag
//   28 FormMotorWizard TFormMotorWizard
//   29 FormAdvFdb TFormAdvFdb
//   30 FormFdbGain TFormFdbGain
//   31 FormPLCUpd TFormPLCUpd
//   32 GraphSig_Options TGraphSig_Options
//   33 GraphBLDC_Options TGraphBLDC_Options
//   34 MyInputBox TMyInputBox
//   35 BLDC_Check TBLDC_Check
//   36 ETH_DEBUG TETH_DEBUG
//   37 FormLabelling TFormLabelling
//   38 OUT_POL1 TOUT_POL1
//   39 Buffer_Label TBuffer_Label
//   40 ADV_OPTS TADV_OPTS
//   41 FormLabGraph TFormLabGraph

namespace tavrin {

class TAboutBox;
class TCANFilter;
class TCAN_HLP;
class TNMT;
class TOBJ_LIST;
class TSDO;
class TCONFIG_DEVICE;
class TConnection;
class TDOWNLOAD;
class TETH_DEBUG;
class TDrive_IO_Cfg;
class TDiag;
class TDrvStatus;
class TFormAdvFdb;
class TLista_Errori;
class TFormBiSSCfg;
class TFormFdbGain;
class TFormPLCUpd;
class TFormCheckUpd;
class TFormUpd;
class TFormRemoteSupport;
class TGraph_Options;
class TGraphSig_Options;
class TGraphBLDC_Options;
class TFormExport;
class TForm1;
class TFormEnumerateComPort;
class TFormMsg;
class TFormSCI;
class TFormSplash;
class TMyInputBox;
class TSetup;
class TFormLabelling;
class TFormLabGraph;

extern TForm1 *Form1;
extern TFormEnumerateComPort *FormEnumerateComPort; // link/ui/enumerate_com_port_form.cpp
extern TSetup *Setup;                               // link/ui/setup_form.cpp
extern TOBJ_LIST *OBJ_LIST;                          // app/ui/obj_list_form.cpp
extern TFormSCI *FormSCI;                           // link/ui/setup_form.cpp
extern TAboutBox *AboutBox;
extern TCONFIG_DEVICE *CONFIG_DEVICE; // link/ui/config_device_form.cpp
extern TCANFilter *CANFilter; // service/ui/can_filter_form.cpp
extern TCAN_HLP *CAN_HLP;     // service/ui/can_filter_form.cpp
extern TSDO *SDO;             // service/ui/sdo_nmt_forms.cpp
extern TNMT *NMT;             // service/ui/sdo_nmt_forms.cpp
extern TConnection *Connection;
extern TDrvStatus *DrvStatus; // defined with the window (control/ui/drv_status.cpp)
extern TLista_Errori *Lista_Errori; // control/ui/error_history_form.h
extern TDiag *Diag;                 // control/ui/diag_form.h
extern TFormSplash *FormSplash;
extern TFormMsg *FormMsg;
extern TFormBiSSCfg *FormBiSSCfg;   // app/ui/feedback_dialogs.h
extern TDrive_IO_Cfg *Drive_IO_Cfg; // app/ui/drive_io_cfg.h
extern TFormAdvFdb *FormAdvFdb;     // app/ui/feedback_dialogs.h
extern TFormFdbGain *FormFdbGain;   // app/ui/feedback_dialogs.h
extern TFormPLCUpd *FormPLCUpd;     // service/ui/plc_upd_form.h
extern TDOWNLOAD *DOWNLOAD; // service/ui/download_form.cpp
extern TETH_DEBUG *ETH_DEBUG; // service/ui/eth_debug_form.cpp
extern TFormCheckUpd *FormCheckUpd; // service/ui/update_forms.h
extern TFormUpd *FormUpd;           // service/ui/update_forms.h
extern TFormRemoteSupport *FormRemoteSupport; // service/ui/update_forms.h
extern TGraph_Options *Graph_Options;         // control/ui/graph_options.h
extern TFormExport *FormExport;               // control/ui/graph_options.h
extern TGraphSig_Options *GraphSig_Options;   // control/ui/graph_options.h
extern TGraphBLDC_Options *GraphBLDC_Options; // control/ui/graph_options.h
extern TFormLabelling *FormLabelling; // labelling/ui/form_labelling.h (with its dialogs)
extern TFormLabGraph *FormLabGraph;   // labelling/ui/lab_graph.h

// The communication setup's Find (TSetup::OnFind): the network scan dialog,
// SCAN_NET or, before it is made, one of its own.
void ShowScanOnFind(TSetup &setup);

// Makes every form, in the program's creation order. Form constructors may
// read Config (loaded before) but never talk to the drive.
void CreateForms();
// Makes the labelling panel and its graph when they are first needed.
void MakeLabellingForms();
// Deletes the forms, the last made first; the pointers read nullptr after.
void DestroyForms();

} // namespace tavrin
