/*
 * Checks the table that holds the program's wording in English, Chinese and Korean, looked up by
 * entry number and language. Chosen texts are compared exactly, and a count and a checksum for
 * each language guard the rest. A missing entry reads as empty, and an unknown language acts as
 * English. LangText takes the language from the global Config at the time of the call, so tests
 * that change it must put it back. Scope titles, themes and the UTF-8 and UTF-16 conversions are
 * checked at the end.
 */
#include "common/language.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>

#include "link/settings.h"

namespace tavrin {
namespace {

// The view points at a string literal, so it stays valid as long as the test needs it.
struct TextCase {
  int entry;
  int language;
  std::u16string_view text;
};

// Exact texts, including escapes and the blanks at the start or end of a
// text that are joined with other words when shown.
TEST(LanguageTable, TextsAreExact) {
  // Many cases hold details that a careless edit would lose: a doubled ampersand, a bar between
  // two parts, line ends written as \r\n, \n\r or \n, and blanks at either end.
  const TextCase cases[] = {
      {10, LangEnglish, u"File"},
      {10, LangChinese, u"文档"},
      {10, LangKorean, u"파일"},
      {188, LangEnglish,
       u"Not all Drive Objects uploaded!\r\nDrive's firmware could be older than this Tavrin "
       u"release.\r\n\r\nObjects:\n\r"},
      {189, LangChinese, u"未完全上传驱动器对象！驱动固件版本低于Tavrin 发布版本:\n\r"},
      {265, LangEnglish,
       u"Parameters has changed, overwrite old parameters?\n(current value will be lost)?"},
      {319, LangEnglish,
       u"Application Update|Update the drive's Dravik/Brenvik User Application"},
      {322, LangKorean, u"에러: 모터 분해능 설정값을 \"0\" 이상의 값으로 설정하십시오"},
      {16, LangEnglish, u"Electric Gear && Impact"},
      {40, LangKorean, u"&이동"},
      {125, LangEnglish, u" Drive Thermal Protection:"},
      {125, LangChinese, u" 驱动器过热保护:"},
      {164, LangKorean, u" 드라이브 워치독:"},
      {204, LangEnglish, u"Unsupported drive detected!: Board: "},
      {204, LangKorean, u"지원되지 않는 드라이브가 감지되었습니다!: 보드: "},
      {226, LangEnglish, u"Unable to read "},
      {227, LangEnglish, u" object. Continue with the next object?"},
      {228, LangChinese, u"无法写入此对象 "},
      {226, LangKorean, u"읽을 수 없습니다"},
      {227, LangKorean, u"개체. 다음 개체로 계속 진행하시겠습니까?"},
      {65, LangChinese, u"实际电流 "},
      {92, LangKorean, u" 오브젝트 값에 일관성 문제가 있습니다"},
      {328, LangKorean, u"옵션 "},
      {359, LangEnglish, u"Restart the application to apply the new theme"},
      {359, LangKorean, u" 새로운 테마를 적용하려면 프로그램을 다시 실행하십시오"},
      {368, LangEnglish, u"Peristaltic Pump Control"},
      {kTextSystemMessage, LangEnglish, u"System Message"},
      {kTextSystemRequest, LangChinese, u"系统请求"},
      {kTextSystemInformation, LangKorean, u"시스템 정보"},
      {kTextWarning, LangEnglish, u"Warning"},
      {263, LangChinese, u"取消"},
      {263, LangKorean, u"취소"},
  };
  for (const auto &c : cases)
    EXPECT_EQ(LanguageTable::Text(c.entry, c.language), c.text)
        << "entry " << c.entry << " language " << c.language;
}

// The Chinese texts of 94 and 95 carry the negation, as the English ones do.
TEST(LanguageTable, NotSetErrorsSayNotSet) {
  EXPECT_EQ(LanguageTable::Text(93, LangChinese), u"错误:Nominal_Current 未设置");
  EXPECT_EQ(LanguageTable::Text(94, LangChinese), u"错误: Motor_R 未设置");
  EXPECT_EQ(LanguageTable::Text(95, LangChinese), u"错误: Motor_L 未设置");
  EXPECT_EQ(LanguageTable::Text(94, LangEnglish), u"ERROR: Motor_R not set");
}

TEST(LanguageTable, AbsentEntriesReadEmpty) {
  // Numbers without a text and numbers outside the table, such as -1 and 100000, give the same
  // empty answer, so a caller needs no range check of its own.
  for (int entry : {9, 200, 317, 323, 369, 400, 511, -1, 512, 100000}) {
    for (int lang = 0; lang < kLanguageCount; ++lang) {
      EXPECT_TRUE(LanguageTable::Text(entry, lang).empty()) << entry;
      EXPECT_FALSE(LanguageTable::Has(entry, lang)) << entry;
    }
  }
}

TEST(LanguageTable, StateNamesAreEnglishOnly) {
  // State n is entry n of the table, and a state outside 0-8 gives an empty name.
  EXPECT_EQ(Cia402StateName(0), "Start");
  EXPECT_EQ(Cia402StateName(1), "Not Ready to Switch On");
  EXPECT_EQ(Cia402StateName(5), "Operation Enable");
  EXPECT_EQ(Cia402StateName(8), "Fault");
  EXPECT_EQ(Cia402StateName(9), "");
  EXPECT_EQ(Cia402StateName(-1), "");
  for (int state = 0; state <= 8; ++state) {
    EXPECT_TRUE(LanguageTable::Has(state, LangEnglish));
    EXPECT_FALSE(LanguageTable::Has(state, LangChinese));
    EXPECT_FALSE(LanguageTable::Has(state, LangKorean));
  }
  // Config outlives this test. The checks before the restore are EXPECT, which carry on after a
  // failure; an ASSERT would return early and leave Korean set for later tests.
  const int saved = Config.Language;
  Config.Language = LangKorean;
  EXPECT_EQ(LangTextEnglish(3), u"Ready to Switch On");
  // A text missing in Korean comes back empty and doesn't fall back to English, so state names
  // have to be fetched with LangTextEnglish.
  EXPECT_EQ(LangText(3), u"");
  Config.Language = saved;
}

TEST(LanguageTable, LanguageOutsideRangeActsAsEnglish) {
  for (int lang : {3, -1, 255, 0x7FFFFFFF}) {
    EXPECT_EQ(NormalizeLanguage(lang), LangEnglish);
    // Text applies the same rule to its own argument, so a caller needn't normalise the language
    // first.
    EXPECT_EQ(LanguageTable::Text(27, lang), u"Connect");
  }
  const int saved = Config.Language;
  Config.Language = 3;
  EXPECT_EQ(LangText(88), u"System Message");
  Config.Language = LangChinese;
  EXPECT_EQ(LangText(88), u"系统信息"); // read at the call, not copied ahead
  Config.Language = saved;
}

// Counts and a checksum over every present text per block, so that a slip
// in the data (a lost blank, a changed letter, a shifted entry) shows.
TEST(LanguageTable, AllTextsMatchChecksum) {
  // A wanted change to a text needs a new checksum for its language, and a new count if an entry
  // is added or removed. English has 365 texts against 356, nine more, which fits the nine state
  // names 0-8 that the other two lack.
  struct Expected {
    int count;
    uint64_t checksum;
  };
  const Expected expected[kLanguageCount] = {
      {365, 0xc43af195b971ed5cULL},
      {356, 0x14cf4ce3aba37f9fULL},
      {356, 0xf6a2c9fe6ae84699ULL},
  };
  for (int lang = 0; lang < kLanguageCount; ++lang) {
    uint64_t h = 0xcbf29ce484222325ULL;
    // Mixing by exclusive or and then multiplying makes the result depend on the order, so two
    // swapped letters show as well.
    auto mix = [&h](uint32_t v) {
      h ^= v;
      h *= 0x100000001b3ULL;
    };
    int count = 0;
    for (int entry = 0; entry < kLanguageEntries; ++entry) {
      if (!LanguageTable::Has(entry, lang))
        continue;
      const std::u16string_view text = LanguageTable::Text(entry, lang);
      EXPECT_FALSE(text.empty()) << entry;
      ++count;
      // The entry number goes in before the text, so a text moved to another number changes the
      // sum even when the order of the texts stays the same.
      mix(static_cast<uint32_t>(entry));
      for (char16_t unit : text)
        mix(unit);
      // Marks the end of a text, so the border between two texts counts too.
      mix(0xFFFF);
    }
    EXPECT_EQ(count, expected[lang].count) << "language " << lang;
    EXPECT_EQ(h, expected[lang].checksum) << "language " << lang;
  }
}

// Every text the main window takes when the language changes exists in all
// three blocks, and the lists keep their order (the position is the value).
TEST(LanguageTable, CaptionMapsPointAtPresentTexts) {
  // Shared by the menu, control and item lists, so a name used twice is found even when it sits in
  // two different lists.
  std::set<std::string> names;
  auto check = [&names](const char *name, int entry) {
    EXPECT_TRUE(names.insert(name).second) << "twice: " << name;
    for (int lang = 0; lang < kLanguageCount; ++lang)
      EXPECT_TRUE(LanguageTable::Has(entry, lang)) << name << " -> " << entry;
  };
  for (const auto &c : LanguageMenuCaptions())
    check(c.name, c.entry);
  for (const auto &c : LanguageControlCaptions())
    check(c.name, c.entry);
  EXPECT_EQ(LanguageMenuCaptions().size(), 18u);
  EXPECT_EQ(LanguageControlCaptions().size(), 97u);
  for (const auto &list : LanguageItemLists()) {
    EXPECT_TRUE(names.insert(list.name).second) << list.name;
    for (int entry : list.entries)
      for (int lang = 0; lang < kLanguageCount; ++lang)
        EXPECT_TRUE(LanguageTable::Has(entry, lang)) << list.name << " -> " << entry;
    if (std::string(list.name) == "FDBSET_SENS") {
      // ASSERT and not EXPECT, because the lines below index into the list and must not run on a
      // shorter one.
      ASSERT_EQ(list.entries.size(), 14u);
      // An entry put in anywhere but at the end would shift those after it, and with them the
      // values their positions stand for.
      EXPECT_EQ(list.entries[9], 324);
      EXPECT_EQ(list.entries[13], 367);
      EXPECT_EQ(list.dropDownLines, 14);
    }
  }
  EXPECT_EQ(LanguageButtonFontSize(LangChinese), 9);
  EXPECT_EQ(LanguageButtonFontSize(LangKorean), 10);
  EXPECT_EQ(LanguageButtonFontSize(7), 10);
}

TEST(LanguageTable, ScopeSeriesTitles) {
  std::u16string title;
  ASSERT_TRUE(ScopeSeriesTitle(0, LangChinese, title));
  EXPECT_EQ(title, u"参考速度");
  ASSERT_TRUE(ScopeSeriesTitle(5, LangKorean, title));
  EXPECT_EQ(title, u"Free1");
  ASSERT_TRUE(ScopeSeriesTitle(8, LangEnglish, title));
  EXPECT_EQ(title, u"Following Error");
  title = u"kept";
  // For a series without a title the call returns false and leaves the caller's string alone,
  // which the text set just before makes visible.
  EXPECT_FALSE(ScopeSeriesTitle(9, LangEnglish, title));
  EXPECT_EQ(title, u"kept");
}

TEST(LanguageTable, ThemeOutsideRangeActsAsDark) {
  EXPECT_EQ(NormalizeTheme(1), ThemeLight);
  EXPECT_EQ(NormalizeTheme(2), ThemeClassic);
  EXPECT_EQ(NormalizeTheme(3), ThemeDark);
  EXPECT_EQ(NormalizeTheme(-5), ThemeDark);
}

TEST(LanguageText, Utf8Conversions) {
  EXPECT_EQ(Utf16ToUtf8(LanguageTable::Text(10, LangChinese)), "文档");
  EXPECT_EQ(Utf8ToUtf16("파일 ÷"), u"파일 ÷");
  // The middle character lies above U+FFFF and takes two units in UTF-16, so the round trip shows
  // that such a pair is joined and split again.
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(u"a\U0001F600b")), u"a\U0001F600b");
  // Broken input becomes replacement characters, never a read past the end.
  EXPECT_EQ(Utf8ToUtf16("a\xE6\x96"), u"a\uFFFD\uFFFD");
  // The two bytes are not read as one character; they give one U+FFFD each.
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD"); // over-long form
  // Half of a surrogate pair on its own becomes U+FFFD, which is EF BF BD in UTF-8.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

} // namespace
} // namespace tavrin
