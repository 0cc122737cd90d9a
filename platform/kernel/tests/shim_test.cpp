// The kernel-API shim: modules and parameters, time, sleeping and waking, deferred work, interrupts,
// user copies, I/O memory and the log.
#define KBUILD_MODNAME "shimtest"
#include "kshim/kernel.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <thread>

#include "kshim/control.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "tvtest/tvtest.h"

// ------------------------------------------------------------------ a module with parameters

static unsigned long base_addr = 0x100;
// The module parameters are bound to these file-level variables, so the tests read a load's effect
// straight from them. A load that names no base_addr or label finds them at their initial values
// again, whatever the load before it set.
static int count = 3;
static int verbose = 0;
static char* label = nullptr;
// The value shimtest_init returns. A test sets it to an errno to make a load fail and has to put
// it back to 0, because later tests load the same module.
static int init_result = 0;
// Both counters run on for the whole process and are not reset, so a test takes the value
// beforehand and compares against that.
static int init_calls = 0;
static int exit_calls = 0;
module_param(base_addr, ulong, 0444);
MODULE_PARM_DESC(base_addr, "Base physical address");
module_param(count, int, 0444);
// The parameter type is bool but the variable is an int: "y" stores 1, and reading the parameter
// back gives "Y".
module_param(verbose, bool, 0644);
module_param(label, charp, 0444);
MODULE_DESCRIPTION("Shim test module");

static int __init shimtest_init(void) {
  init_calls++;
  return init_result;
}
static void __exit shimtest_exit(void) { exit_calls++; }
module_init(shimtest_init);
module_exit(shimtest_exit);

namespace {

TEST(Modules, InsmodSetsParametersAsGivenAndResetsThemEachLoad) {
  const int exits_before = exit_calls;
  ASSERT_EQ(kshim::Insmod("shimtest", "base_addr=0x2000000 count=-7 verbose=y label=demux"), 0);
  EXPECT_TRUE(kshim::ModuleLoaded("shimtest"));
  EXPECT_EQ(base_addr, 0x2000000ul);
  EXPECT_EQ(count, -7);
  EXPECT_EQ(verbose, 1);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label, "demux");
  // The value reads back in decimal although it was given in hex: 0x2000000 is 33554432.
  EXPECT_EQ(kshim::ModuleParam("shimtest", "base_addr"), "33554432");
  EXPECT_EQ(kshim::ModuleParam("shimtest", "verbose"), "Y");
  EXPECT_EQ(kshim::ModuleInfo("shimtest", "description"), "Shim test module");
  EXPECT_EQ(kshim::ModuleInfo("shimtest", "parmdesc:base_addr"), "Base physical address");
  // A second load of a loaded module is refused and leaves it loaded, so the Rmmod that follows
  // still succeeds and runs the exit function once.
  EXPECT_EQ(kshim::Insmod("shimtest", ""), -EEXIST);
  ASSERT_EQ(kshim::Rmmod("shimtest"), 0);
  EXPECT_EQ(exit_calls, exits_before + 1);
  EXPECT_EQ(kshim::Rmmod("shimtest"), -ENOENT);
  // Only count is given, so base_addr must fall from 0x2000000 back to 0x100 and label from
  // "demux" to null. A value left over from the first load would show here.
  ASSERT_EQ(kshim::Insmod("shimtest", "count=5"), 0);
  EXPECT_EQ(base_addr, 0x100ul);  // back to the built-in value
  EXPECT_EQ(count, 5);
  EXPECT_EQ(label, nullptr);
  kshim::Rmmod("shimtest");
}

TEST(Modules, BadArgumentsAndFailingInit) {
  kshim::KernelLogCapture log;
  const int inits_before = init_calls;
  // Each argument string fails for its own reason: an unknown name, text that is no number, a
  // number above the int limit of 2147483647, a negative value for an unsigned parameter, a word
  // that is no boolean, and a name with no value.
  struct Case {
    const char* args;
    int result;
  } cases[] = {{"nosuch=1", -ENOENT}, {"count=abc", -EINVAL}, {"count=99999999999", -EINVAL},
               {"base_addr=-1", -EINVAL}, {"verbose=maybe", -EINVAL}, {"count", -EINVAL}};
  for (const Case& c : cases) {
    EXPECT_EQ(kshim::Insmod("shimtest", c.args), c.result) << c.args;
    EXPECT_FALSE(kshim::ModuleLoaded("shimtest"));
  }
  EXPECT_TRUE(log.Contains("<3>shimtest: Unknown parameter `nosuch'"));
  // Parameters are checked before the init function runs, so none of the rejected loads above may
  // have raised the count.
  EXPECT_EQ(init_calls, inits_before);
  EXPECT_EQ(kshim::Insmod("nosuchmodule", ""), -ENOENT);
  // The arguments are fine this time and the init function itself fails. Insmod hands on its
  // error, and the module does not count as loaded.
  init_result = -EINVAL;
  EXPECT_EQ(kshim::Insmod("shimtest", ""), -EINVAL);
  EXPECT_FALSE(kshim::ModuleLoaded("shimtest"));
  init_result = 0;
}

