#pragma once
// The masked input box: asks for one text (access codes and other protected
// inputs); every typed character shows as "*".

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavrin {

class TMyInputBox : public QDialog {
  Q_OBJECT
public:
  explicit TMyInputBox(QWidget *parent = nullptr);
  ~TMyInputBox() override;

  // Shows the box modally. OK (or Enter in the edit): ok = true and the typed
  // text, or `defaultText` when the edit is empty. Cancel or close: ok = false
  // and `defaultText`. The edit is emptied again afterwards. `emptied`, when
  // given, tells whether OK found the edit empty: a caller whose answer starts
  // an action uses it, since the default alone would start it again.
  QString Ask(const QString &caption, const QString &prompt, const QString &defaultText,
              int language, bool &ok, bool *emptied = nullptr);

  // The box made at start-up (the first one constructed), or nullptr.
  static TMyInputBox *Instance();

  QLabel *TntLabel1;
  QLineEdit *TntEdit1;
  QPushButton *TntBitBtn1;
  QPushButton *TntBitBtn2;

protected:
  void showEvent(QShowEvent *event) override;
};

// The shared box: the instance made at start-up (made on first use when
// there is none).
QString MyInputBox(const QString &caption, const QString &prompt, const QString &defaultText,
                   int language, bool &ok, bool *emptied = nullptr);

} // namespace tavrin
