// Black-bar detection, the measuring windows and the debounce on the simulated video processor:
// display window 2 is set by the test, the detector's edges and counts are scripted on page 30.
#include <gtest/gtest.h>

#include "hyxrt/hyx_display.h"
#include "pq_algorithms.h"
#include "pq_bbd.h"
#include "pq_dispatch.h"
#include "pq_model_fixture.h"

namespace pqtest {
namespace {

class BBD : public PQModel {
 protected:
  void SetUp() override {
    PQModel::SetUp();
    kdPQBBDReset();
  }
  void TearDown() override {
    kdPQBBDReset();
    PQModel::TearDown();
  }
  void Init(uint32_t mask) { kdPQBBDInit(reinterpret_cast<uintptr_t>(&mask), sizeof mask); }
  void ModeChange(uint16_t width, uint16_t height) {
    const uint16_t size[2] = {width, height};
    kdPQBBDSet(1002, reinterpret_cast<uintptr_t>(size), sizeof size);
  }
  // The detector's reading: edges and the two counts (as the detection pass forms them).
  void Detect(uint16_t top, uint16_t bottom, uint16_t countA = 100, uint16_t countB = 100) {
    vp->Set(30, 48, uint8_t(top));
    vp->Set(30, 49, uint8_t(bottom));
    vp->Set(30, 50, uint8_t((top >> 8 & 0x0F) | (bottom >> 8 & 0x0F) << 4));
    vp->Set(30, 54, uint8_t(countA));
    vp->Set(30, 55, uint8_t(countB));
    vp->Set(30, 56, uint8_t((countA >> 8) << 4 | (countB >> 8 & 0x0F)));
  }
  uint16_t Window1Y() { return uint16_t(vp->Get(14, 19) | (vp->Get(14, 21) & 0x0F) << 8); }
};

TEST(Debounce, TheBarFlagsThresholdsAndReloads) {
  uint8_t r[3] = {};
  for (int i = 0; i < 9; i++) StableStateMachine(r, 1, 0, 9, 9, 3, 3);
  EXPECT_EQ(0, r[0]);
  StableStateMachine(r, 1, 0, 9, 9, 3, 3);  // the tenth
  EXPECT_EQ(1, r[0]);
  StableStateMachine(r, 0, 1, 9, 9, 3, 3);  // the clear counter was preloaded with its threshold
  EXPECT_EQ(0, r[0]);
  StableStateMachine(r, 1, 0, 9, 9, 3, 3);
  EXPECT_EQ(1, r[0]);

  struct Case {
    uint8_t record[3];
    uint8_t set, clear;
    uint8_t after[3];
  } cases[] = {
      {{0, 4, 0}, 0, 1, {0, 0, 0}},  // below the reload: a missing set input clears the counter
      {{0, 9, 0}, 0, 1, {0, 8, 0}},  // at the reload: one off
      {{1, 0, 2}, 0, 0, {1, 0, 0}},  // a missing clear input below the clear reload
      {{1, 0, 5}, 0, 0, {1, 0, 4}},
      {{1, 0, 2}, 0, 1, {1, 0, 3}},
  };
  for (const Case& c : cases) {
    uint8_t rec[3] = {c.record[0], c.record[1], c.record[2]};
    StableStateMachine(rec, c.set, c.clear, 9, 9, 3, 3);
    EXPECT_EQ(std::vector<uint8_t>(c.after, c.after + 3), std::vector<uint8_t>(rec, rec + 3))
        << int(c.record[0]) << " " << int(c.record[1]) << " " << int(c.record[2]);
  }
}

TEST_F(BBD, TheVlpfFixReadsAndWritesNothing) {
  kdVLPFFixInit();
  kdVLPFFixCheck();
  _tagPQSOURCE source = {1, 0x20014, 60, 1920, 1080};
  kdPQModeChange(PQ_MASK_VLPF, &source);
  kdPQCheck(PQ_MASK_VLPF);
  EXPECT_TRUE(vp->Writes().empty());
}

TEST_F(BBD, NothingIsReadBeforeTheFirstModeChange) {
  Init(227);
  vp->LogReads(true);
  vp->ClearLog();
  kdPQBBDCheck();
  EXPECT_TRUE(vp->Log().empty());
}

TEST_F(BBD, ALetterboxIsTakenOnTheThirdDifferingPassAndMovesTheWindows) {
  kdSetWindow(2, 0, 0, 720, 480);  // area 3..717 x 3..477
  Init(227);                       // windows 1, 2, 32, 64, 128
  ModeChange(720, 480);
  // The forced fit: no bars, window 1 at its inset, 480 * 10 / 1024 = 4.
  EXPECT_EQ(4, Window1Y());
  EXPECT_EQ(32, vp->Get(30, 39));
  EXPECT_EQ(720 / 8, vp->Get(30, 40));
  EXPECT_EQ(480 * 105 / 1024, vp->Get(30, 42));

  Detect(63, 423);  // a top bar of 60 and a bottom bar of 54 inside the area
  for (int pass = 1; pass <= 2; pass++) {
    kdPQBBDCheck();
    EXPECT_EQ(3, gBBDGblData.edgeTop) << pass;
    EXPECT_EQ(4, Window1Y()) << pass;
  }
  kdPQBBDCheck();
  EXPECT_EQ(63, gBBDGblData.edgeTop);
  EXPECT_EQ(423, gBBDGblData.edgeBottom);
  // 480 * (10 + 60 * 1024 / 474) / 1024 = 480 * 139 / 1024.
  EXPECT_EQ(65, Window1Y());
  // The band-meter windows: y = 60 + 8, height 474 - 114 - 16 = 344.
  EXPECT_EQ((68 + 7) / 8, vp->Get(30, 163));
  EXPECT_EQ((68 + 344) / 8, vp->Get(30, 164));
  EXPECT_EQ(0u, [&] {
    uint32_t flag = 7;
    kdPQBBDGet(1014, &flag, sizeof flag);
    return flag;
  }());
  // Steady: the edges stay, the windows with them.
  kdPQBBDCheck();
  EXPECT_EQ(65, Window1Y());
  // Too few counted: the reading is not used.
  Detect(100, 400, 10, 100);
  for (int pass = 0; pass < 5; pass++) kdPQBBDCheck();
  EXPECT_EQ(63, gBBDGblData.edgeTop);
}

TEST_F(BBD, WithMaskZeroTheDetectorRunsAndNoWindowMoves) {
  kdSetWindow(2, 0, 0, 720, 480);
  Init(0);
  ModeChange(720, 480);
  Detect(63, 423);
  for (int pass = 0; pass < 4; pass++) kdPQBBDCheck();
  EXPECT_EQ(63, gBBDGblData.edgeTop);
  EXPECT_TRUE(vp->Writes(14).empty());
  EXPECT_TRUE(vp->Writes(23).empty());
  for (const Access& a : vp->Writes(30)) EXPECT_TRUE(a.reg >= 32 && a.reg <= 45) << VideoProcessorModel::Describe(a);
}

TEST_F(BBD, ASmallDisplayWindowProgramsNothing) {
  kdSetWindow(2, 0, 0, 4, 480);
  Init(227);
  ModeChange(720, 480);
  Detect(63, 423);
  for (int pass = 0; pass < 4; pass++) kdPQBBDCheck();
  for (const Access& a : vp->Writes(30)) EXPECT_FALSE(a.reg >= 32 && a.reg <= 45) << VideoProcessorModel::Describe(a);
  EXPECT_TRUE(vp->Writes(14).empty());
}

TEST_F(BBD, FixedMarginsAndTheirLimit) {
  kdAdjustDCIAPLWindow(720, 480, 10, 5);  // x 72, width 576, y 24, height 432
  EXPECT_EQ(72, vp->Get(14, 16));
  EXPECT_EQ(576 & 0xFF, vp->Get(14, 17));
  EXPECT_EQ((576 >> 8) << 4, vp->Get(14, 18));
  EXPECT_EQ(24, vp->Get(14, 42));
  EXPECT_EQ(432 & 0xFF, vp->Get(14, 44));
  vp->ClearLog();
  kdAdjustDCIAPLWindow(720, 480, 50, 5);  // nothing of the picture would be left
  kdAdjustDCIAPLWindow(720, 480, 1, 60);
  EXPECT_TRUE(vp->Writes().empty());
  const uint32_t manual[4] = {720, 480, 1, 2};
  kdPQBBDSet(1012, reinterpret_cast<uintptr_t>(manual), sizeof manual);
  EXPECT_EQ(9, vp->Get(14, 19));
  kdPQBBDSet(1012, reinterpret_cast<uintptr_t>(manual), 8);  // short: refused
}

TEST_F(BBD, TheDynamicMarginGrowsWhileALetterboxIsSeen) {
  EXPECT_EQ(0, kdSetDynaDCIAPLWindow());  // not started
  EXPECT_TRUE(vp->Writes().empty());
  kdSetWindow(2, 0, 0, 720, 480);
  kdInitDynaDCIAPLWindow(720, 480);
  EXPECT_EQ(50, vp->Get(30, 39));
  // Bars of 48 lines (10 %) below the captured top (2) and above the bottom (478); the counts as
  // the letterbox test forms them.
  vp->Set(30, 48, 50);
  vp->Set(30, 49, 430 & 0xFF);
  vp->Set(30, 50, (430 >> 8) << 4);
  vp->Set(30, 54, 20);
  vp->Set(30, 55, 20);
  vp->Set(30, 56, 0);
  std::vector<uint16_t> y;
  for (int pass = 1; pass <= 35; pass++) {
    EXPECT_EQ(1, kdSetDynaDCIAPLWindow());
    y.push_back(vp->Get(14, 19));
  }
  EXPECT_EQ(480 * 1 / 100, y[19]);   // pass 20: 1 %
  EXPECT_EQ(480 * 2 / 100, y[20]);   // pass 21: 2 %
  EXPECT_EQ(480 * 14 / 100, y[32]);  // pass 33
  EXPECT_EQ(480 * 15 / 100, y[33]);  // pass 34: 15 %
  EXPECT_EQ(480 * 15 / 100, y[34]);
}

}  // namespace
}  // namespace pqtest