TEST(Modules, BoardStartScript) {
  // The file is written below the test root, while LoadModules gets the path without it. The
  // script mixes its insmod line with a comment and an echo, and the module is named by its path
  // and .ko suffix, yet it loads as "shimtest".
  tvtest::WriteFile(tvtest::Root() + "/etc/init.d/modules",
                    "#!/bin/sh\n# drivers\ninsmod /lib/modules/shimtest.ko base_addr=0x3000 label=\"x\"\necho done\n");
  EXPECT_EQ(kshim::LoadModules("/etc/init.d/modules"), 0);
  EXPECT_TRUE(kshim::ModuleLoaded("shimtest"));
  EXPECT_EQ(base_addr, 0x3000ul);
  EXPECT_EQ(kshim::LoadModules("/etc/init.d/none"), -ENOENT);
  kshim::Rmmod("shimtest");
}

// ------------------------------------------------------------------ time and sleeping

TEST(Time, JiffiesAt256HzFromThePlatformClock) {
  plat::ScopedManualClock clock;
  unsigned long j0 = jiffies;
  // 1000 ms at 256 ticks a second is exactly 256 ticks. The 3 ms that follow make 256.768, which
  // still reads as 256, and one more makes 1004 ms or 257.024 ticks, which reads as 257. Fractions
  // are cut off the running total, not off each step.
  clock->AdvanceMs(1000);
  EXPECT_EQ(jiffies - j0, 256ul);
  clock->AdvanceMs(3);  // 0.768 of a tick
  EXPECT_EQ(jiffies - j0, 256ul);
  clock->AdvanceMs(1);
  EXPECT_EQ(jiffies - j0, 257ul);
  EXPECT_EQ(msecs_to_jiffies(3000), 768ul);
  // 1 ms is 0.256 of a tick and rounds up, so a short non-zero delay does not turn into no delay
  // at all.
  EXPECT_EQ(msecs_to_jiffies(1), 1ul);
  EXPECT_EQ(jiffies_to_msecs(256), 1000u);
  EXPECT_TRUE(time_after(j0 + 1, j0));
  // The comparison goes by the signed difference: ~0ul - 5 is -6 as a long, so the highest value
  // counts as six ticks before 5.
  EXPECT_TRUE(time_before(~0ul, 5ul));  // across the wrap
}

