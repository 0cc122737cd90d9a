// Text to the 8-unit code and back: every character of the graphics engine's JIS table through the
// set's own reading (the EUC-JP converter, then the engine's EUC-JP table), and sample texts of
// kanji, kana, alphanumerics, half-width forms and symbols through the set and through libaribb24.
#include <algorithm>
#include <cstring>

#include "APP_language.h"
#include "ozmo.h"
#include "tsgen_testutil.h"

namespace {

using tsgentest::Coded;
using tsgentest::U32;

// The set's reading of coded text: EUC-JP from the converter, drawn through the engine's table.
std::u32string SetReading(const std::vector<uint8_t>& coded) {
  const char* euc = App_lang_converter(coded.data(), static_cast<unsigned>(coded.size()), 1);
  std::vector<unsigned short> units(std::strlen(euc) + 1);
  const int n = Convert2Unicode(euc, 5, units.data(), static_cast<unsigned>(std::strlen(euc)));
  std::u32string out;
  for (int k = 0; k < n; k++) {
    const char32_t u = units[k];
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < n)  // a character past U+FFFF, as a surrogate pair
      out += 0x10000 + ((u - 0xD800) << 10) + (units[++k] - 0xDC00);
    else
      out += u;
  }
  return out;
}

// The character of table index `i`: the map's value, or the supplement list's past U+FFFF.
char32_t TableCharacter(int i) {
  const char32_t u = jis0208tounicode_map[i];
  if (u < 0xD800 || u >= 0xE000) return u;
  for (int k = 0; k < jis0208tounicode_supplement_size; k++)
    if (jis0208tounicode_supplement[k].index == i) return jis0208tounicode_supplement[k].code;
  return 0;
}

TEST(AribText, EveryCharacterOfTheTableComesBackThroughTheSet) {
  // Iterates over the table itself, so rows filled later (the broadcast additions) are covered too.
  int characters = 0, rows_seen[95] = {};
  for (int i = 0; i < jis0208tounicode_map_size; i++) {
    const char32_t u = TableCharacter(i);
    if (!u) continue;
    const std::string utf8 = tsgen::EncodeUtf8(std::u32string(1, u));
    std::vector<uint8_t> coded;
    std::string error;
    ASSERT_TRUE(tsgen::EncodeAribText(utf8, &coded, &error)) << error;
    const int row = i / 94 + 1;
    ASSERT_EQ(SetReading(coded), std::u32string(1, u)) << "row " << row << " cell " << i % 94 + 1;
    // Kana of rows 4 and 5 take one byte (after a shift for katakana); the rest two.
    const size_t expected = (row == 4 && i % 94 < 83) ? 1 : (row == 5 && i % 94 < 86) ? 3 : 2;
    EXPECT_EQ(coded.size(), expected) << "row " << row << " cell " << i % 94 + 1;
    characters++;
    rows_seen[row] = 1;
  }
  EXPECT_GT(characters, 6800);
  for (int row : {1, 2, 3, 4, 5, 16, 47, 48, 84, 85, 90, 94}) EXPECT_TRUE(rows_seen[row]) << "row " << row;
}

TEST(AribText, SampleTextsComeBackThroughTheSetAndLibaribb24) {
  const char* samples[] = {
      "日本語の放送",                      // kanji and hiragana
      "カタカナとひらがなとカタカナ",      // shifts between the kana sets
      "ＡＢＣ１２３！",                    // full-width alphanumerics (kanji set)
      "Half width ABC 123",                // alphanumerics in middle size
      "ｱﾆﾒ ｶﾞﾝﾀﾞﾑ ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ ｳﾞ",        // half-width katakana with voiced marks
      "NHKニュース7 【速報】〒〇",         // mixed sets and symbols
      "１行目\n２行目",                    // a newline
      "a\\b~c",                            // the signs the alphanumeric set lacks
  };
  for (const char* s : samples) {
    const std::vector<uint8_t> coded = Coded(s);
    EXPECT_EQ(SetReading(coded), tsgentest::FullWidth(s, false)) << s;
    std::u32string theirs = U32(tsgentest::Libaribb24(coded));
    std::u32string mine = tsgentest::FullWidth(s, true);
    mine.erase(std::remove(mine.begin(), mine.end(), U'\n'), mine.end());  // libaribb24 drops APR
    // JIS 1-32 and 1-33: libaribb24 gives the ASCII backslash and WAVE DASH where the set's table
    // has the full-width forms.
    std::replace(mine.begin(), mine.end(), U'\uFF3C', U'\\');
    std::replace(mine.begin(), mine.end(), U'\uFF5E', U'\u301C');
    EXPECT_EQ(theirs, mine) << s;
  }
}

TEST(AribText, CharactersWithoutACodeAndBrokenUtf8AreRefused) {
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"絵文字😀", "character U+1F600 has no ARIB code"},
      {"tab\there", "character U+0009 has no ARIB code"},
      {"é", "character U+00E9 has no ARIB code"},
      {std::string("\xE3\x81", 2), "the text is not UTF-8"},
      {"\xC0\xAF", "the text is not UTF-8"},
      {"\xED\xA0\x80", "the text is not UTF-8"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out = {0x55};
    std::string error;
    EXPECT_FALSE(tsgen::EncodeAribText(c.text, &out, &error)) << c.text;
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(out, std::vector<uint8_t>{0x55}) << "nothing is appended";
  }
}

}  // namespace
