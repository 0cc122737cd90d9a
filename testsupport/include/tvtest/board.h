// A connected chip on the simulated board for tests of register and I2C users: fake display and
// I2C bus drivers in the test program, the register windows mapped, and an index-port model.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "sim/regbus.h"

namespace hyxtest {

// Registers /dev/disp_video (the vertical-sync command returns after 1/60 s of real time) and
// /dev/i2c-0 (transfers go to simulated I2C bus 0) for this process, and declares the register
// blocks the tests reach beyond the board's default map.
void InstallFakeDrivers();

// Index/data port pairs on physical page `base`: a write to a port's index register picks one of
// its 256 hidden registers, its data register reads and writes it. The rest of the page is plain
// memory.
class IndexPortModel {
 public:
  IndexPortModel(uint32_t base, uint8_t index_reg, uint8_t data_reg);
  // Several ports on one page, each {index register, data register}.
  IndexPortModel(uint32_t base, std::vector<std::pair<uint8_t, uint8_t>> ports);
  // The first port's hidden registers and index.
  uint8_t hidden[256] = {};
  uint8_t index = 0;
  // The hidden registers of a port, in the order given (0 is `hidden`).
  uint8_t* Port(size_t port);

 private:
  struct Extra {
    uint8_t index = 0;
    uint8_t hidden[256] = {};
  };
  std::vector<Extra> extra_;
  std::unique_ptr<sim::RegisterBlock> block_;
};

class Board : public testing::Test {
 protected:
  void SetUp() override;
  // Ends the connection SetUp made, so the next test (or a test with no board) starts unconnected.
  void TearDown() override;
};

}  // namespace hyxtest
