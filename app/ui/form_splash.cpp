/*
 * Draws the start-up window in code and runs its short life from one repeating timer. showEvent
 * prepares pictures, step count and timer, Timer1Timer moves on from the first picture to the
 * second and then closes, and done releases what showing had built up.
 */
#include "app/ui/form_splash.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

namespace tavrin {

namespace {

// The size matches the two image labels; the 40 pixels left below belong to the progress bar.
QPixmap SplashImage(const QString &line) {
  QPixmap pm(600, 360);
  pm.fill(Qt::white);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  QFont f = p.font();
  f.setBold(true);
  f.setPixelSize(64);
  p.setFont(f);
  p.setPen(QColor(0, 84, 150));
  p.drawText(QRect(0, 90, 600, 100), Qt::AlignCenter, QStringLiteral("Tavrin"));
  f.setBold(false);
  f.setPixelSize(20);
  // The painter keeps its own copy of the font, so each change has to be set again.
  p.setFont(f);
  p.setPen(QColor(60, 60, 60));
  p.drawText(QRect(0, 200, 600, 40), Qt::AlignCenter, line);
  return pm;
}

} // namespace

TFormSplash::TFormSplash(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormSplash"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setFixedSize(600, 400);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(0, 0, 600, 360);
  Image2 = new QLabel(this);
  Image2->setObjectName(QStringLiteral("Image2"));
  Image2->setGeometry(0, 0, 600, 360);
  Image2->hide();
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(20, 368, 560, 20);
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  connect(Timer1, &QTimer::timeout, this, &TFormSplash::Timer1Timer);
}

void TFormSplash::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // On a 1920 x 1040 area the centres are (959, 519) and (299, 199), which puts the corner at
  // (660, 320).
  if (QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
  Timer1->setInterval(TickIntervalMs);
  // The pictures exist while the splash is on show.
  if (Image1->pixmap().isNull()) {
    Image1->setPixmap(SplashImage(QStringLiteral("The configuration tool for Vorn Drives")));
    Image2->setPixmap(SplashImage(QStringLiteral("Vorn Drives")));
  }
  steps_ = 0;
  Image1->show();
  Image2->hide();
  if (Tag != 0) {
    ProgressBar1->hide();
    Timer1->start();
  } else {
    ProgressBar1->show();
  }
}

void TFormSplash::Timer1Timer() {
  // The first tick swaps the pictures, the second closes.
  if (steps_ == 0) {
    Image1->hide();
    Image2->show();
    ++steps_;
  } else {
    ++steps_;
    close();
  }
}

void TFormSplash::done(int result) {
  // The timer repeats, so it must stop here or it would go on ticking behind a closed window.
  Timer1->stop();
  QDialog::done(result);
  // Closed, the splash keeps neither its pictures nor its window's pixels
  // (it shows once, at start-up); showing it again makes them anew.
  Image1->clear();
  Image2->clear();
  // Freeing the native window waits for the event loop, as closing is still under way; isHidden
  // spares a splash that was shown again meanwhile.
  QTimer::singleShot(0, this, [this] {
    if (isHidden())
      destroy();
  });
}

} // namespace tavrin
