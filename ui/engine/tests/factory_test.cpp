// Factories: widgets, modifiers, animations, forms and controls from their class ids and records.
#include <gtest/gtest.h>

#include "osd_fixture.h"

namespace {

using namespace peloxx;
using fakes::FakeAnimation;
using fakes::FakeControl;
using pelotest::Bytes;
using pelotest::OsdFile;
using pelotest::Words;

// Each test gets an OSD with two bindings and one animation file, which the records below refer to
// by number. Control creation ends in the fake creators, which keep what they were given, so a
// test writes a record as words, passes it through Make and compares the FakeControl that comes
// out.
class FactoryTest : public OsdTest {
 protected:
  void SetUp() override {
    OsdTest::SetUp();
    OsdFile f;
    f.slots = {"S"};
    f.bindings = {{"B0", 0}, {"B1", 0}};
    Create(f);
    // Only the presence of entry 40 counts: the fake animation creator tests the binary for null
    // and leaves its bytes unread. An index without an entry, such as 41, yields no animation.
    resource_->SetBinary(40, {0});  // an animation file
    // Every animation made has 8 widgets (layers, texts, sprites, a rectangle) and 8 timelines.
    fakes::GetWorld().shapeAnimation = [](FakeAnimation* a) {
      // The order fixes the indices that records use: 0 Layer, 1 Text, 2 Sprite, 3 Rectangle, 4
      // Layer2, 5 Text2, 6 Sprite2, 7 Layer3. No two names are equal, so a test sees which widget
      // was picked and not just its type. Inserting one in the middle shifts the expectations of
      // the tests.
      a->AddWidget(new fakes::FakeWidget<ILayer>("Layer"));
      a->AddWidget(new fakes::FakeWidget<IText>("Text"));
      a->AddWidget(new fakes::FakeWidget<ISprite>("Sprite"));
      a->AddWidget(new fakes::FakeWidget<IWidget>("Rectangle"));
      a->AddWidget(new fakes::FakeWidget<ILayer>("Layer2"));
      a->AddWidget(new fakes::FakeWidget<IText>("Text2"));
      a->AddWidget(new fakes::FakeWidget<ISprite>("Sprite2"));
      a->AddWidget(new fakes::FakeWidget<ILayer>("Layer3"));
      for (int i = 0; i < 8; i++) a->AddTimeline(new fakes::FakeTimeline(i));
    };
  }
  IControlFactory* Factory() { return osd_->GetControlFactory(); }

  // Creates a control from its words; returns it held, with the animation left for its children.
  PELOObjPtr<IControl> Make(unsigned int classId, const std::vector<int32_t>& words, IAnimation** animation,
                            unsigned int controlId = 77) {
    // The bytes stay in record_ after the call, until the next Make replaces them. The animation
    // argument works both ways: going in it is the one a record may inherit, coming out it is the
    // newly made one or null.
    record_ = Words(words);
    return PELOObjPtr<IControl>(Factory()->CreateFromClassID(resource_, classId, controlId, nullptr,
                                                             ParameterBlock(record_.data(), record_.size()),
                                                             animation));
  }
  // The cast is unchecked and holds because the fake creators make nothing but FakeControl
  // objects.
  static FakeControl* AsFake(IControl* c) { return static_cast<FakeControl*>(c); }

