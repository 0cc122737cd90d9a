// The container: items made and activated once by name, the names and interface ids it refuses,
// failed activations, the item classes of the table, and the lookups through the module service.
#include <gtest/gtest.h>

#include <functional>

#include "display/component_common.h"
#include "quality_fixture.h"

namespace qualitytest {
namespace {

using ContainerTest = Quality;

uint32_t CountOf(TIUnknown* item) {
  item->AddRef();
  return item->Release();
}

TEST_F(ContainerTest, AnItemIsMadeAndActivatedOnceAndHeldOnce) {
  TIQuality* first = Item<TIQuality>("hue");
  ASSERT_NE(nullptr, first);
  TIQuality* again = Item<TIQuality>("hue");
  EXPECT_EQ(first, again);
  EXPECT_EQ(1u, CountOf(first));
  // The hue item asked for its HSCB instance once: one activation.
  EXPECT_EQ(std::vector<std::string>{"instance 1280 0x00090B11"}, handler->journal);
  TIModule* module = Item<TIModule>("hue");
  ASSERT_NE(nullptr, module);
  EXPECT_EQ(1u, CountOf(module));
  EXPECT_EQ(1, Made());
}

TEST_F(ContainerTest, NamesOutsideTheTableAreRefusedAndMakeNothing) {
  TIModule* container = Container();
  const char* const names[] = {"Brightness", "hyx.quality.brightness", "", "brightness ", nullptr};
  for (const char* name : names) {
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(ZU_E_FAIL, container->GetSubModule(name, IID_TIQuality, &out)) << (name ? name : "(null)");
    EXPECT_EQ(reinterpret_cast<void*>(0x1), out);
  }
  EXPECT_EQ(0, Made());
}

TEST_F(ContainerTest, OnlyThreeInterfaceIdsAreServed) {
  TIModule* container = Container();
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("hue", IID_TIQualityHue, &out));
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("contrast", 0x000C8004, &out));
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("calibration", IID_TICalibration, &out));
  EXPECT_EQ(0, Made());
  // The hue interface is had from the item itself.
  TIQuality* hue = Item<TIQuality>("hue");
  TIQualityHue* hs = nullptr;
  ASSERT_EQ(ZU_OK, hue->QueryInterface(IID_TIQualityHue, reinterpret_cast<void**>(&hs)));
  EXPECT_EQ(7, hs->SetHueSaturation(1, 2, 3, 4));
  EXPECT_EQ(std::vector<std::string>{"1 2 3 4"}, handler->hscb->calls);
  hs->Release();
}

TEST_F(ContainerTest, AnUnansweredInterfaceKeepsTheItemMadeAndActive) {
  ProvideItemServices();
  TIModule* container = Container();
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(ZU_E_FAIL, container->GetSubModule("colorskin", IID_TIPQDynam, &out));
  EXPECT_EQ(reinterpret_cast<void*>(0x1), out);
  EXPECT_EQ(1, Made());
  const uint32_t lookups = placer->GetLookupCount("hyx.hxdhandler");
  TIQuality* skin = Item<TIQuality>("colorskin");
  ASSERT_NE(nullptr, skin);
  EXPECT_EQ(lookups, placer->GetLookupCount("hyx.hxdhandler"));  // not activated again
  EXPECT_EQ(1u, CountOf(skin));
  // The dynamic items answer TIPQDynam at their start.
  TIPQDynam* dci = Item<TIPQDynam>("dci");
  ASSERT_NE(nullptr, dci);
  EXPECT_EQ(static_cast<void*>(Item<TIQuality>("dci")), static_cast<void*>(dci));
}

TEST_F(ContainerTest, AFailedActivationDestroysTheItemAndTheNextRequestTriesAgain) {
  placer->BlockModule("hyx.hxdhandler", 1);
  EXPECT_EQ(nullptr, Item<TIQuality>("blackextension"));
  EXPECT_EQ(0, Made());
  placer->BlockModule("hyx.hxdhandler", 0);
  TIQuality* black = Item<TIQuality>("blackextension");
  ASSERT_NE(nullptr, black);
  EXPECT_EQ(1, Made());
  // Without its HSCB instance the hue item does not stay either.
  handler->hscbModule = 0x999;
  EXPECT_EQ(nullptr, Item<TIQuality>("hue"));
  EXPECT_EQ(1, Made());
}

