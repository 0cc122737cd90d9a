// Animations read from animation files: the widget tree, attributes and key frames, the play table,
// hiding with the remover, bad files, and a sprite stepping its frames at the image's delay.
#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "pelo/animation.h"
#include "pelo/layer.h"
#include "pelo/creators.h"
#include "pelo/sprite.h"
#include "main/tick.h"
#include "platform/clock.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;
using pelotest::Animated;
using pelotest::AnimationFile;
using pelotest::Constant;
using pelotest::FromParameter;

// Linear in both directions unless told otherwise. The value stays a literal, and the easing bytes
// stay 0 until a test that passes mode 2 fills them in.
AnimationFile::Key K(uint16_t time, int32_t value, uint8_t forward = 1, uint8_t backward = 1) {
  AnimationFile::Key k;
  k.time = time;
  k.value = value;
  k.forward = forward;
  k.backward = backward;
  return k;
}

// One timeline and one rectangle in widget slot 0 with these attributes.
AnimationFile OneRectangle(std::vector<AnimationFile::Attribute> attributes) {
  AnimationFile f;
  f.timelines = {0};
  f.widgetSlots = 1;
  AnimationFile::Widget rect;
  rect.classId = 1;
  rect.slot = 0;
  rect.attributes = std::move(attributes);
  f.widgets = {rect};
  return f;
}

// Each test describes a file with AnimationFile, has Open write it and load it through a real root
// object, then checks the resulting animation. Reports from the reader are looked up in debug_. A
// test that opens a second file must first drop animation_ and release osd_.
class Animations : public Screen {
 protected:
  void SetUp() override {
    Screen::SetUp();
    // Written for every test, because Open lists the picture in its resource index whether or not
    // the animation uses it.
    WriteFile("frames.img", FramesFile());
  }
  void TearDown() override {
    // The mode is set without naming an animation, so a test that chose stepping would otherwise
    // pass it on to the next one.
    peloSetAnimationMode(AnimationModeJump);
    Screen::TearDown();
  }
  // A 3-frame 10 x 10 picture, 100 ms a frame; frame f is grey 0x40 * (f + 1).
  pelotest::Bytes FramesFile() {
    pelotest::ImageFile f;
    f.width = f.height = 10;
    f.frameCount = 3;
    f.frameDelay = 100;
    for (int frame = 0; frame < 3; frame++)
      for (int i = 0; i < 100; i++) {
        // The greys are 0x40, 0x80 and 0xC0, so a single pixel tells which frame is shown. Equal
        // colour bytes also make the channel order irrelevant.
        const uint8_t g = static_cast<uint8_t>(0x40 * (frame + 1));
        for (uint8_t b : {g, g, g, uint8_t(0xFF)}) f.frames.push_back(b);
      }
    return pelotest::BuildImageFile(f);
  }
  // Opens the root object with the file as entry 3 (entry 2 is the picture) and makes the animation.
  Animation* Open(const pelotest::Bytes& file, std::vector<int32_t> parameters = {}) {
    WriteFile("anim.bin", file);
    // Null when the root object does not open; callers assert on the result before using it.
    if (!OpenOsd(200, 120, 5, 2, {{"img", "frames.img"}, {"bin", "anim.bin"}})) return nullptr;
    // A member rather than a local, because ParameterBlock is handed only a pointer and a size and
    // the bytes should outlast this call.
    parameterWords_ = pelotest::Words(parameters);
    IAnimation* a = osd_->GetAnimationFactory()->CreateFromClassID(
        3, ParameterBlock(parameterWords_.data(), parameterWords_.size()));
    // The fixture holds the animation for the whole test. The raw pointer returned below is
    // borrowed and must not be used once animation_ is reset.
    animation_ = a;
    return static_cast<Animation*>(a);
  }
  // An animation of two timelines over a rectangle (slot 0) whose X moves from 10 to 50 in 4 frames.
  static AnimationFile Sample() {
    AnimationFile f;
    f.timelines = {0, 0};
    f.widgetSlots = 2;
    f.modifierSlots = 1;
    // Fields are play code, value, mask, timeline, argument and action. The first two rows share a
    // code, so one Play call has to start both timelines. A mask of 0 accepts any state.
    f.plays = {
        {0x4000, 0, 0, 0, 4, 3},                    // show: timeline 0 plays to 4
        {0x4000, 0, 0, 1, 2, 1},                    // and timeline 1 jumps to 2
        {0x4002, 0x8000, 0x8000, 1, 0, 1},          // highlight with bits 15-31 set: timeline 1 to 0
        {0x4004, 0, 0, 1, -5, 0},                   // activate: timeline 1 jumps back 5
    };
    // The width comes from the caller's parameter 0, which is why the tests pass {140} to Open.
    f.layerAttributes = {Constant(AttrX, 5), FromParameter(AttrWidth, 0), Constant(AttrHeight, 100)};
    f.layerModifiers = {{6, 0, {Constant(AttrX, 3)}}};
    AnimationFile::Widget rect;
    rect.classId = 1;
    rect.slot = 0;
    // The kind-3 record sits between two animated ones, so its unused value word must be stepped
    // over for the last record to be read correctly. The six records here are also what the cycle
    // test searches for.
    rect.attributes = {Constant(AttrWidth, 20), Constant(AttrHeight, 10), Constant(AttrColor, 0xFF0000),
                       Animated(AttrX, 0, {K(0, 10), K(4, 50)}), {3, AttrY, 99, 0, {}},
                       Animated(AttrY, 1, {K(0, 0), K(2, 20)})};
    AnimationFile::Widget inner;
    inner.classId = 0;
    inner.slot = 1;
    AnimationFile::Widget child;
    child.classId = 1;
    child.attributes = {Constant(AttrWidth, 7)};
    // Neither child names a slot (0xFF is the default), so GetWidget cannot reach them and a test
    // has to walk the layer's child list.
    inner.children = {child, child};
    f.widgets = {rect, inner};
    return f;
  }

