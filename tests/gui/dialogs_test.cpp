/*
 * Exercises the dialogs, the three looks and the language switch through a live QApplication,
 * checking results a user would see: texts, colours, painted pixels, sizes, focus and selections.
 * A call that blocks in a modal loop gets its answer from a handler passed to WhenModal
 * beforehand, while the splash form ends its own loop by timer. The tests share the application's
 * look and the global Config. Those that apply a theme therefore hold a ThemeGuard, and the
 * ApplyLanguage test saves and restores Config.Language itself.
 */
#include <functional>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

#include "common/language.h"
#include "app/ui/about_box.h"
#include "common/ui/form_msg.h"
#include "app/ui/form_splash.h"
#include "common/ui/language_ui.h"
#include "common/ui/my_input_box.h"
#include "common/ui/theme.h"
#include "app/version.h"
#include "link/settings.h"
#include "tests/support/typing.h"

namespace tavrin {
namespace {

// The cast is unchecked, so a QApplication must already exist when this is called; a plain
// QCoreApplication or no instance at all would make the reference invalid.
QApplication &App() { return *static_cast<QApplication *>(QCoreApplication::instance()); }

// Puts the look back to dark after a test that changes it.
struct ThemeGuard {
  // Read when the guard is constructed, so the guard has to be declared before the test first
  // touches Config.Theme.
  int savedConfig = Config.Theme;
  ~ThemeGuard() {
    // The look goes back to dark whatever was active before, while Config.Theme gets its own saved
    // value. The two are separate state: a chosen theme can be stored without being the one in
    // use.
    ApplyTheme(App(), ThemeDark);
    Config.Theme = savedConfig;
  }
};

using test::PressKey;
using test::TypeText;
using test::WhenModal;

// The ways a user can leave the input box. Enter is a key press sent to the edit, not a click, so
// it checks the keyboard route separately.
enum class Answer { OkButton, Enter, Cancel, Close };

// One run of the input box: what is typed, how the box is left, and what Ask must then return and
// report through its two flags.
struct InputCase {
  const char *name;
  QString typed;
  Answer answer;
  QString result;
  bool ok;
  bool emptied = false; // OK found the edit empty
};

TEST(MyInputBox, MasksAndAnswers) {
  // One box serves all the cases, so text, selection or focus left over from one run would show up
  // as a failure in the next.
  TMyInputBox box;
  const InputCase cases[] = {
      {"typed, OK", QStringLiteral("d703"), Answer::OkButton, QStringLiteral("d703"), true},
      {"typed, Enter", QStringLiteral("Plonk"), Answer::Enter, QStringLiteral("Plonk"), true},
      {"empty, OK gives default", QString(), Answer::OkButton, QStringLiteral("dflt"), true,
       true},
      {"typed, Cancel gives default", QStringLiteral("xyz"), Answer::Cancel,
       QStringLiteral("dflt"), false},
      {"typed, close gives default", QStringLiteral("xyz"), Answer::Close,
       QStringLiteral("dflt"), false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    QString shown;
    QString selected;
    bool focused = false;
    // Registered before Ask, because Ask does not return until the box is closed. Capturing by
    // reference is fine here: the handler runs inside Ask, while this iteration's locals are still
    // alive.
    WhenModal([&](QWidget *w) {
      ASSERT_EQ(w, &box);
      // Selection and focus are read first, since the clear and the typing below would destroy the
      // state the box opened with.
      selected = box.TntEdit1->selectedText();
      focused = box.focusWidget() == box.TntEdit1;
      // Removes the default text, so the edit holds just the typed characters; in the "empty, OK"
      // case it stays empty and OK has to fall back to "dflt".
      box.TntEdit1->clear();
      TypeText(box.TntEdit1, c.typed);
      shown = box.TntEdit1->displayText();
      switch (c.answer) {
      case Answer::OkButton: box.TntBitBtn1->click(); break;
      case Answer::Enter: PressKey(box.TntEdit1, Qt::Key_Return); break;
      case Answer::Cancel: box.TntBitBtn2->click(); break;
      case Answer::Close: box.close(); break;
      }
    });
    // Both flags start as the opposite of what is expected, so a flag that Ask leaves unwritten
    // fails the check. For Cancel, ok starts true and must come back false.
    bool ok = !c.ok;
    bool emptied = !c.emptied;
    const QString result = box.Ask(QStringLiteral("Enter Password"), QStringLiteral("Password"),
                                   QStringLiteral("dflt"), 0, ok, &emptied);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(emptied, c.emptied);
    EXPECT_EQ(selected, QStringLiteral("dflt")); // whole default selected on show
    EXPECT_TRUE(focused);
    // One star for each typed character: "d703" must display as "****", and the empty case as an
    // empty string.
    EXPECT_EQ(shown, QString(c.typed.size(), QLatin1Char('*')));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Enter Password"));
    EXPECT_EQ(box.TntLabel1->text(), QStringLiteral("Password"));
    EXPECT_TRUE(box.TntEdit1->text().isEmpty()); // nothing typed stays behind
  }
}

// The mask is "*" in every look, also under the looks' style sheets.
TEST(MyInputBox, MasksWithStarsInEveryLook) {
  ThemeGuard guard;
  for (int theme : {ThemeDark, ThemeLight, ThemeClassic}) {
    ApplyTheme(App(), theme);
    // Built after ApplyTheme, so each look is tested on a fresh box and not on one restyled from
    // the look before.
    TMyInputBox box;
    box.show();
    box.TntEdit1->setText(QStringLiteral("abc"));
    EXPECT_EQ(box.TntEdit1->displayText(), QStringLiteral("***")) << theme;
    box.hide();
  }
}

TEST(MyInputBox, ButtonTextsFollowTheLanguage) {
  TMyInputBox box;
  // Indexed by the language number passed to Ask. Number 3 lies outside the known range 0-2 and
  // must give the English caption.
  const char16_t *cancel[] = {u"Cancel", u"取消", u"취소", u"Cancel"};
  for (int lang = 0; lang <= 3; ++lang) {
    // Rejecting the box ends Ask at once; the captions are read afterwards from the same box,
    // which keeps the texts of the last call.
    WhenModal([&](QWidget *) { box.reject(); });
    bool ok = true;
    box.Ask(QStringLiteral("c"), QStringLiteral("p"), QString(), lang, ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(box.TntBitBtn1->text(), QStringLiteral("OK"));
    EXPECT_EQ(box.TntBitBtn2->text(), QString::fromUtf16(cancel[lang])) << lang;
  }
  EXPECT_EQ(box.findChild<QLineEdit *>(QStringLiteral("TntEdit1"))->echoMode(),
            QLineEdit::Password);
}

struct ColourCase {
  int theme;
  int code;
  QColor colour;
};

TEST(FormMsg, LinesAreDrawnInTheirCodeColour) {
  ThemeGuard guard;
  const ColourCase cases[] = {
      {ThemeDark, MsgNote, QColor(0, 255, 255)},   {ThemeLight, MsgNote, QColor(0, 0, 255)},
      {ThemeDark, MsgError, QColor(255, 0, 0)},    {ThemeClassic, MsgError, QColor(255, 0, 0)},
      {ThemeDark, MsgDifference, QColor(0, 255, 0)},
      {ThemeLight, MsgDifference, QColor(0, 128, 0)},
      {ThemeDark, MsgPlain, QColor(255, 255, 255)}, {ThemeClassic, MsgPlain, QColor(0, 0, 0)},
  };
  for (const auto &c : cases) {
    ApplyTheme(App(), c.theme);
    TFormMsg form;
    form.Clear();
    form.AddLine(QStringLiteral("first line"), MsgPlain);
    // Ordinary glyphs have thin, smoothed edges whose blended pixels would rarely equal the exact
    // colour that is counted below.
    form.AddLine(QString(12, QChar(0x2588)), c.code); // full blocks: solid colour
    EXPECT_EQ(form.LineColour(1), c.colour) << c.theme << "/" << c.code;
    form.show();
    // The viewport is grabbed, not the whole list, because visualItemRect gives its rectangle in
    // viewport coordinates; the row's x and y can then index the image directly.
    const QImage img = form.Lista->viewport()->grab().toImage();
    const QRect row = form.Lista->visualItemRect(form.Lista->item(1));
    // Counts exact colour matches in the first 60 columns of the row. More than 20 are required,
    // which proves the line was really painted in that colour and not just reported so by
    // LineColour.
    int hits = 0;
    for (int y = row.top(); y <= row.bottom(); ++y)
      for (int x = row.left(); x < row.left() + 60; ++x)
        hits += img.pixelColor(x, y) == c.colour;
    EXPECT_GT(hits, 20) << "theme " << c.theme << " code " << c.code;
    // Nothing of the line is drawn in the first 2 pixels.
    for (int y = row.top(); y <= row.bottom(); ++y)
      EXPECT_NE(img.pixelColor(row.left(), y), c.colour);
  }
  // The loop's last case left the classic look active, so the plain colour expected below is the
  // classic one, black.
  TFormMsg form;
  form.AddLine(QStringLiteral("x"), MsgError);
  // Bypasses AddLine, so this item at index 1 carries no message code and must fall back to the
  // plain colour, not take over the error colour of the line above it.
  form.Lista->addItem(QStringLiteral("added without a code"));
  EXPECT_EQ(form.LineColour(1), MessageColour(MsgPlain, CurrentTheme()));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Coherence problems found"));
}

TEST(AboutBox, ShowsTheVersion) {
  TAboutBox box;
  box.show();
  EXPECT_EQ(box.windowTitle(), QStringLiteral("About"));
  EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("ProductName"))->text(),
            QStringLiteral("Tavrin"));
  EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("Comments"))->text(),
            QStringLiteral("The configuration tool for Vorn Drives"));
  // The text shown on opening depends on the build's own constants, so the expected prefix is
  // picked from the same macro.
  const QString prefix = TAVRIN_EXPERIMENTAL ? QStringLiteral("Experimental: ")
                                             : QStringLiteral("Release: ");
  EXPECT_EQ(box.findChild<QLabel *>(QStringLiteral("Version"))->text(),
            prefix + QStringLiteral(TAVRIN_VERSION_TEXT "  (Build: " TAVRIN_BUILD_NUMBER ")"));
  EXPECT_FALSE(box.findChild<QLabel *>(QStringLiteral("OS_TYPE"))->text().isEmpty());
  for (const char *name : {"Image1", "Image2"})
    EXPECT_NE(box.findChild<QLabel *>(QString::fromLatin1(name)), nullptr) << name;
  ASSERT_NE(box.findChild<QPushButton *>(QStringLiteral("OKButton")), nullptr);

