// The "CAN Interface" popup (TConnection) while the main window starts and
// releases a CAN adapter: shown with its label while the adapter works, and
// never while the link or the adapter lock is held.
#include "app/ui/startup.h"
#include "app/ui/forms.h"
#include "app/ui/main_form.h"
#include "link/can_interface.h"
#include "link/comm.h"
#include "link/link_state.h"
#include "link/settings.h"
#include "link/ui/connection_form.h"
#include "tests/support/main_window.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tavrin {
namespace {

// What a driver saw of the popup and the link lock at each of its steps.
struct AdapterLog {
  std::vector<std::string> openPopup;    // label of the popup on show, "" when hidden
  std::vector<std::string> releasePopup;
  bool releasedUnderLinkLock = false;
};

// A missing popup and a hidden one both give "", so a driver step that logs "" ran without a popup
// on screen.
std::string PopupState() {
  if (!Connection || !Connection->isVisible())
    return {};
  return Connection->Label1->text().toStdString();
}

// A driver without hardware: Load, Open and Restart succeed, and Open and Release note the popup's
// state at the moment the adapter code calls them.
class PopupDriver final : public CanDriver {
public:
  explicit PopupDriver(std::shared_ptr<AdapterLog> log) : log_(std::move(log)) {}
  int Api() const override { return -1; }
  bool Load() override { return true; }
  bool Open(const CanBitTiming &, int) override {
    log_->openPopup.push_back(PopupState());
    return true;
  }
  bool Restart() override { return true; }
  int Release() override {
    log_->releasePopup.push_back(PopupState());
    // A failed try_lock means the lock is held, so failure is stored as true. When it succeeds,
    // the probe now owns the lock and must give it back, or the link would stay blocked.
    log_->releasedUnderLinkLock = !CommBusyFlag.try_lock();
    if (!log_->releasedUnderLinkLock)
      CommBusyFlag.unlock();
    return 0;
  }
  bool Send(int, int, const uint8_t *) override { return true; }
  CanRxResult Receive(CanFrame &, CanBusState &) override { return {}; }

private:
  std::shared_ptr<AdapterLog> log_;
};

class ConnectionFormTest : public test::MainWindowTest {
protected:
  void SetUp() override {
    StartWithModel(u"P1808-1 CO", 0x380);
    SetCanSleep([](int) {});
    // The init capture copies the shared pointer, so the factory and its drivers hold the log
    // without going through the fixture. The tests can read it after the driver is gone.
    SetCanDriverFactory([log = log](int) { return std::make_unique<PopupDriver>(log); });
  }
  void TearDown() override {
    ReleaseCANInterface();
    SetCanDriverFactory({});
    SetCanSleep({});
    Connected = false;
    ReleaseAll();
  }
  // Puts the popup's own sink behind a check of the locks.
  void WatchLocks() {
    SetCanPopupSink([this](const std::string &text) {
      const bool adapterFree = CanAdapterLockFree();
      const bool linkFree = CommBusyFlag.try_lock();
      if (linkFree)
        CommBusyFlag.unlock();
      // Adds 1 when either lock is held at the time of the call, so a final 0 means that each
      // watched popup change, showing or hiding, came with both locks free.
      underLock += !(adapterFree && linkFree);
      Connection->CanPopup(text);
    });
  }

  std::shared_ptr<AdapterLog> log = std::make_shared<AdapterLog>();
  int underLock = 0;
};

TEST_F(ConnectionFormTest, PopupIsASmallBorderlessOnTopDialogWithABoldLabel) {
  ASSERT_NE(Connection, nullptr);
  EXPECT_EQ(Connection->parentWidget(), Form1);
  const Qt::WindowFlags flags = Connection->windowFlags();
  EXPECT_TRUE(flags & Qt::FramelessWindowHint);
  EXPECT_TRUE(flags & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(Connection->isVisible());
  EXPECT_EQ(Connection->Label1->text(), QStringLiteral("Starting CAN Interface..."));
  EXPECT_TRUE(Connection->Label1->font().bold());
  EXPECT_FALSE(Connection->Image1->pixmap().isNull());

  Connection->CanPopup("Releasing CAN Interface...");
  EXPECT_TRUE(Connection->isVisible());
  EXPECT_EQ(Connection->Label1->text(), QStringLiteral("Releasing CAN Interface..."));
  const QRect screen = Connection->screen()->geometry();
  // QRect centres are whole pixels, so odd and even sizes may round apart; a summed offset of 2
  // pixels is accepted.
  EXPECT_LE((Connection->frameGeometry().center() - screen.center()).manhattanLength(), 2);
  Connection->CanPopup("");
  EXPECT_FALSE(Connection->isVisible());
}

TEST_F(ConnectionFormTest, ShownWhileTheAdapterStartsAndIsReleasedOnDisconnect) {
  WatchLocks();
  Config.Interface = 3;
  ASSERT_EQ(StartCANInterface(), 0);
  // Set here so that the check after the disconnect starts from true and proves that the flag is
  // cleared.
  CanOpen = true;
  EXPECT_FALSE(Connection->isVisible()) << "hidden once the adapter is open";
  // Comparing the whole vector also proves that Open ran exactly once.
  EXPECT_EQ(log->openPopup, (std::vector<std::string>{"Starting CAN Interface..."}));

  Form1->SetDisconnectedState();
  EXPECT_FALSE(CanInterfaceOpen());
  EXPECT_FALSE(CanOpen.load());
  EXPECT_EQ(log->releasePopup, (std::vector<std::string>{"Releasing CAN Interface..."}));
  // Together with underLock this fixes the order: the popup goes up before the link lock is taken,
  // the adapter is released under the lock, and the popup is hidden after the lock is free again.
  EXPECT_TRUE(log->releasedUnderLinkLock);
  EXPECT_FALSE(Connection->isVisible());
  EXPECT_EQ(underLock, 0) << "no popup while the link or the adapter lock is held";
}

} // namespace
} // namespace tavrin
