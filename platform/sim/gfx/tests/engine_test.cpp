// The 2D engine model, driven through its registers as the graphics engine drives it, checked
// pixel for pixel against plain software references written here.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "sim/board.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "simgfx/gfx.h"
#include "tvtest/tvtest.h"

namespace {

using simgfx::kEngineDataPortPhys;
using simgfx::kEngineRegsPhys;

// A surface in frame-buffer memory.
struct Surface {
  uint32_t phys;
  int width, height, bpp;
  uint32_t pitch;

  // Whole bytes per pixel, so a surface must be 8, 16 or 32 bpp; Get, Set and At all step by this.
  unsigned Bytes() const { return unsigned(bpp / 8); }
  // The address is built in 64 bits and x and y are not checked against the size, so callers keep
  // them inside. A view with a different pitch over the same phys reaches the same bytes.
  uint8_t* At(int x, int y) const { return sim::PhysMemBase() + phys + uint64_t(y) * pitch + uint64_t(x) * Bytes(); }
  // Assembles the pixel from its lowest byte up, whatever the host's byte order, and leaves the
  // bits above the depth zero. Expected values therefore have to be masked to the depth before
  // they are compared.
  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    for (unsigned i = 0; i < Bytes(); i++) v |= uint32_t(At(x, y)[i]) << (8 * i);
    return v;
  }
  void Set(int x, int y, uint32_t v) const {
    for (unsigned i = 0; i < Bytes(); i++) At(x, y)[i] = uint8_t(v >> (8 * i));
  }
  // Base address in 16-byte units in bits 0-21 and pitch in 16-byte units from bit 22: a pitch
  // that is a multiple of 16, shifted by 18, is pitch / 16 shifted by 22. For phys 0x1800000 and
  // pitch 48 this gives 0x180000 + 0xC00000 = 0xD80000. A pitch that is no multiple of 16 would
  // spill into the address bits.
  uint32_t BaseWord() const { return ((phys >> 4) & 0x3FFFFF) + (pitch << 18); }
  // Row by row without the padding between width and pitch, so pixel (x, y) is at index y * width
  // + x. The tests index their expected vectors the same way.
  std::vector<uint32_t> Pixels() const {
    std::vector<uint32_t> out;
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) out.push_back(Get(x, y));
    return out;
  }
  // Writes straight to memory, past the engine, so it neither needs nor disturbs any register.
  // Padding bytes are left alone.
  void Fill(const std::function<uint32_t(int, int)>& f) const {
    for (int y = 0; y < height; y++)
      for (int x = 0; x < width; x++) Set(x, y, f(x, y));
  }
};

// First differing pixel, for readable failures.
std::string FirstDiff(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, int width) {
  // Comparing the sizes first keeps want[i] in range in the loop below.
  if (got.size() != want.size()) return "sizes differ";
  for (size_t i = 0; i < got.size(); i++)
    if (got[i] != want[i]) {
      char buf[96];
      snprintf(buf, sizeof buf, "first difference at (%d,%d): 0x%x, want 0x%x", int(i % width), int(i / width), got[i], want[i]);
      return buf;
    }
  return "equal";
}
// Compares a text rather than the vectors, so a failure prints one position and two values instead
// of every pixel. The surface argument is evaluated twice, and a message can be streamed after the
// macro.
#define EXPECT_PIXELS(surface, want) EXPECT_EQ(FirstDiff((surface).Pixels(), (want), (surface).width), "equal")

// Gives 0, 1 and 2 for 8, 16 and 32 bpp, placed in bits 8-9 of the control word. Code 3 is left
// over, and the refusal test uses it as a depth that does not exist.
uint32_t DepthCode(int bpp) { return uint32_t(bpp / 16) << 8; }

// Register access and surface allocation shared by the engine tests. Register values stay from one
// operation to the next, and several tests rely on that by rewriting only what changes, so a
// set-up that alters later operations has to be cleared again by the test that made it.
class Engine : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(simgfx::AttachGraphics()); }
  void TearDown() override { simgfx::SetEngineDrawing(true); }  // as a test that turned it off left it

  static void W(uint32_t off, uint32_t v) { sim::WritePhys(kEngineRegsPhys + off, 4, v); }
  static uint32_t R(uint32_t off) { return sim::ReadPhys(kEngineRegsPhys + off, 4); }
  // The data port lies outside the register block. A word counts as source data only while a
  // started operation is waiting for it; otherwise it is dropped and counted.
  static void Feed(uint32_t word) { sim::WritePhys(kEngineDataPortPhys, 4, word); }
  // Writing register 36 starts the operation, so it comes after all the other registers and before
  // any fed word. The ROP is in bits 24-31, the depth code in bits 8-9, and the low bits choose
  // the operation: 1 a rectangle, 2 a point, 4 a line.
  static void Go(uint32_t control) { W(36, control); }

  // The registers every operation programs, as the engine writes them.
  static void Target(const Surface& dst, int x, int y, int w, int h, uint32_t cmd) {
    W(80, dst.BaseWord());
    // Masking y to 13 bits keeps it out of the x half of the word.
    W(56, (uint32_t(x) << 16) | (uint32_t(y) & 0x1FFF));
    W(64, (uint32_t(w) << 16) | uint32_t(h));
    // Command bits used by the tests: 2 takes the source from the frame buffer instead of the data
    // port, 12 and 16 turn on the source and destination keys, 14 takes a solid brush from
    // register 88, 30 turns on clipping.
    W(40, cmd);
  }
  // Sets the source base and position; it may come before or after Target, since the two share no
  // register. Lines use register 60 for their step terms instead, so a copy after a line has to
  // call this again.
  static void Source(const Surface& src, int x, int y) {
    W(84, src.BaseWord());
    W(60, (uint32_t(x) << 16) | uint32_t(y));
  }
  // Registers 192 and 196 are written while bit 30 of register 16 is set, and the bit is cleared
  // again afterwards. Reading register 16 back each time keeps its other bits as they were.
  static void NewModeRegs(uint32_t r192, uint32_t r196) {
    W(16, R(16) | (1u << 30));
    W(192, r192);
    W(196, r196);
    W(16, R(16) & ~(1u << 30));
  }

  // Takes the next piece of frame-buffer memory and clears it, padding included. Nothing is given
  // back, so surfaces made in one test do not overlap.
  Surface Make(int w, int h, int bpp, uint32_t offset = 0) {
    // The pitch is rounded up to 16 bytes because BaseWord can express nothing finer: 5 pixels at
    // 8 bpp get a pitch of 16, and 40 pixels at 32 bpp get exactly 160.
    Surface s{0x1800000 + next_ + offset, w, h, bpp, uint32_t(((w * bpp) / 8 + 15) & ~15)};
    // Moves on in whole 4 KiB steps: a 40 x 30 surface at 32 bpp takes 4800 bytes and advances by
    // 8192.
    next_ += (s.pitch * uint32_t(h) + 0xFFF) & ~0xFFFu;
    std::memset(s.At(0, 0), 0, size_t(s.pitch) * h);
    return s;
  }
  uint32_t next_ = 0;
};

// Reference blend of three colour channels, rounded to nearest: 0xFF over 0 at alpha 128 is (32640
// + 127) / 255 = 128. The top byte of the result is zero, so callers OR in the alpha they expect.
uint32_t Blend(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t out = 0;
  for (int sh = 0; sh <= 16; sh += 8)
    out |= ((((s >> sh) & 0xFF) * a + ((d >> sh) & 0xFF) * (255 - a) + 127) / 255) << sh;
  return out;
}