  pelotest::Bytes parameterWords_;
  PELOObjPtr<IAnimation> animation_;
};

TEST_F(Animations, BuildsTheTreeWithFirstKeyValues) {
  Animation* a = Open(pelotest::BuildAnimationFile(Sample()), {140});
  ASSERT_NE(a, nullptr);
  // No text means the reader found nothing to report in a well-formed file.
  EXPECT_EQ(debug_.Text(), "");
  ILayer* layer = a->GetLayer();
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->GetAttribute(AttrX), 5);
  EXPECT_EQ(layer->GetAttribute(AttrWidth), 140);
  ASSERT_NE(a->GetModifier(0), nullptr);
  EXPECT_EQ(a->GetModifier(0)->GetAttribute(AttrX), 3);
  IWidget* rect = a->GetWidget(0);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->GetLayer(), layer);
  EXPECT_EQ(rect->GetAttribute(AttrX), 10);  // the first key's value, from the reset
  EXPECT_EQ(rect->GetAttribute(AttrY), 0);   // the kind-3 record set nothing
  EXPECT_EQ(rect->GetAttribute(AttrColor), 0xFF0000);
  // The cast also proves that class 0 was built as a layer and not as some other widget.
  auto* inner = dynamic_cast<Layer*>(a->GetWidget(1));
  ASSERT_NE(inner, nullptr);
  EXPECT_EQ(inner->GetLayer(), layer);
  int children = 0;
  for (WidgetBase* w = inner->GetChildren().GetFirstElement(); w; w = w->GetNextElement()) {
    children++;
    EXPECT_EQ(w->GetWidget()->GetAttribute(AttrWidth), 7);
  }
  EXPECT_EQ(children, 2);
  // The file declares two widget slots and two timelines, so index 2 is the first one past the end
  // and must answer null.
  EXPECT_EQ(a->GetWidget(2), nullptr);
  EXPECT_EQ(a->GetTimeline(2), nullptr);
  EXPECT_EQ(a->GetPlayCommandCount(), 4u);
}

