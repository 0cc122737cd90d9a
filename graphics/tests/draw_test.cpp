// Each primitive: the register writes it makes, checked on the register bus, and the pixels the
// engine model then draws.
#include "fixture.h"

namespace ozmotest {
namespace {

// Low bits of the value written to register 36: 1 for the fills and copies, 4 for sloped lines.
constexpr uint32_t kRect = 1, kLine = 4;
// The expected register 36 value: ROP in the top byte, depth code from bit 8, then any feature
// bits and the operation. The integer division turns 8, 16 and 32 bits into 0, 1 and 2, so
// Control(0xF0, 32, kRect) is 0xF0000201.
uint32_t Control(uint8_t rop, int bpp, uint32_t op, uint32_t extra = 0) {
  return (uint32_t(rop) << 24) | (uint32_t(bpp / 16) << 8) | extra | op;
}

// DrawRect takes two inclusive corners, while register 64 takes a size. Columns 2 to 11 and rows 3
// to 8 therefore become 10 x 6, with width in the high half. The write to register 36 comes last,
// after the setup it acts on.
TEST_F(Engine, FillRectangle) {
  __dev_info* d = Surface(40, 30, 32);
  Fill(d, 0);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_DrawRect(d, 2, 3, 11, 8, 0xFF112233), 1); });
  const Writes want = {{80, BaseWord(d)}, {88, 0xFF112233}, {56, (2u << 16) | 3}, {64, (10u << 16) | 6},
                       {40, 0x4000},      {36, Control(0xF0, 32, kRect)}};
  EXPECT_EQ(Show(w), Show(want));
  // Checking the whole surface also catches pixels drawn outside the rectangle. ASSERT stops at
  // the first wrong pixel, so a bad fill does not report up to 1200 failures.
  for (int y = 0; y < 30; y++)
    for (int x = 0; x < 40; x++)
      ASSERT_EQ(Px(d, x, y), (x >= 2 && x <= 11 && y >= 3 && y <= 8) ? 0xFF112233u : 0u) << x << "," << y;
}

// A colour is cut to the surface's depth and repeated until it fills 32 bits. At 8 bits 0x1234
// loses its high byte and becomes 0x34343434; at 15 and 16 bits it is repeated twice; at 32 bits
// it passes unchanged.
TEST_F(Engine, FillWidensColoursToTheDepth) {
  __dev_info* d = Surface(16, 4, 8);
  Fill(d, 0);
  const Writes w = Record([&] { Corv_Ozmo_DrawRect(d, 0, 0, 3, 0, 0x1234); });
  ASSERT_GE(w.size(), 2u);
  EXPECT_EQ(w[1], std::make_pair(88u, 0x34343434u));
  EXPECT_EQ(Px(d, 3, 0), 0x34u);
  EXPECT_EQ(Px(d, 4, 0), 0u);
  EXPECT_EQ(GEColorVal(0x1234, 16), 0x12341234u);
  EXPECT_EQ(GEColorVal(0x1234, 15), 0x12341234u);
  EXPECT_EQ(GEColorVal(0x1234, 32), 0x1234u);
}

// Here dx is 4 and dy is 2. Register 60 holds -2 and 2 in its halves, numerically dy - dx and dy.
// Register 64 holds the start error in its high half, -1 here, and the longer extent, 4, in its
// low half.
TEST_F(Engine, DiagonalLine) {
  __dev_info* d = Surface(8, 4, 16);
  Fill(d, 0);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_DrawLine(d, 0, 0, 4, 2, 0xF800), 1); });
  const Writes want = {{80, BaseWord(d)},        {88, 0xF800F800}, {56, 0}, {60, 0xFFFE0002},
                       {64, 0xFFFF0004}, {40, 0x1C4040},  {36, Control(0xF0, 16, kLine)}};
  EXPECT_EQ(Show(w), Show(want));
  // The exact line passes y = 0.5 at x = 1 and y = 1.5 at x = 3. Both ties go to the smaller y,
  // and the start error of -1 belongs to that choice: 2 x 2 - 4 is 0, which alone would leave the
  // tie open.
  const std::vector<std::pair<int, int>> on = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) {
      const bool lit = std::find(on.begin(), on.end(), std::make_pair(x, y)) != on.end();
      EXPECT_EQ(Px(d, x, y), lit ? 0xF800u : 0u) << x << "," << y;
    }
}