// The surface starts with a gradient and is compared whole, so a pixel written outside the
// rectangle shows up as well as one missed inside it.
TEST_F(Engine, SolidFillWritesTheRectangleOnlyAtEachDepth) {
  for (int bpp : {8, 16, 32}) {
    Surface dst = Make(40, 30, bpp);
    dst.Fill([](int x, int y) { return uint32_t(x * 7 + y * 3); });
    std::vector<uint32_t> expect = dst.Pixels();
    // Below 32 bpp the colour is repeated to fill the 32-bit register; the expected pixel is its
    // low 8 or 16 bits.
    const uint32_t colour = bpp == 8 ? 0x5A5A5A5A : bpp == 16 ? 0x8421'8421 : 0xFF10'2030;
    // 32 bpp has its own mask because shifting a 32-bit 1 by 32 is undefined.
    for (int y = 5; y < 5 + 12; y++)
      for (int x = 3; x < 3 + 20; x++) expect[size_t(y) * 40 + x] = colour & (bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1);
    Target(dst, 3, 5, 20, 12, 1u << 14);
    W(88, colour);
    // ROP 0xF0 has a one exactly where the brush bit is one, so it copies the brush and ignores
    // source and destination.
    Go(0xF0000000u | DepthCode(bpp) | 1);
    EXPECT_PIXELS(dst, expect) << bpp << " bpp";
  }
}

// Fills of one repeated byte (clearing) across whole rows, where the rows follow each other in
// memory, and inside them: only the rectangle changes.
TEST_F(Engine, ClearingFillsChangeOnlyTheRectangle) {
  // Three of the colours repeat one byte at every depth. 0x00FF00FF does not at 16 and 32 bpp,
  // where it must come out as 0x00FF and 0x00FF00FF, so a fill that took its low byte for the
  // whole pixel would fail.
  for (int bpp : {8, 16, 32})
    for (uint32_t colour : {0u, 0xFFFFFFFFu, 0x5A5A5A5Au, 0x00FF00FFu})
      for (int x : {0, 5}) {
        const int w = x ? 9 : 32;  // 32 pixels: the rows' pitch is their length
        Surface dst = Make(32, 20, bpp);
        dst.Fill([](int x, int y) { return uint32_t(x * 7 + y * 3 + 1); });
        std::vector<uint32_t> expect = dst.Pixels();
        for (int y = 4; y < 15; y++)
          for (int i = x; i < x + w; i++) expect[size_t(y) * 32 + i] = colour & (bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1);
        Target(dst, x, 4, w, 11, 1u << 14);
        W(88, colour);
        Go(0xF0000000u | DepthCode(bpp) | 1);
        EXPECT_PIXELS(dst, expect) << bpp << " bpp, colour " << colour << ", x " << x;
      }
}

// About a third of the source is set to the key on a diagonal pattern. The expectation compares
// values rather than positions, so a random pixel that happens to equal the key is skipped as
// well.
TEST_F(Engine, CopyWithSourceColourKeySkipsKeyPixels) {
  for (int bpp : {8, 16, 32}) {
    Surface src = Make(16, 16, bpp), dst = Make(16, 16, bpp);
    const uint32_t key = bpp == 8 ? 0x11 : bpp == 16 ? 0x1111 : 0x00111111;
    // Seeded by the depth, so the picture is random in content but the same on every run.
    std::mt19937 rng(bpp);
    src.Fill([&](int x, int y) { return ((x + y) % 3 == 0) ? key : rng() & (bpp == 32 ? 0xFFFFFFFF : (1u << bpp) - 1); });
    // x + 16 * y gives each of the 256 pixels its own value even at 8 bpp, so a wrong position
    // cannot go unseen.
    dst.Fill([](int x, int y) { return uint32_t(x + 16 * y); });
    std::vector<uint32_t> expect = dst.Pixels();
    for (int y = 0; y < 10; y++)
      for (int x = 0; x < 12; x++) {
        uint32_t s = src.Get(2 + x, 3 + y);
        if (s != key) expect[size_t(4 + y) * 16 + 1 + x] = s;
      }
    // Key in register 48 (mode 0), widened as the engine widens it.
    Source(src, 2, 3);
    Target(dst, 1, 4, 12, 10, (1u << 2) | (1u << 12));
    W(44, 0);
    W(48, bpp == 8 ? key * 0x01010101u : bpp == 16 ? key * 0x00010001u : key);
    // ROP 0xCC is the source alone; the key decides which pixels are written, not what they
    // become.
    Go(0xCC000000u | DepthCode(bpp) | 1);
    EXPECT_PIXELS(dst, expect) << bpp << " bpp";
  }
}

// The destination alternates between the key and another colour, so each mode must write exactly
// half of the pixels. Source and destination positions are equal, which lets one index serve both.
TEST_F(Engine, DestinationKeyDrawsOnlyOntoKeyPixels) {
  Surface src = Make(8, 8, 32), dst = Make(8, 8, 32);
  src.Fill([](int x, int y) { return 0xFF000000u | uint32_t(x << 8 | y); });
  dst.Fill([](int x, int y) { return (x + y) % 2 ? 0x00ABCDEFu : 0x12345678u; });
  std::vector<uint32_t> expect = dst.Pixels();
  for (size_t i = 0; i < expect.size(); i++)
    if (expect[i] == 0x00ABCDEF) expect[i] = src.Get(int(i % 8), int(i / 8));
  Source(src, 0, 0);
  Target(dst, 0, 0, 8, 8, (1u << 2) | (1u << 16));
  W(52, 0x00ABCDEF);
  Go(0xCC000000u | DepthCode(32) | 1);
  EXPECT_PIXELS(dst, expect);
  // Mode 1: only where the destination differs.
  dst.Fill([](int x, int y) { return (x + y) % 2 ? 0x00ABCDEFu : 0x12345678u; });
  // The first copy replaced the key pixels, so the destination was filled again and the
  // expectation starts afresh.
  expect = dst.Pixels();
  for (size_t i = 0; i < expect.size(); i++)
    if (expect[i] != 0x00ABCDEF) expect[i] = src.Get(int(i % 8), int(i / 8));
  // Adding bit 17 reverses the key test. The surfaces, positions, size and key still stand in
  // their registers from the first copy.
  W(40, (1u << 2) | (1u << 16) | (1u << 17));
  Go(0xCC000000u | DepthCode(32) | 1);
  EXPECT_PIXELS(dst, expect);
}

// Alpha 0 must give the destination's colours and 255 the source's, with 128 between them. In each
// case the top byte is the result alpha from register 112, not a blend of the two random alpha
// bytes.
TEST_F(Engine, AlphaBlendWithConstantSourceAlpha) {
  for (uint32_t alpha : {0u, 128u, 255u}) {
    Surface src = Make(24, 8, 32), dst = Make(24, 8, 32);
    std::mt19937 rng(alpha + 1);
    src.Fill([&](int, int) { return rng(); });
    dst.Fill([&](int, int) { return rng(); });
    std::vector<uint32_t> expect;
    for (int y = 0; y < 8; y++)
      for (int x = 0; x < 24; x++) expect.push_back(Blend(src.Get(x, y), dst.Get(x, y), alpha) | (0xFEu << 24));
    // As the engine's alpha set-up writes it: per-pixel source colour, constant source alpha,
    // result alpha 254, ROP 0x88.
    Source(src, 0, 0);
    Target(dst, 0, 0, 24, 8, (1u << 2) | (1u << 7) | (2u << 3));
    W(112, 0xFE);
    // The constant alpha goes in the top byte of register 100. Control bit 4 is set here and clear
    // in the per-pixel test that follows, where the alpha comes with each source word.
    W(100, alpha << 24);
    Go(0x88000000u | DepthCode(32) | (1u << 7) | (1u << 4) | 1);
    EXPECT_PIXELS(dst, expect) << "alpha " << alpha;
  }
}

