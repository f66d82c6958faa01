#pragma once
// The drive status window (DrvStatus): a lamp beside the name of every alarm
// and state bit of the drive, and "Alarm Reset". Made once at start-up and
// kept; closing only hides it, and the lamps keep their states meanwhile.
// While it is visible the poll refreshes it every tick.
//
// The window also owns the three lamp pictures that other lamps of the
// program copy: LED_RED(), LED_GREEN(), LED_GREY().

#include <QMessageBox>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <functional>

#include "control/alarm_reset.h"
#include "control/drv_status_leds.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QTabWidget;

namespace tavrin {

// The lamp pictures (16 x 16). GUI thread, once a QGuiApplication exists.
const QPixmap &LED_RED();
const QPixmap &LED_GREEN();
const QPixmap &LED_GREY();

class TDrvStatus : public QWidget {
  Q_OBJECT
public:
  // A window of its own, not a child of the main window: the main window
  // finds its controls by name, and many of this window's names are the
  // same. Made after the main window (Form1), which then ties its "Drive
  // Status" button (BitBtn15), its poll hooks, its CiA 402 panel and its
  // message boxes to this window (TForm1::AttachDrvStatus).
  explicit TDrvStatus(QWidget *parent = nullptr);
  ~TDrvStatus() override;

  // Sets every lamp from the status words the poll keeps (LastDriverStatus,
  // LastDriveRegister, LastDriveRegisterExt, LastErrorRegister); for the
  // drive codes that have it first reads Error_Register_Custom1 (its lamps
  // grey when the read fails).
  void UpdateDrvStatusLeds();
  // The same from given words (Error_Register_Custom1 included); nothing is
  // read.
  void ShowLamps(const DrvStatusWords &words, int driveCode);

  // Captions, tabs and labels for the connected drive; runs on each show.
  void FormShow();
  // The language texts into the labels of the lamps.
  void ShowDrvStatusCaptions();
  // "Alarm Reset".
  void Button1Click();

  // The lamp of table row i (DrvStatusLamps()) and its label.
  QLabel *Lamp(int i) const { return lamps_.at(static_cast<size_t>(i)); }
  QLabel *LampLabel(int i) const { return labels_.at(static_cast<size_t>(i)); }
  // -1 never set, 0 grey, 1 lit.
  int LampState(int i) const { return states_.at(static_cast<size_t>(i)); }
  // How many times a lamp picture was put in (each state change once).
  int LampRedraws() const { return redraws_; }

  QPushButton *Button1 = nullptr;
  QTabWidget *PageControl1 = nullptr;
  QWidget *TabSheet1 = nullptr;
  QWidget *TabSheet2 = nullptr;
  QWidget *ZRN00_ALLARMS = nullptr;
  QGroupBox *GroupBox1 = nullptr;
  QGroupBox *GroupBox2 = nullptr;
  QGroupBox *GroupBox3 = nullptr;
  QGroupBox *GroupBox4 = nullptr;

  // The CiA 402 steps of "Alarm Reset": the connected drive's, through the
  // main window's CiA 402 panel once it is attached.
  Ds402ResetSteps Ds402Steps;
  // When set, used in place of a modal box of this window's own (the main
  // window's boxes once it is attached).
  std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>
      MessageBoxHook;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void SetLampState(int i, bool lit);
  void Message(const QString &text, const QString &caption);

  std::array<QLabel *, kDrvStatusLampCount> lamps_{};
  std::array<QLabel *, kDrvStatusLampCount> labels_{};
  std::array<int8_t, kDrvStatusLampCount> states_{};
  int redraws_ = 0;
};

extern TDrvStatus *DrvStatus;

// DrvStatus->UpdateDrvStatusLeds() once the window exists.
void UpdateDrvStatusLeds();

} // namespace tavrin
