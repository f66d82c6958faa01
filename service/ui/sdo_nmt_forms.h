#pragma once
// The SDO dialog (SDO): reads or writes one CANopen object of a node with an
// expedited transfer. The NMT dialog (NMT): sends an NMT command to a node.
// Both are shown modally from the CAN monitor page while a drive is
// connected over CAN, and closed when the program goes off line.

#include <QDialog>
#include <QMessageBox>
#include <functional>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace tavrin {

using ToolMessageHook = std::function<QMessageBox::StandardButton(
    const QString &text, const QString &caption, QMessageBox::Icon icon,
    QMessageBox::StandardButtons buttons)>;

class TSDO : public QDialog {
  Q_OBJECT
public:
  explicit TSDO(QWidget *parent = nullptr);

  void FormShow(); // the node := ActiveNodeId
  void RadioButton1Click(); // read
  void RadioButton2Click(); // write
  void RB1Click();
  void RB2Click();
  void RB3Click();
  void BitBtn1Click(); // "&Send"

  QRadioButton *RadioButton1 = nullptr, *RadioButton2 = nullptr;
  QGroupBox *GroupBox2 = nullptr;
  int SizeTag = 2; // GroupBox2's tag: the data size chosen
  QRadioButton *RB1 = nullptr, *RB2 = nullptr, *RB3 = nullptr;
  QLineEdit *Edit1 = nullptr; // value
  QSpinBox *CANDrvNodeId = nullptr;
  QLineEdit *Edit4 = nullptr; // its edit
  QLineEdit *Edit2 = nullptr; // index
  QLineEdit *Edit3 = nullptr; // subindex
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;
  ToolMessageHook MessageBoxHook;

protected:
  void showEvent(QShowEvent *event) override;

private:
  void Message(const QString &text, QMessageBox::Icon icon);
  void ShowResult(int result);
};

class TNMT : public QDialog {
  Q_OBJECT
public:
  explicit TNMT(QWidget *parent = nullptr);

  void FormShow(); // "Start Node", the node := ActiveNodeId
  void BitBtn1Click(); // "&Send"

  QComboBox *ComboBox1 = nullptr;
  QSpinBox *CANDrvNodeId = nullptr;
  QLineEdit *Edit1 = nullptr; // its edit
  QPushButton *BitBtn1 = nullptr, *BitBtn2 = nullptr;

protected:
  void showEvent(QShowEvent *event) override;
};

extern TSDO *SDO;
extern TNMT *NMT;

// A text edit that upper-cases what is typed.
void MakeUpperCaseEdit(QLineEdit *edit);

// Typing into the edit stops at `length` characters; a text the program shows
// with ShowWholeText is never cut (typing may shorten it, not lengthen it).
void LimitTyping(QLineEdit *edit, int length);
void ShowWholeText(QLineEdit *edit, const QString &text);
// The edit is kept wide enough to show `longest` without scrolling.
void FitShownText(QLineEdit *edit, const QString &longest);
// The longest value text of the SDO and Modbus tools, "%d (%XH)" of -2^31.
QString LongestValueText();

} // namespace tavrin
