// request_irq and friends over the simulated interrupt controller.
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"
#include "sim/irq.h"

namespace {

struct Action {
  irq_handler_t handler;
  unsigned long flags;
  std::string name;
  void* dev_id;
};

struct Line {
  std::vector<Action> actions;
  int depth = 1;  // disable depth; a line without handlers is disabled
  int unhandled = 0;
};

std::mutex g_mutex;
Line g_lines[sim::kIrqLines];
// Serialises installing and removing the dispatcher (never held by Dispatch, so removing it may
// wait for the delivery thread).
std::mutex g_dispatcher_mutex;
bool g_dispatcher_set = false;  // under g_dispatcher_mutex

// Runs in the board's interrupt context (the controller's delivery thread, or the thread that raised
// the line, sim::InterruptController::DeliverHere): every handler of the line, under the CPU lock.
void Dispatch(int irq) {
  std::vector<Action> actions;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    actions = g_lines[irq].actions;
  }
  int handled = 0;
  kshim::RunAtomic([&] {
    struct pt_regs regs = {0};
    for (const Action& a : actions) handled |= a.handler(irq, a.dev_id, &regs);
  });
  if (handled || actions.empty()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_lines[irq].unhandled = 0;
    return;
  }
  bool give_up = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& l = g_lines[irq];
    if (++l.unhandled >= 1000) {
      // A level line nobody clears would be delivered for ever: switch it off, as Linux does.
      give_up = true;
      l.unhandled = 0;
      if (l.depth++ == 0) sim::Irqs().Mask(irq);
    }
  }
  if (give_up) printk("<0>irq %d: nobody cared, disabling it\n", irq);
}

bool Valid(unsigned int irq) { return irq < static_cast<unsigned int>(sim::kIrqLines); }

}  // namespace

int request_irq(unsigned int irq, irq_handler_t handler, unsigned long flags, const char* name, void* dev_id) {
  if (!Valid(irq) || !handler) return -EINVAL;
  if ((flags & IRQF_SHARED) && !dev_id) return -EINVAL;
  bool unmask = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& l = g_lines[irq];
    if (!l.actions.empty()) {
      bool all_share = (flags & IRQF_SHARED) != 0;
      for (const Action& a : l.actions) all_share = all_share && (a.flags & IRQF_SHARED);
      if (!all_share) return -EBUSY;
    }
    l.actions.push_back({handler, flags, name ? name : "", dev_id});
    if (l.actions.size() == 1) {
      l.depth = 0;
      l.unhandled = 0;
      unmask = true;
    }
  }
  {
    std::lock_guard<std::mutex> dispatcher(g_dispatcher_mutex);
    if (!g_dispatcher_set) {
      g_dispatcher_set = true;
      sim::Irqs().SetHandler(Dispatch);
    }
  }
  if (unmask) sim::Irqs().Unmask(static_cast<int>(irq));
  return 0;
}

void free_irq(unsigned int irq, void* dev_id) {
  if (!Valid(irq)) return;
  bool mask = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& l = g_lines[irq];
    for (auto it = l.actions.begin(); it != l.actions.end(); ++it) {
      if (it->dev_id == dev_id) {
        l.actions.erase(it);
        break;
      }
    }
    if (l.actions.empty()) {
      l.depth = 1;
      mask = true;
    }
  }
  if (mask) {
    sim::Irqs().Mask(static_cast<int>(irq));
    if (!kshim::HoldsCpuLock()) sim::Irqs().Synchronize(static_cast<int>(irq));
  }
  // The last handler gone: the board's delivery thread stops with it (a later request_irq starts
  // it again), so that nothing of the interrupt path outlives its drivers.
  // (From interrupt context the thread cannot be joined: it stays.)
  if (kshim::HoldsCpuLock()) return;
  std::lock_guard<std::mutex> dispatcher(g_dispatcher_mutex);
  bool last = g_dispatcher_set;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    for (const Line& l : g_lines) last = last && l.actions.empty();
  }
  if (last) {
    g_dispatcher_set = false;
    sim::Irqs().SetHandler(nullptr);
  }
}

void enable_irq(unsigned int irq) {
  if (!Valid(irq)) return;
  bool unmask = false;
  bool unbalanced = false;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    Line& l = g_lines[irq];
    if (l.depth == 0) {
      unbalanced = true;
    } else if (--l.depth == 0) {
      unmask = !l.actions.empty();
    }
  }
  if (unbalanced) printk("<4>Unbalanced enable for IRQ %u\n", irq);
  if (!unmask) return;
  if (kshim::HoldsCpuLock() || in_interrupt()) {
    sim::Irqs().Unmask(static_cast<int>(irq));
    return;
  }
  // A pending interrupt is taken here as the line opens (see kernel.h): a driver that serves an
  // interrupt and enables the line again (the section filter's, once for every batch it reads)
  // no longer wakes the delivery thread for the next one and waits for it to run.
  sim::InterruptController::DeliverHere here;
  sim::Irqs().Unmask(static_cast<int>(irq));
}

void disable_irq_nosync(unsigned int irq) {
  if (!Valid(irq)) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_lines[irq].depth++ == 0) sim::Irqs().Mask(static_cast<int>(irq));
}

void disable_irq(unsigned int irq) {
  disable_irq_nosync(irq);
  // A caller holding the CPU lock already keeps every handler out.
  if (Valid(irq) && !kshim::HoldsCpuLock()) sim::Irqs().Synchronize(static_cast<int>(irq));
}