TEST_F(Animations, PlayCodesStartTimelinesInFileOrder) {
  // In step mode each peloUpdateTimeline call advances a playing timeline by one frame, which
  // makes the positions below exact.
  peloSetAnimationMode(AnimationModeStep);
  Animation* a = Open(pelotest::BuildAnimationFile(Sample()), {140});
  ASSERT_NE(a, nullptr);
  IWidget* rect = a->GetWidget(0);
  // No row of the play table has this code, so nothing starts and the answer is false.
  EXPECT_FALSE(a->Play(static_cast<AnimationPlay>(0x4010), 0));
  // Any state will do here, since both rows for this code have mask 0.
  EXPECT_TRUE(a->Play(static_cast<AnimationPlay>(0x4000), 0x1234));
  EXPECT_TRUE(a->IsRunning());
  EXPECT_EQ(rect->GetAttribute(AttrY), 20);  // timeline 1 jumped to 2
  peloUpdateTimeline();
  // X covers 40 in 4 frames, 10 a frame: one step gives 20 and the three below reach 50, where the
  // timeline stops.
  EXPECT_EQ(rect->GetAttribute(AttrX), 20);
  for (int i = 0; i < 3; i++) peloUpdateTimeline();
  EXPECT_EQ(rect->GetAttribute(AttrX), 50);
  EXPECT_FALSE(a->IsRunning());
  // Sign-extended mask and value: bits 15 to 31 of the state must all be set.
  EXPECT_FALSE(a->Play(static_cast<AnimationPlay>(0x4002), 0x8000));
  // The refused play left timeline 1 at time 2, where Y is 20.
  EXPECT_EQ(rect->GetAttribute(AttrY), 20);
  // 0x8000 in the file widens to 0xFFFF8000. A state of 0x8000 masked with it gives 0x8000, which
  // differs; 0xFFFF8000 matches, and the jump to 0 brings Y back to 0.
  EXPECT_TRUE(a->Play(static_cast<AnimationPlay>(0x4002), 0xFFFF8000u));
  EXPECT_EQ(rect->GetAttribute(AttrY), 0);
  // Jump by -5 from 2 goes to 0.
  a->GetTimeline(1)->JumpToTime(2);
  EXPECT_TRUE(a->Play(static_cast<AnimationPlay>(0x4004), 0));
  EXPECT_EQ(static_cast<Timeline*>(a->GetTimeline(1))->GetCurrentTime(), 0);
}

TEST_F(Animations, DoubleEasingReadsBothBlocksInOrder) {
  // Mode 2 in both directions makes this key 8 + 4 + 4 = 16 bytes. If a reader missed one block,
  // the second key and the width record after it would come out wrong.
  AnimationFile::Key first = K(0, 0, 2, 2);
  const uint8_t forward[4] = {64, 0, 64, 128}, backward[4] = {0, 0, 128, 128};
  std::copy(forward, forward + 4, first.forwardEasing);
  std::copy(backward, backward + 4, first.backwardEasing);
  Animation* a = Open(pelotest::BuildAnimationFile(
      OneRectangle({Animated(AttrX, 0, {first, K(10, 100, 0, 0)}), Constant(AttrWidth, 33)})));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(debug_.Text(), "");
  EXPECT_EQ(a->GetWidget(0)->GetAttribute(AttrWidth), 33);  // the record after 16 + 8 key bytes
  // The list holds a single transform, because X is the only animated attribute.
  Transform* t = static_cast<Timeline*>(a->GetTimeline(0))->GetTransforms().GetFirstElement();
  ASSERT_NE(t, nullptr);
  auto* fe = dynamic_cast<EasingInterpolation*>(static_cast<IInterpolation*>(t->GetKeyFrame(0)->forward));
  auto* be = dynamic_cast<EasingInterpolation*>(static_cast<IInterpolation*>(t->GetKeyFrame(0)->backward));
  ASSERT_NE(fe, nullptr);
  ASSERT_NE(be, nullptr);
  // The two blocks give different curves, so swapped blocks would show here and in the next check.
  EXPECT_EQ(fe->GetX()[1], 21);
  EXPECT_EQ(be->GetX()[1], 5);
  EXPECT_EQ(t->GetKeyFrame(1)->time, 10);
  EXPECT_EQ(t->GetKeyFrame(1)->value, 100);
}

