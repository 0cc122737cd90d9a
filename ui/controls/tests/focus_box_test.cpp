// The focus box follows the focused control over real engine layers: where it lands in its own
// layer's coordinates, whether it slides or jumps, when it hides, and its value timeline.
#include <gtest/gtest.h>

#include "pelo/creators.h"
#include "pelo/focus_box.h"
#include "recorders.h"

namespace controltest {
namespace {

// An animation whose layer is a real engine layer.
class LayerAnimation : public PELOObject<IAnimation, LayerAnimation> {
 public:
  explicit LayerAnimation(ILayer* layer) : layer_(layer) {}
  ILayer* GetLayer() override { return layer_; }
  IWidget* GetWidget(unsigned int) override { return nullptr; }
  ITimeline* GetTimeline(unsigned int) override { return nullptr; }
  void Reset(unsigned int) override {}
  bool Play(AnimationPlay, unsigned int) override { return true; }
  void Hide(bool) override {}
  bool IsRunning() override { return false; }

 private:
  PELOObjPtr<ILayer> layer_;
};

ILayer* LayerAt(int x, int y, int width, int height) {
  ILayer* layer = peloCreateLayer(nullptr);
  layer->SetAttribute(AttrX, x);
  layer->SetAttribute(AttrY, y);
  layer->SetAttribute(AttrWidth, width);
  layer->SetAttribute(AttrHeight, height);
  return layer;
}

class ValueSet : public PELOObject<IDataSet, ValueSet> {
 public:
  void Open() override {}
  void Close() override {}
  int GetItemCount() override { return 10; }
  int GetFieldCount() override { return 10; }
  int GetMinValue(int, int) override { return 1; }
  int GetMaxValue(int, int) override { return 9; }
  int GetMaxLength(int, int) override { return 0; }
  int GetInteger(int, int) override { return value; }
  void SetInteger(int, int, int v) override { value = v; }
  const void* GetString(int, int, unsigned int* bytes, TextEncoding*) override {
    if (bytes) *bytes = 0;
    return u"";
  }
  void SetString(int, int, const void*, unsigned int, TextEncoding) override {}
  unsigned short GetChar(int, int, unsigned int) override { return 0; }
  void SetChar(int, int, unsigned int, unsigned short) override {}
  IImage* GetImage(int, int) override { return nullptr; }
  void SetImage(int, int, IImage*) override {}
  int GetFieldType(const char*) override { return 0; }
  int GetFieldIndex(const char*) override { return 0; }
  int value = 3;
};

class FocusBoxes : public ::testing::Test {
 protected:
  // A control whose layer sits at (x, y) in `holder`.
  IControl* Target(unsigned int id, ILayer* holder, int x, int y, int width, int height) {
    ILayer* layer = LayerAt(x, y, width, height);
    if (holder) holder->AddWidget(layer);
    IControl* c = new Control(nullptr, ControlClassButton, id, nullptr, nullptr, 0, 0, new LayerAnimation(layer));
    held.emplace_back(c);
    return c;
  }
  FocusBox* Box(ITimeline* move, ITimeline* value = nullptr, IDataBinding* binding = nullptr) {
    boxLayer = LayerAt(0, 0, 1, 1);
    IControl* c = peloCreateFocusBox(nullptr, 9, nullptr, binding, 1, 2, new LayerAnimation(boxLayer), move, value,
                                     50, 100);
    held.emplace_back(c);
    return static_cast<FocusBox*>(c);
  }
  Log Take() {
    Log taken;
    taken.swap(log);
    return taken;
  }
  Log log;
  // The data outlives the controls bound to it.
  PELOObjPtr<ValueSet> data{new ValueSet};
  PELOObjPtr<IDataSlot> slot;
  PELOObjPtr<IDataBinding> binding;
  ILayer* boxLayer = nullptr;
  std::vector<PELOObjPtr<IControl>> held;
};

TEST_F(FocusBoxes, InstalledBeforeAnyFocusItStaysHidden) {
  FocusBox* box = Box(nullptr);
  PELOObjPtr<ILayer> form(LayerAt(0, 0, 100, 100));
  EXPECT_TRUE(box->Install(form));
  EXPECT_FALSE(box->IsVisible());
  box->Show(true);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_TRUE(box->IsStatic());
  EXPECT_EQ(box->GetClassID(), 1u);
}

TEST_F(FocusBoxes, PositionIsCarriedThroughTheSceneIntoTheBoxsLayer) {
  // Control layer at (10, 20) in a layer at (100, 200) in a layer at (5, 7): scene (115, 227).
  // The box's layer is held by a layer at (30, 40): it lands at (85, 187).
  PELOObjPtr<ILayer> outer(LayerAt(5, 7, 600, 400));
  ILayer* inner = LayerAt(100, 200, 300, 200);
  outer->AddWidget(inner);
  PELOObjPtr<ILayer> boxHolder(LayerAt(30, 40, 600, 400));
  IControl* target = Target(1, inner, 10, 20, 60, 25);
  FocusBox* box = Box(nullptr);
  box->Install(boxHolder);
  box->SetFocus(target, true);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(boxLayer->GetAttribute(AttrX), 85);
  EXPECT_EQ(boxLayer->GetAttribute(AttrY), 187);
  EXPECT_EQ(boxLayer->GetAttribute(AttrWidth), 60);
  EXPECT_EQ(boxLayer->GetAttribute(AttrHeight), 25);
}

TEST_F(FocusBoxes, SlidesWhileFocusedFromTheLastRectangleAndJumpsOtherwise) {
  PELOObjPtr<ILayer> form(LayerAt(0, 0, 600, 400));
  IControl* a = Target(1, form, 10, 20, 60, 25);
  IControl* b = Target(2, form, 10, 50, 60, 25);
  FocusBox* box = Box(new PositionTimeline(&log, "M"));
  box->Install(form);
  Take();
  // The first move starts from the origin; a box nobody focused jumps.
  box->SetFocus(a, true);
  EXPECT_EQ(Take(), (Log{"M.Start(1,0)", "M.Start(2,0)", "M.Start(4,0)", "M.Start(5,0)", "M.End(1,10)", "M.End(2,20)",
                         "M.End(4,60)", "M.End(5,25)", "M.JumpTo(0,1)", "M.JumpTo(1,1)"}));
  box->Focus(true);
  box->SetFocus(b, true);
  EXPECT_EQ(Take(), (Log{"M.Start(1,10)", "M.Start(2,20)", "M.Start(4,60)", "M.Start(5,25)", "M.End(1,10)", "M.End(2,50)",
                         "M.End(4,60)", "M.End(5,25)", "M.JumpTo(0,1)", "M.PlayTo(1,1)"}));
}

TEST_F(FocusBoxes, ABlurFromAControlThatLostTheBoxIsIgnored) {
  PELOObjPtr<ILayer> form(LayerAt(0, 0, 600, 400));
  IControl* a = Target(1, form, 10, 20, 60, 25);
  IControl* b = Target(2, form, 10, 50, 60, 25);
  FocusBox* box = Box(nullptr);
  box->Install(form);
  box->SetFocus(a, true);
  box->SetFocus(b, true);
  box->SetFocus(a, false);
  EXPECT_TRUE(box->IsVisible());
  EXPECT_EQ(box->GetFocusedControl(), b);
  box->SetFocus(b, false);
  EXPECT_FALSE(box->IsVisible());
  EXPECT_EQ(box->GetFocusedControl(), nullptr);
  box->SetFocus(nullptr, true);
  EXPECT_FALSE(box->IsVisible());
}

TEST_F(FocusBoxes, ALinkedControlHandsItselfOverOnFocusAndBlur) {
  PELOObjPtr<ILayer> form(LayerAt(0, 0, 600, 400));
  IControl* a = Target(1, form, 10, 20, 60, 25);
  FocusBox* box = Box(nullptr);
  box->Install(form);
  a->Link(kLinkFocusBox, box);
  a->Focus(true);
  EXPECT_EQ(box->GetFocusedControl(), a);
  EXPECT_EQ(boxLayer->GetAttribute(AttrY), 20);
  a->Focus(false);
  EXPECT_FALSE(box->IsVisible());
}


// A box linked to itself, or two boxes linked to each other, held each other and never went (the
// form fuzz target's leak): a focus box takes no box of its own.
TEST_F(FocusBoxes, ABoxTakesNoBoxOfItsOwnSoLinksMakeNoCycle) {
  FocusBox* a = Box(nullptr);
  FocusBox* b = Box(nullptr);
  a->Link(kLinkFocusBox, a);
  b->Link(kLinkFocusBox, a);
  a->Link(kLinkFocusBox, b);
  EXPECT_EQ(a->GetFocusBox(), nullptr);
  EXPECT_EQ(b->GetFocusBox(), nullptr);
  // Only the fixture holds each.
  EXPECT_EQ(a->Hold(), 2);
  a->Release();
  EXPECT_EQ(b->Hold(), 2);
  b->Release();
}

TEST_F(FocusBoxes, TheValueTimelineFollowsTheBoundField) {
  slot = peloCreateDataSlot("slot");
  slot->SetDataSet(data);
  binding = peloCreateDataBinding("binding", slot);
  FocusBox* box = Box(nullptr, new PositionTimeline(&log, "M"), binding);
  // Value 3, minimum 1, step 100, base 50: time 250. Item 1 field 2 of a binding started at 0.
  struct Case {
    ControlUpdateMode mode;
    int item, field;
    bool refreshes;
  } cases[] = {{16, 1, 2, true}, {16, 1, 3, false}, {16, 2, 2, false}, {1, 0, 0, true}, {2, 5, 5, true},
               {4, 0, 0, true},  {8, 0, 0, true},   {23, 0, 0, true},  {17, 9, 9, true}};
  for (const Case& c : cases) {
    box->Update(c.mode, c.item, c.field);
    EXPECT_EQ(Take(), c.refreshes ? Log{"M.JumpToTime(250)"} : Log{}) << "mode " << c.mode;
  }
  data->value = 1;
  box->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), (Log{"M.JumpToTime(50)"}));
}

TEST_F(FocusBoxes, AnUnboundBoxLeavesItsValueTimelineAlone) {
  FocusBox* box = Box(nullptr, new PositionTimeline(&log, "M"));
  box->Update(kUpdateAll, 0, 0);
  EXPECT_EQ(Take(), Log{});
}

}  // namespace
}  // namespace controltest
