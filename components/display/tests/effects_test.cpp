// The picture viewer's effects through the image controller from libDisplay on the simulated video
// processor: the ramps of mono and fade, the sepia tint, the slideshow's scroll, and the maze's
// plane, cells and restoration.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "auto_clock.h"
#include "chain_fixture.h"
#include "display/image.h"
#include "hyxrt/hyx_board.h"
#include "hyxrt/hyx_conn.h"
#include "hyxrt/hyx_display.h"
#include "pic_view_effect.h"

namespace displaytest {
namespace {

using VP = sim::VideoProcessorModel;

class Effects : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    image = Get<TIImageController>("hyx.image");
    ASSERT_NE(nullptr, image);
    // The chain's own setup may have written registers; clearing the log leaves only what the
    // effect writes.
    vp->ClearLog();
  }
  uint32_t Out(_tagEffect e, std::vector<uint16_t> p = {0, 0, 0, 0, 0, 0}) { return image->PicViewEffectOut(e, p.data()); }
  void In(_tagEffect e, std::vector<uint16_t> p = {0, 0, 0, 0, 0, 0}) { image->PicViewEffectIn(e, p.data()); }
  void Start(_tagEffect e, std::vector<uint16_t> p) { image->PicViewEffectStart(e, p.data()); }
  void End(_tagEffect e) { image->PicViewEffectEnd(e, nullptr); }
  // The values written to an index register of a page, in order.
  std::vector<uint32_t> Written(uint8_t page, uint8_t reg) {
    std::vector<uint32_t> out;
    // Port writes carry indexed false and are left out, even when their register number matches.
    for (const VP::Access& a : vp->Writes(page))
      if (a.reg == reg && a.indexed) out.push_back(a.value);
    return out;
  }
  uint32_t FB(uint32_t index) {
    uint32_t a = 0;
    kdGetFBAddr(index, &a);
    return a;
  }

  ScopedAutoClock clock;
  TIImageController* image = nullptr;
};

TEST_F(Effects, UnknownEffectsAndPhasesAnEffectDoesNotHaveDoNothing) {
  EXPECT_EQ(0u, Out(_tagEffect(5)));
  // These three effects have no Start phase. The In and End calls below come without an Out or
  // Start before them, so they have nothing to bring back.
  for (_tagEffect e : {EFFECT_SEPIA, EFFECT_MONO, EFFECT_FADE}) Start(e, {1, 2, 3});
  for (_tagEffect e : {EFFECT_MONO, EFFECT_FADE, EFFECT_SEPIA, EFFECT_SLIDESHOW, EFFECT_MAZE}) In(e);
  for (_tagEffect e : {EFFECT_MAZE, EFFECT_SLIDESHOW}) End(e);
  EXPECT_TRUE(vp->Writes().empty()) << VP::Describe(vp->Writes());
}

TEST_F(Effects, MonoRampsTheSaturationDownAndBackToItsValue) {
  vp->Set(14, 6, 0x47);
  EXPECT_EQ(1u, Out(EFFECT_MONO));
  std::vector<uint32_t> down = Written(14, 6);
  // 0x47 is 71, and at 4 a step it would reach zero on the 18th write, so the ramp has to stop at
  // 0 for the rest of its 21 writes.
  ASSERT_EQ(21u, down.size());
  EXPECT_EQ(0x47u - 4, down.front());  // steps of ceil(0x47 / 20) = 4
  EXPECT_EQ(0u, down.back());
  EXPECT_EQ(0, vp->Get(14, 6));
  vp->ClearLog();
  In(EFFECT_MONO);
  std::vector<uint32_t> up = Written(14, 6);
  ASSERT_EQ(21u, up.size());
  // Equal neighbours are allowed because the ramp may reach the saved value before its last write.
  for (size_t i = 1; i < up.size(); i++) EXPECT_GE(up[i], up[i - 1]);
  EXPECT_EQ(0x47, vp->Get(14, 6));
  vp->ClearLog();
  In(EFFECT_MONO);
  EXPECT_TRUE(vp->Writes().empty()) << "In without Out leaves the saturation alone";
  // A new effects object has seen no Out or Start, so each of these phases must report 0 and write
  // nothing.
  TPicViewEffectCont effects;
  EXPECT_EQ(0, effects.Switch_In_Mono());
  EXPECT_EQ(0, effects.Switch_in_fade());
  EXPECT_EQ(0, effects.Switch_in_sepia());
  EXPECT_EQ(0, effects.Switch_end_maze());
  EXPECT_EQ(0, effects.Switch_end_slideshow());
  EXPECT_TRUE(vp->Writes().empty());
}

