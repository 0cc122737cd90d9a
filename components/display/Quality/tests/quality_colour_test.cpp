// The colour and tone items: the screen-colour cover with what it saves and restores, the module
// items' writes, the freeze, and the items that change nothing.
#include <gtest/gtest.h>

#include "quality_fixture.h"

namespace qualitytest {
namespace {

using sim::VideoProcessorModel;
using Access = VideoProcessorModel::Access;
using ColourTest = Quality;

Access W(uint8_t page, uint32_t reg, uint32_t value) { return VideoProcessorModel::WriteIndexed(page, reg, value); }

void Fill(VideoProcessorModel& vp) {
  const uint8_t regs[] = {52, 53, 54, 55, 74, 75, 76};
  for (int i = 0; i < 7; i++) vp.Set(25, regs[i], uint8_t(0x11 * (i + 1)));
  vp.Set(25, 73, 0xA2);
}

TEST_F(ColourTest, TheCoverSavesOnceAndRestoresWhatItFoundFirst) {
  Fill(*vp);
  TIQuality* cover = Item<TIQuality>("screencolor");
  vp->ClearLog();
  EXPECT_EQ(ZU_OK, cover->Write(0, 0x01FF0000));
  EXPECT_EQ((std::vector<Access>{W(25, 52, 7), W(25, 53, 0), W(25, 54, 0), W(25, 55, 0), W(25, 74, 0xFF),
                                 W(25, 75, 0), W(25, 76, 0), W(25, 73, 0xA3)}),
            vp->Writes())
      << VideoProcessorModel::Describe(vp->Writes());
  vp->ClearLog();
  EXPECT_EQ(ZU_OK, cover->Write(0, 0x010000FF));
  EXPECT_EQ((std::vector<Access>{W(25, 74, 0), W(25, 75, 0), W(25, 76, 0xFF), W(25, 73, 0xA3)}), vp->Writes());
  // A contrast write and the source manager's blue screen meanwhile are undone by switching off.
  Item<TIQuality>("contrast")->Write(0, 0x1FF);
  vp->Set(25, 74, 0x99);
  vp->ClearLog();
  EXPECT_EQ(ZU_OK, cover->Write(0, 0));
  EXPECT_EQ((std::vector<Access>{W(25, 52, 0x11), W(25, 53, 0x22), W(25, 54, 0x33), W(25, 55, 0x44), W(25, 74, 0x55),
                                 W(25, 75, 0x66), W(25, 76, 0x77), W(25, 73, 0xA2)}),
            vp->Writes())
      << VideoProcessorModel::Describe(vp->Writes());
  // Off while off touches nothing, and a word without its top byte is off.
  vp->ClearLog();
  vp->LogReads(true);
  EXPECT_EQ(ZU_OK, cover->Write(0, 0));
  EXPECT_EQ(ZU_OK, cover->Write(0, 0x00FFFFFF));
  EXPECT_TRUE(vp->Log().empty()) << VideoProcessorModel::Describe(vp->Log());
  vp->LogReads(false);
  uint32_t v = 5;
  EXPECT_EQ(ZU_OK, cover->Read(0, &v));
  EXPECT_EQ(0u, v);
}

TEST_F(ColourTest, ModuleItemsWriteWindowZeroOfAConfiguredModule) {
  service->SetDwordValue("BlackExtensionModuleID", 0x31);
  service->SetDwordValue("WhiteExtensionModuleID", 0x32);
  service->SetDwordValue("BlueStretchModuleID", 0x33);
  // "ColorSkinModuleID" is missing: the item stays active and writes nothing.
  struct Case {
    const char* item;
    ZuResult read;
    std::vector<std::string> writes;
  };
  const Case cases[] = {
      {"blackextension", ZU_E_FAIL, {"write 49 5"}},
      {"whiteextension", 1, {"write 50 5"}},
      {"bluestretch", 1, {"write 51 5"}},
      {"colorskin", 1, {}},
  };
  for (const Case& c : cases) {
    TIQuality* item = Item<TIQuality>(c.item);
    ASSERT_NE(nullptr, item) << c.item;
    handler->journal.clear();
    EXPECT_EQ(ZU_OK, item->Write(1, 5)) << c.item;
    EXPECT_EQ(ZU_OK, item->Write(0, 5)) << c.item;
    EXPECT_EQ(c.writes, handler->journal) << c.item;
    uint32_t v = 77;
    EXPECT_EQ(c.read, item->Read(0, &v)) << c.item;
    EXPECT_EQ(77u, v) << c.item;
  }
}

TEST_F(ColourTest, NoEffectItemsAcceptEverything) {
  for (const char* name : {"colorsystem", "apl", "coloryellow", "colorgreen", "colorred", "colorblue"}) {
    TIQuality* item = Item<TIQuality>(name);
    ASSERT_NE(nullptr, item) << name;
    vp->ClearLog();
    vp->LogReads(true);
    EXPECT_EQ(ZU_OK, item->Write(0, 0x12345678)) << name;
    uint32_t v = 77;
    EXPECT_EQ(1, item->Read(0, &v)) << name;
    EXPECT_EQ(77u, v);
    EXPECT_TRUE(vp->Log().empty()) << name;
    vp->LogReads(false);
  }
  EXPECT_TRUE(handler->journal.empty());
}

// The freeze takes the low byte of the value as its flag: 0x100 unfreezes, as 0 does.
TEST_F(ColourTest, FreezeTakesTheLowByteAsItsFlag) {
  TIQuality* freeze = Item<TIQuality>("videofreeze");
  auto trace = [&](uint8_t output, uint32_t value) {
    vp->ClearLog();
    EXPECT_EQ(ZU_OK, freeze->Write(output, value));
    return vp->Writes();
  };
  // Each change from the same state: a freeze from thawed, a thaw from frozen.
  trace(0, 0);
  const std::vector<Access> frozen = trace(0, 1);
  const std::vector<Access> thawed = trace(0, 0);
  EXPECT_NE(frozen, thawed);
  EXPECT_EQ(frozen, trace(0, 0x101));
  EXPECT_EQ(thawed, trace(0, 0x100));
  uint32_t v = 5;
  EXPECT_EQ(ZU_OK, freeze->Read(0, &v));
  EXPECT_EQ(0u, v);
}

}  // namespace
}  // namespace qualitytest
