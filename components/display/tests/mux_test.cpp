// The composite output's repeat devices through libDisplay: the main-picture repeat's route
// modules and its frame-rate follower, and the sub-picture stand-in.
#include <gtest/gtest.h>

#include "chain_fixture.h"
#include "placed_fakes.h"

namespace displaytest {
namespace {

// An attribute-database handler that keeps the items of every filter handed to WriteModules.
class FakeHXD : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeHXD>, public TIHXDHandler {
 public:
  // TIHXDHandler is the one interface listed here, and Make asks for the object by its IID.
  ZUNO_BEGIN_MAP(FakeHXD)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_END_MAP()

  static FakeHXD* Make() {
    // The object comes back as the address of its TIHXDHandler base, which need not be the address
    // of the FakeHXD itself. Receiving it in a pointer of the interface's type and then casting
    // down lets the compiler adjust it.
    TIHXDHandler* h = nullptr;
    ZunoCreator<ZunoObjNoLock<FakeHXD>>::CreateInstance(nullptr, IID_TIHXDHandler, reinterpret_cast<void**>(&h));
    auto* fake = static_cast<FakeHXD*>(h);
    // A real manager supplies the filters, so the recorded items have been through the real
    // filter's own rules, such as keeping one pair per attribute. The fake owns this reference and
    // gives it back in its destructor.
    zuCreateInstance(CLSID_THXDManager, IID_TIHXDManager, reinterpret_cast<void**>(&fake->database));
    return fake;
  }
  ~FakeHXD() override {
    if (database) database->Release();
  }

  TIHXDManager* database = nullptr;  // makes the filters
  // One entry per WriteModules call, with the items in the filter's order. Calls answered with a
  // failure are kept too, so the size counts attempts, not successes.
  std::vector<std::vector<uint32_t>> writes;
  // What WriteModules returns: 1 lets a route write succeed, and a test sets 0 to make it fail.
  uint8_t writeResult = 1;
  std::vector<std::pair<uint32_t, uint32_t>> moduleWrites;

  uint8_t SetDefaultAttr(uint16_t, uint32_t) override { return 1; }
  uint8_t GetDefaultAttr(uint16_t, uint32_t*) override { return 0; }
  uint8_t WriteModule(uint32_t module, uint32_t state) override {
    moduleWrites.push_back({module, state});
    return 1;
  }
  uint8_t WriteModuleFilter(uint32_t, TIHXDFilter*) override { return 1; }
  uint8_t WriteModules(TIHXDFilter* filter) override {
    std::vector<uint32_t> items;
    uint32_t count = 0;
    filter->GetCount(&count);
    for (uint32_t i = 0; i < count; i++) {
      uint16_t attribute = 0;
      uint32_t item = 0;
      filter->GetAt(i, &attribute, &item);
      items.push_back(item);
    }
    writes.push_back(items);
    return writeResult;
  }
  // Apart from CreateFilter, the remaining methods give inert answers: zero, null, an empty string
  // or ZU_E_FAIL. A device that comes to depend on one of these lookups needs a real answer here
  // first.
  uint32_t GetModuleStateCount(uint32_t) override { return 0; }
  const void* GetModuleData(uint32_t, uint32_t, uint32_t* length) override {
    if (length) *length = 0;
    return nullptr;
  }
  uint8_t GetModuleInstance(uint32_t, uint32_t, void**) override { return 0; }
  uint32_t GetStateAttrVal(uint32_t, uint32_t, uint32_t) override { return 0; }
  TIHXDFilter* CreateFilter() override { return database ? database->CreateFilter() : nullptr; }
  const char* GetAttrName(uint16_t) override { return ""; }
  const char* GetAttrItemName(uint32_t) override { return ""; }
  ZuResult GetAttrID(const char*, uint16_t*) override { return ZU_E_FAIL; }
  ZuResult GetAttrItemID(const char*, const char*, uint32_t*) override { return ZU_E_FAIL; }
  TIHXDModule* GetModule(uint32_t) override { return nullptr; }
  ZuResult GetMvbValue(uint32_t, uint32_t, uint32_t*) override { return ZU_E_FAIL; }
  ZuResult GetMvbValues(uint32_t, uint32_t, const uint32_t**, uint32_t*) override { return ZU_E_FAIL; }
  TIMvbTable* GetMvbTable(uint32_t) override { return nullptr; }
  uint8_t CheckAttrGroupContains(uint16_t, uint32_t, uint32_t) override { return 0; }
  uint8_t CheckRelationShip(uint16_t, uint32_t, uint16_t, uint32_t) override { return 0; }
  uint8_t IsCheckedAttrItem(uint16_t, uint32_t) override { return 0; }
  uint8_t GetCaptureFormat(uint32_t, uint32_t, uint32_t*) override { return 0; }
  const char* GetHXDDescription() override { return ""; }
  TIHXDModule* GetModuleByName(const char*) override { return nullptr; }
};

// Both repeat devices run against a fake source manager and a fake attribute database. The fakes
// are placed before the devices are fetched, so a device finds them whenever it looks them up.
class Mux : public Chain {
 protected:
  void SetUp() override {
    Chain::SetUp();
    fakeSm = PlaceFakeSourceManager(placer);
    hxd = FakeHXD::Make();
    placer->PlaceModule("hyx.hxdhandler", static_cast<TIHXDHandler*>(hxd));
    // Drops the reference Make returned. From here hxd is a borrowed pointer that relies on the
    // placed module staying in place.
    static_cast<TIHXDHandler*>(hxd)->Release();
    // The real repeat devices from libDisplay, in place of the chain's fakes.
    placer->PlaceModule("hyx.device.muxmp", nullptr);
    placer->PlaceModule("hyx.device.muxpp", nullptr);
    mp = Get<TIDevice>("hyx.device.muxmp");
    pp = Get<TIDevice>("hyx.device.muxpp");
    ASSERT_NE(nullptr, mp);
    ASSERT_NE(nullptr, pp);
    fakeSm->devices[OUTPUT_MP] = Device("hdmi");
    fakeSm->devices[OUTPUT_PIP] = Device("hdscaler");
  }
  // A signal change of a device as the device reports it.
  void SignalChanged(FakeDevice* device, uint32_t frameRate) {
    // The rate is set before the message goes out, so a listener that asks the device for it while
    // handling the message sees the new value. The tests check the writes right after this call,
    // so they count on delivery before PostMessage returns.
    device->frameRate = frameRate;
    TTMessage m(MSG_AFTER_SIGNAL_CHANGE);
    // The word is OUTPUT_MP whichever device is passed, so only the pointer below tells the main
    // picture's device from another one.
    m.SetWord(1, OUTPUT_MP);
    m.SetPointer(2, static_cast<TIDevice*>(device));
    Messages()->PostMessage(&m);
  }
  // The items of a full route in the order the filter returns them; the comparison is
  // order-sensitive. Only the rate and the last item, the output's colour standard, vary between
  // the tests.
  static std::vector<uint32_t> Route(uint32_t rateItem, uint32_t standard) {
    return {0x50002, 0x10000, 0xB0011, 0x20061, rateItem, 0, standard};
  }