  // Passing explicit values covers both the experimental and the release form, whichever kind of
  // build is running.
  box.RefreshVersion({QStringLiteral("1.2.3"), QStringLiteral("45"), true});
  EXPECT_EQ(box.Version->text(), QStringLiteral("Experimental: 1.2.3  (Build: 45)"));
  EXPECT_EQ(box.Version->palette().color(QPalette::WindowText), QColor(Qt::red));
  // Run after the experimental case on purpose: the red must be taken off again, leaving the box's
  // own text colour.
  box.RefreshVersion({QStringLiteral("1.2.3"), QStringLiteral("45"), false});
  EXPECT_EQ(box.Version->text(), QStringLiteral("Release: 1.2.3  (Build: 45)"));
  EXPECT_EQ(box.Version->palette().color(QPalette::WindowText),
            box.palette().color(QPalette::WindowText));
  box.OKButton->click();
  EXPECT_FALSE(box.isVisible());
}

TEST(Theme, StyleByTheme) {
  ThemeGuard guard;
  // Theme numbers with the base style and effective theme they must lead to. The unknown values 7
  // and -1 both end up as dark.
  const struct {
    int theme;
    const char *style;
    int current;
  } cases[] = {{0, "fusion", ThemeDark}, {1, "fusion", ThemeLight},
               {2, "windows", ThemeClassic}, {7, "fusion", ThemeDark},
               {-1, "fusion", ThemeDark}};
  for (const auto &c : cases) {
    ApplyTheme(App(), c.theme);
    EXPECT_EQ(ThemeBaseStyle()->name(), QString::fromLatin1(c.style)) << c.theme;
    if (c.current == ThemeClassic) { // no style sheet over the plain look
      // Compares pointers: in the classic look the application uses the base style object itself,
      // with nothing layered over it.
      EXPECT_EQ(QApplication::style(), ThemeBaseStyle());
    }
    EXPECT_EQ(CurrentTheme(), c.current);
    // Lightness runs from 0 to 255. The limits 100 and 150 leave a gap, so a middling grey window
    // fails as either dark or light.
    const int lightness = QApplication::palette().color(QPalette::Window).lightness();
    if (c.current == ThemeDark)
      EXPECT_LT(lightness, 100) << c.theme;
    else
      EXPECT_GT(lightness, 150) << c.theme;
  }
  EXPECT_EQ(ChartColoursFor(ThemeDark).background, QColor(36, 36, 36));
  EXPECT_EQ(ChartColoursFor(ThemeDark).axis, QColor(Qt::white));
  EXPECT_EQ(ChartColoursFor(ThemeLight).background, QColor(227, 231, 234));
  // An unknown theme number gets the dark chart colours, matching the fallback of ApplyTheme.
  EXPECT_EQ(ChartColoursFor(9).background, ChartColoursFor(ThemeDark).background);
  EXPECT_NE(ChartColoursFor(ThemeClassic).Series(0), ChartColoursFor(ThemeClassic).background);
}

