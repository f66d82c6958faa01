#pragma once
// The main window: its frame, menus, panels, page controls, status bar and
// timers, the start-up sequence run when it is first shown, the clock, the
// menu openers and the orderly exit.
//
// The window is shared by many features. Each builds its own controls into
// the pages and group boxes made here and keeps its handlers, as members of
// TForm1 declared below, in a file of its own (main_form_<feature>.cpp).
// The frame itself lives in:
//   main_form.cpp         constructor, FormShow, exit, clock, openers,
//                         language, theme and option menu handlers
//   main_form_layout.cpp  the Build* functions that make the controls
//   main_form_connect.cpp how the connection kind shows (the connect
//                         workflow joins there)
//   main_form_pending.cpp stand-ins for the steps of features not yet
//                         built; each feature takes its function out of
//                         that file when it lands.

#include <QMainWindow>
#include <QPixmap>
#include <QMessageBox>
#include <QStatusBar>
#include <QStringList>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "app/filling_controls.h"
#include "app/motor_pages.h" // Motor and working-settings pages
#include "app/gear_io_pages.h" // Gear & impact and I/O pages
#include "app/feedback_pages.h" // Feedback page and encoder tools
#include "common/model_adaptation.h" // Drive model and window adaptation
#include "app/ds402_pages.h" // DS402, DS301 and PROFIdrive pages
#include "control/scope_nav.h" // the oscilloscope's window and scales

class QAction;
class QComboBox;
class QDialog; // the feedback page's modal forms
class QFileDialog; // parameter files
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QSplitter;
class QSpinBox;  // connecting to a drive
class QAbstractSpinBox; // the gains page's up-downs
class QCheckBox; // connecting to a drive
class QProgressBar; // parameter transfer
class QTabWidget;
class QTableWidget; // motor and working-settings pages
class QTableView;   // the CAN monitor grids
class QTimer;
class QRadioButton; // the poll's speed unit
class QUrl;
class QCustomPlot; // the signal charts (main_form_signal_chart.cpp)

namespace tavrin {

class TLed;
class ScopeChart;     // the oscilloscope (app/ui/scope_chart.h)
class ScopeEngine;    // control/scope_engine.h
class BackgroundSignalCapture; // control/signal_capture.h
class ScopeDrain;
class TuningRecorder; // control/tuning_file.h
class TuningOutput;
class CanTraceModel;   // CAN monitor (service/ui/can_monitor_models.h)
class CanSummaryModel;
class TFormDrvSel;      // the commissioning wizards (main_form_wizards.cpp)
class TFormMotorWizard;
class TBLDC_Check;
struct DirectSteps; // direct commands (control/direct_commands.h)
class TDrvStatus;   // the drive status window (control/ui/drv_status.h)
class ModulePages;  // communication-module pages (service/ui/module_pages.h)
class FieldbusPages; // ProfiNET and Powerlink pages (service/ui/fieldbus_pages.h)

// The maker's logo of the main window (Image2): on a plate of its own, or
// with a transparent background.
QPixmap MainWindowLogo(bool transparent);

// FillingControls (app/filling_controls.h): non-zero while a fill routine
// moves cached values into controls; change and click handlers return at
// once while it is set. GUI thread.

// The status bar with its numbered panels: 0 date, 1 time, 2 "ONLINE" or
// "OFFLINE", 3 the link counters, 4 the drive's emergency.
class TStatusBar : public QStatusBar {
  Q_OBJECT
public:
  static constexpr int kPanelCount = 5;
  explicit TStatusBar(QWidget *parent = nullptr);
  QLabel *Panel(int i) const { return panels_.at(static_cast<size_t>(i)); }
  QString PanelText(int i) const;
  void SetPanelText(int i, const QString &text);

signals:
  void DoubleClicked();

protected:
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  std::array<QLabel *, kPanelCount> panels_{};
};

class TForm1 : public QMainWindow {
  Q_OBJECT
public:
  explicit TForm1(QWidget *parent = nullptr);
  ~TForm1() override;

  // ---- Start-up, clock and exit (main_form.cpp) ----------------------------
  // The window comes to life: runs once, when the window is first shown.
  void FormShow();
  bool FormShown() const { return formShown_; }
  // Saves the settings, closes the communication and its log, and ends the
  // program. Sends nothing to the drive. Runs once.
  void Exit1Click();
  bool Exiting() const { return exiting_; }
  // True while a close waits for a running long operation to end.
  bool ClosePending() const { return closePending_; }
  // Clock: date and time into status panels 0 and 1.
  void Timer2Timer();

  // ---- Openers ------------------------------------------------------------
  void About1Click();
  void CheckUpdate1Click();
  void RemoteSupport1Click();
  void ButtonDiagClick();
  void MotWizButtonClick();
  void Content1Click();
  // The manual: Help/<file> in the program's folder.
  QString ManualFilePath() const;

  // ---- Language, theme and options ---------------------------------------
  // Replaces the language-dependent captions from the current language.
  void ApplyLanguage();
  void English1Click();
  void Chinese1Click();
  void Korean1Click();
  void Dark1Click();
  void Light1Click();
  void Classic1Click();
  void CheckParametersValues1Click();
  void WarningonUnavailableObjects1Click();
  void DisablePopuponDriveEmergency1Click();
  void StoreParametersonWrite1Click();
  void RefreshWatchData1Click();
  // Ticks the theme, language and option items from Config.
  void TickThemeMenu();
  void TickLanguageMenu();
  void TickOptionMenu();

  // ---- Connection kind (main_form_connect.cpp) -----------------------------
  void ShowConnectionKind();

  // ---- Connecting to a drive (main_form_connect*.cpp) -----------------------
  // Makes the controls of GroupBox6 and connects them; installs the window's
  // CheckConnected. Run by the constructor.
  void BuildDriveInfo();
  // Connects when no drive is connected, otherwise disconnects
  // (SetDisconnectedState, ClearDriveInfo; no drive traffic). Also called by
  // the firmware download to drop and re-establish the connection. A connect
  // asked for while one runs is ignored.
  void ButtonConnectClick();
  bool ConnectRunning() const { return connectRunning_; }
  // The offline state: Connected 0, the link closed (its log stays open), the
  // setup controls enabled again. Timer1 keeps running.
  void SetDisconnectedState();
  // The identity fields to "----".
  void ClearDriveInfo();
  // "Connect" or, while connected, "Disconnect" on ButtonConnect, in the
  // current language.
  void ShowConnectButtonCaption();
  void ShowCanApiUsed();
  void ButtonChangeCommClick();
  void BUTTON_CONFClick();
  // The node id up-down: Config.NodeId and ActiveNodeId, settings saved.
  void DrvNodeIdValueChangingEx(int newValue);
  // Zeroes the link counters and response times.
  void StatusBar1DblClick();
  void APPL_UPDATEClick();
  // The poll's lost-link step: offline, "Connection with drive lost!",
  // fields cleared.
  void DriveLinkLost();
  // Stand-ins for steps of features still to come
  // (main_form_connect_pending.cpp).
  void ButtonReadClick();          // read all parameters
  void ShowDrvStatusWindow();      // the drive status window (main_form_drv_status.cpp)
  // Ties the drive status window to this window: the "Drive Status" button
  // opens it, the poll refreshes its lamps while it is visible, its "Alarm
  // Reset" goes through the CiA 402 panel and its boxes are this window's.
  void AttachDrvStatus(TDrvStatus *status);
  void ShowSetupDialog();          // the communication setup, modal
  void ShowConfigDeviceDialog();   // the drive communication settings, modal
  void ShowPlcUpdateDialog();      // the user-application update, modal
  void StopAcquisition();          // the oscilloscope's acquisition
  void CloseSdoNmtDialogs();       // the SDO and NMT dialogs
  void SetWiringCheckErrorButton(bool enabled); // the wiring check's Control_Error
  // Components of GroupBox6.
  QLabel *Label10 = nullptr; // "Drive Type:"
  QLineEdit *DRIVE_TYPE = nullptr;
  QLabel *Label13 = nullptr; // "Serial Number:"
  QLineEdit *SNUM = nullptr;
  QLabel *Label1 = nullptr; // "Firmware Version:"
  QLineEdit *FW_VER = nullptr;
  QLabel *LabelFwCustVer = nullptr;
  QLineEdit *FW_CUST_VER = nullptr;
  QLabel *Label5 = nullptr; // "Firmware Checksum:"
  QLineEdit *FW_CKS = nullptr;
  QLabel *Label6 = nullptr; // "Boot Version:"
  QLineEdit *BOOT_VER = nullptr;
  QLabel *Label9 = nullptr; // "Drive Status:"
  QLineEdit *DRV_STATUS = nullptr;
  QLabel *Label16 = nullptr; // "Configuration Code:"
  QLineEdit *CONF_CODE = nullptr;
  QLabel *Label7 = nullptr; // "Drive Temperature:"
  QLineEdit *DRV_TEMP = nullptr;
  QLabel *Label12 = nullptr; // "Drive Voltage:"
  QLineEdit *DRV_VOLTS = nullptr;
  QLabel *Label280 = nullptr; // "Appl. Comment:"
  QLineEdit *ATO_USER_COMMENT = nullptr;
  QPushButton *ButtonConnect = nullptr;
  QPushButton *ButtonChangeComm = nullptr;
  QPushButton *BUTTON_CONF = nullptr;
  QPushButton *BitBtn15 = nullptr; // drive status window
  QPushButton *BitBtn16 = nullptr; // error history
  QPushButton *BitBtn17 = nullptr; // firmware update
  QPushButton *BitBtn19 = nullptr; // reset
  QPushButton *APPL_UPDATE = nullptr;
  QLabel *Label70 = nullptr; // "Drive Id:"
  QSpinBox *DrvNodeIdValue = nullptr; // 1-127
  QLineEdit *Edit2 = nullptr;         // DrvNodeIdValue's edit
  QCheckBox *CheckHiSpeed = nullptr;
  QLabel *CANApiUsed = nullptr;
  QLabel *Label44 = nullptr, *Label45 = nullptr, *Label46 = nullptr, *Label47 = nullptr;
  QLabel *Label49 = nullptr, *Label50 = nullptr;
  QLabel *CAN_ERRORS = nullptr, *CAN_LOAD = nullptr;
  TLed *CAN_WARN = nullptr, *CAN_BOFF = nullptr, *CAN_TXPND = nullptr, *CAN_OVR = nullptr;

private:
  bool ConnectToDrive();
  bool connectRunning_ = false;

public:
  // ---- End of connecting to a drive ----------------------------------------