TEST_F(Engine, AlphaBlendWithPerPixelAlphaAndConstantColour) {
  // Source words carry only alpha (the hardware anti-aliasing path): the colour is register 100.
  Surface dst = Make(8, 2, 32);
  dst.Fill([](int x, int) { return 0xFF000000u | uint32_t(x * 30); });
  std::vector<uint32_t> expect;
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++) expect.push_back(Blend(0x00FFFFFF, dst.Get(x, y), uint32_t(x * 36)) | (0xFEu << 24));
  Target(dst, 0, 0, 8, 2, 1u << 7);
  // The top byte is zero here, so an alpha taken from this register instead of from the fed words
  // would leave the destination's colours unchanged and fail.
  W(100, 0x00FFFFFF);
  W(112, 0xFE);
  Go(0x88000000u | DepthCode(32) | (1u << 7) | 1);
  // One word per pixel at 32 bpp, 16 in all, with alphas 0, 36, ... 252. They have to follow the
  // start, because words sent before it would be dropped.
  for (int y = 0; y < 2; y++)
    for (int x = 0; x < 8; x++) Feed(uint32_t(x * 36) << 24);
  EXPECT_PIXELS(dst, expect);
}

// The four pairs are half-transparent over opaque, opaque over fully transparent, fully
// transparent over opaque, and a quarter over fully transparent.
TEST_F(Engine, NewModeSourceOverComposesAlpha) {
  Surface src = Make(4, 1, 32), dst = Make(4, 1, 32);
  const uint32_t s[4] = {0x80FF0000, 0xFF00FF00, 0x00123456, 0x400000FF};
  const uint32_t d[4] = {0xFF0000FF, 0x00000000, 0xFF654321, 0x00FFFFFF};
  for (int i = 0; i < 4; i++) src.Set(i, 0, s[i]), dst.Set(i, 0, d[i]);
  Source(src, 0, 0);
  Target(dst, 0, 0, 4, 1, 1u << 2);
  NewModeRegs(1u << 31, 0);
  Go(0x88000000u | DepthCode(32) | 1);
  // Turns source-over off again so that it does not outlast this operation.
  NewModeRegs(0, 0);
  // Source-over of non-premultiplied colours: alpha As + Ad (1 - As), colour weighted.
  for (int i = 0; i < 4; i++) {
    const uint32_t as = s[i] >> 24, ad = d[i] >> 24;
    // Weights are in units of 255 * 255. For the first pair As = 128 and Ad = 255 give ws = 32640
    // and wd = 32385, so ao = 255, red = 128 and blue = 127: 0xFF80007F.
    const uint32_t ws = as * 255, wd = ad * (255 - as);
    const uint32_t ao = (ws + wd + 127) / 255;
    uint32_t expect = ao << 24;
    for (int sh = 0; sh <= 16; sh += 8) {
      uint32_t num = ((s[i] >> sh) & 0xFF) * ws + ((d[i] >> sh) & 0xFF) * wd;
      // The test on ao avoids dividing by zero when both sides are transparent. The limit of 255
      // is there because ao is already rounded, so the quotient can come out slightly high.
      expect |= (ao ? std::min<uint32_t>(255, (num + ao * 255 / 2) / (ao * 255)) : 0) << sh;
    }
    EXPECT_EQ(dst.Get(i, 0), expect) << i;
  }
  EXPECT_EQ(dst.Get(1, 0), 0xFF00FF00u);  // over a transparent destination: the source itself
}

