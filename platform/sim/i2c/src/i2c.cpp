// I2C buses and register chips of the simulated board.
#include "sim/i2c.h"

namespace sim {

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

void I2cBus::Detach(uint8_t address7) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (address7 <= 0x7F) devices_[address7] = nullptr;
}

bool I2cBus::Write(uint8_t address7, const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_++;
  if (address7 > 0x7F) return false;
  per_address_[address7]++;
  I2cDevice* d = devices_[address7];
  if (!d) return false;
  if (sub_count == 0 && count == 0) return true;
  return d->Write(sub, sub_count, data, count);
}

bool I2cBus::Read(uint8_t address7, const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count) {
  std::lock_guard<std::mutex> lock(mutex_);
  transfers_++;
  if (address7 > 0x7F) return false;
  per_address_[address7]++;
  I2cDevice* d = devices_[address7];
  return d && d->Read(sub, sub_count, data, count);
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
  static I2cBus* buses = new I2cBus[I2cBus::kBuses];
  return bus < I2cBus::kBuses ? &buses[bus] : nullptr;
}

}  // namespace sim
