// The interrupt controller: lines, masks, and the delivery thread.
#include "sim/irq.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <memory>
#include <vector>
#include <mutex>
#include <thread>

#include "platform/env.h"

namespace sim {

namespace {

thread_local bool t_in_interrupt = false;
thread_local int t_deferring = 0;   // DeliverHere scopes open on this thread
thread_local uint64_t t_owed = 0;  // the lines raised inside them

struct Line {
  bool level = false;
  bool edge = false;
  bool masked = true;
  bool running = false;
  uint64_t deliveries = 0;
};

struct Controller {
  std::mutex mutex;
  std::condition_variable changed;   // delivery thread waits here
  std::condition_variable finished;  // Synchronize and Settle wait here
  std::condition_variable joined;    // SetHandler waits here while another caller joins the thread
  Line lines[kIrqLines];
  InterruptController::Handler handler;
  std::thread thread;  // the delivery thread, while a handler is installed
  bool stop = false;     // tells the delivery thread to end
  bool joining = false;  // a SetHandler(nullptr) is joining the thread, the lock released
  std::map<int, InterruptController::Listener> listeners;
  // What Unmask calls, rebuilt when a listener comes or goes (no copy per unmask).
  std::shared_ptr<const std::vector<InterruptController::Listener>> snapshot =
      std::make_shared<std::vector<InterruptController::Listener>>();
  int next_listener = 1;
  int settling = 0;  // threads in Settle
  // A handler is running, on the delivery thread or on a raising thread (DeliverHere): one at a
  // time, as on the board's one CPU.
  bool busy = false;

  bool Deliverable(int i) const { return (lines[i].level || lines[i].edge) && !lines[i].masked; }
  // The line delivered next, or -1.
  int LowestDeliverable() const {
    for (int i = 0; i < kIrqLines; i++)
      if (Deliverable(i)) return i;
    return -1;
  }
  // The delivery thread is woken only when a change gave it something to do; the caller notifies
  // it after releasing the lock, so that it does not wake only to block on it.
  bool OwesDelivery(int i) const { return handler && Deliverable(i); }
  void Rebuild() {
    auto v = std::make_shared<std::vector<InterruptController::Listener>>();
    for (auto& [id, fn] : listeners) v->push_back(fn);
    snapshot = std::move(v);
  }

  // Starts the delivery thread and names it here: by the time SetHandler returns it is listed as
  // "sim-irq", whether or not it has run yet.
  void Start() {
    thread = std::thread([this] { Run(); });
    plat::NameThread(thread.native_handle(), "sim-irq");
  }

  void Run() {
    t_in_interrupt = true;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (stop) return;
      const int line = handler && !busy ? LowestDeliverable() : -1;
      if (line < 0) {
        changed.wait(lock);
        continue;
      }
      Deliver(line, lock);
    }
  }

  // Runs the handler for `line` (deliverable, nothing running), the lock released meanwhile.
  void Deliver(int line, std::unique_lock<std::mutex>& lock) {
    Line& l = lines[line];
    l.edge = false;
    l.running = true;
    l.deliveries++;
    busy = true;
    InterruptController::Handler h = handler;
    lock.unlock();
    h(line);
    lock.lock();
    l.running = false;
    busy = false;
    finished.notify_all();
  }

  // On a raising thread at the end of its DeliverHere scope: the lines it raised (`raised`) that
  // are owed now are delivered here, each once, lowest first, while nothing else runs and no lower
  // line waits; what is left (a handler was running, a level line still asserted after its
  // handler, another device's line) goes to the delivery thread.
  void DeliverOwed(uint64_t raised) {
    std::unique_lock<std::mutex> lock(mutex);
    if (handler && !stop && !joining) {
      for (;;) {
        if (busy) break;
        const int line = LowestDeliverable();
        if (line < 0 || !(raised >> line & 1)) break;  // a lower line of another device goes first
        raised &= ~(uint64_t(1) << line);
        t_in_interrupt = true;
        Deliver(line, lock);
        t_in_interrupt = false;
        if (!handler || stop || joining) break;
      }
    }
    const bool left = handler && LowestDeliverable() >= 0;
    lock.unlock();
    if (left) changed.notify_all();
  }
};

Controller& The() {
  static Controller* c = new Controller;  // never destroyed: a late Mask or Unmask still finds it
  return *c;
}

bool Valid(int line) { return line >= 0 && line < kIrqLines; }

// A line owed a delivery, raised on this thread inside a DeliverHere scope: noted for the scope's
// end instead of waking the delivery thread. False when the delivery thread is to be woken.
bool DeferredHere(int line) {
  if (t_deferring == 0 || t_in_interrupt) return false;
  t_owed |= uint64_t(1) << line;
  return true;
}

}  // namespace

InterruptController& Irqs() {
  static InterruptController controller;
  return controller;
}