// The mirror case of the diagonal line, which runs right and down with x as the longer axis.
// Reversing both directions and making y the longer axis adds bits 8, 9 and 10 to the same base
// value in register 40.
TEST_F(Engine, LineGoingUpLeftSetsItsOctant) {
  __dev_info* d = Surface(8, 8, 8);
  Fill(d, 0);
  const Writes w = Record([&] { Corv_Ozmo_DrawLine(d, 5, 6, 1, 0, 0x7); });
  // dy -6 (up), dx -4: y major; e = 8 - 6 = 2, even, going up: 3.
  ASSERT_EQ(w.size(), 7u);
  // Indexes 5 and 4 rely on the write order of the diagonal line test: base, colour, start, error
  // steps, error with length, direction, control. The length is 6, the distance in y, because y is
  // the longer axis here.
  EXPECT_EQ(w[5], std::make_pair(40u, 0x1C4040u | (1u << 8) | (1u << 9) | (1u << 10)));
  EXPECT_EQ(w[4], std::make_pair(64u, (3u << 16) + 6));
  EXPECT_EQ(Px(d, 5, 6), 7u);
  EXPECT_EQ(Px(d, 1, 0), 7u);
}

// Axis-aligned lines must give the same memory as the dedicated calls. DrawVLine takes x, then the
// two y values; DrawHLine takes the two x values, then y. The horizontal line is given from right
// to left, so swapped end points are covered too.
TEST_F(Engine, StraightLinesAreFills) {
  __dev_info* a = Surface(24, 24, 8);
  __dev_info* b = Surface(24, 24, 8);
  Fill(a, 0);
  Fill(b, 0);
  Corv_Ozmo_DrawLine(a, 10, 10, 10, 20, 5);
  Corv_Ozmo_DrawVLine(b, 10, 10, 20, 5);
  Corv_Ozmo_DrawLine(a, 20, 5, 10, 5, 6);
  Corv_Ozmo_DrawHLine(b, 10, 20, 5, 6);
  // Comparing the whole buffers finds stray pixels as well as missing ones. The two single-pixel
  // checks after it are needed because two surfaces left blank would also compare equal.
  EXPECT_EQ(std::memcmp(a->buffer, b->buffer, size_t(a->size)), 0);
  EXPECT_EQ(Px(a, 10, 20), 5u);
  EXPECT_EQ(Px(a, 15, 5), 6u);
}

// A copy takes a size, not a second corner. Register 60 carries the source position and 56 the
// destination position, both with x in the high half.
TEST_F(Engine, PlainCopy) {
  __dev_info* src = Surface(10, 10, 32);
  __dev_info* dst = Surface(20, 20, 32);
  // Each source pixel encodes its own position as y * 10 + x, so a shifted copy shows up as wrong
  // values. Destination (5, 6) must receive source (2, 1), which is 12: (6 - 5) * 10 + (5 - 3).
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) SetPx(src, x, y, 0xFF000000u | uint32_t(y * 10 + x));
  Fill(dst, 0);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_Bitblt(dst, 5, 6, 4, 3, src, 2, 1), 1); });
  const Writes want = {{80, BaseWord(dst)},   {84, BaseWord(src)}, {60, (2u << 16) | 1}, {56, (5u << 16) | 6},
                       {64, (4u << 16) | 3}, {40, 0x4},           {36, Control(0xCC, 32, kRect)}};
  EXPECT_EQ(Show(w), Show(want));
  for (int y = 0; y < 20; y++)
    for (int x = 0; x < 20; x++) {
      const bool in = x >= 5 && x < 9 && y >= 6 && y < 9;
      EXPECT_EQ(Px(dst, x, y), in ? 0xFF000000u | uint32_t((y - 5) * 10 + (x - 3)) : 0u) << x << "," << y;
    }
}

