#pragma once
// The program's three looks: dark ("Glossy"), light ("Silver") and classic
// (the plain look). The look is chosen once at start-up, after the
// application object exists and before any window is made; a change of the
// theme setting shows a notice and takes effect at the next start.

#include <QColor>
#include <QString>
#include <vector>

#include "common/language.h" // ThemeCode, NormalizeTheme

class QApplication;
class QStyle;
class QWidget;

namespace tavrin {

// The name of the widget style that theme `theme` (normalised) uses:
// "Fusion" for dark and light, "Windows" for classic.
QString ThemeStyleName(int theme);
// Sets style and palette for `theme` (a value outside 0-2 acts
// as dark) and remembers it as the look in force. Call once at start-up.
void ApplyTheme(QApplication &app, int theme);
// The look in force (dark until ApplyTheme has run).
int CurrentTheme();
// The widget style ApplyTheme chose (the application's style() is a proxy
// around it for the dark and light looks); nullptr before ApplyTheme.
QStyle *ThemeBaseStyle();

// Theme menu handler: when `theme` differs from Config.Theme (a value outside
// 0-2 counting as dark), stores it in Config.Theme and, unless it is the look
// in force, shows "Restart the application to apply the new theme" (entry
// 359, caption entry 88, information icon); the look in force is not
// changed. Returns true when the setting changed. Ticking the menu items is
// the caller's.
bool SelectTheme(QWidget *parent, int theme);

// Classic forms are built 8 pixels narrower; this gives the change of width
// (-8 or 0) for the look in force.
int ClassicWidthAdjust();
// Makes `form` 8 pixels narrower in the classic look.
void NarrowForClassic(QWidget *form);

// Colours of the charts, which do not follow the widget palette.
struct ChartColours {
  QColor background;
  QColor axis; // axis lines, ticks and the bottom axis' labels and title
  QColor grid;
  QColor text; // legend and other chart text
  std::vector<QColor> series; // for series that have no colour of their own
  QColor Series(int index) const;
};
ChartColours ChartColoursFor(int theme);
ChartColours CurrentChartColours();

// Colour of a message-list line by its code (0 note, 1 error, 2 difference,
// 3 plain) for a theme; another code is drawn as plain.
QColor MessageColour(int code, int theme);

} // namespace tavrin
