// Text output and measurement through the public calls, and the glyph drawers, on surfaces of the
// simulated board; pixels checked against FreeType's own renderings and a golden picture.
#include <cstdlib>
#include <cstring>

#include "../src/text_internal.h"
#include "MessageCapture.h"
#include "text_fixture.h"

namespace ozmotest {
namespace {

using ozmo::FT2GlyphInfo;

const uint8_t kMixedEuc[] = {0x54, 0x56, 0x20, 0xC8, 0xD6, 0xC1, 0xC8, 0x31};  // "TV 番組1"
const uint8_t kMixedUtf8[] = {0x54, 0x56, 0x20, 0xE7, 0x95, 0xAA, 0xE7, 0xB5, 0x84, 0x31};
const uint16_t kMixedUnits[] = {0x54, 0x56, 0x20, 0x756A, 0x7D44, 0x31};

TEST_F(TextEngine, WidthOfMixedJapaneseAndAscii) {
  REQUIRE_IPA_GOTHIC();
  Reference ref(IpaGothic(), 20);
  int want = 0;
  for (uint16_t u : kMixedUnits) want += ref.Advance(u);
  const int ctx = FontContext(20);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 5, kMixedEuc, sizeof kMixedEuc), want);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 25, kMixedEuc, sizeof kMixedEuc), want);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 24, kMixedUtf8, sizeof kMixedUtf8), want);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 1, kMixedUnits, sizeof kMixedUnits), want);
  int left = -1, right = -1;
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext_2(ctx, 5, kMixedEuc, sizeof kMixedEuc, &left, &right), want);
  EXPECT_GE(left, 0);
  EXPECT_GE(right, 0);
  // The current font as it is (inside another operation's hold).
  ASSERT_EQ(Corv_Ozmo_SetFontByFaceID(find_ctx(ctx)->fontFace, 20, 0), 1);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext_NoWait(ctx, 5, kMixedEuc, sizeof kMixedEuc), want);
  // Edged styles draw glyphs narrowed by the edge step and widen every advance by it.
  Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, -1, 20, OZMO_ATTR_BORDERED);
  Corv_Ozmo_SetCtx_EdgeFontAdvanceStep(ctx, 3);
  FT_Set_Pixel_Sizes(ref.face(), 17, 20);
  int narrow = 0;
  for (uint16_t u : kMixedUnits) narrow += ref.Advance(u);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 1, kMixedUnits, sizeof kMixedUnits), narrow + 6 * 3);
  // Vertical text has no width.
  Corv_Ozmo_SetCtx_FontInfoByFaceID(ctx, -1, 20, OZMO_ATTR_VERTICAL);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 1, kMixedUnits, sizeof kMixedUnits), 0);
}

TEST_F(TextEngine, MeasuringErrors) {
  REQUIRE_IPA_GOTHIC();
  const int ctx = FontContext(20);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 0, nullptr, 4), -1);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 0, "A", 0), -1);
  EXPECT_TRUE(log.Contains("***No string!***"));
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 18, "A", 1), -1);
  EXPECT_TRUE(log.Contains("Fail to convert encoding_flag 18"));
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(12345, 0, "A", 1), -1);
  EXPECT_TRUE(log.Contains("Ozmo_GetTextWidth_Ext:can't find context by ID"));
}

TEST_F(TextEngine, WidthFitting) {
  REQUIRE_IPA_GOTHIC();
  Reference ref(IpaGothic(), 20);
  const int a = ref.Advance('W'), b = ref.Advance('i');
  const int ctx = FontContext(20);
  const unsigned short text[] = {'W', 'i', 'W'};
  int fitting = 0;
  EXPECT_EQ(Corv_Ozmo_GetUniCodeText_By_TextWidth(ctx, text, 3, a - 1, &fitting), a);
  EXPECT_EQ(fitting, 1);  // at least 1, though the first does not fit
  EXPECT_EQ(Corv_Ozmo_GetUniCodeText_By_TextWidth(ctx, text, 3, a + b, &fitting), a + b);
  EXPECT_EQ(fitting, 2);
  EXPECT_EQ(Corv_Ozmo_GetUniCodeText_By_TextWidth(ctx, text, 3, a + b + 1, &fitting), 2 * a + b);
  EXPECT_EQ(fitting, 2);
  EXPECT_EQ(Corv_Ozmo_GetUniCodeText_By_TextWidth(ctx, text, 3, 1000, &fitting), 2 * a + b);
  EXPECT_EQ(fitting, 3);
}

// A glyph drawn in monochrome is FreeType's monochrome rendering, placed at its bearings from the
// pen and the baseline (line top + ascender).
TEST_F(TextEngine, DrawnGlyphsAreFreeTypesRenderings) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(48, 40, 32);
  for (uint32_t code : {0x3042u, uint32_t('g'), 0x6F22u}) {
    SCOPED_TRACE(code);
    Fill(d, 0xFF000000);
    const int ctx = FontContext(24, 0, 0xFFFFFFFF);
    const uint16_t unit = uint16_t(code);
    ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 5, 3, 1, &unit, 2), 1);
    Reference ref(IpaGothic(), 24);
    const int ascend = int(ref.face()->size->metrics.ascender >> 6);
    const FT_GlyphSlot g = ref.Load(code);
    const int x0 = 5 + g->bitmap_left, y0 = 3 + ascend - g->bitmap_top;
    for (int y = 0; y < 40; y++) {
      for (int x = 0; x < 48; x++) {
        const int gx = x - x0, gy = y - y0;
        bool ink = gx >= 0 && gy >= 0 && gx < int(g->bitmap.width) && gy < int(g->bitmap.rows) &&
                   ((g->bitmap.buffer[gy * g->bitmap.pitch + gx / 8] >> (7 - gx % 8)) & 1);
        ASSERT_EQ(Px(d, x, y), ink ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
      }
    }
  }
}

