// The dynamic items through the module service: their activation and its refusals, black-bar
// detection and super resolution around signal changes, the super-resolution report (message 19),
// the display-information publisher's two items, and the client's start-up with one second of
// ticks on the simulated video processor.
#include <gtest/gtest.h>

#include <set>

#include "event_fixture.h"
#include "pq_bbd.h"
#include "pq_dci4.h"
#include "pq_mv.h"
#include "pq_sres.h"
#include "share_mem_handler.h"

namespace qualitytest {
namespace {

// A module service that forwards to another but hides some names and configuration keys.
class HidingService : public TIModuleService {
 public:
  // The inner service is kept as a bare pointer without a reference, so it has to outlive this
  // wrapper.
  explicit HidingService(TIModuleService* inner) : m_inner(inner) {}
  ZuResult QueryInterface(uint32_t, void** out) override {
    if (out) *out = nullptr;
    return ZU_E_NOINTERFACE;
  }
  // The wrapper lives on the test's stack: the counts stay 0 and Release frees nothing, so an item
  // that took a reference can give it back without deleting the object.
  uint32_t AddRef() override { return 0; }
  uint32_t Release() override { return 0; }
  ZuResult GetModule(const char* name, uint32_t iid, void** out) override {
    // A hidden module fails before the inner service is asked, and `out` is left as the caller set
    // it.
    if (hidden.count(name)) return ZU_E_FAIL;
    return m_inner->GetModule(name, iid, out);
  }
  ZuResult SetStringValue(const char* name, const char* text) override { return m_inner->SetStringValue(name, text); }
  ZuResult GetStringValue(const char* name, const char** text) override { return m_inner->GetStringValue(name, text); }
  ZuResult SetDwordValue(const char* name, uint32_t value) override { return m_inner->SetDwordValue(name, value); }
  ZuResult GetDwordValue(const char* name, uint32_t* value) override {
    if (hidden.count(name)) return ZU_E_FAIL;
    return m_inner->GetDwordValue(name, value);
  }
  uint32_t GetSerial() override { return m_inner->GetSerial(); }

  // One set serves both kinds of name, matched exactly: GetModule looks up modules in it and
  // GetDwordValue configuration keys. Text values and writes pass through even for a hidden name.
  std::set<std::string> hidden;

