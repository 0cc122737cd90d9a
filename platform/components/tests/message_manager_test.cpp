// The message manager: synchronous delivery in registration order under the display lock,
// nested posts, registering and unregistering during a delivery, and posts from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "hyxrt/hyx_os.h"
#include "platform/clock.h"
#include "services_fixture.h"
#include "tvtest/tvtest.h"

namespace systest {
namespace {

class Handler : public PlainHandler {
 public:
  explicit Handler(std::function<void(TTMessage*)> on) : m_on(std::move(on)) {}
  ZuResult ProcessEvent(TTMessage* message) override {
    m_on(message);
    return ZU_OK;
  }

 private:
  std::function<void(TTMessage*)> m_on;
};

class Messages : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    manager = Get<TIMessageManager>("hyx.messagemanager");
    ASSERT_NE(nullptr, manager);
  }
  ZuResult Post(uint32_t type, uintptr_t word1 = 0) {
    TTMessage m(type);
    m.SetWord(1, word1);
    return manager->PostMessage(&m);
  }
  TIMessageManager* manager = nullptr;
  std::vector<std::string> seen;
};

TEST_F(Messages, DeliveryIsInRegistrationOrderAndANestedPostRunsBeforeTheOuterReturns) {
  Handler first([&](TTMessage* m) {
    seen.push_back("first " + std::to_string(m->GetMessageType()) + (hyx_vexo_sem_held() ? " locked" : " unlocked"));
    if (m->GetMessageType() == MSG_BEFORE_SIGNAL_CHANGE) Post(MSG_IN_SIGNAL_CHANGING);
    seen.push_back("first done");
  });
  Handler second([&](TTMessage* m) { seen.push_back("second " + std::to_string(m->GetMessageType())); });
  Handler inner([&](TTMessage* m) { seen.push_back("inner " + std::to_string(m->GetMessageType())); });
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_BEFORE_SIGNAL_CHANGE, &first));
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_BEFORE_SIGNAL_CHANGE, &second));
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_IN_SIGNAL_CHANGING, &inner));
  EXPECT_EQ(ZU_OK, Post(MSG_BEFORE_SIGNAL_CHANGE));
  const std::vector<std::string> expected = {"first 5 locked", "inner 6", "first done", "second 5"};
  EXPECT_EQ(expected, seen);
  EXPECT_EQ(0, hyx_vexo_sem_held());

  seen.clear();
  EXPECT_EQ(ZU_OK, Post(MSG_AFTER_SIGNAL_CHANGE));  // nobody registered for it
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(ZU_E_POINTER, manager->PostMessage(nullptr));
}

TEST_F(Messages, UnregisteringAndRegisteringDuringADelivery) {
  Handler* later = nullptr;
  Handler* self = nullptr;
  Handler added([&](TTMessage*) { seen.push_back("added"); });
  Handler first([&](TTMessage*) {
    seen.push_back("first");
    // The handler after this one goes (and is deleted) in the middle of the delivery; this one
    // goes too; a new one comes.
    EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_FREE_RUN, later));
    delete later;
    later = nullptr;
    EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_FREE_RUN, self));
    EXPECT_EQ(ZU_OK, manager->RegisterHandler(MSG_FREE_RUN, &added));
  });
  self = &first;
  later = new Handler([&](TTMessage*) { seen.push_back("later"); });
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_FREE_RUN, &first));
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_FREE_RUN, later));
  Post(MSG_FREE_RUN);
  EXPECT_EQ(std::vector<std::string>{"first"}, seen);  // neither the removed nor the new one
  Post(MSG_FREE_RUN);
  EXPECT_EQ((std::vector<std::string>{"first", "added"}), seen);
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_FREE_RUN, &added));
}

TEST_F(Messages, ARegistrationIsKeptOnceAndAnUnknownOneCannotBeRemoved) {
  Handler h([&](TTMessage* m) { seen.push_back(std::to_string(m->Word(1))); });
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_SRES_CHANGE, &h));
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_SRES_CHANGE, &h));
  Post(MSG_SRES_CHANGE, 7);
  EXPECT_EQ(std::vector<std::string>{"7"}, seen);
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_SRES_CHANGE, &h));
  EXPECT_EQ(ZU_E_FAIL, manager->UnregisterHandler(MSG_SRES_CHANGE, &h));
  EXPECT_EQ(ZU_E_FAIL, manager->UnregisterHandler(MSG_TIMER, &h));
  EXPECT_EQ(ZU_E_POINTER, manager->RegisterHandler(MSG_TIMER, nullptr));
  Post(MSG_SRES_CHANGE, 8);
  EXPECT_EQ(std::vector<std::string>{"7"}, seen);
}

