#pragma once
// Typing into widgets and answering modal windows in GUI tests.

#include <functional>

#include <QApplication>
#include <QKeyEvent>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace tavrin::test {

// Sends one key press per character, as typing does.
inline void TypeText(QWidget *w, const QString &text) {
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
  }
}

inline void PressKey(QWidget *w, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
}

// Runs `act` once the next modal window is up.
inline void WhenModal(std::function<void(QWidget *)> act) {
  QTimer::singleShot(0, [act] {
    QWidget *w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    act(w);
  });
}

} // namespace tavrin::test