 private:
  TIModuleService* m_inner;
};

// Creates an item directly, past the container, and does not activate it, so a test can call
// Activate with a service of its choice. The caller releases the result, which is null when the
// creation fails.
template <class Item>
TIPQDynam* MakeItem() {
  TIPQDynam* p = nullptr;
  ZunoCreator<ZunoObjNoLock<Item>>::CreateInstance(nullptr, IID_TIPQDynam, reinterpret_cast<void**>(&p));
  return p;
}

// The reference from QueryInterface is dropped at once, so the returned pointer is borrowed: it is
// good only while the caller still holds the item.
TIModule* ModuleOf(TIUnknown* item) {
  TIModule* m = nullptr;
  item->QueryInterface(IID_TIModule, reinterpret_cast<void**>(&m));
  if (m) m->Release();
  return m;
}

using DynamicItems = EventItems;

// Each row hides one name from one item. The item is made fresh and activated by hand, so the
// result of Activate itself can be checked.
TEST_F(DynamicItems, AMissingServiceOrKeyFailsTheActivationAndTheDCIRefusesItsCalls) {
  LoadDatabase({});
  struct Case {
    const char* item;
    const char* hidden;
  };
  const std::vector<Case> cases = {
      {"dci", "DCIModuleID"},        {"dci", "hyx.hxdhandler"},  {"dci", "hyx.timeservice"},
      {"sres", "SRESModuleID"},      {"sres", "hyx.messagemanager"}, {"vlpf", "hyx.timeservice"},
      {"bbd", "hyx.messagemanager"}, {"moviedetect", "MINModuleID"}, {"mpegnr", "hyx.timeservice"},
      {"nr", "hyx.sourcemanager"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.item) + " without " + c.hidden);
    HidingService hiding(service);
    hiding.hidden.insert(c.hidden);
    TComponentCommon::ForgetUniqueModules();
    TIUnknown* item = nullptr;
    // Held as a string so that == compares the text and not the addresses of two literals.
    std::string name = c.item;
    if (name == "dci") item = MakeItem<TDCI>();
    else if (name == "sres") item = MakeItem<TSRES>();
    else if (name == "vlpf") item = MakeItem<TVLPF>();
    else if (name == "bbd") item = MakeItem<TBBD>();
    else if (name == "moviedetect") item = MakeItem<TMovieDetect>();
    else if (name == "mpegnr") item = MakeItem<TMpegNR>();
    else {
      // The noise reduction item is asked for by its own interface and not as a TIPQDynam, so
      // MakeItem does not fit it.
      TIQualityNR* nr = nullptr;
      ZunoCreator<ZunoObjNoLock<TNR>>::CreateInstance(nullptr, IID_TIQualityNR, reinterpret_cast<void**>(&nr));
      item = nr;
    }
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(ZU_E_FAIL, ModuleOf(item)->Activate(&hiding));
    if (name == "dci") {
      // The cast holds because this branch's item came from MakeItem as a TIPQDynam. The calls get
      // a valid value, so their refusal stems from the failed activation and not from a null
      // argument; Enable alone still answers ZU_OK.
      auto* dci = static_cast<TIPQDynam*>(item);
      uint32_t v = 1;
      EXPECT_EQ(ZU_E_FAIL, dci->SetLevel(2));
      EXPECT_EQ(ZU_E_FAIL, dci->Set(1, &v));
      EXPECT_EQ(ZU_E_FAIL, dci->Get(1, &v));
      EXPECT_EQ(ZU_E_FAIL, dci->Check());
      EXPECT_EQ(ZU_E_FAIL, dci->Write(0, 1));
      EXPECT_EQ(ZU_OK, dci->Enable());
    }
    // Released inside the loop body, while the hiding service the item was activated with still
    // exists.
    item->Release();
    TComponentCommon::ForgetUniqueModules();
  }
  // DCI data missing: a module id with no state 0.
  service->SetDwordValue("DCIModuleID", 0x77);
  // The loaded database has modules 0x33, 0x34 and 0x35 only, so 0x77 finds nothing. The second
  // request, with 0x34 back, shows that a failed activation does not block a later one.
  EXPECT_EQ(nullptr, Item<TIPQDynam>("dci"));
  service->SetDwordValue("DCIModuleID", 0x34);
  EXPECT_NE(nullptr, Item<TIPQDynam>("dci"));
}

TEST_F(DynamicItems, BlackBarDetectionFollowsTheSignalAndTheWindow) {
  TIPQDynam* bbd = Item<TIPQDynam>("bbd");
  ASSERT_NE(nullptr, bbd);
  struct Case {
    uint32_t signal;
    uint8_t onAfter;
  };
  // The message before the change turns detection off for every signal here. The one after it
  // turns detection on again for 0x20014 and 0x20009 and leaves it off for 0x20000 and 0x20001.
  for (const Case& c : {Case{0x20014, 1}, Case{0x20000, 0}, Case{0x20001, 0}, Case{0x20009, 1}}) {
    SCOPED_TRACE(c.signal);
    // Set by hand so that the 0 expected after the first message is that message's work and not
    // left over from the previous row.
    gUserBBDOption.enable = 1;
    hd->signal = c.signal;
    BeforeSignalChange(OUTPUT_MP, hd);
    EXPECT_EQ(0, gUserBBDOption.enable);
    AfterSignalChange(OUTPUT_MP, hd);
    EXPECT_EQ(c.onAfter, gUserBBDOption.enable);
    // The size comes from the fixture's window {100, 1380, 40, 760}: 1380 - 100 = 1280 and 760 -
    // 40 = 720. It is stored even when detection stays off.
    EXPECT_EQ(1280, gUserBBDOption.refWidth);
    EXPECT_EQ(720, gUserBBDOption.refHeight);
  }
  // A new display window: the size only.
  hd->window[1] = 820;
  // With the edges 100 and 40 unchanged, the size becomes 820 - 100 = 720 by 520 - 40 = 480.
  // Detection is still on from the last row, and this message must not alter that.
  hd->window[3] = 520;
  VideoStyleChanged(OUTPUT_MP, hd);
  EXPECT_EQ(720, gUserBBDOption.refWidth);
  EXPECT_EQ(480, gUserBBDOption.refHeight);
  EXPECT_EQ(1, gUserBBDOption.enable);
  // The sub picture, or no device: nothing.
  hd->window[1] = 1000;
  // If the sub picture's style message were followed, the width would become 1000 - 100 = 900; if
  // its signal message were, detection would go off.
  VideoStyleChanged(OUTPUT_PIP, hd);
  AfterSignalChange(OUTPUT_MP, nullptr);
  BeforeSignalChange(OUTPUT_PIP, hd);
  EXPECT_EQ(720, gUserBBDOption.refWidth);
  EXPECT_EQ(1, gUserBBDOption.enable);
  // Get sets, as Set does.
  uint32_t off = 0;
  // The value goes in through the pointer: the 0 in `off` switches detection off.
  EXPECT_EQ(ZU_OK, bbd->Get(1013, &off));
  EXPECT_EQ(0, gUserBBDOption.enable);
}

TEST_F(DynamicItems, SuperResolutionAfterASignalChange) {
  struct Case {
    const char* name;
    uint32_t moduleId;
    uint32_t signal;
    bool before;  // a type-5 message at level 3 first
    // Whether the handler holds a settings block after the change. Module 0x35 has a state for
    // signal 0x20014 only, so 0x20015 finds none.
    bool settings;
    uint8_t enabled;
  };
  const std::vector<Case> cases = {
      {"settings found, level kept", 0x35, 0x20014, true, true, 1},
      {"module id 0: quiet", 0, 0x20014, true, false, 0},
      {"no state for the signal", 0x35, 0x20015, true, false, 0},
      {"no type 5 before: the kept level 0", 0x35, 0x20014, false, true, 0},
  };
  LoadDatabase({});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old item goes first so that the next request activates a new one, which reads the module
    // id set below. The algorithm's state lives outside the item and needs its own reset.
    ReleaseQualityModules();
    kdPQSRESReset();
    service->SetDwordValue("SRESModuleID", c.moduleId);
    TIPQDynam* sres = Item<TIPQDynam>("sres");
    ASSERT_NE(nullptr, sres);
    hd->signal = c.signal;
    if (c.before) {
      sres->SetLevel(3);
      BeforeSignalChange(OUTPUT_MP, hd);
      EXPECT_EQ(0, gUserSRESOption.enable);
    }
    AfterSignalChange(OUTPUT_MP, hd);
    EXPECT_EQ(c.enabled, gUserSRESOption.enable);
    const TSRESHandler* h = static_cast<TSRES*>(sres)->EventHandler();
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(c.settings, h->SettingsData() != nullptr);
    if (c.enabled) {
      // The option stores the level as 4 minus its number, so level 3 is index 1. Both enabled
      // rows expect it, also the one that never calls SetLevel.
      EXPECT_EQ(3u, uint32_t(4 - gUserSRESOption.levelIndex));
    }
  }
}

