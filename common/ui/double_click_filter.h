#pragma once
// An event filter that hands a watched widget's double-clicks to a function
// (the value fields that open an editor on a double-click).

#include <QEvent>
#include <QObject>

#include <functional>
#include <utility>

namespace tavrin {

class DoubleClickFilter : public QObject {
public:
  DoubleClickFilter(QObject *parent, std::function<void(QObject *)> onDoubleClick)
      : QObject(parent), onDoubleClick_(std::move(onDoubleClick)) {}

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    if (event->type() == QEvent::MouseButtonDblClick) {
      onDoubleClick_(watched);
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

private:
  std::function<void(QObject *)> onDoubleClick_;
};

} // namespace tavrin
