#pragma once
// The splash shown at start-up: 600 x 400, no border, white. With Tag set it
// shows the start image, then the second image, and closes itself after two
// timer ticks (about 4 seconds); with Tag 0 it shows a progress bar instead
// and stays until closed.

#include <QDialog>

class QLabel;
class QProgressBar;
class QTimer;

namespace tavrin {

class TFormSplash : public QDialog {
  Q_OBJECT
public:
  explicit TFormSplash(QWidget *parent = nullptr);

  int Tag = 0;
  // The tick interval set on every show.
  int TickIntervalMs = 2000;

  QLabel *Image1; // the start image
  QLabel *Image2; // the second image
  QProgressBar *ProgressBar1;
  QTimer *Timer1;

  int Steps() const { return steps_; }

public slots:
  void Timer1Timer();

protected:
  void showEvent(QShowEvent *event) override;
  void done(int result) override;

private:
  int steps_ = 0;
};

} // namespace tavrin
