#pragma once
// A round status lamp: lit in its on colour, dark in its off colour.

#include <QColor>
#include <QWidget>

namespace tavrin {

class TLed : public QWidget {
  Q_OBJECT
public:
  explicit TLed(QWidget *parent = nullptr);

  bool State() const { return state_; }
  // Repaints only when the state changes.
  void SetState(bool on);

  QColor OnColor() const { return on_; }
  QColor OffColor() const { return off_; }
  void SetOnColor(const QColor &c);
  void SetOffColor(const QColor &c);

  QSize sizeHint() const override { return {16, 16}; }

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  bool state_ = false;
  QColor on_{0x20, 0xd0, 0x20};
  QColor off_{0x30, 0x50, 0x30};
};

} // namespace tavrin
