// Factories: widgets, modifiers, animations, forms and controls from the class ids and records of
// the UI description files.
#include "pelo/factory.h"

#include "pelo/creators.h"
#include "pelo/osd.h"

namespace peloxx {
namespace {
// Turns class ids and records of 32-bit words into engine objects. The widget and modifier
// factories map an id straight to a creator, while the animation and form factories open a binary
// by resource index and build from it. ControlFactory does the most: it checks the record's length
// against kKinds, resolves the animation, looks up the data binding, and passes the remaining
// words to the creator of that control kind. Timelines and widgets are looked up in the resolved
// animation, so that step has to come before the switch.
constexpr char kPeloSource[] = "src/main/factory";

class EShortRecord : public Error {
 public:
  EShortRecord(unsigned int classId, unsigned int controlId) : classId_(classId), controlId_(controlId) {}
  void Output() const override {
    peloDebugMessage("control record too short for class ");
    peloDebugMessage(classId_);
    peloDebugMessage(", control ");
    peloDebugMessage(controlId_);
  }

 private:
  unsigned int classId_, controlId_;
};

// Per control kind: the record word of the animation id, the word where the animation's parameter
// block begins, and the number of record words the kind reads.
struct KindLayout {
  unsigned char animationWord;
  unsigned char parameterWord;
  unsigned char words;
};
// Indexed by class id, so the row order is fixed. Button (6) has its animation id in word 4, reads
// words 0 to 7 and has its parameter block from word 8. The third number must stay above the
// highest word index used by that kind's case in ControlFactory::CreateFromClassID, because the
// length check there relies on it.
constexpr KindLayout kKinds[ControlFactory::kControlKinds] = {
    {3, 6, 6},     // 0 UserControl
    {3, 8, 8},     // 1 FocusBox
    {3, 6, 7},     // 2 ScrollBar: the block begins at its last parameter word
    {3, 14, 14},   // 3 Read
    {3, 11, 11},   // 4 Memo
    {3, 6, 6},     // 5 Picture
    {4, 8, 8},     // 6 Button
    {4, 10, 10},   // 7 Meter
    {3, 13, 13},   // 8 Switch
    {1, 7, 7},     // 9 Index
    {4, 11, 11},   // 10 Letter
    {3, 10, 10},   // 11 Number
    {3, 9, 9},     // 12 Edit
    {3, 10, 10},   // 13 Panel
    {3, 9, 9},     // 14 Page
    {3, 9, 9},     // 15 Union
    {3, 9, 9},     // 16 Entry
    {3, 18, 18},   // 17 Menu
    {2, 15, 15},   // 18 List
};

// Widgets of an animation are of the kind the control expects only when the animation file made
// them so; a widget of another kind is not handed over as one.
template <class T>
T* WidgetAs(IAnimation* animation, int index) {
  // An index of -1 becomes 0xFFFFFFFF in the cast. A null widget passes through dynamic_cast as
  // null, so a creator may receive a null widget pointer.
  return dynamic_cast<T*>(animation->GetWidget(static_cast<unsigned int>(index)));
}

}  // namespace

// Ids 0 to 5 are widgets and 6 to 10 are modifiers. The two factories share one number range
// without overlap, and an id of the other group gives null.
IWidget* WidgetFactory::CreateFromClassID(unsigned int classId) {
  switch (classId) {
    case 0: return peloCreateLayer(resource_);
    case 1: return peloCreateRectangle(resource_);
    case 2: return peloCreateSprite(resource_);
    case 3: return peloCreatePattern(resource_);
    case 4: return peloCreateText(resource_);
    case 5: return peloCreateFormat(resource_);
    default: return nullptr;
  }
}

IModifier* ModifierFactory::CreateFromClassID(unsigned int classId) {
  switch (classId) {
    case 6: return peloCreateTranslateModifier(resource_);
    case 7: return peloCreatePerspectiveModifier(resource_);
    case 8: return peloCreateSpaceScaleModifier(resource_);
    case 9: return peloCreateMoveToModifier(resource_);
    case 10: return peloCreateFadingModifier(resource_);
    default: return nullptr;
  }
}

IAnimation* AnimationFactory::CreateFromClassID(unsigned int resourceIndex, const ParameterBlock& parameters) {
  IResource* resource = root_->GetResource();
  // Just the low 16 bits select the binary: 0x10005 opens binary 5. Without a resource the creator
  // is still called, with a null binary.
  IBinary* binary = resource ? resource->OpenBinary(static_cast<unsigned short>(resourceIndex & 0xffff)) : nullptr;
  return peloCreateAnimation(root_, binary, parameters);
}

IForm* FormFactory::CreateFromClassID(unsigned int resourceIndex, unsigned char scene) {
  IResource* resource = root_->GetResource();
  IBinary* binary = resource ? resource->OpenBinary(static_cast<unsigned short>(resourceIndex & 0xffff)) : nullptr;
  // The form receives the full resourceIndex, although its binary was opened by the low 16 bits.
  return peloCreateForm(resourceIndex, root_, scene, nullptr, binary, nullptr);
}

// An unknown class id gives 0, which no row of the table uses as its word count.
unsigned int ControlFactory::RecordWords(unsigned int classId) {
  return classId < kControlKinds ? kKinds[classId].words : 0;
}

unsigned int ControlFactory::ParameterWord(unsigned int classId) {
  return classId < kControlKinds ? kKinds[classId].parameterWord : 0;
}

// Resolves an animation id in three ways: 0 means no animation, 0xFFFFFFFF means the inherited
// one, and other ids make a new one. *effective is never null, since nullAnimation_ fills in, so
// callers can look up timelines without a check. *created is set just for a new animation, which
// tells the caller whether there is something to take over.
void ControlFactory::CreateAnimation(unsigned int animationId, const ParameterBlock& parameters,
                                     IAnimation* inherited, IAnimation** created, IAnimation** effective) {
  *created = nullptr;
  if (animationId == 0) {
    *effective = &nullAnimation_;
  } else if (animationId == 0xFFFFFFFFu) {
    *effective = inherited ? inherited : &nullAnimation_;
  } else {
    // A missing factory or a failed creation ends at nullAnimation_, so the control can still be
    // made, without an animation of its own.
    IAnimationFactory* factory = root_->GetAnimationFactory();
    *created = factory ? factory->CreateFromClassID(animationId, parameters) : nullptr;
    *effective = *created ? *created : static_cast<IAnimation*>(&nullAnimation_);
  }
}

// Makes a control from its record. `animation` works both ways: on entry it holds the animation to
// inherit, on return the newly created one, or null if none was created or the control failed.
IControl* ControlFactory::CreateFromClassID(IResource* resource, unsigned int classId, unsigned int controlId,
                                            IControlListener* listener, const ParameterBlock& w,
                                            IAnimation** animation) {
  // The inherited pointer must be read before the next line clears it. Clearing early makes each
  // early return below leave null there.
  IAnimation* inherited = animation ? *animation : nullptr;
  if (animation) *animation = nullptr;
  // This check guards the kKinds lookup below. The next one is needed because case 0 calls
  // userFactory_ without testing it.
  if (classId >= kControlKinds) return nullptr;
  if (classId == 0 && !userFactory_) return nullptr;
  const KindLayout& kind = kKinds[classId];
  // Every w.Word call below depends on this check. A Menu record needs 18 words, for instance, as
  // its case reads up to word 17.
  if (!w.Has(kind.words)) {
    PELO_REPORT(EShortRecord(classId, controlId));
    return nullptr;
  }

  IAnimation* created = nullptr;
  IAnimation* a = nullptr;
  // For a Button, word 4 is the animation id and the new animation's parameters start at word 8.
  // ScrollBar's block starts at word 6, which its own case also reads.
  CreateAnimation(static_cast<unsigned int>(w.Word(kind.animationWord)), w.From(kind.parameterWord), inherited,
                  &created, &a);
  // The created animation has no holder yet: keep it alive while the control is made.
  PELOObjPtr<IAnimation> keep(created);
  // Word 0 is the binding index in every kind. OSD returns null for an index past its table, so a
  // control can be made without a binding.
  IDataBinding* binding = root_->GetDataBindingByIndex(static_cast<unsigned int>(w.Word(0)));
  // These helpers reinterpret signed record words. A word of -1 becomes 0xFFFFFFFF with u and
  // 65535 with u16, while s16 turns 0xFFFF into -1 and 0xFFFA into -6.
  auto u = [&w](int i) { return static_cast<unsigned int>(w.Word(i)); };
  auto u16 = [&w](int i) { return static_cast<unsigned short>(w.Word(i) & 0xffff); };
  auto s16 = [&w](int i) { return static_cast<short>(static_cast<unsigned short>(w.Word(i) & 0xffff)); };
  // Uses the effective animation, which may be the inherited one or nullAnimation_.
  auto timeline = [a, &w](int i) { return a->GetTimeline(static_cast<unsigned int>(w.Word(i))); };

  // Creators get `created`, not `a`. A control that inherits its animation therefore receives a
  // null animation pointer, while its timelines and widgets still come from the inherited one.
  IControl* control = nullptr;
  switch (classId) {
    case 0: {
      // Held here until the control takes it (or drops it when the control cannot be made).
      PELOObjPtr<IUserControl> user(userFactory_->CreateFromClassID(u(4), w.Word(5)));
      control = peloCreateUserControl(resource, controlId, listener, binding, w.Word(1), w.Word(2), created, user,
                                      w.Word(5), nullptr);
      break;
    }
    // Kinds with the animation id in word 3 pass words 1 and 2 ahead of the animation, and their
    // own parameters start at word 4.
    case 1:
      control = peloCreateFocusBox(resource, controlId, listener, binding, w.Word(1), w.Word(2), created, timeline(4),
                                   timeline(5), w.Word(6), w.Word(7));
      break;
    case 2:
      control = peloCreateScrollBar(resource, controlId, listener, binding, w.Word(1), w.Word(2), created, timeline(4),
                                    timeline(5), u(6));
      break;
    case 3:
      control = peloCreateRead(resource, controlId, listener, binding, w.Word(1), w.Word(2), created, timeline(4),
                               w.Word(5), w.Word(6), w.Word(7), u(8), u(9), w.Word(10), w.Word(11), u(12), u(13));
      break;
    case 4:
      control = peloCreateMemo(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                               WidgetAs<IText>(a, w.Word(4)), u(5), u(6), w.Word(7), w.Word(8), u(9), u(10));
      break;
    case 5:
      control = peloCreatePicture(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                                  WidgetAs<ISprite>(a, w.Word(4)), u(5));
      break;
    // Button, Meter and Letter carry one more word before the animation id, which moves their own
    // parameters up to word 5.
    case 6:
      control = peloCreateButton(resource, controlId, listener, binding, w.Word(1), w.Word(2), w.Word(3), created,
                                 timeline(5), w.Word(6), w.Word(7));
      break;
    case 7:
      control = peloCreateMeter(resource, controlId, listener, binding, w.Word(1), w.Word(2), w.Word(3), created,
                                timeline(5), w.Word(6), w.Word(7), w.Word(8), u(9));
      break;
    case 8:
      control = peloCreateSwitch(resource, controlId, listener, binding, w.Word(1), w.Word(2), created, timeline(4),
                                 w.Word(5), w.Word(6), u(7), u(8), w.Word(9), w.Word(10), u(11), u(12));
      break;
    // The shortest prefix: the animation id is already in word 1, so the timeline index follows in
    // word 2.
    case 9:
      control = peloCreateIndex(resource, controlId, listener, binding, created, timeline(2), w.Word(3), w.Word(4),
                                u(5), u(6));
      break;
    case 10:
      control = peloCreateLetter(resource, controlId, listener, binding, w.Word(1), w.Word(2), u(3), created,
                                 WidgetAs<IText>(a, w.Word(5)), timeline(6), u16(7), w.Word(8), w.Word(9), u(10));
      break;
    case 11:
      control = peloCreateNumber(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                                 WidgetAs<IText>(a, w.Word(4)), u(5), u16(6), u16(7), u16(8), u(9));
      break;
    case 12:
      control = peloCreateEdit(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                               WidgetAs<IText>(a, w.Word(4)), u(5), u16(6), u16(7), u(8));
      break;
    case 13:
      control = peloCreatePanel(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                                WidgetAs<ILayer>(a, w.Word(4)), WidgetAs<ILayer>(a, w.Word(5)), timeline(6),
                                w.Word(7), w.Word(8), u(9));
      break;
    case 14:
      control = peloCreatePage(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                               WidgetAs<ILayer>(a, w.Word(4)), timeline(5), w.Word(6), w.Word(7), u(8));
      break;
    case 15:
      control = peloCreateUnion(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                                WidgetAs<ILayer>(a, w.Word(4)), timeline(5), w.Word(6), w.Word(7), u(8));
      break;
    case 16:
      control = peloCreateEntry(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                                WidgetAs<ILayer>(a, w.Word(4)), timeline(5), w.Word(6), w.Word(7), u(8));
      break;
    case 17:
      control = peloCreateMenu(resource, controlId, listener, binding, w.Word(1), w.Word(2), created,
                               WidgetAs<ILayer>(a, w.Word(4)), s16(5), s16(6), s16(7), s16(8), timeline(9),
                               w.Word(10), w.Word(11), timeline(12), w.Word(13), w.Word(14), u(15), u(16), u(17));
      break;
    // The animation id is in word 2, so the layer index sits in word 3, one place earlier than in
    // Menu.
    case 18:
      control = peloCreateList(resource, controlId, listener, binding, w.Word(1), created,
                               WidgetAs<ILayer>(a, w.Word(3)), s16(4), s16(5), s16(6), s16(7), timeline(8),
                               w.Word(9), w.Word(10), timeline(11), u(12), u(13), u(14));
      break;
  }
  // A control holds its animation; without a control the created animation goes with `keep`.
  if (animation) *animation = control ? created : nullptr;
  // `keep` lets go of the new animation on return, so the pointer left in *animation relies on the
  // control's own hold.
  return control;
}

}  // namespace peloxx