TEST(Sleeping, WaitEventTimeoutFollowsTheClock) {
  plat::ScopedManualClock clock;
  DECLARE_WAIT_QUEUE_HEAD(wq);
  std::atomic<long> result{-100};
  // The condition is constantly false, so only the time-out can end this wait, and it then returns
  // 0. The starting value of -100 shows that the call has not returned yet.
  std::thread t([&] { result = wait_event_timeout(wq, false, 10); });
  // The thread must be waiting on the clock before time moves. If the clock advanced first, the
  // wait would count its 10 ticks from the later time and the join below could hang.
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(20);  // 5 ticks
  EXPECT_EQ(result.load(), -100);
  // 50 ms in all, which is 12.8 ticks.
  clock->AdvanceMs(30);  // past 10 ticks
  t.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(Sleeping, WaitEventEndsWhenTheConditionHoldsAfterAWake) {
  DECLARE_WAIT_QUEUE_HEAD(wq);
  std::atomic<int> flag{0};
  std::atomic<long> left{-1};
  // This test installs no manual clock, so the ten seconds are only an upper bound. A result above
  // 0 is the time left over and shows that the condition ended the wait, not the time-out.
  std::thread t([&] { left = wait_event_timeout(wq, flag.load() != 0, 10 * HZ); });
  // Waiting until the queue has a sleeper makes sure that the first wake_up reaches one; otherwise
  // the case of a wake with a false condition would go untested.
  ASSERT_TRUE(tvtest::WaitFor([&] { return waitqueue_active(&wq) != 0; }));
  wake_up(&wq);  // condition still false: keeps sleeping
  // The flag is set before the wake because the woken thread looks at the condition again. In the
  // other order it could see 0 and go back to sleep with no further wake to come.
  flag = 1;
  wake_up(&wq);
  t.join();
  EXPECT_GT(left.load(), 0);
  EXPECT_FALSE(waitqueue_active(&wq));
}

TEST(Sleeping, SignalsEndOnlyInterruptibleSleeps) {
  DECLARE_WAIT_QUEUE_HEAD(wq);
  std::atomic<int> flag{0};
  std::atomic<pid_t> tid{0};
  std::atomic<int> interruptible_result{1};
  std::thread a([&] {
    tid = kshim::CurrentTid();
    interruptible_result = wait_event_interruptible(wq, flag.load() != 0);
    // The interrupted wait does not consume the signal; it is still pending for the thread
    // afterwards.
    EXPECT_TRUE(signal_pending(current));
  });
  // Both parts are needed: the tid says which thread to signal, and the active queue says that it
  // has got as far as sleeping.
  ASSERT_TRUE(tvtest::WaitFor([&] { return tid.load() != 0 && waitqueue_active(&wq); }));
  kshim::RaiseSignal(tid);
  a.join();
  EXPECT_EQ(interruptible_result.load(), -ERESTARTSYS);

  std::atomic<bool> done{false};
  std::atomic<pid_t> tid2{0};
  std::thread b([&] {
    tid2 = kshim::CurrentTid();
    // The same signal must not end this wait. The wake_up after it makes the thread look at the
    // condition, which is still false, so `done` has to stay false until the flag is set.
    wait_event(wq, flag.load() != 0);
    done = true;
  });
  ASSERT_TRUE(tvtest::WaitFor([&] { return tid2.load() != 0 && waitqueue_active(&wq); }));
  kshim::RaiseSignal(tid2);
  wake_up(&wq);
  EXPECT_FALSE(tvtest::WaitFor([&] { return done.load(); }, 50));
  flag = 1;
  wake_up(&wq);
  b.join();
  EXPECT_TRUE(done.load());
}

TEST(Sleeping, CompletionsAndSemaphores) {
  struct completion c;
  init_completion(&c);
  complete(&c);
  wait_for_completion(&c);  // done before the wait: returns at once
  // The one complete() was used up by the wait above, so a wait with no time to spend finds
  // nothing and returns 0.
  EXPECT_EQ(wait_for_completion_timeout(&c, 0), 0ul);

  struct semaphore sem;
  sema_init(&sem, 1);
  // down_trylock returns 0 when it takes the semaphore and 1 when it does not, the reverse of what
  // a mutex or spinlock trylock returns. The first call brings the count from 1 to 0.
  EXPECT_EQ(down_trylock(&sem), 0);
  EXPECT_EQ(down_trylock(&sem), 1);
  std::atomic<pid_t> tid{0};
  std::atomic<int> r{1};
  std::thread t([&] {
    tid = kshim::CurrentTid();
    r = down_interruptible(&sem);
  });
  ASSERT_TRUE(tvtest::WaitFor([&] { return tid.load() != 0 && waitqueue_active(&sem.wait); }));
  kshim::RaiseSignal(tid);
  t.join();
  // An interrupted down gives -EINTR, where the interrupted wait queue gives -ERESTARTSYS. The
  // semaphore was not taken, so the count is still 0.
  EXPECT_EQ(r.load(), -EINTR);
  // There is no need to wait for this thread to sleep: up() is counted, so down() succeeds whether
  // it comes before or after. One up and one down leave the count at 0.
  std::thread u([&] { down(&sem); });
  up(&sem);
  u.join();
  EXPECT_EQ(sem.count, 0);

  DECLARE_COMPLETION(later);
  std::thread w([&] { wait_for_completion(&later); });
  ASSERT_TRUE(tvtest::WaitFor([&] { return waitqueue_active(&later.wait) != 0; }));
  complete(&later);
  w.join();
}

// ------------------------------------------------------------------ deferred work

std::atomic<int> g_timer_calls{0};
std::atomic<int> g_timer_in_interrupt{0};
void TimerFn(unsigned long data) {
  g_timer_calls += static_cast<int>(data);
  g_timer_in_interrupt = in_interrupt();
}

TEST(Deferred, TimersFireWhenTheClockReachesThem) {
  plat::ScopedManualClock clock;
  struct timer_list t;
  setup_timer(&t, TimerFn, 1);
  t.expires = jiffies + HZ;  // one second
  add_timer(&t);
  EXPECT_TRUE(timer_pending(&t));
  ASSERT_TRUE(clock->WaitForWaiters(1));
  // 990 ms is 253.44 ticks, short of the 256 the timer was set for. The next 20 ms bring the clock
  // to 258.56 ticks and past it.
  clock->AdvanceMs(990);
  EXPECT_FALSE(tvtest::WaitFor([] { return g_timer_calls.load() > 0; }, 30));
  clock->AdvanceMs(20);
  ASSERT_TRUE(tvtest::WaitFor([] { return g_timer_calls.load() == 1; }));
  EXPECT_EQ(g_timer_in_interrupt.load(), 1);
  EXPECT_TRUE(tvtest::WaitFor([&] { return !timer_pending(&t); }));
  // A timer moved and then deleted does not fire.
  mod_timer(&t, jiffies + 2);
  // The result 1 means that the timer was still pending when it was deleted. The 100 ms that
  // follow are 25 ticks, well past the 2 it was set for, so a timer that survived the deletion
  // would fire.
  EXPECT_EQ(del_timer_sync(&t), 1);
  clock->AdvanceMs(100);
  EXPECT_FALSE(tvtest::WaitFor([] { return g_timer_calls.load() > 1; }, 30));
}

std::atomic<int> g_work_calls{0};
void WorkFn(void* data) { g_work_calls += *static_cast<int*>(data); }

TEST(Deferred, WorkQueues) {
  // Queued work carries only the address of this value and reads it later on the worker's thread,
  // so it has to live as long as the work may run.
  static int one = 1;
  struct workqueue_struct* wq = create_singlethread_workqueue("CPUCommNewCall");
  ASSERT_NE(wq, nullptr);
  struct work_struct work;
  INIT_WORK(&work, WorkFn, &one);
  EXPECT_EQ(queue_work(wq, &work), 1);
  // The flush returns only when the queued work has run, so the count can be checked at once
  // without polling. The same item may then be queued again.
  flush_workqueue(wq);
  EXPECT_EQ(g_work_calls.load(), 1);
  EXPECT_EQ(queue_work(wq, &work), 1);
  destroy_workqueue(wq);  // runs what was queued
  EXPECT_EQ(g_work_calls.load(), 2);

  plat::ScopedManualClock clock;
  struct work_struct delayed;
  INIT_WORK(&delayed, WorkFn, &one);
  // HZ / 2 is 128 ticks, or 500 ms on the manual clock, so advancing by 600 ms makes the work due.
  // The refused second call adds no second run: the count goes from 2 to 3.
  EXPECT_EQ(schedule_delayed_work(&delayed, HZ / 2), 1);
  EXPECT_EQ(schedule_delayed_work(&delayed, HZ / 2), 0);  // already pending
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(600);
  ASSERT_TRUE(tvtest::WaitFor([] { return g_work_calls.load() == 3; }));
  // The count can reach 3 while the worker is still inside the callback. Flushing lets it finish
  // before `delayed` leaves the stack.
  flush_scheduled_work();
}

std::atomic<int> g_tasklet_runs{0};
void TaskletFn(unsigned long) {
  EXPECT_TRUE(in_interrupt());
  g_tasklet_runs++;
}

TEST(Deferred, Tasklets) {
  DECLARE_TASKLET(t, TaskletFn, 0);
  // A disabled tasklet can still be scheduled. It is held back, not dropped, and runs once
  // tasklet_enable lets it.
  tasklet_disable(&t);
  tasklet_schedule(&t);
  EXPECT_FALSE(tvtest::WaitFor([] { return g_tasklet_runs.load() > 0; }, 30));
  tasklet_enable(&t);
  ASSERT_TRUE(tvtest::WaitFor([] { return g_tasklet_runs.load() == 1; }));
  tasklet_schedule(&t);
  // tasklet_kill waits for a scheduled run to finish, so the count must be exactly 2 without
  // polling.
  tasklet_kill(&t);
  EXPECT_EQ(g_tasklet_runs.load(), 2);
}

// One counter is shared by the timer, tasklet and work callbacks below, so a round in which each
// of them ran once ends at 3.
std::atomic<int> g_round_calls{0};
void RoundTimer(unsigned long) { g_round_calls++; }
void RoundTasklet(unsigned long) { g_round_calls++; }
void RoundWork(void*) { g_round_calls++; }

// Timers, tasklets and the shared work queue each start their thread on first use; the stop joins
// them all, and the next use starts them again.
TEST(Deferred, StopJoinsTheThreadsAndTheNextUseStartsThemAgain) {
  plat::ScopedManualClock clock;
  ASSERT_TRUE(kshim::StopDeferredWork());  // whatever earlier tests of this process started
  // The baseline is taken after the stop, so threads left by earlier tests are not counted in it.
  const int before = tvtest::Threads();
  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    g_round_calls = 0;
    struct timer_list t;
    setup_timer(&t, RoundTimer, 0);
    t.expires = jiffies + 1;
    add_timer(&t);
    ASSERT_TRUE(clock->WaitForWaiters(1));
    clock->AdvanceMs(10);
    DECLARE_TASKLET(task, RoundTasklet, 0);
    tasklet_schedule(&task);
    struct work_struct work;
    INIT_WORK(&work, RoundWork, nullptr);
    schedule_work(&work);
    flush_scheduled_work();
    tasklet_kill(&task);
    // The flush and the kill have already waited for the work and the tasklet. Only the timer
    // callback may still be on its way, hence the polling.
    ASSERT_TRUE(tvtest::WaitFor([] { return g_round_calls.load() == 3; }));
    EXPECT_EQ(tvtest::ThreadsNamed("ktimer"), 1);
    EXPECT_EQ(tvtest::ThreadsNamed("ksoftirqd"), 1);
    EXPECT_EQ(tvtest::ThreadsNamed("events"), 1);
    EXPECT_TRUE(kshim::StopDeferredWork());
    EXPECT_EQ(tvtest::Threads(), before);
    EXPECT_EQ(tvtest::ThreadsNamed("ktimer") + tvtest::ThreadsNamed("ksoftirqd") + tvtest::ThreadsNamed("events"), 0);
  }
}