  // ---- Drive model and window adaptation (main_form_model.cpp) -------------
  // Fills DriveModel from the model table, adds the DriveBus label and
  // connects the model choice. Run by the constructor.
  void BuildDriveModelChoice();
  // Rebuilds DriveConfig with the configurations of the selected model and
  // selects the first.
  void FillDriveConfigList();
  // Config.ConfigCode := the drive's configuration code (DriveConfigCode
  // unless given); selects its DriveConfig item, the first when none shows it.
  void SelectDriveConfigFromDrive();
  void SelectDriveConfigFromDrive(int32_t driveConfigCode);
  // The user's picks (the combos' activated signals, the Select button).
  void DriveModelChange();
  void DriveConfigChange();
  void DriveSelectClick();
  // The connect's model detection: reads the drive's identity (product code)
  // and chooses model and configuration from it and from `drive` (the motor
  // letter and type, configuration code, drive code, hardware version and
  // user-application-only flag read at connect). True when no model could
  // be chosen (nothing changed).
  bool DetectDriveModel(const DriveIdentityValues &drive);
  // The same once the identity is known (drive.ProductCode filled in).
  bool ChooseDriveModel(const DriveIdentityValues &drive);
  // The whole adaptation to the selected model and Config.ConfigCode: the
  // capability flags, ModelUnits, and the pages, controls, lamps and
  // switches shown. Emits DriveModelApplied at the end.
  void ApplyDriveModel();
  // Unit texts into the labels and grid keys; the speed unit buttons' clicks.
  void UpdateUnitLabels();
  void SPEED_MU_HZClick();
  void SPEED_MU_RPMClick();
  // The I/O tab for the selected model.
  void UpdateIOLayout();
  void UpdateSwitchesLayout(int dipType, int rotaryCount, bool reversed);
  // Applies a plan to the controls of this window found by name.
  void ApplyViewPlan(const ModelViewPlan &plan);
  // The plan last applied by ApplyDriveModel (units and grid keys kept up
  // to date by UpdateUnitLabels): the pages built later read their part
  // (MOT_Grid row 1, unit factors) from it on DriveModelApplied.
  ModelViewPlan ModelPlan;
  // What the connected drive reported (motor letter, type, drive code).
  DriveFacts ModelDrive;
  // When set, DriveSelectClick calls it in place of the model selection
  // dialog: true on OK, with the model name picked.
  std::function<bool(QString *name)> DriveSelectDialogHook;
  QLabel *DriveBus = nullptr;
signals:
  void DriveModelApplied();

public:
  // ---- End of drive model and window adaptation --------------------------

  // ---- Parameter transfer (main_form_transfer.cpp) -------------------------
  // The parameter popup commands (PopupMenu3 on GroupBox1), the Store/Restore
  // page, the "Send Variables" box and the status bar's progress bar; connects
  // ButtonRead and ButtonWrite. Run by the constructor. ButtonReadClick is
  // declared with the connect steps above.
  void BuildParameterTransfer();
  void ButtonWriteClick();
  void DefaultValue1Click();
  void BitBtn20Click(); // "Store in NVRAM"
  void BitBtn21Click(); // "Restore Defaults"
  void CheckSendUserVarsClick();
  QAction *ReadParameters1 = nullptr;
  QAction *WriteParameters1 = nullptr;
  QAction *LoadParameters1 = nullptr; // clicks ButtonLoad
  QAction *SaveParameters1 = nullptr; // clicks ButtonSave
  QAction *DefaultValue1 = nullptr;
  QPushButton *BitBtn20 = nullptr;
  QPushButton *BitBtn21 = nullptr;
  QLabel *Label77 = nullptr; // what BitBtn20 does
  QLabel *Label76 = nullptr; // what BitBtn21 does
  // On TabVarAlias; the Variables page puts it into its layout.
  QCheckBox *CheckSendUserVars = nullptr;
  // Shown in StatusBar1 while a Read or Write runs.
  QProgressBar *TransferProgress = nullptr;
  // Beside TransferProgress: stops the running Read or Write.
  QPushButton *TransferCancel = nullptr;
  // ---- End of parameter transfer -------------------------------------------

  // ---- Motor and working-settings pages (main_form_motor.cpp) --------------
  // Builds the controls of TabSheet1, TabCKDIRWS and TabSheet6, and the steps
  // label LabelDS402Factors in GroupBox2; connects their handlers. Run by the
  // constructor.
  void BuildMotorPages();
  // Fill and read routines (cached values <-> controls; nothing is sent).
  void ShowWorkingSettings();
  void ReadWorkingSettings();
  void ShowMotorOptions();
  void ReadMotorOptions();
  void ShowMotorGrid(); // and ShowStepsFactors unless Ds402Mode
  void ReadMotorGrid();
  // LabelDS402Factors, VelUnitsPerRpm and PosUnitsPerTurn from the cache.
  void ShowStepsFactors();
  // The user's clicks: feedback and stall detection exclude each other.
  void WS_MFCClick();
  void MOT_FDB_ENClick();
  void MOT_MSD_ENClick(); // also MOT_RL_DET
  void WSE_BIT13Click();
  // What the controls hold now.
  WorkingSettingsState WorkingSettingsView() const;
  MotorOptionsState MotorOptionsView() const;
  MotorGridState MotorGridView() const;
  // TabSheet1: one box per WorkingSettingsBoxes entry (by WsBox index).
  std::array<QCheckBox *, kWorkingSettingsBoxCount> WorkingSettingsChecks{};
  QCheckBox *WS_MFC = nullptr;
  QCheckBox *WSE_BIT13 = nullptr;
  QCheckBox *WSA_B4 = nullptr; // "FOC", shown by the model adaptation
  QLabel *Label307 = nullptr;  // "Motor PWM Duty Cycle Max"
  QComboBox *WSA_B0B1 = nullptr;
  // TabCKDIRWS: one box per MotorOptionsBoxes entry (by MoBox index).
  std::array<QCheckBox *, kMotorOptionsBoxCount> MotorOptionsChecks{};
  QCheckBox *MOT_FDB_EN = nullptr;
  QCheckBox *MOT_MSD_EN = nullptr;
  QCheckBox *MOT_RL_DET = nullptr;
  QLabel *LabelModality = nullptr; // "Modality:"
  QComboBox *COUNTER_CONFIG1 = nullptr;
  // TabSheet6: title row "Parameter" / "Value" as the header, data rows 1-28
  // at table rows 0-27; column 0 the key, column 1 the value.
  QTableWidget *MOT_Grid = nullptr;
  QLabel *LabelDS402Factors = nullptr;

private:
  void ApplyMotorPagesModel(); // on DriveModelApplied
  void SetFeedbackTabVisible(bool visible);
  void SetMotorGridRow1();
  void ShowWorkingSettingsState(const WorkingSettingsState &s);
  void ShowMotorOptionsState(const MotorOptionsState &s);
  void ApplyExclusion(ExclusionSource source);
  // The value texts the last fill put into MOT_Grid.
  std::array<std::string, kMotorGridRows> motorGridFilled_;

public:
  // ---- End of motor and working-settings pages -----------------------------