TEST_F(DynamicItems, TheFirstSuperResolutionCheckReportsThenOnlyChanges) {
  TIPQDynam* sres = Item<TIPQDynam>("sres");
  ASSERT_NE(nullptr, sres);
  EXPECT_EQ(ZU_OK, sres->Check());
  ASSERT_EQ(1u, listener.values.size());
  uint32_t r = 0;
  sres->Get(1032, &r);
  // The message carries the same value that attribute 1032 reads back.
  EXPECT_EQ(r, listener.values[0]);
  sres->Check();
  Pump(100);  // its own timer: more checks, no change
  EXPECT_EQ(1u, listener.values.size());
}

TEST_F(DynamicItems, WritesAndReadsOfTheFrames) {
  TIPQDynam* memc = Item<TIPQDynam>("memc");
  TIPQDynam* vlpf = Item<TIPQDynam>("vlpf");
  TIPQDynam* sres = Item<TIPQDynam>("sres");
  ASSERT_TRUE(memc && vlpf && sres);
  uint32_t v = 5;
  EXPECT_EQ(1, memc->Read(0, &v));
  EXPECT_EQ(1, vlpf->Read(0, &v));
  EXPECT_EQ(ZU_E_FAIL, sres->Read(0, &v));
  // Still 5 after all three reads: none of them stores a value, whatever it returns.
  EXPECT_EQ(5u, v);
  EXPECT_EQ(ZU_OK, memc->Write(0, 3));
  EXPECT_EQ(ZU_OK, sres->Write(7, 2));  // any attribute sets the level
  sres->Get(1036, &v);
  EXPECT_EQ(2u, v);
  EXPECT_EQ(ZU_OK, sres->Disable());
  EXPECT_EQ(0, gUserSRESOption.enable);
  EXPECT_EQ(ZU_OK, sres->Enable());
  EXPECT_EQ(1, gUserSRESOption.enable);
}

