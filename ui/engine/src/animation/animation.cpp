// Animations: the animation file's reader, the play table, hiding and the remover.
#include "pelo/animation.h"

#include <new>
#include <unordered_set>

#include "pelo/creators.h"
#include "pelo/image.h"
#include "pelo/osd.h"
#include "platform/bytes.h"

namespace peloxx {
namespace {
// Builds an animation from a binary file, then plays and hides it. CreateAnimations reads the
// header, timelines, play commands and root layer in file order, then a widget tree linked by byte
// offsets; timelines come first because play commands and animated attributes name them by index.
// The Reader carries the position, the caller's parameters and the shared interpolations through
// the recursive calls. Faults are reported, and reading goes on where the next record can still be
// found. Later, Play matches a play id and a state against the stored commands, and Hide leaves
// the end of the removal to AnimationRemover while a timeline runs.
constexpr char kPeloSource[] = "src/animation/animation";

// Each size is checked once with Fits before a record is read, so it must equal the reads and
// skips that follow: the header takes 2 + 1 + 1 + 2 + 2 + 2 bytes and skips 2, which makes 12.
constexpr unsigned int kHeaderBytes = 12;
constexpr unsigned int kTimelineBytes = 4;
constexpr unsigned int kPlayCommandBytes = 12;
constexpr unsigned int kLayerBytes = 8;
constexpr unsigned int kWidgetBytes = 16;
constexpr unsigned int kModifierBytes = 4;
constexpr unsigned int kAttributeBytes = 8;
constexpr unsigned int kKeyBytes = 8;
constexpr unsigned int kEasingBytes = 4;
// A slot is one byte and this value means none, so a record can name slots 0 to 254 whatever table
// sizes the header gives.
constexpr unsigned char kNoSlot = 0xFF;

// The kind is the top two bits of an attribute's first word, so these four values cover every
// case.
enum AttributeKind : unsigned int { KindConstant = 0, KindAnimated = 1, KindParameter = 2, KindNone = 3 };
enum InterpolationKind : unsigned char { KindHold = 0, KindLinear = 1, KindEasing = 2, KindInterval = 3 };

// A 16-bit field of the file taken as signed and widened.
int SignExtend(unsigned short v) { return static_cast<short>(v); }

// A table of null pointers. Null comes back for a zero count without a report, and for a failed
// allocation with one, so callers test the count to tell the two apart.
template <class T>
T** NewTable(unsigned int count) {
  if (count == 0) return nullptr;
  T** table = new (std::nothrow) T*[count]();
  if (!table) PELO_REPORT(EOutOfMemory());
  return table;
}

}  // namespace

class Animation::Reader {
 public:
  Reader(const void* data, size_t size, IOSD* osd, const ParameterBlock& parameters)
      : bytes(data, size), osd(osd), parameters(parameters) {}

  // Reports a fault of the file at `offset`; false, so that callers can return it.
  bool Bad(const char* what, size_t offset) {
    PELO_REPORT(EInvalidFile(what, static_cast<unsigned int>(offset)));
    return false;
  }
  // The caller's parameter word `index`; false (reported) when the block has no such word.
  bool Parameter(uint32_t index, size_t offset, int* value) {
    // The block is asked for index + 1 words: index 2 needs three. On failure *value keeps what it
    // had.
    if (!parameters.Has(static_cast<size_t>(index) + 1)) return Bad("animation parameter index out of range", offset);
    *value = parameters.Word(index);
    return true;
  }
  // False when fewer than n bytes remain at the position (the fault is reported).
  bool Fits(size_t n, const char* what) {
    if (bytes.remaining() >= n) return true;
    return Bad(what, bytes.position());
  }

  // The interpolations keep nothing but what they are made with: one linear and one interval
  // interpolation serve every key of the file (a form's animations have hundreds of keys) instead
  // of a block a key. Null when one cannot be made (the fault is reported, and again at the next
  // key that asks).
  IInterpolation* Linear() {
    if (!linear_) linear_ = peloCreateLinearInterpolation();
    return linear_;
  }
  IInterpolation* Interval() {
    if (!interval_) interval_ = peloCreateInternalIntervalInterpolation();
    return interval_;
  }
  // An easing is fixed by its four parameters: keys in a row with the same ones share it.
  IInterpolation* Easing(unsigned char p1, unsigned char p2, unsigned char p3, unsigned char p4) {
    // The four bytes form one key for the comparison: 1, 2, 3, 4 give 0x01020304. The cast keeps a
    // p1 of 128 or more from overflowing a signed int in the shift.
    const uint32_t parameters = static_cast<uint32_t>(p1) << 24 | p2 << 16 | p3 << 8 | p4;
    // The null test matters for the first easing: easingParameters_ starts at 0, so parameters 0,
    // 0, 0, 0 would otherwise match an easing that was not made yet. It also retries after a
    // failed creation.
    if (!easing_ || parameters != easingParameters_) {
      easing_ = peloCreateEasingInterpolation(p1, p2, p3, p4);
      easingParameters_ = parameters;
    }
    return easing_;
  }

