// The font driver and the engine's fonts: paths, face ids, scaler sizes, metrics and glyphs checked
// against FreeType's own answers, vertical forms, synthetic styles, tbf bitmap fonts.
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../src/text_internal.h"
#include "MessageCapture.h"
#include "tbf/writer.h"
#include "text_fixture.h"
#include "tvtest/tvtest.h"

namespace ozmotest {
namespace {

using ozmo::FT2DriverRec;
using ozmo::FT2GlyphInfo;

FT2DriverRec* Font(int id) { return ozmo::FontFromId(id); }

// A font record at a height and attribute word, as a text operation would make it.
FT2DriverRec* Sized(int id, int height, unsigned attr) {
  FT2DriverRec* rec = Font(id);
  if (!rec) return nullptr;
  ozmo::FT2Driver.SetFontAttr(attr, rec);
  ozmo::FT2Driver.SetFontSize(height, height, rec);
  return rec;
}

bool StreamBit(const FT2GlyphInfo& g, int x, int y) {
  const size_t row = (size_t(g.width) + 7) / 8;
  return (ozmo::StreamByte(g.buffer, size_t(y) * row + size_t(x) / 8) >> (7 - x % 8)) & 1;
}

TEST_F(TextEngine, MetricsAndGlyphsAgreeWithFreeType) {
  REQUIRE_IPA_GOTHIC();
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  for (int height : {12, 16, 24, 37}) {
    SCOPED_TRACE(height);
    Reference ref(IpaGothic(), height);
    const FT_Face face = ref.face();
    const FT_Size_Metrics m = face->size->metrics;
    const int id = Corv_Ozmo_CreateFontID(IpaGothic(), height, 0);
    ASSERT_GT(id, 0);
    int left = 0, max_advance = 0, ascender = 0;
    ASSERT_EQ(Corv_Ozmo_GetFontMetricsByFaceID(ctx, id, height, 0, &left, &max_advance, &ascender), 1);
    EXPECT_EQ(ascender, m.ascender >> 6);
    EXPECT_EQ(max_advance, m.max_advance >> 6);
    EXPECT_EQ(left, (m.ascender * face->bbox.xMin / face->ascender + 32) >> 6);
    int h = 0, a = 0, d = 0;
    ASSERT_EQ(Corv_Ozmo_GetFontHeight_Slight(&h, &a, &d), 0);
    EXPECT_EQ(a, m.ascender >> 6);
    EXPECT_EQ(d, m.descender >> 6);
    EXPECT_EQ(h, (m.ascender >> 6) - (m.descender >> 6));
    ASSERT_EQ(Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, id, height, 0), 1);
    EXPECT_EQ(Corv_Ozmo_GetFontHeight_Ext(ctx), h);

    for (bool grey : {false, true}) {
      FT2DriverRec* rec = Sized(id, height, grey ? OZMO_ATTR_ANTIALIAS : 0);
      ASSERT_NE(rec, nullptr);
      for (FT_ULong code : {FT_ULong('A'), FT_ULong('g'), FT_ULong(0x3042), FT_ULong(0x6F22), FT_ULong(' ')}) {
        SCOPED_TRACE(testing::Message() << std::hex << code << (grey ? " grey" : " mono"));
        FT2GlyphInfo g;
        int advance = 0;
        ASSERT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, uint32_t(code), &g, &advance), 0);
        const FT_GlyphSlot want = ref.Load(code, grey);
        EXPECT_EQ(g.left, want->bitmap_left);
        EXPECT_EQ(g.top, want->bitmap_top);
        EXPECT_EQ(g.width, int(want->bitmap.width));
        EXPECT_EQ(g.height, int(want->bitmap.rows));
        EXPECT_EQ(g.xadvance, (want->advance.x + 32) >> 6);
        EXPECT_EQ(advance, g.xadvance);
        for (int y = 0; y < g.height; y++) {
          const uint8_t* row = want->bitmap.buffer + y * want->bitmap.pitch;
          for (int x = 0; x < g.width; x++) {
            if (grey) {
              ASSERT_EQ(ozmo::StreamByte(g.buffer, size_t(y) * g.width + x), row[x]) << x << "," << y;
            } else {
              ASSERT_EQ(StreamBit(g, x, y), ((row[x / 8] >> (7 - x % 8)) & 1) != 0) << x << "," << y;
            }
          }
        }
      }
    }
  }
}

