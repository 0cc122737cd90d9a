// Fonts: metrics measured through FreeType against fontTools' reading of the same font files, the
// face-id cache of the graphics engine, rendered glyphs, and text conversion.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdio>
#include <map>
#include <sstream>

#include "pelo/font.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

// What fontTools reads from a font file: units per em, the bounding box, advances of some
// characters and kerning pairs (from the 'kern' table FreeType uses).
struct FontFacts {
  // upem stays 0 until a head record has been read, and ReadFacts takes that as its sign of
  // success. The other values are in font units and must be scaled by size / upem to become
  // pixels.
  int upem = 0, xMin = 0, yMin = 0, yMax = 0;
  // Every character asked for gets an entry here, because the reader looks each one up without a
  // fallback.
  std::map<unsigned, int> advance;
  // Only pairs with a kerning value other than zero are printed by the reader, so a missing pair
  // means 0.
  std::map<std::pair<unsigned, unsigned>, int> kern;
};

// Prints one record per line, each starting with its kind, which ReadFacts parses back by
// whitespace. A character missing from the font's cmap raises an exception, so the script exits
// with an error and no partial facts are used.
constexpr char kReader[] = R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(sys.argv[1]); head = f['head']; cmap = f.getBestCmap()
print('head', head.unitsPerEm, head.xMin, head.yMin, head.yMax)
chars = [int(c) for c in sys.argv[2].split(',')]
for c in chars:
    print('advance', c, f['hmtx'][cmap[c]][0])
if 'kern' in f:
    table = f['kern'].kernTables[0].kernTable
    for l in chars:
        for r in chars:
            v = table.get((cmap[l], cmap[r]))
            if v: print('kern', l, r, v)
)";

// Runs the reader with the system's Python (where fontTools is installed); false when it cannot.
bool ReadFacts(const char* font, const std::vector<unsigned>& chars, FontFacts* out) {
  const std::string script = tvtest::Root() + "/font_facts.py";
  tvtest::WriteFile(script, kReader);
  std::string list;
  for (unsigned c : chars) list += (list.empty() ? "" : ",") + std::to_string(c);
  // Each interpreter is tried in turn. One that cannot be started, or that exits with an error
  // because fontTools is not installed for it, leaves the next to be tried.
  for (const char* python : {"/usr/bin/python3", "python3"}) {
    const std::string command = std::string(python) + " " + script + " " + font + " " + list + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) continue;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
    // The status is known only after the child has ended, so the output is first read to its end
    // and parsed only when the run succeeded.
    if (pclose(pipe) != 0) continue;
    std::istringstream lines(text);
    std::string kind;
    while (lines >> kind) {
      if (kind == "head") {
        lines >> out->upem >> out->xMin >> out->yMin >> out->yMax;
      } else if (kind == "advance") {
        unsigned c;
        // C++17 evaluates the left side of >> before the right one, so c already holds the
        // character when it indexes the map. The kern branch below relies on the same order.
        lines >> c >> out->advance[c];
      } else if (kind == "kern") {
        unsigned l, r;
        lines >> l >> r >> out->kern[{l, r}];
      }
    }
    return out->upem > 0;
  }
  return false;
}

// The characters must exist in the font and fit in 16 bits, since the test casts them to unsigned
// short.
struct FontCase {
  const char* name;
  const char* path;
  std::vector<unsigned> chars;
};

