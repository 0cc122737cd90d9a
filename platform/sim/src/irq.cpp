// The interrupt controller: lines, masks, and the delivery thread.
#include "sim/irq.h"

#include <pthread.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/env.h"

namespace sim {

namespace {

thread_local bool t_in_interrupt = false;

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
  std::condition_variable finished;  // Synchronize waits here
  Line lines[kIrqLines];
  InterruptController::Handler handler;
  bool thread_started = false;
  std::map<int, InterruptController::Listener> listeners;
  int next_listener = 1;

  bool Deliverable(int i) const { return (lines[i].level || lines[i].edge) && !lines[i].masked; }

  void Run() {
    plat::NameThread("sim-irq");
    t_in_interrupt = true;
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      int line = -1;
      if (handler) {
        for (int i = 0; i < kIrqLines; i++) {
          if (Deliverable(i)) {
            line = i;
            break;
          }
        }
      }
      if (line < 0) {
        changed.wait(lock);
        continue;
      }
      Line& l = lines[line];
      l.edge = false;
      l.running = true;
      l.deliveries++;
      InterruptController::Handler h = handler;
      lock.unlock();
      h(line);
      lock.lock();
      l.running = false;
      finished.notify_all();
    }
  }
};

Controller& The() {
  static Controller* c = new Controller;  // the delivery thread uses it until the process ends
  return *c;
}

bool Valid(int line) { return line >= 0 && line < kIrqLines; }

}  // namespace

InterruptController& Irqs() {
  static InterruptController controller;
  return controller;
}

void InterruptController::SetLevel(int line, bool asserted) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  if (c.lines[line].level == asserted) return;
  c.lines[line].level = asserted;
  if (asserted) c.changed.notify_all();
}

void InterruptController::Pulse(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.lines[line].edge = true;
  c.changed.notify_all();
}

bool InterruptController::Asserted(int line) {
  if (!Valid(line)) return false;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  return c.lines[line].level;
}

void InterruptController::SetHandler(Handler handler) {
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.handler = std::move(handler);
  if (c.handler && !c.thread_started) {
    c.thread_started = true;
    std::thread([&c] { c.Run(); }).detach();
  }
  c.changed.notify_all();
}

void InterruptController::Mask(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.lines[line].masked = true;
}

void InterruptController::Unmask(int line) {
  if (!Valid(line)) return;
  Controller& c = The();
  std::vector<Listener> listeners;
  {
    std::lock_guard<std::mutex> lock(c.mutex);
    c.lines[line].masked = false;
    c.changed.notify_all();
    for (auto& [id, fn] : c.listeners) listeners.push_back(fn);
  }
  for (auto& fn : listeners) fn(line);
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
  return id;
}

void InterruptController::RemoveUnmaskListener(int id) {
  Controller& c = The();
  std::lock_guard<std::mutex> lock(c.mutex);
  c.listeners.erase(id);
}

}  // namespace sim
