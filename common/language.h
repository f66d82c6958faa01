#pragma once
// The texts that change with the language: three blocks (English, Chinese,
// Korean) of 512 entries each, addressed by entry number. An entry without a
// text reads as empty. Entries 0-8 (the CiA 402 state names) exist only in
// the English block.

#include <span>
#include <string>
#include <string_view>

namespace tavrin {

inline constexpr int kLanguageCount = 3;
inline constexpr int kLanguageEntries = 512;

enum LanguageCode : int { LangEnglish = 0, LangChinese = 1, LangKorean = 2 };

// Message-box captions used throughout the program.
inline constexpr int kTextSystemMessage = 88;      // errors and notices
inline constexpr int kTextSystemInformation = 91;  // results
inline constexpr int kTextSystemRequest = 185;     // yes/no questions
inline constexpr int kTextWarning = 211;
inline constexpr int kTextRestartForTheme = 359;

// A stored language outside 0-2 is used as English.
int NormalizeLanguage(int language);

class LanguageTable {
public:
  // Entry `entry` of block `language` (normalised); empty for an absent entry
  // or an entry number outside 0-511. The view refers to static storage.
  static std::u16string_view Text(int entry, int language);
  // True when the block holds a text for the entry.
  static bool Has(int entry, int language);
};

// Entry of the current language (Config.Language), read at the moment of the
// call so that a language change reaches every text built afterwards.
std::u16string LangText(int entry);
// Entry of the English block, whatever the current language.
std::u16string LangTextEnglish(int entry);
// The 8-bit name of CiA 402 state 0-8 ("Start" ... "Fault"); empty otherwise.
std::string Cia402StateName(int state);

// Conversions between the table's UTF-16 and UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// What the main window replaces when the language changes: a component
// name and the entry whose text it takes.
struct CaptionEntry {
  const char *name;
  int entry;
};
std::span<const CaptionEntry> LanguageMenuCaptions();
std::span<const CaptionEntry> LanguageControlCaptions();
// Buttons whose font is 9 points in Chinese and 10 otherwise.
std::span<const char *const> LanguageFontButtons();
int LanguageButtonFontSize(int language);

// A list whose items are entries of the table, in order; `inPlace` lists
// have their items replaced (the list keeps its items), the others are
// cleared and rebuilt. The position of an item is the value it stands for.
struct LanguageItemList {
  const char *name;
  std::span<const int> entries;
  bool inPlace;
  int dropDownLines; // 0 = leave as it is
};
std::span<const LanguageItemList> LanguageItemLists();

// Title of scope chart series `series` in the given language: series 0-4
// and 6-8 from the table, series 5 "Free1" in every language. False for a
// series that keeps its own title (9 and above).
bool ScopeSeriesTitle(int series, int language, std::u16string &title);

// A stored theme outside 0-2 acts as 0 (dark).
enum ThemeCode : int { ThemeDark = 0, ThemeLight = 1, ThemeClassic = 2 };
int NormalizeTheme(int theme);

namespace detail {
struct LanguageRow {
  int entry;
  const char16_t *text[kLanguageCount]; // nullptr where the block has none
};
extern const LanguageRow kLanguageRows[];
extern const int kLanguageRowCount;
} // namespace detail

} // namespace tavrin