class FontMeasures : public Screen, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontMeasures, AgreeWithTheFontFile) {
  const FontCase& c = GetParam();
  REQUIRE_FONT(c.path);
  FontFacts facts;
  if (!ReadFacts(c.path, c.chars, &facts)) GTEST_SKIP() << "fontTools not installed (python3-fonttools)";
  PELOObjPtr<IFont> font(new Font(c.path));
  // IsAvailable is called on the concrete class, so the held pointer is first turned into its
  // interface and then cast down to Font.
  ASSERT_TRUE(static_cast<Font*>(static_cast<IFont*>(font))->IsAvailable());
  const int64_t U = facts.upem;
  for (unsigned short size : {10, 16, 24, 31, 48}) {
    SCOPED_TRACE(size);
    // Adding U - 1 before dividing rounds up, so a glyph's topmost row is not cut off. With U =
    // 1000, yMax = 905 and size 10, 9050 / 1000 gives 10. The bottom offset negates yMin to get a
    // positive distance below the baseline.
    EXPECT_EQ(font->GetFTYOffsetTop(size), (facts.yMax * size + U - 1) / U);
    EXPECT_EQ(font->GetFTYOffsetBottom(size), (-facts.yMin * size + U - 1) / U);
    for (auto scale : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {3, 2}, {2, 3}, {5, 4}}) {
      // How far glyphs reach left of the pen, in font units times size. Size and scale are divided
      // out together in a single rounding up: with U = 1000, xMin = -100, size 24 and scale 3/2,
      // the overhang is 2400 and (7200 + 1999) / 2000 gives 4.
      const uint32_t overhang = uint32_t(int64_t(size) * -facts.xMin);
      EXPECT_EQ(font->GetFTXOffsetLeft(size, scale.first, scale.second),
                (overhang * scale.first + uint32_t(U) * scale.second - 1) / (uint32_t(U) * scale.second));
    }
    for (unsigned ch : c.chars) {
      // The unscaled metric is the advance times the size, not yet divided by units per em, so no
      // fraction is lost until one of the two conversions to pixels below.
      const int units = size * facts.advance[ch];
      EXPECT_EQ(font->GetFTNoScaleCharMetricsX(static_cast<unsigned short>(ch), size, 0), units) << ch;
      // Pixels for measuring round up twice; for placing they are cut twice.
      const int ceilPixels = int((units + U - 1) / U);
      // With U = 1000 and 12345 units at scale 3/2, measuring gives 13 whole pixels and then (39 +
      // 1) / 2 = 20. Placing gives 18517 scaled units and then 18 pixels.
      EXPECT_EQ(font->NoScaleFontUnitsToPixelsInCalculate(units, 3, 2), (ceilPixels * 3 + 1) / 2) << ch;
      EXPECT_EQ(font->NoScaleFontUnitsToPixelsInDrawText(units, 3, 2), int(units * 3 / 2 / U)) << ch;
      for (unsigned other : c.chars) {
        // Kerning is expected in the same unscaled form as the advances, the table's value times
        // the size, with 0 for a pair the reader did not print.
        auto k = facts.kern.find({ch, other});
        const int want = k == facts.kern.end() ? 0 : k->second * size;
        EXPECT_EQ(font->GetFTKerning(static_cast<unsigned short>(ch), static_cast<unsigned short>(other), size, 0), want)
            << ch << "," << other;
      }
    }
  }
  // No zero denominator or units per em is divided by.
  EXPECT_EQ(font->GetFTXOffsetLeft(24, 1, 0), 0u);
  EXPECT_EQ(font->NoScaleFontUnitsToPixelsInCalculate(5000, 1, 0), 0);
  EXPECT_EQ(font->NoScaleFontUnitsToPixelsInDrawText(5000, 1, 0), 0);
}

// The lambda turns each case's name into the test's suffix, so names must be unique and made of
// characters GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(Fonts, FontMeasures,
                         ::testing::Values(FontCase{"IpaGothic", IpaGothic(), {'A', 'g', 'W', 'j', 0x3042, 0x6F22}},
                                           FontCase{"DejaVuSans", DejaVuSans(), {'A', 'V', 'T', 'o', 'g', 'W', 'y'}}),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return info.param.name; });

TEST_F(Screen, LineHeightsAreTheFontsConstantMetrics) {
  REQUIRE_FONT(IpaGothic());
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  // Pairs of size and expected line height. The height is not simply proportional to the size: 10
  // gives 13 while 24 gives 28, and size 0 gives 0. Both calls must agree although their second
  // arguments differ.
  for (auto c : std::vector<std::pair<unsigned short, unsigned short>>{{24, 28}, {10, 13}, {0, 0}, {1, 2}, {256, 293}}) {
    FontMetrics m{};
    EXPECT_EQ(font->GetFontMetrics(c.first, 0, &m)->height, c.second) << c.first;
    EXPECT_EQ(font->GetFTFontMetrics(c.first, 7, &m)->height, c.second) << c.first;
    EXPECT_EQ(m.values[2], 271);
  }
}