  Bytes record_;
};

TEST_F(FactoryTest, WidgetAndModifierClassIdsShareOneNumberSpace) {
  IWidgetFactory* widgets = osd_->GetWidgetFactory();
  IModifierFactory* modifiers = osd_->GetModifierFactory();
  // Ids 11 and 12 lie past both ranges, so the loop also covers ids that neither factory accepts.
  for (unsigned int id = 0; id <= 12; id++) {
    PELOObjPtr<IWidget> w(widgets->CreateFromClassID(id));
    PELOObjPtr<IModifier> m(modifiers->CreateFromClassID(id));
    EXPECT_EQ(w != nullptr, id <= 5) << id;
    EXPECT_EQ(m != nullptr, id >= 6 && id <= 10) << id;
  }
  // The loop asks in ascending order, so the log doubles as the id table: 0 is Layer, 1 Rectangle,
  // and so on to 5, Format. Refused ids must leave no entry.
  EXPECT_EQ(fakes::GetWorld().widgetsMade,
            (std::vector<std::string>{"Layer", "Rectangle", "Sprite", "Pattern", "Text", "Format"}));
  EXPECT_EQ(fakes::GetWorld().modifiersMade,
            (std::vector<std::string>{"Translate", "Perspective", "SpaceScale", "MoveTo", "Fading"}));
  // The largest id must be refused as well, which a signed comparison would miss by reading it as
  // -1.
  EXPECT_EQ(PELOObjPtr<IWidget>(widgets->CreateFromClassID(0xFFFFFFFFu)), nullptr);
}

TEST_F(FactoryTest, FormsAndAnimationsOpenTheFileOfTheLow16Bits) {
  resource_->SetBinary(5, {1});
  // The upper half of the id plays no part in choosing the file: 0x70005 & 0xFFFF is 5, the entry
  // set above. Likewise 0x10028 below gives 0x28, which is 40.
  PELOObjPtr<IForm> form(osd_->GetFormFactory()->CreateFromClassID(0x70005, 2));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(fakes::GetWorld().forms[0]->binary, resource_->binaries[5]);
  const Bytes params = Words({11, 12});
  PELOObjPtr<IAnimation> anim(
      osd_->GetAnimationFactory()->CreateFromClassID(0x10028, ParameterBlock(params.data(), params.size())));
  ASSERT_NE(anim, nullptr);
  EXPECT_EQ(static_cast<FakeAnimation*>(static_cast<IAnimation*>(anim))->parameters, (std::vector<int32_t>{11, 12}));
  EXPECT_EQ(resource_->opened.back(), 40);
}

// One record per kind: the creator each class id reaches and the parameters it gets, in order.
TEST_F(FactoryTest, ControlRecordReachesTheCreatorOfItsClassId) {
  // The words go in as a record and the other members say what the fake creator must have
  // received. Numbers and objects are kept apart, each in the order of the creator's parameters,
  // so a swap of two neighbours shows up.
  struct Case {
    unsigned int classId;
    std::vector<int32_t> words;
    const char* kind;
    // The 64-bit type keeps signed and unsigned parameters distinct. Parameters of 16 bits show
    // their narrowing: 0x12345 arrives as 0x2345 in Letter, -1 as 0xFFFF in Number, and 0x18000 as
    // -32768 in the signed short of Menu.
    std::vector<int64_t> numbers;
    std::vector<std::string> objects;  // widget kinds / timeline ids ("t3")
  };
  // Word 0 names binding 1; the animation word names file 40; timelines and widgets by index.
  const Case cases[] = {
      {1, {1, 2, 3, 40, 4, 5, 6, 7}, "FocusBox", {2, 3, 6, 7}, {"t4", "t5"}},
      {2, {1, 2, 3, 40, 1, 2, 9}, "ScrollBar", {2, 3, 9}, {"t1", "t2"}},
      {3, {1, 2, 3, 40, 6, 5, 6, 7, 8, 9, 10, 11, 12, 13}, "Read", {2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13}, {"t6"}},
      {4, {1, 2, 3, 40, 1, 5, 6, -7, 8, 9, 10}, "Memo", {2, 3, 5, 6, -7, 8, 9, 10}, {"Text"}},
      {5, {1, 2, 3, 40, 2, 5}, "Picture", {2, 3, 5}, {"Sprite"}},
      {6, {1, 2, 3, 4, 40, 5, 6, 7}, "Button", {2, 3, 4, 6, 7}, {"t5"}},
      {7, {1, 2, 3, 4, 40, 5, 6, 7, 8, 9}, "Meter", {2, 3, 4, 6, 7, 8, 9}, {"t5"}},
      {8, {1, 2, 3, 40, 4, 5, 6, 7, 8, 9, 10, 11, 12}, "Switch", {2, 3, 5, 6, 7, 8, 9, 10, 11, 12}, {"t4"}},
      {9, {1, 40, 2, 3, 4, 5, 6}, "Index", {3, 4, 5, 6}, {"t2"}},
      {10, {1, 2, 3, 4, 40, 5, 6, 0x12345, 8, 9, 10}, "Letter", {2, 3, 4, 0x2345, 8, 9, 10}, {"Text2", "t6"}},
      {11, {1, 2, 3, 40, 1, 5, 0x10006, 0x20007, -1, 9}, "Number", {2, 3, 5, 6, 7, 0xFFFF, 9}, {"Text"}},
      {12, {1, 2, 3, 40, 5, 5, 6, 7, 8}, "Edit", {2, 3, 5, 6, 7, 8}, {"Text2"}},
      {13, {1, 2, 3, 40, 0, 4, 6, 7, 8, 9}, "Panel", {2, 3, 7, 8, 9}, {"Layer", "Layer2", "t6"}},
      {14, {1, 2, 3, 40, 7, 5, 6, 7, 8}, "Page", {2, 3, 6, 7, 8}, {"Layer3", "t5"}},
      {15, {1, 2, 3, 40, 0, 5, 6, 7, 8}, "Union", {2, 3, 6, 7, 8}, {"Layer", "t5"}},
      {16, {1, 2, 3, 40, 4, 5, 6, 7, 8}, "Entry", {2, 3, 6, 7, 8}, {"Layer2", "t5"}},
      {17, {1, 2, 3, 40, 0, 0x18000, -2, 7, 8, 1, 10, 11, 2, 13, 14, 15, 16, 17}, "Menu",
       {2, 3, -32768, -2, 7, 8, 10, 11, 13, 14, 15, 16, 17}, {"Layer", "t1", "t2"}},
      {18, {1, 2, 40, 0, 0xFFFF, 5, 6, 7, 3, 9, 10, 4, 12, 13, 14}, "List", {2, -1, 5, 6, 7, 9, 10, 12, 13, 14},
       {"Layer", "t3", "t4"}},
  };
  for (const Case& c : cases) {
    IAnimation* animation = nullptr;
    // The animation is null on entry, so nothing can be inherited and the one that comes back was
    // made from file 40.
    PELOObjPtr<IControl> control = Make(c.classId, c.words, &animation);
    ASSERT_NE(control, nullptr) << c.kind;
    FakeControl* f = AsFake(control);
    EXPECT_EQ(f->kind, c.kind);
    EXPECT_EQ(f->controlId, 77u);
    EXPECT_EQ(static_cast<IDataBinding*>(f->binding), osd_->GetDataBindingByIndex(1)) << c.kind;
    EXPECT_EQ(f->numbers, c.numbers) << c.kind;
    std::vector<std::string> objects;
    // The creators received bare pointers, so each one is turned back into a name by searching the
    // animation for the same address.
    for (void* o : f->objects) {
      auto* a = static_cast<FakeAnimation*>(animation);
      std::string name = "null";
      for (size_t i = 0; i < a->timelines.size(); i++)
        if (o == a->timelines[i]) name = "t" + std::to_string(i);
      // A void pointer keeps the address of the interface it was converted from, and that may
      // differ from the widget's IWidget address. The comparison therefore tries each interface a
      // creator can take.
      for (size_t i = 0; i < a->widgets.size(); i++)
        if (o == static_cast<void*>(a->widgets[i]) || o == dynamic_cast<ILayer*>(a->widgets[i]) ||
            o == dynamic_cast<IText*>(a->widgets[i]) || o == dynamic_cast<ISprite*>(a->widgets[i]))
          name = fakes::KindOf(a->widgets[i]);
      objects.push_back(name);
    }
    EXPECT_EQ(objects, c.objects) << c.kind;
    // The created animation is the control's own and is handed back for its children.
    ASSERT_NE(animation, nullptr) << c.kind;
    EXPECT_EQ(static_cast<IAnimation*>(f->animation), animation);
  }
}

TEST_F(FactoryTest, AnimationParameterBlockFollowsTheKindsWords) {
  const struct {
    unsigned int classId;
    std::vector<int32_t> words;
    // The fake animation creator copies at most four words, so an expected block must not be
    // longer than that.
    std::vector<int32_t> block;
  } cases[] = {
      {6, {0, 0, 0, 0, 40, 0, 0, 0, 101, 102}, {101, 102}},  // Button: from word 8
      {9, {0, 40, 0, 0, 0, 0, 0, 103}, {103}},               // Index: from word 7
      {2, {0, 0, 0, 40, 0, 0, 104, 105}, {104, 105}},        // ScrollBar: from word 6, its own last word
      {5, {0, 0, 0, 40, 0, 0}, {}},                          // nothing after the record: an empty block
  };
  for (const auto& c : cases) {
    IAnimation* animation = nullptr;
    PELOObjPtr<IControl> control = Make(c.classId, c.words, &animation);
    ASSERT_NE(animation, nullptr);
    // For Button, word 4 names the file and the record ends with word 7, so words 8 and 9 become
    // the block {101, 102}.
    EXPECT_EQ(static_cast<FakeAnimation*>(animation)->parameters, c.block) << c.classId;
  }
}

TEST_F(FactoryTest, ButtonWithoutAnimationGetsNullsAndNoAnimation) {
  IAnimation* animation = reinterpret_cast<IAnimation*>(1);  // overwritten
  // Word 4, the animation word of a Button, is 0 here and means no animation. The control is still
  // made.
  PELOObjPtr<IControl> c = Make(6, {0, 1, 2, 3, 0, 5, 6, 7}, &animation);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(animation, nullptr);
  // The list has one entry, the timeline, and that entry is null; an empty list would mean that
  // the creator was called differently.
  EXPECT_EQ(AsFake(c)->objects, std::vector<void*>{nullptr});
  EXPECT_EQ(static_cast<IAnimation*>(AsFake(c)->animation), nullptr);
  EXPECT_EQ(FakeAnimation::alive, 0);
}

TEST_F(FactoryTest, InheritedAnimationLendsItsPartsButIsNotTheControls) {
  PELOObjPtr<IAnimation> parent(new FakeAnimation());
  fakes::GetWorld().shapeAnimation(static_cast<FakeAnimation*>(static_cast<IAnimation*>(parent)));
  // The pointer passed in is the animation of the enclosing form or control, which this test keeps
  // alive through parent.
  IAnimation* animation = parent;
  // Word 3 is -1, which selects the inherited animation. Words 4 and 5 then pick layer 0 and
  // timeline 3 from it.
  PELOObjPtr<IControl> page = Make(14, {0, 1, 2, -1, 0, 3, 6, 7, 8}, &animation);
  ASSERT_NE(page, nullptr);
  // Null comes back although an animation was used, since only a newly created one is handed out.
  EXPECT_EQ(animation, nullptr);
  auto* a = static_cast<FakeAnimation*>(static_cast<IAnimation*>(parent));
  EXPECT_EQ(AsFake(page)->objects[0], dynamic_cast<ILayer*>(a->widgets[0]));
  EXPECT_EQ(AsFake(page)->objects[1], a->timelines[3]);
  // The page gets the parts but no animation of its own.
  EXPECT_EQ(static_cast<IAnimation*>(AsFake(page)->animation), nullptr);
  // 0xFFFFFFFF at the top of a form (no inherited animation): the null animation's nothing.
  animation = nullptr;
  PELOObjPtr<IControl> top = Make(14, {0, 1, 2, -1, 0, 3, 6, 7, 8}, &animation);
  EXPECT_EQ(AsFake(top)->objects, (std::vector<void*>{nullptr, nullptr}));
}

TEST_F(FactoryTest, MissingAnimationFileFallsBackToNothing) {
  IAnimation* animation = nullptr;
  // The lookup of file 41 returns null, the animation creator then returns null too, and the
  // button is built with a null timeline in place of number 5.
  PELOObjPtr<IControl> c = Make(6, {0, 1, 2, 3, 41, 5, 6, 7}, &animation);  // no file 41
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(animation, nullptr);
  EXPECT_EQ(AsFake(c)->objects, std::vector<void*>{nullptr});
}

TEST_F(FactoryTest, WidgetOfAnotherKindIsNotHandedOver) {
  IAnimation* animation = nullptr;
  // Memo wants a text: index 2 is a sprite, index 3 a rectangle, index 99 does not exist.
  for (int index : {2, 3, 99}) {
    PELOObjPtr<IControl> c = Make(4, {0, 1, 2, 40, index, 5, 6, 7, 8, 9, 10}, &animation);
    ASSERT_NE(c, nullptr);
    // A wrong index costs the control its text but does not stop its creation.
    EXPECT_EQ(AsFake(c)->objects, std::vector<void*>{nullptr}) << index;
  }
}

TEST_F(FactoryTest, ClassIdsOutOfRangeAreRefused) {
  // The valid ids run from 0 to 18, so 19 is the first one past the end. The two large values
  // check that the id is not cut down to a valid one.
  for (unsigned int classId : {19u, 20u, 0xFFFFu, 0xFFFFFFFFu}) {
    IAnimation* animation = reinterpret_cast<IAnimation*>(1);
    // An empty record: nothing is read for an unknown kind.
    PELOObjPtr<IControl> c(Factory()->CreateFromClassID(resource_, classId, 1, nullptr, ParameterBlock(), &animation));
    EXPECT_EQ(c, nullptr) << classId;
    EXPECT_EQ(animation, nullptr);
  }
  // The log of controls stays empty, so no creator was reached.
  EXPECT_TRUE(fakes::GetWorld().controls.empty());
  EXPECT_EQ(ControlFactory::RecordWords(19), 0u);
}

TEST_F(FactoryTest, RecordShorterThanItsKindIsRefused) {
  // The capture has to exist before Make runs, or the message would be missed.
  fakes::DebugCapture capture;
  IAnimation* animation = nullptr;
  // A Menu reads 18 words. File 40 exists, so the refusal comes from the length alone, and no
  // animation may remain from the attempt.
  PELOObjPtr<IControl> c = Make(17, {0, 1, 2, 40, 0, 5, 6, 7, 8, 1, 10, 11, 2, 13, 14, 15, 16}, &animation);  // 17 words
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(animation, nullptr);
  EXPECT_EQ(FakeAnimation::alive, 0);
  EXPECT_NE(capture.Text().find("control record too short for class 17, control 77"), std::string::npos);
  // Six words is the shortest record, as used by Picture and the user control.
  for (unsigned int id = 0; id < ControlFactory::kControlKinds; id++) EXPECT_GE(ControlFactory::RecordWords(id), 6u);
}

TEST_F(FactoryTest, BindingIndexOutOfRangeGivesNoBinding) {
  IAnimation* animation = nullptr;
  // The fixture has bindings 0 and 1, so 2 is the first index past the end. The control is made
  // all the same and works without a binding.
  for (int32_t index : {2, -1, 1000}) {
    PELOObjPtr<IControl> c = Make(6, {index, 1, 2, 3, 0, 5, 6, 7}, &animation);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(AsFake(c)->binding, nullptr) << index;
  }
}

TEST_F(FactoryTest, UserControlsNeedTheApplicationsFactory) {
  IAnimation* animation = nullptr;
  // With no factory registered, class 0 yields no control, and no animation is left alive either.
  EXPECT_EQ(Make(0, {0, 1, 2, 40, 8, 9}, &animation), nullptr);
  EXPECT_EQ(FakeAnimation::alive, 0);
  Factory()->SetUserControlFactory(new fakes::FakeUserControlFactory());
  PELOObjPtr<IControl> c = Make(0, {0, 1, 2, 40, 8, 9}, &animation);
  ASSERT_NE(c, nullptr);
  FakeControl* f = AsFake(c);
  // Words 1 and 2 are item and field. Word 5 is used twice: as the count here and as the parameter
  // of the user control below, while word 4 is the class id given to the application's factory.
  EXPECT_EQ(f->numbers, (std::vector<int64_t>{1, 2, 9}));
  auto* user = static_cast<fakes::FakeUserControl*>(static_cast<IUserControl*>(f->userControl));
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(user->classId, 8u);
  EXPECT_EQ(user->parameter, 9);
  EXPECT_EQ(f->objects[1], nullptr);  // no value array
  EXPECT_NE(animation, nullptr);
  Factory()->SetUserControlFactory(nullptr);
}

TEST_F(FactoryTest, FailedCreatorLeavesNothingBehind) {
  // The switch makes the fake creator return null. By then the animation for file 40 already
  // exists, as it is an argument of that creator, so the count of 0 below shows that the factory
  // let go of it.
  fakes::GetWorld().controlCreatorsFail = true;
  IAnimation* animation = nullptr;
  EXPECT_EQ(Make(6, {0, 1, 2, 3, 40, 5, 6, 7}, &animation), nullptr);
  EXPECT_EQ(animation, nullptr);
  EXPECT_EQ(FakeAnimation::alive, 0);
}

TEST_F(FactoryTest, NullAnimationCountsNothing) {
  NullAnimation* n = static_cast<ControlFactory*>(Factory())->GetNullAnimation();
  // The count stays at 1 whatever is held or released, so a shared instance can stand in for a
  // missing animation without being destroyed by its users. Its lookups return null, which is how
  // controls end up with null parts.
  EXPECT_EQ(n->Hold(), 1);
  EXPECT_EQ(n->Release(), 1);
  EXPECT_EQ(n->GetLayer(), nullptr);
  EXPECT_EQ(n->GetWidget(0), nullptr);
  EXPECT_EQ(n->GetTimeline(0), nullptr);
  EXPECT_FALSE(n->Play(0x4000, 1));
  EXPECT_FALSE(n->IsRunning());
}

}  // namespace
