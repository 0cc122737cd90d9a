// The motion level control on the simulated video processor: its attributes and restores, the
// capture and the measurements, the decision stages and the register writes.
#include <gtest/gtest.h>

#include <string.h>

#include <vector>

#include "pq_algorithms.h"
#include "pq_model_fixture.h"
#include "pq_mv.h"

namespace pqtest {
namespace {

// The register layer names the detector's page 33 by the model's page 38, and the model keeps page
// 37 in the registers of its page 33 (its log names them so).
uint8_t Model(uint8_t page) { return page == 33 ? 38 : page; }
uint8_t Logged(uint8_t page) { return page == 37 ? 33 : Model(page); }

class MotionControl : public PQModel {
 protected:
  void SetUp() override {
    PQModel::SetUp();
    kdPQMVReset();
  }
  void TearDown() override {
    kdPQMVReset();
    PQModel::TearDown();
  }

  // The parameter block as the attribute database holds it: big-endian words.
  static std::vector<uint8_t> Image(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes;
    for (uint32_t w : words)
      for (int shift : {24, 16, 8, 0}) bytes.push_back(uint8_t(w >> shift));
    return bytes;
  }
  void Source(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> image = Image(words);
    ASSERT_EQ(1u, kdPQMVSetSource(image.data(), uint32_t(image.size()), 0x20014, 0x10011));
  }
  static void Attr(uint32_t id, uint32_t value) { EXPECT_EQ(1u, kdPQMVSetAttr(id, &value)); }
  // One cycle on a new field (page 23 register 144 moves on, so the capture reads afresh).
  void Cycle() {
    vp->Set(23, 144, ++field);
    kdPQMVCheck();
  }
  // The eight page-37 counters (24 bits each, registers 48..71) and the selected index.
  void Counters(const std::vector<uint32_t>& counters, uint8_t selected) {
    for (uint8_t i = 0; i < 8; i++)
      for (uint8_t b = 0; b < 3; b++) vp->Set(37, uint8_t(48 + 3 * i + b), uint8_t(counters[i] >> (16 - 8 * b)));
    vp->Set(37, 72, selected);
  }
  uint32_t Level() const {
    uint32_t m = 0;
    kdPQMVGetAttr(2, &m, sizeof m);
    return m;
  }

