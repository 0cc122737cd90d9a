// Broadcast text through the conversion, against decoders we did not write: every cell of the
// broadcast addition rows and every two-byte cell that the fixtures' captions and programme-guide
// strings use, against libaribb24's decoding of the same cell; the ideographs encoded for the
// broadcast additions against Unihan's sources; and a golden picture of a line of broadcast symbols
// drawn with the board's font.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "arib_samples.h"
#include "ozmo.h"
#include "text_fixture.h"
#include "tvtest/tvtest.h"

#ifdef TV_HAVE_ARIBB24
extern "C" {  // its headers are C without linkage blocks
#include <aribb24/aribb24.h>
#include <aribb24/decoder.h>
}
#endif

namespace {

using aribsamples::Bytes;

// Our character for a JIS cell through encoding 5, surrogate pairs joined (0: none).
uint32_t Ours(int row, int cell) {
  const uint8_t euc[2] = {uint8_t(0xA0 + row), uint8_t(0xA0 + cell)};
  unsigned short out[2] = {};
  const int n = Convert2Unicode(euc, 5, out, 2);
  if (n == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF)
    return 0x10000 + ((uint32_t(out[0]) - 0xD800) << 10) + (out[1] - 0xDC00u);
  return n == 1 ? out[0] : 0xFFFFFFFFu;
}

// The code points of UTF-8 text.
std::vector<uint32_t> CodePoints(const std::string& s) {
  std::vector<uint32_t> out;
  for (size_t i = 0; i < s.size();) {
    const uint8_t b = uint8_t(s[i]);
    const int n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    uint32_t v = n == 1 ? b : b & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); k++) v = (v << 6) | (uint8_t(s[i + k]) & 0x3F);
    out.push_back(v);
    i += size_t(n);
  }
  return out;
}

#ifdef TV_HAVE_ARIBB24
// libaribb24's decoding, through its public interface, of one cell of the kanji set (G0 at the
// start): its single character, or 0 when it gives none or more than one.
class Libaribb24 {
 public:
  Libaribb24() : instance_(arib_instance_new(nullptr)), decoder_(arib_get_decoder(instance_)) {}
  ~Libaribb24() { arib_instance_destroy(instance_); }
  uint32_t Cell(int row, int cell) {
    const unsigned char in[2] = {uint8_t(0x20 + row), uint8_t(0x20 + cell)};
    char out[64] = {};
    arib_initialize_decoder(decoder_);
    const size_t n = arib_decode_buffer(decoder_, in, sizeof in, out, sizeof out - 1);
    arib_finalize_decoder(decoder_);
    const std::vector<uint32_t> cps = CodePoints(std::string(out, n));
    return cps.size() == 1 ? cps[0] : 0;
  }

 private:
  arib_instance_t* instance_;
  arib_decoder_t* decoder_;
};
#define REQUIRE_LIBARIBB24()
#else
struct Libaribb24 {
  uint32_t Cell(int, int) { return 0; }
};
#define REQUIRE_LIBARIBB24() GTEST_SKIP() << "libaribb24 not installed (scripts/setup installs libaribb24-dev)"
#endif

// Cells where the set's table stands apart from libaribb24 on purpose: 1-33 is the full-width
// tilde the set's fonts and Shift_JIS text use (libaribb24: the wave dash); six symbol cells are
// the Unicode 5.2 symbols that NamesList.txt marks as ARIB's, where libaribb24 gives symbols added
// in 6.0 (Ophiuchus, Uranus, the pentagrams).
struct Difference {
  int row, cell;
  uint32_t ours;
};
const Difference kDifferences[] = {{1, 33, 0xFF5E},  {90, 3, 0x2757}, {90, 32, 0x2B55},
                                   {91, 2, 0x2B56},  {91, 3, 0x2B57}, {91, 4, 0x2B58},
                                   {91, 5, 0x2B59}};

const Difference* Listed(int row, int cell) {
  for (const Difference& d : kDifferences)
    if (d.row == row && d.cell == cell) return &d;
  return nullptr;
}

std::string Cell(int row, int cell) { return std::to_string(row) + "-" + std::to_string(cell); }

