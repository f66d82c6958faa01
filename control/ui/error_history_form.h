#pragma once
// "Errors History": the errors the drive stored, newest first, with the
// drive's running time at each ("Abs") or the time since ("Rel"), the drive's
// current running time, and the clear of the buffer. Modal; every showing and
// every change of the time mode reads the drive again.

#include <QDialog>
#include <QMessageBox>

#include <functional>

#include "common/ui/message_box.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace tavrin {

class TLista_Errori : public QDialog {
  Q_OBJECT
public:
  explicit TLista_Errori(QWidget *parent = nullptr);

  QListWidget *Lista;
  QGroupBox *GroupBox1; // "Time"
  QLabel *Label1;       // "Current:"
  QLabel *CURR_TIME;
  QRadioButton *ABS_TIME;
  QRadioButton *REL_TIME;
  QPushButton *BitBtn1; // "&Clear"
  QPushButton *BitBtn2; // "OK"

  void FormShow();
  void ABS_TIMEClick();
  void BitBtn1Click();

  NoticeFn MessageHook;

protected:
  void showEvent(QShowEvent *e) override;

private:
  void Message(const QString &text);
};

extern TLista_Errori *Lista_Errori;

} // namespace tavrin