TEST_F(TextEngine, FontNamesBecomePaths) {
  REQUIRE_IPA_GOTHIC();
  const std::string dir = tvtest::Root() + "/fonts";
  static const char* const kNames[] = {"/ipag.ttf", "/Gothic.TBF", "/sans.otf.ttf", "/plain.ttf"};
  // The folder goes with the test, and the engine's font folder is the default again.
  struct Restore {
    const std::string& dir;
    ~Restore() {
      Corv_Ozmo_SetFontDir("./fonts");
      for (const char* name : kNames) unlink((dir + name).c_str());
      rmdir(dir.c_str());
    }
  } restore{dir};
  ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
  for (const char* name : kNames) ASSERT_EQ(symlink(IpaGothic(), (dir + name).c_str()), 0);
  Corv_Ozmo_SetFontDir(dir.c_str());
  struct Case {
    std::string name, path;
  };
  const Case cases[] = {
      {"ipag", dir + "/ipag.ttf"},                // no extension: ".ttf" appended
      {"ipag.TTF", dir + "/ipag.ttf"},            // the same file, found without regard to case
      {dir + "/Gothic.TBF", dir + "/Gothic.TBF"},  // a name with "/" stands as it is
      {"sans.otf", dir + "/sans.otf.ttf"},        // another extension gets ".ttf" behind it
      {"plain", dir + "/plain.ttf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Corv_Ozmo_CreateFont(c.name.c_str(), 16, 0), 1);
    char path[128] = {};
    ASSERT_EQ(Ozmo_GetFontFileName(path), 1);
    EXPECT_EQ(strcasecmp(path, c.path.c_str()), 0) << path;
  }
  EXPECT_EQ(Corv_Ozmo_CreateFontID("ipag", 16, 0), Corv_Ozmo_CreateFontID("IPAG.ttf", 24, 0));
  EXPECT_EQ(Corv_Ozmo_CreateFontID("missing", 16, 0), -1);
  EXPECT_EQ(Corv_Ozmo_CreateFontID(nullptr, 16, 0), -1);
  EXPECT_EQ(Corv_Ozmo_CreateFontID(std::string(130, 'x').c_str(), 16, 0), -1);  // no room for the path
}

// A name asked again finds what a fresh look-up would: the file of the font folder set since, and a
// new record once the fonts were ended.
TEST_F(TextEngine, ANameAskedAgainFollowsTheFolderAndTheDriversEnd) {
  REQUIRE_IPA_GOTHIC();
  const std::string one = tvtest::Root() + "/fonts-one", two = tvtest::Root() + "/fonts-two";
  struct Restore {
    const std::string &one, &two;
    ~Restore() {
      Corv_Ozmo_SetFontDir("./fonts");
      for (const std::string* dir : {&one, &two}) {
        unlink((*dir + "/ipag.ttf").c_str());
        rmdir(dir->c_str());
      }
    }
  } restore{one, two};
  for (const std::string* dir : {&one, &two}) {
    ASSERT_EQ(mkdir(dir->c_str(), 0755), 0);
    ASSERT_EQ(symlink(IpaGothic(), (*dir + "/ipag.ttf").c_str()), 0);
  }
  auto path_of = [](const char* name) {
    char path[128] = {};
    if (Corv_Ozmo_CreateFont(name, 16, 0) != 1 || Ozmo_GetFontFileName(path) != 1) return std::string("(none)");
    return std::string(path);
  };
  Corv_Ozmo_SetFontDir(one.c_str());
  EXPECT_EQ(path_of("ipag"), one + "/ipag.ttf");
  EXPECT_EQ(path_of("ipag"), one + "/ipag.ttf");
  Corv_Ozmo_SetFontDir(two.c_str());
  EXPECT_EQ(path_of("ipag"), two + "/ipag.ttf");
  const int id = Corv_Ozmo_CreateFontID("ipag", 16, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(Corv_Ozmo_CreateFontID("ipag", 24, 0), id);
  ASSERT_EQ(Corv_Ozmo_DestroyFont(), 1);
  const int again = Corv_Ozmo_CreateFontID("ipag", 16, 0);
  EXPECT_GT(again, id);  // ids of ended fonts are not given again
  EXPECT_EQ(path_of("ipag"), two + "/ipag.ttf");
}

TEST_F(TextEngine, DefaultFontDirectory) {
  REQUIRE_IPA_GOTHIC();
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  ASSERT_EQ(chdir(tvtest::Root().c_str()), 0);
  ASSERT_EQ(mkdir("fonts", 0755), 0);
  ASSERT_EQ(symlink(IpaGothic(), "fonts/ipag.ttf"), 0);
  EXPECT_EQ(Corv_Ozmo_CreateFont("ipag", 16, 0), 1);
  char path[128] = {};
  EXPECT_EQ(Ozmo_GetFontFileName(path), 1);
  EXPECT_STREQ(path, "./fonts/ipag.ttf");
  EXPECT_EQ(unlink("fonts/ipag.ttf"), 0);
  EXPECT_EQ(rmdir("fonts"), 0);
  ASSERT_EQ(chdir(here), 0);
}

// One id per font file: a second creation at another height or attribute word finds the first
// record unchanged; each drawing applies its own context's height.
TEST_F(TextEngine, OneIdPerFontFile) {
  REQUIRE_IPA_GOTHIC();
  const int a = Corv_Ozmo_CreateFontID(IpaGothic(), 16, 0);
  const int ascend16 = Font(a)->ascend;
  const int b = Corv_Ozmo_CreateFontID(IpaGothic(), 24, OZMO_ATTR_ANTIALIAS);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Font(a)->ascend, ascend16);
  EXPECT_EQ(Font(a)->attributes, 0u);

  __dev_info* d = Surface(80, 40, 32);
  Fill(d, 0);
  const int small = FontContext(16), big = FontContext(24);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(small, d, 0, 0, 0, "H", 1), 1);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(big, d, 40, 0, 0, "H", 1), 1);
  auto ink_rows = [&](int x0, int x1) {
    int rows = 0;
    for (int y = 0; y < 40; y++) {
      bool ink = false;
      for (int x = x0; x < x1; x++) ink |= Px(d, x, y) != 0;
      rows += ink;
    }
    return rows;
  };
  Reference r16(IpaGothic(), 16), r24(IpaGothic(), 24);
  EXPECT_EQ(ink_rows(0, 40), int(r16.Load('H')->bitmap.rows));
  EXPECT_EQ(ink_rows(40, 80), int(r24.Load('H')->bitmap.rows));
}

