// The message manager: synchronous delivery in registration order under the display lock,
// nested posts, registering and unregistering during a delivery, and posts from several threads.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "hyxrt/hyx_os.h"
#include "services_fixture.h"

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

}  // namespace
}  // namespace systest
