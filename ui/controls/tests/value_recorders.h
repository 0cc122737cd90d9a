// Recording stand-ins for the value controls' tests: a data set with limits and a timeline that
// records its jumps, a layer that records its text scrolling.
#pragma once

#include <string>
#include <utility>

#include "recorders.h"

namespace controltest {

// A data set of `items` items whose fields all have the same limits, 0 to 2 unless a test sets
// them.
class LimitedDataSet : public TableDataSet {
 public:
  explicit LimitedDataSet(Log* log) : TableDataSet(log) {}
  int GetItemCount() override { return items; }
  int GetMinValue(int, int) override { return min; }
  int GetMaxValue(int, int) override { return max; }
  int min = 0;
  int max = 2;
  int items = 100;
};

// A timeline that records where it jumps.
class JumpTimeline : public RecordingTimeline {
 public:
  JumpTimeline(Log* log, std::string name) : RecordingTimeline(log, name), log_(log), name_(std::move(name)) {}
  void JumpToTime(int time) override { log_->push_back(name_ + ".JumpToTime(" + std::to_string(time) + ")"); }
  void JumpToPosition(unsigned int position, unsigned int length) override {
    log_->push_back(name_ + ".JumpToPosition(" + std::to_string(position) + "/" + std::to_string(length) + ")");
  }

 private:
  Log* log_;
  std::string name_;
};

// A layer that records its text scrolling, under an animation named A.
class ScrollLayer : public RecordingLayer {
 public:
  explicit ScrollLayer(Log* log) : RecordingLayer(log, "L"), log_(log) {}
  void SetTextScrollEnable(bool on) override { log_->push_back(on ? "L.scroll on" : "L.scroll off"); }
  void SetScrollInterval(int a, int b) override {
    log_->push_back("L.interval(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void SetScrollSpeed(int a, int b) override {
    log_->push_back("L.speed(" + std::to_string(a) + "," + std::to_string(b) + ")");
  }
  void SetScrollWait(unsigned int w) override { log_->push_back("L.wait(" + std::to_string(w) + ")"); }

 private:
  Log* log_;
};

class ScrollAnimation : public RecordingAnimation {
 public:
  explicit ScrollAnimation(Log* log) : RecordingAnimation(log, "A"), layer_(new ScrollLayer(log)) {}
  ILayer* GetLayer() override { return layer_; }

 private:
  PELOObjPtr<ILayer> layer_;
};

}  // namespace controltest
