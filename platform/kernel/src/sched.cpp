// Tasks and signals, time, sleeping, wait queues, completions, semaphores, locks.
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>

#include "internal.h"
#include "sim/irq.h"
#include "kshim/control.h"

namespace {

// Guards the sleep pointers (and the tasks themselves) against a signal raised while a sleeper or
// its thread leaves.
std::mutex g_signal_mutex;

// Tasks by thread id. A signal may be raised for a thread before it first enters the shim; its
// task is made then, and the thread finds it.
std::mutex g_tasks_mutex;
// Never destroyed, so a thread that ends late in the process can still remove its task.
std::map<pid_t, task_struct*>& Tasks() {
  static auto* tasks = new std::map<pid_t, task_struct*>;
  return *tasks;
}
pid_t Gettid() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// `t` refers to the map slot itself, so the new task is stored as it is made. The lock covers both
// lookup and creation, so a thread and a signaller that arrive together get the same task.
task_struct* FindOrMake(pid_t tid) {
  std::lock_guard<std::mutex> lock(g_tasks_mutex);
  task_struct*& t = Tasks()[tid];
  if (!t) {
    t = new task_struct;
    t->pid = tid;
    std::memset(t->comm, 0, sizeof t->comm);
    t->kshim_signal = 0;
    t->kshim_sleep = nullptr;
    t->kshim_state = TASK_RUNNING;
  }
  return t;
}

// Ties a task to its thread's life: made or found when the thread first needs it, deleted when the
// thread ends. The thread's name is read only once, at that first use.
struct TaskHolder {
  task_struct* task;
  TaskHolder() : task(FindOrMake(Gettid())) { pthread_getname_np(pthread_self(), task->comm, sizeof task->comm); }
  ~TaskHolder() {
    // This order, signal mutex before tasks mutex, is the one RaiseSignal takes through
    // FindOrMake. Reversing it here could deadlock the two.
    std::lock_guard<std::mutex> signal_lock(g_signal_mutex);  // no signal is being raised for it
    std::lock_guard<std::mutex> lock(g_tasks_mutex);
    Tasks().erase(task->pid);
    delete task;
  }
};

thread_local TaskHolder t_task;

// The CPU lock: interrupt handlers, tasklets and timers run under it, and local_irq_save takes it.
std::recursive_mutex g_cpu;
// Counts this thread's own holds of the recursive CPU lock, so HoldsCpuLock can answer without
// touching the lock.
thread_local int t_cpu_depth = 0;
// Counts only holds taken through EnterAtomic. A plain kshim_cpu_lock does not make in_interrupt
// true.
thread_local int t_atomic_depth = 0;

// RaiseSignal wakes the sleeper under the same mutex. Once SetSleep(nullptr) has returned, no
// signaller can still be using the old point, which usually lives on the sleeper's stack.
void SetSleep(plat::WaitPoint* point) {
  std::lock_guard<std::mutex> lock(g_signal_mutex);
  kshim::Task()->kshim_sleep = point;
}

}  // namespace

thread_local task_struct* const current = kshim::Task();

namespace kshim {

task_struct* Task() { return t_task.task; }

void DeliverSignal() { Task()->kshim_signal = 0; }

pid_t CurrentTid() { return Task()->pid; }

// The flag is set before the wake, so a sleeper that wakes finds the signal pending. A thread that
// is not asleep just keeps the flag until it next tests it.
void RaiseSignal(pid_t tid) {
  std::lock_guard<std::mutex> lock(g_signal_mutex);
  task_struct* t = FindOrMake(tid);
  t->kshim_signal = 1;
  if (plat::WaitPoint* p = t->kshim_sleep.load()) p->Signal();
}

bool HoldsCpuLock() { return t_cpu_depth > 0; }

// Must be paired with LeaveAtomic on the same thread, since both the lock and the depth belong to
// the thread. Nesting is allowed.
void EnterAtomic() {
  kshim_cpu_lock();
  t_atomic_depth++;
}

void LeaveAtomic() {
  t_atomic_depth--;
  kshim_cpu_unlock();
}

// Whole seconds are split off to keep the product small, and the rest is rounded up so that
// NsToJiffies gives j back. If HZ were 1024, one jiffy would be 976562.5 ns: 976563 converts back
// to 1, but 976562 would give 0.
uint64_t JiffyToNs(unsigned long j) {
  uint64_t whole = j / HZ, part = j % HZ;
  return whole * 1000000000ull + (part * 1000000000ull + HZ - 1) / HZ;
}

unsigned long NsToJiffies(uint64_t ns) {
  return static_cast<unsigned long>((ns / 1000000000ull) * HZ + (ns % 1000000000ull) * HZ / 1000000000ull);
}

}  // namespace kshim

