// Arabic shaping against Python's Unicode database (positional forms of every letter) and
// python3-arabic-reshaper (whole words), plus the merges the engine makes itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "pelo/arabic.h"
#include "tvtest/tvtest.h"

namespace {

using namespace peloxx;

// Runs a Python script with the system's Python (its standard input from `input`); its standard
// output, or false when it cannot run.
bool RunPython(const std::string& script, const std::string& name, std::string* out, const std::string& input = "") {
  // The script and its input both go to files under the test root, named after `name`, so a second
  // call with the same name overwrites the first one's files. The input is a file redirected by
  // the shell because a pipe opened with "r" can only carry the output back.
  const std::string path = tvtest::Root() + "/" + name;
  tvtest::WriteFile(path, script);
  const std::string in = tvtest::Root() + "/" + name + ".in";
  tvtest::WriteFile(in, input);
  // The fixed path is tried first, then whatever PATH finds. A script that fails, for example on a
  // missing import, also moves on to the next interpreter and ends in false if both fail.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    FILE* pipe = popen((std::string(python) + " " + path + " < " + in + " 2>/dev/null").c_str(), "r");
    if (!pipe) continue;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // popen succeeds even when the shell cannot find the program, so the exit status decides.
    // `*out` is written only on status 0 and keeps its old value otherwise.
    if (pclose(pipe) == 0) {
      *out = text;
      return true;
    }
  }
  return false;
}

// Shapes a word given in reading order, as the layout does: reversed into visual order, shaped,
// then read back in reading order.
std::vector<unsigned short> Shape(std::vector<unsigned short> reading, arabic_level level = kLayoutArabicLevel) {
  std::vector<unsigned short> visual(reading.rbegin(), reading.rend());
  int length = static_cast<int>(visual.size());
  arabic_reshape(&length, visual.data(), level);
  // Shaping works in place and lowers `length` when letters merge: lam alef goes in as 2 units and
  // comes out as 1. The leftover tail must be cut before reversing, or stale units would come
  // first in the result.
  visual.resize(static_cast<size_t>(length));
  return std::vector<unsigned short>(visual.rbegin(), visual.rend());
}

// Each letter here must have two or four forms, since the test rejects any other count. 0x06AA,
// with one form, is therefore checked separately.
const unsigned short kLetters[] = {
    0x0622, 0x0623, 0x0624, 0x0625, 0x0626, 0x0627, 0x0628, 0x0629, 0x062A, 0x062B, 0x062C, 0x062D, 0x062E,
    0x062F, 0x0630, 0x0631, 0x0632, 0x0633, 0x0634, 0x0635, 0x0636, 0x0637, 0x0638, 0x0639, 0x063A, 0x0641,
    0x0642, 0x0643, 0x0644, 0x0645, 0x0646, 0x0647, 0x0648, 0x0649, 0x064A, 0x0679, 0x067B, 0x067E, 0x0680,
    0x0683, 0x0684, 0x0686, 0x0687, 0x068C, 0x068D, 0x068E, 0x0691, 0x0698, 0x06A4, 0x06A6, 0x06A9, 0x06AF,
    0x06B1, 0x06B3, 0x06BA, 0x06BB, 0x06BE, 0x06C0, 0x06C1, 0x06D2, 0x06D3,
};

