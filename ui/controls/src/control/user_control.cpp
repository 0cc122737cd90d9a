// The user control.
#include "pelo/user_control.h"

#include <new>

namespace peloxx {
namespace {
// Joins an IUserControl to the control tree. It is held from constructor to destructor, and each
// callback also receives this control. Without one, commands get the base handling alone and
// updates do nothing.
constexpr char kPeloSource[] = "src/control/user_control";
}  // namespace

UserControl::UserControl(IResource* resource, unsigned int controlId, IControlListener* listener,
                         IDataBinding* binding, int item, int field, IAnimation* animation, IUserControl* userControl,
                         int count, const int* values)
    : Control(resource, ControlClassUser, controlId, listener, binding, item, field, animation), user_(userControl) {
  if (!user_) return;
  // Held before OnCreate, so a reference taken and dropped in there cannot destroy it.
  user_->Hold();
  user_->OnCreate(this, animation, binding, item, field, count, values);
}

UserControl::~UserControl() {
  if (!user_) return;
  // The base Control is still whole here, so OnDestroy gets a usable control.
  user_->OnDestroy(this);
  user_->Release();
  user_ = nullptr;
}

bool UserControl::Command(ControlCommand command) {
  // The form's scripts come first.
  if (Control::Command(command)) return true;
  return user_ && user_->OnCommand(this, command);
}

void UserControl::Update(ControlUpdateMode mode, int item, int field) {
  if (!IsBinded() || !user_) return;
  // A change of one value concerns only the control that shows it.
  if (mode == kUpdateData && (GetDataItem() != item || GetDataField() != field)) return;
  // Other modes skip the item and field test: a change of item 2 reaches a control on item 3
  // unless the mode is kUpdateData.
  user_->OnUpdate(this, mode);
}

IControl* peloCreateUserControl(IResource* resource, unsigned int controlId, IControlListener* listener,
                                IDataBinding* binding, int item, int field, IAnimation* animation,
                                IUserControl* userControl, int count, const int* values) {
  UserControl* control = new (std::nothrow)
      UserControl(resource, controlId, listener, binding, item, field, animation, userControl, count, values);
  if (!control) PELO_REPORT(EOutOfMemory());
  return control;
}

}  // namespace peloxx
