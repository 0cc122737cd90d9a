// The control base and the container.
#include "pelo/control.h"

namespace peloxx {

// Implements the control tree: a container owns references to its children, hands them its form
// and passes state changes down to them. A command goes the other way, to the focused child first
// and to the container itself only if the child declines. Which child has the focus is an index,
// kept in a bound data field if there is a binding and in focusIndex_ otherwise. Controls that do
// not derive from ControlBase cannot join the tree.
ControlBase* AsControlBase(IControl* control) { return dynamic_cast<ControlBase*>(control); }

// ------------------------------------------------------------------ the container

Container::Container(IResource* resource, unsigned int classId, unsigned int controlId, IControlListener* listener,
                     IDataBinding* binding, int item, int field, IAnimation* animation, ILayer* childLayer)
    : ControlTemplate(resource, classId, controlId, listener, binding, item, field, animation),
      childLayer_(childLayer ? childLayer : GetLayer()) {}

Container::~Container() {
  // A child that something else still holds keeps no pointer to this container or its form.
  for (ControlBase* child = children_.GetFirstElement(); child; child = child->GetNextElement()) {
    child->SetContainer(nullptr);
    child->SetForm(nullptr);
  }
  // Comes after the loop, since releasing an element may destroy it and its link to the next one.
  children_.ReleaseElements();
  childLayer_ = nullptr;
}

// Nested containers override this too, so one call on the top container reaches the whole subtree.
void Container::SetForm(IForm* form) {
  ControlTemplate::SetForm(form);
  for (ControlBase* child = children_.GetFirstElement(); child; child = child->GetNextElement()) child->SetForm(form);
}

bool Container::Command(ControlCommand command) {
  IControl* focused = GetFocusedControl();
  if (focused && focused->Command(command)) return true;
  return ControlTemplate::Command(command);
}

bool Container::Install(ILayer* parent) {
  // Children go into the child layer, which is the container's own layer unless another was given.
  // UnInstall works in the opposite order, container first.
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->Install(GetChildLayer());
  return ControlTemplate::Install(parent);
}

void Container::UnInstall(bool immediately) {
  ControlTemplate::UnInstall(immediately);
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->UnInstall(immediately);
}

void Container::Show(bool visible) {
  ControlTemplate::Show(visible);
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->Show(visible);
}

void Container::Sink(bool sunken) {
  ControlTemplate::Sink(sunken);
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->Sink(sunken);
}

void Container::Highlight(bool on) {
  ControlTemplate::Highlight(on);
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->Highlight(on);
}

void Container::HideImmediately() {
  ControlTemplate::HideImmediately();
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl()) child->HideImmediately();
}

void Container::AddControl(IControl* control) {
  ControlBase* child = AsControlBase(control);
  if (!child) return;
  children_.AddElement(child);
  child->SetContainer(this);
  // The form may still be null here; a later SetForm on the container then brings it to the child.
  child->SetForm(GetForm());
}

void Container::RemoveControl(IControl* control) {
  ControlBase* child = AsControlBase(control);
  if (!child || !children_.Contains(child)) return;
  // The collection's reference may be the last: the child stays alive until it is out.
  PELOObjPtr<IControl> keep(control);
  control->UnInstall(false);
  child->SetContainer(nullptr);
  child->SetForm(nullptr);
  children_.RemoveElement(child);
}

bool Container::FocusControl(IControl* control) {
  unsigned int position = 0;
  // The position counts siblings from 0, so the third child sets index 2. A control that is not a
  // direct child changes nothing and gives false.
  for (IControl* child = GetFirstControl(); child; child = child->GetNextControl(), position++)
    if (child == control) return SetFocusIndex(position);
  return false;
}

IControl* Container::GetControl(unsigned int index) {
  IControl* child = GetFirstControl();
  // An index past the last child ends the walk with null: with three children, index 3 gives null.
  for (; child && index > 0; index--) child = child->GetNextControl();
  return child;
}

unsigned int Container::GetControlCount() const {
  unsigned int n = 0;
  for (ControlBase* child = children_.GetFirstElement(); child; child = child->GetNextElement()) n++;
  return n;
}

unsigned int Container::GetFocusIndex() {
  if (DataBinding* binding = GetDataBinding())
    return static_cast<unsigned int>(binding->GetInteger(GetDataItem(), GetDataField()));
  return focusIndex_;
}

// The index is not compared with the number of children, and the answer is true for any value.
bool Container::SetFocusIndex(unsigned int index) {
  if (DataBinding* binding = GetDataBinding()) {
    // The binding updates its controls, this one included.
    binding->SetInteger(GetDataItem(), GetDataField(), static_cast<int>(index));
    return true;
  }
  focusIndex_ = index;
  // No binding announces the change here, so the container refreshes itself.
  Update(kUpdateAll, 0, 0);
  return true;
}

}  // namespace peloxx
