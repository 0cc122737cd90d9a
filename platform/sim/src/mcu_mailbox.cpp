// The microcontroller mailbox model.
#include "sim/mcu_mailbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "sim/irq.h"
#include "sim/physmem.h"
#include "sim/regbus.h"
#include "model_wait.h"

namespace sim {

namespace {
// Simulates a mailbox that exchanges fragments of up to 14 data bytes through registers. Toggling
// bit 0x08 of the control register records the fragment in the transmit registers, and toggling
// 0x10 acknowledges the received one. Delivered fragments queue up and enter the receive registers
// one at a time, the next after an acknowledgement. The mutex guards both directions, and
// interrupts are pulsed after it is released.
constexpr uint32_t kControl = 0x00;
constexpr uint32_t kTxHeader = 0x10;
constexpr uint32_t kTxLength = 0x11;
constexpr uint32_t kTxData = 0x12;
constexpr uint32_t kRxHeader = 0x30;
constexpr uint32_t kRxLength = 0x31;
constexpr uint32_t kRxData = 0x32;
constexpr uint32_t kDataBytes = 14;
}  // namespace

struct McuMailboxModel::State {
  mutable std::mutex mutex;
  ChangeCount count;
  std::unique_ptr<RegisterBlock> block;
  std::vector<McuFragment> sent;
  std::deque<McuFragment> incoming;  // the front one is in the receive registers when loaded
  // While this is true the front fragment stays queued, so Pending still counts it until it is
  // acknowledged.
  bool loaded = false;
  bool responding = true;
  uint64_t acknowledged = 0;

  void Changed() { count.Changed(); }
  // Puts the next fragment in the receive registers; true when IRQ 21 is to be pulsed.
  bool LoadNext() {
    if (loaded || incoming.empty()) return false;
    const McuFragment& f = incoming.front();
    block->Store(kRxHeader, 1, static_cast<uint32_t>((f.count << 4) | (f.number & 0x0F)));
    block->Store(kRxLength, 1, f.length);
    // Zero padding removes the tail a longer fragment left behind.
    for (uint32_t i = 0; i < kDataBytes; i++) block->Store(kRxData + i, 1, i < f.data.size() ? f.data[i] : 0);
    loaded = true;
    return true;
  }
};

McuMailboxModel::McuMailboxModel() : state_(new State) {
  if (!RegionCovers(kPhys, 0x1000, RegionKind::kRegisters)) DeclareRegion("reg1500", kPhys, 0x10000, RegionKind::kRegisters);
  State* s = state_.get();
  s->block.reset(new RegisterBlock("mcu-mailbox", kPhys, 0x40));
  // The registers live in a shared file that can hold values from an earlier run; clearing them
  // gives the toggle detection a known start of 0.
  for (uint32_t i = 0; i < 0x40; i++) s->block->Store(i, 1, 0);
  s->block->SetWriteHandler(kControl, 1, [s](uint32_t, unsigned, uint32_t value) {
    bool respond = false, deliver = false;
    {
      std::lock_guard<std::mutex> lock(s->mutex);
      const uint32_t old = s->block->Load(kControl, 1);
      s->block->Store(kControl, 1, value);
      // A change in either direction is an event: 0x00 to 0x08 sends, going back to 0x00 sends
      // again, and rewriting the same value does nothing.
      const uint32_t toggled = old ^ value;
      if (toggled & 0x08) {
        McuFragment f;
        const uint32_t h = s->block->Load(kTxHeader, 1);
        f.count = static_cast<uint8_t>(h >> 4);
        f.number = static_cast<uint8_t>(h & 0x0F);
        f.length = static_cast<uint8_t>(s->block->Load(kTxLength, 1) & 0x0F);
        // The length nibble can reach 15, one more than the data registers hold.
        for (uint32_t i = 0; i < f.length && i < kDataBytes; i++)
          f.data.push_back(static_cast<uint8_t>(s->block->Load(kTxData + i, 1)));
        s->sent.push_back(f);
        respond = s->responding;
      }
      // Without a loaded fragment the toggle is ignored, as the queue may be empty and must not be
      // popped.
      if ((toggled & 0x10) && s->loaded) {
        s->incoming.pop_front();
        s->loaded = false;
        s->acknowledged++;
        deliver = s->LoadNext();
      }
      s->Changed();
    }
    if (respond) Irqs().Pulse(kRespIrq);
    if (deliver) Irqs().Pulse(kRxIrq);
  });
  if (!s->block->Attach()) {
    std::fprintf(stderr, "McuMailboxModel: the mailbox registers are held by another model\n");
    std::abort();
  }
}

McuMailboxModel::~McuMailboxModel() { state_->block->Detach(); }

std::vector<McuFragment> McuMailboxModel::Sent() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->sent;
}

// When off, sent fragments are still recorded but raise no response interrupt; Respond can pulse
// it by hand.
void McuMailboxModel::SetResponding(bool on) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->responding = on;
}

void McuMailboxModel::Respond() { Irqs().Pulse(kRespIrq); }

// Pulses at once only if the receive registers were free; otherwise the acknowledgement that loads
// this fragment pulses for it.
void McuMailboxModel::Deliver(const McuFragment& fragment) {
  bool pulse;
  {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->incoming.push_back(fragment);
    pulse = state_->LoadNext();
    state_->Changed();
  }
  if (pulse) Irqs().Pulse(kRxIrq);
}

void McuMailboxModel::DeliverPackage(const std::vector<uint8_t>& data) {
  // Rounds up: 30 bytes give (30 + 13) / 14 = 3 fragments of 14, 14 and 2 bytes, numbered from 1.
  // Empty data delivers nothing. The header has four bits for the count, enough for 15 fragments
  // or 210 bytes.
  const size_t count = (data.size() + kDataBytes - 1) / kDataBytes;
  for (size_t k = 0; k < count; k++) {
    McuFragment f;
    f.count = static_cast<uint8_t>(count);
    f.number = static_cast<uint8_t>(k + 1);
    const size_t n = std::min<size_t>(kDataBytes, data.size() - k * kDataBytes);
    f.length = static_cast<uint8_t>(n);
    f.data.assign(data.begin() + static_cast<long>(k * kDataBytes), data.begin() + static_cast<long>(k * kDataBytes + n));
    Deliver(f);
  }
}

size_t McuMailboxModel::Pending() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->incoming.size();
}

uint64_t McuMailboxModel::Acknowledged() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->acknowledged;
}

bool McuMailboxModel::WaitFor(const std::function<bool()>& done, int timeout_ms) {
  return state_->count.WaitFor(state_->mutex, done, timeout_ms);
}

}  // namespace sim
