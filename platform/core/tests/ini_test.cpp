// The INI reader: sections, entries and their lines, and the faults it names by line.
#include <gtest/gtest.h>

#include "platform/ini.h"

namespace {

TEST(Ini, SectionsEntriesAndLines) {
  std::vector<plat::IniSection> s;
  std::string error;
  ASSERT_TRUE(plat::ParseIni("top = 1\n# comment\n\n[ one ]\n a = x = y ; not a comment\n;c\n[two]\r\nb=\n", &s, &error))
      << error;
  // Entries before the first header go into a section with an empty name, hence three.
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].name, "");
  EXPECT_EQ(s[0].entries[0].key, "top");
  EXPECT_EQ(s[1].name, "one");
  EXPECT_EQ(s[1].line, 4);
  // Only the first '=' splits the entry, and a ';' after the value has begun belongs to the value.
  EXPECT_EQ(s[1].entries[0].value, "x = y ; not a comment");
  EXPECT_EQ(s[1].entries[0].line, 5);
  EXPECT_EQ(s[2].name, "two");
  EXPECT_EQ(s[2].entries[0].key, "b");
  EXPECT_EQ(s[2].entries[0].value, "");
}

TEST(Ini, FaultsNameTheirLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"[a]\nnothing here\n", "line 2: expected \"key = value\", a [section] or a comment"},
      {"[a\n", "line 1: a section header ends with ']'"},
      {"\n[ ]\n", "line 2: a section needs a name"},
      {"[a]\n = 3\n", "line 2: a key before '='"},
      {"[a]\nk = 1\n[b]\nk = 1\nk = 2\n", "line 5: key 'k' given twice in one section"},
  };
  for (const Case& c : cases) {
    std::vector<plat::IniSection> s;
    std::string error;
    EXPECT_FALSE(plat::ParseIni(c.text, &s, &error)) << c.text;
    EXPECT_EQ(error, c.error);
  }
}

TEST(Ini, NumbersAreWholeDecimalsWithinTheirRange) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {{"62.5", true, 62.5}, {"-3", true, -3}, {"1e2", true, 100}, {"", false, 0},  {"12dB", false, 0},
               {"1e999", false, 0},  {"nan", false, 0}, {"101", false, 0},  {" 5", true, 5}};
  for (const Case& c : cases) {
    double v = -1;
    // With the range -10 to 100, "1e2" shows that the upper bound is allowed and "101" is just
    // past it. "nan" needs its own refusal, as it compares false with both bounds.
    EXPECT_EQ(plat::IniNumber(c.text, -10, 100, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    }
  }
}

}  // namespace
