#include "common/ui/flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace tavrin {

FlowLayout::FlowLayout(QWidget *parent, int hSpacing, int vSpacing)
    : QLayout(parent), hSpacing_(hSpacing), vSpacing_(vSpacing) {
  setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
  while (QLayoutItem *item = takeAt(0))
    delete item;
}

void FlowLayout::addItem(QLayoutItem *item) {
  items_.append(item);
}

int FlowLayout::count() const { return int(items_.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size())
    return nullptr;
  return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

void FlowLayout::invalidate() {
  height_ = -1;
  QLayout::invalidate();
}

int FlowLayout::HeightAt(int width) const {
  if (width <= 0) {
    // Not laid out yet: one row.
    int h = 0;
    for (const QLayoutItem *item : items_)
      if (!item->isEmpty())
        h = std::max(h, item->sizeHint().height());
    const QMargins m = contentsMargins();
    return h + m.top() + m.bottom();
  }
  if (height_ < 0)
    height_ = Arrange(QRect(0, 0, width, 0), false);
  return height_;
}

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest item; as high as the rows at the width given.
  int width = 0;
  for (const QLayoutItem *item : items_)
    if (!item->isEmpty())
      width = std::max(width, item->sizeHint().width());
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), HeightAt(width_));
}

QSize FlowLayout::sizeHint() const {
  // Everything in one row, as high as the rows at the width given.
  int width = 0;
  for (const QLayoutItem *item : items_)
    if (!item->isEmpty())
      width += (width ? hSpacing_ : 0) + item->sizeHint().width();
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), HeightAt(width_));
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  const int before = HeightAt(width_);
  width_ = rect.width();
  height_ = -1;
  // Another number of rows at this width: the parent makes room for them in
  // a new pass.
  if (Arrange(rect, true) != before)
    QLayout::invalidate();
}

int FlowLayout::Arrange(const QRect &rect, bool apply) const {
  const QRect area = rect.marginsRemoved(contentsMargins());
  int x = area.x(), y = area.y(), rowHeight = 0;
  // The items of the row being filled, placed once its height is known.
  QList<QPair<QLayoutItem *, QPoint>> row;
  auto closeRow = [&] {
    if (apply)
      for (const auto &[item, at] : row) {
        const QSize s = item->sizeHint().boundedTo(QSize(area.width(), rowHeight));
        // Centred in the row's height.
        item->setGeometry(QRect(QPoint(at.x(), at.y() + (rowHeight - s.height()) / 2), s));
      }
    row.clear();
  };
  for (QLayoutItem *item : items_) {
    if (item->isEmpty())
      continue;
    const QSize s = item->sizeHint();
    if (x + s.width() > area.right() + 1 && !row.isEmpty()) {
      closeRow();
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    row.append({item, QPoint(x, y)});
    x += s.width() + hSpacing_;
    rowHeight = std::max(rowHeight, s.height());
  }
  closeRow();
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

} // namespace tavrin
