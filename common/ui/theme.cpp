/*
 * Sets the program's look and supplies the colours that depend on it. ApplyTheme records the theme
 * in g_theme and installs a style and palette; the width, chart and current-theme functions then
 * answer from g_theme. SelectTheme changes only Config.Theme, so the setting and the look in force
 * can differ until ApplyTheme runs with the new value. Dark and light share the Fusion style
 * wrapped in ThemeStyle, while classic uses its base style directly.
 */
#include "common/ui/theme.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QWidget>

#include "common/language.h"
#include "common/ui/language_ui.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// The look in force, not the stored setting. It has a value before ApplyTheme runs, so colour
// queries made early get the dark set.
int g_theme = ThemeDark;
// The unwrapped base style. Not owned here: the application or the ThemeStyle around it deletes
// it.
QStyle *g_style = nullptr;

QPalette DarkPalette() {
  QPalette p;
  const QColor window(45, 45, 48);
  const QColor base(30, 30, 32);
  const QColor text(230, 230, 230);
  const QColor disabled(128, 128, 128);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
  p.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(58, 58, 62));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, QColor(80, 80, 84));
  p.setColor(QPalette::Midlight, QColor(66, 66, 70));
  p.setColor(QPalette::Mid, QColor(40, 40, 42));
  p.setColor(QPalette::Dark, QColor(25, 25, 26));
  p.setColor(QPalette::Shadow, Qt::black);
  p.setColor(QPalette::Link, QColor(80, 160, 255));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // setColor without a group writes all groups, the disabled one included, so these greys must
  // come after the general colours or they would be overwritten.
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  // Disabled input fields take the window colour and so blend into the form; the light palette
  // leaves them white.
  p.setColor(QPalette::Disabled, QPalette::Base, window);
  return p;
}

QPalette LightPalette() {
  QPalette p;
  const QColor window(227, 231, 234);
  const QColor text(20, 20, 20);
  const QColor disabled(140, 140, 140);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, Qt::white);
  p.setColor(QPalette::AlternateBase, QColor(240, 242, 244));
  p.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, QColor(214, 219, 224));
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Light, Qt::white);
  p.setColor(QPalette::Midlight, QColor(236, 238, 240));
  p.setColor(QPalette::Mid, QColor(170, 175, 180));
  p.setColor(QPalette::Dark, QColor(130, 135, 140));
  p.setColor(QPalette::Shadow, QColor(60, 60, 60));
  p.setColor(QPalette::Link, QColor(0, 80, 200));
  p.setColor(QPalette::Highlight, QColor(70, 120, 190));
  p.setColor(QPalette::HighlightedText, Qt::white);
  for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
    p.setColor(QPalette::Disabled, role, disabled);
  return p;
}

// The dark and light looks' own touches on their base style: a tool tip on
// its palette colour with a 1-pixel border, and "*" as the password mask of
// every line edit. (A style sheet would do the same, but it gives each of
// the program's thousands of widgets its own style data: tens of megabytes.)
class ThemeStyle : public QProxyStyle {
public:
  // QProxyStyle takes ownership of `base`, so the caller must not delete it.
  ThemeStyle(QStyle *base, QColor tipBorder) : QProxyStyle(base), tipBorder_(tipBorder) {}

  void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override {
    if (element != PE_PanelTipLabel) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    painter->save();
    painter->fillRect(option->rect, option->palette.toolTipBase());
    painter->setPen(tipBorder_);
    // drawRect also fills with the current brush, which would paint over the background just
    // drawn.
    painter->setBrush(Qt::NoBrush);
    // A 1-pixel pen draws one pixel beyond the given width and height: for a 100 x 20 tip the
    // rectangle is 99 x 19, which keeps the right and bottom border inside.
    painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
    painter->restore();
  }

  // Spin boxes as the looks have always sized them: the line edit inside
  // is as high as its text, the box adds its frame above and below.
  QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                         const QWidget *widget) const override {
    // Recognises a spin box's inner edit by its parent and returns the bare text size; any other
    // line edit goes on to the base style.
    if (type == CT_LineEdit && widget &&
        qobject_cast<const QAbstractSpinBox *>(widget->parentWidget()))
      return size;
    QSize out = QProxyStyle::sizeFromContents(type, option, size, widget);
    // The width stays as the base style gives it and only the height is replaced: contents 20 high
    // with a frame width of 3 give 26.
    if (type == CT_SpinBox)
      out.setHeight(size.height() + 2 * pixelMetric(PM_SpinBoxFrameWidth, option, widget));
    return out;
  }

  int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                QStyleHintReturn *returnData) const override {
    if (hint == SH_LineEdit_PasswordCharacter)
      return '*';
    return QProxyStyle::styleHint(hint, option, widget, returnData);
  }

private:
  QColor tipBorder_;
};

} // namespace

QString ThemeStyleName(int theme) {
  return NormalizeTheme(theme) == ThemeClassic ? QStringLiteral("Windows")
                                               : QStringLiteral("Fusion");
}