// Covers enlarging, shrinking in one direction, uneven ratios and 1:1. The source is read from
// (1,1) and the destination lies inside a border, so reading or writing one pixel too far changes
// the result.
TEST_F(Engine, ScaledCopyIsNearestNeighbour) {
  struct Case {
    int sw, sh, dw, dh;
  };
  for (const Case& c : {Case{10, 6, 20, 12}, Case{20, 10, 10, 10}, Case{7, 5, 13, 11}, Case{16, 16, 16, 16}}) {
    Surface src = Make(c.sw + 2, c.sh + 2, 32), dst = Make(c.dw + 4, c.dh + 4, 32);
    src.Fill([](int x, int y) { return 0xFF000000u | uint32_t(x << 8) | uint32_t(y); });
    dst.Fill([](int, int) { return 0x11111111u; });
    // 16.16 steps through the source, rounded down. From 10 to 20 pixels the step is 0x8000, so
    // column 5 reads 2; from 20 to 10 it is 0x20000, so column 3 reads 6.
    const uint32_t h = (uint32_t(c.sw) << 16) / uint32_t(c.dw), v = (uint32_t(c.sh) << 16) / uint32_t(c.dh);
    std::vector<uint32_t> expect = dst.Pixels();
    for (int j = 0; j < c.dh; j++)
      for (int i = 0; i < c.dw; i++) {
        // As the step is rounded down, i * h stays below sw * 65536; the limit merely states the
        // range. The product is 64-bit so that it cannot overflow.
        int si = std::min<int>(c.sw - 1, int((uint64_t(i) * h) >> 16));
        int sj = std::min<int>(c.sh - 1, int((uint64_t(j) * v) >> 16));
        expect[size_t(j + 2) * dst.width + i + 1] = src.Get(1 + si, 1 + sj);
      }
    Source(src, 1, 1);
    Target(dst, 1, 2, c.dw, c.dh, 1u << 2);
    // Bit 30 is for a step of at most 1.0 in both directions, bit 31 as soon as one direction
    // shrinks. The 20 x 10 to 10 x 10 case therefore uses bit 31 although its height stays the
    // same.
    const uint32_t dir = (h <= 0x10000 && v <= 0x10000) ? (1u << 30) : (1u << 31);
    W(116, dir | 0x08000000u | (uint32_t(c.sw & 0xFFF) << 12) | uint32_t(c.sh & 0xFFF));
    W(120, h);
    W(124, v);
    Go(0xCC000000u | DepthCode(32) | (1u << 14) | 1);
    // Clears the scaling set-up after the operation, so that it is not left for a later one.
    W(116, 0);
    EXPECT_PIXELS(dst, expect) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

// Shifts each row right by 4 within itself. A plain left-to-right copy would give pixel 8 the
// value of pixel 0, because pixel 4, its source, would already have been overwritten.
TEST_F(Engine, OverlappingCopyReadsTheSourceFirst) {
  Surface s = Make(16, 4, 8);
  s.Fill([](int x, int y) { return uint32_t(x + 16 * y); });
  std::vector<uint32_t> before = s.Pixels(), expect = before;
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 12; x++) expect[size_t(y) * 16 + x + 4] = before[size_t(y) * 16 + x];
  Source(s, 0, 0);
  Target(s, 4, 0, 12, 4, 1u << 2);
  Go(0xCC000000u | DepthCode(8) | 1);
  EXPECT_PIXELS(s, expect);
}

// Copies within one surface in every direction, and between two views of the same memory with
// different pitches: the result is as if the source were read whole first.
TEST_F(Engine, OverlappingCopiesInEveryDirection) {
  // The list moves right, left, down, up and along all four diagonals, shifts by a single pixel,
  // and copies a rectangle onto itself. The last two read through the view.
  struct Case {
    int sx, sy, dx, dy, w, h;
    bool view;  // the source is a view of the surface's bytes with twice its pitch (every other row)
  };
  const Case cases[] = {
      {0, 0, 4, 0, 12, 6, false}, {4, 0, 0, 0, 12, 6, false}, {2, 0, 2, 1, 10, 6, false},
      {2, 1, 2, 0, 10, 6, false}, {0, 0, 3, 2, 10, 5, false}, {3, 2, 0, 0, 10, 5, false},
      {0, 2, 3, 0, 10, 5, false}, {3, 0, 0, 2, 10, 5, false}, {0, 0, 1, 0, 15, 1, false},
      {1, 3, 1, 3, 8, 2, false},  {0, 0, 0, 1, 12, 4, true},  {0, 1, 2, 0, 10, 3, true},
  };
  for (const Case& c : cases) {
    Surface s = Make(16, 8, 32);
    s.Fill([](int x, int y) { return 0x10203000u + uint32_t(x + 16 * y); });
    // Copying the struct copies the address, not the pixels, so both describe the same memory.
    Surface view = s;
    if (c.view) {
      // View row j is surface row 2j. In the first view case, view row 2 is surface row 4, which
      // the copy's last row also writes, so going from the bottom up would read changed pixels.
      view.pitch = s.pitch * 2;
      view.height = s.height / 2;
    }
    const Surface& from = c.view ? view : s;
    // Both the expectation and the source pixels put into it are read before the start, which is
    // what makes it a copy that reads everything first.
    std::vector<uint32_t> expect = s.Pixels();
    for (int j = 0; j < c.h; j++)
      for (int i = 0; i < c.w; i++) expect[size_t(c.dy + j) * 16 + size_t(c.dx + i)] = from.Get(c.sx + i, c.sy + j);
    Source(from, c.sx, c.sy);
    Target(s, c.dx, c.dy, c.w, c.h, 1u << 2);
    Go(0xCC000000u | DepthCode(32) | 1);
    EXPECT_PIXELS(s, expect) << "(" << c.sx << "," << c.sy << ") -> (" << c.dx << "," << c.dy << ") " << c.w << "x"
                             << c.h << (c.view ? " from the view" : "");
  }
}

// The ROP byte is a truth table: brush, source and destination bits form an index from 0 to 7, and
// that bit of the byte is the result. With 0x66, source 0x0F and destination 0x34 give 0x3B, their
// exclusive or. 0xCA takes the source where the brush is one and the destination where it is zero.
TEST_F(Engine, Rop3CombinesBrushSourceAndDestination) {
  const uint8_t rops[] = {0x00, 0xFF, 0x66, 0xEE, 0x88, 0x55, 0x33, 0xAA, 0xF0, 0x5A, 0xCA};
  for (uint8_t rop : rops) {
    Surface src = Make(8, 1, 8), dst = Make(8, 1, 8);
    src.Fill([](int x, int) { return uint32_t(0x0F * x); });
    dst.Fill([](int x, int) { return uint32_t(0x33 + x); });
    const uint32_t brush = 0x5C;
    std::vector<uint32_t> expect;
    for (int x = 0; x < 8; x++) {
      uint32_t p = brush, s = src.Get(x, 0), d = dst.Get(x, 0), r = 0;
      for (int bit = 0; bit < 8; bit++) {
        int idx = (((p >> bit) & 1) << 2) | (((s >> bit) & 1) << 1) | ((d >> bit) & 1);
        r |= uint32_t((rop >> idx) & 1) << bit;
      }
      expect.push_back(r);
    }
    // A solid 8 x 8 colour pattern as brush.
    for (int i = 0; i < 16; i++) W(128 + 4 * i, brush * 0x01010101u);
    Source(src, 0, 0);
    // With neither the solid bit 14 nor the mono bit 5 set, the brush comes from the pattern
    // registers. Their 16 words hold the 64 bytes of an 8 x 8 pattern at 8 bpp, all equal here, so
    // its alignment does not matter.
    Target(dst, 0, 0, 8, 1, 1u << 2);
    Go((uint32_t(rop) << 24) | DepthCode(8) | 1);
    EXPECT_PIXELS(dst, expect) << std::hex << int(rop);
  }
}

TEST_F(Engine, HatchAndUserMonoPatterns) {
  Surface dst = Make(16, 16, 16);
  const uint32_t fg = 0xF800F800, bg = 0x001F001F;
  // Hatch 5 (diagonal cross) through the ROP 0xF0, the rectangle onto itself.
  Source(dst, 0, 0);
  // Bit 5 selects a two-colour pattern and bits 18-20 its style. One bits take the colour of
  // register 88 and zero bits that of register 92.
  Target(dst, 0, 0, 16, 16, (1u << 2) | (1u << 5) | (5u << 18));
  W(88, fg);
  W(92, bg);
  Go(0xF0000000u | DepthCode(16) | 1);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      // The two diagonals of each 8 x 8 cell, counted from the surface's origin.
      bool on = (x % 8) == (y % 8) || (x % 8) == 7 - (y % 8);
      ASSERT_EQ(dst.Get(x, y), on ? 0xF800u : 0x001Fu) << x << "," << y;
    }
  // A user mono pattern: rows 0xF0, 0x0F, ... (row r in the top byte first).
  W(128, 0xF00FF00Fu);
  W(132, 0xF00FF00Fu);
  // Style 7 takes the pattern from registers 128 and 132. The colours, the source and the surface
  // are those of the hatch before.
  Target(dst, 0, 0, 16, 16, (1u << 2) | (1u << 5) | (7u << 18));
  Go(0xF0000000u | DepthCode(16) | 1);
  for (int y = 0; y < 16; y++)
    for (int x = 0; x < 16; x++) {
      // The high bit of a row byte is the leftmost pixel: 0xF0 lights columns 0-3 and 0x0F columns
      // 4-7.
      bool on = (y % 2 == 0) ? (x % 8) < 4 : (x % 8) >= 4;
      ASSERT_EQ(dst.Get(x, y), on ? 0xF800u : 0x001Fu) << x << "," << y;
    }
}

TEST_F(Engine, ThirtyTwoBitColourPatternTakesTwoPasses) {
  Surface dst = Make(8, 8, 32);
  // 64 pattern pixels go through 32 registers: word 32 is written to register 128 again. The words
  // must be sent in order, as the second pass is told from the first only by following it, and all
  // 64 must survive.
  for (int i = 0; i < 64; i++) W(128 + 4 * (i % 32), 0xFF000000u | uint32_t(i));
  Source(dst, 0, 0);
  Target(dst, 0, 0, 8, 8, 1u << 2);
  Go(0xF0000000u | DepthCode(32) | 1);
  for (int i = 0; i < 64; i++) EXPECT_EQ(dst.Get(i % 8, i / 8), 0xFF000000u | uint32_t(i)) << i;
}