TEST_F(Effects, FadeEndsExactlyOnTheSavedValues) {
  // Neither 0x35 (53) nor 0x93 (147) divides by 25, so equal whole steps would miss the saved
  // values; the checks at the end need both exactly.
  vp->Set(14, 6, 0x35);
  vp->Set(14, 37, 0x93);
  EXPECT_EQ(1u, Out(EFFECT_FADE));
  EXPECT_EQ(0, vp->Get(14, 6));
  EXPECT_EQ(0, vp->Get(14, 37));
  vp->ClearLog();
  // Taken after Out, so only the time of In is measured.
  const uint32_t start = hyxGetTickCount();
  In(EFFECT_FADE);
  EXPECT_EQ(25u * 50, hyxGetTickCount() - start) << "25 steps of 50 ms";
  EXPECT_EQ(26u, Written(14, 6).size());
  EXPECT_EQ(0x35, vp->Get(14, 6));
  EXPECT_EQ(0x93, vp->Get(14, 37));
}

TEST_F(Effects, SepiaTintsAndGivesTheColourRegistersBack) {
  // Each register gets its own value, 0xA0 to 0xB1, so one that is skipped or restored from the
  // wrong place is noticed.
  for (uint8_t i = 0; i < 18; i++) vp->Set(25, i, uint8_t(0xA0 + i));
  EXPECT_EQ(1u, Out(EFFECT_SEPIA));
  for (uint8_t i = 0; i < 18; i++) EXPECT_EQ(TPicViewEffectCont::kSepiaMatrix[i], vp->Get(25, i)) << int(i);
  In(EFFECT_SEPIA);
  for (uint8_t i = 0; i < 18; i++) EXPECT_EQ(0xA0 + i, vp->Get(25, i)) << int(i);
}

TEST_F(Effects, SlideshowScrollsTheStartAndGivesPitchAndAddressBack) {
  const uint32_t base = 0x00800000;
  for (uint16_t type : {0, 1, 2, 3}) {
    SCOPED_TRACE(type);
    kdSetFBAddr(0, base);
    kdSetRowByte(0, 1440);
    kdSetRowByte(2, 1440);
    Start(EFFECT_SLIDESHOW, {0, 10, type});
    EXPECT_EQ(type >= 2 ? 2880 : 1440, kdGetRowByte(0)) << "sideways the pitch doubles";
    EXPECT_EQ(1u, Out(EFFECT_SLIDESHOW));
    // Types 0 and 1 move ten lines of the original pitch, 14400 bytes, forward or back. Types 2
    // and 3 move 1440 bytes, half of the doubled pitch.
    const uint32_t end[] = {base + 1440 * 10, base - 1440 * 10, base + 1440, base - 1440};
    EXPECT_EQ(end[type], FB(0));
    In(EFFECT_SLIDESHOW);
    EXPECT_EQ(base, FB(0));
    End(EFFECT_SLIDESHOW);
    EXPECT_EQ(1440, kdGetRowByte(0));
    EXPECT_EQ(0u, Out(EFFECT_SLIDESHOW)) << "ended";
  }
  // The start lies 7200 bytes above zero, and type 1 would go back 14400.
  kdSetFBAddr(0, 1440 * 5);
  Start(EFFECT_SLIDESHOW, {0, 10, 1});
  EXPECT_EQ(0u, Out(EFFECT_SLIDESHOW)) << "scrolling below the start of memory is refused";
}

