// Broadcast text to EUC-JP: the designations, invocations and one-byte sets case by case, the state
// between calls, the bounds of the result buffers, and real event and service names drawn through
// the graphics engine's EUC-JP conversion against libaribb24's decoding of the same bytes.
extern "C" {  // libaribb24's headers declare C functions without saying so
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "APP_language.h"
#include "broadcast_texts.h"
#include "ozmo.h"
#include "tvtest/tvtest.h"

namespace {

using apptest::Bytes;

std::u32string Ours(const Bytes& text);
std::u32string Theirs(const Bytes& text);

std::string Convert(const Bytes& in, int reset = 1) {
  static const uint8_t kNothing = 0;
  const char* out = App_lang_converter(in.empty() ? &kNothing : in.data(), static_cast<unsigned>(in.size()), reset);
  return out ? std::string(out) : std::string("<null>");
}

// EUC-JP bytes of two-byte codes; 0x20 and 0x0A stand for themselves.
std::string Euc(std::initializer_list<uint16_t> codes) {
  std::string s;
  for (uint16_t c : codes) {
    if (c < 0x100) {
      s += static_cast<char>(c);
    } else {
      s += static_cast<char>(c >> 8);
      s += static_cast<char>(c & 0xFF);
    }
  }
  return s;
}

const uint8_t ESC = 0x1B;

TEST(LanguageConverter, CodeSetsInvocationsAndControlsCaseByCase) {
  struct Case {
    const char* what;
    Bytes in;
    std::string out;
  } cases[] = {
      {"GR is hiragana after a reset", {0xA2}, Euc({0xA4A2})},
      {"GL is kanji after a reset", {0x30, 0x21}, Euc({0xB0A1})},
      {"LS1 puts the alphanumerics into GL", {0x0E, 0x41}, Euc({0xA3C1})},
      {"LS0 returns GL to kanji", {0x0E, 0x41, 0x0F, 0x30, 0x21}, Euc({0xA3C1, 0xB0A1})},
      {"SS2 lasts one character", {0x19, 0x21, 0x30, 0x21}, Euc({0xA4A1, 0xB0A1})},
      {"SS3 lasts one character", {0x1D, 0x21, 0x30, 0x21}, Euc({0xA5A1, 0xB0A1})},
      {"LS2 puts hiragana into GL", {ESC, 0x6E, 0x22}, Euc({0xA4A2})},
      {"LS3R puts katakana into GR, LS2R hiragana again", {ESC, 0x7C, 0xA2, ESC, 0x7D, 0xA2}, Euc({0xA5A2, 0xA4A2})},
      {"LS1R puts the alphanumerics into GR", {ESC, 0x7E, 0xB1}, Euc({0xA3B1})},
      {"ESC 0x7B is taken and changes nothing", {ESC, 0x7B, 0xA2}, Euc({0xA4A2})},
      {"APR is a newline, SP an ASCII space", {0x30, 0x21, 0x0D, 0x20, 0x30, 0x21}, Euc({0xB0A1, '\n', ' ', 0xB0A1})},
      {"no input gives an empty text", {}, ""},
      {"the kanji set by its final byte 0x42", {ESC, 0x24, 0x42, 0x30, 0x21}, Euc({0xB0A1})},
      {"JIS-compatible kanji plane 1 by 0x39", {ESC, 0x24, 0x39, 0x30, 0x21}, Euc({0xB0A1})},
      {"plane 2 is taken and not shown", {ESC, 0x24, 0x3A, 0x30, 0x21, 0xA2}, Euc({0xA4A2})},
      {"proportional alphanumerics into G1", {ESC, 0x29, 0x36, 0x0E, 0x41}, Euc({0xA3C1})},
      {"proportional hiragana into G3", {ESC, 0x2B, 0x37, 0x1D, 0x22}, Euc({0xA4A2})},
      {"proportional katakana into G2", {ESC, 0x2A, 0x38, 0xA2}, Euc({0xA5A2})},
      {"a two-byte designation of a one-byte set takes two bytes", {ESC, 0x24, 0x29, 0x4A, 0x0E, 0x41, 0x42},
       Euc({0xA3C1, 0xA3C2})},
      {"a designation into the shifted set takes effect at once: one two-byte character",
       {0x19, ESC, 0x24, 0x2A, 0x4A, 0x41, 0x42, 0x30, 0x21}, Euc({0xA3C1, 0xA3C2, 0xB0A1})},
      {"additional symbols into G3 (two-byte), invoked into GR", {ESC, 0x24, 0x2B, 0x3B, ESC, 0x7C, 0xFA, 0xA1},
       Euc({0xFAA1})},
      {"an unknown final byte: a character of that set ends empty", {0xA2, ESC, 0x24, 0x3F, 0x30, 0x21}, ""},
      {"an unknown escape sequence ends empty", {0xA2, ESC, 0x40, 0xA2}, ""},
      {"a table gap writes zeros: the text ends there", {0xA2, 0xF4, 0xA2}, Euc({0xA4A2})},
      {"colour with its parameter", {0x90, 0x51, 0xA2}, Euc({0xA4A2})},
      {"colour with the two-byte form", {0x90, 0x20, 0x48, 0xA2}, Euc({0xA4A2})},
      {"position with row and column", {0x1C, 0x41, 0x42, 0xA2}, Euc({0xA4A2})},
      {"size change, flashing, polarity, macro, highlight, repeat",
       {0x8B, 0x60, 0x91, 0x40, 0x93, 0x40, 0x95, 0x4F, 0x97, 0x40, 0x98, 0x41, 0xA2}, Euc({0xA4A2})},
      {"a control sequence to its final byte", {0x9B, 0x36, 0x32, 0x30, 0x3B, 0x34, 0x38, 0x30, 0x20, 0x56, 0xA2},
       Euc({0xA4A2})},
      {"time with its two bytes", {0x9D, 0x20, 0x41, 0xA2}, Euc({0xA4A2})},
      {"controls without parameters go alone", {0x89, 0x0C, 0x8A, 0x7F, 0xA0, 0xFF, 0xA2}, Euc({0xA4A2})},
      {"a kanji cut short by the end ends the text before it", {0xA2, 0x30}, Euc({0xA4A2})},
      {"an escape cut short by the end", {0xA2, ESC}, Euc({0xA4A2})},
      {"a designation cut short by the end", {0xA2, ESC, 0x24, 0x29}, Euc({0xA4A2})},
      {"a parameter cut short by the end", {0xA2, 0x1C, 0x41}, Euc({0xA4A2})},
  };
  for (const Case& c : cases) EXPECT_EQ(Convert(c.in), c.out) << c.what;
}

// MACRO (0x95) with P1 0x40 or 0x41 opens a macro definition that runs to MACRO 0x4F: the whole
// definition is skipped, whatever it holds. The macro set (one-byte DRCS form, final byte 0x70)
// designated and invoked calls a macro per character: a default macro (0x60 to 0x6F) designates
// and invokes as the standard gives it; a text's own macros were skipped with their definitions.
TEST(LanguageConverter, MacroDefinitionsAndCallsCaseByCase) {
  const uint8_t MACRO = 0x95, SS3 = 0x1D, LS1 = 0x0E;
  struct Case {
    const char* what;
    Bytes in;
    std::string out;
    bool libaribb24_agrees;  // libaribb24 reads the same bytes to the same text (it reads neither macro
                             // definitions nor macro calls, so only the other cases compare)
  } cases[] = {
      {"a definition to call later is skipped whole",
       {0xA2, MACRO, 0x41, 0x21, 0x30, 0x21, LS1, 0x41, 0xA4, MACRO, 0x4F, 0xA4}, Euc({0xA4A2, 0xA4A4}), false},
      {"a definition to run at once is skipped whole too",
       {0xA2, MACRO, 0x40, 0x22, ESC, 0x29, 0x31, 0x9B, 0x31, 0x53, MACRO, 0x4F, LS1, 0x41}, Euc({0xA4A2, 0xA3C1}),
       false},
      {"the end of a definition alone", {MACRO, 0x4F, 0xA2}, Euc({0xA4A2}), true},
      {"a definition cut by the end of the text", {0xA2, MACRO, 0x40, 0x21, 0x30, 0x21, 0xA4}, Euc({0xA4A2}), false},
      {"MACRO cut by the end of the text", {0xA2, MACRO}, Euc({0xA4A2}), true},
      {"default macro 0x61 puts katakana into G1",
       {ESC, 0x2B, 0x20, 0x70, SS3, 0x61, LS1, 0x22, 0xA2}, Euc({0xA5A2, 0xA4A2}), false},
      {"default macro 0x60 puts the alphanumerics back into G1",
       {ESC, 0x29, 0x31, ESC, 0x2B, 0x20, 0x70, SS3, 0x60, LS1, 0x41}, Euc({0xA3C1}), false},
      {"the call of a macro the text defined does nothing",
       {MACRO, 0x41, 0x21, 0xA4, MACRO, 0x4F, ESC, 0x2B, 0x20, 0x70, SS3, 0x21, 0xA2}, Euc({0xA4A2}), false},
      {"a one-byte DRCS designation takes its SP and final byte",
       {ESC, 0x29, 0x20, 0x41, 0xA2}, Euc({0xA4A2}), true},
      {"a two-byte DRCS designation into G0 takes its intermediates and final byte",
       {ESC, 0x24, 0x28, 0x20, 0x40, 0xA2}, Euc({0xA4A2}), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Convert(c.in), c.out) << c.what;
    if (c.libaribb24_agrees) {
      EXPECT_EQ(Ours(c.in), Theirs(c.in)) << c.what;
    }
  }
}

TEST(LanguageConverter, TheStateLastsBetweenCallsUntilAReset) {
  EXPECT_EQ(Convert({0x0E, 0x41}, 1), Euc({0xA3C1}));
  EXPECT_EQ(Convert({0x42}, 0), Euc({0xA3C2})) << "GL still holds the alphanumerics";
  EXPECT_EQ(Convert({0x30, 0x21}, 1), Euc({0xB0A1})) << "a reset puts kanji back";
  // The other entry point shares the state.
  EXPECT_EQ(Convert({ESC, 0x29, 0x30, 0x0E}, 1), "");
  char out[APP_LANG_BUFFER_SIZE] = {};
  EXPECT_EQ(App_lang_converter_with_return_buff(Bytes{0x22}.data(), 1, out, 0), 2);
  EXPECT_EQ(std::string(out), Euc({0xA4A2})) << "G1 was designated hiragana and invoked";
}

TEST(LanguageConverter, FiveResultBuffersServeInTurn) {
  std::vector<char*> results;
  for (uint8_t i = 0; i < 6; i++) results.push_back(App_lang_converter(Bytes{uint8_t(0xA1 + i)}.data(), 1, 1));
  EXPECT_EQ(std::set<char*>(results.begin(), results.begin() + 5).size(), 5u);
  EXPECT_EQ(results[5], results[0]);
  EXPECT_EQ(std::string(results[1]), Euc({0xA4A2})) << "four later calls leave a result intact";
}

TEST(LanguageConverter, TheResultNeverPassesItsBufferAndEndsAtAWholeCharacter) {
  struct Case {
    const char* what;
    size_t spaces;
    size_t kanji;
    size_t length;
  } cases[] = {
      {"2600 kanji: 2559 fit", 0, 2600, 5118},
      {"5117 spaces and a kanji fill the buffer", 5117, 1, 5119},
      {"5118 spaces: the kanji does not fit", 5118, 1, 5118},
      {"6000 spaces: 5119 fit", 6000, 0, 5119},
  };
  for (const Case& c : cases) {
    Bytes in(c.spaces, 0x20);
    for (size_t i = 0; i < c.kanji; i++) in.insert(in.end(), {0x30, 0x21});
    const char* out = App_lang_converter(in.data(), static_cast<unsigned>(in.size()), 1);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(strnlen(out, APP_LANG_BUFFER_SIZE), c.length) << c.what;
    std::vector<char> mine(APP_LANG_BUFFER_SIZE + 16, 0x55);
    std::fill(mine.begin(), mine.begin() + APP_LANG_BUFFER_SIZE, 0);
    EXPECT_EQ(App_lang_converter_with_return_buff(in.data(), static_cast<unsigned>(in.size()), mine.data(), 1),
              static_cast<int>(c.length))
        << c.what;
    EXPECT_EQ(mine[APP_LANG_BUFFER_SIZE], 0x55) << c.what;
    if (c.kanji && c.length % 2 == 0 && !c.spaces) {
      EXPECT_EQ(static_cast<uint8_t>(out[c.length - 2]), 0xB0) << c.what;
    }
  }
}

TEST(LanguageConverter, NullArgumentsPrintTheCheckAndGiveNothing) {
  char out[APP_LANG_BUFFER_SIZE] = {};
  testing::internal::CaptureStdout();
  EXPECT_EQ(App_lang_converter(nullptr, 4, 1), nullptr);
  EXPECT_EQ(App_lang_converter_with_return_buff(nullptr, 4, out, 1), 0);
  EXPECT_EQ(App_lang_converter_with_return_buff(Bytes{0xA2}.data(), 1, nullptr, 1), 0);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_NE(printed.find("lang_data failed"), std::string::npos) << printed;
  EXPECT_NE(printed.find("ret_data failed"), std::string::npos) << printed;
}

TEST(LanguageConverter, ThreadsConvertTheirOwnTextsWithReset) {
  const Bytes hiragana = {0xA2, 0xA4, 0xA6};
  const Bytes kanji = {0x30, 0x21, 0x30, 0x22};
  const std::string want_h = Euc({0xA4A2, 0xA4A4, 0xA4A6}), want_k = Euc({0xB0A1, 0xB0A2});
  auto worker = [](const Bytes& in, const std::string& want, int* bad) {
    for (int i = 0; i < 2000; i++) {
      char out[APP_LANG_BUFFER_SIZE] = {};
      App_lang_converter_with_return_buff(in.data(), static_cast<unsigned>(in.size()), out, 1);
      if (want != out) ++*bad;
    }
  };
  int bad_h = 0, bad_k = 0;
  std::thread a(worker, std::cref(hiragana), std::cref(want_h), &bad_h);
  std::thread b(worker, std::cref(kanji), std::cref(want_k), &bad_k);
  a.join();
  b.join();
  EXPECT_EQ(bad_h, 0);
  EXPECT_EQ(bad_k, 0);
}

// ------------------------------------------------------------------------------- real texts

std::u32string FromUtf8(const char* s, size_t n) {
  std::u32string out;
  for (size_t i = 0; i < n;) {
    const uint8_t b = static_cast<uint8_t>(s[i]);
    const size_t len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    char32_t v = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < len && i + k < n; k++) v = (v << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
    out += v;
    i += len;
  }
  return out;
}

// The set's drawing of a text: our EUC-JP through the graphics engine's EUC-JP conversion.
std::u32string Ours(const Bytes& text) {
  const char* euc = App_lang_converter(text.data(), static_cast<unsigned>(text.size()), 1);
  std::vector<unsigned short> units(strlen(euc) + 1);
  const int n = Convert2Unicode(euc, 5, units.data(), static_cast<unsigned>(strlen(euc)));
  // Characters past the 16-bit plane (the enclosed [字]-style symbols) come as surrogate pairs.
  std::u32string out;
  for (int k = 0; k < n; k++) {
    const char32_t u = units[k];
    if (u >= 0xD800 && u < 0xDC00 && k + 1 < n && units[k + 1] >= 0xDC00 && units[k + 1] < 0xE000)
      out += 0x10000 + ((u - 0xD800) << 10) + (units[++k] - 0xDC00);
    else
      out += u;
  }
  return out;
}

std::u32string Theirs(const Bytes& text) {
  arib_instance_t* instance = arib_instance_new(nullptr);
  arib_decoder_t* decoder = arib_get_decoder(instance);
  arib_initialize_decoder(decoder);
  std::vector<char> out(text.size() * 8 + 64, 0);
  const size_t n = arib_decode_buffer(decoder, text.data(), text.size(), out.data(), out.size());
  arib_finalize_decoder(decoder);
  arib_instance_destroy(instance);
  return FromUtf8(out.data(), n);
}

std::vector<apptest::BroadcastText> FixtureTexts() {
  std::vector<apptest::BroadcastText> texts;
  const struct {
    const char* file;
    bool ts;
  } sources[] = {
      {"tsduck-test/test-062.tstables.bin", false},
      {"nak1114-ariblib/test_aa.ts", true},
      {"tsduck-test/test-186.1.ts", true},
      {"tsduck-test/test-186.2.ts", true},
  };
  for (const auto& s : sources) {
    const std::string path = tvtest::FixturePath(s.file);
    if (path.empty()) continue;
    const Bytes bytes = tvtest::ReadFile(path);
    for (const Bytes& section : s.ts ? apptest::SectionsOfTs(bytes) : apptest::SectionsOfDump(bytes))
      apptest::TextsOfSection(section, s.file, &texts);
  }
  return texts;
}

// Where the set's drawing and libaribb24 differ by design, one character against one.
struct Known {
  char32_t ours;
  char32_t theirs;
  const char* why;
};
const Known kKnown[] = {
    {U' ', U'\u3000', "SP: the set writes an ASCII space; libaribb24 the full-width space"},
    {U'\uFF5E', U'\u301C', "JIS 1-33: the set's fonts draw the full-width tilde, libaribb24 gives WAVE DASH"},
    // The set's alphanumeric table sends these to JIS cells; libaribb24 to the full-width ASCII forms.
    {U'\u2015', U'\uFF0D', "alphanumeric '-': JIS 1-29, the horizontal bar"},
    {U'\u2033', U'\uFF02', "alphanumeric '\"': JIS 1-77, the double prime"},
    {U'\u2032', U'\uFF07', "alphanumeric ''': JIS 1-76, the prime"},
};

// A text that shows every known difference once, and a newline (APR), which libaribb24 drops.
const apptest::BroadcastText kDifferences = {
    "made here EIT event text", {0x20, 0x21, 0x41, 0x0D, 0x0E, 0x2D, 0x22, 0x27, 0x0F, 0x30, 0x21}};

// A cell of the additional rows with no standard code point draws nothing (0); libaribb24 writes
// some of those as letters in brackets, so only "nothing drawn" is excused. Every cell with a
// standard code point agrees.
bool AdditionalSymbolGap(char32_t ours, const std::u32string& theirs_rest) {
  return ours == 0 && !theirs_rest.empty();
}

TEST(LanguageConverter, RealEventAndServiceNamesAgreeWithLibaribb24CellByCell) {
  std::vector<apptest::BroadcastText> texts = FixtureTexts();
  if (texts.empty()) GTEST_SKIP() << "fixtures not available";
  texts.push_back(kDifferences);
  std::set<char32_t> differences_seen;
  size_t compared = 0, cells = 0;
  std::set<std::string> kinds;
  for (const auto& t : texts) {
    const std::u32string ours = Ours(t.bytes);
    std::u32string theirs = Theirs(t.bytes);
    // libaribb24 drops APR (a newline for the set), and writes an additional symbol as several
    // characters; the walk below pairs them by position in the set's text.
    size_t i = 0, j = 0;
    bool ok = true;
    while (i < ours.size() && j < theirs.size()) {
      const char32_t a = ours[i], b = theirs[j];
      if (a == b) {
        i++, j++, cells++;
        continue;
      }
      if (a == U'\n') {
        i++;
        continue;
      }
      bool known = false;
      for (const Known& k : kKnown) known |= (k.ours == a && k.theirs == b);
      if (known) {
        differences_seen.insert(a);
        i++, j++, cells++;
        continue;
      }
      if (AdditionalSymbolGap(a, theirs.substr(j))) {
        // Skip the symbol on both sides: ours is one cell, theirs runs up to the next equal cell.
        i++;
        const char32_t next = i < ours.size() ? ours[i] : 0;
        while (j < theirs.size() && theirs[j] != next) j++;
        continue;
      }
      ADD_FAILURE() << t.where << ": cell " << i << " ours U+" << std::hex << uint32_t(a) << " theirs U+"
                    << uint32_t(b);
      ok = false;
      break;
    }
    if (ok) {
      while (i < ours.size() && (ours[i] == U'\n' || ours[i] == 0)) i++;
      EXPECT_EQ(i, ours.size()) << t.where << ": the set's text is longer";
      EXPECT_EQ(j, theirs.size()) << t.where << ": libaribb24's text is longer";
    }
    compared++;
    kinds.insert(t.where.substr(t.where.find(' ') + 1));
  }
  EXPECT_GT(compared, 50u);
  EXPECT_GT(cells, 2000u);
  // Event names and texts, extended items and service names all took part.
  for (const char* kind : {"EIT event name", "EIT event text", "EIT item", "SDT service name", "SIT service name"})
    EXPECT_TRUE(kinds.count(kind)) << kind;
  // Every difference listed occurred: the list says no more than there is.
  for (const Known& k : kKnown) EXPECT_TRUE(differences_seen.count(k.ours)) << k.why;
}

}  // namespace
