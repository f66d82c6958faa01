#pragma once
// "EtherCAT Debug Info": the EtherCAT module's internal counters, read once
// on Read or every 250 ms while On Line is ticked. Not modal; made once and
// shown again on each Debug.

#include "service/eth_debug.h"

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace tavrin {

class TLed;

class TETH_DEBUG : public QDialog {
  Q_OBJECT
public:
  explicit TETH_DEBUG(QWidget *parent = nullptr);

  // CAN Register Monitor.
  QLineEdit *REC, *TEC, *EWRNLVL, *LETD, *LEINC, *CFC, *CFMOD, *LEC, *RECEIVEDFrames, *Frame_SEC,
      *DIFFERENCE_TxRx;
  TLed *LedCFCOV, *LedTXOK, *LedRXOK, *LedALERT, *LedEWRN, *LedBOFF;
  // ETHERCAT Register Monitor.
  QLineEdit *N_ETH_STATUS, *N_ETH_ALSTATUSCODE, *FRAME_ERROR_P0, *FRAME_ERROR_P1, *RX_ERROR_P0,
      *RX_ERROR_P1, *LOST_LINK_P0, *LOST_LINK_P1, *FOR_RX_ERROR_P0, *FOR_RX_ERROR_P1, *PDI_ERROR,
      *PU_ERROR;
  TLed *ETH_STATUS;
  QPushButton *BitBtn4; // "Read"
  QPushButton *BitBtn1; // "Clear Error"
  QCheckBox *CheckBox1; // " On Line"
  TLed *Led_ONLINE;
  QLabel *Label15, *Label16; // double-click resets the counter beside them
  QTimer *Timer1;

  void Refresh_form();
  void Read();
  void CheckBox1Click();
  void Timer1Timer();
  void Clear();
  void Reset_Frames();
  void Reset_Counter();

  // Seams for tests: the boxes and the pauses.
  std::function<void(const QString &text)> MessageHook;
  std::function<void(int ms)> WaitHook;

protected:
  void showEvent(QShowEvent *e) override;
  void closeEvent(QCloseEvent *e) override;

private:
  // Shows what was read; false when a read failed.
  bool Show(const EthDebugValues &v);
  void ClearCanFields();
  // Empties the counter's field and writes `value` to its register, then
  // reads the window again.
  void ResetCounter(QLineEdit *field, int reg, uint32_t value);
  void Message(const QString &text);
  void Wait(int ms);
  CycleTimeMeter meter_;
  QTimer *blink_;
};

extern TETH_DEBUG *ETH_DEBUG;

} // namespace tavrin
