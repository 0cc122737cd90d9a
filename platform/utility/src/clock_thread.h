// A service thread that sleeps on the platform clock until its owner's next deadline.
//
// The owner gives a pass function; the thread runs it, then waits on its WaitPoint until the
// deadline the pass returned (Clock::kForever: until woken). Whoever changes what the pass looks at
// calls Wake() afterwards; the sequence is read before each pass, so a wake is never missed. With a
// manual clock the thread follows manual time.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/clock.h"

namespace utility {

class ClockThread {
 public:
  using Pass = std::function<uint64_t()>;

  ClockThread() = default;
  ~ClockThread();
  ClockThread(const ClockThread&) = delete;
  ClockThread& operator=(const ClockThread&) = delete;

  // Starts the thread unless it runs already (true then too). `keep` is held by the thread until
  // it ends (so an owner that stops the thread from inside a pass stays alive until the pass
  // returns). Start and Stop may be called from any thread.
  bool Start(const std::string& name, Pass pass, std::shared_ptr<void> keep = nullptr);
  void Wake() { point_.Signal(); }
  // Ends the loop after the running pass. From another thread: waits for the thread to end. From
  // the thread itself (a callback stopping its own service): the thread ends after the pass.
  void Stop();

 private:
  struct Launch;
  static void* Main(void* arg);
  bool OnThreadLocked() const;

  plat::WaitPoint point_;
  std::atomic<bool> stop_{false};
  std::mutex control_;  // started_, thread_, name_, pass_
  pthread_t thread_{};
  bool started_ = false;
  std::string name_;
  Pass pass_;
};

// Next deadline of a periodic event that was due at `due_ns`: the first multiple of the period
// after `now_ns`, so a late thread keeps the phase and never fires a burst of missed periods.
uint64_t NextPeriodic(uint64_t due_ns, uint64_t period_ns, uint64_t now_ns);

}  // namespace utility
