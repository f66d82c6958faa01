#pragma once
// A layout that puts its widgets in a row and starts a new row where the
// width runs out, each row as high as its tallest widget; its height follows
// the width it is given. For tool rows that must stay whole in a narrow
// window and in every language.

#include <QLayout>
#include <QList>

namespace tavrin {

class FlowLayout : public QLayout {
public:
  explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 4, int vSpacing = 2);
  ~FlowLayout() override;

  // A stretch that ends a row: the next widget starts a new row.
  void AddBreak();

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

private:
  // Lays the items out in `rect` (or only measures, when apply is false);
  // returns the height used.
  int Arrange(const QRect &rect, bool apply) const;

  QList<QLayoutItem *> items_;
  QList<bool> breaks_; // a new row after the item
  int hSpacing_, vSpacing_;
};

} // namespace tavrin