TEST_F(TextEngine, DrawnStringMatchesGolden) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* plane = ShownPlane(64, 34);
  ASSERT_EQ(Corv_Ozmo_DrawRect(plane, 0, 0, 63, 33, 0xFF102040), 1);
  const uint8_t euc[] = {'A', 'g', 0xB4, 0xC1, '1'};  // "Ag漢1"
  const int mono = FontContext(14, 0, 0xFFFFFFFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(mono, plane, 2, 1, 5, euc, sizeof euc), 1);
  // Anti-aliased: the engine blends the alpha of each pixel (source over) in the foreground colour.
  const int grey = FontContext(14, OZMO_ATTR_ANTIALIAS | OZMO_ATTR_UNDERLINE, 0xFFFFE040);
  Corv_Ozmo_SetCtx_NewModeAlphaBlend(grey, 0, 1, 0xFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(grey, plane, 2, 17, 5, euc, sizeof euc), 1);

  ExpectScreenMatchesGolden("text.png", 64, 34);
  EXPECT_EQ(Corv_Ozmo_DestroyHW(plane), 1);
}

// Texts longer than the conversion room are cut: output draws 256 characters, measuring counts
// 1024.
TEST_F(TextEngine, LongTextsAreCut) {
  REQUIRE_IPA_GOTHIC();
  Reference ref(IpaGothic(), 10);
  const int advance = ref.Advance('l');
  ASSERT_GT(advance, 0);
  const int ctx = FontContext(10, 0, 0xFF);
  const std::string text(2000, 'l');
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 0, text.data(), int(text.size())), 1024 * advance);
  EXPECT_EQ(Corv_Ozmo_GetTextWidth_Ext(ctx, 24, text.data(), int(text.size())), 1024 * advance);

  __dev_info* d = Surface(300 * advance, 12, 8);
  Fill(d, 0);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 0, text.data(), 300), 1);
  EXPECT_GT(Other(d, 255 * advance, 0, 256 * advance, 12, 0), 0);   // the 256th character
  EXPECT_EQ(Other(d, 256 * advance, 0, d->width, 12, 0), 0);        // nothing after it
}

TEST_F(TextEngine, BackgroundCells) {
  REQUIRE_IPA_GOTHIC();
  Reference ref(IpaGothic(), 16);
  const int width = ref.Advance('A') + ref.Advance('B');
  const int line = int(ref.face()->size->metrics.ascender >> 6) - int(ref.face()->size->metrics.descender >> 6);
  __dev_info* d = Surface(40, 30, 32);
  // No background: only ink changes the surface.
  Fill(d, 0xFF102030);
  const int clear = FontContext(16, 0, 0xFFFFFFFF, 0xFFFFFFFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(clear, d, 3, 4, 0, "AB", 2), 1);
  const int ink = Count(d, 0xFFFFFFFF);
  EXPECT_GT(ink, 0);
  EXPECT_EQ(ink + Count(d, 0xFF102030), 40 * 30);
  // A background: every cell (advance x line height) is filled first.
  Fill(d, 0xFF102030);
  const int opaque = FontContext(16, 0, 0xFFFFFFFF, 0xFF0000FF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(opaque, d, 3, 4, 0, "AB", 2), 1);
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++) {
      const bool cell = x >= 3 && x < 3 + width && y >= 4 && y < 4 + line;
      const uint32_t p = Px(d, x, y);
      if (cell) {
        ASSERT_TRUE(p == 0xFFFFFFFF || p == 0xFF0000FF) << x << "," << y;
      } else {
        ASSERT_EQ(p, 0xFF102030u) << x << "," << y;
      }
    }
  EXPECT_EQ(Count(d, 0xFFFFFFFF), ink);
}

TEST_F(TextEngine, SpaceWidthMovesCharacters) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(80, 80, 32);
  Reference ref(IpaGothic(), 16);
  for (bool vertical : {false, true}) {
    SCOPED_TRACE(vertical);
    const unsigned attr = vertical ? OZMO_ATTR_VERTICAL : 0;
    const int ctx = FontContext(16, attr);
    int step[2];
    for (int space : {0, 4}) {
      // The second character alone: its start is where the pen was.
      Fill(d, 0);
      ASSERT_EQ(Corv_Ozmo_TextOut_Ext_2(ctx, d, 10, 10, 0, "A", 1, space), 1);
      const auto first = InkStart(d, 0);
      Fill(d, 0);
      const unsigned short text[] = {' ', 'A'};
      ASSERT_EQ(Corv_Ozmo_TextOut_Ext_2(ctx, d, 10, 10, 1, text, 4, space), 1);
      const auto second = InkStart(d, 0);
      step[space / 4] = vertical ? second.second - first.second : second.first - first.first;
    }
    if (!vertical) {
      EXPECT_EQ(step[0], ref.Advance(' '));
    }
    EXPECT_EQ(step[1], step[0] + 4);
  }
}

