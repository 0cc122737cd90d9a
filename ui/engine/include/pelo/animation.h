// Animations: a small widget tree built from an animation file of the UI description, the
// timelines that move its attributes and the play table that says which timeline runs when.
//
// A control owns its animation (the control factory makes it through the animation factory from
// the control record's animation id and parameter words); the animation's root layer becomes the
// control's layer. When the control is shown, hidden, focused and so on it calls Play with the
// play code (AnimationPlay, 0x4000 show ... 0x4016) and its state flags; every play command whose
// code matches and whose state condition (state AND mask == value, both sign-extended from 16 bits)
// holds starts its timeline, in file order. Hide takes the layer out of its parent, at once or,
// while a timeline still plays, when the last playing one stops (AnimationRemover).
//
// The animation file (all numbers big-endian; pelo_testing/ui_files.h writes them):
//   header (12)      major (2), minor (1), patch (1), timeline count T, widget slots W, modifier
//                    slots M, unused (2 each)
//   T timelines (4)  options (2, TimelineOption), unused (2)
//   play commands    count P (4), then P records of 12: play code (2, signed), state value (2),
//                    state mask (2), timeline index (2), argument (2, signed, frames), action (2:
//                    0 Jump, 1 JumpToTime, 2 Play, 3 PlayToTime, 4 Loop, 5 LoopToTime)
//   root layer (8)   attribute count (2), modifier count (2), unused (1), anchors (1), unused (2);
//                    its attribute records, then its modifier records
//   widgets (16)     class id (1; 0 layer .. 5 format), slot (1; 0xFF none), unused (1), anchors (1),
//                    attribute count (2), modifier count (2), next sibling's offset (4; 0 none),
//                    first child's offset (4; 0 none, layers only); its attribute records, then its
//                    modifier records. The first top-level widget follows the root layer's records;
//                    the others are reached through the offsets.
//   modifier (4)     class id (1; 6 .. 10), slot (1; 0xFF none), attribute count (2); its attributes
//   attribute (8)    kind (bits 31-30) and AttrIndex (bits 29-0), then: kind 0 the value; kind 2 a
//                    parameter index; kind 1 timeline index (2) and key count K (2), followed by K
//                    key records; kind 3 nothing (skipped)
//   key (8)          time in frames (bits 14-0; bit 15 set: the value is literal, clear: a parameter
//                    index), forward and backward interpolation kinds (1 each: 0 none, 1 linear,
//                    2 easing, 3 interval), value or parameter index (4); each easing kind is
//                    followed by its 4 parameters (the forward one's first)
// A sprite or pattern whose image number names an image makes every interval transform of the
// animation end at the image's last frame and step at its frame delay.
//
// A file is read within its bounds: counts, slots, timeline and parameter indexes and offsets are
// checked, widget chains are followed at most once per record and to a bounded depth. A record
// that does not fit is reported (EInvalidFile) and left out with what it would have made; a file
// of another version is reported and read. Unknown class ids make nothing, and what would have
// been set on them is skipped.
//
// Used on the UI thread inside the engine critical section.
#pragma once

#include <cstdint>

#include "pelo/interfaces.h"
#include "pelo/object.h"
#include "pelo/timeline.h"

namespace peloxx {

class IOSD;
class ModifierBase;

enum AnimationAction : unsigned short {
  AnimationJump = 0,
  AnimationJumpToTime = 1,
  AnimationPlayAction = 2,
  AnimationPlayToTime = 3,
  AnimationLoop = 4,
  AnimationLoopToTime = 5,
};

class Animation;

// Takes an animation's layer off the screen once its last playing timeline stops.
class AnimationRemover : public PELOObject<ITimelineListener, AnimationRemover> {
 public:
  explicit AnimationRemover(IAnimation* animation) : animation_(animation) {}
  void OnTimelineStop(ITimeline* timeline) override;
  IAnimation* GetAnimation() const { return animation_; }

 private:
  PELOObjPtr<IAnimation> animation_;
};

class Animation : public PELOObject<IAnimation, Animation> {
 public:
  struct PlayCommand {
    int play = 0;
    unsigned short value = 0;
    unsigned short mask = 0;
    unsigned short timeline = 0;
    short argument = 0;
    unsigned short action = 0;
  };
  // Deepest nesting of widget records below the root layer.
  static constexpr unsigned int kMaxDepth = 32;

  Animation() = default;
  ~Animation() override;

  ILayer* GetLayer() override { return layer_; }
  IWidget* GetWidget(unsigned int slot) override { return slot < widgetCount_ ? widgets_[slot] : nullptr; }
  ITimeline* GetTimeline(unsigned int index) override { return index < timelineCount_ ? timelines_[index] : nullptr; }
  void Reset(unsigned int state) override;
  // True when a command fired.
  bool Play(AnimationPlay play, unsigned int state) override;
  void Hide(bool immediately) override;
  bool IsRunning() override;

  // Reads an animation file (see the header comment) with the caller's parameter words.
  void CreateAnimations(IBinary* binary, IOSD* osd, const ParameterBlock& parameters);

  unsigned int GetTimelineCount() const { return timelineCount_; }
  unsigned int GetWidgetSlotCount() const { return widgetCount_; }
  unsigned int GetModifierSlotCount() const { return modifierCount_; }
  IModifier* GetModifier(unsigned int slot) const { return slot < modifierCount_ ? modifiers_[slot] : nullptr; }
  unsigned int GetPlayCommandCount() const { return playCount_; }
  const PlayCommand* GetPlayCommand(unsigned int index) const { return index < playCount_ ? &plays_[index] : nullptr; }
  AnimationRemover* GetRemover() const { return remover_; }

 private:
  class Reader;

  // The reader's steps, each within the file's bounds.
  bool ReadPlayCommand(Reader& reader);
  // One attribute record for `target` (null: read and dropped); false when the record does not fit.
  bool CreateAttribute(Reader& reader, IDynamic* target);
  // `count` modifier records added to `owner` (null: read and dropped); false as above.
  bool CreateModifiers(Reader& reader, unsigned int count, IWidget* owner);
  // The widget record at `offset` and its children below `parent`; the next sibling's offset (0
  // when there is none or the record cannot be read). The reader's position is kept.
  unsigned int CreateWidget(Reader& reader, unsigned int offset, ILayer* parent, unsigned int depth);
  // The interval transforms end at the image's last frame and step at its frame delay.
  void FitIntervalsToImage(IImage* image);

  PELOObjPtr<ILayer> layer_;
  unsigned int timelineCount_ = 0;
  ITimeline** timelines_ = nullptr;  // each held
  unsigned int widgetCount_ = 0;
  IWidget** widgets_ = nullptr;      // held by their layers
  unsigned int modifierCount_ = 0;
  IModifier** modifiers_ = nullptr;  // held by their widgets
  PELOObjPtr<AnimationRemover> remover_;
  unsigned int playCount_ = 0;
  PlayCommand* plays_ = nullptr;
};

// The animation of an animation file (null binary: an empty animation), reference count 0.
IAnimation* peloCreateAnimation(IOSD* osd, IBinary* binary, const ParameterBlock& parameters);

}  // namespace peloxx