// Can run again for another theme: each call makes a fresh style, and g_style has to follow
// because the application deletes the style it replaces, along with the base a ThemeStyle owns.
void ApplyTheme(QApplication &app, int theme) {
  g_theme = NormalizeTheme(theme);
  QStyle *style = QStyleFactory::create(ThemeStyleName(g_theme));
  if (!style) // the toolkit always has Fusion
    style = QStyleFactory::create(QStringLiteral("Fusion"));
  g_style = style;
  switch (g_theme) {
  case ThemeDark:
    app.setStyle(new ThemeStyle(style, QColor(0x6a, 0x6a, 0x70))); // owns the base
    // Comes after setStyle, since a change of style can set the application's palette back.
    app.setPalette(DarkPalette());
    // Tool tips keep a palette of their own and do not follow the application's.
    QToolTip::setPalette(DarkPalette());
    break;
  case ThemeLight:
    app.setStyle(new ThemeStyle(style, QColor(0x8a, 0x8f, 0x94)));
    app.setPalette(LightPalette());
    QToolTip::setPalette(LightPalette());
    break;
  default:
    app.setStyle(style); // the application owns it from here
    // The classic look brings no colours of its own but takes those its style defines.
    app.setPalette(style->standardPalette());
    break;
  }
}

int CurrentTheme() { return g_theme; }

// Gives the style beneath ThemeStyle, or the application's style itself in the classic look. It is
// nullptr before the first ApplyTheme, and a pointer kept from here goes stale at the next one.
QStyle *ThemeBaseStyle() { return g_style; }

// Returns true when the setting was changed. With dark in force and stored, choosing light shows
// the restart message, stores light and leaves g_theme dark; choosing dark again then stores it
// without a message, and choosing the stored theme returns false. The message has only an OK
// button, so it informs and does not let the user refuse.
bool SelectTheme(QWidget *parent, int theme) {
  // A stored value outside 0-2 is the dark look.
  if (NormalizeTheme(Config.Theme) == theme)
    return false;
  // Back to the look in force: nothing waits for a restart.
  if (theme == g_theme) {
    Config.Theme = theme;
    return true;
  }
  QMessageBox box(QMessageBox::Information, LangQText(kTextSystemMessage),
                  LangQText(kTextRestartForTheme), QMessageBox::Ok, parent);
  box.setObjectName(QStringLiteral("ThemeRestartBox"));
  box.exec();
  Config.Theme = theme;
  return true;
}

// Goes by the look in force, as Config.Theme may already hold a choice that waits for a restart.
int ClassicWidthAdjust() { return g_theme == ThemeClassic ? -8 : 0; }

// Works from the present width, so each call in the classic look takes off another 8 pixels: call
// it once, after the form has its size.
void NarrowForClassic(QWidget *form) {
  if (form && ClassicWidthAdjust() != 0)
    form->resize(form->width() + ClassicWidthAdjust(), form->height());
}

QColor ChartColours::Series(int index) const {
  if (series.empty() || index < 0)
    return axis;
  // Colours repeat when there are more curves than entries: with 10 colours, index 12 gets colour
  // 2. The check above keeps the division away from an empty list, and a negative index gets the
  // axis colour.
  return series[static_cast<size_t>(index) % series.size()];
}

// Only the dark case sets its own series colours, bright ones for the dark background. Light and
// classic leave the list empty and share the darker set filled in after the switch.
ChartColours ChartColoursFor(int theme) {
  ChartColours c;
  switch (NormalizeTheme(theme)) {
  case ThemeDark:
    c.background = QColor(36, 36, 36);
    c.axis = Qt::white;
    c.grid = QColor(80, 80, 80);
    c.text = Qt::white;
    c.series = {QColor(255, 255, 0), QColor(0, 255, 255), QColor(255, 80, 80),
                QColor(0, 255, 0),   QColor(255, 128, 255), QColor(255, 160, 0),
                QColor(80, 140, 255), QColor(255, 255, 255), QColor(160, 255, 160),
                QColor(200, 160, 255)};
    break;
  case ThemeLight:
    c.background = QColor(227, 231, 234);
    c.axis = Qt::black;
    c.grid = QColor(190, 194, 198);
    c.text = Qt::black;
    break;
  default:
    c.background = Qt::white;
    c.axis = Qt::black;
    c.grid = QColor(200, 200, 200);
    c.text = Qt::black;
    break;
  }
  if (c.series.empty())
    c.series = {QColor(0, 0, 255), QColor(255, 0, 0), QColor(0, 128, 0),
                QColor(128, 0, 128), QColor(255, 128, 0), QColor(0, 128, 128),
                QColor(128, 128, 0), QColor(64, 64, 64), QColor(0, 0, 128),
                QColor(128, 0, 0)};
  return c;
}

ChartColours CurrentChartColours() { return ChartColoursFor(g_theme); }

// The case numbers are the values of MessageColourCode in form_msg.h, so the two must change
// together. MsgPlain (3) and unknown codes both reach the default, and light and classic share the
// same colours.
QColor MessageColour(int code, int theme) {
  const bool dark = NormalizeTheme(theme) == ThemeDark;
  switch (code) {
  case 0:
    return dark ? QColor(0, 255, 255) : QColor(0, 0, 255);   // aqua / blue
  case 1:
    return QColor(255, 0, 0);                                // red
  case 2:
    return dark ? QColor(0, 255, 0) : QColor(0, 128, 0);     // lime / green
  default:
    return dark ? QColor(255, 255, 255) : QColor(0, 0, 0);   // white / black
  }
}

} // namespace tavrin