TEST_F(TextEngine, HeightLimits) {
  REQUIRE_IPA_GOTHIC();
  utiltest::MessageCapture log;
  FT2DriverRec* rec = nullptr;
  ASSERT_EQ(ozmo::FT2Driver.createfont(IpaGothic(), 101, 0, nullptr, &rec), 3);
  EXPECT_TRUE(log.Contains("the font height (101) is too big, can't get from freetype2"));
  EXPECT_EQ(ozmo::FT2Driver.createfont(IpaGothic(), 0, 0, nullptr, &rec), 3);
  ASSERT_EQ(ozmo::FT2Driver.createfont(IpaGothic(), 100, 0, nullptr, &rec), 0);
  EXPECT_EQ(ozmo::FT2Driver.SetFontSize(101, 101, rec), 1);
  EXPECT_EQ(ozmo::FT2Driver.SetFontSize(-4, -4, rec), 1);
  EXPECT_EQ(ozmo::FT2Driver.SetFontSize(100, 100, nullptr), 1);
  EXPECT_EQ(rec->imagedesc.height, 100);
}

TEST_F(TextEngine, ScalerSizes) {
  REQUIRE_IPA_GOTHIC();
  struct Case {
    int height;
    unsigned attr;
    bool params;
    int width_scaled;  // width-scale factor with the switch on, 0 off
    int w, h;
  };
  const Case cases[] = {
      {24, 0x20000000, true, 0, 48, 48},       // mode 4: double size
      {25, 0x18000000, true, 0, 12, 25},       // mode 3: half width
      {25, 0x08000000, true, 0, 12, 12},       // mode 1: half size
      {20, 0x10000000, true, 0, 20, 40},       // mode 2: double height
      {21, 0x28000000, true, 0, 21, 10},       // mode 5: half height
      {20, 0x30000000, true, 0, 40, 20},       // mode 6: double width
      {20, 0x38000000, true, 0, 20, 20},       // mode 7
      {20, 0, true, 0x8000, 10, 20},           // mode 0 with width scaling
      {2, OZMO_ATTR_HOLLOW, false, 0, 2, 2},   // an edged style narrows by 2 only when wider
      {3, OZMO_ATTR_HOLLOW, false, 0, 1, 3},
      {20, OZMO_ATTR_BORDERED, true, 0, 16, 20},  // the parameters' step (4)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << std::hex << c.attr);
    FT2DriverRec* rec = nullptr;
    const ozmo::FT2FontParam params = {4, uint8_t(c.width_scaled ? 1 : 0), c.width_scaled ? c.width_scaled : 0x10000, 0};
    ASSERT_EQ(ozmo::FT2Driver.DestroyFont(nullptr), 0);  // a fresh face each time
    ASSERT_EQ(ozmo::FT2Driver.createfont(IpaGothic(), c.height, c.attr, c.params ? &params : nullptr, &rec), 0);
    EXPECT_EQ(rec->imagedesc.width, c.w);
    EXPECT_EQ(rec->imagedesc.height, c.h);
    // FT2SetFontSize works the size out the same way from the record's values.
    rec->imagedesc.width = rec->imagedesc.height = 0;
    ozmo::FT2Driver.SetFontAttr(c.attr, rec);
    ASSERT_EQ(ozmo::FT2Driver.SetFontSize(c.height, c.height, rec), 0);
    EXPECT_EQ(rec->imagedesc.width, c.w);
    EXPECT_EQ(rec->imagedesc.height, c.h);
  }
}