void InterruptController::SetLevel(int line, bool asserted) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::unique_lock<std::mutex> lock(c.mutex);
  if (c.lines[line].level == asserted) return;
  c.lines[line].level = asserted;
  const bool deliver = asserted && c.OwesDelivery(line);
  lock.unlock();
  if (deliver) {
    if (!DeferredHere(line)) c.changed.notify_all();
  } else if (!asserted) {
    c.finished.notify_all();  // a Settle may wait for this line
  }
}

void InterruptController::Pulse(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::unique_lock<std::mutex> lock(c.mutex);
  c.lines[line].edge = true;
  const bool deliver = c.OwesDelivery(line);
  lock.unlock();
  if (deliver && !DeferredHere(line)) c.changed.notify_all();
}

InterruptController::DeliverHere::DeliverHere() { t_deferring++; }

InterruptController::DeliverHere::~DeliverHere() {
  if (--t_deferring > 0 || !t_owed) return;
  const uint64_t raised = t_owed;
  t_owed = 0;
  The().DeliverOwed(raised);
}

bool InterruptController::Asserted(int line) {
  if (!Valid(line)) return false;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines[line].level;
}

void InterruptController::SetHandler(Handler handler) {
  Controller& c = The();
  std::unique_lock<std::mutex> lock(c.mutex);
  // One stop at a time: while another caller joins the delivery thread, wait for it (the handler
  // itself cannot wait: the joiner waits for it).
  if (!t_in_interrupt) c.joined.wait(lock, [&] { return !c.joining; });
  c.handler = std::move(handler);
  if (c.handler) {
    // While the thread is being joined, the joiner starts the next one.
    if (!c.thread.joinable() && !c.joining) {
      c.stop = false;
      c.Start();
    }
    c.changed.notify_all();
    return;
  }
  // No handler: the delivery thread ends once the running handler returned (from the handler
  // itself it cannot be joined; it then waits for the next handler).
  if (!c.thread.joinable() || t_in_interrupt) return;
  c.stop = true;
  c.joining = true;
  c.finished.notify_all();  // no more deliveries: a Settle gives up
  std::thread thread = std::move(c.thread);
  c.changed.notify_all();
  lock.unlock();
  thread.join();
  lock.lock();
  c.finished.wait(lock, [&] { return !c.busy; });  // a handler running on a raising thread
  c.stop = false;
  c.joining = false;
  // The handler installed a new handler while it was being stopped: it gets a fresh thread.
  if (c.handler) c.Start();
  c.joined.notify_all();
}

void InterruptController::Mask(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.lines[line].masked = true;
  }
  c.finished.notify_all();  // a Settle may wait for this line
}

void InterruptController::Unmask(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::shared_ptr<const std::vector<Listener>> listeners;
  bool deliver;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.lines[line].masked = false;
    deliver = c.OwesDelivery(line);
    listeners = c.snapshot;
  }
  if (deliver && !DeferredHere(line)) c.changed.notify_all();
  for (auto& fn : *listeners) fn(line);
}

bool InterruptController::Masked(int line) {
  if (!Valid(line)) return true;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines[line].masked;
}

bool InterruptController::Pending(int line) {
  if (!Valid(line)) return false;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines[line].level || c.lines[line].edge;
}

void InterruptController::Synchronize(int line) {
  if (!Valid(line) || t_in_interrupt) return;
  Controller& c = The();
  std::unique_lock<std::mutex> lock(c.mutex);
  c.finished.wait(lock, [&] { return !c.lines[line].running; });
}

void InterruptController::Settle() {
  if (t_in_interrupt) return;
  Controller& c = The();
  std::unique_lock<std::mutex> lock(c.mutex);
  if (!c.handler) return;
  // The lines owed a delivery now, with their delivery counts.
  bool owed[kIrqLines];
  uint64_t seen[kIrqLines];
  bool any = false;
  for (int i = 0; i < kIrqLines; i++) {
    owed[i] = c.Deliverable(i) || c.lines[i].running;
    seen[i] = c.lines[i].deliveries;
    any |= owed[i];
  }
  if (!any) return;
  c.settling++;
  c.finished.wait(lock, [&] {
    if (!c.handler || c.stop) return true;
    for (int i = 0; i < kIrqLines; i++) {
      if (!owed[i]) continue;
      const Line& l = c.lines[i];
      if (l.running || (c.Deliverable(i) && l.deliveries == seen[i])) return false;
    }
    return true;
  });
  c.settling--;
}

int InterruptController::Settling() {
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.settling;
}

bool InterruptController::InInterrupt() const { return t_in_interrupt; }

uint64_t InterruptController::Deliveries(int line) {
  if (!Valid(line)) return 0;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines[line].deliveries;
}

int InterruptController::AddUnmaskListener(Listener listener) {
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  int id = c.next_listener++;
  c.listeners[id] = std::move(listener);
  c.Rebuild();
  return id;
}

void InterruptController::RemoveUnmaskListener(int id) {
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.listeners.erase(id);
  c.Rebuild();
}

}  // namespace sim
