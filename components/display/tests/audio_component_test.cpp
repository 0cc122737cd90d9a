// The audio component object: activation and its undoing, the tick and the channel timers, the
// module-write events, and the component under several threads at once.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "audio_component_fixture.h"

namespace audiotest {
namespace {

using VP = sim::VideoProcessorModel;
using Lines = std::vector<std::string>;

// Reads of a register since the log was cleared (reads are logged while LogReads is on).
bool Read(const sim::VideoProcessorModel& vp, uint8_t page, uint32_t reg) {
  for (const VP::Access& a : vp.Log())
    if (a.kind == VP::Kind::kRead && a.page == page && a.reg == reg) return true;
  return false;
}

TEST_F(AudioComponent, ActivationBuildsTheDriverThenListensTicksAndSubscribes) {
  MakeComponent(false);
  const char* const names[] = {"hyx.hxdhandler", "hyx.messagemanager", "hyx.timeservice"};
  uint32_t lookups[3];
  for (int i = 0; i < 3; i++) lookups[i] = placer->GetLookupCount(names[i]);
  Output([&] { EXPECT_EQ(ZU_OK, Locked([&] { return component->Activate(service); })); });
  for (int i = 0; i < 3; i++) EXPECT_EQ(lookups[i] + 1, placer->GetLookupCount(names[i])) << names[i];
  EXPECT_EQ(static_cast<TIHXDHandler*>(tables), s_AudioService.hxdHandler);
  EXPECT_EQ(static_cast<TIMessageManager*>(messages), s_AudioService.messageManager);
  EXPECT_NE(nullptr, s_AudioService.timerService);
  for (int ch = 0; ch < 3; ch++) EXPECT_EQ(1, s_AudioLipsInfoArray[ch].bMemAllocRead) << ch;
  EXPECT_EQ(0, s_AudioLipsInfoArray[3].bMemAllocRead);

  // The allocation is announced before the driver's creation talks to the audio driver.
  const std::vector<Command> commands = driver->Commands();
  ASSERT_FALSE(commands.empty());
  EXPECT_EQ((Command{13, 0}), commands[0]);

  // The creation's table writes in order, then the listener for 8 and 10.
  const Lines expected = {
      "table 0x100 0",    // base
      "table 0x101 0",    // I2S in
      "table 0x102 0",    // I2S out to the speaker channel
      "table 0xFFFF 255", "table 0xFFFF 255",  // the two further slots, not configured
      "table 0x102 0",    "table 0x103 0",     // I2S out again, SPDIF out
      "table 0x130 2",    "table 0x131 0",     // DAC0 takes channel 2, DAC1 channel 0
      // Channels 0 to 3 on the digital broadcast input; channel 0 also sets the clock.
      "table 0x110 8",    "table 0x140 0",    "table 0x111 8", "table 0x112 8", "table 0xFFFF 8",
      "register 8",       "register 10",
  };
  EXPECT_EQ(expected, TakeJournal());
  EXPECT_NE(0u, component->TimerId());
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_EQ(1, tables->Subscribers());
  for (int ch = 0; ch < 4; ch++) EXPECT_EQ(AUD_INPUT_DIG, s_AudioStructArray[ch].ucInput) << ch;

  // The subscription holds no reference: ours is the only one.
  TIAudioUlbi* face = component;
  EXPECT_EQ(2u, face->AddRef());
  EXPECT_EQ(1u, face->Release());
}

TEST_F(AudioComponent, ActivationWithoutAModuleFailsAndKeepsNothing) {
  for (const char* missing : {"hyx.hxdhandler", "hyx.messagemanager", "hyx.timeservice"}) {
    SCOPED_TRACE(missing);
    placer->BlockModule(missing, 1);
    MakeComponent(false);
    EXPECT_EQ(ZU_E_FAIL, Locked([&] { return component->Activate(service); }));
    EXPECT_EQ(nullptr, s_AudioService.hxdHandler);
    EXPECT_TRUE(driver->Commands().empty());
    EXPECT_TRUE(TakeJournal().empty());
    EXPECT_EQ(0u, pump->GetTimerCount());
    EXPECT_EQ(0, tables->Subscribers());
    EXPECT_EQ(ZU_OK, Locked([&] { return component->DeActivate(); }));
    EXPECT_TRUE(driver->Commands().empty());
    static_cast<TIAudioUlbi*>(component)->Release();
    component = nullptr;
    placer->BlockModule(missing, 0);
  }
}

TEST_F(AudioComponent, DeactivationUndoesActivationAndMayRunAgain) {
  MakeComponent();
  TakeJournal();
  EXPECT_EQ(ZU_OK, Locked([&] { return component->DeActivate(); }));
  EXPECT_EQ((Lines{"unregister 8", "unregister 10"}), TakeJournal());
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(0, tables->Subscribers());

  // A second run (and the destructor's third) releases nothing again.
  EXPECT_EQ(ZU_OK, Locked([&] { return component->DeActivate(); }));
  EXPECT_TRUE(TakeJournal().empty());
  TIAudioUlbi* face = component;
  component = nullptr;
  EXPECT_EQ(0u, face->Release());
  EXPECT_EQ(0, tables->Subscribers());
}

TEST_F(AudioComponent, ReleaseWithoutDeactivationCancelsTheSubscription) {
  MakeComponent();
  TIAudioUlbi* face = component;
  component = nullptr;
  Locked([&] { return face->Release(); });
  EXPECT_EQ(0, tables->Subscribers());  // a later module write reaches nobody
  tables->WriteWithNotices(kLipAllocTable);
  EXPECT_EQ(0u, pump->GetTimerCount());
}

TEST_F(AudioComponent, AttributeCallsAnswerSuccessAndGetAttrWritesNothing) {
  MakeComponent();
  uint32_t value = 0xA5A5A5A5;
  EXPECT_EQ(ZU_OK, Locked([&] { return component->GetAttr(83, &value); }));
  EXPECT_EQ(0xA5A5A5A5u, value);
  EXPECT_EQ(ZU_OK, Locked([&] { return component->SetAttr(200, 1); }));
  EXPECT_EQ(ZU_OK, component->ProjGetAttr(1, &value));
  EXPECT_EQ(0xA5A5A5A5u, value);
  void* sub = nullptr;
  EXPECT_EQ(ZU_E_FAIL, component->GetSubModule("x", 0, &sub));
  // The object answers its four faces, and the first one for the TIUnknown id.
  for (uint32_t iid : {IID_TIAudioUlbi, IID_TIAudioProject, IID_TIModule, IID_TIHXDManagerEvent}) {
    void* p = nullptr;
    EXPECT_EQ(ZU_OK, static_cast<TIAudioUlbi*>(component)->QueryInterface(iid, &p)) << std::hex << iid;
    static_cast<TIUnknown*>(p)->Release();
  }
  void* unknown = nullptr;
  static_cast<TIModule*>(component)->QueryInterface(IID_TIUnknown, &unknown);
  EXPECT_EQ(static_cast<void*>(static_cast<TIAudioUlbi*>(component)), unknown);
  static_cast<TIUnknown*>(unknown)->Release();
}

TEST_F(AudioComponent, TickCountsFirstAndRefusesOtherMessages) {
  MakeComponent();
  const uint32_t before = s_AudioCommon.dwTimerCounter;
  TTMessage wrong(MSG_BLUE_SCREEN);
  std::string out = Output([&] { EXPECT_EQ(ZU_E_FAIL, component->TimeHandler()->ProcessEvent(&wrong)); });
  EXPECT_NE(std::string::npos, out.find("GetMessageType error")) << out;
  EXPECT_EQ(before + 1, s_AudioCommon.dwTimerCounter);
  Tick();
  EXPECT_EQ(before + 2, s_AudioCommon.dwTimerCounter);
  void* p = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(ZU_E_NOINTERFACE, component->TimeHandler()->QueryInterface(IID_TIEventHandler, &p));
  EXPECT_EQ(reinterpret_cast<void*>(0x1), p);
}

std::vector<int> g_fired;
void RecordFired(uint8_t* ch) { g_fired.push_back(*ch); }

TEST_F(AudioComponent, ChannelTimerFiresOnTheSecondTickAndRefusesASecondArming) {
  MakeComponent();
  g_fired.clear();
  const AudioTimer timer = {0, 1, RecordFired};
  kdAudAddTimer(1, &timer);
  const AudioTimer other = {0, 5, RecordFired};
  const std::string out = Output([&] { kdAudAddTimer(1, &other); });
  EXPECT_NE(std::string::npos, out.find("AUD TIMER FUNCTION has already been registered")) << out;
  EXPECT_EQ(1u, s_AudioStructArray[1].timer.targetTime);

  Tick();
  EXPECT_TRUE(g_fired.empty());
  Tick();
  EXPECT_EQ(std::vector<int>{1}, g_fired);
  EXPECT_EQ(nullptr, s_AudioStructArray[1].timer.func);
  EXPECT_EQ(0u, s_AudioStructArray[1].timer.targetTime);
  Tick(3);
  EXPECT_EQ(std::vector<int>{1}, g_fired);

  // Channels the loops do not visit, null records and null functions arm nothing.
  const AudioTimer empty = {0, 1, nullptr};
  kdAudAddTimer(3, &timer);
  kdAudAddTimer(0, nullptr);
  kdAudAddTimer(0, &empty);
  EXPECT_EQ(nullptr, s_AudioStructArray[3].timer.func);
  EXPECT_EQ(0u, s_AudioStructArray[0].timer.targetTime);
}

TEST_F(AudioComponent, TickChecksFormatAndConverterOnlyWhereTheInputAsks) {
  MakeComponent();
  struct Case {
    uint8_t ch;
    uint8_t input;
    bool hdmiCheck;
    bool srcCheck;
  };
  const Case cases[] = {
      {0, AUD_INPUT_DIG, false, true}, {0, AUD_INPUT_HDMI, true, true}, {0, AUD_INPUT_NONE, false, false},
      {0, 12, false, false},           {1, AUD_INPUT_HDMI, true, false}, {2, AUD_INPUT_DIG, false, true},
  };
  vp->LogReads(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << int(c.ch) << " input " << int(c.input));
    for (AudioStruct& a : s_AudioStructArray) a.ucInput = AUD_INPUT_NONE;
    s_AudioStructArray[c.ch].ucInput = c.input;
    vp->ClearLog();
    Tick();
    EXPECT_EQ(c.hdmiCheck, Read(*vp, 52, 22));  // page 43's direct register 22
    EXPECT_EQ(c.srcCheck, Read(*vp, 46, 162));
  }
  // A channel in its start sequence is skipped.
  for (AudioStruct& a : s_AudioStructArray) a.ucInput = AUD_INPUT_NONE;
  s_AudioStructArray[0].ucInput = AUD_INPUT_HDMI;
  s_AudioStructArray[0].bSwitchingSource = 1;
  vp->ClearLog();
  Tick();
  EXPECT_FALSE(Read(*vp, 52, 22));
  EXPECT_FALSE(Read(*vp, 46, 162));
}

TEST_F(AudioComponent, ModuleWritesOfTheAllocationTableStopAndRestartLipSync) {
  MakeComponent();
  driver->ClearCommands();
  tables->WriteWithNotices(0x999);
  EXPECT_TRUE(driver->Commands().empty());

  tables->WriteWithNotices(kLipAllocTable);
  std::vector<Command> commands = driver->Commands();
  ASSERT_GE(commands.size(), 5u);
  const std::vector<Command> head(commands.begin(), commands.begin() + 5);
  EXPECT_EQ((std::vector<Command>{{11, 0}, {11, 1}, {11, 2}, {12, 0}, {13, 0}}), head);
  for (int ch = 0; ch < 3; ch++) EXPECT_EQ(1, s_AudioLipsInfoArray[ch].bMemAllocRead) << ch;
}

// Waits, without a timeout, for the tick thread to run a channel timer.
struct TickWaiter {
  std::mutex mutex;
  std::condition_variable cond;
  bool fired = false;
};
TickWaiter* g_waiter = nullptr;
void WakeWaiter(uint8_t*) {
  std::lock_guard<std::mutex> lock(g_waiter->mutex);
  g_waiter->fired = true;
  g_waiter->cond.notify_all();
}

TEST_F(AudioComponent, TickThreadRunsUntilTheOrderlyStop) {
  plat::SetClock(nullptr);  // the service's own thread ticks on the host clock
  MakeComponent();
  TickWaiter waiter;
  g_waiter = &waiter;
  const AudioTimer timer = {0, 2, WakeWaiter};
  Locked([&] {
    kdVexoAudMutexRequest();
    kdAudAddTimer(0, &timer);
    kdVexoAudMutexRelease();
    return 0;
  });
  TITimerService* timers = Get<TITimerService>("hyx.timeservice");
  timers->Start();
  {
    std::unique_lock<std::mutex> lock(waiter.mutex);
    waiter.cond.wait(lock, [&] { return waiter.fired; });
  }
  EXPECT_EQ(ZU_OK, Locked([&] { return component->DeActivate(); }));
  const uint32_t counted = __atomic_load_n(&s_AudioCommon.dwTimerCounter, __ATOMIC_SEQ_CST);
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(ZU_OK, pump->StopThread());
  EXPECT_EQ(counted, __atomic_load_n(&s_AudioCommon.dwTimerCounter, __ATOMIC_SEQ_CST));
  g_waiter = nullptr;
  plat::SetClock(&clock);
}

TEST_F(AudioComponent, AttributesTicksAndModuleWritesRunTogether) {
  // Each thread takes the display lock first and the audio mutex inside it, as the callers do;
  // a path taking them the other way round would hang this test.
  plat::SetClock(nullptr);
  MakeComponent();
  Get<TITimerService>("hyx.timeservice")->Start();
  std::atomic<bool> go{false};
  std::thread attributes([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; i++) {
      SetAttr(83, uintptr_t(i % 101));
      SetAttr(78, uintptr_t(i & 1));
      SetAttr(74, uintptr_t(i % 3 == 0 ? AUD_INPUT_HDMI : AUD_INPUT_DIG));
    }
  });
  std::thread writes([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 50; i++) {
      hyx_vexo_sem_request();
      tables->WriteWithNotices(kLipAllocTable);
      hyx_vexo_sem_release();
    }
  });
  std::thread ticks([&] {
    while (!go) std::this_thread::yield();
    for (int i = 0; i < 300; i++) pump->RunDueTimers();
  });
  go = true;
  attributes.join();
  writes.join();
  ticks.join();
  EXPECT_EQ(ZU_OK, Locked([&] { return component->DeActivate(); }));
  EXPECT_EQ(ZU_OK, pump->StopThread());
  EXPECT_EQ(AUD_INPUT_DIG, s_AudioStructArray[0].ucInput);  // the last selection: 299 % 3 != 0
  plat::SetClock(&clock);
}

}  // namespace
}  // namespace audiotest