// A face whose ascender and descender add up to its pixel size exactly gets a descender one pixel
// deeper when created with attribute bit 16.
TEST_F(TextEngine, ExtendDescender) {
  REQUIRE_IPA_GOTHIC();
  int size = 0, descender = 0;
  for (int s = 8; s <= 100 && !size; s++) {
    Reference ref(IpaGothic(), s);
    const FT_Size_Metrics& m = ref.face()->size->metrics;
    if ((m.ascender >> 6) + std::labs(m.descender >> 6) == s) size = s, descender = int(m.descender >> 6);
  }
  if (!size) GTEST_SKIP() << "no size of the font has ascender + descender == size";
  FT2DriverRec* rec = nullptr;
  ASSERT_EQ(ozmo::FT2Driver.createfont(IpaGothic(), size, OZMO_ATTR_EXTEND_DESCENDER, nullptr, &rec), 0);
  EXPECT_EQ(rec->descend, descender < 0 ? descender - 1 : descender + 1);
  int h = 0;
  ASSERT_EQ(ozmo::FT2Driver.GetFontInfo(nullptr, &h, nullptr, rec), 0);
  EXPECT_EQ(h, size + 1);
}

TEST_F(TextEngine, MissingCharacterDrawsTheMissingGlyph) {
  REQUIRE_IPA_GOTHIC();
  const int id = Corv_Ozmo_CreateFontID(IpaGothic(), 20, 0);
  FT2DriverRec* rec = Sized(id, 20, 0);
  Reference ref(IpaGothic(), 20);
  ASSERT_EQ(FT_Get_Char_Index(ref.face(), 0x0378), 0u);  // an unassigned code
  FT_Load_Glyph(ref.face(), 0, FT_LOAD_RENDER | FT_LOAD_MONOCHROME);
  FT2GlyphInfo g;
  int advance = 0;
  ASSERT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, 0x0378, &g, &advance), 0);
  EXPECT_EQ(g.width, int(ref.face()->glyph->bitmap.width));
  EXPECT_EQ(g.height, int(ref.face()->glyph->bitmap.rows));
  EXPECT_EQ(advance, (ref.face()->glyph->advance.x + 32) >> 6);
}

