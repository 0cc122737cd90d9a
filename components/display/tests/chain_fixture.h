// The signal chain as the module service of the libSystem stand-in makes it from libDisplay: the
// source manager, the custom container and its handlers, the attribute-database handler over a
// small settings database, on the simulated video processor. The neighbours these tests leave out
// stand in as fakes under their module names: the seven input devices, the picture-quality items,
// and (unless a test wants the real one) a timer service whose ticks the test delivers. The chain
// with every real component is components/panelhost/tests/chain_test.cpp.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/custom.h"
#include "display/quality.h"
#include "display_fakes.h"
#include "services_fixture.h"
#include "sim/video_processor.h"

namespace displaytest {

// A timer service whose ticks the test delivers with Tick.
class FakeTimers : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeTimers>, public TITimerService {
 public:
  ZUNO_BEGIN_MAP(FakeTimers)
  ZUNO_INTERFACE_ENTRY(TITimerService)
  ZUNO_END_MAP()

  struct Timer {
    uint32_t id;
    TIEventHandler* handler;
    uint32_t period, flag1, flag2;
  };
  static FakeTimers* Make();

  uint32_t SetTimer(TIEventHandler* handler, uint32_t period, uint32_t flag1, uint32_t flag2) override;
  ZuResult Start() override { return ZU_OK; }
  ZuResult Reserved7() override { return ZU_E_NOTIMPL; }
  ZuResult Reserved8() override { return ZU_E_NOTIMPL; }
  ZuResult KillTimer(uint32_t id) override;

  // The running timers of a handler, in the order they were started.
  std::vector<Timer> Of(TIEventHandler* handler) const;
  // The id of the handler's running timer of that period (0: none, and the test fails when there
  // are several).
  uint32_t IdOf(TIEventHandler* handler, uint32_t period) const;
  // One tick of a running timer, under the display lock, as the service delivers it.
  void Tick(uint32_t id);

  std::vector<Timer> running;
  uint32_t kills = 0;

 private:
  uint32_t m_next = 0x101;
};

// A picture-quality item that journals "NAME write ATTR VALUE", "NAME enable", "NAME disable" and
// answers Get from `values`.
class FakeQuality : public ZunoObjRoot<ZunoMultiTM>, public ZunoCoClass<FakeQuality>, public TIPQDynam {
 public:
  ZUNO_BEGIN_MAP(FakeQuality)
  ZUNO_INTERFACE_ENTRY(TIQuality)
  ZUNO_INTERFACE_ENTRY(TIPQDynam)
  ZUNO_END_MAP()

  static FakeQuality* Make(const std::string& name, std::vector<std::string>* journal);

  ZuResult Write(uint8_t attr, uint32_t value) override;
  ZuResult Read(uint8_t, uint32_t*) override { return ZU_OK; }
  ZuResult Init(uint32_t*) override { return ZU_OK; }
  ZuResult SetLevel(uint32_t) override { return ZU_OK; }
  ZuResult ModeChange(_tagPQSOURCE*) override { return ZU_OK; }
  ZuResult Set(uint32_t, uint32_t*) override { return ZU_OK; }
  ZuResult Get(uint32_t attribute, uint32_t* value) override;
  ZuResult Check() override { return ZU_OK; }
  ZuResult GetVerInfo(int8_t*, uint8_t) override { return ZU_OK; }
  ZuResult Enable() override;
  ZuResult Disable() override;

  std::string name;
  std::vector<std::string>* journal = nullptr;
  std::map<uint32_t, uint32_t> values;
};

// Writes every message it hears into a journal, one line each (numbers in hexadecimal):
//   "3 OUT DEVICE CHANNEL", "4 OUT DEVICE", "5 OUT DEVICE", "7 OUT DEVICE",
//   "8 OUT SOURCE on|off RRGGBB", "9 OUT DEVICE SOURCE FLAG", "16 OUT DEVICE", "17 FLAG",
//   "18 OUT SOURCE FLAG", "19 VALUE", "21 OUT B0 B1 B2 B3"
// where DEVICE is the device's name without "hyx.device." ("-" for none).
class Recorder : public systest::PlainHandler {
 public:
  explicit Recorder(std::vector<std::string>* journal) : m_journal(journal) {}
  ZuResult ProcessEvent(TTMessage* message) override;
  static std::string Describe(const TTMessage& message);

 private:
  std::vector<std::string>* m_journal;
};

class Chain : public systest::Services {
 protected:
  static const char kDatabase[];

  void SetUp() override;
  void TearDown() override;

  // Without the fake timer service: the libSystem one (call before Build).
  bool realTimers = false;
  // Places the fakes and the named values. SetUp calls it; a test that changes a named value
  // before activation calls Rebuild.
  void Build();
  // A new module service with the same fakes and values (the components are made again).
  void Rebuild();

  TISourceManager* SourceManager() { return Get<TISourceManager>("hyx.sourcemanager"); }
  // Makes the source manager (which makes and registers the four handlers) into `sm`, the handler
  // "hyx.custom.<handlerName>" a test looks at into `handler`, and a recorder of `types`.
  void Activate(const char* handlerName, std::initializer_list<uint32_t> types);
  TIEventHandler* Handler(const std::string& name) { return Get<TIEventHandler>(("hyx.custom." + name).c_str()); }
  TIMessageManager* Messages() { return Get<TIMessageManager>("hyx.messagemanager"); }
  TMessageSender Sender() { return TMessageSender(Messages()); }
  // Registers a recorder of these types (after whoever registered before: it hears last).
  void Record(std::initializer_list<uint32_t> types);
  // The journal since the last call, emptied.
  std::vector<std::string> Take();

  FakeDevice* Device(const std::string& shortName) { return devices[shortName]; }

  TISourceManager* sm = nullptr;
  TIEventHandler* handler = nullptr;
  std::unique_ptr<sim::VideoProcessorModel> vp;
  std::map<std::string, FakeDevice*> devices;  // by short name; the service holds them
  std::map<std::string, FakeQuality*> quality;  // "videofreeze", "sres", "mpegnr", "moviedetect"
  FakeTimers* timers = nullptr;                 // null with realTimers
  std::map<std::string, uint32_t> values = {
      {"PIPDisplayWindow", 3}, {"dwFreeRunControlModule", 0x100}, {"dwSystemDefaultFrameRate", 0x3000B}};
  std::vector<std::string> journal;
  std::vector<std::unique_ptr<Recorder>> recorders;
};

}  // namespace displaytest