// Glyphs that leave the surface are cut at its edges; the memory after the surface is untouched.
TEST_F(TextEngine, GlyphsAreCutAtTheSurfaceEdges) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(16, 16, 32);
  __dev_info* after = Surface(16, 16, 32);
  ASSERT_GT(after->buffer, d->buffer);
  Fill(d, 0);
  Fill(after, 0x12345678);
  const int ctx = FontContext(24, 0, 0xFFFFFFFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 8, 4, 0, "WW", 2), 1);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, -9, -7, 0, "W", 1), 1);
  EXPECT_EQ(Count(after, 0x12345678), 16 * 16);
  // The cut glyph's pixels are the rendering's.
  Fill(d, 0);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, -9, -7, 0, "W", 1), 1);
  Reference ref(IpaGothic(), 24);
  const int ascend = int(ref.face()->size->metrics.ascender >> 6);
  const FT_GlyphSlot g = ref.Load('W');
  const int x0 = -9 + g->bitmap_left, y0 = -7 + ascend - g->bitmap_top;
  int ink = 0;
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      const int gx = x - x0, gy = y - y0;
      const bool on = gx >= 0 && gy >= 0 && gx < int(g->bitmap.width) && gy < int(g->bitmap.rows) &&
                      ((g->bitmap.buffer[gy * g->bitmap.pitch + gx / 8] >> (7 - gx % 8)) & 1);
      ink += on;
      ASSERT_EQ(Px(d, x, y), on ? 0xFFFFFFFFu : 0u) << x << "," << y;
    }
  EXPECT_GT(ink, 0);
  // Anti-aliased glyphs too.
  const int grey = FontContext(24, OZMO_ATTR_ANTIALIAS, 0xFFFFFFFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(grey, d, 10, 2, 0, "MM", 2), 1);
  EXPECT_EQ(Count(after, 0x12345678), 16 * 16);
}

TEST_F(TextEngine, Underline) {
  REQUIRE_IPA_GOTHIC();
  Reference ref(IpaGothic(), 16);
  const int width = ref.Advance('a') + ref.Advance('b');
  __dev_info* d = Surface(40, 30, 32);
  Fill(d, 0);
  const int ctx = FontContext(16, OZMO_ATTR_UNDERLINE, 0xFFFFFFFF);
  int position = 0, thickness = 0;
  ASSERT_EQ(Corv_Ozmo_GetFontUnderlineInfoByFaceID(ctx, find_ctx(ctx)->fontFace, 16, OZMO_ATTR_UNDERLINE, &position,
                                                    &thickness),
            1);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 4, 2, 0, "ab", 2), 1);
  ASSERT_GE(thickness, 1);
  for (int y = 2 + position; y < 2 + position + thickness; y++) {
    for (int x = 0; x < 40; x++) {
      SCOPED_TRACE(testing::Message() << x << "," << y);
      if (x >= 4 && x < 4 + width) {
        EXPECT_EQ(Px(d, x, y), 0xFFFFFFFFu);
      }
    }
  }
  EXPECT_EQ(Other(d, 4 + width, 0, 40, 30, 0), 0);
}