  // ---- The 500 ms poll and the live values (main_form_poll.cpp) -----------
  // Makes the live-value fields of GroupBox2, the speed unit choice and the
  // alarm lamp, and connects Timer1. Run by the constructor.
  void BuildPollFields();
  // One tick of the poll (control/poll.h).
  void Timer1Timer();
  // Ticks DISABLE_CKDIR (DISABLE_RXPDO) and enables ButtonMove, ButtonStop,
  // ButtonJogFw and ButtonJogBw, or the reverse; each control is changed only
  // when its state differs.
  void UpdateMoveEnableByCkDir(bool enable);
  void UpdateMoveEnableByRxPdo(bool enable);
  // The live pages' refreshers, run by the poll while their tab is in front;
  // each returns true on a failed read (the link is then lost). Unset: no
  // failure.
  std::function<bool()> RefreshIOPanelHook;
  std::function<bool()> RefreshFeedbackStatusHook;
  std::function<bool(int page)> RefreshDS402PageHook;  // PageControlDS402's front index
  std::function<bool(int page)> RefreshPDrivePageHook; // PageControlPDrive's front index
  // The drive status window: shown, and its lamps from the status words.
  std::function<bool()> DrvStatusVisibleHook;
  std::function<void()> UpdateDrvStatusLedsHook;
  QWidget *PollValues = nullptr; // the live-value area of GroupBox2
  QLabel *Label21 = nullptr, *Label22 = nullptr, *Label20 = nullptr; // velocity, position, current
  QLineEdit *CURRVEL = nullptr, *CURRPOS = nullptr, *CURRCUR = nullptr;
  QLabel *Label17 = nullptr, *Label18 = nullptr, *Label19 = nullptr; // min, max, profile velocity
  QLineEdit *MINVEL = nullptr, *MAXVEL = nullptr, *PROFVEL = nullptr;
  QLabel *Label23 = nullptr, *Label24 = nullptr; // acceleration, deceleration
  QLineEdit *ACC = nullptr, *DEC = nullptr;
  QLabel *Label65 = nullptr, *Label67 = nullptr; // auto min, auto max
  QLineEdit *AUTOMIN = nullptr, *AUTOMAX = nullptr;
  QCheckBox *DISABLE_CKDIR = nullptr;
  QCheckBox *DISABLE_RXPDO = nullptr;
  QLabel *SPEED_MU = nullptr; // "Speed Measure Unit:"
  QRadioButton *SPEED_MU_HZ = nullptr, *SPEED_MU_RPM = nullptr;
  QLabel *LabelAlarm = nullptr;
  TLed *DRV_REG_ALARM = nullptr;
  // ---- End of the poll -------------------------------------------------------

  // ---- Direct commands, manual move, jog and value edits
  //      (main_form_direct.cpp, control/direct_commands.h) --------------------
  // Makes the command controls of GroupBox2 (above the live fields) and
  // connects them and the value fields' double-clicks. Run by the constructor.
  void BuildDirectCommands();
  void ButtonMoveClick();
  void ButtonStopClick();
  // Press and release of Jog+ / Jog-: a release stops at once and cancels a
  // press still being prepared.
  void ButtonJogFwMouseDown();
  void ButtonJogBwMouseDown();
  void ButtonJogMouseUp();
  void ShowJogsClick();
  void BitBtn19Click(); // "Reset"
  // The preparation of a manual move (true: the move must not go on).
  bool StopPLCForManualMove(bool silent);
  bool EnableManualMove(bool silent);
  // Double-click edits of the motion values and gains.
  void EditMotionValue(QLineEdit *field, int row);
  void EditFeedbackGain(QLineEdit *field, int row);
  void StepFeedbackGain(QLineEdit *field, int row, int32_t step);
  void WriteGainValue(QLineEdit *field, int row, int32_t word);
  void EditGainStep(int index);
  // The steps of the gains (GainStepTable), editable at run time.
  std::array<int32_t, 8> GainSteps{};
  // When set, the value edits call it in place of the input box: the answer,
  // ok false for Cancel.
  std::function<QString(const QString &caption, const QString &prompt,
                        const QString &defaultText, bool &ok)>
      ValueInputHook;
  // When set, the pauses of the commands call it in place of their wait
  // (which keeps the window alive); tests.
  std::function<void(int ms)> DirectPauseHook;
  QWidget *DirectButtons = nullptr; // the command area of GroupBox2
  QPushButton *ButtonMove = nullptr, *ButtonStop = nullptr;
  QPushButton *ButtonJogFw = nullptr, *ButtonJogBw = nullptr;
  QCheckBox *ShowJogs = nullptr;
  QComboBox *Mov_Par0 = nullptr, *Stop_Par0 = nullptr;
  QLineEdit *Mov_Par1 = nullptr, *Stop_Par1 = nullptr;
  QLabel *Label14 = nullptr, *Label15 = nullptr;   // movement, stop type
  QLabel *Label297 = nullptr, *Label298 = nullptr; // their units
  // The "Gains" page of the scope tab (main_form_gains.cpp): the speed-loop
  // gains, each with its double-click edit, up-down and step button. Makes
  // the scope tab's feedback box around it. Run by the constructor.
  void BuildGainsPage();
  // The cached gains into their fields, the steps onto their buttons.
  void ShowGainsPage();
  // An up-down of the gain with GainStepTable index `index`; up is +1,
  // down -1. Refused (nothing sent) when not connected.
  void GainUpDownChanging(int index, int direction);
  void ButtonFdbSchClick(); // "Feedback Schematic"
  void ShowFdbGainWindow(); // the feedback gain schematic window
  QGroupBox *GroupBoxFdb = nullptr;      // "Feedback " on TabScope
  QTabWidget *PageControlFdb = nullptr;  // its pages
  QWidget *TabSheet9 = nullptr;          // "Gains"
  QWidget *TabSheet23 = nullptr;         // "Parameters"
  QPushButton *ButtonFdbSch = nullptr;
  // Indexed like GainStepTable; the Kt row (2) has no controls.
  std::array<QLineEdit *, 8> GainFields{};      // FDB_KI, FDB_KP, -, FDB_KV, ...
  std::array<QAbstractSpinBox *, 8> GainUpDowns{}; // UpDown1, UpDown2, -, UpDown4..8
  std::array<QPushButton *, 8> GainStepButtons{};  // BitBtn3, BitBtn4, -, BitBtn10..14

private:
  struct DirectCommandsState;
  std::shared_ptr<DirectCommandsState> direct_;
  void DirectPause(int ms);
  DirectSteps WindowDirectSteps();

public:
  // ---- End of direct commands ------------------------------------------------

  // ---- Drive status window (main_form_drv_status.cpp) ----------------------
  // "Drive Status" (BitBtn15): shows the window and refreshes its lamps.
  void BitBtn15Click();
  // ---- End of drive status window -------------------------------------------

