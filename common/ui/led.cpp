/*
 * Paints a round lamp from one state and two colours. The setters ask for a repaint only when the
 * colour on show is affected.
 */
#include "common/ui/led.h"

#include <QPainter>

namespace tavrin {

TLed::TLed(QWidget *parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TLed::SetState(bool on) {
  if (state_ == on)
    return;
  state_ = on;
  update();
}

void TLed::SetOnColor(const QColor &c) {
  on_ = c;
  if (state_)
    update();
}

void TLed::SetOffColor(const QColor &c) {
  off_ = c;
  if (!state_)
    update();
}

void TLed::paintEvent(QPaintEvent *) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // Leaves a pixel on each side for the outline: a 16 x 16 widget gets a circle of 14 at (1, 1).
  // The gradient's centre lies up and left of the middle, which makes the highlight.
  const int d = std::min(width(), height()) - 2;
  const QRectF r((width() - d) / 2.0, (height() - d) / 2.0, d, d);
  const QColor fill = state_ ? on_ : off_;
  QRadialGradient g(r.center() - QPointF(d / 5.0, d / 5.0), d * 0.7);
  g.setColorAt(0, fill.lighter(state_ ? 160 : 120));
  g.setColorAt(1, fill);
  p.setBrush(g);
  p.setPen(QPen(fill.darker(200), 1));
  p.drawEllipse(r);
}

} // namespace tavrin