  FakeSourceManager* fakeSm = nullptr;
  FakeHXD* hxd = nullptr;
  TIDevice* mp = nullptr;
  TIDevice* pp = nullptr;
};

// Each refused call has one wrong argument: first the channel (0xB0012), then the output
// (OUTPUT_MP). Neither may write a route or change the stored channel, which stays 0.
TEST_F(Mux, OnlyTheCompositeOutputWithTheRepeatChannelEnables) {
  EXPECT_EQ(ZU_E_FAIL, mp->Enable(OUTPUT_CVBSOUT, 0xB0012));
  EXPECT_EQ(ZU_E_FAIL, mp->Enable(OUTPUT_MP, 0xB0011));
  EXPECT_TRUE(hxd->writes.empty());
  EXPECT_EQ(0u, mp->GetChannel());
  SignalChanged(Device("hdmi"), 0x30002);
  EXPECT_TRUE(hxd->writes.empty()) << "a refused Enable registers nothing";
  EXPECT_STREQ("MUXMP", mp->GetDeviceName());
  EXPECT_EQ(7u, mp->GetDeviceID());
}

TEST_F(Mux, EnableRoutesWithTheMainPicturesFrameRate) {
  Device("hdmi")->frameRate = 0x30007;
  ASSERT_EQ(ZU_OK, mp->Enable(OUTPUT_CVBSOUT, 0xB0011));
  ASSERT_EQ(1u, hxd->writes.size());
  EXPECT_EQ(Route(0x30007, 0xD0000), hxd->writes[0]);
  // The standard chosen for the route also goes to the source manager: rate 0x30007 gives 0xD0000
  // in both places.
  EXPECT_EQ(0xD0000u, fakeSm->cvbsOutSignal);
  EXPECT_EQ(0xB0011u, mp->GetChannel());
  EXPECT_EQ(0xB0011u, mp->GetCVBSOutInputChannel());
  EXPECT_EQ(0x20061u, mp->GetSignal());
  EXPECT_EQ(0x30007u, mp->GetFramerate());
}

TEST_F(Mux, WithoutAMainPictureTheRouteWaitsForItsFirstRate) {
  fakeSm->devices[OUTPUT_MP] = nullptr;
  // With no main picture there is no rate to derive a standard from, so the route carries the one
  // the source manager already holds, 0xD0003.
  fakeSm->cvbsOutSignal = 0xD0003;
  ASSERT_EQ(ZU_OK, mp->Enable(OUTPUT_CVBSOUT, 0xB0011));
  ASSERT_EQ(1u, hxd->writes.size());
  // The rate item 0 and the output channel 0 share attribute 0: the filter keeps one pair of it.
  EXPECT_EQ((std::vector<uint32_t>{0x50002, 0x10000, 0xB0011, 0x20061, 0, 0xD0003}), hxd->writes[0]);
}

TEST_F(Mux, FollowsTheMainPicturesRateChanges) {
  Device("hdmi")->frameRate = 0x3000B;
  ASSERT_EQ(ZU_OK, mp->Enable(OUTPUT_CVBSOUT, 0xB0011));
  // Drops the write made by Enable, so the indexes below count rate changes only.
  hxd->writes.clear();

  SignalChanged(Device("hdmi"), 0x30002);
  ASSERT_EQ(1u, hxd->writes.size());
  // The reported rate is mapped before it is written: 0x30002 goes out as 0x30007 with standard
  // 0xD0000, and further down 0x30000 goes out as 0x3000B with 0xD0006.
  EXPECT_EQ(Route(0x30007, 0xD0000), hxd->writes[0]);
  EXPECT_EQ(0xD0000u, fakeSm->cvbsOutSignal);

  SignalChanged(Device("hdmi"), 0x30002);
  EXPECT_EQ(1u, hxd->writes.size()) << "the same rate again writes nothing";

  SignalChanged(Device("hdscaler"), 0x30000);
  EXPECT_EQ(1u, hxd->writes.size()) << "the sub picture's device is not followed";

  SignalChanged(Device("hdmi"), 0x30000);
  ASSERT_EQ(2u, hxd->writes.size());
  EXPECT_EQ(Route(0x3000B, 0xD0006), hxd->writes[1]);
  EXPECT_EQ(0xD0006u, fakeSm->cvbsOutSignal);

  // Disable accepts only the output the device was enabled on.
  EXPECT_EQ(ZU_E_FAIL, mp->Disable(OUTPUT_MP));
  ASSERT_EQ(ZU_OK, mp->Disable(OUTPUT_CVBSOUT));
  SignalChanged(Device("hdmi"), 0x30007);
  EXPECT_EQ(2u, hxd->writes.size()) << "nothing is heard after Disable";
  EXPECT_EQ(0xB0011u, mp->GetChannel()) << "Disable keeps the selection";
}

TEST_F(Mux, AFailedRouteWriteIsReportedAndTriedAgain) {
  hxd->writeResult = 0;
  EXPECT_EQ(ZU_E_FAIL, mp->Enable(OUTPUT_CVBSOUT, 0xB0011));
  // Enable's failed write was the first entry and this is the second, so a failure does not stop
  // later attempts.
  EXPECT_EQ(ZU_E_FAIL, mp->SetFramerate(0x30007));
  EXPECT_EQ(2u, hxd->writes.size());
  hxd->writeResult = 1;
  // Enable returned an error, yet this report still reaches the device: unlike a refused Enable,
  // one whose write failed leaves it listening.
  SignalChanged(Device("hdmi"), 0x30007);
  EXPECT_EQ(3u, hxd->writes.size()) << "a rate that failed to write is written at the next report";
  EXPECT_EQ(0x30007u, mp->GetFramerate());
}

TEST_F(Mux, TheSubPictureStandInKeepsWhatItIsTold) {
  EXPECT_STREQ("MUXPP", pp->GetDeviceName());
  EXPECT_EQ(8u, pp->GetDeviceID());
  EXPECT_EQ(ZU_OK, pp->Enable(OUTPUT_CVBSOUT, 0xB0013));
  pp->SetChannel(0xB0013);
  pp->SetSignal(0x20002);
  pp->SetFramerate(0x3000B);
  EXPECT_EQ(0xB0013u, pp->GetChannel());
  EXPECT_EQ(0x20002u, pp->GetSignal());
  EXPECT_EQ(0x3000Bu, pp->GetFramerate());
  EXPECT_EQ(0u, pp->GetCVBSOutInputChannel());
  EXPECT_EQ(1u, pp->GetSignalSyncStatus());
  EXPECT_TRUE(hxd->writes.empty());
}

}  // namespace
}  // namespace displaytest