// The width is cut to 8 - 5 = 3 by the destination. The height is cut to 2 by both surfaces, since
// each has only rows 6 and 7 left. A copy that lies wholly outside still returns 1, so callers
// cannot tell from the result that nothing was drawn.
TEST_F(Engine, CopyLeavingTheSurfacesIsClipped) {
  __dev_info* src = Surface(8, 8, 8);
  __dev_info* dst = Surface(8, 8, 8);
  Fill(src, 9);
  Fill(dst, 0);
  // Overhangs the destination right and bottom and the source bottom: 3 x 2 pixels remain.
  const Writes w = Record([&] { Corv_Ozmo_Bitblt(dst, 5, 6, 6, 6, src, 0, 6); });
  ASSERT_EQ(w.size(), 7u);
  EXPECT_EQ(w[4], std::make_pair(64u, (3u << 16) | 2));
  int lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) lit += Px(dst, x, y) == 9;
  EXPECT_EQ(lit, 6);
  // Nothing of it inside: no operation at all.
  EXPECT_TRUE(Record([&] { EXPECT_EQ(Corv_Ozmo_Bitblt(dst, 8, 0, 2, 2, src, 0, 0), 1); }).empty());
}

// Source pixels equal to the key are skipped, so the destination keeps 0x7777 at columns 1 and 3.
// The 16-bit key is repeated to 32 bits like a colour, and the same value goes to registers 44 and
// 48.
TEST_F(Engine, ColourKeyedCopy) {
  __dev_info* src = Surface(4, 1, 16);
  __dev_info* dst = Surface(4, 1, 16);
  SetPx(src, 0, 0, 0x1111);
  SetPx(src, 1, 0, 0x00FF);
  SetPx(src, 2, 0, 0x2222);
  SetPx(src, 3, 0, 0x00FF);
  Fill(dst, 0x7777);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  ASSERT_EQ(Corv_Ozmo_SetCtx_SrcColorKey(ctx, 1, 0, 0x00FF), 1);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_Bitblt_Ext(ctx, dst, 0, 0, 4, 1, src, 0, 0), 1); });
  // A context copy first clears registers 72, 76 and 52, then writes the key, and only then the
  // words of a plain copy. In register 40, 0x1000 goes with the key. No ROP was set on this
  // context, so 0xCC is what a new one uses for a copy.
  const Writes want = {{72, 0},
                       {76, 0},
                       {52, 0},
                       {44, 0x00FF00FF},
                       {48, 0x00FF00FF},
                       {80, BaseWord(dst)},
                       {84, BaseWord(src)},
                       {60, 0},
                       {56, 0},
                       {64, (4u << 16) | 1},
                       {40, 0xC0001004},
                       {36, Control(0xCC, 16, kRect)}};
  EXPECT_EQ(Show(w), Show(want));
  EXPECT_EQ(Px(dst, 0, 0), 0x1111u);
  EXPECT_EQ(Px(dst, 1, 0), 0x7777u);
  EXPECT_EQ(Px(dst, 2, 0), 0x2222u);
  EXPECT_EQ(Px(dst, 3, 0), 0x7777u);
}

// The window runs from (2, 2) to (5, 4) without its right and bottom edges, giving 3 x 2 pixels,
// although FillRect_Ext itself takes inclusive corners. The fill covers the whole surface, so the
// window alone decides what is lit.
TEST_F(Engine, ClipWindowInsideKeepsTheRectangle) {
  __dev_info* d = Surface(10, 10, 8);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 3);
  ASSERT_EQ(Corv_Ozmo_SetCtx_ClipWindow(ctx, 2, 2, 5, 4), 1);
  ASSERT_EQ(Corv_Ozmo_SetCtx_ClipSwitch(ctx, 1, 0), 1);
  EXPECT_EQ(Corv_Ozmo_FillRect_Ext(ctx, d, 0, 0, 9, 9), 1);
  int lit = 0;
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 10; x++) lit += Px(d, x, y) == 3;
  EXPECT_EQ(lit, 3 * 2);  // right and bottom are exclusive
  EXPECT_EQ(Px(d, 2, 2), 3u);
  EXPECT_EQ(Px(d, 5, 3), 0u);
}

