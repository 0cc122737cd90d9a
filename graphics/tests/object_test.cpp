// Surfaces, contexts, patterns and planes: creation, use and release, and what a freed object does.
#include <cstdlib>

#include "fixture.h"

namespace ozmotest {
namespace {

// Each expected line length is the row's bytes rounded up to a multiple of 16. 100 pixels at 8
// bits take 100 bytes and become 112, 96 stays 96, 960 at 4 bits take 480, which already fits, and
// 10 at 32 bits take 40 and become 48. Ids must rise from one surface to the next, so each new id
// is compared with the one before it.
TEST_F(Engine, SurfaceLineLengthsAndIds) {
  struct Case {
    int width, bpp, line;
  } cases[] = {{100, 8, 112}, {96, 8, 96}, {960, 4, 480}, {10, 32, 48}};
  int last = -1;
  for (const Case& c : cases) {
    __dev_info* d = nullptr;
    const int id = Corv_Ozmo_NewSurf(c.width, 2, c.bpp, &d);
    ASSERT_GT(id, last);
    last = id;
    EXPECT_EQ(d->lineLen, c.line) << c.width << "x" << c.bpp;
    EXPECT_EQ(d->size, c.line * 2);
    EXPECT_EQ(d->attached, 1);
  }
  // A failed creation uses up its id.
  __dev_info* d = nullptr;
  // 4000 x 4000 at 32 bits asks for 64,000,000 bytes, and the refusal comes back as -1. The next
  // surface that succeeds therefore gets last + 2, with last + 1 spent on this one.
  EXPECT_EQ(Corv_Ozmo_NewSurf(4000, 4000, 32, &d), -1);
  EXPECT_EQ(Corv_Ozmo_NewSurf(1, 1, 8, &d), last + 2);
  EXPECT_EQ(Corv_Ozmo_NewSurf(-5, 1, 8, &d), -1);
}

// The test keeps the pointer d after its surface is freed and passes it to every kind of call that
// takes a record. Both ways of freeing, by id and by record, must answer -1 the second time rather
// than release the block twice.
TEST_F(Engine, FreedSurfaceIsRefused) {
  int id = -1;
  __dev_info* d = Surface(16, 16, 8, &id);
  __dev_info* other = Surface(16, 16, 8);
  EXPECT_EQ(Corv_Ozmo_FreeSurf(id), 1);
  EXPECT_EQ(Corv_Ozmo_FreeSurf(id), -1);
  EXPECT_EQ(find_surf(id), nullptr);
  // The stale record is never read: every use is refused as the engine refuses an unknown record.
  EXPECT_EQ(Corv_Ozmo_DrawRect(d, 0, 0, 1, 1, 1), -1);
  EXPECT_EQ(Corv_Ozmo_DrawLine(d, 0, 0, 3, 1, 1), -1);
  EXPECT_EQ(Corv_Ozmo_DrawPoint(d, 0, 0, 1), -1);
  EXPECT_EQ(Corv_Ozmo_GetPoint(d, 0, 0), -1);
  // Here the destination is live and only the source is freed, so the -1 shows that the source
  // record is checked as well.
  EXPECT_EQ(Corv_Ozmo_Bitblt(other, 0, 0, 2, 2, d, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_Bitblt_Ext(0, other, 0, 0, 2, 2, d, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_ShowSurf(9, d, 0, 0), -1);
  EXPECT_EQ(Ozmo_FreeSurf_By_DevInfo(d), -1);
  uint32_t w = 0;
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy(&w, 1, 1, 8, 4, d, 0, 0), -1);
  EXPECT_EQ(Corv_Ozmo_AttachSurf2HWPlane(9, d), -1);
  // Its block is free again.
  __dev_info* again = Surface(16, 16, 8);
  EXPECT_NE(again, nullptr);
}

// Both records are given plane 10 by hand, without attaching either. The look-up must return the
// one created first, and move on to the second once the first is freed.
TEST_F(Engine, OldestSurfaceOfAPlaneIsFound) {
  __dev_info* a = Surface(8, 8, 8);
  __dev_info* b = Surface(8, 8, 8);
  a->planeId = 10;
  b->planeId = 10;
  EXPECT_EQ(find_surf_4plane(10), a);
  EXPECT_EQ(Ozmo_FreeSurf_By_DevInfo(a), 1);
  EXPECT_EQ(find_surf_4plane(10), b);
}

TEST_F(Engine, AttachAndShowSurface) {
  __dev_info* d = Surface(32, 8, 16);
  // The upper 16 bits hold the height and the lower 16 the width, here 8 and 32 to match the
  // surface. The value is set before the surface is attached.
  d->planeScale = (8u << 16) | 32;
  EXPECT_EQ(Corv_Ozmo_AttachSurf2HWPlane(10, d), 1);
  // Engine plane 10 is the simulator's plane 2, as plane 9 is its plane 1 in PlaneFunctions. The
  // plane is given a physical start address: the buffer's offset from baseFB, added to basePhyFB.
  EXPECT_EQ(simgfx::ReadPlane(2).start, uint32_t(d->buffer - d->baseFB) + d->basePhyFB);
  // Success codes differ from call to call: AttachSurf2HWPlane answers 1, ShowSurf 2, and
  // ShowPlane and HidePlane 0. A caller can't test them all in the same way.
  EXPECT_EQ(Corv_Ozmo_ShowSurf(10, d, 4, 6), 2);
  EXPECT_EQ(simgfx::ReadPlane(2).x, 4);
  EXPECT_EQ(simgfx::ReadPlane(2).y, 6);
  EXPECT_EQ(Corv_Ozmo_ShowPlane(10), 0);
  EXPECT_TRUE(simgfx::ReadPlane(2).enabled);
  EXPECT_EQ(Corv_Ozmo_HidePlane(10), 0);
  EXPECT_FALSE(simgfx::ReadPlane(2).enabled);
}

TEST_F(Engine, PointsRoundTripAndStayInside) {
  __dev_info* d8 = Surface(4, 4, 8);
  __dev_info* d16 = Surface(4, 4, 16);
  __dev_info* d32 = Surface(4, 4, 32);
  EXPECT_EQ(Corv_Ozmo_DrawPoint(d16, 1, 2, 0xABCD), 1);
  EXPECT_EQ(Corv_Ozmo_GetPoint(d16, 1, 2), 0xABCD);
  EXPECT_EQ(Px(d16, 1, 2), 0xABCDu);  // little-endian in the frame buffer
  EXPECT_EQ(Corv_Ozmo_DrawPoint(d32, 3, 3, 0x01020304), 1);
  EXPECT_EQ(Corv_Ozmo_GetPoint(d32, 3, 3), 0x01020304);
  // An 8-bit surface keeps only the low byte of the colour, so 0x1FF is stored and read back as
  // 0xFF.
  EXPECT_EQ(Corv_Ozmo_DrawPoint(d8, 0, 0, 0x1FF), 1);
  EXPECT_EQ(Corv_Ozmo_GetPoint(d8, 0, 0), 0xFF);
  // Valid columns of a 4-pixel row are 0 to 3, so x = 4 is the first one outside. A negative y is
  // refused in the same way.
  EXPECT_EQ(Corv_Ozmo_DrawPoint(d8, 4, 0, 1), -1);
  EXPECT_EQ(Corv_Ozmo_GetPoint(d8, 0, -1), -1);
  __dev_info* d4 = Surface(8, 2, 4);
  // The point lies inside the surface, but a 4-bit depth has no point read, so the answer is -1
  // here too.
  EXPECT_EQ(Corv_Ozmo_GetPoint(d4, 0, 0), -1);
}

// The second surface is created straight after the first and filled with 0x5A, so that a write
// running past the end of d can show up as a changed pixel there. The first is filled with 0, so
// any pixel drawn in it can be counted.
TEST_F(Engine, PrimitivesOutsideTheSurfaceDrawNothingOutside) {
  __dev_info* d = Surface(8, 8, 8);
  __dev_info* next = Surface(8, 8, 8);
  Fill(d, 0);
  Fill(next, 0x5A);
  EXPECT_EQ(Corv_Ozmo_DrawLine(d, 0, 0, 20, 9, 1), -1);
  EXPECT_EQ(Corv_Ozmo_DrawRect(d, 4, 4, 12, 12, 1), 1);  // does not fit: nothing drawn
  // Columns 7 and 8 are asked for and only 7 exists. The call answers 0 and draws nothing, where
  // DrawRect answers 1 for a rectangle that doesn't fit, so the return value alone doesn't tell
  // whether pixels changed.
  EXPECT_EQ(Corv_Ozmo_BitBltFG2Dev(d, 7, 0, 2, 1, 1), 0);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  // Raster operation 0xF0 copies the pattern and ignores source and destination, so the blit below
  // paints the pattern colour 2, which is non-zero and therefore counted.
  Corv_Ozmo_SetCtx_Rop(ctx, 0xF0);
  Corv_Ozmo_SetCtx_PatternForeColor(ctx, 2);
  EXPECT_EQ(Corv_Ozmo_BitBltFG2Dev_Ext(ctx, d, 6, 6, 5, 5), 1);  // clipped to 2 x 2
  EXPECT_EQ(Corv_Ozmo_DrawPoint_Ext(ctx, d, 8, 0), -1);
  EXPECT_EQ(Corv_Ozmo_DrawLine_Ext(ctx, d, 0, 0, 9, 3), -1);
  int lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) lit += Px(d, x, y) != 0;
  // The four lit pixels are columns 6 and 7 of rows 6 and 7, left of the 5 x 5 blit after
  // clipping. Any more would mean that one of the refused calls had drawn part of its shape.
  EXPECT_EQ(lit, 4);
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) ASSERT_EQ(Px(next, x, y), 0x5Au);
}

TEST_F(Engine, NewContextDefaults) {
  const int id = Corv_Ozmo_NewContext(nullptr);
  // The first context made gets id 1. Id 0 is never returned here, yet it can be selected, as the
  // end of FreedContextIsRefused shows.
  ASSERT_EQ(id, 1);
  const DrawContext* c = find_ctx(id);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->rop, 0xCC);
  EXPECT_EQ(c->hatch, 7);
  EXPECT_EQ(c->clipOn, 1);
  EXPECT_EQ(c->clipMode, 1);
  EXPECT_EQ(c->clipRight, 0);
  EXPECT_EQ(c->srcKeyMode, 1);
  EXPECT_EQ(c->fontHeight, 18);
  EXPECT_EQ(c->edgeAdvanceStep, 2);
  EXPECT_EQ(c->scaleFontWidth, 0x10000);
  EXPECT_EQ(c->resetBeforeScaleUp, 1);
  EXPECT_EQ(c->byteSignFlags, 12);
  EXPECT_EQ(c->offsetVector, 0x8080u);
  // Coefficients are 16.16 fixed point, so 0x10000 is 1.0, as it is for scaleFontWidth. 113508 /
  // 65536 is about 1.732, -22020 about -0.336, -45744 about -0.698 and 89849 about 1.371.
  const int32_t bt601[16] = {0x10000, 0, 0, 0, 0, 0x10000, 113508, 0, 0, 0x10000, -22020, -45744, 0, 0x10000, 0, 89849};
  for (int i = 0; i < 16; i++) EXPECT_EQ(c->matrix[i], bt601[i]) << i;
}

