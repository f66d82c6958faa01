/*
 * Lists the serial ports that answer a probe and hands back the number of the one the user
 * double-clicks. Each show rebuilds the list, and a line's text is the sole record of its port:
 * PortLine writes the number at a fixed place and ComNumberOfLine reads it back from there, so the
 * two must change together.
 */
#include "link/ui/enumerate_com_port_form.h"

#include "link/comm.h"
#include "platform/serial_port.h"

#include <QListWidget>
#include <QVBoxLayout>

#include <cstdio>

namespace tavrin {

TFormEnumerateComPort *FormEnumerateComPort = nullptr;

TFormEnumerateComPort::TFormEnumerateComPort(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormEnumerateComPort"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
  auto *layout = new QVBoxLayout(this);
  ListBox1 = new QListWidget(this);
  ListBox1->setObjectName(QStringLiteral("ListBox1"));
  QFont mono(QStringLiteral("Monospace"));
  mono.setStyleHint(QFont::TypeWriter);
  ListBox1->setFont(mono);
  layout->addWidget(ListBox1);
  setFixedSize(560, 300);
  connect(ListBox1, &QListWidget::itemDoubleClicked, this,
          [this](QListWidgetItem *) { ListBox1DblClick(); });
}

QString TFormEnumerateComPort::PortLine(int comNumber, bool inUse, const QString &device) {
  // The number is padded to three places, which lines up the states: port 7 gives "COM7   :
  // Available".
  char head[16];
  std::snprintf(head, sizeof head, "COM%-3d ", comNumber);
  QString line = QString::fromLatin1(head) +
                 (inUse ? QStringLiteral(": In Use") : QStringLiteral(": Available"));
  if (!device.isEmpty())
    line += QStringLiteral("   ") + device;
  return line;
}

int TFormEnumerateComPort::ComNumberOfLine(const QString &line) {
  // For "COM12  : In Use" this takes "12 ", and sscanf stops at the space.
  const QByteArray digits = line.mid(3, 3).toLatin1();
  int n = 0;
  if (std::sscanf(digits.constData(), "%d", &n) != 1)
    return 0;
  return n;
}

void TFormEnumerateComPort::FormShow() {
  setWindowTitle(QStringLiteral("System COM Ports (COM 1\u00F7") + QString::number(kMaxComNumber) +
                 QStringLiteral(")"));
  ListBox1->clear();
  // A form shown again and then cancelled must not report the earlier choice.
  selected_ = 0;
  // Only the devices the port rule names can exist, so those are the ones
  // probed (in port order), not all 256 numbers.
  for (const auto &e : platform::ListSerialPorts()) {
    // The platform counts ports from 0, COM names from 1.
    const int com = e.Number + 1;
    if (com < 1 || com > kMaxComNumber)
      continue;
    bool inUse = false;
    if (!ProbeComPort(com, &inUse))
      continue;
    const QString device = QString::fromStdString(e.Device);
    const QString name = QString::fromStdString(e.DisplayName);
    QString shown = device;
    // Avoids naming the device twice: with /dev/ttyS0, a name "ttyS0" or one that begins with the
    // device path adds nothing; another name is appended.
    if (name.startsWith(device))
      shown = name;
    else if (!device.endsWith(QLatin1Char('/') + name))
      shown += QStringLiteral("  ") + name;
    ListBox1->addItem(PortLine(com, inUse, shown));
  }
}

void TFormEnumerateComPort::ListBox1DblClick() {
  QListWidgetItem *item = ListBox1->currentItem();
  if (!item || ListBox1->currentRow() < 0)
    return;
  const int n = ComNumberOfLine(item->text());
  if (n < 1 || n > kMaxComNumber)
    return;
  selected_ = n;
  accept();
}

void TFormEnumerateComPort::showEvent(QShowEvent *e) {
  FormShow();
  QDialog::showEvent(e);
}

} // namespace tavrin