// ------------------------------------------------------------------ the publisher

TEST_F(DynamicItems, ThePublisherHoldsTheItemsEveryCallerGets) {
  TShareMemHandler* publisher = nullptr;
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, ZunoCreator<ZunoObjNoLock<TShareMemHandler>>::CreateInstance(nullptr, IID_TIModule,
                                                                                 reinterpret_cast<void**>(&module)));
  publisher = static_cast<TShareMemHandler*>(module);
  EXPECT_EQ(ZU_OK, module->Activate(service));
  TIPQDynam* sres = Item<TIPQDynam>("sres");
  TIPQDynam* mpeg = Item<TIPQDynam>("mpegnr");
  ASSERT_TRUE(sres && mpeg);
  EXPECT_EQ(sres, publisher->SRESItem());
  EXPECT_EQ(mpeg, publisher->MpegNRItem());
  // Lent: the container keeps the only reference.
  sres->AddRef();
  // The count goes from 1 to 2 and back. A reference held by the publisher would make this 2.
  EXPECT_EQ(1u, sres->Release());
  const int made = Made();
  EXPECT_EQ(ZU_OK, module->Activate(service));
  // Activating again creates no further items, and the publisher keeps the same pointers.
  EXPECT_EQ(made, Made());
  EXPECT_EQ(sres, publisher->SRESItem());
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(ZU_E_FAIL, module->GetSubModule("sres", IID_TIPQDynam, &out));
  EXPECT_EQ(ZU_OK, module->DeActivate());
  // Deactivation does not clear the item pointers.
  EXPECT_EQ(mpeg, publisher->MpegNRItem());
  module->Release();
}

// ------------------------------------------------------------------ end to end

