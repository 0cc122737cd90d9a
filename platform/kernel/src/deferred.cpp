// Timers, work queues and tasklets, each on the shim's own threads.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "internal.h"
#include "platform/env.h"

// ------------------------------------------------------------------ timers

namespace {

// Timers wait in expiry order; the thread sleeps on the platform clock only while one is pending,
// so an idle board does not count as a waiter of a test's manual clock.
struct TimerWheel {
  std::mutex mutex;
  std::condition_variable idle;
  std::condition_variable done;
  plat::WaitPoint point;
  std::multimap<unsigned long, timer_list*> by_expiry;  // keyed by expires - base
  unsigned long base = 0;
  bool based = false;
  timer_list* running = nullptr;
  kshim::ServiceThread worker;

  // Orders expiries relative to a base so that wrapping jiffies still sort.
  unsigned long Key(unsigned long expires) const { return expires - base; }

  // Takes a timer out; the thread is woken so that it does not keep waiting for it.
  void Remove(timer_list* t) {
    for (auto it = by_expiry.begin(); it != by_expiry.end(); ++it) {
      if (it->second == t) {
        by_expiry.erase(it);
        break;
      }
    }
    t->kshim_pending = 0;
    point.Signal();
  }

  void Run() {
    plat::NameThread("ktimer");
    std::unique_lock<std::mutex> lock(mutex);
    while (!worker.Stopping()) {
      if (by_expiry.empty()) {
        idle.wait(lock);
        continue;
      }
      auto first = by_expiry.begin();
      timer_list* t = first->second;
      unsigned long now = kshim_jiffies();
      if (time_after_eq(now, t->expires)) {
        by_expiry.erase(first);
        t->kshim_pending = 0;
        running = t;
        void (*fn)(unsigned long) = t->function;
        unsigned long data = t->data;
        lock.unlock();
        if (fn) kshim::RunAtomic([&] { fn(data); });
        lock.lock();
        running = nullptr;
        done.notify_all();
        continue;
      }
      uint64_t seen = point.Sequence();
      uint64_t deadline = kshim::JiffyToNs(t->expires);
      lock.unlock();
      plat::GetClock().Wait(point, seen, deadline);
      lock.lock();
    }
  }

  void Start() {
    worker.Ensure([this] { Run(); });
  }

  void Add(timer_list* t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!based) {
      based = true;
      base = kshim_jiffies() - (1ul << (8 * sizeof(long) - 2));
    }
    Start();
    if (t->kshim_pending) Remove(t);
    t->kshim_pending = 1;
    by_expiry.emplace(Key(t->expires), t);
    idle.notify_all();
    point.Signal();
  }

  // Joins the thread once no timer is pending or running. A timer still pending keeps it (false).
  bool Stop() {
    std::unique_lock<std::mutex> lock(mutex);
    if (worker.IsCaller()) return false;
    done.wait(lock, [&] { return running == nullptr; });
    if (!by_expiry.empty()) return false;
    worker.Join(lock, [&] {
      idle.notify_all();
      point.Signal();
    });
    if (!by_expiry.empty()) Start();  // added while the old thread was leaving
    return by_expiry.empty();
  }
};

TimerWheel& Wheel() {
  static auto* wheel = new TimerWheel;  // its thread runs until StopDeferredWork
  return *wheel;
}

}  // namespace

void init_timer(struct timer_list* timer) { timer->kshim_pending = 0; }

void setup_timer(struct timer_list* timer, void (*function)(unsigned long), unsigned long data) {
  init_timer(timer);
  timer->function = function;
  timer->data = data;
}

void add_timer(struct timer_list* timer) { Wheel().Add(timer); }

int mod_timer(struct timer_list* timer, unsigned long expires) {
  int was = timer_pending(timer);
  timer->expires = expires;
  Wheel().Add(timer);
  return was;
}

int del_timer(struct timer_list* timer) {
  TimerWheel& w = Wheel();
  std::lock_guard<std::mutex> lock(w.mutex);
  if (!timer->kshim_pending) return 0;
  w.Remove(timer);
  return 1;
}

int del_timer_sync(struct timer_list* timer) {
  TimerWheel& w = Wheel();
  std::unique_lock<std::mutex> lock(w.mutex);
  int was = timer->kshim_pending;
  if (was) w.Remove(timer);
  if (!w.worker.IsCaller()) w.done.wait(lock, [&] { return w.running != timer; });
  return was;
}

