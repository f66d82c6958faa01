// The main window's layout against the simulated drive: the tab strips after
// the model adaptation has left pages out.
#include <QApplication>
#include <algorithm>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ui/main_form.h"
#include "common/ui/page_tabs.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "sim/identity.h"
#include "sim/sim_drive.h"
#include "tests/support/main_window.h"
#include "tests/support/sim_window.h"

namespace tavrin {
namespace {

using test::Pump;

// The window connected to the default simulated drive over Modbus TCP; the
// question whether to read the drive's objects is answered No.
class ConnectedWindow : public ::testing::Test {
protected:
  void SetUp() override {
    test::WindowDefaults();
    sim::ApplyIdentity(drive.Objects(), sim::DriveIdentityPreset{});
    ASSERT_GT(test::UseDriveTcp(drive), 0);
    form = std::make_unique<TForm1>();
    form->MessageBoxHook = [](const QString &, const QString &, QMessageBox::Icon,
                              QMessageBox::StandardButtons buttons) {
      return buttons.testFlag(QMessageBox::Yes) ? QMessageBox::No : QMessageBox::Ok;
    };
    form->ShowConnectionKind();
    form->show();
    Pump();
    form->ButtonConnectClick();
    ASSERT_TRUE(Connected.load());
    form->Timer1->stop();
  }
  void TearDown() override {
    form.reset();
    CloseCommunication(true);
    drive.Stop();
    Connected = false;
    DefaultSettings();
  }

  sim::SimDrive drive{1};
  std::unique_ptr<TForm1> form;
};

void Click(QWidget *w, QPoint at) {
  QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  Pump();
}

// A tab strip as the user sees it: its scroll arrows and the part of the bar
// the tabs show in.
struct Strip {
  QTabWidget *tabs;
  QTabBar *bar;
  QToolButton *left = nullptr, *right = nullptr;

  explicit Strip(QTabWidget *t) : tabs(t), bar(t->tabBar()) {
    for (QToolButton *b : bar->findChildren<QToolButton *>())
      (b->arrowType() == Qt::LeftArrow ? left : right) = b;
  }
  bool Scrolls() const { return left && right && left->isVisible(); }
  // Left edge of the arrows: tabs beyond it are covered.
  int ViewEnd() const { return Scrolls() ? std::min(left->x(), right->x()) : bar->width(); }
  std::vector<int> Shown() const {
    std::vector<int> v;
    for (int i = 0; i < tabs->count(); ++i)
      if (TabShown(tabs, i))
        v.push_back(i);
    return v;
  }
  bool InView(int i) const {
    const QRect r = bar->tabRect(i);
    return r.left() >= 0 && r.right() < ViewEnd();
  }
  // What the arrows say against what the strip shows: an arrow is lit when
  // and only when a shown tab lies (partly) beyond its side.
  void ExpectArrowsTell(const char *when) const {
    bool moreLeft = false, moreRight = false;
    for (int i : Shown()) {
      moreLeft = moreLeft || bar->tabRect(i).left() < 0;
      moreRight = moreRight || bar->tabRect(i).right() >= ViewEnd();
    }
    EXPECT_EQ(left->isEnabled(), moreLeft) << when;
    EXPECT_EQ(right->isEnabled(), moreRight) << when;
  }
  // Clicks the arrow while it is lit (at most 40 times); the tabs seen
  // whole on the way.
  std::vector<int> Walk(QToolButton *arrow) const {
    std::vector<int> seen;
    auto note = [&] {
      for (int i : Shown())
        if (InView(i) && std::find(seen.begin(), seen.end(), i) == seen.end())
          seen.push_back(i);
    };
    note();
    for (int k = 0; k < 40 && arrow->isEnabled(); ++k) {
      arrow->click();
      Pump();
      note();
    }
    std::sort(seen.begin(), seen.end());
    return seen;
  }
};

// The settings strip of a drive whose model leaves pages out (the last one
// among them): the arrows reach every shown page in both directions, and
// clicking pages on the way keeps them telling the truth.
TEST_F(ConnectedWindow, EverySettingsPageStaysReachableFromTheStrip) {
  for (const QSize size : {QSize(1304, 816), QSize(800, 600)}) {
    SCOPED_TRACE(std::to_string(size.width()));
    form->resize(size);
    Pump();
    Strip s(form->ZRN_KV_SELECTION);
    const std::vector<int> shown = s.Shown();
    ASSERT_LT(shown.size(), size_t(s.tabs->count())) << "the adaptation left no page out";
    ASSERT_FALSE(TabShown(s.tabs, s.tabs->indexOf(form->TabSheetZRN00)));
    ASSERT_TRUE(s.Scrolls()) << "the strip fits: nothing to scroll";
    s.tabs->setCurrentIndex(shown.front());
    Pump();
    s.ExpectArrowsTell("at the start");

    EXPECT_EQ(s.Walk(s.right), shown) << "to the right";
    EXPECT_TRUE(s.InView(shown.back()));
    s.ExpectArrowsTell("at the end");

    // A page, then another, as a user clicks them in the strip.
    for (QWidget *page : {form->TabSheet7, form->TabSheet6}) {
      const int i = s.tabs->indexOf(page);
      ASSERT_TRUE(TabShown(s.tabs, i));
      while (!s.InView(i) && s.left->isEnabled()) {
        s.left->click();
        Pump();
      }
      ASSERT_TRUE(s.InView(i)) << page->objectName().toStdString();
      Click(s.bar, s.bar->tabRect(i).center());
      EXPECT_EQ(s.tabs->currentWidget(), page);
      s.ExpectArrowsTell(page->objectName().toUtf8().constData());
    }
    std::vector<int> seen = s.Walk(s.right);
    std::vector<int> back = s.Walk(s.left);
    seen.insert(seen.end(), back.begin(), back.end());
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, shown) << "after clicking pages";
    EXPECT_TRUE(s.InView(shown.front()));
  }
}

// A page left out and shown again keeps its place and its text; the strip
// never draws or selects it meanwhile.
TEST(PageTabs, APageLeftOutKeepsItsPlace) {
  PageTabs tabs;
  for (const char *name : {"One", "Two", "Three", "Four"})
    tabs.addTab(new QWidget, QString::fromLatin1(name));
  tabs.resize(300, 200);
  tabs.show();
  Pump();
  tabs.setCurrentIndex(3);
  SetTabShown(&tabs, 3, false);
  SetTabShown(&tabs, 1, false);
  Pump();
  EXPECT_EQ(tabs.currentIndex(), 2) << "the page in front gives way to its neighbour";
  EXPECT_EQ(tabs.count(), 4);
  EXPECT_FALSE(TabShown(&tabs, 1));
  EXPECT_FALSE(TabShown(&tabs, 3));
  EXPECT_EQ(tabs.tabBar()->tabRect(1).width(), 0);
  EXPECT_EQ(tabs.tabBar()->tabAt(tabs.tabBar()->tabRect(1).topLeft()), 2);
  SetTabShown(&tabs, 1, true);
  Pump();
  EXPECT_TRUE(TabShown(&tabs, 1));
  EXPECT_EQ(tabs.tabText(1), QStringLiteral("Two"));
  EXPECT_GT(tabs.tabBar()->tabRect(1).width(), 0);
  EXPECT_EQ(tabs.tabBar()->tabRect(2).left(), tabs.tabBar()->tabRect(1).right() + 1);
  // A tab Qt hid itself is shown again too.
  tabs.setTabVisible(0, false);
  SetTabShown(&tabs, 0, true);
  EXPECT_TRUE(TabShown(&tabs, 0));
}

} // namespace
} // namespace tavrin
