// Timers, work queues and tasklets, each on the shim's own threads.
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
  timer_list* running = nullptr;
  std::thread::id thread_id;
  bool started = false;

  // Orders expiries relative to a base so that wrapping jiffies still sort.
  unsigned long Key(unsigned long expires) const { return expires - base; }

  void Remove(timer_list* t) {
    for (auto it = by_expiry.begin(); it != by_expiry.end(); ++it) {
      if (it->second == t) {
        by_expiry.erase(it);
        break;
      }
    }
    t->kshim_pending = 0;
  }

  void Run() {
    plat::NameThread("ktimer");
    std::unique_lock<std::mutex> lock(mutex);
    thread_id = std::this_thread::get_id();
    for (;;) {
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

  void Add(timer_list* t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!started) {
      started = true;
      base = kshim_jiffies() - (1ul << (8 * sizeof(long) - 2));
      std::thread([this] { Run(); }).detach();
    }
    if (t->kshim_pending) Remove(t);
    t->kshim_pending = 1;
    by_expiry.emplace(Key(t->expires), t);
    idle.notify_all();
    point.Signal();
  }
};

TimerWheel& Wheel() {
  static auto* wheel = new TimerWheel;  // its thread runs until the process ends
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
  if (std::this_thread::get_id() != w.thread_id) w.done.wait(lock, [&] { return w.running != timer; });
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
  bool stop = false;
  std::thread thread;

  void Run() {
    plat::NameThread(name.c_str());
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (queue.empty()) {
        if (stop) return;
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

  void Push(work_struct* work) {
    std::lock_guard<std::mutex> lock(mutex);
    work->kshim_wq = this;
    queue.push_back(work);
    queued++;
    changed.notify_all();
  }

  void Flush() {
    std::unique_lock<std::mutex> lock(mutex);
    if (std::this_thread::get_id() == thread.get_id()) return;
    uint64_t target = queued;
    changed.wait(lock, [&] { return finished >= target; });
  }
};

namespace {

workqueue_struct* Make(const char* name) {
  auto* wq = new workqueue_struct;
  wq->name = name ? name : "kworker";
  wq->thread = std::thread([wq] { wq->Run(); });
  return wq;
}

workqueue_struct* Events() {
  static workqueue_struct* events = Make("events");
  return events;
}

void DelayedWorkFire(unsigned long data) {
  auto* work = reinterpret_cast<work_struct*>(data);
  work->kshim_wq->Push(work);
}

}  // namespace

struct workqueue_struct* create_workqueue(const char* name) { return Make(name); }
struct workqueue_struct* create_singlethread_workqueue(const char* name) { return Make(name); }

void destroy_workqueue(struct workqueue_struct* wq) {
  if (!wq) return;
  wq->Flush();
  {
    std::lock_guard<std::mutex> lock(wq->mutex);
    wq->stop = true;
    wq->changed.notify_all();
  }
  if (wq->thread.joinable()) wq->thread.join();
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
  bool started = false;
  std::thread::id thread_id;

  void Run() {
    plat::NameThread("ksoftirqd");
    std::unique_lock<std::mutex> lock(mutex);
    thread_id = std::this_thread::get_id();
    for (;;) {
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
      void (*fn)(unsigned long) = t->func;
      unsigned long data = t->data;
      lock.unlock();
      if (fn) kshim::RunAtomic([&] { fn(data); });
      lock.lock();
      t->state &= ~kRunning;
      changed.notify_all();
    }
  }

  void Schedule(tasklet_struct* t) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!started) {
      started = true;
      std::thread([this] { Run(); }).detach();
    }
    if (t->state & kScheduled) return;
    t->state |= kScheduled;
    ready.push_back(t);
    changed.notify_all();
  }
};

Softirq& Soft() {
  static auto* s = new Softirq;  // its thread runs until the process ends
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
  if (std::this_thread::get_id() != s.thread_id) s.changed.wait(lock, [&] { return !(t->state & kRunning); });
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
  if (std::this_thread::get_id() == s.thread_id) return;
  s.changed.wait(lock, [&] { return !(t->state & (kScheduled | kRunning)) || t->count > 0; });
  if (t->state & kScheduled) {  // disabled while scheduled: drop it
    s.ready.remove(t);
    t->state &= ~kScheduled;
  }
}