// A pending timer or a scheduled tasklet keeps its thread through a stop; once it is gone the
// stop joins it.
TEST(Deferred, PendingWorkKeepsItsThread) {
  plat::ScopedManualClock clock;
  g_round_calls = 0;
  struct timer_list t;
  setup_timer(&t, RoundTimer, 0);
  // The clock is not advanced in this test, so the timer stays pending until it is deleted.
  t.expires = jiffies + 10 * HZ;
  add_timer(&t);
  DECLARE_TASKLET(task, RoundTasklet, 0);
  // Disabling the tasklet before scheduling it keeps it scheduled but unable to run, which is what
  // obliges its thread to stay.
  tasklet_disable(&task);
  tasklet_schedule(&task);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  ASSERT_TRUE(tvtest::WaitFor([] { return tvtest::ThreadsNamed("ksoftirqd") == 1; }));
  EXPECT_FALSE(kshim::StopDeferredWork());
  EXPECT_EQ(tvtest::ThreadsNamed("ktimer"), 1);
  EXPECT_EQ(tvtest::ThreadsNamed("ksoftirqd"), 1);
  EXPECT_TRUE(timer_pending(&t));
  EXPECT_EQ(del_timer(&t), 1);
  // False means that at least one thread had to stay, not that nothing was stopped: the timer
  // thread is gone after this call.
  EXPECT_FALSE(kshim::StopDeferredWork());  // the tasklet is still scheduled
  EXPECT_EQ(tvtest::ThreadsNamed("ktimer"), 0);
  // The tasklet must be enabled before the kill, which waits for the scheduled run; a disabled one
  // would keep it waiting. The count of 1 below comes from the tasklet alone, as the timer never
  // fired.
  tasklet_enable(&task);
  tasklet_kill(&task);
  EXPECT_EQ(g_round_calls.load(), 1);
  EXPECT_TRUE(kshim::StopDeferredWork());
  EXPECT_EQ(tvtest::ThreadsNamed("ksoftirqd"), 0);
}