  // ---- DS402, DS301 and PROFIdrive pages (main_form_ds402_params.cpp) -------
  // The DS402 parameter tabs 2-9 and the Settings tab, the option-code write
  // buttons, the DS301 grid, the PROFIdrive page; connects their handlers
  // and sets the DS402 and PROFIdrive refresher hooks. Run by the
  // constructor after BuildDs402Panel and BuildMotorPages.
  void BuildDs402ParamPages();
  void ShowDS402Page();
  void ReadDS402Page();
  void ReadDS402OptionCodes();
  void ReadDS402WorkingSettings();
  void ReadDS402Homing();
  void ReadDS402Position();
  void ReadDS402Velocity();
  void ReadDS402TorqueWindow();
  void ReadDS402VlMode();
  void ReadDS402Interpolation();
  void ReadDS402Factors();
  void ReadDS402TouchProbe();
  void ReadDS402Group(Ds402Group group);
  void ShowDS402Factors(); // LabelDS402Factors, VelUnitsPerRpm, PosUnitsPerTurn
  void ShowDS301Grid();
  void ReadDS301Grid();
  void ShowPDrivePage();
  void ReadPDrivePage();
  void ReadPDrivePages();
  Ds402PageState Ds402PageView() const;
  // Writes the rows in order; at the first failure says so: true.
  bool WriteDs402Rows(std::span<const int> rows);
  void SendDs402Group(Ds402Group group);
  void BitBtn29Click();
  void BitBtn31Click();
  void BitBtn32Click();
  void BitBtn34Click();
  void BitBtn37Click();
  void BitBtn39Click();
  void BitBtn43Click();
  void BitBtnWriteSetClick();
  void BitBtn49Click();
  void BitBtn9Click(); // the torque send
  void WriteOptionCode(int combo); // OptionCode
  void ButtonQuickStopOptClick();
  void ButtonSensorSelClick();
  void ButtonFaultReactOpCodeClick();
  void AbortConnectionOpCodeClick();
  void DS402_WS_B0_B1Change(); // every working-settings combo and box
  void DISABLE_RXPDOClick();
  bool RefreshDS402LivePage(int index); // sub-pages 1-9; true on a failed read
  bool RefreshPDrivePage(int index);
  bool ShowPDriveWords();
  void PDrive_SensorDropDown();
  void PDrive_SensorCloseUp();
  void PDrive_SensorChange();
  std::array<QLineEdit *, kDs402FieldCount> Ds402Edits{}; // as Ds402Fields
  std::array<QComboBox *, 5> Ds402WsCombos{};            // DS402_WS_B0_B1 .. B5
  std::array<QCheckBox *, 10> Ds402WsBoxes{};            // DS402_WS_B6 .. B15
  std::array<QPushButton *, kOptionCodeCount> OptionCodeButtons{};
  QLineEdit *DS402_WORKING_SETTINGS = nullptr;
  QPushButton *BitBtnWriteSet = nullptr, *BitBtn49 = nullptr;
  QLabel *ImageTouchProbeFunc = nullptr, *ImageTouchProbeStat = nullptr;
  QTableWidget *DS301_Grid = nullptr;
  QTabWidget *PageControlPDrive = nullptr;
  QWidget *TabSheet35 = nullptr;
  std::array<QLineEdit *, 10> PDriveFactorEditsW{}; // as PDriveFactorEdits
  QLineEdit *PDRIVE_CONTROL_WORD1 = nullptr, *PDRIVE_CONTROL_WORD2 = nullptr,
            *PDRIVE_STATUS_WORD1 = nullptr, *PDRIVE_TELEGRAM_SELECTION = nullptr;
  std::array<TLed *, 16> PdStw1{}, PdStw2{}, PdZsw1{};
  QComboBox *PDrive_Sensor = nullptr;
  int PDriveSensorTag = 0; // 1 while its list is open
  QLabel *LabelPDriveSensor = nullptr, *LabelPDriveSensorFC = nullptr;
  // ---- End of DS402, DS301 and PROFIdrive pages -------------------------------

  // ---- CiA 402 panel (main_form_ds402.cpp) and I/O panel (main_form_io.cpp) --
  // Make PageControlDS402 with the "Control / Status" page around the state
  // boxes, and the I/O tab's analog, counter, switch and encoder fields; set
  // the poll's refresher hooks for the two tabs. Run by the constructor.
  void BuildDs402Panel();
  void BuildIoPanel();
  // The poll's refreshers; true on a failed read.
  bool RefreshDS402Page(int pageIndex); // the front index of PageControlDS402
  bool ReadDS402State(bool full);
  bool RefreshIOPanel();
  void ShowStatusWord();
  void ShowControlWord();
  void ShowModesOfOperation();
  void ShowModeSpecificBits();
  void ControlWordFromBoxes();
  bool WriteControlWord(); // true on failure
  // Runs StateSequence, 200 ms between the steps, as one drive operation.
  void ExecuteStateSequence();
  // Sets the lamp's lit state only when it differs.
  static void SetLedState(bool on, TLed *led);
  void CWB0Click();
  void ButtonStateTrClick();
  void ButtonMOPClick();
  void TransitionArrowClick(int arrow); // CW_TR<arrow>
  void TargetStateClick(int target);    // cia402::Target: CW_RTSON ... CW_QSA
  // The I/O tab's handlers.
  void InputLampDblClick(int bank, int bit);
  void OutputLampDblClick(int bank, int bit);
  void SIMIOClick();
  void AnalogOutDblClick(int channel); // ANOUT0DblClick, ANOUT1DblClick
  // When set, the analog-output edits ask it in place of an input box: true
  // on OK, with the text entered.
  std::function<bool(const QString &caption, const QString &prompt, QString *text)>
      InputQueryHook;
  // Panel state.
  int32_t Ds402ControlWord = 0, Ds402StatusWord = 0;
  int32_t Ds402OpMode = 0, Ds402OpModeDisplay = 0;
  int32_t Ds402StateIndex = -1;
  uint8_t FillingCwBoxes = 0;
  std::array<int32_t, 7> StateSequence{-1, -1, -1, -1, -1, -1, -1};
  // DS 402 tab.
  QTabWidget *PageControlDS402 = nullptr;
  QWidget *TabSheet10 = nullptr; // "Control / Status"
  QWidget *TabSheet4 = nullptr;  // "Settings"
  QGroupBox *GroupBoxCW = nullptr, *GroupBoxSW = nullptr;
  std::array<QCheckBox *, 16> CWB{}, SWB{};
  QLineEdit *DS402_STATE = nullptr, *MOPD = nullptr;
  QComboBox *MOP = nullptr, *StateTrans = nullptr;
  QPushButton *ButtonMOP = nullptr, *ButtonStateTr = nullptr;
  QComboBox *QSOC = nullptr, *SSC = nullptr, *FROC = nullptr, *ACOC = nullptr;
  std::array<QPushButton *, 17> CwTransitionArrows{}; // [n] = CW_TR<n>, others null
  std::array<QPushButton *, 5> CwTargetStates{};      // CW_RTSON, CW_SOND, CW_SO, CW_OE, CW_QSA
  // I/O tab.
  QCheckBox *SIMIO = nullptr;
  QGroupBox *GroupANIN = nullptr, *GroupANOUT = nullptr, *GroupBoxCounters = nullptr;
  QGroupBox *GroupBoxRoto = nullptr, *GroupBoxDips = nullptr, *GroupBoxBiSS = nullptr;
  QLineEdit *AN0 = nullptr, *AN1 = nullptr, *ANKFILTER = nullptr, *AN1KFILTER = nullptr;
  QLineEdit *AN0_TYPE = nullptr, *AN1_TYPE = nullptr, *ANOUT0 = nullptr, *ANOUT1 = nullptr;
  QLineEdit *COUNTER_0 = nullptr, *COUNTER_1 = nullptr, *FREQ_0 = nullptr, *FREQ_1 = nullptr;
  QLineEdit *SW1 = nullptr, *SW2 = nullptr;
  std::array<TLed *, 8> DipLeds1{}; // DIP11 ... DIP18
  std::array<TLed *, 4> DipLeds2{}; // DIP21 ... DIP24
  QCheckBox *WS_BIT10 = nullptr, *WSA_BIT3 = nullptr;
  QLineEdit *ABS_POS_ACT_VALUE = nullptr, *ABS_ENC_POS_ACT_VALUE = nullptr;
  QLineEdit *ABS_ENC_POS_INT_VALUE = nullptr, *ABS_ENC_FREQUENCY = nullptr;
  QLineEdit *ABS_ENC_OFFSET = nullptr, *ABS_ENC_STATUS = nullptr, *ABS_ENC_RXERR = nullptr;
  TLed *ABS_ENC_STATUS_B0 = nullptr, *ABS_ENC_STATUS_B1 = nullptr;
  // ---- End of CiA 402 panel and I/O panel ------------------------------------

