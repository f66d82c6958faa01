// The main window's layout against the simulated drive: the tab strips after
// the model adaptation has left pages out.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QDialog>
#include <QFileDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <algorithm>
#include <QMouseEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "common/language.h"
#include "common/ui/language_ui.h"
#include "common/ui/page_tabs.h"
#include "common/ui/theme.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "sim/identity.h"
#include "sim/sim_drive.h"
#include "tests/support/layout_faults.h"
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
    Open();
  }
  // A new window, connected.
  void Open() {
    form.reset();
    CloseCommunication(true);
    Connected = false;
    Config.Interface = 2;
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
    if (CurrentTheme() != theme0_)
      ApplyTheme(test::App(), theme0_);
    CloseCommunication(true);
    drive.Stop();
    Connected = false;
    DefaultSettings();
  }

  // Each look (in a window of its own), both languages, the window's first
  // size, 1366 x 768 and its smallest; `only` a look, or -1 for all.
  void ForEachView(const std::function<void(int theme, int language, QSize size)> &fn,
                   int only = -1, const std::function<void()> &opened = {}) {
    for (int theme : {0, 1, 2}) {
      if (only >= 0 && only != theme)
        continue;
      ApplyTheme(test::App(), theme);
      Config.Theme = theme;
      SelectLanguage(LangEnglish);
      Open();
      if (opened)
        opened();
      for (int language : {LangEnglish, LangChinese}) {
        SelectLanguage(language);
        ApplyLanguageTo(form.get());
        for (const QSize size : {QSize(1304, 816), QSize(1366, 768), QSize(800, 600)}) {
          form->resize(size);
          Pump();
          fn(theme, language, size);
        }
      }
    }
    SelectLanguage(LangEnglish);
    ApplyLanguageTo(form.get());
  }
  // The drive info box as a CAN connection shows it, or back as the Modbus
  // TCP connection shows it.
  void ShowAsCan(bool can) {
    Config.Interface = can ? 3 : 2;
    form->ShowConnectionKind();
    form->CheckHiSpeed->setVisible(can);
  }
  // The shown settings pages beside the shown pages of the lower strip, pair
  // by pair, each pair in front.
  void ForEachPagePair(const std::function<void(size_t k, const std::string &where)> &fn);

  sim::SimDrive drive{1};
  std::unique_ptr<TForm1> form;
  const int theme0_ = CurrentTheme();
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

void ConnectedWindow::ForEachPagePair(
    const std::function<void(size_t k, const std::string &where)> &fn) {
  Strip settings(form->ZRN_KV_SELECTION), lower(form->PageControlTabs);
  const std::vector<int> a = settings.Shown(), b = lower.Shown();
  for (size_t k = 0; k < std::max(a.size(), b.size()); ++k) {
    if (k < a.size())
      settings.tabs->setCurrentIndex(a[k]);
    if (k < b.size())
      lower.tabs->setCurrentIndex(b[k]);
    Pump();
    fn(k, settings.tabs->currentWidget()->objectName().toStdString() + " + " +
              lower.tabs->currentWidget()->objectName().toStdString());
  }
}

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

// Every page of the two strips (and of the strips inside them), in each
// look and both languages, at the window's first size, at 1366 x 768 and at
// its smallest: no text wider than its widget, no widget squeezed below what
// it needs, no siblings on top of each other, no box scrolling sideways (the
// window as a whole scrolls where it is too small). Also as a CAN connection
// shows the drive info, and with the jogs shown in place of the move rows,
// which moves nothing else in the window.
TEST_F(ConnectedWindow, EveryPageShowsWholeAtEachSize) {
  const auto showAll = [this] {
    // Every page, also those this drive's model leaves out.
    for (QTabWidget *tabs : {form->ZRN_KV_SELECTION, form->PageControlTabs})
      for (int i = 0; i < tabs->count(); ++i)
        SetTabShown(tabs, i, true);
  };
  ForEachView(
      [&](int theme, int language, QSize size) {
        const std::string at = "look " + std::to_string(theme) + ", language " +
                               std::to_string(language) + ", " + std::to_string(size.width()) +
                               "x" + std::to_string(size.height());
        std::vector<std::string> faults;
        // At its smallest the window scrolls, and a page wider than the
        // settings panel may scroll sideways in it too.
        const bool smallest = size == QSize(800, 600);
        auto check = [&](const std::string &where) {
          for (const std::string &f : test::LayoutFaults(form.get()))
            if (!(smallest && f.find("Scroll: scrolls sideways") != std::string::npos) &&
                std::find(faults.begin(), faults.end(), f) == faults.end()) {
              faults.push_back(f);
              ADD_FAILURE() << at << ", " << where << ": " << f;
            }
        };
        ForEachPagePair([&](size_t, const std::string &where) {
          check(where);
          // The strips inside the lower page.
          QWidget *page = form->PageControlTabs->currentWidget();
          for (QTabWidget *inner : page->findChildren<QTabWidget *>()) {
            if (!inner->isVisible())
              continue;
            for (int i = 0; i < inner->count(); ++i)
              if (TabShown(inner, i)) {
                inner->setCurrentIndex(i);
                Pump();
                check(where + " / " + inner->currentWidget()->objectName().toStdString());
              }
            inner->setCurrentIndex(0);
          }
        });

        // Only at its smallest size does the window as a whole scroll.
        if (!smallest) {
          auto *area = form->findChild<QScrollArea *>(QStringLiteral("CentralScroll"));
          ASSERT_NE(area, nullptr);
          EXPECT_FALSE(area->horizontalScrollBar()->isVisible())
              << at << ": the window scrolls sideways, its panels need "
              << area->widget()->minimumSizeHint().width() << " px; drive info "
              << form->GroupBox6->minimumSizeHint().width() << ", direct commands "
              << form->GroupBox2->minimumSizeHint().width() << ", settings "
              << form->Panel1->minimumSizeHint().width();
          EXPECT_FALSE(area->verticalScrollBar()->isVisible())
              << at << ": the window scrolls up and down, its panels need "
              << area->widget()->minimumSizeHint().height() << " px";
        }

        const QRect tabsAt = form->PageControlTabs->geometry();
        form->ShowJogs->click();
        Pump();
        check("jogs");
        EXPECT_EQ(form->PageControlTabs->geometry(), tabsAt) << at << ": the jogs moved the pages";
        form->ShowJogs->click();
        Pump();

        ShowAsCan(true);
        Pump();
        check("CAN");
        EXPECT_TRUE(form->BitBtn17->isVisible()) << at;
        ShowAsCan(false);
      },
      -1, showAll);
}