  std::vector<uint32_t> block = std::vector<uint32_t>(kMVParamWords, 0);
  uint8_t field = 0;
};

TEST_F(MotionControl, EachScheduledRestoreHappensOnceAlsoWhilePaused) {
  struct Reg {
    uint8_t page, reg, mask;
  };
  struct Case {
    const char* name;
    uint32_t attribute;
    std::vector<Reg> restore;  // in write order
  };
  const std::vector<Case> cases = {
      {"switch 4 off", 4, {{26, 36, 0xFF}, {26, 37, 0xFF}}},
      {"switch 5 off",
       5,
       {{33, 51, 0xFF}, {33, 52, 0xFF}, {33, 56, 0x03}, {33, 57, 0xFF}, {33, 59, 0x01}, {33, 192, 0x01},
        {33, 198, 0xFF}, {33, 199, 0xFF}, {33, 200, 0xFF}, {33, 201, 0xFF}, {33, 202, 0xFF}, {37, 19, 0xFF},
        {37, 20, 0xFF}, {37, 21, 0xFF}, {37, 22, 0xFF}, {37, 23, 0xFF}, {37, 24, 0xFF}, {20, 30, 0xFF},
        {20, 31, 0xFF}}},
      {"film detection off", 6, {{23, 70, 0xFF}, {23, 71, 0xFF}, {0, 45, 0xFF}, {0, 83, 0xFF}, {0, 84, 0xFF}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kdPQMVReset();
    // Each register holds its own number when the source arrives, and 0 afterwards: what a restore
    // writes shows where it came from.
    for (const Reg& r : c.restore) vp->Set(Model(r.page), r.reg, r.reg);
    Source(block);
    for (const Reg& r : c.restore) vp->Set(Model(r.page), r.reg, 0);
    Attr(c.attribute, 1);
    Attr(0, 0);  // paused: the cycles do not run, the restore does
    Attr(c.attribute, 0);
    vp->ClearLog();
    kdPQMVCheck();
    std::vector<std::pair<uint32_t, uint32_t>> expected, written;
    for (const Reg& r : c.restore) expected.push_back({uint32_t(Logged(r.page)) << 8 | r.reg, uint32_t(r.reg & r.mask)});
    for (const auto& a : vp->Writes()) written.push_back({uint32_t(a.page) << 8 | a.reg, a.value});
    EXPECT_EQ(expected, written) << VideoProcessorModel::Describe(vp->Writes());
    vp->ClearLog();
    kdPQMVCheck();
    EXPECT_TRUE(vp->Writes().empty()) << VideoProcessorModel::Describe(vp->Writes());
  }
}

TEST_F(MotionControl, FilmModeSevenWritesTableTwo) {
  auto applied = [&](uint32_t level) {
    for (uint8_t reg : {33, 38, 44, 53, 75, 83, 91, 130, 131, 132, 133, 148}) vp->Set(23, reg, 0x00);
    Attr(2, level);
    std::vector<uint8_t> regs;
    for (uint8_t reg : {33, 38, 44, 53, 75, 83, 91, 130, 131, 132, 133, 148}) regs.push_back(vp->Get(23, reg));
    return regs;
  };
  const std::vector<uint8_t> two = {0x00, 0x04, 0x79, 0x3A, 0x0F, 0x60, 0x10, 0xF0, 0x00, 0xB8, 0x1B, 0x00};
  EXPECT_EQ(two, applied(2));
  EXPECT_EQ(two, applied(7));
  uint32_t level = 0;
  kdPQMVGetAttr(0, &level, sizeof level);
  EXPECT_EQ(7u, level);
  // Level 5 switches the film-cadence bits off and touches nothing else.
  const std::vector<uint8_t> five = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x60};
  EXPECT_EQ(five, applied(5));
}

TEST_F(MotionControl, AnUnchangedFieldCounterReusesTheCaptureButRunsTheStatistics) {
  block[7] = 50;  // rising weight of the dominance
  Source(block);
  Counters({1000, 100, 100, 100, 100, 100, 100, 100}, 0);  // dominance 1000 * 256 / 100 - 256 = 2304
  vp->Set(14, 49, 100);
  Cycle();
  EXPECT_EQ(2304u, kdPQMVState().stat[MV_DOMINANCE - 31]);
  EXPECT_EQ(1152u, kdPQMVState().L[6]);
  vp->Set(14, 49, 20);  // a new APL, but the field has not moved on
  Counters({100, 100, 100, 100, 100, 100, 100, 100}, 0);
  kdPQMVCheck();
  EXPECT_EQ(100u, kdPQMVState().stat[MV_APL - 31]);
  EXPECT_EQ(2304u, kdPQMVState().stat[MV_DOMINANCE - 31]);
  EXPECT_EQ(1728u, kdPQMVState().L[6]);  // the smoothing ran again on the kept capture
  Cycle();
  EXPECT_EQ(20u, kdPQMVState().stat[MV_APL - 31]);
  EXPECT_EQ(0u, kdPQMVState().stat[MV_DOMINANCE - 31]);
}

TEST_F(MotionControl, CountersBelow64GiveNoDominanceAndTheSmoothedValueDecays) {
  block[7] = 100;
  block[8] = 25;
  Source(block);
  Counters({500, 200, 100, 100, 100, 100, 100, 100}, 0);
  Cycle();
  EXPECT_EQ(384u, kdPQMVState().L[6]);  // 500 * 256 / 200 - 256, taken whole
  Counters({63, 10, 20, 30, 40, 50, 60, 63}, 0);
  Cycle();
  EXPECT_EQ(0u, kdPQMVState().stat[MV_DOMINANCE - 31]);
  EXPECT_EQ(288u, kdPQMVState().L[6]);  // 384 * 75 / 100
  Cycle();
  EXPECT_EQ(216u, kdPQMVState().L[6]);
  // A selected index of 8 or more is taken as 7.
  Counters({100, 100, 100, 100, 100, 100, 100, 400}, 9);
  Cycle();
  EXPECT_EQ(768u, kdPQMVState().stat[MV_DOMINANCE - 31]);
}

TEST_F(MotionControl, TheOscillationFlagChangesOnlyAtTheEndOfAWindow) {
  block[9] = 4;   // cycles per window
  block[10] = 5;  // a swing counts above this
  block[11] = 0;  // more swings than this set the flag
  block[12] = 1;  // more swings than this keep it
  Source(block);
  const uint8_t apl[] = {50, 150, 50, 150, 150, 150, 150, 150};
  const uint32_t flag[] = {0, 0, 0, 1, 1, 1, 1, 0};
  for (size_t i = 0; i < sizeof apl; i++) {
    vp->Set(14, 49, apl[i]);
    Cycle();
    EXPECT_EQ(flag[i], kdPQMVState().L[7]) << "cycle " << i + 1;
  }
}

TEST_F(MotionControl, VersionTextAttributesAndRefusals) {
  char text[22];
  memset(text, '#', sizeof text);
  EXPECT_EQ(0u, kdPQMVGetAttr(1, text, 21));  // no room for the terminator
  EXPECT_EQ('#', text[0]);
  EXPECT_EQ(1u, kdPQMVGetAttr(1, text, sizeof text));
  EXPECT_STREQ("03:56:16, Feb 25 2010", text);
  EXPECT_EQ(21u, strlen(text));

  uint32_t v[2] = {7, 7};
  EXPECT_EQ(0u, kdPQMVGetAttr(10, v, sizeof v));
  EXPECT_EQ(0u, kdPQMVSetAttr(3, v));
  // Without a block the module ids read 0 and the second level 255.
  for (uint32_t id : {5u, 6u, 7u}) {
    v[0] = 7;
    EXPECT_EQ(1u, kdPQMVGetAttr(id, v, sizeof v));
    EXPECT_EQ(0u, v[0]);
  }
  EXPECT_EQ(1u, kdPQMVGetAttr(8, v, sizeof v));
  EXPECT_EQ(255u, v[1]);
  block[1] = 0x111;
  block[3] = 0x333;
  block[5] = 0x555;
  Source(block);
  for (auto idValue : {std::pair<uint32_t, uint32_t>{5, 0x111}, {6, 0x333}, {7, 0x555}}) {
    EXPECT_EQ(1u, kdPQMVGetAttr(idValue.first, v, sizeof v));
    EXPECT_EQ(idValue.second, v[0]);
  }
  Attr(4, 1);
  EXPECT_EQ(1u, kdPQMVGetAttr(9, v, sizeof v));
  EXPECT_EQ(1u, v[1]);
}

TEST_F(MotionControl, AShortParameterBlockIsRefusedAndStopsTheCycles) {
  Source(block);
  Cycle();
  EXPECT_FALSE(vp->Writes(23).empty());
  std::vector<uint8_t> image = Image(std::vector<uint32_t>(kMVParamWords - 1, 0));
  EXPECT_EQ(0u, kdPQMVSetSource(image.data(), uint32_t(image.size()), 0x20014, 0x10011));
  EXPECT_EQ(nullptr, kdPQMVParams());
  vp->ClearLog();
  Cycle();
  EXPECT_TRUE(vp->Writes().empty());
  uint32_t address = 0x1000;
  EXPECT_EQ(0u, kdPQMVSetAttr(1, &address));  // never by address
}

// ------------------------------------------------------------------ decisions and writes

TEST_F(MotionControl, WithEveryEnableClearOnlyTheStillBitIsWritten) {
  Source(block);
  Attr(4, 1);
  Attr(5, 1);
  vp->Set(26, 57, 0x08);  // bit 3: still picture, with statistic 36 clear
  vp->Set(23, 0, 0xEF);
  vp->ClearLog();
  Cycle();
  EXPECT_EQ((std::vector<VideoProcessorModel::Access>{VideoProcessorModel::WriteIndexed(23, 0, 0xFF)}), vp->Writes());
  vp->Set(5, 119, 0x02);  // statistic 36 set: the bit goes
  vp->ClearLog();
  Cycle();
  EXPECT_EQ((std::vector<VideoProcessorModel::Access>{VideoProcessorModel::WriteIndexed(23, 0, 0xEF)}), vp->Writes());
}

TEST_F(MotionControl, TheLevelStageForcedCappedAndFromDominance) {
  struct Case {
    const char* name;
    uint32_t forced, cap;
    std::vector<uint32_t> counters;
    uint32_t level;
  };
  const std::vector<Case> cases = {
      {"no dominance", 0, 6, {0, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"word 78 forces 3", 3, 6, {0, 0, 0, 0, 0, 0, 0, 0}, 3},
      {"word 78 of 9 falls back to 1", 9, 6, {5000, 100, 100, 100, 100, 100, 100, 100}, 1},
      {"dominance above word 74", 0, 6, {5000, 100, 100, 100, 100, 100, 100, 100}, 6},
      {"word 79 caps at 2", 0, 2, {5000, 100, 100, 100, 100, 100, 100, 100}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kdPQMVReset();
    block[7] = 100;
    block[21] = 1;
    block[68] = 100, block[69] = 200, block[70] = 300, block[71] = 400;
    block[72] = 1000, block[73] = 2000, block[74] = 3000;
    block[78] = c.forced;
    block[79] = c.cap;
    Source(block);
    Attr(5, 1);
    Counters(c.counters, 0);
    Cycle();
    EXPECT_EQ(c.level, Level());
  }
}

TEST_F(MotionControl, AFallFromFourOrMoreRestoresTheSnapshotOnce) {
  block[21] = 1;
  block[79] = 6;
  vp->Set(Model(33), 192, 0x01);
  vp->Set(Model(33), 198, 0x98);
  vp->Set(20, 30, 0x30);
  vp->Set(20, 31, 0x31);
  auto restoreWrites = [&]() {
    size_t n = 0;
    for (const auto& a : vp->Writes())
      if ((a.page == Model(33) && (a.reg == 192 || (a.reg >= 198 && a.reg <= 202))) || (a.page == 20 && (a.reg == 30 || a.reg == 31)))
        n++;
    return n;
  };
  struct Case {
    uint32_t from, to;
    size_t writes;
  };
  for (const Case& c : {Case{5, 2, 8}, Case{3, 1, 0}, Case{4, 3, 8}, Case{6, 4, 0}}) {
    SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
    block[78] = c.from;
    Source(block);
    Attr(5, 1);
    Cycle();
    EXPECT_EQ(c.from, Level());
    block[78] = c.to;
    Source(block);
    vp->Set(20, 31, 0);
    vp->ClearLog();
    Cycle();
    EXPECT_EQ(c.to, Level());
    EXPECT_EQ(c.writes, restoreWrites());
    EXPECT_EQ(c.writes ? 0x31 : 0, vp->Get(20, 31));
    vp->Set(20, 31, 0x31);
    vp->ClearLog();
    Cycle();
    EXPECT_EQ(0u, restoreWrites());
  }
}

TEST_F(MotionControl, TheSecondLevelRaisesTheTableNibblesToFifteen) {
  for (uint32_t w = 55; w <= 61; w++) block[w] = 5;  // target 5 in every row
  block[19] = 1;
  vp->Set(26, 0, 0xC9);
  vp->Set(26, 1, 0xFF);
  vp->Set(26, 2, 0x00);
  Source(block);
  Attr(4, 1);  // copies page 26 registers 0-31
  Cycle();
  uint32_t second[2] = {0, 0};
  kdPQMVGetAttr(8, second, sizeof second);
  EXPECT_EQ(255u, second[1]);  // word 66 clear: not reported
  EXPECT_EQ(5u, kdPQMVState().l3.M2);
  EXPECT_EQ(0xFE, vp->Get(26, 0));
  EXPECT_EQ(0xFF, vp->Get(26, 1));
  EXPECT_EQ(0x55, vp->Get(26, 2));
  // Word 66 set: the table is neither built nor written, and the level is reported.
  block[66] = 1;
  Source(block);
  vp->Set(26, 0, 0x11);
  Cycle();
  EXPECT_EQ(0x11, vp->Get(26, 0));
  kdPQMVGetAttr(8, second, sizeof second);
  EXPECT_EQ(5u, second[1]);
}

}  // namespace
}  // namespace pqtest