  // ---- Gear & impact and I/O pages (main_form_gear_io.cpp) ----------------
  // Builds the controls of TabSheet7 and TabSheet8 and connects them. Run by
  // the constructor.
  void BuildGearIoPages();
  // Fill and read routines (cached values <-> controls; nothing is sent).
  void ShowGearGrid();
  void ReadGearGrid();
  void ShowIOPage(); // ends with IoPolarityToForm
  void ReadIOPage(); // ends with IoPolarityFromForm
  void IoPolarityToForm();
  void IoPolarityFromForm();
  void BitBtn26Click(); // "Polarities"
  void DIFLSChange();   // the user changed an input or level combo
  // What the controls hold now.
  ValueGridState GearGridView() const;
  IoPageState IoPageView() const;
  QTableWidget *EG_Grid = nullptr;
  QTableWidget *IO_Grid = nullptr;
  // DIFLS, DIBLS, DIFS, DITS, DITSTP and their level combos FLSLEV, BLSLEV,
  // FSLEV, TSLEV, TSPLEV.
  std::array<QComboBox *, kInputFunctionCount> InputCombos{};
  std::array<QComboBox *, kInputFunctionCount> LevelCombos{};
  QLineEdit *DIS_VALUE = nullptr;
  QLineEdit *DIL_VALUE = nullptr;
  QPushButton *BitBtn26 = nullptr; // "Polarities"
  QPushButton *BitBtn27 = nullptr; // "Abs Encoder"

private:
  std::vector<std::string> gearGridFilled_, ioGridFilled_;

public:
  // ---- End of gear & impact and I/O pages ----------------------------------

  // ---- Feedback page and encoder tools (main_form_feedback.cpp) ------------
  // Builds TabSheet3, the Parameters page of the scope tab's feedback box,
  // TabFeedback and the encoder tools; sets RefreshFeedbackStatusHook. Run by
  // the constructor.
  void BuildFeedbackPages();
  void RefreshFeedbackPage(); // ends with ShowFeedbackEdits
  void ReadFeedbackGrid();    // ends with ShowFeedbackEdits
  void ShowFeedbackGrid();    // the gain and limit rows only
  void ShowFeedbackEdits();
  // The poll's refresher of TabFeedback; true on a failed read.
  bool RefreshFeedbackStatus();
  void FeedbackSettingsChange(); // any control of FDBSET_VALUE
  void FDB_TYPEChange();
  void ButtonFdbCalibClick();
  void ButtonFdbAdvClick();
  void BitBtn27Click();
  void ABS_ENC_GET_POSClick();
  void ABS_ENC_SET_POSClick();
  void ABS_ENC_RXERRDblClick();
  ValueGridState FeedbackGridView() const;
  FeedbackSettingsState FeedbackSettingsView() const;
  // When set, the calibration code is asked of it in place of the masked
  // box: what the edit holds on OK (empty for an emptied edit), ok false for
  // Cancel.
  std::function<QString(const QString &caption, const QString &prompt, const QString &defaultText,
                        bool &ok)>
      MaskedInputHook;
  // When set, the modal forms of the feedback page (TFormAdvFdb,
  // TFormBiSSCfg) and the polarity dialog are run by it in place of exec().
  std::function<int(QDialog *dialog)> ModalDialogHook;
  int ExecDialog(QDialog *dialog);
  QTableWidget *FDB_Grid = nullptr;
  QGroupBox *FDBSET_VALUE = nullptr;
  QComboBox *FDB_CTRL = nullptr, *FDB_SET_ERR = nullptr, *FDBSET_SENS = nullptr;
  QComboBox *FDB_SET_OPT1 = nullptr, *FDB_SET_OPT2 = nullptr, *FDB_ABS_CALIB = nullptr;
  QCheckBox *FDB_SET_T_SPEED_EN = nullptr;
  QLabel *Label274 = nullptr; // "Feedback Error:"
  QPushButton *ButtonFdbAdv = nullptr;
  QComboBox *FDB_TYPE = nullptr;
  // The Parameters page's edits, in the order of FeedbackParamEdits.
  std::array<QLineEdit *, kFeedbackParamEditCount> FeedbackParamFields{};
  std::array<TLed *, 16> FdbStatusLeds{}; // FDB_STS_B0 ... FDB_STS_B15
  QLineEdit *FDB_CALIB_PHASE = nullptr, *FDB_ACT_POS_ERR = nullptr, *FDB_ACT_VEL_ERR = nullptr;
  QPushButton *ButtonFdbCalib = nullptr;
  QPushButton *ABS_ENC_GET_POS = nullptr, *ABS_ENC_SET_POS = nullptr;
  QLineEdit *ABS_SET_POSITION = nullptr;

private:
  std::vector<std::string> fdbGridFilled_;
  QString lastCalibCode_;          // kept for the run, never shown in the clear
  bool calibWarningAccepted_ = false;

public:
  // ---- End of feedback page and encoder tools ------------------------------

  // ---- CAN monitor page (main_form_can_monitor.cpp) ------------------------
  // Makes the controls of TabCANMon and the grids' popup menus, connects
  // TimerCAN and the recorder's notices; the trace and summary start empty,
  // the capture stopped. Run by the constructor.
  void BuildCanMonitor();
  void TimerCANTimer();
  // Steps 4-7 of a timer tick: counters, lamps, new trace rows, and the
  // summary lines that changed (the summary only while "Overwrite" shows).
  void RefreshCanMonitor();
  int CanMonitorTick() const;
  void ShowCANBusStatistics();
  void ClearCANMessages();
  void StopCANCapture();
  void StartCANCapture();
  void ClearCANCounters();
  void BtnCANSendClick();
  void ButtonSDOClick();
  void ButtonNMTClick();
  void ButtonSYNCClick();
  void ButtonCANStartClick();   // also Start1
  void ButtonCANStopClick();    // also Stop1
  void ButtonCANFilterClick();  // also Filter2
  void ButtonCANClearClick();   // also Filter1
  void ButtonCANClear2Click();  // also Clear2
  void CAN_RXDblClick();
  void CAN_ERRORSDblClick();
  void FirstFrame1Click();
  void LastFrame1Click();
  void NextErrorFrame1Click();
  void SaveMessage1Click();  // trace export
  void SaveMessages1Click(); // summary export
  CanTraceModel *CanTraceGrid() const;
  CanSummaryModel *CanSummaryGrid() const;
  // When set, the exports ask it for the file name in place of the save
  // dialog (empty: cancelled).
  std::function<QString(const QString &title, const QString &filter)> SaveFileHook;
  // Tells whether the labelling graph's acquisition runs (the monitor then
  // leaves the adapter alone).
  std::function<bool()> LabGraphAcquisitionRunning;
  QLineEdit *CANFreeFrame = nullptr;
  QPushButton *BtnCANSend = nullptr;
  QLineEdit *CANopenStatus = nullptr;
  TLed *HB = nullptr;
  QLabel *CAN_RX = nullptr;
  QPushButton *ButtonSDO = nullptr, *ButtonNMT = nullptr, *ButtonSYNC = nullptr;
  QTabWidget *PageControlCAN = nullptr;
  QWidget *TabSheet21 = nullptr, *TabSheet22 = nullptr; // "Scroll", "Overwrite"
  QTableView *MSG_BUFF = nullptr, *MSG_CNTS = nullptr;
  QPushButton *ButtonCANStart = nullptr, *ButtonCANStop = nullptr;
  QPushButton *ButtonCANFilter = nullptr, *ButtonCANClear = nullptr, *ButtonCANClear2 = nullptr;
  QAction *FirstFrame1 = nullptr, *LastFrame1 = nullptr, *NextErrorFrame1 = nullptr;
  QAction *Start1 = nullptr, *Stop1 = nullptr, *Filter2 = nullptr, *Filter1 = nullptr;
  QAction *SaveMessage1 = nullptr, *Clear2 = nullptr, *SaveMessages1 = nullptr;

private:
  struct CanMonitorState;
  std::shared_ptr<CanMonitorState> canMon_;
  bool CanMonitorSuppressed() const;
  void ShowCanHeartbeat();
  int CanTraceSelectedRow() const;
  void SelectCanTraceRow(int row);
  QString AskCanExportFile();
  void WriteCanExport(const QString &path, const std::string &text);

public:
  // ---- Modbus monitor page (main_form_mod_monitor.cpp) ----------------------
  // Makes the controls of TabMODMon. Run by the constructor.
  void BuildModbusMonitor();
  void ButtonMODClick();
  void RadioButton1Click(); // "Read Registers (03)"
  void RadioButton2Click(); // "Write One Register (06)"
  void RadioButton3Click(); // "Write n Registers (16)"
  void RB1Click();
  void RB2Click();
  QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr, *RadioButton3 = nullptr;
  QSpinBox *MOD_ID = nullptr;      // 0-128
  QLineEdit *MOD_NODEID = nullptr; // its edit
  QLineEdit *MOD_IDX = nullptr;
  QGroupBox *GroupBoxMOD = nullptr;
  int ModWordsTag = 2; // GroupBoxMOD's tag: the word count
  QRadioButton *ModRB1 = nullptr, *ModRB2 = nullptr; // RB1, RB2 of GroupBoxMOD
  QLineEdit *MOD_VALUE = nullptr;
  QLineEdit *TX_Data = nullptr, *RX_Data = nullptr;
  QPushButton *ButtonMOD = nullptr;
  // ---- End of CAN and Modbus monitor pages -----------------------------------