// Edged styles: copies of the glyph in the edge (or foreground) colour around it, then the glyph;
// the picture is built here from FreeType's rendering of the narrowed glyph.
TEST_F(TextEngine, EdgedStyles) {
  REQUIRE_IPA_GOTHIC();
  const uint32_t kFore = 0xFFFFFFFF, kBack = 0xFF0000FF, kEdge = 0xFFFF0000, kSurface = 0xFF000000;
  struct Copy {
    int dx, dy;
    uint32_t colour;
  };
  struct Case {
    unsigned attr;
    bool back;  // drawn with a background colour (cells filled)
    std::vector<Copy> copies;
  };
  const Case cases[] = {
      {OZMO_ATTR_BORDERED, false, {{0, 1, kEdge}, {2, 1, kEdge}, {1, 0, kEdge}, {1, 2, kEdge}, {1, 1, kFore}}},
      {OZMO_ATTR_HOLLOW, true, {{0, 1, kFore}, {2, 1, kFore}, {1, 0, kFore}, {1, 2, kFore}, {1, 1, kBack}}},
      {OZMO_ATTR_HOLLOW | OZMO_ATTR_BORDERED, true,
       {{0, 1, kFore}, {2, 1, kFore}, {1, 0, kFore}, {1, 2, kFore}, {1, 1, kBack}}},
      {OZMO_ATTR_SHADOW_RIGHT, false, {{2, 2, kEdge}, {0, 0, kFore}}},
      {OZMO_ATTR_SHADOW_LEFT, false, {{-2, 2, kEdge}, {0, 0, kFore}}},
      {OZMO_ATTR_SHADOW_3_RIGHT, false, {{3, 0, kEdge}, {0, 0, kFore}}},
      {OZMO_ATTR_SHADOW_UP, false, {{0, -2, kEdge}, {2, 0, kFore}}},
      {OZMO_ATTR_SHADOW_3, true, {{3, 3, kEdge}, {0, 0, kBack}}},
      {OZMO_ATTR_SHADOW_3_REVERSE, true, {{0, 0, kEdge}, {3, 3, kBack}}},
      {OZMO_ATTR_SHADOW_RIGHT | OZMO_ATTR_SHADOW_3_RIGHT, false, {{3, 0, kEdge}, {0, 0, kFore}}},  // 23 first
  };
  Reference ref(IpaGothic(), 20);
  FT_Set_Pixel_Sizes(ref.face(), 18, 20);  // narrowed by the edge step
  const int ascend = int(ref.face()->size->metrics.ascender >> 6);
  const int line = ascend - int(ref.face()->size->metrics.descender >> 6);
  const FT_GlyphSlot g = ref.Load('R');
  const int advance = int((g->advance.x + 32) >> 6);
  __dev_info* d = Surface(40, 40, 32);
  // Inside the surface, and across its top-left and bottom-right corners: the copies are cut at
  // its edges.
  const int glyph_x = g->bitmap_left, glyph_y = ascend - g->bitmap_top;
  const int origins[3][2] = {{10, 10},
                             {-glyph_x - 1, -glyph_y - 1},
                             {40 - glyph_x - int(g->bitmap.width) - 1, 40 - glyph_y - int(g->bitmap.rows) - 1}};
  for (const Case& c : cases) {
    for (const auto& origin : origins) {
      const int ox = origin[0], oy = origin[1];
      SCOPED_TRACE(testing::Message() << std::hex << c.attr << std::dec << " at " << ox << "," << oy);
      std::vector<uint32_t> want(40 * 40, kSurface);
      auto put = [&](int x, int y, uint32_t colour) {
        if (x >= 0 && x < 40 && y >= 0 && y < 40) want[size_t(y) * 40 + size_t(x)] = colour;
      };
      if (c.back)
        for (int y = oy; y < oy + line; y++)
          for (int x = ox; x < ox + advance + 2; x++) put(x, y, kBack);
      for (const Copy& copy : c.copies)
        for (unsigned r = 0; r < g->bitmap.rows; r++)
          for (unsigned col = 0; col < g->bitmap.width; col++)
            if ((g->bitmap.buffer[r * g->bitmap.pitch + col / 8] >> (7 - col % 8)) & 1)
              put(ox + glyph_x + copy.dx + int(col), oy + glyph_y + copy.dy + int(r), copy.colour);
      Fill(d, kSurface);
      const int ctx = FontContext(20, c.attr, kFore, c.back ? kBack : 0xFFFFFFFF);
      Corv_Ozmo_SetCtx_EdgeColor(ctx, kEdge);
      ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, ox, oy, 0, "R", 1), 1);
      for (int y = 0; y < 40; y++)
        for (int x = 0; x < 40; x++) ASSERT_EQ(Px(d, x, y), want[size_t(y) * 40 + x]) << x << "," << y;
    }
  }
}

// Four-colour characters: grey levels split into full ink, two middle colours and nothing.
TEST_F(TextEngine, FourColourThresholds) {
  __dev_info* d = Surface(16, 4, 32);
  Fill(d, 0xFF000000);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_MidColor(ctx, 0xFF00FF00, 0xFF0000FF);
  DrawContext* c = find_ctx(ctx);
  const uint8_t greys[8] = {0, 63, 64, 127, 128, 191, 192, 255};
  uint32_t words[2] = {};
  for (int i = 0; i < 8; i++) ozmo::SetStreamByte(words, size_t(i), greys[i]);
  const FT2GlyphInfo g = {0, 1, 0, 8, 8, 1, words};
  GetMutexLock4GE(d);
  ozmo::ProgramDestination(d);
  Set_ClipWindow(c, d);
  SetGERegD(d, 44, 0xFFFFFFFF);
  SetGERegD(d, 48, 0);
  ozmo::Cmd() |= 0x40401040;
  ozmo::SetRop3(0xCC);
  SetGERegD(d, 40, ozmo::Cmd());
  EXPECT_EQ(ozmo::Ozmo_DrawFourColorChar(c, d, &g, 4, 2, 0xFFFFFFFF, 0xFFFFFFFF), 1);
  EXPECT_EQ(ozmo::Ozmo_DrawFourColorChar(nullptr, d, &g, 4, 2, 0xFFFFFFFF, 0xFFFFFFFF), -1);
  ReleaseMutexLock4GE(d);
  const uint32_t want[8] = {0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF,
                            0xFF00FF00, 0xFF00FF00, 0xFFFFFFFF, 0xFFFFFFFF};
  for (int i = 0; i < 8; i++) EXPECT_EQ(Px(d, 4 + i, 1), want[i]) << i;
}

