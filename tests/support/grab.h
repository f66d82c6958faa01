#pragma once
// Pictures of windows for looking at them: written only when TAVRIN_GRAB_DIR
// names a folder.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>
#include <QWidget>

namespace tavrin::test {

// $TAVRIN_GRAB_DIR/<name>.png at the window's first size and
// <name>_min.png at its smallest.
inline void GrabIfAsked(QWidget *w, const QString &name) {
  const QByteArray dir = qgetenv("TAVRIN_GRAB_DIR");
  if (dir.isEmpty())
    return;
  const QString base = QString::fromLocal8Bit(dir) + QLatin1Char('/') + name;
  const QSize first = w->size().isValid() && w->isVisible() ? w->size() : w->sizeHint();
  w->resize(first);
  QCoreApplication::processEvents();
  w->grab().save(base + QStringLiteral(".png"));
  w->resize(w->minimumSizeHint());
  QCoreApplication::processEvents();
  w->grab().save(base + QStringLiteral("_min.png"));
  w->resize(first);
}

} // namespace tavrin::test