// A row of 5 bytes takes two words, and the unused bytes of the second are discarded instead of
// starting the next row. The 0xEE padding would show if they were not.
TEST_F(Engine, CpuFedRowsStartOnNewWords) {
  Surface dst = Make(5, 3, 8);
  Target(dst, 0, 0, 5, 3, 0);
  // Command 0 has no frame-buffer source, so the operation starts here but stays busy until the
  // sixth word arrives.
  Go(0xCC000000u | DepthCode(8) | 1);
  EXPECT_EQ(R(32) & 0x80, 0x80u) << "busy while it waits for its pixels";
  // Two words a row: pixels 0-3, then pixel 4 and three padding bytes.
  for (int y = 0; y < 3; y++) {
    // For row 1 this is 0x13121110: the lowest byte is the leftmost pixel.
    Feed(0x03020100u + 0x10101010u * uint32_t(y));
    Feed(0xEEEEEE04u + 0x10u * uint32_t(y));
  }
  EXPECT_EQ(R(32) & 0x80, 0u);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 5; x++) EXPECT_EQ(dst.Get(x, y), uint32_t(x + 0x10 * y)) << x << "," << y;
  // A word after the last pixel must be counted as dropped and must not draw; the first pixel
  // keeps its 0.
  const auto before = simgfx::GetEngineStats().dropped_words;
  Feed(0x12345678);
  EXPECT_EQ(simgfx::GetEngineStats().dropped_words, before + 1);
  EXPECT_EQ(dst.Get(0, 0), 0u);
}

// Clipped pixels still use up their place in the stream: the full 8 x 4 rectangle at two pixels a
// word takes 16 words, though only 8 of its pixels are written.
TEST_F(Engine, CpuFedCopyHonoursTheClipRectangle) {
  Surface dst = Make(8, 4, 16);
  dst.Fill([](int, int) { return 0x7777u; });
  Target(dst, 0, 0, 8, 4, 1u << 30);
  W(72, (2u << 16) | 1);
  W(76, (6u << 16) | 3);  // right and bottom exclusive
  Go(0xCC000000u | DepthCode(16) | 1);
  for (int i = 0; i < 16; i++) Feed(0x12341234u);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(dst.Get(x, y), (x >= 2 && x < 6 && y >= 1 && y < 3) ? 0x1234u : 0x7777u);
  // Clip mode 1: everything outside the rectangle (an empty rectangle clips nothing).
  W(72, 0);
  W(76, 0);
  Target(dst, 0, 0, 8, 4, (1u << 30) | (1u << 31));
  Go(0xCC000000u | DepthCode(16) | 1);
  for (int i = 0; i < 16; i++) Feed(0x55555555u);
  for (int y = 0; y < 4; y++)
    for (int x = 0; x < 8; x++) EXPECT_EQ(dst.Get(x, y), 0x5555u);
}

TEST_F(Engine, OneBitExpansionWithTransparentZeroBits) {
  // A 10 x 3 glyph: rows of 2 bytes back to back, first byte in the low bits of each word.
  const uint8_t rows[3][2] = {{0xFF, 0xC0}, {0x80, 0x40}, {0xAA, 0x80}};
  Surface dst = Make(12, 3, 32);
  dst.Fill([](int, int) { return 0x01010101u; });
  // Bit 22 selects 1-bit expansion and bit 12 the source key. Unlike fed pixels, glyph rows start
  // on a byte rather than a new word, so three rows of 2 bytes fit in two words.
  Target(dst, 1, 0, 10, 3, 0x40401040u);  // clipping on: the text's clip window
  W(72, 0);
  W(76, (12u << 16) | 3);
  W(44, 0xFFFFFFFF);
  // This is both the colour of zero bits and the key compared in mode 0, which is what makes the
  // zero bits transparent.
  W(48, 0x00000001);
  Go(0xCC000000u | DepthCode(32) | 1);
  const uint8_t bytes[8] = {rows[0][0], rows[0][1], rows[1][0], rows[1][1], rows[2][0], rows[2][1], 0, 0};
  Feed(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
  Feed(uint32_t(bytes[4]) | uint32_t(bytes[5]) << 8);
  EXPECT_EQ(R(32) & 0x80, 0u);
  for (int y = 0; y < 3; y++)
    for (int x = 0; x < 10; x++) {
      // The high bit of each byte is the leftmost pixel; the glyph is drawn one column to the
      // right of the surface's edge.
      bool ink = (rows[y][x / 8] >> (7 - x % 8)) & 1;
      EXPECT_EQ(dst.Get(x + 1, y), ink ? 0xFFFFFFFFu : 0x01010101u) << x << "," << y;
    }
}

TEST_F(Engine, YuvConversionMatchesTheBt601Preset) {
  // Preset 0 as the engine loads it: offsets 0x8080, sign flags 12, Y factor 1.0.
  const int32_t m[4][4] = {{0x10000, 0, 0, 0}, {0, 0x10000, 113508, 0}, {0, 0x10000, -22020, -45744}, {0, 0x10000, 0, 89849}};
  for (int k = 0; k < 4; k++)
    for (int j = 0; j < 4; j++) W(128 + 4 * (k * 4 + j), uint32_t(m[k][j]));
  // The matrix is in 16.16 fixed point, with columns for the alternative value, Y, Cb and Cr and
  // rows for alpha, blue, green and red. The first row passes the alternative value through, so
  // each pixel must come out with alpha 0xC8.
  W(20, 0xC8);        // alternative data: the alpha
  W(24, 0x8080);      // offset vector
  W(28, 0x8000u | 0x888);  // path 1 on: (alt, 2, 1, 0)
  W(16, 0xC0000000u | (12u << 26));
  Surface dst = Make(4, 1, 32);
  Target(dst, 0, 0, 4, 1, 0);
  Go(0xCC000000u | DepthCode(32) | 1);
  const uint8_t yuv[4][3] = {{128, 128, 128}, {235, 128, 128}, {81, 90, 240}, {41, 240, 110}};
  // Y goes in bits 16-23, Cb in 8-15 and Cr in 0-7.
  for (auto& p : yuv) Feed(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
  // The conversion is turned off before the checks, as it would otherwise apply to later
  // operations too.
  W(16, 0);
  W(28, 0);
  for (int i = 0; i < 4; i++) {
    const double y = yuv[i][0], cb = yuv[i][1] - 128.0, cr = yuv[i][2] - 128.0;
    // Limits to 0-255 first, then rounds to nearest. The third input, (81, 90, 240), gives red
    // 235, green 16 and blue 15; the comparison below allows a difference of 1 for the model's own
    // rounding.
    auto clip = [](double v) { return uint32_t(std::clamp(v, 0.0, 255.0) + 0.5); };
    const uint32_t b = clip(y + 113508 / 65536.0 * cb);
    const uint32_t g = clip(y - 22020 / 65536.0 * cb - 45744 / 65536.0 * cr);
    const uint32_t r = clip(y + 89849 / 65536.0 * cr);
    const uint32_t px = dst.Get(i, 0);
    EXPECT_EQ(px >> 24, 0xC8u);
    EXPECT_NEAR(double((px >> 16) & 0xFF), b, 1.0) << i;
    EXPECT_NEAR(double((px >> 8) & 0xFF), g, 1.0) << i;
    EXPECT_NEAR(double(px & 0xFF), r, 1.0) << i;
  }
}

TEST_F(Engine, LinesFollowTheProgrammedOctant) {
  Surface dst = Make(8, 8, 8);
  // (0,0) to (4,2), as the engine computes it: major 4, minor 2, e = 0 - 1.
  Target(dst, 0, 0, 0, 0, 0x1C4040);
  // The high half is the step added when the minor coordinate moves (minor - major = -2), the low
  // half the one added when it does not (minor = 2). Starting from e = -1, e runs -1, 1, -1, 1,
  // -1, and y moves on after each 1: hence (2,1) and (4,2).
  W(60, (uint32_t(2 - 4) << 16) + 2);
  // Overwrites the size that Target put in register 64, so it has to come after it. The low half
  // is the major length; a length of 4 draws 5 pixels because both ends are included.
  W(64, (uint32_t(-1) << 16) + 4);
  W(88, 0x99999999);
  Go(0xF0000000u | DepthCode(8) | 4);
  const int pts[5][2] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}};
  int lit = 0;
  for (int y = 0; y < 8; y++)
    for (int x = 0; x < 8; x++) lit += dst.Get(x, y) == 0x99;
  // Counting the whole surface catches stray pixels that the list of points would miss.
  EXPECT_EQ(lit, 5);
  for (auto& p : pts) EXPECT_EQ(dst.Get(p[0], p[1]), 0x99u) << p[0] << "," << p[1];
  // The mirrored line from (4,7) up and left to (0,5): octant bits 8 (y up) and 9 (x back).
  W(56, (4u << 16) | 7);
  // Register 60 keeps its steps, as the slope is the same; the direction comes from the two octant
  // bits.
  W(40, 0x1C4040u | (1u << 8) | (1u << 9));
  W(64, uint32_t(1 << 16) + 4);  // e even and going up: +1
  Go(0xF0000000u | DepthCode(8) | 4);
  EXPECT_EQ(dst.Get(4, 7), 0x99u);
  EXPECT_EQ(dst.Get(0, 5), 0x99u);
}