// Enabling blending changes the context's ROP to 0x88, and the copy adds 0x80 to the control word
// and 0x90 to register 40. The constant result alpha 0xFF goes to register 112 ahead of the other
// writes.
TEST_F(BexaEngine, AlphaCopy) {
  ASSERT_EQ(g_ge_features_inOzmo, 0x10001u);
  __dev_info* src = Surface(2, 1, 32);
  __dev_info* dst = Surface(2, 1, 32);
  // Traced with As = 128: red is (255 x 128 + 127) / 255 = 128, or 0x80, and blue is (255 x 127 +
  // 127) / 255 = 127, or 0x7F. The division drops the remainder. With As = 255 the second pixel
  // replaces the destination colour entirely.
  SetPx(src, 0, 0, 0x80FF0000);  // half-transparent red
  SetPx(src, 1, 0, 0xFF00FF00);  // opaque green
  Fill(dst, 0xFF0000FF);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  ASSERT_EQ(Corv_Ozmo_SetCtx_EnableAlphaBlend(ctx, 1), 1);
  ASSERT_EQ(Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(ctx, 1, 0), 1);
  ASSERT_EQ(Corv_Ozmo_SetCtx_RsltAinAlphaBlend(ctx, 0xFF), 1);
  ASSERT_EQ(find_ctx(ctx)->rop, 0x88);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_Bitblt_Ext(ctx, dst, 0, 0, 2, 1, src, 0, 0), 1); });
  const Writes want = {{112, 0xFF},
                       {100, 0},
                       {72, 0},
                       {76, 0},
                       {52, 0},
                       {80, BaseWord(dst)},
                       {84, BaseWord(src)},
                       {60, 0},
                       {56, 0},
                       {64, (2u << 16) | 1},
                       {40, 0xC0000094},
                       {36, Control(0x88, 32, kRect, 0x80)}};
  EXPECT_EQ(Show(w), Show(want));
  // (S x As + D x (255 - As) + 127) / 255 per channel; result alpha from register 112.
  EXPECT_EQ(Px(dst, 0, 0), 0xFF80007Fu);
  EXPECT_EQ(Px(dst, 1, 0), 0xFF00FF00u);
}

// The source is one flat colour, so a scaled copy would look the same as a plain one. The register
// checks therefore carry this test: no write to 112, 116 or 120, and a control word without
// feature bits.
TEST_F(Engine, SixteenBitCopyIgnoresScalingAlphaAndByteMask) {
  __dev_info* src = Surface(4, 4, 16);
  __dev_info* dst = Surface(4, 4, 16);
  Fill(src, 0x1234);
  Fill(dst, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ScalingSwitch(ctx, 1, 0);
  Corv_Ozmo_SetCtx_ScalingSrcDimension(ctx, 2, 2);
  Corv_Ozmo_SetCtx_ByteMaskFor32bBitblt(ctx, 1, 3);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xCC);
  const Writes w = Record([&] { Corv_Ozmo_Bitblt_Ext(ctx, dst, 0, 0, 4, 4, src, 0, 0); });
  for (const auto& e : w) EXPECT_TRUE(e.first != 116 && e.first != 120 && e.first != 112) << e.first;
  EXPECT_EQ(w.back(), std::make_pair(36u, Control(0xCC, 16, kRect)));
  EXPECT_EQ(Px(dst, 3, 3), 0x1234u);
}

