// The display block model: interrupt status, line counter and the HDMI receiver's register pairs.
#include "sim/display_block.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sim/board.h"
#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "model_wait.h"

namespace sim {

namespace {

// Simulates display registers as three blocks on the register bus, whose handlers share one State
// under its mutex. Software reaches that State through the handlers the constructor installs, and
// tests reach it through the public methods. An interrupt follows a fixed order: a status bit is
// stored, the line is pulsed, and the software's read of the status byte collects and clears it.
// WaitFor re-tests its condition when a handler counts a change.
constexpr uint32_t kStatusBlock = 0xEC;  // enable 0xED, status 0xEE (from the interrupt base)
constexpr uint32_t kPairBlock = 0x680;
constexpr uint32_t kPairBlockSize = 0x30;
// Index and data register of each pair, as offsets in the pair block.
constexpr uint32_t kIndexOf[3] = {0x03, 0x26, 0x28};
constexpr uint32_t kDataOf[3] = {0x00, 0x27, 0x29};

uint8_t* Byte(uint32_t phys) { return static_cast<uint8_t*>(PhysToVirt(phys, 1)); }

}  // namespace

struct DisplayBlockModel::State {
  uint32_t base = 0;
  uint32_t irq_base = 0;  // where the status and enable bytes are counted from
  // Handlers take this mutex while the bus's lock is already held, so code holding it uses Load,
  // Store or Byte rather than the bus accessors.
  mutable std::mutex mutex;
  ChangeCount count;
  uint8_t hidden[3][256] = {};
  uint16_t line = 0;
  unsigned step = 37;
  uint64_t latches = 0;
  std::unique_ptr<RegisterBlock> latch_block, status_block, pair_block;

  void Changed() { count.Changed(); }
};

DisplayBlockModel::DisplayBlockModel() : state_(new State) {
  const unsigned chip = ReadChipIdRegister() >> 8;
  const bool near = chip == 0x89 || chip == 0x8A;
  State* s = state_.get();
  s->base = near ? 0x15021000u : 0x15500000u;
  s->irq_base = s->base + (near ? 0u : 0x8000u);

  // Registers 0x00-0x43: the latch (0x00) and the counter (0x42, 0x43); the counter runs while the
  // software polls it, each read of 0x42 showing the line `step` lines on.
  s->latch_block.reset(new RegisterBlock("display-line", s->base, 0x44));
  s->latch_block->SetWriteHandler(0, 1, [s](uint32_t, unsigned width, uint32_t value) {
    s->latch_block->Store(0, width, value);
    if (!(value & 1)) return;
    std::lock_guard<std::mutex> lock(s->mutex);
    s->latches++;
    s->Changed();
  });
  s->latch_block->SetReadHandler(0x42, 1, [s](uint32_t, unsigned) -> uint32_t {
    std::lock_guard<std::mutex> lock(s->mutex);
    const uint32_t total_reg = *Byte(s->base + 0x108) | ((*Byte(s->base + 0x109) & 0x3Fu) << 8);
    const uint32_t total = total_reg ? total_reg : 1125u;
    s->line = static_cast<uint16_t>((s->line + s->step) % total);
    return s->line & 0xFFu;
  });
  s->latch_block->SetReadHandler(0x43, 1, [s](uint32_t, unsigned) -> uint32_t {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Does not advance the counter, so reading 0x42 and then 0x43 gives two parts of one line: 300
    // (0x12C) shows 0x2C, then 1 in the low nibble.
    return (s->latch_block->Load(0x43, 1) & 0xF0u) | ((s->line >> 8) & 0x0Fu);
  });

  s->status_block.reset(new RegisterBlock("display-status", s->irq_base + kStatusBlock, 4));
  s->status_block->SetReadHandler(2, 1, [s](uint32_t, unsigned) -> uint32_t {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Load and clear share one lock with RaiseStatus, so a bit raised meanwhile is either returned
    // here or kept for the next read.
    const uint32_t v = s->status_block->Load(2, 1);
    s->status_block->Store(2, 1, 0);
    s->Changed();
    return v;
  });

  s->status_block->SetWriteHandler(1, 1, [s](uint32_t, unsigned width, uint32_t value) {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->status_block->Store(1, width, value);
    s->Changed();
  });

  s->pair_block.reset(new RegisterBlock("display-hdmi", s->base + kPairBlock, kPairBlockSize));
  for (int p = 0; p < 3; p++) {
    s->pair_block->SetWriteHandler(kDataOf[p], 1, [s, p](uint32_t, unsigned, uint32_t value) {
      std::lock_guard<std::mutex> lock(s->mutex);
      // The index register is plain storage, and its byte always fits the 256 entries. Storing
      // 0x10 at 0x26, then 0x5A at 0x27, sets hidden[1][0x10] to 0x5A.
      s->hidden[p][s->pair_block->Load(kIndexOf[p], 1)] = static_cast<uint8_t>(value);
      s->Changed();
    });
    s->pair_block->SetReadHandler(kDataOf[p], 1, [s, p](uint32_t, unsigned) -> uint32_t {
      std::lock_guard<std::mutex> lock(s->mutex);
      return s->hidden[p][s->pair_block->Load(kIndexOf[p], 1)];
    });
  }
  if (!s->latch_block->Attach() || !s->status_block->Attach() || !s->pair_block->Attach()) {
    std::fprintf(stderr, "DisplayBlockModel: the display registers are held by another model\n");
    std::abort();
  }
}

DisplayBlockModel::~DisplayBlockModel() {
  // Detach takes the bus's exclusive lock, so a handler using the raw State pointer finishes
  // before the State is freed.
  state_->pair_block->Detach();
  state_->status_block->Detach();
  state_->latch_block->Detach();
  Irqs().Lower(kIrq);
}

uint32_t DisplayBlockModel::base() const { return state_->base; }

// Stores the bit before pulsing so that the interrupt handler finds it, and drops the mutex first
// so that the handler's status read need not wait. Unread bits accumulate: Display then Capture
// leaves 0x0A.
static void RaiseStatus(DisplayBlockModel::State* s, uint8_t bit) {
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->status_block->Store(2, 1, s->status_block->Load(2, 1) | bit);
  }
  Irqs().Pulse(DisplayBlockModel::kIrq);
}

void DisplayBlockModel::Display() { RaiseStatus(state_.get(), 0x02); }
void DisplayBlockModel::Capture() { RaiseStatus(state_.get(), 0x08); }
void DisplayBlockModel::Hdmi() { RaiseStatus(state_.get(), 0x10); }

uint8_t DisplayBlockModel::Hidden(Pair pair, uint8_t reg) const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->hidden[pair][reg];
}

void DisplayBlockModel::SetHidden(Pair pair, uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->hidden[pair][reg] = value;
}

uint16_t DisplayBlockModel::Line() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->line;
}

// The next read of 0x42 adds the step first: with step 37 and 1125 lines, SetLine(100) makes it
// show 137.
void DisplayBlockModel::SetLine(uint16_t line) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->line = line;
}

unsigned DisplayBlockModel::LineStep() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->step;
}

void DisplayBlockModel::SetLineStep(unsigned step) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->step = step;
}

uint64_t DisplayBlockModel::Latches() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->latches;
}

// The condition runs without the mutex held, so it may call the locking getters above.
bool DisplayBlockModel::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  return state_->count.WaitFor(state_->mutex, done, timeout_ms);
}

}  // namespace sim
