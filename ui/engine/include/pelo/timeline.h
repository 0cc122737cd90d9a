// Timelines, transforms and interpolations: how the engine moves things.
//
// A transform animates one attribute of one widget or modifier (IDynamic) through key frames
// (time, value, the interpolations of the segments after and before the key, an interval). A
// timeline drives its transforms along one time axis: at every new time each transform finds the
// two keys around it, asks the segment's interpolation for the value (or holds a key's value when
// the segment has none) and sets it on its target.
//
// Time. Times are engine steps. Every timeline that plays or loops is registered in one engine-wide
// list, which the engine step (IOSD::Update, every 25 ms) advances with peloUpdateTimeline. The
// animation mode says how:
//   0  a play goes to its target at once; a loop stops at the next step;
//   1  plays and loops move one unit per step (the application's mode);
//   2  a play goes to its target at once; loops move one unit per step.
// A timeline holding an interval transform (type 1) moves only when at least the greatest key
// interval of its interval transforms has passed, in milliseconds of peloGetTickCount, since its
// last move: a sprite's frames step at its image's frame delay that way.
//
// Options of a timeline: TimelineRepeat wraps each transform's time round its last key time;
// with TimelineAccumulate too, every completed round adds the transform's value increase (last
// key value minus first).
//
// A listener (ITimelineListener) hears every end of a request. It may stop, restart or release
// timelines, this one included, also while peloUpdateTimeline walks the list: the walk then goes on
// after the stopped timeline's predecessor and runs no timeline twice and none less.
//
// All of it runs on the UI thread inside the engine critical section; the list and the mode are
// engine-wide and unprotected.
#pragma once

#include "pelo/interfaces.h"
#include "pelo/object.h"

namespace peloxx {

enum TimeDirection { TimeForward = 0, TimeBackward = 1 };

enum AnimationMode { AnimationModeJump = 0, AnimationModeStep = 1, AnimationModeLoopStep = 2 };

enum TimelineOption : unsigned short { TimelineRepeat = 2, TimelineAccumulate = 4 };

class Timeline;
class Transform;

class TransformCollection : public PELOCollection<TransformCollection, Transform, true> {
 public:
  explicit TransformCollection(Timeline* owner) : owner_(owner) {}
  Timeline* GetOwner() const { return owner_; }

 private:
  Timeline* owner_;
};

class Transform : public PELOObject<ITransform, Transform>, public PELOElement<TransformCollection, Transform> {
 public:
  using PELOObject<ITransform, Transform>::Hold;
  using PELOObject<ITransform, Transform>::Release;

  struct KeyFrame {
    int time = 0;
    int value = 0;
    PELOObjPtr<IInterpolation> forward;
    PELOObjPtr<IInterpolation> backward;
    unsigned int interval = 0;
  };

  // `count` key frames of time 0, value 0, no interpolation, interval 0; the target is held.
  Transform(IDynamic* target, AttrIndex attribute, unsigned short count);
  ~Transform() override;

  // False when the key frames could not be allocated.
  bool IsAvailable() const { return keyFrames_ != nullptr || count_ == 0; }

  void SetKeyTime(unsigned short key, int time) override;
  void SetKeyValue(unsigned short key, int value) override;
  void SetKeyInterval(unsigned short key, unsigned int interval) override;
  void SetTransformType(unsigned char type) override { type_ = type; }
  unsigned short GetKeyFrameCount() override { return count_; }
  unsigned char GetTransformType() override { return type_; }
  void SetInterpolation(unsigned short key, IInterpolation* forward, IInterpolation* backward) override;
  unsigned int GetKeyInterval(unsigned short key) override;

  AttrIndex GetAttrIndex() const { return attribute_; }
  // Time of the last key frame (0 without keys).
  int GetMaxTime() const;
  // Value of the last key frame minus the first's (0 without keys).
  int GetValueIncrement() const;
  void SetStartValue(int value);
  void SetEndValue(int value);
  // Sets the target's attribute to its value at time t, moving in `direction`, with the
  // timeline's options (TimelineOption). Fewer than two keys write nothing.
  void GotoFrame(int t, TimeDirection direction, unsigned short options);
  const KeyFrame* GetKeyFrame(unsigned short key) const { return key < count_ ? &keyFrames_[key] : nullptr; }
  IDynamic* GetTarget() const { return target_; }

 private:
  PELOObjPtr<IDynamic> target_;
  AttrIndex attribute_;
  KeyFrame* keyFrames_ = nullptr;
  unsigned short count_ = 0;
  unsigned char type_ = 0;
};

class Timeline : public PELOObject<ITimeline, Timeline> {
 public:
  enum State { Stopped = 0, Playing = 1, Looping = 2 };

  explicit Timeline(unsigned short options);
  ~Timeline() override;