// Registers 120 and 124 hold source size over destination size in 16.16 fixed point: 10 / 20 and 5
// / 10 are both 0.5, or 0x8000. Register 116 packs the source size as width << 12 | height, so 10
// x 5 gives its low part 0xA005.
TEST_F(NexoEngine, ScaledCopy) {
  ASSERT_EQ(g_ge_features_inOzmo, 0x1001Eu);
  __dev_info* src = Surface(10, 5, 32);
  __dev_info* dst = Surface(20, 10, 32);
  for (int y = 0; y < 5; y++)
    for (int x = 0; x < 10; x++) SetPx(src, x, y, 0xFF000000u | uint32_t(y << 8 | x));
  Fill(dst, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  ASSERT_EQ(Corv_Ozmo_SetCtx_ScalingSwitch(ctx, 1, 0), 1);
  ASSERT_EQ(Corv_Ozmo_SetCtx_ScalingSrcDimension(ctx, 10, 5), 1);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_Bitblt_Ext(ctx, dst, 0, 0, 20, 10, src, 0, 0), 1); });
  // Register 64 holds the destination size, not the source size. The closing write of 0 to
  // register 116 turns scaling off again, so it cannot carry over into a later operation.
  const Writes want = {{116, 0x4800A005},
                       {120, 0x8000},
                       {124, 0x8000},
                       {72, 0},
                       {76, 0},
                       {52, 0},
                       {80, BaseWord(dst)},
                       {84, BaseWord(src)},
                       {60, 0},
                       {56, 0},
                       {64, (20u << 16) | 10},
                       {40, 0xC0000004},
                       {36, Control(0xCC, 32, kRect, 1u << 14)},
                       {116, 0}};
  EXPECT_EQ(Show(w), Show(want));
  // Each source pixel covers a 2 x 2 block, so halving both coordinates finds its origin. No
  // values in between appear, which means that pixels are repeated and not blended.
  for (int y = 0; y < 10; y++)
    for (int x = 0; x < 20; x++) ASSERT_EQ(Px(dst, x, y), 0xFF000000u | uint32_t((y / 2) << 8 | (x / 2))) << x << "," << y;
}

TEST_F(NexoEngine, ScalingDirections) {
  __dev_info* src = Surface(200, 100, 32);
  __dev_info* dst = Surface(200, 100, 32);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_ScalingSwitch(ctx, 1, 1);
  struct Case {
    int sw, sh, dw, dh;
    // Halving the width only gives steps of 2.0 (0x20000) in x and 1.0 (0x10000) in y. Shrinking
    // one axis while enlarging the other, 200 x 50 to 100 x 100, gives 0 in register 116 instead.
    Writes want;  // the scaling registers
  } cases[] = {
      {200, 100, 100, 100, {{116, 0x80000000u | (1u << 28) | 0x08000000u | (200u << 12) | 100}, {120, 0x20000}, {124, 0x10000}}},
      {200, 50, 100, 100, {{116, 0}}},
  };
  for (const Case& c : cases) {
    Corv_Ozmo_SetCtx_ScalingSrcDimension(ctx, c.sw, c.sh);
    const Writes w = Record([&] { Corv_Ozmo_Bitblt_Ext(ctx, dst, 0, 0, c.dw, c.dh, src, 0, 0); });
    Writes scaling;
    // Only as many scaling writes as the case lists are kept, so the reset of register 116 after a
    // scaled copy is not compared.
    for (const auto& e : w)
      if (e.first >= 116 && e.first <= 124 && scaling.size() < c.want.size()) scaling.push_back(e);
    EXPECT_EQ(Show(scaling), Show(c.want)) << c.sw << "x" << c.sh;
  }
}