// A deleted timer does not hold the timer thread in its wait: the thread leaves the clock at once
// (it would otherwise wait on a test's clock for a timer nobody runs).
TEST(Deferred, DeletingATimerWakesTheTimerThread) {
  plat::ScopedManualClock clock;
  struct timer_list t;
  setup_timer(&t, RoundTimer, 0);
  t.expires = jiffies + 60 * HZ;
  add_timer(&t);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  EXPECT_EQ(del_timer(&t), 1);
  // Nobody advances the clock here, so the waiter can only have gone because del_timer woke the
  // timer thread.
  EXPECT_TRUE(tvtest::WaitFor([&] { return clock->Waiters() == 0; }));
  EXPECT_TRUE(kshim::StopDeferredWork());
}

// Unloading the last module stops the deferred-work threads its timers started.
TEST(Deferred, UnloadingTheLastModuleStopsTheThreads) {
  plat::ScopedManualClock clock;
  ASSERT_TRUE(kshim::StopDeferredWork());
  const int before = tvtest::Threads();
  ASSERT_EQ(kshim::Insmod("shimtest"), 0);
  g_round_calls = 0;
  struct timer_list t;
  setup_timer(&t, RoundTimer, 0);
  t.expires = jiffies + 1;
  add_timer(&t);
  ASSERT_TRUE(clock->WaitForWaiters(1));
  clock->AdvanceMs(10);
  ASSERT_TRUE(tvtest::WaitFor([] { return g_round_calls.load() == 1; }));
  EXPECT_EQ(tvtest::ThreadsNamed("ktimer"), 1);
  // There is no StopDeferredWork call before the thread count below; the unload itself has to
  // bring the process back to its earlier number of threads.
  ASSERT_EQ(kshim::Rmmod("shimtest"), 0);
  EXPECT_EQ(tvtest::Threads(), before);
}

// ------------------------------------------------------------------ interrupts

struct IrqCounter {
  std::atomic<int> calls{0};
  std::atomic<int> in_irq{0};
  // Whether the handler lowers its line, as a driver does by acknowledging its device. The
  // defaults give a well-behaved handler; a test changes both fields to get one that leaves the
  // line raised and disowns it.
  bool lower = true;
  irqreturn_t result = IRQ_HANDLED;
};