int signal_pending(task_struct* task) { return task && task->kshim_signal.load() ? 1 : 0; }
void set_current_state(int state) { kshim::Task()->kshim_state = state; }
int in_interrupt(void) { return t_atomic_depth > 0; }

void kshim_cpu_lock(void) {
  g_cpu.lock();
  t_cpu_depth++;
}

void kshim_cpu_unlock(void) {
  t_cpu_depth--;
  g_cpu.unlock();
}

// ------------------------------------------------------------------ time

unsigned long kshim_jiffies(void) { return kshim::NsToJiffies(plat::GetClock().MonotonicNs()); }
// Rounds up, so a non-zero time never becomes zero jiffies: with HZ at 100, 1 ms gives 1 and 15 ms
// gives 2.
unsigned long msecs_to_jiffies(unsigned int ms) { return (static_cast<unsigned long>(ms) * HZ + 999) / 1000; }
unsigned int jiffies_to_msecs(unsigned long j) { return static_cast<unsigned int>(j * 1000 / HZ); }

namespace {

// Sleeps until the deadline, a signal (when interruptible) or a wake of `point`; returns the
// jiffies left.
long SleepJiffies(long timeout, bool interruptible) {
  if (timeout <= 0) return 0;
  plat::Clock& clock = plat::GetClock();
  const unsigned long start = kshim_jiffies();
  // The "no limit" value is kept out of the sum, where adding it to the current jiffies would give
  // a meaningless deadline.
  const uint64_t deadline =
      timeout == MAX_SCHEDULE_TIMEOUT ? plat::Clock::kForever : kshim::JiffyToNs(start + static_cast<unsigned long>(timeout));
  plat::WaitPoint point;
  if (interruptible) SetSleep(&point);
  for (;;) {
    // Read before the signal test, so that a wake arriving between the test and Wait is newer than
    // the number Wait is given.
    uint64_t seen = point.Sequence();
    if (interruptible && signal_pending(current)) break;
    // A wake that is not a time-out only leads back to the signal test.
    if (clock.Wait(point, seen, deadline) == plat::WaitResult::kTimedOut) break;
  }
  // The point is a local variable, so it must be withdrawn before this function returns.
  if (interruptible) SetSleep(nullptr);
  if (timeout == MAX_SCHEDULE_TIMEOUT) return timeout;
  long used = static_cast<long>(kshim_jiffies() - start);
  // Of 10 jiffies with 4 used, 6 are left. A sleep that ran its full time gives 0, even if it
  // overran.
  return used >= timeout ? 0 : timeout - used;
}

}  // namespace

// The state set beforehand chooses the sleep: TASK_RUNNING only yields and returns the timeout
// unchanged. The state is put back to running first, so each sleep needs a new set_current_state.
long schedule_timeout(long timeout) {
  int state = kshim::Task()->kshim_state;
  set_current_state(TASK_RUNNING);
  if (state == TASK_RUNNING) {
    sched_yield();
    return timeout;
  }
  return SleepJiffies(timeout, state == TASK_INTERRUPTIBLE);
}

long schedule_timeout_interruptible(long timeout) { return SleepJiffies(timeout, true); }
long schedule_timeout_uninterruptible(long timeout) { return SleepJiffies(timeout, false); }
void schedule(void) { sched_yield(); }
void yield(void) { sched_yield(); }
void msleep(unsigned int ms) { SleepJiffies(static_cast<long>(msecs_to_jiffies(ms)), false); }
// Returns the milliseconds left when a signal cut the sleep short, or 0 after the full time. The
// signal stays pending.
unsigned long msleep_interruptible(unsigned int ms) {
  return jiffies_to_msecs(static_cast<unsigned long>(SleepJiffies(static_cast<long>(msecs_to_jiffies(ms)), true)));
}
void ssleep(unsigned int seconds) { msleep(seconds * 1000); }
void udelay(unsigned long) { sched_yield(); }
void mdelay(unsigned long) { sched_yield(); }
void ndelay(unsigned long) {}

// ------------------------------------------------------------------ wait queues

namespace {

// New entries go to the front. The queue does not own them: an entry must stay alive until it is
// unlinked.
void Link(wait_queue_head_t* q, kshim_wait_entry* e) {
  pthread_mutex_lock(&q->lock);
  e->prev = nullptr;
  e->next = q->first;
  if (q->first) q->first->prev = e;
  q->first = e;
  pthread_mutex_unlock(&q->lock);
}

void Unlink(wait_queue_head_t* q, kshim_wait_entry* e) {
  pthread_mutex_lock(&q->lock);
  // No predecessor means the entry is the first, so the head itself has to move on.
  if (e->prev) e->prev->next = e->next;
  else q->first = e->next;
  if (e->next) e->next->prev = e->prev;
  e->next = e->prev = nullptr;
  pthread_mutex_unlock(&q->lock);
}

// Entries stay linked; each sleeper removes its own. Holding the lock throughout keeps an entry
// from vanishing while it is signalled, and it also means a notify callback must not link, unlink
// or wake on this same queue.
void Wake(wait_queue_head_t* q) {
  pthread_mutex_lock(&q->lock);
  for (kshim_wait_entry* e = q->first; e; e = e->next) {
    if (e->point) e->point->Signal();
    if (e->notify) e->notify(e, nullptr);
  }
  pthread_mutex_unlock(&q->lock);
}

}  // namespace