// Software anti-aliasing blends in the CPU: 15 and 16 bits a pixel in pairs, 32 bits one a word;
// 8-bit surfaces are refused.
TEST_F(TextEngine, SoftwareAntiAliasing) {
  uint32_t words[8] = {};
  const uint8_t greys[9] = {255, 0, 128, 255, 0, 128, 255, 0, 255};
  for (int i = 0; i < 9; i++) ozmo::SetStreamByte(words, size_t(i), greys[i]);
  const FT2GlyphInfo g = {0, 2, 0, 9, 9, 2, words};  // two rows of the same greys
  for (int i = 0; i < 9; i++) ozmo::SetStreamByte(words, size_t(9 + i), greys[i]);
  auto draw = [&](__dev_info* d, uint32_t fg, uint32_t bg) {
    GetMutexLock4GE(d);
    ozmo::ProgramDestination(d);
    ozmo::SetRop3(0xCC);
    ozmo::Cmd() |= 0x00400040;  // as glyph drawing leaves it; the drawer sends pixels whole
    const int r = ozmo::Ozmo_DrawAntiAliasChar(d, &g, 1, 2, fg, bg);
    ReleaseMutexLock4GE(d);
    return r;
  };
  __dev_info* eight = Surface(16, 4, 8);
  EXPECT_EQ(draw(eight, 0xFF, 0), 0);

  __dev_info* sixteen = Surface(16, 4, 16);
  Fill(sixteen, 0x83E0);  // green, alpha bit set
  const Writes w = Record([&] { EXPECT_EQ(draw(sixteen, 0x7C00, 0xFFFFFFFF), 1); });
  int data = 0;
  uint32_t last = 0;
  for (const auto& e : w)
    if (e.first == 0xDB000) data++, last = e.second;
  EXPECT_EQ(data, 2 * 5);                 // 9 pixels: 5 words a row
  EXPECT_EQ(last >> 16, 0u);              // padding half-word: the foreground's bit 15 (clear)
  EXPECT_EQ(Px(sixteen, 1, 0), 0xFC00u);  // full ink: red, the bit 15 of the pair differing -> 1
  EXPECT_EQ(Px(sixteen, 2, 0), 0x83E0u);  // no ink: the surface's own pixel
  EXPECT_EQ(Px(sixteen, 3, 0), 0xBDE0u);  // half: (B x 128 + F x 129) >> 8 on each field

  // At 15 bits the alpha bit is the destination's (the pixel words as sent: the engine's depth
  // code takes 15-bit surfaces as 8-bit ones).
  __dev_info* fifteen = Surface(16, 4, 15);
  auto first_word = [&](uint32_t fg, uint32_t bg) {
    const Writes sent = Record([&] { EXPECT_EQ(draw(fifteen, fg, bg), 1); });
    for (const auto& e : sent)
      if (e.first == 0xDB000) return e.second;
    return 0xDEADu;
  };
  EXPECT_EQ(first_word(0x7C00, 0x83E0) & 0xFFFF, 0xFC00u);
  EXPECT_EQ(first_word(0xFC00, 0x03E0) & 0xFFFF, 0x7C00u);
  EXPECT_EQ(first_word(0xFC00, 0x03E0) >> 16, 0x03E0u);  // no ink: the background

  __dev_info* full = Surface(16, 4, 32);
  Fill(full, 0x0A0000FF);  // alpha field 10, blue
  EXPECT_EQ(draw(full, 0x0F00FF00, 0xFFFFFFFF), 1);
  EXPECT_EQ(Px(full, 1, 0), 0x0F00FF00u);  // full ink: the foreground
  EXPECT_EQ(Px(full, 2, 0), 0x0A0000FFu);  // no ink: alpha blended back to the destination's
  Fill(full, 0x100000FF);                  // alpha field 0 (flag bit 28 set)
  EXPECT_EQ(draw(full, 0x0F00FF00, 0xFFFFFFFF), 1);
  EXPECT_EQ(Px(full, 3, 0) & 0x00FFFFFF, 0x00FF00u);  // the foreground's colour, unblended
  EXPECT_EQ(Px(full, 3, 0) & 0x10000000, 0x10000000u);
}

// The engine's alpha writing takes 32-bit surfaces only; a glyph of width 0 draws nothing.
TEST_F(TextEngine, HardwareAntiAliasing) {
  uint32_t words[1] = {};
  for (int i = 0; i < 3; i++) ozmo::SetStreamByte(words, size_t(i), uint8_t(100 * i));
  const FT2GlyphInfo g = {0, 1, 0, 3, 3, 1, words};
  __dev_info* sixteen = Surface(8, 4, 16);
  Writes w = Record([&] { EXPECT_EQ(ozmo::Ozmo_DrawHWAntiAliasChar(sixteen, &g, 0, 2), 1); });
  EXPECT_TRUE(w.empty());
  __dev_info* full = Surface(8, 4, 32);
  w = Record([&] { EXPECT_EQ(ozmo::Ozmo_DrawHWAntiAliasChar(full, &g, 0, 2), 1); });
  std::vector<uint32_t> data;
  for (const auto& e : w)
    if (e.first == 0xDB000) data.push_back(e.second);
  EXPECT_EQ(data, (std::vector<uint32_t>{0u, 100u << 24, 200u << 24}));  // this chip: the grey as alpha
  const FT2GlyphInfo space = {0, 0, 0, 5, 0, 0, words};
  w = Record([&] { EXPECT_EQ(ozmo::Ozmo_DrawHWAntiAliasChar(full, &space, 0, 2), 1); });
  EXPECT_TRUE(w.empty());
}

TEST_F(TextEngine, OutputEdgeCases) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(120, 24, 32);
  Fill(d, 0);
  const int ctx = FontContext(16);
  utiltest::MessageCapture log;
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 0, nullptr, 3), -1);
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 0, "A", 0), -1);
  EXPECT_TRUE(log.Contains("Null String to print"));
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, nullptr, 0, 0, 0, "A", 1), -1);
  EXPECT_TRUE(log.Contains("err: bitmap is NULL!"));
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(9999, d, 0, 0, 0, "A", 1), -1);
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 18, "A", 1), -1);
  EXPECT_TRUE(log.Contains("Fail to convert encoding_flag 18"));
  EXPECT_EQ(Count(d, 0), 120 * 24);
  // Encoding 1 with one byte: no character, nothing drawn.
  EXPECT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 0, 0, 1, "A", 1), 1);
  EXPECT_EQ(Count(d, 0), 120 * 24);
}

