// The interrupt controller of the simulated board.
//
// Models raise lines (device side); the kernel shim (platform/kernel) takes them (CPU side). A line
// is delivered while it is pending (its level is asserted, or an edge was latched) and not masked;
// delivery runs the one CPU handler on the controller's own thread, the board's "interrupt
// context" (or on the raising thread, see DeliverHere), one line at a time, lowest line first. A level line that is still asserted and
// unmasked after its handler returns is delivered again, as on the hardware: the handler (or the
// driver through it) must clear the source or mask the line. Lines start masked.
//
// The controller never holds its own lock while it calls the handler or listeners, so handlers may
// mask, unmask and raise lines, and models may call into it while holding their own locks.
#pragma once

#include <cstdint>
#include <functional>

namespace sim {

constexpr int kIrqLines = 64;

class InterruptController {
 public:
  using Handler = std::function<void(int line)>;
  using Listener = std::function<void(int line)>;

  // --- device side ---
  void SetLevel(int line, bool asserted);
  void Raise(int line) { SetLevel(line, true); }
  void Lower(int line) { SetLevel(line, false); }
  // Latches one edge: delivered once when unmasked, whatever the level.
  void Pulse(int line);
  bool Asserted(int line);

  // While one lives on a thread, a line that thread raises (SetLevel, Pulse) or unmasks is not
  // handed to the delivery thread: when the outermost one ends, each line then owed is delivered on this thread,
  // once, if no handler is running (the board's CPU takes the interrupt at once); what is left goes
  // to the delivery thread as usual. A model that feeds the board on its caller's thread (packets
  // into the demultiplexer) opens one before it takes its own lock, so that the handler runs after
  // the lock is released: one thread wake-up fewer for every interrupt a batch raises. The thread
  // counts as in interrupt context (InInterrupt) while the handler runs. Not for a thread that
  // holds a lock a handler may take.
  class DeliverHere {
   public:
    DeliverHere();
    ~DeliverHere();
    DeliverHere(const DeliverHere&) = delete;
    DeliverHere& operator=(const DeliverHere&) = delete;
  };

  // --- CPU side ---
  // Installs the handler and starts the delivery thread. Null stops delivery (pending lines wait)
  // and joins the thread once the running handler returned, unless called from the handler.
  void SetHandler(Handler handler);
  void Mask(int line);
  void Unmask(int line);
  bool Masked(int line);
  // Pending (level or latched edge), whatever the mask.
  bool Pending(int line);
  // Waits until the handler is not running for `line` (returns at once on the delivery thread).
  void Synchronize(int line);
  // Waits until every line that is deliverable now has been delivered and its handler returned.
  // On the board the CPU takes a raised interrupt within microseconds, so a driver's time-out never
  // wins against one; here the delivery thread can be held up by the host's load, and a time-out
  // that ran out calls this before it gives up. Returns at once on the delivery thread or with no
  // handler installed.
  void Settle();
  // Threads waiting in Settle (for tests).
  int Settling();
  // True on the delivery thread.
  bool InInterrupt() const;
  // Number of deliveries of `line` so far.
  uint64_t Deliveries(int line);

  // Listeners hear when software unmasks a line (after it is unmasked); models use it to learn that
  // the driver has finished with the previous interrupt. Returns an id for RemoveUnmaskListener.
  int AddUnmaskListener(Listener listener);
  void RemoveUnmaskListener(int id);
};

InterruptController& Irqs();

}  // namespace sim
