// Inside the firmware model: the built-in routines and the state they keep.
#pragma once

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

}  // namespace sim
