// The I2C buses of the simulated board (i2c-0 .. i2c-2) and the chips on them.
//
// A bus routes each transfer to the device attached at its 7-bit address; a transfer to an address
// where nothing is attached is not acknowledged. Devices run under the bus's lock, one transfer at
// a time, and must not call back into the bus. The I2C bus driver of the board reaches the buses
// here; tests attach chips of their own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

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
  void Detach(uint8_t address7);

  // A transfer with both counts 0 only addresses the device (a probe).
  bool Write(uint8_t address7, const uint8_t* sub, size_t sub_count, const uint8_t* data, size_t count);
  bool Read(uint8_t address7, const uint8_t* sub, size_t sub_count, uint8_t* data, size_t count);

  // Transfers attempted on this bus, acknowledged or not.
  uint64_t Transfers();
  // Transfers attempted to one address.
  uint64_t TransfersTo(uint8_t address7);

 private:
  std::mutex mutex_;
  I2cDevice* devices_[128] = {};
  uint64_t transfers_ = 0;
  uint64_t per_address_[128] = {};
};

// Bus n of the board (0..2); null for another number.
I2cBus* I2cBusAt(unsigned bus);

}  // namespace sim
