// A connected chip on the simulated board for tests of register and I2C users: fake display and
// I2C bus drivers in the test program, the register windows mapped, and an index-port model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "sim/regbus.h"

namespace hyxtest {

// Registers /dev/disp_video (the vertical-sync command returns after 1/60 s of real time) and
// /dev/i2c-0 (transfers go to simulated I2C bus 0) for this process, and declares the register
// blocks the tests reach beyond the board's default map.
void InstallFakeDrivers();

// An index/data port pair on physical page `base`: a write to the index register picks one of
// 256 hidden registers, the data register reads and writes it.
class IndexPortModel {
 public:
  IndexPortModel(uint32_t base, uint8_t index_reg, uint8_t data_reg);
  uint8_t hidden[256] = {};
  uint8_t index = 0;

 private:
  std::unique_ptr<sim::RegisterBlock> block_;
};

class Board : public testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace hyxtest
