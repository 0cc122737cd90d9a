// Interpolations, transforms and timelines: values between key frames, the requests of a timeline
// in each animation mode and the engine-wide walk of moving timelines.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "main/tick.h"
#include "pelo/creators.h"
#include "pelo/timeline.h"
#include "platform/clock.h"

namespace {

using namespace peloxx;

// An attribute target that records every value written to it.
class Target : public PELOObject<IDynamic, Target> {
 public:
  // Writes to other attributes are dropped, so a transform of AttrY can share this target without
  // showing up in `writes`; the interval test relies on that.
  void SetAttribute(AttrIndex index, int value) override {
    if (index != AttrX) return;
    value_ = value;
    writes.push_back(value);
  }
  // Hands back the last value written, or the one a test planted in value_. A transform needs it
  // when its time lies outside every segment.
  int GetAttribute(AttrIndex index) override { return index == AttrX ? value_ : 0; }
  int value_ = 0;
  std::vector<int> writes;
};

class Listener : public PELOObject<ITimelineListener, Listener> {
 public:
  // The count goes up before the callback runs, so it already includes this stop when onStop looks
  // at it or releases the timeline.
  void OnTimelineStop(ITimeline* timeline) override {
    stops++;
    if (onStop) onStop(timeline);
  }
  int stops = 0;
  std::function<void(ITimeline*)> onStop;
};

// Restores the engine-wide mode; every timeline a test makes is gone (and unregistered) at its end.
class MotionTest : public ::testing::Test {
 protected:
  // The mode is shared by the whole engine and would carry over into the next test. Locals of a
  // test body are destroyed before TearDown runs, so an entry still in the list here belongs to a
  // timeline that outlived its test.
  void TearDown() override {
    peloSetAnimationMode(AnimationModeJump);
    EXPECT_EQ(Timeline::GetFirstRegistered(), nullptr);
  }
};

// ---------------------------------------------------------------------------------------------
// Interpolations

struct Segment {
  // A segment from (ta, va) to (tb, vb), the time asked for and the value wanted. ta may lie after
  // tb or be equal to it.
  int ta, va, tb, vb, t, expected;
};

// Dividing once, at the end, matters below zero: from (0, -10) to (3, 0) at 1 the sum is (-10 x 2
// + 0 x 1) / 3 = -6, where -10 + 10 / 3 would give -7. Equal key times yield the first value, with
// no division by zero, and a time beyond either end yields that end's value, also when the times
// run downwards.
TEST_F(MotionTest, LinearDividesTheWholeSum) {
  PELOObjPtr<IInterpolation> linear(peloCreateLinearInterpolation());
  PELOObjPtr<IInterpolation> interval(peloCreateInternalIntervalInterpolation());
  const Segment cases[] = {
      {0, 0, 3, 10, 1, 3},     {10, 100, 0, 0, 5, 50}, {4, 7, 4, 9, 4, 7},   {0, -10, 3, 0, 1, -6},
      {0, 5, 3, 10, -1, 5},    {0, 5, 3, 10, 0, 5},    {0, 5, 3, 10, 3, 10}, {0, 5, 3, 10, 9, 10},
      {10, 100, 0, 0, 11, 100}, {10, 100, 0, 0, -2, 0},
  };
  for (const Segment& c : cases) {
    EXPECT_EQ(linear->Interpolate(c.ta, c.va, c.tb, c.vb, c.t), c.expected)
        << c.ta << "," << c.va << " -> " << c.tb << "," << c.vb << " at " << c.t;
    // For ordinary numbers the interval interpolation has to agree with the linear one, clamping
    // included.
    EXPECT_EQ(interval->Interpolate(c.ta, c.va, c.tb, c.vb, c.t), c.expected);
  }
}

// Even the second curve, whose x and y tables are equal, falls one short of a straight line at
// most frames. The values fit whole-number steps: frame 1 of 10 is 128 x 1 / 10 = 12 on the
// table's scale, and 100 x 12 / 128 = 9, not 10.
TEST_F(MotionTest, EasingTablesAndValues) {
  struct Case {
    unsigned char p[4];
    int x[9], y[9];
    int values[11];  // from (0, 0) to (10, 100), frames 0 .. 10
  } cases[] = {
      {{64, 0, 64, 128},
       {0, 21, 38, 51, 64, 76, 90, 106, 128},
       {0, 5, 20, 40, 64, 87, 108, 122, 128},
       {0, 1, 6, 15, 31, 50, 67, 82, 92, 96, 100}},
      {{0, 0, 128, 128},
       {0, 5, 20, 40, 64, 87, 108, 122, 128},
       {0, 5, 20, 40, 64, 87, 108, 122, 128},
       {0, 9, 19, 29, 39, 50, 59, 69, 79, 89, 100}},
  };
  for (const Case& c : cases) {
    // The raw pointer reaches GetX and GetY, which the test calls on the concrete class; `hold`
    // keeps the object alive for this round of the loop.
    auto* e = new EasingInterpolation(c.p[0], c.p[1], c.p[2], c.p[3]);
    PELOObjPtr<IInterpolation> hold(e);
    for (int i = 0; i <= 8; i++) {
      EXPECT_EQ(e->GetX()[i], c.x[i]) << i;
      EXPECT_EQ(e->GetY()[i], c.y[i]) << i;
    }
    for (int t = 0; t <= 10; t++) EXPECT_EQ(e->Interpolate(0, 0, 10, 100, t), c.values[t]) << "frame " << t;
  }
  PELOObjPtr<IInterpolation> easing(peloCreateEasingInterpolation(64, 0, 64, 128));
  // Falling key times again: 12 lies before the first key at 10 and gives its 100, -1 lies past
  // the second key at 0 and gives its 0.
  EXPECT_EQ(easing->Interpolate(10, 100, 0, 0, 5), 50);
  EXPECT_EQ(easing->Interpolate(10, 100, 0, 0, 12), 100);
  EXPECT_EQ(easing->Interpolate(10, 100, 0, 0, -1), 0);
}

// A channel's change is cut to a whole number and then added to its start. A quarter of the way,
// red is 255 - 63 = 192, while dividing the whole sum as the linear interpolation does would give
// 765 / 4 = 191.
TEST_F(MotionTest, ColourMovesEachChannel) {
  PELOObjPtr<IInterpolation> colour(peloCreateColorInterpolation());
  EXPECT_EQ(colour->Interpolate(0, 0xFF0000, 4, 0x0000FF, 1), (192 << 16) | 63);
  const int a = static_cast<int>(0xFFFF0000u), b = static_cast<int>(0xFF0000FFu);
  EXPECT_EQ(colour->Interpolate(0, a, 4, b, 2) & static_cast<int>(0xFF000000u), 0);
  // Half way, red is 255 - 127 = 0x80 and blue is 127 = 0x7F. The top byte is cleared between the
  // keys, but on a key the key's value comes back whole.
  EXPECT_EQ(colour->Interpolate(0, a, 4, b, 2), 0x80007F);
  EXPECT_EQ(colour->Interpolate(0, a, 4, b, 0), a);
  EXPECT_EQ(colour->Interpolate(0, a, 4, b, 4), b);
  // From b at 4 down to a at 0, time 3 is a quarter of the way: red 63 = 0x3F, blue 255 - 63 =
  // 0xC0.
  EXPECT_EQ(colour->Interpolate(4, b, 0, a, 3), 0x3F00C0);
}

// ---------------------------------------------------------------------------------------------
// Transforms

// A transform of AttrX on `target` with the keys (time, value) and the same interpolation both ways.
ITransform* MakeTransform(Target* target, std::vector<std::pair<int, int>> keys, IInterpolation* interpolation) {
  // The number of keys is fixed here, so the loop below stays within range. A null interpolation
  // is allowed and makes the transform jump between keys. The caller has to put the result into an
  // owning pointer.
  ITransform* t = peloCreateTransform(target, AttrX, static_cast<unsigned short>(keys.size()));
  for (unsigned short k = 0; k < keys.size(); k++) {
    t->SetKeyTime(k, keys[k].first);
    t->SetKeyValue(k, keys[k].second);
    t->SetInterpolation(k, interpolation, interpolation);
  }
  return t;
}

// Without an interpolation the value is that of the key being approached: forward at 1 gives 50,
// backward at 3 gives 10, and a time exactly on a key gives that key's value. With repeat and
// accumulate each round adds 50 - 10 = 40, so time 6 gives 30 + 40 = 70 and time -2, which also
// wraps to 2, gives 30 - 40 = -10.
TEST_F(MotionTest, TransformInterpolatesHoldsAndRepeats) {
  struct Case {
    bool linear;
    unsigned short options;
    int time;
    TimeDirection direction;
    int expected;
  } cases[] = {
      {true, 0, 2, TimeForward, 30},
      {true, 0, 5, TimeForward, 7},  // outside every segment: the current value is written back
      {false, 0, 1, TimeForward, 50},
      {false, 0, 3, TimeBackward, 10},
      {false, 0, 4, TimeBackward, 50},
      {false, 0, 0, TimeForward, 10},
      {true, TimelineRepeat, 6, TimeForward, 30},  // 6 wraps to 2 round the last key time 4
      {true, TimelineRepeat | TimelineAccumulate, 6, TimeForward, 70},
      {true, TimelineRepeat | TimelineAccumulate, -2, TimeForward, -10},
      {true, TimelineAccumulate, 6, TimeForward, 7},  // accumulate alone does nothing
  };
  for (const Case& c : cases) {
    PELOObjPtr<Target> target(new Target());
    // 7 is the value of neither key, so a write of 7 can only be the current value written back.
    target->value_ = 7;
    PELOObjPtr<IInterpolation> linear(peloCreateLinearInterpolation());
    PELOObjPtr<ITransform> t(MakeTransform(target, {{0, 10}, {4, 50}}, c.linear ? linear : nullptr));
    static_cast<Transform*>(static_cast<ITransform*>(t))->GotoFrame(c.time, c.direction, c.options);
    // Comparing the whole list also proves that one GotoFrame makes exactly one write, even
    // outside the segments.
    EXPECT_EQ(target->writes, std::vector<int>{c.expected}) << "time " << c.time << " options " << c.options;
  }
}

// Time 25 is two full rounds and 5: 50 alone, 50 + 2 x 100 = 250 accumulated. Time -3 wraps up to
// 7: 70 alone, and one round less, -30, accumulated.
TEST_F(MotionTest, RepeatWrapsRoundTheLastKey) {
  PELOObjPtr<IInterpolation> linear(peloCreateLinearInterpolation());
  PELOObjPtr<Target> target(new Target());
  PELOObjPtr<ITransform> it(MakeTransform(target, {{0, 0}, {10, 100}}, linear));
  auto* t = static_cast<Transform*>(static_cast<ITransform*>(it));
  t->GotoFrame(25, TimeForward, TimelineRepeat);
  t->GotoFrame(25, TimeForward, TimelineRepeat | TimelineAccumulate);
  t->GotoFrame(-3, TimeForward, TimelineRepeat);
  t->GotoFrame(-3, TimeForward, TimelineRepeat | TimelineAccumulate);
  EXPECT_EQ(target->writes, (std::vector<int>{50, 250, 70, -30}));
}

// A single key makes no segment and nothing is written at all, unlike a time outside the segments
// of a longer transform, which writes the current value back.
TEST_F(MotionTest, TransformKeysOutOfRangeAndSingleKey) {
  PELOObjPtr<Target> target(new Target());
  PELOObjPtr<ITransform> one(peloCreateTransform(target, AttrX, 1));
  one->SetKeyValue(0, 99);
  static_cast<Transform*>(static_cast<ITransform*>(one))->GotoFrame(0, TimeForward, 0);
  EXPECT_TRUE(target->writes.empty());

  PELOObjPtr<ITransform> it(peloCreateTransform(target, AttrX, 2));
  auto* t = static_cast<Transform*>(static_cast<ITransform*>(it));
  it->SetKeyTime(1, 8);
  // Index 2 is one past the last of two keys. The setters ignore it, so the greatest time stays 8
  // and the interval of that key reads as 0.
  it->SetKeyTime(2, 30);
  it->SetKeyValue(2, 30);
  it->SetKeyInterval(1, 40);
  it->SetKeyInterval(2, 50);
  EXPECT_EQ(t->GetMaxTime(), 8);
  EXPECT_EQ(it->GetKeyInterval(1), 40u);
  EXPECT_EQ(it->GetKeyInterval(2), 0u);
  EXPECT_EQ(it->GetKeyFrameCount(), 2);
}

// ---------------------------------------------------------------------------------------------
// Timelines

// A timeline with one linear transform of AttrX from (0, 0) to (maxTime, maxTime): the attribute
// shows the time applied.
struct Moving {
  // Values equal times, so `writes` reads as the list of times the timeline applied. The local `t`
  // ends with the constructor; from then on the transform lives through the timeline.
  explicit Moving(int maxTime = 10, unsigned short options = 0)
      : target(new Target()), timeline(peloCreateTimeline(options)), listener(new Listener()) {
    PELOObjPtr<IInterpolation> linear(peloCreateLinearInterpolation());
    PELOObjPtr<ITransform> t(MakeTransform(target, {{0, 0}, {maxTime, maxTime}}, linear));
    timeline->AddTransform(t);
    timeline->SetListener(listener);
  }
  Timeline* Get() const { return static_cast<Timeline*>(static_cast<ITimeline*>(timeline)); }
  PELOObjPtr<Target> target;
  PELOObjPtr<ITimeline> timeline;
  PELOObjPtr<Listener> listener;
};

// In this mode PlayToTime only registers the timeline and writes nothing; each engine update then
// moves it one unit. The update that reaches the target also reports the stop and takes the
// timeline off the list, so a fourth update adds no write.
TEST_F(MotionTest, PlayStepsOneUnitInModeOne) {
  peloSetAnimationMode(AnimationModeStep);
  Moving m;
  m.timeline->PlayToTime(3);
  EXPECT_TRUE(m.target->writes.empty());
  EXPECT_TRUE(m.Get()->IsRegistered());
  EXPECT_EQ(peloGetAnimationStatus(), 1);
  peloUpdateTimeline();
  EXPECT_TRUE(m.timeline->IsRunning());
  peloUpdateTimeline();
  EXPECT_EQ(m.listener->stops, 0);
  peloUpdateTimeline();
  EXPECT_EQ(m.listener->stops, 1);
  EXPECT_FALSE(m.timeline->IsRunning());
  EXPECT_FALSE(m.Get()->IsRegistered());
  EXPECT_EQ(peloGetAnimationStatus(), 0);
  peloUpdateTimeline();
  EXPECT_EQ(m.target->writes, (std::vector<int>{1, 2, 3}));
}

// In these two modes the play is over before PlayToTime returns: one write, one stop report and no
// place in the list.
TEST_F(MotionTest, PlayJumpsToTheTargetInModesZeroAndTwo) {
  for (AnimationMode mode : {AnimationModeJump, AnimationModeLoopStep}) {
    peloSetAnimationMode(mode);
    Moving m;
    m.timeline->PlayToTime(3);
    EXPECT_EQ(m.target->writes, std::vector<int>{3});
    EXPECT_EQ(m.listener->stops, 1);
    EXPECT_FALSE(m.Get()->IsRegistered());
  }
}

TEST_F(MotionTest, RelativeRequestsStopAtZero) {
  peloSetAnimationMode(AnimationModeJump);
  Moving m;
  m.timeline->JumpToTime(2);
  // 2 - 5 would be -3; the request is held at 0.
  m.timeline->Play(-5);
  EXPECT_EQ(m.Get()->GetCurrentTime(), 0);
  m.timeline->JumpToTime(2);
  m.timeline->Jump(3);
  EXPECT_EQ(m.Get()->GetCurrentTime(), 5);
  EXPECT_EQ(m.target->writes, (std::vector<int>{2, 0, 2, 5}));
  m.timeline->JumpToPosition(1, 3);  // 10 x 1 / 3 rounded up
  EXPECT_EQ(m.Get()->GetCurrentTime(), 4);
}

// LoopToTime reports a stop at once and the timeline does not count as running, although it keeps
// moving and the engine status is 2. The loop runs from the time it started at, here 1, to 4, and
// the way back from 4 to 1 takes one step like the others.
TEST_F(MotionTest, LoopWrapsInItsOwnStep) {
  peloSetAnimationMode(AnimationModeStep);
  Moving m;
  m.timeline->JumpToTime(1);
  // Cleared so that the count below covers the loop request alone.
  m.listener->stops = 0;
  m.timeline->LoopToTime(4);
  EXPECT_EQ(m.listener->stops, 1);
  EXPECT_FALSE(m.timeline->IsRunning());
  EXPECT_EQ(peloGetAnimationStatus(), 2);
  m.timeline->Cancel();  // ignored while looping
  m.timeline->Complete();
  m.target->writes.clear();
  for (int i = 0; i < 8; i++) peloUpdateTimeline();
  EXPECT_EQ(m.target->writes, (std::vector<int>{2, 3, 4, 1, 2, 3, 4, 1}));
  m.timeline->JumpToTime(0);  // a jump ends the loop
  EXPECT_FALSE(m.Get()->IsRegistered());
}

// The one stop report comes from LoopToTime itself. The next update ends the loop without writing
// or reporting, and leaves a stopped timeline in the list, where it stays until a jump.
TEST_F(MotionTest, LoopInModeZeroStopsAtTheNextStepSilently) {
  peloSetAnimationMode(AnimationModeJump);
  Moving m;
  m.timeline->LoopToTime(4);
  EXPECT_EQ(m.listener->stops, 1);
  peloUpdateTimeline();
  EXPECT_EQ(m.Get()->GetState(), Timeline::Stopped);
  EXPECT_TRUE(m.Get()->IsRegistered());
  EXPECT_EQ(m.listener->stops, 1);
  EXPECT_TRUE(m.target->writes.empty());
  m.timeline->JumpToTime(0);  // takes it out of the list
  EXPECT_FALSE(m.Get()->IsRegistered());
}

// Two steps from 2 bring the timeline to 4 on its way to 6. Cancel returns to 2, the time at which
// the play began, and Complete goes straight to 6; both report one stop and leave the list.
TEST_F(MotionTest, CancelGoesBackAndCompleteGoesOn) {
  peloSetAnimationMode(AnimationModeStep);
  for (bool cancel : {true, false}) {
    Moving m;
    m.timeline->JumpToTime(2);
    m.timeline->PlayToTime(6);
    peloUpdateTimeline();
    peloUpdateTimeline();
    m.listener->stops = 0;
    if (cancel)
      m.timeline->Cancel();
    else
      m.timeline->Complete();
    EXPECT_EQ(m.Get()->GetCurrentTime(), cancel ? 2 : 6);
    EXPECT_EQ(m.listener->stops, 1);
    EXPECT_FALSE(m.Get()->IsRegistered());
  }
}

// Positions are rounded up: 10 x 1 / 3 gives 4. Beyond the end they are held at 10, except with
// repeat, where 10 x 5 / 3 gives 17. A range of 0 gives 0.
TEST_F(MotionTest, PositionsAndIntervals) {
  Moving m(10);
  EXPECT_EQ(m.Get()->GetTimeByPosition(1, 3), 4u);
  EXPECT_EQ(m.Get()->GetTimeByPosition(5, 3), 10u);
  EXPECT_EQ(m.Get()->GetTimeByPosition(5, 0), 0u);
  Moving r(10, TimelineRepeat);
  EXPECT_EQ(r.Get()->GetTimeByPosition(5, 3), 17u);

  PELOObjPtr<Target> target(new Target());
  PELOObjPtr<ITransform> ordinary(peloCreateTransform(target, AttrX, 2));
  // This interval is longer than the other one but belongs to a transform of the ordinary type, so
  // it must not count towards the maximum.
  ordinary->SetKeyInterval(0, 500);
  PELOObjPtr<ITransform> interval(peloCreateTransform(target, AttrX, 2));
  interval->SetTransformType(1);
  interval->SetKeyInterval(1, 120);
  EXPECT_FALSE(m.Get()->HasIntervalTransform());
  m.timeline->AddTransform(ordinary);
  EXPECT_EQ(m.Get()->GetMaxInterval(), 0u);
  m.timeline->AddTransform(interval);
  EXPECT_TRUE(m.Get()->HasIntervalTransform());
  EXPECT_EQ(m.Get()->GetMaxInterval(), 120u);
  // Adding a transform to another timeline takes it out of this one.
  r.timeline->AddTransform(interval);
  EXPECT_FALSE(m.Get()->HasIntervalTransform());
}

// The AttrY transform contributes nothing but its interval of 100 ms, because the target ignores
// AttrY. Updates then step only when that much time has passed: one after 99 ms does nothing, one
// after 1 ms more moves to 2.
TEST_F(MotionTest, IntervalTimelineStepsOnTheClock) {
  plat::ScopedManualClock clock;
  // Comes after the manual clock is installed, so that the tick count starts from that clock.
  ResetTickCount();
  peloSetAnimationMode(AnimationModeStep);
  Moving m(3);
  PELOObjPtr<ITransform> interval(peloCreateTransform(m.target, AttrY, 2));
  interval->SetTransformType(1);
  interval->SetKeyInterval(0, 100);
  m.timeline->AddTransform(interval);
  clock->AdvanceMs(100);
  m.timeline->LoopToTime(0);  // an interval timeline loops round its last key time
  EXPECT_EQ(m.Get()->GetState(), Timeline::Looping);
  peloUpdateTimeline();
  EXPECT_EQ(m.target->writes, std::vector<int>{1});
  clock->AdvanceMs(99);
  peloUpdateTimeline();
  EXPECT_EQ(m.target->writes.size(), 1u);
  clock->AdvanceMs(1);
  peloUpdateTimeline();
  EXPECT_EQ(m.target->writes, (std::vector<int>{1, 2}));
  m.timeline->JumpToTime(0);
}

// Four timelines play in mode 1; one of them (or its neighbour) leaves the list from its listener
// during the walk. Every other timeline still moves exactly one unit per step.
TEST_F(MotionTest, WalkSurvivesListenersThatStopOrRelease) {
  enum Action { StopSelf, ReleaseSelf, StopOther, ReleaseOther };
  for (Action action : {StopSelf, ReleaseSelf, StopOther, ReleaseOther}) {
    for (int who = 0; who < 4; who++) {
      // Needed in every round, because the clean-up at the end of the round switches to jump mode.
      peloSetAnimationMode(AnimationModeStep);
      std::vector<Moving*> ms;
      for (int i = 0; i < 4; i++) ms.push_back(new Moving(10));
      // Registered newest first: the walk runs 3, 2, 1, 0.
      for (int i = 0; i < 4; i++) ms[i]->timeline->PlayToTime(i == who ? 1 : 5);
      // The neighbour has the next higher index and was therefore walked just before `who`. For
      // who = 3 it is timeline 0, which the walk has yet to reach.
      const int other = (who + 1) % 4;
      ms[who]->listener->onStop = [&](ITimeline*) {
        switch (action) {
          case StopSelf: break;
          // Drops the test's reference while the timeline is still inside its own stop report.
          case ReleaseSelf: ms[who]->timeline = nullptr; break;
          case StopOther: ms[other]->timeline->JumpToTime(ms[other]->Get()->GetCurrentTime()); break;
          case ReleaseOther: ms[other]->timeline = nullptr; break;
        }
      };
      peloUpdateTimeline();
      peloUpdateTimeline();
      for (int i = 0; i < 4; i++) {
        std::vector<int> expected = {1, 2};
        if (i == who) expected = {1};
        // The neighbour stopped (at its current time, so nothing new is applied) or released during
        // the first step: it moved once when the walk reached it before `who`.
        if (i == other && (action == StopOther || action == ReleaseOther))
          expected = other > who ? std::vector<int>{1} : std::vector<int>{};
        EXPECT_EQ(ms[i]->target->writes, expected) << "action " << action << " by " << who << ", timeline " << i;
      }
      peloSetAnimationMode(AnimationModeJump);
      // The jumps below report stops too. With the action still in place, `who` could reach for a
      // neighbour that the loop has already deleted.
      ms[who]->listener->onStop = nullptr;
      for (Moving* m : ms) {
        if (m->timeline) m->timeline->JumpToTime(0);
        delete m;
      }
    }
  }
}

}  // namespace
