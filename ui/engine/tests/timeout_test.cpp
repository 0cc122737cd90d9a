// Time-outs on the engine tick.
#include <gtest/gtest.h>

#include "osd_fixture.h"

namespace {

using namespace peloxx;
using pelotest::OsdFile;
using pelotest::Text;

// A time-out that logs when it fires and may run an action then.
class Probe : public Timeout {
 public:
  Probe(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~Probe() override { log_->push_back("~" + name_); }
  void OnTimeOut() override {
    log_->push_back(name_);
    if (action) action();
  }
  std::function<void()> action;

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

int Ticks(int count) {
  for (int i = 0; i < count; i++) peloUpdateTick(500);
  return count;
}

TEST(Timeout, FiresOnTheTickWhereItsTimeIsUsedUp) {
  std::vector<std::string> log;
  auto* a = new Probe("1000", &log);
  auto* b = new Probe("1200", &log);
  a->SetTimeout(1000);
  b->SetTimeout(1200);
  a->TimeoutStart();
  b->TimeoutStart();
  peloUpdateTick(500);
  EXPECT_TRUE(log.empty());
  peloUpdateTick(500);  // tick 2: the 1000 ms one fires and, released, is destroyed
  EXPECT_EQ(log, (std::vector<std::string>{"1000", "~1000"}));
  EXPECT_TRUE(b->IsRunning());
  EXPECT_EQ(b->GetRemaining(), 200u);
  peloUpdateTick(500);  // tick 3
  EXPECT_EQ(log, (std::vector<std::string>{"1000", "~1000", "1200", "~1200"}));
  EXPECT_EQ(Timeout::_timeouts.GetFirstElement(), nullptr);
}

TEST(Timeout, StartAndStopTakeAndDropOneReference) {
  std::vector<std::string> log;
  auto* t = new Probe("t", &log);
  t->Hold();
  t->SetTimeout(100);
  t->TimeoutStart();
  t->TimeoutStart();
  EXPECT_EQ(t->Hold(), 3);  // the test's two and the running one
  t->Release();
  t->TimeoutStop();
  t->TimeoutStop();
  EXPECT_FALSE(t->IsRunning());
  EXPECT_EQ(t->Release(), 0);
  EXPECT_EQ(log, std::vector<std::string>{"~t"});
}

TEST(Timeout, DestroyingALaterTimeoutInsideTheWalkIsSafe) {
  std::vector<std::string> log;
  auto* first = new Probe("first", &log);
  auto* second = new Probe("second", &log);
  auto* third = new Probe("third", &log);
  second->Hold();  // the script's reference on the second one
  first->SetTimeout(500);
  second->SetTimeout(500);
  third->SetTimeout(500);
  first->TimeoutStart();
  second->TimeoutStart();
  third->TimeoutStart();
  first->action = [&] {
    second->TimeoutStop();
    second->Release();  // destroyed in the middle of the walk, right after the one being checked
  };
  peloUpdateTick(500);
  EXPECT_EQ(log, (std::vector<std::string>{"first", "~second", "~first", "third", "~third"}));
}

TEST(Timeout, TimeoutThatDestroysItselfWhileFiring) {
  std::vector<std::string> log;
  auto* self = new Probe("self", &log);
  auto* next = new Probe("next", &log);
  self->Hold();
  self->SetTimeout(400);
  next->SetTimeout(400);
  self->TimeoutStart();
  next->TimeoutStart();
  self->action = [&] { self->Release(); };  // its script lets go; the walk's release then destroys it
  peloUpdateTick(500);
  EXPECT_EQ(log, (std::vector<std::string>{"self", "~self", "next", "~next"}));
}

TEST(Timeout, CreatedDuringTheWalkIsCheckedInTheSameWalk) {
  std::vector<std::string> log;
  auto* maker = new Probe("maker", &log);
  maker->SetTimeout(100);
  maker->TimeoutStart();
  maker->action = [&] {
    auto* late = new Probe("late", &log);
    late->SetTimeout(100);
    late->TimeoutStart();
  };
  peloUpdateTick(500);
  EXPECT_EQ(log, (std::vector<std::string>{"maker", "~maker", "late", "~late"}));
}

TEST(Timeout, RestartedWithoutResetNeverFiresAgain) {
  std::vector<std::string> log;
  auto* t = new Probe("t", &log);
  t->Hold();
  t->SetTimeout(500);
  t->TimeoutStart();
  t->action = [&] { t->TimeoutStart(); };
  peloUpdateTick(500);
  EXPECT_EQ(log, std::vector<std::string>{"t"});
  EXPECT_TRUE(t->IsRunning());
  Ticks(10);
  EXPECT_EQ(log.size(), 1u);
  // Period 0 never fires either; SetTimeout on a running one restarts its countdown.
  t->action = nullptr;
  t->SetTimeout(1500);
  Ticks(2);
  EXPECT_EQ(log.size(), 1u);
  Ticks(1);
  EXPECT_EQ(log, (std::vector<std::string>{"t", "t"}));
  t->SetTimeout(0);
  t->TimeoutStart();
  Ticks(3);
  EXPECT_EQ(log.size(), 2u);
  t->TimeoutStop();
  t->Release();
}

TEST_F(OsdTest, OsdTimeoutIssuesItsCommandThroughTheRootObject) {
  OsdFile f;
  f.commands = {{0xF0000012u, Text("return 5")}, {0x80000000u, Text("default")}};
  Create(f);
  PELOObjPtr<ITimeout> t(peloCreateOSDTimeout(osd_));
  t->SetCommand(0xF0000012u);
  t->SetTimeout(1000);
  t->Start();
  Ticks(1);
  EXPECT_TRUE(Script()->executed.empty());
  Ticks(1);
  EXPECT_EQ(Script()->executed, std::vector<std::string>{"return 5"});
  // Without a command it issues 0x80000000; a released running time-out lives until it fires.
  ITimeout* loose = peloCreateOSDTimeout(osd_);
  loose->Hold();
  loose->SetTimeout(500);
  loose->Start();
  loose->Release();
  Ticks(1);
  EXPECT_EQ(Script()->executed.back(), "default");
  EXPECT_EQ(Timeout::_timeouts.GetFirstElement(), static_cast<Timeout*>(static_cast<OSDTimeout*>(t.operator->())));
}

}  // namespace