// The reader shares an interpolation between keys only where nothing tells them apart: every
// key keeps the easing of its own four parameters, also where an earlier key's parameters return.
TEST_F(Animations, EveryKeyKeepsTheEasingOfItsOwnParameters) {
  // Rows 0 and 1 are equal neighbours, row 3 brings the same parameters back after a different
  // one, and row 4 is new: the cases in which sharing could hand a key the wrong curve.
  const uint8_t kParameters[][4] = {
      {64, 0, 64, 128}, {64, 0, 64, 128}, {0, 0, 128, 128}, {64, 0, 64, 128}, {10, 200, 30, 90}};
  constexpr unsigned short kKeys = sizeof kParameters / sizeof kParameters[0];
  std::vector<AnimationFile::Key> keys;
  for (unsigned short k = 0; k < kKeys; k++) {
    AnimationFile::Key key = K(static_cast<uint16_t>(k * 4), k * 10, 2, 1);
    std::copy(kParameters[k], kParameters[k] + 4, key.forwardEasing);
    keys.push_back(key);
  }
  // A closing interval key after the five easing keys, at time 20, makes the count kKeys + 1.
  keys.push_back(K(kKeys * 4, 100, 3, 3));
  Animation* a = Open(pelotest::BuildAnimationFile(
      OneRectangle({Animated(AttrX, 0, keys), Animated(AttrY, 0, {K(0, 0, 3, 3), K(4, 8, 1, 1)})})));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(debug_.Text(), "");
  Transform *x = nullptr, *y = nullptr;
  // The order of the transforms is not assumed; each is picked by its attribute.
  for (Transform* t = static_cast<Timeline*>(a->GetTimeline(0))->GetTransforms().GetFirstElement(); t;
       t = t->GetNextElement())
    (t->GetAttrIndex() == AttrX ? x : y) = t;
  ASSERT_NE(x, nullptr);
  ASSERT_NE(y, nullptr);
  ASSERT_EQ(x->GetKeyFrameCount(), kKeys + 1);
  for (unsigned short k = 0; k < kKeys; k++) {
    const uint8_t* p = kParameters[k];
    // Built directly from the same four parameters. Comparing all kSegments + 1 points on both
    // axes catches a curve that agrees only in part.
    EasingInterpolation expected(p[0], p[1], p[2], p[3]);
    auto* easing = dynamic_cast<EasingInterpolation*>(static_cast<IInterpolation*>(x->GetKeyFrame(k)->forward));
    ASSERT_NE(easing, nullptr) << "key " << k;
    EXPECT_TRUE(std::equal(expected.GetX(), expected.GetX() + EasingInterpolation::kSegments + 1, easing->GetX()) &&
                std::equal(expected.GetY(), expected.GetY() + EasingInterpolation::kSegments + 1, easing->GetY()))
        << "key " << k;
    // The backward side stays linear beside an eased forward side, so a shared easing must not
    // leak into it.
    EXPECT_NE(dynamic_cast<LinearInterpolation*>(static_cast<IInterpolation*>(x->GetKeyFrame(k)->backward)), nullptr);
  }
  // The other attribute's interval and linear keys are read as such.
  IInterpolation* interval = y->GetKeyFrame(0)->forward;
  IInterpolation* linear = y->GetKeyFrame(1)->forward;
  EXPECT_NE(dynamic_cast<InternalIntervalInterpolation*>(interval), nullptr);
  EXPECT_NE(dynamic_cast<LinearInterpolation*>(linear), nullptr);
}

TEST_F(Animations, OtherVersionIsReportedAndRead) {
  AnimationFile f = Sample();
  // Only the patch number differs from the default 9. The mismatch is reported with the file's
  // version and the content is still read.
  f.patch = 8;
  Animation* a = Open(pelotest::BuildAnimationFile(f), {140});
  ASSERT_NE(a, nullptr);
  EXPECT_NE(debug_.Text().find("2.11.8"), std::string::npos) << debug_.Text();
  EXPECT_NE(a->GetWidget(0), nullptr);
}

