// The control template's operations (included by pelo/control.h).
#pragma once

#include "pelo/creators.h"
#include "pelo/live.h"

namespace peloxx {

// A binding that is not a DataBinding casts to null, and the control then behaves as unbound. The
// layer comes from the animation when there is one, so that what the animation moves is what the
// control shows; otherwise the control creates a layer of its own.
template <class I, class C>
ControlTemplate<I, C>::ControlTemplate(IResource* resource, unsigned int classId, unsigned int controlId,
                                       IControlListener* listener, IDataBinding* binding, int item, int field,
                                       IAnimation* animation)
    : listener_(listener),
      resource_(resource),
      classId_(classId),
      controlId_(controlId),
      binding_(dynamic_cast<DataBinding*>(binding)),
      bindingHeld_(binding_),
      item_(item),
      field_(field),
      animation_(animation) {
  if (animation_) {
    animation_->Reset(state_);
    layer_ = animation_->GetLayer();
  } else {
    layer_ = peloCreateLayer(nullptr);
  }
  if (binding_) binding_->AddControl(this);
  LiveObjects::Born(static_cast<IControl*>(this));
}

template <class I, class C>
ControlTemplate<I, C>::~ControlTemplate() {
  LiveObjects::Gone(static_cast<IControl*>(this));
  // Deregisters while bindingHeld_ is still set: binding_ is used here, and dropping the held
  // reference first could leave it dangling.
  if (binding_) binding_->RemoveControl(this);
  focusBox_ = nullptr;
  layer_ = nullptr;
  animation_ = nullptr;
  bindingHeld_ = nullptr;
  resource_ = nullptr;
}

// Shared path for a flag with paired animations and notifications. A request for the value the
// flag already has does nothing, so neither is repeated; a null notification is skipped. The
// listener is told last, when the new state is in place.
template <class I, class C>
void ControlTemplate<I, C>::Turn(unsigned int flag, bool on, AnimationPlay setPlay, AnimationPlay clearPlay,
                                 Notification set, Notification clear) {
  if (((state_ & flag) != 0) == on) return;
  state_ ^= flag;
  PlayAnimation(on ? setPlay : clearPlay);
  const Notification tell = on ? set : clear;
  if (listener_ && tell) (listener_->*tell)(this);
}

template <class I, class C>
void ControlTemplate<I, C>::Focus(bool focused) {
  if (IsFocused() == focused) return;
  state_ ^= kStateFocused;
  // The box moves before the animation starts.
  if (focusBox_) focusBox_->SetFocus(this, focused);
  PlayAnimation(focused ? kPlayFocus : kPlayBlur);
  if (listener_) focused ? listener_->OnFocus(this) : listener_->OnBlur(this);
}

template <class I, class C>
void ControlTemplate<I, C>::Enter(bool entered) {
  if (((state_ & kStateEntered) != 0) == entered) return;
  // Leaving a focused control brings the focus box back to it.
  if (!entered && this->IsFocused() && focusBox_) focusBox_->SetFocus(this, true);
  // Flips only after the focus box has been called, so during that call the control still counts
  // as entered.
  state_ ^= kStateEntered;
  PlayAnimation(entered ? kPlayEnter : kPlayLeave);
  if (listener_) entered ? listener_->OnEnter(this) : listener_->OnLeave(this);
}

template <class I, class C>
void ControlTemplate<I, C>::Link(ControlLink type, IControl* control) {
  if (type != kLinkFocusBox) return;
  // A focus box has none of its own: linked to itself, or to a box linked back to it, the boxes
  // would hold each other and never go.
  if (dynamic_cast<IFocusBox*>(static_cast<IControl*>(this))) return;
  // A control that is null or not a focus box casts to null, which drops the earlier link.
  focusBox_ = dynamic_cast<IFocusBox*>(control);
}

template <class I, class C>
bool ControlTemplate<I, C>::Install(ILayer* parent) {
  if (installed_) return false;
  // Set before the animation starts, because Play passes state_ along.
  state_ |= kStateVisible;
  if (layer_) {
    layer_->SetVisibility(true);
    if (parent) parent->AddWidget(layer_);
  }
  PlayAnimation(kPlayShow);
  this->Update(kUpdateInstalled, 0, 0);
  // Set last, so the control still counts as not installed while Update runs.
  installed_ = 1;
  return true;
}

template <class I, class C>
void ControlTemplate<I, C>::UnInstall(bool immediately) {
  if (!installed_) return;
  state_ &= ~kStateVisible;
  PlayAnimation(kPlayHide);
  // An animation gets the hiding handed over together with `immediately`; without one the layer is
  // detached here and that argument has no effect.
  if (animation_) {
    animation_->Hide(immediately);
  } else if (layer_) {
    if (ILayer* parent = layer_->GetLayer()) parent->RemoveWidget(layer_);
  }
  installed_ = 0;
}

template <class I, class C>
void ControlTemplate<I, C>::Show(bool visible) {
  if (visible) {
    if (!IsVisible()) {
      state_ |= kStateVisible;
      if (layer_) layer_->SetVisibility(true);
      PlayAnimation(kPlayShow);
    }
    // Outside the visibility test, so showing an already visible control still refreshes it.
    this->Update(kUpdateAll, 0, 0);
    return;
  }
  if (!IsVisible()) return;
  state_ &= ~kStateVisible;
  PlayAnimation(kPlayHide);
  // A running animation is left to hide the layer itself.
  if (layer_ && !(animation_ && animation_->IsRunning())) layer_->SetVisibility(false);
}

template <class I, class C>
void ControlTemplate<I, C>::HideImmediately() {
  if (!IsVisible()) return;
  state_ &= ~kStateVisible;
  if (layer_) layer_->SetVisibility(false);
}

// A control with its own animation returns that animation's answer, even false, without asking the
// container. Only a control without one passes the play up, and with no container either the
// result is false.
template <class I, class C>
bool ControlTemplate<I, C>::Play(AnimationPlay play) {
  if (animation_) return animation_->Play(play, state_);
  if (IContainer* container = GetContainer()) return container->Play(play);
  return false;
}

template <class I, class C>
void ControlTemplate<I, C>::SetState(unsigned int value, unsigned int mask) {
  // Bits that differ, are in the mask and may be set. With state 0101, value 0011 and mask 0110,
  // all settable, changed is 0110 and the state becomes 0011.
  const unsigned int changed = (state_ ^ value) & mask & kStateSettable;
  state_ ^= changed;
  // Each operation sees its own flag at the old value; the flags after it already show the new.
  struct Step {
    unsigned int flag;
    void (ControlTemplate::*apply)(bool);
  };
  const Step order[] = {{kStateFocused, &ControlTemplate::Focus},
                        {kStateSelected, &ControlTemplate::Select},
                        {kStateEnabled, &ControlTemplate::Enable},
                        {kStateHighlighted, &ControlTemplate::Highlight},
                        {kStateActive, &ControlTemplate::Activate}};
  for (const Step& step : order) {
    if (!(changed & step.flag)) continue;
    // Puts this flag back to its old value, since an operation such as Focus returns early when
    // the flag already matches and would skip its animation and notification.
    state_ ^= step.flag;
    (this->*step.apply)((value & step.flag) != 0);
  }
}

template <class I, class C>
void ControlTemplate<I, C>::SetPosition(short x, short y) {
  // Without a layer the position is dropped, not kept for later.
  if (!layer_) return;
  layer_->SetAttribute(AttrX, x);
  layer_->SetAttribute(AttrY, y);
}

template <class I, class C>
void ControlTemplate<I, C>::SetSize(short width, short height) {
  if (!layer_) return;
  layer_->SetAttribute(AttrWidth, width);
  layer_->SetAttribute(AttrHeight, height);
}

template <class I, class C>
bool ControlTemplate<I, C>::NeedUpdate(ControlUpdateMode mode, int item, int field) const {
  if (!binding_) return false;
  if (mode & kUpdateData) {
    // A fixed item counts from the binding's start item: with start 10 and item_ 2 it is item 12,
    // and after scrolling to start 20 it is item 22. A kRelativeCurrent control follows the
    // current item instead.
    const int absoluteItem = item_ == kRelativeCurrent ? binding_->GetCurrentItem() : binding_->GetStartItem() + item_;
    const int absoluteField =
        field_ == kRelativeCurrent ? binding_->GetCurrentField() : binding_->GetStartField() + field_;
    if (absoluteItem == item && absoluteField == field) return true;
  }
  // Reached also when the data test fails, since a mode can combine bits. Moving the current item
  // or field concerns only controls relative to it; moving the start concerns only those at a
  // fixed offset.
  if ((mode & kUpdateCurrentItem) && item_ == kRelativeCurrent) return true;
  if ((mode & kUpdateCurrentField) && field_ == kRelativeCurrent) return true;
  if ((mode & kUpdateStartItem) && item_ != kRelativeCurrent) return true;
  if ((mode & kUpdateStartField) && field_ != kRelativeCurrent) return true;
  return false;
}

}  // namespace peloxx
