#pragma once
// "System COM Ports": the list of this computer's serial ports, one line per
// port that exists, "COMn" with its state (": In Use" when another program
// holds it, ": Available" otherwise) and the device with its adapter name.
// The list looks at the ports only (ProbeComPort): a port that another
// program uses keeps its settings and its waiting input.
//
// A double click on a line closes the window with OK; SelectedComNumber()
// then tells which port (1-256) was chosen.

#include <QDialog>
#include <QString>

class QListWidget;
class QListWidgetItem;

namespace tavrin {

class TFormEnumerateComPort : public QDialog {
  Q_OBJECT
public:
  explicit TFormEnumerateComPort(QWidget *parent = nullptr);

  QListWidget *ListBox1;

  // Sets the caption and fills the list (also done each time it shows).
  void FormShow();
  // With a line selected: takes its port number and closes with OK; without
  // one nothing happens.
  void ListBox1DblClick();
  // The port number (1-256) of the line chosen, 0 when none was.
  int SelectedComNumber() const { return selected_; }

  // The line of port COMn: "COM%-3d ", the state, then the device.
  static QString PortLine(int comNumber, bool inUse, const QString &device);
  // The port number read from characters 4 to 6 of a line, 0 when there is
  // none there.
  static int ComNumberOfLine(const QString &line);

protected:
  void showEvent(QShowEvent *e) override;

private:
  int selected_ = 0;
};

extern TFormEnumerateComPort *FormEnumerateComPort;

} // namespace tavrin