  // ---- Watch list (main_form_watch.cpp) -------------------------------------
  // Redraws Lista_Mon from WatchList/WatchCount: each line the object's
  // display text and " = ????" until the poll reads it, in the display
  // style of the current configuration; the column count applied.
  void RefreshWatchList();
  // The hint, popup menu and double-click of Lista_Mon. Run by the
  // constructor.
  void BuildWatchList();
  void Insert1Click();
  void ChangeValue1Click();
  void Delete1Click();
  void DeleteAll1Click();
  void WatchColumn1Click();
  // The direct edit of the selected line's object (also ChangeValue1Click):
  // the drive's value as the default, the typed value written; a refused
  // text or a failed write changes nothing but the line's value, which
  // then shows what the drive holds.
  void Lista_MonDblClick();
  void ApplyWatchColumns();
  // The object list dialog, modal: adds the chosen objects to WatchList.
  void ShowObjectListModal();
  // Columns of Lista_Mon: 0 a single column.
  int WatchColumns = 0;
  QAction *Insert1 = nullptr;
  QAction *ChangeValue1 = nullptr;
  QAction *Delete1 = nullptr;
  QAction *DeleteAll1 = nullptr;
  QAction *WatchColumn1 = nullptr;

  // ---- Update check and remote support (main_form_update.cpp) -------------
  // The silent check at start-up; when a newer version is published and the
  // user wants it, the set-up is downloaded with its progress shown, checked
  // and applied.
  void StartupUpdateCheck();
  // Ends the program normally (settings saved, link and log closed) and
  // starts the verified set-up file.
  void ApplySetup(const QString &path);
  // Hands the settings to the update and remote-support windows.
  void ConnectUpdateWindows();

  // ---- Telemetry and error history (main_form_telemetry.cpp) --------------
  // Connects the error history button; run once the windows exist.
  void ConnectTelemetryWindows();
  void BitBtn16Click(); // the error history, modal

  // ---- User application: update dialog and variable names (main_form_plc.cpp)
  // "Import User Vars": the names of the user variables from an application's
  // source file (OpenAPP), then the grid shows them.
  void ButtonImpVarsClick();
  QFileDialog *OpenAPP = nullptr;

  // ---- User variables and customer pages (main_form_custom.cpp) -----------
  // Builds the Variables tab, TabSheetKZ8 and TabSheetZRN00 and connects
  // Start Exposure, DISABLE_CKDIR and CustomWindow1. Run by the constructor.
  void BuildCustomPages();
  void ShowVarAliasGrid();
  void ReadVarAliasGrid();
  // The focus left the grid and its cell editor: the grid into the cache.
  void GridVarAliasExit();
  void ShowCustomPage1();
  void ReadCustomPage1();
  void ShowCustomPage2();
  void ReadCustomPage2();
  void ZRN00_START_EXPOSUREClick();
  void DISABLE_CKDIRClick();
  void CustomWindow1Click();
  // The labelling panel (not modal) for the variant (Labelling_Variant).
  void ShowLabellingPanel(uint8_t variant);
  QTableWidget *GridVarAlias = nullptr; // data rows 0-255, header "Variable #", "Alias", "Value"
  QPushButton *ButtonImpVars = nullptr;
  QLineEdit *KZ8_USER_RESOLUTION = nullptr, *KZ8_USER_MIN_CURR = nullptr,
            *KZ8_USER_MAX_CURR = nullptr, *KZ8_SPEED_TRESHOLD = nullptr,
            *KZ8_BOOST_CURRENT = nullptr;
  QLineEdit *VRQ07_LOW_SPEED = nullptr, *VRQ07_ACCELERATION = nullptr,
            *VRQ07_DECELERATION = nullptr;
  QCheckBox *KZ8_VAR3_B0 = nullptr, *VRQ07_CLOCK_MOD = nullptr, *VRQ07_POLARITY = nullptr;
  QLineEdit *ZRN00_STATUS = nullptr, *ZRN00_EMISSION_TIME = nullptr,
            *ZRN00_COOLING_TIME = nullptr, *ZRN00_FAST_HEAT_TIME = nullptr,
            *ZRN00_HEAT_TIME = nullptr;
  std::array<QRadioButton *, 3> ZrnKvButtons{}; // ZRN00_60KV, ZRN00_65KV, ZRN00_70KV
  QPushButton *ZRN00_START_EXPOSURE = nullptr;

  // ---- Parameter files, exports and compare (main_form_param_file.cpp) ----
  // Makes the file dialogs and connects the load, save, export and compare
  // commands. Run by the constructor.
  void BuildParamFileCommands();
  void ButtonLoadClick(); // also Open2 and LoadParameters1
  void ButtonSaveClick(); // also Save2 and SaveParameters1
  void extFile1Click();          // Modbus monitor export
  void VarnelCANMonitor1Click(); // CAN monitor export
  void extFile2Click();          // object dump
  void ComparewithFile1Click();
  // A parameter file into the watch list and the object cache; a file that
  // can't be loaded changes neither and says why in a box. Neither clears
  // Lista_Mon nor refreshes the pages (the callers do).
  void LoadParamFile(const QString &path);
  // Writes the parameter file; a box when that fails.
  void SaveParamFile(const QString &path);
  // The exports: true when the file could not be written.
  bool ExportModbusMonitor(const QString &path);
  bool ExportCanMonitor(const QString &path);
  bool ExportObjectsText(const QString &path);
  // Fills FormMsg with the differences (or the error) and says whether it
  // listed any.
  bool CompareParamFile(const QString &path);
  // When set, the file dialogs call it in place of showing `dialog`: the
  // path chosen, empty for Cancel.
  std::function<QString(QFileDialog *dialog)> FileDialogHook;
  // The file dialogs are made when first run (nullptr until then).
  QFileDialog *Open1 = nullptr;     // "Open Configuration File"
  QFileDialog *Save1 = nullptr;     // "Save Configuration File"
  QFileDialog *SaveVNCfg = nullptr; // "Save Varnel Monitor Config File"
  QFileDialog *SaveTXT = nullptr;   // "Export Config to Text File"

private:
  QString RunFileDialog(QFileDialog *dialog, const QString &startDir);

public:
  // ---- End of parameter files ----------------------------------------------

  // ---- Steps of features still to come (main_form_pending.cpp) ------------
  // Every parameter page from the cached values, and back (main_form_pages.cpp).
  void RefreshParameterPages();
  void CollectParameterPages();
  // The rows whose values CollectParameterPages puts into the cache.
  std::vector<int> ParameterPageRows() const;
  // Ends the cell editors open in the item views within `root` (the whole
  // window when null): their text goes into the cell (commit), or is dropped.
  void CloseCellEditors(QWidget *root, bool commit);

