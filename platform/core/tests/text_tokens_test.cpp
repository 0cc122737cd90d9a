// Numbers, quoted texts and logical lines of the host tools' description texts.
#include <gtest/gtest.h>

#include "platform/text_tokens.h"

namespace {

// A width of n bits takes -2^(n-1) up to 2^n - 1, and negatives come back as two's complement cut
// to that width. For 8 bits, -128 gives 0x80 and 255 gives 0xFF, while -129 and 256 are refused.
TEST(TextTokens, NumbersFitTheirWidthAsUnsignedOrSigned) {
  struct Case {
    const char* token;
    int bits;
    bool ok;
    uint64_t value;  // or a part of the reason
    const char* why;
  } cases[] = {
      {"255", 8, true, 0xFF, ""},        {"0xff", 8, true, 0xFF, ""},      {"-1", 8, true, 0xFF, ""},
      {"-128", 8, true, 0x80, ""},       {"+7", 16, true, 7, ""},          {"-2", 32, true, 0xFFFFFFFE, ""},
      {"0xFFFFFFFFFFFFFFFF", 64, true, ~0ull, ""},                          {"256", 8, false, 0, "does not fit in 8 bits"},
      {"-129", 8, false, 0, "does not fit"}, {"0x1G", 16, false, 0, "bad number"}, {"", 8, false, 0, "bad number"},
      {"-", 8, false, 0, "bad number"},  {"0x", 8, false, 0, "bad number"}, {"99999999999999999999", 64, false, 0, "does not fit"},
  };
  for (const Case& c : cases) {
    uint64_t v = 0;
    std::string why;
    EXPECT_EQ(c.ok, plat::ParseTextNumber(c.token, c.bits, &v, &why)) << c.token;
    if (c.ok) EXPECT_EQ(c.value, v) << c.token;
    else EXPECT_NE(std::string::npos, why.find(c.why)) << c.token << ": " << why;
  }
}

TEST(TextTokens, QuotedTextsWithEscapes) {
  struct Case {
    const char* text;
    bool ok;
    const char* bytes;  // or a part of the reason
    // Given explicitly because the second case holds a zero byte, where a plain C string would
    // stop after seven of its nine bytes.
    size_t bytesLength;
    // Offset just past the closing quote: 4 for "ab" with its two quotes, so a caller can go on
    // with the rest of the line.
    size_t end;
  } cases[] = {
      {"\"ab\" rest", true, "ab", 2, 4},
      {"\"a\\\"b\\\\\\n\\t\\r\\0\\x41\"", true, "a\"b\\\n\t\r\0A", 9, 20},
      {"\"open", false, "closing quote", 0, 0},
      {"\"\\q\"", false, "unknown escape \\q", 0, 0},
      {"\"\\x4\"", false, "two hexadecimal digits", 0, 0},
  };
  for (const Case& c : cases) {
    size_t pos = 0;
    std::string out, why;
    EXPECT_EQ(c.ok, plat::ParseQuotedText(c.text, pos, &out, &why)) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(c.bytes, c.bytesLength), out) << c.text;
      EXPECT_EQ(c.end, pos) << c.text;
    } else {
      // Here bytes holds a part of the reason; the position is not checked after a failure.
      EXPECT_NE(std::string::npos, why.find(c.bytes)) << c.text << ": " << why;
    }
  }
}

TEST(TextTokens, LogicalLinesJoinContinuedPhysicalLines) {
  // Five physical lines with mixed endings; a backslash continues a line before "\n" and before
  // "\r\n" alike.
  const std::string text = "one\r\ntwo \\\nthree\\\r\nfour\nlast\\";
  size_t pos = 0;
  int lines = 0;
  EXPECT_EQ("one", plat::NextLogicalLine(text, pos, lines));
  EXPECT_EQ(1, lines);
  // Each backslash and line end becomes one space. "two " already ends in a space, so two stand
  // before "three" but one before "four".
  EXPECT_EQ("two  three four", plat::NextLogicalLine(text, pos, lines));
  // The counter adds physical lines, not logical ones: 1 for the first call, then 3 for the joined
  // line.
  EXPECT_EQ(4, lines);
  EXPECT_EQ("last\\", plat::NextLogicalLine(text, pos, lines));  // nothing follows the backslash
  EXPECT_EQ(text.size(), pos);
}

}  // namespace