TEST_F(Messages, PostsFromSeveralThreadsAreDeliveredOneAtATime) {
  int inside = 0, overlaps = 0, delivered = 0;  // guarded by the display lock the delivery holds
  Handler h([&](TTMessage*) {
    if (inside++) overlaps++;
    delivered++;
    inside--;
  });
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_VIDEO_UPDATE_TO_AUDIO, &h));
  auto poster = [&] {
    for (int i = 0; i < 500; i++) Post(MSG_VIDEO_UPDATE_TO_AUDIO);
  };
  std::thread a(poster), b(poster), c(poster);
  a.join();
  b.join();
  c.join();
  EXPECT_EQ(1500, delivered);
  EXPECT_EQ(0, overlaps);
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_VIDEO_UPDATE_TO_AUDIO, &h));
}

// Vertical-sync callbacks: the manager's thread calls them once a frame of the platform clock (no
// display driver in this program). Each callback appends its name to `frames`.
class Vsync : public Messages {
 protected:
  struct Callback {
    Vsync* test;
    std::string name;
    std::function<void()> extra;
  };
  static void Call(void* data) {
    auto* c = static_cast<Callback*>(data);
    {
      std::lock_guard<std::mutex> lock(c->test->mutex);
      c->test->frames.push_back(c->name + (hyx_vexo_sem_held() ? "" : " unlocked"));
    }
    if (c->extra) c->extra();
  }
  size_t Count(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex);
    size_t n = 0;
    for (const std::string& f : frames) n += f == name;
    return n;
  }
  // Moves the clock a frame at a time until `done`.
  bool RunFramesUntil(std::function<bool()> done) {
    return tvtest::WaitFor([&] {
      if (done()) return true;
      clock->AdvanceMs(17);
      return done();
    });
  }
  plat::ScopedManualClock clock;
  std::mutex mutex;
  std::vector<std::string> frames;
};

TEST_F(Vsync, EveryInstalledPairIsCalledOnceAFrameUnderTheLockUntilRemoved) {
  Callback a{this, "a", nullptr}, b{this, "b", nullptr};
  ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &a));
  ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &b));
  ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &a));  // kept once
  EXPECT_EQ(ZU_E_POINTER, manager->InstallVsyncCallback(0, nullptr, &a));
  clock->AdvanceMs(100);
  EXPECT_TRUE(frames.empty());  // nothing before Start

  ASSERT_EQ(ZU_OK, manager->Start());
  ASSERT_EQ(ZU_OK, manager->Start());  // once
  ASSERT_TRUE(RunFramesUntil([&] { return Count("b") >= 3; }));
  {
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_GE(frames.size(), 6u);
    for (size_t i = 0; i + 1 < frames.size(); i += 2) {  // a before b in every frame, both locked
      EXPECT_EQ("a", frames[i]) << i;
      EXPECT_EQ("b", frames[i + 1]) << i;
    }
  }
  EXPECT_EQ(ZU_OK, manager->UninstallVsyncCallback(0, &Call, &a));
  EXPECT_EQ(ZU_E_FAIL, manager->UninstallVsyncCallback(0, &Call, &a));
  const size_t aCalls = Count("a"), bCalls = Count("b");
  ASSERT_TRUE(RunFramesUntil([&] { return Count("b") >= bCalls + 3; }));
  EXPECT_EQ(aCalls, Count("a"));
  EXPECT_EQ(ZU_OK, manager->UninstallVsyncCallback(0, &Call, &b));
}

TEST_F(Vsync, ACallbackThatRemovesItselfIsNotCalledAgainAndTheThreadStopsWithTheManager) {
  Callback keep{this, "keep", nullptr};
  Callback once{this, "once", nullptr};
  once.extra = [&] { EXPECT_EQ(ZU_OK, manager->UninstallVsyncCallback(0, &Call, &once)); };
  ASSERT_EQ(ZU_OK, manager->Start());
  ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &once));
  ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &keep));
  ASSERT_TRUE(RunFramesUntil([&] { return Count("keep") >= 3; }));
  EXPECT_EQ(1u, Count("once"));
  // The service goes with a callback still installed and the thread waiting for the next frame:
  // releasing it joins the thread without another frame.
  const size_t keepCalls = Count("keep");
  ReleaseService();
  EXPECT_EQ(keepCalls, Count("keep"));
}