namespace kshim {
void LinkWaitEntry(wait_queue_head_t* q, kshim_wait_entry* e) { Link(q, e); }
void UnlinkWaitEntry(wait_queue_head_t* q, kshim_wait_entry* e) { Unlink(q, e); }
}  // namespace kshim

void init_waitqueue_head(wait_queue_head_t* q) {
  pthread_mutex_init(&q->lock, nullptr);
  q->first = nullptr;
}

// All four wake calls do the same: every entry is woken, whatever its wait mode, and each waiter
// tests its own condition again.
void wake_up(wait_queue_head_t* q) { Wake(q); }
void wake_up_interruptible(wait_queue_head_t* q) { Wake(q); }
void wake_up_all(wait_queue_head_t* q) { Wake(q); }
void wake_up_interruptible_all(wait_queue_head_t* q) { Wake(q); }

int waitqueue_active(wait_queue_head_t* q) {
  pthread_mutex_lock(&q->lock);
  int active = q->first != nullptr;
  pthread_mutex_unlock(&q->lock);
  return active;
}

// First step of a wait: prepare, take the sequence with kshim_wait_seen, test the condition, sleep
// with that sequence, and finally kshim_wait_finish. Being linked before the condition is tested
// means a later wake reaches this waiter. A negative timeout means no deadline.
void kshim_wait_prepare(kshim_waiter* w, wait_queue_head_t* q, int mode, long timeout) {
  w->queue = q;
  w->mode = mode;
  w->deadline_ns = timeout < 0 || timeout == MAX_SCHEDULE_TIMEOUT
                       ? plat::Clock::kForever
                       : kshim::JiffyToNs(kshim_jiffies() + static_cast<unsigned long>(timeout));
  w->entry.point = &w->point;
  w->entry.notify = nullptr;
  Link(q, &w->entry);
  if (mode == KSHIM_WAIT_INTERRUPTIBLE) SetSleep(&w->point);
}

uint64_t kshim_wait_seen(kshim_waiter* w) { return w->point.Sequence(); }

// Gives -ERESTARTSYS for a signal, 0 for a wake and 1 for a time-out. The signal is tested again
// after the wait, so it wins when it coincides with a wake or the time-out.
int kshim_wait_sleep(kshim_waiter* w, uint64_t seen) {
  const bool interruptible = w->mode == KSHIM_WAIT_INTERRUPTIBLE;
  if (interruptible && signal_pending(current)) return -ERESTARTSYS;
  plat::WaitResult r = plat::GetClock().Wait(w->point, seen, w->deadline_ns);
  if (interruptible && signal_pending(current)) return -ERESTARTSYS;
  if (r != plat::WaitResult::kTimedOut) return 0;
  // Before the time-out counts, the interrupts already raised are taken, as the board's CPU would
  // have taken them long before (the caller then tests its condition once more).
  if (!kshim::HoldsCpuLock()) sim::Irqs().Settle();
  return 1;
}

// Never gives 0, which callers read as a time-out: a condition met at or after the deadline still
// reports 1.
long kshim_wait_left(kshim_waiter* w) {
  if (w->deadline_ns == plat::Clock::kForever) return MAX_SCHEDULE_TIMEOUT;
  uint64_t now = plat::GetClock().MonotonicNs();
  if (now >= w->deadline_ns) return 1;
  long left = static_cast<long>(kshim::NsToJiffies(w->deadline_ns - now));
  return left > 0 ? left : 1;
}

// The waiter's memory may be given up only after this, as both the task and the queue point into
// it.
void kshim_wait_finish(kshim_waiter* w) {
  if (w->mode == KSHIM_WAIT_INTERRUPTIBLE) SetSleep(nullptr);
  Unlink(w->queue, &w->entry);
}

namespace {

// Sleeps once with no condition to test, so any wake ends it. The result is 0 only for a time-out.
long SleepOn(wait_queue_head_t* q, int mode, long timeout) {
  kshim_waiter w;
  kshim_wait_prepare(&w, q, mode, timeout);
  uint64_t seen = kshim_wait_seen(&w);
  int r = kshim_wait_sleep(&w, seen);
  long left = r > 0 ? 0 : kshim_wait_left(&w);
  kshim_wait_finish(&w);
  return left;
}

}  // namespace

