// Time-outs on the engine tick.
#include <new>

#include "pelo/osd.h"
#include "pelo/timeout.h"

namespace peloxx {

TimeoutCollection Timeout::_timeouts;
Timeout* Timeout::_iterator = nullptr;
bool Timeout::_walking = false;

Timeout::Timeout() {
  _timeouts.AddElement(this);
  // Made during a walk that has passed the last time-out: this one is still checked in it.
  if (_walking && !_iterator) _iterator = this;
}

Timeout::~Timeout() {
  // A time-out destroyed during the walk moves the walk past itself.
  if (_iterator == this) _iterator = GetNextElement();
  _timeouts.RemoveElement(this);
}

int Timeout::Hold() { return static_cast<int>(++count_); }

int Timeout::Release() {
  if (count_ == 0) return 0;
  if (--count_ == 0) {
    delete this;
    return 0;
  }
  return static_cast<int>(count_);
}

void Timeout::SetTimeout(unsigned int ms) {
  period_ = ms;
  remaining_ = ms;
}

void Timeout::TimeoutReset() { remaining_ = period_; }

void Timeout::TimeoutStart() {
  if (running_) return;
  running_ = true;
  Hold();  // a running time-out keeps itself alive
}

void Timeout::TimeoutStop() {
  if (!running_) return;
  running_ = false;
  Release();
}

void Timeout::CheckTimeout(unsigned int ms) {
  if (!running_ || remaining_ == 0) return;
  if (ms < remaining_) {
    remaining_ -= ms;
    return;
  }
  remaining_ = 0;
  running_ = false;
  OnTimeOut();
  Release();  // the reference TimeoutStart took; may destroy this time-out
}

void Timeout::CheckAllTimeout(unsigned int ms) {
  _walking = true;
  _iterator = _timeouts.GetFirstElement();
  while (_iterator) {
    Timeout* current = _iterator;
    _iterator = current->GetNextElement();
    current->CheckTimeout(ms);
  }
  _iterator = nullptr;
  _walking = false;
}

void peloUpdateTick(unsigned int ms) { Timeout::CheckAllTimeout(ms); }

void OSDTimeout::OnTimeOut() {
  if (osd_) osd_->Command(command_);
}

ITimeout* peloCreateOSDTimeout(IOSD* osd) { return new (std::nothrow) OSDTimeout(osd); }

}  // namespace peloxx