TEST_F(Animations, HideWaitsForPlayingTimelines) {
  peloSetAnimationMode(AnimationModeStep);
  Animation* a = Open(pelotest::BuildAnimationFile(Sample()), {140});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(OpenScene(200, 120), nullptr);
  ILayer* parent = MakeLayer();
  osd_->GetScene(1)->AddLayer(parent);
  ILayer* layer = a->GetLayer();
  // The animation's layer needs a parent, since hiding means taking it out of one.
  parent->AddWidget(layer);
  a->Play(static_cast<AnimationPlay>(0x4000), 0);
  // Timeline 0 has just started, so the layer cannot go yet: a remover takes over and the layer is
  // marked as removing.
  a->Hide(false);
  ASSERT_NE(a->GetRemover(), nullptr);
  EXPECT_EQ(a->GetRemover()->GetAnimation(), a);
  EXPECT_EQ(WidgetBase::FromWidget(layer)->GetRemovalState(), WidgetBase::WidgetRemoving);
  // Timeline 0 needs four steps. After three it is still playing and the remover still holds the
  // animation; the fourth ends it, the remover lets go and the layer turns to dying.
  for (int i = 0; i < 3; i++) peloUpdateTimeline();
  EXPECT_EQ(a->GetRemover()->GetAnimation(), a);
  peloUpdateTimeline();
  EXPECT_EQ(a->GetRemover()->GetAnimation(), nullptr);
  EXPECT_EQ(WidgetBase::FromWidget(layer)->GetRemovalState(), WidgetBase::WidgetDying);
}

TEST_F(Animations, HideWithNothingPlayingRemovesAtOnce) {
  Animation* a = Open(pelotest::BuildAnimationFile(Sample()), {140});
  ASSERT_NE(a, nullptr);
  ILayer* parent = MakeLayer();
  // The parent is in no scene here, so this reference keeps it for the length of the test.
  PELOObjPtr<ILayer> keep(parent);
  parent->AddWidget(a->GetLayer());
  a->Hide(false);
  // With no timeline running there is nothing to wait for, so no remover is made.
  EXPECT_EQ(a->GetRemover(), nullptr);
  // The outer call asks the animation's layer for its parent, which is gone.
  EXPECT_EQ(a->GetLayer()->GetLayer(), nullptr);
}

TEST_F(Animations, NoBinaryIsEmpty) {
  // No root object, no file and no parameters: the result is an object without content, not null.
  PELOObjPtr<IAnimation> a(peloCreateAnimation(nullptr, nullptr, ParameterBlock()));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetLayer(), nullptr);
  EXPECT_EQ(a->GetTimeline(0), nullptr);
  EXPECT_FALSE(a->Play(static_cast<AnimationPlay>(0x4000), 0));
  // Both forms of Hide have to cope with an animation that has no layer.
  a->Hide(false);
  a->Hide(true);
}

