#pragma once
// The CAN identifier filter (CANFilter) and the identifier memo (CAN_HLP).
// The filter dialog edits a copy of the recorder's CanIdFilter in its list;
// the list goes back into CanIdFilter only when the dialog closes, however
// it is closed.

#include <QDialog>

class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace tavrin {

class TCAN_HLP : public QDialog {
  Q_OBJECT
public:
  explicit TCAN_HLP(QWidget *parent = nullptr);
  // Places the memo beside the centred filter dialog.
  void FormShow();
  QPlainTextEdit *Memo1 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
};

class TCANFilter : public QDialog {
  Q_OBJECT
public:
  explicit TCANFilter(QWidget *parent = nullptr);

  void FormShow();  // the list from CanIdFilter
  void FormClose(); // CanIdFilter from the list; the memo closed
  void BitBtn2Click(); // "&Set"
  void BitBtn3Click(); // "&Unset"
  void BitBtn1Click(); // the memo
  void BitBtn4Click(); // "OK"

  QListWidget *List1 = nullptr;
  QLineEdit *Edit1 = nullptr; // From
  QLineEdit *Edit2 = nullptr; // To
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr, *BitBtn3 = nullptr, *BitBtn4 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void done(int result) override;

private:
  void ApplyRange(bool check);
  bool closing_ = false;
};

extern TCANFilter *CANFilter;
extern TCAN_HLP *CAN_HLP;

} // namespace tavrin