TEST_F(Engine, SettersStoreTheirFields) {
  const int id = Corv_Ozmo_NewContext(nullptr);
  DrawContext* c = find_ctx(id);
  // Hatch 6 is out of range: the call still answers 1, but the stored value is 7, the default of a
  // new context. 5 is stored as given.
  EXPECT_EQ(Corv_Ozmo_SetCtx_Hatch(id, 6), 1);
  EXPECT_EQ(c->hatch, 7);
  EXPECT_EQ(Corv_Ozmo_SetCtx_Hatch(id, 5), 1);
  EXPECT_EQ(c->hatch, 5);
  // Switching the blend also replaces the raster operation: off gives 0xCC, a plain source copy,
  // and on gives 0x88. A rop set earlier doesn't survive this call.
  EXPECT_EQ(Corv_Ozmo_SetCtx_EnableAlphaBlend(id, 0), 1);
  EXPECT_EQ(c->rop, 0xCC);
  EXPECT_EQ(Corv_Ozmo_SetCtx_EnableAlphaBlend(id, 1), 1);
  EXPECT_EQ(c->rop, 0x88);
  // Alpha source 3 for the destination, and 2 for the source below, fall back to 0 while the call
  // still reports success.
  EXPECT_EQ(Corv_Ozmo_SetCtx_AdSourceinAlphaBlend(id, 3, 9), 1);
  EXPECT_EQ(c->dstAlphaSource, 0);
  EXPECT_EQ(Corv_Ozmo_SetCtx_AsSourceinAlphaBlend(id, 2, 9), 1);
  EXPECT_EQ(c->srcAlphaSource, 0);
  Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(id, 0, 0x123);
  // Format 5 is stored as 1, and the new constant 0x456 is dropped: the 0x123 given with format 0
  // remains.
  EXPECT_EQ(Corv_Ozmo_SetCtx_PxlSrcFmtinAlphaBlend(id, 5, 0x456), 1);
  EXPECT_EQ(c->pixelSrcFormat, 1);
  EXPECT_EQ(c->constAlpha, 0x123);
  EXPECT_EQ(Corv_Ozmo_SetCtx_ClipWindow(id, 0, 0, 4095, 10), 1);
  // 4095 is the largest coordinate accepted. One bad edge refuses the whole window, so the bottom
  // stays 10 and doesn't become 20.
  EXPECT_EQ(Corv_Ozmo_SetCtx_ClipWindow(id, 0, 0, 4096, 20), -1);
  EXPECT_EQ(c->clipRight, 4095);
  EXPECT_EQ(c->clipBottom, 10);
  // The first two arguments become the top two bytes and the pattern the low 16 bits: 0x12, 0x34
  // and 0xF0F0 make 0x1234F0F0. Setting a style also switches styled lines on.
  EXPECT_EQ(Corv_Ozmo_SetCtx_LineStyle(id, 0x12, 0x34, 0xF0F0), 1);
  EXPECT_EQ(c->lineStyle, 0x1234F0F0u);
  EXPECT_EQ(c->lineStyleOn, 1);
  EXPECT_EQ(Corv_Ozmo_SetCtx_LoadYUV2RGBMatrix(id, 4), -1);
  EXPECT_EQ(c->offsetVector, 0x8080u);
  // Matrix 3 expands limited-range luma. The byte 0xF0 in the offset vector is -16 as a signed
  // byte, and 76284 / 65536 is about 1.164. The refused index 4 above must leave the old vector
  // alone.
  EXPECT_EQ(Corv_Ozmo_SetCtx_LoadYUV2RGBMatrix(id, 3), 1);
  EXPECT_EQ(c->offsetVector, 0xF08080u);
  EXPECT_EQ(c->matrix[5], 76284);
  EXPECT_EQ(c->matrix[6], 138609);
  // The four selectors are packed three bits each, the first highest: 4 << 9, 2 << 6, 1 << 3 and 0
  // add up to 0x888.
  EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertPath1(id, 1, 4, 2, 1, 0), 1);
  EXPECT_EQ(c->path1, 0x888);
  // Each offset is kept as one signed byte, the first on top: -1, 2, -128 and 0 become FF, 02, 80
  // and 00.
  EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertOffsetVector(id, -1, 2, -128, 0), 1);
  EXPECT_EQ(c->offsetVector, 0xFF028000u);
  // The flags are single bits, first argument highest. 7 counts as one set bit and doesn't spill
  // into its neighbours, giving binary 1010.
  EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertByteSignBeforeFeedingInMatrix(id, 1, 0, 7, 0), 1);
  EXPECT_EQ(c->byteSignFlags, 0xA);
  // Only the low four bits of the mask are kept, one for each byte of a 32-bit pixel, so 0x1F
  // becomes 0xF.
  EXPECT_EQ(Corv_Ozmo_SetCtx_ByteMaskFor32bBitblt(id, 1, 0x1F), 1);
  EXPECT_EQ(c->byteMask, 0xF);
}