// Faults a reader must survive: each is reported, and what the file holds apart from it is read.
TEST_F(Animations, BadRecordsAreReportedAndSkipped) {
  struct Case {
    const char* name;
    // Changes one field of a fresh Sample, so each report has a single cause. In the "key
    // parameter" case the key's 50 becomes a parameter index although only index 0 was passed.
    std::function<void(AnimationFile&)> spoil;
    const char* report;
  } cases[] = {
      {"play command timeline", [](AnimationFile& f) { f.plays[1].timeline = 7; }, "timeline out of range"},
      {"widget slot", [](AnimationFile& f) { f.widgets[1].slot = 9; }, "widget slot out of range"},
      {"modifier slot", [](AnimationFile& f) { f.layerModifiers[0].slot = 4; }, "modifier slot out of range"},
      {"key timeline", [](AnimationFile& f) { f.widgets[0].attributes[3].timeline = 5; }, "timeline out of range"},
      {"parameter", [](AnimationFile& f) { f.layerAttributes[1].value = 3; }, "parameter index out of range"},
      {"key parameter", [](AnimationFile& f) { f.widgets[0].attributes[3].keys[1].literal = false; },
       "parameter index out of range"},
      {"widget class", [](AnimationFile& f) { f.widgets[1].classId = 77; }, "unknown widget class"},
      {"modifier class", [](AnimationFile& f) { f.layerModifiers[0].classId = 2; }, "unknown modifier class"},
  };
  for (const Case& c : cases) {
    AnimationFile f = Sample();
    c.spoil(f);
    debug_.Clear();
    // The last round's animation goes before the root object that made it. On the first round
    // there is no root object yet, hence the check below.
    animation_ = nullptr;
    if (osd_) {
      osd_->Release();
      osd_ = nullptr;
    }
    Animation* a = Open(pelotest::BuildAnimationFile(f), {140});
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_NE(debug_.Text().find(c.report), std::string::npos) << c.name << ": " << debug_.Text();
    ASSERT_NE(a->GetWidget(0), nullptr) << c.name;
    // The colour record comes before the spoiled key records of the same widget, so it must be
    // read in every case.
    EXPECT_EQ(a->GetWidget(0)->GetAttribute(AttrColor), 0xFF0000) << c.name;
  }
}

TEST_F(Animations, CyclesTruncationAndDepthStaySafe) {
  pelotest::Bytes file = pelotest::BuildAnimationFile(Sample());
  // Every shorter file: nothing read past its end.
  for (size_t n = 0; n < file.size(); n++) {
    // Declared outside the block so that it is destroyed after the file bytes are gone; letting go
    // of an animation must not read them.
    PELOObjPtr<IAnimation> a;
    {
      // Points at bytes it does not own; the prefix vector has to outlive every read through it.
      struct Binary : PELOObject<IBinary, Binary> {
        const void* GetData() override { return data; }
        unsigned int GetSize() override { return size; }
        const uint8_t* data;
        unsigned int size;
      };
      // Copied into a buffer of exactly n bytes. With a shorter size over the full file, a read
      // past the end would hit valid bytes and go unnoticed.
      std::vector<uint8_t> prefix(file.begin(), file.begin() + static_cast<long>(n));
      PELOObjPtr<Binary> b(new Binary());
      b->data = prefix.data();
      b->size = static_cast<unsigned int>(n);
      // The result is not checked, since a cut file may give much or little; the loop passes if no
      // length brings the reader down.
      a = peloCreateAnimation(nullptr, b, ParameterBlock());
    }
  }
  // A sibling chain that comes back to itself, and a child that is its own parent.
  AnimationFile f = Sample();
  pelotest::Bytes looped = pelotest::BuildAnimationFile(f);
  Animation* a = Open(looped, {140});
  ASSERT_NE(a, nullptr);
  const uint32_t first = [&] {
    // The first widget follows the root layer's records: find it from the second widget's offset.
    uint32_t off = 0;
    // Looks for the rectangle's 16-byte header: class 1, slot 0 and an attribute count of 6 as a
    // big-endian 16-bit number.
    for (size_t i = 0; i + 16 <= looped.size(); i++)
      if (looped[i] == 1 && looped[i + 1] == 0 && looped[i + 4] == 0 && looped[i + 5] == 6) {
        off = static_cast<uint32_t>(i);
        break;
      }
    return off;
  }();
  ASSERT_NE(first, 0u);
  // The next-sibling word is at header + 8 and the first-child word at + 12, both big-endian.
  const uint32_t second = (uint32_t(looped[first + 8]) << 24) | (uint32_t(looped[first + 9]) << 16) |
                          (uint32_t(looped[first + 10]) << 8) | looped[first + 11];
  // The second widget's next sibling becomes the first widget, and on the line below its child
  // becomes itself.
  for (int k = 0; k < 4; k++) looped[second + 8 + k] = static_cast<uint8_t>(first >> (24 - 8 * k));
  for (int k = 0; k < 4; k++) looped[second + 12 + k] = static_cast<uint8_t>(second >> (24 - 8 * k));
  debug_.Clear();
  animation_ = nullptr;
  osd_->Release();
  osd_ = nullptr;
  a = Open(looped, {140});
  ASSERT_NE(a, nullptr);
  EXPECT_NE(debug_.Text().find("reached twice"), std::string::npos) << debug_.Text();
  // The second widget is still built; only the links back to records already read are refused.
  EXPECT_NE(a->GetWidget(1), nullptr);

  // Layers nested deeper than the reader follows.
  AnimationFile deep;
  deep.timelines = {0};
  AnimationFile::Widget w;
  w.classId = 0;
  // Each round wraps the chain in one more layer, which makes 41 nested layers at the end.
  for (int i = 0; i < 40; i++) {
    AnimationFile::Widget outer;
    outer.classId = 0;
    outer.children = {w};
    w = outer;
  }
  deep.widgets = {w};
  debug_.Clear();
  animation_ = nullptr;
  osd_->Release();
  osd_ = nullptr;
  a = Open(pelotest::BuildAnimationFile(deep));
  ASSERT_NE(a, nullptr);
  EXPECT_NE(debug_.Text().find("nested too deep"), std::string::npos) << debug_.Text();
}

