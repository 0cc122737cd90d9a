// The MPEG video path on the libSystem and Window stand-ins: the real message manager, timer
// service (on a manual clock, ticked by the test), window component and window manager; an
// attribute-database handler that keeps every filter it was asked to write; a source manager, an
// image controller that counts its re-layouts; the simulated video processor with the output
// encoder's registers watched.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "display/image.h"
#include "display_fakes.h"
#include "hyx_test.h"
#include "platform/clock.h"
#include "services_fixture.h"
#include "sim/video_processor.h"
#include "veltra_pro.h"

namespace mpegtest {

// A filter that keeps its items in the order they were added (no replacement by attribute).
class ListFilter : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<ListFilter>, public TIHXDFilter {
 public:
  ZUNO_BEGIN_MAP(ListFilter)
  ZUNO_INTERFACE_ENTRY(TIHXDFilter)
  ZUNO_END_MAP()
  ZuResult AddCondition(uint16_t, uint32_t item) override {
    items.push_back(item);
    return ZU_OK;
  }
  ZuResult RemoveAttr(uint16_t) override { return ZU_E_NOTIMPL; }
  ZuResult Clear() override {
    items.clear();
    return ZU_OK;
  }
  ZuResult GetItem(uint16_t, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult GetCount(uint32_t* count) override {
    *count = uint32_t(items.size());
    return ZU_OK;
  }
  ZuResult GetAt(uint32_t, uint16_t*, uint32_t*) override { return ZU_E_NOTIMPL; }
  ZuResult Reserved11() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved12() override { return ZU_E_NOTIMPL; }
  ZuResult Add(uint32_t item) override {
    items.push_back(item);
    return ZU_OK;
  }
  std::vector<uint32_t> items;
};

// The attribute-database handler: every WriteModules keeps the filter's items as they were then.
class RecordingHXD : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<RecordingHXD>, public TIHXDHandler {
 public:
  ZUNO_BEGIN_MAP(RecordingHXD)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_END_MAP()
  static RecordingHXD* Make();

  uint8_t SetDefaultAttr(uint16_t, uint32_t) override { return 0; }
  uint8_t GetDefaultAttr(uint16_t, uint32_t*) override { return 0; }
  uint8_t WriteModule(uint32_t, uint32_t) override { return 0; }
  uint8_t WriteModuleFilter(uint32_t, TIHXDFilter*) override { return 0; }
  uint8_t WriteModules(TIHXDFilter* filter) override;
  uint32_t GetModuleStateCount(uint32_t) override { return 0; }
  const void* GetModuleData(uint32_t, uint32_t, uint32_t* length) override {
    if (length) *length = 0;
    return nullptr;
  }
  uint8_t GetModuleInstance(uint32_t, uint32_t, void**) override { return 0; }
  uint32_t GetStateAttrVal(uint32_t, uint32_t, uint32_t) override { return 0; }
  TIHXDFilter* CreateFilter() override;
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
  // A capture format for the pair (channel, 0x2000D) only: 0x000A0001.
  uint8_t GetCaptureFormat(uint32_t channel, uint32_t signal, uint32_t* format) override;
  const char* GetHXDDescription() override { return ""; }
  TIHXDModule* GetModuleByName(const char*) override { return nullptr; }

  std::vector<std::vector<uint32_t>> writes;
};

// An image controller that counts ChangeImageStyle.
class CountingImage : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<CountingImage>, public TIImageController {
 public:
  ZUNO_BEGIN_MAP(CountingImage)
  ZUNO_INTERFACE_ENTRY(TIImageController)
  ZUNO_END_MAP()
  static CountingImage* Make();
  uint32_t GetImageBufAddr(uint32_t) override { return 0; }
  uint8_t EnterImageMode(uint32_t, uint16_t, uint16_t, uint16_t, TCustomWindow*) override { return 0; }
  uint8_t ExitImageMode(uint32_t) override { return 0; }
  uint8_t ShowImage(uint32_t, uint32_t, uint8_t, uint8_t, uint8_t, uint8_t) override { return 0; }
  uint32_t PicViewEffectStart(_tagEffect, uint16_t*) override { return 0; }
  uint32_t PicViewEffectOut(_tagEffect, uint16_t*) override { return 0; }
  uint32_t PicViewEffectIn(_tagEffect, uint16_t*) override { return 0; }
  uint32_t PicViewEffectEnd(_tagEffect, uint16_t*) override { return 0; }
  uint8_t GetImageQStatus() override { return 0; }
  void SetImageQStatus(uint8_t) override {}
  uint8_t ChangeImageStyle() override {
    changes++;
    return 1;
  }
  int changes = 0;
};

// Journals the device's messages: "5 OUT", "6 OUT MAPSIGNAL RATECODE", "7 OUT", "9 OUT SOURCE
// FLAG", "10 OUT", "16 OUT" (hexadecimal).
class Journal : public systest::PlainHandler {
 public:
  ZuResult ProcessEvent(TTMessage* message) override;
  std::vector<std::string> lines;
};

// A format as the second CPU publishes it.
tagMpegFormat Format(uint32_t width, uint32_t height, bool progressive, uint32_t rateCode, int32_t aspect = 3);

class Mpeg : public systest::Services {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls into the device as its callers do: under the display lock.
  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  // The device, activated with the module service (unless `activate` is false).
  TVeltraPro* MakeDevice(bool activate = true);
  // Programs a format as the display client does.
  void Program(const tagMpegFormat& format);
  std::vector<std::string> TakeMessages();
  std::vector<std::vector<uint32_t>> TakeWrites();
  std::vector<TWindowRequestRecord> TakeRequests();
  // The output encoder's register writes since the last call.
  std::vector<sim::VideoProcessorModel::Access> TakeRegisters();
  // Delivers the timer ticks due after `ms` more of the manual clock.
  uint32_t Advance(uint64_t ms);

  plat::ManualClock clock;
  std::unique_ptr<sim::VideoProcessorModel> vp;
  RecordingHXD* hxd = nullptr;
  displaytest::FakeSourceManager* sources = nullptr;
  CountingImage* image = nullptr;
  TIWindowTest* windows = nullptr;
  TITimerServiceTest* pump = nullptr;
  Journal journal;
  TVeltraPro* device = nullptr;
};

}  // namespace mpegtest
