#pragma once
// The fill marker of the parameter pages. A fill routine moves cached object
// values into controls; while one runs, the handlers that would react to the
// change return at once. Fills nest (a fill may call another), so the marker
// counts: it is non-zero while any fill runs. GUI thread only.

namespace tavrin {

extern int FillingControls;

// Holds the marker for its lifetime.
class FillingGuard {
public:
  FillingGuard() { ++FillingControls; }
  ~FillingGuard() { --FillingControls; }
  FillingGuard(const FillingGuard &) = delete;
  FillingGuard &operator=(const FillingGuard &) = delete;
};

} // namespace tavrin
