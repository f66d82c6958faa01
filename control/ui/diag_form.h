#pragma once
// "Drive Telemetry": what the drive records about itself, on six pages
// (working parameters, alarm counters, product identity, internal
// peripherals, magnetic-encoder table, absolute encoder), and the two
// protected service commands (telemetry reset, encoder resample). Not modal,
// stays on top, opens at the top-left corner of the screen; each showing
// refreshes it. The passwords are typed into masked boxes and checked by the
// main window's settings (PasswordHook); they are never kept or logged here.

#include <QMessageBox>
#include <QWidget>

#include <array>
#include <functional>

#include "common/ui/message_box.h"
#include "control/telemetry.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace tavrin {

class TDiag : public QWidget {
  Q_OBJECT
public:
  explicit TDiag(QWidget *parent = nullptr);

  enum class Password { TelemetryReset, Resample };

  QTabWidget *PageControl1;
  QWidget *TabSheet2, *TabSheet3, *TabSheet5, *TabSheet6, *TabSheet1, *TabSheet4;
  QLabel *PCODE_LAB, *RNUM_LAB;
  QLineEdit *WH_WC_RATIO;
  QTableWidget *GridMagEnc;
  QPushButton *BitBtn1;  // "&Refresh" (magnetic encoder)
  QPushButton *BitBtn2;  // "Abs Enc Resample"
  QPushButton *BitBtn13; // "Reset &Telemetry"
  QPushButton *BitBtn4;  // "&Refresh"

  // A read-only field by its name ("MIN_TEMP", "P0C", "ABS_ENC_SN", ...).
  QLineEdit *Field(const char *name) const;

  void FormShow();
  void BitBtn4Click();
  void BitBtn13Click();
  void BitBtn1Click();
  void BitBtn2Click();

  void ShowWorkingParameters();
  void ShowAlarmCounters();
  void ShowProductIdentity();
  void ShowInternalPeripherals();
  void ShowMagEncoderValues();
  void ShowAbsEncoder();

  // Whether the typed text (as typed) is the password; set by the main window.
  std::function<bool(Password which, const QString &typed)> PasswordHook;
  // Tests: the masked box's answer (ok false for Cancel), the boxes, pauses.
  std::function<QString(const QString &caption, const QString &prompt, bool &ok)> InputHook;
  NoticeFn MessageHook;
  std::function<void(int ms)> PauseHook;

  const TelemetryData &Data() const { return data_; }

protected:
  void showEvent(QShowEvent *e) override;

private:
  QLineEdit *AddField(QWidget *page, class QGridLayout *grid, int row, int column,
                      const QString &label, const char *name, const QString &unit = {});
  void Message(const QString &text, const QString &caption);
  QString Ask(const QString &caption, const QString &prompt, bool &ok);
  bool Matches(Password which, const QString &typed) const;

  TelemetryData data_;
  std::array<int16_t, kMagEncoderValues> mag_{};
};

extern TDiag *Diag;

} // namespace tavrin
