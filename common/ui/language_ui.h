#pragma once
// Language texts for the forms: QString access to the language table and
// the caption replacement of the main window when the language changes.

#include <QString>
#include <string>
#include <string_view>

class QWidget;

namespace tavrin {

QString ToQString(std::u16string_view text);
std::u16string ToU16(const QString &text);

// Entry of the current language (Config.Language), read at each call.
QString LangQText(int entry);
// Entry of a given language (outside 0-2: English).
QString LangQText(int entry, int language);
// Entry of the current language, or `fallback` (UTF-8) where the table has
// none (or the entry is outside it).
QString LangQTextOr(int entry, const char *fallback);

// Language menu handler: Config.Language := language. The caller ticks the
// menu items and calls ApplyLanguageTo.
void SelectLanguage(int language);

// Replaces, under `root`, the captions that change with the language, from
// the current block: menu items and controls found by their object names,
// the font size of the load, save, read and write buttons, the items of the
// lists whose items are language texts (rebuilt lists keep their selected
// index; no change signals are sent meanwhile). Components that are not
// there are skipped. Labels without a buddy show "&&" as one "&".
void ApplyLanguageTo(QWidget *root);

} // namespace tavrin