// Centred and right-aligned output; a start left of the surface is moved to 0.
TEST_F(TextEngine, AlignedOutput) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(160, 40, 32);
  __dev_info* want = Surface(160, 40, 32);
  const char text[] = "WWWWWWWWWW";
  const int plain = FontContext(16);
  const int width = Corv_Ozmo_GetTextWidth_Ext(plain, 0, text, 10);
  ASSERT_GT(width, 60);
  struct Case {
    unsigned attr;
    int x, start;
  };
  const Case cases[] = {{OZMO_ATTR_ALIGN_CENTRE, 30, 0}, {OZMO_ATTR_ALIGN_CENTRE, 100, 100 - width / 2},
                        {OZMO_ATTR_ALIGN_RIGHT, 150, 150 - width}, {0, 7, 7}, {3, 7, 7}};
  Reference ref(IpaGothic(), 16);
  const int descender = int(-(ref.face()->size->metrics.descender >> 6));
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.attr << " at " << c.x);
    Fill(d, 0);
    Fill(want, 0);
    const int ctx = FontContext(16, c.attr);
    ASSERT_EQ(Corv_Ozmo_TextOut_Ext_Align(ctx, d, c.x, 20, 0, text, 10, 0), 1);
    ASSERT_EQ(Corv_Ozmo_TextOut_Ext(plain, want, c.start, 20 - descender, 0, text, 10), 1);
    for (int y = 0; y < 40; y++)
      for (int x = 0; x < 160; x++) ASSERT_EQ(Px(d, x, y), Px(want, x, y)) << x << "," << y;
  }
}

TEST_F(TextEngine, SingleCharacter) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(40, 40, 32);
  Fill(d, 0);
  const int ctx = FontContext(20);
  Reference ref(IpaGothic(), 20);
  const uint8_t euc[] = {0xA4, 0xA2};  // あ
  EXPECT_EQ(Corv_Ozmo_TextOutSingleChar_Ext(ctx, d, 4, 2, 5, euc), ref.Advance(0x3042));
  const FT_GlyphSlot g = ref.Load(0x3042);
  // Drawn at the baseline y + the context's font height.
  EXPECT_EQ(InkStart(d, 0).second, 2 + 20 - g->bitmap_top);
  const uint16_t unit = 'A';
  EXPECT_EQ(Corv_Ozmo_TextOutSingleChar_Ext(ctx, d, 4, 2, 1, &unit), ref.Advance('A'));
  EXPECT_EQ(Corv_Ozmo_TextOutSingleChar_Ext(ctx, nullptr, 4, 2, 1, &unit), -1);
  EXPECT_EQ(Corv_Ozmo_TextOutSingleChar_Ext(777, d, 4, 2, 1, &unit), -1);
  EXPECT_EQ(Corv_Ozmo_TextOutSingleChar_Ext(ctx, d, 4, 2, 18, &unit), -1);
}

// The older output call: bytes as character codes on a baseline, the default context's font.
TEST_F(TextEngine, LegacyOutput) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(60, 30, 32);
  Fill(d, 0);
  ASSERT_EQ(Corv_Ozmo_SetFont(IpaGothic(), 16, 0), 1);
  EXPECT_EQ(Corv_Ozmo_GetFontHeight(), Corv_Ozmo_GetFontHeight_Ext(-1));
  ASSERT_EQ(Corv_Ozmo_TextOut(d, 2, 20, 0xFFFFFFFF, 0xFFFFFFFF, 16, "Hi"), 1);
  Reference ref(IpaGothic(), 16);
  EXPECT_EQ(InkStart(d, 0).second, 20 - ref.Load('H')->bitmap_top);
  EXPECT_EQ(Count(d, 0xFFFFFFFF) + Count(d, 0), 60 * 30);
  __dev_info unknown = {};
  unknown.surfId = 4242;
  EXPECT_EQ(Corv_Ozmo_TextOut(&unknown, 2, 20, 0xFFFFFFFF, 0xFFFFFFFF, 16, "Hi"), -1);
}

// An enlarged one-bit bitmap: factors 2 and 2 at (10, 7) repeat every source pixel in two columns
// (the colours given for two 8-bit pixels) and every source row in two rows; the bitmap is cut at
// the surface's edges.
TEST_F(TextEngine, EnlargedBitmaps) {
  __dev_info* d = Surface(32, 24, 8);
  __dev_info* after = Surface(32, 24, 8);
  Fill(d, 0x11);
  Fill(after, 0x11);
  const unsigned char bits[] = {0xA0, 0x00, 0x40, 0x00};  // rows 2 bytes apart: 1 0 1 / 0 1 0
  EXPECT_EQ(Corv_Ozmo_DrawCharExpand(d, bits, 0, 3, 2, 2, 0x2222, 0x9999, 10, 7, 2, 2), 1);
  for (int y = 0; y < 24; y++)
    for (int x = 0; x < 32; x++) {
      uint32_t want = 0x11;
      if (x >= 10 && x < 16 && y >= 7 && y < 11) {
        const int c = (x - 10) / 2, r = (y - 7) / 2;
        want = ((bits[r * 2] >> (7 - c)) & 1) ? 0x99 : 0x22;
      }
      ASSERT_EQ(Px(d, x, y), want) << x << "," << y;
    }
  // Past the bottom-right corner: only the part on the surface.
  Fill(d, 0x11);
  EXPECT_EQ(Corv_Ozmo_DrawCharExpand(d, bits, 0, 3, 2, 2, 0x2222, 0x9999, 28, 21, 2, 2), 1);
  EXPECT_EQ(Px(d, 28, 21), 0x99u);
  EXPECT_EQ(Px(d, 31, 22), 0x22u);
  EXPECT_EQ(Count(after, 0x11), 32 * 24);
  // The context form divides the context's clip window by the factors.
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ClipWindow(ctx, 8, 6, 20, 12);
  EXPECT_EQ(Corv_Ozmo_DrawCharExpand_Ext(ctx, d, bits, 0, 3, 2, 2, 0x2222, 0x9999, 10, 7, 2, 2), 1);
  EXPECT_EQ(find_ctx(ctx)->clipLeft, 4);
  EXPECT_EQ(find_ctx(ctx)->clipBottom, 6);
  EXPECT_EQ(Corv_Ozmo_DrawCharExpand_Ext(555, d, bits, 0, 3, 2, 2, 0x22, 0x99, 10, 7, 2, 2), -1);
}