// The dark and light looks, drawn by their own style and not by a style
// sheet over every widget: tool tips on their colour inside a border of
// their own, any password field masked with "*", and spin boxes as high as
// the line edits beside them (rows of both line up).
TEST(Theme, DarkAndLightDrawTheirTouchesWithoutAStyleSheet) {
  ThemeGuard guard;
  struct Case {
    int theme;
    QColor tipBase, tipBorder;
  };
  for (const Case &c : {Case{ThemeDark, QColor(60, 60, 64), QColor(0x6a, 0x6a, 0x70)},
                        Case{ThemeLight, QColor(255, 255, 225), QColor(0x8a, 0x8f, 0x94)}}) {
    SCOPED_TRACE(c.theme);
    ApplyTheme(App(), c.theme);
    EXPECT_TRUE(App().styleSheet().isEmpty());

    QImage tip(40, 20, QImage::Format_RGB32);
    // Black is neither the tip colour nor the border colour in either look, so a pixel the style
    // leaves unpainted cannot pass.
    tip.fill(Qt::black);
    QStyleOption option;
    option.rect = tip.rect();
    // No widget is passed to drawPrimitive, so the style has to take the tip's colours from this
    // option.
    option.palette = QToolTip::palette();
    {
      // The inner block destroys the painter, which finishes the drawing before the pixels are
      // read.
      QPainter p(&tip);
      QApplication::style()->drawPrimitive(QStyle::PE_PanelTipLabel, &option, &p);
    }
    // Opposite corners of the 40 by 20 image, so the border is checked on all four edges; (20, 10)
    // then samples the inside.
    EXPECT_EQ(tip.pixelColor(0, 0), c.tipBorder);
    EXPECT_EQ(tip.pixelColor(39, 19), c.tipBorder);
    EXPECT_EQ(tip.pixelColor(20, 10), c.tipBase);

    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    password.setText(QStringLiteral("ab"));
    EXPECT_EQ(password.displayText(), QStringLiteral("**"));
    QSpinBox spin;
    QLineEdit edit;
    EXPECT_EQ(spin.sizeHint().height(), edit.sizeHint().height());
  }
}