// Setters of the new-mode blend, alpha scales, scaling and conversion: 1, and -1 only for an unknown context.
TEST_F(Engine, SettersReportSuccess) {
  const int id = Corv_Ozmo_NewContext(nullptr);
  const int unknown = 99;
  for (int ctx : {id, unknown}) {
    const int want = ctx == id ? 1 : -1;
    EXPECT_EQ(Corv_Ozmo_SetCtx_NewModeAlphaBlend(ctx, 1, 1, 0x80), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_ConstRGBInNewModeAlphaBlend(ctx, 1, 0x123456), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcAlphaScale(ctx, 1, 2, 1), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_DstAlphaScale(ctx, 1, 2, 1), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_ScalingSrcDimension(ctx, 4, 4), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_ResetGEBeforeScalingUpSwitch(ctx, 0), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertSwitch(ctx, 1), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertByteSignBeforeFeedingInMatrix(ctx, 1, 1, 0, 0), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertPath1(ctx, 1, 0, 1, 2, 3), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertPath2(ctx, 0, 0, 1, 2, 3), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertOffsetVector(ctx, 0, 0, 0, 0), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertAlternativeData(ctx, 1, 2, 3, 4), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte3(ctx, 1, 2, 3, 4), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte2(ctx, 1, 2, 3, 4), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte1(ctx, 1, 2, 3, 4), want);
    EXPECT_EQ(Corv_Ozmo_SetCtx_SrcConvertMatrixCol4ResultByte0(ctx, 5, 6, 7, 8), want);
  }
  const DrawContext* c = find_ctx(id);
  // No call in the loop names a raster operation, yet the context leaves with 0x88 instead of the
  // default 0xCC.
  EXPECT_EQ(c->rop, 0x88);
  EXPECT_EQ(c->alternativeData, 0x01020304u);
  // The four arguments are packed with the first in the top byte. The byte 0 setter below fills
  // the last four matrix entries, 12 to 15, in argument order.
  EXPECT_EQ(c->matrix[12], 5);
  EXPECT_EQ(c->matrix[15], 8);
}