  // ---- Oscilloscope: the Scope Monitor tab (main_form_scope.cpp) -----------
  // Makes the chart, its buttons, edits, labels and pop-up menu on TabScope
  // and the acquisition engine; connects TimerScope. Run by the constructor.
  void BuildScopePage();
  // Colours, ranges and axes of the scope chart for Config.Theme, the window
  // and step to their defaults. Run by FormShow.
  void InitScopeCharts();
  // The scope chart's series titles in the current language.
  void ApplyScopeLanguage();
  // Starts the background sampling thread (once; FormShow).
  void StartScopeWorker();
  // Ends a running acquisition (mode word 0 to the drive) and joins the
  // sampling thread. At exit, before the link closes. Idempotent.
  void ShutdownScope();
  void BitBtnStartClick();
  void BitBtnStopClick();
  void TimerScopeTimer();
  // StopAcquisition is declared with the connect steps.
  double ScopeMaxTime() const;
  bool ScopeAcquiring() const; // an acquisition runs (ScopeRunning)
  // Chart navigation and tuning files.
  void SetScopeTimeFrame(int64_t seconds);
  void ApplyScopeAutoScroll();
  void Time_FrameDblClick();
  void STEP_TIMEDblClick();
  void BitTmFPClick();
  void BitTmFMClick();
  void BitBtn5Click(); // beginning
  void BitBtn6Click(); // end
  void BitBtn7Click(); // step back
  void BitBtn8Click(); // step forward
  void BitBtn1Click(); // auto scale
  void BitBtn2Click(); // reset scale
  void BitBtnOptionClick();
  void BitBtnLoadClick();
  void ChartClickLegend(int series, Qt::KeyboardModifiers modifiers);
  void GotoTime1Click();
  void ExportChart1Click();
  void SaveAcq1Click();
  // Loads a tuning data file into the chart (BitBtnLoadClick after its
  // question and dialog); the outcome shown in a box.
  void LoadScopeFile(const QString &path);
  // The chart option dialog for a series of Chart (-1: none preselected)
  // and the export dialog (main_form_pending.cpp until they are built).
  void ShowChartOptions(int series);
  void ShowChartExport();
  // The window and step (ScopeTimeFrame, ScopeTimeStep).
  ScopeWindow ScopeWin;
  // When set, the scope's file dialogs call it in place of the dialog: the
  // chosen name, empty for Cancel (save: the overwrite question answered).
  std::function<QString(bool save, const QString &title, const QString &filter)> ScopeFileHook;
  // When set, the scope's input boxes call it: the answer, ok false for Cancel.
  std::function<QString(const QString &caption, const QString &prompt,
                        const QString &defaultText, bool &ok)>
      ScopeInputHook;
  // When set before the first Start: the memory load source of the drain and
  // the opener of the recording's files (tests inject a full disk).
  std::function<int()> ScopeMemoryLoadHook;
  std::function<std::unique_ptr<TuningOutput>(const std::string &path, std::string *error)>
      ScopeFileOpenerHook;
  ScopeEngine *ScopeEngineInstance() const { return scopeEngine_.get(); }
  ScopeChart *Chart = nullptr;
  QWidget *ScopePanel = nullptr;
  QPushButton *BitBtnStart = nullptr, *BitBtnStop = nullptr;
  QPushButton *BitBtnLoad = nullptr, *BitBtnOption = nullptr;
  QPushButton *BitTmFP = nullptr, *BitTmFM = nullptr;
  QPushButton *BitBtn5 = nullptr, *BitBtn6 = nullptr, *BitBtn7 = nullptr, *BitBtn8 = nullptr;
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
  QCheckBox *AutoScroll = nullptr;
  QLineEdit *End_Time = nullptr, *Time_Frame = nullptr, *STEP_TIME = nullptr;
  QLabel *Label75 = nullptr;  // ring waits (hidden)
  QLabel *Label175 = nullptr; // ring fill (hidden)
  QProgressBar *ScopeLoadProgress = nullptr;
  QAction *GotoTime1 = nullptr, *ExportChart1 = nullptr, *SaveAcq1 = nullptr;

private:
  QString ScopeAskFile(bool save, const QString &title);
  QString ScopeInput(const QString &caption, const QString &prompt, const QString &def,
                     bool &ok);
  bool ScopeNavigationLocked() const; // acquiring with AutoScroll ticked
  void ScopeStopWithMessage(const QString &text, const QString &caption);
  void ScopeShowEndTime();
  std::shared_ptr<ScopeEngine> scopeEngine_;
  std::shared_ptr<ScopeDrain> scopeDrain_;
  std::shared_ptr<TuningRecorder> scopeRecorder_;
  bool scopeWorkerStarted_ = false;
  bool scopeLoading_ = false;
  bool scopeDirty_ = false; // points drained since the last redraw
  bool scopeFileErrorShown_ = false; // the stop already told of a file error
  qint64 scopeLastReplotMs_ = 0;

public:
  // ---- End of the oscilloscope ---------------------------------------------

  // ---- Signal capture: the Signal Monitor and BLDC Hall pages -------------
  // (main_form_signal_chart.cpp) Makes both pages with their charts, buttons
  // and file dialogs. Run by the constructor.
  void BuildSignalPages();
  // Colours of ChartSig and ChartBLDC for Config.Theme, their axes and
  // ranges at their defaults.
  void InitSignalCharts();
  bool CaptureSignalNow(bool readOnly); // the blocking capture into the buffer
  void PlotSignalCapture();
  void PlotBLDCCapture();
  void BitBtnStartSigClick();
  void BitBtnReadSigClick();
  void BitBtnSaveSigClick();
  void BitBtnLoadSigClick();
  void BitBtnOptSigClick();
  void BitBtnResetSigClick();
  void BitBtnStartBLDCClick();
  void BitBtnReadBLDCClick();
  void BitBtnSaveBLDCClick();
  void BitBtnLoadBLDCClick();
  void BitBtnOptBLDCClick();
  void BitBtnResetBLDCClick();
  void BitBtnAutoBLDCClick();
  void ChartBLDCClickLegend(int series, Qt::KeyboardModifiers modifiers);
  // GUI side of a background capture: plots it once done, gives the buttons
  // back when it finished, failed or the acquisition stopped.
  void CheckSignalCapture();
  // Loads a signal monitor file into the signal (bldc false) or BLDC chart
  // after the question and the dialog; a refused file leaves the chart.
  bool LoadSignalFile(const QString &path, bool bldc);
  bool SaveSignalFile(const QString &path, bool bldc);
  // The program state of the capture.
  uint16_t SignalControlWord = 0;
  uint16_t SignalCaptureBuffer[1024] = {};
  int64_t SignalCaptureStartUs = 0; // µs (64-bit: long scope runs)
  bool SignalCaptureOnScope = false;
  // Options of the capture (a test shortens the time-out).
  int SignalCaptureTimeoutMs = 6000;
  QCustomPlot *ChartSig = nullptr, *ChartBLDC = nullptr;
  QGroupBox *GroupBoxSig = nullptr;
  QPushButton *BitBtnStartSig = nullptr, *BitBtnReadSig = nullptr, *BitBtnLoadSig = nullptr,
              *BitBtnSaveSig = nullptr, *BitBtnOptSig = nullptr, *BitBtnResetSig = nullptr;
  QPushButton *BitBtnStartBLDC = nullptr, *BitBtnReadBLDC = nullptr, *BitBtnLoadBLDC = nullptr,
              *BitBtnSaveBLDC = nullptr, *BitBtnOptBLDC = nullptr, *BitBtnResetBLDC = nullptr,
              *BitBtnAutoBLDC = nullptr;
  QFileDialog *SaveSig = nullptr, *OpenSig = nullptr; // made when first run

private:
  bool ScopeRunningNow() const;
  // Hands the capture to the sampling thread (SignalControlWord, from
  // startUs on the scope axis) and waits for it on the timer.
  void StartBackgroundCapture(bool readAgain, int64_t startUs);
  std::shared_ptr<BackgroundSignalCapture> signalCapture_;
  QTimer *signalCaptureTimer_ = nullptr;
  // Offsets 12-27 of the last signal chart file saved or loaded (a BLDC save
  // writes them back as they were).
  int32_t signalFileKept_[4] = {0, 0, 0, 0};

public:
  // ---- End of the signal capture -------------------------------------------

  // ---- Commissioning wizards (main_form_wizards.cpp) ----------------------
  // The drive model selection, the motor wizard and the wiring check, made
  // once by the constructor; DriveSelect, MotWizButton and WiringCheck1 open
  // them.
  void BuildWizards();
  // The motor wizard's context: the drive, the model combo and Config.
  void ShowMotorWizard();
  // The model selection, modal: true on OK with a model picked.
  bool ShowDriveSelectDialog(QString *name);
  // The Help menu's "Wiring Check": the check's opening, then its window.
  void WiringCheck1Click();
  TFormDrvSel *FormDrvSel = nullptr;
  TFormMotorWizard *FormMotorWizard = nullptr;
  TBLDC_Check *BLDC_Check = nullptr;
  // ---- End of the commissioning wizards ------------------------------------