// Vertical writing takes the font's vertical forms (its own vertical substitutions); glyphs without
// one are drawn as they are, and the advance is the vertical one.
TEST_F(TextEngine, VerticalForms) {
  REQUIRE_IPA_GOTHIC();
  const int id = Corv_Ozmo_CreateFontID(IpaGothic(), 24, 0);
  Reference ref(IpaGothic(), 24);
  const FT_UInt comma = FT_Get_Char_Index(ref.face(), 0x3001), a = FT_Get_Char_Index(ref.face(), 'A');
  FT2DriverRec* rec = Sized(id, 24, OZMO_ATTR_VERTICAL);
  FT2GlyphInfo g;
  int advance = 0;
  ASSERT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, 0x3001, &g, &advance), 0);
  const FT_Face face = ref.face();
  const uint16_t vertical = ozmo::TranslateToVert(rec->face, face, uint16_t(comma));
  EXPECT_NE(vertical, comma);
  EXPECT_EQ(ozmo::TranslateToVert(rec->face, face, uint16_t(a)), a);
  // The glyph drawn is the vertical form's, and the advance the vertical advance.
  FT_Load_Glyph(face, vertical, FT_LOAD_RENDER | FT_LOAD_MONOCHROME | FT_LOAD_VERTICAL_LAYOUT);
  EXPECT_EQ(g.left, face->glyph->bitmap_left);
  EXPECT_EQ(g.top, face->glyph->bitmap_top);
  EXPECT_EQ(advance, (face->glyph->advance.y + 32) >> 6);
  EXPECT_GT(advance, 0);
}

// Synthetic bold and oblique are the engine's: they make glyphs of their own, cached apart from
// the plain ones.
TEST_F(TextEngine, SyntheticStyles) {
  REQUIRE_IPA_GOTHIC();
  const int id = Corv_Ozmo_CreateFontID(IpaGothic(), 24, 0);
  auto load = [&](unsigned attr, std::vector<uint32_t>* words) {
    FT2DriverRec* rec = Sized(id, 24, attr);
    FT2GlyphInfo g;
    int advance = 0;
    EXPECT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, 'l', &g, &advance), 0);
    words->assign(g.buffer, g.buffer + ozmo::StreamWords(size_t(g.height) * ((size_t(g.width) + 7) / 8)));
    return g;
  };
  std::vector<uint32_t> plain, bold, oblique, again;
  const FT2GlyphInfo p = load(0, &plain);
  EXPECT_EQ(Font(id)->imagedesc.flags & (ozmo::kLoadBold | ozmo::kLoadOblique), 0u);
  const FT2GlyphInfo b = load(OZMO_ATTR_BOLD, &bold);
  EXPECT_EQ(Font(id)->imagedesc.flags & ozmo::kLoadBold, ozmo::kLoadBold);
  const FT2GlyphInfo o = load(OZMO_ATTR_OBLIQUE, &oblique);
  const FT2GlyphInfo p2 = load(0, &again);
  EXPECT_GT(b.width, p.width);        // emboldened
  EXPECT_GT(b.xadvance, p.xadvance);
  EXPECT_GT(o.width, p.width);        // slanted: wider ink, same advance
  EXPECT_EQ(o.xadvance, p.xadvance);
  EXPECT_EQ(p2.width, p.width);
  EXPECT_EQ(again, plain);
}

