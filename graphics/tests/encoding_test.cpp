// Text conversion to Unicode: the rules of each encoding, characters cut short by the end of the
// bytes, control codes, and every conversion table checked whole against converters of this
// machine (glibc iconv in this process, ICU's uconv command).
#include <iconv.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ozmo.h"
#include "tvtest/tvtest.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Our conversion of a text given in a buffer of exactly its size (a read past it is caught).
std::vector<uint16_t> Ours(int encoding, const Bytes& text) {
  auto* buffer = static_cast<uint8_t*>(std::malloc(text.size() ? text.size() : 1));
  std::copy(text.begin(), text.end(), buffer);
  std::vector<uint16_t> out(text.size());
  const int n = Convert2Unicode(buffer, encoding, out.data(), unsigned(text.size()));
  std::free(buffer);
  out.resize(size_t(n));
  return out;
}

// The one character a cell converts to (0: the table has none for it).
uint32_t OursOne(int encoding, const Bytes& cell) {
  const auto units = Ours(encoding, cell);
  return units.size() == 1 ? units[0] : 0xFFFFFFFFu;
}

// glibc's converter: the single BMP character all of `bytes` decodes to, or 0.
class Iconv {
 public:
  explicit Iconv(const char* from) : cd_(iconv_open("UTF-16LE", from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  uint32_t One(const Bytes& bytes) {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    Bytes in = bytes;
    char* ip = reinterpret_cast<char*>(in.data());
    size_t il = in.size();
    char out[16];
    char* op = out;
    size_t ol = sizeof out;
    if (iconv(cd_, &ip, &il, &op, &ol) == size_t(-1) || il != 0) return 0;
    iconv(cd_, nullptr, nullptr, &op, &ol);
    if (sizeof out - ol != 2) return 0;
    return uint8_t(out[0]) | (uint32_t(uint8_t(out[1])) << 8);
  }

 private:
  iconv_t cd_;
};

// ICU's converter through the uconv command: for each cell the single character it decodes to, or
// 0 (unmapped cells come out as substitution characters). Empty when uconv cannot run.
std::vector<uint32_t> Uconv(const char* encoding, const std::vector<Bytes>& cells) {
  const std::string in = tvtest::Root() + "/uconv.in", out = tvtest::Root() + "/uconv.out";
  Bytes text;
  for (const Bytes& c : cells) {
    text.insert(text.end(), c.begin(), c.end());
    text.push_back('\n');
  }
  tvtest::WriteFile(in, text.data(), text.size());
  const std::string command =
      std::string("uconv -f ") + encoding + " -t UTF-16LE --callback substitute -o " + out + " " + in + " 2>/dev/null";
  const int status = std::system(command.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
  std::ifstream f(out, std::ios::binary);
  const Bytes u16((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<uint32_t> result;
  std::vector<uint32_t> line;
  for (size_t i = 0; i + 1 < u16.size(); i += 2) {
    const uint32_t u = u16[i] | (uint32_t(u16[i + 1]) << 8);
    if (u == '\n') {
      result.push_back(line.size() == 1 && line[0] != 0xFFFD && line[0] != 0x1A ? line[0] : 0);
      line.clear();
    } else {
      line.push_back(u);
    }
  }
  if (result.size() != cells.size()) return {};
  return result;
}

std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t v : b) {
    std::snprintf(buf, sizeof buf, "%02X", v);
    s += buf;
  }
  return s;
}

struct Case {
  int encoding;
  Bytes text;
  std::vector<uint16_t> units;
};

void ExpectConversions(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " bytes " << Hex(c.text));
    EXPECT_EQ(Ours(c.encoding, c.text), c.units);
  }
}

TEST(Encoding, RulesOfEachEncoding) {
  ExpectConversions({
      {0, {0x41, 0xE9, 0x00}, {0x41, 0xE9, 0x00}},
      {5, {0xA4, 0xA2}, {0x3042}},
      {5, {0x5C}, {0x00A5}},
      {5, {0x7E, 0x41}, {0x203E, 0x41}},
      {5, {0x8E, 0xB1}, {0xFF71}},
      {5, {0x8E, 0x41}, {0x8E, 0x41}},
      {5, {0xE7, 0x40}, {0xE740}},
      {5, {0x8F, 0xA2, 0xAF}, {0x02D8}},
      {5, {0x8F, 0xA2, 0x41, 0x42}, {0x8F, 0x42}},  // three bytes used in every case
      {5, {0xA4, 0x41}, {0xA4, 0x41}},
      {25, {0xB0, 0xA1}, {0x4E9C}},
      {5, {0xF5, 0xA1}, {0x3402}},  // row 85 cell 1: a broadcast additional kanji
      {6, {0x82, 0xA0}, {0x82A0}},
      {6, {0xA4, 0xA2, 0x41}, {0xA4A2, 0x41}},
      {6, {0x82, 0x7F}, {0x82, 0x7F}},
      {2, {0xA4, 0x40}, {0x4E00}},
      {2, {0xA4, 0x3F}, {0xA4, 0x3F}},
      {2, {0x81, 0xFF}, {0x81, 0xFF}},
      {3, {0xB0, 0xA1}, {0x554A}},
      {3, {0xF8, 0xA1}, {0xF8, 0xA1}},
      {4, {0xB0, 0xA1}, {0xAC00}},
      {4, {0xFE, 0xA1}, {0x3000}},  // beyond the table: its first entry
      {8, {0xA1}, {0x0104}},
      {8, {0x85}, {0x0020}},
      {7, {0xA0, 0x7F, 0x00}, {0xA0, 0x20, 0x00}},
      {19, {0xFF}, {0x2019}},  // ISO/IEC 8859-13
      {22, {0xA4}, {0x20AC}},  // ISO/IEC 8859-16
      {23, {0xC2, 0x65}, {0x00E9}},
      {23, {0xC2, 0x20}, {0x00B4}},
      {23, {0xC1, 0x79}, {0x0079}},
      {23, {0xC8, 0x00}, {0x0000, 0x0000}},
      {23, {0xC2, 0x85}, {0x0020}},
      {23, {0xA4, 0xD0, 0x10}, {0x20AC, 0x2014, 0x0020}},
      {24, {0xE3, 0x81, 0x82}, {0x3042}},
      {24, {0xF0, 0x9F, 0x98, 0x80}, {0xF600}},
      {24, {0xC3, 0xA9, 0x41}, {0x00E9, 0x41}},
      {24, {0x81}, {0x01}},
  });
}

// UTF-16 text is read high byte first, whatever the CPU's order; an odd last byte is no unit.
TEST(Encoding, Utf16UnitsAreReadHighByteFirst) {
  ExpectConversions({
      {1, {0x30, 0x42, 0x00, 0x41}, {0x3042, 0x0041}},
      {1, {0x30, 0x42, 0x00}, {0x3042}},
      {1, {0xD8, 0x3C, 0xDE, 0x11}, {0xD83C, 0xDE11}},  // a surrogate pair is copied as it is
  });
}

TEST(Encoding, NothingToConvert) {
  const uint8_t text[] = {0x41};
  unsigned short out[1];
  EXPECT_EQ(Convert2Unicode(text, 18, out, 1), 0);
  EXPECT_EQ(Convert2Unicode(text, 26, out, 1), 0);
  EXPECT_EQ(Convert2Unicode(text, -1, out, 1), 0);
  EXPECT_EQ(Convert2Unicode(text, 0, out, 0), 0);
  EXPECT_EQ(Convert2Unicode(nullptr, 0, out, 1), 0);
  EXPECT_EQ(Convert2Unicode(text, 0, nullptr, 1), 0);
}

// A character cut short by the end of the bytes gives its encoding's answer for the bytes it has
// (its lead as its own code point, 0x8F, or 0 after a diacritic prefix); nothing past the end is
// read.
TEST(Encoding, CharactersCutShort) {
  ExpectConversions({
      {2, {0xA4}, {0xA4}},          {3, {0xB0}, {0xB0}},          {4, {0xB0}, {0xB0}},
      {5, {0x41, 0xA4}, {0x41, 0xA4}}, {5, {0x8E}, {0x8E}},      {5, {0xE7}, {0xE7}},
      {5, {0x8F}, {0x8F}},          {5, {0x8F, 0xA2}, {0x8F}},    {25, {0x8F, 0xA2}, {0x8F}},
      {6, {0x82}, {0x82}},          {23, {0xC2}, {0x0000}},       {24, {0xE3, 0x81}, {0x3040}},
      {24, {0xF0}, {0x0000}},       {24, {0xC3}, {0x00C0}},
  });
}

Bytes Euc(int row, int cell) { return {uint8_t(0xA0 + row), uint8_t(0xA0 + cell)}; }

// The Shift_JIS bytes of a JIS X 0208 cell.
Bytes Sjis(int row, int cell) {
  const int j1 = row + 0x20, j2 = cell + 0x20;
  int s1 = ((j1 - 0x21) >> 1) + 0x81;
  if (s1 > 0x9F) s1 += 0x40;
  int s2;
  if (row % 2) {
    s2 = j2 + 0x1F;
    if (s2 >= 0x7F) s2++;
  } else {
    s2 = j2 + 0x7E;
  }
  return {uint8_t(s1), uint8_t(s2)};
}

// JIS X 0208 rows 1-84, as EUC-JP and as Shift_JIS: the five cells the set maps as Shift_JIS text
// does (code page 932) differ from EUC-JP's mapping; code page 932 differs only in 1-34 and in its
// row 13, which the table leaves empty.
TEST(Encoding, JisX0208AgainstIconv) {
  Iconv euc("EUC-JP"), cp932("CP932");
  ASSERT_TRUE(euc.ok() && cp932.ok());
  struct Special {
    int row, cell;
    uint32_t value;
  };
  const Special five[] = {{1, 33, 0xFF5E}, {1, 61, 0xFF0D}, {1, 81, 0xFFE0}, {1, 82, 0xFFE1}, {2, 44, 0xFFE2}};
  int compared = 0;
  for (int row = 1; row <= 84; row++) {
    for (int cell = 1; cell <= 94; cell++) {
      SCOPED_TRACE(testing::Message() << row << "-" << cell);
      const uint32_t ours = OursOne(5, Euc(row, cell));
      ASSERT_EQ(OursOne(25, Euc(row, cell)), ours);
      ASSERT_EQ(jis0208tounicode_map[(row - 1) * 94 + cell - 1], ours);
      bool special = false;
      for (const Special& s : five) special |= s.row == row && s.cell == cell;
      if (!special) {
        ASSERT_EQ(ours, euc.One(Euc(row, cell)));
      }
      if (row == 13) {
        ASSERT_EQ(ours, 0u);
      } else if (!(row == 1 && cell == 34)) {
        ASSERT_EQ(ours, cp932.One(Sjis(row, cell)));
      }
      compared++;
    }
  }
  EXPECT_EQ(compared, 84 * 94);
  for (const Special& s : five) {
    EXPECT_EQ(OursOne(5, Euc(s.row, s.cell)), s.value);
    EXPECT_NE(euc.One(Euc(s.row, s.cell)), s.value);
  }
  EXPECT_EQ(OursOne(5, Euc(1, 34)), 0x2016u);  // Unicode's mapping, as EUC-JP has it
  // The first cells of the broadcast rows (all their cells: broadcast_text_test.cpp).
  const Special additions[] = {{85, 1, 0x3402}, {86, 1, 0x9FC5}, {90, 1, 0x26CC},
                               {91, 1, 0x26E3}, {92, 1, 0x27A1}, {93, 1, 0x322A}, {94, 1, 0x2160}};
  for (const Special& s : additions) EXPECT_EQ(OursOne(5, Euc(s.row, s.cell)), s.value) << s.row;
  for (int row : {87, 88, 89})
    for (int cell = 1; cell <= 94; cell++) EXPECT_EQ(OursOne(5, Euc(row, cell)), 0u);
}

// Japanese two-byte codes pass unconverted: every two-byte Shift_JIS code of leads 0x81-0x9F and
// 0xE0-0xEF that code page 932 decodes is taken whole.
TEST(Encoding, ShiftJisCodesPassThrough) {
  Iconv cp932("CP932");
  ASSERT_TRUE(cp932.ok());
  int codes = 0;
  for (int lead = 0x81; lead <= 0xEF; lead++) {
    if (lead > 0x9F && lead < 0xE0) continue;
    for (int trail = 0x40; trail <= 0xFC; trail++) {
      const Bytes b = {uint8_t(lead), uint8_t(trail)};
      if (!cp932.One(b)) continue;
      ASSERT_EQ(Ours(6, b), std::vector<uint16_t>{uint16_t(lead << 8 | trail)}) << Hex(b);
      codes++;
    }
  }
  EXPECT_GT(codes, 7000);
}

TEST(Encoding, JisX0212AgainstIconvAndUconv) {
  Iconv euc("EUC-JP");
  ASSERT_TRUE(euc.ok());
  std::vector<Bytes> cells;
  for (int row = 1; row <= 77; row++)
    for (int cell = 1; cell <= 94; cell++) cells.push_back({0x8F, uint8_t(0xA0 + row), uint8_t(0xA0 + cell)});
  const std::vector<uint32_t> icu = Uconv("EUC-JP", cells);
  ASSERT_EQ(icu.size(), cells.size()) << "uconv did not run";
  for (size_t i = 0; i < cells.size(); i++) {
    SCOPED_TRACE(Hex(cells[i]));
    const uint32_t ours = OursOne(5, cells[i]);
    ASSERT_EQ(jis0212toUnicode_map[i], ours);
    if (Hex(cells[i]) == "8FA2B7") {  // Unicode's JIS X 0212 mapping: TILDE; both converters: FULLWIDTH TILDE
      EXPECT_EQ(ours, 0x007Eu);
      EXPECT_EQ(euc.One(cells[i]), 0xFF5Eu);
      EXPECT_EQ(icu[i], 0xFF5Eu);
      continue;
    }
    ASSERT_EQ(ours, euc.One(cells[i]));
    ASSERT_EQ(ours, icu[i]);
  }
  EXPECT_EQ(jis0212toUnicode_map_size, 77 * 94);
}

TEST(Encoding, Gb2312AgainstIconv) {
  Iconv gb("GB2312");
  ASSERT_TRUE(gb.ok());
  for (int lead = 0xA1; lead <= 0xF7; lead++)
    for (int trail = 0xA1; trail <= 0xFE; trail++) {
      const Bytes b = {uint8_t(lead), uint8_t(trail)};
      ASSERT_EQ(OursOne(3, b), gb.One(b)) << Hex(b);
    }
  EXPECT_EQ(gb2unicode_map_size, 87 * 94);
}

// KS X 1001 as KS C 5601 had it: 0xA2E6 and 0xA2E7 (and glibc's later 0xA2E8) are no characters,
// 0xA4D4 is the Hangul filler. ICU gives the user-defined cells private-use characters.
TEST(Encoding, KscAgainstIconvAndUconv) {
  Iconv kr("EUC-KR");
  ASSERT_TRUE(kr.ok());
  std::vector<Bytes> cells;
  for (int lead = 0xA1; lead <= 0xFD; lead++)
    for (int trail = 0xA1; trail <= 0xFE; trail++) cells.push_back({uint8_t(lead), uint8_t(trail)});
  const std::vector<uint32_t> icu = Uconv("EUC-KR", cells);
  ASSERT_EQ(icu.size(), cells.size()) << "uconv did not run";
  for (size_t i = 0; i < cells.size(); i++) {
    SCOPED_TRACE(Hex(cells[i]));
    const uint32_t ours = OursOne(4, cells[i]);
    const std::string code = Hex(cells[i]);
    if (code == "A2E6" || code == "A2E7" || code == "A2E8") {
      EXPECT_EQ(ours, 0u);
      EXPECT_NE(kr.One(cells[i]), 0u);
      continue;
    }
    ASSERT_EQ(ours, kr.One(cells[i]));
    if (!(ours == 0 && icu[i] >= 0xE000 && icu[i] <= 0xF8FF)) {
      ASSERT_EQ(ours, icu[i]);
    }
  }
  EXPECT_EQ(OursOne(4, {0xA4, 0xD4}), 0x3164u);
}

// Big5 as code page 950 lays it out, its three user-defined areas in the private-use area included,
// checked whole against ICU's windows-950; the ETEN extensions differ where they replace it, and the
// code page's fourth user-defined block (0xC6A1-0xC8FE) beyond them has no character.
TEST(Encoding, Big5AgainstCodePage950) {
  std::vector<Bytes> cells;
  for (int lead = 0x81; lead <= 0xFE; lead++)
    for (int trail = 0x40; trail <= 0xFE; trail++) cells.push_back({uint8_t(lead), uint8_t(trail)});
  const std::vector<uint32_t> icu = Uconv("windows-950-2000", cells);
  ASSERT_EQ(icu.size(), cells.size()) << "uconv did not run";
  struct Override {
    uint32_t first, last;
  };
  const Override eten[] = {{0xA156, 0xA156}, {0xA1C2, 0xA1C2}, {0xA2A4, 0xA2A7}, {0xA2CC, 0xA2CE},
                           {0xA3C0, 0xA3E0}, {0xC255, 0xC255}, {0xC6A1, 0xC7F2}, {0xF9FA, 0xF9FD}};
  int private_use = 0;
  for (size_t i = 0; i < cells.size(); i++) {
    const uint32_t code = uint32_t(cells[i][0]) << 8 | cells[i][1];
    SCOPED_TRACE(Hex(cells[i]));
    const uint32_t ours = OursOne(2, cells[i]);
    ASSERT_EQ(big52unicode_map[i], ours);
    bool overridden = false;
    for (const Override& o : eten) overridden |= code >= o.first && code <= o.last;
    const bool trail_valid = cells[i][1] <= 0x7E || cells[i][1] >= 0xA1;
    if (code >= 0xC7F3 && code <= 0xC8FE && trail_valid) {
      ASSERT_EQ(ours, 0u);
      ASSERT_TRUE(icu[i] >= 0xE000 && icu[i] <= 0xF8FF);  // the code page's private-use assignment
    } else if (!overridden) {
      ASSERT_EQ(ours, icu[i]);
    }
    if (ours >= 0xE000 && ours <= 0xF8FF) private_use++;
  }
  EXPECT_EQ(private_use, 2041 + 2983 + 785);
  // The user-defined areas' first and last cells.
  const std::pair<Bytes, uint32_t> ends[] = {{{0x81, 0x40}, 0xEEB8}, {{0x8D, 0xFE}, 0xF6B0}, {{0x8E, 0x40}, 0xE311},
                                             {{0xA0, 0xFE}, 0xEEB7}, {{0xFA, 0x40}, 0xE000}, {{0xFE, 0xFE}, 0xE310}};
  for (const auto& e : ends) EXPECT_EQ(OursOne(2, e.first), e.second) << Hex(e.first);
  // The single ETEN cells.
  const std::pair<uint32_t, uint32_t> singles[] = {
      {0xA3C0, 0x2400}, {0xA3DF, 0x241F}, {0xA3E0, 0x2421}, {0xA3E1, 0x20AC}, {0xA156, 0x2015}, {0xA1C2, 0x203E},
      {0xA2A4, 0x2501}, {0xA2A5, 0x251D}, {0xA2A6, 0x253F}, {0xA2A7, 0x2525}, {0xA2CC, 0x3038}, {0xA2CE, 0x303A},
      {0xC255, 0x5F5E}, {0xF9FA, 0x2554}, {0xF9FB, 0x2557}, {0xF9FC, 0x255A}, {0xF9FD, 0x255D},
      {0xC6A1, 0x2460}, {0xC7F2, 0x30F6}};
  for (const auto& s : singles) EXPECT_EQ(OursOne(2, {uint8_t(s.first >> 8), uint8_t(s.first)}), s.second);
}

// The ETEN block 0xC6A1-0xC7F2 as Big5-HKSCS has it, its radicals as Kangxi radicals.
TEST(Encoding, Big5EtenBlockAgainstHkscs) {
  std::vector<Bytes> cells;
  for (int lead = 0xC6; lead <= 0xC7; lead++)
    for (int trail = 0x40; trail <= 0xFE; trail++) {
      const uint32_t code = uint32_t(lead) << 8 | uint32_t(trail);
      if (code >= 0xC6A1 && code <= 0xC7F2 && (trail <= 0x7E || trail >= 0xA1)) cells.push_back({uint8_t(lead), uint8_t(trail)});
    }
  ASSERT_EQ(cells.size(), 239u);
  const std::vector<uint32_t> hkscs = Uconv("Big5-HKSCS", cells);
  ASSERT_EQ(hkscs.size(), cells.size()) << "uconv did not run";
  uint32_t last_radical = 0x2F00;
  for (size_t i = 0; i < cells.size(); i++) {
    const uint32_t code = uint32_t(cells[i][0]) << 8 | cells[i][1];
    SCOPED_TRACE(Hex(cells[i]));
    const uint32_t ours = OursOne(2, cells[i]);
    ASSERT_NE(ours, 0u);
    if (code >= 0xC6BF && code <= 0xC6D7) {  // the radicals, in radical order
      EXPECT_GT(ours, last_radical);
      EXPECT_LE(ours, 0x2FD5u);
      last_radical = ours;
    } else if (hkscs[i]) {
      EXPECT_EQ(ours, hkscs[i]);
    } else {
      EXPECT_TRUE(code == 0xC6DE || code == 0xC6DF);  // ditto mark and 仝, which HKSCS keeps elsewhere
    }
  }
}

TEST(Encoding, Iso8859AgainstIconv) {
  const int parts[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 14, 15, 16};
  for (int part : parts) {
    const std::string name = "ISO-8859-" + std::to_string(part);
    Iconv conv(name.c_str());
    ASSERT_TRUE(conv.ok()) << name;
    const int encoding = part + 6;
    for (int b = 0; b <= 0xFF; b++) {
      SCOPED_TRACE(testing::Message() << name << " " << b);
      const uint32_t ours = OursOne(encoding, {uint8_t(b)});
      if ((b >= 0x01 && b <= 0x1F) || (b >= 0x7F && b <= 0x9F)) {
        ASSERT_EQ(ours, 0x20u);
      } else if (b >= 0xA1) {
        ASSERT_EQ(ours, conv.One({uint8_t(b)}) ? conv.One({uint8_t(b)}) : 0x20u);
      } else {
        ASSERT_EQ(ours, uint32_t(b));
      }
    }
  }
}

// ISO/IEC 6937: every diacritic pair against glibc's converter; the upper half too, but for the
// cells where the set's table differs from glibc's (the euro sign, the quaver and unassigned cells
// as spaces).
TEST(Encoding, Iso6937AgainstIconv) {
  Iconv conv("ISO_6937");
  ASSERT_TRUE(conv.ok());
  const char* prefixes[][2] = {{"\xC1", "aAeEiIoOuU"},
                               {"\xC2", "aAeEiIoOuUyYcClLnNrRsSzZ "},
                               {"\xC3", "aAeEiIoOuUyYcCgGhHjJsSwW"},
                               {"\xC4", "aAnNiIoOuU"},
                               {"\xC5", "aAeEiIoOuU "},
                               {"\xC6", "aAgGuU "},
                               {"\xC7", "cCeEgGIzZ "},
                               {"\xC8", "aAeEiIoOuUyY "},
                               {"\xCA", "aAuU "},
                               {"\xCB", "cCgGkKlLnNrRsStT "},
                               {"\xCD", "oOuU "},
                               {"\xCE", "aAeEiIuU "},
                               {"\xCF", "cCdDeElLnNrRsStTzZ "}};
  int pairs = 0;
  for (const auto& p : prefixes) {
    for (const char* l = p[1]; *l; l++) {
      const Bytes b = {uint8_t(p[0][0]), uint8_t(*l)};
      SCOPED_TRACE(Hex(b));
      const uint32_t ours = OursOne(23, b);
      ASSERT_NE(ours, uint32_t(uint8_t(*l)));  // composed, not the letter alone
      ASSERT_EQ(ours, conv.One(b));
      pairs++;
    }
  }
  EXPECT_EQ(pairs, 165);
  const std::pair<int, uint32_t> differ[] = {{0xA4, 0x20AC}, {0xA6, 0x20}, {0xD5, 0x2669}, {0xD8, 0x20},
                                             {0xD9, 0x20},   {0xDA, 0x20}, {0xDB, 0x20},   {0xE5, 0x20}};
  for (int b = 0xA1; b <= 0xFF; b++) {
    if (b >= 0xC0 && b <= 0xCF) continue;
    SCOPED_TRACE(b);
    const uint32_t ours = OursOne(23, {uint8_t(b)});
    bool listed = false;
    for (const auto& d : differ)
      if (d.first == b) {
        listed = true;
        EXPECT_EQ(ours, d.second);
      }
    if (!listed) {
      EXPECT_EQ(ours, conv.One({uint8_t(b)}));
    }
  }
}

TEST(Encoding, ControlCodes) {
  struct Case {
    int encoding;
    Bytes text;
    int result, length;
  };
  const Case cases[] = {
      {24, {0x01}, 0, 1},          {24, {0x0A}, 1, 1},         {24, {0x85}, 1, 1},
      {24, {0xC2, 0x85}, 1, 2},    {24, {0xC3, 0xA9}, 0, 2},   {24, {0xEE, 0x82, 0x80}, 1, 3},
      {24, {0xE3, 0x81, 0x82}, 0, 3}, {24, {0xF0, 0x9F, 0x98, 0x80}, 0, 4},
      {0, {0x1F}, 1, 1},           {0, {0xAD}, 1, 1},          {0, {0x41}, 0, 1},
      {9, {0x9F}, 1, 1},           {9, {0xA0}, 0, 1},
      {5, {0x1B}, 1, 1},           {5, {0x8E, 0xB1}, 0, 1},    {25, {0x20}, 0, 1},
      {23, {0xE0, 0x85}, 1, 2},    {23, {0xE0, 0x41}, 0, 2},   {23, {0xFF}, 1, 1},   {23, {0x90}, 1, 1},
      {2, {0x01}, 0, 1},           {4, {0x01}, 0, 1},          {6, {0x01}, 0, 1},    {18, {0x01}, 0, 1},
      {23, {0xE0}, -1, 2},         {1, {0x41}, -1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "encoding " << c.encoding << " bytes " << Hex(c.text));
    Bytes buffer = c.text;
    int length = 0;
    EXPECT_EQ(IsNextCharControlCode(buffer.data(), int(buffer.size()), c.encoding, &length), c.result);
    EXPECT_EQ(length, c.length);
  }
  // UTF-16 units, high byte first: U+000A, U+E085, U+3042, U+0A00.
  const uint8_t units[] = {0x00, 0x0A, 0xE0, 0x85, 0x30, 0x42, 0x0A, 0x00};
  int length = 0;
  EXPECT_EQ(IsNextCharControlCode(&units[0], 8, 1, &length), 1);
  EXPECT_EQ(IsNextCharControlCode(&units[2], 6, 1, &length), 1);
  EXPECT_EQ(IsNextCharControlCode(&units[4], 4, 1, &length), 0);
  EXPECT_EQ(IsNextCharControlCode(&units[6], 2, 1, &length), 0);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(IsNextCharControlCode(nullptr, 1, 0, &length), -1);
  EXPECT_EQ(IsNextCharControlCode(units, 1, 0, nullptr), -1);
  EXPECT_EQ(IsNextCharControlCode(units, 0, 0, &length), -1);
}

struct Walk {
  OzmoCharHandlerRec record;
  std::vector<int> bytes;
  std::vector<uint32_t> controls;
};

void OnChar(OzmoCharHandlerRec* r, unsigned char b) { reinterpret_cast<Walk*>(r)->bytes.push_back(b); }
void OnControl(OzmoCharHandlerRec* r, uint32_t code) { reinterpret_cast<Walk*>(r)->controls.push_back(code); }

TEST(Encoding, HandleCharacterCodeSplitsCharactersAndControls) {
  Walk w = {};
  w.record.encoding = 24;
  w.record.character = OnChar;
  w.record.control = OnControl;
  const Bytes text = {'A', 0x0A, 0xE3, 0x81, 0x82, 0xC2, 0x85, 0xE3, 0x81};  // ends mid-character
  EXPECT_EQ(Corv_Ozmo_HandleCharacterCode(&w.record, text.data(), int(text.size())), 1);
  EXPECT_EQ(w.bytes, (std::vector<int>{'A', 0xE3, 0x81, 0x82, 0xE3, 0x81}));
  EXPECT_EQ(w.controls, (std::vector<uint32_t>{0x0A, 0xC285, 0}));

  Walk odd = {};
  odd.record.encoding = 1;
  odd.record.character = OnChar;
  odd.record.control = OnControl;
  const uint8_t one[] = {0x41};
  EXPECT_EQ(Corv_Ozmo_HandleCharacterCode(&odd.record, one, 1), 1);  // an error answer skips the byte
  EXPECT_TRUE(odd.bytes.empty());
  EXPECT_EQ(odd.controls, std::vector<uint32_t>{0});

  Walk none = {};
  EXPECT_EQ(Corv_Ozmo_HandleCharacterCode(&none.record, text.data(), 1), -1);
  EXPECT_EQ(Corv_Ozmo_HandleCharacterCode(&w.record, text.data(), 0), -1);
}

}  // namespace