// The hatch number goes into register 40 from bit 18. Foreground and background go to registers 88
// and 92, each repeated to 32 bits. The fill also names the destination as its own source, in
// register 84.
TEST_F(Engine, HatchFill) {
  __dev_info* d = Surface(16, 8, 8);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  ASSERT_EQ(Corv_Ozmo_SetCtx_Hatch(ctx, 3), 1);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 0x0A);
  Corv_Ozmo_SetCtx_PatternBackColor(ctx, 0x0B);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_FillRect_Ext(ctx, d, 0, 0, 15, 7), 1); });
  const Writes want = {{72, 0},
                       {76, 0},
                       {52, 0},
                       {88, 0x0A0A0A0A},
                       {92, 0x0B0B0B0B},
                       {80, BaseWord(d)},
                       {84, BaseWord(d)},
                       {60, 0},
                       {56, 0},
                       {64, (16u << 16) | 8},
                       {40, 0xC0000000u | (3u << 18) | 0x20 | 0x4},
                       {36, Control(0xF0, 8, kRect)}};
  EXPECT_EQ(Show(w), Show(want));
  // Backward diagonal: row r lights column 7 - r of each 8 x 8 cell.
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 16; x++) ASSERT_EQ(Px(d, x, y), (x & 7) == 7 - y ? 0x0Au : 0x0Bu) << x << "," << y;
}

// One bit per pixel, one byte per row, with the highest bit leftmost: 0xF0 lights columns 0 to 3.
// Set bits take the foreground colour and clear bits the background. The four bytes of each word
// are equal, so the test does not depend on their order within the word.
TEST_F(Engine, UserMonoPatternFill) {
  __dev_info* d = Surface(8, 8, 32);
  Fill(d, 0);
  auto* words = static_cast<uint32_t*>(malloc(2 * sizeof(uint32_t)));
  words[0] = 0xF0F0F0F0;  // rows 0-3: left half
  words[1] = 0x0F0F0F0F;  // rows 4-7: right half
  const int pat = Corv_Ozmo_NewPattern(1, 32, words);
  ASSERT_EQ(pat, 1);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  ASSERT_EQ(Corv_Ozmo_SetCtx_PatternID(ctx, pat), 1);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 0xFFFFFFFF);
  Corv_Ozmo_SetCtx_PatternBackColor(ctx, 0xFF000000);
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_FillRect_Ext(ctx, d, 0, 0, 7, 7), 1); });
  const Writes pattern = {{88, 0xFFFFFFFF}, {92, 0xFF000000}, {128, 0xF0F0F0F0}, {132, 0x0F0F0F0F}};
  ASSERT_GE(w.size(), 7u);
  // The first three writes are the cleared registers 72, 76 and 52, so the pattern starts at index
  // 3: both colours, then the two words unchanged in registers 128 and 132.
  EXPECT_EQ(Show(Writes(w.begin() + 3, w.begin() + 7)), Show(pattern));
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++)
      ASSERT_EQ(Px(d, x, y), ((y < 4) == (x < 4)) ? 0xFFFFFFFFu : 0xFF000000u) << x << "," << y;
}

TEST_F(Engine, FillWithoutPatternUsesTheForegroundWhateverTheRop) {
  __dev_info* d = Surface(4, 4, 8);
  Fill(d, 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 0x44);
  // The corners are inclusive, so this fills columns and rows 1 and 2 and leaves (3, 3) alone.
  EXPECT_EQ(Corv_Ozmo_FillRect_Ext(ctx, d, 1, 1, 2, 2), 1);
  EXPECT_EQ(Px(d, 1, 1), 0x44u);
  EXPECT_EQ(Px(d, 3, 3), 0u);
  // A source ROP cannot fill a hatch, nor draw a line.
  Corv_Ozmo_SetCtx_Rop(ctx, 0xCC);
  Corv_Ozmo_SetCtx_Hatch(ctx, 2);
  EXPECT_EQ(Corv_Ozmo_FillRect_Ext(ctx, d, 0, 0, 3, 3), -1);
  EXPECT_EQ(Corv_Ozmo_DrawLine_Ext(ctx, d, 0, 0, 3, 1), -1);
}