// Python looks up each form by its Unicode name in the order isolated, final, initial, medial,
// which is the index order of letter_form. A missing form prints as 0, so dal (0x062F) gives
// 0xFEA9, 0xFEAA, 0, 0 and needs a form_count of 2.
TEST(Arabic, EveryLetterTakesItsUnicodePositionalForms) {
  std::string script =
      "import unicodedata\n"
      "for c in [";
  for (unsigned short c : kLetters) script += std::to_string(c) + ",";
  script +=
      "]:\n"
      "    name = unicodedata.name(chr(c))\n"
      "    forms = []\n"
      "    for f in ('ISOLATED', 'FINAL', 'INITIAL', 'MEDIAL'):\n"
      "        try: forms.append(ord(unicodedata.lookup(name + ' ' + f + ' FORM')))\n"
      "        except KeyError: forms.append(0)\n"
      "    print(c, *forms)\n";
  std::string text;
  if (!RunPython(script, "forms.py", &text)) GTEST_SKIP() << "no python3";
  std::istringstream lines(text);
  int checked = 0;
  unsigned int c, f[4];
  while (lines >> c >> f[0] >> f[1] >> f[2] >> f[3]) {
    const int count = form_count(static_cast<unsigned short>(c));
    EXPECT_TRUE(count == 2 || count == 4) << std::hex << c;
    for (int k = 0; k < 4; k++) {
      if (k < count) {
        EXPECT_EQ(letter_form(static_cast<unsigned short>(c), k), f[k]) << std::hex << c << " form " << k;
        // And back to the letter.
        if (f[k] >= 0xFE81 && f[k] <= 0xFEFC) {
          // The way back is checked only for forms from 0xFE81 to 0xFEFC. Forms outside it, such
          // as 0xFB56 for peh, are compared in the forward direction alone.
          EXPECT_EQ(base_letter(static_cast<unsigned short>(f[k])), c) << std::hex << f[k];
        }
      } else {
        // This catches a count that is too small: a four-form letter listed with two would leave
        // non-zero values here.
        EXPECT_EQ(f[k], 0u) << std::hex << c << " has a form " << k << " the table does not give";
      }
    }
    checked++;
  }
  // The read loop stops silently at the first incomplete line, so without this count empty or
  // cut-off output would pass.
  EXPECT_EQ(checked, static_cast<int>(sizeof kLetters / sizeof kLetters[0]));
  // Swash kaf has no presentation forms: it stays as it is.
  EXPECT_EQ(form_count(0x06AA), 1);
  // Both behs come out isolated (0xFE8F), so the letter between them joins neither side.
  EXPECT_EQ(Shape({0x0628, 0x06AA, 0x0628}), (std::vector<unsigned short>{0xFE8F, 0x06AA, 0xFE8F}));
}

TEST(Arabic, WordsMatchTheReshaper) {
  const std::vector<std::u16string> words = {
      u"\u0643\u062A\u0627\u0628",             u"\u0628\u064A\u062A",
      u"\u0645\u062F\u0631\u0633\u0629",       u"\u0633\u0644\u0627\u0645",
      u"\u0642\u0644\u0645",                   u"\u0634\u0645\u0633",
      u"\u0648\u0631\u062F",                   u"\u062A\u0644\u0641\u0627\u0632",
      u"\u0645\u0631\u062D\u0628\u0627",       u"\u0635\u062F\u064A\u0642",
      u"\u0639\u064A\u0646",                   u"\u0638\u0647\u0631",
      u"\u0633\u0624\u0627\u0644",             u"\u0647\u0627\u062A\u0641 \u0630\u0643\u064A",
      u"\u067E\u0698\u0648\u0647\u0634",       u"\u06AF\u0644\u06CC",
      u"\u0686\u0627\u06CC",                   u"\u0628\u062A\u06BE\u0627",
  };
  std::string script =
      "import sys, arabic_reshaper\n"
      "r = arabic_reshaper.ArabicReshaper(configuration={'delete_harakat': False, 'support_ligatures': True,\n"
      "    'ARABIC LIGATURE ALLAH': False})\n"
      "for line in sys.stdin.read().split():\n"
      "    w = ''.join(chr(int(x, 16)) for x in line.split(','))\n"
      "    print(','.join('%x' % ord(ch) for ch in r.reshape(w)))\n";
  std::string input;
  for (const std::u16string& w : words) {
    std::string line;
    for (char16_t ch : w) {
      char hex[8];
      // The space is sent as the hex text 20, because the script splits its input on whitespace
      // and a real space would break the two-word phrase into two entries.
      std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(ch == u' ' ? 0x20 : ch));
      line += (line.empty() ? "" : ",") + std::string(hex);
    }
    input += line + "\n";
  }
  std::string out;
  if (!RunPython(script, "reshape.py", &out, input))
    GTEST_SKIP() << "arabic_reshaper not installed (python3-arabic-reshaper)";
  std::istringstream lines(out);
  for (const std::u16string& w : words) {
    std::string line;
    // Answers are matched to words by order alone, so a missing line has to end the test.
    ASSERT_TRUE(static_cast<bool>(lines >> line));
    std::vector<unsigned short> expected;
    std::istringstream units(line);
    std::string unit;
    // The answer can be shorter than the word: 0633 0644 0627 0645 becomes three units, as lam and
    // alef share one.
    while (std::getline(units, unit, ',')) {
      unsigned short u = static_cast<unsigned short>(std::stoul(unit, nullptr, 16));
      // Farsi yeh is drawn with the shapes of alef maksura (isolated, final) and yeh (initial,
      // medial), which look the same as its own.
      static const std::map<unsigned short, unsigned short> kFarsiYeh = {
          {0xFBFC, 0xFEEF}, {0xFBFD, 0xFEF0}, {0xFBFE, 0xFEF3}, {0xFBFF, 0xFEF4}};
      // Only the expected side is converted. In 06AF 0644 06CC the last letter is final, so 0xFBFD
      // becomes 0xFEF0, and that is what Shape must return.
      if (kFarsiYeh.count(u)) u = kFarsiYeh.at(u);
      expected.push_back(u);
    }
    EXPECT_EQ(Shape(std::vector<unsigned short>(w.begin(), w.end())), expected) << line;
  }
}

