/*
 * Serves the interface texts by entry number and language, and lists which named components and
 * list boxes take which entries. Lookups go through LanguageTable, which indexes the blocks that
 * Blocks lays out from detail::kLanguageRows. LangText supplies the current Config.Language, while
 * the other lookups name their language. The caption and list tables are constant data handed out
 * as spans. The two UTF converters work without the table and replace malformed input by U+FFFD
 * instead of failing.
 */
#include "common/language.h"

#include <array>

#include "link/settings.h"

namespace tavrin {

namespace {

using Block = std::array<const char16_t *, kLanguageEntries>;

// The rows laid out by entry number, built on first use.
const std::array<Block, kLanguageCount> &Blocks() {
  // The initialiser of a local static runs once, and the language makes concurrent first callers
  // wait until it is finished.
  static const std::array<Block, kLanguageCount> blocks = [] {
    // The empty braces set every pointer to null, the mark of a missing text that Text and Has
    // test for.
    std::array<Block, kLanguageCount> b{};
    for (int i = 0; i < detail::kLanguageRowCount; ++i) {
      const detail::LanguageRow &row = detail::kLanguageRows[i];
      // A number outside the block would write past the array, so the row is dropped. If two rows
      // share a number, the later one replaces the earlier in all languages, nulls included.
      if (row.entry < 0 || row.entry >= kLanguageEntries)
        continue;
      for (int lang = 0; lang < kLanguageCount; ++lang)
        b[lang][row.entry] = row.text[lang];
    }
    return b;
  }();
  return blocks;
}

constexpr CaptionEntry kMenuCaptions[] = {
    {"File1", 10},
    {"Option1", 328},
    {"N2", 11},
    {"Export1", 329},
    {"ComparewithFile1", 330},
    {"CheckParametersValues1", 331},
    {"WarningonUnavailableObjects1", 332},
    {"DisablePopuponDriveEmergency1", 333},
    {"StoreParametersonWrite1", 334},
    {"RefreshWatchData1", 335},
    {"Content1", 82},
    {"About1", 83},
    {"RemoteSupport1", 84},
    {"CheckUpdate1", 85},
    {"Language1", 74},
    {"Open2", 75},
    {"Save2", 76},
    {"Exit1", 77},
};

// Two names may share an entry, as TabSheet1 and TabCKDIRWS do with 14.
constexpr CaptionEntry kControlCaptions[] = {
    {"GroupBox1", 12},
    {"Label58", 13},
    {"TabSheet1", 14},
    {"TabCKDIRWS", 14},
    {"TabSheet6", 15},
    {"TabSheet3", 358},
    {"TabSheet7", 16},
    {"TabSheet5", 17},
    {"TabVarAlias", 18},
    {"ButtonLoad", 19},
    {"ButtonSave", 20},
    {"ButtonRead", 21},
    {"ButtonWrite", 22},
    {"MotWizButton", 260},
    {"GroupBox3", 23},
    {"GroupBox6", 24},
    {"Label25", 25},
    {"ButtonChangeComm", 26},
    {"ButtonConnect", 27},
    {"Label10", 28},
    {"Label13", 29},
    {"Label1", 30},
    {"Label5", 31},
    {"Label6", 32},
    {"Label9", 33},
    {"Label16", 34},
    {"Label7", 35},
    {"Label12", 36},
    {"BitBtn19", 37},
    {"BitBtn17", 38},
    {"GroupBox2", 39},
    {"ButtonMove", 40},
    {"Label14", 41},
    {"ButtonStop", 42},
    {"Label15", 43},
    {"Label17", 44},
    {"Label18", 45},
    {"Label19", 46},
    {"Label23", 47},
    {"Label24", 48},
    {"DISABLE_RXPDO", 49},
    {"Label20", 50},
    {"Label22", 51},
    {"Label21", 52},
    {"Label65", 53},
    {"Label67", 54},
    {"BitBtn20", 70},
    {"BitBtn21", 71},
    {"Label77", 72},
    {"Label76", 73},
    {"Label60", 86},
    {"Label56", 114},
    {"Label332", 115},
    {"Label333", 116},
    {"Label334", 117},
    {"Label335", 118},
    {"Label339", 119},
    {"Label351", 120},
    {"Label336", 121},
    {"Label365", 122},
    {"Label364", 123},
    {"Label360", 124},
    {"Label361", 255},
    {"Label53", 166},
    {"Label54", 167},
    {"Label52", 168},
    {"Label55", 169},
    {"Label57", 170},
    {"Label61", 171},
    {"Label62", 172},
    {"WS_MFC", 173},
    {"WSE_BIT9", 174},
    {"WS_MRD", 175},
    {"WSE_BIT7", 176},
    {"WSE_BIT10", 177},
    {"WS_DDOFH", 178},
    {"WS_FLSW", 179},
    {"WS_BLSW", 180},
    {"WS_LSMA", 181},
    {"WS_MIC", 182},
    {"WS_MEG", 183},
    {"WS_FSFI", 254},
    {"WSE_BIT13", 338},
    {"WSE_BIT14", 339},
    {"WSE_BIT1", 340},
    {"Label307", 341},
    {"Label267", 268},
    {"Label269", 269},
    {"Label271", 270},
    {"Label274", 271},
    {"FDB_SET_T_SPEED_EN", 272},
    {"ButtonFdbAdv", 291},
    {"Label38", 292},
    {"Label39", 293},
    {"Label275", 294},
    {"Label276", 295},
    {"Label277", 296},
};

constexpr const char *kFontButtons[] = {"ButtonLoad", "ButtonSave", "ButtonRead", "ButtonWrite"};

constexpr int kMovPar0[] = {55, 56, 57, 58, 59, 60, 61};
constexpr int kStopPar0[] = {79, 80, 81};
// Order matters more than the numbers: entry 364 sits at position 3 and so stands for value 3.
// Inserting an entry in the middle would shift the value of those behind it.
constexpr int kFdbCtrl[] = {273, 274, 275, 364, 368};
constexpr int kFdbSetSens[] = {276, 277, 278, 279, 280, 281, 282,
                               283, 284, 324, 326, 363, 366, 367};
constexpr int kFdbSetOpt1[] = {285, 286};
constexpr int kFdbSetOpt2[] = {287, 288};
constexpr int kFdbSetErr[] = {289, 290};
constexpr int kDs402WsB0B1[] = {297, 298, 299, 300};
constexpr int kDs402WsB2[] = {301, 302};
constexpr int kDs402WsB3[] = {303, 304};
constexpr int kDs402WsB4[] = {305, 306};
constexpr int kDs402WsB5[] = {307, 308};

// FDBSET_SENS asks for 14 lines because it has 14 entries. The figure is written by hand and does
// not follow when the list grows.
constexpr LanguageItemList kItemLists[] = {
    {"Mov_Par0", kMovPar0, true, 0},
    {"Stop_Par0", kStopPar0, true, 0},
    {"FDB_CTRL", kFdbCtrl, false, 0},
    {"FDBSET_SENS", kFdbSetSens, false, 14},
    {"FDB_SET_OPT1", kFdbSetOpt1, false, 0},
    {"FDB_SET_OPT2", kFdbSetOpt2, false, 0},
    {"FDB_SET_ERR", kFdbSetErr, false, 0},
    {"DS402_WS_B0_B1", kDs402WsB0B1, false, 0},
    {"DS402_WS_B2", kDs402WsB2, false, 0},
    {"DS402_WS_B3", kDs402WsB3, false, 0},
    {"DS402_WS_B4", kDs402WsB4, false, 0},
    {"DS402_WS_B5", kDs402WsB5, false, 0},
};

// Scope series 0-8: the entry of its title, 0 for the fixed "Free1".
constexpr int kSeriesTitles[] = {62, 63, 64, 65, 66, 0, 67, 68, 69};

} // namespace

// The lookups in Blocks pass the language through here, so a bad value such as -1 or 3 cannot
// index outside the three blocks.
int NormalizeLanguage(int language) {
  return language >= 0 && language < kLanguageCount ? language : LangEnglish;
}

int NormalizeTheme(int theme) { return theme >= 0 && theme <= ThemeClassic ? theme : ThemeDark; }

std::u16string_view LanguageTable::Text(int entry, int language) {
  if (entry < 0 || entry >= kLanguageEntries)
    return {};
  // There is no fallback to English: a text missing from the Chinese block reads as empty even if
  // the English block has it.
  const char16_t *text = Blocks()[NormalizeLanguage(language)][entry];
  // The null test is needed because a string_view must not be built from a null pointer.
  return text ? std::u16string_view(text) : std::u16string_view();
}

bool LanguageTable::Has(int entry, int language) {
  return entry >= 0 && entry < kLanguageEntries &&
         Blocks()[NormalizeLanguage(language)][entry] != nullptr;
}

std::u16string LangText(int entry) {
  return std::u16string(LanguageTable::Text(entry, Config.Language));
}

std::u16string LangTextEnglish(int entry) {
  return std::u16string(LanguageTable::Text(entry, LangEnglish));
}

std::string Cia402StateName(int state) {
  if (state < 0 || state > 8)
    return {};
  // The state names are plain ASCII.
  const std::u16string_view text = LanguageTable::Text(state, LangEnglish);
  // Copies one char per UTF-16 unit, which holds for ASCII alone. Other letters would need
  // Utf16ToUtf8.
  return std::string(text.begin(), text.end());
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // The length is tested before text[i + 1] is read, so a high surrogate at the very end falls
    // through to the lone-surrogate case.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries ten bits. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD; // a lone surrogate
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      // U+00E9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    int extra = 0;
    char32_t c = 0;
    // The smallest code point that needs this many bytes. It exposes overlong forms: C0 80 decodes
    // to 0, which is below 0x80 and is rejected.
    char32_t min = 0;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      c = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
      c = b & 0x07, extra = 3, min = 0x10000;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    // The last continuation byte is at i + extra, so that index must lie inside the text.
    // Otherwise the loop below does not run and reads nothing.
    bool ok = i + static_cast<size_t>(extra) < text.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const unsigned char t = static_cast<unsigned char>(text[i + k]);
      if ((t & 0xC0) != 0x80)
        ok = false;
      else
        c = (c << 6) | (t & 0x3F);
    }
    if (!ok || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      out += u'\uFFFD';
      // Skipping just one byte keeps a good character that follows a broken lead: C3 41 gives
      // U+FFFD and then "A".
      ++i; // resynchronise on the next byte
      continue;
    }
    i += 1 + extra;
    if (c >= 0x10000) {
      c -= 0x10000;
      // The reverse of the pairing in Utf16ToUtf8: 0x1F600 leaves 0xF600, whose upper bits 0x3D
      // give D83D and lower bits 0x200 give DE00.
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

std::span<const CaptionEntry> LanguageMenuCaptions() { return kMenuCaptions; }
std::span<const CaptionEntry> LanguageControlCaptions() { return kControlCaptions; }
std::span<const char *const> LanguageFontButtons() { return kFontButtons; }
int LanguageButtonFontSize(int language) {
  return NormalizeLanguage(language) == LangChinese ? 9 : 10;
}
std::span<const LanguageItemList> LanguageItemLists() { return kItemLists; }

bool ScopeSeriesTitle(int series, int language, std::u16string &title) {
  // The bound comes from the array itself. On false, title keeps what the caller had in it.
  if (series < 0 || series >= static_cast<int>(std::size(kSeriesTitles)))
    return false;
  const int entry = kSeriesTitles[series];
  // Zero can mark the fixed title because entry 0 of the table is a CiA 402 state name, not a
  // series title.
  title = entry ? std::u16string(LanguageTable::Text(entry, language)) : std::u16string(u"Free1");
  return true;
}

} // namespace tavrin
