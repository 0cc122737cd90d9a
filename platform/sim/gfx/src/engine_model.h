// The 2D engine of the board (see simgfx/gfx.h for what it does with its registers).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "sim/regbus.h"
#include "simgfx/gfx.h"

namespace simgfx {

class EngineModel {
 public:
  EngineModel();
  ~EngineModel();
  bool Attach();
  void Detach();
  EngineStats Stats();
  void Record(bool on);
  std::vector<EngineWrite> TakeWrites();

  // One operation as the registers described it when it was started.
  struct Op;

 private:
  void RegWrite(uint32_t off, unsigned width, uint32_t value);
  uint32_t RegRead(uint32_t off, unsigned width);
  void PortWrite(uint32_t value);
  void ResetWrite(uint32_t off, unsigned width, uint32_t value);

  // Called with mutex_ held.
  void Start(uint32_t control);
  void Finish();

  sim::RegisterBlock regs_;
  sim::RegisterBlock port_;
  sim::RegisterBlock reset_;
  std::mutex mutex_;
  uint8_t pattern_writes_[32] = {};
  std::unique_ptr<Op> pending_;  // a rectangle waiting for its data-port words
  EngineStats stats_;
  bool recording_ = false;
  std::vector<EngineWrite> writes_;
};

}  // namespace simgfx