irqreturn_t CountingHandler(int irq, void* dev_id, struct pt_regs*) {
  auto* c = static_cast<IrqCounter*>(dev_id);
  c->calls++;
  c->in_irq = in_interrupt();
  // A line stays raised until it is lowered and would be delivered again after the handler
  // returns.
  if (c->lower) sim::Irqs().Lower(irq);
  return c->result;
}

TEST(Interrupts, RequestEnableDisableFree) {
  IrqCounter a, b;
  ASSERT_EQ(request_irq(30, CountingHandler, IRQF_SHARED, "a", &a), 0);
  ASSERT_EQ(request_irq(30, CountingHandler, IRQF_SHARED, "b", &b), 0);
  EXPECT_EQ(request_irq(30, CountingHandler, 0, "c", &a), -EBUSY);
  EXPECT_EQ(request_irq(30, CountingHandler, IRQF_SHARED, "d", nullptr), -EINVAL);
  EXPECT_EQ(request_irq(99, CountingHandler, 0, "e", &a), -EINVAL);
  sim::Irqs().Raise(30);
  // One raise calls both handlers of the shared line, even though the first to run has already
  // lowered it.
  ASSERT_TRUE(tvtest::WaitFor([&] { return a.calls.load() == 1 && b.calls.load() == 1; }));
  EXPECT_EQ(a.in_irq.load(), 1);

  disable_irq(30);
  disable_irq(30);  // nested
  sim::Irqs().Raise(30);
  // Disables are counted: two were made, so this enable leaves one outstanding and the line
  // masked. The interrupt raised meanwhile is kept, and the second enable lets it through.
  enable_irq(30);
  EXPECT_TRUE(sim::Irqs().Masked(30));
  EXPECT_FALSE(tvtest::WaitFor([&] { return a.calls.load() > 1; }, 30));
  enable_irq(30);
  ASSERT_TRUE(tvtest::WaitFor([&] { return a.calls.load() == 2; }));

  kshim::KernelLogCapture log;
  enable_irq(30);  // one enable too many
  EXPECT_TRUE(log.Contains("Unbalanced enable for IRQ 30"));
  free_irq(30, &a);
  EXPECT_FALSE(sim::Irqs().Masked(30));  // b still holds it
  free_irq(30, &b);
  EXPECT_TRUE(sim::Irqs().Masked(30));
}

struct IrqPlace {
  std::atomic<int> calls{0};
  std::thread::id thread;  // where the handler ran last, written before `calls` counts it
};

irqreturn_t PlaceHandler(int irq, void* dev_id, struct pt_regs*) {
  auto* p = static_cast<IrqPlace*>(dev_id);
  p->thread = std::this_thread::get_id();
  sim::Irqs().Lower(irq);
  // The count goes up last because `thread` is a plain field: a test that has seen the new count
  // may then read it.
  p->calls++;
  return IRQ_HANDLED;
}

// A line enabled while its interrupt is pending is taken on the enabling thread before enable_irq
// returns; with interrupts off on that thread it waits for them and the delivery thread takes it.
TEST(Interrupts, APendingLineIsTakenOnTheThreadThatEnablesIt) {
  IrqPlace p;
  ASSERT_EQ(request_irq(32, PlaceHandler, 0, "here", &p), 0);
  disable_irq(32);
  sim::Irqs().Raise(32);
  enable_irq(32);
  EXPECT_EQ(p.calls.load(), 1);
  EXPECT_EQ(p.thread, std::this_thread::get_id());

  disable_irq(32);
  sim::Irqs().Raise(32);
  unsigned long flags;
  // With interrupts off on this thread, enable_irq may not run the handler here, so the count is
  // still 1 right after it.
  local_irq_save(flags);
  enable_irq(32);
  EXPECT_EQ(p.calls.load(), 1);
  local_irq_restore(flags);
  ASSERT_TRUE(tvtest::WaitFor([&] { return p.calls.load() == 2; }));
  EXPECT_NE(p.thread, std::this_thread::get_id());
  free_irq(32, &p);
}

TEST(Interrupts, ALineNobodyHandlesIsSwitchedOff) {
  kshim::KernelLogCapture log;
  IrqCounter c;
  // The handler neither lowers the line nor claims the interrupt, so the line stays raised and
  // keeps being delivered until the shim logs it and masks the line.
  c.lower = false;
  c.result = IRQ_NONE;
  ASSERT_EQ(request_irq(31, CountingHandler, 0, "stuck", &c), 0);
  sim::Irqs().Raise(31);
  ASSERT_TRUE(tvtest::WaitFor([&] { return log.Contains("irq 31: nobody cared"); }));
  EXPECT_TRUE(sim::Irqs().Masked(31));
  sim::Irqs().Lower(31);
  free_irq(31, &c);
}