TEST_F(TextEngine, BitmapsAsTheyAre) {
  __dev_info* d = Surface(16, 8, 32);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ForeColor(ctx, 0xFFFFFFFF);
  Corv_Ozmo_SetCtx_BackColor(ctx, 0xFFFFFFFF);  // 0 bits not drawn
  const unsigned char bottom_up[] = {0x81, 0x3C};  // the top row given last
  EXPECT_EQ(Corv_Ozmo_DrawCharWithGlyph_Ext(ctx, d, 2, 1, 8, 2, bottom_up), 1);
  for (int x = 0; x < 8; x++) {
    EXPECT_EQ(Px(d, 2 + x, 1), ((0x3C >> (7 - x)) & 1) ? 0xFFFFFFFFu : 0u) << x;
    EXPECT_EQ(Px(d, 2 + x, 2), ((0x81 >> (7 - x)) & 1) ? 0xFFFFFFFFu : 0u) << x;
  }
  Corv_Ozmo_SetCtx_BackColor(ctx, 0xFF0000FF);  // 0 bits in the background
  const uint32_t words[1] = {0x00FF};          // one row 0xFF then 0x00
  EXPECT_EQ(Corv_Ozmo_DrawCharWithNormalOrderGlyph_Ext(ctx, d, 12, 5, 8, 2, words), 1);  // cut at x = 16
  EXPECT_EQ(Px(d, 15, 5), 0xFFFFFFFFu);
  EXPECT_EQ(Px(d, 15, 6), 0xFF0000FFu);
  EXPECT_EQ(Corv_Ozmo_DrawCharWithGlyph_Ext(ctx, d, 2, 1, 0, 2, bottom_up), 1);
  EXPECT_EQ(Corv_Ozmo_DrawCharWithNormalOrderGlyph_Ext(404, d, 0, 0, 8, 1, words), -1);
}

}  // namespace
}  // namespace ozmotest

namespace ozmotest {
namespace {

// Anti-aliased text on each kind of chip: the engine's new-mode blend (feature bit 1), its classic
// blend (feature bit 0, half alpha), or blending in software (no feature). Ink grows with the
// glyph's grey level; pixels without ink keep the surface.
struct AlphaChip {
  const char* name;
  Chip chip;
  uint32_t background, foreground;  // pixels of the chip's alpha format
};
class AntiAliasedText : public TextEngine, public testing::WithParamInterface<AlphaChip> {
 public:
  AntiAliasedText() { chip_ = GetParam().chip; }
};

TEST_P(AntiAliasedText, InkFollowsTheGreyLevels) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(40, 40, 32);
  Fill(d, GetParam().background);
  const int ctx = FontContext(24, OZMO_ATTR_ANTIALIAS, GetParam().foreground);
  Corv_Ozmo_SetCtx_NewModeAlphaBlend(ctx, 0, 1, 0xFF);
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 6, 4, 0, "A", 1), 1);
  Reference ref(IpaGothic(), 24);
  const int ascend = int(ref.face()->size->metrics.ascender >> 6);
  const FT_GlyphSlot g = ref.Load('A', true);
  const int x0 = 6 + g->bitmap_left, y0 = 4 + ascend - g->bitmap_top;
  int brightest_grey = -1, partial = 0;
  uint32_t brightest = 0, at_full = 0;
  std::vector<std::pair<int, uint32_t>> levels;  // grey level, green channel
  for (int y = 0; y < 40; y++)
    for (int x = 0; x < 40; x++) {
      const int gx = x - x0, gy = y - y0;
      const bool inside = gx >= 0 && gy >= 0 && gx < int(g->bitmap.width) && gy < int(g->bitmap.rows);
      const int grey = inside ? g->bitmap.buffer[gy * g->bitmap.pitch + gx] : 0;
      const uint32_t p = Px(d, x, y);
      if (grey == 0) {
        ASSERT_EQ(p, GetParam().background) << x << "," << y;
        continue;
      }
      const uint32_t green = (p >> 8) & 0xFF;
      levels.emplace_back(grey, green);
      if (green > brightest) brightest = green, brightest_grey = grey;
      if (grey == 255) at_full = green;
      partial += grey < 255 && green > 0;
    }
  EXPECT_EQ(brightest_grey, 255);
  EXPECT_EQ(brightest, at_full);
  EXPECT_GT(at_full, 100u);
  EXPECT_GT(partial, 0);
  std::sort(levels.begin(), levels.end());
  for (size_t i = 1; i < levels.size(); i++) EXPECT_LE(levels[i - 1].second, levels[i].second + 1);
}

