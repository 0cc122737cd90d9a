// Shared inside the kernel shim.
#pragma once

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
// The built-in memory driver (/dev/mem, /dev/veltrareg).
void RegisterMemoryDriver();

}  // namespace kshim