TEST_F(DynamicItems, TheClientsStartUpThenASignalChangeAndOneSecondOfTicks) {
  // Word 1 is a marker read back through kdPQMVParams at the end; word 79 caps the motion level at
  // 6.
  LoadDatabase({{1, 0x41}, {3, 0x42}, {5, 0x43}, {21, 1}, {79, 6}});
  TIModule* module = nullptr;
  ASSERT_EQ(ZU_OK, ZunoCreator<ZunoObjNoLock<TShareMemHandler>>::CreateInstance(nullptr, IID_TIModule,
                                                                                 reinterpret_cast<void**>(&module)));
  auto* publisher = static_cast<TShareMemHandler*>(module);
  module->Activate(service);
  // The publisher joins the fixture's listener on message 19; its shared memory is checked below
  // against what the item reports.
  messages->RegisterHandler(MSG_SRES_CHANGE, publisher);

  // The display client's start-up.
  uint32_t bbdParameter = 227;
  TIPQDynam* bbd = Item<TIPQDynam>("bbd");
  TIPQDynam* vlpf = Item<TIPQDynam>("vlpf");
  TIPQDynam* dci = Item<TIPQDynam>("dci");
  TIPQDynam* backlight = Item<TIPQDynam>("backlight");
  TIPQDynam* movie = Item<TIPQDynam>("moviedetect");
  TIPQDynam* sres = Item<TIPQDynam>("sres");
  ASSERT_TRUE(bbd && vlpf && dci && backlight && movie && sres);
  EXPECT_EQ(ZU_OK, bbd->Init(&bbdParameter));
  EXPECT_EQ(ZU_OK, vlpf->Init(nullptr));
  EXPECT_EQ(ZU_OK, dci->Init(nullptr));
  EXPECT_EQ(ZU_OK, backlight->Init(nullptr));
  EXPECT_EQ(ZU_OK, movie->Init(nullptr));
  EXPECT_EQ(ZU_OK, movie->Enable());
  EXPECT_EQ(ZU_OK, movie->SetLevel(0));
  EXPECT_EQ(ZU_OK, dci->SetLevel(5));
  EXPECT_EQ(ZU_OK, sres->Write(0, 3));
  // Reports from the start-up are dropped, so a value found later was sent during the signal
  // change or the ticks.
  listener.values.clear();

  // A histogram with a new measurement, as the chip gives it for an HD picture.
  const uint16_t bins[16] = {100, 200, 400, 800, 1600, 3000, 4000, 3000, 2000, 1000, 800, 400, 200, 100, 50, 20};
  // Each bin takes two registers, low byte first: bin 6 is 4000 = 0x0FA0, so register 52 gets 0xA0
  // and register 53 gets 0x0F.
  for (uint8_t i = 0; i < 16; i++) {
    vp->Set(19, uint8_t(40 + 2 * i), uint8_t(bins[i]));
    vp->Set(19, uint8_t(41 + 2 * i), uint8_t(bins[i] >> 8));
  }
  // The high bits of a size sit in the upper half of their register: 1280 = 0x500 gives 0x50 and
  // 0x00, 720 = 0x2D0 gives 0x20 and 0xD0.
  vp->Set(14, 43, (1280 >> 8) << 4);
  vp->Set(14, 44, 1280 & 0xFF);
  vp->Set(14, 26, (720 >> 8) << 4);
  vp->Set(14, 41, 720 & 0xFF);
  vp->Set(14, 49, 120);
  // The field counter moves from its old value, which makes the motion control read a new capture.
  vp->Set(23, 144, 1);
  vp->ClearLog();

  BeforeSignalChange(OUTPUT_MP, hd);
  AfterSignalChange(OUTPUT_MP, hd);
  Pump(1000);

  bool curve = false;
  // The curve is 16 points of 10 bits, 160 bits packed into the 20 registers 16 to 35. One write
  // to them after the log was cleared is enough.
  for (const auto& a : vp->Writes(19)) curve |= a.reg >= 16 && a.reg <= 35;
  EXPECT_TRUE(curve) << "no curve register written";
  EXPECT_EQ(1, gUserSRESOption.enable);
  // Level 3 from the start-up's Write survives the signal change.
  EXPECT_EQ(3u, uint32_t(4 - gUserSRESOption.levelIndex));
  EXPECT_NE(nullptr, static_cast<TSRES*>(sres)->EventHandler()->SettingsData());
  EXPECT_EQ(1, gUserBBDOption.enable);
  EXPECT_EQ(1280, gUserBBDOption.refWidth);
  ASSERT_NE(nullptr, kdPQMVParams());
  EXPECT_EQ(0x41u, kdPQMVParams()[1]);
  ASSERT_FALSE(listener.values.empty());
  EXPECT_EQ(0x20014u, publisher->GetShareMemData()[0].dwSignal);
  uint32_t raw = 0;
  sres->Get(1032, &raw);
  // The shared memory keeps only the low 16 bits of the reported value.
  EXPECT_EQ(uint16_t(raw), publisher->GetShareMemData()[0].wRawData);

  // Taken off the message before the test gives up its reference, since the message manager stays
  // in use during the fixture's teardown.
  messages->UnregisterHandler(MSG_SRES_CHANGE, publisher);
  module->Release();
}

}  // namespace
}  // namespace qualitytest