// Drawing off: fills, copies (plain and keyed), points and lines start and end as they do and write
// nothing; turned on again, the same operations draw.
TEST_F(Engine, OperationsWithDrawingOffLeaveMemoryAsItWas) {
  Surface dst = Make(16, 8, 32), src = Make(16, 8, 32);
  src.Fill([](int x, int y) { return uint32_t(0x01000000 * (x + 1) + y); });
  dst.Fill([](int, int) { return 0x77777777u; });
  const std::vector<uint32_t> before = dst.Pixels();
  // Five operations that depend on each other's registers, so their order matters. The second run
  // starts from the same state because each register a line overwrites is set again by Target or
  // Source.
  auto operations = [&] {
    Target(dst, 1, 1, 10, 5, 1u << 14);  // a solid fill
    W(88, 0x12345678);
    Go(0xF0000000u | DepthCode(32) | 1);
    Target(dst, 2, 0, 8, 6, 1u << 2);  // a plain copy
    Source(src, 0, 0);
    Go(0xCC000000u | DepthCode(32) | 1);
    Target(dst, 0, 2, 6, 3, (1u << 2) | (1u << 12));  // a keyed copy
    // The key is the source pixel (0, 2), a value that occurs once in the surface; the keyed copy
    // reuses the source set by the plain copy.
    W(48, src.Get(0, 2));
    Go(0xCC000000u | DepthCode(32) | 1);
    // The point takes its colour from register 88, still 0x12345678 from the fill.
    Target(dst, 3, 3, 4, 2, 1u << 14);  // a point
    Go(0xF0000000u | DepthCode(32) | 2);
    // This replaces the source position in register 60, and the next line replaces the size in
    // register 64. A major length of 6 gives the 7 pixels.
    W(60, (uint32_t(uint16_t(-4)) << 16) | 2);  // a line, 7 pixels along x
    W(64, (uint32_t(uint16_t(-5)) << 16) | 6);
    W(56, (1u << 16) | 1);
    Go(0xF0000000u | DepthCode(32) | 4);
  };
  const auto s0 = simgfx::GetEngineStats();
  simgfx::SetEngineDrawing(false);
  operations();
  simgfx::SetEngineDrawing(true);
  const auto s1 = simgfx::GetEngineStats();
  // With drawing off the operations still count as done and none as refused; just the pixel
  // counter and the memory stand still.
  EXPECT_EQ(s1.operations - s0.operations, 5u);
  EXPECT_EQ(s1.pixels, s0.pixels);
  EXPECT_EQ(s1.refused, s0.refused);
  EXPECT_EQ(R(32) & 0x80, 0u);
  EXPECT_PIXELS(dst, before);
  operations();
  EXPECT_GT(simgfx::GetEngineStats().pixels, s1.pixels);
  EXPECT_EQ(dst.Get(1, 1), 0x12345678u);
  // Row 5 of the plain copy lies below everything drawn after it, so the pixel must still hold its
  // source value.
  EXPECT_EQ(dst.Get(2, 5), src.Get(0, 5));
}

// Of the 16 words the operation wants, one is fed. Its pixel stays after the reset, and the next
// word finds nothing waiting and is not drawn.
TEST_F(Engine, ResetDropsAWaitingOperation) {
  Surface dst = Make(4, 4, 32);
  Target(dst, 0, 0, 4, 4, 0);
  Go(0xCC000000u | DepthCode(32) | 1);
  Feed(0xAAAAAAAA);
  ASSERT_EQ(R(32) & 0x80, 0x80u);
  const uint16_t reset = uint16_t(sim::ReadPhys(simgfx::kEngineResetPhys, 2));
  // Clearing bit 2 and setting it again performs the reset; the other bits are written back as
  // read.
  sim::WritePhys(simgfx::kEngineResetPhys, 2, reset & ~4u);
  sim::WritePhys(simgfx::kEngineResetPhys, 2, reset | 4u);
  EXPECT_EQ(R(32) & 0x80, 0u);
  Feed(0xBBBBBBBB);
  EXPECT_EQ(dst.Get(0, 0), 0xAAAAAAAAu);
  EXPECT_EQ(dst.Get(1, 0), 0u);
}

TEST_F(Engine, RefusesOversizedAndUnknownOperations) {
  Surface dst = Make(4, 4, 8);
  const auto before = simgfx::GetEngineStats().refused;
  Target(dst, 0, 0, 5000, 2, 1u << 14);
  Go(0xF0000000u | DepthCode(8) | 1);
  Go(0xF0000000u | (3u << 8) | 1);  // no such depth
  // A valid size again, so the operation code is what the next start is refused for.
  Target(dst, 0, 0, 2, 2, 1u << 14);
  Go(0xF0000000u | DepthCode(8) | 3);  // no such operation
  EXPECT_EQ(simgfx::GetEngineStats().refused, before + 3);
  // Pixels past the end of RAM are never touched: the highest base (64 MiB above the 22-bit
  // field), the widest pitch and the last line reach beyond 256 MiB.
  const uint32_t pitch = 16368, y = 8191, x0 = 36856;
  // The address field gives 0x3FFFFF0 and command bit 28 adds 64 MiB, making 0x7FFFFF0. Adding
  // 8191 * 16368 and 4 * 36856 puts the first pixel 32 bytes below 256 MiB, so 8 of the 16 pixels
  // fit and 8 lie beyond.
  const uint64_t row = 0x7FFFFF0ull + uint64_t(y) * pitch;
  W(80, 0x3FFFFFu + (pitch << 18));
  W(56, (x0 << 16) | y);
  W(64, (16u << 16) | 1);
  W(40, (1u << 14) | (1u << 28));
  W(88, 0xFFFFFFFF);
  Go(0xF0000000u | DepthCode(32) | 1);
  // The loop and the one after it also read beyond the 256 MiB, so the memory behind PhysMemBase
  // must be readable for a little longer than the RAM it models.
  for (uint32_t x = x0; x < x0 + 16; x++) {
    const uint64_t at = row + 4ull * x;
    uint32_t v = 0;
    std::memcpy(&v, sim::PhysMemBase() + at, 4);
    if (at + 4 <= 0x10000000ull) {
      EXPECT_EQ(v, 0xFFFFFFFFu) << x;
    }
  }
  for (uint32_t i = 0; i < 64; i++) EXPECT_EQ(sim::PhysMemBase()[0x10000000u + i], 0) << i;
}

}  // namespace

