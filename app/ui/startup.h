#pragma once
// The program's start-up and release, the steps of the program entry
// between making the application object and running its message loop.

#include <QStringList>

class QApplication;

namespace tavrin {

// In this order: the settings from their file, the look chosen from the
// theme setting, the application title, every form (main window first),
// the serial-port object. `arguments` are the command-line arguments after
// the program name (the first names a parameter file to load).
void StartUp(QApplication &app, const QStringList &arguments);
// Releases what StartUp made: the forms, the last made first, and the
// serial-port object.
void ReleaseAll();

} // namespace tavrin