// The sample's red rectangle on the screen, mid-move and at rest: the picture moves by as much as
// the animated X says.
TEST_F(Animations, PictureMidMoveAndAtRest) {
  peloSetAnimationMode(AnimationModeStep);
  Animation* a = Open(pelotest::BuildAnimationFile(Sample()), {140});
  ASSERT_NE(a, nullptr);
  ASSERT_NE(OpenScene(200, 120), nullptr);
  osd_->SetSceneBackground(1, 0x102030, 255);
  osd_->GetScene(1)->AddLayer(a->GetLayer());
  osd_->Show(1);
  IWidget* rect = a->GetWidget(0);
  // Scans column by column, so the first hit is the leftmost red column; -1 means no red at all.
  auto redLeft = [](const simgfx::Image& image) {
    for (int x = 0; x < image.width; x++)
      for (int y = 0; y < image.height; y++)
        if (image.At(x, y) == 0xFF0000u) return x;
    return -1;
  };
  ASSERT_TRUE(a->Play(static_cast<AnimationPlay>(0x4000), 0));
  osd_->Update(false, false);
  osd_->Update(false, false);
  // The exact position after two updates is not fixed here, only that the move has begun and not
  // ended; the later checks use the value actually read.
  const int midX = rect->GetAttribute(AttrX);
  EXPECT_GT(midX, 10);
  EXPECT_LT(midX, 50);
  const simgfx::Image mid = tvtest::ComposeScreen(200, 120);
  // The chip name is part of the file name, so each board has its own reference picture.
  tvtest::ExpectMatchesGolden(mid, Golden(std::string("animation-mid-") + BoardChip().name + ".png"), tvtest::kNear);
  // More updates than the four-frame move needs, so the timeline is certain to have stopped.
  for (int i = 0; i < 6; i++) osd_->Update(false, false);
  EXPECT_EQ(rect->GetAttribute(AttrX), 50);
  EXPECT_FALSE(a->GetTimeline(0)->IsRunning());
  const simgfx::Image rest = tvtest::ComposeScreen(200, 120);
  tvtest::ExpectMatchesGolden(rest, Golden(std::string("animation-rest-") + BoardChip().name + ".png"), tvtest::kNear);
  ASSERT_GE(redLeft(mid), 0);
  // Comparing two pictures cancels the layer's own offset of 5: with midX at 30 the red edge has
  // to move by 20.
  EXPECT_EQ(redLeft(rest) - redLeft(mid), 50 - midX);
  // At rest, a further step paints the same picture.
  osd_->Update(false, false);
  EXPECT_EQ(tvtest::ComposeScreen(200, 120).rgb, rest.rgb);
  a->GetTimeline(0)->JumpToTime(0);
  a->GetTimeline(1)->JumpToTime(0);
}

