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

void FlowLayout::AddBreak() {
  if (!breaks_.isEmpty())
    breaks_.back() = true;
}

void FlowLayout::addItem(QLayoutItem *item) {
  items_.append(item);
  breaks_.append(false);
}

int FlowLayout::count() const { return int(items_.size()); }

QLayoutItem *FlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem *FlowLayout::takeAt(int index) {
  if (index < 0 || index >= items_.size())
    return nullptr;
  breaks_.removeAt(index);
  return items_.takeAt(index);
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

int FlowLayout::heightForWidth(int width) const { return Arrange(QRect(0, 0, width, 0), false); }

QSize FlowLayout::minimumSize() const {
  // As narrow as the widest item; as high as the rows at that width.
  QSize size;
  for (const QLayoutItem *item : items_)
    if (!item->isEmpty())
      size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize FlowLayout::sizeHint() const {
  // Everything in one row (breaks aside).
  int width = 0, rowWidth = 0, height = 0, rowHeight = 0;
  for (int i = 0; i < items_.size(); ++i) {
    const QLayoutItem *item = items_.at(i);
    if (item->isEmpty())
      continue;
    const QSize s = item->sizeHint();
    rowWidth += (rowWidth ? hSpacing_ : 0) + s.width();
    rowHeight = std::max(rowHeight, s.height());
    if (breaks_.at(i)) {
      width = std::max(width, rowWidth);
      height += (height ? vSpacing_ : 0) + rowHeight;
      rowWidth = rowHeight = 0;
    }
  }
  width = std::max(width, rowWidth);
  if (rowHeight)
    height += (height ? vSpacing_ : 0) + rowHeight;
  const QMargins m = contentsMargins();
  return QSize(width + m.left() + m.right(), height + m.top() + m.bottom());
}

void FlowLayout::setGeometry(const QRect &rect) {
  QLayout::setGeometry(rect);
  Arrange(rect, true);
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
  bool broke = false;
  for (int i = 0; i < items_.size(); ++i) {
    QLayoutItem *item = items_.at(i);
    if (item->isEmpty())
      continue;
    const QSize s = item->sizeHint();
    if ((broke || x + s.width() > area.right() + 1) && !row.isEmpty()) {
      closeRow();
      x = area.x();
      y += rowHeight + vSpacing_;
      rowHeight = 0;
    }
    row.append({item, QPoint(x, y)});
    x += s.width() + hSpacing_;
    rowHeight = std::max(rowHeight, s.height());
    broke = breaks_.at(i);
  }
  closeRow();
  const QMargins m = contentsMargins();
  return y + rowHeight - rect.y() + m.bottom();
}

} // namespace tavrin
