// A recording application control for the user control's tests: every call the engine makes on
// it, in order, in a shared log.
#pragma once

#include <string>

#include "recorders.h"

namespace controltest {

// Turns each engine call into one line of a log shared with the test's other recorders, so a test
// can compare the order of calls across objects; the creation arguments are also kept for
// comparing by pointer.
class RecordingUserControl : public PELOObject<pelotest::UserControlStandIn, RecordingUserControl> {
  using Object = PELOObject<pelotest::UserControlStandIn, RecordingUserControl>;

 public:
  explicit RecordingUserControl(Log* log) : log_(log) {}
  // Logged before the base call, which may delete this object; a release by the test itself is
  // logged too.
  int Release() override {
    log_->push_back("user Release");
    return Object::Release();
  }
  void OnCreate(IControl* control, IAnimation* a, IDataBinding* b, int item, int field, int count,
                const int* values) override {
    // Plain pointers, not held: they don't keep these objects alive.
    created = control;
    animation = a;
    binding = b;
    log_->push_back("user OnCreate " + std::to_string(item) + " " + std::to_string(field) + " " +
                    std::to_string(count) + (values ? " values" : " null"));
  }
  void OnUpdate(IControl* control, unsigned int mode) override {
    log_->push_back(Of("user OnUpdate", control) + " " + std::to_string(mode));
  }
  void OnDestroy(IControl* control) override { log_->push_back(Of("user OnDestroy", control)); }
  bool OnCommand(IControl* control, ControlCommand command) override {
    // The low byte only: OK, 0x80000005, is logged as 5.
    log_->push_back(Of("user OnCommand", control) + " " + std::to_string(command & 0xFF));
    return answer;
  }

  IControl* created = nullptr;
  IAnimation* animation = nullptr;
  IDataBinding* binding = nullptr;
  bool answer = false;

 private:
  // Not owned; it must outlive the last Release, which still writes to it.
  Log* log_;
};

}  // namespace controltest
