// Widgets, layers and modifiers: attributes, change flags, placement, anchors, the child list,
// removal, coordinates, the bookkeeping pass and the paint order, and the modifiers' arithmetic.
#include "pelo/modifier.h"
#include "pelo/pattern.h"
#include "screen_fixture.h"

namespace screentest {
namespace {

using namespace peloxx;

WidgetBase* W(IWidget* w) { return WidgetBase::FromWidget(w); }
Layer* L(ILayer* l) { return static_cast<Layer*>(l); }

// Ratios are fixed-point with 256 as one, and results round down, not towards zero: -3 x 128 / 256
// is -1.5 and gives -2, -1 gives -1. Each case goes through both the 16-bit and the int form,
// which must agree.
TEST(FixedPoint, RatiosAndBlendings) {
  struct Ratio {
    int value;
    unsigned short ratio;
    int want;
  };
  for (const Ratio& r : {Ratio{100, 256, 100}, Ratio{100, 128, 50}, Ratio{-3, 128, -2}, Ratio{-1, 128, -1},
                         Ratio{7, 0, 0}, Ratio{20, 512, 40}}) {
    EXPECT_EQ(MultiplyRatio(static_cast<short>(r.value), r.ratio), r.want) << r.value << "*" << r.ratio;
    EXPECT_EQ(MultiplyRatio(r.value, r.ratio), r.want) << r.value << "*" << r.ratio;
  }
  // 16-bit forms: the short one reads the ratio as signed, the unsigned one does not.
  EXPECT_EQ(MultiplyRatio(static_cast<short>(256), static_cast<unsigned short>(0x8000)), -32768);
  EXPECT_EQ(MultiplyRatio(static_cast<unsigned short>(256), static_cast<unsigned short>(0x8000)), 0x8000);
  // The wanted values fit a x b / 255 rounded down: 200 x 100 gives 78 and 1 x 254 gives 0. A
  // factor of 255 leaves the other one as it is.
  struct Blend {
    unsigned char a, b, want;
  };
  for (const Blend& b : {Blend{255, 255, 255}, Blend{128, 255, 128}, Blend{1, 254, 0}, Blend{0, 255, 0},
                         Blend{200, 100, 78}})
    EXPECT_EQ(MultiplyBlendValues(b.a, b.b), b.want);
}

class Widgets : public Screen {
 protected:
  // A failed ASSERT in a fixture's SetUp makes googletest skip the test body, so tests can use
  // scene_ and root_ without checking them.
  void SetUp() override {
    Screen::SetUp();
    ASSERT_NE(OpenOsd(320, 240, 5, 2), nullptr);
    scene_ = static_cast<Scene*>(OpenScene(320, 240));
    ASSERT_NE(scene_, nullptr);
    root_ = scene_->GetRootLayer();
  }
  // A widget of the factory, with attributes.
  IWidget* New(unsigned int classId, std::initializer_list<std::pair<AttrIndex, int>> values = {}) {
    // The result is a bare pointer: a test hands it to a layer or wraps it in a PELOObjPtr before
    // it relies on the widget staying alive.
    IWidget* w = Make(classId);
    Set(w, values);
    return w;
  }
  ILayer* NewLayer(std::initializer_list<std::pair<AttrIndex, int>> values = {}) {
    // Class 0 is the layer.
    return dynamic_cast<ILayer*>(New(0, values));
  }
  // One step of the scene; true when it painted.
  bool Step(bool force = false) {
    // Painting shows as a change of the painter count, so a step that finds nothing to do returns
    // false. `force` is passed on to the scene's update.
    const unsigned int before = scene_->GetPainterCount();
    scene_->Update(force, false);
    return scene_->GetPainterCount() != before;
  }
  // The paint list, first to last.
  std::vector<WidgetBase*> Order() const {
    // The links describe the last step, so a test steps the scene before it asks for the order.
    std::vector<WidgetBase*> out;
    for (WidgetBase* w = scene_->GetFirstPainted(); w; w = w->GetNextPainted()) out.push_back(w);
    return out;
  }
  // What one bookkeeping pass of a widget adds (then the scene's step clears its flags).
  std::vector<DirtyRect> Adds(WidgetBase* w) {
    // The layers are brought up to date first, because a widget's clipped rectangle depends on its
    // layer's placement and clip. The pass then fills a manager of its own, not the scene's, and
    // handling the full 320 x 240 area collects every rectangle in it. The step at the end leaves
    // the widget without flags for the next call.
    scene_->GetRootLayer()->UpdateLayers();
    DirtyManager dm(320, 240);
    w->Dirty(&dm);
    struct Collect : IDirtyRectHandler {
      void HandleRect(const DirtyRect& r) override { list.push_back(r); }
      std::vector<DirtyRect> list;
    } collect;
    dm.Handle(DirtyRect{0, 0, 320, 240}, &collect);
    Step();
    return collect.list;
  }
  Scene* scene_ = nullptr;
  Layer* root_ = nullptr;
};

// Each case gets a fresh widget, so the flags read afterwards come from that one setter. Values
// are cut to the width of their field: 70000 becomes 4464 in 16 bits, 300 becomes 44 in 8 bits,
// and 0x18000 reads back as 0x8000 for a scale but as -32768 for an offset, which is signed.
TEST_F(Widgets, AttributesOfEachClass) {
  struct Case {
    unsigned int classId;
    AttrIndex index;
    int value, readBack;
    unsigned char flag;  // 0: ignored
  };
  // Two layer cases carry flag 0 although the value is kept: scroll and scale affect the layer's
  // contents and mark those instead. The clip insets are the reverse, marking the layer as moved
  // but reading back as 0.
  const Case cases[] = {
      {1, AttrX, 70000, 70000 - 65536, WidgetBase::Moved},
      {1, AttrY, -5, -5, WidgetBase::Moved},
      {1, AttrZ, 3, 3, WidgetBase::Reordered},
      {1, AttrWidth, 40, 40, WidgetBase::Moved},
      {1, AttrOriginX, -2, -2, WidgetBase::Moved},
      {1, AttrXScale, 0x18000, 0x8000, WidgetBase::Scaled},
      {1, AttrBlending, 0x1FF, 255, WidgetBase::Faded},
      {1, AttrBlendMode, 2, 2, WidgetBase::Faded},
      {1, AttrColor, int(0xFF112233), int(0xFF112233), WidgetBase::Changed},
      {1, AttrBorderWidth, -3, -3, WidgetBase::Changed},
      {1, AttrBorderColor, 0x445566, 0x445566, WidgetBase::Changed},
      {1, AttrBorderBlending, 300, 44, WidgetBase::Faded},
      {1, AttrBorderBlendMode, 1, 1, WidgetBase::Faded},
      {1, AttrOffsetX, 5, 0, 0},
      {1, AttrBackColor, 5, 0, 0},
      {1, AttrNone, 5, 0, 0},
      {3, AttrImage, 0x10007, 7, WidgetBase::Changed},
      {3, AttrFrame, 9, 9, WidgetBase::Changed},
      {3, AttrOffsetX, -3, -3, WidgetBase::Changed},
      {3, AttrOffsetY, 0x18000, -32768, WidgetBase::Changed},
      {3, AttrBorderWidth, 4, 0, 0},
      {3, AttrColor, 4, 0, 0},
      {0, AttrScrollX, 4, 4, 0},
      {0, AttrClipLeft, 4, 0, WidgetBase::Moved},
      {0, AttrClipBottom, 4, 0, WidgetBase::Moved},
      {0, AttrBackColor, 0x123456, 0x123456, WidgetBase::Changed},
      {0, AttrBackAlpha, 0x180, 0x80, WidgetBase::Changed},
      {0, AttrColor, 4, 0, 0},
      {0, AttrImage, 4, 0, 0},
      {0, AttrXScale, 512, 512, 0},
      {0, AttrBlending, 100, 100, WidgetBase::Faded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.classId) + "/" + std::to_string(int(c.index)));
    PELOObjPtr<IWidget> w(New(c.classId));
    w->SetAttribute(c.index, c.value);
    EXPECT_EQ(w->GetAttribute(c.index), c.readBack);
    EXPECT_EQ(W(w)->GetChanges(), c.flag);
  }
  // The defaults.
  PELOObjPtr<IWidget> r(New(1));
  // 256 is a scale of one and 255 is full blending.
  EXPECT_EQ(r->GetAttribute(AttrXScale), 256);
  EXPECT_EQ(r->GetAttribute(AttrBlending), 255);
  EXPECT_EQ(r->GetAttribute(AttrBorderBlending), 255);
  PELOObjPtr<ILayer> l(NewLayer());
  EXPECT_EQ(l->GetAttribute(AttrWidth), 10000);
  EXPECT_EQ(l->GetAttribute(AttrHeight), 10000);
  EXPECT_EQ(l->GetAttribute(AttrBackAlpha), 0);
  EXPECT_EQ(W(l)->GetAnchors(), AnchorLeft | AnchorTop);
  // Copies take the shared values and their class's own, not the blend mode or the border.
  Rectangle* a = static_cast<Rectangle*>(W(New(1, {{AttrX, 9}, {AttrBlendMode, 1}, {AttrColor, 0x77}, {AttrBorderWidth, 3}})));
  PELOObjPtr<IWidget> held(a->GetWidget());
  WidgetBase* copy = a->Clone();
  PELOObjPtr<IWidget> heldCopy(copy->GetWidget());
  EXPECT_EQ(copy->GetWidget()->GetAttribute(AttrX), 9);
  EXPECT_EQ(copy->GetWidget()->GetAttribute(AttrColor), 0x77);
  EXPECT_EQ(copy->GetWidget()->GetAttribute(AttrBlendMode), 0);
  EXPECT_EQ(copy->GetWidget()->GetAttribute(AttrBorderWidth), 0);
}

// A change of place, depth, size, clip or blending marks the layer and everything below it. Scroll
// and scale mark only what is below, while blend mode and back colour concern only the layer's own
// painting.
TEST_F(Widgets, LayerSettersMarkTheirDescendants) {
  ILayer* outer = NewLayer();
  ILayer* inner = NewLayer();
  IWidget* leaf = New(1);
  root_->AddWidget(outer);
  outer->AddWidget(inner);
  inner->AddWidget(leaf);
  Step();
  struct Case {
    AttrIndex index;
    unsigned char own, below;
  };
  const Case cases[] = {
      {AttrX, WidgetBase::Moved, WidgetBase::Moved},
      {AttrOriginY, WidgetBase::Moved, WidgetBase::Moved},
      {AttrZ, WidgetBase::Reordered, WidgetBase::Reordered},
      {AttrWidth, WidgetBase::Moved, WidgetBase::Moved},
      {AttrXScale, 0, WidgetBase::Scaled | WidgetBase::Moved},
      {AttrScrollY, 0, WidgetBase::Moved},
      {AttrClipTop, WidgetBase::Moved, WidgetBase::Moved},
      {AttrBlending, WidgetBase::Faded, WidgetBase::Faded},
      {AttrBlendMode, WidgetBase::Faded, 0},
      {AttrBackColor, WidgetBase::Changed, 0},
  };
  for (const Case& c : cases) {
    // A forced step clears the flags of the case before, so the exact comparisons below see a
    // single setter.
    Step(true);
    outer->SetAttribute(c.index, 5);
    EXPECT_EQ(W(outer)->GetChanges(), c.own) << int(c.index);
    EXPECT_EQ(W(inner)->GetChanges(), c.below) << int(c.index);
    EXPECT_EQ(W(leaf)->GetChanges(), c.below) << int(c.index);
  }
  // Hiding marks everything below and hides nested layers; showing shows them again.
  outer->SetAttribute(AttrBlending, 255);
  Step(true);
  // The nested layer reports itself hidden, but the plain widget keeps its own visibility. It
  // disappears because its layer's blending becomes 0 and is multiplied into its own.
  outer->SetVisibility(false);
  EXPECT_FALSE(W(inner)->IsVisible());
  EXPECT_TRUE(W(leaf)->IsVisible());
  EXPECT_EQ(W(leaf)->GetChanges(), WidgetBase::Faded);
  Step();
  EXPECT_EQ(L(outer)->GetLayerBlending(), 0);
  EXPECT_EQ(W(leaf)->GetPaintedBlending(), 0);
  outer->SetVisibility(true);
  EXPECT_TRUE(W(inner)->IsVisible());
  Step();
  EXPECT_EQ(W(leaf)->GetPaintedBlending(), 255);
}

// Scrolling moves the content but not the window: content at 10 - 4 = 6, clip still from 10. With
// scale 2 and a hot spot of 20 the content starts at 100 - 20 x 2 = 60 and the window ends at 60 +
// 40 x 2 = 140, plus a clip inset of 3 that is not scaled, 143. Insets are added to their edge, so
// a negative one at the bottom shrinks the window: 60 - 10 = 50.
TEST_F(Widgets, LayersPlaceClipScaleAndFadeTheirChildren) {
  struct Case {
    const char* name;
    std::initializer_list<std::pair<AttrIndex, int>> outer, inner;
    short contentX, contentY;
    DirtyRect clip;
    unsigned short scaleX;
    unsigned char blending;
  };
  const Case cases[] = {
      {"scrolled", {{AttrX, 10}, {AttrWidth, 100}, {AttrHeight, 50}, {AttrScrollX, 4}}, {}, 6, 0, {10, 0, 110, 50}, 256, 255},
      {"scaled about a hot spot",
       {{AttrX, 100}, {AttrOriginX, 20}, {AttrXScale, 512}, {AttrWidth, 40}, {AttrHeight, 30}, {AttrClipRight, 3}},
       {}, 60, 0, {60, 0, 143, 30}, 512, 255},
      {"clip insets", {{AttrX, 20}, {AttrY, 10}, {AttrWidth, 50}, {AttrHeight, 50}, {AttrClipLeft, 5}, {AttrClipTop, -5}, {AttrClipBottom, -10}},
       {}, 20, 10, {25, 5, 70, 50}, 256, 255},
      {"faded", {{AttrWidth, 50}, {AttrHeight, 50}, {AttrBlending, 128}}, {}, 0, 0, {0, 0, 50, 50}, 256, 128},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ILayer* outer = NewLayer(c.outer);
    root_->AddWidget(outer);
    Step();
    Layer* l = L(outer);
    EXPECT_EQ(l->GetContentX(), c.contentX);
    EXPECT_EQ(l->GetContentY(), c.contentY);
    EXPECT_EQ(l->GetClip(), c.clip);
    EXPECT_EQ(l->GetScaleX(), c.scaleX);
    EXPECT_EQ(l->GetLayerBlending(), c.blending);
    root_->RemoveWidget(outer);
    // The layer leaves the root during this step, not in RemoveWidget, so the next case starts
    // with an empty root.
    Step();
  }
  // A child layer partly outside its parent gets the intersection, one wholly outside an empty clip.
  ILayer* parent = NewLayer({{AttrX, 50}, {AttrY, 50}, {AttrWidth, 100}, {AttrHeight, 100}, {AttrBlending, 128}});
  ILayer* partly = NewLayer({{AttrX, 80}, {AttrY, -20}, {AttrWidth, 50}, {AttrHeight, 50}, {AttrBlending, 128}});
  ILayer* outside = NewLayer({{AttrX, 200}, {AttrWidth, 50}, {AttrHeight, 50}});
  root_->AddWidget(parent);
  parent->AddWidget(partly);
  parent->AddWidget(outside);
  Step();
  // The parent covers 50 to 150 both ways and the child 130 to 180 by 30 to 80, which leaves 130
  // to 150 by 50 to 80. The other child starts at x 250, past the parent's right edge.
  EXPECT_EQ(L(partly)->GetClip(), (DirtyRect{130, 50, 150, 80}));
  EXPECT_TRUE(L(outside)->GetClip().IsEmpty());
  EXPECT_EQ(L(partly)->GetLayerBlending(), MultiplyBlendValues(128, 128));
}

// A resize passes its difference on to the children. From 100 to 130 wide, a child anchored left
// and right grows by 30, one anchored right moves by 30 and one anchored left stays. The nested
// layer grows from 40 to 70 and hands the same 30 to its own child, which moves from 30 to 60.
TEST_F(Widgets, AnchoredChildrenFollowTheirLayersSize) {
  ILayer* layer = NewLayer({{AttrWidth, 100}, {AttrHeight, 60}});
  IWidget* stretched = New(1, {{AttrX, 10}, {AttrWidth, 50}, {AttrHeight, 20}});
  IWidget* moved = New(1, {{AttrX, 70}, {AttrY, 30}, {AttrWidth, 20}, {AttrHeight, 20}});
  IWidget* still = New(1, {{AttrX, 5}, {AttrWidth, 20}, {AttrHeight, 20}});
  ILayer* nested = NewLayer({{AttrWidth, 40}, {AttrHeight, 40}});
  IWidget* deep = New(1, {{AttrX, 30}, {AttrWidth, 5}, {AttrHeight, 5}});
  stretched->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
  moved->SetAnchors(AnchorRight | AnchorBottom);
  nested->SetAnchors(AnchorLeft | AnchorRight | AnchorTop);
  deep->SetAnchors(AnchorRight);
  for (IWidget* w : {stretched, moved, still, static_cast<IWidget*>(nested)}) layer->AddWidget(w);
  nested->AddWidget(deep);

  // Without anchors enabled nothing follows.
  layer->SetAttribute(AttrWidth, 130);
  EXPECT_EQ(stretched->GetAttribute(AttrWidth), 50);
  // Back to 100 while anchors are still off, so that the next change is a difference of exactly
  // 30.
  layer->SetAttribute(AttrWidth, 100);

  layer->EnableAnchors(true);
  // Enabling reaches nested layers too; without that the innermost child would stay put.
  EXPECT_TRUE(L(nested)->AreAnchorsEnabled());
  layer->SetAttribute(AttrWidth, 130);
  EXPECT_EQ(stretched->GetAttribute(AttrWidth), 80);
  EXPECT_EQ(stretched->GetAttribute(AttrX), 10);
  EXPECT_EQ(moved->GetAttribute(AttrX), 100);
  EXPECT_EQ(still->GetAttribute(AttrX), 5);
  EXPECT_EQ(still->GetAttribute(AttrWidth), 20);
  EXPECT_EQ(nested->GetAttribute(AttrWidth), 70);
  EXPECT_EQ(deep->GetAttribute(AttrX), 60);
  // Height works on its own: the child anchored at the bottom moves down by 10, and the one
  // anchored only at the top keeps its height.
  layer->SetAttribute(AttrHeight, 70);
  EXPECT_EQ(moved->GetAttribute(AttrY), 40);
  EXPECT_EQ(stretched->GetAttribute(AttrHeight), 20);
  // The same width again anchors nothing, but still marks the layer and its children moved.
  root_->AddWidget(layer);
  Step();
  layer->SetAttribute(AttrWidth, 130);
  EXPECT_EQ(moved->GetAttribute(AttrX), 100);
  EXPECT_TRUE(W(moved)->GetChanges() & WidgetBase::Moved);
  // AnchorX on a widget anchored left only (the default) changes nothing.
  W(still)->AnchorX(30);
  EXPECT_EQ(still->GetAttribute(AttrX), 5);
  EXPECT_EQ(still->GetAttribute(AttrWidth), 20);
}

// Before and after need a reference child. Without one, or with a position outside the
// enumeration, the list stays as it was and the new widget has no layer.
TEST_F(Widgets, ChildListInsertions) {
  struct Case {
    const char* name;
    WidgetInstertPosition position;
    int reference;  // index of the existing child, -1 for none
    std::vector<int> order;  // children after the insertion (3 is the new one)
  };
  const Case cases[] = {
      {"first", InsertFirst, -1, {3, 0, 1, 2}},
      {"last", InsertLast, -1, {0, 1, 2, 3}},
      {"before", InsertBefore, 1, {0, 3, 1, 2}},
      {"after", InsertAfter, 1, {0, 1, 3, 2}},
      {"after the last", InsertAfter, 2, {0, 1, 2, 3}},
      {"before without reference", InsertBefore, -1, {0, 1, 2}},
      {"after without reference", InsertAfter, -1, {0, 1, 2}},
      {"unknown position", static_cast<WidgetInstertPosition>(3), 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PELOObjPtr<ILayer> layer(NewLayer());
    std::vector<IWidget*> w;
    for (int i = 0; i < 4; i++) w.push_back(New(1));
    // Keeps the fourth widget alive in the cases where the layer does not take it; the other three
    // are held by the layer.
    PELOObjPtr<IWidget> extra(w[3]);
    for (int i = 0; i < 3; i++) layer->AddWidget(w[i]);
    layer->InsertWidget(w[3], c.reference < 0 ? nullptr : w[c.reference], c.position);
    std::vector<int> order;
    // Translates the child list back into indexes of `w`, so that an order can be compared as
    // plain numbers.
    for (WidgetBase* e = L(layer)->GetChildren().GetFirstElement(); e; e = e->GetNextElement())
      order.push_back(int(std::find(w.begin(), w.end(), e->GetWidget()) - w.begin()));
    EXPECT_EQ(order, c.order);
    const bool inserted = order.size() == 4;
    EXPECT_EQ(w[3]->GetLayer(), inserted ? static_cast<ILayer*>(layer) : nullptr);
    if (inserted) {
      EXPECT_TRUE(W(w[3])->GetChanges() & WidgetBase::Changed);
    }
  }
  // Inserting into an empty layer; a widget as its own reference changes nothing.
  PELOObjPtr<ILayer> empty(NewLayer());
  IWidget* only = New(1);
  empty->InsertWidget(only, nullptr, InsertFirst);
  EXPECT_EQ(only->GetLayer(), static_cast<ILayer*>(empty));
  // The widget is already the layer's child here, so this must neither drop it from the list nor
  // link it to itself.
  empty->InsertWidget(only, only, InsertAfter);
  EXPECT_EQ(L(empty)->GetChildren().GetFirstElement(), W(only));
}

// The widget must end up in one list only, with the old layer's reference given up and the new
// layer's taken, so the count is the same before and after.
TEST_F(Widgets, AddingAChildOfAnotherLayerMovesIt) {
  PELOObjPtr<ILayer> a(NewLayer()), b(NewLayer());
  IWidget* child = New(1);
  PELOObjPtr<IWidget> held(child);
  a->AddWidget(child);
  // Hold returns the new count, so one less is the count before the call. The Release that follows
  // undoes it.
  const int count = child->Hold() - 1;
  child->Release();
  b->AddWidget(child);
  EXPECT_EQ(L(a)->GetChildren().GetFirstElement(), nullptr);
  EXPECT_EQ(child->GetLayer(), static_cast<ILayer*>(b));
  EXPECT_EQ(child->Hold() - 1, count);
  child->Release();
}

// Three cases: a layer outside a scene removes at once, a layer in a scene waits for the next
// update, and a widget marked as removing stays beyond that until the mark is cleared. While any
// such widget waits, the scene reports that it is dying.
TEST_F(Widgets, RemovalWaitsForTheSceneAndForWidgetsStillRemoving) {
  // A layer without a scene lets the child go at once, and the child forgets it.
  PELOObjPtr<ILayer> detached(NewLayer());
  IWidget* gone = New(1);
  PELOObjPtr<IWidget> kept(gone);
  detached->AddWidget(gone);
  detached->RemoveWidget(gone);
  EXPECT_EQ(L(detached)->GetChildren().GetFirstElement(), nullptr);
  EXPECT_EQ(gone->GetLayer(), nullptr);

  // In a scene the child stays until the next update.
  ILayer* layer = NewLayer();
  root_->AddWidget(layer);
  IWidget* a = New(1, {{AttrWidth, 10}, {AttrHeight, 10}});
  IWidget* b = New(1, {{AttrWidth, 10}, {AttrHeight, 10}});
  layer->AddWidget(a);
  layer->AddWidget(b);
  Step();
  // The test still asks b for its state and its layer after the scene has let it go. It holds no
  // reference on a, so a is not used after the next step.
  PELOObjPtr<IWidget> heldB(b);
  b->SetRemoving(true);
  layer->RemoveWidget(a);
  layer->RemoveWidget(b);
  EXPECT_EQ(a->GetLayer(), layer);
  EXPECT_TRUE(scene_->IsDying());
  Step();
  EXPECT_EQ(Order(), (std::vector<WidgetBase*>{W(layer), W(b)}));
  EXPECT_TRUE(scene_->IsDying()) << "b is still being removed";
  EXPECT_EQ(W(b)->GetRemovalState(), WidgetBase::WidgetRemoving);
  // Clearing the mark removes nothing by itself; the step after it does.
  b->SetRemoving(false);
  Step();
  EXPECT_EQ(Order(), (std::vector<WidgetBase*>{W(layer)}));
  EXPECT_FALSE(scene_->IsDying());
  EXPECT_EQ(b->GetLayer(), nullptr);
  // SetRemoving(false) on a widget that never was removing leaves it live.
  IWidget* c = New(1);
  layer->AddWidget(c);
  c->SetRemoving(false);
  EXPECT_EQ(W(c)->GetRemovalState(), WidgetBase::WidgetLive);
}

// The way to the scene adds each layer's position and subtracts its scroll, from the inner layer
// outwards: x is 1 + 7 + 30 - 5 = 33 and y is 1 + 3 - 2 + 20 = 22.
TEST_F(Widgets, CoordinatesBetweenLayerAndScene) {
  ILayer* a = NewLayer({{AttrX, 30}, {AttrY, 20}, {AttrScrollX, 5}});
  ILayer* b = NewLayer({{AttrX, 7}, {AttrY, 3}, {AttrScrollY, 2}});
  root_->AddWidget(a);
  a->AddWidget(b);
  short x = 1, y = 1;
  b->LayerToScene(&x, &y);
  EXPECT_EQ(x, 1 + 7 + 30 - 5);
  EXPECT_EQ(y, 1 + 3 - 2 + 20);
  b->SceneToLayer(&x, &y);
  EXPECT_EQ(x, 1);
  EXPECT_EQ(y, 1);
  // With a hot spot the round trip does not come back.
  b->SetAttribute(AttrOriginX, 4);
  b->LayerToScene(&x, &y);
  b->SceneToLayer(&x, &y);
  EXPECT_EQ(x, -3);
}

// A rectangle is added when what shows on the screen may differ, not merely because a setter ran.
// Every check goes through Adds, which also steps the scene, so each one starts from the state
// painted before it.
TEST_F(Widgets, BookkeepingAddsOnlyWhatReallyChanged) {
  ILayer* layer = NewLayer({{AttrWidth, 200}, {AttrHeight, 100}});
  IWidget* box = New(1, {{AttrX, 10}, {AttrY, 10}, {AttrWidth, 20}, {AttrHeight, 20}});
  IWidget* tiles = New(3, {{AttrX, 50}, {AttrY, 10}, {AttrWidth, 20}, {AttrHeight, 20}});
  root_->AddWidget(layer);
  layer->AddWidget(box);
  layer->AddWidget(tiles);
  Step();
  const DirtyRect boxRect{10, 10, 30, 30};
  EXPECT_EQ(W(box)->GetClippedRect(), boxRect);

  // The same value again adds nothing.
  box->SetAttribute(AttrX, 10);
  EXPECT_TRUE(Adds(W(box)).empty());
  // A colour change (Changed) always adds the rectangle, even for a solid widget.
  box->SetAttribute(AttrColor, 0x123);
  EXPECT_EQ(Adds(W(box)), std::vector<DirtyRect>{boxRect});
  // Moving wholly outside the layer adds the old rectangle once, then nothing while it stays out.
  box->SetAttribute(AttrX, 500);
  EXPECT_EQ(Adds(W(box)), std::vector<DirtyRect>{boxRect});
  EXPECT_TRUE(W(box)->GetClippedRect().IsEmpty());
  box->SetAttribute(AttrX, 600);
  EXPECT_TRUE(Adds(W(box)).empty());
  // Scrolling under a fixed window: the clipped rectangle stays; a pattern is painted again, a
  // rectangle is not.
  Set(tiles, {{AttrX, -10}, {AttrWidth, 220}});
  Step();
  const DirtyRect window = W(tiles)->GetClippedRect();
  EXPECT_EQ(window, (DirtyRect{0, 10, 200, 30}));
  tiles->SetAttribute(AttrX, -15);
  tiles->SetAttribute(AttrWidth, 230);
  EXPECT_EQ(Adds(W(tiles)), std::vector<DirtyRect>{window});
  Set(box, {{AttrX, -10}, {AttrWidth, 220}});
  Step();
  Set(box, {{AttrX, -15}, {AttrWidth, 230}});
  EXPECT_TRUE(Adds(W(box)).empty());
  // Raising the blending from 0 invalidates the rectangle, though the geometry stayed.
  Set(box, {{AttrX, 10}, {AttrWidth, 20}});
  Step();
  box->SetAttribute(AttrBlending, 0);
  // This step is needed so that the widget has been through a pass with blending 0; otherwise the
  // next value would follow the earlier full blending directly.
  Step();
  box->SetAttribute(AttrBlending, 200);
  EXPECT_EQ(Adds(W(box)), std::vector<DirtyRect>{boxRect});
  // The blend mode reads back; copies leave the destination's.
  box->SetAttribute(AttrBlendMode, 2);
  EXPECT_EQ(box->GetAttribute(AttrBlendMode), 2);
}

// A widget sorts by its own Z plus that of the layers above it, and equal sums keep the order of
// the tree. `deep` has 0 + 5 = 5 and so comes after everything in layer b, which has 1.
TEST_F(Widgets, PaintOrderFollowsDepthSumsThenTreeOrder) {
  ILayer* a = NewLayer();
  ILayer* b = NewLayer({{AttrZ, 1}});
  IWidget* deep = New(1, {{AttrZ, 5}});
  IWidget* flat = New(1);
  IWidget* sibling1 = New(1);
  IWidget* sibling2 = New(1);
  root_->AddWidget(a);
  root_->AddWidget(b);
  a->AddWidget(deep);
  a->AddWidget(flat);
  b->AddWidget(sibling1);
  b->AddWidget(sibling2);
  Step();
  // a (0), flat (0) before b (1) and its children (1), deep (5) last.
  EXPECT_EQ(Order(), (std::vector<WidgetBase*>{W(a), W(flat), W(b), W(sibling1), W(sibling2), W(deep)}));
  // Raising a sibling's Z puts it after the others.
  sibling1->SetAttribute(AttrZ, 2);
  Step();
  EXPECT_EQ(Order(), (std::vector<WidgetBase*>{W(a), W(flat), W(b), W(sibling2), W(sibling1), W(deep)}));
  // Lowering the layer moves its children with it.
  b->SetAttribute(AttrZ, -1);
  Step();
  EXPECT_EQ(Order(), (std::vector<WidgetBase*>{W(b), W(sibling2), W(a), W(flat), W(sibling1), W(deep)}));
}

// ---------------------------------------------------------------------------------------------
// Modifiers

IModifier* NewModifier(IOSD* osd, unsigned int classId, std::initializer_list<std::pair<AttrIndex, int>> values) {
  // Expects a class id the factory knows, since the attributes are set on the result without a
  // check; for an unknown id the factory returns null. The caller or a widget has to take the
  // returned modifier.
  IModifier* m = osd->GetModifierFactory()->CreateFromClassID(classId);
  Set(m, values);
  return m;
}

// The classes are 6 translate, 7 perspective, 8 space scale, 9 move to and 10 fade. Modify is
// called directly on a widget outside any scene, so only the arithmetic counts, and only the
// attributes listed in `after` are compared.
TEST_F(Widgets, ModifiersWorkedValues) {
  struct Case {
    const char* name;
    unsigned int classId;
    std::initializer_list<std::pair<AttrIndex, int>> parameters, before, after;
  };
  // Move to goes ratio / 256 of the way: 100 x 64 / 256 = 25. Perspective multiplies by distance /
  // (distance - Z), by default 1000 / 500 = 2, and at Z equal to the distance it takes its own X
  // and Y, as there is nothing to divide by. Space scale doubles about 100 + 50 = 150, so 120 goes
  // to 90; outside the area the scaled edge counts and the rest is added unscaled: 250 goes to 250
  // + 50 = 300.
  const Case cases[] = {
      {"translate", 6, {{AttrX, 10}, {AttrY, -5}, {AttrZ, 1}}, {{AttrX, 100}, {AttrY, 100}, {AttrZ, 0}},
       {{AttrX, 110}, {AttrY, 95}, {AttrZ, 1}}},
      {"translate wraps", 6, {{AttrX, 1}}, {{AttrX, 32767}}, {{AttrX, -32768}}},
      {"move to a quarter", 9, {{AttrX, 100}, {AttrRatio, 64}}, {{AttrX, 0}}, {{AttrX, 25}}},
      {"move to rounds down", 9, {{AttrX, -1}, {AttrRatio, 128}}, {{AttrX, 0}}, {{AttrX, -1}}},
      {"move to the target", 9, {{AttrX, 7}, {AttrY, 9}, {AttrRatio, 256}}, {{AttrX, 100}, {AttrY, 100}},
       {{AttrX, 7}, {AttrY, 9}}},
      {"fade half way", 10, {{AttrX, 100}, {AttrY, 100}, {AttrWidth, 100}, {AttrHeight, 100}},
       {{AttrX, 150}, {AttrY, 100}, {AttrBlending, 255}}, {{AttrBlending, 127}}},
      {"fade at the edge", 10, {{AttrX, 100}, {AttrY, 100}, {AttrWidth, 100}, {AttrHeight, 100}},
       {{AttrX, 200}, {AttrY, 100}, {AttrBlending, 255}}, {{AttrBlending, 0}}},
      {"no fade outside", 10, {{AttrX, 100}, {AttrY, 100}, {AttrWidth, 100}, {AttrHeight, 100}},
       {{AttrX, 201}, {AttrY, 100}, {AttrBlending, 255}}, {{AttrBlending, 255}}},
      {"perspective", 7, {{AttrXScale, 256}, {AttrYScale, 256}},
       {{AttrX, 100}, {AttrY, 50}, {AttrZ, 500}, {AttrXScale, 256}, {AttrYScale, 256}},
       {{AttrX, 200}, {AttrY, 100}, {AttrZ, 500}, {AttrXScale, 512}, {AttrYScale, 512}}},
      {"perspective scale factor", 7, {{AttrXScale, 128}, {AttrYScale, 128}},
       {{AttrX, 100}, {AttrY, 50}, {AttrZ, 500}, {AttrXScale, 256}},
       {{AttrX, 200}, {AttrY, 100}, {AttrXScale, 256}}},
      {"perspective at the distance", 7, {{AttrX, 3}, {AttrY, 4}, {AttrDistance, 500}},
       {{AttrX, 100}, {AttrY, 50}, {AttrZ, 500}}, {{AttrX, 3}, {AttrY, 4}}},
      {"space scale inside", 8, {{AttrX, 100}, {AttrWidth, 100}, {AttrOriginX, 50}, {AttrXScale, 512}}, {{AttrX, 150}},
       {{AttrX, 150}}},
      {"space scale near the left", 8, {{AttrX, 100}, {AttrWidth, 100}, {AttrOriginX, 50}, {AttrXScale, 512}},
       {{AttrX, 120}}, {{AttrX, 90}}},
      {"space scale beyond", 8, {{AttrX, 100}, {AttrWidth, 100}, {AttrOriginX, 50}, {AttrXScale, 512}},
       {{AttrX, 250}}, {{AttrX, 300}}},
      {"space scale before", 8, {{AttrX, 100}, {AttrWidth, 100}, {AttrOriginX, 50}, {AttrXScale, 512}},
       {{AttrX, 80}}, {{AttrX, 30}}},
      {"space scale vertically", 8, {{AttrY, 0}, {AttrHeight, 10}, {AttrYScale, 128}}, {{AttrX, 80}, {AttrY, 20}},
       {{AttrX, 80}, {AttrY, 15}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PELOObjPtr<IModifier> m(NewModifier(osd_, c.classId, c.parameters));
    PELOObjPtr<IWidget> target(New(1, c.before));
    ModifierBase::FromModifier(m)->Modify(target);
    for (const auto& a : c.after) EXPECT_EQ(target->GetAttribute(a.first), a.second) << int(a.first);
  }
}

// First the parameters alone: defaults, values cut to signed 16 bits, and an attribute that is no
// parameter, which is dropped and reads as 0. Then the effect on a scene, where a step paints only
// if something marked it.
TEST_F(Widgets, ModifierParametersAndSwitch) {
  PELOObjPtr<IModifier> fade(NewModifier(osd_, 10, {}));
  PELOObjPtr<IModifier> perspective(NewModifier(osd_, 7, {}));
  EXPECT_EQ(perspective->GetAttribute(AttrDistance), 1000);
  EXPECT_EQ(perspective->GetAttribute(AttrXScale), 0);
  PELOObjPtr<IModifier> scale(NewModifier(osd_, 8, {}));
  EXPECT_EQ(scale->GetAttribute(AttrXScale), 256);
  fade->SetAttribute(AttrX, 0x18000);
  EXPECT_EQ(fade->GetAttribute(AttrX), -32768);
  fade->SetAttribute(AttrColor, 5);
  EXPECT_EQ(fade->GetAttribute(AttrColor), 0);
  EXPECT_EQ(osd_->GetModifierFactory()->CreateFromClassID(11), nullptr);

  // Attached to a widget of the scene: parameter changes and switching mark the scene.
  IWidget* box = New(1, {{AttrX, 10}, {AttrWidth, 10}, {AttrHeight, 10}});
  root_->AddWidget(box);
  IModifier* move = NewModifier(osd_, 6, {{AttrX, 5}});
  box->AddModifier(move);
  EXPECT_EQ(ModifierBase::FromModifier(move)->GetOwner(), W(box));
  Step();
  // The box's own X is 10; the full rectangle includes the translation by 5.
  EXPECT_EQ(W(box)->GetFullRect().x1, 15);
  EXPECT_FALSE(Step()) << "nothing changed";
  move->SetAttribute(AttrColor, 1);  // not a parameter: nothing to do
  EXPECT_FALSE(Step());
  move->Enable(true);  // already on
  EXPECT_FALSE(Step());
  move->Enable(false);
  EXPECT_TRUE(Step());
  EXPECT_EQ(W(box)->GetFullRect().x1, 10);
  // X becomes 8 while the modifier is off, and that value counts once it is on again: 10 + 8 + 20
  // = 38 with the second translation.
  move->SetAttribute(AttrX, 8);  // disabled: marks, changes nothing
  EXPECT_TRUE(Step());
  EXPECT_EQ(W(box)->GetFullRect().x1, 10);
  move->Enable(true);
  // Two translations add up: the second reads what the first wrote.
  box->AddModifier(NewModifier(osd_, 6, {{AttrX, 20}}));
  EXPECT_TRUE(Step());
  EXPECT_EQ(W(box)->GetFullRect().x1, 38);
  // Removed, the modifier forgets its widget; the widget keeps drawing with the other one.
  PELOObjPtr<IModifier> kept(move);
  box->RemoveModifier(move);
  EXPECT_EQ(ModifierBase::FromModifier(move)->GetOwner(), nullptr);
  EXPECT_TRUE(Step());
  // The first translation is gone and the second remains: 10 + 20.
  EXPECT_EQ(W(box)->GetFullRect().x1, 30);
}

// A modifier of a layer applies to each child, whether it was there before or is added later, and
// combines with the child's own: a is moved by 1 in x through its own and by 7 in y through the
// layer's.
TEST_F(Widgets, ALayersModifiersActOnItsChildren) {
  ILayer* layer = NewLayer();
  IWidget* a = New(1, {{AttrX, 10}, {AttrWidth, 10}, {AttrHeight, 10}});
  IWidget* b = New(1, {{AttrX, 40}, {AttrWidth, 10}, {AttrHeight, 10}});
  root_->AddWidget(layer);
  layer->AddWidget(a);
  IModifier* shift = NewModifier(osd_, 6, {{AttrY, 7}});
  layer->AddModifier(shift);
  layer->AddWidget(b);  // a child added later gets its copy too
  a->AddModifier(NewModifier(osd_, 6, {{AttrX, 1}}));
  Step();
  EXPECT_EQ(W(a)->GetFullRect().x1, 11);
  EXPECT_EQ(W(a)->GetFullRect().y1, 7);
  EXPECT_EQ(W(b)->GetFullRect().y1, 7);
  EXPECT_EQ(W(layer)->GetFullRect().y1, 0) << "a layer's modifiers leave the layer itself";
  PELOObjPtr<IModifier> kept(shift);
  layer->RemoveModifier(shift);
  // b had a modified copy for the layer's modifier alone, so it goes at once, before any step. The
  // rectangles follow with the step below.
  EXPECT_EQ(W(b)->GetModified(), nullptr);
  EXPECT_NE(W(a)->GetModified(), nullptr) << "a keeps its copy for its own modifier";
  Step();
  EXPECT_EQ(W(a)->GetFullRect().y1, 0);
  EXPECT_EQ(W(a)->GetFullRect().x1, 11);
  EXPECT_EQ(W(b)->GetFullRect().y1, 0);
}

}  // namespace
}  // namespace screentest