// CPU-fed rectangles against a pixel-by-pixel reference, each stream written both as single
// data-port writes and as runs (sim::WriteRep32) of uneven lengths: the pixels, the registers and
// the engine's counters come out the same both ways. The cases reach the model's direct drawing
// (a ROP of the source alone) and its general one (brush, destination, keys, clipping outside).
struct FeedCase {
  const char* name;
  bool bits;            // 1-bit expansion (else pixels at the destination depth)
  int bit_offset;       // expansion: command bits 24-26
  int x, y, w, h;       // the rectangle on a 24 x 12 surface
  int clip;             // 0 none, 1 draw inside, 2 draw outside the clip rectangle
  int src_key;          // 0 off, 1 key register 48, 2 key register 44
  int dst_key;          // 0 off, 1 only onto the key, 2 only onto other pixels
  // 0xCC is the source, 0x33 its inverse and 0xFF all ones. 0xE2 takes the brush where the source
  // is one and keeps the destination where it is zero.
  uint8_t rop;
  int short_by;         // words left out at the end (the operation keeps waiting)
};

// Evaluates all 32 bits whatever the depth, so callers mask the result. For 0xE2 with brush 1,
// source 0 and destination 1 the index is 5, and bit 5 of 0xE2 is one.
uint32_t ReferenceRop(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  uint32_t out = 0;
  for (int bit = 0; bit < 32; bit++) {
    const int index = int((p >> bit) & 1) << 2 | int((s >> bit) & 1) << 1 | int((d >> bit) & 1);
    out |= uint32_t((rop >> index) & 1) << bit;
  }
  return out;
}