// FreeType's own rendering of a character at a size and horizontal resolution.
struct Reference {
  explicit Reference(const char* path) {
    FT_Init_FreeType(&library);
    FT_New_Face(library, path, 0, &face);
  }
  ~Reference() {
    // The face goes first: FT_Done_FreeType also destroys the faces still open in the library, so
    // the opposite order would release this one twice.
    FT_Done_Face(face);
    FT_Done_FreeType(library);
  }
  // The returned slot belongs to the face and is overwritten by the next Render, so a caller must
  // finish its comparison before rendering another character.
  FT_GlyphSlot Render(unsigned ch, int size, unsigned horizontalDpi) {
    // The size is given in 64ths of a point, and at 72 dpi a point is one pixel. A width of 0
    // means the same as the height, so only the horizontal resolution stretches the glyph.
    FT_Set_Char_Size(face, 0, size * 64, horizontalDpi, 72);
    FT_Load_Char(face, ch, FT_LOAD_DEFAULT);
    FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
    return face->glyph;
  }
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TEST_F(Screen, GlyphsRenderAtTheRequestedHorizontalScale) {
  REQUIRE_FONT(IpaGothic());
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  Reference reference(IpaGothic());
  for (auto scale : std::vector<std::pair<unsigned, unsigned>>{{1, 1}, {3, 2}, {1, 2}}) {
    for (unsigned ch : {unsigned('A'), 0x3042u}) {
      CharMetrics m;
      font->GetFTCharMetrics(static_cast<unsigned short>(ch), 24, 0, &m, scale.first, scale.second);
      // The scale becomes a resolution: 3/2 gives 108 dpi and 1/2 gives 36. Multiplying before
      // dividing keeps these exact in integers.
      const FT_GlyphSlot g = reference.Render(ch, 24, 72 * scale.first / scale.second);
      // Mode 2 is FreeType's 8-bit gray. The bitmap comparison below depends on it, as it reads
      // width * rows bytes, one for each pixel with no padding between rows.
      EXPECT_EQ(m.pixelMode, 2);
      EXPECT_EQ(m.width, g->bitmap.width);
      EXPECT_EQ(m.rows, g->bitmap.rows);
      EXPECT_EQ(m.left, g->bitmap_left);
      EXPECT_EQ(m.top, g->bitmap_top);
      // Fatal, because the next check reads through this pointer.
      ASSERT_NE(m.bitmap, nullptr);
      EXPECT_EQ(std::vector<unsigned char>(m.bitmap, m.bitmap + m.width * m.rows),
                std::vector<unsigned char>(g->bitmap.buffer, g->bitmap.buffer + m.width * m.rows));
    }
  }
  // A zero denominator renders nothing.
  CharMetrics none;
  font->GetFTCharMetrics('A', 24, 0, &none, 1, 0);
  EXPECT_EQ(none.width, 0u);
  EXPECT_EQ(none.bitmap, nullptr);
}

TEST_F(Screen, FaceIdsAreCachedForTwentySizesAndTheTwentyFirstFails) {
  REQUIRE_FONT(IpaGothic());
  // The raw pointer reaches the methods of the concrete class, while held keeps the font alive
  // through the test.
  Font* font = new Font(IpaGothic());
  PELOObjPtr<IFont> held(font);
  std::vector<int> ids;
  // Sizes 10 to 29 fill all twenty places, and the id for a size sits at ids[size - 10].
  for (unsigned short size = 10; size < 30; size++) {
    ids.push_back(font->GetFontID(0, size, 0, 0x10000));
    ASSERT_NE(ids.back(), -1) << size;
  }
  // Another attribute word finds the same entry.
  EXPECT_EQ(font->GetFontID(0, 12, 0, 0x40000000), ids[2]);
  // Emptied so that the message searched for below can only come from the request that fails.
  debug_.Clear();
  EXPECT_EQ(font->GetFontID(0, 40, 0, 0x10000), -1);
  EXPECT_NE(debug_.Text().find("graphic engine returned error code 40 when getting font"), std::string::npos)
      << debug_.Text();
  // A style is part of the key.
  EXPECT_EQ(font->GetFontID(0, 10, 1, 0x10000), -1);
  // The refused requests must neither push out nor renumber an entry: all twenty sizes still give
  // their first ids, and the count stays at 20.
  for (unsigned short size = 10; size < 30; size++) EXPECT_EQ(font->GetFontID(0, size, 0, 0), ids[size - 10]);
  EXPECT_EQ(font->GetFaceIdCount(), 20);
  // Measuring through the engine still works at a cached size, not at a new one.
  CharMetrics m;
  EXPECT_GT(font->GetCharMetrics('W', 20, 0, &m), 0);
  EXPECT_EQ(m.width, unsigned(font->GetCharMetrics('W', 20, 0, &m)));
  EXPECT_EQ(font->GetCharMetrics('W', 41, 0, &m), -1);
}

// A font remembers the advances it measured: measured again and again, interleaved over sizes,
// styles and characters that share a place in that memory, each is what a fresh font measures.
TEST_F(Screen, RemeasuredAdvancesEqualFreshOnes) {
  REQUIRE_FONT(IpaGothic());
  // 0x0041, 0x0141 and 0x0241 share their low byte, as do the sizes 12 and 268, so a memory that
  // told entries apart by the low byte alone would return another entry's advance.
  const unsigned short characters[] = {'W', 'i', 0x0141, 0x0041, 0x0241, 0x3042, ' '};
  const unsigned short sizes[] = {12, 24, 13, 12 + 256};
  const FontStyle styles[] = {0, 1};
  // Makes a new font for every call, so its answer cannot come from an earlier measurement.
  auto fresh = [&](unsigned short c, unsigned short size, FontStyle style) {
    PELOObjPtr<IFont> font(new Font(IpaGothic()));
    CharMetrics m;
    return font->GetCharMetrics(c, size, style, &m);
  };
  PELOObjPtr<IFont> font(new Font(IpaGothic()));
  // The first round meets each combination for the first time; the later ones ask again after all
  // the others have been measured. Four sizes in two styles make eight face ids, within the limit
  // of twenty.
  for (int round = 0; round < 3; round++)
    for (unsigned short size : sizes)
      for (FontStyle style : styles)
        for (unsigned short c : characters) {
          CharMetrics m;
          const int width = font->GetCharMetrics(c, size, style, &m);
          EXPECT_EQ(width, fresh(c, size, style)) << std::hex << c << std::dec << " size " << size << " style " << style;
          EXPECT_EQ(m.width, unsigned(width));
        }
  // A full-width character is wider than a Latin one, and advances grow with the size.
  CharMetrics m;
  EXPECT_GT(font->GetCharMetrics(0x3042, 24, 0, &m), font->GetCharMetrics('W', 24, 0, &m));
  EXPECT_GT(font->GetCharMetrics('W', 24, 0, &m), font->GetCharMetrics('W', 12, 0, &m));
}

TEST_F(Screen, FontsThatCannotBeOpenedAreNotAvailable) {
  // The three paths fail in different ways: a file that is not a font, a file that does not exist,
  // and a name that alone is longer than the path limit.
  const std::string text = WriteFile("notes.ttf", pelotest::Text("not a font"));
  const std::string longName = folder_ + "/" + std::string(200, 'f') + ".ttf";
  for (const std::string& path : {text, folder_ + "/missing.ttf", longName}) {
    debug_.Clear();
    Font font(path.c_str());
    EXPECT_FALSE(font.IsAvailable()) << path;
    EXPECT_NE(debug_.Text().find("Pelo++ ERROR: "), std::string::npos) << path;
    // Nothing to measure: neutral answers.
    EXPECT_EQ(font.GetFTYOffsetTop(24), 0);
    CharMetrics m;
    EXPECT_EQ(font.GetFTCharMetrics('A', 24, 0, &m, 1, 1)->width, 0u);
  }
  // A path longer than the font's field is refused, not cut.
  debug_.Clear();
  // The loop above accepts any error text. Here the refusal itself is checked, along with the path
  // being left empty instead of holding a shortened name that could open another file.
  Font refused(longName.c_str());
  EXPECT_STREQ(refused.GetPath(), "");
  EXPECT_NE(debug_.Text().find("path longer than 199 characters refused"), std::string::npos) << debug_.Text();
}

TEST(Convert, ConversionKeepsToItsCapacity) {
  const unsigned char abc[] = {0x61, 0x62, 0x63};
  // The 0xEEEE filler shows which units a call wrote: anything past the returned count must still
  // hold it.
  unsigned short out[4] = {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE};
  EXPECT_EQ(peloConvertToUnicode(abc, 3, TextEncodingByte, out, 4), 3);
  EXPECT_EQ(std::vector<unsigned short>(out, out + 4), (std::vector<unsigned short>{0x61, 0x62, 0x63, 0xEEEE}));
  out[0] = out[1] = out[2] = 0xEEEE;
  // The result counts the characters written, not those the input holds, so a capacity of 2 gives
  // 2 for three bytes.
  EXPECT_EQ(peloConvertToUnicode(abc, 3, TextEncodingByte, out, 2), 2);
  EXPECT_EQ(std::vector<unsigned short>(out, out + 3), (std::vector<unsigned short>{0x61, 0x62, 0xEEEE}));
  EXPECT_EQ(peloConvertToUnicode(abc, 3, TextEncodingByte, out, 0), 0);
  // These two encodings convert nothing and return 0, even though there is room.
  EXPECT_EQ(peloConvertToUnicode(abc, 3, static_cast<TextEncoding>(18), out, 4), 0);
  EXPECT_EQ(peloConvertToUnicode(abc, 3, static_cast<TextEncoding>(26), out, 4), 0);
  // Encoding 1: the engine's 16-bit characters, in the CPU's order, are copied as they are.
  const unsigned short units[] = {0x3042, 0x0041};
  // The input length is in bytes but the capacity and the result are in characters: 4 bytes hold
  // two characters, and a capacity of 1 lets only the first through.
  EXPECT_EQ(peloConvertToUnicode(units, 4, TextEncodingUnicode, out, 1), 1);
  EXPECT_EQ(out[0], 0x3042);
  // Refilled so that the second character is known to come from the next call. out[2] still holds
  // its filler from before.
  out[1] = 0xEEEE;
  EXPECT_EQ(peloConvertToUnicode(units, 4, TextEncodingUnicode, out, 4), 2);
  EXPECT_EQ(std::vector<unsigned short>(out, out + 3), (std::vector<unsigned short>{0x3042, 0x0041, 0xEEEE}));
}

}  // namespace
}  // namespace screentest
