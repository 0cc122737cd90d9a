// The backlight PWM control on the simulated video processor: duty and period registers of each
// output, the attribute writes, the histogram and APL terms, the control step's filter and the
// contrast coupling. Expected values are worked out by hand from the control's formulas.
#include <gtest/gtest.h>

#include "hyxrt/hyx_conn.h"
#include "pq_algorithms.h"
#include "pq_backlight.h"
#include "pq_dci4.h"
#include "pq_model_fixture.h"

namespace pqtest {
namespace {

using Backlight = PQModel;

Access D(uint32_t reg, uint32_t value) { return VideoProcessorModel::Write(16, reg, value); }
Access I(uint32_t reg, uint32_t value) { return VideoProcessorModel::WriteIndexed(50, reg, value); }

void Set(uint32_t id, uint32_t value) { kdPQPWMSet(id, reinterpret_cast<uintptr_t>(&value), sizeof value); }
uint32_t Get(uint32_t id) {
  uint32_t v = 0xDEAD;
  kdPQPWMGet(id, &v, sizeof v);
  return v;
}

TEST_F(Backlight, ADutyIsItsShareOfThePeriodWrittenUnderTheUpdateHold) {
  struct Case {
    uint8_t invert;
    uint16_t duty;
    uint32_t count;
  } cases[] = {
      {0, 256, 20000}, {1, 256, 60000}, {0, 1024, 80000}, {0, 5000, 80000}, {1, 1024, 0}, {0, 0, 0}, {0, 1023, 79921},
  };
  for (const Case& c : cases) {
    gUserPWMOption.ucInvert = c.invert;
    vp->ClearLog();
    SetPWMDuty(c.duty);
    const std::vector<Access> expected = {D(0x17, 0x00), D(0xC3, c.count & 0xFF), D(0xC4, c.count >> 8 & 0xFF),
                                          D(0xC5, c.count >> 16), D(0x17, 0x40)};
    EXPECT_EQ(expected, WritesTo(16, {0x17, 0xC3, 0xC4, 0xC5})) << c.duty << " inverted " << int(c.invert);
  }
}

// A long period: the product of period and duty does not fit 32 bits.
TEST_F(Backlight, APeriodAboveTwoToTheTwentyTwoKeepsItsShare) {
  gUserPWMOption.dwPeriod = 0x03000000;  // bits 24-25 set
  gUserPWMOption.ucChannel = 3;
  SetPWMDuty(512);  // half: 0x01800000
  const std::vector<Access> expected = {I(0x63, 0x00), I(0x64, 0x00), I(0x65, 0x80), I(0x6C, 0x04)};
  EXPECT_EQ(expected, WritesTo(50, {0x63, 0x64, 0x65, 0x6C}));
}

TEST_F(Backlight, EachOutputHasItsPeriodAndDutyRegisters) {
  struct Case {
    uint8_t channel;
    std::vector<Access> period;  // of 120000 = 0x01D4C0
    std::vector<Access> duty;    // the whole period (attribute writes re-program the block at duty 1024)
  } cases[] = {
      {0, {D(0xD0, 0xC0), D(0xD1, 0xD4), D(0xD2, 0x01)}, {D(0xD3, 0xC0), D(0xD4, 0xD4), D(0xD5, 0x01)}},
      {1, {D(0xC0, 0xC0), D(0xC1, 0xD4), D(0xC2, 0x01)}, {D(0xC3, 0xC0), D(0xC4, 0xD4), D(0xC5, 0x01)}},
      {2, {I(0x90, 0xC0), I(0x91, 0xD4), I(0x92, 0x01)}, {I(0x93, 0xC0), I(0x94, 0xD4), I(0x95, 0x01)}},
      {3, {I(0x60, 0xC0), I(0x61, 0xD4), I(0x62, 0x01)}, {I(0x63, 0xC0), I(0x64, 0xD4), I(0x65, 0x01)}},
      {4, {I(0x66, 0xC0), I(0x67, 0xD4), I(0x68, 0x01)}, {I(0x69, 0xC0), I(0x6A, 0xD4), I(0x6B, 0x01)}},
      {7, {I(0x66, 0xC0), I(0x67, 0xD4), I(0x68, 0x01)}, {I(0x69, 0xC0), I(0x6A, 0xD4), I(0x6B, 0x01)}},
  };
  for (const Case& c : cases) {
    kdPQPWMReset();
    Set(1212, c.channel);
    vp->ClearLog();
    Set(1200, 120000);
    EXPECT_EQ(120000u, Get(1200));
    std::vector<Access> expected = c.period;
    expected.insert(expected.end(), c.duty.begin(), c.duty.end());
    std::vector<uint32_t> regs;
    for (const Access& a : expected) regs.push_back(a.reg);
    const uint8_t page = c.channel < 2 ? 16 : 50;
    EXPECT_EQ(expected, WritesTo(page, regs)) << "output " << int(c.channel);
  }
}

TEST_F(Backlight, TheBlockIsProgrammedWithTheChipFamilysWrites) {
  vp->WatchAbsolute(0x14013080, 4);
  vp->WatchAbsolute(0x1B000084, 4);
  hyxSetChipIDDirect(0xE0);
  kdPQPWMSet(1001, 0, 0);
  std::vector<Access> chip;
  for (const Access& a : vp->Writes())
    if (a.page == VideoProcessorModel::kAbsolute) chip.push_back(a);
  const std::vector<Access> expected = {VideoProcessorModel::WriteAbsolute(0x14013080, 0x01, 1),
                                        VideoProcessorModel::WriteAbsolute(0x1B000086, 0x30, 1)};
  EXPECT_EQ(expected, chip);
  EXPECT_EQ(0x81, vp->Get(53, 0x6E));  // inside the video processor's own pages
  EXPECT_EQ(0x80, vp->Get(53, 0x01));
  EXPECT_EQ(0x80, vp->Get(16, 0x81) & 0x87);
  EXPECT_EQ(0xFF, vp->Get(16, 0xCF));

  vp->ClearLog();
  hyxSetChipIDDirect(0x20);
  Set(1209, 1);  // C7 bit 7
  for (const Access& a : vp->Writes()) EXPECT_NE(VideoProcessorModel::kAbsolute, a.page);
  EXPECT_EQ(0x80, vp->Get(16, 0xC7) & 0xC0);
}

TEST_F(Backlight, AttributesKeepTheirLimits) {
  const PWMOption& o = gUserPWMOption;
  Set(1201, 300);
  EXPECT_EQ(72, o.wAplHigh);
  EXPECT_EQ(72, o.wAplX[1]);
  Set(1201, 256);
  EXPECT_EQ(256, o.wAplHigh);
  EXPECT_EQ(256, o.wAplX[1]);
  Set(1202, 257);
  EXPECT_EQ(20, o.wAplX[0]);
  Set(1207, 150);
  EXPECT_EQ(100, o.wMaxPercent);
  Set(1207, 80);
  EXPECT_EQ(80, o.wMaxPercent);
  Set(1205, 300);  // the lower limit is not held
  EXPECT_EQ(300, o.wMinPercent);

  const uint16_t point[3] = {3, 257, 40};
  kdPQPWMSet(1214, reinterpret_cast<uintptr_t>(point), sizeof point);
  EXPECT_EQ(0xFFFF, o.wAplX[3]);
  EXPECT_EQ(40, o.wAplY[3]);
  const uint16_t outside[3] = {6, 10, 10};
  kdPQPWMSet(1214, reinterpret_cast<uintptr_t>(outside), sizeof outside);
  // One u32 is too short for a curve point: refused, nothing read past it.
  const uint32_t small = 2;
  kdPQPWMSet(1214, reinterpret_cast<uintptr_t>(&small), sizeof small);
  EXPECT_EQ(20, o.wAplX[0]);
  EXPECT_EQ(256, o.wAplX[1]);
  EXPECT_EQ(0xFFFF, o.wAplX[2]);
  // Null values change nothing.
  for (uint32_t id = 1200; id <= 1215; id++) kdPQPWMSet(id, 0, 0);
  EXPECT_EQ(80000u, o.dwPeriod);
}

TEST_F(Backlight, AFixedLevelInPerCentIsWrittenAtOnce) {
  struct Case {
    uint32_t percent;
    uint16_t duty;
    uint32_t reads;
  } cases[] = {{50, 512, 50}, {0, 0, 0}, {99, 1013, 98}, {100, 1024, 100}, {6399, 1024, 100}, {6400, 1024, 100},
               {0xFFFFFFFF, 1024, 100}};
  for (const Case& c : cases) {
    vp->ClearLog();
    Set(1213, c.percent);
    EXPECT_EQ(c.duty, gPWMGblData.wDuty) << c.percent;
    EXPECT_EQ(c.duty, gPWMGblData.wLastDuty) << c.percent;
    EXPECT_EQ(c.reads, Get(1213)) << c.percent;
    const uint32_t count = uint32_t(uint64_t(80000) * c.duty >> 10);
    EXPECT_EQ(count & 0xFF, vp->Get(16, 0xC3)) << c.percent;
    EXPECT_EQ(count >> 8 & 0xFF, vp->Get(16, 0xC4)) << c.percent;
  }
  gPWMGblData.wDuty = 1020;
  EXPECT_EQ(99u, Get(1213));
  EXPECT_EQ(0xDEADu, Get(1214));  // not readable
}

TEST_F(Backlight, TheAplTermFollowsTheCurvePoints) {
  struct Case {
    uint8_t apl;
    uint16_t term;
  } cases[] = {{0, 0}, {19, 0}, {20, 0}, {46, 512}, {72, 1024}, {73, 1024}, {255, 1024}};
  for (const Case& c : cases) EXPECT_EQ(c.term, kdPWMCurveFromAPL(c.apl)) << int(c.apl);

  // A falling segment under a cap of 80 per cent: from 80 (capped 100) down to 20 over 100..200.
  PWMOption& o = gUserPWMOption;
  o.wMaxPercent = 80;
  const uint16_t x[6] = {100, 200, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, y[6] = {100, 20, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  std::copy(x, x + 6, o.wAplX);
  std::copy(y, y + 6, o.wAplY);
  EXPECT_EQ(1024, kdPWMCurveFromAPL(50));   // below x0: y0 uncapped
  EXPECT_EQ(819, kdPWMCurveFromAPL(100));   // 80 per cent
  EXPECT_EQ(512, kdPWMCurveFromAPL(150));   // 80 - 60 * 50 / 100 = 50 per cent
  EXPECT_EQ(1024, kdPWMCurveFromAPL(201));  // past the last point in use
  o.wAplX[1] = 100;                         // neighbours not increasing
  EXPECT_EQ(1024, kdPWMCurveFromAPL(100));
}

TEST_F(Backlight, TheHistogramTermWeighsTheDarkBins) {
  DCI4GblData& g = gDCIGblData;
  g.wBin[0] = 1000;
  g.wPwmHist[0] = 1000;
  EXPECT_EQ(1021, kdPWMCurveFromHistoram());  // S 800, r 819
  EXPECT_EQ(1000, g.wPwmHist[0]);
  // The filter: a tenth of the new count and nine tenths of the old.
  g.wBin[0] = 0;
  g.wBin[15] = 1000;
  kdPWMCurveFromHistoram();
  EXPECT_EQ(900, g.wPwmHist[0]);
  EXPECT_EQ(100, g.wPwmHist[15]);
  // Nothing counted: ratio 0, held to the lower clamp.
  kdPQDCI4Reset();
  EXPECT_EQ(0, kdPWMCurveFromHistoram());
  gUserPWMOption.wHistLow = gUserPWMOption.wHistHigh;
  EXPECT_EQ(1024, kdPWMCurveFromHistoram());
}

TEST_F(Backlight, TheControlStepFiltersTowardsItsTarget) {
  kdPQPWMInit();
  Set(1205, 100);  // lower limit not below the upper one: the target is the upper limit, 1024
  std::vector<uint16_t> duties;
  for (int i = 0; i < 6; i++) {
    kdPQPWMControl();
    duties.push_back(gPWMGblData.wDuty);
  }
  EXPECT_EQ((std::vector<uint16_t>{1023, 1022, 1021, 1020, 1020, 1020}), duties);
  Set(1205, 60);
  Set(1207, 60);  // 614
  for (int i = 0; i < 200; i++) kdPQPWMControl();
  EXPECT_EQ(610, gPWMGblData.wDuty);
  kdPQPWMControl();
  EXPECT_EQ(610, gPWMGblData.wLastDuty);

  // Off: nothing computed, nothing written.
  kdPQSetPWMSatus(0);
  vp->ClearLog();
  kdPQPWMControl();
  EXPECT_TRUE(vp->Writes().empty());
  EXPECT_EQ(0, kdPQGetPWMSatus());
}

// Histogram and APL mixed by the APL weight: all pixels dark (term 1021) at APL 46 (term 512):
// (512 * 40 + 3 * 60) / 100 = 206, held to 60 per cent (614); from 1024: 61 + 921 = 982.
TEST_F(Backlight, TheTargetMixesTheHistogramAndAplTerms) {
  kdPQPWMInit();
  gDCIGblData.wBin[0] = 1000;
  gDCIGblData.wPwmHist[0] = 1000;
  const uint8_t apl = 46;
  kdPQPWMSet(1215, reinterpret_cast<uintptr_t>(&apl), 1);
  EXPECT_EQ(46, gPWMParam);
  kdPQPWMControl();
  EXPECT_EQ(982, gPWMGblData.wDuty);
}

TEST_F(Backlight, LevelZeroWritesTheWholePeriodAndStopsTheControl) {
  kdPQPWMInit();
  gPWMGblData.wDuty = 300;
  kdPQPWM4SetLevel(0);
  EXPECT_EQ(0, kdPQGetPWMSatus());
  EXPECT_EQ(1024, gPWMGblData.wDuty);
  EXPECT_EQ(0x80, vp->Get(16, 0xC3));
  kdPQPWM4SetLevel(3);
  EXPECT_EQ(1, kdPQGetPWMSatus());
}

TEST_F(Backlight, TheContrastFollowsTheBacklightOnlyWhenCoupled) {
  kdPQSetContrast(300);  // not coupled: as given
  EXPECT_EQ(300, kdPQGetContrast());
  std::vector<Access> expected = {VideoProcessorModel::WriteIndexed(25, 0x35, 0x2C),
                                  VideoProcessorModel::WriteIndexed(25, 0x36, 0x2C),
                                  VideoProcessorModel::WriteIndexed(25, 0x37, 0x2C),
                                  VideoProcessorModel::WriteIndexed(25, 0x34, 7)};
  EXPECT_EQ(expected, vp->Writes(25));
  EXPECT_EQ(0x40, vp->Get(16, 0x17) & 0x40);

  // Coupled at duty 512 and below: gain 1280; 1280 * 300 >> 10 = 375.
  gPWMGblData.ucContrastLink = 1;
  gPWMGblData.ucStatus = 1;
  gPWMGblData.wDuty = 200;
  vp->ClearLog();
  kdPQSetContrast(300);
  EXPECT_EQ(1280, gPWMGblData.wContrastGain);
  EXPECT_EQ(375 & 0xFF, vp->Get(25, 0x35));
  gPWMGblData.wDuty = 768;  // half way: 1152
  kdPQSetContrast(500);
  EXPECT_EQ(1152, gPWMGblData.wContrastGain);
  EXPECT_EQ(0xFF, vp->Get(25, 0x35));  // 562, held to 511
}

TEST_F(Backlight, ARecordShorterThanItsLayoutIsRefused) {
  uint8_t record[kPWMOptionSize];
  memcpy(record, gUserPWMOptionDefault, sizeof record);
  record[3] = 0x81;  // period 80001
  kdPQPWMSet(1000, reinterpret_cast<uintptr_t>(record), sizeof record - 1);
  EXPECT_EQ(80000u, gUserPWMOption.dwPeriod);
  EXPECT_TRUE(vp->Writes().empty());
  kdPQPWMSet(1000, reinterpret_cast<uintptr_t>(record), sizeof record);
  EXPECT_EQ(80001u, gUserPWMOption.dwPeriod);
  const uint16_t half = 2;
  kdPQPWMSet(1213, reinterpret_cast<uintptr_t>(&half), sizeof half);
  EXPECT_EQ(1024, gPWMGblData.wDuty);
  // The record round-trips through its image.
  uint8_t image[kPWMOptionSize];
  PWMOptionEncode(gUserPWMOption, image);
  EXPECT_EQ(0, memcmp(record, image, sizeof image));
}

}  // namespace
}  // namespace pqtest
