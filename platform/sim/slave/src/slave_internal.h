// Inside the firmware model: the built-in routines and the state they keep.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "sim/slave_cpu.h"

namespace sim {

class BuiltinRoutines {
 public:
  // One entry for every firmware routine of the name table; closures over this object.
  std::vector<SlaveRoutineEntry> Table();
  SlaveState State();

 private:
  std::mutex mutex_;
  SlaveState state_;
};

// "Streamhub_StartJPEGIdct" (slave_idct.cpp): the JPEG decoder's inverse DCT. `notify` calls the
// main CPU's routine with an argument record {2, event, the area's name}.
class IdctFirmware {
 public:
  using Notify = std::function<void(const uint32_t* args, uint32_t* results)>;
  explicit IdctFirmware(Notify notify);
  void Run(const uint32_t* args, uint32_t* results);

 private:
  void Tell(uint32_t event);

  Notify notify_;
  std::mutex mutex_;
  uint32_t area_ = 0;  // physical address of the block area; 0 before a set-up and after a stop
  uint32_t name_ = 0;  // what the main CPU calls the area in its notify routine
};

}  // namespace sim