void sleep_on(wait_queue_head_t* q) { SleepOn(q, KSHIM_WAIT_UNINTERRUPTIBLE, -1); }
void interruptible_sleep_on(wait_queue_head_t* q) { SleepOn(q, KSHIM_WAIT_INTERRUPTIBLE, -1); }
long sleep_on_timeout(wait_queue_head_t* q, long timeout) { return SleepOn(q, KSHIM_WAIT_UNINTERRUPTIBLE, timeout); }
long interruptible_sleep_on_timeout(wait_queue_head_t* q, long timeout) {
  return SleepOn(q, KSHIM_WAIT_INTERRUPTIBLE, timeout);
}

// ------------------------------------------------------------------ completions

namespace {

// Test and claim in one locked step, used as the wait condition. When several waiters wake for one
// completion, one takes it and the others sleep again.
bool TakeDone(struct completion* x) {
  pthread_mutex_lock(&x->wait.lock);
  bool taken = x->done > 0;
  // The value set by complete_all is not counted down, so every later wait passes until
  // init_completion.
  if (taken && x->done < UINT32_MAX / 2) x->done--;
  pthread_mutex_unlock(&x->wait.lock);
  return taken;
}

}  // namespace

void init_completion(struct completion* x) {
  x->done = 0;
  init_waitqueue_head(&x->wait);
}

// The count stops at the complete_all value. The lock is dropped before Wake, which takes the same
// one.
void complete(struct completion* x) {
  pthread_mutex_lock(&x->wait.lock);
  if (x->done < UINT32_MAX / 2) x->done++;
  pthread_mutex_unlock(&x->wait.lock);
  Wake(&x->wait);
}

void complete_all(struct completion* x) {
  pthread_mutex_lock(&x->wait.lock);
  x->done = UINT32_MAX / 2;
  pthread_mutex_unlock(&x->wait.lock);
  Wake(&x->wait);
}

void wait_for_completion(struct completion* x) { wait_event(x->wait, TakeDone(x)); }

unsigned long wait_for_completion_timeout(struct completion* x, unsigned long timeout) {
  return static_cast<unsigned long>(wait_event_timeout(x->wait, TakeDone(x), timeout));
}

int wait_for_completion_interruptible(struct completion* x) { return wait_event_interruptible(x->wait, TakeDone(x)); }

long wait_for_completion_interruptible_timeout(struct completion* x, unsigned long timeout) {
  return wait_event_interruptible_timeout(x->wait, TakeDone(x), timeout);
}

// ------------------------------------------------------------------ semaphores and mutexes

namespace {

// Like TakeDone, this takes the count as part of the test, so of all those woken by up only as
// many get through as there are units.
bool TryDown(struct semaphore* sem) {
  pthread_mutex_lock(&sem->wait.lock);
  bool taken = sem->count > 0;
  if (taken) sem->count--;
  pthread_mutex_unlock(&sem->wait.lock);
  return taken;
}

}  // namespace

void sema_init(struct semaphore* sem, int value) {
  sem->count = value;
  init_waitqueue_head(&sem->wait);
}

void down(struct semaphore* sem) { wait_event(sem->wait, TryDown(sem)); }
// Whatever the reason for the interruption, the caller sees -EINTR and does not hold the
// semaphore.
int down_interruptible(struct semaphore* sem) { return wait_event_interruptible(sem->wait, TryDown(sem)) ? -EINTR : 0; }
int down_trylock(struct semaphore* sem) { return TryDown(sem) ? 0 : 1; }

void up(struct semaphore* sem) {
  pthread_mutex_lock(&sem->wait.lock);
  sem->count++;
  pthread_mutex_unlock(&sem->wait.lock);
  Wake(&sem->wait);
}

// A mutex is a semaphore with one unit and records no owner, so a thread that locks it twice waits
// for itself.
void mutex_init(struct mutex* m) { sema_init(&m->sem, 1); }
void mutex_lock(struct mutex* m) { down(&m->sem); }
int mutex_lock_interruptible(struct mutex* m) { return down_interruptible(&m->sem); }
// The sense is reversed: down_trylock gives 0 on success, this gives 1.
int mutex_trylock(struct mutex* m) { return down_trylock(&m->sem) == 0; }
void mutex_unlock(struct mutex* m) { up(&m->sem); }

// ------------------------------------------------------------------ spinlocks

void spin_lock_init(spinlock_t* lock) { pthread_mutex_init(&lock->m, nullptr); }
// A contended lock blocks the thread instead of spinning. It neither takes the CPU lock nor
// changes in_interrupt.
void spin_lock(spinlock_t* lock) { pthread_mutex_lock(&lock->m); }
void spin_unlock(spinlock_t* lock) { pthread_mutex_unlock(&lock->m); }
int spin_trylock(spinlock_t* lock) { return pthread_mutex_trylock(&lock->m) == 0; }
