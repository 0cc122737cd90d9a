// The display block of the simulated board: what the video display driver (/dev/disp_video) sees
// of it, as a hardware model on the register bus.
//
// The block lies at 0x15021000 on chip ids 0x89 and 0x8A and at 0x15500000 on the others; its
// interrupt status and enable bytes at 0xEE/0xED (0x80EE/0x80ED on the others). IRQ 20 is the
// block's one line.
//   - Interrupts: Display(), Capture() and Hdmi() set status bit 1, 3 or 4 and pulse IRQ 20 (an
//     edge: the driver never writes the status). Reading the status byte clears it, as the
//     hardware does. WaitFor also sees status reads and enable writes.
//   - Line counter: writing register 0x00 with bit 0 set latches it (counted); the counter runs
//     while the software polls: each read of register 0x42 shows the line `LineStep()` lines on,
//     modulo the vertical total (registers 0x108, 0x109 bits 0-5; 1125 while they hold 0), and
//     0x43 bits 0-3 its high bits.
//   - HDMI receiver: three index/data pairs, A (index 0x683, data 0x680), B (0x6A6, 0x6A7) and C
//     (0x6A8, 0x6A9), each with 256 hidden registers.
// Every other register of the block is plain memory (sim::ReadPhys / WritePhys reach it).
// Attaches in the constructor, detaches in the destructor; one at a time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

namespace sim {

class DisplayBlockModel {
 public:
  static constexpr int kIrq = 20;
  enum Pair { kPairA = 0, kPairB = 1, kPairC = 2 };

  // For the chip the board has now (sim::ReadChipIdRegister).
  DisplayBlockModel();
  ~DisplayBlockModel();
  DisplayBlockModel(const DisplayBlockModel&) = delete;
  DisplayBlockModel& operator=(const DisplayBlockModel&) = delete;

  uint32_t base() const;
  // Physical address of a register of the block.
  uint32_t Phys(uint32_t offset) const { return base() + offset; }

  void Display();
  void Capture();
  void Hdmi();

  uint8_t Hidden(Pair pair, uint8_t reg) const;
  void SetHidden(Pair pair, uint8_t reg, uint8_t value);

  uint16_t Line() const;
  void SetLine(uint16_t line);
  unsigned LineStep() const;
  void SetLineStep(unsigned step);
  uint64_t Latches() const;

  // Blocks (real time, up to timeout_ms) until `done` holds; tested after every register write of
  // the block. True when it held.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim
