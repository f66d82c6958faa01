#pragma once
// A tab widget whose pages can be left out of the strip while keeping their
// index, for strips that scroll.
//
// Qt's own hidden tabs (setTabVisible) lie at 0 with no width, and the tab
// bar's scroll arrows of Qt 6.4 take them at their word: a hidden last tab
// ends the strip at its left edge, so the right arrow stays dimmed and a click
// on a tab scrolls the rest out of reach; a hidden tab behind the first one
// cut on the left makes the left arrow jump back to the start. Here a page
// left out keeps a tab of no width at its own place in the strip, disabled
// and not drawn, so the arrows see the strip as it is shown.

#include <QTabWidget>

namespace tavrin {

class PageTabs : public QTabWidget {
  Q_OBJECT
public:
  explicit PageTabs(QWidget *parent = nullptr);

  // The page's tab in or out of the strip; a page left out that was in front
  // gives way to the next shown page (after it, else before it).
  void SetPageShown(int index, bool shown);
  bool PageShown(int index) const;
  bool Collapsed(int index) const;
};

// The contents of a page (its layout and child widgets) moved into a scroll
// area that fills the page: where the window leaves the page less room than
// its contents need, the page scrolls instead of squeezing them on top of
// each other. The page stays the tab widget's page; its controls keep their
// names and are found under it as before.
void ScrollPageContents(QWidget *page);

// A page's tab shown or left out, for any tab widget: PageTabs' way where the
// widget is one, else Qt's hidden tab.
void SetTabShown(QTabWidget *tabs, int index, bool shown);
bool TabShown(const QTabWidget *tabs, int index);

} // namespace tavrin