// A sprite's frame moved by an interval transform, stepped at the picture's frame delay.
TEST_F(Animations, SpriteStepsFramesAtTheImageDelay) {
  // Frame changes depend on elapsed time, so the test drives the clock itself. The tick count is
  // reset after the clock is replaced, so that ticks start from the manual time.
  plat::ScopedManualClock clock;
  ResetTickCount();
  peloSetAnimationMode(AnimationModeStep);
  AnimationFile f;
  f.timelines = {0};
  f.widgetSlots = 1;
  f.plays = {{0x4000, 0, 0, 0, 0, 5}};
  f.layerAttributes = {Constant(AttrWidth, 200), Constant(AttrHeight, 120)};
  AnimationFile::Widget sprite;
  sprite.classId = 2;
  sprite.slot = 0;
  // The sprite covers x 20 to 29 and y 10 to 19, so the pixel at (25, 15) read below lies inside
  // it. Image 2 is the picture's entry in the index.
  sprite.attributes = {Constant(AttrX, 20), Constant(AttrY, 10), Constant(AttrWidth, 10), Constant(AttrHeight, 10),
                       Constant(AttrImage, 2), Animated(AttrFrame, 0, {K(0, 0, 3, 3), K(1, 1, 0, 0)})};
  f.widgets = {sprite};
  Animation* a = Open(pelotest::BuildAnimationFile(f));
  ASSERT_NE(a, nullptr);
  Transform* t = static_cast<Timeline*>(a->GetTimeline(0))->GetTransforms().GetFirstElement();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->GetTransformType(), 1);
  // The file puts the second key at time 1; the reader replaces that with 2, because the
  // three-frame picture runs from 0 to 2.
  EXPECT_EQ(t->GetKeyFrame(1)->time, 2);  // the last frame of the picture
  EXPECT_EQ(t->GetKeyInterval(1), 100u);  // its frame delay

  ASSERT_NE(OpenScene(200, 120), nullptr);
  osd_->SetSceneBackground(1, 0, 255);
  osd_->GetScene(1)->AddLayer(a->GetLayer());
  osd_->Show(1);
  IWidget* s = a->GetWidget(0);
  a->Play(static_cast<AnimationPlay>(0x4000), 0);
  std::vector<int> frames;
  std::vector<uint32_t> shown;
  // Eleven rounds, 50 ms apart. The clock advances at the end of a round, so the first update
  // happens at 0 ms.
  for (int ms = 0; ms <= 500; ms += 50) {
    osd_->Update(false, false);  // the engine step: timelines, then the screen
    frames.push_back(s->GetAttribute(AttrFrame));
    const simgfx::Image screen = tvtest::ComposeScreen(200, 120);
    shown.push_back(screen.At(25, 15));
    // The first picture of each frame, against the golden one.
    const int frame = frames.back();
    // A count of 1 means this round is the first to show the frame. The range check keeps a wrong
    // frame number from asking for a picture that does not exist; the list comparison below
    // reports it instead.
    if (frame >= 0 && frame < 3 && std::count(frames.begin(), frames.end(), frame) == 1)
      tvtest::ExpectMatchesGolden(screen,
                                  Golden("sprite-frame" + std::to_string(frame) + "-" + BoardChip().name + ".png"));
    clock->AdvanceMs(50);
  }
  // At 100 ms a frame each one is seen twice, and the sequence starts over after frame 2: at 500
  // ms five frames have passed, and 5 % 3 is 2.
  EXPECT_EQ(frames, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0, 1, 1, 2}));
  for (size_t i = 0; i < frames.size(); i++) {
    // Frame 1 should read 0x808080. This ties the attribute to the screen, so a frame number that
    // changes without a repaint fails.
    const uint32_t g = 0x40u * static_cast<uint32_t>(frames[i] + 1);
    EXPECT_EQ(shown[i], (g << 16) | (g << 8) | g) << i;
  }
  a->GetTimeline(0)->JumpToTime(0);
}

}  // namespace
}  // namespace screentest
