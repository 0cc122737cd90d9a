// DCI/APL dynamic adjustment on the simulated video processor: attributes (the angle arithmetic
// worked out with a calculator), APL tracking, the filter weight, the key points, the hold and the
// written curve, and the curve's monotony over random settings.
#include <gtest/gtest.h>

#include <random>

#include "pq_algorithms.h"
#include "pq_dciapl.h"
#include "pq_dispatch.h"
#include "pq_model_fixture.h"

namespace pqtest {
namespace {

class DCIAPL : public PQModel {
 protected:
  void SetUp() override {
    PQModel::SetUp();
    kdDCIAPLReset();
  }
  void TearDown() override {
    kdDCIAPLReset();
    PQModel::TearDown();
  }
  void Set(uint32_t id, uint32_t value) { kdAdjustDCIAPLParameter(id, reinterpret_cast<uintptr_t>(&value), sizeof value); }
  uint32_t Get(uint32_t id) {
    uint32_t v = 0xDEAD;
    kdGetDCIAPLParameter(id, &v, sizeof v);
    return v;
  }
  void Cycle(uint8_t apl, uint32_t count = 1000) {
    vp->Set(14, 49, apl);
    vp->Set(23, 60, uint8_t(count));
    vp->Set(23, 61, uint8_t(count >> 8));
    vp->Set(23, 62, uint8_t(count >> 16));
    kdDynamicAdjust();
  }
  std::vector<uint16_t> ChipCurve() {
    std::vector<uint16_t> out;
    for (int i = 0; i < 16; i++) {
      uint32_t v = 0;
      for (int bit = 0; bit < 10; bit++) {
        const int n = 10 * i + bit;
        v |= uint32_t(vp->Get(19, uint8_t(16 + n / 8)) >> (n % 8) & 1) << bit;
      }
      out.push_back(uint16_t(v));
    }
    return out;
  }
};

TEST_F(DCIAPL, LengthsAndAnglesGiveTheHeights) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  Set(0, 40);  // 40 x tan 54 = 55.06
  EXPECT_EQ(55u, Get(2));
  Set(23, 50);  // 40 x tan 50 = 47.67
  EXPECT_EQ(48u, Get(3));
  Set(22, 45);
  EXPECT_EQ(40u, Get(2));
  Set(1, 20);  // 20 x tan 50 = 23.8
  EXPECT_EQ(24u, Get(3));
  Set(4, 10);
  EXPECT_EQ(64u, Get(4));
  Set(4, 300);
  EXPECT_EQ(44u, Get(4));
  Set(26, 1);  // past the table: nothing
  EXPECT_EQ(0xDEADu, Get(26));
  const uint8_t block[13] = {30, 31, 0, 0, 32, 33, 60, 200, 20, 10, 150, 12, 230};
  kdAdjustDCIAPLParameter(20, reinterpret_cast<uintptr_t>(block), 12);  // short: refused
  EXPECT_EQ(20u, Get(1));
  kdAdjustDCIAPLParameter(20, reinterpret_cast<uintptr_t>(block), sizeof block);
  EXPECT_EQ(30u, Get(0));
  EXPECT_EQ(33u, Get(3));
  EXPECT_EQ(230u, Get(19));
}

TEST_F(DCIAPL, InitWritesTheBaseCurveAndLevelZeroStopsTheCycles) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  EXPECT_EQ(1u, Get(21));
  EXPECT_EQ(1, vp->Get(19, 36) & 1);
  std::vector<uint16_t> base;
  for (int i = 0; i < 16; i++) base.push_back(uint16_t(i == 14 ? 940 : i == 15 ? 1023 : 64 * (i + 1)));
  EXPECT_EQ(base, ChipCurve());
  EXPECT_EQ(64 / 4, vp->Get(19, 0));
  EXPECT_EQ(255, vp->Get(19, 15));

  kdPQSetLevel(PQ_MASK_DCIAPL, 0);
  EXPECT_EQ(0u, Get(21));
  EXPECT_EQ(0, vp->Get(19, 36) & 1);
  vp->LogReads(true);
  vp->ClearLog();
  Cycle(100);
  EXPECT_TRUE(vp->Log().empty());
}

TEST_F(DCIAPL, AJumpSetsTheChangeAndTheFastWeight) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  Cycle(20);
  for (int i = 0; i < 3; i++) Cycle(20);
  Cycle(100);  // |100 - 20| + 2 = 82, over 10: 8
  EXPECT_EQ(8, s_Adjust.ucAPLChanged);
  EXPECT_EQ(50, s_Adjust.wSWIIR);  // row 0, column 0
  Cycle(100);
  EXPECT_EQ(4, s_Adjust.ucAPLChanged);
  EXPECT_EQ(150, s_Adjust.wSWIIR);  // 3..4: column 2
}