TEST_F(ContainerTest, RequestsBeforeActivationAreRefused) {
  TIModule* c = nullptr;
  ASSERT_EQ(ZU_OK, THYXQuality::_CreatorClass::CreateInstance(nullptr, IID_TIModule, reinterpret_cast<void**>(&c)));
  void* out = nullptr;
  EXPECT_EQ(ZU_E_FAIL, c->GetSubModule("brightness", IID_TIQuality, &out));
  EXPECT_EQ(0, Made());
  EXPECT_EQ(ZU_E_POINTER, Container()->GetSubModule("brightness", IID_TIQuality, nullptr));
  EXPECT_EQ(0, Made());
  c->Release();
}

TEST_F(ContainerTest, ContainersOfOneServiceShareTheItemsAndOutliveEachOther) {
  TIQuality* brightness = Item<TIQuality>("brightness");
  TIModule* second = NewContainer();
  void* out = nullptr;
  ASSERT_EQ(ZU_OK, second->GetSubModule("brightness", IID_TIQuality, &out));
  EXPECT_EQ(static_cast<void*>(brightness), out);
  second->Release();
  EXPECT_EQ(1, Made());
  EXPECT_EQ(1u, CountOf(brightness));
}

// Every name gives the class of its row.
template <class T>
std::function<bool(TIQuality*)> Is() {
  return [](TIQuality* q) { return dynamic_cast<T*>(q) != nullptr; };
}

TEST_F(ContainerTest, EveryNameGivesItsClass) {
  ProvideItemServices();
  const std::pair<const char*, std::function<bool(TIQuality*)>> rows[] = {
      {"brightness", Is<TBrightness>()},    {"contrast", Is<TContrast>()},     {"hue", Is<THue>()},
      {"saturation", Is<TSaturation>()},    {"sharpness", Is<TSharpness>()},   {"nr", Is<TNR>()},
      {"colorsystem", Is<TColorSystem>()},  {"blackextension", Is<TBlackExtension>()},
      {"whiteextension", Is<TWhiteExtension>()}, {"bluestretch", Is<TBlueStretch>()}, {"apl", Is<TAPL>()},
      {"mpegnr", Is<TMpegNR>()},            {"coloryellow", Is<TColorYellow>()}, {"colorgreen", Is<TColorGreen>()},
      {"colorskin", Is<TColorSkin>()},      {"colorred", Is<TColorRed>()},     {"colorblue", Is<TColorBlue>()},
      {"videofreeze", Is<TVideoFreeze>()},  {"screencolor", Is<TScreenColor>()}, {"dci", Is<TDCI>()},
      {"backlight", Is<TBackLight>()},      {"moviedetect", Is<TMovieDetect>()}, {"calibration", Is<TADCCalibration>()},
      {"memc", Is<TMEMC>()},                {"vlpf", Is<TVLPF>()},             {"bbd", Is<TBBD>()},
      {"sres", Is<TSRES>()},
  };
  for (const auto& row : rows) {
    TIQuality* item = Item<TIQuality>(row.first);
    ASSERT_NE(nullptr, item) << row.first;
    EXPECT_TRUE(row.second(item)) << row.first;
    EXPECT_EQ(1u, CountOf(item)) << row.first;
  }
  EXPECT_EQ(27, Made());
}

