// The analog decoder's motion and VCR adaptation on the simulated decoder pages: nothing while the
// system is unconfirmed or the main picture is off, the NTSC noise runs, the hold of a still
// picture, the per-system adjustments and the VCR register save.
#include "parvo_fixture.h"

namespace parvotest {
namespace {

const uint32_t kRF = 0x10004;
const uint32_t kComposite = 0x10005;

class ParvoMotion : public ParvoDevice {
 protected:
  // The ticks go straight to the motion handler under the display lock, without the timer service
  // and without moving the clock, so the counts in these tests are exact numbers of handled ticks.
  void Step(int n = 1) {
    for (int i = 0; i < n; i++) {
      TTMessage tick(MSG_TIMER);
      Locked([&] { return device->Motion()->ProcessEvent(&tick); });
    }
  }
  // The measurements: motion M (page 12 0x37), still level N (page 23 0x3C-0x3E), level V (page 12
  // 0x34-0x35) and the PAL thresholds (page 12 0x9E, 0x9F, less 3).
  void Measure(uint8_t m, uint32_t n, uint16_t v, uint8_t t1 = 0, uint8_t t2 = 0) {
    vp->Set(12, 0x37, m);
    // N is stored low byte first, V high byte first. N = 0x10000 becomes 0x00, 0x00 and 0xFD: the
    // upper six bits of the last byte are filled so that a reader that fails to mask them gets a
    // wrong level.
    vp->Set(23, 0x3C, uint8_t(n));
    vp->Set(23, 0x3D, uint8_t(n >> 8));
    vp->Set(23, 0x3E, uint8_t(n >> 16) | 0xFC);  // only bits 0-1 count
    vp->Set(12, 0x34, uint8_t(v >> 8));
    vp->Set(12, 0x35, uint8_t(v));
    vp->Set(12, 0x9E, t1);
    vp->Set(12, 0x9F, t2);
  }
  uint8_t Bits(uint8_t page, uint8_t reg, uint8_t mask) { return vp->Get(page, reg) & mask; }
  std::vector<VP::Access> DecoderAccesses() {
    std::vector<VP::Access> out;
    // Page selects are left out, so the result holds just accesses to registers of these four
    // pages. Reads show up while LogReads is on, which a test needs before an empty result can
    // mean that nothing was read.
    for (const auto& a : vp->Log())
      if (a.kind != VP::Kind::kSelect && (a.page == 12 || a.page == 13 || a.page == 23 || a.page == 51))
        out.push_back(a);
    return out;
  }
};

TEST_F(ParvoMotion, NothingIsReadOrWrittenUntilTheSystemIsStableOnTheMainPicture) {
  MakeDevice();
  Locked([&] { return device->Enable(OUTPUT_MP, kComposite); });
  vp->LogReads(true);
  vp->ClearLog();
  Step();
  EXPECT_TRUE(DecoderAccesses().empty());
  vp->LogReads(false);
  // Every Enable restarts detection: the sub picture first, then the main one until stable.
  Locked([&] { return device->Enable(OUTPUT_PIP, kComposite); });
  LockOn(kComposite, 0x20002);
  Locked([&] { return device->Disable(OUTPUT_MP); });
  // The system still counts as stable here, so the silence that follows can come only from the
  // main picture being off.
  ASSERT_EQ(1, device->ModeDetection()->GetSignalStable());
  vp->LogReads(true);
  vp->ClearLog();
  // Thirty ticks outlast both the noise run of 6 and the still picture's 25, so no counter may
  // have been running unseen.
  Step(30);
  EXPECT_TRUE(DecoderAccesses().empty());
  TTMessage other(MSG_FREE_RUN);
  EXPECT_EQ(ZU_E_FAIL, device->Motion()->ProcessEvent(&other));
}

TEST_F(ParvoMotion, NTSCNoiseRunsOfSixSetTheFilterModeByInput) {
  for (uint32_t channel : {kRF, kComposite}) {
    MakeDevice();
    LockOn(channel, 0x20002);
    Measure(50, 1000, 1000);
    // Bits 6-7 start clear and the other six set: 0x7F and 0xBF then show that only the mode bits
    // change, to 01 for RF and 10 for composite.
    vp->Set(51, 0x09, 0x3F);
    vp->Set(13, 0x7F, 5);
    Step(5);
    EXPECT_EQ(0x3F, vp->Get(51, 0x09));
    // A run broken at five starts again.
    vp->Set(13, 0x7F, 9);
    Step();
    vp->Set(13, 0x7F, 8);
    Step(5);
    EXPECT_EQ(0x3F, vp->Get(51, 0x09));
    Step();
    EXPECT_EQ(channel == kRF ? 0x7F : 0xBF, vp->Get(51, 0x09));
    // Leaving the mode takes a run of six as well: noise 8 still counts as low, 9 as high, and
    // five high ticks change nothing.
    vp->Set(13, 0x7F, 9);
    Step(5);
    EXPECT_EQ(channel == kRF ? 0x7F : 0xBF, vp->Get(51, 0x09));
    Step();
    EXPECT_EQ(0x3F, vp->Get(51, 0x09));
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

TEST_F(ParvoMotion, AStillCleanPictureFor25TicksGetsTheHoldSettings) {
  LockOn(kComposite, 0x20003);
  // These are the last values inside the condition: M above 64, N at most 48 and V at most 256.
  // The failing cases below each miss one limit by the smallest step, or by N's top bits alone.
  Measure(65, 48, 256);
  // Bit 1 is cleared first, so finding it set after 24 ticks proves that the normal settings were
  // written.
  vp->Set(12, 0x05, 0x00);
  Step(24);
  EXPECT_EQ(0x23, vp->Get(12, 0x40));
  EXPECT_EQ(0x02, Bits(12, 0x05, 0x02));
  Step();
  EXPECT_EQ(0x11, vp->Get(12, 0x40));
  EXPECT_EQ(16, Bits(12, 0x42, 0x7F));
  EXPECT_EQ(0x00, Bits(12, 0x05, 0x02));
  Step(100);  // held
  EXPECT_EQ(0x11, vp->Get(12, 0x40));
  // One tick outside the condition returns the normal settings at once.
  Measure(65, 49, 256);
  Step();
  EXPECT_EQ(0x23, vp->Get(12, 0x40));
  EXPECT_EQ(0x02, Bits(12, 0x05, 0x02));
  EXPECT_EQ(5, Bits(12, 0x42, 0x7F));
  struct Case {
    uint8_t m;
    uint32_t n;
    uint16_t v;
  } fails[] = {{64, 0, 0}, {200, 0x10000, 0}, {200, 0, 257}};
  for (const Case& c : fails) {
    Measure(c.m, c.n, c.v);
    // More than 25 ticks, so a case wrongly taken as still would have reached the hold.
    Step(30);
    EXPECT_EQ(0x23, vp->Get(12, 0x40)) << int(c.m) << " " << c.n << " " << c.v;
  }
}

TEST_F(ParvoMotion, NTSCAdjustFollowsTheMotion) {
  LockOn(kComposite, 0x20002);
  // The expected adjust fits (M - 36) / 6, rounded down and kept within 0 to 8: 41 gives 0, 42
  // gives 1, 83 gives 7 and 84 gives 8. Registers 0x41 and 0x42 switch together at 48.
  struct Case {
    uint8_t m, adjust, r41, r42;
  } cases[] = {{0, 0, 0x00, 0x04},  {36, 0, 0x00, 0x04}, {41, 0, 0x00, 0x04}, {42, 1, 0x00, 0x04},
               {47, 1, 0x00, 0x04}, {48, 2, 0x64, 0x0C}, {83, 7, 0x64, 0x0C}, {84, 8, 0x64, 0x0C},
               {255, 8, 0x64, 0x0C}};
  // The upper three bits are preset and must survive each write of the adjust.
  vp->Set(51, 0x01, 0xE0);
  for (const Case& c : cases) {
    Measure(c.m, 1000, 1000);
    Step();
    EXPECT_EQ(c.adjust | 0xE0, vp->Get(51, 0x01)) << int(c.m);
    EXPECT_EQ(c.r41, vp->Get(12, 0x41)) << int(c.m);
    EXPECT_EQ(c.r42, vp->Get(12, 0x42)) << int(c.m);
    EXPECT_EQ(0x21, vp->Get(12, 0x40));
  }
}

TEST_F(ParvoMotion, PALFollowsTheLevelAndTheMotionThresholds) {
  LockOn(kComposite, 0x20003);
  // Both sides of each limit: up to 768 the mode is 0, up to 2816 it is 0x80, and above that 0xC0
  // with bit 3 of register 0x00 cleared. One tick is enough here, unlike the NTSC noise runs.
  struct Case {
    uint16_t v;
    uint8_t mode, bit3;
  } levels[] = {{0, 0x00, 0x08}, {768, 0x00, 0x08}, {769, 0x80, 0x08}, {2816, 0x80, 0x08}, {2817, 0xC0, 0x00},
                {0xFFFF, 0xC0, 0x00}};
  for (const Case& c : levels) {
    Measure(10, 1000, c.v);
    Step();
    EXPECT_EQ(c.mode, Bits(51, 0x09, 0xC0)) << c.v;
    EXPECT_EQ(c.bit3, Bits(51, 0x00, 0x08)) << c.v;
  }
  struct Adjust {
    uint8_t m, adjust;
  } adjusts[] = {{22, 3}, {23, 4}, {42, 4}, {43, 5}, {200, 5}};
  // Bit 7 does not belong to the adjust and has to stay set.
  vp->Set(12, 0x42, 0x80);
  for (const Adjust& a : adjusts) {
    Measure(a.m, 1000, 1000, 20, 40);  // thresholds 23 and 43
    Step();
    EXPECT_EQ(0x80 | a.adjust, vp->Get(12, 0x42)) << int(a.m);
  }
  // Thresholds near the top do not wrap.
  Measure(255, 1000, 1000, 255, 255);
  // 255 + 3 is 258, which would be 2 in eight bits; M = 255 would then pass both thresholds and
  // give 5 instead of 3.
  Step();
  EXPECT_EQ(0x80 | 3, vp->Get(12, 0x42));
}

TEST_F(ParvoMotion, EachSystemGetsItsOwnAdjustments) {
  struct Case {
    uint32_t system;
    bool pal, ntsc;
  } cases[] = {{0x20006, true, true},   {0x20005, false, true}, {0x20004, false, false},
               {0x20007, false, false}, {0x20008, false, false}};
  for (const Case& c : cases) {
    MakeDevice();
    LockOn(kComposite, c.system);
    // Neither preset is a value the adjustments give for M = 50, so an unchanged register means
    // the system has no such adjustment. With thresholds of 0 + 3 the PAL result is 5; the NTSC
    // one is (50 - 36) / 6 = 2.
    vp->Set(12, 0x42, 0x7F);
    vp->Set(51, 0x01, 0x1F);
    Measure(50, 1000, 1000);
    Step();
    EXPECT_EQ(c.pal ? 5 : 0x7F, vp->Get(12, 0x42)) << std::hex << c.system;
    EXPECT_EQ(c.ntsc ? 2 : 0x1F, vp->Get(51, 0x01)) << std::hex << c.system;
    Locked([&] { return static_cast<TIDeviceParvo*>(device)->Release(); });
    device = nullptr;
  }
}

TEST_F(ParvoMotion, VCRSaveAndRestoreKeepEightRegisters) {
  MakeDevice();
  const uint8_t regs[8] = {0x02, 0x11, 0x17, 0x33, 0x35, 0x36, 0x38, 0x88};
  for (int i = 0; i < 8; i++) vp->Set(13, regs[i], uint8_t(0x10 + i));
  // Register 0x03 is outside the saved set: it changes between save and restore, and must keep the
  // later 0x66.
  vp->Set(13, 0x03, 0x77);
  Locked([&] {
    // The argument 1 saves the registers and 0 writes them back.
    device->Motion()->VCRParaSave(1);
    return 0;
  });
  // 0xEE differs from all the saved values 0x10 to 0x17, so a register that is not restored shows
  // up.
  for (int i = 0; i < 8; i++) vp->Set(13, regs[i], 0xEE);
  vp->Set(13, 0x03, 0x66);
  Locked([&] {
    device->Motion()->VCRParaSave(0);
    return 0;
  });
  for (int i = 0; i < 8; i++) EXPECT_EQ(0x10 + i, vp->Get(13, regs[i])) << std::hex << int(regs[i]);
  EXPECT_EQ(0x66, vp->Get(13, 0x03));
}

}  // namespace
}  // namespace parvotest