TEST_F(DCIAPL, FiftySteadyCyclesOpenTheWeightTo900) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  Cycle(120);
  for (int i = 0; i < 60; i++) Cycle(uint8_t(120 + i % 2));  // within 1 of the stable APL
  const uint32_t c = uint32_t(s_Adjust.ucStableCnt[1]) + s_Adjust.ucStableCnt[2] + s_Adjust.ucStableCnt[3];
  EXPECT_GE(c, 50u);
  EXPECT_EQ(400, s_Adjust.wStableBonus);
  EXPECT_EQ(900, s_Adjust.wSWIIR);
}

TEST_F(DCIAPL, AnAplInsideTheKeyRangeCountsAsItsTarget) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  const uint8_t modes[6] = {0, 0, 120, 100, 110, 4};
  kdAdjustDCIAPLParameter(25, reinterpret_cast<uintptr_t>(modes), sizeof modes);
  EXPECT_EQ(4u, Get(25));
  Cycle(105);
  EXPECT_EQ(110, s_Adjust.ucAPL);
  EXPECT_EQ(110, s_Adjust.ucPrevAPL);
  EXPECT_EQ(110, s_Adjust.ucAPLStable);
  // The pivot follows 110: 110 is pulled down by the shift towards the middle APL 157:
  // t = (157 - 110) * 40 / (157 - 64) = 20, shift 40 - 20 = 20, pivot 90, K = 360.
  EXPECT_EQ(360, Point[4]);
  EXPECT_EQ(360 - 40 * 360 / 100, Point[2]);  // dark point: length 40 %
  EXPECT_EQ(360 - 55 * 360 / 100, Point[3]);  // height 55 %
  Cycle(121);
  EXPECT_EQ(121, s_Adjust.ucAPL);
}

TEST_F(DCIAPL, TheHoldShowsTheBaseCurve) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  for (int i = 0; i < 10; i++) Cycle(30);
  EXPECT_NE(64 * 3, DCIAPLCurve(3)[2]);
  const uint8_t modes[6] = {0, 0, 0, 0, 0, 1};
  kdAdjustDCIAPLParameter(25, reinterpret_cast<uintptr_t>(modes), sizeof modes);
  Cycle(30);
  EXPECT_EQ(64 * 3, ChipCurve()[2]);
}

// Whatever the settings and the APL, the shown curve never falls from one point to the next.
TEST_F(DCIAPL, TheShownCurveNeverDecreases) {
  std::mt19937 rng(20261215);
  for (int run = 0; run < 40; run++) {
    kdDCIAPLReset();
    kdPQInit(PQ_MASK_DCIAPL, 0, 0);
    const uint8_t block[13] = {uint8_t(rng() % 101), uint8_t(rng() % 101), 0, 0, uint8_t(rng() % 101),
                               uint8_t(rng() % 101), uint8_t(rng() % 128), uint8_t(128 + rng() % 128),
                               uint8_t(rng() % 80), uint8_t(rng() % 80), uint8_t(rng() % 256), uint8_t(rng() % 60),
                               uint8_t(rng() % 256)};
    kdAdjustDCIAPLParameter(20, reinterpret_cast<uintptr_t>(block), sizeof block);
    for (int cycle = 0; cycle < 12; cycle++) {
      Cycle(uint8_t(rng() % 256), rng() % 300);
      const std::vector<uint16_t> shown = ChipCurve();
      for (int i = 1; i < 15; i++) ASSERT_LE(shown[i - 1], shown[i]) << "run " << run << " cycle " << cycle << " point " << i;
    }
  }
}

// A dark length of 0 puts the dark point on the pivot; with the pivot on a base point (APL 64,
// 4 x 64 = 256 = base point 3) that point lies in a segment of no width.
TEST_F(DCIAPL, ASegmentOfNoWidthIsNotDividedBy) {
  kdPQInit(PQ_MASK_DCIAPL, 0, 0);
  Set(0, 0);
  Cycle(64);
  EXPECT_EQ(256, Point[2]);
  EXPECT_EQ(256, Point[4]);
  const std::vector<uint16_t> shown = ChipCurve();
  for (int i = 1; i < 15; i++) EXPECT_LE(shown[i - 1], shown[i]) << i;
}

TEST_F(DCIAPL, AShortParameterBlockIsRefused) {
  uint8_t block[kDCIAPLParamSize] = {};
  block[8] = 33;
  kdInitDynamicAdjust(reinterpret_cast<uintptr_t>(block), sizeof block - 1, 1);
  EXPECT_EQ(0, s_ucOption);
  EXPECT_TRUE(vp->Writes().empty());
  kdInitDynamicAdjust(reinterpret_cast<uintptr_t>(block), sizeof block, 1);
  EXPECT_EQ(33u, Get(0));
  EXPECT_EQ(2, s_ucOption);
}

}  // namespace
}  // namespace pqtest