TEST(Theme, ClassicFormsAreNarrower) {
  ThemeGuard guard;
  ApplyTheme(App(), ThemeDark);
  // The forms are temporaries that are never shown, so their width must already be final after
  // construction. Each is built after ApplyTheme, because the look decides the width.
  const int inputWidth = TMyInputBox().width();
  const int aboutWidth = TAboutBox().width();
  const int msgWidth = TFormMsg().width();
  ApplyTheme(App(), ThemeClassic);
  EXPECT_EQ(TMyInputBox().width(), inputWidth - 8);
  EXPECT_EQ(TAboutBox().width(), aboutWidth - 8);
  EXPECT_EQ(TFormMsg().width(), msgWidth);
  EXPECT_EQ(TFormSplash().width(), 600);
}

TEST(Theme, ChangeAsksForRestartAndKeepsTheLook) {
  ThemeGuard guard;
  ApplyTheme(App(), ThemeDark);
  // Makes dark the stored choice, so selecting dark again counts as no change.
  Config.Theme = ThemeDark;
  Config.Language = LangEnglish;
  EXPECT_FALSE(SelectTheme(nullptr, ThemeDark)); // no box: would block here

  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // Text, caption and icon are copied while the box is open, as it may be gone once SelectTheme
  // returns.
  WhenModal([&](QWidget *w) {
    auto *box = qobject_cast<QMessageBox *>(w);
    ASSERT_NE(box, nullptr);
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    box->accept();
  });
  EXPECT_TRUE(SelectTheme(nullptr, ThemeLight));
  EXPECT_EQ(text, QStringLiteral("Restart the application to apply the new theme"));
  EXPECT_EQ(caption, QStringLiteral("System Message"));
  EXPECT_EQ(icon, QMessageBox::Information);
  // The new choice is only stored; the checks after this one confirm that the running look is
  // still dark.
  EXPECT_EQ(Config.Theme, ThemeLight);
  EXPECT_EQ(CurrentTheme(), ThemeDark);
  EXPECT_EQ(ThemeBaseStyle()->name(), QStringLiteral("fusion"));
}

