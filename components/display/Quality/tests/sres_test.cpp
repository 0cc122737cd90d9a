// Super resolution on the simulated video processor: the band meter's readings are scripted on
// page 30, the APL on page 14, display window 2 is set by the test; module writes reach a
// recording callback pair.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hyxrt/hyx_display.h"
#include "pq_algorithms.h"
#include "pq_bbd.h"
#include "pq_dispatch.h"
#include "pq_model_fixture.h"
#include "pq_sres.h"

namespace pqtest {
namespace {

std::vector<std::string> g_modules;
uint8_t RecordWrite(uint32_t module, uint32_t value) {
  g_modules.push_back("write " + std::to_string(module) + " " + std::to_string(value));
  return 1;
}
uint8_t RecordRead(uint32_t module, uint32_t state) {
  g_modules.push_back("read " + std::to_string(module) + " " + std::to_string(state));
  return 1;
}

class SRES : public PQModel {
 protected:
  void SetUp() override {
    PQModel::SetUp();
    kdPQSRESReset();
    kdPQBBDReset();
    g_modules.clear();
    TPQCallback pair = {&RecordWrite, &RecordRead};
    kdPQSetPQCallback(&pair);
    kdSetWindow(2, 0, 0, 1920, 1080);
    kdPQSRESInit();
    LoadOptions(0x501, 0x502);
  }
  void TearDown() override {
    g_PQFuncCallback = TPQCallback{nullptr, nullptr};
    kdPQSRESReset();
    kdPQBBDReset();
    PQModel::TearDown();
  }
  // The option block as the item reads it from the attribute database: level byte and module ids.
  void LoadOptions(uint32_t hd1, uint32_t hd2) {
    uint8_t block[29] = {};
    block[1] = 4;
    for (int i = 0; i < 4; i++) {
      block[12 + i] = uint8_t(hd1 >> (24 - 8 * i));
      block[16 + i] = uint8_t(hd2 >> (24 - 8 * i));
    }
    block[28] = 1;
    kdPQSRESSetFacMode(1001, reinterpret_cast<uintptr_t>(block), sizeof block);
  }
  void Set(uint32_t id, uint32_t value) { kdPQSRESSetFacMode(id, reinterpret_cast<uintptr_t>(&value), sizeof value); }
  uint32_t Get(uint32_t id) {
    uint32_t v = 0xDEAD;
    kdPQSRESGet(id, &v, sizeof v);
    return v;
  }
  // One meter reading: the APL, the energies of group 1 and group 2 (bands 0..2), the ready bit.
  void Meter(uint8_t apl, const uint32_t (&g1)[3], const uint32_t (&g2)[3], bool ready = true) {
    vp->Set(14, 49, apl);
    for (int band = 0; band < 3; band++) {
      for (int k = 0; k < 3; k++) {
        vp->Set(30, uint8_t(176 + 3 * band + k), uint8_t(g1[band] >> (16 - 8 * k)));
        const uint8_t reg2 = band < 2 ? uint8_t(185 + 3 * band + k) : uint8_t(192 + k);
        vp->Set(30, reg2, uint8_t(g2[band] >> (16 - 8 * k)));
      }
    }
    vp->Set(30, 191, ready ? 1 : 0);
  }
  void LowDetail(uint8_t apl = 80) { Meter(apl, {0, 0, 0}, {0, 0x10000, 0x10000}); }
};

TEST_F(SRES, TheSignalClassesAndTheirStartingStates) {
  Set(1030, 1);
  struct Case {
    uint32_t signal, klass;
    uint32_t reads;  // attribute 1032
  } cases[] = {
      {0x20002, 0x20009, 480}, {0x2000D, 0x20009, 480}, {0x2000F, 0x2000B, 480}, {0x20013, 0x20013, 0},
      {0x20014, 0x20014, 1080}, {0x20015, 0x20015, 1080}, {0x20016, 0x20000, 0}, {0x10001, 0x20000, 0},
  };
  for (const Case& c : cases) {
    kdPQSRESModechange(c.signal, 0x10001);
    EXPECT_EQ(c.klass, gSRESGblData.signalClass) << std::hex << c.signal;
    EXPECT_EQ(c.reads, Get(1032)) << std::hex << c.signal;
  }
  // The mode change reads both HD modules back and programs the meter over display window 2.
  EXPECT_EQ("read 1281 0", g_modules[0]);
  EXPECT_EQ("read 1282 0", g_modules[1]);
  EXPECT_EQ(1920 / 8 - 4, vp->Get(30, 162));
  EXPECT_EQ(1080 / 8 - 2, vp->Get(30, 172));
  EXPECT_EQ(3, vp->Get(30, 173));  // the control value 2, then with the start bit
}

TEST_F(SRES, AChecksOnlyForAnHdClassWithTheFunctionOn) {
  LowDetail();
  kdPQSRESModechange(0x20014, 0);  // off
  vp->LogReads(true);
  vp->ClearLog();
  kdPQSRESCheck();
  EXPECT_TRUE(vp->Log().empty());
  Set(1030, 1);
  kdPQSRESModechange(0x20002, 0);  // SD
  vp->ClearLog();
  kdPQSRESCheck();
  EXPECT_TRUE(vp->Log().empty());
}

// Low-detail readings: 1 (1080) to 4 (still 1080) to 2 (480), where the module gets the level.
TEST_F(SRES, LowDetailWalksToUpscaledAndWritesTheLevel) {
  kdPQSRESSetLevel(3);
  EXPECT_EQ(1u, Get(1030));
  kdPQSRESModechange(0x20014, 0);
  EXPECT_EQ(1080u, Get(1032));
  EXPECT_EQ(0x20, vp->Get(30, 145));  // coefficient set 1002
  g_modules.clear();
  LowDetail();
  std::vector<int> states = {1};
  for (int cycle = 0; cycle < 400 && gSRESGblData.state != 2; cycle++) {
    kdPQSRESCheck();
    if (states.back() != gSRESGblData.state) states.push_back(gSRESGblData.state);
  }
  EXPECT_EQ((std::vector<int>{1, 4, 2}), states);
  EXPECT_EQ(480u, Get(1032));
  EXPECT_EQ(std::vector<std::string>{"write 1281 3"}, g_modules);  // level base 1 + level 3 - 1

  // Level 0 switches the function off: strength 0, back to full detail.
  g_modules.clear();
  kdPQSRESSetLevel(0);
  EXPECT_EQ(0u, Get(1030));
  EXPECT_EQ(std::vector<std::string>{"write 1281 0"}, g_modules);
  EXPECT_EQ(1080u, Get(1032));
}

TEST_F(SRES, LevelsAboveFourActAsLevelZeroForTheModule) {
  kdPQSRESModechange(0x20015, 0);
  kdPQSRESSetLevel(9);
  EXPECT_EQ(4, gUserSRESOption.levelIndex);
  EXPECT_EQ(1u, Get(1030));
  EXPECT_EQ(0u, Get(1036));
  gSRESGblData.state = 2;
  g_modules.clear();
  kdPQSRESSetLevel(7);
  EXPECT_TRUE(g_modules.empty());
  kdPQSRESSetLevel(2);  // in state 2: the second level base + 1
  EXPECT_EQ(std::vector<std::string>{"write 1282 2"}, g_modules);
  Set(1033, 1);  // held
  kdPQSRESSetLevel(4);
  EXPECT_EQ(1u, g_modules.size());
}

TEST_F(SRES, OptionBlocksAndTheirLength) {
  EXPECT_EQ(0x501u, Get(1038));
  EXPECT_EQ(0x502u, Get(1039));
  Set(1037, 5);
  EXPECT_EQ(1u, Get(1037));
  Set(1037, 2);
  EXPECT_EQ(2u, Get(1037));
  kdPQSRESSetFacMode(1001, 0, 0);  // null: the defaults
  EXPECT_EQ(0u, Get(1038));
  EXPECT_EQ(1u, Get(1037));
  EXPECT_EQ(0u, Get(1036));
  LoadOptions(7, 8);
  uint8_t shortBlock[28] = {};
  kdPQSRESSetFacMode(1001, reinterpret_cast<uintptr_t>(shortBlock), sizeof shortBlock);
  EXPECT_EQ(7u, Get(1038));  // refused, nothing lost
  char version[8] = "xxxxxxx";
  kdPQSRESGetVerInfo(version, sizeof version);
  EXPECT_STREQ("1.00", version);
}

TEST_F(SRES, AnAplJumpAboveItsShareIsASceneChange) {
  Set(1030, 1);
  struct Case {
    uint8_t from, to;
    bool scene;
  } cases[] = {{40, 70, true}, {40, 60, false}, {100, 100, false}};
  for (const Case& c : cases) {
    kdPQSRESModechange(0x20014, 0);
    LowDetail(c.from);
    kdPQSRESCheck();
    gSRESGblData.credit = 100;
    LowDetail(c.to);
    kdPQSRESCheck();
    EXPECT_EQ(c.scene, gSRESGblData.credit == 507) << int(c.from) << " to " << int(c.to);
  }
}

TEST_F(SRES, ALatchWithoutTheReadyBitSkipsTheAnalysis) {
  Set(1030, 1);
  kdPQSRESModechange(0x20014, 0);
  Meter(80, {0, 0, 0}, {0, 0x10000, 0x10000}, false);
  kdPQSRESCheck();  // phase 0: the latch fails
  EXPECT_EQ(255, gSRESGblData.phase);
  EXPECT_EQ(0u, gSRESGblData.bandEnergy[3]);
  vp->Set(30, 191, 1);
  kdPQSRESCheck();  // phase 0 again
  EXPECT_EQ(0, gSRESGblData.phase);
  EXPECT_EQ(0x10001u, gSRESGblData.bandEnergy[3]);
  EXPECT_EQ(0u, gSRESGblData.detailRatio);
  kdPQSRESCheck();  // phase 1: the meter is re-armed only
  EXPECT_EQ(1, gSRESGblData.phase);
}

}  // namespace
}  // namespace pqtest