// Prepares plane 7 on page 11 with known registers, look-up table and memory, so that a test can
// tell what Start changes, what a pass covers and what End gives back.
class Maze : public Effects {
 protected:
  static constexpr uint32_t kPlaneAddr = 0x00300000;
  void SetUp() override {
    Effects::SetUp();
    // The picture's active window: 720 x 480 from (0, 0).
    const uint8_t window[] = {0, 0, 45, 0, 0, 30};
    // 45 and 30 go to registers 7 and 10 in units of 16 pixels: 45 * 16 = 720 and 30 * 16 = 480.
    for (int i = 0; i < 6; i++) vp->Set(0, uint8_t(5 + i), window[i]);
    // The largest value is 47 * 5 + 1 = 236, so none wraps and all 48 differ before the special
    // ones are set.
    for (uint8_t r = 0; r < 48; r++) original[r] = uint8_t(r * 5 + 1);
    original[31] = 0x09;  // on, 8 bits a pixel: the plane has a look-up table
    original[40] = 0x11;
    // Low byte first this is 0x030000, and times 16 it gives 0x00300000.
    original[8] = 0x00, original[9] = 0x00, original[10] = 0x03;  // kPlaneAddr in 16-byte units
    for (uint8_t r = 0; r < 48; r++) vp->Set(11, r, original[r]);
    for (int i = 0; i < 1024; i++) lut.push_back(uint8_t(i * 7 + 3));
    // Bit 0 of an entry's fourth byte marks it as not transparent. It is set everywhere and then
    // cleared for entry 200 alone, so End has one possible fill value, 200.
    for (int entry = 0; entry < 256; entry++) lut[4 * entry + 3] |= 0x01;
    lut[4 * 200 + 3] = 0;  // entry 200: the last transparent one
    // Start reads register 34 once among the plane's registers, then the table through it.
    std::vector<uint8_t> reads = {original[34]};
    reads.insert(reads.end(), lut.begin(), lut.end());
    vp->Script(11, 34, reads);
    vp->Set(16, 5, 0x80);  // plane 7 on
    Fill(0x5A);
  }
  void Fill(uint8_t v) {
    std::vector<uint8_t> bytes(kSpan, v);
    for (uint32_t at = 0; at < kSpan; at += 0x8000) hyxWriteFB(kPlaneAddr + at, 0x8000, bytes.data());
  }
  // Reads in pieces of at most 0x8000 bytes; 43201 bytes, for example, become 32768 and 10433.
  std::vector<uint8_t> Memory(uint32_t offset, uint32_t length) {
    std::vector<uint8_t> out(length);
    for (uint32_t done = 0; done < length; done += 0x8000)
      hyxReadFB(kPlaneAddr + offset + done, std::min<uint32_t>(0x8000, length - done), out.data() + done);
    return out;
  }
  static constexpr uint32_t kSpan = 0x10000;
  uint8_t original[48];
  std::vector<uint8_t> lut;
};

TEST_F(Maze, StartOnPlane7UsesPage11AndItsSwitchBit) {
  Start(EFFECT_MAZE, {7});
  EXPECT_EQ(0, vp->Get(16, 5) & 0x80) << "plane 7 switched off";
  bool page11 = false;
  for (const VP::Access& a : vp->Writes(11)) page11 |= a.reg == 15 && a.value == 0;
  EXPECT_TRUE(page11) << "the maze registers are set on page 11";
  // Plane memory of the window (720 x 480 at 4 bits, half resolution) cleared.
  const std::vector<uint8_t> m = Memory(0, 720 * 480 / 8 + 1);
  for (size_t i = 0; i + 1 < m.size(); i++) ASSERT_EQ(0, m[i]) << i;
  EXPECT_EQ(0x5A, m.back());
}

