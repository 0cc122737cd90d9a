// The picture-quality container and items in-process: the container's class registered with the
// object model, so the module service of the libSystem stand-in makes "hyx.quality" from it, an
// attribute-database handler that records module writes and lends a recording HSCB instance, and
// the simulated video processor, on a platform clock whose sleeps pass at once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "quality_items.h"
#include "services_fixture.h"
#include "sim/video_processor.h"

namespace qualitytest {

// The HSCB instance: records every hue/saturation request ("a b c d").
class RecordingHSCB : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<RecordingHSCB>, public THSCBModule {
 public:
  ZUNO_BEGIN_MAP(RecordingHSCB)
  ZUNO_INTERFACE_ENTRY(THSCBModule)
  ZUNO_END_MAP()
  ZuResult SetHueSaturation(uint8_t a, uint8_t b, uint8_t c, uint8_t d) override;
  std::vector<std::string> calls;
};

// The handler: WriteModule, WriteModuleFilter and GetModuleInstance recorded ("write MODULE VALUE",
// "write-filter MODULE CHANNEL SIGNAL[ level ITEM]", "instance MODULE IID"); the HSCB instance is
// lent for `hscbModule` only.
class RecordingHandler : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<RecordingHandler>, public TIHXDHandler {
 public:
  ZUNO_BEGIN_MAP(RecordingHandler)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_END_MAP()

  static RecordingHandler* Make();  // one reference for the caller
  ~RecordingHandler() override;

  uint8_t WriteModule(uint32_t module, uint32_t state) override;
  uint8_t GetModuleInstance(uint32_t module, uint32_t iid, void** out) override;
  uint8_t SetDefaultAttr(uint16_t, uint32_t) override { return 0; }
  uint8_t GetDefaultAttr(uint16_t, uint32_t*) override { return 0; }
  uint8_t WriteModuleFilter(uint32_t module, TIHXDFilter* filter) override;
  uint8_t WriteModules(TIHXDFilter*) override { return 0; }
  uint32_t GetModuleStateCount(uint32_t) override { return 0; }
  // From the loaded settings database (LoadDatabase); null without one.
  const void* GetModuleData(uint32_t module, uint32_t state, uint32_t* length) override;
  uint32_t GetStateAttrVal(uint32_t, uint32_t, uint32_t) override { return 0; }
  TIHXDFilter* CreateFilter() override { return database ? database->CreateFilter() : nullptr; }
  const char* GetAttrName(uint16_t) override { return nullptr; }
  const char* GetAttrItemName(uint32_t) override { return nullptr; }
  ZuResult GetAttrID(const char*, uint16_t*) override { return ZU_E_FAIL; }
  ZuResult GetAttrItemID(const char*, const char*, uint32_t*) override { return ZU_E_FAIL; }
  TIHXDModule* GetModule(uint32_t module) override { return database ? database->GetModule(module) : nullptr; }
  ZuResult GetMvbValue(uint32_t, uint32_t, uint32_t*) override { return ZU_E_FAIL; }
  ZuResult GetMvbValues(uint32_t, uint32_t, const uint32_t**, uint32_t*) override { return ZU_E_FAIL; }
  TIMvbTable* GetMvbTable(uint32_t) override { return nullptr; }
  uint8_t CheckAttrGroupContains(uint16_t, uint32_t, uint32_t) override { return 0; }
  uint8_t CheckRelationShip(uint16_t, uint32_t, uint16_t, uint32_t) override { return 0; }
  uint8_t IsCheckedAttrItem(uint16_t, uint32_t) override { return 0; }
  uint8_t GetCaptureFormat(uint32_t, uint32_t, uint32_t*) override { return 0; }
  const char* GetHXDDescription() override { return ""; }
  TIHXDModule* GetModuleByName(const char*) override { return nullptr; }

  // Loads a settings database written as text (hosttools/mvbmake's form): modules, their states
  // by filter, state indices, data blocks and instances then come from the libSystem stand-in's
  // database, while module writes stay recorded here.
  bool LoadDatabase(const std::string& text);

  std::vector<std::string> journal;
  uint8_t filterWriteResult = 1;  // WriteModuleFilter's answer
  TIHXDManager* database = nullptr;  // one reference held here
  uint32_t hscbModule = 0x500;
  RecordingHSCB* hscb = nullptr;  // one reference held here
};

class Quality : public systest::Services {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The item of a name through the module service under an interface id (null when refused).
  template <class T>
  T* Item(const char* name, uint32_t iid = *zuTypeInfo<T>::GetIID()) {
    void* p = nullptr;
    if (ZU_FAILED(service->GetModule((std::string("hyx.quality.") + name).c_str(), iid, &p))) return nullptr;
    return static_cast<T*>(p);
  }
  // The container the module service made.
  TIModule* Container() { return Get<TIModule>("hyx.quality"); }
  // A fresh container of the same class, activated with this service (one reference).
  TIModule* NewContainer();
  // The number of rows of the item table that hold an item.
  static int Made();
  // What the event-driven items need to activate: a source manager (with no devices), their
  // module ids and a settings database with the dynamic-contrast data.
  void ProvideItemServices();

  RecordingHandler* handler = nullptr;  // placed as "hyx.hxdhandler"; this reference is the test's
  std::unique_ptr<sim::VideoProcessorModel> vp;
  std::unique_ptr<plat::JumpingClock> clock;  // the items' sleeps and vertical-sync waits pass at once
};

}  // namespace qualitytest
