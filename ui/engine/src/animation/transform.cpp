// Transforms: key frames of one attribute and the value they give at a time.
#include <new>

#include "pelo/timeline.h"

namespace peloxx {
namespace {
// A transform computes the value of one attribute from its key frames and writes it to the target.
// GotoFrame folds a repeating time into one cycle, finds the pair of neighbouring keys around it
// and interpolates in the direction of travel. The keys must be in rising time order, because the
// search compares neighbours and the last key supplies the maximum time. Setters ignore keys
// outside the array.
constexpr char kPeloSource[] = "src/animation/transform";

// Keeps the low 32 bits, so 2147483648 becomes -2147483648 instead of overflowing.
int Wrap(long long v) { return static_cast<int>(static_cast<unsigned int>(static_cast<unsigned long long>(v))); }
}  // namespace

Transform::Transform(IDynamic* target, AttrIndex attribute, unsigned short count)
    : target_(target), attribute_(attribute) {
  if (count == 0) return;
  keyFrames_ = new (std::nothrow) KeyFrame[count];
  if (!keyFrames_) {
    PELO_REPORT(EOutOfMemory());
    return;
  }
  // The count is taken over only once the array exists, because it guards the accesses to the
  // keys.
  count_ = count;
}

Transform::~Transform() {
  delete[] keyFrames_;
  keyFrames_ = nullptr;
  count_ = 0;
  target_ = nullptr;
  // PELOElement's destructor takes the transform out of its timeline's collection.
}

void Transform::SetKeyTime(unsigned short key, int time) {
  if (key < count_) keyFrames_[key].time = time;
}

void Transform::SetKeyValue(unsigned short key, int value) {
  if (key < count_) keyFrames_[key].value = value;
}

void Transform::SetKeyInterval(unsigned short key, unsigned int interval) {
  if (key < count_) keyFrames_[key].interval = interval;
}

unsigned int Transform::GetKeyInterval(unsigned short key) { return key < count_ ? keyFrames_[key].interval : 0; }

void Transform::SetInterpolation(unsigned short key, IInterpolation* forward, IInterpolation* backward) {
  if (key >= count_) return;
  keyFrames_[key].forward = forward;
  keyFrames_[key].backward = backward;
}

int Transform::GetMaxTime() const { return count_ ? keyFrames_[count_ - 1].time : 0; }

int Transform::GetValueIncrement() const {
  return count_ ? Wrap(static_cast<long long>(keyFrames_[count_ - 1].value) - keyFrames_[0].value) : 0;
}

void Transform::SetStartValue(int value) {
  if (count_) keyFrames_[0].value = value;
}

void Transform::SetEndValue(int value) {
  if (count_) keyFrames_[count_ - 1].value = value;
}

void Transform::GotoFrame(int t, TimeDirection direction, unsigned short options) {
  int cycles = 0;
  if (options & TimelineRepeat) {
    const int m = GetMaxTime();
    if (m > 0) {
      // With m = 100, time 250 gives cycle 2 and time 50. Time -30 leaves a remainder of -30,
      // which is corrected to time 70 in cycle -1.
      cycles = t / m;
      t %= m;
      if (t < 0) {
        t += m;
        cycles--;
      }
    } else {
      t = 0;
    }
    if (!(options & TimelineAccumulate)) cycles = 0;
  }
  if (t < 0) t = 0;
  if (count_ < 2 || !target_) return;
  // If no pair of keys encloses the time, the target's present value is the starting point.
  int value = target_->GetAttribute(attribute_);
  for (unsigned short k = 0; k + 1 < count_; k++) {
    const KeyFrame& a = keyFrames_[k];
    const KeyFrame& b = keyFrames_[k + 1];
    if (!(a.time <= t && t <= b.time)) continue;
    // Without an interpolation the value changes as soon as the starting key is left. With value
    // 10 at time 0 and 20 at time 100, moving forward gives 20 from time 1 on, and moving backward
    // gives 10 from time 99 down.
    if (direction == TimeForward) {
      if (a.forward)
        value = a.forward->Interpolate(a.time, a.value, b.time, b.value, t);
      else
        value = t == a.time ? a.value : b.value;
    } else {
      if (b.backward)
        value = b.backward->Interpolate(b.time, b.value, a.time, a.value, t);
      else
        value = t == b.time ? b.value : a.value;
    }
    break;
  }
  // Each completed cycle adds the difference between the last and first key: keys from 0 to 10 in
  // cycle 2 add 20.
  if (cycles != 0) value = Wrap(static_cast<long long>(value) + static_cast<long long>(GetValueIncrement()) * cycles);
  target_->SetAttribute(attribute_, value);
}

ITransform* peloCreateTransform(IDynamic* target, AttrIndex attribute, unsigned short keyFrameCount) {
  Transform* t = new (std::nothrow) Transform(target, attribute, keyFrameCount);
  if (!t) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  // An unavailable transform is deleted here, so the caller gets null rather than a half-built
  // object.
  if (!t->IsAvailable()) {
    delete t;
    return nullptr;
  }
  return t;
}

}  // namespace peloxx
