#pragma once
// The feedback settings windows:
//   TFormBiSSCfg  "Absolute Encoder Configuration": the fields of the
//                 absolute-encoder word; its callers fill them, show it
//                 modally and read them after OK
//   TFormAdvFdb   "Feedback Advanced Settings": the bit fields of
//                 Feedback_Settings and the feedback error action; closing
//                 it puts them into the cache (nothing is sent)
//   TFormFdbGain  "Feedback Schematic": the control loop with a clickable
//                 region per gain; each edit goes into the cache and, when
//                 connected, to the drive at once
// All three are made once at start-up.

#include <QDialog>

#include <array>
#include <functional>

#include "app/feedback_pages.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace tavrin {

class TFormBiSSCfg : public QDialog {
  Q_OBJECT
public:
  explicit TFormBiSSCfg(QWidget *parent = nullptr);
  void SetFields(const AbsEncoderFields &f);
  AbsEncoderFields Fields() const;

  QLineEdit *BISS_ST_RES = nullptr;
  QLineEdit *BISS_MT_RES = nullptr;
  QLineEdit *BISS_SPEED = nullptr;
  QComboBox *BISS_ENC_TYPE = nullptr;
  QPushButton *BitBtn2 = nullptr; // "&OK"
  QPushButton *BitBtn1 = nullptr; // "&Cancel"
};

class TFormAdvFdb : public QDialog {
  Q_OBJECT
public:
  explicit TFormAdvFdb(QWidget *parent = nullptr);
  void FormShow();  // the controls from the cache
  void FormClose(); // the controls into the cache
  AdvFdbState View() const;

  QComboBox *FDBSET_TYPE = nullptr;
  QComboBox *FDBSET_SENS = nullptr;
  QCheckBox *FDB_CALIB_MODE = nullptr;
  QCheckBox *FDB_STRONG_CALIB_TYPE = nullptr;
  QCheckBox *FDB_TORQUE_LIM_SPEED = nullptr;
  QCheckBox *FDB_ABS_CALIB = nullptr;
  QCheckBox *WS_MFEA = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;
};

class TFormFdbGain : public QDialog {
  Q_OBJECT
public:
  explicit TFormFdbGain(QWidget *parent = nullptr);
  // The region editors: the input box, then the cache, the feedback page and
  // (when connected) the drive.
  void EditFeedbackValue(int row);
  void EditFeedbackBit(int row, int bit);
  // The region of that name, or null.
  QPushButton *Region(const QString &name) const;

  QTabWidget *PageControl1 = nullptr;
  QWidget *TabSheet1 = nullptr; // "Position && Velocity Mode"
  QWidget *TabSheet2 = nullptr; // "Torque Mode"

protected:
  void showEvent(QShowEvent *event) override;
};

} // namespace tavrin
