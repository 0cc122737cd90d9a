// The noise-reduction items and movie detection through the module service: level writes per
// channel and signal, the MPEG status poll, the motion control driven by checks and signal
// changes, and the module writes of its levels.
#include <gtest/gtest.h>

#include "event_fixture.h"
#include "pq_algorithms.h"
#include "pq_mv.h"

namespace qualitytest {
namespace {

using NoiseReduction = EventItems;
using MovieDetection = EventItems;

uint32_t MV(uint32_t id, unsigned word = 0) {
  uint32_t v[2] = {0, 0};
  kdPQMVGetAttr(id, v, sizeof v);
  return v[word];
}

TEST_F(NoiseReduction, LevelsAreWrittenOncePerChangeExceptTheTopLevel) {
  // Both items: the same rules on their own module and motion-control switch.
  struct Case {
    const char* name;
    uint32_t module;
    uint32_t mvSwitch;
    std::function<ZuResult(uint8_t)> set;
  };
  TIQualityNR* nr = nullptr;
  TIQualityMpegNR* mpeg = nullptr;
  TIQuality* quality = Item<TIQuality>("nr");
  TIPQDynam* dynam = Item<TIPQDynam>("mpegnr");
  ASSERT_TRUE(quality && dynam);
  ASSERT_EQ(ZU_OK, quality->QueryInterface(IID_TIQualityNR, reinterpret_cast<void**>(&nr)));
  nr->Release();
  ASSERT_EQ(ZU_OK, dynam->QueryInterface(IID_TIQualityMpegNR, reinterpret_cast<void**>(&mpeg)));
  mpeg->Release();
  const std::vector<Case> cases = {
      {"nr", 0x31, 9, [&](uint8_t level) { return nr->SetNR(0x10014, 0x20014, level); }},
      {"mpegnr", 0x32, 5, [&](uint8_t level) { return mpeg->SetMpegNR(0x10014, 0x20014, level); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mvSwitch = [&]() { return c.mvSwitch == 9 ? MV(9, 1) : MV(3); };
    const std::string write = "write-filter " + std::to_string(c.module) + " 65556 131092 level 0x3008000";
    TakeJournal();
    EXPECT_EQ(ZU_OK, c.set(0));  // the first write goes through
    EXPECT_EQ(std::vector<std::string>{write + "0"}, TakeJournal());
    uint32_t on = 1;
    kdPQMVSetAttr(c.mvSwitch == 9 ? 4 : 5, &on);
    EXPECT_EQ(ZU_OK, c.set(0));  // skipped, but the motion control hears the switch off
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(0u, mvSwitch());
    for (int i = 0; i < 2; i++) {
      EXPECT_EQ(ZU_OK, c.set(4));  // the top level always rewrites
      EXPECT_EQ(std::vector<std::string>{write + "4"}, TakeJournal());
      EXPECT_EQ(1u, mvSwitch());
    }
    EXPECT_EQ(ZU_E_FAIL, c.set(5));  // refused: nothing written, nothing told, nothing kept
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(1u, mvSwitch());
    EXPECT_EQ(ZU_OK, c.set(3));
    EXPECT_EQ(std::vector<std::string>{write + "3"}, TakeJournal());
    EXPECT_EQ(0u, mvSwitch());
    // A write the handler refuses is not remembered: the same request retries.
    handler->filterWriteResult = 0;
    EXPECT_EQ(ZU_E_FAIL, c.set(2));
    handler->filterWriteResult = 1;
    EXPECT_EQ(ZU_OK, c.set(2));
    EXPECT_EQ((std::vector<std::string>{write + "2", write + "2"}), TakeJournal());
    EXPECT_EQ(ZU_OK, c.set(2));
    EXPECT_TRUE(TakeJournal().empty());
  }
}

TEST_F(NoiseReduction, WriteAppliesTheLowByteToTheMainPicturesSource) {
  for (const char* name : {"nr", "mpegnr"}) {
    SCOPED_TRACE(name);
    TIQuality* item = Item<TIQuality>(name);
    ASSERT_NE(nullptr, item);
    const std::string module = std::string(name) == "nr" ? "49" : "50";
    TakeJournal();
    EXPECT_EQ(ZU_OK, item->Write(0, 0x103));
    EXPECT_EQ(std::vector<std::string>{"write-filter " + module + " 65556 131092 level 0x30080003"}, TakeJournal());
    EXPECT_EQ(ZU_OK, item->Write(1, 2));
    EXPECT_EQ(ZU_E_FAIL, item->Write(0, 5));  // the level's refusal reaches the caller
    EXPECT_TRUE(TakeJournal().empty());
    sources->devices[OUTPUT_MP] = nullptr;
    EXPECT_EQ(ZU_OK, item->Write(0, 1));  // no device: nothing applied
    EXPECT_TRUE(TakeJournal().empty());
    sources->devices[OUTPUT_MP] = hd;
    uint32_t untouched = 9;
    item->Read(0, &untouched);
    EXPECT_EQ(9u, untouched);
  }
  EXPECT_EQ(ZU_E_FAIL, Item<TIQuality>("nr")->Read(0, nullptr));
  EXPECT_EQ(ZU_OK, Item<TIQuality>("mpegnr")->Read(0, nullptr));
}

TEST_F(NoiseReduction, WithoutHandlerOrSourceManagerTheItemsAreRefused) {
  placer->PlaceModule("hyx.sourcemanager", nullptr);
  placer->BlockModule("hyx.sourcemanager", 1);
  EXPECT_EQ(nullptr, Item<TIQuality>("nr"));
  EXPECT_NE(nullptr, Item<TIQuality>("mpegnr"));  // it asks for the source manager at each Write
  EXPECT_EQ(ZU_OK, Item<TIQuality>("mpegnr")->Write(0, 1));
  EXPECT_TRUE(TakeJournal().empty());
  placer->BlockModule("hyx.sourcemanager", 0);
}

TEST_F(NoiseReduction, TheMpegStatusIsPostedOnceAsSevenBits) {
  TIPQDynam* mpeg = Item<TIPQDynam>("mpegnr");
  ASSERT_NE(nullptr, mpeg);
  vp->Set(38, 126, 0x85);  // the register layer's page 33 is the model's page 38
  Pump(800);
  EXPECT_EQ(std::vector<uint32_t>{0x05}, listener.values);
  uint32_t status = 0;
  EXPECT_EQ(ZU_OK, mpeg->Get(1234, &status));
  EXPECT_EQ(0x05u, status);
  vp->Set(38, 126, 0x05);
  Pump(1600);
  EXPECT_EQ(std::vector<uint32_t>{0x05}, listener.values);
  vp->Set(38, 126, 0x7F);
  Pump(800);
  EXPECT_EQ((std::vector<uint32_t>{0x05, 0x7F}), listener.values);
}

TEST_F(NoiseReduction, AnAfterSignalChangeMovesTheMpegSourceWithoutAWrite) {
  TIPQDynam* item = Item<TIPQDynam>("mpegnr");
  ASSERT_NE(nullptr, item);
  auto* mpeg = static_cast<TMpegNR*>(item);
  displaytest::FakeDevice* sub = displaytest::FakeDevice::Make("SD", 2);
  sub->channel = 0x10002;
  sub->signal = 0x20009;
  TakeJournal();
  AfterSignalChange(OUTPUT_PIP, sub);  // any output
  EXPECT_EQ(0x10002u, mpeg->m_channel);
  EXPECT_EQ(0x20009u, mpeg->m_signal);
  AfterSignalChange(OUTPUT_MP, nullptr);  // no device: nothing
  EXPECT_EQ(0x10002u, mpeg->m_channel);
  EXPECT_TRUE(TakeJournal().empty());
  sub->Drop();
}

// ------------------------------------------------------------------ movie detection

TEST_F(MovieDetection, TheUsersFilmModeMapsToTheControlsLevel) {
  TIPQDynam* movie = Item<TIPQDynam>("moviedetect");
  ASSERT_NE(nullptr, movie);
  const std::pair<uint32_t, uint32_t> map[] = {{0, 5}, {1, 2}, {2, 1}, {3, 0}, {7, 2}};
  for (const auto& m : map) {
    EXPECT_EQ(ZU_OK, movie->SetLevel(m.first));
    EXPECT_EQ(m.second, MV(0)) << m.first;
  }
  EXPECT_EQ(ZU_OK, movie->Write(9, 3));  // any attribute
  EXPECT_EQ(0u, MV(0));
  int8_t text[22] = {};
  EXPECT_EQ(ZU_OK, movie->GetVerInfo(text, 21));
  EXPECT_EQ(std::string("03:56:16, Feb 25 2010").substr(0, 21), std::string(reinterpret_cast<char*>(text), 21));
}

class MovieCycles : public EventItems {
 protected:
  void SetUp() override {
    EventItems::SetUp();
    // Level modules 0x41, 0x42 and the second level's 0x43; the level stage on with word 78 forcing
    // the level; the second-level stage on with word 66 set so it is reported.
    LoadDatabase({{1, 0x41}, {3, 0x42}, {5, 0x43}, {21, 1}, {78, 5}, {79, 6}});
    movie = Item<TIPQDynam>("moviedetect");
    ASSERT_NE(nullptr, movie);
    AfterSignalChange(OUTPUT_MP, hd);
    ASSERT_NE(nullptr, kdPQMVParams());
    uint32_t on = 1;
    movie->Set(5, &on);
    TakeJournal();
  }
  // The parameter block again with another forced level (a new source of the same device).
  void Force(uint32_t level, std::vector<std::pair<uint32_t, uint32_t>> more = {}) {
    more.insert(more.end(), {{1, 0x41}, {3, 0x42}, {5, 0x43}, {21, 1}, {78, level}, {79, 6}});
    ReloadParameters(more);
  }
  void ReloadParameters(const std::vector<std::pair<uint32_t, uint32_t>>& words) {
    LoadDatabase(words);
    AfterSignalChange(OUTPUT_MP, hd);
  }
  static std::string Write(uint32_t module, uint32_t item, uint32_t signal = 131092) {
    char level[16];
    snprintf(level, sizeof level, "0x%08X", item);
    return "write-filter " + std::to_string(module) + " 65556 " + std::to_string(signal) + " level " + level;
  }
  TIPQDynam* movie = nullptr;
};

TEST_F(MovieCycles, EqualCyclesWriteEachModuleOnceAndANewSignalWritesAgain) {
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_EQ((std::vector<std::string>{Write(0x41, 0x300C0004), Write(0x42, 0x300C0004)}), TakeJournal());
  hd->signal = 0x20015;  // no parameters for it: the control keeps its levels
  BeforeSignalChange(OUTPUT_MP, hd);
  AfterSignalChange(OUTPUT_MP, hd);
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_EQ((std::vector<std::string>{Write(0x41, 0x300C0004, 131093), Write(0x42, 0x300C0004, 131093)}), TakeJournal());
}

TEST_F(MovieCycles, SwitchFiveGoingOnForcesTheWrites) {
  movie->Check();
  TakeJournal();
  uint32_t v = 0;
  movie->Set(5, &v);
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_TRUE(TakeJournal().empty());
  v = 1;
  movie->Set(5, &v);
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_EQ((std::vector<std::string>{Write(0x41, 0x300C0004), Write(0x42, 0x300C0004)}), TakeJournal());
}

TEST_F(MovieCycles, PausedOrOutputOneMessagesDoNothingAndAPauseWritesNothing) {
  BeforeSignalChange(OUTPUT_PIP, hd);
  EXPECT_EQ(0u, MV(4));
  kdPQMVReset();
  uint32_t on = 1;
  movie->Set(5, &on);
  AfterSignalChange(OUTPUT_PIP, hd);  // the sub picture: no parameters
  EXPECT_EQ(nullptr, kdPQMVParams());
  AfterSignalChange(OUTPUT_MP, hd);
  BeforeSignalChange(OUTPUT_MP, hd);
  EXPECT_EQ(1u, MV(4));
  EXPECT_EQ(ZU_OK, movie->Check());
  EXPECT_TRUE(TakeJournal().empty());
}

TEST_F(MovieCycles, LevelsDecideWhichModulesAreWritten) {
  struct Case {
    uint32_t level;
    ZuResult result;
    std::vector<std::string> writes;
  };
  const std::vector<Case> cases = {
      {3, ZU_OK, {Write(0x41, 0x300C0002), Write(0x43, 0x300C0005)}},
      {4, ZU_OK, {Write(0x41, 0x300C0003), Write(0x42, 0x300C0003), Write(0x43, 0x300C0005)}},
      // Level 0: the first part fails, and the second is skipped in that cycle.
      {0, ZU_E_FAIL, {}},
  };
  // The second level 5: stage D on (word 19) with target 5 in every row and no filter weight, and
  // reported (word 66).
  std::vector<std::pair<uint32_t, uint32_t>> second = {{19, 1}, {66, 1}};
  for (uint32_t w = 55; w <= 61; w++) second.push_back({w, 5});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    ReleaseQualityModules();  // a new item: nothing written yet
    kdPQMVReset();
    TMovieDetect::ResetCheckState();
    movie = Item<TIPQDynam>("moviedetect");
    ASSERT_NE(nullptr, movie);
    uint32_t on = 1;
    movie->Set(4, &on);
    movie->Set(5, &on);
    // Level 0: the level stage never runs (its enable is clear).
    if (c.level == 0) {
      auto words = second;
      words.insert(words.end(), {{1, 0x41}, {3, 0x42}, {5, 0x43}});
      ReloadParameters(words);
    } else {
      Force(c.level, second);
    }
    TakeJournal();
    EXPECT_EQ(c.result, movie->Check());
    EXPECT_EQ(c.writes, TakeJournal());
  }
}

TEST_F(MovieCycles, DeActivateWithdrawsTheHandlerFromEveryMessage) {
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, movie->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&module)));
  module->Release();
  EXPECT_EQ(ZU_OK, module->DeActivate());
  // A deleted handler that still heard these would be a use after free (the sanitizer's).
  BeforeSignalChange(OUTPUT_MP, hd);
  EXPECT_EQ(0u, MV(4));
  TTMessage check(MSG_PQ_CHECK);
  messages->PostMessage(&check);
  AfterSignalChange(OUTPUT_MP, hd);
  EXPECT_TRUE(TakeJournal().empty());
  EXPECT_EQ(ZU_OK, module->DeActivate());  // twice: nothing left to undo
}

TEST_F(EventItems, MovieDetectionNeedsItsServicesAndItsModuleId) {
  service->SetDwordValue("MINModuleID", 0);
  placer->BlockModule("hyx.messagemanager", 1);
  EXPECT_EQ(nullptr, Item<TIPQDynam>("moviedetect"));
  placer->BlockModule("hyx.messagemanager", 0);
  EXPECT_NE(nullptr, Item<TIPQDynam>("moviedetect"));
}

}  // namespace
}  // namespace qualitytest