// Pixels are taken from the low byte of each word upwards, so 0x04030201 draws 1, 2, 3, 4. A row
// of five bytes needs two words, and the three bytes left over are not drawn because register 64
// limits the width to 5.
TEST_F(Engine, PlainCpuCopy) {
  __dev_info* d = Surface(6, 2, 8);
  Fill(d, 0);
  // Two rows of five 8-bit pixels, eight bytes apart.
  uint32_t words[4] = {0x04030201, 0x00000005, 0x0D0C0B0A, 0x0000000E};
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_ShmToDevCopy(words, 5, 2, 8, 8, d, 1, 0), 1); });
  // Registers 72 and 76 hold 0 and the surface size, 6 x 2. The control word must come before the
  // data, since the words sent to 0xDB000 feed the operation it starts.
  const Writes want = {{80, BaseWord(d)}, {72, 0},         {76, (6u << 16) | 2}, {40, 0x40000000},
                       {56, 1u << 16},    {64, (5u << 16) | 2}, {36, Control(0xCC, 8, kRect)},
                       {0xDB000, words[0]}, {0xDB000, words[1]}, {0xDB000, words[2]}, {0xDB000, words[3]}};
  EXPECT_EQ(Show(w), Show(want));
  for (int x = 0; x < 5; x++) {
    EXPECT_EQ(Px(d, x + 1, 0), uint32_t(1 + x));
    EXPECT_EQ(Px(d, x + 1, 1), uint32_t(0x0A + x));
  }
  EXPECT_EQ(Px(d, 0, 0), 0u);
}

// The pixels come out low byte first, as in the plain copy: 0xFF, 0x02, 0xFF, 0x04. The two equal
// to the key leave 0x55 in place.
TEST_F(Engine, CpuCopyWithKeyAndByteSwitching) {
  __dev_info* d = Surface(4, 1, 8);
  Fill(d, 0x55);
  uint32_t words[1] = {0x04FF02FF};
  const Writes w =
      Record([&] { Corv_Ozmo_ShmToDevCopyWithByteSwitchingWithColorKey(words, 4, 1, 8, 4, d, 0, 0, 0xFF); });
  ASSERT_GE(w.size(), 4u);
  EXPECT_EQ(w[3], std::make_pair(48u, 0xFFFFFFFFu));
  EXPECT_EQ(w[4], std::make_pair(40u, 0x40001000u));
  EXPECT_EQ(words[0], 0x04FF02FFu);  // the caller's buffer is as it was
  EXPECT_EQ(Px(d, 0, 0), 0x55u);
  EXPECT_EQ(Px(d, 1, 0), 0x02u);
  EXPECT_EQ(Px(d, 2, 0), 0x55u);
  EXPECT_EQ(Px(d, 3, 0), 0x04u);
  unsigned int swap[2] = {0x11223344, 0xA1B2C3D4};
  // The swap works in place and its count is in words, not bytes.
  swap_word_bytes(swap, 2);
  EXPECT_EQ(swap[0], 0x44332211u);
  EXPECT_EQ(swap[1], 0xD4C3B2A1u);
}

// Of the 3 x 2 pixels placed at (2, 1) on a 4 x 2 surface, only the first two of the first row
// fit. Value 3 falls off the right edge and 4 to 6 fall below the bottom. The call still returns
// 1.
TEST_F(Engine, CpuCopyIsClippedToTheSurface) {
  __dev_info* d = Surface(4, 2, 32);
  // A second surface, filled with a marker, shows whether the overhanging pixels were written into
  // another surface's memory.
  __dev_info* next = Surface(4, 2, 32);
  Fill(d, 0);
  Fill(next, 0x99);
  uint32_t words[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy(words, 3, 2, 32, 12, d, 2, 1), 1);
  EXPECT_EQ(Px(d, 2, 1), 1u);
  EXPECT_EQ(Px(d, 3, 1), 2u);
  EXPECT_EQ(Px(d, 0, 0), 0u);
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 4; x++) EXPECT_EQ(Px(next, x, y), 0x99u);
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy(words, 3, 2, 32, 12, nullptr, 0, 0), -1);
}

}  // namespace
}  // namespace ozmotest