// tbf bitmap fonts through the engine: the strike nearest the height, glyph 1 for a missing code.
TEST_F(TextEngine, TbfFonts) {
  tbf::Font font;
  font.codes = {'A', 'B'};
  font.defaultCode = 'A';
  for (uint16_t height : {12, 16, 24}) {
    tbf::Strike s;
    s.height = height;
    s.nominal = height;
    for (int i = 0; i < 2; i++) {
      tbf::Glyph g;
      g.width = int16_t(height / 2 + i);
      g.rows.assign(size_t(height) * ((size_t(g.width) + 7) / 8), uint8_t(i ? 0x81 : 0xFF));
      s.glyphs.push_back(g);
    }
    font.strikes.push_back(s);
  }
  const std::vector<uint8_t> bytes = tbf::Write(font);
  const std::string path = tvtest::Root() + "/Strikes.TBF";
  tvtest::WriteFile(path, bytes.data(), bytes.size());
  const int id = Corv_Ozmo_CreateFontID(path.c_str(), 16, 0);
  ASSERT_GT(id, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  for (auto [height, strike] : {std::pair{14, 12}, std::pair{20, 16}, std::pair{24, 24}, std::pair{13, 12}}) {
    SCOPED_TRACE(height);
    ASSERT_EQ(Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, id, height, 0), 1);
    EXPECT_EQ(Corv_Ozmo_GetFontHeight_Ext(ctx), strike);
    EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 0, "AB", 2), strike / 2 + strike / 2 + 1);
    // 'Z' is not in the file: glyph 1 ('A') stands for it.
    EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 0, "Z", 1), strike / 2);
  }
  // Drawn: the strike's rows, from the line top.
  __dev_info* d = Surface(32, 32, 32);
  Fill(d, 0);
  Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, id, 16, 0);
  Corv_Ozmo_SetCtx_ForeColor(ctx, 0xFFFFFFFF);
  Corv_Ozmo_SetCtx_BackColor(ctx, 0xFFFFFFFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 2, 3, 0, "Z", 1), 1);
  for (int y = 0; y < 32; y++)
    for (int x = 0; x < 32; x++)
      ASSERT_EQ(Px(d, x, y), (x >= 2 && x < 10 && y >= 3 && y < 19) ? 0xFFFFFFFFu : 0u) << x << "," << y;
}

TEST_F(TextEngine, ContextsWithoutFonts) {
  REQUIRE_IPA_GOTHIC();
  EXPECT_EQ(Corv_Ozmo_GetFontHeight_Ext(-1), -1);  // no font yet
  int h;
  EXPECT_EQ(Corv_Ozmo_GetFontHeight_Slight(&h, nullptr, nullptr), -1);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  EXPECT_EQ(Corv_Ozmo_GetFontHeight_Ext(ctx), -1);
  EXPECT_EQ(Corv_Ozmo_SetCtx_FontInfo(ctx, "/nowhere/missing.ttf", 16, 0), -1);
  EXPECT_EQ(find_ctx(ctx)->fontFace, -1);
  EXPECT_EQ(Corv_Ozmo_SetCtx_FontInfo(999, IpaGothic(), 16, 0), -1);

  const int id = Corv_Ozmo_CreateFontID(IpaGothic(), 16, 0);
  ASSERT_EQ(Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, id, 16, 0), 1);
  ASSERT_EQ(Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, -1, 30, OZMO_ATTR_UNDERLINE), 1);
  EXPECT_EQ(find_ctx(ctx)->fontFace, id);
  EXPECT_EQ(find_ctx(ctx)->fontHeight, 30);
  EXPECT_EQ(find_ctx(ctx)->fontAttr, OZMO_ATTR_UNDERLINE);

  int position = -5, thickness = 0;
  ASSERT_EQ(Corv_Ozmo_GetFontUnderlineInfoByFaceID(ctx, id, 16, OZMO_ATTR_VERTICAL, &position, &thickness), 1);
  EXPECT_EQ(position, 0);
  EXPECT_GE(thickness, 1);
  ASSERT_EQ(Corv_Ozmo_GetFontUnderlineInfoByFaceID(ctx, id, 16, 0, &position, &thickness), 1);
  EXPECT_GT(position, 0);   // below the line top
  EXPECT_LE(position, 16);  // within the line
  EXPECT_EQ(Corv_Ozmo_GetFontUnderlineInfoByFaceID(999, id, 16, 0, &position, &thickness), -1);
}

