/*
 * Reads texts from the language table as QString and puts them on the widgets of a running window.
 * ApplyLanguageTo finds each object by name below a root and hands it to SetCaption, which picks
 * the setter that fits the object's type. The language comes from Config.Language, which
 * SelectLanguage stores without touching a widget, so new texts show only after ApplyLanguageTo
 * has run.
 */
#include "common/ui/language_ui.h"

#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QWidget>

#include "common/language.h"
#include "link/settings.h"

namespace tavrin {

namespace {

// A page of a tab widget: its tab's text is the caption.
bool SetTabText(QWidget *page, const QString &text) {
  // A page's direct parent is the tab widget's inner stack, so the search climbs. The nearest tab
  // widget decides: a control deeper inside a page has no index there and gives false.
  for (QWidget *w = page->parentWidget(); w; w = w->parentWidget()) {
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
      const int i = tabs->indexOf(page);
      if (i >= 0) {
        tabs->setTabText(i, text);
        return true;
      }
      return false;
    }
  }
  return false;
}

// The plain QWidget case must stay last: menus, buttons, labels and group boxes are widgets too
// and would otherwise get a window title.
void SetCaption(QObject *obj, const QString &text) {
  if (auto *action = qobject_cast<QAction *>(obj)) {
    action->setText(text);
  } else if (auto *menu = qobject_cast<QMenu *>(obj)) {
    menu->setTitle(text);
  } else if (auto *button = qobject_cast<QAbstractButton *>(obj)) {
    button->setText(text);
  } else if (auto *label = qobject_cast<QLabel *>(obj)) {
    QString shown = text;
    // Without a buddy QLabel draws "&" literally, so "A && B" has to become "A & B"; with one, Qt
    // itself reads "&&" as a single "&".
    if (!label->buddy())
      shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    label->setText(shown);
  } else if (auto *group = qobject_cast<QGroupBox *>(obj)) {
    group->setTitle(text);
  } else if (auto *widget = qobject_cast<QWidget *>(obj)) {
    if (!SetTabText(widget, text))
      widget->setWindowTitle(text);
  }
}

QObject *FindByName(QWidget *root, const char *name) {
  const QString n = QString::fromLatin1(name);
  // findChild looks only at descendants, so the root is compared by itself. An action wins over
  // another object of the same name.
  if (root->objectName() == n)
    return root;
  if (auto *action = root->findChild<QAction *>(n))
    return action;
  return root->findChild<QObject *>(n);
}

} // namespace

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString &text) { return text.toStdU16String(); }

QString LangQText(int entry) { return LangQText(entry, Config.Language); }

QString LangQText(int entry, int language) {
  return ToQString(LanguageTable::Text(entry, language));
}

QString LangQTextOr(int entry, const char *fallback) {
  const QString t = LangQText(entry);
  return t.isEmpty() ? QString::fromUtf8(fallback) : t;
}

void SelectLanguage(int language) { Config.Language = NormalizeLanguage(language); }

void ApplyLanguageTo(QWidget *root) {
  if (!root)
    return;
  const int language = NormalizeLanguage(Config.Language);
  for (const auto &c : LanguageMenuCaptions())
    if (QObject *obj = FindByName(root, c.name))
      SetCaption(obj, LangQText(c.entry, language));
  for (const auto &c : LanguageControlCaptions())
    if (QObject *obj = FindByName(root, c.name))
      SetCaption(obj, LangQText(c.entry, language));
  for (const char *name : LanguageFontButtons()) {
    if (auto *w = qobject_cast<QWidget *>(FindByName(root, name))) {
      QFont f = w->font();
      f.setPointSize(LanguageButtonFontSize(language));
      w->setFont(f);
    }
  }
  for (const auto &list : LanguageItemLists()) {
    auto *combo = qobject_cast<QComboBox *>(FindByName(root, list.name));
    if (!combo)
      continue;
    // Clearing and refilling would otherwise report index changes to the combo's handlers as if
    // the user had chosen something.
    const QSignalBlocker block(combo);
    if (list.inPlace) {
      // Only positions that both the combo and the table have are renamed; further items keep
      // their text.
      const int n = std::min(combo->count(), static_cast<int>(list.entries.size()));
      for (int i = 0; i < n; ++i)
        combo->setItemText(i, LangQText(list.entries[i], language));
    } else {
      const int selected = combo->currentIndex();
      combo->clear();
      for (int entry : list.entries)
        combo->addItem(LangQText(entry, language));
      // With 3 new entries a selected index 2 is kept, while 4 becomes -1, no selection.
      combo->setCurrentIndex(selected < combo->count() ? selected : -1);
      if (list.dropDownLines > 0)
        combo->setMaxVisibleItems(list.dropDownLines);
    }
  }
}

} // namespace tavrin