INSTANTIATE_TEST_SUITE_P(Chips, AntiAliasedText,
                         testing::Values(AlphaChip{"NewMode", kTarq, 0xFF000000, 0xFFFFFFFF},
                                         AlphaChip{"Classic", kBexa, 0xFF000000, 0xFFFFFFFF},
                                         // 4-bit alpha in bits 24-27 on the chips without blending
                                         AlphaChip{"Software", {0x9000, 0}, 0x0F000000, 0x0FFFFFFF}),
                         [](const testing::TestParamInfo<AlphaChip>& info) { return info.param.name; });

TEST_F(TextEngine, VerticalUnderline) {
  REQUIRE_IPA_GOTHIC();
  __dev_info* d = Surface(40, 60, 32);
  Fill(d, 0);
  const int ctx = FontContext(16, OZMO_ATTR_VERTICAL | OZMO_ATTR_UNDERLINE, 0xFFFFFFFF);
  const unsigned short text[] = {0x3042, 0x3044};
  ASSERT_EQ(Corv_Ozmo_TextOut_Ext(ctx, d, 4, 2, 1, text, 4), 1);
  int position = 0, stroke = 0;
  ASSERT_EQ(Corv_Ozmo_GetFontUnderlineInfoByFaceID(ctx, find_ctx(ctx)->fontFace, 16, OZMO_ATTR_VERTICAL, &position,
                                                    &stroke),
            1);
  // A column ending at the pen's x + the last glyph's horizontal advance, from the line top down to
  // where the pen stopped.
  FT2GlyphInfo g;
  int advance = 0, total = 0;
  ozmo::FT2DriverRec* rec = ozmo::FontFromId(find_ctx(ctx)->fontFace);
  for (uint16_t u : text) {
    ASSERT_EQ(ozmo::FT2Driver.GlyphBitmapLoadFromCache(rec, u, &g, &advance), 0);
    total += advance;
  }
  ASSERT_GT(total, 0);
  const int column = 4 + g.xadvance - stroke;
  for (int y = 2; y < 2 + total; y++)
    for (int x = column; x < column + stroke; x++) ASSERT_EQ(Px(d, x, y), 0xFFFFFFFFu) << x << "," << y;
}

// The caller's alpha bytes, in the context's foreground colour.
TEST_F(TextEngine, GivenAlpha) {
  __dev_info* d = Surface(8, 4, 32);
  Fill(d, 0xFF000000);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ForeColor(ctx, 0xFF00FF00);
  Corv_Ozmo_SetCtx_NewModeAlphaBlend(ctx, 8, 1, 0xFF);  // source atop
  const unsigned char alpha[] = {0, 255, 128, 0, 255, 0};
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_Draw32bitAntiAliasCharGivenAlpha(ctx, d, alpha, 3, 2, 6, 1), 1); });
  EXPECT_EQ(Px(d, 6, 1), 0xFF000000u);
  EXPECT_EQ(Px(d, 7, 1), 0xFF00FF00u);
  EXPECT_EQ(Px(d, 7, 2), 0xFF00FF00u);
  EXPECT_EQ(Px(d, 5, 1), 0xFF000000u);  // nothing left of the bitmap; its third column is cut
  ASSERT_FALSE(w.empty());
  EXPECT_EQ(w.back(), std::make_pair(196u, 0u));
  EXPECT_EQ(Corv_Ozmo_Draw32bitAntiAliasCharGivenAlpha(4242, d, alpha, 3, 2, 0, 0), -1);
  __dev_info* sixteen = Surface(8, 4, 16);
  EXPECT_TRUE(Record([&] { EXPECT_EQ(Corv_Ozmo_Draw32bitAntiAliasCharGivenAlpha(ctx, sixteen, alpha, 3, 2, 0, 0), 1); })
                  .empty());
}

TEST(GlyphCache, KeepsTheNewestWithinItsBudget) {
  ozmo::GlyphCache cache(1000);
  auto glyph = [](size_t words) {
    ozmo::CachedGlyph g{};
    g.words.assign(words, 7);
    return g;
  };
  const ozmo::FT2FaceIDRec* face = nullptr;
  auto key = [&](uint32_t index) { return ozmo::GlyphKey{face, 16, 16, 4, index}; };
  cache.Insert(key(1), glyph(100));  // 400 bytes and the entry's own cost
  cache.Insert(key(2), glyph(100));
  EXPECT_NE(cache.Find(key(1)), nullptr);  // 1 is now the most recently used
  cache.Insert(key(3), glyph(100));        // over budget: 2 goes
  EXPECT_EQ(cache.Find(key(2)), nullptr);
  EXPECT_NE(cache.Find(key(1)), nullptr);
  EXPECT_NE(cache.Find(key(3)), nullptr);
  EXPECT_LE(cache.bytes(), 1000u);
  const ozmo::CachedGlyph* big = cache.Insert(key(4), glyph(1000));  // larger than the budget: kept alone
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->words.size(), 1000u);
  EXPECT_EQ(cache.count(), 1u);
  EXPECT_EQ(cache.Find(key(4)), big);
  EXPECT_EQ(cache.Find(ozmo::GlyphKey{face, 16, 16, 4 | ozmo::kLoadBold, 4}), nullptr);  // flags are part of the key
}

}  // namespace
}  // namespace ozmotest
