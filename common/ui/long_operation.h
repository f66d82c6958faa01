#pragma once
// Long operations that run on the GUI thread and keep the window alive by
// processing window messages between their steps (drive and module
// programming, the PLC download, the network scan, starting and stopping a
// CAN adapter, the set-up download). While one runs, the user can still
// click things; this guard makes sure that a second long operation is not
// started from inside the first, and lets the main window put off its close
// until the running one has ended.
//
//   void TForm1::SomethingClick() {
//     LongOperation op;
//     if (!op)
//       return;        // another one is running: ignore the click
//     ...              // steps, with QCoreApplication::processEvents()
//   }
//
// GUI thread only.

#include <functional>

namespace tavrin {

class LongOperation {
public:
  // Starts the operation unless one is running already.
  LongOperation();
  // Ends it; what WhenIdle put aside then runs from the event loop.
  ~LongOperation();
  LongOperation(const LongOperation &) = delete;
  LongOperation &operator=(const LongOperation &) = delete;

  bool Started() const { return started_; }
  explicit operator bool() const { return started_; }

  static bool Running();
  // Runs `fn` from the event loop once no long operation runs: soon when
  // none runs now, else after the running one has ended.
  static void WhenIdle(std::function<void()> fn);

private:
  bool started_ = false;
};

// Waits ms milliseconds with the window messages processed meanwhile: the
// pauses between the steps of a long operation or a drive command sequence.
// The caller holds no link lock (and a drive operation, so that the poll
// stays out).
void PauseWithEvents(int ms);

} // namespace tavrin
