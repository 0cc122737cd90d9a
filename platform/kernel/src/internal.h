// Shared inside the kernel shim.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

#include "kshim/kernel.h"

namespace kshim {

// The thread's task (registered on first use).
task_struct* Task();
// Clears the calling thread's pending signal: the signal was delivered on the way back to user space.
void DeliverSignal();
// True while the calling thread holds the CPU lock (interrupt, softirq or local_irq_save context).
bool HoldsCpuLock();
// Runs fn under the CPU lock, marked as interrupt context.
template <typename F>
void RunAtomic(F fn);
void EnterAtomic();
void LeaveAtomic();
template <typename F>
void RunAtomic(F fn) {
  EnterAtomic();
  fn();
  LeaveAtomic();
}
// Monotonic nanoseconds of jiffy j (rounded up), and jiffies of a nanosecond count (rounded down).
uint64_t JiffyToNs(unsigned long j);
unsigned long NsToJiffies(uint64_t ns);
// The thread of one of the shim's services (timers, tasklets, a work queue, poll wakes). It starts
// on first use and is joined by StopDeferredWork; every member is used under the service's lock.
class ServiceThread {
 public:
  // Starts `run` unless the thread runs or a stop is joining it (that stop starts it again when it
  // finds work queued meanwhile).
  template <typename F>
  void Ensure(F run) {
    if (thread_.joinable() || stopping_) return;
    thread_ = std::thread(run);
    id_ = thread_.get_id();
  }
  // The thread's loop leaves when this is true.
  bool Stopping() const { return stopping_; }
  bool Running() const { return thread_.joinable(); }
  bool IsCaller() const { return std::this_thread::get_id() == id_; }
  // Asks the thread to leave, calls wake() so that it sees it, and joins it with `lock` released.
  // Returns with the lock held.
  template <typename W>
  void Join(std::unique_lock<std::mutex>& lock, W wake) {
    if (!thread_.joinable()) return;
    std::thread leaving = std::move(thread_);
    stopping_ = true;
    wake();
    lock.unlock();
    leaving.join();
    lock.lock();
    stopping_ = false;
    id_ = std::thread::id();
  }

 private:
  std::thread thread_;
  std::thread::id id_;
  bool stopping_ = false;
};

// Stops the poll-wake thread of the device layer when nothing is queued for it (false otherwise).
bool StopPollThread();

// The built-in memory driver (/dev/mem, /dev/veltrareg).
void RegisterMemoryDriver();

}  // namespace kshim
