// Recording stand-ins for the value controls' tests: a data set with limits and a timeline that
// records its jumps.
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

}  // namespace controltest
