#pragma once
// A layout that puts its widgets in a row and starts a new row where the
// width runs out, each row as high as its tallest widget. For tool rows that
// must stay whole in a narrow window and in every language.
//
// Its height follows the width it was last given: it asks for a new layout
// pass when a new width needs another number of rows. (It reports no
// height-for-width: a scroll area around it would then ask every widget
// beside it for its preferred height instead of the least one.)

#include <QLayout>
#include <QList>

namespace tavrin {

class FlowLayout : public QLayout {
public:
  explicit FlowLayout(QWidget *parent = nullptr, int hSpacing = 4, int vSpacing = 2);
  ~FlowLayout() override;

  void addItem(QLayoutItem *item) override;
  int count() const override;
  QLayoutItem *itemAt(int index) const override;
  QLayoutItem *takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  void invalidate() override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect &rect) override;

private:
  // Lays the items out in `rect` (or only measures, when apply is false);
  // returns the height used.
  int Arrange(const QRect &rect, bool apply) const;

  // The rows' height at `width`.
  int HeightAt(int width) const;

  QList<QLayoutItem *> items_;
  int hSpacing_, vSpacing_;
  int width_ = -1;          // the width last laid out
  mutable int height_ = -1; // its rows' height, -1 to be measured
};

} // namespace tavrin