TEST_F(Engine, DataPortRunsDrawAsSingleWritesAndAsTheReference) {
  const FeedCase cases[] = {
      {"glyph keyed, clipped inside", true, 0, 3, 2, 13, 7, 1, 1, 0, 0xCC, 0},
      {"glyph opaque, odd offset", true, 5, 1, 1, 9, 5, 0, 0, 0, 0xCC, 0},
      {"glyph, clip cuts every side", true, 3, 2, 1, 20, 10, 1, 1, 0, 0xCC, 0},
      {"glyph, ones keyed", true, 7, 0, 0, 1, 12, 0, 2, 0, 0xCC, 0},
      {"glyph, inverted source", true, 2, 4, 3, 17, 4, 0, 0, 0, 0x33, 0},
      {"glyph, clip outside", true, 1, 0, 0, 24, 12, 2, 1, 0, 0xCC, 0},
      {"glyph, brush and destination ROP", true, 4, 2, 2, 11, 6, 1, 0, 0, 0xE2, 0},
      {"glyph, destination key", true, 0, 5, 0, 8, 12, 0, 1, 1, 0xCC, 0},
      {"glyph, stream cut short", true, 6, 1, 4, 15, 6, 1, 1, 0, 0xCC, 1},
      {"glyph, constant ROP", true, 0, 0, 0, 24, 3, 0, 0, 0, 0xFF, 0},
      {"pixels, plain", false, 0, 1, 1, 21, 9, 0, 0, 0, 0xCC, 0},
      {"pixels, keyed and clipped", false, 0, 0, 2, 23, 7, 1, 1, 0, 0xCC, 0},
      {"pixels, destination key differs", false, 0, 2, 0, 5, 12, 0, 0, 2, 0xCC, 0},
      {"pixels, source and destination", false, 0, 3, 3, 7, 5, 2, 2, 0, 0x66, 0},
      {"pixels, stream cut short", false, 0, 0, 0, 9, 4, 0, 0, 0, 0xCC, 2},
  };
  // Uneven lengths make runs end in the middle of rows and reach from the last needed word into
  // the spare ones.
  const size_t chunks[] = {1, 3, 7, 2, 64, 5};
  for (const FeedCase& c : cases)
    for (int bpp : {8, 16, 32}) {
      SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(bpp) + " bpp");
      const uint32_t mask = bpp == 32 ? 0xFFFFFFFFu : (1u << bpp) - 1;
      // With just four colours, the keys match often. Entry 1 equals the destination key and entry
      // 2 the background colour, each cut to the depth.
      const uint32_t palette[4] = {0x00C0FFEEu & mask, 0x8F3A5C21u & mask, 0x11111111u & mask, 0xFFFFFFFFu & mask};
      const uint32_t fore = 0x5E6F7A8Bu, back = 0x11111111u, dst_key = 0x8F3A5C21u;
      const int left = 4, top = 3, right = 19, bottom = 9;
      std::mt19937 rng(uint32_t(bpp * 100 + c.w));
      // The stream, and the source pixel of each place of the rectangle.
      std::vector<uint32_t> words, source(size_t(c.w) * c.h);
      if (c.bits) {
        // The skipped bits count towards each row: offset 5 and width 9 make 14 bits, so 2 bytes a
        // row.
        const int row_bytes = (c.bit_offset + c.w + 7) / 8;
        std::vector<uint8_t> bytes(size_t(row_bytes) * c.h);
        for (auto& b : bytes) b = uint8_t(rng());
        for (int j = 0; j < c.h; j++)
          for (int i = 0; i < c.w; i++) {
            const int bit = c.bit_offset + i;
            source[size_t(j) * c.w + i] = (bytes[size_t(j) * row_bytes + bit / 8] >> (7 - bit % 8)) & 1 ? fore : back;
          }
        // The bytes of all rows are packed four to a word without a break: 5 rows of 2 bytes take
        // 3 words, the last half filled.
        for (size_t k = 0; k < bytes.size(); k++) {
          if (k % 4 == 0) words.push_back(0);
          words.back() |= uint32_t(bytes[k]) << (8 * (k % 4));
        }
      } else {
        const int per_word = 32 / bpp;
        for (int j = 0; j < c.h; j++)
          for (int i = 0; i < c.w; i++) {
            const uint32_t v = palette[rng() % 4];
            source[size_t(j) * c.w + i] = v;
            // i is 0 at the start of each row, so a row opens a new word even if the previous one
            // has room: 21 pixels at 8 bpp take 6 words.
            if (i % per_word == 0) words.push_back(0);
            words.back() |= v << (bpp * (i % per_word));
          }
      }
      const size_t fed = words.size() - size_t(c.short_by);
      words.resize(fed);
      // A full stream gets three spare words to be dropped. A shortened one gets none, because
      // they would complete the operation that is meant to keep waiting.
      if (!c.short_by)
        for (int k = 0; k < 3; k++) words.push_back(0xA5A5A5A5u);  // beyond the operation: dropped

      // The hatch brush is selected in every case, though a ROP without a brush term does not show
      // it.
      const uint32_t cmd = (c.bits ? (1u << 22) | (uint32_t(c.bit_offset) << 24) : 0) | (1u << 5) | (1u << 18) |
                           (c.clip ? 1u << 30 : 0) | (c.clip == 2 ? 1u << 31 : 0) | (c.src_key ? 1u << 12 : 0) |
                           (c.src_key == 2 ? 1u << 13 : 0) | (c.dst_key ? 1u << 16 : 0) | (c.dst_key == 2 ? 1u << 17 : 0);
      auto start = [&](const Surface& dst) {
        dst.Fill([&](int x, int y) { return palette[(x * 7 + y * 3) % 4]; });
        Target(dst, c.x, c.y, c.w, c.h, cmd);
        W(72, (uint32_t(left) << 16) | uint32_t(top));
        W(76, (uint32_t(right) << 16) | uint32_t(bottom));
        // Registers 44 and 48 serve twice: for expansion they are the colours of one and zero
        // bits, and in both kinds of stream they are also the two possible source keys.
        W(44, c.bits ? fore : palette[1]);
        W(48, c.bits ? back : palette[2]);
        W(52, dst_key);
        W(88, 0x13579BDFu);
        W(92, 0x2468ACE0u);
        Go(uint32_t(c.rop) << 24 | DepthCode(bpp) | 1);
      };
      auto registers = [] {  // all but the destination's base word (two surfaces)
        std::vector<uint32_t> r;
        for (uint32_t off = 0; off < 0x100; off += 4)
          if (off != 80) r.push_back(R(off));
        return r;
      };
      // Differences from a starting snapshot, since the counters run on through all cases. Below,
      // index 1 is the pixels and index 3 the dropped words.
      auto counters = [](const simgfx::EngineStats& a, const simgfx::EngineStats& b) {
        return std::vector<uint64_t>{b.operations - a.operations, b.pixels - a.pixels, b.words - a.words,
                                     b.dropped_words - a.dropped_words, b.aborted - a.aborted};
      };

      Surface one = Make(24, 12, bpp), run = Make(24, 12, bpp);
      auto s0 = simgfx::GetEngineStats();
      start(one);
      for (uint32_t w : words) Feed(w);
      // Registers, counters and busy bit are taken before the reset, which would change them for
      // an operation that is still waiting.
      const auto one_regs = registers();
      const auto one_counts = counters(s0, simgfx::GetEngineStats());
      const bool one_busy = (R(32) & 0x80) != 0;
      auto end_waiting = [] {  // a reset ends an operation still waiting for words
        const uint16_t reset = uint16_t(sim::ReadPhys(simgfx::kEngineResetPhys, 2));
        sim::WritePhys(simgfx::kEngineResetPhys, 2, reset & ~4u);
        sim::WritePhys(simgfx::kEngineResetPhys, 2, reset | 4u);
      };
      end_waiting();

      // The new snapshot comes after the reset, so an operation it ended is not charged to the
      // second run.
      s0 = simgfx::GetEngineStats();
      start(run);
      auto* port = sim::PhysToVirt(kEngineDataPortPhys, 4);
      for (size_t at = 0, k = 0; at < words.size(); k++) {
        const size_t n = std::min(chunks[k % 6], words.size() - at);
        sim::WriteRep32(port, words.data() + at, n);
        at += n;
      }
      EXPECT_EQ(registers(), one_regs);
      EXPECT_EQ(counters(s0, simgfx::GetEngineStats()), one_counts);
      EXPECT_PIXELS(run, one.Pixels());
      EXPECT_EQ((R(32) & 0x80) != 0, c.short_by > 0);
      EXPECT_EQ(one_busy, c.short_by > 0);
      EXPECT_EQ(one_counts[3], c.short_by ? 0u : 3u);
      end_waiting();

      // Drawing off: the same words taken, the same busy bit, registers and counters but the
      // pixels, and memory as it was.
      Surface skip = Make(24, 12, bpp);
      s0 = simgfx::GetEngineStats();
      simgfx::SetEngineDrawing(false);
      start(skip);
      const std::vector<uint32_t> before = skip.Pixels();
      for (size_t at = 0, k = 0; at < words.size(); k++) {
        // Starting two places further in the list cuts the stream at other points than before, and
        // runs of one word go through Feed, so single writes and runs are mixed within one
        // operation.
        const size_t n = std::min(chunks[(k + 2) % 6], words.size() - at);
        if (n == 1) Feed(words[at]);
        else sim::WriteRep32(port, words.data() + at, n);
        at += n;
      }
      // Turned on again before the checks and before the next case draws.
      simgfx::SetEngineDrawing(true);
      auto skip_counts = counters(s0, simgfx::GetEngineStats());
      EXPECT_EQ(skip_counts[1], 0u);
      // The pixel count is the one counter allowed to differ; after it is replaced the others can
      // be compared together.
      skip_counts[1] = one_counts[1];
      EXPECT_EQ(skip_counts, one_counts);
      EXPECT_EQ(registers(), one_regs);
      EXPECT_EQ((R(32) & 0x80) != 0, c.short_by > 0);
      EXPECT_PIXELS(skip, before);
      end_waiting();
      // The reference draws the whole rectangle, so it does not apply to a stream that stopped
      // early.
      if (c.short_by) continue;

      // The reference: each pixel through clipping, the keys and the ROP of the vertical hatch
      // brush (fore on columns 0 mod 8), source and destination.
      Surface want = Make(24, 12, bpp);
      want.Fill([&](int x, int y) { return palette[(x * 7 + y * 3) % 4]; });
      // Mode 2 compares with register 44 and mode 1 with register 48, cut to the depth because the
      // pixels are.
      const uint32_t key = (c.src_key == 2 ? (c.bits ? fore : palette[1]) : (c.bits ? back : palette[2])) & mask;
      uint64_t drawn = 0;
      for (int j = 0; j < c.h; j++)
        for (int i = 0; i < c.w; i++) {
          const int x = c.x + i, y = c.y + j;
          const uint32_t s = source[size_t(j) * c.w + i] & mask;
          const bool inside = x >= left && x < right && y >= top && y < bottom;
          if ((c.clip == 1 && !inside) || (c.clip == 2 && inside)) continue;
          if (c.src_key && s == key) continue;
          // The surface being drawn can serve as the destination, since each pixel is visited once
          // and still has its starting value.
          const uint32_t d = want.Get(x, y);
          if ((c.dst_key == 1 && d != (dst_key & mask)) || (c.dst_key == 2 && d == (dst_key & mask))) continue;
          // The brush is aligned to the surface, not to the rectangle: it uses x, not i.
          const uint32_t p = (x % 8 == 0 ? 0x13579BDFu : 0x2468ACE0u) & mask;
          want.Set(x, y, ReferenceRop(c.rop, p, s, d) & mask);
          drawn++;
        }
      EXPECT_PIXELS(one, want.Pixels());
      // The engine's counter must equal the pixels that pass clipping and keys, including those
      // whose value the ROP leaves unchanged.
      EXPECT_EQ(one_counts[1], drawn);
    }
}
