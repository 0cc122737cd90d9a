// The PC device's own pieces on the simulated video processor: the front end's sampling clock and
// phase registers, the no-signal clock toggle, the signal the windows use, and the timing
// arithmetic of the PC windows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "hyxrt/hyx_os.h"
#include "pc_fixture.h"
#include "display/frame_rate.h"
#include "pc_scaler_parts.h"

namespace pctest {
namespace {

using VP = sim::VideoProcessorModel;

// Only the sampling clock and phase tests use `vp` and the display lock; the others pass values in
// and check what comes back.
class PcParts : public Board {};

TEST_F(PcParts, NoSignalClockToggleBetweenTheTwoClocks) {
  const struct {
    // Two inclusive windows of 100 either side of a clock: 2100 to 2300 goes to 2576, and 2476 to
    // 2676 goes to 2200. Values outside both, such as 2099, 2400 and 2677, come back unchanged.
    // The last case has 2200 in its low 16 bits and must not toggle, so the whole 32-bit value
    // counts.
    uint32_t pll, next;
  } cases[] = {{2150, 2576}, {2100, 2576}, {2300, 2576}, {2099, 2099}, {2600, 2200}, {2476, 2200},
               {2676, 2200}, {2677, 2677}, {2400, 2400}, {0x10000 + 2200, 0x10000 + 2200}};
  for (const auto& c : cases) EXPECT_EQ(c.next, pcscaler::ToggledPLL(c.pll)) << c.pll;
}

TEST_F(PcParts, SamplingClockIsWrittenWithTheHoldBitAndItsRegisterRestored) {
  // The seeds have bits set outside the clock's own fields, so a write that fails to preserve them
  // shows up in the expected list.
  vp->Set(16, 0x0A, 0x15);
  vp->Set(32, 0xBC, 0x01);
  vp->Set(32, 0xB5, 0x04);
  vp->ClearLog();
  hyx_vexo_sem_request();
  pcscaler::SetPLL(2576);
  const uint32_t back = pcscaler::GetPLL();
  hyx_vexo_sem_release();
  // The hold bit 0x80 goes on first and comes off last, so the two halves of the clock change
  // while it is set. 2576 splits into 2576 >> 7 = 0x14 for 0xBB and its low seven bits, 0x10,
  // shifted up one for 0xBC: 0x20, plus the seeded bit 0, gives 0x21. Bit 5 of 0xB5 is then
  // pulsed. GetPLL must add no write of its own.
  const std::vector<VP::Access> expected = {VP::Write(16, 0x0A, 0x95), VP::Write(32, 0xBC, 0x21),
                                            VP::Write(32, 0xBB, 0x14), VP::Write(32, 0xB5, 0x24),
                                            VP::Write(32, 0xB5, 0x04), VP::Write(16, 0x0A, 0x15)};
  EXPECT_EQ(VP::Describe(expected), VP::Describe(vp->Writes()));
  EXPECT_EQ(2576u, back);
}

TEST_F(PcParts, PhaseSitsInBitsSixToOne) {
  vp->Set(32, 0xC0, 0x81);
  hyx_vexo_sem_request();
  pcscaler::SetPhase(70);  // 140 in bits 6-1: 0x0C
  const uint8_t phase = pcscaler::GetPhase();
  hyx_vexo_sem_release();
  // Bits 7 and 0 of the seed 0x81 survive: 0x81 | 0x0C = 0x8D. The field holds six bits, so 70
  // reads back as 70 - 64 = 6.
  EXPECT_EQ(0x8D, vp->Get(32, 0xC0));
  EXPECT_EQ(6, phase);
}

TEST_F(PcParts, SeparateSyncVideoTimingsHaveTheirPcForms) {
  const struct {
    // The mapping needs both a listed signal and sync type 0x130001: 0x20009 stays as it is with
    // 0x130000 or 0, and 0x20040 has no other form.
    uint32_t signal, sog, cur;
  } cases[] = {{0x20009, 0x130001, 0x2007C}, {0x2000B, 0x130001, 0x2007D}, {0x2000D, 0x130001, 0x2007E},
               {0x2000F, 0x130001, 0x2007F}, {0x20013, 0x130001, 0x20080}, {0x20014, 0x130001, 0x20081},
               {0x20015, 0x130001, 0x20082}, {0x20009, 0x130000, 0x20009}, {0x20040, 0x130001, 0x20040},
               {0x20009, 0, 0x20009}};
  for (const auto& c : cases) EXPECT_EQ(c.cur, pcscaler::CurSignal(c.signal, c.sog)) << std::hex << c.signal;
}

TEST_F(PcParts, FrameRateItemsToTheirRates) {
  // Rates are whole nominal hertz, so neighbouring items can share one (0x3000A and 0x3000B both
  // give 60). An item without a rate gives 0, which ScaleMeasuredTiming refuses as its nominal
  // rate.
  const struct {
    uint32_t item, hz;
  } cases[] = {{0x30000, 24}, {0x30001, 24}, {0x30002, 25}, {0x30004, 30}, {0x30005, 43}, {0x30007, 50},
               {0x30008, 56},  {0x30009, 0},  {0x3000A, 60}, {0x3000B, 60}, {0x3000E, 72}, {0x3000F, 75},
               {0x30013, 100}, {0x30014, 120}, {0x30015, 0}, {0x3FFFF, 0},  {0x2000B, 0},  {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.hz, FrameRateMaptoOrig(c.item)) << std::hex << c.item;
}

TEST_F(PcParts, AdjustStopsAtTheSyncToDisplayFloors) {
  // Offsets summing to 0 vertically, 20 lines to display, the adjust 18 up: the floor is 6.
  TCustomTiming t = {};
  t.wVSToVDE = 20;
  t.wHSToHDE = 40;
  t.wHActive = 640;
  t.wVActive = 480;
  TPCWinAdjust adjust = {5, -18, -4, 2, 800};
  const int8_t offsets[6] = {1, 3, 0, 0, 2, -3};
  pcscaler::ApplyWinAdjust(&t, &adjust, offsets, 6);
  // 20 - 18 = 2 would fall below the floor, so the distance stops at 6 and the adjust is rewritten
  // to the part that was applied, 6 - 20 = -14. The horizontal move fits, 40 + 5 = 45, and keeps
  // its value.
  EXPECT_EQ(6, t.wVSToVDE);
  EXPECT_EQ(-14, adjust.VPosition);
  EXPECT_EQ(45, t.wHSToHDE);
  EXPECT_EQ(5, adjust.HPosition);
  EXPECT_EQ(636, t.wHActive);
  EXPECT_EQ(482, t.wVActive);

  // Offsets summing to -3 horizontally, 13 pixels to display, the adjust 20 left: the floor is 3.
  t = {};
  t.wHSToHDE = 13;
  t.wVSToVDE = 30;
  adjust = {-20, 0, 0, 0, 0};
  // Entries 0 and 4 make up the horizontal sum, -1 - 2 = -3. 13 - 20 = -7 is below the floor of 3,
  // so the adjust becomes 3 - 13 = -10.
  const int8_t left[6] = {-1, 0, 0, 0, -2, 0};
  pcscaler::ApplyWinAdjust(&t, &adjust, left, 4);
  EXPECT_EQ(3, t.wHSToHDE);
  EXPECT_EQ(-10, adjust.HPosition);
  EXPECT_EQ(30, t.wVSToVDE);

  // Without the window service's offsets only the sizes change.
  t = {};
  t.wHSToHDE = 13;
  t.wHActive = 100;
  adjust = {-20, -20, 8, 0, 0};
  // With null offsets the position request is neither applied nor cut back: HPosition stays -20,
  // while the width still grows by 8.
  pcscaler::ApplyWinAdjust(&t, &adjust, nullptr, 6);
  EXPECT_EQ(13, t.wHSToHDE);
  EXPECT_EQ(-20, adjust.HPosition);
  EXPECT_EQ(108, t.wHActive);
}

TEST_F(PcParts, MeasuredScalingOfAStandardTimingAndItsRefusals) {
  Timing vga;
  ASSERT_TRUE(EdidDecode("--dmt 0x04", &vga));
  TCustomTiming standard = {};
  standard.wHTotal = uint16_t(vga.HTotal());
  // 31469 / 59.94 is slightly over 525, so the quotient is rounded before it is narrowed.
  standard.wVTotal = uint16_t(std::lround(vga.kHz * 1000.0 / vga.hz));  // lines per frame, borders included
  standard.wHActive = uint16_t(vga.hActive);
  standard.wVActive = uint16_t(vga.vActive);
  standard.wHSToHDE = uint16_t(vga.hSync + vga.hBack);
  standard.wVSToVDE = uint16_t(vga.vSync + vga.vBack);
  standard.ucHResPercentage = standard.ucVResPercentage = 100;
  ASSERT_EQ(525, standard.wVTotal);

  // The standard timing measured as it is (at 60 Hz nominal): unchanged but for rounding.
  TCustomTiming t = standard;
  ASSERT_TRUE(pcscaler::ScaleMeasuredTiming(&t, vga.kHz * 1000.0, vga.hz, 60));
  EXPECT_EQ(525, t.wVTotal);
  EXPECT_EQ(480, t.wVActive);
  EXPECT_NEAR(800, t.wHTotal, 1);
  EXPECT_NEAR(640, t.wHActive, 1);
  EXPECT_EQ(100, t.ucHResPercentage);
  EXPECT_EQ(100, t.ucVResPercentage);

  // 500 lines measured: the vertical fields shrink by 500/525.
  t = standard;
  // The line count is the ratio of the measured frequencies, 37500 / 75 = 500. Results are
  // truncated: 480 * 500 / 525 = 457.1 gives 457, and 95.2 percent gives 95.
  ASSERT_TRUE(pcscaler::ScaleMeasuredTiming(&t, 37500, 75, 60));
  EXPECT_EQ(500, t.wVTotal);
  EXPECT_EQ(uint16_t(480 * (500.0 / 525)), t.wVActive);
  EXPECT_EQ(95, t.ucVResPercentage);

  const struct {
    double fh, fv;
    uint32_t rate;
    uint16_t vTotal;
  } refused[] = {{31469, 59.94, 0, 525}, {31469, 59.94, 60, 0}, {0, 59.94, 60, 525}, {31469, 0, 60, 525},
                 {31469, NAN, 60, 525}};
  for (const auto& r : refused) {
    t = standard;
    t.wVTotal = r.vTotal;
    TCustomTiming before = t;
    EXPECT_FALSE(pcscaler::ScaleMeasuredTiming(&t, r.fh, r.fv, r.rate)) << r.fh << " " << r.fv << " " << r.rate;
    // A refusal must leave the caller's timing untouched, so the whole struct is compared, not
    // just the return value.
    EXPECT_EQ(0, memcmp(&before, &t, sizeof t));
  }
}

}  // namespace
}  // namespace pctest
