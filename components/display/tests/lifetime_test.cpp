// Handlers and the timer service's own thread: ticks keep coming on the platform clock while the
// handlers go, and none reaches a handler that is gone (the check build's address sanitizer sees
// any that would).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "chain_fixture.h"
#include "hyxrt/hyx_os.h"
#include "platform/clock.h"

namespace displaytest {
namespace {

class Lifetime : public Chain {
 protected:
  void SetUp() override {
    clock.reset(new plat::ScopedManualClock);
    realTimers = true;
    Chain::SetUp();
    Activate("sourcechangehandler", {});
    TITimerService* timers = Get<TITimerService>("hyx.timeservice");
    ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&timerTest)));
    timerTest->Release();  // lent like the service
    parvo = Device("parvo");
    static_cast<TIDevice*>(parvo)->AddRef();  // kept past the module service
    // Watches on all three outputs that never end (no signal), the free-run check and the
    // weak-signal detection's restart. The decoder's status is good (and without the sync
    // pulse): the detector's decision never stops the free-run check.
    vp->Set(13, 0x3A, 0x06);
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_MP, 0x10004));
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_PIP, 0x10001));
    ASSERT_EQ(ZU_OK, sm->SetOutputDevice(OUTPUT_CVBSOUT, 0xB0010));
    Sender().SendAfterSignalChange(OUTPUT_MP, parvo);
    ASSERT_EQ(ZU_OK, timers->Start());
    advancer = std::thread([this] {
      while (!stop) {
        (*clock)->AdvanceMs(25);
        std::this_thread::yield();
      }
    });
  }
  void TearDown() override {
    stop = true;
    if (advancer.joinable()) advancer.join();
    Chain::TearDown();
    parvo->Drop();
    clock.reset();
  }
  // Waits until the timers' ticks have read the main picture's signal `more` more times.
  void WaitForTicks(uint32_t more) {
    const uint32_t target = parvo->signalReads + more;
    while (parvo->signalReads < target) std::this_thread::yield();
  }
  uint32_t RunningTimers() {
    hyx_vexo_sem_request();  // ticks run under it: no timer is between stop and start
    const uint32_t n = timerTest->GetTimerCount();
    hyx_vexo_sem_release();
    return n;
  }

  std::unique_ptr<plat::ScopedManualClock> clock;
  TITimerServiceTest* timerTest = nullptr;
  FakeDevice* parvo = nullptr;
  std::atomic<bool> stop{false};
  std::thread advancer;
};

TEST_F(Lifetime, TheModuleServiceGoesWhileTicksComeIn) {
  WaitForTicks(50);
  ReleaseService();  // deactivates and releases every module while the timer thread ticks
  EXPECT_EQ(0, hyx_vexo_sem_held());
}

TEST_F(Lifetime, AContainerThatGoesTakesItsHandlersTimersAlong) {
  WaitForTicks(20);
  const uint32_t before = RunningTimers();
  TIModule* container = nullptr;
  ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_THYXCustom, IID_TIModule, reinterpret_cast<void**>(&container)));
  ASSERT_EQ(ZU_OK, container->Activate(service));
  TIEventHandler* handlers[3] = {};
  const char* names[3] = {"sourcechangehandler", "freerunlockhandler", "weaksignalhandler"};
  for (int i = 0; i < 3; i++)
    ASSERT_EQ(ZU_OK, container->GetSubModule(names[i], IID_TIEventHandler, reinterpret_cast<void**>(&handlers[i])));
  TTMessage afterSource(MSG_AFTER_SOURCE_CHANGE);
  afterSource.SetWord(1, OUTPUT_MP);
  afterSource.SetPointer(2, static_cast<TIDevice*>(parvo));
  TTMessage afterSignal(MSG_AFTER_SIGNAL_CHANGE);
  afterSignal.SetWord(1, OUTPUT_MP);
  afterSignal.SetPointer(2, static_cast<TIDevice*>(parvo));
  TTMessage tuner(MSG_TV_CHANNEL_CHANGED);
  tuner.SetByte(2, 2, 1);
  hyx_vexo_sem_request();
  handlers[0]->ProcessEvent(&afterSource);
  handlers[1]->ProcessEvent(&afterSignal);
  handlers[2]->ProcessEvent(&tuner);
  hyx_vexo_sem_release();
  EXPECT_EQ(before + 3, RunningTimers());
  WaitForTicks(20);
  for (TIEventHandler* h : handlers) h->Release();
  container->Release();  // never deactivated: the handlers' destructors stop their timers
  EXPECT_EQ(before, RunningTimers());
  WaitForTicks(20);  // the thread ticks on for the module service's own handlers
}

}  // namespace
}  // namespace displaytest