// The manager's release joins its vertical-sync thread; a manager of a new module service starts
// its own, which calls the callbacks again.
TEST_F(Vsync, TheReleaseJoinsTheVsyncThreadAndANewManagerStartsAnother) {
  Callback frame{this, "frame", nullptr};
  const int before = tvtest::Threads();
  for (size_t round = 1; round <= 2; round++) {
    if (round == 2) {
      ASSERT_EQ(ZU_OK, zuCreateInstance(CLSID_TModuleService, IID_TIModuleService, reinterpret_cast<void**>(&service)));
      manager = Get<TIMessageManager>("hyx.messagemanager");
      ASSERT_NE(nullptr, manager);
    }
    ASSERT_EQ(ZU_OK, manager->Start());
    EXPECT_EQ(before + 1, tvtest::Threads()) << round;
    ASSERT_EQ(ZU_OK, manager->InstallVsyncCallback(0, &Call, &frame));
    const size_t calls = Count("frame");
    ASSERT_TRUE(RunFramesUntil([&] { return Count("frame") > calls; })) << round;
    ReleaseService();
    EXPECT_EQ(before, tvtest::Threads()) << round;
  }
}

// The picture-quality check (type 0) comes from a timer of the timer service while a handler is
// registered for it; the test pumps the ticks by hand on the manual clock.
class Checks : public Services {
 protected:
  void SetUp() override {
    Services::SetUp();
    TITimerService* timers = Get<TITimerService>("hyx.timeservice");
    ASSERT_NE(nullptr, timers);
    ASSERT_EQ(ZU_OK, timers->QueryInterface(IID_TITimerServiceTest, reinterpret_cast<void**>(&pump)));
    pump->Release();
  }
  void TearDown() override {
    ReleaseService();
    Services::TearDown();
  }
  TIMessageManager* Manager() { return Get<TIMessageManager>("hyx.messagemanager"); }
  // The checks delivered after moving the clock on by `ms` and pumping the due ticks.
  int After(uint64_t ms) {
    const int before = checks;
    clock->AdvanceMs(ms);
    pump->RunDueTimers();
    return checks - before;
  }
  plat::ScopedManualClock clock;
  TITimerServiceTest* pump = nullptr;
  int checks = 0;
};

TEST_F(Checks, EveryTwentyMillisecondsWhileAHandlerIsRegisteredWithTheLockHeld) {
  TIMessageManager* manager = Manager();
  int unlocked = 0, wrongType = 0;
  Handler check([&](TTMessage* m) {
    checks++;
    unlocked += !hyx_vexo_sem_held();
    wrongType += m->GetMessageType() != MSG_PQ_CHECK;
  });
  Handler other([&](TTMessage*) { checks += 100; });
  EXPECT_EQ(0, After(100));
  EXPECT_EQ(0u, pump->GetTimerCount());
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_PQ_CHECK, &check));
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_TIMER, &other));  // not a check: hears no check
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_EQ(0, After(19));
  EXPECT_EQ(1, After(1));
  EXPECT_EQ(1, After(20));
  EXPECT_EQ(0, After(10));
  // A second handler shares the timer.
  Handler second([&](TTMessage*) { checks++; });
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_PQ_CHECK, &second));
  EXPECT_EQ(1u, pump->GetTimerCount());
  EXPECT_EQ(2, After(10));
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_PQ_CHECK, &check));
  EXPECT_EQ(1, After(20));
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_PQ_CHECK, &second));
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(0, After(200));
  EXPECT_EQ(0, unlocked);
  EXPECT_EQ(0, wrongType);
  EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_TIMER, &other));
}

TEST_F(Checks, TheIntervalSettingAndAHandlerThatLeavesInsideACheck) {
  ASSERT_EQ(ZU_OK, service->SetDwordValue("PQCheckIntervalMs", 50));
  TIMessageManager* manager = Manager();
  Handler* self = nullptr;
  Handler leaving([&](TTMessage*) {
    checks++;
    if (checks == 2) {
      EXPECT_EQ(ZU_OK, manager->UnregisterHandler(MSG_PQ_CHECK, self));
    }
  });
  self = &leaving;
  ASSERT_EQ(ZU_OK, manager->RegisterHandler(MSG_PQ_CHECK, &leaving));
  EXPECT_EQ(0, After(49));
  EXPECT_EQ(1, After(1));
  EXPECT_EQ(1, After(50));
  EXPECT_EQ(0u, pump->GetTimerCount());
  EXPECT_EQ(0, After(500));
}

// Deactivated by the module service's end with a handler still registered: the timer goes with
// the manager's deactivation, before the timer service is released.
TEST_F(Checks, TheTimerStopsWhenTheServiceEnds) {
  Handler check([&](TTMessage*) { checks++; });
  ASSERT_EQ(ZU_OK, Manager()->RegisterHandler(MSG_PQ_CHECK, &check));
  EXPECT_EQ(1, After(20));
  ReleaseService();
  clock->AdvanceMs(100);
  EXPECT_EQ(1, checks);
}

}  // namespace
}  // namespace systest
