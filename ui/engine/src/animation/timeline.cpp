// Timelines: requests (jump, play, loop), the engine-wide list of moving timelines and its step.
#include <new>

#include "pelo/timeline.h"

namespace peloxx {
namespace {
// Timelines drive their transforms to a point in time, either at once or step by step. A request
// sets the target or the loop bounds, and moving timelines link themselves into one static list
// that RunAll walks, calling Run on each. StopPlaying is the common end of the requests: it picks
// Looping or Stopped from the loop bounds, tells the listener and takes a stopped timeline off the
// list. The bounds must therefore be set before it is called. The animation mode is shared by all
// timelines and decides whether they step or jump.
constexpr char kPeloSource[] = "src/animation/timeline";

// Holds a timeline for the length of a request whose listener may release it; a timeline nobody
// holds yet is left alone (holding it would destroy it on the way out).
class KeepAlive {
 public:
  KeepAlive(Timeline* timeline, bool held) : timeline_(held ? timeline : nullptr) {
    if (timeline_) timeline_->Hold();
  }
  ~KeepAlive() {
    if (timeline_) timeline_->Release();
  }
  KeepAlive(const KeepAlive&) = delete;
  KeepAlive& operator=(const KeepAlive&) = delete;

 private:
  Timeline* timeline_;
};
}  // namespace

Timeline* Timeline::_all_timelines = nullptr;
Timeline* Timeline::_current_timeline = nullptr;
AnimationMode Timeline::_animation_mode = AnimationModeJump;

Timeline::Timeline(unsigned short options) : transforms_(this), options_(options) {}

Timeline::~Timeline() {
  // Leaving the list first keeps the static list and the cursor of a running RunAll from pointing
  // at a destroyed timeline.
  Unregister();
  listener_ = nullptr;
  transforms_.ReleaseElements();
}

int Timeline::Relative(int delta) const {
  // The sum is formed in 64 bits and then limited to 0 to 0x7FFFFFFF, so a large delta cannot
  // overflow.
  const long long t = static_cast<long long>(currentTime_) + delta;
  if (t < 0) return 0;
  return t > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(t);
}

void Timeline::AddTransform(ITransform* transform) {
  // Only Transform objects can join the collection; other implementations of the interface, and
  // null, are ignored.
  Transform* t = dynamic_cast<Transform*>(transform);
  if (!t) return;
  transforms_.AddElement(t);
  maxTimeStale_ = true;
}

void Timeline::SetStartValue(AttrIndex index, int value) {
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement())
    if (t->GetAttrIndex() == index) t->SetStartValue(value);
}

void Timeline::SetEndValue(AttrIndex index, int value) {
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement())
    if (t->GetAttrIndex() == index) t->SetEndValue(value);
}

// Applies time 0 even when the timeline already stands there, which GotoFrame would skip. The
// listener is not told.
void Timeline::Reset() {
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement()) t->GotoFrame(0, TimeForward, options_);
  currentTime_ = 0;
  state_ = Stopped;
}

void Timeline::GotoFrame(int time) {
  if (time == currentTime_) return;
  // The direction comes from the old time, so currentTime_ may change only after the transforms
  // have moved.
  const TimeDirection direction = currentTime_ < time ? TimeForward : TimeBackward;
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement()) t->GotoFrame(time, direction, options_);
  currentTime_ = time;
}

void Timeline::StopPlaying() {
  KeepAlive keep(this, count_ > 0);
  // The state is settled before the listener is told, so a request made from the callback builds
  // on it and is not overwritten afterwards.
  state_ = loopStartTime_ != loopEndTime_ ? Looping : Stopped;
  if (listener_) {
    // The listener may let go of itself (through SetListener) while it is told.
    PELOObjPtr<ITimelineListener> listener(listener_);
    listener->OnTimelineStop(this);
  }
  // The state is read again because the listener may have started a new play or loop, which must
  // stay registered.
  if (state_ == Stopped) Unregister();
}

// Equal loop bounds make the final StopPlaying end in Stopped. In step mode the timeline starts at
// its current time and Run moves it on; in the other modes the start is the target itself, so it
// arrives and stops within this call.
void Timeline::PlayToTime(int time) {
  loopEndTime_ = time;
  loopStartTime_ = loopEndTime_;
  startTime_ = _animation_mode == AnimationModeStep ? currentTime_ : time;
  targetTime_ = time;
  GotoFrame(startTime_);
  if (targetTime_ != currentTime_) {
    state_ = Playing;
    Register();
  } else {
    StopPlaying();
  }
}

void Timeline::JumpToTime(int time) {
  loopEndTime_ = time;
  loopStartTime_ = time;
  GotoFrame(time);
  StopPlaying();
}

void Timeline::LoopToTime(int time) {
  // A timeline with interval transforms loops up to its last key time, whatever time was asked
  // for.
  if (HasIntervalTransform()) time = GetMaxTime();
  if (state_ == Looping) return;
  loopStartTime_ = currentTime_;
  loopEndTime_ = time;
  // StopPlaying takes the timeline off the list again if the bounds are equal; otherwise it
  // switches to Looping and the timeline stays registered.
  Register();
  StopPlaying();
}