TEST_F(Engine, FreedContextIsRefused) {
  const int id = Corv_Ozmo_NewContext(nullptr);
  __dev_info* d = Surface(8, 8, 8);
  ASSERT_EQ(Corv_Ozmo_FreeContext(id), 1);
  EXPECT_EQ(Corv_Ozmo_FreeContext(id), -1);
  EXPECT_EQ(Corv_Ozmo_SetContext(id), -1);
  EXPECT_EQ(Corv_Ozmo_SetCtx_Rop(id, 0xF0), -1);
  EXPECT_EQ(Corv_Ozmo_FillRect_Ext(id, d, 0, 0, 1, 1), -1);
  EXPECT_EQ(Corv_Ozmo_BitBltFG2Dev_Ext(id, d, 0, 0, 1, 1), -1);
  // The surface is live and serves as both source and destination, so the -1 can only come from
  // the freed context.
  EXPECT_EQ(Corv_Ozmo_Bitblt_Ext(id, d, 0, 0, 1, 1, d, 2, 2), -1);
  EXPECT_EQ(Corv_Ozmo_DrawLine_Ext(id, d, 0, 0, 3, 1), -1);
  EXPECT_EQ(Corv_Ozmo_DrawPoint_Ext(id, d, 0, 0), -1);
  EXPECT_EQ(Ozmo_DrawHLine_Ext(id, d, 0, 3, 0), -1);
  uint32_t w = 0;
  EXPECT_EQ(Corv_Ozmo_ShmToDevCopy_Ext(id, &w, 0, 0, 1, 1, 4, 0, d, 0, 0), -1);
  // Drawing goes on with the current copy kept.
  EXPECT_EQ(Corv_Ozmo_DrawRect(d, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(Corv_Ozmo_SetContext(0), 1);
}

// The first table gives operations on the source, such as 0x66 for source XOR destination and 0xCC
// for a source copy. The second gives operations on the pattern, with 0xF0 as the pattern copy. A
// mode below its range, such as -3, falls back to that copy.
TEST_F(Engine, DrawingModeTables) {
  EXPECT_EQ(MapMWMode2ROP3(1), 0x66);
  EXPECT_EQ(MapMWMode2ROP3(12), 0x22);
  EXPECT_EQ(MapMWMode2ROP3(16), 0xCC);
  EXPECT_EQ(MapMWMode2ROP3_2(0), 0xF0);
  EXPECT_EQ(MapMWMode2ROP3_2(6), 0xA5);
  EXPECT_EQ(MapMWMode2ROP3_2(-3), 0xF0);
}

TEST_F(Engine, PatternsAndTheirIds) {
  EXPECT_EQ(Corv_Ozmo_SetCtx_PatternID(0, 1), -1);  // none exists yet
  auto* words = static_cast<uint32_t*>(calloc(2, sizeof(uint32_t)));
  const int first = Corv_Ozmo_NewPattern(1, 8, words);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(Corv_Ozmo_FreePattern(first), 1);
  EXPECT_EQ(Corv_Ozmo_FreePattern(first), -1);
  EXPECT_EQ(Corv_Ozmo_NewPattern(1, 8, nullptr), -1);
  // From a file: a mono pattern with one number gets a zero second word; a colour one reads 2 x bpp.
  const std::string mono = tvtest::Root() + "/mono.pat";
  tvtest::WriteFile(mono, "0xA5A5A5A5\n");
  const int m = Corv_Ozmo_NewPatternFromFile(1, 8, mono.c_str());
  // The freed id 1 is not given out again, and the creation refused for null words used up no id,
  // unlike a failed surface creation, so this pattern gets 2.
  EXPECT_EQ(m, 2);
  ASSERT_NE(find_pattern(m), nullptr);
  EXPECT_EQ(find_pattern(m)->data[0], 0xA5A5A5A5u);
  EXPECT_EQ(find_pattern(m)->data[1], 0u);
  std::string text;
  // The file holds 20 numbers, more than the 16 words an 8-bit colour pattern takes (64 pixels of
  // one byte each). They are written in decimal but read as hexadecimal.
  for (int i = 0; i < 20; i++) text += std::to_string(i + 1) + " ";
  const std::string colour = tvtest::Root() + "/colour.pat";
  tvtest::WriteFile(colour, text);
  const int c = Corv_Ozmo_NewPatternFromFile(0, 8, colour.c_str());
  ASSERT_NE(find_pattern(c), nullptr);
  EXPECT_EQ(find_pattern(c)->data[15], 0x16u);  // hexadecimal "16"
  EXPECT_EQ(Corv_Ozmo_NewPatternFromFile(0, 8, (tvtest::Root() + "/none").c_str()), -1);
  // A colour pattern of another depth is not loaded.
  __dev_info* d32 = Surface(8, 8, 32);
  // Record collects the register writes made during the call. The refusal must come before the
  // first of them, or the pattern registers would be left half changed.
  const Writes w = Record([&] { EXPECT_EQ(Corv_Ozmo_SetPatternByID(d32, c), -1); });
  EXPECT_TRUE(w.empty());
  __dev_info* d8 = Surface(8, 8, 8);
  const Writes loaded = Record([&] { EXPECT_EQ(Corv_Ozmo_SetPatternByID(d8, c), 1); });
  ASSERT_EQ(loaded.size(), 16u);
  // There is one write for each of the 16 words. The last goes to 188, which is 128 + 15 * 4, in
  // the range that UserPatternWithASourceRopLoadsNothing expects to stay untouched.
  EXPECT_EQ(loaded[15], std::make_pair(188u, 0x16u));
}

TEST_F(Engine, UserPatternWithASourceRopLoadsNothing) {
  __dev_info* d = Surface(8, 8, 8);
  auto* words = static_cast<uint32_t*>(calloc(2, sizeof(uint32_t)));
  const int p = Corv_Ozmo_NewPattern(1, 8, words);
  const int ctx = Corv_Ozmo_NewContext(nullptr);
  Corv_Ozmo_SetCtx_PatternID(ctx, p);
  // A new context has rop 0xCC, which uses the source and no pattern. Selecting a pattern must
  // then cause no write between 128 and 252.
  const Writes w = Record([&] { Corv_Ozmo_Bitblt_Ext(ctx, d, 0, 0, 2, 2, d, 4, 4); });
  for (const auto& e : w) EXPECT_TRUE(e.first < 128 || e.first > 252) << e.first;
}

TEST_F(Engine, PlaneFunctions) {
  // The codes tell two failures apart: 1 for plane number 12, and 3 for plane 9 while no surface
  // is attached to it.
  EXPECT_EQ(Corv_Ozmo_ShowPlane(12), 1);
  EXPECT_EQ(Corv_Ozmo_ShowPlane(9), 3);
  EXPECT_EQ(Corv_Ozmo_PutOSDTop(9), 0);
  EXPECT_EQ(Corv_Ozmo_SwitchOSDPlaneColorKey(9, 1), 0);
  EXPECT_TRUE(simgfx::ReadColorKey(1).enabled);
  EXPECT_EQ(Corv_Ozmo_BLDFVInterPolationEnable(10, 1, 0), -1);
  EXPECT_EQ(Corv_Ozmo_SetOSDPlaneColorKey(9, 0x123456, 0, 3), -1);
  EXPECT_EQ(Corv_Ozmo_SetPallette(nullptr, 9, nullptr, 0, 1), 0);  // plane not set up
  __dev_info* d = Surface(16, 4, 8);
  d->planeScale = (4u << 16) | 16;
  ASSERT_EQ(Corv_Ozmo_AttachSurf2HWPlane(9, d), 1);
  OzmoPaletteEntry pal[3] = {{255, 0, 0, 255}, {0, 128, 0, 64}, {1, 2, 3, 4}};
  EXPECT_EQ(Corv_Ozmo_SetPallette(nullptr, 9, pal, 5, 3), 1);
  // Three entries are written from index 5, so index 6 holds the second one, {0, 128, 0, 64}.
  // Transparency goes in the top byte, then red, green and blue: 0x40, 0x00, 0x80, 0x00.
  EXPECT_EQ(simgfx::PaletteEntry(1, 6), 0x40008000u);
  OzmoPaletteEntry back[3] = {};
  EXPECT_EQ(Corv_Ozmo_GetPallette(nullptr, 9, back, 5, 3), 0);
  EXPECT_EQ(back[2].blue, 3);
  EXPECT_EQ(back[2].transparency, 4);
  // A 15-bit key becomes the 24-bit key of its components, and reads back the same.
  EXPECT_EQ(Corv_Ozmo_SetOSDPlaneColorKey(9, (31u << 10) | (1u << 5), 2, 1), 0);
  // Five-bit components widen to eight bits: 31 becomes 0xFF and 1 becomes 0x08, so full red with
  // green 1 gives 0xFF0800.
  EXPECT_EQ(simgfx::ReadColorKey(1).rgb, 0xFF0800u);
  uint32_t key = 0;
  int mode = 0;
  EXPECT_EQ(Corv_Ozmo_GetOSDPlaneColorKey(9, &key, &mode, 1), 0);
  EXPECT_EQ(key, (31u << 10) | (1u << 5));
  EXPECT_EQ(mode, 2);
  // Each factor is split over two registers, low byte first: 0x1234 puts 0x34 in 15 and 0x12 in
  // 16, and the high byte of 0x0567 lands in 18.
  EXPECT_EQ(Corv_Ozmo_SetPlaneScaleFactor(9, 0x1234, 0x0567), 1);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[15], 0x34);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[16], 0x12);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[18], 0x05);
  // 0x2B is split as 5 * 8 + 3: the 5 goes to the low bits of register 40 and the 3 to bits 3 to 5
  // of register 42. A second argument of 0 sets bit 4 of register 40, and 1 clears it.
  EXPECT_EQ(Corv_Ozmo_SetPlaneFlashOpaque(9, 0, 0x2B), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[40] & 0x1F, 0x10 | 0x05);
  EXPECT_EQ((simgfx::ReadPlane(1).reg[42] >> 3) & 7, 3);
  EXPECT_EQ(Corv_Ozmo_SetPlaneFlashOpaque(9, 1, 0), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[40] & 0x10, 0);
  int vsync = -1;
  EXPECT_EQ(Corv_Ozmo_GetVSync(9, &vsync), 1);
  EXPECT_EQ(Corv_Ozmo_EnableMirror(9, 1, 1), 0);
  EXPECT_EQ(simgfx::ReadPlane(1).reg[31] & 0x2, 0x2);
  EXPECT_EQ(Corv_Ozmo_SetPlnFIFOLvlByInfo(9, 720, 32), 0);
}

TEST_F(Engine, DefaultPaletteIsReadOnce) {
  OzmoPaletteEntry pal[256];
  EXPECT_EQ(Corv_Ozmo_GetDefaultPallette(nullptr, pal), 1);
  EXPECT_EQ(Corv_Ozmo_GetDefaultPallette(nullptr, pal), 1);
}

}  // namespace
}  // namespace ozmotest
