// I2C buses and register chips of the simulated board: transfer and wire level, gates, the
// pull-up fault.
#include "sim/i2c.h"

#include <cstring>

namespace sim {

// The first sub byte sets the register pointer. Without one, the access goes on where the last one
// ended, which byte-by-byte reads from I2cBus::Receive depend on.
bool I2cRegisterDevice::Write(const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sub_count > 0) pointer_ = sub[0];
  for (size_t i = 0; i < count; i++) regs_[pointer_++] = data[i];
  return true;
}

bool I2cRegisterDevice::Read(const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (sub_count > 0) pointer_ = sub[0];
  for (size_t i = 0; i < count; i++) data[i] = regs_[pointer_++];
  return true;
}

uint8_t I2cRegisterDevice::Reg(uint8_t reg) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return regs_[reg];
}

void I2cRegisterDevice::SetReg(uint8_t reg, uint8_t value) {
  std::lock_guard<std::mutex> lock(mutex_);
  regs_[reg] = value;
}

bool I2cBus::Attach(uint8_t address7, I2cDevice* device) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address7 > 0x7F || !device || devices_[address7]) return false;
  devices_[address7] = device;
  return true;
}

// A gated device has its own slot, so it can share an address with a plain one. The bus keeps the
// pointer to the flag, which must outlive the attachment.
bool I2cBus::AttachGated(uint8_t address7, I2cDevice* device, const std::atomic<bool>* open) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address7 > 0x7F || !device || !open || gated_[address7]) return false;
  gated_[address7] = device;
  gates_[address7] = open;
  return true;
}

void I2cBus::Detach(uint8_t address7) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address7 > 0x7F) return;
  // Drops the device from a transaction in progress, so later bytes do not reach a detached
  // device.
  if (current_ && (current_ == devices_[address7] || current_ == gated_[address7])) current_ = nullptr;
  devices_[address7] = nullptr;
  gated_[address7] = nullptr;
  gates_[address7] = nullptr;
}

// Expects mutex_ to be held. The gate is read at every lookup: while open, its device hides the
// plain one at the same address.
I2cDevice* I2cBus::Find(uint8_t address7) {
  if (address7 > 0x7F) return nullptr;
  if (gated_[address7] && gates_[address7]->load()) return gated_[address7];
  return devices_[address7];
}

bool I2cBus::Present(uint8_t address7) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Find(address7) != nullptr;
}

// Delivers a whole transfer at once. The bus lock is held during the device call, so a device must
// not call back into the same bus.
bool I2cBus::Write(uint8_t address7, const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_++;
  if (address7 > 0x7F) return false;
  // Counted before the lookup, so attempts that nobody answers are included.
  per_address_[address7]++;
  if (all_ack_) return true;
  I2cDevice* d = Find(address7);
  if (!d) return false;
  // With no bytes at all this is an address probe, and the device's presence is the answer.
  if (sub_count == 0 && count == 0) return true;
  return d->Write(sub, sub_count, data, count);
}

bool I2cBus::Read(uint8_t address7, const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_++;
  if (address7 > 0x7F) return false;
  per_address_[address7]++;
  if (all_ack_) {
    if (count) std::memset(data, 0, count);
    return true;
  }
  I2cDevice* d = Find(address7);
  return d && d->Read(sub, sub_count, data, count);
}

// Hands the collected bytes to the device as one write, with mutex_ already held. The first byte
// is the sub-address: 0x10 0xAA 0xBB writes 0xAA and 0xBB from register 0x10.
bool I2cBus::Flush() {
  bool ok = true;  // nothing to deliver: the address already went unanswered, or was only a probe
  if (current_ && !written_.empty())
    ok = current_->Write(written_.data(), 1, written_.data() + 1, written_.size() - 1);
  written_.clear();
  return ok;
}

// Begins or restarts a wire-level transaction; the low bit of the address byte selects reading.
// For a register read, Start(0xA0), Send(0x10), Start(0xA1), Receive() keeps 0x10 as the
// sub-address of the read from device 0x50.
bool I2cBus::Start(uint8_t address_byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  const uint8_t address7 = address_byte >> 1;
  const bool read = (address_byte & 1) != 0;
  transfers_++;
  per_address_[address7]++;
  // Judged from the old state, so it must come before the assignments below. The same holds for
  // Flush, which writes to the old current_.
  const bool continues = open_ && !reading_ && read && address7 == current_address_ && current_ != nullptr;
  if (open_ && !reading_ && !continues) Flush();
  if (!continues) written_.clear();
  open_ = true;
  current_address_ = address7;
  reading_ = read;
  first_read_ = read;
  current_ = all_ack_ ? nullptr : Find(address7);
  return all_ack_ || current_ != nullptr;
}

bool I2cBus::Send(uint8_t byte) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || reading_) return false;
  if (all_ack_) return true;
  if (!current_) return false;
  written_.push_back(byte);
  return true;
}

uint8_t I2cBus::Receive() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!open_ || !reading_) return 0xFF;
  if (all_ack_) return 0x00;
  if (!current_) return 0xFF;
  uint8_t b = 0xFF;
  // The first byte passes on the sub-address kept from the write phase, if there was one. Later
  // bytes pass none and rely on the device advancing its own pointer.
  if (first_read_) {
    current_->Read(written_.data(), written_.size(), &b, 1);
    written_.clear();
    first_read_ = false;
  } else {
    current_->Read(nullptr, 0, &b, 1);
  }
  return b;
}

bool I2cBus::Stop() {
  std::lock_guard<std::mutex> lock(mutex_);
  bool ok = true;
  // A write reaches the device only now, so its result is reported here and not by Send.
  if (open_ && !reading_) ok = Flush();
  open_ = false;
  reading_ = false;
  current_ = nullptr;
  written_.clear();
  return ok;
}

bool I2cBus::InTransaction() {
  std::lock_guard<std::mutex> lock(mutex_);
  return open_;
}

void I2cBus::SetAllAcknowledge(bool on) {
  std::lock_guard<std::mutex> lock(mutex_);
  all_ack_ = on;
}

uint64_t I2cBus::Transfers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return transfers_;
}

uint64_t I2cBus::TransfersTo(uint8_t address7) {
  std::lock_guard<std::mutex> lock(mutex_);
  return address7 <= 0x7F ? per_address_[address7] : 0;
}

I2cBus* I2cBusAt(unsigned bus) {
  // Created on first use and never deleted, so the returned pointers stay valid until the process
  // ends.
  static I2cBus* buses = new I2cBus[I2cBus::kBuses];
  return bus < I2cBus::kBuses ? &buses[bus] : nullptr;
}

}  // namespace sim