// Returns to the time at which the play began. Loops and stopped timelines are not affected.
void Timeline::Cancel() {
  if (state_ != Playing) return;
  GotoFrame(startTime_);
  StopPlaying();
}

void Timeline::Complete() {
  if (state_ != Playing) return;
  GotoFrame(targetTime_);
  StopPlaying();
}

int Timeline::GetMaxTime() {
  if (maxTimeStale_) {
    maxTime_ = 0;
    for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement())
      if (t->GetMaxTime() > maxTime_) maxTime_ = t->GetMaxTime();
    maxTimeStale_ = false;
  }
  return maxTime_;
}

bool Timeline::HasIntervalTransform() {
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement())
    if (t->GetTransformType() == 1) return true;
  return false;
}

// The largest key interval among transforms of type 1; Run uses it as the least tick distance
// between two steps.
unsigned int Timeline::GetMaxInterval() {
  unsigned int most = 0;
  for (Transform* t = transforms_.GetFirstElement(); t; t = t->GetNextElement()) {
    if (t->GetTransformType() != 1) continue;
    for (unsigned short k = 0; k < t->GetKeyFrameCount(); k++)
      if (t->GetKeyInterval(k) > most) most = t->GetKeyInterval(k);
  }
  return most;
}

unsigned int Timeline::GetTimeByPosition(unsigned int position, unsigned int count) {
  if (count == 0) return 0;
  if (!(options_ & TimelineRepeat) && position > count) position = count;
  // Rounds up: a maximum time of 100 at position 1 of 3 gives (100 + 2) / 3 = 34. Without
  // TimelineRepeat the position has been limited to count, so the result does not pass the maximum
  // time.
  return (static_cast<unsigned int>(GetMaxTime()) * position + count - 1) / count;
}

void Timeline::Register() {
  if (registered_) return;
  previous_ = nullptr;
  // New timelines go to the head, behind the cursor of a running RunAll, so they wait for the next
  // pass unless that walk restarts at the head.
  next_ = _all_timelines;
  if (_all_timelines) _all_timelines->previous_ = this;
  _all_timelines = this;
  registered_ = true;
}

void Timeline::Unregister() {
  if (!registered_) return;
  // The walk of RunAll goes on after this timeline's predecessor (from the head without one).
  if (_current_timeline == this) _current_timeline = previous_;
  if (previous_)
    previous_->next_ = next_;
  else
    _all_timelines = next_;
  if (next_) next_->previous_ = previous_;
  previous_ = next_ = nullptr;
  registered_ = false;
}

void Timeline::Run() {
  KeepAlive keep(this, count_ > 0);
  if (HasIntervalTransform()) {
    const unsigned int interval = GetMaxInterval();
    now_ = peloGetTickCount();
    // Too early for the next step; lastRun_ stays, so the waiting time goes on from the last real
    // step.
    if (now_ - lastRun_ < interval) return;
    lastRun_ = now_;
  }
  if (state_ == Playing) {
    int next = targetTime_;
    // Step mode moves one time unit per run in either direction; the other modes go straight to
    // the target.
    if (_animation_mode == AnimationModeStep) next = currentTime_ < targetTime_ ? currentTime_ + 1 : currentTime_ - 1;
    GotoFrame(next);
    if (currentTime_ == targetTime_) StopPlaying();
  } else if (state_ == Looping) {
    // In the remaining modes a loop ends here at its current time, without a call to the listener.
    if (_animation_mode != AnimationModeStep && _animation_mode != AnimationModeLoopStep) {
      state_ = Stopped;
      return;
    }
    // The end is shown before the loop jumps back: bounds 2 and 5 give 2, 3, 4, 5, 2. A start
    // above the end counts down instead.
    if (currentTime_ == loopEndTime_)
      GotoFrame(loopStartTime_);
    else
      GotoFrame(currentTime_ < loopEndTime_ ? currentTime_ + 1 : currentTime_ - 1);
  }
}

void Timeline::RunAll() {
  _current_timeline = _all_timelines;
  while (_current_timeline) {
    _current_timeline->Run();
    // Run may have unregistered or even destroyed the timeline, so the walk relies on the static
    // cursor that Unregister corrects. A null cursor means that the head was removed, and the walk
    // resumes at the new head.
    _current_timeline = _current_timeline ? _current_timeline->next_ : _all_timelines;
  }
}

int Timeline::GetAnimationStatus() {
  bool looping = false;
  for (Timeline* t = _all_timelines; t; t = t->next_) {
    // One playing timeline outweighs any loops, so the search can end here; 2 is returned only
    // when something loops and nothing plays.
    if (t->state_ == Playing) return 1;
    if (t->state_ == Looping) looping = true;
  }
  return looping ? 2 : 0;
}

ITimeline* peloCreateTimeline(unsigned short options) {
  Timeline* t = new (std::nothrow) Timeline(options);
  if (!t) PELO_REPORT(EOutOfMemory());
  return t;
}

void peloUpdateTimeline() { Timeline::RunAll(); }
void peloSetAnimationMode(AnimationMode mode) { Timeline::SetAnimationMode(mode); }
AnimationMode peloGetAnimationMode() { return Timeline::GetAnimationMode(); }
int peloGetAnimationStatus() { return Timeline::GetAnimationStatus(); }

}  // namespace peloxx