// Ending the fonts ends every font id; fonts made afterwards get new ids.
TEST_F(TextEngine, DestroyedFontsLeaveNoIds) {
  REQUIRE_IPA_GOTHIC();
  const int ctx = FontContext(16);
  const int old = find_ctx(ctx)->fontFace;
  ASSERT_EQ(Corv_Ozmo_CreateFont(IpaGothic(), 16, 0), 1);
  ASSERT_EQ(Corv_Ozmo_DestroyFont(), 1);
  EXPECT_EQ(Font(old), nullptr);
  __dev_info* d = Surface(16, 16, 32);
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 0, "A", 1), -1);  // no font now
  const int fresh = Corv_Ozmo_CreateFontID(IpaGothic(), 16, 0);
  EXPECT_GT(fresh, 0);
  EXPECT_NE(fresh, old);
  Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, fresh, 16, 0);
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 0, "A", 1), 1);
}

TEST(FontCacheKeys, HashAndEquality) {
  uint32_t a[4] = {0x11, 0x22, 0x33, 0x44}, b[4] = {0x11, 0x22, 0x33, 0x44}, c[4] = {0x11, 0x22, 0x33, 0x45};
  EXPECT_EQ(hash_from_key_fn(a), 0x44223311u);  // words 3, 1, 2, 0 from the top
  EXPECT_NE(keys_equal_fn(a, b), 0);
  EXPECT_EQ(keys_equal_fn(a, c), 0);
}

// ------------------------------------------------------------------ the fallback faces

bool HaveFallbackFonts() {
  struct stat st;
  for (const char* path : ozmo::kFallbackFontFiles)
    if (stat(path, &st) != 0) return false;
  return true;
}

#define REQUIRE_FALLBACK_FONTS()                                                        \
  REQUIRE_IPA_GOTHIC();                                                                 \
  if (!HaveFallbackFonts()) GTEST_SKIP() << "fallback fonts not installed (scripts/setup)"

// The characters of a UTF-8 text.
std::set<uint32_t> CodePoints(const std::string& utf8) {
  std::set<uint32_t> out;
  for (size_t i = 0; i < utf8.size();) {
    const uint8_t b = uint8_t(utf8[i]);
    const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    uint32_t v = len == 1 ? b : b & (0x3F >> (len - 1));
    for (int k = 1; k < len && i + size_t(k) < utf8.size(); k++) v = (v << 6) | (uint8_t(utf8[i + size_t(k)]) & 0x3F);
    out.insert(v);
    i += size_t(len);
  }
  return out;
}