// A driver's wait whose time-out runs out while its interrupt is raised but not yet delivered (the
// delivery thread held up, as by the host's load) takes the interrupt before it gives up.
struct HeldHandler {
  std::atomic<int> entered{0};
  std::promise<void> release;
  // Initialised from `release`, which therefore has to be declared before it.
  std::shared_future<void> released = release.get_future().share();
};

irqreturn_t HoldingHandler(int irq, void* dev_id, struct pt_regs*) {
  auto* h = static_cast<HeldHandler*>(dev_id);
  sim::Irqs().Lower(irq);
  h->entered = 1;
  h->released.wait();
  return IRQ_HANDLED;
}

struct DoneFlag {
  std::atomic<int> done{0};
  wait_queue_head_t wq;
};

irqreturn_t DoneHandler(int irq, void* dev_id, struct pt_regs*) {
  auto* d = static_cast<DoneFlag*>(dev_id);
  sim::Irqs().Lower(irq);
  // The condition is set before the wake, so the woken thread finds it true when it looks again.
  d->done = 1;
  wake_up(&d->wq);
  return IRQ_HANDLED;
}

TEST(Interrupts, ATimeOutTakesAnInterruptRaisedBeforeIt) {
  plat::ScopedManualClock clock;
  HeldHandler held;
  DoneFlag flag;
  // The queue has to be ready before request_irq, because DoneHandler wakes it.
  init_waitqueue_head(&flag.wq);
  ASSERT_EQ(request_irq(28, HoldingHandler, 0, "held", &held), 0);
  ASSERT_EQ(request_irq(29, DoneHandler, 0, "done", &flag), 0);
  // The delivery thread is busy in line 28's handler; line 29 is raised behind it.
  sim::Irqs().Raise(28);
  ASSERT_TRUE(tvtest::WaitFor([&] { return held.entered.load() == 1; }));
  std::atomic<long> result{-100};
  std::atomic<int> returned{0};
  std::thread waiter([&] {
    result = wait_event_timeout(flag.wq, flag.done.load() != 0, 10);
    returned = 1;
  });
  ASSERT_TRUE(clock->WaitForWaiters(1));
  sim::Irqs().Raise(29);
  clock->AdvanceMs(100);  // past the 10 ticks
  // The waiter does not give up while line 29 is owed its delivery.
  ASSERT_TRUE(tvtest::WaitFor([&] { return returned.load() == 1 || sim::Irqs().Settling() == 1; }));
  EXPECT_EQ(returned.load(), 0) << "gave up with result " << result.load();
  held.release.set_value();
  waiter.join();
  // The wait reports success although its ticks had run out, since the condition held by the time
  // it decided.
  EXPECT_GT(result.load(), 0);
  EXPECT_EQ(flag.done.load(), 1);
  // The handlers are removed before `flag` and `held` leave the stack, because the shim holds
  // their addresses as dev_id.
  free_irq(29, &flag);
  free_irq(28, &held);
}

// ------------------------------------------------------------------ memory and user copies

TEST(Memory, KmallocFailureInjection) {
  // Lets one allocation succeed and fails the next two. The count covers kmalloc, kzalloc and
  // vmalloc together, so the calls below give a block, null, null and a block again.
  kshim::InjectKmallocFailure(1, 2);
  void* a = kmalloc(16, GFP_KERNEL);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(kzalloc(16, GFP_KERNEL), nullptr);
  EXPECT_EQ(vmalloc(16), nullptr);
  void* b = kzalloc(16, GFP_KERNEL);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(b)[15], 0);
  kfree(a);
  kfree(b);
  kfree(nullptr);
}

TEST(Memory, DmaBlocksLieInTheBoardsMemoryAndAreReused) {
  auto* a = static_cast<uint8_t*>(kzalloc(256, GFP_KERNEL | GFP_DMA));
  auto* b = static_cast<uint8_t*>(kmalloc(100, GFP_DMA));
  ASSERT_TRUE(a && b);
  const unsigned long pa = virt_to_phys(a), pb = virt_to_phys(b);
  EXPECT_GE(pa, KSHIM_DMA_PHYS);
  EXPECT_LT(pb, KSHIM_DMA_PHYS + KSHIM_DMA_SIZE);
  EXPECT_EQ(pa % 16, 0ul);
  EXPECT_GE(pb, pa + 256);  // blocks never overlap
  a[10] = 0x5A;
  // The byte was written through the ordinary pointer and is read through the uncached window, so
  // both must lead to the same memory.
  EXPECT_EQ(readb(KSEG1ADDR(pa + 10)), 0x5A);  // what the hardware reads at that address
  void* ordinary = kmalloc(16, GFP_KERNEL);
  EXPECT_EQ(virt_to_phys(ordinary), 0ul);  // ordinary blocks are not the board's memory
  kfree(ordinary);
  kfree(a);
  // 200 bytes fit into the 256 just freed. Byte 10 held 0x5A, so reading 0 there proves that a
  // reused block is cleared.
  auto* c = static_cast<uint8_t*>(kzalloc(200, GFP_DMA));
  EXPECT_EQ(c, a);  // the freed block is used again, zeroed
  EXPECT_EQ(c[10], 0);
  EXPECT_EQ(kmalloc(KSHIM_DMA_SIZE, GFP_DMA), nullptr);  // more than is left
  kfree(b);
  kfree(c);
  // This succeeds only if the freed neighbours were joined into one block and nothing else in the
  // process still holds DMA memory. A test that leaks a DMA block would make it fail.
  void* whole = kmalloc(KSHIM_DMA_SIZE, GFP_DMA);  // every block merged back
  EXPECT_NE(whole, nullptr);
  kfree(whole);
}