TEST(BroadcastText, AdditionRowsAgainstLibaribb24) {
  REQUIRE_LIBARIBB24();
  Libaribb24 reference;
  int mapped = 0;
  for (int row : {85, 86, 90, 91, 92, 93, 94}) {
    for (int cell = 1; cell <= 94; cell++) {
      SCOPED_TRACE(Cell(row, cell));
      const uint32_t ours = Ours(row, cell);
      if (const Difference* d = Listed(row, cell)) {
        ASSERT_EQ(ours, d->ours);
        ASSERT_NE(reference.Cell(row, cell), d->ours);
      } else {
        ASSERT_EQ(ours, reference.Cell(row, cell));
      }
      ASSERT_FALSE(ours >= 0xE000 && ours <= 0xF8FF);  // no private-use character
      mapped += ours != 0;
    }
  }
  EXPECT_EQ(mapped, 137 + 356);  // the additional kanji and the symbols with a Unicode character
  for (int row : {87, 88, 89})
    for (int cell = 1; cell <= 94; cell++) EXPECT_EQ(Ours(row, cell), 0u) << Cell(row, cell);
}

// Every two-byte cell of the kanji and additional-symbol sets that the fixtures' caption statements
// and table strings use converts as libaribb24 decodes it.
TEST(BroadcastText, FixtureTextsAgainstLibaribb24) {
  REQUIRE_LIBARIBB24();
  TV_REQUIRE_FIXTURE(fixtures, "johnoneil-arib/aibou.es");
  const std::string root = fixtures.substr(0, fixtures.rfind("/johnoneil-arib/"));
  std::map<std::pair<int, int>, int> uses;
  size_t texts = 0;
  for (const Bytes& text : aribsamples::FixtureTexts(root)) {
    texts++;
    for (const aribsamples::Character& c : aribsamples::Walk(text)) {
      const bool kanji_set = c.set == aribsamples::kKanji || c.set == aribsamples::kJisPlane1 ||
                             c.set == aribsamples::kSymbols;
      if (kanji_set && c.b1 >= 0x21 && c.b1 <= 0x7E && c.b2 >= 0x21 && c.b2 <= 0x7E) uses[{c.b1 - 0x20, c.b2 - 0x20}]++;
    }
  }
  ASSERT_GT(texts, 10000u);
  Libaribb24 reference;
  int symbols = 0;
  for (const auto& u : uses) {
    const int row = u.first.first, cell = u.first.second;
    SCOPED_TRACE(Cell(row, cell) + " used " + std::to_string(u.second) + " times");
    const uint32_t ours = Ours(row, cell);
    if (const Difference* d = Listed(row, cell)) {
      EXPECT_EQ(ours, d->ours);
      EXPECT_NE(reference.Cell(row, cell), d->ours);
      continue;
    }
    EXPECT_EQ(ours, reference.Cell(row, cell));
    if (row >= 85) symbols++;
  }
  // The cells of the addition rows that real titles use, drawn as boxes before they were mapped:
  // [字] (90-54), [デ] (90-58), [解] (90-61), [二] (90-59), the quaver pair (93-90), the telephone.
  EXPECT_GT(symbols, 10);
  for (const auto& want : {std::make_pair(90, 54), std::make_pair(90, 58), std::make_pair(93, 90)})
    EXPECT_TRUE(uses.count(want)) << Cell(want.first, want.second);
  EXPECT_EQ(Ours(90, 54), 0x1F211u);
  EXPECT_EQ(Ours(90, 58), 0x1F214u);
  EXPECT_EQ(Ours(93, 90), 0x266Cu);
}

// The listed symbol cells where the set parts from libaribb24: Unicode encoded the broadcast symbols
// in version 5.2, and ours are 5.2 characters where libaribb24's were added later (6.0).
TEST(BroadcastText, ListedSymbolDifferencesAreUnicode52Characters) {
  REQUIRE_LIBARIBB24();
  FILE* f = std::fopen("/usr/share/unicode/DerivedAge.txt", "r");
  if (!f) GTEST_SKIP() << "Unicode data not installed (scripts/setup installs unicode-data)";
  std::map<uint32_t, std::pair<uint32_t, double>> ages;  // first code point -> (last, version)
  char line[256];
  while (std::fgets(line, sizeof line, f)) {
    unsigned first = 0, last = 0;
    double version = 0;
    if (std::sscanf(line, "%X..%X ; %lf", &first, &last, &version) == 3 ||
        (std::sscanf(line, "%X ; %lf", &first, &version) == 2 && (last = first, true)))
      ages[first] = {last, version};
  }
  std::fclose(f);
  auto age = [&](uint32_t code) {
    auto it = ages.upper_bound(code);
    if (it == ages.begin()) return 0.0;
    --it;
    return code <= it->second.first ? it->second.second : 0.0;
  };
  Libaribb24 reference;
  int symbols = 0;
  for (const Difference& d : kDifferences) {
    if (d.row < 90) continue;
    SCOPED_TRACE(Cell(d.row, d.cell));
    EXPECT_EQ(Ours(d.row, d.cell), d.ours);
    EXPECT_DOUBLE_EQ(age(d.ours), 5.2);
    EXPECT_GT(age(reference.Cell(d.row, d.cell)), 5.2);
    symbols++;
  }
  EXPECT_EQ(symbols, 6);
}

