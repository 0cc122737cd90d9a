// The microcontroller's register mailbox of the simulated board (physical 0x15000000), the far end
// of /dev/mcu_comm.
//
// Registers (bytes): 0x00 control, 0x10 transmit header (count << 4 | number), 0x11 transmit length
// (bits 0-3), 0x12-0x1F transmit data, 0x30 receive header, 0x31 receive length, 0x32-0x3F receive
// data. IRQ 21: a receive fragment waits; IRQ 22: the microcontroller took the transmit fragment.
//   - Transmit: when the main CPU toggles control bit 3 the model takes the fragment from the
//     transmit registers (Sent()) and, while responding (the default), pulses IRQ 22.
//   - Receive: Deliver() queues fragments; the first is put in the receive registers and IRQ 21
//     pulsed; each toggle of control bit 4 (the main CPU took it) brings the next.
// Attaches in the constructor (declaring the mailbox's register region when the board has none),
// detaches in the destructor.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace sim {

struct McuFragment {
  uint8_t count = 0;   // bits 4-7 of the header
  uint8_t number = 0;  // bits 0-3
  uint8_t length = 0;  // length register bits 0-3
  std::vector<uint8_t> data;
};

class McuMailboxModel {
 public:
  static constexpr uint32_t kPhys = 0x15000000;
  static constexpr int kRxIrq = 21;
  static constexpr int kRespIrq = 22;

  McuMailboxModel();
  ~McuMailboxModel();
  McuMailboxModel(const McuMailboxModel&) = delete;
  McuMailboxModel& operator=(const McuMailboxModel&) = delete;

  // Fragments the main CPU sent, in order.
  std::vector<McuFragment> Sent() const;
  void SetResponding(bool on);
  // Answers the fragment in flight now (IRQ 22), for a test that turned responding off.
  void Respond();

  // Queues fragments for the main CPU; `length` is written as given (the data carries 14 bytes at
  // most).
  void Deliver(const McuFragment& fragment);
  // Cuts a package into fragments of 14 bytes (numbered from 1) and queues them.
  void DeliverPackage(const std::vector<uint8_t>& data);
  // Fragments queued or in the receive registers, not yet acknowledged.
  size_t Pending() const;
  uint64_t Acknowledged() const;

  // Blocks (real time, up to timeout_ms) until `done` holds; tested after every change.
  bool WaitFor(const std::function<bool()>& done, int timeout_ms = 5000);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace sim