int timer_pending(const struct timer_list* timer) {
  TimerWheel& w = Wheel();
  std::lock_guard<std::mutex> lock(w.mutex);
  return timer->kshim_pending;
}

// ------------------------------------------------------------------ work queues

struct workqueue_struct {
  std::string name;
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<work_struct*> queue;
  uint64_t queued = 0;
  uint64_t finished = 0;
  kshim::ServiceThread worker;

  void Run() {
    plat::NameThread(name.c_str());
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (queue.empty()) {
        if (worker.Stopping()) return;
        changed.wait(lock);
        continue;
      }
      work_struct* work = queue.front();
      queue.pop_front();
      // Cleared before the function runs, so that it may queue itself again.
      __atomic_store_n(&work->kshim_pending, 0, __ATOMIC_SEQ_CST);
      void (*fn)(void*) = work->func;
      void* data = work->data;
      lock.unlock();
      if (fn) fn(data);
      lock.lock();
      finished++;
      changed.notify_all();
    }
  }

  void Start() {
    worker.Ensure([this] { Run(); });
  }

  void Push(work_struct* work) {
    std::lock_guard<std::mutex> lock(mutex);
    Start();
    work->kshim_wq = this;
    queue.push_back(work);
    queued++;
    changed.notify_all();
  }

  void Flush() {
    std::unique_lock<std::mutex> lock(mutex);
    if (worker.IsCaller()) return;
    uint64_t target = queued;
    changed.wait(lock, [&] { return finished >= target; });
  }

  // Runs what is queued, then joins the thread. From one of its own works it cannot: false.
  bool Stop() {
    std::unique_lock<std::mutex> lock(mutex);
    if (worker.IsCaller()) return false;
    for (;;) {
      worker.Join(lock, [&] { changed.notify_all(); });
      if (queue.empty()) return true;
      Start();  // queued while the old thread was leaving: run that too
    }
  }
};

namespace {

workqueue_struct* Make(const char* name, bool start) {
  auto* wq = new workqueue_struct;
  wq->name = name ? name : "kworker";
  std::lock_guard<std::mutex> lock(wq->mutex);
  if (start) wq->Start();
  return wq;
}

// The shared queue of schedule_work: made once, its thread started by the first work (and again by
// the next one after a stop).
std::atomic<workqueue_struct*> g_events{nullptr};
workqueue_struct* Events() {
  static workqueue_struct* events = [] {
    workqueue_struct* wq = Make("events", false);
    g_events.store(wq);
    return wq;
  }();
  return events;
}

void DelayedWorkFire(unsigned long data) {
  auto* work = reinterpret_cast<work_struct*>(data);
  work->kshim_wq->Push(work);
}

}  // namespace

struct workqueue_struct* create_workqueue(const char* name) { return Make(name, true); }
struct workqueue_struct* create_singlethread_workqueue(const char* name) { return Make(name, true); }

void destroy_workqueue(struct workqueue_struct* wq) {
  if (!wq) return;
  if (!wq->Stop()) {
    // Only one of its own works gets here (the thread cannot join itself): the queue stays.
    printk("<3>destroy_workqueue: %s destroyed from its own work\n", wq->name.c_str());
    return;
  }
  delete wq;
}

int queue_work(struct workqueue_struct* wq, struct work_struct* work) {
  if (__atomic_exchange_n(&work->kshim_pending, 1, __ATOMIC_SEQ_CST)) return 0;
  wq->Push(work);
  return 1;
}

int queue_delayed_work(struct workqueue_struct* wq, struct work_struct* work, unsigned long delay) {
  if (delay == 0) return queue_work(wq, work);
  if (__atomic_exchange_n(&work->kshim_pending, 1, __ATOMIC_SEQ_CST)) return 0;
  work->kshim_wq = wq;
  setup_timer(&work->kshim_timer, DelayedWorkFire, reinterpret_cast<unsigned long>(work));
  work->kshim_timer.expires = kshim_jiffies() + delay;
  add_timer(&work->kshim_timer);
  return 1;
}

int cancel_delayed_work(struct work_struct* work) {
  int was = del_timer_sync(&work->kshim_timer);
  if (was) __atomic_store_n(&work->kshim_pending, 0, __ATOMIC_SEQ_CST);
  return was;
}

void flush_workqueue(struct workqueue_struct* wq) {
  if (wq) wq->Flush();
}

int schedule_work(struct work_struct* work) { return queue_work(Events(), work); }
int schedule_delayed_work(struct work_struct* work, unsigned long delay) {
  return queue_delayed_work(Events(), work, delay);
}
void flush_scheduled_work(void) { Events()->Flush(); }

// ------------------------------------------------------------------ tasklets

namespace {

const unsigned long kScheduled = 1;
const unsigned long kRunning = 2;

struct Softirq {
  std::mutex mutex;
  std::condition_variable changed;
  std::list<tasklet_struct*> ready;
  tasklet_struct* running = nullptr;
  kshim::ServiceThread worker;

  void Run() {
    plat::NameThread("ksoftirqd");
    std::unique_lock<std::mutex> lock(mutex);
    while (!worker.Stopping()) {
      tasklet_struct* t = nullptr;
      for (auto it = ready.begin(); it != ready.end(); ++it) {
        if ((*it)->count == 0) {
          t = *it;
          ready.erase(it);
          break;
        }
      }
      if (!t) {
        changed.wait(lock);
        continue;
      }
      t->state = (t->state & ~kScheduled) | kRunning;
      running = t;
      void (*fn)(unsigned long) = t->func;
      unsigned long data = t->data;
      lock.unlock();
      if (fn) kshim::RunAtomic([&] { fn(data); });
      lock.lock();
      t->state &= ~kRunning;
      running = nullptr;
      changed.notify_all();
    }
  }

  void Start() {
    worker.Ensure([this] { Run(); });
  }

  void Schedule(tasklet_struct* t) {
    std::lock_guard<std::mutex> lock(mutex);
    Start();
    if (t->state & kScheduled) return;
    t->state |= kScheduled;
    ready.push_back(t);
    changed.notify_all();
  }

  // Joins the thread once no tasklet is scheduled or running. One still scheduled (a disabled one
  // too) keeps it (false).
  bool Stop() {
    std::unique_lock<std::mutex> lock(mutex);
    if (worker.IsCaller()) return false;
    changed.wait(lock, [&] { return running == nullptr; });
    if (!ready.empty()) return false;
    worker.Join(lock, [&] { changed.notify_all(); });
    if (!ready.empty()) Start();  // scheduled while the old thread was leaving
    return ready.empty();
  }
};

Softirq& Soft() {
  static auto* s = new Softirq;  // its thread runs until StopDeferredWork
  return *s;
}

}  // namespace

void tasklet_init(struct tasklet_struct* t, void (*func)(unsigned long), unsigned long data) {
  t->next = nullptr;
  t->state = 0;
  t->count = 0;
  t->func = func;
  t->data = data;
}

void tasklet_schedule(struct tasklet_struct* t) { Soft().Schedule(t); }
void tasklet_hi_schedule(struct tasklet_struct* t) { Soft().Schedule(t); }

void tasklet_disable_nosync(struct tasklet_struct* t) {
  Softirq& s = Soft();
  std::lock_guard<std::mutex> lock(s.mutex);
  t->count++;
}

void tasklet_disable(struct tasklet_struct* t) {
  Softirq& s = Soft();
  std::unique_lock<std::mutex> lock(s.mutex);
  t->count++;
  if (!s.worker.IsCaller()) s.changed.wait(lock, [&] { return !(t->state & kRunning); });
}

void tasklet_enable(struct tasklet_struct* t) {
  Softirq& s = Soft();
  std::lock_guard<std::mutex> lock(s.mutex);
  if (t->count > 0) t->count--;
  s.changed.notify_all();
}

void tasklet_kill(struct tasklet_struct* t) {
  Softirq& s = Soft();
  std::unique_lock<std::mutex> lock(s.mutex);
  if (s.worker.IsCaller()) return;
  s.changed.wait(lock, [&] { return !(t->state & (kScheduled | kRunning)) || t->count > 0; });
  if (t->state & kScheduled) {  // disabled while scheduled: drop it
    s.ready.remove(t);
    t->state &= ~kScheduled;
  }
}

// ------------------------------------------------------------------ stop

namespace kshim {

bool StopDeferredWork() {
  static std::mutex stopping;  // one stop at a time
  std::lock_guard<std::mutex> lock(stopping);
  // Timers first: a delayed work's timer queues onto a work queue.
  bool stopped = Wheel().Stop();
  if (workqueue_struct* events = g_events.load()) stopped = events->Stop() && stopped;
  stopped = Soft().Stop() && stopped;
  stopped = StopPollThread() && stopped;
  return stopped;
}

}  // namespace kshim