TEST(Arabic, MergesAndMarks) {
  struct Case {
    const char* name;
    std::vector<unsigned short> reading, shaped;
  } cases[] = {
      {"lam alef", {0x0644, 0x0627}, {0xFEFB}},
      {"beh yeh teh", {0x0628, 0x064A, 0x062A}, {0xFE91, 0xFEF4, 0xFE96}},
      {"alef and hamza above", {0x0627, 0x0654}, {0xFE83}},
      {"waw and hamza", {0x0648, 0x0621}, {0xFE85}},
      {"mark kept after its letter", {0x0628, 0x064E, 0x062A}, {0xFE91, 0x064E, 0xFE96}},
      {"hamza after a letter that does not join", {0x062F, 0x0621}, {0xFEA9, 0x0621}},
      {"digits and Latin break the joining", {0x0628, '1', 0x0628, 'a'}, {0xFE8F, '1', 0xFE8F, 'a'}},
      {"already shaped letters are shaped again", {0xFE8F, 0xFEF1, 0xFE95}, {0xFE91, 0xFEF4, 0xFE96}},
  };
  for (const Case& c : cases) EXPECT_EQ(Shape(c.reading), c.shaped) << c.name;
  // In the buffer (visual order) a mark stands just before its letter.
  std::vector<unsigned short> visual = {0x062A, 0x064E, 0x0628};
  // The mark stays and nothing merges, so the length remains 3 and the whole vector can be
  // compared without a resize.
  int length = 3;
  arabic_reshape(&length, visual.data(), kLayoutArabicLevel);
  EXPECT_EQ(visual, (std::vector<unsigned short>{0xFE96, 0x064E, 0xFE91}));
  // A hamza between two joining letters takes the medial form of the hamza seat.
  EXPECT_EQ(Shape({0x0628, 0x0621, 0x0628})[1], 0xFE8C);
  // Dropping marks and the pair ligatures.
  EXPECT_EQ(Shape({0x0628, 0x064E, 0x062A}, ArabicDropMarks), (std::vector<unsigned short>{0xFE91, 0xFE96}));
  // The level passed here replaces the default instead of adding to it. Lam and jeem then become a
  // single unit.
  EXPECT_EQ(Shape({0x0644, 0x062C}, ArabicLetterLigatures), (std::vector<unsigned short>{0xFC3F}));
  // A zero length and a null length pointer must both be accepted. Nothing is compared afterwards;
  // returning normally is the check.
  int none = 0;
  arabic_reshape(&none, visual.data(), kLayoutArabicLevel);
  arabic_reshape(nullptr, visual.data(), kLayoutArabicLevel);
}

}  // namespace