TEST_F(Maze, EveryCellOfAPassHoldsItsFillAndEndGivesThePlaneBack) {
  Start(EFFECT_MAZE, {7});
  // Start has cleared the memory, so it is filled again to make bytes that the pass does not reach
  // visible.
  Fill(0x5A);
  srand(7);
  // Width 200 is worked on 384: half width 192 at 4 bits, 96 bytes a line; 7 rows of 8 lines.
  In(EFFECT_MAZE, {0, 0, 200, 100, 16, 16});
  // Register 2 is the low byte and register 3 the high one: 0x80 and 0x01 give 384.
  EXPECT_EQ(384, vp->Get(11, 2) | vp->Get(11, 3) << 8);
  // A height of 100 needs 7 cells of 16, each 8 lines at half resolution. 56 lines of 96 bytes
  // make 5376, so byte 5376 is the first that must stay untouched.
  const uint32_t lines = 7 * 8, pitch = 96;
  EXPECT_EQ(int(pitch), kdGetRowByte(7));
  const std::vector<uint8_t> cells = Memory(0, lines * pitch + 1);
  for (size_t i = 0; i + 1 < cells.size(); i++) ASSERT_EQ(0xFF, cells[i]) << "byte " << i;
  EXPECT_EQ(0x5A, cells.back());

  srand(11);
  EXPECT_EQ(1u, Out(EFFECT_MAZE, {0, 0, 200, 100, 16, 16}));
  const std::vector<uint8_t> covered = Memory(0, lines * pitch);
  // In left 0xFF everywhere, so a cell that Out skips would still show it.
  for (size_t i = 0; i < covered.size(); i++) ASSERT_EQ(0x00, covered[i]) << "byte " << i;

  EXPECT_EQ(0u, Out(EFFECT_MAZE, {0, 0, 200, 100, 0, 16})) << "no cells of width 0";
  EXPECT_EQ(0u, Out(EFFECT_MAZE, {0, 0, 736, 100, 16, 16})) << "wider than the window Start prepared";
  EXPECT_EQ(0u, Out(EFFECT_MAZE, {0, 0, 720, 481, 16, 16})) << "taller than it";
  // Exactly the prepared size is accepted, so both limits are inclusive.
  EXPECT_EQ(1u, Out(EFFECT_MAZE, {0, 0, 720, 480, 16, 16}));

  vp->ClearLog();
  End(EFFECT_MAZE);
  for (uint8_t r = 0; r < 48; r++) {
    // Registers 33 and 34 are the table's write and read ports, so they do not hold a plane
    // setting to compare.
    if (r == 8 || r == 9 || r == 10 || r == 32 || r == 33 || r == 34) continue;
    uint8_t want = original[r];
    if (r == 31) want &= uint8_t(~0x80);
    if (r == 40) want &= uint8_t(~0x60);
    EXPECT_EQ(want, vp->Get(11, r)) << "register " << int(r);
  }
  // Only writes through the port count here, in their order, so the comparison covers all 1024
  // bytes and their sequence.
  std::vector<uint8_t> port;
  for (const VP::Access& a : vp->Writes(11))
    if (a.reg == 33 && !a.indexed) port.push_back(uint8_t(a.value));
  EXPECT_EQ(lut, port) << "the look-up table written back through its port";
  EXPECT_EQ(0x80, vp->Get(16, 5) & 0x80) << "the plane was on at Start";
  EXPECT_EQ(200, Memory(0, 1)[0]) << "plane memory filled with the last transparent entry";
  EXPECT_EQ(0u, Out(EFFECT_MAZE, {0, 0, 200, 100, 16, 16})) << "ended";
}

TEST_F(Maze, AnEmptyWindowIsRefused) {
  // With no width Start prepares nothing, so the Out that follows must return 0 although its own
  // parameters are valid.
  vp->Set(0, 7, 0);  // right edge 0
  Start(EFFECT_MAZE, {4});
  EXPECT_EQ(0u, Out(EFFECT_MAZE, {0, 0, 200, 100, 16, 16}));
}

}  // namespace
}  // namespace displaytest