  void AddTransform(ITransform* transform) override;
  void SetListener(ITimelineListener* listener) override { listener_ = listener; }
  void SetStartValue(AttrIndex index, int value) override;
  void SetEndValue(AttrIndex index, int value) override;
  void Reset() override;
  void Complete() override;
  void Cancel() override;
  void Jump(int delta) override { JumpToTime(Relative(delta)); }
  void JumpToTime(int time) override;
  void JumpToPosition(unsigned int position, unsigned int count) override {
    JumpToTime(static_cast<int>(GetTimeByPosition(position, count)));
  }
  void Play(int delta) override { PlayToTime(Relative(delta)); }
  void PlayToTime(int time) override;
  void PlayToPosition(unsigned int position, unsigned int count) override {
    PlayToTime(static_cast<int>(GetTimeByPosition(position, count)));
  }
  void Loop(int delta) override { LoopToTime(Relative(delta)); }
  void LoopToTime(int time) override;
  void LoopToPosition(unsigned int position, unsigned int count) override {
    LoopToTime(static_cast<int>(GetTimeByPosition(position, count)));
  }
  bool IsRunning() override { return state_ == Playing; }

  // Every transform to time t (forward when t is above the current time); nothing when t is the
  // current time.
  void GotoFrame(int time);
  // Ends a request: looping when the loop range is not empty, else stopped and unregistered; the
  // listener is told.
  void StopPlaying();
  // One engine step of this timeline.
  void Run();
  // The largest last-key time of the transforms (cached until a transform is added).
  int GetMaxTime();
  // The largest key interval of the interval transforms; 0 without any.
  unsigned int GetMaxInterval();
  bool HasIntervalTransform();
  unsigned int GetTimeByPosition(unsigned int position, unsigned int count);

  State GetState() const { return static_cast<State>(state_); }
  int GetCurrentTime() const { return currentTime_; }
  int GetTargetTime() const { return targetTime_; }
  bool IsRegistered() const { return registered_; }
  unsigned short GetOptions() const { return options_; }
  TransformCollection& GetTransforms() { return transforms_; }

  // The engine step of every registered timeline (peloUpdateTimeline).
  static void RunAll();
  static void SetAnimationMode(AnimationMode mode) { _animation_mode = mode; }
  static AnimationMode GetAnimationMode() { return _animation_mode; }
  // 1 while a registered timeline plays, else 2 while one loops, else 0.
  static int GetAnimationStatus();
  // The registered timelines, newest first (tests and tools).
  static Timeline* GetFirstRegistered() { return _all_timelines; }
  Timeline* GetNextRegistered() const { return next_; }

 private:
  int Relative(int delta) const;
  void Register();
  void Unregister();

  TransformCollection transforms_;
  unsigned short options_;
  int state_ = Stopped;
  int startTime_ = 0;
  int targetTime_ = 0;
  int loopStartTime_ = 0;
  int loopEndTime_ = 0;
  int currentTime_ = 0;
  int maxTime_ = 0;
  bool maxTimeStale_ = false;
  bool registered_ = false;
  PELOObjPtr<ITimelineListener> listener_;
  Timeline* previous_ = nullptr;
  Timeline* next_ = nullptr;
  unsigned int lastRun_ = 0;
  unsigned int now_ = 0;

  static Timeline* _all_timelines;
  static Timeline* _current_timeline;
  static AnimationMode _animation_mode;
};

// ---------------------------------------------------------------------------------------------
// Interpolations. All arithmetic is 32-bit integer arithmetic (sums and products wrap); at or
// before the key the movement comes from the result is its value, at or beyond the other key that
// key's value.

// The proportional value, the whole sum divided (from -10 at 0 to 0 at 3, time 1 gives -6).
class LinearInterpolation : public PELOObject<IInterpolation, LinearInterpolation> {
 public:
  int Interpolate(int fromTime, int fromValue, int toTime, int toValue, int time) override;
};

// A cubic Bezier timing curve from (0, 0) to (128, 128) with control points (p1, p2) and (p3, p4)
// on a scale where 128 stands for 1, kept as 8 segments.
class EasingInterpolation : public PELOObject<IInterpolation, EasingInterpolation> {
 public:
  static constexpr int kSegments = 8;

  EasingInterpolation(unsigned char p1, unsigned char p2, unsigned char p3, unsigned char p4);
  int Interpolate(int fromTime, int fromValue, int toTime, int toValue, int time) override;
  const int* GetX() const { return x_; }
  const int* GetY() const { return y_; }

 private:
  unsigned char p1_, p2_, p3_, p4_;
  int x_[kSegments + 1];
  int y_[kSegments + 1];
};

// Linear; its kind marks the transform as an interval transform (animation files).
class InternalIntervalInterpolation : public PELOObject<IInterpolation, InternalIntervalInterpolation> {
 public:
  int Interpolate(int fromTime, int fromValue, int toTime, int toValue, int time) override;
};

// Each of red (bits 16-23), green and blue moves linearly; between the keys bits 24-31 are 0.
class ColorInterpolation : public PELOObject<IInterpolation, ColorInterpolation> {
 public:
  int Interpolate(int fromTime, int fromValue, int toTime, int toValue, int time) override;
};

// Creators: reference count 0; null when out of memory.
ITimeline* peloCreateTimeline(unsigned short options);
ITransform* peloCreateTransform(IDynamic* target, AttrIndex attribute, unsigned short keyFrameCount);
IInterpolation* peloCreateLinearInterpolation();
IInterpolation* peloCreateEasingInterpolation(unsigned char p1, unsigned char p2, unsigned char p3, unsigned char p4);
IInterpolation* peloCreateInternalIntervalInterpolation();
IInterpolation* peloCreateColorInterpolation();

void peloSetAnimationMode(AnimationMode mode);
AnimationMode peloGetAnimationMode();
int peloGetAnimationStatus();

}  // namespace peloxx
