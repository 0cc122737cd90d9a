// The 2D engine of the board (see simgfx/gfx.h for what it does with its registers).
#pragma once

#include <atomic>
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
  void SetDrawing(bool on);

  // One operation as the registers described it when it was started.
  struct Op;

 private:
  void RegWrite(uint32_t off, unsigned width, uint32_t value);
  uint32_t RegRead(uint32_t off, unsigned width);
  void PortWrite(uint32_t off, unsigned width, uint32_t value);
  void PortWriteRun(const uint32_t* values, size_t count);
  void ResetWrite(uint32_t off, unsigned width, uint32_t value);

  // A block of the engine's registers whose every access goes straight to the model.
  class Block : public sim::RegisterBlock {
   public:
    using Writer = void (EngineModel::*)(uint32_t off, unsigned width, uint32_t value);
    using Reader = uint32_t (EngineModel::*)(uint32_t off, unsigned width);
    using RunWriter = void (EngineModel::*)(const uint32_t* values, size_t count);
    Block(const char* name, uint32_t phys, uint32_t size, EngineModel* model, Writer write, Reader read,
          RunWriter run = nullptr)
        : sim::RegisterBlock(name, phys, size), model_(model), write_(write), read_(read), run_(run) {}
    uint32_t BusRead(uint32_t off, unsigned width) override {
      return read_ ? (model_->*read_)(off, width) : Load(off, width);
    }
    void BusWrite(uint32_t off, unsigned width, uint32_t value) override { (model_->*write_)(off, width, value); }
    void BusWriteRep32(uint32_t off, const uint32_t* values, size_t count) override {
      if (run_) (model_->*run_)(values, count);
      else sim::RegisterBlock::BusWriteRep32(off, values, count);
    }

   private:
    EngineModel* model_;
    Writer write_;
    Reader read_;
    RunWriter run_;
  };

  // Called with mutex_ held.
  void Start(uint32_t control);
  void Finish();
  // Moves a plain copy's rows (the whole of both rectangles in RAM).
  void CopyRows(const Op& op);
  // Data-port words for the waiting operation, one after another; called with mutex_ held.
  void TakeWords(const uint32_t* values, size_t count);
  // The words of up to `count` the waiting operation takes when nothing is drawn, counted as it
  // would take them; called with mutex_ held.
  size_t SkipWords(size_t count);

  Block regs_;
  Block port_;
  Block reset_;
  std::mutex mutex_;
  uint8_t pattern_writes_[32] = {};
  // The operation being started or run; reused from one operation to the next.
  std::unique_ptr<Op> op_;
  Op* pending_ = nullptr;  // op_ while a rectangle waits for its data-port words
  // The new-mode bank and the pattern RAM beside the data port (128 + 64 words).
  const uint32_t* hidden_ = nullptr;
  std::vector<uint8_t> rows_;     // a copy's source rows, when they overlap its destination
  std::vector<uint32_t> source_;  // a copy's source pixels, when they go through Plot
  EngineStats stats_;
  bool drawing_ = true;  // under mutex_: whether operations write their pixels
  std::atomic<bool> recording_{false};  // set under mutex_; read without it by plain register writes
  std::vector<EngineWrite> writes_;
};

}  // namespace simgfx