TEST(FormSplash, TwoTicksThenCloses) {
  TFormSplash splash;
  // Tag has to be set before show, which reads it to choose the mode: 1 starts the timer and hides
  // the progress bar, 0 does the reverse.
  splash.Tag = 1;
  splash.show();
  EXPECT_EQ(splash.size(), QSize(600, 400));
  EXPECT_TRUE(splash.windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(splash.Timer1->isActive());
  EXPECT_EQ(splash.Timer1->interval(), 2000);
  EXPECT_FALSE(splash.ProgressBar1->isVisible());
  EXPECT_TRUE(splash.Image1->isVisible());
  // The tick is called directly, so the test does not wait for the 2000 ms interval. The first
  // tick swaps Image1 for Image2, the second closes the form and stops the timer.
  splash.Timer1Timer();
  EXPECT_FALSE(splash.Image1->isVisible());
  EXPECT_TRUE(splash.Image2->isVisible());
  EXPECT_TRUE(splash.isVisible());
  splash.Timer1Timer();
  EXPECT_FALSE(splash.isVisible());
  EXPECT_FALSE(splash.Timer1->isActive());

  // Shown again without Tag: the progress bar, no timer, the start image.
  splash.Tag = 0;
  splash.show();
  EXPECT_TRUE(splash.ProgressBar1->isVisible());
  EXPECT_FALSE(splash.Timer1->isActive());
  EXPECT_TRUE(splash.Image1->isVisible());
  splash.close();
}

TEST(FormSplash, ClosesByItselfWhenModal) {
  TFormSplash splash;
  splash.Tag = 1;
  // Set before exec, which starts the timer. Two ticks then take about 10 ms instead of 4 seconds.
  splash.TickIntervalMs = 5;
  // No handler answers this loop: exec returns only because the second tick closes the form.
  splash.exec();
  EXPECT_EQ(splash.Steps(), 2);
  EXPECT_FALSE(splash.Timer1->isActive());
}

// A few components of each kind with the main window's names.
struct LanguageFixture {
  // Must stay the first member: members are initialised in order and the ones below take &root as
  // parent. Destroying root also deletes those children, so the raw pointers need no cleanup.
  QWidget root;
  QAction *file1 = new QAction(QStringLiteral("File"), &root);
  QPushButton *connectButton = new QPushButton(&root);
  QPushButton *loadButton = new QPushButton(&root);
  QLabel *label58 = new QLabel(&root);
  QGroupBox *groupBox6 = new QGroupBox(&root);
  QTabWidget *tabs = new QTabWidget(&root);
  // Created without a parent; addTab in the constructor hands it over to the tab widget.
  QWidget *tabSheet7 = new QWidget;
  QComboBox *fdbCtrl = new QComboBox(&root);
  QComboBox *movPar0 = new QComboBox(&root);
  int changes = 0;

  LanguageFixture() {
    file1->setObjectName(QStringLiteral("File1"));
    root.addAction(file1);
    connectButton->setObjectName(QStringLiteral("ButtonConnect"));
    loadButton->setObjectName(QStringLiteral("ButtonLoad"));
    label58->setObjectName(QStringLiteral("Label58"));
    groupBox6->setObjectName(QStringLiteral("GroupBox6"));
    tabSheet7->setObjectName(QStringLiteral("TabSheet7"));
    // A page without an object name, which translation must leave alone. It also puts TabSheet7 at
    // index 1, so a mix-up of page and index would show.
    tabs->addTab(new QWidget, QStringLiteral("other"));
    tabs->addTab(tabSheet7, QStringLiteral("design"));
    fdbCtrl->setObjectName(QStringLiteral("FDB_CTRL"));
    fdbCtrl->addItems({"a", "b", "c", "d", "e"});
    // Not the first entry, so a rebuild that drops the selection back to 0 is noticed; the same
    // goes for index 2 in Mov_Par0.
    fdbCtrl->setCurrentIndex(3);
    movPar0->setObjectName(QStringLiteral("Mov_Par0"));
    movPar0->addItems({"1", "2", "3", "4", "5", "6", "7"});
    movPar0->setCurrentIndex(2);
    // Connected last, because filling the combo boxes and selecting an entry above also emit
    // currentIndexChanged and would be counted.
    QObject::connect(fdbCtrl, &QComboBox::currentIndexChanged, [this] { ++changes; });
    QObject::connect(movPar0, &QComboBox::currentIndexChanged, [this] { ++changes; });
  }
};

TEST(ApplyLanguage, ChineseAndBackRestoresCaptionsAndSelections) {
  const int saved = Config.Language;
  LanguageFixture f;
  // SelectLanguage sets Config.Language, and ApplyLanguageTo then rewrites the texts below root,
  // so the two are called in this order.
  SelectLanguage(LangChinese);
  ApplyLanguageTo(&f.root);
  EXPECT_EQ(f.file1->text(), QStringLiteral("文档"));
  EXPECT_EQ(f.connectButton->text(), QStringLiteral("连接"));
  EXPECT_EQ(f.label58->text(), QStringLiteral("驱动器型号"));
  EXPECT_EQ(f.groupBox6->title(), QStringLiteral("驱动器信息与连接"));
  EXPECT_EQ(f.tabs->tabText(1), QStringLiteral("电子齿轮与冲击"));
  EXPECT_EQ(f.tabs->tabText(0), QStringLiteral("other"));
  EXPECT_EQ(f.fdbCtrl->itemText(4), QStringLiteral("Peristaltic Pump Control"));
  EXPECT_EQ(f.movPar0->itemText(0), QStringLiteral("连续正转"));
  // The button font also depends on the language: 9 points in Chinese and 10 after the return to
  // English.
  EXPECT_EQ(f.loadButton->font().pointSize(), 9);

  SelectLanguage(7); // a stored value outside 0-2 acts as English
  EXPECT_EQ(Config.Language, LangEnglish);
  ApplyLanguageTo(&f.root);
  EXPECT_EQ(f.file1->text(), QStringLiteral("File"));
  EXPECT_EQ(f.connectButton->text(), QStringLiteral("Connect"));
  // Qt reads a single & in a title as a shortcut marker, so && is what shows one ampersand.
  EXPECT_EQ(f.groupBox6->title(), QStringLiteral("Drive Info && Communication"));
  EXPECT_EQ(f.tabs->tabText(1), QStringLiteral("Electric Gear && Impact"));
  EXPECT_EQ(f.fdbCtrl->count(), 5);
  EXPECT_EQ(f.fdbCtrl->itemText(0), QStringLiteral("Position Control"));
  // The index set by the fixture has to survive two rebuilds of the list, into Chinese and back.
  EXPECT_EQ(f.fdbCtrl->currentIndex(), 3);
  EXPECT_EQ(f.movPar0->count(), 7);
  EXPECT_EQ(f.movPar0->itemText(6), QStringLiteral("Auto"));
  EXPECT_EQ(f.movPar0->currentIndex(), 2);
  EXPECT_EQ(f.loadButton->font().pointSize(), 10);
  EXPECT_EQ(f.changes, 0); // rebuilding sends no change signals
  Config.Language = saved;
}

} // namespace
} // namespace tavrin