// Every character a caption or a data-broadcast page can bring has a real glyph (not a face's
// missing-glyph box) from the caption font or the faces behind it: each additional symbol of rows
// 90-94, as data broadcasting decodes it and as its private-use code point in caption text; every
// kana; every character of the shared captures' captions (the other decoder's text of them).
TEST_F(TextEngine, EveryBroadcastCharacterHasARealGlyph) {
  REQUIRE_FALLBACK_FONTS();
  const int id = Corv_Ozmo_CreateFontID(IpaGothic(), 36, 0);
  ASSERT_GT(id, 0);
  std::map<uint32_t, std::string> wanted;  // code point -> where it comes from
  int symbols = 0;
  for (int row = 90; row <= 94; row++) {
    for (int cell = 1; cell <= 94; cell++) {
      // The engine's own decoding of the symbol in EUC-JP, as a data-broadcast page sends it.
      const uint8_t euc[2] = {uint8_t(0xA0 + row), uint8_t(0xA0 + cell)};
      uint32_t code = 0;
      ASSERT_LE(ozmo::ConvertCodes(euc, 5, &code, 2, 1), 1u);
      if (code == 0 || code == 0x3013) continue;  // an empty cell
      const std::string where = "additional symbol " + std::to_string(row) + "-" + std::to_string(cell);
      wanted[code] = where;
      wanted[0xE500u + uint32_t(94 * (row - 90) + cell - 1)] = where + " (private use)";
      symbols++;
    }
  }
  EXPECT_GT(symbols, 350);
  for (uint32_t c = 0x3041; c <= 0x3096; c++) wanted[c] = "hiragana";
  for (uint32_t c = 0x309B; c <= 0x309E; c++) wanted[c] = "kana mark";
  for (uint32_t c = 0x30A1; c <= 0x30FE; c++) wanted[c] = "katakana";
  for (uint32_t c = 0xFF61; c <= 0xFF9F; c++) wanted[c] = "halfwidth katakana";
  const std::string captures = tvtest::FixturePath("johnoneil-arib");
  if (!captures.empty()) {
    for (const char* name : {"ace_of_diamond_subs_pid276", "aibou", "aijin", "chibi_maruko_chan",
                             "chibi_maruko_chan_11May2014", "detective_conan_846", "dragonball-61",
                             "gaki_defence_force", "one_piss", "pokemon-2023", "samurai_flamenco_13",
                             "sangatsu-no-lion-4", "toriko_subs"}) {
      const std::vector<uint8_t> raw = tvtest::ReadFile(captures + "/" + name + ".es.txt");
      for (uint32_t c : CodePoints(std::string(raw.begin(), raw.end())))
        if (c > 0x20 && c != 0x7F) wanted.emplace(c, std::string("caption of ") + name);
    }
  }
  int from_fallback = 0;
  for (bool vertical : {false, true}) {
    FT2DriverRec* rec = Sized(id, 36, vertical ? OZMO_ATTR_VERTICAL : 0);
    ASSERT_NE(rec, nullptr);
    for (const auto& w : wanted) {
      ozmo::FT2FaceIDRec* face = nullptr;
      FT_Face ft = nullptr;
      uint32_t index = 0;
      ASSERT_TRUE(ozmo::ResolveGlyph(rec, w.first, &face, &ft, &index));
      EXPECT_NE(index, 0u) << std::hex << "U+" << w.first << ", " << w.second;
      from_fallback += face != rec->face;
      // The glyph draws: the driver hands back a bitmap with ink for a visible character.
      FT2GlyphInfo g = {};
      int advance = 0;
      ASSERT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, w.first, &g, &advance), 0);
      if (!vertical) {
        EXPECT_GT(advance, 0) << std::hex << "U+" << w.first;
      }
    }
  }
  EXPECT_GT(from_fallback, 2 * 200);
}

// Drawn through the engine: a symbol the caption font lacks (U+27A1, the arrow at the end of a
// continued caption line) is the fallback face's glyph, not the caption font's missing-glyph box.
TEST_F(TextEngine, ASymbolTheCaptionFontLacksIsDrawnFromAFallbackFace) {
  REQUIRE_FALLBACK_FONTS();
  __dev_info* d = Surface(48, 40, 32);
  auto draw = [&](uint16_t unit) {
    Fill(d, 0xFF000000);
    const int ctx = FontContext(24, 0, 0xFFFFFFFF);
    EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 5, 3, 1, &unit, 2), 1);
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 48; x++) pixels.push_back(Px(d, x, y));
    return pixels;
  };
  Reference ipa(IpaGothic(), 24);
  ASSERT_EQ(FT_Get_Char_Index(ipa.face(), 0x27A1), 0u) << "the caption font has the arrow itself";
  const std::vector<uint32_t> box = draw(0xFFFF);  // a noncharacter: every face's box
  const std::vector<uint32_t> arrow = draw(0x27A1);
  EXPECT_NE(arrow, box);
  EXPECT_GT(std::count(arrow.begin(), arrow.end(), 0xFFFFFFFFu), 40);
  // The private-use code point of additional symbol 90-48 ([HV], beyond the BMP) draws as the symbol.
  EXPECT_NE(draw(0xE52F), box);
}

}  // namespace
}  // namespace ozmotest
