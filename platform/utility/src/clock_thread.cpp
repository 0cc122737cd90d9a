/*
 * Runs an owner's pass function on its own thread and sleeps between passes until the deadline the
 * last one returned. Start hands the thread a heap-allocated Launch, which Main frees when its
 * loop ends. Stop sets the flag before signalling, so the woken loop sees it and leaves.
 */
#include "clock_thread.h"

#include "platform/env.h"

namespace utility {

struct ClockThread::Launch {
  ClockThread* self;
  std::shared_ptr<void> keep;
};

ClockThread::~ClockThread() { Stop(); }

bool ClockThread::Start(const std::string& name, Pass pass, std::shared_ptr<void> keep) {
  std::lock_guard<std::mutex> lock(control_);
  if (started_) return true;
  name_ = name;
  pass_ = std::move(pass);
  stop_ = false;
  // Owned by the new thread once creation succeeds; on failure it is freed here.
  auto* launch = new Launch{this, std::move(keep)};
  if (plat::CreateThread(&thread_, nullptr, &ClockThread::Main, launch) != 0) {
    delete launch;
    return false;
  }
  started_ = true;
  return true;
}

void* ClockThread::Main(void* arg) {
  auto* launch = static_cast<Launch*>(arg);
  ClockThread* self = launch->self;
  plat::NameThread(self->name_.c_str());
  while (!self->stop_) {
    uint64_t seen = self->point_.Sequence();
    uint64_t deadline = self->pass_();
    if (self->stop_) break;
    plat::Clock& clock = plat::GetClock();
    if (deadline != plat::Clock::kForever && deadline <= clock.MonotonicNs()) continue;  // due already
    clock.Wait(self->point_, seen, deadline);
  }
  // Dropping `keep` may destroy the owner and this object: nothing touches `self` afterwards.
  delete launch;
  return nullptr;
}

void ClockThread::Stop() {
  std::lock_guard<std::mutex> lock(control_);
  if (!started_) return;
  stop_ = true;
  point_.Signal();
  // A thread cannot join itself, so a Stop from inside a pass detaches it instead.
  if (OnThreadLocked()) {
    pthread_detach(thread_);
  } else {
    pthread_join(thread_, nullptr);
  }
  started_ = false;
}

bool ClockThread::OnThreadLocked() const { return started_ && pthread_equal(pthread_self(), thread_); }

uint64_t NextPeriodic(uint64_t due_ns, uint64_t period_ns, uint64_t now_ns) {
  if (period_ns == 0) return now_ns;
  if (now_ns < due_ns) return due_ns;
  // With due 100, period 30 and now 165, 65 / 30 + 1 = 3 periods give 190; now equal to due gives
  // 130.
  uint64_t periods = (now_ns - due_ns) / period_ns + 1;
  // Tested by division, since the product below could wrap around.
  if (periods > (plat::Clock::kForever - due_ns) / period_ns) return plat::Clock::kForever;
  return due_ns + periods * period_ns;
}

}  // namespace utility