  plat::ByteReader bytes;
  IOSD* osd;
  const ParameterBlock& parameters;
  // Offsets of the widget records already read; CreateWidget uses it to stop links that loop or
  // share a record.
  std::unordered_set<uint32_t> widgetsRead;

 private:
  PELOObjPtr<IInterpolation> linear_, interval_, easing_;
  uint32_t easingParameters_ = 0;
};

// Timelines are released one by one because CreateAnimations took a Hold on each. The widget and
// modifier tables store plain pointers without a Hold, so just the arrays are freed.
Animation::~Animation() {
  layer_ = nullptr;
  for (unsigned int i = 0; i < timelineCount_; i++)
    if (timelines_[i]) timelines_[i]->Release();
  delete[] timelines_;
  delete[] widgets_;
  delete[] modifiers_;
  delete[] plays_;
  remover_ = nullptr;
}

void Animation::CreateAnimations(IBinary* binary, IOSD* osd, const ParameterBlock& parameters) {
  // A missing binary or missing data becomes size 0, so the header check below reports it and
  // nothing is read.
  const void* data = binary ? binary->GetData() : nullptr;
  const unsigned int size = data ? binary->GetSize() : 0;
  Reader r(data, size, osd, parameters);
  plat::ByteReader& b = r.bytes;

  if (!r.Fits(kHeaderBytes, "animation header runs past the end")) return;
  const unsigned int major = b.U16(), minor = b.U8(), patch = b.U8();
  const unsigned int timelines = b.U16(), widgetSlots = b.U16(), modifierSlots = b.U16();
  b.Skip(2);
  unsigned int wantMajor, wantMinor, wantPatch;
  peloGetVersion(&wantMajor, &wantMinor, &wantPatch);
  // A different version is reported but does not stop the reading.
  if (major != wantMajor || minor != wantMinor || patch != wantPatch)
    PELO_REPORT(EUnexpectedVersion(major, minor, patch));

  widgets_ = NewTable<IWidget>(widgetSlots);
  // If the table could not be allocated the count stays 0, and every slot a record names is then
  // refused as out of range instead of being written through null.
  widgetCount_ = widgets_ ? widgetSlots : 0;
  modifiers_ = NewTable<IModifier>(modifierSlots);
  modifierCount_ = modifiers_ ? modifierSlots : 0;

  if (!r.Fits(static_cast<size_t>(timelines) * kTimelineBytes, "timeline records run past the end")) return;
  timelines_ = NewTable<ITimeline>(timelines);
  if (timelines && !timelines_) return;
  for (unsigned int i = 0; i < timelines; i++) {
    const unsigned short options = b.U16();
    b.Skip(2);
    ITimeline* t = peloCreateTimeline(options);
    if (!t) break;
    t->Hold();
    timelines_[i] = t;
    // Raised after the entry is filled, so loops up to timelineCount_ meet no null timeline.
    timelineCount_ = i + 1;
  }

  if (!ReadPlayCommand(r)) return;

  if (!r.Fits(kLayerBytes, "root layer record runs past the end")) return;
  const unsigned int layerAttributes = b.U16(), layerModifiers = b.U16();
  b.Skip(1);
  const unsigned char layerAnchors = b.U8();
  b.Skip(2);
  layer_ = peloCreateLayer(osd ? osd->GetResource() : nullptr);
  if (!layer_) return;
  layer_->SetAnchors(layerAnchors);
  // Turns false when a record cannot be followed to its end. The position of the next record is
  // then unknown, so the remaining steps are skipped, but the layer built so far is kept.
  bool whole = true;
  for (unsigned int i = 0; whole && i < layerAttributes; i++) whole = CreateAttribute(r, layer_);
  if (whole) whole = CreateModifiers(r, layerModifiers, layer_);

  if (whole) {
    // The first widget record starts right after the root layer's modifiers; the later ones are
    // found through the offset that CreateWidget returns. A file that ends here simply has no
    // widgets.
    unsigned int position = static_cast<unsigned int>(b.position());
    while (position != 0 && position < size) position = CreateWidget(r, position, layer_, 1);
  }

  // Runs once the tree is read, when the timelines have received their transforms. Reset ignores
  // its argument.
  Reset(16);
  layer_->EnableAnchors(true);
}

bool Animation::ReadPlayCommand(Reader& r) {
  plat::ByteReader& b = r.bytes;
  if (!r.Fits(4, "play command count runs past the end")) return false;
  const size_t countAt = b.position();
  const uint32_t count = b.U32();
  // Dividing the remaining bytes avoids a product that could overflow: with 30 bytes left, a count
  // of 3 is refused because 30 / 12 is 2.
  if (count > b.remaining() / kPlayCommandBytes) return r.Bad("play commands run past the end", countAt);
  plays_ = count ? new (std::nothrow) PlayCommand[count] : nullptr;
  if (count && !plays_) {
    PELO_REPORT(EOutOfMemory());
    return false;
  }
  for (uint32_t i = 0; i < count; i++) {
    const size_t at = b.position();
    PlayCommand c;
    c.play = SignExtend(b.U16());
    c.value = b.U16();
    c.mask = b.U16();
    c.timeline = b.U16();
    c.argument = static_cast<short>(b.U16());
    c.action = b.U16();
    // A command naming a timeline the file does not have could never run: it is left out.
    if (c.timeline >= timelineCount_) {
      r.Bad("play command names a timeline out of range", at);
      continue;
    }
    // Kept commands are packed without gaps, so playCount_ can be lower than the count in the
    // file, and Play can index timelines_ without a check.
    plays_[playCount_++] = c;
  }
  return true;
}

// Reads one attribute and sets it on the target or ties it to a timeline. A null target is
// allowed: the bytes are consumed all the same, so the records after an unknown widget or modifier
// stay in step. False means the position is lost; a fault confined to this attribute is reported
// and still returns true.
bool Animation::CreateAttribute(Reader& r, IDynamic* target) {
  plat::ByteReader& b = r.bytes;
  const size_t at = b.position();
  if (!r.Fits(kAttributeBytes, "attribute record runs past the end")) return false;
  const uint32_t word = b.U32();
  // The word 0x40000001 splits into kind 1 (animated) and attribute index 1.
  const unsigned int kind = word >> 30;
  const AttrIndex index = static_cast<AttrIndex>(word & 0x3FFFFFFFu);
  switch (kind) {
    case KindConstant: {
      const int value = static_cast<int>(b.U32());
      if (target) target->SetAttribute(index, value);
      return true;
    }
    case KindParameter: {
      const uint32_t parameter = b.U32();
      int value;
      if (r.Parameter(parameter, at, &value) && target) target->SetAttribute(index, value);
      return true;
    }
    case KindNone:
      b.Skip(4);
      return true;
    default:
      break;
  }

  const unsigned int timeline = b.U16();
  const unsigned short keys = b.U16();
  // At least 8 bytes a key: a count the file cannot hold is refused before anything is allocated.
  if (keys > b.remaining() / kKeyBytes) return r.Bad("key frames run past the end", at);
  PELOObjPtr<ITransform> transform(target ? peloCreateTransform(target, index, keys) : nullptr);
  bool usable = transform != nullptr;
  // All keys are read even when the transform is missing or already unusable, because the next
  // record starts after the last key.
  for (unsigned short k = 0; k < keys; k++) {
    const size_t keyAt = b.position();
    // The count check above assumed 8 bytes a key, but each easing side adds 4. With 16 bytes left
    // and two keys, a first key with one easing takes 12 and leaves too few for the second.
    if (!r.Fits(kKeyBytes, "key frame runs past the end")) return false;
    const unsigned short time = b.U16();
    // A braced list is evaluated from left to right, so the first byte is the first side's kind.
    unsigned char kinds[2] = {b.U8(), b.U8()};
    const uint32_t raw = b.U32();
    int value = static_cast<int>(raw);
    // The top bit of the time tells what the value is: 0x800A is time 10 with a literal value,
    // 0x000A is time 10 with a value taken from the caller's parameter word. A missing word makes
    // the whole transform unusable.
    if (!(time & 0x8000) && !r.Parameter(raw, keyAt, &value)) usable = false;
    PELOObjPtr<IInterpolation> made[2];
    bool interval = false;
    for (int side = 0; side < 2; side++) {
      switch (kinds[side]) {
        case KindHold:
          break;
        case KindLinear:
          made[side] = r.Linear();
          break;
        case KindEasing: {
          if (!r.Fits(kEasingBytes, "easing parameters run past the end")) return false;
          const unsigned char p1 = b.U8(), p2 = b.U8(), p3 = b.U8(), p4 = b.U8();
          made[side] = r.Easing(p1, p2, p3, p4);
          break;
        }
        case KindInterval:
          interval = true;
          made[side] = r.Interval();
          break;
        default:
          r.Bad("unknown interpolation kind taken as none", keyAt);
          break;
      }
    }
    if (!transform) continue;
    transform->SetKeyTime(k, time & 0x7FFF);
    transform->SetKeyValue(k, value);
    transform->SetKeyInterval(k, 0);
    if (interval) transform->SetTransformType(1);
    transform->SetInterpolation(k, made[0], made[1]);
  }
  // Tested after the keys so that a wrong timeline index costs this one attribute and not the rest
  // of the file.
  if (timeline >= timelineCount_) {
    r.Bad("animated attribute names a timeline out of range", at);
    usable = false;
  }
  if (usable) timelines_[timeline]->AddTransform(transform);
  return true;
}

// Reads count modifiers in a row, each followed by its attributes. With a null owner nothing is
// created and no class fault is reported, since the caller has already reported the unknown
// widget; the bytes are still read.
bool Animation::CreateModifiers(Reader& r, unsigned int count, IWidget* owner) {
  plat::ByteReader& b = r.bytes;
  IModifierFactory* factory = r.osd ? r.osd->GetModifierFactory() : nullptr;
  for (unsigned int i = 0; i < count; i++) {
    const size_t at = b.position();
    if (!r.Fits(kModifierBytes, "modifier record runs past the end")) return false;
    const unsigned int classId = b.U8();
    const unsigned char slot = b.U8();
    const unsigned int attributes = b.U16();
    PELOObjPtr<IModifier> modifier(factory && owner ? factory->CreateFromClassID(classId) : nullptr);
    if (owner && !modifier) r.Bad("unknown modifier class", at);
    if (modifier) {
      if (slot != kNoSlot) {
        if (slot < modifierCount_)
          modifiers_[slot] = modifier;
        else
          r.Bad("modifier slot out of range", at);
      }
      owner->AddModifier(modifier);
    }
    for (unsigned int k = 0; k < attributes; k++)
      if (!CreateAttribute(r, modifier)) return false;
  }
  return true;
}

// Reads the widget at a byte offset with its attributes, modifiers and children, and returns the
// offset of its next sibling, 0 at the end of the chain. Siblings are followed by the caller's
// loop, so recursion grows with nesting depth alone.
unsigned int Animation::CreateWidget(Reader& r, unsigned int offset, ILayer* parent, unsigned int depth) {
  plat::ByteReader& b = r.bytes;
  if (depth > kMaxDepth) {
    r.Bad("widgets nested too deep", offset);
    return 0;
  }
  // The first test keeps the unsigned subtraction from wrapping when the offset lies past the end.
  if (offset >= b.size() || b.size() - offset < kWidgetBytes) {
    r.Bad("widget record runs past the end", offset);
    return 0;
  }
  if (!r.widgetsRead.insert(offset).second) {
    r.Bad("widget record reached twice", offset);
    return 0;
  }
  const size_t kept = b.position();
  b.Seek(offset);
  const unsigned int classId = b.U8();
  const unsigned char slot = b.U8();
  b.Skip(1);
  const unsigned char anchors = b.U8();
  const unsigned int attributes = b.U16(), modifiers = b.U16();
  const uint32_t next = b.U32(), child = b.U32();

  IWidgetFactory* factory = r.osd ? r.osd->GetWidgetFactory() : nullptr;
  PELOObjPtr<IWidget> widget(factory ? factory->CreateFromClassID(classId) : nullptr);
  if (!widget) r.Bad("unknown widget class", offset);
  if (widget) {
    if (slot != kNoSlot) {
      if (slot < widgetCount_)
        widgets_[slot] = widget;
      else
        r.Bad("widget slot out of range", offset);
    }
    parent->AddWidget(widget);
    widget->SetAnchors(anchors);
  }
  bool whole = true;
  for (unsigned int i = 0; whole && i < attributes; i++) whole = CreateAttribute(r, widget);
  // Waits for the attributes, since one of them may set the image number; number 0 means there is
  // no image to fit.
  if (widget && whole) {
    IResource* resource = r.osd ? r.osd->GetResource() : nullptr;
    const unsigned short number = static_cast<unsigned short>(widget->GetAttribute(AttrImage));
    if (IImage* image = resource && number ? resource->OpenImage(number) : nullptr) FitIntervalsToImage(image);
  }
  if (whole) whole = CreateModifiers(r, modifiers, widget);
  if (whole && child != 0) {
    // An unknown widget gives null here too; its children are skipped without a second report.
    ILayer* layer = dynamic_cast<ILayer*>(static_cast<IWidget*>(widget));
    if (!layer) {
      if (widget) r.Bad("children under a widget that is not a layer", offset);
    } else {
      for (uint32_t c = child; c != 0;) c = CreateWidget(r, c, layer, depth + 1);
    }
  }
  b.Seek(kept);
  // Returned even when this widget failed, because the sibling has its own offset and does not
  // depend on where reading stopped.
  return next;
}

// Moves the last key of the interval transforms to the image's last frame: with 8 frames, its time
// and value both become 7 and its interval the frame delay.
void Animation::FitIntervalsToImage(IImage* image) {
  const int last = image->GetFrameCount() - 1;
  const unsigned int delay = image->GetFrameDelay();
  for (unsigned int i = 0; i < timelineCount_; i++) {
    Timeline* timeline = dynamic_cast<Timeline*>(timelines_[i]);
    if (!timeline) continue;
    for (Transform* t = timeline->GetTransforms().GetFirstElement(); t; t = t->GetNextElement()) {
      if (t->GetTransformType() != 1) continue;
      const unsigned short key = static_cast<unsigned short>(t->GetKeyFrameCount() - 1);
      t->SetKeyTime(key, last);
      t->SetKeyValue(key, last);
      t->SetKeyInterval(key, delay);
    }
  }
}

void Animation::Reset(unsigned int /*state*/) {
  for (unsigned int i = 0; i < timelineCount_; i++) timelines_[i]->Reset();
}

// Runs the matching commands in file order; one call can start several timelines. True means that
// some command matched, even if its action is not one of those listed.
bool Animation::Play(AnimationPlay play, unsigned int state) {
  bool fired = false;
  for (unsigned int i = 0; i < playCount_; i++) {
    const PlayCommand& c = plays_[i];
    if (c.play != static_cast<int>(play)) continue;
    // Sign extension makes a mask of 0xFFFF cover all 32 bits of the state. With mask 3 and value
    // 2, state 6 matches (6 & 3 is 2) and state 5 does not; mask 0 with value 0 matches any state.
    const unsigned int mask = static_cast<unsigned int>(SignExtend(c.mask));
    const unsigned int value = static_cast<unsigned int>(SignExtend(c.value));
    if ((state & mask) != value) continue;
    fired = true;
    ITimeline* t = timelines_[c.timeline];
    switch (c.action) {
      case AnimationJump: t->Jump(c.argument); break;
      case AnimationJumpToTime: t->JumpToTime(c.argument); break;
      case AnimationPlayAction: t->Play(c.argument); break;
      case AnimationPlayToTime: t->PlayToTime(c.argument); break;
      case AnimationLoop: t->Loop(c.argument); break;
      case AnimationLoopToTime: t->LoopToTime(c.argument); break;
      default: break;
    }
  }
  return fired;
}

bool Animation::IsRunning() {
  for (unsigned int i = 0; i < timelineCount_; i++)
    if (timelines_[i]->IsRunning()) return true;
  return false;
}

// Without a running timeline, or when the remover cannot be allocated, the layer is removed at
// once.
void Animation::Hide(bool immediately) {
  if (!immediately && IsRunning()) {
    AnimationRemover* remover = new (std::nothrow) AnimationRemover(this);
    if (!remover) {
      PELO_REPORT(EOutOfMemory());
    } else {
      remover_ = remover;
      for (unsigned int i = 0; i < timelineCount_; i++) timelines_[i]->SetListener(remover);
      // Must come before RemoveWidget below, so that the layer stays on screen while the timelines
      // finish.
      if (layer_) layer_->SetRemoving(true);
    }
  }
  if (layer_)
    if (ILayer* parent = layer_->GetLayer()) parent->RemoveWidget(layer_);
}

// Called for each timeline that stops; while another still runs it returns early. The last one
// lifts the removing state, so the scene's next update can detach the layer. Clearing animation_
// makes later calls do nothing.
void AnimationRemover::OnTimelineStop(ITimeline* /*timeline*/) {
  if (!animation_ || animation_->IsRunning()) return;
  if (ILayer* layer = animation_->GetLayer()) layer->SetRemoving(false);
  animation_ = nullptr;
}

// Null is returned just when memory runs out. A faulty file still gives an animation, perhaps
// without a layer, and a null binary gives an empty one.
IAnimation* peloCreateAnimation(IOSD* osd, IBinary* binary, const ParameterBlock& parameters) {
  Animation* a = new (std::nothrow) Animation();
  if (!a) {
    PELO_REPORT(EOutOfMemory());
    return nullptr;
  }
  if (binary) a->CreateAnimations(binary, osd, parameters);
  return a;
}

}  // namespace peloxx
