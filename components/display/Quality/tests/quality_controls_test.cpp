// The basic picture controls against the simulated video processor: the exact register trace of
// each write, with the update hold, and what Read gives back.
#include <gtest/gtest.h>

#include "quality_fixture.h"

namespace qualitytest {
namespace {

using sim::VideoProcessorModel;
using Access = VideoProcessorModel::Access;
using ControlsTest = Quality;

// Hold and Release differ in bit 6 alone (0x00 against 0x40); a trace that holds the update must
// end with it set again, even when no register is written in between.
Access Hold() { return VideoProcessorModel::Write(16, 23, 0x00); }
Access Release() { return VideoProcessorModel::Write(16, 23, 0x40); }
Access W(uint8_t page, uint32_t reg, uint32_t value) { return VideoProcessorModel::WriteIndexed(page, reg, value); }

// An empty trace means that the write must touch no register at all. The order of the accesses
// counts, since the whole vector is compared.
struct WriteCase {
  const char* item;
  uint8_t window;
  uint32_t value;
  std::vector<Access> trace;
};

TEST_F(ControlsTest, WritesGiveTheirRegisterTrace) {
  // Brightness sends the low byte three times, then its top two bits repeated three times in one
  // register: 0x155 gives 0x55 and 01 01 01, that is 0x15. Contrast does the same with nine bits,
  // so bit 8 becomes 0 or 7. A contrast past 0x1FF is halved first: 600 becomes 300 (0x12C), hence
  // 0x2C and 7, while 2000 becomes 1000 and is cut to 0x1FF. Hue puts its top two bits at bits 4
  // and 5 of register 9: 0x2AB turns the preset 0xC5 into 0xE5.
  const WriteCase cases[] = {
      {"brightness", 0, 0x3FF, {Hold(), W(25, 49, 0xFF), W(25, 50, 0xFF), W(25, 51, 0xFF), W(25, 48, 0x3F), Release()}},
      {"brightness", 1, 0x155, {Hold(), W(25, 61, 0x55), W(25, 62, 0x55), W(25, 63, 0x55), W(25, 60, 0x15), Release()}},
      // Past ten bits: the brightest setting.
      {"brightness", 0, 0x400, {Hold(), W(25, 49, 0xFF), W(25, 50, 0xFF), W(25, 51, 0xFF), W(25, 48, 0x3F), Release()}},
      {"contrast", 0, 0x100, {Hold(), W(25, 53, 0), W(25, 54, 0), W(25, 55, 0), W(25, 52, 7), Release()}},
      {"contrast", 0, 0x1FF, {Hold(), W(25, 53, 0xFF), W(25, 54, 0xFF), W(25, 55, 0xFF), W(25, 52, 7), Release()}},
      {"contrast", 0, 600, {Hold(), W(25, 53, 0x2C), W(25, 54, 0x2C), W(25, 55, 0x2C), W(25, 52, 7), Release()}},
      {"contrast", 3, 0x0AA, {Hold(), W(25, 65, 0xAA), W(25, 66, 0xAA), W(25, 67, 0xAA), W(25, 64, 0), Release()}},
      {"contrast", 0, 1022, {Hold(), W(25, 53, 0xFF), W(25, 54, 0xFF), W(25, 55, 0xFF), W(25, 52, 7), Release()}},
      // Halved and still past nine bits: the highest setting.
      {"contrast", 0, 2000, {Hold(), W(25, 53, 0xFF), W(25, 54, 0xFF), W(25, 55, 0xFF), W(25, 52, 7), Release()}},
      {"hue", 0, 0x2AB, {Hold(), W(14, 8, 0xAB), W(14, 9, 0xE5), Release()}},
      {"hue", 1, 0x2AB, {}},
      {"hue", 2, 0x2AB, {Hold(), Release()}},
      {"saturation", 0, 0x180, {W(14, 6, 0x80)}},
      {"saturation", 1, 0x80, {}},
      {"saturation", 2, 0x80, {}},
      {"sharpness", 1, 0x1AB,
       {Hold(), W(20, 28, 0xAB), W(20, 29, 0xAB), W(20, 37, 0xAB), W(20, 38, 0xAB), W(20, 44, 0xAB), W(20, 45, 0xAB),
        Release()}},
  };
  for (const WriteCase& c : cases) {
    vp->Set(14, 9, 0xC5);  // hue keeps the other bits of register 9
    TIQuality* item = Item<TIQuality>(c.item);
    ASSERT_NE(nullptr, item) << c.item;
    // Cleared only after the item was fetched, because the first request also activates it and
    // those accesses are no part of the trace.
    vp->ClearLog();
    EXPECT_EQ(ZU_OK, item->Write(c.window, c.value));
    EXPECT_EQ(c.trace, vp->Writes()) << c.item << " window " << int(c.window) << " value " << c.value << "\n"
                                     << VideoProcessorModel::Describe(vp->Writes());
  }
}

// Without a display driver a vertical-sync wait is 20 ms of the platform clock: saturation waits
// one before its write (also for a window it does not write), hue and window 1 none.
TEST_F(ControlsTest, SaturationWaitsOneVerticalSync) {
  // Both items are fetched before the clock is read, so that time spent in activation cannot count
  // as a wait.
  TIQuality* saturation = Item<TIQuality>("saturation");
  TIQuality* hue = Item<TIQuality>("hue");
  struct Case {
    TIQuality* item;
    uint8_t window;
    uint64_t waitedMs;
  };
  const Case cases[] = {{saturation, 0, 20}, {saturation, 2, 20}, {saturation, 1, 0}, {hue, 0, 0}};
  for (const Case& c : cases) {
    const uint64_t before = clock->MonotonicMs();
    c.item->Write(c.window, 0x40);
    EXPECT_EQ(c.waitedMs, clock->MonotonicMs() - before) << int(c.window);
  }
}

TEST_F(ControlsTest, ReadsGiveTheChipsValues) {
  TIQuality* brightness = Item<TIQuality>("brightness");
  brightness->Write(0, 0x3FF);
  uint32_t v = 0;
  EXPECT_EQ(ZU_OK, brightness->Read(0, &v));
  EXPECT_EQ(0x3FFu, v);
  // 0x2C1 has its low byte and its top two bits in different registers, so this passes only if
  // Read joins them again, here from the registers of the other window.
  brightness->Write(1, 0x2C1);
  EXPECT_EQ(ZU_OK, brightness->Read(1, &v));
  EXPECT_EQ(0x2C1u, v);

  // Contrast reads what the chip measures, not what was written.
  TIQuality* contrast = Item<TIQuality>("contrast");
  contrast->Write(0, 0x1FF);
  // Both values differ from the 0xFF just written, and from each other, which shows that window 0
  // reads page 14 and window 1 reads page 15.
  vp->Set(14, 37, 0x42);
  vp->Set(15, 37, 0x24);
  EXPECT_EQ(ZU_OK, contrast->Read(0, &v));
  EXPECT_EQ(0x42u, v);
  EXPECT_EQ(ZU_OK, contrast->Read(1, &v));
  EXPECT_EQ(0x24u, v);

  TIQuality* hue = Item<TIQuality>("hue");
  hue->Write(0, 0x2AB);
  EXPECT_EQ(ZU_OK, hue->Read(0, &v));
  EXPECT_EQ(0x2ABu, v);
  vp->ClearLog();
  vp->LogReads(true);
  // The 5 makes sure that the zero comes from Read and is not a leftover. With reads logged too,
  // the empty log below proves that window 1 is answered without asking the chip.
  v = 5;
  EXPECT_EQ(ZU_OK, hue->Read(1, &v));
  EXPECT_EQ(0u, v);
  TIQuality* saturation = Item<TIQuality>("saturation");
  v = 5;
  EXPECT_EQ(ZU_OK, saturation->Read(1, &v));
  EXPECT_EQ(0u, v);
  EXPECT_TRUE(vp->Log().empty()) << VideoProcessorModel::Describe(vp->Log());
  vp->LogReads(false);

  saturation->Write(0, 0x77);
  EXPECT_EQ(ZU_OK, saturation->Read(0, &v));
  EXPECT_EQ(0x77u, v);
  TIQuality* sharpness = Item<TIQuality>("sharpness");
  // Written for window 0 and read for window 1: sharpness has one value for both.
  sharpness->Write(0, 0x31);
  EXPECT_EQ(ZU_OK, sharpness->Read(1, &v));
  EXPECT_EQ(0x31u, v);
}

TEST_F(ControlsTest, HueSaturationGoesToTheHSCBInstanceWhileHeld) {
  TIModule* module = Item<TIModule>("hue");
  TIQualityHue* hs = nullptr;
  ASSERT_EQ(ZU_OK, module->QueryInterface(IID_TIQualityHue, reinterpret_cast<void**>(&hs)));
  EXPECT_EQ(7, hs->SetHueSaturation(9, 8, 7, 6));
  EXPECT_EQ(std::vector<std::string>{"9 8 7 6"}, handler->hscb->calls);
  // The interface pointer stays valid after this through its own reference, but the item no longer
  // passes requests on: the call count below stays at one.
  EXPECT_EQ(ZU_OK, module->DeActivate());
  EXPECT_EQ(ZU_E_FAIL, hs->SetHueSaturation(1, 1, 1, 1));
  EXPECT_EQ(1u, handler->hscb->calls.size());
  hs->Release();
}

TEST_F(ControlsTest, AMissingHSCBIdIsAskedForAsMinusOne) {
  service->SetDwordValue("HSCBModuleID", 0x500);
  ReleaseService();
  // The new service does not carry over the values set on the old one, so the id is missing here
  // although the old service had it. The handler has to be placed again for the same reason.
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&placer)));
  placer->Release();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(handler));
  handler->journal.clear();
  // The missing id reaches the handler as 0xFFFFFFFF, which the journal prints as -1. It is not
  // the handler's `hscbModule`, so no instance is lent and the hue item is not kept.
  EXPECT_EQ(nullptr, Item<TIQuality>("hue"));
  EXPECT_EQ(std::vector<std::string>{"instance -1 0x00090B11"}, handler->journal);
}

}  // namespace
}  // namespace qualitytest