  // ---- Helpers shared by the window's features ----------------------------
  // Shows or hides the tab of a page of ZRN_KV_SELECTION or PageControlTabs.
  static void SetTabVisible(QWidget *page, bool visible);
  static bool IsTabVisible(QWidget *page);
  static void SetTabText(QWidget *page, const QString &text);
  // A message box owned by the main window; returns the button pressed.
  QMessageBox::StandardButton
  MessageBox(const QString &text, const QString &caption, QMessageBox::Icon icon,
             QMessageBox::StandardButtons buttons = QMessageBox::Ok);

  // ---- Seams for tests and for the program entry --------------------------
  // When set, MessageBox calls it in place of a modal box.
  std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                            QMessageBox::Icon icon,
                                            QMessageBox::StandardButtons buttons)>
      MessageBoxHook;
  // When set, Content1Click calls it in place of the desktop's open action.
  std::function<void(const QUrl &)> OpenUrlHook;
  // The program's folder (the manual is looked for below it).
  QString ProgramDir;
  // The command-line arguments after the program name.
  QStringList CommandLine;

  // ---- Builders (main_form_layout.cpp), run by the constructor ------------
  void BuildMenus();
  void BuildPopupMenus();
  void BuildLeftPanel();
  void BuildRightPanel();
  void BuildIoTables();
  void BuildDs402StateEdits();
  void BuildStatusBar();
  void BuildTimers();
  void ConnectShellHandlers();

  // ---- Components ----------------------------------------------------------
  // Main menu.
  QMenuBar *MainMenu1 = nullptr;
  QMenu *File1 = nullptr;
  QAction *Open2 = nullptr;
  QAction *Save2 = nullptr;
  QMenu *Export1 = nullptr;
  QAction *extFile1 = nullptr;
  QAction *VarnelCANMonitor1 = nullptr;
  QAction *extFile2 = nullptr;
  QAction *ComparewithFile1 = nullptr;
  QAction *Exit1 = nullptr;
  QMenu *Option1 = nullptr;
  QMenu *Theme1 = nullptr;
  QAction *Dark1 = nullptr;
  QAction *Light1 = nullptr;
  QAction *Classic1 = nullptr;
  QMenu *Language1 = nullptr;
  QAction *English1 = nullptr;
  QAction *Chinese1 = nullptr;
  QAction *Korean1 = nullptr;
  QAction *CheckParametersValues1 = nullptr;
  QAction *WarningonUnavailableObjects1 = nullptr;
  QAction *DisablePopuponDriveEmergency1 = nullptr;
  QAction *StoreParametersonWrite1 = nullptr;
  QAction *RefreshWatchData1 = nullptr;
  QAction *uningProcedure1 = nullptr;
  QAction *CustomWindow1 = nullptr;
  QMenu *N2 = nullptr;
  QAction *Content1 = nullptr;
  QAction *RemoteSupport1 = nullptr;
  QAction *CheckUpdate1 = nullptr;
  QAction *WiringCheck1 = nullptr;
  QAction *About1 = nullptr;

  // Popup menus: watch list, subsystems 3 and 4, parameter commands.
  QMenu *PopupMenu1 = nullptr;
  QMenu *PopupMenu2 = nullptr;
  QMenu *PopupMenu3 = nullptr;
  QMenu *PopupMenu4 = nullptr;
  QMenu *PopupMenu5 = nullptr;

  // Left: parameter pages, transfer buttons, model choice, watch list.
  QWidget *Panel1 = nullptr;
  QSplitter *Splitter1 = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QTabWidget *ZRN_KV_SELECTION = nullptr;
  QWidget *TabSheet1 = nullptr;
  QWidget *TabCKDIRWS = nullptr;
  QWidget *TabSheet6 = nullptr;
  QWidget *TabSheet3 = nullptr;
  QWidget *TabSheet7 = nullptr;
  QWidget *TabSheet8 = nullptr;
  QWidget *TabSheet2 = nullptr;
  QWidget *TabVarAlias = nullptr;
  QWidget *TabSheetKZ8 = nullptr;
  QWidget *TabSheet5 = nullptr;
  QWidget *TabSheetZRN00 = nullptr;
  QWidget *Panel5 = nullptr;
  QPushButton *ButtonRead = nullptr;
  QPushButton *ButtonWrite = nullptr;
  QPushButton *ButtonLoad = nullptr;
  QPushButton *ButtonSave = nullptr;
  QPushButton *MotWizButton = nullptr;
  QWidget *Panel8 = nullptr;
  QLabel *Label58 = nullptr;
  QComboBox *DriveModel = nullptr;
  QLabel *Label60 = nullptr;
  QComboBox *DriveConfig = nullptr;
  QPushButton *DriveSelect = nullptr;
  QLabel *Image2 = nullptr; // the maker's logo, transparent unless the look is dark
  QGroupBox *GroupBox3 = nullptr;
  QListWidget *Lista_Mon = nullptr;

  // Right: drive info and direct commands above the big page control.
  QWidget *Panel2 = nullptr;
  QWidget *Panel3 = nullptr;
  QGroupBox *GroupBox6 = nullptr;
  QLabel *Label25 = nullptr;
  QLineEdit *INTERFACE_TYPE = nullptr;
  QPushButton *ButtonDiag = nullptr;
  QGroupBox *GroupBox2 = nullptr;
  QWidget *Panel4 = nullptr;
  QTabWidget *PageControlTabs = nullptr;
  QWidget *TabScope = nullptr;
  QWidget *TabSignal = nullptr;
  QWidget *TabIO = nullptr;
  QWidget *TabFeedback = nullptr;
  QWidget *TabDS402 = nullptr;
  QWidget *TabEtherCAT = nullptr;
  QWidget *TabEthernet = nullptr;
  QWidget *TabCANMon = nullptr;
  QWidget *TabBLDCHall = nullptr;
  QWidget *TabProfiNET = nullptr;
  QWidget *TabPowerlink = nullptr;
  QWidget *TabProfiDrive = nullptr;
  QWidget *TabMODMon = nullptr;

  // I/O tab lamps and their labels: entry i of a lamp table and entry i of
  // its label table belong to the same signal.
  QGroupBox *GroupBox9 = nullptr;  // "Digital Inputs"
  QGroupBox *GroupBox10 = nullptr; // "Digital Outputs"
  std::array<TLed *, 12> InputLeds{};
  std::array<QLabel *, 12> InputLabels{};
  std::array<TLed *, 8> Bank1InputLeds{};
  std::array<QLabel *, 8> Bank1InputLabels{};
  std::array<TLed *, 8> OutputLeds{};
  std::array<QLabel *, 8> OutputLabels{};
  std::array<TLed *, 8> Bank1OutputLeds{};
  std::array<QLabel *, 8> Bank1OutputLabels{};
  // The nine state boxes of the CiA 402 diagram, in state order 0-8.
  std::array<QLineEdit *, 9> Ds402StateEdits{};

  // Bottom.
  TStatusBar *StatusBar1 = nullptr;

  // Timers: the 500 ms poll, the clock, the scope drain, the CAN monitor.
  QTimer *Timer1 = nullptr;
  QTimer *Timer2 = nullptr;
  QTimer *TimerScope = nullptr;
  QTimer *TimerCAN = nullptr;

  // ---- Firmware update and the module pages (main_form_firmware.cpp) ------
  // Connects BitBtn17 and fills TabEtherCAT, TabEthernet, TabProfiNET and
  // TabPowerlink. Run by the constructor.
  void BuildFirmwareUpdate();
  void BitBtn17Click();
  ModulePages *ModulePagesView = nullptr;     // the two mirrored module pages
  FieldbusPages *FieldbusPagesView = nullptr; // ProfiNET and Powerlink

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

private:
  // Drive model and window adaptation.
  bool SpeedRpmTicked() const;
  bool SelectedConfigCode(int32_t *code) const;

  void SetThemeFromMenu(int theme);
  void SetLanguageFromMenu(int language);

  bool formShown_ = false;
  bool exiting_ = false;
  bool closePending_ = false;
};

} // namespace tavrin