TEST(Memory, UserCopiesRefuseBadAddresses) {
  uint32_t kernel_word = 0x11223344, user_word = 0;
  EXPECT_EQ(copy_to_user(&user_word, &kernel_word, 4), 0ul);
  EXPECT_EQ(user_word, 0x11223344u);
  // The copy functions return the number of bytes not copied, so 4 means that nothing was.
  EXPECT_EQ(copy_to_user(nullptr, &kernel_word, 4), 4ul);
  EXPECT_EQ(copy_from_user(&kernel_word, reinterpret_cast<void*>(0x10), 4), 4ul);
  EXPECT_EQ(kernel_word, 0u);  // zeroed, not stale

  uint8_t buffer[64];
  // Marks bytes 32 to 39 of the buffer as bad. A copy to bytes 0 to 3 is unaffected, while one to
  // bytes 30 to 33 touches the range and is refused whole: 4 bytes uncopied, not 2.
  kshim::InjectBadUserAddress(buffer + 32, 8);
  EXPECT_EQ(copy_to_user(buffer, &user_word, 4), 0ul);
  EXPECT_EQ(copy_to_user(buffer + 30, &user_word, 4), 4ul);
  EXPECT_FALSE(access_ok(VERIFY_WRITE, buffer + 36, 1));
  uint32_t v = 7;
  EXPECT_EQ(put_user(v, reinterpret_cast<uint32_t*>(buffer + 32)), -EFAULT);
  EXPECT_EQ(get_user(v, reinterpret_cast<uint32_t*>(buffer + 32)), -EFAULT);
  // A failed get_user clears its target, so v goes from 7 to 0 and does not keep its old value.
  EXPECT_EQ(v, 0u);
  // The range is an address on this test's stack, which later code may use again, so it must not
  // stay marked.
  kshim::ClearBadUserAddresses();
  EXPECT_EQ(put_user(9u, reinterpret_cast<uint32_t*>(buffer + 32)), 0);
}

// ------------------------------------------------------------------ I/O memory and the log

TEST(IoMemory, RegistersThroughIoremapAndTheUncachedWindow) {
  class Status : public sim::RegisterBlock {
   public:
    // The four bytes at 0x84 are write-one-to-clear: a 1 written to a bit clears it, and a 0
    // leaves it alone.
    Status() : RegisterBlock("status", 0x15026000, 0x100) { SetWriteOneToClear(0x84, 4); }
  } block;
  ASSERT_TRUE(block.Attach());
  void __iomem* regs = ioremap(0x15026000, 0x100);
  ASSERT_NE(regs, nullptr);
  block.SetBits32(0x84, 0x00010001);
  EXPECT_EQ(readl(static_cast<uint8_t*>(regs) + 0x84), 0x00010001u);
  // Writes the same register through its uncached address, 0xB5026084. Only bit 16 is written as
  // 1, so 0x00010001 becomes 1.
  writel(0x00010000, KSEG1ADDR(0xA0000000 | 0x15026084));
  EXPECT_EQ(readl(static_cast<uint8_t*>(regs) + 0x84), 1u);
  EXPECT_EQ(virt_to_phys(static_cast<uint8_t*>(regs) + 0x84), 0x15026084ul);
  // The range would end at 0x20001000, past the 0x20000000 bytes that the uncached window can
  // reach.
  EXPECT_EQ(ioremap(0x1FFFF000, 0x2000), nullptr);
}

TEST(Log, PrintkKeepsItsLevel) {
  kshim::KernelLogCapture log;
  // KERN_ERR is a string joined to the format, so the level arrives as a "<3>" prefix of the text.
  // The log keeps such a prefix as it stands and adds none to a message without one.
  printk(KERN_ERR "demux: %s\n", "error");
  printk("plain %d\n", 5);
  printk("<6>demux: init done Ver: %s\n", "v3.0 For PRO_Tarq");
  auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "<3>demux: error\n");
  EXPECT_EQ(texts[1], "plain 5\n");
  EXPECT_EQ(texts[2], "<6>demux: init done Ver: v3.0 For PRO_Tarq\n");
}

}  // namespace