// The program's dialogs as they first open, in both languages: nothing cut,
// squeezed or on top of something else. (The file dialogs are Qt's own.)
class ProgramDialogs : public test::MainWindowTest {};

TEST_F(ProgramDialogs, ShowWholeAtTheirFirstSize) {
  StartWithModel(u"P1608-1 ETH", 0x800);
  // Some dialogs read the drive as they open and say so when they cannot
  // (no drive here): such a box is closed as soon as it shows.
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [] {
    if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
      box->reject();
  });
  closer.start(20);
  MakeLabellingForms();
  int seen = 0;
  for (int language : {LangEnglish, LangChinese}) {
    SelectLanguage(language);
    for (QWidget *w : QApplication::topLevelWidgets()) {
      auto *dialog = qobject_cast<QDialog *>(w);
      if (!dialog || w == FormSplash || qobject_cast<QFileDialog *>(w))
        continue;
      ApplyLanguageTo(dialog);
      dialog->show();
      Pump();
      for (const std::string &f : test::LayoutFaults(dialog))
        ADD_FAILURE() << "language " << language << ", " << f;
      dialog->hide();
      ++seen;
    }
  }
  SelectLanguage(LangEnglish);
  EXPECT_GT(seen, 20);
}

// Not a check: pictures of the window at its three sizes, in the three looks
// and two languages, each settings page beside a page of the lower strip,
// the drive info box as a CAN connection shows it, and the direct commands
// with the jogs shown, into $TAVRIN_GRAB_DIR (run under xvfb-run with
// QT_QPA_PLATFORM=xcb; the offscreen screen is 800 x 800).
TEST_F(ConnectedWindow, GrabTheWindow) {
  const char *dir = std::getenv("TAVRIN_GRAB_DIR");
  if (!dir)
    GTEST_SKIP() << "TAVRIN_GRAB_DIR not set";
  const QString out = QString::fromLocal8Bit(dir);
  const char *only = std::getenv("TAVRIN_GRAB_LOOK"); // one look: 0, 1 or 2
  ForEachView(
      [&](int theme, int language, QSize size) {
        const QString tag = QStringLiteral("%1/t%2_%3_%4x%5")
                                .arg(out)
                                .arg(theme)
                                .arg(language == LangEnglish ? "en" : "zh")
                                .arg(size.width())
                                .arg(size.height());
        ForEachPagePair([&](size_t k, const std::string &) {
          EXPECT_TRUE(form->grab().save(QStringLiteral("%1_%2.png").arg(tag).arg(k)));
        });
        form->PageControlTabs->setCurrentWidget(form->TabDS402);
        Pump();
        EXPECT_TRUE(form->grab().save(tag + "_ds402.png"));
        form->PageControlTabs->setCurrentIndex(0);
        form->ShowJogs->click();
        Pump();
        EXPECT_TRUE(form->grab().save(tag + "_jogs.png"));
        form->ShowJogs->click();
        ShowAsCan(true);
        Pump();
        EXPECT_TRUE(form->GroupBox6->grab().save(tag + "_can.png"));
        ShowAsCan(false);
      },
      only ? std::atoi(only) : -1,
      [this] {
        SetTabShown(form->PageControlTabs, form->PageControlTabs->indexOf(form->TabDS402), true);
      });
}

} // namespace
} // namespace tavrin