TEST_F(ContainerTest, TheNoiseReductionAnswersItsOwnInterfaceAsItsIdentity) {
  ProvideItemServices();
  TIQuality* nr = Item<TIQuality>("nr");
  void* unknown = nullptr;
  void* own = nullptr;
  ASSERT_EQ(ZU_OK, nr->QueryInterface(IID_TIUnknown, &unknown));
  ASSERT_EQ(ZU_OK, nr->QueryInterface(IID_TIQualityNR, &own));
  EXPECT_EQ(own, unknown);
  EXPECT_NE(static_cast<void*>(nr), unknown);
  static_cast<TIUnknown*>(unknown)->Release();
  static_cast<TIUnknown*>(own)->Release();
  // Every other item is its own identity.
  TIQuality* brightness = Item<TIQuality>("brightness");
  ASSERT_EQ(ZU_OK, brightness->QueryInterface(IID_TIUnknown, &unknown));
  EXPECT_EQ(static_cast<void*>(brightness), unknown);
  static_cast<TIUnknown*>(unknown)->Release();
  EXPECT_EQ(1u, CountOf(nr));
}

TEST_F(ContainerTest, FrameQueriesAndCounts) {
  TIQuality* hue = Item<TIQuality>("hue");
  EXPECT_EQ(ZU_E_POINTER, hue->QueryInterface(IID_TIQualityHue, nullptr));
  EXPECT_EQ(1u, CountOf(hue));
  void* out = nullptr;
  EXPECT_EQ(ZU_E_NOINTERFACE, Item<TIQuality>("brightness")->QueryInterface(IID_TIQualityHue, &out));
  // All interfaces of an item share its one count.
  TIModule* module = Item<TIModule>("hue");
  EXPECT_EQ(2u, module->AddRef());
  EXPECT_EQ(1u, hue->Release());
  EXPECT_EQ(ZU_E_FAIL, module->GetSubModule("x", IID_TIQuality, &out));
}

TEST_F(ContainerTest, ItemsOfAnotherModuleServiceAreMadeAgain) {
  TIQuality* before = Item<TIQuality>("colorskin");
  ASSERT_NE(nullptr, before);
  ReleaseService();
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
  ASSERT_EQ(ZU_OK, service->QueryInterface(IID_TIModuleServiceTest, reinterpret_cast<void**>(&placer)));
  placer->Release();
  placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(handler));
  service->SetDwordValue("ColorSkinModuleID", 0x44);
  TIQuality* after = Item<TIQuality>("colorskin");
  ASSERT_NE(nullptr, after);
  EXPECT_EQ(1u, placer->GetLookupCount("hyx.hxdhandler"));  // activated with the new service
  handler->journal.clear();
  after->Write(0, 9);
  EXPECT_EQ(std::vector<std::string>{"write 68 9"}, handler->journal);
}

TEST_F(ContainerTest, TheModuleServiceHandsTheBareNameAndKeepsNothing) {
  TIQuality* a = Item<TIQuality>("sharpness");
  ASSERT_NE(nullptr, a);
  // The container's answer, not a copy the service holds: the count stays the table's one.
  EXPECT_EQ(1u, CountOf(a));
  void* direct = nullptr;
  ASSERT_EQ(ZU_OK, Container()->GetSubModule("sharpness", IID_TIQuality, &direct));
  EXPECT_EQ(static_cast<void*>(a), direct);
  EXPECT_EQ(1, Made());
  // Releasing the service deactivates the container, and the items made under it go with it (they
  // hold its timer service and message manager).
  ReleaseService();
  EXPECT_EQ(0, Made());
}

// Three services at once, the message manager missing: the timer service stays set, the message
// manager is cleared and the handler's out pointer is not touched.
TEST_F(ContainerTest, ThreeServicesStopAtTheFirstMissing) {
  TComponentCommon::ForgetUniqueModules();
  placer->BlockModule("hyx.messagemanager", 1);
  TITimerService* timers = nullptr;
  TIMessageManager* messages = reinterpret_cast<TIMessageManager*>(0x1);
  TIHXDHandler* hxd = reinterpret_cast<TIHXDHandler*>(0x2);
  EXPECT_EQ(0, TComponentCommon::GetUniqueModule(service, &timers, &messages, &hxd));
  EXPECT_NE(nullptr, timers);
  EXPECT_EQ(nullptr, messages);
  EXPECT_EQ(reinterpret_cast<TIHXDHandler*>(0x2), hxd);
  TComponentCommon::ForgetUniqueModules();
}

}  // namespace
}  // namespace qualitytest
