#include "common/ui/long_operation.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QMetaObject>
#include <utility>
#include <vector>

namespace tavrin {

namespace {
bool gRunning = false;
std::vector<std::function<void()>> gWhenIdle;

// Runs what waits for the idle state, unless a new operation has started
// meanwhile (then it waits for that one).
void RunWhenIdle() {
  if (gRunning)
    return;
  auto pending = std::exchange(gWhenIdle, {});
  for (auto &fn : pending)
    fn();
}

void PostRunWhenIdle() {
  if (auto *app = QCoreApplication::instance())
    QMetaObject::invokeMethod(app, &RunWhenIdle, Qt::QueuedConnection);
}
} // namespace

LongOperation::LongOperation() {
  if (gRunning)
    return;
  gRunning = true;
  started_ = true;
}

LongOperation::~LongOperation() {
  if (!started_)
    return;
  gRunning = false;
  if (!gWhenIdle.empty())
    PostRunWhenIdle();
}

bool LongOperation::Running() { return gRunning; }

void LongOperation::WhenIdle(std::function<void()> fn) {
  gWhenIdle.push_back(std::move(fn));
  if (!gRunning)
    PostRunWhenIdle();
}

void PauseWithEvents(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

} // namespace tavrin
