// The audio component and its channel driver on the libSystem stand-in: the real module service and
// timer service (ticked by the test on a clock whose waits pass at once), a message manager that
// journals registrations, an attribute-database handler that journals register-table writes and
// relays module-write notices, the simulated video processor (the audio pages, the HDMI receiver's
// page 43) and a scripted audio output driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio_component.h"
#include "audio_fixture.h"
#include "auto_clock.h"
#include "display/hxd_handler.h"
#include "hyx_test.h"
#include "services_fixture.h"

namespace audiotest {

// One journal for the whole test: "table ID INDEX", "register TYPE", "unregister TYPE",
// "notify N CH VALUE", in call order.
std::vector<std::string>& Journal();

// The attribute-database handler: register-table writes go to the journal and are answered with
// `result`; module-write notices are relayed to the subscribers.
class TableJournal : public ZunoObjRoot<ZunoMultiTM>,
                     public ZunoCoClass<TableJournal>,
                     public TIHXDHandler,
                     public TIEventImpl<TIHXDManagerEvent, 10> {
 public:
  ZUNO_BEGIN_MAP(TableJournal)
  ZUNO_INTERFACE_ENTRY(TIHXDHandler)
  ZUNO_INTERFACE_ENTRY(TIEvent)
  ZUNO_END_MAP()
  static TableJournal* Make();

  uint8_t SetDefaultAttr(uint16_t, uint32_t) override { return 0; }
  uint8_t GetDefaultAttr(uint16_t, uint32_t*) override { return 0; }
  uint8_t WriteModule(uint32_t module, uint32_t state) override;
  uint8_t WriteModuleFilter(uint32_t, TIHXDFilter*) override { return 0; }
  uint8_t WriteModules(TIHXDFilter*) override { return 0; }
  uint32_t GetModuleStateCount(uint32_t) override { return 0; }
  const void* GetModuleData(uint32_t, uint32_t, uint32_t* length) override {
    if (length) *length = 0;
    return nullptr;
  }
  uint8_t GetModuleInstance(uint32_t, uint32_t, void**) override { return 0; }
  uint32_t GetStateAttrVal(uint32_t, uint32_t, uint32_t) override { return 0; }
  TIHXDFilter* CreateFilter() override { return nullptr; }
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

  // A write of `module` as the database makes it: the notice before, then the one after.
  void WriteWithNotices(uint32_t module);
  // Subscribers in the slots.
  int Subscribers();

  uint8_t result = 1;
};

// The message manager: registrations go to the journal; nothing is delivered.
class HandlerJournal : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<HandlerJournal>, public TIMessageManager {
 public:
  ZUNO_BEGIN_MAP(HandlerJournal)
  ZUNO_INTERFACE_ENTRY(TIMessageManager)
  ZUNO_END_MAP()
  static HandlerJournal* Make();
  ZuResult RegisterHandler(uint32_t type, TIEventHandler* handler) override;
  ZuResult UnregisterHandler(uint32_t type, TIEventHandler* handler) override;
  ZuResult PostMessage(TTMessage*) override { return ZU_OK; }
  ZuResult SetDebug(uint8_t) override { return ZU_OK; }
  ZuResult Start() override { return ZU_OK; }
  ZuResult InstallVsyncCallback(uint32_t, void (*)(void*), void*) override { return ZU_OK; }
  ZuResult UninstallVsyncCallback(uint32_t, void (*)(void*), void*) override { return ZU_OK; }
  std::vector<TIEventHandler*> handlers;  // registered, in order
};

// Table ids the tests' named values give (each its own number).
enum : uint32_t {
  kBaseTable = 0x100,
  kI2SInTable = 0x101,
  kI2SOutTable = 0x102,
  kSPDIFOutTable = 0x103,
  kInputTable0 = 0x110,  // + channel
  kPlusTable0 = 0x120,   // + channel
  kDAC0Table = 0x130,
  kDAC1Table = 0x131,
  kClockTable = 0x140,
  kLipAllocTable = 0x150,
};

// A clock whose waits pass at once (time jumping to the deadline) and tell the test their length.
class HookClock : public displaytest::AutoClock {
 public:
  plat::WaitResult Wait(plat::WaitPoint& point, uint64_t seen, uint64_t deadline_ns) override {
    if (onWait && deadline_ns != kForever) onWait((deadline_ns - MonotonicNs()) / 1000000u);
    return AutoClock::Wait(point, seen, deadline_ns);
  }
  std::function<void(uint64_t ms)> onWait;  // set before the code under test runs
};

class AudioComponent : public systest::Services {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Calls into the component as the display client does: under the display lock.
  template <class F>
  auto Locked(F f) {
    hyx_vexo_sem_request();
    auto r = f();
    hyx_vexo_sem_release();
    return r;
  }
  // The component, made and activated (unless `activate` is false) with the module service.
  TVEXOAudio* MakeComponent(bool activate = true);
  void SetAttr(uint8_t id, uintptr_t value) {
    Locked([&] { return component->SetAttr(id, value); });
  }
  // Ticks of the timer service: advances the clock one period at a time.
  void Tick(int count = 1);
  // Takes the journal's lines (and empties it).
  std::vector<std::string> TakeJournal();
  std::vector<sim::VideoProcessorModel::Access> TakeWrites();
  // Stdout of `f` (the driver's log lines and the debug output).
  std::string Output(const std::function<void()>& f);

  HookClock clock;
  uint32_t savedChipRegs[5] = {};  // the SoC registers the driver writes, put back after the test
  std::unique_ptr<sim::VideoProcessorModel> vp;
  std::unique_ptr<ScriptedAudioDriver> driver;
  TableJournal* tables = nullptr;
  HandlerJournal* messages = nullptr;
  TITimerServiceTest* pump = nullptr;
  TVEXOAudio* component = nullptr;
};

}  // namespace audiotest
