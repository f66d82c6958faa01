#pragma once
// The message boxes of a window that tests can answer: the window's hook when
// it is set, otherwise a modal box owned by the window.

#include <QMessageBox>

#include <functional>

namespace tavrin {

using MessageBoxFn =
    std::function<QMessageBox::StandardButton(const QString &text, const QString &caption,
                                              QMessageBox::Icon icon,
                                              QMessageBox::StandardButtons buttons)>;

inline QMessageBox::StandardButton HookedMessageBox(const MessageBoxFn &hook, QWidget *owner,
                                                    const QString &text, const QString &caption,
                                                    QMessageBox::Icon icon,
                                                    QMessageBox::StandardButtons buttons) {
  if (hook)
    return hook(text, caption, icon, buttons);
  QMessageBox box(icon, caption, text, buttons, owner);
  return static_cast<QMessageBox::StandardButton>(box.exec());
}

// An Ok box: the hook when it is set, otherwise a modal box owned by `owner`.
using NoticeFn =
    std::function<void(const QString &text, const QString &caption, QMessageBox::Icon icon)>;

inline void HookedNotice(const NoticeFn &hook, QWidget *owner, const QString &text,
                         const QString &caption, QMessageBox::Icon icon) {
  if (hook) {
    hook(text, caption, icon);
    return;
  }
  QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

} // namespace tavrin