// The six ideographs that Unicode encoded for the broadcast additional kanji carry their cell in
// Unihan's J source ("JARIB-" and the cell's two bytes in hexadecimal).
TEST(BroadcastText, AdditionalKanjiAgainstUnihan) {
  const char* kUnihan = "/usr/share/unicode/Unihan_IRGSources.txt.bz2";
  FILE* probe = std::fopen(kUnihan, "rb");
  if (!probe) GTEST_SKIP() << "Unicode data not installed (scripts/setup installs unicode-data)";
  std::fclose(probe);
  FILE* p = popen((std::string("bzcat ") + kUnihan).c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[512];
  int found = 0;
  while (std::fgets(line, sizeof line, p)) {
    unsigned code = 0, cell = 0;
    if (std::sscanf(line, "U+%X\tkIRG_JSource\tJARIB-%4X", &code, &cell) != 2) continue;
    found++;
    EXPECT_EQ(Ours(int(cell >> 8) - 0x20, int(cell & 0xFF) - 0x20), code) << std::hex << cell;
  }
  pclose(p);
  EXPECT_EQ(found, 6);
}

// Characters beyond U+FFFF leave Convert2Unicode as surrogate pairs within its one unit a byte, and
// the map marks exactly the listed cells with their high surrogate.
TEST(BroadcastText, SupplementaryCellsAreSurrogatePairs) {
  const uint8_t title[] = {0xA5, 0xCB, 0xFA, 0xD6, 0xFA, 0xDA};  // ニ [字] [デ]
  unsigned short out[6] = {};
  ASSERT_EQ(Convert2Unicode(title, 5, out, sizeof title), 5);
  EXPECT_EQ(out[0], 0x30CB);
  EXPECT_EQ(out[1], 0xD83C);
  EXPECT_EQ(out[2], 0xDE11);
  EXPECT_EQ(out[3], 0xD83C);
  EXPECT_EQ(out[4], 0xDE14);
  const uint8_t cut[] = {0xFA};  // a lead without its trail stays one unit
  EXPECT_EQ(Convert2Unicode(cut, 5, out, 1), 1);
  EXPECT_EQ(out[0], 0xFA);

  int marked = 0;
  for (int i = 0; i < jis0208tounicode_map_size; i++) marked += jis0208tounicode_map[i] >= 0xD800 && jis0208tounicode_map[i] <= 0xDBFF;
  EXPECT_EQ(marked, jis0208tounicode_supplement_size);
  for (int i = 0; i < jis0208tounicode_supplement_size; i++) {
    const OzmoSupplementaryCell& c = jis0208tounicode_supplement[i];
    SCOPED_TRACE(c.index);
    if (i) {
      EXPECT_LT(jis0208tounicode_supplement[i - 1].index, c.index);
    }
    EXPECT_GT(c.code, 0xFFFFu);
    EXPECT_EQ(jis0208tounicode_map[c.index], 0xD800 + ((c.code - 0x10000) >> 10));
  }
}

// A programme title with the broadcast symbols, drawn with the board's font through the text
// output (encoding 5). The font has glyphs for ♬, ‼, ⁉ and ☎; the enclosed ideographs ([字], [デ])
// and ➡ come from the fallback faces behind it, as the golden picture shows.
class BroadcastSymbols : public ozmotest::TextEngine {};

TEST_F(BroadcastSymbols, TitleLineMatchesGolden) {
  if (!ozmotest::HaveIpaGothic()) GTEST_SKIP() << "font not installed: " << ozmotest::IpaGothic();
  __dev_info* plane = ShownPlane(200, 20);
  ASSERT_EQ(Corv_Ozmo_DrawRect(plane, 0, 0, 199, 19, 0xFF102040), 1);
  const int ctx = FontContext(16, 0, 0xFFFFFFFF);
  // ＮＨＫニュース [字][デ] ♬‼⁉☎➡
  const uint8_t title[] = {0xA3, 0xCE, 0xA3, 0xC8, 0xA3, 0xCB, 0xA5, 0xCB, 0xA5, 0xE5, 0xA1, 0xBC, 0xA5, 0xB9,
                           0xFA, 0xD6, 0xFA, 0xDA, 0xFD, 0xFA, 0xFD, 0xEE, 0xFD, 0xEF, 0xFB, 0xCB, 0xFC, 0xA1};
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, plane, 2, 2, 5, title, sizeof title), 1);
  ozmotest::ExpectScreenMatchesGolden("symbols.png", 200, 20);
  EXPECT_EQ(Corv_Ozmo_DestroyHW(plane), 1);
}

}  // namespace
