// The I2C buses of the simulated board (i2c-0 .. i2c-2) and the chips on them.
//
// A bus routes each transfer to the device attached at its 7-bit address; a transfer to an address
// where nothing is attached is not acknowledged. Devices run under the bus's lock, one transfer at
// a time, and must not call back into the same bus (a demodulator relaying to its tuner uses a bus
// of its own). The I2C controllers of the board (sim/i2c_controller.h) drive the buses; tests and
// stand-in drivers may also call the transfer level directly.
//
// Two levels reach the devices:
//   - transfer level (Write, Read): one whole transfer, sub-address and data as the caller split them;
//   - wire level (Start, Send, Receive, Stop): what a master puts on the lines, byte by byte. A
//     written message reaches the device as one Write when it ends (STOP, or a START that does not
//     continue it), its first byte as the sub-address. A repeated START that reads from the same
//     device right after a write turns that write into the read's sub-address. Each received byte is
//     one Read of one byte (the first with the pending sub-address, the others without, so a
//     register chip's pointer moves on). Only the address is acknowledged by presence; the device's
//     verdict on a written message comes with the STOP that delivers it.
//
// Gates: a device behind a demodulator's tuner gate answers only while its gate is open, and while
// it does it shadows a device attached directly at the same address (the simulated board carries the
// tuner modules of both of its front ends on bus 0; on a set only one of them is fitted).
//
// Fault: with "all acknowledge" (a bus without pull-ups, its data line held low) every address and
// byte is acknowledged and every byte read is 0x00; no device is reached.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace sim {

class I2cDevice {
 public:
  virtual ~I2cDevice() = default;
  // One write transfer: the sub-address bytes, then the data bytes, as the master sent them.
  // False: not acknowledged.
  virtual bool Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) = 0;
  // Sends the sub-address (may be empty), then reads `count` bytes. False: not acknowledged.
  virtual bool Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) = 0;
};

// A chip with 256 byte registers behind a one-byte sub-address that advances with each byte (a
// transfer without sub-address goes on from where the last one ended).
class I2cRegisterDevice : public I2cDevice {
 public:
  bool Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) override;
  bool Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) override;

  // The model's side (no transfer counted).
  uint8_t Reg(uint8_t reg) const;
  void SetReg(uint8_t reg, uint8_t value);

 private:
  mutable std::mutex mutex_;
  uint8_t regs_[256] = {};
  uint8_t pointer_ = 0;
};

class I2cBus {
 public:
  static constexpr unsigned kBuses = 3;

  // False when the address is above 0x7F or taken. The bus does not own the device.
  bool Attach(uint8_t address7, I2cDevice* device);
  // A device behind a gate: it answers while *open is true. False when the address is above 0x7F or
  // already has a gated device.
  bool AttachGated(uint8_t address7, I2cDevice* device, const std::atomic<bool>* open);
  // Removes the direct and the gated device at the address.
  void Detach(uint8_t address7);
  // True when a device (direct, or gated with its gate open) answers at the address now.
  bool Present(uint8_t address7);

  // --- transfer level ---
  // A transfer with both counts 0 only addresses the device (a probe).
  bool Write(uint8_t address7, const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count);
  bool Read(uint8_t address7, const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count);

  // --- wire level ---
  // START (or a repeated START) and the address byte (7-bit address << 1 | read bit). True: acknowledged.
  bool Start(uint8_t address_byte);
  // One data byte written by the master. True: acknowledged.
  bool Send(uint8_t byte);
  // One data byte read by the master (0xFF when nobody answers).
  uint8_t Receive();
  // STOP. False when the device refused the written message it delivers.
  bool Stop();
  // True between a START and its STOP.
  bool InTransaction();

  // Fault: every address and byte acknowledged, reads 0x00 (see above).
  void SetAllAcknowledge(bool on);

  // Transfers attempted on this bus (a START on the wire counts as one), acknowledged or not.
  uint64_t Transfers();
  // Transfers attempted to one address.
  uint64_t TransfersTo(uint8_t address7);

 private:
  I2cDevice* Find(uint8_t address7);  // under mutex_
  bool Flush();                       // delivers a pending written message; under mutex_

  std::mutex mutex_;
  I2cDevice* devices_[128] = {};
  I2cDevice* gated_[128] = {};
  const std::atomic<bool>* gates_[128] = {};
  uint64_t transfers_ = 0;
  uint64_t per_address_[128] = {};
  bool all_ack_ = false;
  // The wire-level message in progress.
  bool open_ = false;
  I2cDevice* current_ = nullptr;
  uint8_t current_address_ = 0;
  bool reading_ = false;
  bool first_read_ = false;
  std::vector<uint8_t> written_;  // write: the bytes so far; read: the pending sub-address
};

// Bus n of the board (0..2); null for another number.
I2cBus* I2cBusAt(unsigned bus);

}  // namespace sim
