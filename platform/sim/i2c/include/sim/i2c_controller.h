// The SoC's three I2C master controllers, as hardware models on the register bus.
//
// Controller n drives bus n (sim/i2c.h) and raises interrupt line 32 + n. Each has a 32-byte block
// of byte registers:
//
//   0x00 control   bit 0 enable; writing bit 1 runs a START step (START, the address register's
//                  byte, then one data step: the data register's byte is sent, or one byte is
//                  received into it), bit 3 a NEXT step (one data step in the direction of the last
//                  START), bit 2 a STOP step. Bits 1-3 clear themselves; one step per write (START
//                  before NEXT before STOP). A step with the controller disabled does nothing.
//   0x04 address   7-bit address << 1, bit 0 set for a read
//   0x08 data      the byte to send before a step, the byte received after a step
//   0x0C status    bit 0 step completed, bit 2 address not acknowledged, bit 3 data not
//                  acknowledged (or a written message refused at STOP); writing a 1 clears a bit.
//                  The interrupt line is asserted while bit 0 is set.
//   0x10, 0x11     clock divider, low and high byte (stored)
//   0x14 line      bit 0 software control of the lines; bit 1 SCL driven; bit 2 SDA driven; read
//                  only: bit 3 the SCL line as it is (no device stretches the clock), bit 4 the SDA
//                  line as it is (low when the master or a device pulls it down)
//   0x18 busy      bit 3 set while the controller holds the bus (from a START to its STOP); writing
//                  it 0 ends the message, unless the bus is stuck
//   0x1C timing    stored
//
// Choices of the model: after an unacknowledged address or byte the controller ends the message on
// the bus by itself (its STOP step then has nothing to end). A step completes at once, on the
// writing thread; the interrupt follows through the interrupt controller.
//
// In software control the model decodes the lines as a device would see them: START and STOP
// (SDA falling or rising while SCL is high), address and data bytes clocked on SCL, the devices'
// acknowledgements and read bytes driven on SDA while SCL is low. When one write changes both lines,
// a falling SCL takes effect first and a rising SCL last, so that no START or STOP is read into it.
// Each decoded sequence up to its STOP goes to the line log as text: "S 0xA0 A 0x10 A 0x42 A P"
// ("S" START, "Sr" repeated START, bytes in hex each followed by "A" or "N" as the acknowledge
// clock saw SDA, "P" STOP).
//
// The steps of the controller go to a step log in the same notation, one entry per message up to its
// STOP: "S 0xA0 A 0x10 A Sr 0xA1 A 0x55 P" (a byte received by a step has no acknowledgement of
// its own: the controller gives it).
//
// Faults and checks for tests:
//   - stuck bus: the next step does not complete and the bus stays busy, whatever is written to the
//     busy register, until a STOP is driven on the lines in software control;
//   - held steps: steps complete only when released;
//   - collisions: counts software control switched on while the controller holds the bus, and
//     controller steps run while software control is on (the two paths share the lines).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/i2c.h"

namespace sim {

constexpr uint32_t kI2cControllerPhys[I2cBus::kBuses] = {0x15027100, 0x15027200, 0x15027400};
constexpr int kI2cControllerIrq[I2cBus::kBuses] = {32, 33, 34};
constexpr uint32_t kI2cControllerSize = 0x20;

class I2cControllerModel {
 public:
  explicit I2cControllerModel(unsigned bus);
  ~I2cControllerModel();  // detaches and lowers its line
  I2cControllerModel(const I2cControllerModel&) = delete;
  I2cControllerModel& operator=(const I2cControllerModel&) = delete;

  bool Attach();
  void Detach();
  bool Attached();

  // Back to power-on: registers, faults, logs and counters cleared, the line lowered.
  void Reset();

  // Decoded sequences of software control, oldest first.
  std::vector<std::string> LineLog();
  void ClearLineLog();
  // The controller's messages, oldest first.
  std::vector<std::string> StepLog();
  void ClearStepLog();

  void InjectStuck();
  bool Stuck();
  void HoldSteps(bool hold);
  uint64_t Collisions();
  uint64_t Steps();  // steps requested through the control register
  uint16_t Divider();
  uint8_t Timing();
  bool Enabled();

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

// The board's controller n (0..2), created on first use, not attached.
I2cControllerModel& I2cController(unsigned bus);
// Attaches the three controllers (those already attached stay). False when a block cannot be
// attached.
bool AttachI2cControllers();

}  // namespace sim
