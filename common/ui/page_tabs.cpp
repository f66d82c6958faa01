#include "common/ui/page_tabs.h"

#include <QScrollArea>
#include <QStyleOptionTab>
#include <QVBoxLayout>
#include <QTabBar>

namespace tavrin {

namespace {

// The mark of a tab left out, in the tab's data: it goes with the tab when
// tabs are inserted, removed or moved.
const QString &CollapsedMark() {
  static const QString mark = QStringLiteral("tavrin-tab-collapsed");
  return mark;
}

bool IsCollapsed(const QTabBar *bar, int index) {
  return bar->tabData(index).toString() == CollapsedMark();
}

// The strip of a PageTabs: a page left out has a tab of no width, without
// text or icon (the style would draw the text past the tab's edges).
class PageTabBar : public QTabBar {
public:
  explicit PageTabBar(QWidget *parent) : QTabBar(parent) {}

protected:
  QSize tabSizeHint(int index) const override {
    return Squeezed(index, QTabBar::tabSizeHint(index));
  }
  QSize minimumTabSizeHint(int index) const override {
    return Squeezed(index, QTabBar::minimumTabSizeHint(index));
  }
  void initStyleOption(QStyleOptionTab *option, int index) const override {
    QTabBar::initStyleOption(option, index);
    if (IsCollapsed(this, index)) {
      option->text.clear();
      option->icon = QIcon();
    }
  }

private:
  QSize Squeezed(int index, QSize size) const {
    if (IsCollapsed(this, index)) {
      if (shape() == RoundedWest || shape() == RoundedEast || shape() == TriangularWest ||
          shape() == TriangularEast)
        size.setHeight(0);
      else
        size.setWidth(0);
    }
    return size;
  }
};

} // namespace

PageTabs::PageTabs(QWidget *parent) : QTabWidget(parent) {
  setTabBar(new PageTabBar(this));
}

bool PageTabs::Collapsed(int index) const { return IsCollapsed(tabBar(), index); }

bool PageTabs::PageShown(int index) const { return isTabVisible(index) && !Collapsed(index); }

void PageTabs::SetPageShown(int index, bool shown) {
  QWidget *page = widget(index);
  if (!page)
    return;
  if (shown == !Collapsed(index)) {
    if (shown && !isTabVisible(index))
      setTabVisible(index, true);
    return;
  }
  tabBar()->setTabData(index, shown ? QVariant() : QVariant(CollapsedMark()));
  // Qt's own hidden flag stays off: the tab keeps its place in the strip.
  if (!isTabVisible(index))
    setTabVisible(index, true);
  tabBar()->setTabEnabled(index, shown);
  if (!shown && currentIndex() == index) {
    int next = -1;
    for (int i = index + 1; i < count() && next < 0; ++i)
      if (PageShown(i))
        next = i;
    for (int i = index - 1; i >= 0 && next < 0; --i)
      if (PageShown(i))
        next = i;
    if (next >= 0)
      setCurrentIndex(next);
  }
  // The tab's new size: the strip lays its tabs out again.
  tabBar()->setTabText(index, tabBar()->tabText(index));
}

void SetTabShown(QTabWidget *tabs, int index, bool shown) {
  if (!tabs || index < 0)
    return;
  if (auto *pages = qobject_cast<PageTabs *>(tabs))
    pages->SetPageShown(index, shown);
  else
    tabs->setTabVisible(index, shown);
}

bool TabShown(const QTabWidget *tabs, int index) {
  if (!tabs || index < 0 || index >= tabs->count())
    return false;
  if (auto *pages = qobject_cast<const PageTabs *>(tabs))
    return pages->PageShown(index);
  return tabs->isTabVisible(index);
}

void ScrollPageContents(QWidget *page) {
  QLayout *inner = page ? page->layout() : nullptr;
  if (!inner)
    return;
  auto *contents = new QWidget;
  contents->setObjectName(page->objectName() + QStringLiteral("Contents"));
  // The widget takes the layout over, with the widgets it lays out.
  contents->setLayout(inner);
  for (QWidget *w : page->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    if (w->isWindow())
      continue;
    const bool shown = !w->isHidden();
    const QRect at = w->geometry();
    w->setParent(contents);
    w->setGeometry(at);
    w->setVisible(shown);
  }
  auto *area = new QScrollArea(page);
  area->setObjectName(page->objectName() + QStringLiteral("Scroll"));
  area->setFrameShape(QFrame::NoFrame);
  area->setWidgetResizable(true);
  area->setWidget(contents);
  // The page's own background shows through.
  area->viewport()->setAutoFillBackground(false);
  contents->setAutoFillBackground(false);
  auto *outer = new QVBoxLayout(page);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area);
}

} // namespace tavrin
