#include "link/ui/connection_form.h"

#include "link/can_interface.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace tavrin {

namespace {

constexpr const char *kStartingText = "Starting CAN Interface...";

// The picture: a CAN adapter's connector with its bus line.
QPixmap ConnectionPicture() {
  QPixmap pm(48, 48);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(0, 84, 150), 2));
  p.setBrush(QColor(210, 228, 245));
  p.drawRoundedRect(QRectF(8, 12, 32, 18), 4, 4);
  p.setBrush(QColor(0, 84, 150));
  for (int i = 0; i < 5; ++i)
    p.drawEllipse(QPointF(13 + 5.5 * i, 21), 1.6, 1.6);
  p.drawLine(QPointF(24, 30), QPointF(24, 38));
  p.drawLine(QPointF(6, 38), QPointF(42, 38));
  return pm;
}

} // namespace

TConnection::TConnection(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("Connection"));
  setWindowTitle(QStringLiteral("CAN Interface"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
  setModal(false);
  auto *layout = new QHBoxLayout(this);
  layout->setContentsMargins(16, 12, 20, 12);
  layout->setSpacing(12);
  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setPixmap(ConnectionPicture());
  layout->addWidget(Image1);
  Label1 = new QLabel(QString::fromLatin1(kStartingText), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  layout->addWidget(Label1);
  setFixedSize(300, 72);

  SetCanPopupSink([this](const std::string &text) { CanPopup(text); });
  // The native window of the popup owns an adapter's device choice dialog.
  SetCanPopupWindowQuery(
      [this]() -> void * { return reinterpret_cast<void *>(static_cast<quintptr>(winId())); });
}

TConnection::~TConnection() {
  SetCanPopupSink({});
  SetCanPopupWindowQuery({});
}

void TConnection::CanPopup(const std::string &text) {
  if (text.empty()) {
    hide();
    return;
  }
  Label1->setText(QString::fromStdString(text));
  if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->geometry().center() - rect().center());
  show();
  raise();
  // Once, so that the label is drawn before the adapter keeps the thread
  // busy; no input reaches the windows meanwhile.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace tavrin
